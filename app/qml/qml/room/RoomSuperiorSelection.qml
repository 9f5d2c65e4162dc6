import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "room.js" as Room
import "../controls"

// Wizard steps 3: one list, first the account's teams, then the chosen
// team's groups. Choosing a group hands its code on as the project id.
RoomStep {
    id: page
    heading: qsTr("SELECT THIS ROOM'S ") + levelWord
    signal groupChosen(string projectCode)

    readonly property var session: VyrnosApp.sessionmanager
    property string levelWord: "TEAM"
    property var entries: []
    property int selected: -1
    readonly property alias list: view
    readonly property alias button: button

    // Asks for the teams; the list changes when they arrive.
    function loadTeams() {
        levelWord = "TEAM"
        entries = []
        selected = -1
        if (session)
            session.httpGetTeamList()
    }
    function choose() {
        if (selected < 0 || selected >= entries.length)
            return
        var e = entries[selected]
        selected = -1
        if (levelWord === "TEAM") {
            session.httpGetProjList(e.teamCode, e.userCode)
        } else {
            groupChosen(e.code)
        }
    }

    Connections {
        target: page.session
        ignoreUnknownSignals: true
        // A list that fails leaves the list as it was.
        function onGetTeamListRep(result) {
            var t = Room.teams(result)
            if (t === null || !page.visible)
                return
            page.entries = t
            page.selected = -1
            page.levelWord = "TEAM"
        }
        function onGetProjListRep(result) {
            var g = Room.groups(result)
            if (g === null || !page.visible)
                return
            page.entries = g
            page.selected = -1
            page.levelWord = "GROUP"
        }
    }

    Rectangle {
        width: parent.width
        height: 280
        radius: Style.radius
        border.color: Style.border
        ListView {
            id: view
            objectName: "entryList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: page.entries
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                objectName: "entry" + index
                width: view.width
                height: 48
                color: page.selected === index ? Style.light : area.containsMouse ? Style.hoverFill : "transparent"
                PlainText {
                    anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                    text: modelData.name
                    font.pixelSize: 16
                    font.bold: page.selected === index
                    color: page.selected === index ? Style.accent : Style.text
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.selected = index
                }
            }
        }
        Text {
            anchors.centerIn: parent
            visible: page.entries.length === 0
            text: qsTr("Nothing to choose from yet.")
            opacity: 0.5
            font.pixelSize: 14
        }
    }
    SolidButton {
        id: button
        objectName: "selectButton"
        width: parent.width
        height: 44
        text: qsTr("SELECT ") + page.levelWord
        enabled: page.selected >= 0
        onClicked: page.choose()
    }
}
