import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0

// The JTK477 device page and the preset-link window: Set All on a mixed
// cascade, the parameter-file flow, late replies of another unit, presets.
Item {
    id: root
    width: 1280
    height: 1000

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        name: "cascadeprocessor"
        when: windowShown
        property var dev: null
        // What the page asked of its device since clearWrites().
        property int writeMark: 0
        function clearWrites() {
            TestHarness.facade.clearCalls()
            writeMark = dev ? dev.calls.length : 0
        }
        function writesOf(name) {
            return dev.calls.slice(writeMark).filter(function (c) { return c.name === name })
        }
        function lastWriteArgs(name) {
            var w = writesOf(name)
            return w.length > 0 ? w[w.length - 1].args : undefined
        }
        property var units: []

        // Rows: 0 JTK477, 1 JGY47, 2 JQ97, 3 JT47P, 4 JQ97, 5 JQ97.
        function open() {
            loader.source = ""
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            units = [dev,
                     dev.addUnit({ productName: "JGY47", serialNumber: "G1", config: { model: "JGY47" } }),
                     dev.addUnit({ productName: "JQ97", serialNumber: "A2", indexId: 2, config: { model: "JQ97" } }),
                     dev.addUnit({ productName: "JT47P", serialNumber: "P3", indexId: 4, config: { model: "JT47P" } }),
                     dev.addUnit({ productName: "JQ97", serialNumber: "A4", indexId: 4, config: { model: "JQ97" } }),
                     dev.addUnit({ productName: "JQ97", serialNumber: "A5", indexId: 5, config: { model: "JQ97" } })]
            dev.script("getConfigJson", "sigGetConfigJson", ["{\"speaker_group_volume\":[15,14,13,12],\"stale\":1}", 2])
            Global.leftShowIndex = 0
            // The unit list model follows the selection, as the right pane binds it.
            SubDeviceListModel.deviceManager = VyrnosApp.deviceManager
            SubDeviceListModel.index = -1
            SubDeviceListModel.index = 0
            loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            return loader.item
        }

        // An installation folder holding the speaker table (when `speaker`)
        // and the beam files of `fbf` values; the page looks there from now on.
        function install(page, name, speaker, fbf) {
            var rel = "install-" + name
            verify(TestHarness.makeDir(rel + "/fbf"))
            var dir = TestHarness.tempPath + "/" + rel
            if (speaker)
                verify(VyrnosApp.outputConfig(JSON.stringify({ player_4ohm: { ohm: 4 }, player_8ohm: { ohm: 8 } }), dir + "/speaker_config.json"))
            for (var i = 0; i < fbf.length; ++i)
                verify(VyrnosApp.outputConfig("beam", dir + "/fbf/fbf_params_" + fbf[i] + ".bin"))
            page.dataDir = dir
            page.readInstalledData()
            return dir
        }

        function cleanup() {
            loader.source = ""
            root.height = 1000
            Global.leftShowIndex = -1
            SubDeviceListModel.index = -1
        }

        // A JT47P mute reply reaches the unit list model, and the icons follow it.
        function test_mute_icons_follow_replies() {
            var page = open()
            var all = findChild(page, "muteAll")
            verify(all.visible)
            compare(all.muted, false)
            // Every row but the ceiling unit answered muted.
            for (var r = 1; r < units.length; ++r)
                if (r !== 3) SubDeviceListModel.setMuteState(r, 1)
            compare(all.muted, false)
            compare(findChild(findChild(page, "cascadeList").contentItem, "cascadeMute_2").muted, true)
            dev.emitQueued("sigConfigJsonSubIndex", ["{\"subindex\":4,\"ismute\":1}", 2])
            TestHarness.flush()
            compare(units[3].muteState, 1)
            compare(all.muted, true)
            // A unit answering unmuted takes the "all muted" state back.
            dev.emitQueued("sigConfigJsonSubIndex", ["{\"subindex\":4,\"ismute\":0}", 2])
            TestHarness.flush()
            compare(all.muted, false)
            // A reply of another sub-index changes nothing here.
            dev.emitQueued("sigConfigJsonSubIndex", ["{\"subindex\":9,\"ismute\":1}", 2])
            TestHarness.flush()
            compare(units[3].muteState, 0)
        }

        function test_mute_all_asks_every_unit() {
            var page = open()
            var all = findChild(page, "muteAll")
            all.clicked()
            compare(dev.lastArgs("setAudioMuteState"), [1, 0x3FC])
            compare(dev.lastArgs("getAudioMuteState"), [0x3FC])
            var ones = Array(129).join("1")
            compare(dev.lastArgs("setConfigJsonSubIndex"), ["{\"ismute\":1}", ones])
            compare(dev.lastArgs("getConfigJsonSubIndex"), [ones])
            for (var r = 1; r < units.length; ++r)
                SubDeviceListModel.setMuteState(r, 1)
            all.clicked()
            compare(dev.lastArgs("setAudioMuteState"), [0, 0x3FC])
            compare(dev.lastArgs("setConfigJsonSubIndex")[0], "{\"ismute\":0}")
        }

        // Hovering the array-microphone tab lists the array units (not the
        // processor, control unit or ceiling units); a row selects its unit.
        function test_cascade_list_on_hover() {
            var page = open()
            var tab = findChild(page, "arrayTab")
            var list = findChild(page, "cascadeList")
            compare(list.opened, false)
            mouseMove(tab, tab.width / 2, tab.height / 2)
            tryCompare(list, "opened", true)
            var shown = []
            for (var r = 0; r < units.length; ++r) {
                var row = findChild(list.contentItem, "cascadeRow_" + r)
                if (row && row.visible) shown.push(r)
            }
            compare(shown, [2, 4, 5])
            // Each row named by its own unit and its row in the chain.
            compare(findChild(list.contentItem, "cascadeRow_2").children[0].text, "JQ97-2")
            dev.clearCalls()
            mouseClick(findChild(list.contentItem, "cascadeChoose_4"))
            compare(page.tab, 2)
            compare(page.selectedRow, 4)
            compare(findChild(page, "arrayTab").text, "JQ97-4")
            compare(dev.lastArgs("getConfigJson"), [0x02 << 4])
            compare(dev.lastArgs("getFbfParam"), [0x02 << 4])
            compare(list.opened, false)
            // A row's mute icon asks for the other state of that unit only.
            findChild(list.contentItem, "cascadeMute_5").clicked()
            compare(dev.lastArgs("setAudioMuteState"), [1, 0x02 << 5])
            compare(dev.lastArgs("getAudioMuteState"), [0x02 << 5])
        }

        // The cascade list stays open while the pointer is on the tab or on
        // the list, resting on a row as long as it likes, and the row under
        // the pointer shows it; it closes once the pointer left both. The
        // pointer wanders over generated places of the rows (their labels
        // and mute icons included) and rests on some.
        function test_cascade_list_stays_under_the_pointer() {
            var page = open()
            var tab = findChild(page, "arrayTab")
            var list = findChild(page, "cascadeList")
            var seed = 5181
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var rows = [2, 4, 5]
            mouseMove(tab, tab.width / 2, tab.height / 2)
            tryCompare(list, "opened", true)
            for (var step = 0; step < 12; ++step) {
                var r = rows[rand(rows.length)]
                var row = findChild(list.contentItem, "cascadeRow_" + r)
                var x = 1 + rand(row.width - 2), y = 1 + rand(row.height - 2)
                mouseMove(row, x, y)
                var msg = "step " + step + ": row " + r + " at " + x + "," + y
                // Every row but the chosen unit's shows the pointer on it.
                if (r !== page.selectedRow)
                    tryVerify(function () { return Qt.colorEqual(row.color, "#f5f5f5") }, 2000, msg)
                rows.forEach(function (o) {
                    if (o !== r && o !== page.selectedRow)
                        verify(!Qt.colorEqual(findChild(list.contentItem, "cascadeRow_" + o).color, "#f5f5f5"), msg + ", row " + o)
                })
                // Resting there, well past the time the list lets a
                // pointer that left it go.
                if (rand(3) === 0)
                    wait(1000)
                verify(list.opened, msg)
            }
            // A row chosen after resting on it.
            var target = findChild(list.contentItem, "cascadeChoose_5")
            mouseMove(target, 20, 10)
            wait(1000)
            verify(list.opened)
            mouseClick(target, 20, 10)
            compare(page.selectedRow, 5)
            tryCompare(list, "opened", false)
            // Opened again and left for the page: it closes.
            mouseMove(tab, tab.width / 2, tab.height / 2)
            tryCompare(list, "opened", true)
            mouseMove(findChild(list.contentItem, "cascadeRow_2"), 30, 10)
            mouseMove(page, page.width / 2, page.height - 5)
            tryCompare(list, "opened", false, 5000)
        }

        // Whatever tab was scrolled to wherever, the tab chosen next shows
        // its controls: the page is not scrolled past its end and some of
        // the tab lies in view. Generated tours of the three scrolled tabs
        // on a page shorter than the unit tab.
        function test_each_tab_in_view_after_another_was_scrolled() {
            root.height = 560
            var page = open()
            var scroller = findChild(page, "tabScroller")
            var seed = 5182
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var panel = function (tab) {
                return tab === 0 ? findChild(page, "mainPanel") : tab === 1 ? findChild(page, "jgyPanel") : page.arrayPanel
            }
            page.tab = 2
            // The selected unit (row 2) with every audio parameter.
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ model: 1, denoise: 40, ai_denoise: 30, voip_dereverberation: 20,
                                                                 lamp_dereverberation: 10, ai_afs: 5, pre_afs: 6, echo_cancellation: 7,
                                                                 AfcAesCoef: 8, FreqShift: 9, voip_beam_switches: [1, 0, 1] }), 0x02 << 2])
            TestHarness.flush()
            tryVerify(function () { return page.arrayPanel !== null && scroller.contentHeight > scroller.height + 100 },
                      5000, "the unit tab is longer than the page")
            for (var step = 0; step < 16; ++step) {
                var from = page.tab
                waitForItemPolished(panel(from))
                var range = Math.max(0, scroller.contentHeight - scroller.height)
                scroller.contentY = rand(range + 1)
                var to = (from + 1 + rand(2)) % 3
                var msg = "step " + step + ": tab " + from + " scrolled to " + scroller.contentY + " of " + range + ", then tab " + to
                page.tab = to
                var p = panel(to)
                waitForItemPolished(p)
                waitForItemPolished(scroller.contentItem)
                verify(scroller.contentY >= 0 && scroller.contentY <= Math.max(0, scroller.contentHeight - scroller.height), msg)
                var top = p.mapToItem(scroller, 0, 0).y
                var shown = Math.min(scroller.height, top + p.height) - Math.max(0, top)
                verify(p.visible && p.height > 0 && shown > Math.min(p.height, scroller.height) / 2,
                       msg + ": " + shown + " px of the tab in view (top at " + top + ")")
            }
            root.height = 1000
        }

        // One numbering on every page of the processor: an array microphone
        // is its product name, a dash and its row in the chain, in the
        // cascade list, on the array tab, in the preset link and in the
        // routing, whatever its index_id. Generated chains with like units
        // scattered among other kinds.
        function test_one_numbering_everywhere() {
            var seed = 5180
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var kinds = ["JQ37", "JQ97", "JGY47", "JT47P", "JQ37", "JQ97"]
            for (var round = 0; round < 6; ++round) {
                loader.source = ""
                TestHarness.clearDevices()
                dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB" + round, config: { model: "JTK477" } })
                var arrays = []
                var n = 1 + rand(7)
                for (var r = 1; r <= n; ++r) {
                    var m = kinds[rand(kinds.length)]
                    var name = m === "JQ37" ? "Ceiling Array" : m
                    dev.addUnit({ productName: name, serialNumber: "S" + round + "_" + r, indexId: rand(20),
                                  config: { model: m } })
                    if (m === "JQ37" || m === "JQ97")
                        arrays.push({ row: r, label: name + "-" + r, sn: "S" + round + "_" + r })
                }
                if (arrays.length === 0)
                    continue
                Global.leftShowIndex = 0
                SubDeviceListModel.deviceManager = VyrnosApp.deviceManager
                SubDeviceListModel.index = -1
                SubDeviceListModel.index = 0
                loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
                var page = loader.item
                var msg = "round " + round
                // The cascade list, and the tab of each unit chosen there.
                var tab = findChild(page, "arrayTab")
                var list = findChild(page, "cascadeList")
                arrays.forEach(function (a) {
                    mouseMove(tab, tab.width / 2, tab.height / 2)
                    tryCompare(list, "opened", true)
                    var row = findChild(list.contentItem, "cascadeRow_" + a.row)
                    verify(row.visible, msg)
                    compare(row.children[0].text, a.label, msg)
                    mouseClick(findChild(list.contentItem, "cascadeChoose_" + a.row))
                    compare(tab.text, a.label, msg)
                    tryCompare(list, "opened", false)
                    mouseMove(page, page.width / 2, page.height - 5)
                })
                // The preset link.
                page.tab = 0
                var goTo = findChild(page, "goTo")
                tryVerify(function () { return goTo.visible })
                mouseClick(goTo)
                var win = null
                tryVerify(function () { win = page.openPresetLink(); return win !== null && win.visible })
                arrays.forEach(function (a) {
                    var label = null
                    tryVerify(function () { label = findChild(win.contentItem, "rowLabel_" + a.sn); return label !== null })
                    compare(label.text, a.label, msg)
                })
                win.close()
                // The routing.
                loader.setSource("qrc:/qml/audio/sound/CascadeProcessorAudio.qml", { device: dev })
                var routing = loader.item
                arrays.slice(0, 8).forEach(function (a, k) {
                    var label = null
                    tryVerify(function () { label = findChild(routing, "inputLabel" + (4 + k)); return label !== null })
                    compare(label.text, a.label + " IN", msg)
                })
            }
        }

        // When the unit of the shown tab leaves the cascade, the main tab is shown.
        function test_tab_falls_back_when_unit_leaves() {
            var page = open()
            page.tab = 3
            dev.truncateUnits(3)                   // the JT47P and two JQ97 leave
            TestHarness.flush()
            compare(page.tab, 0)
            compare(findChild(page, "jt47pTab").visible, false)
            page.tab = 2
            page.selectUnit(2)
            dev.truncateUnits(2)
            TestHarness.flush()
            compare(page.tab, 0)
            compare(findChild(page, "arrayTab").visible, false)
            compare(findChild(page, "muteAll").visible, false)
        }

        // The unit chosen on the array tab stays chosen, by serial number,
        // when a unit joins or leaves before it or the units swap rows.
        function test_chosen_unit_follows_its_serial_data() {
            return [
                { tag: "joins before", change: function () { dev.insertUnit(1, { productName: "JQ97", serialNumber: "N1", config: { model: "JQ97" } }) }, row: 5 },
                { tag: "leaves before", change: function () { dev.removeUnit(1) }, row: 3 },
                { tag: "swapped", change: function () { dev.moveUnit(4, 2) }, row: 2 },
                { tag: "itself leaves", change: function () { dev.removeUnit(4) }, row: -1 },
            ]
        }
        function test_chosen_unit_follows_its_serial(d) {
            var page = open()
            page.tab = 2
            page.selectUnit(4)
            compare(page.selectedUnit.sn, "A4")
            d.change()
            TestHarness.flush()
            if (d.tag === "itself leaves") {
                // Gone, the choice is dropped and the page says so; nothing
                // meant for it reaches the unit now in its row.
                compare(page.selectedRow, -1)
                compare(page.unitLeft, "A4")
                compare(page.tab, 0)
                return
            }
            compare(page.selectedRow, d.row)
            compare(page.selectedUnit.sn, "A4")
            dev.clearCalls()
            page.readUnit()
            compare(dev.lastArgs("getConfigJson")[0], 0x02 << d.row)
        }

        // The lamp switches to the double-size ring, whose Save writes the unit.
        function test_big_ring_saves_the_unit() {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            dev.addUnit({ productName: "JQ37", serialNumber: "B1", config: { model: "JQ37" } })
            Global.leftShowIndex = 0
            SubDeviceListModel.deviceManager = VyrnosApp.deviceManager
            SubDeviceListModel.index = -1
            SubDeviceListModel.index = 0
            loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
            var page = loader.item
            page.tab = 2
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":20,\"voip_beam_switches\":[1,0,1,0,1,0,1,0,1,0,1,0]}", 0x02 << 1])
            TestHarness.flush()
            var ring = findChild(page, "beamView")
            compare(ring.size, 240)
            compare(findChild(page, "bigRingSave").visible, false)
            var lamp = findChild(ring, "lamp")
            mouseClick(lamp)
            compare(page.bigRing, true)
            compare(ring.size, 480)
            compare(findChild(page, "params").visible, false)
            mouseClick(findChild(ring, "beam2"))
            clearWrites()
            findChild(page, "bigRingSave").clicked()
            var args = lastWriteArgs("setConfigJson")
            compare(args[1], 0x02 << 1)
            var json = JSON.parse(args[0])
            compare(json.voip_beam_switches, [1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0])
            compare(json.lamp_beam_switches, json.voip_beam_switches)
            compare(json.denoise, 20)
            mouseClick(lamp)
            compare(ring.size, 240)
            compare(findChild(page, "params").visible, true)
        }

        // The coverage picture follows the coverage value and the unit's model.
        function test_coverage_picture_follows_value() {
            var page = open()
            page.tab = 2
            page.selectUnit(2)
            var pic = findChild(page, "coveragePicture")
            verify(pic.visible)
            compare(findChild(pic, "coverageCaption").text, "Coverage not read yet")
            dev.emitQueued("sigGetFbfParam", ["{\"angle\":3}", 0x02 << 2])
            TestHarness.flush()
            compare(pic.model, "JQ97")
            compare(findChild(pic, "coverageCaption").text, "Wall-H")
        }

        // The coverage list sits beside its label, as the parameter rows'
        // controls do, and clear of the page's scroll bar.
        function test_coverage_box_beside_its_label() {
            var page = open()
            page.tab = 2
            page.selectUnit(2)
            var list = findChild(page, "coverage")
            tryVerify(function () { return list.visible && list.width > 0 })
            var label = findChild(list, "levelLabel"), box = findChild(list, "levelBox")
            var labelEnd = label.mapToItem(page, label.width, 0).x
            var boxAt = box.mapToItem(page, 0, 0).x
            verify(boxAt - labelEnd >= 0 && boxAt - labelEnd <= 12, [labelEnd, boxAt])
            var bar = findChild(page, "pageScrollBar")
            verify(bar)
            var barAt = bar.mapToItem(page, 0, 0).x
            verify(boxAt + box.width < barAt - 8, [boxAt + box.width, barAt])
        }

        // The processor's network: invalid addresses are refused under Manual,
        // and nothing is saved before the device reported its settings.
        function test_network_refuses_invalid_addresses() {
            var page = open()
            var net = findChild(page, "network")
            var save = findChild(net, "netSave")
            compare(net.enabled, false)                       // no "control_net" yet
            compare(save.enabled, false)
            dev.emitQueued("sigGetConfigJson", ["{\"control_net\":{\"dhcp_enable\":0,\"ip\":\"10.0.0.300\",\"netmask\":\"255.255.255.0\",\"gw\":\"10.0.0.1\"}}", 2])
            TestHarness.flush()
            compare(net.enabled, true)
            compare(save.enabled, false)
            verify(findChild(net, "netInvalid").visible)
            clearWrites()
            save.clicked()
            compare(writesOf("setConfigJson").length, 0)
            // A valid address typed in makes it savable; the write is "control_net" only.
            net.panel.ipInput.fromText("10.0.0.30")
            compare(save.enabled, true)
            save.clicked()
            compare(lastWriteArgs("setConfigJson"),
                    ["{\"control_net\":{\"dhcp_enable\":0,\"ip\":\"10.0.0.30\",\"netmask\":\"255.255.255.0\",\"gw\":\"10.0.0.1\"}}", 2])
            // Under DHCP the addresses are the device's business.
            mouseClick(findChild(net, "dhcpRadio"))
            compare(net.panel.dhcp, true)
            compare(save.enabled, true)
        }

        function test_group_slider_writes_only_its_key() {
            var page = open()
            var g1 = findChild(page, "group1")
            compare(g1.value, 12)                                 // group1 is element 3
            g1.value = 9
            g1.moved()
            compare(dev.lastArgs("setConfigJson"), ["{\"speaker_group_volume\":[15,14,13,9]}", 2])
        }

        function test_volume_key_channels_write_their_bits_to_the_main_unit() {
            var page = open()
            page.tab = 1
            var cases = [["key1", 1], ["key2", 2], ["key4", 4], ["key8", 8], ["key16", 16], ["key7", 7]]
            for (var i = 0; i < cases.length; ++i) {
                var button = findChild(page, cases[i][0])
                verify(button, cases[i][0])
                mouseClick(button)
                compare(dev.lastArgs("setConfigJson"), ["{\"key_control_in_out_gain\":" + cases[i][1] + "}", 2])
            }
        }

        function test_set_all_addresses_rows() {
            var page = open()
            install(page, "setall", true, [1])
            page.tab = 2
            page.fbfValue = 1
            findChild(page, "setAllButton").clicked()
            compare(dev.lastArgs("setFbfParam")[1], (0x02 << 2) | (0x02 << 4) | (0x02 << 5))
            verify(/fbf\/fbf_params_1\.bin$/.test(dev.lastArgs("setFbfParam")[0]))
        }

        function test_fbf_flow_to_done_and_failure() {
            var page = open()
            install(page, "flow", true, [2])
            page.tab = 2
            page.selectUnit(4)
            page.fbfValue = 2
            var fbf = findChild(page, "fbfStatus")
            var set = findChild(page, "setButton")
            set.clicked()
            compare(dev.lastArgs("setFbfParam")[1], 0x02 << 4)
            compare(set.enabled, false)
            // A second transfer cannot start over the running one.
            page.sendFbf(0x02 << 2)
            compare(dev.callCount("setFbfParam"), 1)
            dev.emitQueued("sigSetFbfParamState", [1, 0x02 << 4])
            TestHarness.flush()
            compare(fbf.text, "Transferring...")
            compare(set.enabled, false)
            // A report of another unit does not end it.
            dev.emitQueued("sigSetFbfParamState", [3, 0x02 << 2])
            TestHarness.flush()
            compare(set.enabled, false)
            dev.emitQueued("sigSetFbfParamState", [3, 0x02 << 4])
            TestHarness.flush()
            compare(fbf.text, "Done")
            compare(set.enabled, true)
            set.clicked()
            dev.emitQueued("sigSetFbfParamState", [4, 0x02 << 4])
            TestHarness.flush()
            compare(fbf.text, "Failed")
            compare(set.enabled, true)
        }

        function test_fbf_start_refused_shows_failure() {
            var page = open()
            install(page, "refused", true, [3])
            page.tab = 2
            page.fbfValue = 3
            dev.scriptResult("setFbfParam", -1)
            findChild(page, "setButton").clicked()
            compare(findChild(page, "fbfStatus").text, "Parameter file missing")
            compare(findChild(page, "setButton").enabled, true)
        }

        // Without the maker's installation data the controls that need it
        // are off, say what is missing and where; data put there later is
        // found on the next showing.
        function test_missing_installation_data_data() {
            return [ { tag: "nothing installed", speaker: false, fbf: [], ohm: false, set: false },
                     { tag: "speaker table only", speaker: true, fbf: [], ohm: true, set: false },
                     { tag: "beam file only", speaker: false, fbf: [45], ohm: false, set: true },
                     { tag: "both", speaker: true, fbf: [45], ohm: true, set: true } ]
        }
        function test_missing_installation_data(d) {
            var page = open()
            var dir = install(page, "missing-" + d.tag.replace(/ /g, "-"), d.speaker, d.fbf)
            dev.emitQueued("sigGetExternalSpeakerConfigJson", ["{}", 2])
            TestHarness.flush()
            var ohm4 = findChild(page, "ohm4")
            compare(ohm4.enabled, d.ohm)
            compare(findChild(page, "ohm8").enabled, d.ohm)
            var speakerLine = findChild(page, "speakerMissing")
            compare(speakerLine.visible, !d.ohm)
            if (!d.ohm)
                verify(speakerLine.text.indexOf(dir + "/speaker_config.json") >= 0, speakerLine.text)
            dev.clearCalls()
            ohm4.checked = true
            ohm4.toggled()
            compare(dev.callCount("setExternalSpeakerConfigJson"), d.ohm ? 1 : 0)
            if (d.ohm)
                compare(dev.lastArgs("setExternalSpeakerConfigJson"), ["{\"ohm\":4}", 2])

            page.tab = 2
            page.selectUnit(2)
            page.fbfValue = 45
            var set = findChild(page, "setButton")
            compare(set.enabled, d.set)
            compare(findChild(page, "setAllButton").enabled, d.set)
            var fbfLine = findChild(page, "fbfMissing")
            compare(fbfLine.visible, !d.set)
            if (!d.set)
                verify(fbfLine.text.indexOf(dir + "/fbf/fbf_params_45.bin") >= 0, fbfLine.text)
            page.sendFbf(0x02 << 2)
            compare(dev.callCount("setFbfParam"), d.set ? 1 : 0)
        }

        function test_installation_data_found_on_next_showing() {
            var page = open()
            var dir = install(page, "later", false, [])
            page.tab = 2
            page.selectUnit(2)
            page.fbfValue = 1
            verify(!findChild(page, "setButton").enabled)
            verify(VyrnosApp.outputConfig("beam", dir + "/fbf/fbf_params_1.bin"))
            page.visible = false
            page.visible = true
            verify(findChild(page, "setButton").enabled)
            verify(!findChild(page, "fbfMissing").visible)
        }

        function test_late_reply_of_other_unit_ignored() {
            var page = open()
            page.tab = 2
            page.selectUnit(2)
            page.selectUnit(4)
            // The answer for row 2 arrives after row 4 was chosen.
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":77}", 0x02 << 2])
            TestHarness.flush()
            compare(page.unitJson.denoise, undefined)
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":33}", 0x02 << 4])
            TestHarness.flush()
            compare(page.unitJson.denoise, 33)
            clearWrites()
            findChild(page, "saveButton").clicked()
            var args = lastWriteArgs("setConfigJson")
            compare(args[1], 0x02 << 4)
            compare(JSON.parse(args[0]).denoise, 33)
        }

        function test_unit_reply_before_tab_is_built_shows_when_opened() {
            var page = open()
            compare(findChild(page, "params"), null)              // the unit tab is built on first show
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":41,\"voip_beam_switches\":[1,0,1]}", 0x02 << 2])
            TestHarness.flush()
            compare(page.unitJson.denoise, 41)
            page.tab = 2
            compare(findChild(page, "row_denoise").visible, true)
            compare(findChild(page, "slider_denoise").value, 41)
            compare(findChild(page, "beamView").states, [1, 0, 1])
            clearWrites()
            findChild(page, "saveButton").clicked()
            compare(JSON.parse(lastWriteArgs("setConfigJson")[0]).denoise, 41)
        }

        function test_equalizer_built_on_open_shows_and_saves_bands() {
            var page = open()
            page.tab = 2
            compare(findChild(page, "eqBands"), null)             // built when the pop-up first opens
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":1,\"equalizer\":[1,2,3,4,5,6,7,8,9,10]}", 0x02 << 2])
            TestHarness.flush()
            findChild(page, "equalizerButton").clicked()
            var bands = findChild(page, "eqBands")
            verify(bands)
            compare(bands.values(), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
            // A later reply reaches the built bands too.
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":1,\"equalizer\":[-3]}", 0x02 << 2])
            TestHarness.flush()
            compare(bands.values(), [-3, 0, 0, 0, 0, 0, 0, 0, 0, 0])
            bands.sliderAt(1).value = 7
            bands.bandReleased(1, 7)
            clearWrites()
            findChild(page, "saveButton").clicked()
            compare(JSON.parse(lastWriteArgs("setConfigJson")[0]).equalizer, [-3, 7, 0, 0, 0, 0, 0, 0, 0, 0])
        }

        function test_malformed_unit_import_sends_nothing() {
            var page = open()
            clearWrites()
            compare(page.importText("[1,2]"), false)
            compare(page.importText("{oops"), false)
            compare(writesOf("setConfigJson").length, 0)
            compare(page.importText("{\"denoise\":5}"), true)
            compare(lastWriteArgs("setConfigJson")[1], 0x3FC)
        }

        function test_jt47p_tile_writes_its_mask_and_takes_replies() {
            var page = open()
            page.tab = 3
            var tile = findChild(page, "tile_P3")
            verify(tile)
            var mute = findChild(tile, "muteBox")
            mute.clicked()
            var args = dev.lastArgs("setConfigJsonSubIndex")
            compare(args[0], "{\"ismute\":1}")
            compare(args[1].length, 128)
            compare(args[1].indexOf("1"), 127 - 4)
            compare(dev.lastArgs("getConfigJsonSubIndex"), [args[1]])
            dev.emitQueued("sigConfigJsonSubIndex", ["{\"subindex\":4,\"name\":\"Front\",\"FreqShift\":6}", 2])
            TestHarness.flush()
            compare(findChild(tile, "nameField").text, "Front")
            compare(findChild(tile, "FreqShift").value, 6)
            // Kept for the unit by its key, not by its sub-index.
            compare(Global.jt47pConfigs["HUB"][SubDeviceListModel.unitKey(3)].name, "Front")
        }

        function test_jt47p_positioning() {
            var page = open()
            page.tab = 3
            findChild(page, "positionButton").clicked()
            var tile = findChild(page, "tile_P3")
            compare(findChild(tile, "number").text, "NA")
            tile.tileClicked()
            compare(findChild(tile, "number").text, "1")
            findChild(page, "positionSave").clicked()
            compare(dev.lastArgs("setPositionNumberJson"),
                    ["{\"using_nums\":1,\"jt47p_array\":[{\"index\":0,\"isuse\":1,\"sn\":\"P3\"}]}", 2])
            compare(page.positioning, false)
        }

        // A row that reports neither serial number nor model is no unit to
        // choose: the array tab never lands on it, it is not offered in the
        // cascade list, and no beam file reaches it.
        function test_row_without_a_unit_is_never_chosen() {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            dev.addUnit({ productName: "", serialNumber: "", config: {} })
            dev.addUnit({ productName: "JQ37", serialNumber: "", config: { model: "JQ37" } })
            Global.leftShowIndex = 0
            SubDeviceListModel.deviceManager = VyrnosApp.deviceManager
            SubDeviceListModel.index = -1
            SubDeviceListModel.index = 0
            loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
            var page = loader.item
            TestHarness.flush()
            install(page, "no-unit", false, [31])
            page.tab = 2
            compare(page.selectedRow, 2)
            compare(findChild(page, "arrayTab").text, "JQ37-2")
            verify(!findChild(findChild(page, "cascadeList").contentItem, "cascadeRow_1").listed)
            page.chooseUnit(1)
            compare(page.selectedRow, 2, "the row without a unit is not taken")
            page.fbfValue = 31
            findChild(page, "setButton").clicked()
            compare(dev.lastArgs("setFbfParam")[1], 0x02 << 2)
        }

        // A JQ97 chosen with a JQ37 in the chain: Set All sends the JQ97's
        // beam file to the JQ97 units only.
        function test_set_all_reaches_the_chosen_model_only() {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            dev.addUnit({ productName: "JQ37", serialNumber: "B1", config: { model: "JQ37" } })
            dev.addUnit({ productName: "JQ97", serialNumber: "A2", config: { model: "JQ97" } })
            dev.addUnit({ productName: "JQ97", serialNumber: "A3", config: { model: "JQ97" } })
            Global.leftShowIndex = 0
            SubDeviceListModel.deviceManager = VyrnosApp.deviceManager
            SubDeviceListModel.index = -1
            SubDeviceListModel.index = 0
            loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
            var page = loader.item
            install(page, "model-only", false, [0])
            page.tab = 2
            page.selectUnit(2)
            page.fbfValue = 0
            findChild(page, "setAllButton").clicked()
            compare(dev.lastArgs("setFbfParam")[1], (0x02 << 2) | (0x02 << 3))
        }

        // The answer to a question asked of one unit arrives after the
        // chosen unit moved into that row: it is not shown as the chosen
        // unit's, nor saved to it; the moved unit is asked again at its row.
        function test_answer_of_another_unit_after_a_move_is_dropped() {
            var page = open()
            page.tab = 2
            page.selectUnit(4)          // A4 asked at row 4
            page.selectUnit(2)          // A2 asked at row 2
            dev.clearCalls()
            dev.moveUnit(2, 4)          // A2 now at row 4 (A4 at row 3)
            TestHarness.flush()
            compare(page.selectedRow, 4)
            compare(dev.lastArgs("getConfigJson"), [0x02 << 4], "asked again at its row")
            // The answer to the question asked of A4 at row 4.
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":44,\"equalizer\":[4]}", 0x02 << 4])
            TestHarness.flush()
            compare(page.unitJson.denoise, undefined, "A4's values are not shown as A2's")
            clearWrites()
            findChild(page, "saveButton").clicked()
            var saved = JSON.parse(lastWriteArgs("setConfigJson")[0])
            verify(saved.denoise !== 44, JSON.stringify(saved))
            // A2's own answer at its row is taken.
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":22}", 0x02 << 4])
            TestHarness.flush()
            compare(page.unitJson.denoise, 22)
        }

        // A renumbered JT47P never shows another's cached values: the cache
        // holds a unit by its key.
        function test_jt47p_cache_follows_the_unit_not_its_sub_index() {
            var page = open()
            dev.emitQueued("sigConfigJsonSubIndex", ["{\"subindex\":4,\"name\":\"Front\"}", 2])
            TestHarness.flush()
            // P3 is renumbered to 6 and another JT47P joins with sub-index 4.
            units[3].indexId = 6
            dev.addUnit({ productName: "JT47P", serialNumber: "P9", indexId: 4, config: { model: "JT47P" } })
            TestHarness.flush()
            page.refresh()
            page.tab = 3
            var fresh = findChild(page, "tile_P9")
            verify(fresh)
            verify(findChild(fresh, "nameField").text !== "Front", "P9 shows P3's cached name")
        }

        // Generated chains of array microphones (serials shared or missing,
        // rows of no unit) re-cabled while the user chooses units, the
        // device answers late, and Save, Set and Set All are pressed: no
        // write meant for one unit reaches another, Save writes only what
        // that very unit answered, and Set All reaches only the units of
        // the chosen unit's model.
        function test_no_write_reaches_another_unit() {
            var st = 4242
            var rand = function (n) { st = (st * 1103515245 + 12345) % 2147483648; return Math.floor(st / 65536) % n }
            var models = ["JQ37", "JQ97", "JQ37", "JQ97", "", "JGY47"]
            var angles = { "JQ97": [0, 1, 2, 3], "JQ37": [30, 31, 45, 46, 60, 61, 75, 90] }
            var allAngles = angles.JQ97.concat(angles.JQ37)
            // No report can tell apart two units of one serial and model.
            var same = function (a, b) { return a === b || (a && b && a.sn !== undefined && a.sn === b.sn && a.model === b.model) }
            var writes = 0
            for (var round = 0; round < 12; ++round) {
                loader.source = ""
                TestHarness.clearDevices()
                dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
                var nextId = 1
                var world = [{ model: "JTK477", sn: "HUB", id: 0 }]
                var everyone = []
                var fresh = function () {
                    var m = models[rand(models.length)]
                    var k = rand(5)
                    var sn = k === 0 ? "" : "G" + round + "_" + nextId
                    if (k === 1 && world.length > 1) {
                        var twin = world[1 + rand(world.length - 1)]
                        sn = twin.sn
                        m = twin.model
                    }
                    var made = { model: m, sn: sn, id: nextId++ }
                    everyone.push(made)
                    return made
                }
                var props = function (u) {
                    return { productName: u.model === "" ? "" : u.model, serialNumber: u.sn, indexId: -1,
                             config: u.model === "" ? {} : { model: u.model } }
                }
                for (var n = 3 + rand(4); n > 0; --n) {
                    var u0 = fresh()
                    world.push(u0)
                    dev.addUnit(props(u0))
                }
                Global.leftShowIndex = 0
                SubDeviceListModel.deviceManager = VyrnosApp.deviceManager
                SubDeviceListModel.index = -1
                SubDeviceListModel.index = 0
                loader.setSource("qrc:/qml/audio/settings/CascadeProcessorSettings.qml", { device: dev })
                var page = loader.item
                TestHarness.flush()
                install(page, "gen" + round, false, allAngles)
                var chosen = null
                var seen = 0
                var pending = []
                var log = ["round " + round + " " + JSON.stringify(world)]
                // The unit the page names as chosen: one it took by itself
                // (its first array microphone) counts as the user's.
                var pageChoice = function () {
                    return page.selectedKey !== undefined ? page.selectedKey : page.selectedSn
                }
                if (pageChoice() !== "" && page.selectedRow > 0)
                    chosen = world[page.selectedRow]
                for (var step = 0; step < 14; ++step) {
                    var choiceBefore = pageChoice()
                    var op = rand(8)
                    if (op === 0) {
                        // The user picks a row of the cascade list (as offered there).
                        var row = 1 + rand(world.length - 1)
                        var offered = findChild(findChild(page, "cascadeList").contentItem, "cascadeRow_" + row)
                        if (offered && offered.listed) {
                            page.chooseUnit(row)
                            if (world[row].model === "JQ37" || world[row].model === "JQ97")
                                chosen = world[row]
                            log.push("choose " + row)
                        }
                    } else if (op === 1) {
                        var kind = rand(4)
                        if (kind === 0 && world.length > 2) {
                            var a = 1 + rand(world.length - 1), b = 1 + rand(world.length - 1)
                            world.splice(b, 0, world.splice(a, 1)[0])
                            dev.moveUnit(a, b)
                            log.push("move " + a + " " + b)
                        } else if (kind === 1 && world.length > 2) {
                            var g = 1 + rand(world.length - 1)
                            world.splice(g, 1)
                            dev.removeUnit(g)
                            log.push("leave " + g)
                        } else if (kind === 2) {
                            var at = 1 + rand(world.length)
                            var j = fresh()
                            world.splice(at, 0, j)
                            dev.insertUnit(at, props(j))
                            log.push("join " + at + " " + JSON.stringify(j))
                        } else if (world.length > 1) {
                            var r2 = 1 + rand(world.length - 1)
                            var o = fresh()
                            world[r2] = o
                            dev.removeUnit(r2)
                            dev.insertUnit(r2, props(o))
                            log.push("replace " + r2 + " " + JSON.stringify(o))
                        }
                        TestHarness.flush()
                    } else if (op === 2 || op === 3) {
                        // The device answers a question, with the values of the
                        // unit that sat in its row when it was asked (it may
                        // have moved since), in the order asked for that row.
                        if (pending.length > 0) {
                            var first = pending[rand(pending.length)]
                            var ask = pending.splice(pending.indexOf(pending.filter(function (p) {
                                return p.mask === first.mask && p.name === first.name })[0]), 1)[0]
                            var ar = Math.round(Math.log(ask.mask / 2) / Math.log(2))
                            var who = ask.who
                            if (who && (who.model === "JQ37" || who.model === "JQ97")) {
                                if (ask.name === "getConfigJson")
                                    dev.emitQueued("sigGetConfigJson", [JSON.stringify({ denoise: 10, equalizer: [who.id, 0, 0, 0, 0, 0, 0, 0, 0, 0] }), ask.mask])
                                else
                                    dev.emitQueued("sigGetFbfParam", [JSON.stringify({ angle: angles[who.model][0] }), ask.mask])
                                TestHarness.flush()
                                log.push("answer " + ask.name + " " + ar + " as " + who.id)
                            }
                        }
                    } else if (op === 4) {
                        page.saveUnit()
                        log.push("save")
                    } else if (op === 5 || op === 6) {
                        var button = findChild(page, op === 5 ? "setButton" : "setAllButton")
                        if (button && button.enabled && page.tab === 2) {
                            button.clicked()
                            log.push(op === 5 ? "set" : "set all")
                            var f = dev.calls.filter(function (c) { return c.name === "setFbfParam" })
                            if (f.length > 0)
                                dev.emitQueued("sigSetFbfParamState", [3, f[f.length - 1].args[1]])
                            TestHarness.flush()
                        }
                    } else {
                        if (page.tab !== 2 && page.arrayRows.length > 0) {
                            page.tab = 2
                            log.push("array tab")
                        }
                    }
                    if (op !== 0 && choiceBefore === "" && pageChoice() !== "" && page.selectedRow > 0)
                        chosen = world[page.selectedRow]
                    // What the page sent since the last look.
                    var calls = dev.calls
                    for (; seen < calls.length; ++seen) {
                        var c = calls[seen]
                        var why = log.join(", ") + ": " + c.name + " " + JSON.stringify(c.args)
                        if ((c.name === "getConfigJson" || c.name === "getFbfParam") && c.args[0] !== 0x02) {
                            var qr = Math.round(Math.log(c.args[0] / 2) / Math.log(2))
                            pending.push({ name: c.name, mask: c.args[0], who: qr >= 1 && qr < world.length ? world[qr] : null })
                        }
                        if (c.name === "setConfigJson" && c.args[1] !== 0x02 && c.args[1] !== 0x3FC) {
                            ++writes
                            var wr = Math.round(Math.log(c.args[1] / 2) / Math.log(2))
                            verify(Math.pow(2, wr + 1) === c.args[1], why + ": one unit")
                            verify(same(world[wr], chosen), why + ": written to " + JSON.stringify(world[wr])
                                                            + ", chosen " + JSON.stringify(chosen))
                            // 0: nothing answered, only what the page holds of its own.
                            var eq = JSON.parse(c.args[0]).equalizer
                            if (eq && eq[0] !== 0) {
                                var from = everyone.filter(function (w) { return w.id === eq[0] })[0]
                                verify(same(from, world[wr]), why + ": saved the values of unit " + eq[0])
                            }
                        }
                        if (c.name === "setFbfParam") {
                            ++writes
                            var set = c.args[1]
                            var reached = []
                            for (var bit = 1; bit < 16; ++bit)
                                if ((set & (0x02 << bit)) !== 0)
                                    reached.push(bit < world.length ? world[bit] : null)
                            verify(reached.length > 0, why)
                            for (var q = 0; q < reached.length; ++q) {
                                verify(reached[q] !== null && chosen !== null && reached[q].model === chosen.model,
                                       why + ": the beam file reaches " + JSON.stringify(reached[q]) + ", chosen " + JSON.stringify(chosen))
                                if (reached.length === 1 && log[log.length - 1] === "set")
                                    verify(same(reached[q], chosen), why + ": Set reaches " + JSON.stringify(reached[q]))
                            }
                        }
                    }
                }
                loader.source = ""
                TestHarness.flush()
            }
            verify(writes > 5, "writes made: " + writes)
        }
    }
}
