import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import "qrc:/qml/tea/teagrid.js" as Grid
import "qrc:/qml/tea/teanoise.js" as Noise
import "qrc:/qml/tea/teamatrix.js" as Matrix
import "qrc:/qml/tea/tearouting.js" as Routing
import "qrc:/qml/tea/teahybrid.js" as Hybrid

// The outside-SDK pages' arithmetic on its own: plan grid, noise presets,
// matrix cells and rules, routing values.
TestCase {
    name: "tea_js"

    function test_scale_data() {
        return [
            { tag: "start", level: 5, scale: 10 },
            { tag: "first", level: 0, scale: 5 },
            { tag: "last", level: 29, scale: 100 },
            { tag: "below", level: -3, scale: 5 },
            { tag: "above", level: 40, scale: 100 },
            { tag: "not a number", level: NaN, scale: 5 }
        ]
    }
    function test_scale(d) { compare(Grid.scale(d.level), d.scale) }

    function test_wheel_data() {
        return [
            { tag: "up one", level: 5, delta: 120, out: 6 },
            { tag: "down two", level: 5, delta: -240, out: 3 },
            { tag: "past top", level: 29, delta: 360, out: 29 },
            { tag: "past bottom", level: 0, delta: -120, out: 0 },
            { tag: "small delta", level: 7, delta: 60, out: 7 }
        ]
    }
    function test_wheel(d) { compare(Grid.wheelLevel(d.level, d.delta), d.out) }

    // At level 5 (10 px per metre) a unit at 1.5, 4.5 sits at 15, 45; a
    // drop at 31, 12 snaps to 3.5, 1.5.
    function test_snap_data() {
        return [
            { tag: "x", px: 31, sc: 10, m: 3.5 },
            { tag: "y", px: 12, sc: 10, m: 1.5 },
            { tag: "cell edge", px: 20, sc: 10, m: 2.5 },
            { tag: "origin", px: 0, sc: 10, m: 0.5 },
            { tag: "negative", px: -1, sc: 10, m: -0.5 },
            { tag: "big scale", px: 250, sc: 100, m: 2.5 }
        ]
    }
    function test_snap(d) { compare(Grid.snap(d.px, d.sc), d.m) }
    function test_to_pixels() {
        compare(Grid.toPixels(1.5, Grid.scale(5)), 15)
        compare(Grid.toPixels(4.5, Grid.scale(5)), 45)
    }

    function test_field_data() {
        return [
            { tag: "plain", t: "2.5", min: 0, max: 60, v: 2.5 },
            { tag: "rounded", t: "2.456", min: 0, max: 60, v: 2.46 },
            { tag: "spaces", t: " 3 ", min: 0, max: 60, v: 3 },
            { tag: "negative size", t: "-1", min: 0, max: 60, v: NaN },
            { tag: "too big", t: "61", min: 0, max: 60, v: NaN },
            { tag: "text", t: "abc", min: 0, max: 60, v: NaN },
            { tag: "empty", t: "", min: 0, max: 60, v: NaN },
            { tag: "exponent", t: "1e2", min: -100, max: 100, v: NaN },
            { tag: "negative coordinate", t: "-12.5", min: -100, max: 100, v: -12.5 },
            { tag: "half number", t: "3abc", min: 0, max: 60, v: NaN }
        ]
    }
    function test_field(d) {
        var v = Grid.parseField(d.t, d.min, d.max)
        if (isNaN(d.v))
            verify(isNaN(v), "got " + v)
        else
            compare(v, d.v)
    }

    // The minus button stops at zero: 2.5 -> 1.5 -> 0.5 -> 0.
    function test_step_room() {
        var w = 2.5
        var seen = []
        for (var i = 0; i < 3; ++i) {
            w = Grid.stepRoom(w, -1, 0, 60)
            seen.push(w)
        }
        compare(seen, [1.5, 0.5, 0])
        compare(Grid.stepRoom(59.5, 1, 0, 60), 60)
    }

    function test_cells() {
        compare(Grid.cells(4.9), 4)
        compare(Grid.cells(0), 0)
        compare(Grid.cells(-2), 0)
    }

    // The room fills the area on its tighter side; fractions give no cell.
    function test_fit_scale_data() {
        return [
            { tag: "wide area", w: 8, l: 6, aw: 800, ah: 300, sc: 50 },
            { tag: "tall area", w: 8, l: 6, aw: 400, ah: 900, sc: 50 },
            { tag: "fraction", w: 8.7, l: 6.2, aw: 800, ah: 600, sc: 100 },
            { tag: "no room", w: 0, l: 6, aw: 800, ah: 600, sc: 0 },
            { tag: "no area", w: 8, l: 6, aw: 0, ah: 600, sc: 0 }
        ]
    }
    function test_fit_scale(d) { compare(Grid.fitScale(d.w, d.l, d.aw, d.ah), d.sc) }
    function test_nearest_level() {
        compare(Grid.scale(Grid.nearestLevel(10)), 10)
        compare(Grid.scale(Grid.nearestLevel(98)), 100)
        compare(Grid.scale(Grid.nearestLevel(500)), 100)
        compare(Grid.scale(Grid.nearestLevel(1)), 5)
    }

    function test_preset_data() {
        return [
            { tag: "low", trad: 0.95, ai: 0, i: 0 },
            { tag: "mid", trad: 0.95, ai: 0.9, i: 1 },
            { tag: "high", trad: 0, ai: 1, i: 2 },
            { tag: "float noise", trad: 0.95000005, ai: 0.8999999, i: 1 },
            { tag: "none", trad: 0.5, ai: 0.5, i: -1 },
            { tag: "start values", trad: 1, ai: 1, i: -1 }
        ]
    }
    function test_preset(d) { compare(Noise.presetIndex(d.trad, d.ai), d.i) }

    function test_slider_cells_data() {
        return [
            { tag: "middle", slider: 0, stored: 50 },
            { tag: "bottom", slider: -50, stored: 0 },
            { tag: "top", slider: 50, stored: 100 },
            { tag: "beyond", slider: 70, stored: 100 }
        ]
    }
    function test_slider_cells(d) {
        compare(Matrix.sliderToStored(d.slider), d.stored)
        compare(Matrix.storedToSlider(Matrix.sliderToStored(d.slider)), Math.max(-50, Math.min(50, d.slider)))
    }

    function test_read_cell_data() {
        return [
            { tag: "full", c: [1, 3, 70, 20], out: [1, 3, 70, 20] },
            { tag: "priority clamped", c: [1, 40, 70, 20], out: [1, 16, 70, 20] },
            { tag: "short", c: [1], out: [1, 0, 50, 50] },
            { tag: "not a list", c: "x", out: [0, 0, 50, 50] },
            { tag: "text values", c: [0, "a", "b", 5], out: [0, 0, 0, 5] }
        ]
    }
    function test_read_cell(d) { compare(Matrix.readCell(d.c), d.out) }

    function matrixWith(key, mode, cells) {
        var m = {}
        Matrix.outputs.forEach(function (o) {
            var ch = []
            for (var r = 0; r < 12; ++r) ch.push(Matrix.blankCell())
            m[o.key] = { mode: 0, input_channel: ch }
        })
        m[key].mode = mode
        cells.forEach(function (c) { m[key].input_channel[c[0]] = [1, c[1], 50, 50] })
        return m
    }

    function test_rules_data() {
        var allIn = [false, false, false, false]
        return [
            { tag: "priority, four inputs", key: "usb_b_out", mode: 1, cells: [[0, 1], [1, 2], [2, 3], [3, 4]],
              flex: allIn, tooMany: ["USB-B"], same: [] },
            { tag: "priority, same level", key: "dante_out", mode: 1, cells: [[0, 2], [1, 2]],
              flex: allIn, tooMany: [], same: ["Dante"] },
            { tag: "normal, any number", key: "dante_out", mode: 0, cells: [[0, 2], [1, 2], [2, 2], [3, 2]],
              flex: allIn, tooMany: [], same: [] },
            { tag: "priority, fine", key: "analog_out", mode: 1, cells: [[0, 1], [1, 2], [2, 3]],
              flex: allIn, tooMany: [], same: [] },
            { tag: "hidden flex input not counted", key: "analog_out", mode: 1, cells: [[0, 1], [1, 2], [2, 3], [8, 4]],
              flex: [true, false, false, false], tooMany: [], same: [] },
            { tag: "hidden output not checked", key: "flex_chn_2_out", mode: 1, cells: [[0, 1], [1, 1]],
              flex: allIn, tooMany: [], same: [] }
        ]
    }
    function test_rules(d) {
        var r = Matrix.check(matrixWith(d.key, d.mode, d.cells), d.flex)
        compare(r.tooMany, d.tooMany)
        compare(r.samePriority, d.same)
    }
    function test_rules_message() {
        compare(Matrix.message({ tooMany: ["USB-B", "Dante"], samePriority: [] }),
                "output:USB-B,Dante\nIn priority mode, More than 3 input are not allowed.")
        compare(Matrix.message({ tooMany: [], samePriority: ["Analog"] }),
                "output:Analog\nIn priority mode, identical priority levels cannot be set.")
        compare(Matrix.message({ tooMany: [], samePriority: [] }), "")
    }

    // A seeded generator: the same replies on every run.
    function rng(seed) {
        var x = seed >>> 0
        return function (n) {
            x = (Math.imul(x, 1664525) + 1013904223) >>> 0
            return Math.floor(x / 4294967296 * n)
        }
    }
    function randomReply(next) {
        var kinds = [[1, 3, 70, 20], [0, 0, 50, 50], [1], "x", null, [1, 40, 300, -5], [true, 2, 10, 10]]
        var o = {}
        if (next(2)) o.flex_chn_1 = next(2)
        if (next(2)) o.room_width = 4
        Matrix.outputs.forEach(function (out) {
            var pick = next(5)
            if (pick === 0) return
            if (pick === 1) { o[out.key] = "broken"; return }
            var e = {}
            if (next(3)) e.mode = next(3)
            if (next(4)) {
                e.input_channel = []
                var n = next(15)
                for (var r = 0; r < n; ++r) e.input_channel.push(kinds[next(kinds.length)])
            }
            o[out.key] = e
        })
        return o
    }
    // Over generated replies and user edits: Save writes only outputs the
    // device sent, keeps every row's length and every untouched value as
    // sent, and never writes a flex direction or a cell the device did not send.
    function test_matrix_write_holds_only_what_was_read() {
        var next = rng(53)
        for (var round = 0; round < 400; ++round) {
            var reply = randomReply(next)
            var sent = JSON.parse(JSON.stringify(reply))
            var held = Matrix.heldOf(reply)
            var modes = Matrix.outputs.map(function () { return next(2) })
            var cells = Matrix.outputs.map(function () {
                var col = []
                for (var r = 0; r < 12; ++r) col.push([1, next(17), next(101), next(101)])
                return col
            })
            var edits = Matrix.noEdits()
            for (var k = 0; k < 6; ++k) {
                var o = next(8), r = next(12)
                if (Matrix.holds(held, o, r)) edits[o].rows[r] = true
                if (held[o] && next(4) === 0) edits[o].mode = true
            }
            var w = Matrix.writeOf(held, modes, cells, edits)
            var tag = "round " + round + " " + JSON.stringify(reply)
            for (var key in w)
                verify(Matrix.outputs.some(function (out) { return out.key === key }), tag + " wrote " + key)
            Matrix.outputs.forEach(function (out, o) {
                var e = sent[out.key]
                var ok = e && typeof e === "object" && !Array.isArray(e)
                if (!ok) {
                    verify(w[out.key] === undefined, tag + " " + out.key)
                    return
                }
                var got = w[out.key] || {}
                compare(got.mode, edits[o].mode ? modes[o] : e.mode, tag + " mode of " + out.key)
                if (!Array.isArray(e.input_channel)) {
                    verify(got.input_channel === undefined, tag)
                    return
                }
                compare(got.input_channel.length, e.input_channel.length, tag)
                for (var r = 0; r < e.input_channel.length; ++r)
                    compare(got.input_channel[r], edits[o].rows[r] ? cells[o][r] : e.input_channel[r], tag + " cell " + r)
            })
            compare(reply, sent, "the reply itself is left as it came")
        }
    }

    function test_shown_gain_data() {
        return [
            { tag: "plain", v: 0.8, g: 80 },
            { tag: "float below", v: 0.29, g: 29 },
            { tag: "truncated", v: 0.555, g: 55 },
            { tag: "over", v: 1.5, g: 100 },
            { tag: "text", v: "x", g: 0 },
            { tag: "missing", v: undefined, g: 0 }
        ]
    }
    function test_shown_gain(d) { compare(Routing.shownGain(d.v), d.g) }

    function test_click_gain_data() {
        return [
            { tag: "middle", x: 50, g: 0.5 },
            { tag: "start", x: 0, g: 0 },
            { tag: "past end", x: 130, g: 1 },
            { tag: "before start", x: -4, g: 0 }
        ]
    }
    function test_click_gain(d) { compare(Routing.clickGain(d.x, 100), d.g) }

    function test_lists() {
        var l = Routing.lists({
            tea_device_list: [{ sn: "A", product_type: "mtg_spkrmic_pro" }, { sn: "B", product_type: "mtg_ceilingmic_pro" },
                              { sn: "C", product_type: "mtg_extendspkr_pro" }, { sn: "D", product_type: "other" }, 5],
            ov_device_list: [{ sn: "E", product_type: "mic_gain" }, { sn: "F", product_type: "spkrmic" }, { sn: "G", product_type: "spkr" }]
        })
        var sns = function (a) { return a.map(function (u) { return u.sn }) }
        compare(sns(l.inputGroup), ["A", "B"])
        compare(sns(l.outputGroup), ["A", "C"])
        compare(sns(l.inputs), ["E", "F"])
        compare(sns(l.outputs), ["F", "G"])
        // A reply without the maker list shows no single rows rather than failing.
        compare(Routing.lists({ tea_device_list: [] }).inputs.length, 0)
    }

    // Names reported by a device never break the written JSON.
    function test_mute_write_quotes_names() {
        var text = Routing.muteWrite([{ sn: "S\"1", product_name: "Mic \"A\",}" }], "input_mute", 1)
        var o = JSON.parse(text)
        compare(o.route_config.mute_list.length, 1)
        compare(o.route_config.mute_list[0].sn, "S\"1")
        compare(o.route_config.mute_list[0].product_name, "Mic \"A\",}")
        compare(o.route_config.mute_list[0].input_mute, 1)
    }

    // A reply's record of one serial number, whatever shape the reply has.
    function test_record_for_data() {
        return [
            { tag: "array", text: '[{"sn":"A","x":1},{"sn":"B","x":2}]', sn: "B", x: 2 },
            { tag: "single object", text: '{"sn":"A","x":1}', sn: "A", x: 1 },
            { tag: "not there", text: '[{"sn":"A","x":1}]', sn: "C", x: undefined },
            { tag: "entries not objects", text: '[1,"B",null,{"sn":"B","x":3}]', sn: "B", x: 3 },
            { tag: "broken", text: '[{"sn":"A"', sn: "A", x: undefined },
            { tag: "number", text: '5', sn: "A", x: undefined }
        ]
    }
    function test_record_for(d) {
        var r = Hybrid.recordFor(d.text, d.sn)
        compare(r ? r.x : undefined, d.x)
    }

    // Names and typed text stay data: the write is a JSON array of one record.
    function test_write_keeps_text_as_data() {
        var sn = 'X"}],[{"sn":"Y'
        var t = Hybrid.write(sn, { device_name: 'a"b\\', sn: "ignored" })
        compare(JSON.parse(t), [{ sn: sn, device_name: 'a"b\\' }])
        compare(JSON.parse(Hybrid.request([{ sn: "A", product_name: "JQ84S" }, { sn: "B" }])),
                [{ sn: "A", product_name: "JQ84S" }, { sn: "B", product_name: "" }])
    }

    function test_number_data() {
        return [
            { tag: "in range", v: 1.5, ok: true },
            { tag: "text number", v: "2", ok: true },
            { tag: "below", v: -0.1, ok: false },
            { tag: "above", v: 3, ok: false },
            { tag: "text", v: "abc", ok: false },
            { tag: "empty", v: "", ok: false },
            { tag: "bool", v: true, ok: false },
            { tag: "null", v: null, ok: false }
        ]
    }
    function test_number(d) { compare(!isNaN(Hybrid.number(d.v, 0, 2.74)), d.ok) }

    function test_unit_menu_data() {
        return [
            { tag: "none", type: 0, shown: [false, false, false, false], height: 0 },
            { tag: "device only", type: 1, shown: [true, true, false, false], height: 96 },
            { tag: "device and audio", type: 5, shown: [true, true, false, true], height: 144 },
            { tag: "all", type: 15, shown: [true, true, true, true], height: 192 },
            { tag: "missing", type: undefined, shown: [false, false, false, false], height: 0 }
        ]
    }
    function test_unit_menu(d) {
        compare(Hybrid.unitMenuShown(d.type), d.shown)
        compare(Hybrid.unitMenuHeight(d.type), d.height)
    }

    // Maker units expand into their menu; SDK and hybrid units, and rows
    // without a kind, do not.
    function test_expandable_data() {
        return [
            { tag: "maker", v: Device.OV, want: true },
            { tag: "maker as text", v: "0", want: true },
            { tag: "SDK", v: Device.TEA, want: false },
            { tag: "SDK as text", v: "1", want: false },
            { tag: "hybrid", v: Device.OVTEA, want: false },
            { tag: "empty", v: "", want: false },
            { tag: "missing", v: undefined, want: false },
            { tag: "null", v: null, want: false }
        ]
    }
    function test_expandable(d) { compare(Hybrid.expandable(d.v), d.want) }
}
