.pragma library
// Matrix configuration of the hybrid main unit: outputs (columns), inputs
// (rows), cell values and the priority-mode rules checked before a save.

var outputs = [
    { key: "tea_array_out",  title: "JRQ677&JQ64S" },
    { key: "usb_b_out",      title: "USB-B" },
    { key: "dante_out",      title: "Dante" },
    { key: "analog_out",     title: "Analog" },
    { key: "flex_chn_1_out", title: "FlexChannel-1", flex: 1 },
    { key: "flex_chn_2_out", title: "FlexChannel-2", flex: 2 },
    { key: "flex_chn_3_out", title: "FlexChannel-3", flex: 3 },
    { key: "flex_chn_4_out", title: "FlexChannel-4", flex: 4 }
]

var inputs = [
    { title: "JQ84S&JQ64S" }, { title: "USB-A1" }, { title: "USB-A2" }, { title: "USB-A3" },
    { title: "USB-B" }, { title: "Dante" }, { title: "Analog" }, { title: "Mixer Back", hidden: true },
    { title: "FlexChannel-1", flex: 1 }, { title: "FlexChannel-2", flex: 2 },
    { title: "FlexChannel-3", flex: 3 }, { title: "FlexChannel-4", flex: 4 }
]

// flexOut[i] is true when flex channel i+1 is an output.
function outputShown(o, flexOut) { return !o.flex || flexOut[o.flex - 1] === true }
function inputShown(i, flexOut) { return !i.hidden && (!i.flex || flexOut[i.flex - 1] !== true) }

// Sliders show -50..50; the device stores 0..100.
function sliderToStored(v) { return Math.max(0, Math.min(100, Math.round(v) + 50)) }
function storedToSlider(v) { return Math.max(-50, Math.min(50, Math.round(Number(v) || 0) - 50)) }

function clampInt(v, lo, hi) {
    v = Math.round(Number(v))
    if (!isFinite(v)) return lo
    return Math.max(lo, Math.min(hi, v))
}

// A cell as the device stores it: [enabled, priority, volume, threshold].
function cell(enabled, priority, volume, threshold) {
    return [enabled ? 1 : 0, clampInt(priority, 0, 16), clampInt(volume, 0, 100), clampInt(threshold, 0, 100)]
}

function blankCell() { return [0, 0, 50, 50] }

// A cell read from the device, tolerant of short or malformed entries.
function readCell(c) {
    if (!Array.isArray(c)) return blankCell()
    return cell(c[0] === 1 || c[0] === true, c[1], c.length > 2 ? c[2] : 50, c.length > 3 ? c[3] : 50)
}

// What a configuration reply holds of each output, in column order: null
// when the output is missing, else { hasMode, mode, channels } with the
// mode and the cell array exactly as sent (channels null when not an array).
function heldOf(reply) {
    return outputs.map(function (out) {
        var e = reply ? reply[out.key] : undefined
        if (!e || typeof e !== "object" || Array.isArray(e))
            return null
        return { hasMode: e.mode !== undefined, mode: e.mode,
                 channels: Array.isArray(e.input_channel) ? e.input_channel.slice() : null }
    })
}

// Whether the page holds the device's cell r of output o.
function holds(held, o, r) {
    var h = held[o]
    return !!h && !!h.channels && r < h.channels.length
}

function noEdits() {
    return outputs.map(function () { return { mode: false, rows: {} } })
}

// The matrix Save writes: every output the device sent, with its mode and
// cells as sent except where the user changed them. Nothing the device did
// not send is written: no flex directions, no missing output, no cell past
// the end of a sent row.
function writeOf(held, modes, cells, edits) {
    var m = {}
    outputs.forEach(function (out, o) {
        var h = held[o]
        if (!h)
            return
        var e = edits[o]
        var w = {}
        if (e.mode)
            w.mode = modes[o]
        else if (h.hasMode)
            w.mode = h.mode
        if (h.channels)
            w.input_channel = h.channels.map(function (c, r) { return e.rows[r] ? cells[o][r].slice() : c })
        if (Object.keys(w).length)
            m[out.key] = w
    })
    return m
}

// Titles of the shown priority-mode outputs that break a rule:
// { tooMany: [...], samePriority: [...] }. matrix is {key: {mode, input_channel}}.
function check(matrix, flexOut) {
    var res = { tooMany: [], samePriority: [] }
    outputs.forEach(function (o) {
        var out = matrix[o.key]
        if (!out || out.mode !== 1 || !outputShown(o, flexOut))
            return
        var channels = Array.isArray(out.input_channel) ? out.input_channel : []
        var enabled = 0
        var prios = {}
        var distinct = 0
        inputs.forEach(function (inp, r) {
            if (!inputShown(inp, flexOut))
                return
            var c = channels[r]
            if (!c || c[0] !== 1)
                return
            enabled++
            if (!prios[c[1]]) { prios[c[1]] = true; distinct++ }
        })
        if (enabled > 3) res.tooMany.push(o.title)
        if (distinct < enabled) res.samePriority.push(o.title)
    })
    return res
}

function message(res) {
    var parts = []
    if (res.tooMany.length)
        parts.push("output:" + res.tooMany.join(",") + "\nIn priority mode, More than 3 input are not allowed.")
    if (res.samePriority.length)
        parts.push("output:" + res.samePriority.join(",") + "\nIn priority mode, identical priority levels cannot be set.")
    return parts.join("\n")
}
