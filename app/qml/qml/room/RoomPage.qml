import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// The room card: connect this computer to a portal room, or disconnect it.
Item {
    id: page
    signal bindClicked()
    readonly property alias connectCard: connectCard
    readonly property alias seatsInput: seats

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 24; rightMargin: 24 }
        spacing: 16
        Text {
            text: qsTr("Room")
            font.pixelSize: 24
            font.bold: true
        }
        Rectangle {
            id: connectCard
            objectName: "connectCard"
            width: parent.width
            height: 72
            radius: Style.cardRadius
            color: Style.white
            Text {
                anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                text: qsTr("Connect Vyrk Portal")
                font.pixelSize: 18
                font.bold: true
            }
            Row {
                anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
                spacing: area.containsMouse ? 14 : 8
                Behavior on spacing { NumberAnimation { duration: 150 } }
                Text {
                    objectName: "connectState"
                    text: Global.bindRoom ? qsTr("Disconnect") : qsTr("Connect Now")
                    font.pixelSize: 16
                    color: Style.accent
                }
                Text {
                    text: "\u2192"
                    font.pixelSize: 16
                    color: Style.accent
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: page.bindClicked()
            }
        }
        Rectangle {
            width: parent.width
            height: seatsColumn.implicitHeight + 48
            radius: Style.cardRadius
            color: Style.white
            Column {
                id: seatsColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
                spacing: 12
                Text {
                    text: qsTr("Seating Capacity")
                    font.pixelSize: 18
                    font.bold: true
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: qsTr("Please provide the number of seats in this room to generate insights. You can change the settings of insights in Vyrk Portal at any time later.")
                    font.pixelSize: 14
                    opacity: 0.7
                }
                // Not stored or sent: the portal takes the seats from the room itself.
                UserInput {
                    id: seats
                    objectName: "seatsInput"
                    width: 240
                    desc: qsTr("Seats")
                    input.validator: RegularExpressionValidator { regularExpression: /(23[0-3])|(2[0-2]\d)|(1\d{2})|([1-9]?\d)/ }
                }
            }
        }
    }
}
