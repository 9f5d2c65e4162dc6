import QtQuick 2.15
import Vyrnos 1.0

// Fully rounded button, enabled only while clickable.
Rectangle {
    id: root
    property bool clickable: false
    property string text
    signal clicked()
    // The pointer is over the button while it can be pressed. Kept here:
    // a mouse area disabled under the pointer (its card locked by the
    // click) reports it there until the pointer passes again.
    property bool pointerOver: false
    onEnabledChanged: pointerOver = false

    implicitWidth: 176
    implicitHeight: 40
    radius: height / 2
    enabled: clickable
    color: clickable ? Style.accent : Style.inactiveButton
    opacity: root.pointerOver ? 0.8 : 1

    PlainText {
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Style.white
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onEntered: root.pointerOver = true
        onPositionChanged: root.pointerOver = true
        onExited: root.pointerOver = false
        onEnabledChanged: root.pointerOver = false
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
