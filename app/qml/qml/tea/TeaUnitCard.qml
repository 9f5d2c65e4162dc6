import QtQuick 2.15
import Vyrnos 1.0
import "../audio"
import "../controls"

// The upper card of a unit page: the unit's picture, its name, a mute
// control, its serial number and firmware version.
Rectangle {
    id: card
    property string name
    property string serial
    property string version
    property string picture
    property string deviceType
    property string model
    property bool muted: false
    property bool muteShown: true
    property string muteKind: "microphone"
    signal muteClicked()
    height: 140
    radius: Style.cardRadius
    color: Style.pageBackground
    DevicePicture {
        id: image
        objectName: "teaUnitPicture"
        x: 16; y: 16
        width: 108; height: 108
        path: card.picture
    }
    PictureStandIn {
        picture: image
        deviceType: card.deviceType
        model: card.model
    }
    Column {
        x: 140; y: 20
        spacing: 8
        Row {
            spacing: 12
            PlainText { objectName: "teaUnitName"; text: card.name; font.pixelSize: 18; font.bold: true }
            MuteIcon {
                objectName: "teaMuteIcon"
                visible: card.muteShown
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 26
                implicitHeight: 26
                kind: card.muteKind
                muted: card.muted
                onClicked: card.muteClicked()
            }
        }
        PlainText { objectName: "teaUnitSerial"; font.pixelSize: 14; text: qsTr("Serial Number:") + " " + card.serial }
        PlainText { objectName: "teaUnitVersion"; font.pixelSize: 14; text: qsTr("Firmware Version:") + " " + card.version }
    }
}
