import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// One step of the room wizard: a centred card with its heading, the
// "Return" link above it and the "Skip Connect" link below it.
Item {
    id: step
    property string heading
    property bool showReturn: true
    property bool showSkip: true
    default property alias content: body.data
    signal returnClicked()
    signal skipClicked()

    Text {
        objectName: "returnLink"
        visible: step.showReturn
        x: 40; y: 32
        text: "\u2039 " + qsTr("Return")
        font.pixelSize: 16
        color: Style.accent
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            cursorShape: Qt.PointingHandCursor
            onClicked: step.returnClicked()
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 560
        height: body.implicitHeight + 120
        radius: Style.cardRadius
        color: Style.white
        PlainText {
            id: title
            objectName: "heading"
            anchors { top: parent.top; topMargin: 40; horizontalCenter: parent.horizontalCenter }
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: step.heading
            font.pixelSize: 20
            font.bold: true
        }
        Column {
            id: body
            anchors { top: title.bottom; topMargin: 32; horizontalCenter: parent.horizontalCenter }
            width: parent.width - 120
            spacing: 16
        }
    }

    Text {
        objectName: "skipLink"
        visible: step.showSkip
        anchors { top: card.bottom; topMargin: 24; horizontalCenter: parent.horizontalCenter }
        text: qsTr("Skip Connect")
        font.pixelSize: 14
        font.underline: true
        opacity: 0.6
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            cursorShape: Qt.PointingHandCursor
            onClicked: step.skipClicked()
        }
    }
}
