import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import "../window"
import "../js/shell.js" as Shell
import "../js/pagespresent.js" as Present

// The main page: title bar, device list, room page or right pane, the
// preferences, login and change-log pop-ups, and the start-up login check.
Item {
    id: page
    signal bindClicked()

    readonly property alias leftPane: leftPane
    readonly property alias rightPane: rightPane
    readonly property alias preferences: preferencesPopup
    readonly property var softwareInfo: softwareInfoLoader.item
    readonly property alias loginPopup: loginPopup
    readonly property var loginPage: loginLoader.item

    function openPreferences() {
        preferencesPopup.open()
    }
    function openLogin() {
        if (!loginLoader.present) {
            console.info("login page not available")
            return
        }
        loginLoader.active = true
        loginPopup.open()
    }
    readonly property alias titlePane: titlePane
    // The change log pop-up; returns the page shown in it (null until loaded).
    function openChangeLog() {
        changeLogPopup.open()
        return changeLogLoader.item
    }
    // The room card, as the room entry shows it.
    readonly property var roomPage: roomLoader.item
    function closePopups() {
        preferencesPopup.close()
        changeLogPopup.close()
    }

    TitlePane {
        id: titlePane
        z: 1
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 50
        onSettingClicked: preferencesPopup.open()
        onChangeLogClicked: changeLogPopup.open()
    }
    LeftPane {
        id: leftPane
        anchors { left: parent.left; top: titlePane.bottom; bottom: parent.bottom }
        width: 240
        onRoomStateChanged: rightStack.currentIndex = roomState === "COLLAPSED" ? 1 : 0
    }
    StackLayout {
        id: rightStack
        anchors { left: leftPane.right; leftMargin: 24; right: parent.right; top: titlePane.bottom; bottom: parent.bottom }
        currentIndex: 1
        // The room card, once its page exists.
        // Made when the room entry is first selected, then kept.
        Loader {
            id: roomLoader
            active: false
            asynchronous: true
            source: Present.files["layout/RoomPage.qml"] === true ? "RoomPage.qml" : ""
            onVisibleChanged: if (visible) active = true
            Connections {
                target: roomLoader.item
                ignoreUnknownSignals: true
                function onBindClicked() { page.bindClicked() }
            }
        }
        RightPane {
            id: rightPane
        }
    }

    Popup {
        id: preferencesPopup
        width: 720
        height: 540
        anchors.centerIn: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        // Created when first opened, then kept.
        property bool used: false
        onAboutToShow: used = true
        Loader {
            id: softwareInfoLoader
            anchors.fill: parent
            active: preferencesPopup.used
            sourceComponent: SoftwareInfo {
                onCloseClicked: preferencesPopup.close()
            }
        }
    }
    Popup {
        id: loginPopup
        width: 1152
        height: 720
        anchors.centerIn: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: Rectangle { radius: 12; color: "white" }
        // Made when the pop-up is first opened.
        Loader {
            id: loginLoader
            readonly property bool present: Present.files["window/DialogLogin.qml"] === true
            anchors.fill: parent
            active: false
            source: present ? "../window/DialogLogin.qml" : ""
            Connections {
                target: loginLoader.item
                ignoreUnknownSignals: true
                function onLoginSuccess() { loginPopup.close() }
            }
        }
    }
    Popup {
        id: changeLogPopup
        width: 800
        height: 700
        anchors.centerIn: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { radius: 12; color: "white" }
        Loader {
            id: changeLogLoader
            anchors.fill: parent
            active: changeLogPopup.visible
            source: Present.files["window/ChangeLog.qml"] === true ? "../window/ChangeLog.qml" : ""
            Connections {
                target: changeLogLoader.item
                ignoreUnknownSignals: true
                function onCloseClicked() { changeLogPopup.close() }
            }
        }
    }

    // Start-up login check: a brand build asks the user to log in when the
    // stored token is refused, or when no token is stored and the service
    // answers. Only the configured https service address is asked; the token
    // never reaches the log.
    function loginCheck() {
        var cfg = VyrnosApp_.configmanager
        if (!cfg)
            return
        var c = Shell.loginCheck(function (k) { return cfg.getConfig(k) }, cfg.getConfig("soft_version"))
        if (c.action === "none" || c.action === "skipped") {
            if (c.action === "skipped")
                console.info("login check:", c.reason)
            return
        }
        var xhr = new XMLHttpRequest()
        var timer = Qt.createQmlObject("import QtQuick 2.15; Timer { interval: 3000 }", page)
        timer.triggered.connect(function () {
            console.info("login check: no answer within 3000 ms")
            xhr.abort()
        })
        xhr.onreadystatechange = function () {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            var timedOut = !timer.running
            timer.stop()
            timer.destroy()
            if (timedOut || xhr.status === 0) {
                console.info("login check: service not reached")
                return
            }
            if (c.action === "probe") {
                page.openLogin()
                return
            }
            var answer = Shell.tokenAnswer(xhr.responseText)
            if (answer === "invalid")
                page.openLogin()
            else if (answer === "unreadable")
                console.info("login check: the answer is not JSON (status " + xhr.status + ")")
        }
        if (c.action === "probe") {
            xhr.open("GET", c.url)
        } else {
            xhr.open("POST", c.url)
            xhr.setRequestHeader("token", c.token)
        }
        timer.start()
        xhr.send()
    }

    Component.onCompleted: loginCheck()
}
