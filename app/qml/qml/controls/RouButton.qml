import QtQuick 2.15

// Fully rounded button, enabled only while clickable.
Rectangle {
    id: root
    property bool clickable: false
    property string text
    signal clicked()

    implicitWidth: 176
    implicitHeight: 40
    radius: height / 2
    enabled: clickable
    color: clickable ? Style.accent : Style.inactiveButton
    opacity: area.containsMouse ? 0.8 : 1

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
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
