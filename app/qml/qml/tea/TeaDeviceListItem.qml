import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// A unit of an outside-SDK or hybrid system in the settings window's unit
// list: the brand and product name; a click opens the unit's page.
Rectangle {
    id: row
    property string productName
    property bool current: false
    signal clicked()

    height: Style.rowHeight
    radius: Style.radius
    color: current ? Style.light : (hover.containsMouse ? Style.hoverFill : "transparent")
    PlainText {
        anchors { fill: parent; leftMargin: 12; rightMargin: 8 }
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 15
        font.bold: row.current
        text: Global.softwareBrand + row.productName
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
