import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// "Draw" of the region rows: filled with the accent while its drawing runs.
Rectangle {
    id: root
    property bool selected: false
    signal clicked()
    width: 80
    height: 28
    radius: Style.radius
    color: selected ? Style.accent : Style.white
    border.color: Style.accent
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    Text {
        anchors.centerIn: parent
        text: qsTr("Draw")
        color: root.selected ? Style.white : Style.accent
    }
    MouseArea { anchors.fill: parent; onClicked: root.clicked() }
}
