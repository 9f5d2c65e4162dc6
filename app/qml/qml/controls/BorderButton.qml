import QtQuick 2.15

// A click emits clicked() and holds the button off for 200 ms, so a double
// click gives one clicked().
Rectangle {
    id: root
    property string text
    property bool tempEnabled: true
    signal clicked()

    // Wider than the standard width only when its text needs it.
    implicitWidth: Math.max(Style.buttonWidth, label.implicitWidth + 24)
    implicitHeight: Style.buttonHeight
    radius: Style.radius
    border.width: 1
    border.color: Style.accent
    color: area.containsMouse ? Style.hoverFill : Style.white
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
