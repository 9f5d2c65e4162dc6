import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import VyrnosApp 1.0
import "../item"
import "../js/login.js" as L

// Log-in / sign-up with an e-mailed six-digit code, against the configured
// account service (https only). The answer's "data" is kept in login_data.
Rectangle {
    id: dialog
    width: 1152
    height: 720
    radius: 12
    color: Style.white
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
        var c = VyrnosApp_.configmanager
        var v = c ? c.getConfig(key) : undefined
        return v === undefined || v === null ? "" : String(v)
    }
    function setCfg(key, value) {
        var c = VyrnosApp_.configmanager
        if (c) c.setConfig(key, value)
    }
    function post(path, body, done) {
        var base = L.serviceBase(cfg("http_client_url"))
        if (base === "") { done(0, ""); return }
        var x = new XMLHttpRequest()
        x.onreadystatechange = function () {
            if (x.readyState === XMLHttpRequest.DONE) done(x.status, x.responseText)
        }
        x.open("POST", base + path)
        x.setRequestHeader("Content-Type", "application/json")
        x.send(JSON.stringify(body))
    }
    function sendCode() {
        if (counting) return false
        if (!L.validEmail(email.text)) { emailError = true; return false }
        counting = true
        countdown = 60
        post("/userManagement/user/sendLoginCode",
             { source: L.source(cfg("software_brand")), type: 0, recipient: email.text, language: "en" },
             function (st) { if (st !== 200) { counting = false; countdown = 60 } })
        return true
    }
    function login() {
        status = ""
        post("/userManagement/user/login", { code: code.text, recipient: email.text }, function (st, body) {
            var o = L.loginOutcome(st, body)
            status = o.text
            statusOk = o.ok
            if (!o.ok) return
            if (o.data !== undefined) setCfg("login_data", JSON.stringify(o.data))
            setCfg("login_skip_without_registration", "0")
            setCfg("login_skip_version", "")
            loginSuccess()
        })
    }
    function skip() {
        setCfg("login_skip_without_registration", "1")
        setCfg("login_skip_version", L.versionWord(cfg("soft_version")))
        loginSuccess()
    }

    Timer {
        interval: 1000; repeat: true; running: dialog.counting
        onTriggered: {
            dialog.countdown -= 1
            if (dialog.countdown <= 0) { dialog.counting = false; dialog.countdown = 60 }
        }
    }

    Column {
        x: 80; y: 80; width: 420; spacing: 12
        Text { text: "Welcome to Vyrnos"; font.pixelSize: 28 }
        Text { text: "Enter and verify your email address to log in/register"; font.pixelSize: 14; opacity: 0.7 }
        Text { text: "E-mail"; font.pixelSize: 14 }
        TextField {
            id: email
            width: parent.width
            placeholderText: "Please enter the correct email address"
            onTextEdited: dialog.emailError = false
            onActiveFocusChanged: if (!activeFocus && text !== "" && !L.validEmail(text)) dialog.emailError = true
            Keys.onReturnPressed: { dialog.sendCode(); code.forceActiveFocus() }
        }
        Text { visible: dialog.emailError; text: "Please enter a valid email address."; color: "#FF3D40"; font.pixelSize: 12 }
        Text { text: "Verification Code"; font.pixelSize: 14 }
        Row {
            spacing: 12
            TextField { id: code; width: 300; maximumLength: 6; placeholderText: "Enter verification code" }
            Text {
                objectName: "sendLink"
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.counting ? ("Resend %1s").arg(dialog.countdown) : "Send code"
                color: Style.accent
                MouseArea { anchors.fill: parent; onClicked: dialog.sendCode() }
            }
        }
        CheckBox { id: privacy; text: "I have read and agree to the Privacy Statement" }
        Button {
            objectName: "loginButton"
            width: parent.width
            text: "Log In / Sign Up"
            enabled: L.canLogin(email.text, code.text, privacy.checked)
            onClicked: dialog.login()
        }
        Text {
            objectName: "skipLink"
            text: "Skip"
            color: Style.accent
            MouseArea { anchors.fill: parent; onClicked: dialog.skip() }
        }
        Text { text: dialog.status; color: dialog.statusOk ? "#4CAF50" : "#FF3D40"; font.pixelSize: 14 }
    }
}
