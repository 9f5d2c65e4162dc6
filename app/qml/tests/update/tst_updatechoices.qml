import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"
import "qrc:/qml/update/update.js" as U

// What the user chose on the Device Update cards stays with the unit it
// was chosen for (by serial number) while units join, leave, swap rows or
// are replaced, on both lists; "Update" then starts what the user chose.
Item {
    id: root
    width: 1100
    height: 900

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Component { id: pageComponent; UpdateList { anchors.fill: parent } }

    TestCase {
        name: "updatechoices"
        when: windowShown

        function entry(id, version, state, url, md5) {
            return { id: id, attributes: { version: version, state: state,
                     descriptions: [{ locale: "en-us", content: "notes " + version }],
                     otaFiles: [{ file: { data: { attributes: { url: url, provider_metadata: { md5: md5 } } } } }] } }
        }
        function upgrades(dev) {
            return dev.calls.filter(function (c) { return c.name === "startUpgrade" || c.name === "startUpgradeUltra" })
        }
        function lcg(seed) {
            var st = seed
            return function (n) { st = (st * 1103515245 + 12345) % 2147483648; return Math.floor(st / 65536) % n }
        }

        // Every slug offers a beta (put forward, as the newest) and an
        // older release: a card that lost the user's choice of the release
        // shows, and starts, the beta.
        function catalogue(models) {
            FirmwareCatalogue.clear()
            for (var i = 0; i < models.length; ++i) {
                var slug = models[i].toLowerCase()
                FirmwareCatalogue.setItems(slug, [entry(100 + 2 * i, "9.2.0-beta", "beta", "https://h/" + slug + "-beta.bin", "b" + slug),
                                                  entry(101 + 2 * i, "9.1.0", "release", "https://h/" + slug + ".bin", "r" + slug)])
            }
        }
        function releaseUrl(model) { return "https://h/" + model.toLowerCase() + ".bin" }
        function unitProps(u) {
            var slug = u.model.toLowerCase()
            return { productName: u.model, serialNumber: u.sn, currentVersion: "1.0.0", indexId: -1,
                     config: { model: u.model, slug: slug, update_file_path: slug } }
        }

        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            FirmwareCatalogue.clear()
            Global.leftShowIndex = -1
            TestHarness.startLogCapture()
        }
        function cleanup() {
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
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
                var c = it && it.item !== undefined ? it.item : it
                if (c)
                    out.push(c)
            }
            return out
        }
        // The serial numbers a card is for.
        function serialsOf(card) {
            if (card.units !== undefined)
                return card.units.map(function (u) { return u ? u.serial_number : "" })
            return card.unit ? [card.unit.serial_number] : []
        }
        function cardOf(page, sn) {
            var c = cards(page)
            for (var i = 0; i < c.length; ++i)
                if (serialsOf(c[i]).indexOf(sn) >= 0)
                    return c[i]
            return null
        }
        function rowOf(world, sn) {
            for (var r = 0; r < world.length; ++r)
                if (world[r].sn === sn)
                    return r
            return -1
        }
        // Every unit of the world on exactly the cards it should be on.
        function settled(page, world) {
            var c = cards(page)
            var listed = []
            for (var i = 0; i < c.length; ++i) {
                var s = serialsOf(c[i])
                if (s.indexOf("") >= 0)
                    return false
                listed = listed.concat(s)
            }
            listed.sort()
            var want = world.map(function (u) { return u.sn })
            if (!page.cascade)
                want.sort()
            else
                want = want.filter(function (sn, r) { return U.cardKind(world[r].model) !== "" }).sort()
            return JSON.stringify(listed) === JSON.stringify(want)
        }
        // The list laid out (cards that came or went moved the others) and
        // scrolled so that the item is in view, as a user sees it.
        function reveal(page, item) {
            var list = page.list
            var column = item
            while (column.parent && column.parent !== list.contentItem)
                column = column.parent
            waitForItemPolished(column)
            var y = item.mapToItem(list.contentItem, 0, 0).y
            list.contentY = Math.max(0, Math.min(y - 8, list.contentHeight - list.height))
        }
        function clickUpdate(page, dev, card, why) {
            var before = upgrades(dev).length
            var button = findChild(card, "updateButton")
            tryCompare(button, "tempEnabled", true)
            reveal(page, card)
            mouseClick(button)
            var u = upgrades(dev)
            compare(u.length, before + 1, why + ": one upgrade started")
            return u[u.length - 1]
        }

        // What a choice is kept under: a single card's unit, a group's model.
        function choiceKey(card) {
            return card.units !== undefined ? "group:" + card.cardModel : serialsOf(card)[0]
        }
        // The user's choice on a card (u its first unit): the older release
        // or a local file of its model.
        function choose(page, card, u, kind, choices) {
            if (kind === "release") {
                var box = card.versions
                var i = box.indexOfValue(box.rows[2].value)
                verify(i === 2, "the release is offered")
                reveal(page, card)
                mouseClick(box)
                tryCompare(box.popup, "opened", true)
                mouseClick(box.popup.contentItem.itemAtIndex(2))
                tryCompare(box, "currentIndex", 2)
                tryCompare(box.popup, "visible", false)
            } else {
                var path = TestHarness.tempPath + "/" + u.model.toLowerCase() + "-" + u.sn + ".bin"
                // As the file dialog hands the file to the page.
                compare(page.acceptLocalFile("file://" + path, card.localDst, u.model.toLowerCase()), path)
                compare(card.versions.currentIndex, 0)
                compare(card.localPath, path)
            }
            choices[choiceKey(card)] = { kind: kind, path: path }
        }

        // What "Update" of the card must start, from the user's choices and
        // the rows the units are at now.
        function expected(card, world, choices, unchecked) {
            var sns = serialsOf(card)
            var lead = sns[0]
            var c = choices[choiceKey(card)]
            var rows = []
            for (var i = 0; i < sns.length; ++i)
                if (card.units === undefined || !unchecked[sns[i]])
                    rows.push(rowOf(world, sns[i]))
            var model = world[rowOf(world, lead)].model
            var dst = 0
            if (card.units === undefined && model === "JGY47")
                dst = 0x400
            else
                for (var k = 0; k < rows.length; ++k)
                    dst |= 0x02 << rows[k]
            return c.kind === "release" ? [releaseUrl(model), dst, "r" + model.toLowerCase()] : [c.path, dst, ""]
        }

        // Arrangements of both lists: a hub whose units are single cards
        // and groups, and a device with one card per unit. A generator
        // makes the choices and the changes of the chain.
        function test_choices_follow_their_units_data() {
            return [
                { tag: "one card per unit", head: "QG47", cascade: false,
                  models: ["QG47", "ZQ67", "JQ37", "JGY47", "QG87R"], seed: 11 },
                { tag: "one card per unit, like units", head: "QG47", cascade: false,
                  models: ["ZQ67", "ZQ67", "JGY47"], seed: 12 },
                { tag: "group list", head: "JTK477", cascade: true,
                  models: ["JGY47", "QG87R", "JTK477S", "JQ97", "JQ67S", "JQ64T"], seed: 21 },
                { tag: "group list, single cards only", head: "JTK477", cascade: true,
                  models: ["JGY47", "QG87R", "JGY47"], seed: 22 },
            ]
        }
        function test_choices_follow_their_units(d) {
            var next = lcg(d.seed)
            catalogue(d.models.concat([d.head]))
            for (var round = 0; round < 4; ++round) {
                Global.leftShowIndex = -1
                TestHarness.clearDevices()
                var serial = 0
                var fresh = function () { return { model: d.models[next(d.models.length)], sn: "R" + round + "U" + (++serial) } }
                var world = [{ model: d.head, sn: "HEAD" + round }]
                var count = 3 + next(4)
                for (var k = 0; k < count; ++k)
                    world.push(fresh())
                var dev = TestHarness.addDevice({ productName: d.head, serialNumber: world[0].sn, currentVersion: "1.0.0",
                                                  config: { model: d.head, slug: d.head.toLowerCase(),
                                                            update_file_path: d.head.toLowerCase() } })
                for (var w = 1; w < world.length; ++w)
                    dev.addUnit(unitProps(world[w]))
                var page = open(dev)
                compare(page.cascade, d.cascade)
                var why = d.tag + " round " + round
                tryVerify(function () { return settled(page, world) }, 2000, why + ": every unit has its card")
                // The user's choices: on every card, the release or a local file;
                // on group cards some units unchecked.
                var choices = {}
                var unchecked = {}
                var c = cards(page)
                for (var i = 0; i < c.length; ++i) {
                    var sns = serialsOf(c[i])
                    var u = world[rowOf(world, sns[0])]
                    choose(page, c[i], u, next(2) === 0 ? "release" : "local", choices)
                    if (c[i].units !== undefined && c[i].selectable) {
                        for (var t = 1; t < sns.length; ++t) {
                            if (next(2) === 0)
                                continue
                            mouseClick(findChild(findChild(c[i], "unitRow" + t), "unitCheck"))
                            unchecked[sns[t]] = true
                        }
                    }
                }
                // The chain changes under the open page.
                for (var change = 0; change < 5; ++change) {
                    var op = next(4)
                    var what
                    if (op === 0 || world.length < 3) {
                        var at = 1 + next(world.length)
                        var joined = fresh()
                        world.splice(at, 0, joined)
                        dev.insertUnit(at, unitProps(joined))
                        what = "joins " + joined.sn + " at " + at
                    } else if (op === 1) {
                        var gone = 1 + next(world.length - 1)
                        what = "leaves " + world[gone].sn
                        world.splice(gone, 1)
                        dev.removeUnit(gone)
                    } else if (op === 2) {
                        var from = 1 + next(world.length - 1), to = 1 + next(world.length - 1)
                        var moved = world.splice(from, 1)[0]
                        world.splice(to, 0, moved)
                        dev.moveUnit(from, to)
                        what = "moves " + moved.sn + " " + from + " to " + to
                    } else {
                        var r = 1 + next(world.length - 1)
                        var other = fresh()
                        what = "replaces " + world[r].sn + " by " + other.sn
                        world[r] = other
                        dev.removeUnit(r)
                        dev.insertUnit(r, unitProps(other))
                    }
                    TestHarness.flush()
                    var whyNow = why + ", then " + what + " " + JSON.stringify(world.map(function (x) { return x.model }))
                    tryVerify(function () { return settled(page, world) }, 2000, whyNow + ": every unit has its card")
                    // A group whose every unit left is gone with its choice.
                    for (var key in choices)
                        if (key.indexOf("group:") === 0 && !world.some(function (x) { return "group:" + x.model === key }))
                            delete choices[key]
                    // Each card: the choice of its unit; "Update" starts it (on
                    // one card after each change, on every card after the last:
                    // a button holds off a while after a click).
                    c = cards(page)
                    var clicked = change === 4 ? -1 : next(c.length)
                    for (var j = 0; j < c.length; ++j) {
                        var lead = serialsOf(c[j])[0]
                        var ch = choices[choiceKey(c[j])]
                        if (!ch)
                            continue   // a card made for a unit that joined
                        var box = c[j].versions
                        if (ch.kind === "release") {
                            compare(box.currentText, "9.1.0", whyNow + ": " + lead + " keeps the release")
                        } else {
                            compare(box.currentIndex, 0, whyNow + ": " + lead + " keeps its local file")
                            compare(c[j].localPath, ch.path, whyNow)
                        }
                        if (c[j].units !== undefined) {
                            var s2 = serialsOf(c[j])
                            for (var q = 0; q < s2.length; ++q)
                                compare(c[j].checks[q], !(c[j].selectable && unchecked[s2[q]] === true),
                                        whyNow + ": " + s2[q] + " keeps its check")
                        }
                        if (clicked >= 0 && j !== clicked)
                            continue
                        var sent = clickUpdate(page, dev, c[j], whyNow + " " + lead)
                        compare(JSON.stringify(sent.args), JSON.stringify(expected(c[j], world, choices, unchecked)),
                                whyNow + ": " + lead + " starts what the user chose")
                    }
                }
                page.destroy()
                TestHarness.flush()
            }
        }

        // --- Units told apart by the list model's unit key ---

        // The units a card is for now, as world entries (null: not listed).
        function unitsOfCard(card, world) {
            var rows = card.units !== undefined ? card.unitRows : [card.row]
            return rows.map(function (r) { return r >= 0 && r < world.length ? world[r] : null })
        }
        function cardsReady(page, world) {
            if (page.rowKeys().length !== world.length)
                return false
            var c = cards(page)
            for (var i = 0; i < c.length; ++i) {
                if (c[i].units !== undefined ? (c[i].units.length === 0 || c[i].units.indexOf(null) >= 0) : !c[i].unit)
                    return false
            }
            return c.length > 0
        }
        // No report can tell apart two units of one serial and model.
        function sameUnit(a, b) {
            return a === b || (a && b && a.sn === b.sn && a.model === b.model)
        }

        // A local file is chosen for a card's units while the chain changes
        // under the open dialog (units swap, move, leave, join or are
        // replaced; serials shared or missing): the file is kept only for
        // the units it was chosen for, and "Update" on every card reaches
        // no other unit; a file nobody keeps is said to be not kept.
        function test_file_chosen_while_the_chain_changes_data() {
            return [
                { tag: "one card per unit", head: "QG47", cascade: false, models: ["JQ37", "JQ97", "QG87R"], seed: 31 },
                { tag: "group list", head: "JTK477", cascade: true, models: ["JQ37", "JQ97", "QG87R", "JGY47"], seed: 32 },
            ]
        }
        function test_file_chosen_while_the_chain_changes(d) {
            var next = lcg(d.seed)
            catalogue(d.models.concat([d.head]))
            var kept = 0, refused = 0
            for (var round = 0; round < 12; ++round) {
                Global.leftShowIndex = -1
                TestHarness.clearDevices()
                var serial = 0
                var world = [{ model: d.head, sn: "HEAD" + round }]
                var fresh = function () {
                    var m = d.models[next(d.models.length)]
                    var pick = next(6)
                    // Now and then no serial, or one another unit reports.
                    var sn = pick === 0 ? "" : pick === 1 && world.length > 1 ? world[1 + next(world.length - 1)].sn
                                                                              : "R" + round + "U" + (++serial)
                    if (pick === 1 && world.length > 1)
                        m = world[1 + next(world.length - 1)].model
                    return { model: m, sn: sn }
                }
                var count = 3 + next(3)
                for (var k = 0; k < count; ++k)
                    world.push(fresh())
                var dev = TestHarness.addDevice({ productName: d.head, serialNumber: world[0].sn, currentVersion: "1.0.0",
                                                  config: { model: d.head, slug: d.head.toLowerCase(),
                                                            update_file_path: d.head.toLowerCase() } })
                for (var w = 1; w < world.length; ++w)
                    dev.addUnit(unitProps(world[w]))
                var page = open(dev)
                var why = d.tag + " round " + round + " " + JSON.stringify(world)
                tryVerify(function () { return cardsReady(page, world) }, 3000, why + ": cards")
                // A card of a unit (not the head's) asks for a file.
                var c = cards(page).filter(function (x) {
                    var us = unitsOfCard(x, world)
                    return us[0] !== world[0] && x.versions.visible !== false
                })
                if (c.length === 0) {
                    page.destroy()
                    continue
                }
                var card = c[next(c.length)]
                var target = unitsOfCard(card, world)
                var model = target[0].model
                card.versions.activated(0)
                tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, why + ": dialog")
                // The chain changes while the dialog is open.
                var op = next(5)
                var what = ""
                if (op === 4 && world.length > 2) {
                    // Two units trade rows, their unit objects rewritten in place.
                    var p1 = 1 + next(world.length - 1), p2 = 1 + next(world.length - 1)
                    var t = world[p1]; world[p1] = world[p2]; world[p2] = t
                    dev.reportUnits(world.slice(1).map(unitProps))
                    what = "rewritten in place, " + p1 + " and " + p2 + " trading rows"
                } else if (op === 0 && world.length > 2) {
                    var a = 1 + next(world.length - 1), b = 1 + next(world.length - 1)
                    var moved = world.splice(a, 1)[0]
                    world.splice(b, 0, moved)
                    dev.moveUnit(a, b)
                    what = "moves " + a + " to " + b
                } else if (op === 1 && world.length > 2) {
                    var gone = 1 + next(world.length - 1)
                    world.splice(gone, 1)
                    dev.removeUnit(gone)
                    what = "leaves " + gone
                } else if (op === 2) {
                    var at = 1 + next(world.length)
                    var joined = fresh()
                    world.splice(at, 0, joined)
                    dev.insertUnit(at, unitProps(joined))
                    what = "joins at " + at
                } else {
                    var r = 1 + next(world.length - 1)
                    var other = fresh()
                    world[r] = other
                    dev.removeUnit(r)
                    dev.insertUnit(r, unitProps(other))
                    what = "replaced at " + r
                }
                TestHarness.flush()
                why += ", then " + what + " " + JSON.stringify(world)
                tryVerify(function () { return cardsReady(page, world) }, 3000, why + ": cards again")
                var path = TestHarness.tempPath + "/" + model.toLowerCase() + "-r" + round + ".bin"
                verify(TestHarness.writeFile(path, "firmware"))
                page.message = ""
                compare(TestHarness.pickFile(path), "Select Local Upgrade File")
                TestHarness.flush()
                // "Update" on every card that shows the file.
                var holders = cards(page).filter(function (x) { return x.localPath === path && x.versions.currentIndex === 0 })
                if (holders.length === 0) {
                    ++refused
                    verify(page.message !== "" && page.messageIsFailure, why + ": the file not kept is said")
                } else {
                    ++kept
                }
                for (var h = 0; h < holders.length; ++h) {
                    var before = upgrades(dev).length
                    holders[h].update()
                    var u = upgrades(dev)
                    if (u.length === before)
                        continue
                    var sent = u[u.length - 1].args
                    verify(sent[0] === path, why)
                    for (var bit = 1; bit < world.length; ++bit) {
                        if ((sent[1] & (0x02 << bit)) === 0)
                            continue
                        var reached = world[bit]
                        if (holders[h].units !== undefined)
                            compare(reached.model, model, why + ": the " + model + " file reaches a " + reached.model)
                        else
                            verify(sameUnit(reached, target[0]),
                                   why + ": the file for " + JSON.stringify(target[0]) + " reaches " + JSON.stringify(reached))
                    }
                }
                page.destroy()
                TestHarness.flush()
            }
            verify(kept > 0, "some files kept")
        }

        // The upgrade running when the page looks is pinned to its units: a
        // unit joining before them never takes its file.
        function test_running_file_stays_with_its_unit_data() {
            return [ { tag: "one card per unit", head: "QG47" }, { tag: "group list", head: "JTK477" } ]
        }
        function test_running_file_stays_with_its_unit(d) {
            var path = TestHarness.tempPath + "/jq37-running.bin"
            catalogue(["JQ37", "QG87R", d.head])
            var dev = TestHarness.addDevice({ productName: d.head, serialNumber: "HEAD", currentVersion: "1.0.0",
                                              config: { model: d.head, slug: d.head.toLowerCase() } })
            dev.addUnit(unitProps({ model: "JQ37", sn: "J1" }))
            var world = [{ model: d.head, sn: "HEAD" }, { model: "JQ37", sn: "J1" }]
            TestHarness.facade.runningUpgrades = { "HEAD": { source: path, dst: 0x04 } }
            var page = open(dev)
            tryVerify(function () { return cardsReady(page, world) }, 3000)
            tryVerify(function () { return cards(page).some(function (c) { return c.localPath === path }) }, 3000,
                      "the JQ37 card shows the running file")
            dev.insertUnit(1, unitProps({ model: "QG87R", sn: "Q1" }))
            world.splice(1, 0, { model: "QG87R", sn: "Q1" })
            TestHarness.flush()
            tryVerify(function () { return cardsReady(page, world) }, 3000)
            page.readFailureReason()
            TestHarness.flush()
            var c = cards(page)
            for (var i = 0; i < c.length; ++i) {
                var us = unitsOfCard(c[i], world)
                if (c[i].localPath === path)
                    verify(us.every(function (u) { return u.model === "JQ37" }),
                           "the running JQ37 file is shown on " + JSON.stringify(us))
            }
            TestHarness.facade.runningUpgrades = {}
        }

        // A cut upgrade of one of two like units, on record, its unit back in
        // another row: the group card ticks that unit only, so "Update"
        // starts it again for it and not for the unit the user left out;
        // the user's ticks after that stay theirs.
        function test_cut_units_are_the_ones_ticked_data() {
            return [ { tag: "the cut unit first", cutSn: "J1" }, { tag: "the cut unit second", cutSn: "J2" } ]
        }
        function test_cut_units_are_the_ones_ticked(d) {
            catalogue(["JTK477", "JQ37"])
            var world = [{ model: "JTK477", sn: "HEAD" }, { model: "JQ37", sn: "J2" }, { model: "JQ37", sn: "J1" }]
            var row = rowOf(world, d.cutSn)
            var rec = {}
            rec["HEAD"] = { progress: 50, cause: "disconnected", source: releaseUrl("JQ37"), md5: "rjq37",
                            version: "9.1.0", local: false, dst: 0x02 << row, ultra: false, unitMask: "" }
            TestHarness.facade.interruptedRecords = rec
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HEAD", currentVersion: "1.0.0",
                                              config: { model: "JTK477", slug: "jtk477" } })
            dev.addUnit(unitProps(world[1]))
            dev.addUnit(unitProps(world[2]))
            var page = open(dev)
            tryVerify(function () { return cardsReady(page, world) }, 3000)
            var card = cardOf(page, d.cutSn)
            verify(card && card.units !== undefined, "a group card")
            var sns = serialsOf(card)
            tryVerify(function () {
                return JSON.stringify(card.checks) === JSON.stringify(sns.map(function (sn) { return sn === d.cutSn }))
            }, 3000, JSON.stringify(card.checks))
            tryCompare(card.versions, "currentValue", 101 + 2)
            var started = clickUpdate(page, dev, card, "the cut unit")
            compare(started.args[1], 0x02 << row)
            // Read again (a report, a refill): the user's own ticks stay.
            card.setAll(true)
            page.readFailureReason()
            TestHarness.flush()
            compare(card.checks, [true, true])
        }

        // A release the user chose that a catalogue refill withdraws: the
        // card says so and puts no other version in its place; "Update"
        // starts nothing until the user chooses again.
        function test_withdrawn_release_is_said() {
            catalogue(["QG87R", "QG47"])
            var dev = TestHarness.addDevice({ productName: "QG47", serialNumber: "HEAD", currentVersion: "1.0.0",
                                              config: { model: "QG47", slug: "qg47" } })
            dev.addUnit(unitProps({ model: "QG87R", sn: "Q1" }))
            var page = open(dev)
            tryVerify(function () { return cardsReady(page, [{}, {}]) }, 3000)
            var card = cards(page).filter(function (c) { return c.unit && c.unit.device_model === "QG87R" })[0]
            var box = card.versions
            box.currentIndex = 2
            box.activated(2)
            compare(box.currentText, "9.1.0")
            // The refill drops the release (only the beta stays).
            var slug = "qg87r"
            var beta = FirmwareCatalogue.items(slug).filter(function (it) { return it.attributes.version !== "9.1.0" })
            FirmwareCatalogue.setItems(slug, beta)
            TestHarness.flush()
            tryCompare(box, "currentIndex", -1)
            verify(String(box.displayText).indexOf("9.1.0") >= 0, box.displayText)
            var before = upgrades(dev).length
            verify(!card.update())
            compare(upgrades(dev).length, before, "nothing started")
            verify(page.message.indexOf("9.1.0") >= 0, page.message)
            // Chosen again: it starts.
            box.currentIndex = 1
            box.activated(1)
            verify(card.update())
            compare(upgrades(dev).length, before + 1)
        }
    }
}
