import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "login.js" as L
import "../controls"

// Log-in / sign-up with an e-mailed six-digit code, against the configured
// account service (https only), asked through the session. The answer's
// "data" is kept in login_data.
Rectangle {
    id: dialog
    width: 1152
    height: 720
    radius: 12
    color: Style.white
    clip: true
    signal loginSuccess()

    property int countdown: 60
    property bool counting: false
    property string status: ""
    property bool statusOk: false
    property bool emailError: false
    readonly property alias emailField: email
    readonly property alias codeField: code
    readonly property alias privacyBox: privacy

    function cfg(key) {
        var c = VyrnosApp.configmanager
        var v = c ? c.getConfig(key) : undefined
        return v === undefined || v === null ? "" : String(v)
    }
    function setCfg(key, value) {
        var c = VyrnosApp.configmanager
        if (c) c.setConfig(key, value)
    }
    readonly property var session: VyrnosApp.sessionmanager
    function sendCode() {
        if (counting) return false
        if (!L.validEmail(email.text)) { emailError = true; return false }
        counting = true
        countdown = 60
        // No acceptable service address: nothing is sent, as a failed request.
        if (!session || session.httpSendLoginCode(email.text, L.source(cfg("software_brand"))) !== true)
            codeAnswered(0)
        return true
    }
    function codeAnswered(st) {
        if (st === 200) {
            console.info("login: code request accepted")
        } else {
            console.info("login: code request failed, status", st)
            counting = false
            countdown = 60
        }
    }
    function login() {
        status = ""
        if (!session || session.httpLoginWithCode(email.text, code.text) !== true)
            loginAnswered(0, "")
    }
    // The program's words are translated; the service's reason is shown
    // as it came, as plain text.
    function outcomeText(o) {
        if (o.kind === "success")
            return qsTr("Login successful!")
        if (o.kind === "network")
            return qsTr("Login failed. Please check your network and try again.")
        if (o.kind === "invalid")
            return qsTr("Login failed. Invalid response from server.")
        return o.why !== "" ? qsTr("Login failed. %1").arg(o.why) : qsTr("Login failed. Please try again later.")
    }
    function loginAnswered(st, body) {
        var o = L.loginOutcome(st, body)
        status = outcomeText(o)
        statusOk = o.ok
        if (!o.ok) return
        // A text (the token) is kept as it is, anything else as JSON.
        if (o.data !== undefined)
            setCfg("login_data", typeof o.data === "string" ? o.data : JSON.stringify(o.data))
        setCfg("login_skip_without_registration", "0")
        setCfg("login_skip_version", "")
        loginSuccess()
    }
    Connections {
        target: dialog.session
        ignoreUnknownSignals: true
        function onLoginCodeRep(status, body) { dialog.codeAnswered(status) }
        function onLoginWithCodeRep(status, body) { dialog.loginAnswered(status, body) }
    }
    function skip() {
        setCfg("login_skip_without_registration", "1")
        setCfg("login_skip_version", L.versionWord(cfg("soft_version")))
        loginSuccess()
    }
    function openPrivacyStatement() {
        var url = cfg("privacy_statement_url")
        if (url !== "")
            Qt.openUrlExternally(url)
        else
            console.info("login: no privacy statement address configured")
    }

    Timer {
        interval: 1000; repeat: true; running: dialog.counting
        onTriggered: {
            dialog.countdown -= 1
            if (dialog.countdown <= 0) { dialog.counting = false; dialog.countdown = 60 }
        }
    }

    // Form half.
    Item {
        id: form
        width: parent.width / 2
        height: parent.height

        Row {
            x: 64; y: 40
            spacing: 10
            Image { source: "qrc:/image/logo.png"; width: 28; height: 28; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Vyrnos"; font.pixelSize: 18; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
        }

        Column {
            x: 64; y: 112; width: parent.width - 128; spacing: 10
            Text { text: qsTr("Welcome to Vyrnos"); font.pixelSize: 28; font.bold: true }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: qsTr("Enter and verify your email address to log in/register")
                font.pixelSize: 14
                opacity: 0.6
            }
            Item { width: 1; height: 14 }
            Text { text: qsTr("E-mail"); font.pixelSize: 14; font.bold: true }
            TextField {
                id: email
                width: parent.width
                height: 44
                placeholderText: qsTr("Please enter the correct email address")
                selectByMouse: true
                readonly property bool bad: text !== "" && !L.validEmail(text)
                background: Rectangle {
                    radius: 6
                    border.width: 1
                    border.color: email.bad ? "#FF3D40" : email.activeFocus ? Style.accent : Style.border
                }
                onTextEdited: dialog.emailError = false
                onActiveFocusChanged: {
                    if (activeFocus)
                        dialog.emailError = false
                    else if (bad)
                        dialog.emailError = true
                }
                Keys.onReturnPressed: { dialog.sendCode(); code.forceActiveFocus() }
                Keys.onEnterPressed: { dialog.sendCode(); code.forceActiveFocus() }
                Keys.onTabPressed: {
                    if (L.validEmail(text))
                        dialog.sendCode()
                    code.forceActiveFocus()
                }
            }
            Text {
                objectName: "emailErrorLine"
                height: 16
                text: dialog.emailError ? qsTr("Please enter a valid email address.") : ""
                color: "#FF3D40"
                font.pixelSize: 12
            }
            Text { text: qsTr("Verification Code"); font.pixelSize: 14; font.bold: true }
            TextField {
                id: code
                width: parent.width
                height: 44
                maximumLength: 6
                placeholderText: qsTr("Enter verification code")
                selectByMouse: true
                validator: RegularExpressionValidator { regularExpression: /[0-9]{6}/ }
                rightPadding: sendLink.width + 24
                background: Rectangle {
                    radius: 6
                    border.width: 1
                    border.color: code.activeFocus ? Style.accent : Style.border
                }
                Keys.onReturnPressed: if (loginButton.enabled) dialog.login()
                Text {
                    id: sendLink
                    objectName: "sendLink"
                    anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                    text: dialog.counting ? qsTr("Resend %1s").arg(dialog.countdown) : qsTr("Send code")
                    color: dialog.counting ? Style.offlineIcon : Style.accent
                    font.pixelSize: 14
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: dialog.counting ? Qt.ArrowCursor : Qt.PointingHandCursor
                        onClicked: dialog.sendCode()
                    }
                }
            }
            Item { width: 1; height: 6 }
            Row {
                spacing: 6
                CheckBox {
                    id: privacy
                    objectName: "privacyBox"
                    padding: 0
                    implicitWidth: 16
                    implicitHeight: 16
                    anchors.verticalCenter: parent.verticalCenter
                    indicator: Rectangle {
                        x: 0
                        y: 0
                        implicitWidth: 16
                        implicitHeight: 16
                        radius: 8
                        color: privacy.checked ? Style.accent : Style.white
                        border.color: privacy.checked ? Style.accent : Style.border
                        Rectangle {
                            anchors.centerIn: parent
                            width: 6; height: 6; radius: 3
                            color: Style.white
                            visible: privacy.checked
                        }
                    }
                    contentItem: Item {}
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("I have read and agree to the")
                    font.pixelSize: 13
                    opacity: 0.7
                    MouseArea { anchors.fill: parent; onClicked: privacy.toggle() }
                }
                Text {
                    objectName: "privacyLink"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Privacy Statement")
                    font.pixelSize: 13
                    color: Style.accent
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dialog.openPrivacyStatement() }
                }
            }
            Item { width: 1; height: 6 }
            Rectangle {
                id: loginButton
                objectName: "loginButton"
                width: parent.width
                height: 46
                radius: 6
                enabled: L.canLogin(email.text, code.text, privacy.checked)
                color: !enabled ? "#cccccc" : buttonArea.containsMouse ? "#897CFF" : Style.accent
                Text {
                    anchors.centerIn: parent
                    text: qsTr("Log In / Sign Up")
                    color: Style.white
                    font.pixelSize: 16
                    font.bold: true
                }
                MouseArea {
                    id: buttonArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.login()
                }
            }
            Item {
                width: parent.width
                height: 24
                PlainText {
                    objectName: "statusLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - 80)
                    text: dialog.status
                    color: dialog.statusOk ? "#4CAF50" : "#FF3D40"
                    font.pixelSize: 13
                }
                Text {
                    objectName: "skipLink"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    text: qsTr("Skip")
                    color: Style.accent
                    font.pixelSize: 14
                    MouseArea { anchors.fill: parent; anchors.margins: -6; cursorShape: Qt.PointingHandCursor; onClicked: dialog.skip() }
                }
            }
        }

        // Footer rule with the brand word.
        Row {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 28 }
            spacing: 16
            Rectangle { width: 150; height: 1; color: Style.line; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "VYRNOS"; font.pixelSize: 12; font.letterSpacing: 3; opacity: 0.5 }
            Rectangle { width: 150; height: 1; color: Style.line; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    // Poster half: rounded on the dialog's corners only.
    Gradient {
        id: posterFill
        GradientStop { position: 0.0; color: Style.accent }
        GradientStop { position: 1.0; color: "#3a2a8c" }
    }
    Rectangle {
        x: poster.x
        width: dialog.radius
        height: parent.height
        gradient: posterFill
    }
    Rectangle {
        id: poster
        x: parent.width / 2
        width: parent.width / 2
        height: parent.height
        radius: dialog.radius
        gradient: posterFill
        Column {
            anchors.centerIn: parent
            spacing: 18
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/image/logo.png"
                width: 96; height: 96
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Vyrnos"
                color: Style.white
                font.pixelSize: 40
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Every device in the room, in one place")
                color: Style.white
                opacity: 0.8
                font.pixelSize: 16
            }
        }
        Text {
            objectName: "closeGlyph"
            anchors { top: parent.top; right: parent.right; margins: 20 }
            text: "\u2715"
            color: Style.white
            opacity: 0.45
            font.pixelSize: 18
            MouseArea { anchors.fill: parent; anchors.margins: -8; cursorShape: Qt.PointingHandCursor; onClicked: dialog.skip() }
        }
    }
}
