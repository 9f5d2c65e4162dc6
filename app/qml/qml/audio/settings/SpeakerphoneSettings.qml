import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import ".."
import "../../controls"

// Speakerphone settings: mute light enhancement and the USB speed.
AudioDeviceFrame {
    id: root

    function refresh() {
        if (!device)
            return
        device.getUsbSpeedMode()
        device.getMuteLightEnhancement()
    }
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetUsbSpeedMode(level) { if (root.visible) usb.setLevel(level) }
        function onSigGetMuteLightEnhancement(level) { if (root.visible) muteLight.checked = level !== 0 }
    }

    BaseCheckBox {
        id: muteLight
        objectName: "muteLightBox"
        text: qsTr("Mute Light Enhancement")
        onToggled: if (root.device) root.device.setMuteLightEnhancement(checked ? 1 : 0)
    }
    SuppressionLevelList {
        id: usb
        objectName: "usbList"
        text: qsTr("Usb Mode") + "  " + qsTr("(*Auto Restart)")
        entries: [ { text: qsTr("Full Speed"), value: 1 }, { text: qsTr("High Speed"), value: 2 } ]
        onChosen: if (root.device) root.device.setUsbSpeedMode(value)
    }
}
