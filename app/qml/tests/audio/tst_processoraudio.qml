import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/audio/routing.js" as Routing
import "qrc:/qml/audio/audiopack.js" as Pack

// The processors' audio pages: routing read and written, shared priority,
// Default, a malformed import refused with nothing sent.
Item {
    width: 1600
    height: 1000

    Loader {
        id: loader
        anchors.fill: parent
    }

    function cells(n, v) {
        var out = []
        for (var i = 0; i < n; ++i)
            out.push([1, 2, v, 50])
        return out
    }

    TestCase {
        name: "processoraudio"
        when: windowShown
        property var dev: null

        function open(file, model, json, units) {
            loader.source = ""
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: model, serialNumber: "SN-" + model, config: { model: model } })
            for (var i = 0; i < (units || []).length; ++i)
                dev.addUnit(units[i])
            dev.script("getConfigJson", "sigGetConfigJson", [JSON.stringify(json), 2])
            Global.leftShowIndex = 0
            loader.setSource("qrc:/qml/" + file, { device: dev })
            verify(loader.status === Loader.Ready, file + " loads")
            TestHarness.flush()
            return loader.item
        }

        function cleanup() {
            loader.source = ""
            Global.leftShowIndex = -1
        }

        function test_routing_js_shared_priority() {
            var state = Routing.read({ speaker_mix: { mode: 1, input_channel: cells(12, 60) } },
                                     ["speaker_mix", "recorder_mix"], 12)
            compare(state.recorder_mix, undefined)
            Routing.setCell(state, "speaker_mix", 6, [1, 9, 40, 50], [4, 5, 6, 7, 8, 9, 10, 11])
            for (var r = 4; r < 12; ++r)
                compare(state.speaker_mix.input_channel[r][1], 9, "row " + r)
            compare(state.speaker_mix.input_channel[3][1], 2)
            compare(state.speaker_mix.input_channel[6][2], 40)
            var w = Routing.write(state, true)
            compare(w.speaker_mix.jt47p_input_channel, [0, 0, 0, 0])
            compare(w.speaker_mix.mode, 1)
        }

        function test_jtk97_reads_and_saves() {
            var json = { speaker_mix: { mode: 0, input_channel: cells(8, 70) },
                         recorder_mix: { mode: 1, input_channel: cells(8, 30) },
                         lineout_mix: { mode: 0, input_channel: cells(8, 50) },
                         danteout_mix: { mode: 0, input_channel: cells(8, 50) },
                         sipout_mix: { mode: 0, input_channel: cells(8, 11) },
                         lamp_status: 1, lamp_volume: 40, amplifier_mode: 0, lineout_volume: 9,
                         algo_attr: { denoise: 3 } }
            var page = open("audio/sound/ProcessorAudio.qml", "JTK97", json)
            compare(dev.lastArgs("getConfigJson"), [2])
            // The window is not widened: the routing scrolls inside the page.
            compare(Global.screenWidth, 1280)
            var matrix = findChild(page, "matrix")
            var cell = matrix.cellWidget("speaker_mix", 0)
            verify(cell)
            compare(findChild(cell, "volumeSlider").value, 20)      // 70 shown as +20
            compare(matrix.cellWidget("danteout_mix", 1).enabled, false)
            compare(findChild(page, "row_linein_delay").visible, false)
            compare(findChild(page, "row_lineout_volume").visible, true)
            // The user sets the speaker volume of row 0 to -50: stored 0.
            findChild(cell, "volumeSlider").value = -50
            findChild(cell, "volumeSlider").moved()
            compare(findChild(page, "editedMark").visible, true)
            findChild(page, "saveButton").clicked()
            var saved = JSON.parse(dev.lastArgs("setConfigJson")[0])
            compare(dev.lastArgs("setConfigJson")[1], 2)
            compare(saved.speaker_mix.input_channel[0], [1, 2, 0, 50])
            compare(saved.sipout_mix.input_channel[0], [1, 2, 11, 50])
            compare(saved.lineout_volume, 9)
            compare(saved.algo_attr, undefined)                     // no base JSON on this page
            compare(findChild(page, "editedMark").visible, false)
            loader.source = ""
            compare(Global.screenWidth, 1280)
        }

        function test_jtk97_amplifier_needs_reinforcement() {
            var page = open("audio/sound/ProcessorAudio.qml", "JTK97", { lamp_status: 0, amplifier_mode: 0 })
            var controls = findChild(page, "controls")
            var amp = findChild(page, "switch_amplifier_mode")
            amp.toggle(); amp.toggled()
            compare(controls.values().lamp_status, 1)
            var lamp = findChild(page, "switch_lamp_status")
            compare(lamp.checked, true)
            lamp.toggle(); lamp.toggled()
            compare(controls.values().amplifier_mode, 0)
        }

        function test_jtk97_default_drops_keys() {
            var page = open("audio/sound/ProcessorAudio.qml", "JTK97", { lamp_status: 0 })
            dev.script("getDefaultConfigJson", "sigGetDefaultConfigJson",
                       [JSON.stringify({ lamp_status: 1, algo_attr: { a: 1 }, control_net: { ip: "1.2.3.4" } }), 2])
            findChild(page, "defaultButton").clicked()
            TestHarness.flush()
            compare(dev.lastArgs("setConfigJson"), ["{\"lamp_status\":1}", 2])
        }

        function test_malformed_import_sends_nothing_data() {
            return [ { tag: "broken", text: "{\"speaker_mix\":" }, { tag: "array", text: "[1,2,3]" },
                     { tag: "string", text: "\"x\"" } ]
        }

        function test_malformed_import_sends_nothing(data) {
            var page = open("audio/sound/ProcessorAudio.qml", "JTK97", { lamp_status: 0 })
            dev.clearCalls()
            compare(page.importText(data.text), false)
            compare(dev.callCount("setConfigJson"), 0)
            compare(findChild(page, "status").visible, true)
            compare(page.importText("{\"lamp_status\":1}"), true)
            compare(dev.lastArgs("setConfigJson"), ["{\"lamp_status\":1}", 2])
            compare(dev.callCount("getConfigJson"), 1)
        }

        // An imported speaker type goes to the device as the speaker table's
        // object; without the table, or without that object in it, the rest
        // is imported and the page says what was left out and why, also
        // after the configuration's reply comes back.
        function test_jtk477_import_speaker_type_data() {
            return [
                { tag: "table installed", table: { player_4ohm: { ohm: 4 }, player_8ohm: { ohm: 8 } }, type: 1,
                  sent: "{\"ohm\":8}", note: "" },
                { tag: "no table", table: null, type: 0, sent: null, note: "speaker table is not installed" },
                { tag: "table lacks the type", table: { player_4ohm: { ohm: 4 } }, type: 1, sent: null,
                  note: "lacks \"player_8ohm\"" },
                { tag: "no speaker type in the file", table: null, type: -1, sent: null, note: "" }
            ]
        }
        function test_jtk477_import_speaker_type(d) {
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", { speaker_mix: { mode: 0, input_channel: cells(12, 50) } })
            var rel = "speaker-" + d.tag.replace(/ /g, "-")
            verify(TestHarness.makeDir(rel))
            var dir = TestHarness.tempPath + "/" + rel
            if (d.table)
                verify(VyrnosApp.outputConfig(JSON.stringify(d.table), dir + "/speaker_config.json"))
            page.dataDir = dir
            dev.clearCalls()
            var file = { lamp_status: 1 }
            if (d.type >= 0)
                file.speaker_type = d.type
            compare(page.importText(JSON.stringify(file)), true)
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]), file)
            if (d.sent === null)
                compare(dev.callCount("setExternalSpeakerConfigJson"), 0)
            else
                compare(dev.lastArgs("setExternalSpeakerConfigJson"), [d.sent, 2])
            var status = findChild(page, "status")
            TestHarness.flush()
            compare(dev.callCount("getConfigJson"), 1)
            if (d.note === "") {
                compare(status.visible, false)
                return
            }
            compare(status.visible, true)
            verify(status.text.indexOf(d.note) >= 0, status.text)
            verify(status.text.indexOf(dir + "/speaker_config.json") >= 0, status.text)
            verify(status.text.indexOf("speaker type") >= 0, status.text)
            // The next reload clears it.
            findChild(page, "cancelButton").clicked()
            TestHarness.flush()
            compare(status.visible, false)
        }

        // The k-th array-microphone input carries the k-th array microphone
        // of the chain, named as on the processor's other pages: its own
        // product name and its row in the chain, whatever its index_id.
        function test_jtk477_array_rows_numbered_1_to_8_data() {
            return [
                { tag: "two JQ37 after a JT47P", units: [["JT47P", 0], ["JQ37", 1], ["JQ37", 2]],
                  labels: ["JQ37-2 IN", "JQ37-3 IN"] },
                { tag: "JQ97 chain", units: [["JQ97", 1], ["JQ97", 2], ["JQ97", 3]],
                  labels: ["JQ97-1 IN", "JQ97-2 IN", "JQ97-3 IN"] },
                { tag: "mixed kinds, scattered", units: [["JQ97", 7], ["JGY47", 0], ["JQ37", 2], ["JT47P", 3], ["JQ97", 1]],
                  labels: ["JQ97-1 IN", "JQ37-3 IN", "JQ97-5 IN"] },
                { tag: "no index id", units: [["JQ97", -1], ["JQ97", -1]], labels: ["JQ97-1 IN", "JQ97-2 IN"] }
            ]
        }
        function test_jtk477_array_rows_numbered_1_to_8(d) {
            var units = d.units.map(function (u, i) {
                return { productName: u[0], serialNumber: "A" + i, indexId: u[1], config: { model: u[0] } } })
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", { speaker_mix: { mode: 0, input_channel: cells(12, 50) } }, units)
            var shown = page.inputs.filter(function (i) { return i.row >= 4 && i.shown })
            compare(shown.map(function (i) { return i.label }), d.labels)
            compare(page.inputs.filter(function (i) { return i.row >= 4 }).length, 8)
        }

        // The eight array-microphone rows share the priority of row 5
        // (input_channel[4]) on every output: each row shows it, Save writes it.
        function test_jtk477_shared_priority_read_from_row_5() {
            var mix = function (first) {
                var c = cells(12, 50)
                for (var r = 4; r < 12; ++r) c[r] = [1, first + r, 50 + r, 50]
                return { mode: 1, input_channel: c }
            }
            var json = { speaker_mix: mix(0), recorder_mix: mix(3), lineout_mix: { mode: 0, input_channel: cells(3, 50) } }
            var units = []
            for (var i = 0; i < 8; ++i)
                units.push({ productName: "JQ37", serialNumber: "U" + i, indexId: i + 1, config: { model: "JQ37" } })
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", json, units)
            var matrix = findChild(page, "matrix")
            var want = { speaker_mix: 4, recorder_mix: 7 }
            for (var key in want) {
                for (var r = 4; r < 12; ++r) {
                    var cell = matrix.cellWidget(key, r)
                    verify(cell.parent.visible, key + " row " + r)
                    compare(findChild(cell, "priorityBox").value, want[key], key + " row " + r)
                    compare(findChild(cell, "volumeSlider").value, r, key + " row " + r)   // its own volume
                }
            }
            findChild(page, "saveButton").clicked()
            var saved = JSON.parse(dev.lastArgs("setConfigJson")[0])
            for (key in want)
                for (r = 4; r < 12; ++r)
                    compare(saved[key].input_channel[r], [1, want[key], 50 + r, 50], key + " row " + r)
            // A row short of the array-microphone rows reads no priority into them.
            compare(saved.lineout_mix.input_channel[4], [0, 0, 0, 0])
        }

        // Over generated outputs: every shared row reads the first shared
        // row's priority; the other values of every row are left as read.
        function test_routing_js_shared_priority_read_property() {
            var x = 180
            var next = function (n) { x = (Math.imul(x, 1664525) + 1013904223) >>> 0; return Math.floor(x / 4294967296 * n) }
            var shared = [4, 5, 6, 7, 8, 9, 10, 11]
            for (var round = 0; round < 200; ++round) {
                var n = next(15)
                var src = []
                for (var r = 0; r < n; ++r) src.push([next(2), next(17), next(101), next(101)])
                var st = Routing.read({ speaker_mix: { mode: next(2), input_channel: src } }, ["speaker_mix"], 12, shared)
                var got = st.speaker_mix.input_channel
                compare(got.length, Math.max(12, n))
                for (r = 0; r < got.length; ++r) {
                    var orig = r < n ? src[r] : [0, 0, 0, 0]
                    var prio = shared.indexOf(r) >= 0 && n > 4 ? src[4][1] : orig[1]
                    compare(got[r], [orig[0], prio, orig[2], orig[3]], "round " + round + " row " + r)
                }
            }
        }

        // A speaker type other than 0 (4 ohm) or 1 (8 ohm) is refused: the
        // rest of the file is imported, nothing of the speaker type reaches
        // the device, and the status names the value.
        function test_jtk477_import_refuses_other_speaker_types_data() {
            return [ { tag: "2", type: 2 }, { tag: "text", type: "x" }, { tag: "one as text", type: "1" },
                     { tag: "null", type: null }, { tag: "fraction", type: 0.5 }, { tag: "true", type: true } ]
        }
        function test_jtk477_import_refuses_other_speaker_types(d) {
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", { speaker_mix: { mode: 0, input_channel: cells(12, 50) } })
            var rel = "refuse-" + d.tag.replace(/ /g, "-")
            verify(TestHarness.makeDir(rel))
            var dir = TestHarness.tempPath + "/" + rel
            verify(VyrnosApp.outputConfig(JSON.stringify({ player_4ohm: { ohm: 4 }, player_8ohm: { ohm: 8 } }),
                                          dir + "/speaker_config.json"))
            page.dataDir = dir
            var file = dir + "/import.json"
            verify(TestHarness.writeFile(file, JSON.stringify({ lamp_status: 1, speaker_type: d.type })))
            dev.clearCalls()
            findChild(page, "importButton").clicked()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no file dialog opened")
            TestHarness.pickFile(file)
            tryVerify(function () { return dev.callCount("setConfigJson") === 1 }, 3000)
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]), { lamp_status: 1 })
            compare(dev.callCount("setExternalSpeakerConfigJson"), 0)
            var status = findChild(page, "status")
            TestHarness.flush()
            compare(dev.callCount("getConfigJson"), 1)
            compare(status.visible, true)
            verify(status.text.indexOf(JSON.stringify(d.type)) >= 0, status.text)
            verify(status.text.indexOf("speaker type") >= 0, status.text)
        }

        // Over generated values: only the numbers 0 and 1 are taken as a
        // speaker type, and each goes as its own speaker-table object.
        function test_jtk477_speaker_type_rule_property() {
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", { lamp_status: 0 })
            verify(TestHarness.makeDir("rule"))
            var dir = TestHarness.tempPath + "/rule"
            verify(VyrnosApp.outputConfig(JSON.stringify({ player_4ohm: { ohm: 4 }, player_8ohm: { ohm: 8 } }),
                                          dir + "/speaker_config.json"))
            page.dataDir = dir
            var x = 77
            var next = function (n) { x = (Math.imul(x, 1664525) + 1013904223) >>> 0; return Math.floor(x / 4294967296 * n) }
            var makers = [ function () { return next(4) - 1 }, function () { return String(next(3)) },
                           function () { return next(3) / 2 }, function () { return next(2) === 1 },
                           function () { return [next(2)] }, function () { return { v: next(2) } },
                           function () { return null } ]
            for (var round = 0; round < 60; ++round) {
                var v = makers[next(makers.length)]()
                dev.clearCalls()
                verify(page.importText(JSON.stringify({ lamp_status: 1, speaker_type: v })))
                var tag = "speaker_type " + JSON.stringify(v)
                var written = JSON.parse(dev.lastArgs("setConfigJson")[0])
                if (v === 0 || v === 1) {
                    compare(written.speaker_type, v, tag)
                    compare(dev.lastArgs("setExternalSpeakerConfigJson"), [JSON.stringify({ ohm: v === 1 ? 8 : 4 }), 2], tag)
                } else {
                    compare(written.speaker_type, undefined, tag)
                    compare(dev.callCount("setExternalSpeakerConfigJson"), 0, tag)
                    verify(page.status.indexOf(JSON.stringify(v)) >= 0, tag + ": " + page.status)
                }
            }
        }

        function test_unit_label_data() {
            return [ { tag: "chain row", a: ["JQ37", 2], r: "JQ37-2" },
                     { tag: "last row", a: ["JQ97", 8], r: "JQ97-8" },
                     { tag: "own name", a: ["Boardroom array", 5], r: "Boardroom array-5" } ]
        }
        function test_unit_label(d) {
            compare(Pack.unitLabel.apply(null, d.a), d.r)
        }

        // A processor that reports nothing the page edits gets a line saying
        // so and no Save; one that reports its settings gets them.
        function test_nothing_to_edit_data() {
            return [ { tag: "JTK477 without settings", file: "audio/sound/CascadeProcessorAudio.qml", model: "JTK477",
                       json: { volume: 60, mute: 0 }, nothing: true },
                     { tag: "JTK97 without settings", file: "audio/sound/ProcessorAudio.qml", model: "JTK97",
                       json: { algo_attr: { denoise: 3 } }, nothing: true },
                     { tag: "JTK477 with one control", file: "audio/sound/CascadeProcessorAudio.qml", model: "JTK477",
                       json: { lamp_status: 1 }, nothing: false },
                     { tag: "JTK477 with routing", file: "audio/sound/CascadeProcessorAudio.qml", model: "JTK477",
                       json: { speaker_mix: { mode: 0, input_channel: cells(12, 50) } }, nothing: false } ]
        }
        function test_nothing_to_edit(d) {
            var page = open(d.file, d.model, d.json)
            compare(findChild(page, "nothingToEdit").visible, d.nothing)
            compare(findChild(page, "saveButton").visible, !d.nothing)
            compare(findChild(page, "matrix").visible, !d.nothing)
            dev.clearCalls()
            page.save()
            compare(dev.callCount("setConfigJson"), d.nothing ? 0 : 1)
        }

        // The processor of the "room" simulator scenario reports a whole
        // configuration, so its page has something to show.
        function test_room_scenario_processor_has_settings() {
            var url = Qt.resolvedUrl("../../../../tools/devsim/scenarios/room.json").toString()
            var text = VyrnosApp.inputConfig(url.replace(/^file:\/\//, ""))
            verify(text !== "", url)
            var hub = JSON.parse(text).devices[0].units[0]
            compare(hub.product, "JTK477")
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", hub.config)
            compare(findChild(page, "nothingToEdit").visible, false)
            verify(findChild(page, "saveButton").visible)
            compare(findChild(page, "matrix").cellWidget("lineout_mix", 0).enabled, true)
        }

        function test_jtk477_rows_follow_cascade_and_share_priority() {
            var json = { speaker_mix: { mode: 0, input_channel: cells(12, 50), jt47p_input_channel: [1, 0, 80, 50] },
                         recorder_mix: { mode: 0, input_channel: cells(12, 50) },
                         lineout_mix: { mode: 0, input_channel: cells(12, 50) },
                         lamp_status: 1, trs_gain: 7, unknown_key: 5 }
            var page = open("audio/sound/CascadeProcessorAudio.qml", "JTK477", json, [
                { productName: "JQ97", serialNumber: "U1", config: { model: "JQ97" } },
                { productName: "JQ97", serialNumber: "U2", config: { model: "JQ97" } },
                { productName: "JT47P", serialNumber: "U3", indexId: 0, config: { model: "JT47P" } }])
            var matrix = findChild(page, "matrix")
            compare(matrix.cellWidget("speaker_mix", 4).parent.visible, true)
            compare(matrix.cellWidget("speaker_mix", 5).parent.visible, true)
            compare(matrix.cellWidget("speaker_mix", 6).parent.visible, false)
            compare(matrix.cellWidget("speaker_mix", -1).parent.visible, true)
            compare(findChild(matrix.cellWidget("speaker_mix", -1), "volumeSlider").value, 30)
            var cell = matrix.cellWidget("speaker_mix", 5)
            findChild(cell, "priorityBox").value = 7
            findChild(cell, "priorityBox").valueModified()
            compare(findChild(matrix.cellWidget("speaker_mix", 11), "priorityBox").value, 7)
            findChild(page, "saveButton").clicked()
            var saved = JSON.parse(dev.lastArgs("setConfigJson")[0])
            compare(saved.unknown_key, 5)                            // the base JSON is kept
            compare(saved.speaker_mix.input_channel[11][1], 7)
            compare(saved.speaker_mix.jt47p_input_channel, [1, 0, 80, 50])
            compare(saved.trs_gain, 7)
            compare(dev.lastArgs("getExternalSpeakerConfigJson"), [2])
        }
    }
}
