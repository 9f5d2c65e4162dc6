import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import "shell/shell.js" as Shell
import "shell"

// The main window: device page (or room wizard), tray icon, close behaviour,
// and the start-up copy of the configuration keys into Global. A plain
// Window: the pop-up controls are loaded when a pop-up is first opened.
Window {
    id: mainWindow
    visible: true
    // 1280 x 800 where the screen has room; a shorter screen (a 1366 x 768
    // laptop) gets a shorter window, and the pages scroll.
    width: Global.screenWidth
    height: Math.max(minimumHeight, Math.min(Global.screenHeight, Screen.desktopAvailableHeight))
    minimumWidth: Global.screenWidth
    minimumHeight: 600
    color: "transparent"
    title: Global.titleName

    // What the screenshot tour and the tests drive.
    readonly property alias devicePage: devicePage
    // The close prompt's pop-up and page (null until first opened).
    readonly property var closePrompt: closePromptHolder.popup
    readonly property var closePromptItem: closePromptHolder.popup ? closePromptHolder.popup.page : null
    readonly property var shell: shellApi
    // Whether a tray host exists (a StatusNotifier watcher on Linux): without
    // one, "minimise to tray" minimises, so the window can always come back.
    readonly property bool trayAvailable: trayLoader.item ? trayLoader.item.available : false
    readonly property url trayIconSource: trayLoader.item ? trayLoader.item.icon.source : ""
    readonly property bool trayVisible: trayLoader.item ? trayLoader.item.visible : false
    readonly property alias mainStack: mainStack
    readonly property var guidePage: guideLoader.item

    function configValue(key) {
        var cfg = VyrnosApp.configmanager
        return cfg ? cfg.getConfig(key) : undefined
    }
    function writeConfig(key, value) {
        var cfg = VyrnosApp.configmanager
        if (cfg)
            cfg.setConfig(key, value)
    }

    function showMain() {
        mainWindow.show()
        mainWindow.raise()
        mainWindow.requestActivate()
    }
    // Into the tray; with no tray to come back from, minimised instead.
    function hideToTray() {
        if (trayAvailable && trayVisible) {
            mainWindow.show()
            mainWindow.hide()
        } else {
            mainWindow.showMinimized()
        }
    }
    // Tests turn quitting off and watch quitRequested instead.
    property bool quitEnabled: true
    signal quitRequested()
    // Every way out (tray "Quit", the close action, the close prompt) comes
    // here: while a device is being upgraded the user is asked first, since
    // a device cut off mid-flash may not start again.
    function quit() {
        var names = updatingDeviceNames()
        if (names.length > 0) {
            askBeforeQuit(names)
            return
        }
        quitNow()
    }
    function quitNow() {
        closeUpgradeQuitPrompt()
        // Upgrades left running are logged and kept in the device history
        // before the program goes.
        if (typeof VyrnosApp.abandonUpgrades === "function")
            VyrnosApp.abandonUpgrades()
        quitRequested()
        if (quitEnabled)
            Qt.quit()
    }
    function updatingDeviceNames() {
        return typeof VyrnosApp.updatingDeviceNames === "function" ? VyrnosApp.updatingDeviceNames() : []
    }
    // The upgrade question's pop-up and page (null until first asked).
    readonly property var upgradeQuitPrompt: quitGuardHolder.popup
    readonly property var upgradeQuitPromptItem: quitGuardHolder.popup ? quitGuardHolder.popup.page : null
    function askBeforeQuit(names) {
        showMain()
        if (!quitGuardHolder.popup)
            quitGuardHolder.popup = Shell.make(Qt.createComponent("shell/DialogPopup.qml"), mainWindow.contentItem,
                                               { width: 480, height: 280, autoClose: false,
                                                 source: Qt.resolvedUrl("shell/UpgradeQuitPrompt.qml") },
                                               "upgrade quit prompt")
        if (!quitGuardHolder.popup) {
            // No way to ask: staying open is the safe answer.
            console.warn("quit refused: a firmware upgrade is running on", names.join(", "))
            return
        }
        if (quitGuardHolder.popup.page)
            quitGuardHolder.popup.page.ask(names)
        quitGuardHolder.popup.open()
    }
    function closeUpgradeQuitPrompt() {
        if (quitGuardHolder.popup)
            quitGuardHolder.popup.close()
    }

    function runCloseAction() {
        switch (Shell.closeStep(Global.skipClosePrompt, Global.closeAction)) {
        case "prompt": openClosePrompt(); break
        case "quit": quit(); break
        case "hide": hideToTray(); break
        default: break
        }
    }

    function openClosePrompt() {
        if (!closePromptHolder.popup)
            closePromptHolder.popup = Shell.make(Qt.createComponent("shell/DialogPopup.qml"), mainWindow.contentItem,
                                                 { width: 444, height: 296, source: Qt.resolvedUrl("shell/ClosePrompt.qml") },
                                                 "close prompt")
        if (closePromptHolder.popup)
            closePromptHolder.popup.open()
    }
    function closeClosePrompt() {
        if (closePromptHolder.popup)
            closePromptHolder.popup.close()
    }

    function confirmClose(exit, skip) {
        closeClosePrompt()
        var r = Shell.confirmClose(exit, skip)
        Global.closeAction = r.closeAction
        if (skip)
            Global.skipClosePrompt = true
        for (var i = 0; i < r.writes.length; ++i)
            writeConfig(r.writes[i][0], r.writes[i][1])
        if (r.then === "quit")
            quit()
        else
            hideToTray()
    }

    // Start: the facade joins the window, initialises, and the stored keys
    // are copied into Global.
    function start() {
        VyrnosApp.parent = mainWindow.contentItem
        VyrnosApp.init()
        var store = VyrnosApp.configmanager
        var v = Shell.startupValues(configValue, store ? store.betaAdmitted() : undefined)
        var keys = ["bindRoom", "firstOpened", "shareData", "enableRoom", "enableBeta", "showChangelog",
                    "showOfflineState", "closeAction", "skipClosePrompt", "languageCode", "softwareBrand",
                    "firstColor", "secondColor", "roomName", "titleName"]
        for (var i = 0; i < keys.length; ++i) {
            if (v[keys[i]] !== undefined)
                Global[keys[i]] = v[keys[i]]
        }
        Global.teaSetting.roomWidth = v.roomWidth
        Global.teaSetting.roomLength = v.roomLength
        Global.teaSetting.roomHeight = v.roomHeight
        mainStack.currentIndex = 0
        if (v.showGuide)
            openGuide(false)
        started = true
        showStartupNotices()
    }

    // Said once, in the window: a damaged database set aside (and where it
    // was kept), one another program held locked, settings or records that
    // cannot be stored (and where), a service address that is not used.
    // Notices that come later join the box if it is still open.
    function showStartupNotices() {
        if (typeof VyrnosApp.takeStartupNotices !== "function")
            return
        var notices = VyrnosApp.takeStartupNotices() || []
        var lines = []
        for (var i = 0; i < notices.length; ++i) {
            var n = notices[i]
            if (n.kind === "settings")
                lines.push(qsTr("The settings database was damaged, so default settings are used. The damaged file was kept as %1.").arg(n.path))
            else if (n.kind === "records")
                lines.push(qsTr("A device records database was damaged and was started anew. The damaged file was kept as %1.").arg(n.path))
            else if (n.kind === "settings-unwritable")
                lines.push(qsTr("Settings cannot be stored in %1, so what this session changes is lost when the program ends.").arg(n.path))
            else if (n.kind === "records-unwritable")
                lines.push(qsTr("Device records cannot be stored in %1, so what this session changes is lost when the program ends.").arg(n.path))
            else if (n.kind === "refused")
                lines.push(qsTr("The setting %1 is not used: %2 is not a secure address (https or wss), and unencrypted connections are made only on this computer.").arg(n.key).arg(n.path))
            else
                lines.push(qsTr("%1 is locked by another program, so what this session changes is not kept in it.").arg(n.path))
        }
        if (lines.length === 0)
            return
        if (noticeBox && noticeBox.opened)
            lines.unshift(noticeBox.text)
        if (!noticeBox)
            noticeBox = Shell.make(Qt.createComponent("shell/MessageBox.qml"), mainWindow.contentItem, {}, "start-up notice")
        if (!noticeBox)
            return
        noticeBox.text = lines.join("\n\n")
        Qt.callLater(function() { noticeBox.open() })
    }
    property var noticeBox: null

    // The room wizard is made the first time it is needed.
    property string guideFlow: ""
    function openGuide(disconnect) {
        guideFlow = disconnect ? "disconnect" : "connect"
        mainStack.currentIndex = 1
        if (guideLoader.status === Loader.Ready)
            runGuideFlow()
        else
            guideLoader.active = true
    }
    function runGuideFlow() {
        if (guideFlow === "disconnect")
            guideLoader.item.roomDisconnectFlow()
        else if (guideFlow === "connect")
            guideLoader.item.roomConnectFlow()
        guideFlow = ""
    }
    property bool started: false

    onClosing: {
        console.debug("close clicked")
        close.accepted = false
        runCloseAction()
    }

    Component.onCompleted: {
        // Centred once; the position does not follow the screen afterwards.
        x = Screen.virtualX + (Screen.width - width) / 2
        y = Screen.virtualY + (Screen.height - height) / 2
    }

    // The tray comes after the first frame (its platform plugin is not
    // needed to show the window), with the brand's picture once init is done.
    property bool initDone: false
    property bool firstFrame: false
    // Set on the next turn of the event loop, not inside the first
    // frameSwapped: loading the tray's plugin there would hold up everything
    // else waiting on that frame.
    onFrameSwapped: {
        if (!firstFrame)
            Qt.callLater(function () { mainWindow.firstFrame = true })
    }
    Connections {
        target: VyrnosApp
        function onInitDone() { mainWindow.initDone = true }
        function onNoticesPending() {
            if (mainWindow.started)
                mainWindow.showStartupNotices()
        }
    }
    Loader {
        id: trayLoader
        active: mainWindow.initDone && mainWindow.firstFrame
        asynchronous: true
        source: "shell/TrayIcon.qml"
        onLoaded: {
            item.icon.source = Shell.brandPicture(mainWindow.configValue("software_brand"), function (f) {
                return VyrnosApp.fileExists(":/image/" + f)
            })
            item.tooltip = Qt.binding(function () { return mainWindow.title })
            item.visible = true
        }
        Connections {
            target: trayLoader.item
            function onShowMainRequested() { mainWindow.showMain() }
            function onQuitRequested() { mainWindow.quit() }
        }
    }
    Connections {
        target: Global
        function onShareDataChanged() {
            if (mainWindow.started)
                mainWindow.writeConfig("share_data", Global.shareData ? "1" : "0")
        }
    }

    Rectangle {
        id: root
        anchors.fill: parent
        color: "#f5f6f8"
        Component.onCompleted: mainWindow.start()

        // The device page or the room wizard (a plain stack: the layouts
        // module is not loaded at start).
        Item {
            id: mainStack
            anchors.fill: parent
            property int currentIndex: 0
            DevicePage {
                id: devicePage
                anchors.fill: parent
                visible: mainStack.currentIndex === 0
                onBindClicked: mainWindow.openGuide(Global.bindRoom)
            }
            // The room wizard, loaded when first shown.
            Loader {
                id: guideLoader
                anchors.fill: parent
                visible: mainStack.currentIndex === 1
                active: false
                asynchronous: true
                source: "room/GuidePage.qml"
                onLoaded: mainWindow.runGuideFlow()
                Connections {
                    target: guideLoader.item
                    ignoreUnknownSignals: true
                    function onSkipClicked() {
                        mainStack.currentIndex = 0
                        if (!Global.firstOpened)
                            mainWindow.writeConfig("first_opened", "1")
                    }
                }
            }
        }
    }

    // The close prompt, made when first opened, then kept (with its ticks).
    QtObject {
        id: closePromptHolder
        property var popup: null
    }
    QtObject {
        id: quitGuardHolder
        property var popup: null
    }
    Connections {
        target: mainWindow.upgradeQuitPromptItem
        function onKeepClicked() { mainWindow.closeUpgradeQuitPrompt() }
        function onQuitClicked() { mainWindow.quitNow() }
    }
    // The question follows the upgrades while it is shown.
    Connections {
        target: VyrnosApp
        ignoreUnknownSignals: true
        function onUpgradeRunningChanged() {
            if (mainWindow.upgradeQuitPromptItem)
                mainWindow.upgradeQuitPromptItem.names = mainWindow.updatingDeviceNames()
        }
        function onUpdatingDevicesChanged() {
            if (mainWindow.upgradeQuitPromptItem)
                mainWindow.upgradeQuitPromptItem.names = mainWindow.updatingDeviceNames()
        }
        function onUpgradeNotice(sn, text, offerRetry) { mainWindow.showUpgradeNotice(sn, text, offerRetry) }
        function onUpgradeSettled(sn, text) { mainWindow.settleUpgradeNotice(sn, text) }
    }

    // What happened to an upgrade, said in the window at once: one cut by an
    // unplug, or (when the device is back) one that quitting cut short,
    // with the upgrade offered again.
    readonly property var upgradeNotice: upgradeNoticeHolder.popup
    readonly property var upgradeNoticeItem: upgradeNoticeHolder.popup ? upgradeNoticeHolder.popup.page : null
    // The notices of sn's cut upgrade are settled: withdrawn, and text
    // (when given) said instead; the pop-up closes when nothing is left.
    function settleUpgradeNotice(sn, text) {
        var news = text !== undefined && text !== null && String(text) !== ""
        if (news)
            console.info("upgrade notice:", text)
        if (!upgradeNoticeHolder.popup) {
            if (!news)
                return
            makeUpgradeNotice()
        }
        var popup = upgradeNoticeHolder.popup
        if (!popup || !popup.page)
            return
        popup.page.settle(sn, text)
        if (popup.page.count() === 0)
            popup.close()
        else
            popup.open()
    }
    function makeUpgradeNotice() {
        var made = Shell.make(Qt.createComponent("shell/DialogPopup.qml"), mainWindow.contentItem,
                              { width: 520, height: 300, autoClose: false,
                                source: Qt.resolvedUrl("shell/UpgradeNotice.qml") },
                              "upgrade notice")
        // As tall as its notices need, up to the window: at start-up
        // several devices may each have one.
        if (made && made.page) {
            made.height = Qt.binding(function () {
                return Math.max(180, Math.min(mainWindow.contentItem.height - 40, made.page.wantedHeight))
            })
            made.page.rankOf = mainWindow.deviceRow
        }
        upgradeNoticeHolder.popup = made
    }
    function showUpgradeNotice(sn, text, offerRetry) {
        console.info("upgrade notice:", text)
        if (!upgradeNoticeHolder.popup)
            makeUpgradeNotice()
        if (!upgradeNoticeHolder.popup || !upgradeNoticeHolder.popup.page)
            return
        upgradeNoticeHolder.popup.page.add(sn, text, offerRetry === true)
        upgradeNoticeHolder.popup.open()
    }
    // A device's row in the device list, -1 when it is not listed.
    function deviceRow(sn) {
        var lp = devicePage.leftPane
        for (var row = 0; row < lp.rowCount(); ++row)
            if (String(lp.roleValue(row, "serial_number")) === sn)
                return row
        return -1
    }
    // The device's Device Update page (its cards show the upgrade's
    // progress and how it ended); false when the device is not listed.
    function showUpdatePage(sn) {
        var lp = devicePage.leftPane
        for (var row = 0; row < lp.rowCount(); ++row) {
            if (String(lp.roleValue(row, "serial_number")) !== sn)
                continue
            lp.selectMenu(row, 4)
            return true
        }
        return false
    }
    // The device's Device Update page, with the file dialog open for the
    // units of its cut upgrade.
    property string pendingFileFor: ""
    function pickFileForCutUpgrade(sn) {
        var lp = devicePage.leftPane
        for (var row = 0; row < lp.rowCount(); ++row) {
            if (String(lp.roleValue(row, "serial_number")) !== sn)
                continue
            lp.selectMenu(row, 4)
            pendingFileFor = sn
            pendingFileTries = 0
            offerFileWhenShown()
            return
        }
        console.warn("no listed device", sn, "to pick another firmware file for")
    }
    property int pendingFileTries: 0
    function offerFileWhenShown() {
        if (pendingFileFor === "")
            return
        var page = devicePage.rightPane.updatePage
        var cut = VyrnosApp.interruptedUpgrade(pendingFileFor)
        // A cut unit that is gone, or cannot be told apart, gets no file.
        if (cut && cut.missing) {
            var sn = pendingFileFor
            pendingFileFor = ""
            showUpgradeNotice(sn, qsTr("No file can be chosen for the interrupted upgrade: %1.").arg(cut.missing), false)
            return
        }
        // The page and its cards are made over a few turns.
        if (page && page.list && cut && cut.dst !== undefined && page.pickFileFor(Number(cut.dst))) {
            pendingFileFor = ""
            return
        }
        if (++pendingFileTries >= 40) {
            console.warn("no card to pick another firmware file for", pendingFileFor)
            pendingFileFor = ""
        }
    }
    Timer {
        interval: 50
        repeat: true
        running: mainWindow.pendingFileFor !== ""
        onTriggered: mainWindow.offerFileWhenShown()
    }
    QtObject {
        id: upgradeNoticeHolder
        property var popup: null
    }
    Connections {
        target: mainWindow.upgradeNoticeItem
        function onRetryClicked(sn) {
            var r = typeof VyrnosApp.retryInterruptedUpgrade === "function" ? VyrnosApp.retryInterruptedUpgrade(sn) : -1
            if (r !== 0) {
                var why = typeof VyrnosApp.upgradeFailureReason === "function" ? VyrnosApp.upgradeFailureReason(sn) : ""
                if (why === "")
                    why = qsTr("the device is not connected, or its interrupted upgrade is no longer recorded")
                // Its file is gone (deleted or moved): another can be picked.
                var cut = typeof VyrnosApp.interruptedUpgrade === "function" ? VyrnosApp.interruptedUpgrade(sn) : null
                if (cut && cut.fileMissing === true)
                    mainWindow.upgradeNoticeItem.add(sn, qsTr("The upgrade could not be started again: %1. Choose another file to upgrade it.").arg(why),
                                                     false, true)
                else
                    mainWindow.upgradeNoticeItem.add(sn, qsTr("The upgrade could not be started again: %1.").arg(why), false)
            }
            else {
                if (mainWindow.upgradeNoticeItem.count() === 0)
                    upgradeNoticeHolder.popup.close()
                // Started again: its page follows it to its end.
                mainWindow.showUpdatePage(sn)
            }
        }
        function onChooseFileClicked(sn) {
            if (mainWindow.upgradeNoticeItem.count() === 0)
                upgradeNoticeHolder.popup.close()
            mainWindow.pickFileForCutUpgrade(sn)
        }
        function onDismissed() { upgradeNoticeHolder.popup.close() }
    }
    Connections {
        target: mainWindow.closePromptItem
        function onCloseClicked() { mainWindow.closeClosePrompt() }
        function onConfirmClicked(exit, skip) { mainWindow.confirmClose(exit, skip) }
    }

    // Screenshot tour and test entry points.
    QtObject {
        id: shellApi
        function deviceCount() { return devicePage.leftPane.rowCount() }
        function selectDevice(row) { devicePage.leftPane.selectRow(row) }
        function menuShown(row, pos) { return devicePage.leftPane.menuShown(row, pos) }
        function selectMenu(row, pos) { devicePage.leftPane.selectMenu(row, pos) }
        function model(row) { return devicePage.leftPane.rowModel(row) }
        function view(pos) { return devicePage.rightPane.viewState(pos) }
        // The outside-SDK settings window of the selected system (null when it has none).
        function openTeaSetting() {
            if (!Global.curDev.isTeaDevice())
                return null
            devicePage.rightPane.openTeaSetting()
            return devicePage.rightPane.teaWindow
        }
        // What to photograph: the window's page, or a dialog on its own.
        function pageItem() { return root }
        // Further tabs of the device page shown ([{name, tab}]), and showing one.
        function pageTabs() {
            var page = devicePage.rightPane.deviceSetting.item
            return page && page.tourTabs ? page.tourTabs : []
        }
        function showPageTab(tab) {
            var page = devicePage.rightPane.deviceSetting.item
            if (page)
                page.tab = tab
        }
        // The preset-link window of the device page shown (null when it has none).
        function openPresetLink() {
            var page = devicePage.rightPane.deviceSetting.item
            return page && typeof page.openPresetLink === "function" ? page.openPresetLink() : null
        }
        function openPreferences() { devicePage.openPreferences(); return devicePage.softwareInfo }
        function openChangeLog() { return devicePage.openChangeLog() }
        function openClosePrompt() { mainWindow.openClosePrompt(); return mainWindow.closePromptItem }
        // The question asked when quitting during an upgrade (null when none runs).
        function openUpgradeQuitPrompt() {
            var names = mainWindow.updatingDeviceNames()
            if (names.length === 0)
                return null
            mainWindow.askBeforeQuit(names)
            return mainWindow.upgradeQuitPromptItem
        }
        function closePopups() {
            devicePage.closePopups()
            mainWindow.closeClosePrompt()
            mainWindow.closeUpgradeQuitPrompt()
        }
        // The login pop-up's page (null while it loads or does not exist).
        function openLogin() { devicePage.openLogin(); return devicePage.loginPage }
        function closeLogin() { devicePage.closeLogin() }
        // The room wizard is loaded asynchronously: guidePage() is null until it is ready.
        function openRoomWizard(disconnect) { mainWindow.openGuide(disconnect === true) }
        function guidePage() { return guideLoader.item }
        function closeRoomWizard() { mainStack.currentIndex = 0 }
        // Selects the room entry; the card is loaded asynchronously (roomPage() is null until then).
        function openRoomCard() {
            mainStack.currentIndex = 0
            devicePage.leftPane.roomState = "EXPANDED"
            devicePage.leftPane.selectedRow = -1
        }
        function roomPage() { return devicePage.roomPage }
    }

    // Screenshot tour (scripts/screenshots): only with its two arguments.
    Loader {
        id: tourLoader
        Component.onCompleted: {
            var tourFile = "", dir = ""
            var args = Qt.application.arguments
            for (var i = 0; i < args.length; ++i) {
                if (args[i].indexOf("--screenshot-tour=") === 0)
                    tourFile = args[i].substring(18)
                else if (args[i].indexOf("--screenshot-dir=") === 0)
                    dir = args[i].substring(17)
            }
            if (tourFile !== "" && dir !== "")
                setSource("file://" + tourFile, { window: mainWindow, outDir: dir })
        }
    }
}
