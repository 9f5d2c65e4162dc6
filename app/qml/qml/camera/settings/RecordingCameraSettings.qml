import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import "../ptz.js" as Ptz
import "../../shared/network.js" as Net
import ".."
import "../../controls"
import "../../shared/destination.js" as Dst

// Recording camera with RTSP stream: flips, cam mode, the two resolution
// boxes (never both 4K: the user is asked first) and the network panel,
// which turns into the configuration-JSON one once the device answered.
CameraPage {
    id: page
    // Stored resolutions of record and RTSP; -1 until the device reported.
    property int recordResolution: -1
    property int rtspResolution: -1
    // The target waiting for the 4K question ("" when none).
    property string pending: ""
    readonly property bool jsonNetwork: network.jsonShown

    requests: ["getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode"]
    onVisibleChanged: cancelQuestion()
    onDeviceChanged: cancelQuestion()
    onRefreshed: {
        recordResolution = -1
        rtspResolution = -1
        showStored()
        device.getConfigJson(Dst.mainUnit)
        network.start(device)
    }

    function cancelQuestion() {
        if (pending !== "") {
            pending = ""
            conflict.close()
        }
    }
    function stored() { return { record: recordResolution, rtsp: rtspResolution } }
    function showStored() {
        recordBox.currentIndex = Cam.indexOfValue(Ptz.resolutions, recordResolution)
        rtspBox.currentIndex = Cam.indexOfValue(Ptz.resolutions, rtspResolution)
    }
    function setStored(target, value) {
        if (target === "record")
            recordResolution = value
        else
            rtspResolution = value
    }
    function choose(target, r) {
        showStored()
        if (!visible || !device || pending !== "")
            return
        var c = Ptz.chooseResolution(target, r, stored())
        if (c.ask) {
            pending = target
            conflict.text = qsTranslate("Camera", Ptz.conflictQuestion(target))
            conflict.open()
            return
        }
        setStored(target, r)
        showStored()
        device.setConfigJson(JSON.stringify(c.write), Dst.mainUnit)
    }
    function confirmConflict() {
        var target = pending
        pending = ""
        if (target === "" || !visible || !device)
            return
        setStored(target, 3)
        setStored(Ptz.otherTarget(target), 1)
        showStored()
        device.setConfigJson(JSON.stringify(Ptz.conflictWrite(target)), Dst.mainUnit)
    }

    // A configuration reply while shown: the stored resolutions.
    function takeResolutions(config) {
        var rec = Net.valueAt(config, "record.resolution", null)
        var rtsp = Net.valueAt(config, "protocol.rtsp.resolution", null)
        if (typeof rec === "number")
            recordResolution = rec
        if (typeof rtsp === "number")
            rtspResolution = rtsp
        showStored()
    }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState" }
        ]
    }
    CamModeBox {
        visible: !page.jsonNetwork
        device: page.device
        entries: Cam.camModes("RecordingCameraSettings")
    }
    Row {
        spacing: 8
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Record Resolution"); opacity: Style.textOpacity }
        BaseComboBox {
            id: recordBox
            objectName: "recordResolutionBox"
            width: 200
            height: parent.height
            model: Ptz.resolutions
            currentIndex: -1
            enabled: page.recordResolution >= 0
            onActivated: page.choose("record", Ptz.resolutions[index].value)
        }
    }
    Row {
        spacing: 8
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("RTSP Resolution"); opacity: Style.textOpacity }
        BaseComboBox {
            id: rtspBox
            objectName: "rtspResolutionBox"
            width: 200
            height: parent.height
            model: Ptz.resolutions
            currentIndex: -1
            enabled: page.rtspResolution >= 0
            onActivated: page.choose("rtsp", Ptz.resolutions[index].value)
        }
    }
    CameraNetworkPanel {
        id: network
        objectName: "cameraNetwork"
        width: parent.width
        jsonPage: Component { ZQT67PRONetworkSetting { objectName: "jsonNetworkSetting"; device: page.device } }
        onConfigReceived: page.takeResolutions(config)
    }

    Dialog {
        id: conflict
        objectName: "conflictDialog"
        property alias text: question.text
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 440
        title: qsTr("4K Resolution Conflict")
        standardButtons: Dialog.Ok | Dialog.Cancel
        closePolicy: Popup.NoAutoClose
        PlainText { id: question; objectName: "conflictText"; wrapMode: Text.WordWrap; width: conflict.availableWidth }
        onAccepted: page.confirmConflict()
        onRejected: page.pending = ""
    }
}
