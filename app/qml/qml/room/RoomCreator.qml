import QtQuick 2.15
import Vyrnos 1.0
import "room.js" as Room
import "../controls"

// Wizard step 4: the new room's name and seats, created in the chosen group.
RoomStep {
    id: page
    heading: qsTr("ROOM INFO")
    signal roomCreated(string roomId, string roomName)

    readonly property var session: VyrnosApp.sessionmanager
    property string projectId: ""
    property bool waiting: false
    // How long to wait for an answer before saying so.
    property int answerTimeout: 35000
    readonly property alias nameInput: nameField
    readonly property alias seatsInput: seatsField
    readonly property alias button: button

    function reset() {
        nameField.text = ""
        seatsField.text = ""
        nameField.warntext = ""
        seatsField.warntext = ""
        waiting = false
        answerTimer.stop()
        nameField.input.forceActiveFocus()
    }
    function create() {
        if (!Room.canCreate(nameField.text, seatsField.text) || waiting || !session)
            return false
        seatsField.warntext = ""
        waiting = true
        answerTimer.restart()
        session.httpCreateRoom(nameField.text, projectId, parseInt(seatsField.text, 10))
        return true
    }

    onVisibleChanged: if (visible) reset()

    Timer {
        id: answerTimer
        interval: page.answerTimeout
        onTriggered: {
            page.waiting = false
            seatsField.warntext = qsTr("No answer from the service. Please try again.")
        }
    }

    Connections {
        target: page.session
        ignoreUnknownSignals: true
        function onCreateRoomRep(result) {
            if (!page.waiting)
                return
            page.waiting = false
            answerTimer.stop()
            var r = Room.created(result)
            if (r.id !== undefined)
                page.roomCreated(r.id, nameField.text)
            else
                seatsField.warntext = r.error
        }
    }

    UserInput {
        id: nameField
        objectName: "roomNameInput"
        width: parent.width
        desc: qsTr("RoomName")
        tabTarget: seatsField.input
    }
    UserInput {
        id: seatsField
        objectName: "seatsInput"
        width: parent.width
        desc: qsTr("Seats")
        input.validator: RegularExpressionValidator { regularExpression: /(23[0-3])|(2[0-2]\d)|(1\d{2})|([1-9]?\d)/ }
    }
    SolidButton {
        id: button
        objectName: "createButton"
        width: parent.width
        height: 44
        text: qsTr("CREATE ROOM")
        enabled: nameField.text !== "" && seatsField.text !== "" && !page.waiting && page.session !== null
        onClicked: page.create()
    }
}
