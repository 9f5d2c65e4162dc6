import QtQuick 2.15
import Vyrnos 1.0
import "shell.js" as Shell

// The main page: title bar, device list, room page or right pane, the
// preferences, login and change-log pop-ups, and the start-up login check.
Item {
    id: page
    signal bindClicked()

    readonly property alias leftPane: leftPane
    readonly property alias rightPane: rightPane
    // The pop-ups and their pages (null until first opened).
    readonly property var preferences: popups.preferences
    readonly property var softwareInfo: popups.preferences ? popups.preferences.page : null
    readonly property var loginPopup: popups.login
    readonly property var loginPage: popups.login ? popups.login.page : null
    readonly property var changeLogPopup: popups.changeLog

    // Pop-ups are made when first opened, then kept.
    QtObject {
        id: popups
        property var preferences: null
        property var login: null
        property var changeLog: null

        function make(props) {
            return Shell.make(Qt.createComponent("DialogPopup.qml"), page, props, "pop-up")
        }
    }

    function openPreferences() {
        if (!popups.preferences)
            popups.preferences = popups.make({ width: 720, height: 540,
                                               source: Qt.resolvedUrl("SoftwareInfo.qml") })
        if (popups.preferences)
            popups.preferences.open()
    }
    function openLogin() {
        if (!popups.login)
            popups.login = popups.make({ width: 1152, height: 720, framed: true, autoClose: false,
                                         source: Qt.resolvedUrl("../room/DialogLogin.qml") })
        if (popups.login)
            popups.login.open()
    }
    function closeLogin() {
        if (popups.login)
            popups.login.close()
    }
    readonly property alias titlePane: titlePane
    // The change log pop-up; returns the page shown in it (null until loaded).
    function openChangeLog() {
        if (!popups.changeLog)
            popups.changeLog = popups.make({ width: 800, height: 700, framed: true, keepPage: false,
                                             source: Qt.resolvedUrl("../update/ChangeLog.qml") })
        if (!popups.changeLog)
            return null
        popups.changeLog.open()
        return popups.changeLog.page
    }
    // The room card, as the room entry shows it.
    readonly property var roomPage: roomLoader.item
    function closePopups() {
        if (popups.preferences)
            popups.preferences.close()
        if (popups.changeLog)
            popups.changeLog.close()
    }

    TitlePane {
        id: titlePane
        z: 1
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 50
        onSettingClicked: page.openPreferences()
        onChangeLogClicked: page.openChangeLog()
    }
    LeftPane {
        id: leftPane
        anchors { left: parent.left; top: titlePane.bottom; bottom: parent.bottom }
        width: 240
        onRoomStateChanged: rightStack.currentIndex = roomState === "COLLAPSED" ? 1 : 0
    }
    // The room card or the right pane.
    Item {
        id: rightStack
        anchors { left: leftPane.right; leftMargin: 24; right: parent.right; top: titlePane.bottom; bottom: parent.bottom }
        property int currentIndex: 1
        // The room card.
        // Made when the room entry is first selected, then kept.
        Loader {
            id: roomLoader
            anchors.fill: parent
            visible: rightStack.currentIndex === 0
            active: false
            asynchronous: true
            source: "../room/RoomPage.qml"
            onVisibleChanged: if (visible) active = true
            Connections {
                target: roomLoader.item
                ignoreUnknownSignals: true
                function onBindClicked() { page.bindClicked() }
            }
        }
        RightPane {
            id: rightPane
            anchors.fill: parent
            visible: rightStack.currentIndex === 1
        }
    }

    Connections {
        target: page.softwareInfo
        function onCloseClicked() { popups.preferences.close() }
    }
    Connections {
        target: page.loginPage
        ignoreUnknownSignals: true
        function onLoginSuccess() { popups.login.close() }
    }
    Connections {
        target: popups.changeLog ? popups.changeLog.page : null
        ignoreUnknownSignals: true
        function onCloseClicked() { popups.changeLog.close() }
    }

    // Start-up login check: a brand build asks the user to log in when the
    // stored token is refused, or when no token is stored and the service
    // answers. Only the configured https service address is asked (by the
    // session, which gives up after 3000 ms); the token never reaches the log.
    property var pendingLoginCheck: null
    function loginCheck() {
        var cfg = VyrnosApp.configmanager
        if (!cfg)
            return
        var c = Shell.loginCheck(function (k) { return cfg.getConfig(k) }, cfg.getConfig("soft_version"))
        if (c.action === "none" || c.action === "skipped") {
            if (c.action === "skipped")
                console.info("login check:", c.reason)
            return
        }
        var session = VyrnosApp.sessionmanager
        if (session && session.httpLoginCheck(c.action === "verify" ? c.token : "") === true)
            pendingLoginCheck = c
    }
    function loginCheckAnswered(status, body) {
        var c = pendingLoginCheck
        pendingLoginCheck = null
        if (!c)
            return
        if (status === 0) {
            console.info("login check: service not reached")
            return
        }
        if (c.action === "probe") {
            page.openLogin()
            return
        }
        var answer = Shell.tokenAnswer(body)
        if (answer === "invalid")
            page.openLogin()
        else if (answer === "unreadable")
            console.info("login check: the answer is not JSON (status " + status + ")")
    }
    Connections {
        target: VyrnosApp.sessionmanager
        ignoreUnknownSignals: true
        function onLoginCheckRep(status, body) { page.loginCheckAnswered(status, body) }
    }

    Component.onCompleted: loginCheck()
}
