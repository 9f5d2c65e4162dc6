import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// Wizard step 0: connect with the portal account or with a room's
// provision code.
RoomStep {
    id: page
    heading: qsTr("CONNECT THIS ROOM TO VYRNOS PORTAL")
    showReturn: false
    signal accountClicked()
    signal codeClicked()

    Repeater {
        model: [
            { name: "accountCard", title: QT_TRANSLATE_NOOP("RoomConnectMethods", "Email and Password"),
              line: QT_TRANSLATE_NOOP("RoomConnectMethods", "Create a new room on Vyrnos Portal") },
            { name: "codeCard", title: QT_TRANSLATE_NOOP("RoomConnectMethods", "Room provision code"),
              line: QT_TRANSLATE_NOOP("RoomConnectMethods", "Join on existing room on Vyrnos Portal") }
        ]
        delegate: Rectangle {
            objectName: modelData.name
            width: parent.width
            height: 88
            radius: Style.cardRadius
            color: area.containsMouse ? Style.light : Style.pageBackground
            border.color: area.containsMouse ? Style.accent : "transparent"
            Column {
                anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                spacing: 6
                Text { text: qsTranslate("RoomConnectMethods", modelData.title); font.pixelSize: 18; font.bold: true }
                Text { text: qsTranslate("RoomConnectMethods", modelData.line); font.pixelSize: 14; opacity: 0.6 }
            }
            Text {
                anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
                text: "\u203a"
                font.pixelSize: 28
                color: Style.accent
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: index === 0 ? page.accountClicked() : page.codeClicked()
            }
        }
    }
}
