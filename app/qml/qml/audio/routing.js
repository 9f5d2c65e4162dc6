.pragma library
// The routing matrix of the audio processors as data: per output one object
// {mode, input_channel: [cell per input row], jt47p_input_channel: cell}.
// Cells are [enabled, priority, volume, threshold] (stored values).

function copyCell(c) {
    var out = [0, 0, 0, 0]
    if (Array.isArray(c)) {
        for (var i = 0; i < 4; ++i) {
            var v = Number(c[i])
            out[i] = isFinite(v) ? v : 0
        }
    }
    return out
}

// The routing part of a received configuration, each output normalised to
// `rowCount` cells (missing cells [0,0,0,0]); outputs the JSON lacks are
// absent from the result. Rows of `sharedRows` share one priority per
// output, the first shared row's: every one of them shows it.
function read(json, keys, rowCount, sharedRows) {
    var state = {}
    for (var k = 0; k < keys.length; ++k) {
        var key = keys[k]
        var o = json ? json[key] : undefined
        if (!o || typeof o !== "object")
            continue
        var cells = []
        var src = Array.isArray(o.input_channel) ? o.input_channel : []
        for (var r = 0; r < Math.max(rowCount, src.length); ++r)
            cells.push(copyCell(src[r]))
        if (sharedRows && sharedRows.length && sharedRows[0] < cells.length) {
            var prio = cells[sharedRows[0]][1]
            for (var i = 1; i < sharedRows.length; ++i)
                if (cells[sharedRows[i]])
                    cells[sharedRows[i]][1] = prio
        }
        state[key] = { mode: Number(o.mode) === 1 ? 1 : 0, input_channel: cells,
                       jt47p_input_channel: copyCell(o.jt47p_input_channel) }
    }
    return state
}

// Cell of a row: row -1 is the JT47P row.
function cellOf(state, key, row) {
    var o = state[key]
    if (!o)
        return [0, 0, 0, 0]
    return row < 0 ? o.jt47p_input_channel : (o.input_channel[row] || [0, 0, 0, 0])
}

// Stores an edited cell. Rows of `sharedRows` share one priority per output:
// the edited row's priority goes to all of them.
function setCell(state, key, row, cell, sharedRows) {
    var o = state[key]
    if (!o)
        return
    if (row < 0) {
        o.jt47p_input_channel = copyCell(cell)
        return
    }
    o.input_channel[row] = copyCell(cell)
    if (sharedRows && sharedRows.indexOf(row) >= 0) {
        for (var i = 0; i < sharedRows.length; ++i) {
            var r = sharedRows[i]
            if (o.input_channel[r])
                o.input_channel[r][1] = cell[1]
        }
    }
}

// The shared priority of an output as read: the first shared row's.
function sharedPriority(state, key, sharedRows) {
    var o = state[key]
    if (!o || !sharedRows || !sharedRows.length)
        return 0
    return (o.input_channel[sharedRows[0]] || [0, 0])[1]
}

// The routing objects to save, `withJt47p` adding the JT47P cells.
function write(state, withJt47p) {
    var out = {}
    for (var key in state) {
        var o = state[key]
        var w = { mode: o.mode, input_channel: o.input_channel.map(copyCell) }
        if (withJt47p)
            w.jt47p_input_channel = copyCell(o.jt47p_input_channel)
        out[key] = w
    }
    return out
}

// Overlays `extra`'s members on a copy of `base`.
function overlay(base, extra) {
    var out = {}
    var k
    for (k in base)
        out[k] = base[k]
    for (k in extra)
        out[k] = extra[k]
    return out
}

// Whether a configuration holds anything the page edits: one of the
// routing outputs or of the keyed controls.
function hasEditable(json, outputKeys, controlKeys) {
    if (!json || typeof json !== "object")
        return false
    var keys = outputKeys.concat(controlKeys)
    for (var i = 0; i < keys.length; ++i)
        if (json[keys[i]] !== undefined)
            return true
    return false
}

// The channels the volume keys act on: bits of "key_control_in_out_gain".
var KeyChannel = { speakerOut: 0x01, lineOut: 0x02, usbOut: 0x04, trsIn: 0x08, lineIn: 0x10 }
// The device's default: the first three options.
var keyChannelDefault = KeyChannel.speakerOut | KeyChannel.lineOut | KeyChannel.usbOut
