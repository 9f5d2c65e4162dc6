import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../../controls"

// The channel scan switch (NOLT).
Item {
    id: page
    required property var device

    function refreshDevice() {
        if (device)
            device.getAllChannelScanState()
    }
    Component.onCompleted: if (visible) refreshDevice()
    onVisibleChanged: if (visible) refreshDevice()

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetAllChannelScanState(state) { scanSwitch.checked = state === 1 }
    }

    Column {
        x: 30
        y: 20
        spacing: 24
        PlainText {
            objectName: "deviceName"
            text: page.device ? page.device.getProductName() : ""
            font.pixelSize: 18
            font.weight: Font.Medium
            color: Style.accent
        }
        DevicePicture {
            width: 280
            height: 280
            path: page.device ? page.device.getImagePath() : ""
        }
        Row {
            spacing: 30
            Text {
                height: 24
                verticalAlignment: Text.AlignVCenter
                text: qsTr("All Channel Scan")
                font.pixelSize: 16
                color: Style.text
            }
            BaseSwitch {
                id: scanSwitch
                objectName: "scanSwitch"
                onToggled: if (page.device) page.device.setAllChannelScanState(checked ? 1 : 0)
            }
        }
    }
}
