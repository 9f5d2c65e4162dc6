import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import ".."
import "../../controls"

// Wireless microphone: its default volume.
AudioDeviceFrame {
    id: root

    function refresh() {
        if (device)
            device.getDefaultVolume()
    }
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetDefaultVolume(v) { if (root.visible) volume.value = v }
    }

    VolumeSlider {
        id: volume
        objectName: "volumeSlider"
        Layout.fillWidth: true
        text: qsTr("Mic Volume")
        leftTextWidth: 120
        from: 0
        to: 100
        onMoved: if (root.device) root.device.setDefaultVolume(value)
    }
}
