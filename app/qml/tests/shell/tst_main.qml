import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0

// The main window: start-up copy of the configuration keys, the close
// actions and the close prompt, the tray icon per brand.
TestCase {
    id: test
    name: "main"
    when: windowShown

    property var win: null

    SignalSpy { id: quitSpy; signalName: "quitRequested" }

    function resetGlobal() {
        Global.enableRoom = false
        Global.enableBeta = false
        Global.closeAction = Global.MINIMIZED
        Global.skipClosePrompt = false
        Global.showChangelog = true
        Global.showOfflineState = true
        Global.softwareBrand = ""
        Global.titleName = " "
        Global.languageCode = 0
        Global.shareData = false
        Global.roomName = ""
        Global.leftShowIndex = -1
        Global.rightShowIndex = -1
    }

    function open(config) {
        resetGlobal()
        TestHarness.resetConfig(config)
        TestHarness.facade.clearCalls()
        TestHarness.startLogCapture()
        var c = Qt.createComponent("qrc:/qml/main.qml")
        verify(c.status === Component.Ready, c.errorString())
        win = c.createObject(null, { quitEnabled: false })
        verify(win)
        quitSpy.target = win
        quitSpy.clear()
        waitForRendering(win.contentItem)
        return win
    }

    // The prompt is made when first opened: none yet means none shown.
    function promptShown() {
        return win.closePrompt !== null && win.closePrompt.visible
    }

    function cleanup() {
        TestHarness.facade.failureReasons = {}
        TestHarness.facade.interruptedRecords = {}
        TestHarness.facade.retryResult = 0
        if (win) {
            var warned = TestHarness.qmlWarnings()
            win.destroy()
            win = null
            // Gone before the next test opens its own.
            wait(10)
            // The window raised no script error while it was open.
            compare(warned, [])
        }
    }

    function test_start_up_copies_keys() {
        open({ title_name: "", close_action: "1", skip_close_prompt: "1", software_brand: "Quorisk",
               show_brand: "0", enable_beta: "0", soft_version_state: "beta", language_code: "59",
               room_width: "4.5", show_offline_state: "0" })
        compare(TestHarness.facade.callCount("init"), 1)
        compare(VyrnosApp.parent, win.contentItem)
        compare(Global.titleName, "Vyrnos")
        compare(win.title, "Vyrnos")
        compare(Global.closeAction, Global.CLOSE)
        verify(Global.skipClosePrompt)
        compare(Global.softwareBrand, "")
        verify(!Global.enableBeta)
        compare(Global.languageCode, 59)
        compare(Global.teaSetting.roomWidth, 4.5)
        verify(!Global.showOfflineState)
        compare(win.width, 1280)
        compare(win.height, Math.max(600, Math.min(800, Screen.desktopAvailableHeight)))
        compare(win.minimumWidth, 1280)
        // Fits a 1366 x 768 laptop with its panel and title bar.
        compare(win.minimumHeight, 600)
        // Start-up writes nothing back.
        compare(TestHarness.written, [])
    }

    // The preferences tick follows the store's one reading of the key:
    // an empty value is a value (no beta), only a missing one follows the build.
    function test_beta_follows_the_store_data() {
        return [
            { tag: "on", cfg: { enable_beta: "1" }, want: true },
            { tag: "off, beta build", cfg: { enable_beta: "0", soft_version_state: "beta" }, want: false },
            { tag: "empty, beta build", cfg: { enable_beta: "", soft_version_state: "beta" }, want: false },
            { tag: "missing, beta build", cfg: { soft_version_state: "beta" }, want: true },
            { tag: "missing, release build", cfg: { soft_version_state: "release" }, want: false }
        ]
    }
    function test_beta_follows_the_store(d) {
        open(d.cfg)
        compare(Global.enableBeta, d.want)
        compare(VyrnosApp.configmanager.betaAdmitted(), d.want)
    }

    // A damaged settings database set aside at start is told once, in the
    // window, with where the damaged file was kept.
    function test_start_up_notice_names_the_kept_file() {
        TestHarness.facade.startupNotices = [{ kind: "settings", path: "/home/u/.local/share/Vyrnos/config/config.db.damaged-20261214-101500" }]
        open({})
        compare(TestHarness.facade.callCount("takeStartupNotices"), 1)
        tryVerify(function() { return win.noticeBox !== null && win.noticeBox.opened })
        verify(win.noticeBox.text.indexOf("config.db.damaged-20261214-101500") >= 0, win.noticeBox.text)
        win.noticeBox.close()
        // Handed out once: the next window has nothing to say.
        cleanup()
        open({})
        wait(50)
        verify(win.noticeBox === null)
    }

    // Notices that come after start-up reach the window too, each naming
    // where (and, for a service address, the setting); a later one joins
    // the box while it is open.
    function test_later_notices_name_where_data() {
        return [
            { tag: "settings", notice: { kind: "settings-unwritable", path: "/home/u/.local/share/Vyrnos/config/config.db" },
              want: ["Settings cannot be stored", "/home/u/.local/share/Vyrnos/config/config.db"] },
            { tag: "records", notice: { kind: "records-unwritable", path: "/home/u/.local/share/Vyrnos/device" },
              want: ["Device records cannot be stored", "/home/u/.local/share/Vyrnos/device"] },
            { tag: "refused address", notice: { kind: "refused", key: "http_client_url", path: "http://cloud.example" },
              want: ["http_client_url", "http://cloud.example"] }
        ]
    }
    function test_later_notices_name_where(d) {
        open({})
        wait(50)
        verify(win.noticeBox === null)
        TestHarness.facade.startupNotices = [d.notice]
        TestHarness.facade.noticesPending()
        tryVerify(function() { return win.noticeBox !== null && win.noticeBox.opened })
        for (var i = 0; i < d.want.length; ++i)
            verify(win.noticeBox.text.indexOf(d.want[i]) >= 0, win.noticeBox.text)
        TestHarness.facade.startupNotices = [{ kind: "locked", path: "/home/u/.local/share/Vyrnos/device/device_info_record.db" }]
        TestHarness.facade.noticesPending()
        tryVerify(function() { return win.noticeBox.text.indexOf("device_info_record.db") >= 0 })
        verify(win.noticeBox.text.indexOf(d.want[0]) >= 0, win.noticeBox.text)
        compare(TestHarness.facade.callCount("takeStartupNotices"), 3)
        win.noticeBox.close()
    }

    function test_brand_prefix_and_beta() {
        open({ software_brand: "Quorisk", soft_version_state: "beta", title_name: "Room Tools" })
        compare(Global.softwareBrand, "Quorisk ")
        verify(Global.enableBeta)
        compare(win.title, "Room Tools")
    }

    // No answer to the close prompt yet: closing asks; "Exit Application"
    // with "Don't show again" quits and is remembered; the next close quits.
    function test_close_prompt_then_quit() {
        open({})
        win.close()
        tryCompare(win.closePrompt, "opened", true)
        compare(quitSpy.count, 0)
        verify(win.visible)
        var prompt = win.closePromptItem
        mouseClick(prompt.exitRadio)
        mouseClick(prompt.skipBox)
        mouseClick(prompt.confirmButton)
        compare(quitSpy.count, 1)
        compare(TestHarness.written, ["skip_close_prompt=1", "close_action=1"])
        verify(Global.skipClosePrompt)
        compare(Global.closeAction, Global.CLOSE)
        tryCompare(win.closePrompt, "visible", false)
        win.close()
        compare(quitSpy.count, 2)
        verify(!promptShown())
    }

    function test_close_prompt_close_button_changes_nothing() {
        open({})
        win.close()
        tryCompare(win.closePrompt, "opened", true)
        var prompt = win.closePromptItem
        mouseClick(findChild(prompt, "closeButton"))
        tryCompare(win.closePrompt, "visible", false)
        compare(TestHarness.written, [])
        compare(quitSpy.count, 0)
    }

    // Minimise to tray: the window goes away (minimised when no tray host
    // exists) and the tray's "Main" brings it back.
    function test_close_minimises_and_comes_back() {
        open({ close_action: "2", skip_close_prompt: "1" })
        win.close()
        compare(quitSpy.count, 0)
        verify(!promptShown())
        if (win.trayAvailable)
            tryCompare(win, "visible", false)
        else
            tryCompare(win, "visibility", Window.Minimized)
        win.showMain()
        tryVerify(function () { return win.visible && win.visibility !== Window.Minimized })
    }

    function test_close_action_none_does_nothing() {
        open({ close_action: "0", skip_close_prompt: "1" })
        win.close()
        compare(quitSpy.count, 0)
        verify(win.visible)
        verify(!promptShown())
    }

    function test_tray_icon_data() {
        return [
            { tag: "brand word", brand: "Ostravel" },
            { tag: "own brand without picture", brand: "Acme" },
            { tag: "no brand", brand: undefined }
        ]
    }
    function test_tray_icon(d) {
        var cfg = {}
        if (d.brand !== undefined)
            cfg.software_brand = d.brand
        open(cfg)
        tryVerify(function () { return win.trayVisible })
        compare(win.trayIconSource.toString(), "qrc:/image/logo.png")
    }

    // Quitting while a device is being upgraded asks first, naming the
    // devices, on every way out: the tray's "Quit" (win.quit), the close
    // action "quit", and the close prompt's "Exit Application".
    function upgrading(state) {
        TestHarness.clearDevices()
        TestHarness.addDevice({ productName: "Room Hub JTK477", serialNumber: "HUB1", state: 1,
                                config: { model: "JTK477" } })
        return TestHarness.addDevice({ productName: "Cam C3", serialNumber: "CAM7", state: state,
                                       config: { model: "ZQ64" } })
    }
    function askedAbout(text) {
        verify(win.upgradeQuitPrompt, "the question was asked")
        tryCompare(win.upgradeQuitPrompt, "opened", true)
        var m = win.upgradeQuitPromptItem.message.text
        verify(m.indexOf(text) >= 0, m)
        return win.upgradeQuitPromptItem
    }
    function test_quit_during_upgrade_asks_first_data() {
        return [
            { tag: "tray quit while updating", how: "tray", state: 2 },
            { tag: "close action while downloading", how: "close", state: 3 },
            { tag: "close prompt exit while updating", how: "prompt", state: 2 }
        ]
    }
    function test_quit_during_upgrade_asks_first(d) {
        var cam = upgrading(d.state)
        open(d.how === "close" ? { close_action: "1", skip_close_prompt: "1" } : {})
        var quitNow = function () {
            if (d.how === "tray") {
                win.quit()
            } else if (d.how === "close") {
                win.close()
            } else {
                win.close()
                tryCompare(win.closePrompt, "opened", true)
                mouseClick(win.closePromptItem.exitRadio)
                mouseClick(win.closePromptItem.confirmButton)
            }
        }
        quitNow()
        var q = askedAbout("Cam C3 (CAM7)")
        verify(q.message.text.indexOf("HUB1") < 0, "only the device being upgraded is named")
        compare(quitSpy.count, 0)
        verify(win.visible)
        // "Keep Running": nothing quits, the question goes.
        mouseClick(q.keepButton)
        tryCompare(win.upgradeQuitPrompt, "visible", false)
        compare(quitSpy.count, 0)
        // Asked again on the next try; "Quit Anyway" quits.
        wait(250)   // the buttons' click hold-off
        quitNow()
        q = askedAbout("Cam C3")
        mouseClick(q.quitButton)
        compare(quitSpy.count, 1)
        tryCompare(win.upgradeQuitPrompt, "visible", false)
        // Once no upgrade runs, quitting asks nothing.
        TestHarness.setDeviceState(cam, 1)
        quitNow()
        compare(quitSpy.count, 2)
        verify(!win.upgradeQuitPrompt.visible)
        TestHarness.clearDevices()
    }

    // The question follows the upgrade: when it ends while asked, the
    // question says so and quitting is plain.
    function test_quit_question_follows_the_upgrade() {
        var cam = upgrading(2)
        open({})
        win.quit()
        var q = askedAbout("Cam C3 (CAM7)")
        TestHarness.setDeviceState(cam, 1)
        tryVerify(function () { return q.message.text.indexOf("has ended") >= 0 }, 2000, q.message.text)
        compare(q.quitButton.text, "Quit")
        compare(quitSpy.count, 0)
        mouseClick(q.quitButton)
        compare(quitSpy.count, 1)
        TestHarness.clearDevices()
    }

    // Two hubs of one model are named each by its serial number; the
    // question follows every upgrade that ends while it is open.
    function test_quit_question_names_each_device_and_follows_each_end() {
        TestHarness.clearDevices()
        var a = TestHarness.addDevice({ productName: "Room Hub JTK477", serialNumber: "HUB1", state: 2,
                                        config: { model: "JTK477" } })
        var b = TestHarness.addDevice({ productName: "Room Hub JTK477", serialNumber: "HUB2", state: 2,
                                        config: { model: "JTK477" } })
        open({})
        win.quit()
        var q = askedAbout("Room Hub JTK477 (HUB1), Room Hub JTK477 (HUB2)")
        TestHarness.setDeviceState(a, 1)
        tryVerify(function () { return q.message.text.indexOf("HUB1") < 0 }, 2000, q.message.text)
        verify(q.message.text.indexOf("Room Hub JTK477 (HUB2)") >= 0, q.message.text)
        compare(q.quitButton.text, "Quit Anyway")
        TestHarness.setDeviceState(b, 1)
        // Both were upgrading when asked: the end is told of both.
        tryVerify(function () { return q.message.text.indexOf("upgrades have ended") >= 0 }, 2000, q.message.text)
        compare(quitTitle(q).text, "Firmware upgrades ended")
        compare(q.quitButton.text, "Quit")
        TestHarness.clearDevices()
    }

    // The title and the text agree with the list of running upgrades, as
    // they end one by one while the question is open: "in progress" only
    // while one runs, plural while (or after) more than one ran, "the
    // device" only for one. Devices end in a generated order.
    // The first item under root that satisfies test, depth first.
    function findItem(root, test) {
        if (test(root))
            return root
        var kids = root.children || []
        for (var i = 0; i < kids.length; ++i) {
            var f = findItem(kids[i], test)
            if (f)
                return f
        }
        return null
    }
    // The question's heading: its bold text.
    function quitTitle(q) {
        return findItem(q, function (it) { return it.font !== undefined && it.font.bold === true && it.text !== undefined })
    }
    function quitWordsAgree(q, running, asked) {
        var t = quitTitle(q).text, m = q.message.text
        var why = running + " of " + asked + ": " + t + " / " + m
        compare(t.indexOf("in progress") >= 0, running > 0, why)
        compare(t.indexOf("ended") >= 0, running === 0, why)
        compare(t.indexOf("upgrades") >= 0, running > 1 || (running === 0 && asked > 1), why)
        compare(m.indexOf("the device ") >= 0, running === 1, why)
        compare(m.indexOf("these devices") >= 0, running > 1, why)
        compare(m.indexOf("ended") >= 0, running === 0, why)
        compare(m.indexOf("upgrades have ended") >= 0, running === 0 && asked > 1, why)
    }
    function test_quit_question_words_follow_the_list() {
        var seed = 7
        var next = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n }
        for (var round = 0; round < 8; ++round) {
            var count = 1 + (round % 4)
            TestHarness.clearDevices()
            var devs = []
            for (var i = 0; i < count; ++i)
                devs.push(TestHarness.addDevice({ productName: "Room Hub JTK477", serialNumber: "HUB" + i, state: 2,
                                                  config: { model: "JTK477" } }))
            open({})
            win.quit()
            var q = askedAbout("HUB0")
            quitWordsAgree(q, count, count)
            while (devs.length > 0) {
                var d = devs.splice(next(devs.length), 1)[0]
                TestHarness.setDeviceState(d, 1)
                var left = devs.length
                tryVerify(function () { return q.names.length === left }, 2000)
                quitWordsAgree(q, left, count)
            }
            cleanup()
        }
        TestHarness.clearDevices()
    }

    // One device named twice (listed again after an unplug while its first
    // listing still upgrades): the question is about one device, and
    // stays singular as each listing ends; two devices stay plural.
    function test_quit_question_counts_devices_not_listings_data() {
        return [
            { tag: "one device listed twice", serials: ["CAM1", "CAM1"], plural: false },
            { tag: "one device listed twice, another", serials: ["CAM1", "CAM1", "CAM2"], plural: true },
            { tag: "one device", serials: ["CAM1"], plural: false },
        ]
    }
    function test_quit_question_counts_devices_not_listings(d) {
        TestHarness.clearDevices()
        var devs = d.serials.map(function (sn) {
            return TestHarness.addDevice({ productName: "Cam C3", serialNumber: sn, state: 2, config: { model: "ZQ64" } })
        })
        open({})
        win.quit()
        var q = askedAbout("Cam C3 (CAM1)")
        compare(q.message.text.split("CAM1").length - 1, 1, "named once: " + q.message.text)
        compare(quitTitle(q).text, d.plural ? "Firmware upgrades in progress" : "Firmware upgrade in progress")
        for (var i = 0; i < devs.length; ++i) {
            TestHarness.setDeviceState(devs[i], 1)
            TestHarness.flush()
        }
        tryVerify(function () { return q.names.length === 0 }, 2000)
        compare(quitTitle(q).text, d.plural ? "Firmware upgrades ended" : "Firmware upgrade ended")
        verify(q.message.text.indexOf(d.plural ? "upgrades have ended" : "upgrade has ended") >= 0, q.message.text)
        TestHarness.clearDevices()
    }

    // "Quit Anyway" leaves a trace: the facade is told to log and keep the
    // abandoned upgrades before the program quits.
    function test_quit_anyway_abandons_the_upgrades_first() {
        upgrading(2)
        open({})
        var order = []
        var onCall = function (name) { if (name === "abandonUpgrades") order.push("abandon") }
        TestHarness.facade.called.connect(onCall)
        var onQuit = function () { order.push("quit") }
        win.quitRequested.connect(onQuit)
        win.quit()
        var q = askedAbout("Cam C3 (CAM7)")
        mouseClick(q.quitButton)
        compare(quitSpy.count, 1)
        compare(order, ["abandon", "quit"])
        TestHarness.facade.called.disconnect(onCall)
        TestHarness.clearDevices()
    }

    // An upgrade notice is said in the window at once; one that can start
    // again offers it, and the offer reaches the facade.
    function test_upgrade_notice_shown_and_offers_the_upgrade_again() {
        open({})
        VyrnosApp.upgradeNotice("CAM7", "Upgrade of Cam C3 CAM7 interrupted at 40 %: the device was disconnected", false)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var page = win.upgradeNoticeItem
        verify(page.shownText().indexOf("interrupted at 40 %") >= 0, page.shownText())
        var retry = findChild(page, "retryButton")
        verify(!retry || !retry.visible, "nothing to start again after an unplug")
        mouseClick(page.closeButton)
        tryCompare(win.upgradeNotice, "visible", false)

        VyrnosApp.upgradeNotice("HUB1", "The last upgrade of Room Hub HUB1 was interrupted at 60 % when the program was quit. Upgrade it again?", true)
        tryCompare(win.upgradeNotice, "opened", true)
        page = win.upgradeNoticeItem
        compare(page.count(), 1)
        retry = findChild(page, "retryButton")
        tryCompare(retry, "visible", true)
        wait(250)   // the buttons' click hold-off
        mouseClick(retry)
        compare(TestHarness.facade.callCount("retryInterruptedUpgrade"), 1)
        compare(TestHarness.facade.lastArgs("retryInterruptedUpgrade")[0], "HUB1")
        tryCompare(win.upgradeNotice, "visible", false)
    }

    // "Upgrade Again" started: the device's update page is shown, where
    // the upgrade's progress and end are told.
    function test_upgrade_again_shows_the_update_page() {
        open({})
        VyrnosApp.initDone()
        var hub = TestHarness.addDevice({ productName: "QG47", serialNumber: "HUB2", config: { model: "QG47", slug: "qg47" } })
        tryVerify(function () { return win.shell.deviceCount() === 1 }, 2000)
        TestHarness.facade.retryResult = 0
        VyrnosApp.upgradeNotice("HUB2", "The last upgrade of QG47 HUB2 was interrupted at 60 % when the program was quit. Upgrade it again?", true)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var retry = findChild(win.upgradeNoticeItem, "retryButton")
        tryCompare(retry, "visible", true)
        wait(250)   // the buttons' click hold-off
        mouseClick(retry)
        compare(TestHarness.facade.lastArgs("retryInterruptedUpgrade")[0], "HUB2")
        tryVerify(function () {
            var u = win.devicePage.rightPane.updatePage
            return u !== null && u.visible && u.device === hub
        }, 3000, "the device's update page is shown")
        TestHarness.clearDevices()
    }

    // A cut upgrade settled by what the returning device reports: the
    // question and the warning about it are withdrawn, the news is said in
    // place of them (not as a warning), and nothing offers to start again;
    // settled with no words, the pop-up closes once nothing is left.
    function test_settled_upgrade_withdraws_its_question() {
        open({})
        VyrnosApp.upgradeNotice("CAM5", "Upgrade of Cam C3 CAM5 interrupted at 100 %: the device was disconnected", false)
        VyrnosApp.upgradeNotice("CAM5", "The last upgrade of Cam C3 CAM5 was interrupted at 100 % when the device was disconnected. Upgrade it again?", true)
        VyrnosApp.upgradeNotice("HUB2", "The last upgrade of Room Hub HUB2 was interrupted at 10 % when the program was quit. Upgrade it again?", true)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var page = win.upgradeNoticeItem
        compare(page.count(), 3)
        var news = "The upgrade of Cam C3 CAM5 was completed after all: the device now reports version 9.5.5."
        VyrnosApp.upgradeSettled("CAM5", news)
        compare(page.count(), 2)
        verify(page.shownText().indexOf("CAM5 was interrupted") < 0, page.shownText())
        verify(page.shownText().indexOf(news) >= 0, page.shownText())
        var texts = []
        var walk = function (it) {
            if (it.objectName === "noticeText")
                texts.push(it)
            for (var i = 0; i < it.children.length; ++i)
                walk(it.children[i])
        }
        walk(page)
        var told = texts.filter(function (t) { return t.text === news })[0]
        verify(told)
        verify(!Qt.colorEqual(told.color, "#FF2947"), "news, not the warning red")
        var asked = texts.filter(function (t) { return t.text.indexOf("HUB2") >= 0 })[0]
        verify(Qt.colorEqual(asked.color, "#FF2947"))
        VyrnosApp.upgradeSettled("HUB2", "")
        compare(page.count(), 1)
        compare(page.notices[0].offerRetry, false)
        VyrnosApp.upgradeSettled("CAM5", "")
        tryCompare(win.upgradeNotice, "visible", false)
        // Settled news with no pop-up open opens one.
        VyrnosApp.upgradeSettled("CAM6", "The upgrade of CAM6 was completed after all: the device now reports version 2.0.")
        tryCompare(win.upgradeNotice, "opened", true)
        mouseClick(win.upgradeNoticeItem.closeButton)
        tryCompare(win.upgradeNotice, "visible", false)
    }

    // "Choose Another File" for a cut unit that left (or cannot be told
    // from another): no dialog opens for whatever unit sits there now; the
    // notice says which unit is missing.
    function test_choose_another_file_for_a_unit_that_left_names_it() {
        TestHarness.clearDevices()
        TestHarness.addDevice({ product: "JTK477", productName: "Hub JTK477", serialNumber: "HUB7",
                                config: { model: "JTK477", slug: "jtk477", settingsEnable: 1, upgradeEnable: 1,
                                          device_vendor_enum: 0, update_file_path: "jtk477" } })
        var gone = "/nowhere/JQ37_fw.bin"
        var reasons = {}
        reasons["HUB7"] = 'firmware file "' + gone + '" is missing (deleted or moved)'
        TestHarness.facade.failureReasons = reasons
        var rec = {}
        rec["HUB7"] = { progress: 40, cause: "unplugged", source: gone, dst: 0, recordedDst: 0x20, fileMissing: true,
                        missing: "unit JQ37 SN-B is not in the chain" }
        TestHarness.facade.interruptedRecords = rec
        TestHarness.facade.retryResult = -1
        open({})
        VyrnosApp.initDone()
        tryVerify(function () { return win.shell.deviceCount() === 1 }, 2000)
        VyrnosApp.upgradeNotice("HUB7", "The last upgrade of Hub JTK477 HUB7 was interrupted at 40 %. Upgrade it again?", true)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var page = win.upgradeNoticeItem
        var retry = findChild(page, "retryButton")
        tryCompare(retry, "visible", true)
        wait(250)
        mouseClick(retry)
        var choose = findChild(page, "chooseFileButton")
        tryCompare(choose, "visible", true)
        wait(250)
        mouseClick(choose)
        tryVerify(function () { return page.shownText().indexOf("JQ37 SN-B") >= 0 }, 5000, page.shownText())
        wait(300)
        compare(TestHarness.shownFileDialogs(), 0, "no file dialog for a unit that is not there")
        TestHarness.facade.failureReasons = {}
        TestHarness.facade.interruptedRecords = {}
    }

    // "Upgrade Again" after the file is gone: the notice names the file,
    // says it is missing, and offers another; picking one in the update
    // page's own file dialog gives it to the card of the cut upgrade's units.
    function test_upgrade_again_with_the_file_gone_offers_another() {
        TestHarness.clearDevices()
        var hub = TestHarness.addDevice({ product: "QG47", productName: "Camera QG47", serialNumber: "CAM9",
                                          config: { model: "QG47", slug: "qg47", settingsEnable: 1, upgradeEnable: 1,
                                                    device_vendor_enum: 0, update_file_path: "qg47" } })
        var gone = "/nowhere/QG47_fw.bin"
        var reasons = {}
        reasons["CAM9"] = 'firmware file "' + gone + '" is missing (deleted or moved)'
        TestHarness.facade.failureReasons = reasons
        var rec = {}
        rec["CAM9"] = { progress: 60, cause: "quit", source: gone, dst: 2, fileMissing: true }
        TestHarness.facade.interruptedRecords = rec
        TestHarness.facade.retryResult = -1
        open({})
        VyrnosApp.initDone()
        tryVerify(function () { return win.shell.deviceCount() === 1 }, 2000)
        VyrnosApp.upgradeNotice("CAM9", "The last upgrade of Camera QG47 CAM9 was interrupted at 60 % when the program was quit. Upgrade it again?", true)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var page = win.upgradeNoticeItem
        var retry = findChild(page, "retryButton")
        tryCompare(retry, "visible", true)
        wait(250)   // the buttons' click hold-off
        mouseClick(retry)
        tryVerify(function () { return page.shownText().indexOf("missing") >= 0 }, 2000, page.shownText())
        verify(page.shownText().indexOf(gone) >= 0, page.shownText())
        verify(page.shownText().indexOf("cannot be read") < 0, page.shownText())
        var choose = findChild(page, "chooseFileButton")
        verify(choose, "another file is offered")
        tryCompare(choose, "visible", true)
        wait(250)
        mouseClick(choose)
        // The device's update page, with its file dialog open.
        tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 5000, "the file dialog opened")
        // The catalogue answers the page's opening while the user picks:
        // a newer beta is announced.
        FirmwareCatalogue.setItems("qg47", [{ id: 7, attributes: { version: "9.2.0-beta", state: "beta",
            otaFiles: [{ file: { data: { attributes: { url: "https://h/beta.bin", provider_metadata: { md5: "b7" } } } } }] } }])
        TestHarness.flush()
        var picked = TestHarness.tempPath + "/QG47_new.bin"
        verify(TestHarness.writeFile(picked, "fw"))
        verify(TestHarness.pickFile(picked) !== "")
        var update = win.devicePage.rightPane.updatePage
        verify(update)
        var it = update.list.cards.itemAt(0)
        var card = it.item !== undefined ? it.item : it
        tryCompare(card, "localPath", picked)
        // The card shows the file picked, and "Update" flashes that file.
        compare(card.versions.currentIndex, 0)
        compare(card.versions.currentText, "Select Local Upgrade File")
        compare(card.versions.count, 2, "the beta is offered, not chosen")
        compare(findChild(card, "description").text, picked)
        // Announced again (another device's answer): the choice stays.
        FirmwareCatalogue.setItems("qg47", FirmwareCatalogue.items("qg47"))
        TestHarness.flush()
        compare(card.versions.currentIndex, 0)
        hub.clearCalls()
        mouseClick(findChild(card, "updateButton"))
        var starts = hub.calls.filter(function (c) { return c.name === "startUpgrade" })
        compare(starts.length, 1)
        compare(starts[0].args[0], picked)
        compare(starts[0].args[1], 2)
        FirmwareCatalogue.clear()
        TestHarness.facade.failureReasons = {}
        TestHarness.facade.interruptedRecords = {}
        TestHarness.facade.retryResult = 0
        Global.leftShowIndex = -1
        TestHarness.clearDevices()
    }

    // More interrupted devices than the window holds: every entry can be
    // scrolled to, and the bar shows there is more.
    function test_upgrade_notice_scrolls_to_every_entry_data() {
        return [ { tag: "twelve devices", count: 12 }, { tag: "twenty devices", count: 20 } ]
    }
    function test_upgrade_notice_scrolls_to_every_entry(d) {
        open({})
        for (var i = 0; i < d.count; ++i)
            VyrnosApp.upgradeNotice("HUB" + i, "The last upgrade of Room Hub JTK477 HUB" + i + " was interrupted at "
                                    + (10 * i) + " % when the program was quit. Upgrade it again?", true)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var page = win.upgradeNoticeItem
        compare(page.count(), d.count)
        var view = findItem(page, function (it) { return it.contentHeight !== undefined && it.flicking !== undefined })
        verify(view, "the entries lie in a view")
        tryVerify(function () { return view.contentHeight > view.height }, 2000, "the entries fill more than the box")
        var bar = view.ScrollBar.vertical
        verify(bar && bar.visible && bar.size < 1, "a scroll bar says there is more")
        // Each entry's button is brought into the box by the wheel.
        var buttons = []
        for (var k = 0; k < page.list.children.length; ++k) {
            var b = findChild(page.list.children[k], "retryButton")
            if (b) buttons.push(b)
        }
        compare(buttons.length, d.count)
        var last = buttons[buttons.length - 1]
        var inView = function (item) {
            var p = item.mapToItem(view, 0, 0)
            return p.y >= 0 && p.y + item.height <= view.height
        }
        verify(!inView(last), "the last entry starts below the fold")
        for (var n = 0; n < 40 && !inView(last); ++n) {
            mouseWheel(view, view.width / 2, view.height / 2, 0, -120)
            wait(20)
        }
        tryVerify(function () { return inView(last) }, 3000, "the last entry was scrolled to")
        verify(page.closeButton.visible)
        mouseClick(page.closeButton)
        tryCompare(win.upgradeNotice, "visible", false)
    }

    // After a restart several devices come back with a cut upgrade each:
    // the notice shows as many as the window holds, whole and without
    // scrolling, in the device list's order whatever order they came in;
    // a device not listed comes last.
    function test_restart_notice_shows_what_fits_in_list_order() {
        TestHarness.clearDevices()
        var count = 5
        for (var i = 0; i < count; ++i)
            TestHarness.addDevice({ productName: "Room Hub JTK477", serialNumber: "HUB" + i, config: { model: "JTK477" } })
        open({})
        VyrnosApp.initDone()
        tryVerify(function () { return win.shell.deviceCount() === count }, 2000)
        var order = [3, 0, 4, 1, 2]
        VyrnosApp.upgradeNotice("GONE", "The last upgrade of Camera GONE was interrupted at 5 % when the program was quit.", false)
        for (var k = 0; k < order.length; ++k)
            VyrnosApp.upgradeNotice("HUB" + order[k], "The last upgrade of Room Hub JTK477 HUB" + order[k]
                                    + " was interrupted at 50 % when the program was quit. Upgrade it again?", true)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var page = win.upgradeNoticeItem
        compare(page.notices.map(function (n) { return n.sn }), ["HUB0", "HUB1", "HUB2", "HUB3", "HUB4", "GONE"])
        var texts = []
        for (var c = 0; c < page.list.children.length; ++c) {
            var t = findChild(page.list.children[c], "noticeText")
            if (t) texts.push(t)
        }
        compare(texts.length, 6)
        compare(texts[0].text.indexOf("HUB0") >= 0, true)
        compare(texts[5].text.indexOf("GONE") >= 0, true)
        // Every notice lies wholly in view, the popup inside the window.
        var view = page.view
        tryVerify(function () { return view.contentHeight <= view.height }, 2000,
                  view.contentHeight + " > " + view.height)
        var popup = win.upgradeNotice
        verify(popup.height <= win.contentItem.height, popup.height + " > " + win.contentItem.height)
        var last = texts[5].mapToItem(view, 0, texts[5].height).y
        verify(last <= view.height, last + " > " + view.height)
        mouseClick(page.closeButton)
        tryCompare(win.upgradeNotice, "visible", false)
        TestHarness.clearDevices()
    }

    // The update page's message and the upgrade notice are one kind of
    // dialog: the same title and the same round "OK".
    function test_message_dialogs_share_one_style() {
        TestHarness.clearDevices()
        var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "Q1", config: { model: "QG47", slug: "qg47",
                                          settingsEnable: 1, upgradeEnable: 1, device_vendor_enum: 0 } })
        open({})
        VyrnosApp.initDone()
        tryVerify(function () { return win.shell.deviceCount() === 1 }, 2000)
        win.shell.selectMenu(0, 4)
        var update = null
        tryVerify(function () { update = win.devicePage.rightPane.updatePage; return update !== null && update.list !== null }, 3000)
        update.showMessage("Please select a file", true)
        tryCompare(update.messageDialog, "opened", true)
        VyrnosApp.upgradeNotice("Q1", "Upgrade of QG47 Q1 interrupted at 40 %: the device was disconnected", false)
        tryVerify(function () { return win.upgradeNotice !== null && win.upgradeNotice.opened }, 2000)
        var a = findChild(update.messageDialog.contentItem, "messageTitle")
        var b = findChild(win.upgradeNoticeItem, "messageTitle")
        verify(a && b, "both have a title")
        compare(a.text, b.text)
        compare(a.font.pixelSize, b.font.pixelSize)
        compare(a.font.bold, b.font.bold)
        var okA = findChild(update.messageDialog.contentItem, "messageDialogOk")
        var okB = win.upgradeNoticeItem.closeButton
        compare(okA.text, okB.text)
        compare([okA.width, okA.height, okA.radius, String(okA.color)], [okB.width, okB.height, okB.radius, String(okB.color)])
        mouseClick(okB)
        tryCompare(win.upgradeNotice, "visible", false)
        mouseClick(okA)
        tryCompare(update.messageDialog, "visible", false)
        Global.leftShowIndex = -1
        TestHarness.clearDevices()
    }

    function test_share_data_written() {
        open({ share_data: "1" })
        verify(Global.shareData)
        Global.shareData = false
        compare(TestHarness.written, ["share_data=0"])
    }

    // What the screenshot tour does on a JTK477 device page: the preset-link
    // window opens (and again after it was closed), the further tabs are listed.
    function test_tour_opens_preset_link() {
        TestHarness.clearDevices()
        var hub = TestHarness.addDevice({ product: "JTK477", productName: "Room Hub JTK477", serialNumber: "HUB",
                                          config: { model: "JTK477", settingsEnable: 1, upgradeEnable: 0,
                                                    device_vendor_enum: 0 } })
        hub.addUnit({ productName: "JQ37", serialNumber: "B1", config: { model: "JQ37" } })
        TestHarness.addDevice({ product: "ZQ367D", productName: "Camera ZQ367D", serialNumber: "CAM",
                                config: { model: "ZQ367D", settingsEnable: 1, upgradeEnable: 0, device_vendor_enum: 0 } })
        open({})
        VyrnosApp.initDone()
        var shell = win.shell
        tryVerify(function () { return shell.deviceCount() === 2 }, 2000, "the device rows")
        compare(shell.openPresetLink(), null)                 // no device page shown yet
        shell.selectMenu(0, 1)
        tryVerify(function () { return shell.view(1).name === "CascadeProcessorSettings" })
        compare(shell.pageTabs().map(function (t) { return t.name }), ["array"])
        var link = shell.openPresetLink()
        verify(link)
        tryCompare(link, "visible", true)
        compare(link.title, "Preset Link Matrix")
        compare(link.columns.length, 1)
        compare(hub.lastArgs("audioBeamReport"), [1])
        link.close()
        tryCompare(link, "visible", false)
        compare(hub.lastArgs("audioBeamReport"), [0])
        var again = shell.openPresetLink()
        verify(again)
        tryCompare(again, "visible", true)
        again.close()
        Global.leftShowIndex = -1
        TestHarness.clearDevices()
    }
}
