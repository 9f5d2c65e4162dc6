import QtQuick 2.15
import Vyrnos 1.0
import "camera.js" as Cam
import "../controls"

// "Cam Mode": choosing an entry sends its video mode, then its track mode.
// A track-mode reply selects the entry of the last reported pair; a page
// that keeps the user's choice still lets a reply fill a box with none, so
// the box shows the device's mode rather than nothing.
Row {
    id: root
    property var device: null
    property var entries: []
    property int videoMode: 0
    property int trackMode: 0
    // A page may keep the box's choice on replies.
    property bool followReplies: true
    property int labelWidth: 120
    readonly property alias currentIndex: box.currentIndex
    readonly property var current: box.currentIndex >= 0 ? entries[box.currentIndex] : null
    signal chosen(var entry)

    function select(i) { box.currentIndex = i }

    spacing: 8
    height: 32

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetVideoMode(mode) { root.videoMode = mode }
        function onSigGetVideoTrackMode(mode) {
            root.trackMode = mode
            if (root.followReplies || box.currentIndex < 0)
                box.currentIndex = Cam.camModeIndex(root.entries, root.videoMode, root.trackMode, box.currentIndex)
        }
    }

    Text {
        width: root.labelWidth
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: qsTr("Cam Mode")
        opacity: Style.textOpacity
    }
    BaseComboBox {
        id: box
        objectName: "camModeBox"
        width: 200
        height: parent.height
        model: root.entries.map(function (e) { return { text: qsTranslate("Camera", e.text), value: e.value } })
        currentIndex: -1
        onActivated: {
            var e = root.entries[index]
            if (!root.device || !e)
                return
            root.device.setVideoMode(e.videoMode)
            root.device.setVideoTrackMode(e.trackMode)
            root.chosen(e)
        }
    }
}
