import QtQuick 2.15
import Vyrnos 1.0

// A header that opens and closes the area below it; children go into that area.
Item {
    id: root
    property string headerText: "Titlte"
    property bool expand: false
    property int contentHeight: 300
    default property alias content: container.data

    function expanding() {
        expand = true
    }

    implicitWidth: 400
    implicitHeight: header.height + body.height

    Rectangle {
        id: header
        width: parent.width
        height: 45
        color: Style.white
        PlainText {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.headerText
            font.bold: true
            font.pixelSize: 18
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: Style.glyphChevron
            font.family: Style.iconFont
            font.pixelSize: 16
            rotation: root.expand ? 0 : 180
            Behavior on rotation { NumberAnimation { duration: 150 } }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.expand = !root.expand
        }
    }
    Item {
        id: body
        anchors.top: header.bottom
        width: parent.width
        height: root.expand ? root.contentHeight : 0
        clip: true
        Behavior on height {
            NumberAnimation {
                duration: 167
                easing.type: Easing.Bezier
                easing.bezierCurve: root.expand ? [0, 0, 0, 1, 1, 1] : [1, 0, 0, 0, 1, 1]
            }
        }
        Item {
            id: container
            width: parent.width
            height: root.contentHeight
        }
    }
}
