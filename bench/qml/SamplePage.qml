import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "qrc:/qml/controls"

// A settings page of the usual size, measured while no device page has been
// written: a header card and a card of rows of the common controls, each
// asking the device for its value when the page opens.
Flickable {
    id: page
    property bool audioEnable: true
    property var device: VyrnosApp.deviceManager ? VyrnosApp.deviceManager.getDevice(Global.leftShowIndex) : null
    contentHeight: column.height
    clip: true

    Component.onCompleted: {
        if (device) {
            device.getNoiseSuppressionLevel()
            device.getFlipState()
            device.getConfigJson(2)
        }
    }

    Column {
        id: column
        width: page.width
        spacing: 16
        Rectangle {
            width: parent.width
            height: 200
            radius: Style.cardRadius
            Text { anchors.centerIn: parent; text: page.device ? page.device.getProductName() : ""; font.pixelSize: 20 }
        }
        Rectangle {
            width: parent.width
            height: rows.height + 32
            radius: Style.cardRadius
            Column {
                id: rows
                x: 24
                y: 16
                spacing: 12
                Repeater {
                    model: 3
                    Row {
                        spacing: 16
                        Text { width: 200; text: qsTr("Setting") + " " + index; anchors.verticalCenter: parent.verticalCenter }
                        VolumeSlider { width: 300; text: qsTr("Level") }
                        BaseSwitch {}
                        BaseComboBox { width: 140; model: [{ text: "A", value: 0 }, { text: "B", value: 1 }] }
                    }
                }
                IPInput { width: 240 }
                Row {
                    spacing: 12
                    BaseCheckBox { text: qsTr("Option") }
                    BaseRadioButton { text: qsTr("Choice") }
                    SolidButton { text: qsTr("Apply") }
                    BorderButton { text: qsTr("Reset") }
                }
            }
        }
    }
}
