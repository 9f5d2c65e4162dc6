import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/audio"
import "qrc:/qml/audio/settings"
import "qrc:/qml/tea"
import "qrc:/qml/shared/destination.js" as Dst

// Generated re-reports of a device's chain, as a processor sends them after
// re-cabling: units swapped, moved, replaced, renumbered, joining, leaving,
// or nothing changed, often with the count the same. The device rewrites
// its unit objects in place (FakeDevice.reportUnits). Every page that holds
// units follows them: each write reaches the unit the user chose, by serial
// number, and what the user chose or typed survives; a chosen unit that
// left is let go and the page says so.
Item {
    id: root
    width: 1280
    height: 900

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Loader { id: loader; anchors.fill: parent }
    Component { id: presetComponent; PresetLink {} }

    TestCase {
        name: "chainreports"
        when: windowShown

        // ---- the generator -------------------------------------------------
        property int seed: 1
        function random(n) {
            // A small linear congruential generator: the same runs every time.
            seed = (seed * 1103515245 + 12345) % 2147483648
            return Math.floor(seed / 2147483648 * n)
        }
        function copy(chain) {
            return chain.map(function (u) { return Object.assign({}, u, { config: Object.assign({}, u.config) }) })
        }
        function inChain(chain, sn) {
            for (var i = 0; i < chain.length; ++i) if (chain[i].serialNumber === sn) return i
            return -1
        }
        // The next report: { chain, kind }. `keep` (a serial number) may not
        // leave in the first `settle` steps, so every kind is met with the
        // chosen unit present too.
        function nextReport(chain, pool, step) {
            var c = copy(chain)
            var n = c.length
            var op = random(7)
            var kind = "same"
            var outside = pool.filter(function (u) { return inChain(c, u.serialNumber) < 0 })
            if (op === 0 && n >= 2) {
                var a = random(n), b = (a + 1 + random(n - 1)) % n
                var t = c[a]; c[a] = c[b]; c[b] = t
                kind = "swap"
            } else if (op === 1 && n >= 2) {
                var u = c.splice(random(n), 1)[0]
                c.splice(random(n), 0, u)
                kind = "move"
            } else if (op === 2 && n >= 1 && outside.length > 0) {
                c[random(n)] = copy([outside[random(outside.length)]])[0]
                kind = "replace"
            } else if (op === 3 && outside.length > 0) {
                c.splice(random(n + 1), 0, copy([outside[random(outside.length)]])[0])
                kind = "join"
            } else if (op === 4 && n >= 2) {
                c.splice(random(n), 1)
                kind = "leave"
            } else if (op === 5 && n >= 1) {
                var r = random(n)
                if (c[r].config.model === "JT47P" || c[r].config.model === "JQ84S") {
                    c[r].indexId = random(16)
                    kind = "renumber"
                }
            }
            return { chain: c, kind: kind }
        }
        function report(dev, chain) {
            dev.reportUnits(copy(chain))
            TestHarness.flush()
        }
        // The calls the device took since `mark`.
        function callsSince(dev, mark, name) {
            return dev.calls.slice(mark).filter(function (c) { return c.name === name })
        }

        function cleanup() {
            loader.source = ""
            TestHarness.flush()
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
        }

        // ---- processor page ------------------------------------------------
        readonly property var processorPool: [
            { productName: "JQ37", serialNumber: "A1", indexId: -1, config: { model: "JQ37" } },
            { productName: "JQ37", serialNumber: "A2", indexId: -1, config: { model: "JQ37" } },
            { productName: "JQ97", serialNumber: "B1", indexId: -1, config: { model: "JQ97" } },
            { productName: "JQ97", serialNumber: "B2", indexId: -1, config: { model: "JQ97" } },
            { productName: "JT47P", serialNumber: "P1", indexId: 3, config: { model: "JT47P" } },
            { productName: "JT47P", serialNumber: "P2", indexId: 7, config: { model: "JT47P" } },
            { productName: "JGY47", serialNumber: "G1", indexId: -1, config: { model: "JGY47" } } ]

        function openProcessor(chain) {
            TestHarness.clearDevices()
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            dev.reportUnits(copy(chain))
            Global.leftShowIndex = 0
            TestHarness.flush()
            loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            // The beam files of every coverage are installed.
            var rel = "chain-install"
            verify(TestHarness.makeDir(rel + "/fbf"))
            var dir = TestHarness.tempPath + "/" + rel
            ;[0, 1, 2, 3, 30, 31, 45, 46, 60, 61, 75, 90].forEach(function (v) {
                verify(VyrnosApp.outputConfig("beam", dir + "/fbf/fbf_params_" + v + ".bin"))
            })
            loader.item.dataDir = dir
            loader.item.readInstalledData()
            return dev
        }
        // The user chooses an array microphone on its tab and changes its beams.
        function chooseArrayUnit(page, chain) {
            for (var i = 0; i < chain.length; ++i) {
                var m = chain[i].config.model
                if (m === "JQ37" || m === "JQ97") {
                    page.chooseUnit(i + 1)
                    TestHarness.flush()
                    compare(page.tab, 2)
                    page.fbfValue = m === "JQ37" ? 31 : 2
                    page.arrayPanel.beamView.states = [1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0]
                    return chain[i].serialNumber
                }
            }
            return ""
        }

        // The JTK477's device page: after every report the chosen array
        // microphone is found at its new row, its tab is named by it, Save
        // and Set address its row and carry the user's beams and coverage;
        // each ceiling unit's tile writes to its own sub-index as reported.
        function test_processor_page_follows_its_units() {
            seed = 5180
            var chain = copy([processorPool[0], processorPool[2], processorPool[4], processorPool[6]])
            var dev = openProcessor(chain)
            var page = loader.item
            var chosen = chooseArrayUnit(page, chain)
            compare(chosen, "A1")
            page.tab = 3        // the ceiling tiles are built, then kept
            page.tab = 2
            var kinds = {}
            for (var step = 0; step < 120; ++step) {
                var next = nextReport(chain, processorPool, step)
                chain = next.chain
                kinds[next.kind] = true
                report(dev, chain)
                var at = inChain(chain, chosen)
                var tag = "step " + step + " (" + next.kind + "): "
                if (at < 0) {
                    // Gone: nothing is meant for the unit now in its row.
                    compare(page.selectedSn, "", tag + "choice dropped")
                    compare(page.tab, 0, tag + "back to the main tab")
                    verify(findChild(page, "unitLeft").visible, tag + "the page says so")
                    compare(page.unitLeft, chosen)
                    var mark = dev.calls.length
                    page.saveUnit()
                    compare(callsSince(dev, mark, "setConfigJson").length, 0, tag + "no save without a choice")
                    chosen = chooseArrayUnit(page, chain)
                    if (chosen === "") {
                        chain = chain.concat(copy([processorPool[1]]))
                        report(dev, chain)
                        chosen = chooseArrayUnit(page, chain)
                    }
                    verify(!findChild(page, "unitLeft").visible)
                    continue
                }
                var row = at + 1
                compare(page.selectedRow, row, tag + "the choice follows its unit")
                compare(page.tab, 2, tag + "its tab stays")
                compare(findChild(page, "arrayTab").text, chain[at].productName + "-" + row, tag + "tab label")
                compare(page.arrayPanel.beamView.states, [1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0], tag + "beams as the user set them")
                var before = dev.calls.length
                findChild(page, "saveButton").clicked()
                var saves = callsSince(dev, before, "setConfigJson")
                compare(saves.length, 1, tag)
                compare(saves[0].args[1], Dst.unit(row), tag + "Save reaches the chosen unit's row")
                compare(JSON.parse(saves[0].args[0]).voip_beam_switches, [1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0])
                var fbfWant = chain[at].config.model === "JQ37" ? 31 : 2
                page.fbfValue = fbfWant
                page.arrayPanel.fbf.report(3, Dst.unit(row))
                before = dev.calls.length
                findChild(page, "setButton").clicked()
                var sets = callsSince(dev, before, "setFbfParam")
                compare(sets.length, 1, tag)
                compare(sets[0].args[1], Dst.unit(row), tag + "Set reaches the chosen unit's row")
                verify(String(sets[0].args[0]).indexOf("fbf_params_" + fbfWant + ".bin") > 0, tag + sets[0].args[0])
                page.arrayPanel.fbf.report(3, Dst.unit(row))
                // Every ceiling unit's tile writes to its sub-index as reported now.
                chain.forEach(function (u) {
                    if (u.config.model !== "JT47P")
                        return
                    var tile = findChild(page, "tile_" + u.serialNumber)
                    verify(tile !== null, tag + "tile of " + u.serialNumber)
                    var m = dev.calls.length
                    tile.write({ denoise: 1 })
                    var w = callsSince(dev, m, "setConfigJsonSubIndex")
                    compare(w.length, 1)
                    compare(w[0].args[1].indexOf("1"), 127 - u.indexId, tag + "tile of " + u.serialNumber)
                })
            }
            verify(kinds.swap && kinds.move && kinds.replace && kinds.join && kinds.leave && kinds.renumber && kinds.same,
                   JSON.stringify(kinds))
        }

        // The same count, the JQ37 and the JQ97 swapping rows 1 and 2: the
        // page's copy of the chain follows although no row came or went.
        // The address the user is typing on the main tab stays through the
        // reports, and the answers the page asks for after them.
        function test_processor_swap_with_the_same_count() {
            var chain = copy([processorPool[0], processorPool[2]])
            var dev = openProcessor(chain)
            var page = loader.item
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ control_net: { dhcp_enable: 1, ip: "10.0.0.5",
                                                    netmask: "255.255.255.0", gw: "10.0.0.1" } }), 2])
            TestHarness.flush()
            var panel = findChild(page, "network").panel
            mouseClick(findChild(panel, "manualRadio"))
            var f = panel.ipInput.fieldAt(3)
            f.forceActiveFocus()
            f.selectAll()
            keyClick(Qt.Key_9)
            compare(panel.ipText, "10.0.0.9")
            for (var k = 0; k < 4; ++k) {
                report(dev, k % 2 ? chain : [chain[1], chain[0]])
                dev.emitQueued("sigGetConfigJson", [JSON.stringify({ control_net: { dhcp_enable: 1, ip: "10.0.0.5",
                                                        netmask: "255.255.255.0", gw: "10.0.0.1" } }), 2])
                TestHarness.flush()
                compare(panel.ipText, "10.0.0.9")
                verify(!panel.dhcp)
            }
            compare(chooseArrayUnit(page, chain), "A1")
            compare(findChild(page, "arrayTab").text, "JQ37-1")
            report(dev, [chain[1], chain[0]])
            compare(findChild(page, "arrayTab").text, "JQ37-2")
            var before = dev.calls.length
            findChild(page, "saveButton").clicked()
            compare(callsSince(dev, before, "setConfigJson")[0].args[1], Dst.unit(2))
        }

        // The audio page names its input rows by the array microphones as
        // reported now: a re-cabled chain relabels them with the count the same.
        function test_audio_page_names_rows_by_the_chain_reported() {
            seed = 5181
            TestHarness.clearDevices()
            var chain = copy([processorPool[0], processorPool[2]])
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            dev.reportUnits(copy(chain))
            Global.leftShowIndex = 0
            TestHarness.flush()
            loader.setSource("qrc:/qml/audio/sound/CascadeProcessorAudio.qml", { device: dev })
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            for (var step = 0; step < 40; ++step) {
                var next = nextReport(chain, processorPool, step)
                chain = next.chain
                report(dev, chain)
                var want = []
                chain.forEach(function (u, i) {
                    if (u.config.model === "JQ37" || u.config.model === "JQ97")
                        want.push(u.productName + "-" + (i + 1))
                })
                compare(loader.item.arrayUnits.map(function (u) { return u.name + "-" + u.row }), want,
                        "step " + step + " (" + next.kind + ")")
            }
        }

        // ---- preset link -----------------------------------------------------
        // Each report re-reads the rows: row, type and index as reported now;
        // a typed preset stays with its unit's serial number, and Save writes
        // every unit under its current index and type.
        function test_preset_link_follows_its_units() {
            seed = 5160
            TestHarness.clearDevices()
            var chain = copy([processorPool[0], processorPool[2], processorPool[4]])
            var hub = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            hub.reportUnits(copy(chain))
            var cam = TestHarness.addDevice({ productName: "ZQ367D", serialNumber: "CAM", config: { model: "ZQ367D" } })
            cam.script("getConfigJson", "sigGetConfigJson", ["{\"presetConfig\":{\"doaEnable\":0,\"jtk477Dev\":[]}}", 2])
            Global.leftShowIndex = 0
            var win = createTemporaryObject(presetComponent, null, { device: hub })
            win.show()
            TestHarness.flush()
            tryVerify(function () { return win.isLoaded("CAM") })
            // The user types presets for two units.
            var typed = { A1: 7, P1: 9 }
            for (var sn in typed) {
                var cell = findChild(win.contentItem, "cell_CAM_" + sn + "_0")
                verify(cell !== null, sn)
                cell.text = String(typed[sn])
                cell.textEdited()
            }
            for (var step = 0; step < 80; ++step) {
                var next = nextReport(chain, processorPool, step)
                chain = next.chain
                report(hub, chain)
                var tag = "step " + step + " (" + next.kind + "): "
                var want = []
                chain.forEach(function (u, i) {
                    if (["JQ37", "JQ97", "JT47P"].indexOf(u.config.model) < 0)
                        return
                    want.push({ sn: u.serialNumber, row: i + 1, model: u.config.model,
                                unitIndex: u.config.model === "JT47P" ? u.indexId : i })
                })
                compare(win.rows.map(function (r) { return { sn: r.sn, row: r.row, model: r.model, unitIndex: r.unitIndex } }),
                        want, tag + "rows as reported")
                for (var t in typed) {
                    if (inChain(chain, t) < 0)
                        continue
                    var c = findChild(win.contentItem, "cell_CAM_" + t + "_0")
                    verify(c !== null, tag + t)
                    compare(c.text, String(typed[t]), tag + "typed preset of " + t + " stays")
                }
                cam.clearCalls()
                win.save()
                var saved = JSON.parse(cam.lastArgs("setConfigJson")[0]).presetConfig.jtk477Dev
                want.forEach(function (w, k) {
                    compare(saved[k].snid, w.sn, tag)
                    compare(saved[k].devType, w.model, tag + w.sn)
                    compare(saved[k].index, w.unitIndex & 0xFFFF, tag + w.sn)
                    if (typed[w.sn] !== undefined)
                        compare(saved[k].beam[0], typed[w.sn], tag + w.sn)
                })
            }
        }

        // ---- coverage page ---------------------------------------------------
        readonly property var ceilingPool: [
            { productName: "JQ84S", serialNumber: "C1", state: 1, config: { model: "JQ84S" } },
            { productName: "JQ84S", serialNumber: "C2", state: 1, config: { model: "JQ84S" } },
            { productName: "JQ84SC", serialNumber: "C3", state: 1, config: { model: "JQ84SC" } },
            { productName: "JQ84S", serialNumber: "C4", state: 1, config: { model: "JQ84S" } },
            { productName: "JQ64T", serialNumber: "T1", state: 1, config: { model: "JQ64T" } },
            { productName: "JRQ677", serialNumber: "R1", state: 1, config: { model: "JRQ677" } } ]

        // The selected ceiling microphone stays selected wherever its row
        // goes, with the name the user is typing; a ring click and a typed
        // position reach it by serial number; when it left, the selection is
        // dropped and the page says so.
        function test_coverage_page_follows_its_units() {
            seed = 5141
            TestHarness.clearDevices()
            var chain = copy([ceilingPool[0], ceilingPool[4], ceilingPool[1]])
            // The system's own row (row 0) is no ceiling microphone.
            var dev = TestHarness.addDevice({ productName: "JQ64S", serialNumber: "SYS", state: 1,
                                              config: { model: "JQ64S", device_vendor_enum: 1 } })
            dev.reportUnits(copy(chain))
            Global.leftShowIndex = 0
            TestHarness.flush()
            loader.setSource("qrc:/qml/tea/TeaCoveragePage.qml", { device: dev })
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            var page = loader.item
            var name = findChild(page, "coverageName")
            var chosen = page.units[page.selected].sn
            name.text = "typed name"
            for (var step = 0; step < 80; ++step) {
                var next = nextReport(chain, ceilingPool, step)
                chain = next.chain
                report(dev, chain)
                var tag = "step " + step + " (" + next.kind + "): "
                var shown = chain.filter(function (u) { return ["JQ84S", "JQ84SC"].indexOf(u.config.model) >= 0 })
                compare(page.units.map(function (u) { return u.sn }), shown.map(function (u) { return u.serialNumber }), tag)
                page.units.forEach(function (u) {
                    compare(u.row, inChain(chain, u.sn) + 1, tag + "row of " + u.sn)
                })
                if (inChain(chain, chosen) < 0) {
                    compare(page.selected, -1, tag + "selection dropped")
                    verify(findChild(page, "coverageUnitLeft").visible, tag + "the page says so")
                    if (page.units.length === 0) {
                        chain = chain.concat(copy([ceilingPool[3]]))
                        report(dev, chain)
                    }
                    page.select(0)
                    verify(!findChild(page, "coverageUnitLeft").visible)
                    chosen = page.units[0].sn
                    name.text = "typed name"
                    continue
                }
                compare(page.units[page.selected].sn, chosen, tag + "selection follows its unit")
                compare(name.text, "typed name", tag + "the name being typed stays")
                dev.clearCalls()
                page.ringClicked(page.selected, 2)
                compare(dev.lastArgs("setTeaDevicePreprocessZoomingMode"), [chosen, 2], tag)
                TestHarness.flush()
                name.text = "typed name"
            }
        }

        // Re-cabled while the page is hidden (another tab of the settings
        // window open): shown again, it keeps the unit it had selected
        // wherever its row went, each unit keeps its own placement, and a
        // unit now in the row (the object) of another shows none of the
        // other's.
        function test_coverage_page_hidden_while_recabled() {
            TestHarness.clearDevices()
            var chain = copy([ceilingPool[0], ceilingPool[4], ceilingPool[1], ceilingPool[2]])
            var dev = TestHarness.addDevice({ productName: "JQ64S", serialNumber: "SYS", state: 1,
                                              config: { model: "JQ64S", device_vendor_enum: 1 } })
            dev.reportUnits(copy(chain))
            Global.leftShowIndex = 0
            TestHarness.flush()
            loader.setSource("qrc:/qml/tea/TeaCoveragePage.qml", { device: dev })
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            var page = loader.item
            var place = { C1: [1.5, 1.5], C2: [2.5, 3.5], C3: [4.5, 1.5] }
            // Each unit object keeps the placement written to it, as a unit does.
            var hold = function (row, xy) {
                dev.getCascade(row).scriptResult("getDeviceX", String(xy[0]))
                dev.getCascade(row).scriptResult("getDeviceY", String(xy[1]))
            }
            for (var sn in place) {
                var i = page.units.map(function (u) { return u.sn }).indexOf(sn)
                verify(i >= 0, sn)
                page.moveTo(i, place[sn][0], place[sn][1])
                hold(page.units[i].row, place[sn])
            }
            page.select(page.units.map(function (u) { return u.sn }).indexOf("C2"))
            page.visible = false
            // C2 and C1 trade rows and C3 is replaced by C4 in its row: the
            // unit objects are rewritten in place, their placements with them.
            report(dev, [chain[2], chain[1], chain[0], ceilingPool[3]])
            page.visible = true
            TestHarness.flush()
            compare(page.selected >= 0 ? page.units[page.selected].sn : "", "C2", "the selection stays with its unit")
            var at = function (s) { return page.units.filter(function (u) { return u.sn === s })[0] }
            compare([at("C2").x, at("C2").y], place.C2)
            compare([at("C1").x, at("C1").y], place.C1)
            verify(at("C4").x !== place.C3[0] || at("C4").y !== place.C3[1],
                   "the unit that replaced C3 shows C3's placement " + JSON.stringify(at("C4")))
            // The unit objects are given their own units' placements.
            compare(dev.getCascade(at("C2").row).lastArgs("setDeviceX"), [String(place.C2[0])])
            compare(dev.getCascade(at("C1").row).lastArgs("setDeviceX"), [String(place.C1[0])])
        }

        // A unit that left keeps its stored element unless a unit shown now
        // has its type and index; a unit without a serial number of its
        // own gets no element, and the window says it is left out.
        function test_preset_link_never_saves_two_elements_for_one_place() {
            TestHarness.clearDevices()
            var chain = copy([processorPool[0], processorPool[1]])
            var hub = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            hub.reportUnits(copy(chain))
            var cam = TestHarness.addDevice({ productName: "ZQ367D", serialNumber: "CAM", config: { model: "ZQ367D" } })
            cam.script("getConfigJson", "sigGetConfigJson", [JSON.stringify({ presetConfig: { doaEnable: 0, jtk477Dev: [
                { devType: "JQ37", index: 0, snid: "A1", beam: [3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3] },
                { devType: "JQ37", index: 1, snid: "A2", beam: [4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4] } ] } }), 2])
            Global.leftShowIndex = 0
            var win = createTemporaryObject(presetComponent, null, { device: hub })
            win.show()
            TestHarness.flush()
            tryVerify(function () { return win.isLoaded("CAM") })
            // A1 leaves: A2 is now the first JQ37; a unit without a serial joins.
            var noSerial = { productName: "JQ97", serialNumber: "", indexId: -1, config: { model: "JQ97" } }
            report(hub, [chain[1], noSerial])
            cam.clearCalls()
            win.save()
            var saved = JSON.parse(cam.lastArgs("setConfigJson")[0]).presetConfig.jtk477Dev
            var places = saved.map(function (e) { return e.devType + "/" + e.index })
            places.forEach(function (p, k) { compare(places.indexOf(p), k, "one element per type and index: " + JSON.stringify(saved)) })
            verify(saved.some(function (e) { return e.snid === "A2" && e.index === 0 }), JSON.stringify(saved))
            verify(!saved.some(function (e) { return e.snid === "" }), JSON.stringify(saved))
            verify(findChild(win.contentItem, "untoldNote").visible)
        }

        // ---- settings window's unit list ------------------------------------
        // The open unit's page follows the unit to its new row; when it left
        // the page closes and says so.
        function test_unit_page_follows_its_unit() {
            seed = 5140
            TestHarness.clearDevices()
            var chain = copy([ceilingPool[0], ceilingPool[4], ceilingPool[5], ceilingPool[1]])
            var dev = TestHarness.addDevice({ productName: "JQ84S", serialNumber: "SYS", state: 1,
                                              config: { model: "JQ84S", device_vendor_enum: 1, settingsEnable: 15 } })
            dev.reportUnits(copy(chain))
            Global.leftShowIndex = 0
            Global.curDev.device_model = "JQ84S"
            TestHarness.flush()
            loader.setSource("qrc:/qml/tea/TeaDeviceSettingPage.qml", { device: dev })
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            var page = loader.item
            var chosen = "T1"
            page.openRow(inChain(chain, chosen) + 1)
            compare(Global.teaSetting.subDeviceSn, chosen)
            for (var step = 0; step < 60; ++step) {
                var next = nextReport(chain, ceilingPool, step)
                chain = next.chain
                report(dev, chain)
                var tag = "step " + step + " (" + next.kind + "): "
                var at = inChain(chain, chosen)
                if (at < 0) {
                    compare(Global.teaSetting.subDeviceIndex, -1, tag)
                    verify(findChild(page, "teaUnitLeft").visible, tag + "the page says so")
                    chosen = chain[chain.length - 1].serialNumber
                    page.openRow(chain.length)
                    compare(Global.teaSetting.subDeviceSn, chosen, tag)
                    verify(!findChild(page, "teaUnitLeft").visible)
                    continue
                }
                compare(Global.teaSetting.subDeviceIndex, at + 1, tag + "the open unit's row")
                compare(String(dev.getCascade(Global.teaSetting.subDeviceIndex).getSerialNumber()), chosen, tag)
            }
        }
    }
}
