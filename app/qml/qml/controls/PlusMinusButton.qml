import QtQuick 2.15
import Vyrnos 1.0

Rectangle {
    id: root
    signal addClicked()
    signal subClicked()

    implicitWidth: 64
    implicitHeight: 28
    radius: Style.radius
    color: Style.plusMinusFill
    opacity: enabled ? 1 : 0.5

    Text {
        anchors.centerIn: minus
        text: Style.glyphMinus
        font.family: Style.iconFont
        font.pixelSize: 14
    }
    MouseArea {
        id: minus
        objectName: "minus"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: parent.width / 2
        cursorShape: Qt.PointingHandCursor
        onClicked: root.subClicked()
    }
    Rectangle {
        anchors.centerIn: parent
        width: 1
        height: parent.height - 8
        color: Style.border
    }
    Text {
        anchors.centerIn: plus
        text: Style.glyphPlus
        font.family: Style.iconFont
        font.pixelSize: 14
    }
    MouseArea {
        id: plus
        objectName: "plus"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: parent.width / 2
        cursorShape: Qt.PointingHandCursor
        onClicked: root.addClicked()
    }
}
