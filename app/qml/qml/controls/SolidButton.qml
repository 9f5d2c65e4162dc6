import QtQuick 2.15
import Vyrnos 1.0

// A click emits clicked(), then for 800 ms the button is disabled and shows
// the loading dots instead of its text.
Rectangle {
    id: root
    property string text
    property bool tempEnabled: true
    property color disableColor: Style.disabledButton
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
    color: enabled && tempEnabled ? Style.accent : disableColor
    opacity: root.pointerOver ? 0.8 : 1

    PlainText {
        id: label
        anchors.centerIn: parent
        text: root.text
        visible: root.tempEnabled
        font.pixelSize: 15
        font.weight: Font.Medium
        color: Style.white
    }
    // The dots exist only while they are shown.
    Loader {
        id: dots
        anchors.centerIn: parent
        active: !root.tempEnabled
        sourceComponent: Loading {
            loadElementSize: 6
            Component.onCompleted: start()
        }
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
        interval: Style.solidButtonHoldOff
        onTriggered: root.tempEnabled = true
    }
}
