import QtQuick 2.15

// A click emits clicked(), then for 800 ms the button is disabled and shows
// the loading dots instead of its text.
Rectangle {
    id: root
    property string text
    property bool tempEnabled: true
    property color disableColor: Style.disabledButton
    signal clicked()

    // Wider than the standard width only when its text needs it.
    implicitWidth: Math.max(Style.buttonWidth, label.implicitWidth + 24)
    implicitHeight: Style.buttonHeight
    radius: Style.radius
    color: enabled && tempEnabled ? Style.accent : disableColor
    opacity: area.containsMouse ? 0.8 : 1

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
