import QtQuick 2.15
import Vyrnos 1.0
import "room.js" as Room
import "../controls"

// Wizard step 1: the portal account, to create a room (not bound) or to
// leave the bound one. Leaving takes effect only once the service has
// confirmed the unbinding; a refused or unanswered one keeps the room.
RoomStep {
    id: page
    heading: Global.bindRoom ? qsTr("ENTER CREDENTIALS TO DISCONNECT") : qsTr("CONNECT THIS ROOM TO VYRK PORTAL")
    showSkip: !Global.bindRoom

    // Logged in for a new room: the wizard goes on to the team list.
    signal loggedIn()
    // The service confirmed the unbinding of roomId (or there was no stored
    // room to name): the room is to be cleared here.
    signal roomLeft(string roomId)

    readonly property var session: VyrnosApp.sessionmanager
    readonly property alias emailInput: email
    readonly property alias passwordInput: password
    readonly property alias button: button
    // "login" or "unbind" while waiting for the service, else "".
    property string pending: ""
    // The room whose unbinding was asked for, until the service answers.
    property string unbindRoomId: ""
    // How long to wait for an answer before saying so.
    property int answerTimeout: 35000

    function storedRoomId() {
        var c = VyrnosApp.configmanager
        var v = c ? c.getConfig("room_id") : undefined
        return v === undefined || v === null ? "" : String(v)
    }
    function openConfigured(key) {
        var c = VyrnosApp.configmanager
        var url = c ? c.getConfig(key) : undefined
        if (url !== undefined && url !== null && String(url) !== "")
            Qt.openUrlExternally(String(url))
        else
            console.info("room wizard: no address configured for", key)
    }
    function reset() {
        email.text = ""
        password.text = ""
        email.warntext = ""
        password.warntext = ""
        // An unbinding in flight keeps its wait: its answer (or the lack of
        // one) still decides whether the room stays.
        if (pending !== "unbind") {
            pending = ""
            answerTimer.stop()
        }
        email.input.forceActiveFocus()
    }
    function submit() {
        if (!Room.canLogin(email.text, password.text) || pending !== "" || !session)
            return false
        email.warntext = ""
        password.warntext = ""
        pending = "login"
        answerTimer.restart()
        session.httpLoginStart(email.text, password.text)
        return true
    }
    function leave() {
        var id = storedRoomId()
        if (Room.leaveStep(id) === "local") {
            // No room is named in the store: nothing to ask the service.
            console.info("room wizard: no stored room id; clearing the binding without a request")
            roomLeft("")
            return
        }
        unbindRoomId = id
        pending = "unbind"
        answerTimer.restart()
        session.httpUnbinding(id)
    }

    onVisibleChanged: if (visible) reset()

    Connections {
        target: page.session
        ignoreUnknownSignals: true
        function onLoginRep(result) {
            if (page.pending !== "login")
                return
            page.pending = ""
            answerTimer.stop()
            var r = Room.reply(result)
            if (!r || !r.ok) {
                email.warntext = " "
                password.warntext = "ErrorCode:" + (r ? r.code : "")
                return
            }
            Global.accessToken = typeof r.data === "string" ? r.data : ""
            if (Global.bindRoom)
                page.leave()
            else
                page.loggedIn()
        }
        function onUnbindingRep(result) {
            if (page.unbindRoomId === "")
                return
            var id = page.unbindRoomId
            page.unbindRoomId = ""
            page.pending = ""
            answerTimer.stop()
            var r = Room.reply(result)
            if (r && r.ok) {
                page.roomLeft(id)
                return
            }
            // Still bound: the link that asking detached is opened again.
            password.warntext = Room.unbindError(result)
            page.session.reconnect(id)
        }
    }
    Timer {
        id: answerTimer
        interval: page.answerTimeout
        onTriggered: {
            var was = page.pending
            page.pending = ""
            password.warntext = qsTr("No answer from the service. Please try again.")
            if (was === "unbind" && page.unbindRoomId !== "")
                page.session.reconnect(page.unbindRoomId)
        }
    }

    UserInput {
        id: email
        objectName: "emailInput"
        width: parent.width
        desc: qsTr("Email")
        tabTarget: password.input
    }
    UserInput {
        id: password
        objectName: "passwordInput"
        width: parent.width
        desc: qsTr("Password")
        input.echoMode: TextInput.Password
        input.passwordCharacter: "\u2022"
    }
    Connections {
        target: email.input
        function onTextEdited() { email.warntext = "" }
        function onAccepted() { password.input.forceActiveFocus() }
    }
    Connections {
        target: password.input
        function onTextEdited() { password.warntext = "" }
        function onAccepted() { page.submit() }
    }
    Item {
        width: parent.width
        height: 24
        Text {
            objectName: "forgotLink"
            text: qsTr("Forgot password?")
            font.pixelSize: 14
            color: Style.accent
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.openConfigured("forgot_password_url") }
        }
        Text {
            objectName: "signUpLink"
            anchors.right: parent.right
            visible: !Global.bindRoom
            text: qsTr("Sign up")
            font.pixelSize: 14
            color: Style.accent
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.openConfigured("sign_up_url") }
        }
    }
    SolidButton {
        id: button
        objectName: "connectButton"
        width: parent.width
        height: 44
        text: page.pending === "unbind" ? qsTr("DISCONNECTING...")
            : Global.bindRoom ? qsTr("DISCONNECT ROOM") : qsTr("CONNECT ROOM")
        enabled: Room.canLogin(email.text, password.text) && page.pending === "" && page.session !== null
        onClicked: page.submit()
    }
}
