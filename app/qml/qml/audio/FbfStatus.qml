import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// State of a beam parameter-file transfer: 3 idle (hidden), 0 "Data ready",
// 1 "Transferring...", 2 done, 4 "Failed". `busy` holds from start() until
// the transfer ends (done or failed) or 15 s pass without news; a transfer
// that ends shows how it ended.
Text {
    id: root
    property int state: 3
    property int unitMask: 0
    readonly property bool busy: state === 0 || state === 1 || state === 5
    signal finished(bool ok)

    visible: state !== 3
    font.pixelSize: 14
    color: state === 4 || state === 6 ? Style.warning : (state === 2 ? Style.success : Style.text)
    text: {
        switch (state) {
        case 0: return qsTr("Data ready")
        case 1: return qsTr("Transferring...")
        case 2: return qsTr("Done")
        case 4: return qsTr("Failed")
        case 5: return qsTr("Starting...")
        case 6: return qsTr("Parameter file missing")
        default: return ""
        }
    }

    // A transfer to `mask` begins (state 5 until the device reports).
    function start(mask) {
        unitMask = mask
        state = 5
        timer.restart()
    }
    function missing() {
        state = 6
        timer.restart()
    }
    // A device report: src must be one of the units of the transfer.
    function report(s, src) {
        if (!busy || (unitMask !== 0 && (src & unitMask) === 0))
            return
        if (s === 3) {
            state = 2
            timer.restart()
            finished(true)
        } else if (s === 4) {
            state = 4
            timer.restart()
            finished(false)
        } else {
            state = s
            timer.restart()
        }
    }
    Timer {
        id: timer
        objectName: "fbfTimer"
        interval: 15000
        onTriggered: {
            if (root.busy) {
                root.state = 4
                root.finished(false)
            } else {
                root.state = 3
            }
        }
    }
}
