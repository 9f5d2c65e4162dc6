import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"
import "qrc:/qml/update/update.js" as U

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
            TestHarness.startLogCapture()
        }
        function cleanup() {
            Global.leftShowIndex = -1
            root.width = 1100
            TestHarness.clearDevices()
            // Whatever the test did, the pages raised no script error and
            // the engine warned of nothing.
            compare(TestHarness.qmlWarnings(), [])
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

        // --- Generated cascades: the unit written is the unit chosen ---

        // Unit models of the cascade page tables: groups with check boxes,
        // groups of every unit, single cards.
        readonly property var unitModels: ["JQ97", "JQ37", "JT47P", "JQ67S", "JQ64T", "JRQ677", "JGY47", "QG87R"]
        function lcg(seed) {
            var st = seed
            return function (n) { st = (st * 1103515245 + 12345) % 2147483648; return Math.floor(st / 65536) % n }
        }
        function unitProps(u) {
            var slug = u.model.toLowerCase()
            return { productName: u.model, serialNumber: u.sn, indexId: u.indexId, currentVersion: "1.0",
                     config: { model: u.model, slug: slug, update_file_path: slug } }
        }
        // The list scrolled so that the item is in view, as a user would.
        function reveal(page, item) {
            var list = page.list
            var y = item.mapToItem(list.contentItem, 0, 0).y
            list.contentY = Math.max(0, Math.min(y - 8, list.contentHeight - list.height))
            wait(10)
        }
        function groupCard(page, model) {
            var c = cards(page)
            for (var i = 0; i < c.length; ++i)
                if (c[i].cardModel === model)
                    return c[i]
            return null
        }
        // What "Update" of the card must reach: each unit the card shows
        // checked, at the row the test put it (world[r] is row r).
        function expectedTarget(card, world) {
            var mask = 0
            var ids = []
            for (var i = 0; i < card.units.length; ++i) {
                var row = findChild(card, "unitRow" + i)
                var box = findChild(row, "unitCheck")
                if (card.selectable && !box.checked)
                    continue
                var sn = row.unit.serial_number
                var r = -1
                for (var k = 0; k < world.length; ++k)
                    if (world[k].sn === sn) r = k
                verify(r >= 0, "unit " + sn + " is on the card")
                mask |= 0x02 << r
                ids.push(world[r].indexId)
            }
            return { mask: mask, ids: ids }
        }
        function checkUpdate(dev, card, world, why) {
            var want = expectedTarget(card, world)
            var before = upgrades(dev).length
            var button = findChild(card, "updateButton")
            tryCompare(button, "tempEnabled", true)
            reveal(card.page, card)
            mouseClick(button)
            var u = upgrades(dev)
            compare(u.length, before + 1, why + ": one upgrade started")
            var last = u[u.length - 1]
            if (card.cardModel === "JT47P") {
                compare(last.name, "startUpgradeUltra", why)
                var ones = []
                for (var i = 0; i < last.args[1].length; ++i)
                    if (last.args[1].charAt(i) === "1") ones.push(127 - i)
                compare(ones.sort(function (a, b) { return a - b }),
                        want.ids.filter(function (v, i, a) { return a.indexOf(v) === i }).sort(function (a, b) { return a - b }), why)
            } else {
                compare(last.name, "startUpgrade", why)
                compare(last.args[1], want.mask, why + ": destination 0x" + last.args[1].toString(16)
                        + ", chosen units 0x" + want.mask.toString(16))
            }
            return last
        }

        // Cascades drawn from the page tables (like units scattered between
        // others, several of a model, sub-indices out of order): each group
        // card's "Update" reaches exactly the units it shows checked, at
        // their own rows; so does its local file. Units then join and leave
        // while the page is open, and the card still reaches the units it
        // shows, with the user's unchecked units left alone.
        function test_generated_cascades_reach_each_chosen_unit() {
            var next = lcg(56)
            for (var round = 0; round < 8; ++round) {
                Global.leftShowIndex = -1
                TestHarness.clearDevices()
                TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
                var world = [{ model: "JTK477", sn: "HUB", indexId: 0 }]
                var serial = 0
                var fresh = function () {
                    var m = unitModels[next(unitModels.length)]
                    return { model: m, sn: "S" + (++serial), indexId: next(128) }
                }
                var count = 3 + next(7)
                for (var k = 0; k < count; ++k)
                    world.push(fresh())
                var map = { "jtk477": [entry(100, "9.0", "release", "https://h/jtk477.bin", "mjtk477")] }
                for (var mi = 0; mi < unitModels.length; ++mi) {
                    var slug = unitModels[mi].toLowerCase()
                    map[slug] = [entry(200 + mi, "9.0", "release", "https://h/" + slug + ".bin", "m" + slug)]
                }
                setCatalogue(map)
                var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", deviceType: "Hub",
                                                  config: { model: "JTK477", slug: "jtk477" } })
                for (var w = 1; w < world.length; ++w)
                    dev.addUnit(unitProps(world[w]))
                var page = open(dev)
                verify(page.cascade)
                var models = world.map(function (u) { return u.model })
                var groups = models.filter(function (m, i) {
                    return models.indexOf(m) === i && ["checked", "all"].indexOf(U.cardKind(m)) >= 0
                })
                var why = "round " + round + " " + JSON.stringify(models)
                for (var g = 0; g < groups.length; ++g) {
                    var card = groupCard(page, groups[g])
                    verify(card, why + ": a card for " + groups[g])
                    reveal(page, card)
                    compare(card.units.length, models.filter(function (m) { return m === groups[g] }).length, why)
                    // The user unchecks some units (never all).
                    if (card.selectable) {
                        for (var t = 0; t < card.units.length - 1; ++t)
                            if (next(2) === 1)
                                mouseClick(findChild(findChild(card, "unitRow" + t), "unitCheck"))
                    }
                    if (g === 0) {
                        // The card's own local file, asked for through its list.
                        var file = TestHarness.tempPath + "/" + groups[g].toLowerCase() + "_fw.bin"
                        verify(TestHarness.writeFile(file, "fw"))
                        mouseClick(card.versions)
                        tryCompare(card.versions.popup, "opened", true)
                        mouseClick(card.versions.popup.contentItem.itemAtIndex(0))
                        tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 2000)
                        verify(TestHarness.pickFile(file) !== "")
                        tryCompare(card, "localPath", file)
                        compare(card.versions.currentIndex, 0)
                        var sent = checkUpdate(dev, card, world, why + " local file of " + groups[g])
                        compare(sent.args[0], file)
                    } else {
                        checkUpdate(dev, card, world, why + " " + groups[g])
                    }
                }
                // Units join and leave at any row while the page is open.
                for (var change = 0; change < 3; ++change) {
                    var op = next(3)
                    if (op === 0 || world.length < 4) {
                        var at = 1 + next(world.length)
                        var u = fresh()
                        world.splice(at, 0, u)
                        dev.insertUnit(at, unitProps(u))
                    } else if (op === 1) {
                        var gone = 1 + next(world.length - 1)
                        world.splice(gone, 1)
                        dev.removeUnit(gone)
                    } else {
                        var u2 = fresh()
                        world.push(u2)
                        dev.insertUnit(world.length - 1, unitProps(u2))
                    }
                    TestHarness.flush()
                    wait(20)
                    var now = world.map(function (u) { return u.model })
                    var still = now.filter(function (m, i) {
                        return now.indexOf(m) === i && ["checked", "all"].indexOf(U.cardKind(m)) >= 0
                    })
                    var whyNow = why + " then " + JSON.stringify(now)
                    for (var h = 0; h < still.length; ++h) {
                        var c2 = null
                        tryVerify(function () {
                            c2 = groupCard(page, still[h])
                            return c2 !== null && c2.units.length === now.filter(function (m) { return m === still[h] }).length
                                   && c2.units.every(function (x) { return x !== null })
                        }, 2000, whyNow)
                        checkUpdate(dev, c2, world, whyNow + " " + still[h])
                    }
                }
                page.destroy()
                TestHarness.flush()
            }
        }

        // The user's unchecked unit stays unchecked when another unit joins
        // before it or leaves: its row moves, the choice goes with it.
        function test_unchecked_unit_stays_unchecked_as_rows_move() {
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            setCatalogue({ "jq97": [entry(1, "9.0", "release", "https://h/q.bin", "qq")] })
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477", slug: "jtk477" } })
            dev.addUnit(unitProps({ model: "JQ97", sn: "A", indexId: 0 }))
            dev.addUnit(unitProps({ model: "JGY47", sn: "G", indexId: 0 }))
            dev.addUnit(unitProps({ model: "JQ97", sn: "B", indexId: 0 }))
            var page = open(dev)
            var card = groupCard(page, "JQ97")
            mouseClick(findChild(findChild(card, "unitRow1"), "unitCheck"))
            compare(card.checks, [true, false])
            // The JQ97 card: rows 1 and 3, only the first checked.
            compare(card.destination, 0x04)
            dev.insertUnit(1, unitProps({ model: "JQ97", sn: "C", indexId: 0 }))
            TestHarness.flush()
            tryVerify(function () { return groupCard(page, "JQ97") === card && card.units.length === 3 })
            // C (row 1) joins checked; A moved to row 2; B (row 4) stays off.
            compare(card.checks, [true, true, false])
            compare(card.destination, 0x04 | 0x08)
            dev.removeUnit(2)
            TestHarness.flush()
            tryVerify(function () { return card.units.length === 2 })
            compare(card.checks, [true, false])
            compare(card.destination, 0x04)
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
            // As narrow as the window is at 1280 x 800 with the screen scale.
            root.width = 800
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
            // Whole inside the card, however many lines it takes.
            tryVerify(function () { return result.mapToItem(card, 0, result.height).y <= card.height }, 2000,
                      result.mapToItem(card, 0, result.height).y + " > " + card.height)
            verify(!result.truncated, result.text)
            TestHarness.facade.failureReasons = {}
            TestHarness.facade.notStarted = []
        }

        // The bar's figure is shown whenever one is known: while the data
        // moves, while it is checked, and at 0 % before the first report
        // of an upgrade the card started. Every unit of a cascade reads as
        // updating while one is flashed: a card whose upgrade was not
        // started shows no figure before its own report.
        function test_percentage_shown_whenever_known_data() {
            return [
                { tag: "flashing, first report not yet in", started: true, deviceState: 2, updateState: 0, progress: 0, text: "0 %" },
                { tag: "another unit flashed", started: false, deviceState: 2, updateState: 0, progress: 0, text: "" },
                { tag: "transferring", started: true, deviceState: 2, updateState: 1, progress: 37, text: "37 %" },
                { tag: "transferring, started elsewhere", started: false, deviceState: 2, updateState: 1, progress: 37, text: "37 %" },
                { tag: "one percent", started: true, deviceState: 2, updateState: 1, progress: 1, text: "1 %" },
                { tag: "verifying", started: true, deviceState: 2, updateState: 2, progress: 100, text: "100 %" },
                { tag: "idle", started: false, deviceState: 1, updateState: 0, progress: 0, text: "" },
                { tag: "succeeded", started: true, deviceState: 1, updateState: 3, progress: 0, text: "" }
            ]
        }
        function test_percentage_shown_whenever_known(d) {
            var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "SN1", config: { model: "QG47", slug: "qg47" } })
            setCatalogue({ "qg47": [entry(4, "1.0", "release", "https://h/x.bin", "aa")] })
            var page = open(dev)
            var card = cards(page)[0]
            if (d.started)
                mouseClick(findChild(card, "updateButton"))
            compare(upgrades(dev).length, d.started ? 1 : 0)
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

        // A hub's JQ37 group flashed: the group's rows show their figure
        // (from 0 % before the first report), the hub's own card none.
        function test_group_flash_figures_on_the_flashed_units() {
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            setCatalogue({ "jq37": [entry(1, "9.0", "release", "https://h/q.bin", "qq")],
                           "jtk477": [entry(2, "9.0", "release", "https://h/h.bin", "hh")] })
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477", slug: "jtk477" } })
            var units = []
            for (var i = 1; i <= 2; ++i)
                units.push(dev.addUnit({ productName: "JQ37", serialNumber: "Q" + i, config: { model: "JQ37", slug: "jq37" } }))
            var page = open(dev)
            var c = cards(page)
            compare(c.length, 2)
            var hubCard = c[0], group = c[1]
            mouseClick(findChild(group, "updateButton"))
            compare(upgrades(dev)[0].args[1], 0x04 | 0x08)
            // The back-end: every row of the cascade reads as updating (the
            // units' rows read again, as the list announces them).
            TestHarness.setDeviceState(dev, 2)
            for (var k = 0; k < units.length; ++k)
                units[k].state = 2
            dev.truncateUnits(3)
            TestHarness.flush()
            var rowPercent = function (i) { return findChild(findChild(group, "unitRow" + i), "percent") }
            tryCompare(rowPercent(0), "visible", true)
            compare(rowPercent(0).text, "0 %")
            compare(rowPercent(1).text, "0 %")
            verify(!findChild(hubCard, "percent").visible, "the hub is not flashed")
            // The units report: each row its figure; the hub's card still none.
            for (k = 0; k < units.length; ++k) {
                units[k].updateState = 1
                TestHarness.setUpdateProgress(units[k], 40 + k)
            }
            dev.truncateUnits(3)
            TestHarness.flush()
            tryCompare(rowPercent(1), "text", "41 %")
            compare(rowPercent(0).text, "40 %")
            verify(!findChild(hubCard, "percent").visible, "the hub is not flashed")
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

        // The cut upgrade on record: the card shows exactly what was cut
        // (its version, or its local file while it can be read), and
        // "Update" starts it again; where that is no longer there, the page
        // says what to do instead of "Update" and the card puts forward
        // what it would anyway.
        function test_cut_upgrade_shown_and_started_again_data() {
            var beta = { source: "https://h/b.bin", md5: "b1", version: "9.2.0-beta", local: false }
            return [
                { tag: "catalogue version offered", rec: beta, items: "both", value: 1,
                  says: "Start it again with \"Update\".", starts: ["https://h/b.bin", 2, "b1"] },
                { tag: "catalogue version withdrawn", rec: beta, items: "release", value: 2,
                  says: "Version 9.2.0-beta is no longer offered: choose another version to upgrade it.",
                  starts: ["https://h/a.bin", 2, "a1"] },
                { tag: "local file there", rec: { source: "LOCAL", md5: "", version: "", local: true, fileUsable: true },
                  items: "both", value: -1, says: "Start it again with \"Update\".", starts: ["LOCAL", 2] },
                { tag: "local file gone", rec: { source: "LOCAL", md5: "", version: "", local: true, fileUsable: false, fileMissing: true },
                  items: "both", value: 2, says: "can no longer be read: choose another file to upgrade it.",
                  starts: ["https://h/a.bin", 2, "a1"] }
            ]
        }
        function test_cut_upgrade_shown_and_started_again(d) {
            var path = TestHarness.tempPath + "/jq37-cut.bin"
            var rec = {}
            var r = Object.assign({ progress: 60, cause: "disconnected", dst: 2, ultra: false, unitMask: "" }, d.rec)
            if (r.source === "LOCAL")
                r.source = path
            rec["SN1"] = r
            TestHarness.facade.interruptedRecords = rec
            var release = entry(2, "9.1.0", "release", "https://h/a.bin", "a1")
            var items = d.items === "both" ? [release, entry(1, "9.2.0-beta", "beta", "https://h/b.bin", "b1")] : [release]
            setCatalogue({ "jq37": items })
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", currentVersion: "9.0.0",
                                              config: { model: "JQ37", slug: "jq37" } })
            var page = open(dev)
            var card = cards(page)[0]
            tryCompare(card.versions, "currentValue", d.value)
            var line = findChild(page, "interruptedLine")
            tryVerify(function () { return line.visible && line.text.indexOf("interrupted at 60 %") >= 0 }, 2000, line.text)
            verify(line.text.indexOf(d.says) >= 0, line.text)
            if (d.says.indexOf("Update") < 0)
                verify(line.text.indexOf("\"Update\"") < 0, line.text)
            if (d.value === -1)
                compare(card.descriptionText, path)
            mouseClick(findChild(card, "updateButton"))
            var starts = JSON.stringify(d.starts).replace("LOCAL", path)
            compare(JSON.stringify(upgrades(dev)[0].args.slice(0, d.starts.length)), starts)
            TestHarness.facade.interruptedRecords = {}
        }

        // A page opened while a restarted upgrade runs shows what it flashes:
        // its version and notes, never an empty box.
        function test_page_opened_while_a_restart_runs_shows_it() {
            setCatalogue({ "jq37": [entry(2, "9.1.0", "release", "https://h/a.bin", "a1"),
                                     entry(1, "9.2.0-beta", "beta", "https://h/b.bin", "b1")] })
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", currentVersion: "9.0.0",
                                              config: { model: "JQ37", slug: "jq37" } })
            TestHarness.facade.runningUpgrades = { "SN1": { source: "https://h/b.bin", dst: 2 } }
            TestHarness.setDeviceState(dev, 3)
            var page = open(dev)
            var card = cards(page)[0]
            compare(card.versions.count, 3)
            compare(card.versions.currentValue, 1)
            compare(card.descriptionText, "notes 9.2.0-beta")
            compare(findChild(card, "description").note, "notes 9.2.0-beta")
            TestHarness.setDeviceState(dev, 2)
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            compare(card.versions.currentValue, 1)
            TestHarness.facade.runningUpgrades = {}
            TestHarness.setDeviceState(dev, 1)
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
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
        // it comes, is shown as the start's own (in the message dialog);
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
                compare(findChild(page.messageDialog.contentItem, "messageDialogText").text, page.message)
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
            page.localFileChosen(card.localKeys, path)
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
            // Ended: the news is taken in, and the user's file stays chosen.
            TestHarness.setDeviceState(dev, 1)
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            tryCompare(card.versions, "count", 2)
            compare(card.versions.currentIndex, 0, "still the local file")
            compare(card.descriptionText, path)
        }

        // A model with no picture installed: the cards show our symbol and
        // the log says nothing of the picture; an installed one is shown.
        function test_missing_picture_is_not_asked_for_data() {
            return [
                { tag: "absent", image: "file:" + "/nowhere/resource/JQ67/X3.png", shown: false },
                { tag: "absent, plain path", image: "/nowhere/resource/JQ67/X3.png", shown: false },
                { tag: "installed", image: "qrc:/image/logo.png", shown: true }
            ]
        }
        function test_missing_picture_is_not_asked_for(d) {
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            var dev = TestHarness.addDevice({ productName: "JQ67", serialNumber: "U0", imagePath: d.image,
                                              config: { model: "JQ67", slug: "jq67" } })
            dev.addUnit({ productName: "JQ67", serialNumber: "U1", imagePath: d.image, config: { model: "JQ67", slug: "jq67" } })
            var page = open(dev)
            var card = cards(page)[0]
            var picture = findChild(card, "devicePicture")
            verify(picture)
            if (d.shown)
                tryCompare(picture, "status", Image.Ready)
            else
                compare(String(picture.source), "")
            compare(findChild(card, "pictureStandIn").visible, !d.shown)
            var said = TestHarness.capturedLog().filter(function (l) { return l.indexOf("Cannot open") >= 0 })
            compare(said, [])
        }

        // A long path chosen: one line whose end (the file's name) stays in
        // view, inside the card; hovering it shows the whole path. A
        // group's long release notes open on hover as a single card's do.
        function test_long_path_and_notes_readable_data() {
            return [ { tag: "single card", model: "JQ37", units: 1 }, { tag: "group card", model: "JQ67", units: 3 } ]
        }
        function test_long_path_and_notes_readable(d) {
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            var slug = d.model.toLowerCase()
            var notes = []
            for (var n = 0; n < 40; ++n)
                notes.push("- Change " + n + ": the unit keeps its settings across a restart")
            var item = entry(5, "9.0", "release", "https://h/x.bin", "x5")
            item.attributes.descriptions[0].content = notes.join("\n")
            var map = {}
            map[slug] = [item]
            setCatalogue(map)
            var dev = TestHarness.addDevice({ productName: d.model, serialNumber: "U0", config: { model: d.model, slug: slug } })
            for (var u = 1; u < d.units; ++u)
                dev.addUnit({ productName: d.model, serialNumber: "U" + u, config: { model: d.model, slug: slug } })
            var page = open(dev)
            var card = cards(page)[0]
            var description = findChild(card, "description")
            // The notes: cut at the card, whole on hover.
            compare(card.versions.currentIndex, 1)
            verify(description.contentHeight > description.height, "the notes are longer than the card shows")
            // Drawn as Markdown (a list), not as the raw text: a plain text
            // of the same words stands otherwise.
            compare(description.textFormat, Text.MarkdownText)
            var plain = Qt.createQmlObject("import QtQuick 2.15; Text { wrapMode: Text.Wrap; font.pixelSize: 12 }", card)
            plain.width = description.width
            plain.text = description.text
            verify(description.contentHeight !== plain.contentHeight, "drawn as the raw text")
            plain.destroy()
            mouseMove(description, description.width / 2, 10)
            var popup = description.popup
            tryCompare(popup, "opened", true)
            verify(popup.contentItem.children.length > 0)
            var whole = findChild(popup.contentItem, "descriptionPopupText")
            verify(whole.text.indexOf("Change 39") >= 0)
            mouseMove(card, 10, 10)
            tryCompare(popup, "visible", false)
            // A local file deep in folders.
            var deep = TestHarness.tempPath + "/" + ["firmware", "releases", "2024", "spring", "approved", "for", "the", "rooms"].join("/")
            var path = deep + "/" + slug + "_firmware_9.0.0_build_20240501_release.bin"
            page.localFileChosen(card.localKeys, path)
            compare(card.versions.currentIndex, 0)
            compare(description.text, path)
            compare(description.lineCount, 1)
            verify(description.truncated, "the path is longer than the card")
            compare(description.elide, Text.ElideLeft)
            // Inside the card.
            var bottom = description.mapToItem(card, 0, description.contentHeight).y
            verify(bottom <= card.height, bottom + " > " + card.height)
            mouseMove(description, description.width / 2, 5)
            tryCompare(popup, "opened", true)
            compare(whole.text, path)
            mouseMove(card, 10, 10)
            tryCompare(popup, "visible", false)
        }

        // A version row the user chose stays chosen when the catalogue is
        // announced again (the page opening, another device's answer), and
        // "Update" flashes that version; gone from the catalogue, the card
        // says so and starts nothing until the user chooses again.
        function test_chosen_version_survives_a_refill() {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1", currentVersion: "1.0.0",
                                              config: { model: "JQ37", slug: "jq37" } })
            var items = [entry(1, "9.2.0-beta", "beta", "https://h/b.bin", "b1"), entry(2, "9.1.0", "release", "https://h/a.bin", "a1")]
            setCatalogue({ "jq37": items })
            var page = open(dev)
            var card = cards(page)[0]
            compare(card.versions.currentValue, 1)
            // The user picks the release with the mouse.
            mouseClick(card.versions)
            tryCompare(card.versions.popup, "opened", true)
            mouseClick(card.versions.popup.contentItem.itemAtIndex(2))
            tryCompare(card.versions, "currentValue", 2)
            FirmwareCatalogue.setItems("jq37", items.concat([entry(3, "9.3.0-alpha", "alpha", "https://h/c.bin", "c1")]))
            TestHarness.flush()
            compare(card.versions.count, 4)
            compare(card.versions.currentText, "9.1.0")
            mouseClick(findChild(card, "updateButton"))
            compare(JSON.stringify(upgrades(dev)[0].args), JSON.stringify(["https://h/a.bin", 2, "a1"]))
            // The release withdrawn: the card says so and puts the beta
            // in its place only when the user chooses it.
            FirmwareCatalogue.setItems("jq37", [items[0]])
            TestHarness.flush()
            compare(card.versions.currentIndex, -1)
            verify(String(card.versions.displayText).indexOf("9.1.0") >= 0, card.versions.displayText)
            tryCompare(findChild(card, "updateButton"), "tempEnabled", true)
            mouseClick(findChild(card, "updateButton"))
            compare(upgrades(dev).length, 1, "nothing started")
            verify(page.message.indexOf("9.1.0") >= 0, page.message)
            page.messageDialog.close()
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
