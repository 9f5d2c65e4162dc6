import QtQuick 2.15
import Vyrnos 1.0

// A pill of a navigation row; the owner marks the selected one.
Rectangle {
    id: root
    property string text
    property int index: -1
    property bool selected: false
    signal clicked()

    implicitWidth: 136
    implicitHeight: 36
    radius: 18
    color: selected ? Style.accent : "transparent"

    PlainText {
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: 15
        font.bold: root.selected
        color: root.selected ? Style.white : Style.text
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
