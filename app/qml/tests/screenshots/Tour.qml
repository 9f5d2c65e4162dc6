import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import VyrnosTest 1.0

// Screenshot tour of the real program, loaded by main.qml when the program
// is started with --screenshot-tour=<this file> --screenshot-dir=<dir>
// (scripts/screenshots does). It walks every device row and every menu
// entry shown for it, then the dialogs, and writes one PNG per page:
// main.png, info-<model>.png, device-<page>.png, image-<page>.png,
// audio-<page>.png, update-<model>.png, tea-<model>-<tab>.png (settings window
// of an outside-SDK system) with tea-<model>-unit-<unit model>.png (its further
// units' pages), device-<page>-<tab>.png (further tabs a device
// page lists in `tourTabs`), preset-link.png (the window a device page opens),
// preferences.png, changelog.png, close-prompt.png; with an account service configured also
// login.png and room-<step>.png, with --screenshot-refusals also
// login-refused.png, room-code-refused.png, room-account-refused.png and
// room-create-refused.png (the service's refusal shown); with --screenshot-upgrades also
// update-<model>-done.png / update-<model>-failed.png after an upgrade and
// quit-during-upgrade.png (the question quitting asks while it runs); after
// a protocol device's success also update-<model>-damaged.png (a damaged
// local file, --screenshot-damaged=<file>, chosen and refused). The device
// --screenshot-unplug=<path> names (one that falls silent mid-flash) is
// unplugged once its upgrade stalls (the script unplugs what the tour names in
// <dir>/unplug.request): upgrade-interrupted.png (the notice) with
// update-<model>-unplugged.png and info-<model>-unplugged.png. The first
// camera page, audio-processor page and room-hub page it meets are also
// photographed with the whole window at 1280 x 720 (small-<shot>.png), the
// smallest size a page must fit or scroll in.
// Before each picture, every text item of every window is checked to be
// plain (MarkupCheck, of the test module VyrnosTest that scripts/screenshots
// puts on the import path: the shipped program holds no test aid). It quits with status 0, or 3 when a page failed to
// load, to be grabbed, or drew a text as markup.
Item {
    id: tour
    property var window
    property string outDir
    property int failures: 0
    property var steps: []
    property var done: ({})

    readonly property var shell: window && window.shell ? window.shell : null
    readonly property var viewNames: ["info", "device", "image", "audio", "update"]
    // Kinds of page already photographed at 1280 x 720.
    property var smallDone: ({})

    // The kind of page a shot shows, for the 1280 x 720 pictures ("" none).
    function smallKind(pos, name) {
        var page = shell ? shell.pageItem() : null
        if (pos === 1 && ["RoomHubSettings", "WifiHubSettings"].indexOf(name) >= 0)
            return "roomhub"
        if (pos === 3 && ["CascadeProcessorAudio", "ProcessorAudio"].indexOf(name) >= 0)
            return "processor"
        if ((pos === 1 || pos === 2) && page && findPreview(page))
            return "camera"
        return ""
    }
    function findPreview(item) {
        if (!item.visible)
            return false
        if (item.objectName === "cameraOutput")
            return true
        for (var i = 0; i < item.children.length; ++i)
            if (findPreview(item.children[i]))
                return true
        return false
    }
    // The whole window at 1280 x 720 once per kind, then back to its size.
    function smallShot(shot, kind, next) {
        if (kind === "" || smallDone[kind]) {
            next()
            return
        }
        smallDone[kind] = true
        var w = window.width, h = window.height
        window.width = 1280
        window.height = 720
        pause.callback = function () {
            shoot("small-" + shot, function () {
                window.width = w
                window.height = h
                pause.callback = next
                pause.start()
            }, window.contentItem)
        }
        pause.start()
    }

    function log(msg) {
        console.info("screenshot tour: " + msg)
    }

    function shoot(name, next, item) {
        if (done[name]) {
            next()
            return
        }
        done[name] = true
        // Every text item of every window is plain (a release note, cleaned
        // first, the one exception), whatever the devices and services said.
        var markup = MarkupCheck.items()
        if (markup.length > 0) {
            log("text that reads markup on " + name + ":\n  " + markup.join("\n  "))
            failures++
        }
        var target = item || (shell ? shell.pageItem() : window.contentItem)
        // A window's content item is drawn without the window's own colour;
        // lay that colour under it so the picture is what the screen shows.
        var win = target.Window ? target.Window.window : null
        var backdrop = null
        if (win && target === win.contentItem) {
            backdrop = Qt.createQmlObject("import QtQuick 2.15; Rectangle { z: -1000000 }", target)
            backdrop.width = target.width
            backdrop.height = target.height
            backdrop.color = win.color
        }
        var ok = target.grabToImage(function (result) {
            if (backdrop)
                backdrop.destroy()
            if (!result.saveToFile(outDir + "/" + name + ".png")) {
                log("cannot write " + name)
                failures++
            } else {
                log("wrote " + name + ".png")
            }
            next()
        })
        if (!ok) {
            if (backdrop)
                backdrop.destroy()
            log("cannot grab " + name)
            failures++
            next()
        }
    }

    // Steps are functions taking a continuation; a short pause after each
    // lets the page answer its first device replies and draw.
    function run(list, i) {
        if (i >= list.length) {
            finish()
            return
        }
        pause.callback = function () { list[i](function () { run(list, i + 1) }) }
        pause.start()
    }

    function finish() {
        log("done, " + failures + " failure(s)")
        Qt.exit(failures ? 3 : 0)
    }

    function deviceSteps() {
        var list = []
        var rows = shell.deviceCount()
        for (var r = 0; r < rows; ++r) {
            (function (row) {
                list.push(function (next) { shell.selectDevice(row); next() })
                var entries = [0, 1, 2, 3, 4]
                entries.forEach(function (pos) {
                    list.push(function (next) {
                        if (!shell.menuShown(row, pos)) {
                            next()
                            return
                        }
                        shell.selectMenu(row, pos)
                        pause.callback = function () {
                            var v = shell.view(pos)
                            if (v.failed) {
                                log("page failed to load: " + tour.viewNames[pos] + " of " + shell.model(row))
                                failures++
                                next()
                                return
                            }
                            if (v.name === "") {
                                next()   // no page for this model (yet)
                                return
                            }
                            var shot = tour.viewNames[pos] + "-" + v.name
                            var kind = smallKind(pos, v.name)
                            var after = next
                            if (pos === 1)
                                after = function () { presetLinkStep(function () { pageTabSteps(shot, next) }) }
                            else if (pos === 4 && tour.upgrades)
                                after = function () { upgradeStep(row, v.name, next) }
                            shoot(shot, function () { smallShot(shot, kind, after) })
                        }
                        pause.start()
                    })
                })
                // A device without a menu (an outside-SDK system) shows its
                // update view when selected.
                list.push(function (next) {
                    if (shell.menuShown(row, 0) || shell.menuShown(row, 4)) {
                        next()
                        return
                    }
                    shell.selectDevice(row)
                    pause.callback = function () {
                        var v = shell.view(4)
                        if (v.name === "") {
                            next()
                            return
                        }
                        shoot("update-" + v.name, tour.upgrades ? function () { upgradeStep(row, v.name, next) } : next)
                    }
                    pause.start()
                })
                list.push(function (next) { teaSteps(row, next) })
            })(r)
        }
        return list
    }

    // With --screenshot-upgrades: the first card of the update page starts
    // the upgrade it offers first (as its "Update" does), and once the
    // device has its result the page is photographed again:
    // update-<model>-done.png or update-<model>-failed.png.
    readonly property bool upgrades: Qt.application.arguments.indexOf("--screenshot-upgrades") >= 0
    readonly property bool refusals: Qt.application.arguments.indexOf("--screenshot-refusals") >= 0
    readonly property string damagedFile: {
        var args = Qt.application.arguments
        for (var i = 0; i < args.length; ++i)
            if (args[i].indexOf("--screenshot-damaged=") === 0)
                return args[i].substring(21)
        return ""
    }
    readonly property string unplugTarget: {
        var args = Qt.application.arguments
        for (var i = 0; i < args.length; ++i)
            if (args[i].indexOf("--screenshot-unplug=") === 0)
                return args[i].substring(20)
        return ""
    }
    function findItem(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var kids = item.children
        for (var i = 0; i < kids.length; ++i) {
            var f = findItem(kids[i], name)
            if (f)
                return f
        }
        return null
    }
    function upgradeStep(row, model, next) {
        var target = VyrnosApp.deviceManager ? VyrnosApp.deviceManager.getDevice(row) : null
        if (unplugTarget !== "" && target && target.getPath() === unplugTarget) {
            unplugStep(row, model, next)
            return
        }
        var root = shell.pageItem()
        var card = null
        var lead = function () { return card ? (card.unit !== undefined ? card.unit : card.lead) : null }
        var giveUp = function (what) {
            log("upgrade of " + model + ": " + what)
            failures++
            next()
        }
        var result = 0
        var startVersion = ""
        // The card is looked up again on every poll: a system that restarts
        // after its upgrade may have its page rebuilt.
        var findCard = function () {
            var c = findItem(root, "updateCard0") || findItem(root, "cascadeCard0")
            card = c && c.item !== undefined && c.objectName.indexOf("cascade") === 0 ? c.item : c
            return card
        }
        var finished = function () {
            try {
                findCard()
                var u = lead()
                if (!u || (u.update_state !== 3 && u.update_state !== 4) || u.device_state === 2 || u.device_state === 3)
                    return false
                result = u.update_state
                return true
            } catch (e) {
                return false
            }
        }
        var shootResult = function () {
            var name = "update-" + model + (result === 3 ? "-done" : "-failed")
            if (done[name]) {
                next()
                return
            }
            if (result !== 3) {
                shoot(name, next)
                return
            }
            if (!shell.menuShown(row, 4)) {
                // A system without a menu restarts after its upgrade: once it
                // is back, it is selected again (its update view) and shot.
                var dev = VyrnosApp.deviceManager.getDevice(row)
                var back = 0
                poll.left = 600
                poll.cond = function () {
                    // Selected again whenever the restart dropped the view.
                    shell.selectDevice(row)
                    back = dev && dev.getState() === 1 && findCard() !== null ? back + 1 : 0
                    return back >= 20   // back and listed for two seconds
                }
                poll.giveUp = function () { giveUp("the system did not come back") }
                poll.then = function () { shoot(name, next) }
                poll.start()
                return
            }
            // The version the device reports now, read by the program itself
            // after the success: the open page shows it without a replug.
            poll.left = 150
            poll.cond = function () {
                var u = findCard() ? lead() : null
                return u !== null && u.current_version !== "" && u.current_version !== startVersion
            }
            poll.giveUp = function () {
                giveUp("the card kept the old version " + startVersion)
            }
            poll.then = function () {
                pause.callback = function () {
                    shoot(name, function () { afterSuccess(row, model, next) })
                }
                pause.start()
            }
            poll.start()
        }
        // The card, with the catalogue's versions in its box.
        poll.left = 150
        poll.giveUp = function () { giveUp(card ? "no catalogue version offered" : "no update card") }
        poll.cond = function () {
            return findCard() !== null && card.versions !== undefined && card.versions.count > 1
        }
        poll.then = function () {
            startVersion = lead() ? lead().current_version : ""
            if (!card.update()) {
                giveUp("the card did not start it")
                return
            }
            log("upgrade of " + model + " started")
            var waitResult = function () {
                // Up to two minutes for the download and the flash.
                poll.left = 1200
                poll.giveUp = function () { giveUp("no result") }
                poll.cond = finished
                poll.then = shootResult
                poll.start()
            }
            // Quitting now asks first (once per run: quit-during-upgrade.png).
            var prompt = done["quit-during-upgrade"] || !shell.openUpgradeQuitPrompt ? null : shell.openUpgradeQuitPrompt()
            if (!prompt) {
                waitResult()
                return
            }
            shoot("quit-during-upgrade", function () { shell.closePopups(); waitResult() }, window.contentItem)
        }
        poll.start()
    }

    // A protocol device after its success: a damaged local file is chosen
    // and refused.
    function afterSuccess(row, model, next) {
        damagedStep(row, model, next)
    }
    function updateCard() {
        var root = shell.pageItem()
        var c = findItem(root, "updateCard0") || findItem(root, "cascadeCard0")
        return c && c.item !== undefined && c.objectName.indexOf("cascade") === 0 ? c.item : c
    }
    function damagedStep(row, model, next) {
        var name = "update-" + model + "-damaged"
        if (damagedFile === "" || done[name]) {
            next()
            return
        }
        var card = updateCard()
        var unit = card ? card.unit : null
        if (!card || !unit || !card.page) {
            log("damaged file on " + model + ": no update card")
            failures++
            next()
            return
        }
        // As the file dialog hands it over.
        if (card.page.acceptLocalFile("file://" + damagedFile, card.localDst, unit.update_file_block) === "") {
            log("damaged file on " + model + ": the page did not take " + damagedFile)
            failures++
            next()
            return
        }
        card.versions.currentIndex = 0
        card.update()
        log("damaged file on " + model + " chosen and started")
        // Refused at once; should it run, until it has ended.
        poll.left = 600
        poll.cond = function () {
            var c = updateCard()
            return c && c.unit && c.unit.device_state !== 2 && c.unit.device_state !== 3
        }
        poll.giveUp = function () {
            log("damaged file on " + model + ": it did not end")
            failures++
            next()
        }
        poll.then = function () {
            pause.callback = function () {
                shoot(name, function () {
                    var c = updateCard()
                    if (c && c.page && c.page.messageDialog)
                        c.page.messageDialog.close()
                    next()
                }, window.contentItem)
            }
            pause.start()
        }
        poll.start()
    }
    // The device falls silent partway through its upgrade; once its progress
    // has stood still for a second the script pulls the plug, so the cut
    // lands mid-flash at a known percentage.
    function unplugStep(row, model, next) {
        var name = "update-" + model + "-unplugged"
        var dev = VyrnosApp.deviceManager ? VyrnosApp.deviceManager.getDevice(row) : null
        if (done[name] || !dev) {
            next()
            return
        }
        var fail = function (what) {
            log("unplug of " + model + ": " + what)
            failures++
            next()
        }
        var card = null
        poll.left = 150
        poll.cond = function () {
            card = updateCard()
            return card !== null && card.versions !== undefined && card.versions.count > 1
        }
        poll.giveUp = function () { fail(card ? "no catalogue version offered" : "no update card") }
        poll.then = function () {
            // The catalogue's first version (the entry before it is a local file).
            card.versions.currentIndex = 1
            if (!card.update()) {
                fail("the card did not start the upgrade")
                return
            }
            log("upgrade of " + model + " started, to be unplugged")
            var last = -1
            var still = 0
            poll.left = 600
            poll.cond = function () {
                var c = updateCard()
                var u = c ? c.unit : null
                if (!u || u.device_state !== 2) {
                    still = 0
                    return false
                }
                still = u.update_progress === last ? still + 1 : 0
                last = u.update_progress
                return still >= 10
            }
            poll.giveUp = function () { fail("the flash did not get going, or did not stall") }
            poll.then = function () {
                log("unplug of " + model + " requested at " + last + " %")
                VyrnosApp.outputConfig(dev.getPath(), outDir + "/unplug.request")
                poll.left = 300
                poll.cond = function () { return dev.getState() === 0 }
                poll.giveUp = function () { fail("the device was not unplugged") }
                poll.then = function () {
                    pause.callback = function () {
                        if (!window.upgradeNotice || !window.upgradeNotice.opened) {
                            fail("nothing was said of the cut upgrade")
                            return
                        }
                        shoot("upgrade-interrupted", function () {
                            window.upgradeNotice.close()
                            shell.selectMenu(row, 4)
                            pause.callback = function () {
                                shoot(name, function () {
                                    shell.selectMenu(row, 0)
                                    pause.callback = function () { shoot("info-" + model + "-unplugged", next) }
                                    pause.start()
                                })
                            }
                            pause.start()
                        }, window.contentItem)
                    }
                    pause.start()
                }
                poll.start()
            }
            poll.start()
        }
        poll.start()
    }

    // The preset-link window of a device page that has one, then closed.
    function presetLinkStep(next) {
        var win = shell.openPresetLink ? shell.openPresetLink() : null
        if (!win) {
            next()
            return
        }
        pause.callback = function () {
            shoot("preset-link", function () { win.close(); next() }, win.contentItem)
        }
        pause.start()
    }

    // The device page's further tabs (<shot>-<tab>.png), then its first tab again.
    function pageTabSteps(shot, next) {
        var tabs = shell.pageTabs ? shell.pageTabs() : []
        var step = function (k) {
            if (k >= tabs.length) {
                if (tabs.length)
                    shell.showPageTab(0)
                next()
                return
            }
            shell.showPageTab(tabs[k].tab)
            pause.callback = function () { shoot(shot + "-" + tabs[k].name, function () { step(k + 1) }) }
            pause.start()
        }
        step(0)
    }

    // Every shown tab of the outside-SDK settings window, then the window hidden.
    function teaSteps(row, next) {
        var win = shell.openTeaSetting ? shell.openTeaSetting() : null
        if (!win) {
            next()
            return
        }
        var model = shell.model(row)
        var tabs = [0, 1, 2, 3].filter(function (i) { return win.tabShown(i) })
        var step = function (k) {
            if (k >= tabs.length) {
                win.hide()
                next()
                return
            }
            win.selectTab(tabs[k])
            pause.callback = function () {
                var then = tabs[k] === 0 && win.unitCount ? function () { unitStep(1) } : function () { step(k + 1) }
                shoot("tea-" + model + "-" + win.tabNames[tabs[k]], then, win.contentItem)
            }
            pause.start()
        }
        // The Setting tab's page of every further unit: tea-<model>-unit-<unit model>.png.
        var unitStep = function (r) {
            if (r >= win.unitCount()) {
                step(1)
                return
            }
            var unit = win.openUnit(r)
            if (unit === "") {
                unitStep(r + 1)
                return
            }
            pause.callback = function () {
                shoot("tea-" + model + "-unit-" + unit, function () { unitStep(r + 1) }, win.contentItem)
            }
            pause.start()
        }
        step(0)
    }

    // Login and room pages, when an account service is configured (the fake
    // cloud that scripts/screenshots starts for some scenarios): login.png
    // and room-<step>.png for each step of the room wizard, the room card
    // once bound, and the wizard's disconnect form.
    function cloudSteps(next) {
        var cfg = VyrnosApp.configmanager
        var api = cfg ? cfg.getConfig("http_client_url") : undefined
        if (!shell.openRoomWizard || api === undefined || api === null || String(api) === "") {
            next()
            return
        }
        var login = null, guide = null
        var abandon = function (what) {
            log("cannot reach " + what)
            failures++
            shell.closeLogin()
            shell.closeRoomWizard()
            next()
        }
        var waitFor = function (cond, what, then) {
            poll.cond = cond
            poll.then = then
            poll.giveUp = function () { abandon(what) }
            poll.left = 100
            poll.start()
        }
        var steps = [
            function (go) {
                login = shell.openLogin()
                if (!login) { abandon("the login page"); return }
                login.emailField.text = "ana@example.org"
                login.sendCode()
                login.codeField.text = "123456"
                login.privacyBox.checked = true
                go()
            },
            function (go) { shoot("login", go, login) },
            function (go) {
                refused("login", function () { login.login(); return true },
                        function () { return login.status !== "" }, login, function () { shell.closeLogin(); go() })
            },
            function (go) {
                shell.openRoomWizard(false)
                waitFor(function () { return shell.guidePage() !== null }, "the room wizard",
                        function () { guide = shell.guidePage(); guide.roomConnectFlow(); go() })
            },
            function (go) { shoot("room-methods", go) },
            function (go) { guide.stack.currentIndex = 2; go() },
            function (go) { guide.codePage.codeInput.text = "k3Yx9Qa2Lm7Rt4Vb8Nc1Zd6Wf0Hg5Js2Pe9Uq3Io7Ay4Tr8B"; go() },
            function (go) { shoot("room-code", go) },
            function (go) {
                refused("room-code", function () { return guide.codePage.connectRoom() },
                        function () { return guide.codePage.codeInput.warntext !== "" }, null, go)
            },
            function (go) { guide.stack.currentIndex = 1; go() },
            function (go) {
                guide.accountPage.emailInput.text = "ana@example.org"
                guide.accountPage.passwordInput.text = "password"
                go()
            },
            function (go) { shoot("room-account", go) },
            function (go) {
                refused("room-account", function () { return guide.accountPage.submit() },
                        function () { return guide.accountPage.passwordInput.warntext !== "" }, null, function () {
                            guide.accountPage.emailInput.text = "ana@example.org"
                            guide.accountPage.passwordInput.text = "password"
                            go()
                        })
            },
            function (go) {
                guide.accountPage.submit()
                waitFor(function () { return guide.stack.currentIndex === 3 && guide.selectionPage.entries.length > 0 },
                        "the team list", function () { guide.selectionPage.selected = 0; go() })
            },
            function (go) { shoot("room-team", go) },
            function (go) {
                guide.selectionPage.selected = 0
                guide.selectionPage.choose()
                waitFor(function () { return guide.selectionPage.levelWord === "GROUP" && guide.selectionPage.entries.length > 0 },
                        "the group list", function () { guide.selectionPage.selected = 1; go() })
            },
            function (go) { shoot("room-group", go) },
            function (go) { guide.selectionPage.selected = 1; guide.selectionPage.choose(); go() },
            function (go) {
                guide.createPage.nameInput.text = "Boardroom West"
                guide.createPage.seatsInput.text = "12"
                go()
            },
            function (go) { shoot("room-create", go) },
            function (go) {
                refused("room-create", function () { return guide.createPage.create() },
                        function () { return guide.createPage.seatsInput.warntext !== "" }, null, go)
            },
            function (go) {
                guide.createPage.create()
                waitFor(function () { return Global.bindRoom }, "a created room", function () {
                    shell.openRoomCard()
                    waitFor(function () { return shell.roomPage() !== null }, "the room card", go)
                })
            },
            function (go) { shoot("room-card", go) },
            function (go) {
                shell.openRoomWizard(true)
                waitFor(function () { return guide.stack.currentIndex === 1 }, "the disconnect form", go)
            },
            function (go) {
                guide.accountPage.emailInput.text = "ana@example.org"
                guide.accountPage.passwordInput.text = "password"
                go()
            },
            function (go) { shoot("room-disconnect", function () { shell.closeRoomWizard(); go() }) }
        ]
        // With --screenshot-refusals (the fake cloud refuses each first
        // request): the page sends, then is photographed with the
        // service's refusal as <shot>-refused.png.
        var refused = function (shot, send, shown, item, then) {
            if (!tour.refusals) {
                then()
                return
            }
            if (send() === false) {
                abandon("the refusal of " + shot + " (nothing was sent)")
                return
            }
            waitFor(shown, "the refusal of " + shot, function () {
                pause.callback = function () { shoot(shot + "-refused", then, item) }
                pause.start()
            })
        }
        var k = 0
        var step = function () {
            if (k >= steps.length) {
                next()
                return
            }
            var s = steps[k++]
            pause.callback = function () { s(step) }
            pause.start()
        }
        step()
    }

    Timer {
        id: poll
        property var cond
        property var then
        property var giveUp
        property int left: 0
        interval: 100
        repeat: true
        onTriggered: {
            if (cond()) {
                stop()
                then()
            } else if (--left <= 0) {
                stop()
                giveUp()
            }
        }
    }

    Timer {
        id: pause
        property var callback
        interval: 1200
        onTriggered: callback()
    }

    Component.onCompleted: {
        log("writing to " + outDir)
        var list = [function (next) { shoot("main", next) }]
        if (shell) {
            // The device rows are counted once the devices have arrived.
            var expand = function (next) {
                var steps = deviceSteps()
                log(shell.deviceCount() + " device row(s)")
                Array.prototype.splice.apply(list, [list.indexOf(expand) + 1, 0].concat(steps))
                next()
            }
            list.push(expand)
            var dialog = null
            list.push(function (next) { dialog = shell.openPreferences(); next() })
            list.push(function (next) { shoot("preferences", function () { shell.closePopups(); next() }, dialog) })
            if (shell.openChangeLog) {
                // Opened, then photographed once its reply had time to arrive.
                list.push(function (next) { shell.openChangeLog(); next() })
                list.push(function (next) {
                    var changeLog = shell.openChangeLog()
                    if (!changeLog) {
                        log("change log page not available")
                        failures++
                        next()
                        return
                    }
                    shoot("changelog", function () { shell.closePopups(); next() }, changeLog)
                })
            }
            list.push(function (next) { dialog = shell.openClosePrompt(); next() })
            list.push(function (next) { shoot("close-prompt", function () { shell.closePopups(); next() }, dialog) })
            list.push(function (next) { cloudSteps(next) })
        } else {
            log("no shell in this window: main window only")
        }
        // The first step waits for the devices to arrive and answer.
        pause.interval = 2500
        pause.callback = function () {
            pause.interval = 1200
            run(list, 0)
        }
        pause.start()
    }
}
