.pragma library
.import "../shared/destination.js" as Dst
// Packing and unpacking of the audio pages' values: equaliser words, unit
// masks, routing cells and the preset-link JSON. Pure functions, tested on
// their own (tst_audiopack.qml).

// ---- equaliser of the small speakerphones: ten bands, -4..+4 dB, base 9 ----
var eqBands = ["31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"]
var eqMin = -4
var eqMax = 4

// The word travels as unsigned 32 bits; a value that came through a signed
// int (negative) is taken back to its unsigned meaning, never as a negative.
function toUnsigned32(n) {
    n = Number(n)
    if (!isFinite(n))
        return 0
    n = Math.floor(n)
    return n < 0 ? (n % 4294967296) + 4294967296 : n % 4294967296
}

function packEq(values) {
    var word = 0
    var weight = 1
    for (var i = 0; i < eqBands.length; ++i) {
        var v = Math.round(Number(values[i]) || 0)
        v = Math.max(eqMin, Math.min(eqMax, v))
        word += (v + 4) * weight
        weight *= 9
    }
    return word
}

function unpackEq(word) {
    var n = toUnsigned32(word)
    var out = []
    for (var i = 0; i < eqBands.length; ++i) {
        out.push(n % 9 - 4)
        n = Math.floor(n / 9)
    }
    return out
}

// ---- prompt tone volume: reported 0..15 -> shown level value, -1 ignored ----
function promptToneLevel(volume) {
    if (volume < 0 || volume > 15)
        return -1
    if (volume === 0)
        return 0
    if (volume <= 7)
        return 6
    if (volume <= 9)
        return 8
    return 10
}

// ---- cascade destinations ----
function unitMask(row) {
    return Dst.unit(row)
}

// Every unit of `model` addressed by its own row (rows are cascade rows,
// 0 is the processor itself): [{model: ...}, ...] in list order.
function modelMask(rows, model) {
    var mask = 0
    for (var row = 1; row < rows.length; ++row) {
        if (rows[row] && rows[row].model === model)
            mask |= unitMask(row)
    }
    return mask
}

// 128 characters of '0'/'1': position 127 - k stands for index_id k.
function subIndexMask(indexId) {
    var chars = []
    for (var i = 0; i < 128; ++i)
        chars.push(i === 127 - indexId ? "1" : "0")
    return chars.join("")
}

function allSubIndexMask() {
    return new Array(129).join("1")
}

// ---- routing cell [enabled, priority, volume, threshold] ----
function cellToView(cell) {
    var c = Array.isArray(cell) ? cell : []
    return {
        enabled: Number(c[0]) === 1,
        priority: Number(c[1]) || 0,
        volume: (Number(c[2]) || 0) - 50,
        threshold: (Number(c[3]) || 0) - 50
    }
}

function clamp(v, lo, hi) {
    return Math.max(lo, Math.min(hi, Math.round(Number(v) || 0)))
}

function viewToCell(view) {
    return [view.enabled ? 1 : 0, clamp(view.priority, 0, 16), clamp(view.volume + 50, 0, 100),
            clamp(view.threshold + 50, 0, 100)]
}

// ---- JSON ----
// { ok, value, error }: only a JSON object counts.
function parseObject(text) {
    var v
    try {
        v = JSON.parse(String(text))
    } catch (e) {
        return { ok: false, value: null, error: "not JSON: " + e.message }
    }
    if (v === null || typeof v !== "object" || Array.isArray(v))
        return { ok: false, value: null, error: "not a JSON object" }
    return { ok: true, value: v, error: "" }
}

// The serial-number pattern of the facade's parser.
function isValidSerial(text) {
    return /^.{2}[A-F0-9]{2}[A-Z0-9]{2}[A-F0-9]{6}[A-Z0-9]{6}$/.test(String(text))
}

// A dialog URL as a local path; the facade's helper when it offers one.
function urlToPath(url, facade) {
    if (facade && typeof facade.urlToLocalPath === "function")
        return facade.urlToLocalPath(url)
    var s = String(url)
    if (s.indexOf("file://") === 0)
        s = s.substring(7)
    else if (s.indexOf(":") > 0 && s.indexOf(":") < 8 && s.charAt(1) !== ":")
        return ""
    try {
        return decodeURIComponent(s)
    } catch (e) {
        return ""
    }
}

// ---- preset link ----
var presetKinds = {
    "JQ37": { beams: 12, type: 0x50 },
    "JQ97": { beams: 8, type: 0x40 },
    "JT47P": { beams: 1, type: 0x10 }
}

// Unit index of a cascade row: array microphones by row - 1, one-beam
// units by their index_id.
function presetUnitIndex(row, model, indexId) {
    return model === "JT47P" ? indexId : row - 1
}

function presetRowNumber(row, unitIndex) {
    if (unitIndex >= 0xD000000)
        return unitIndex & 0xFFFF
    if (unitIndex < 0)
        return row + 1
    return unitIndex + 1
}

function emptyBeams(model) {
    var kind = presetKinds[model]
    var out = []
    for (var i = 0; i < (kind ? kind.beams : 0); ++i)
        out.push(-1)
    return out
}

