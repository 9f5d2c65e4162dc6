import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import ".."
import "../../controls"

// HDMI capture unit: microphone on/off and gain, HDMI audio. The capture
// chip answers these requests from its worker.
AudioDeviceFrame {
    id: root

    function refresh() {
        if (!device)
            return
        device.getMicrophoneGain()
        device.getMicrophoneState()
        device.getHDMIState()
    }
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetMicrophoneGain(gain) { if (root.visible) gainSlider.value = gain }
        function onSigGetMicrophoneState(state) { if (root.visible) micBox.checked = state !== 0 }
        function onSigGetHDMIState(state) { if (root.visible) hdmiBox.checked = state !== 0 }
    }

    BaseCheckBox {
        id: micBox
        objectName: "micBox"
        text: qsTr("Mic State")
        onToggled: if (root.device) root.device.setMicrophoneState(checked ? 1 : 0)
    }
    BaseCheckBox {
        id: hdmiBox
        objectName: "hdmiBox"
        text: qsTr("HDMI Audio")
        onToggled: if (root.device) root.device.setHDMIState(checked ? 1 : 0)
    }
    VolumeSlider {
        id: gainSlider
        objectName: "gainSlider"
        Layout.fillWidth: true
        text: qsTr("Mic Gain")
        leftTextWidth: 120
        from: 0
        to: 212
        onMoved: if (root.device && !pressed) root.device.setMicrophoneGain(value)
    }
}
