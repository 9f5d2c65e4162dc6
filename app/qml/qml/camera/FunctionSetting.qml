import QtQuick 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "camera.js" as Cam
import "../controls"
import "../shared/destination.js" as Dst

// Check boxes of a PTZ camera, each one configuration-JSON key. A key the
// reply lacks (or a negative value) leaves its box unticked and disabled;
// filling from a reply writes nothing. "Audio Enable" goes through the
// device's USB audio operation instead.
Column {
    id: root
    required property var device
    property bool audioEnable: false
    readonly property var rows: [
        { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), key: "image.sensor0.view.mirror" },
        { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), key: "image.sensor0.view.flip" },
        { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), key: "image.sensor0.osd.mirror" },
        { label: QT_TRANSLATE_NOOP("Camera", "Privacy Protection"), key: "menu.privacy" },
        { label: QT_TRANSLATE_NOOP("Camera", "Line in to speaker track"), key: "audio.lineInToSpeakerTrackEnable" },
        { label: QT_TRANSLATE_NOOP("Camera", "Call preset 1 when power on"), key: "menu.startDefaultPos" },
        { label: QT_TRANSLATE_NOOP("Camera", "Using main camera in AI mode"), key: "ai.OnlyUsePtzSensor", reread: true }
    ]

    function send(flat) {
        device.setConfigJson(JSON.stringify(Net.nest(flat)), Dst.mainUnit)
    }
    function initUI(config) {
        for (var i = 0; i < rows.length; ++i) {
            var box = boxes.itemAt(i)
            var s = Cam.checkState(Net.valueAt(config, rows[i].key, undefined), false)
            box.enabled = s.known
            box.checked = s.checked
        }
    }
    function write(i, on) {
        var flat = {}
        flat[rows[i].key] = on ? 1 : 0
        send(flat)
        if (rows[i].reread)
            device.getConfigJson(Dst.mainUnit)
    }

    spacing: 10

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetUacState(state) {
            var s = Cam.checkState(state, false)
            audio.enabled = s.known
            audio.checked = s.checked
        }
    }

    Flow {
        width: parent.width
        spacing: 24
        Repeater {
            id: boxes
            model: root.rows
            delegate: BaseCheckBox {
                objectName: "check_" + modelData.key
                text: qsTranslate("Camera", modelData.label)
                enabled: false
                onToggled: root.write(index, checked)
            }
        }
    }
    Row {
        visible: root.audioEnable
        spacing: 12
        BaseCheckBox {
            id: audio
            objectName: "check_setUacState"
            text: qsTr("Audio Enable")
            onToggled: if (root.device) root.device.setUacState(checked ? 1 : 0)
        }
        Text { anchors.verticalCenter: parent.verticalCenter; text: qsTr("(*Restart to take effect)"); opacity: 0.4 }
    }
}
