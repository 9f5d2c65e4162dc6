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

        function test_close_stops_beam_reports() {
            win.close()
            compare(hub.lastArgs("audioBeamReport"), [0])
        }
    }
}
