import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"

// The Device Update page over fake devices: cards per unit or per group,
// the versions offered, what "Update" starts, local files and results.
Item {
    id: root
    width: 1100
    height: 900

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Component { id: pageComponent; UpdateList { anchors.fill: parent } }

    TestCase {
        name: "updatepages"
        when: windowShown

        // The catalogue holds exactly these entries per slug.
        function setCatalogue(map) {
            FirmwareCatalogue.clear()
            for (var slug in map)
                FirmwareCatalogue.setItems(slug, map[slug])
        }

        function entry(id, version, state, url, md5) {
            // As the catalogue sends them: the members under "attributes".
            return { id: id, attributes: { version: version, state: state,
                     descriptions: [{ locale: "en-us", content: "notes " + version }],
                     otaFiles: [{ file: { data: { attributes: { url: url, provider_metadata: { md5: md5 } } } } }] } }
        }
        function upgrades(dev) {
            return dev.calls.filter(function (c) { return c.name === "startUpgrade" || c.name === "startUpgradeUltra" })
        }

        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({})
            FirmwareCatalogue.clear()
            Global.leftShowIndex = -1
        }
        function cleanup() {
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
        }

        function open(dev) {
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(pageComponent, root, { device: dev })
            verify(page)
            TestHarness.flush()
            wait(50)
            return page
        }
        function cards(page) {
            var rep = page.list.cards
            var out = []
            for (var i = 0; i < rep.count; ++i) {
                var it = rep.itemAt(i)
                out.push(it.item !== undefined ? it.item : it)
            }
            return out
        }

        function test_versions_from_catalogue_and_update_click() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1",
                                              config: { model: "JQ37", slug: "jq37" } })
            setCatalogue({ "jq37": [entry(7, "2.1", "beta", "https://h/b.bin", "b1"),
                                     { id: 8, attributes: { version: "no file" } },
                                     null,
                                     entry(9, "2.0", "release", "https://h/a.bin", "a1")] })
            var page = open(dev)
            verify(!page.cascade)
            var c = cards(page)
            compare(c.length, 1)
            var box = c[0].versions
            // Local file first, then the two usable items in catalogue order.
            compare(box.count, 3)
            compare(box.currentIndex, 1)
            compare(box.currentValue, 7)
            verify(box.textAt(1).indexOf("BETA") > 0)
            compare(box.textAt(2), "2.0")
            compare(c[0].descriptionText, "notes 2.1")
            mouseClick(findChild(c[0], "updateButton"))
            var u = upgrades(dev)
            compare(u.length, 1)
            compare(JSON.stringify(u[0].args), JSON.stringify(["https://h/b.bin", 2, "b1"]))
        }

        function test_combo_refilled_when_its_slug_is_announced() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            var box = cards(page)[0].versions
            compare(box.count, 1)
            FirmwareCatalogue.setItems("other", [entry(6, "1.0", "release", "https://h/o.bin", "oo")])
            compare(box.count, 1)
            FirmwareCatalogue.setItems("jq37", [entry(5, "3.0", "alpha", "https://h/c.bin", "cc")])
            compare(box.count, 2)
            compare(box.currentIndex, 1)
            verify(box.textAt(1).indexOf("ALPHA") > 0)
        }

        function test_empty_catalogue_selects_local_file_row() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            var c = cards(page)
            compare(c[0].versions.count, 1)
            compare(c[0].versions.currentIndex, 0)
            // No kept file: nothing starts, and the page says why.
            verify(!c[0].update())
            compare(page.message, "Please select a file")
            compare(upgrades(dev).length, 0)
        }

        // A group of four JQ67 (the device and three units): one card; with
        // the 2nd and 4th unchecked the destination is 0x02 + (0x02 << 2).
        function test_group_card_destination() {
            var dev = TestHarness.addDevice({ productName: "JQ67", serialNumber: "M0", config: { model: "JQ67", slug: "jq67" } })
            for (var i = 1; i <= 3; ++i)
                dev.addUnit({ productName: "JQ67", serialNumber: "M" + i, config: { model: "JQ67", slug: "jq67" } })
            setCatalogue({ "jq67": [entry(3, "5.0", "release", "https://h/jq67.bin", "c3")] })
            var page = open(dev)
            verify(page.cascade)
            var c = cards(page)
            compare(c.length, 1)
            var card = c[0]
            compare(card.units.length, 4)
            compare(card.checks, [true, true, true, true])
            var row1 = findChild(card, "unitRow1")
            mouseClick(findChild(row1, "unitCheck"))
            card.setChecked(3, false)
            compare(card.checks, [true, false, true, false])
            compare(findChild(card, "allCheck").checkState, Qt.PartiallyChecked)
            compare(card.destination, 0x02 + (0x02 << 2))
            mouseClick(findChild(card, "updateButton"))
            compare(JSON.stringify(upgrades(dev)[0].args), JSON.stringify(["https://h/jq67.bin", 0x0A, "c3"]))
            // "All" checks every unit again; none checked disables "Update".
            mouseClick(findChild(card, "allCheck"))
            compare(card.checks, [true, true, true, true])
            mouseClick(findChild(card, "allCheck"))
            compare(card.checks, [false, false, false, false])
            verify(!findChild(card, "updateButton").enabled)
        }

        // A JTK477 hub with JGY47, JT47P (index ids 0 and 5) and a JQ97:
        // single cards, a sub-index group and the notice shown once.
        function test_cascade_cards_masks_and_notice() {
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", deviceType: "Hub", config: { model: "JTK477", slug: "jtk477" } })
            dev.addUnit({ productName: "JGY47", serialNumber: "G1", config: { model: "JGY47", slug: "jgy47" } })
            dev.addUnit({ productName: "JT47P", serialNumber: "P1", indexId: 0, deviceType: "Microphone", config: { model: "JT47P", slug: "jt47p" } })
            dev.addUnit({ productName: "JT47P", serialNumber: "P2", indexId: 5, config: { model: "JT47P", slug: "jt47p" } })
            dev.addUnit({ productName: "JT47P", serialNumber: "P3", indexId: 0xD000003, config: { model: "JT47P", slug: "jt47p" } })
            setCatalogue({ "jt47p": [entry(1, "3.3", "release", "https://h/p.bin", "pp")],
                           "jgy47": [entry(2, "1.9", "release", "https://h/g.bin", "gg")] })
            var page = open(dev)
            compare(String(VyrnosApp.configmanager.getConfig("jgy47_upgrade_notify")), "1")
            verify(page.message.indexOf("JGY47 will not be able to function") >= 0)
            var c = cards(page)
            // JTK477, JGY47 and one JT47P group.
            compare(c.length, 3)
            var group = c[2]
            compare(group.units.length, 3)
            verify(findChild(group, "pictureStandIn").visible)
            // Each card's symbol is its unit's kind, a plain box where the unit gives none.
            compare(findChild(c[0], "pictureStandIn").kind, "hub")
            compare(findChild(c[1], "pictureStandIn").kind, "device")
            compare(findChild(group, "pictureStandIn").kind, "microphone")
            compare(findChild(findChild(group, "unitRow2"), "unitLabel").text, "JT47P-3")
            group.setChecked(2, false)
            verify(group.update())
            var u = upgrades(dev)
            compare(u[0].name, "startUpgradeUltra")
            var mask = u[0].args[1]
            compare(mask.length, 128)
            compare(mask.charAt(127), "1")
            compare(mask.charAt(122), "1")
            compare(mask.split("1").length - 1, 2)
            compare(u[0].args[2], "pp")
            // JGY47 upgrades at 0x400 from the catalogue.
            verify(c[1].update())
            compare(JSON.stringify(upgrades(dev)[1].args), JSON.stringify(["https://h/g.bin", 0x400, "gg"]))
            compare(c[1].localDst, 0x02 << 1)
            // Opened again: no second notice.
            page.message = ""
            var again = createTemporaryObject(pageComponent, root, { device: dev })
            TestHarness.flush()
            compare(again.message, "")
        }

        // What each unit's card is titled and offered. A unit the program
        // knows no model for has no row: its model and slug read as numbers.
        function test_unit_titles_and_firmware_offered_data() {
            return [
                { tag: "microphone of no known model", hub: true, product: "Ostravel Mic M2",
                  config: { model: 0, slug: 0 }, title: "Ostravel Mic M2", offered: [] },
                { tag: "speaker of no known model", hub: true, product: "Ostravel Speaker S1",
                  config: { model: 0, slug: 0 }, title: "Ostravel Speaker S1", offered: [] },
                { tag: "JGY47 unit", hub: true, product: "Microphone JGY47",
                  config: { model: "JGY47", slug: "jgy47" }, title: "Microphone JGY47", offered: ["1.9"] },
                { tag: "device without a row", hub: false, product: "Audio Processor P8",
                  config: {}, title: "Audio Processor P8", offered: [] },
            ]
        }
        function test_unit_titles_and_firmware_offered(d) {
            setCatalogue({ "jtk477": [entry(1, "9.1.0", "release", "https://h/hub.bin", "hh")],
                           "jgy47": [entry(2, "1.9", "release", "https://h/g.bin", "gg")] })
            var dev
            if (d.hub) {
                dev = TestHarness.addDevice({ productName: "Room Hub JTK477", serialNumber: "HUB",
                                              config: { model: "JTK477", slug: "jtk477" } })
                dev.addUnit({ productName: d.product, serialNumber: "U1", config: d.config })
            } else {
                dev = TestHarness.addDevice({ productName: d.product, serialNumber: "U1", config: d.config })
            }
            var page = open(dev)
            var c = cards(page)
            compare(c.length, d.hub ? 2 : 1)
            var card = c[c.length - 1]
            var title = findChild(card, "unitName").text
            verify(title.indexOf(d.title) >= 0, title)
            verify(title.indexOf("JTK477") < 0, title)
            var box = card.versions
            var shown = []
            for (var i = 1; card.offersFirmware && i < box.count; ++i)
                shown.push(box.textAt(i))
            compare(shown, d.offered)
            compare(findChild(card, "updateButton").visible, d.offered.length > 0)
            compare(findChild(card, "noFirmware").visible, d.offered.length === 0)
            // No picture installed for it: the device symbol stands in.
            verify(findChild(card, "pictureStandIn").visible)
            if (d.offered.length === 0) {
                verify(!card.update())
                compare(upgrades(dev).length, 0)
            }
            if (d.hub) {
                // The hub keeps its own name and firmware.
                verify(findChild(c[0], "unitName").text.indexOf("Room Hub JTK477") >= 0)
                compare(c[0].versions.textAt(1), "9.1.0")
            }
        }

        function test_local_file_path_table_data() {
            return [
                { tag: "spaces and percent", url: "file:///tmp/My%20Firmware/jq37%2Dfw%231.bin", keys: "JQ37|x",
                  path: "/tmp/My Firmware/jq37-fw#1.bin" },
                { tag: "plain", url: "file:///home/u/JQ37_v2.BIN", keys: "jq37", path: "/home/u/JQ37_v2.BIN" },
                { tag: "no keyword", url: "file:///home/u/other.bin", keys: "jq37", path: "" },
            ]
        }
        function test_local_file_path_table(d) {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            var card = cards(page)[0]
            compare(page.acceptLocalFile(d.url, card.localDst, d.keys), d.path)
            compare(card.localPath, d.path)
            card.versions.currentIndex = 0
            if (d.path === "") {
                // Refused with the reason: the names this model's files carry.
                compare(page.message, "Unable to update the file! The file name does not name this model (" + d.keys + ").")
                verify(!card.update())
                compare(upgrades(dev).length, 0)
                return
            }
            verify(card.update())
            compare(JSON.stringify(upgrades(dev)[0].args), JSON.stringify([d.path, 2, ""]))
        }

        function test_failures_shown_as_failures() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            setCatalogue({ "jq37": [entry(4, "1.0", "release", "https://h/x.bin", "aa")] })
            var page = open(dev)
            var card = cards(page)[0]
            // The device refuses the start.
            dev.scriptResult("startUpgrade", -3)
            verify(!card.update())
            verify(page.messageIsFailure)
            verify(page.message.indexOf("could not be started") >= 0)
            // The upgrade ends in error: the card says so, never success.
            dev.updateState = 4
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            var result = findChild(card, "result")
            verify(result.visible)
            compare(result.text, "Upgrade failed")
            // A capture-chip result other than 0 is a failure too.
            dev.emitQueued("sigOTAResultUpdateCallback", [3, -1])
            TestHarness.flush()
            verify(page.messageIsFailure)
            verify(page.message.indexOf("failed") >= 0)
            dev.emitQueued("sigOTAResultUpdateCallback", [3, 0])
            TestHarness.flush()
            verify(!page.messageIsFailure)
            compare(page.message, "Upgrade successful, please reconnect the device to complete the upgrade.")
        }

        // Each end in its own words on the card, as the facade records it;
        // a file refused before anything was sent is "Not started".
        function test_each_end_in_its_own_words_data() {
            return [
                { tag: "file refused", reason: 'firmware file "QG47_fw.bin" is not usable: damaged: block 2 does not match its digest',
                  notStarted: true,
                  text: 'Not started: firmware file "QG47_fw.bin" is not usable: damaged: block 2 does not match its digest' },
                { tag: "file gone", reason: 'firmware file "/tmp/QG47_fw.bin" is missing (deleted or moved)', notStarted: true,
                  text: 'Not started: firmware file "/tmp/QG47_fw.bin" is missing (deleted or moved)' },
                { tag: "silent", reason: "the device stopped answering (no answer for 30 s)", notStarted: false,
                  text: "Upgrade failed: the device stopped answering (no answer for 30 s)" },
                { tag: "refused", reason: "the device refused the upgrade (unit 0x0002 answered the slice with code 0xffffeeee)",
                  notStarted: false,
                  text: "Upgrade failed: the device refused the upgrade (unit 0x0002 answered the slice with code 0xffffeeee)" },
                { tag: "unplugged", reason: "device disconnected", notStarted: false, text: "Upgrade failed (device disconnected)" }
            ]
        }
        function test_each_end_in_its_own_words(d) {
            var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "SN1", config: { model: "QG47", slug: "qg47" } })
            var page = open(dev)
            var card = cards(page)[0]
            var f = {}
            f["SN1"] = d.reason
            TestHarness.facade.failureReasons = f
            TestHarness.facade.notStarted = d.notStarted ? ["SN1"] : []
            dev.updateState = 4
            SubDeviceListModel.freshItem(0)
            VyrnosApp.upgradeOutcomeChanged("SN1")
            TestHarness.flush()
            var result = findChild(card, "result")
            tryCompare(result, "text", d.text)
            verify(result.visible)
            verify(result.text.indexOf("reported a failure") < 0)
            TestHarness.facade.failureReasons = {}
            TestHarness.facade.notStarted = []
        }

        // The bar's figure is shown whenever one is known: while the data
        // moves, while it is checked, and at 0 % before the first report.
        function test_percentage_shown_whenever_known_data() {
            return [
                { tag: "flashing, first report not yet in", deviceState: 2, updateState: 0, progress: 0, text: "0 %" },
                { tag: "transferring", deviceState: 2, updateState: 1, progress: 37, text: "37 %" },
                { tag: "one percent", deviceState: 2, updateState: 1, progress: 1, text: "1 %" },
                { tag: "verifying", deviceState: 2, updateState: 2, progress: 100, text: "100 %" },
                { tag: "idle", deviceState: 1, updateState: 0, progress: 0, text: "" },
                { tag: "succeeded", deviceState: 1, updateState: 3, progress: 0, text: "" }
            ]
        }
        function test_percentage_shown_whenever_known(d) {
            var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "SN1", config: { model: "QG47", slug: "qg47" } })
            var page = open(dev)
            var card = cards(page)[0]
            TestHarness.setDeviceState(dev, d.deviceState)
            dev.updateState = d.updateState
            TestHarness.setUpdateProgress(dev, d.progress)
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            var percent = findChild(card, "percent")
            if (d.text === "") {
                verify(!percent || !percent.visible)
            } else {
                verify(percent, "a figure beside the bar")
                tryCompare(percent, "visible", true)
                compare(percent.text, d.text)
            }
            TestHarness.setDeviceState(dev, 1)
        }

        // A cut upgrade on record (an unplug, or quitting) is said on the
        // page until the next upgrade of the device starts.
        function test_interrupted_upgrade_said_on_the_page_data() {
            return [ { tag: "unplugged", cause: "disconnected", words: "when the device was disconnected" },
                     { tag: "quit", cause: "quit", words: "when the program was quit" } ]
        }
        function test_interrupted_upgrade_said_on_the_page(d) {
            var rec = {}
            rec["SN1"] = { progress: 40, cause: d.cause, source: "/tmp/QG47_fw.bin", dst: 2, fileMissing: false }
            TestHarness.facade.interruptedRecords = rec
            var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "SN1", config: { model: "QG47", slug: "qg47" } })
            var page = open(dev)
            var line = findChild(page, "interruptedLine")
            verify(line, "the page says it")
            tryVerify(function () { return line.visible && line.text.indexOf("interrupted at 40 %") >= 0 }, 2000, line.text)
            verify(line.text.indexOf(d.words) >= 0, line.text)
            // The next upgrade starts: the record goes, and so does the line.
            TestHarness.facade.interruptedRecords = {}
            VyrnosApp.upgradeOutcomeChanged("SN1")
            tryCompare(line, "visible", false)
        }

        // A refused start is said in the program's own dialog style, and
        // its "OK" closes it.
        function test_refusal_dialog_in_the_programs_style() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            setCatalogue({ "jq37": [entry(4, "1.0", "release", "https://h/x.bin", "aa")] })
            var page = open(dev)
            var card = cards(page)[0]
            dev.scriptResult("startUpgrade", -3)
            verify(!card.update())
            var dialog = page.messageDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.background.radius, 12)
            var ok = findChild(dialog.contentItem, "messageDialogOk")
            verify(ok, "the round OK button of the other dialogs")
            compare(ok.radius, ok.height / 2)
            mouseClick(ok)
            tryCompare(dialog, "visible", false)
        }

        // A local file is checked after the start returns: its refusal, when
        // it comes, is shown as the start's own (dialog and status line);
        // another device's end, or a file that reached the device and then
        // failed, is not.
        function test_local_file_refused_after_the_start_data() {
            return [
                { tag: "refused", sn: "SN1", notStarted: true, dialog: true },
                { tag: "other device", sn: "SN2", notStarted: true, dialog: false },
                { tag: "failed while flashing", sn: "SN1", notStarted: false, dialog: false }
            ]
        }
        function test_local_file_refused_after_the_start(d) {
            var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "SN1", config: { model: "QG47", slug: "qg47" } })
            var page = open(dev)
            verify(page.upgradeLocal("startUpgrade", "/tmp/QG47_fw.bin", 2))
            compare(upgrades(dev).length, 1)
            verify(!page.messageDialog.opened)
            var reason = 'firmware file "QG47_fw.bin" is not usable: damaged: block 2 does not match its digest'
            var f = {}
            f[d.sn] = reason
            TestHarness.facade.failureReasons = f
            TestHarness.facade.notStarted = d.notStarted ? [d.sn] : []
            VyrnosApp.upgradeOutcomeChanged(d.sn)
            TestHarness.flush()
            if (d.dialog) {
                tryCompare(page.messageDialog, "opened", true)
                verify(page.messageIsFailure)
                compare(page.message, "The upgrade could not be started: " + reason)
                compare(findChild(page, "message").text, page.message)
            } else {
                wait(50)
                verify(!page.messageDialog.opened)
                compare(page.message, "")
            }
            // Said once: a later change of the outcome opens nothing more.
            page.messageDialog.close()
            tryCompare(page.messageDialog, "visible", false)
            VyrnosApp.upgradeOutcomeChanged(d.sn)
            TestHarness.flush()
            wait(50)
            verify(!page.messageDialog.opened)
        }

        // Cut off by an unplug: the card says why, also after the device is back.
        function test_failure_by_unplug_named_on_the_card() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            var card = cards(page)[0]
            dev.updateState = 4
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            var result = findChild(card, "result")
            compare(result.text, "Upgrade failed")
            page.failureReason = "device disconnected"
            compare(result.text, "Upgrade failed (device disconnected)")
            dev.updateState = 3
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            compare(result.text, "Upgrade successful")
        }

        // A running upgrade's card keeps showing what is being flashed: a
        // catalogue that arrives meanwhile (another device plugged in)
        // changes the choice only once the upgrade has ended.
        function test_running_upgrade_keeps_its_card_data() {
            return [ { tag: "flashing", state: 2 }, { tag: "downloading", state: 3 } ]
        }
        function test_running_upgrade_keeps_its_card(d) {
            var path = TestHarness.tempPath + "/jq37-local.bin"
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", currentVersion: "1.0.0",
                                              config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            var card = cards(page)[0]
            page.localFileChosen(card.localDst, path)
            compare(card.versions.currentIndex, 0)
            verify(card.update())
            TestHarness.setDeviceState(dev, d.state)
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            setCatalogue({ "jq37": [entry(2, "9.2.0-beta", "beta", "https://h/b.bin", "b1")] })
            TestHarness.flush()
            compare(card.versions.currentIndex, 0, "still the local file")
            compare(card.descriptionText, path)
            compare(findChild(card, "description").note, path)
            TestHarness.setDeviceState(dev, 1)
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            tryCompare(card.versions, "currentIndex", 1)
            compare(card.versions.currentText, "9.2.0-beta  BETA")
        }

        // Unplugged mid-flash: the offline page says what was cut and how far
        // it had come, in the facade's words.
        function test_offline_page_names_the_interrupted_upgrade() {
            var said = "Upgrade of Cam C3 CAM7 interrupted at 40 %: the device was disconnected"
            TestHarness.facade.interruptions = { "CAM7": said }
            var dev = TestHarness.addDevice({ productName: "Cam C3", serialNumber: "CAM7", state: 0,
                                              config: { model: "ZQ67", slug: "zq67" } })
            var page = open(dev)
            var notice = findChild(page, "offlineNotice")
            verify(notice.offline)
            var line = findChild(notice, "offlineInterruption")
            verify(line.visible)
            compare(line.text, said)
            TestHarness.facade.interruptions = {}
        }

        // A group card's unit rows show their result whole (wrapped when
        // the row is narrow), never cut off.
        function test_unit_row_result_is_never_cut() {
            var dev = TestHarness.addDevice({ productName: "JQ67", serialNumber: "U0", currentVersion: "1.0.0",
                                              config: { model: "JQ67", slug: "jq67" } })
            dev.addUnit({ productName: "JQ67", serialNumber: "U1", currentVersion: "1.0.0", config: { model: "JQ67", slug: "jq67" } })
            var page = open(dev)
            tryVerify(function () { return cards(page).length === 1 })
            var card = cards(page)[0]
            var unitRow = findChild(card, "unitRow0")
            verify(unitRow)
            dev.updateState = 3
            SubDeviceListModel.freshItem(0)
            page.failureReason = ""
            TestHarness.flush()
            var result = findChild(unitRow, "result")
            tryCompare(result, "visible", true)
            compare(result.text, "Upgrade successful")
            verify(!result.truncated, "cut off at width " + result.width)
            compare(result.lineCount >= 1, true)
            // The row grows with it: the result stays inside its row.
            tryVerify(function () { return result.mapToItem(unitRow, 0, result.height).y <= unitRow.height }, 2000,
                      result.mapToItem(unitRow, 0, result.height).y + " > " + unitRow.height)
            dev.updateState = 4
            page.failureReason = "device disconnected"
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            compare(result.text, "Upgrade failed (device disconnected)")
            verify(!result.truncated)
            tryVerify(function () { return result.mapToItem(unitRow, 0, result.height).y <= unitRow.height }, 2000,
                      result.mapToItem(unitRow, 0, result.height).y + " > " + unitRow.height)
        }

        function test_destination_beyond_16_bits_refused() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            setCatalogue({ "jq37": [entry(4, "1.0", "release", "https://h/x.bin", "aa")] })
            var page = open(dev)
            compare(page.upgrade("jq37", 4, 0x10000), "")
            compare(page.upgradeLocal("startUpgrade", "/tmp/jq37.bin", 0x10000), false)
            compare(page.message, "Unable to update the file!")
            compare(upgrades(dev).length, 0)
        }

        // An offline device: the page says so with what the history holds,
        // and nothing that needs the device can be started.
        function test_offline_device_page() {
            var dev = TestHarness.addDevice({ productName: "Old Cam", serialNumber: "OLD-1", currentVersion: "3.0.8",
                                              state: 0, config: { model: "ZQ67", slug: "zq67" } })
            setCatalogue({ "zq67": [entry(4, "3.1.0", "release", "https://h/new.bin", "aa")] })
            var page = open(dev)
            var notice = findChild(page, "offlineNotice")
            verify(notice.offline)
            verify(notice.height > 0)
            compare(findChild(notice, "offline_name").text, Global.softwareBrand + "Old Cam")
            compare(findChild(notice, "offline_model").text, "ZQ67")
            compare(findChild(notice, "offline_version").text, "3.0.8")
            verify(!page.list.enabled)
            compare(page.upgrade("zq67", 4, 0x02), "")
            compare(upgrades(dev).length, 0)
            TestHarness.setDeviceState(dev, 1)
            tryCompare(notice, "offline", false)
            verify(page.list.enabled)
            compare(page.upgrade("zq67", 4, 0x02), "https://h/new.bin")
        }

        function test_busy_card_disabled() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            dev.state = 3
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            var card = cards(page)[0]
            verify(!card.enabled)
            compare(findChild(card, "updateButton").text, "Downloading")
        }

        // After a successful upgrade the unit reports the package's version:
        // the card stops offering it and puts forward the next newer one.
        function test_installed_version_no_longer_offered() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", currentVersion: "1.0.0",
                                              config: { model: "JQ37", slug: "jq37" } })
            setCatalogue({ "jq37": [entry(1, "9.1.0", "release", "https://h/a.bin", "a1"),
                                     entry(2, "9.2.0-beta", "beta", "https://h/b.bin", "b1")] })
            var page = open(dev)
            var card = cards(page)[0]
            compare(card.versions.count, 3)
            compare(card.versions.currentValue, 1)
            dev.currentVersion = "9.1.0"
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            card = cards(page)[0]
            compare(card.versions.count, 2)
            compare(card.versions.textAt(1).indexOf("9.1.0"), -1)
            compare(card.versions.currentValue, 2)
            mouseClick(findChild(card, "updateButton"))
            compare(JSON.stringify(upgrades(dev)[0].args), JSON.stringify(["https://h/b.bin", 0x02, "b1"]))
            // On the newest version nothing newer is put forward.
            dev.currentVersion = "V9.2.0-beta"
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            compare(card.versions.count, 2)
            compare(card.versions.currentIndex, 0)
        }

        // A device information answer rebuilds the cascade (the list model is
        // reset, its row items replaced, the count unchanged): the open cards
        // still show their units, and a group keeps the user's choice.
        function test_cards_keep_their_units_across_an_information_answer_data() {
            return [
                { tag: "one card per unit", model: "JQ37", units: 1, cascade: false },
                { tag: "group card", model: "JQ67", units: 3, cascade: true },
            ]
        }
        function test_cards_keep_their_units_across_an_information_answer(d) {
            var dev = TestHarness.addDevice({ productName: d.model, serialNumber: "U0", currentVersion: "1.0.0",
                                              config: { model: d.model, slug: "m" } })
            for (var i = 1; i < d.units; ++i)
                dev.addUnit({ productName: d.model, serialNumber: "U" + i, currentVersion: "1.0.0",
                              config: { model: d.model, slug: "m" } })
            var page = open(dev)
            compare(page.cascade, d.cascade)
            var card = cards(page)[0]
            if (d.cascade)
                card.setChecked(1, false)
            var before = page.rowsGeneration
            dev.truncateUnits(d.units)
            TestHarness.flush()
            wait(50)
            card = cards(page)[0]
            if (d.cascade) {
                compare(card.units.length, d.units)
                for (var k = 0; k < d.units; ++k) {
                    verify(card.units[k], "unit " + k)
                    compare(card.units[k].serial_number, "U" + k)
                    compare(card.units[k].current_version, "1.0.0")
                }
                compare(card.checks, [true, false, true])
            } else {
                verify(card.unit)
                compare(card.unit.serial_number, "U0")
                compare(findChild(card, "serial").text, "SN:U0")
                compare(card.unit.current_version, "1.0.0")
            }
            verify(page.rowsGeneration > before, "the rows were made again")
        }
    }
}
