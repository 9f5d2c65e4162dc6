import QtQuick 2.15
import Vyrnos 1.0

// A tab of a tab row: bold accent text and a two-pixel accent line while selected.
Rectangle {
    id: root
    property string text
    property int index: -1
    property bool selected: false
    signal clicked()

    // Wide enough for its title: a long product name does not spill over its neighbours.
    implicitWidth: Math.max(136, titleWidth.width + 24)
    implicitHeight: 36
    color: "transparent"

    // Measured bold, so the tab keeps its width when selected.
    TextMetrics { id: titleWidth; font.pixelSize: 15; font.bold: true; text: root.text }
    PlainText {
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: 15
        font.bold: root.selected
        color: root.selected ? Style.accent : Style.text
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        height: 2
        color: Style.accent
        visible: root.selected
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