// presetConfig of one camera: rows [{model, unitIndex, sn, beams}] shown,
// `previous` the camera's last presetConfig. Units not shown keep their
// stored elements (after the shown ones).
function buildPresetConfig(doa, rows, previous) {
    var list = []
    var shown = {}
    var places = {}
    for (var i = 0; i < rows.length; ++i) {
        var r = rows[i]
        shown[r.sn] = true
        places[r.model + "/" + (r.unitIndex & 0xFFFF)] = true
        list.push({ devType: r.model, index: r.unitIndex & 0xFFFF, snid: r.sn, beam: r.beams.slice() })
    }
    // A unit that left keeps its element unless a shown unit now has its
    // type and index: the camera would find two elements for one unit.
    var old = previous && Array.isArray(previous.jtk477Dev) ? previous.jtk477Dev : []
    for (var j = 0; j < old.length; ++j) {
        if (old[j] && old[j].snid !== undefined && !shown[old[j].snid]
                && !places[String(old[j].devType) + "/" + (Number(old[j].index) & 0xFFFF)]) {
            places[String(old[j].devType) + "/" + (Number(old[j].index) & 0xFFFF)] = true
            list.push(old[j])
        }
    }
    return { doaEnable: doa ? 1 : 0, jtk477Dev: list }
}

// Beams of a row from a presetConfig, or null when it holds no element for it.
function presetBeamsFor(presetConfig, sn, model) {
    var list = presetConfig && Array.isArray(presetConfig.jtk477Dev) ? presetConfig.jtk477Dev : []
    for (var i = 0; i < list.length; ++i) {
        if (list[i] && list[i].snid === sn && Array.isArray(list[i].beam)) {
            var beams = emptyBeams(model)
            for (var b = 0; b < beams.length && b < list[i].beam.length; ++b) {
                var v = Number(list[i].beam[b])
                beams[b] = (isFinite(v) && v >= 0 && v <= 256) ? Math.round(v) : -1
            }
            return beams
        }
    }
    return null
}

// The cascade of a device as rows (row 0 is the device itself):
// [{row, model, name, sn, indexId, unit}].
function cascadeRows(device) {
    var rows = []
    if (!device)
        return rows
    for (var i = 0; i < 128; ++i) {
        var unit = device.getCascade(i)
        if (!unit)
            break
        rows.push({ row: i, model: unit.getDeviceModel(), name: unit.getProductName(),
                    sn: unit.getSerialNumber(), indexId: unit.getIndexId(), unit: unit })
    }
    return rows
}

// Whether two readings of a cascade hold the same units in the same rows
// (serial number, model, name and sub-index).
function sameCascade(a, b) {
    if (!a || !b || a.length !== b.length)
        return false
    for (var i = 0; i < a.length; ++i)
        if (a[i].sn !== b[i].sn || a[i].model !== b[i].model || a[i].name !== b[i].name
                || a[i].indexId !== b[i].indexId || a[i].unit !== b[i].unit)
            return false
    return true
}

// The one name of a cascade unit on the processor's pages (its device
// page, the preset link, the routing): its own product name, a dash and its
// row in the processor's chain (row 0 is the processor itself).
function unitLabel(name, row) {
    return String(name) + "-" + row
}
function rowLabel(r) {
    return unitLabel(r.name, r.row)
}
// Whether the unit of that row reports a serial number no other unit of the
// cascade reports.
function serialOfItsOwn(rows, row) {
    var sn = rows[row] ? String(rows[row].sn) : ""
    if (sn === "")
        return false
    for (var i = 0; i < rows.length; ++i)
        if (i !== row && String(rows[i].sn) === sn)
            return false
    return true
}
// Whether a cascade row is an array microphone of known model.
function isArrayUnit(r) {
    return !!r && r.row > 0 && (r.model === "JQ37" || r.model === "JQ97")
}
// The array microphones of a cascade, in chain order.
function arrayUnits(rows) {
    return rows.filter(isArrayUnit)
}

function countModels(rows, models) {
    var n = 0
    for (var i = 1; i < rows.length; ++i)
        if (models.indexOf(rows[i].model) >= 0)
            ++n
    return n
}

// ---- positioning of JT47P units ----
// state: {queue: [{index, isuse, sn}], free: [numbers], numbers: {sn: n}}
function positionStart() {
    return { queue: [], free: [], numbers: {} }
}

// A click on a tile: an unnumbered unit takes the smallest freed number, or
// the next one; a numbered unit frees its number.
function positionClick(state, sn) {
    var s = { queue: state.queue.slice(), free: state.free.slice(), numbers: {} }
    for (var k in state.numbers)
        s.numbers[k] = state.numbers[k]
    if (s.numbers[sn] !== undefined) {
        var n = s.numbers[sn]
        delete s.numbers[sn]
        s.queue = s.queue.filter(function (e) { return e.sn !== sn })
        s.free.push(n)
        s.free.sort(function (a, b) { return a - b })
        return s
    }
    var number = s.free.length ? s.free.shift() : s.queue.length
    s.numbers[sn] = number
    s.queue.push({ index: number, isuse: 1, sn: sn })
    return s
}

function positionJson(state) {
    return { using_nums: state.queue.length, jt47p_array: state.queue.slice() }
}
