import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/tea"

// Routing and matrix tabs against a recording hybrid main unit.
Item {
    id: root
    width: 1400
    height: 900

    Component { id: routing; TeaRoutingFramework { width: 1200; height: 800; replyTimeout: 300; device: Global.curDev.device } }
    Component { id: matrix; TeaMatrixConfig { width: 1400; height: 900; device: Global.curDev.device } }

    TestCase {
        name: "tearouting"
        when: windowShown

        readonly property string info: JSON.stringify({
            tea_device_list: [{ sn: "T1", product_name: "JQ84S", product_type: "mtg_ceilingmic_pro", input_mute: 0 },
                              { sn: "T2", product_name: "JRQ677", product_type: "mtg_extendspkr_pro", output_mute: 0, spk_max_volume: 0.4 }],
            ov_device_list: [{ sn: "O1", product_name: "Mic \"1\"", product_type: "mic_gain", input_mute: 0, spk_max_volume: 0.3 }]
        })

        function mainUnit() {
            var d = TestHarness.addDevice({ productName: "JTK477S", serialNumber: "M1", state: 1,
                                            config: { model: "JTK477S", settingsEnable: 15, device_vendor_enum: 2 } })
            Global.leftShowIndex = 0
            Global.curDev.device = d
            return d
        }
        function init() { TestHarness.clearDevices(); Global.leftShowIndex = -1 }

        function openRouting(d) {
            var p = createTemporaryObject(routing, root)
            compare(d.callCount("getExternalDeviceInfo"), 1)
            d.emitQueued("sigGetExternalDeviceInfo", [info])
            tryCompare(p, "loaded", true)
            return p
        }

        function test_rows_and_single_mute_write() {
            var d = mainUnit()
            var p = openRouting(d)
            compare(p.groups.inputGroup.length, 1)
            compare(p.groups.inputs.length, 1)
            compare(p.groups.outputGroup.length, 1)
            p.write(p.groups.inputs, "input_mute", 1, true)
            var o = JSON.parse(d.lastArgs("setConfigJson")[0])
            compare(o.route_config.mute_list, [{ sn: "O1", product_name: "Mic \"1\"", input_mute: 1 }])
        }

        function test_auto_mixer_writes_all_members() {
            var d = mainUnit()
            var p = openRouting(d)
            mouseClick(findChild(p, "autoMixer"))
            var o = JSON.parse(d.lastArgs("setConfigJson")[0])
            compare(o.route_config.mute_list.map(function (e) { return e.sn }), ["T1"])
            compare(o.route_config.mute_list[0].input_mute, 1)
            verify(!findChild(p, "routingArea").enabled)
        }

        // An input write locks the area; the reply unlocks it, and so does
        // the time-out when no reply comes.
        function test_lost_reply_reenables_area() {
            var d = mainUnit()
            var p = openRouting(d)
            var area = findChild(p, "routingArea")
            p.write(p.groups.inputs, "input_mute", 1, true)
            verify(!area.enabled)
            d.emitQueued("sigSetConfigJson", [0, 2])
            tryCompare(area, "enabled", true)
            p.write(p.groups.inputs, "input_mute", 0, true)
            verify(!area.enabled)
            tryCompare(area, "enabled", true, 2000)
        }

        function test_output_write_keeps_area_enabled() {
            var d = mainUnit()
            var p = openRouting(d)
            p.write(p.groups.outputGroup, "spk_max_volume", 0.5, false)
            verify(findChild(p, "routingArea").enabled)
            compare(JSON.parse(d.lastArgs("setConfigJson")[0]).route_config.mute_list[0].spk_max_volume, 0.5)
        }

        function test_broken_reply_keeps_page() {
            var d = mainUnit()
            var p = createTemporaryObject(routing, root)
            d.emitQueued("sigGetExternalDeviceInfo", ["{broken"])
            wait(30)
            verify(!p.loaded)
        }

        function matrixReply(mode, enabledRows, prio) {
            var o = { flex_chn_1: 1, flex_chn_2: 0, flex_chn_3: 0, flex_chn_4: 0 }
            ;["tea_array_out", "usb_b_out", "dante_out", "analog_out", "flex_chn_1_out", "flex_chn_2_out",
              "flex_chn_3_out", "flex_chn_4_out"].forEach(function (k) {
                var ch = []
                for (var r = 0; r < 12; ++r) ch.push([0, 0, 50, 50])
                o[k] = { mode: 0, input_channel: ch }
            })
            enabledRows.forEach(function (r, i) { o.usb_b_out.input_channel[r] = [1, prio[i], 60, 40] })
            o.usb_b_out.mode = mode
            return JSON.stringify(o)
        }

        function test_matrix_save_data() {
            return [
                { tag: "normal, four", mode: 0, rows: [0, 1, 2, 3], prio: [1, 1, 1, 1], sent: true },
                { tag: "priority, three distinct", mode: 1, rows: [0, 1, 2], prio: [1, 2, 3], sent: true },
                { tag: "priority, four", mode: 1, rows: [0, 1, 2, 3], prio: [1, 2, 3, 4], sent: false,
                  msg: "More than 3 input" },
                { tag: "priority, same level", mode: 1, rows: [0, 1], prio: [2, 2], sent: false,
                  msg: "identical priority" }
            ]
        }
        function test_matrix_save(d) {
            var dev = mainUnit()
            var p = createTemporaryObject(matrix, root)
            compare(dev.lastArgs("getConfigJson"), [2])
            dev.emitQueued("sigGetConfigJson", [matrixReply(d.mode, d.rows, d.prio), 2])
            tryVerify(function () { return p.flexOut[0] === true })
            compare(p.modes[1], d.mode)
            compare(p.flexOut, [true, false, false, false])
            var msgs = []
            var conn = function (m) { msgs.push(m) }
            Global.showMessageBox.connect(conn)
            var before = dev.callCount("setConfigJson")
            compare(p.save(), d.sent)
            Global.showMessageBox.disconnect(conn)
            compare(dev.callCount("setConfigJson") - before, d.sent ? 1 : 0)
            if (d.sent) {
                var m = JSON.parse(dev.lastArgs("setConfigJson")[0])
                compare(m.usb_b_out.mode, d.mode)
                compare(m.usb_b_out.input_channel[0], [1, d.prio[0], 60, 40])
                // The eight outputs, never the flex directions.
                compare(m.flex_chn_1, undefined)
                compare(Object.keys(m).length, 8)
            } else {
                compare(msgs.length, 1)
                verify(msgs[0].indexOf("output:USB-B") === 0, msgs[0])
                verify(msgs[0].indexOf(d.msg) > 0, msgs[0])
            }
        }

        // Save waits for the device's matrix, and then writes what the
        // device sent and what the user changed: not the flex directions,
        // not an output or a cell the reply lacked.
        function test_matrix_save_writes_only_what_it_read() {
            var dev = mainUnit()
            var p = createTemporaryObject(matrix, root)
            var save = findChild(p, "matrixSave")
            verify(!save.enabled)
            mouseClick(save)
            compare(dev.callCount("setConfigJson"), 0)

            var usb = []
            for (var r = 0; r < 9; ++r) usb.push([0, r, 50 + r, 40])
            usb[5] = [1, 2]                                  // short, as sent
            var reply = { room_width: 5, usb_b_out: { mode: 0, input_channel: usb }, tea_array_out: { mode: 1 } }
            dev.emitQueued("sigGetConfigJson", [JSON.stringify(reply), 2])
            tryCompare(save, "enabled", true)
            // What the reply lacks cannot be edited.
            verify(!findChild(p, "cell_1_10").enabled)
            verify(!findChild(p, "cell_2_0").enabled)
            verify(!findChild(p, "matrixMode2").enabled)
            var box = findChild(findChild(p, "cell_1_2"), "enabledBox")
            mouseClick(box)
            verify(box.checked)
            mouseClick(save)
            compare(dev.callCount("setConfigJson"), 1)
            var m = JSON.parse(dev.lastArgs("setConfigJson")[0])
            compare(Object.keys(m).sort(), ["tea_array_out", "usb_b_out"])
            compare(m.tea_array_out, { mode: 1 })
            var want = usb.slice()
            want[2] = [1, 2, 52, 40]
            compare(m.usb_b_out, { mode: 0, input_channel: want })

            // After "Default" the page no longer holds the device's matrix.
            mouseClick(findChild(p, "matrixDefault"))
            verify(!save.enabled)
            mouseClick(save)
            compare(dev.callCount("setConfigJson"), 1)
            // A reply with no matrix says so and leaves Save off.
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ flex_chn_1: 0 }), 2])
            tryCompare(findChild(p, "matrixUnavailable"), "visible", true)
            verify(!save.enabled)
        }

        // Only the main unit's reply fills the matrix.
        function test_matrix_ignores_other_units() {
            var dev = mainUnit()
            var p = createTemporaryObject(matrix, root)
            dev.emitQueued("sigGetConfigJson", [matrixReply(1, [0], [4]), 4])
            TestHarness.flush()
            verify(!p.loaded)
            dev.emitQueued("sigGetConfigJson", [matrixReply(1, [0], [4]), 2])
            tryCompare(p, "loaded", true)
        }

        function test_matrix_default() {
            var dev = mainUnit()
            var p = createTemporaryObject(matrix, root)
            mouseClick(findChild(p, "matrixDefault"))
            compare(dev.lastArgs("setDefaultConfigJson"), [2])
            compare(dev.callCount("getConfigJson"), 2)
        }

        // A system that cannot be asked says so instead of showing an empty tab.
        function test_unanswerable_system_says_so_data() {
            return [ { tag: "routing", comp: routing, op: "getExternalDeviceInfo", notice: "routingUnavailable" },
                     { tag: "matrix", comp: matrix, op: "getConfigJson", notice: "matrixUnavailable" } ]
        }
        function test_unanswerable_system_says_so(t) {
            var d = mainUnit()
            d.script(t.op, "", [], -1)
            var p = createTemporaryObject(t.comp, root)
            verify(p.unavailable)
            verify(findChild(p, t.notice).visible)
            if (t.tag === "matrix") {
                verify(!p.save())
                compare(d.callCount("setConfigJson"), 0)
            }
        }

        // Each crossing is the shared routing cell: a reply shows in it (-50..50),
        // and an edit in it is what "Save" sends (0..100).
        function test_matrix_cells_are_routing_cells() {
            var dev = mainUnit()
            var p = createTemporaryObject(matrix, root)
            dev.emitQueued("sigGetConfigJson", [matrixReply(0, [2], [5]), 2])
            var cell = findChild(p, "cell_1_2")
            verify(cell)
            compare(cell.priorityToolTip, "PRI")
            tryCompare(findChild(cell, "volumeSlider"), "value", 10)
            compare(findChild(cell, "thresholdSlider").value, -10)
            compare(findChild(cell, "priorityBox").value, 5)
            verify(findChild(cell, "enabledBox").checked)
            findChild(cell, "priorityBox").value = 9
            findChild(cell, "priorityBox").valueModified()
            findChild(cell, "volumeSlider").value = -30
            findChild(cell, "volumeSlider").moved()
            compare(p.cells[1][2], [1, 9, 20, 40])
            verify(p.save())
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]).usb_b_out.input_channel[2], [1, 9, 20, 40])
            // Another reply replaces what the cell shows.
            dev.emitQueued("sigGetConfigJson", [matrixReply(0, [], []), 2])
            tryCompare(findChild(cell, "enabledBox"), "checked", false)
            compare(findChild(cell, "volumeSlider").value, 0)
        }
    }
}
