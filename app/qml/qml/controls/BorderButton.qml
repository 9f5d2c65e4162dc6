import QtQuick 2.15
import Vyrnos 1.0

// A click emits clicked() and holds the button off for 200 ms, so a double
// click gives one clicked().
Rectangle {
    id: root
    property string text
    property bool tempEnabled: true
    signal clicked()
    // The pointer is over the button while it can be pressed. Kept here:
    // a mouse area disabled under the pointer (its card locked by the
    // click) reports it there until the pointer passes again.
    property bool pointerOver: false
    onEnabledChanged: pointerOver = false

    // Wider than the standard width only when its text needs it.
    implicitWidth: Math.max(Style.buttonWidth, label.implicitWidth + 24)
    implicitHeight: Style.buttonHeight
    radius: Style.radius
    border.width: 1
    border.color: Style.accent
    color: root.pointerOver ? Style.hoverFill : Style.white
    opacity: enabled ? 1 : 0.5

    PlainText {
        id: label
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: 15
        font.weight: Font.Medium
        color: Style.accent
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onEntered: root.pointerOver = true
        onPositionChanged: root.pointerOver = true
        onExited: root.pointerOver = false
        onEnabledChanged: root.pointerOver = false
        enabled: root.enabled && root.tempEnabled
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.clicked()
            root.tempEnabled = false
            holdOff.restart()
        }
    }
    Timer {
        id: holdOff
        interval: Style.borderButtonHoldOff
        onTriggered: root.tempEnabled = true
    }
}
