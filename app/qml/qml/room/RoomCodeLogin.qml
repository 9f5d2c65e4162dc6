import QtQuick 2.15
import Vyrnos 1.0
import "room.js" as Room
import "../controls"

// Wizard step 2: join an existing room with its provision code.
RoomStep {
    id: page
    heading: qsTr("CONNECT THIS ROOM TO VYRK PORTAL")
    signal roomFound(string roomId, string roomName)

    readonly property var session: VyrnosApp.sessionmanager
    property bool waiting: false
    // How long to wait for an answer before saying so.
    property int answerTimeout: 35000
    readonly property alias codeInput: codeField
    readonly property alias button: button

    function reset() {
        codeField.text = ""
        codeField.warntext = ""
        waiting = false
        answerTimer.stop()
        codeField.input.forceActiveFocus()
    }
    function connectRoom() {
        if (!Room.canSendCode(codeField.text) || waiting || !session)
            return false
        codeField.warntext = ""
        waiting = true
        answerTimer.restart()
        session.httpGetRoomId(codeField.text)
        return true
    }

    onVisibleChanged: if (visible) reset()

    Timer {
        id: answerTimer
        interval: page.answerTimeout
        onTriggered: {
            page.waiting = false
            codeField.warntext = qsTr("No answer from the service. Please try again.")
        }
    }

    Connections {
        target: page.session
        ignoreUnknownSignals: true
        function onGetRoomIdRep(result) {
            if (!page.waiting)
                return
            page.waiting = false
            answerTimer.stop()
            var room = Room.roomByCode(result)
            if (room)
                page.roomFound(room.id, room.name)
            else
                codeField.warntext = qsTr("room code has been used.")
        }
    }

    Text {
        width: parent.width
        wrapMode: Text.WordWrap
        text: qsTr("Input the 48 digits provision code of the room you want this Vyrk App be associated with. ")
        font.pixelSize: 14
        opacity: 0.7
    }
    UserInput {
        id: codeField
        objectName: "roomCodeInput"
        width: parent.width
        desc: qsTr("RoomCode")
        input.maximumLength: Room.roomCodeLength
        input.validator: RegularExpressionValidator { regularExpression: /([0-9a-zA-Z]{48})/ }
        input.font.pixelSize: 14
    }
    SolidButton {
        id: button
        objectName: "connectButton"
        width: parent.width
        height: 44
        text: qsTr("CONNECT ROOM")
        enabled: codeField.text !== "" && !page.waiting && page.session !== null
        onClicked: page.connectRoom()
    }
}
