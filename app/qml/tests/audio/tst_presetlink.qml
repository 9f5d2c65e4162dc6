import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/audio"

// The preset-link window: columns, presets read, edited, merged and saved.
Item {
    // As the right pane binds them: the unit list is the selected device's chain.
    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Component {
        id: windowComponent
        PresetLink {}
    }

    TestCase {
        name: "presetlink"
        when: windowShown
        property var hub: null
        property var camA: null
        property var camB: null
        property var win: null

        function init() {
            TestHarness.clearDevices()
            hub = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            hub.addUnit({ productName: "JGY47", serialNumber: "G1", config: { model: "JGY47" } })
            hub.addUnit({ productName: "JQ97", serialNumber: "A2", config: { model: "JQ97" } })
            hub.addUnit({ productName: "JQ37", serialNumber: "B3", config: { model: "JQ37" } })
            hub.addUnit({ productName: "JT47P", serialNumber: "P4", indexId: 0x10005, config: { model: "JT47P" } })
            camA = TestHarness.addDevice({ productName: "ZQ367D", serialNumber: "CAMA", config: { model: "ZQ367D" } })
            camB = TestHarness.addDevice({ productName: "ZQ367D", serialNumber: "CAMB", config: { model: "ZQ367D" } })
            var off = TestHarness.addDevice({ productName: "ZQ943", serialNumber: "CAMC", config: { model: "ZQ943" } })
            off.setState(0)
            var stored = { presetConfig: { doaEnable: 1, jtk477Dev: [
                { devType: "JQ97", index: 1, snid: "A2", beam: [5, -1, -1, -1, -1, -1, -1, -1] },
                { devType: "JQ37", index: 9, snid: "GONE", beam: [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1] } ] } }
            camA.script("getConfigJson", "sigGetConfigJson", [JSON.stringify(stored), 2])
            camB.script("getConfigJson", "sigGetConfigJson", ["{\"other\":1}", 2])
            Global.leftShowIndex = 0
            win = createTemporaryObject(windowComponent, null, { device: hub })
            win.show()
            TestHarness.flush()
        }

        function cleanup() {
            Global.leftShowIndex = -1
        }

        // A camera whose presets have not come yet.
        function addLoadingCamera() {
            var cam = TestHarness.addDevice({ productName: "ZQ397D", serialNumber: "CAML", config: { model: "ZQ397D" } })
            cam.scriptResult("getConfigJson", 0)
            tryVerify(function () { return win.columns.length === 3 })
            tryVerify(function () { return findChild(win.contentItem, "header_CAML") !== null })
            return cam
        }

        // Every header cell, a loading one too, keeps its text and switch
        // inside the cell's padding.
        function test_header_padding_while_loading() {
            addLoadingCamera()
            verify(findChild(win.contentItem, "reading_CAML").visible)
            ;["CAMA", "CAMB", "CAML"].forEach(function (sn) {
                var cell = findChild(win.contentItem, "header_" + sn)
                var col = findChild(cell, "headerColumn")
                waitForItemPolished(col)
                for (var i = 0; i < col.children.length; ++i) {
                    var c = col.children[i]
                    if (!c.visible)
                        continue
                    var ink = c.implicitWidth !== undefined && c.width > 0 ? Math.min(c.width, c.implicitWidth) : c.width
                    var p = c.mapToItem(cell, (c.width - ink) / 2, 0)
                    verify(p.x >= cell.padding - 0.5 && p.x + ink <= cell.width - cell.padding + 0.5,
                           sn + " line " + i + " at " + p.x + ".." + (p.x + ink))
                    verify(p.y >= 2 && p.y + c.height <= cell.height - 2, sn + " line " + i + " at y " + p.y)
                }
            })
        }

        // Save says what it wrote, and that a camera still loading (and one
        // no longer found) was left as it was.
        function test_save_says_what_it_did() {
            addLoadingCamera()
            var note = findChild(win.contentItem, "saveNote")
            verify(!note.visible)
            pressWhenReady(findChild(win.contentItem, "saveButton"))
            compare(camA.callCount("setConfigJson"), 1)
            verify(note.visible)
            verify(note.text.indexOf("Saved to ZQ367D, ZQ367D.") === 0, note.text)
            verify(note.text.indexOf("Still loading its presets, left as it was: ZQ397D.") > 0, note.text)
            var r = win.save()
            compare(r.loading, ["ZQ397D"])
            compare(r.written.length, 2)
        }

        function test_columns_rows_and_loading() {
            compare(win.columns.length, 2)
            compare(win.rows.length, 3)                                 // JQ97, JQ37, JT47P
            compare(hub.lastArgs("audioBeamReport"), [1])
            compare(win.beamValue("CAMA", "A2", 0), 5)
            compare(win.doa["CAMA"], 1)
            // A camera without presetConfig keeps its cells.
            compare(win.beamValue("CAMB", "A2", 0), -1)
        }

        function test_save_merges_and_writes_indices() {
            win.setBeam("CAMA", "B3", 11, 7)
            win.setBeam("CAMA", "A2", 0, -1)                             // a cleared cell
            win.save()
            var text = camA.lastArgs("setConfigJson")[0]
            var cfg = JSON.parse(text).presetConfig
            compare(Object.keys(JSON.parse(text)), ["presetConfig"])
            compare(cfg.doaEnable, 1)
            compare(cfg.jtk477Dev[0], { devType: "JQ97", index: 1, snid: "A2", beam: [-1, -1, -1, -1, -1, -1, -1, -1] })
            compare(cfg.jtk477Dev[1].index, 2)                          // JQ37 at cascade row 3
            compare(cfg.jtk477Dev[1].beam[11], 7)
            compare(cfg.jtk477Dev[2], { devType: "JT47P", index: 5, snid: "P4", beam: [-1] })
            // The unit not shown here keeps its presets.
            compare(cfg.jtk477Dev[3].snid, "GONE")
        }

        function test_edits_survive_state_changes() {
            win.setBeam("CAMA", "A2", 3, 42)
            VyrnosApp.deviceManager.deviceStateChanged()
            TestHarness.flush()
            compare(win.beamValue("CAMA", "A2", 3), 42)
            compare(win.beamValue("CAMA", "A2", 0), 5)
        }

        function test_gone_camera_not_called() {
            camB.setState(0)
            camB.clearCalls()
            win.save()
            compare(camB.callCount("setConfigJson"), 0)
            compare(camA.callCount("setConfigJson"), 1)
        }

        function test_undo_reloads() {
            win.setBeam("CAMA", "A2", 0, 99)
            win.undo()
            TestHarness.flush()
            compare(win.beamValue("CAMA", "A2", 0), 5)
        }

        function pressWhenReady(button) {
            tryVerify(function () { return button.tempEnabled }, 2000)
            mouseClick(button)
        }
        function savedUnits(cam) {
            return JSON.parse(cam.lastArgs("setConfigJson")[0]).presetConfig.jtk477Dev
        }

        // Units joining or leaving the chain while the window is open change
        // the rows: a joining unit takes the presets its cameras hold for it,
        // typed edits stay, and Save writes the rows shown.
        function test_rows_follow_the_chain() {
            compare(win.rows.length, 3)
            var cell = findChild(win.contentItem, "cell_CAMA_A2_3")
            verify(cell)
            mouseClick(cell)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            compare(win.beamValue("CAMA", "A2", 3), 42)

            // A unit joins; the back-end announces the rebuilt chain.
            hub.addUnit({ productName: "JQ37", serialNumber: "GONE", config: { model: "JQ37" } })
            hub.truncateUnits(6)
            tryVerify(function () { return win.rows.length === 4 }, 5000)
            compare(win.rows[3].sn, "GONE")
            var joined = null
            tryVerify(function () { joined = findChild(win.contentItem, "cell_CAMA_GONE_11"); return joined !== null })
            compare(joined.text, "1")
            compare(findChild(win.contentItem, "cell_CAMA_A2_3").text, "42")
            compare(findChild(win.contentItem, "cell_CAMA_A2_0").text, "5")

            mouseClick(findChild(win.contentItem, "saveButton"))
            var units = savedUnits(camA)
            compare(units.map(function (u) { return u.snid }), ["A2", "B3", "P4", "GONE"])
            compare(units[0].beam.slice(0, 4), [5, -1, -1, 42])
            // Cascade row 5, twelve beams, written once.
            compare(units[3], { devType: "JQ37", index: 4, snid: "GONE",
                                beam: [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1] })

            // Leaving: only the units still in the chain are rows.
            hub.truncateUnits(3)
            tryVerify(function () { return win.rows.length === 1 }, 5000)
            compare(win.rows[0].sn, "A2")
            tryVerify(function () { return findChild(win.contentItem, "cell_CAMA_B3_0") === null })
        }

        // A camera that comes online (or is plugged) while the window is
        // open gets its column from its own configuration; until that has
        // come its cells cannot be typed in and Save leaves it alone.
        function test_camera_joining_while_open_data() {
            return [ { tag: "comes online", plugged: false }, { tag: "plugged", plugged: true } ]
        }
        function test_camera_joining_while_open(t) {
            var cam
            if (t.plugged) {
                cam = TestHarness.addDevice({ productName: "ZQ397D", serialNumber: "CAMN", config: { model: "ZQ397D" } })
            } else {
                cam = VyrnosApp.deviceManager.getDeviceBySerialNumber("CAMC")
                compare(cam.callCount("getConfigJson"), 0)
                TestHarness.setDeviceState(cam, 1)
            }
            var sn = cam.getSerialNumber()
            tryVerify(function () { return win.columns.length === 3 })
            compare(cam.lastArgs("getConfigJson"), [2])
            var cell = null
            tryVerify(function () { cell = findChild(win.contentItem, "cell_" + sn + "_A2_0"); return cell !== null })
            verify(!cell.enabled)
            verify(findChild(win.contentItem, "reading_" + sn).visible)
            mouseClick(cell)
            keyClick(Qt.Key_7)
            compare(cell.text, "")
            pressWhenReady(findChild(win.contentItem, "saveButton"))
            compare(cam.callCount("setConfigJson"), 0)
            compare(camA.callCount("setConfigJson"), 1)

            // Its answer fills and opens the column.
            cam.emitQueued("sigGetConfigJson", [JSON.stringify({ presetConfig: { doaEnable: 1, jtk477Dev: [
                { devType: "JQ97", index: 1, snid: "A2", beam: [9, 8, -1, -1, -1, -1, -1, -1] },
                { devType: "JT47P", index: 5, snid: "P4", beam: [3] } ] } }), 2])
            tryVerify(function () { return cell.enabled })
            verify(!findChild(win.contentItem, "reading_" + sn).visible)
            compare(cell.text, "9")
            compare(findChild(win.contentItem, "cell_" + sn + "_P4_0").text, "3")
            verify(findChild(win.contentItem, "doa_" + sn).checked)
            var other = findChild(win.contentItem, "cell_" + sn + "_B3_4")
            mouseClick(other)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_2)
            pressWhenReady(findChild(win.contentItem, "saveButton"))
            var units = savedUnits(cam)
            compare(units[0], { devType: "JQ97", index: 1, snid: "A2", beam: [9, 8, -1, -1, -1, -1, -1, -1] })
            compare(units[1].beam, [-1, -1, -1, -1, 12, -1, -1, -1, -1, -1, -1, -1])
            compare(units[2], { devType: "JT47P", index: 5, snid: "P4", beam: [3] })
            compare(JSON.parse(cam.lastArgs("setConfigJson")[0]).presetConfig.doaEnable, 1)
        }

        // A camera online before it has told its serial number is no column
        // yet (its column and matrix are keyed by it); once it tells, it is
        // one, and is read.
        function test_camera_known_once_it_tells_its_serial() {
            var cam = TestHarness.addDevice({ productName: "ZQ943", serialNumber: "", config: { model: "ZQ943" } })
            TestHarness.flush()
            compare(win.columns.length, 2)
            compare(cam.callCount("getConfigJson"), 0)
            cam.serialNumber = "CAMZ"
            VyrnosApp.deviceManager.sigDeviceInfoChanged(4)
            tryVerify(function () { return win.columns.length === 3 })
            compare(win.columns[2].sn, "CAMZ")
            compare(cam.callCount("getConfigJson"), 1)
        }

        // A camera that goes offline and comes back is read again: its
        // column waits for the new answer, and Save in between skips it.
        function test_camera_back_online_read_again() {
            compare(camA.callCount("getConfigJson"), 1)
            TestHarness.setDeviceState(camA, 0)
            tryVerify(function () { return win.columns.length === 1 })
            camA.clearCalls()
            camA.scriptResult("getConfigJson", 0)
            TestHarness.setDeviceState(camA, 1)
            tryVerify(function () { return win.columns.length === 2 })
            compare(camA.callCount("getConfigJson"), 1)
            var cell = null
            tryVerify(function () { cell = findChild(win.contentItem, "cell_CAMA_A2_0"); return cell !== null })
            verify(!cell.enabled)
            pressWhenReady(findChild(win.contentItem, "saveButton"))
            compare(camA.callCount("setConfigJson"), 0)
            camA.emitQueued("sigGetConfigJson", [JSON.stringify({ presetConfig: { doaEnable: 0, jtk477Dev: [
                { devType: "JQ97", index: 1, snid: "A2", beam: [6, -1, -1, -1, -1, -1, -1, -1] } ] } }), 2])
            tryVerify(function () { return cell.enabled })
            compare(cell.text, "6")
        }

        // Generated rooms: processors with like units scattered among others,
        // cameras already there, joining, answering late or never. Whatever
        // the order, Save writes only cameras whose values came, each with
        // the presets it stored for every shown unit (none turned into -1),
        // the typed ones, and every unit under its own index.
        function test_generated_rooms() {
            var seed = 5160
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var models = ["JQ37", "JQ97", "JT47P", "JGY47", "JQ97", "JQ37", "JT47P"]
            for (var room = 0; room < 8; ++room) {
                win.close()
                TestHarness.clearDevices()
                var proc = TestHarness.addDevice({ productName: "JTK477", serialNumber: "P" + room, config: { model: "JTK477" } })
                var units = []
                var n = 2 + rand(6)
                for (var u = 1; u <= n; ++u) {
                    var m = models[rand(models.length)]
                    var unitSn = "R" + room + "U" + u
                    var indexId = m === "JT47P" ? 0xD000000 + rand(40) : rand(40)
                    proc.addUnit({ productName: m, serialNumber: unitSn, indexId: indexId, config: { model: m } })
                    if (["JQ37", "JQ97", "JT47P"].indexOf(m) >= 0)
                        units.push({ row: u, model: m, sn: unitSn, indexId: indexId })
                }
                var beamsOf = function (model) { return model === "JQ37" ? 12 : model === "JQ97" ? 8 : 1 }
                // What each camera stores: random presets for random units.
                var cams = []
                var camCount = 1 + rand(3)
                for (var c = 0; c < camCount; ++c) {
                    var list = []
                    units.forEach(function (x) {
                        if (rand(3) === 0)
                            return
                        var b = []
                        for (var k = 0; k < beamsOf(x.model); ++k)
                            b.push(rand(3) === 0 ? -1 : rand(257))
                        list.push({ devType: x.model, index: 0, snid: x.sn, beam: b })
                    })
                    cams.push({ sn: "C" + room + "_" + c, stored: list, mode: rand(3) })   // 0 there, 1 joins, 2 joins, never answers
                }
                Global.leftShowIndex = 0
                var made = {}
                // A joining camera is listed offline and comes online (with
                // its answer ready, as a real camera has it).
                var addCam = function (cam) {
                    var d = TestHarness.addDevice({ productName: "ZQ943", serialNumber: cam.sn, state: cam.mode === 0 ? 1 : 0,
                                                    config: { model: "ZQ943" } })
                    if (cam.mode !== 2)
                        d.script("getConfigJson", "sigGetConfigJson",
                                 [JSON.stringify({ presetConfig: { doaEnable: 0, jtk477Dev: cam.stored } }), 2])
                    if (cam.mode !== 0)
                        TestHarness.setDeviceState(d, 1)
                    made[cam.sn] = d
                }
                cams.forEach(function (cam) { if (cam.mode === 0) addCam(cam) })
                win.device = proc
                win.show()
                tryVerify(function () { return win.rows.length === units.length })
                cams.forEach(function (cam) { if (cam.mode !== 0) addCam(cam) })
                tryVerify(function () { return win.columns.length === cams.length })
                TestHarness.flush()
                // The user types one preset in each camera's first unit, where it can.
                var typed = {}
                cams.forEach(function (cam) {
                    if (units.length === 0 || cam.mode === 2)
                        return
                    var cell = null
                    tryVerify(function () { cell = findChild(win.contentItem, "cell_" + cam.sn + "_" + units[0].sn + "_0"); return cell !== null })
                    tryVerify(function () { return cell.enabled })
                    mouseClick(cell)
                    keyClick(Qt.Key_A, Qt.ControlModifier)
                    keyClick(Qt.Key_4)
                    compare(cell.text, "4")
                    typed[cam.sn] = 4
                })
                // The camera that never answers stays closed.
                cams.forEach(function (cam) {
                    if (cam.mode === 2 && units.length > 0)
                        verify(!findChild(win.contentItem, "cell_" + cam.sn + "_" + units[0].sn + "_0").enabled)
                })
                pressWhenReady(findChild(win.contentItem, "saveButton"))
                cams.forEach(function (cam) {
                    var d = made[cam.sn]
                    var msg = "room " + room + " camera " + cam.sn + " mode " + cam.mode
                    if (cam.mode === 2) {
                        compare(d.callCount("setConfigJson"), 0, msg)
                        return
                    }
                    compare(d.callCount("setConfigJson"), 1, msg)
                    var written = savedUnits(d)
                    units.forEach(function (x, i) {
                        var w = written[i]
                        compare(w.snid, x.sn, msg)
                        compare(w.devType, x.model, msg)
                        compare(w.index, x.model === "JT47P" ? (x.indexId & 0xFFFF) : x.row - 1, msg)
                        var had = cam.stored.filter(function (e) { return e.snid === x.sn })
                        var want = had.length ? had[0].beam.slice() : []
                        while (want.length < beamsOf(x.model)) want.push(-1)
                        if (i === 0 && typed[cam.sn] !== undefined)
                            want[0] = typed[cam.sn]
                        compare(w.beam, want, msg + " unit " + x.sn)
                    })
                })
            }
        }

        function test_close_stops_beam_reports() {
            win.close()
            compare(hub.lastArgs("audioBeamReport"), [0])
        }
    }
}
