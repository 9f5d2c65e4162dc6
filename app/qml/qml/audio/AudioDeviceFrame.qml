import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"

// Frame of the small audio devices' pages: a card with the product name and
// picture, then a card holding the page's controls (the default property).
Item {
    id: root
    required property var device
    default property alias content: controls.data
    property alias controlCard: lower

    implicitWidth: 900
    implicitHeight: column.implicitHeight + 40

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        ScrollBar.vertical: PageScrollBar {}
        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: root.width - 40
            spacing: 20
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 340
                radius: Style.cardRadius
                color: Style.white
                PlainText {
                    x: 20
                    y: 12
                    width: parent.width - 40
                    text: root.device ? root.device.getProductName() : ""
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Style.accent
                }
                DevicePicture {
                    id: picture
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 44
                    width: 280
                    height: 280
                    path: {
                        var p = root.device ? root.device.getImagePath() : ""
                        return p ? p : ""
                    }
                }
                PictureStandIn {
                    picture: picture
                    deviceType: Global.curDev.device_type
                    model: Global.curDev.device_model
                }
            }
            Rectangle {
                id: lower
                Layout.fillWidth: true
                Layout.preferredHeight: controls.implicitHeight + 40
                radius: Style.cardRadius
                color: Style.white
                ColumnLayout {
                    id: controls
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 8
                }
            }
        }
    }
}
