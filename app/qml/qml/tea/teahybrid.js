.pragma library
.import Vyrnos 1.0 as V
// Unit records of a hybrid system, addressed by serial number: the request
// and write texts, and picking a unit's record out of a reply.

// [{"sn", "product_name"}, ...] for the units asked about.
function request(units) {
    return JSON.stringify(units.map(function (u) {
        return { sn: String(u.sn), product_name: String(u.product_name || "") }
    }))
}

// One record holding only the changed keys: [{"sn": sn, key: value, ...}].
function write(sn, fields) {
    var rec = { sn: String(sn) }
    for (var k in fields)
        if (k !== "sn")
            rec[k] = fields[k]
    return JSON.stringify([rec])
}

// Every record of a reply: an array of objects, or one object. null when the
// text is not JSON of that shape.
function records(text) {
    var v
    try { v = JSON.parse(String(text)) } catch (e) { return null }
    if (Array.isArray(v))
        return v.filter(function (r) { return r !== null && typeof r === "object" && !Array.isArray(r) })
    if (v !== null && typeof v === "object")
        return [v]
    return null
}

// The record of serial number sn in a reply, or null.
function recordFor(text, sn) {
    var list = records(text)
    if (!list)
        return null
    for (var i = 0; i < list.length; ++i)
        if (String(list[i].sn) === String(sn))
            return list[i]
    return null
}

// Flags arrive as true/false or 1/0.
function flag(v) { return v === true || v === 1 || v === "1" || v === "true" }

// A number within [min, max], or NaN.
function number(v, min, max) {
    var n = Number(v)
    if (v === null || v === "" || typeof v === "boolean" || !isFinite(n) || n < min || n > max)
        return NaN
    return n
}

// The menu of a maker unit's row in the unit list: Device Info, Device
// Setting, Video Setting, Audio Setting. Entries 1 to 3 follow bits 1, 2
// and 4 of the row's settings; a row with no settings shows none at all.
var unitMenuEntries = [
    QT_TRANSLATE_NOOP("TeaDeviceListExpand", "Device Info"),
    QT_TRANSLATE_NOOP("TeaDeviceListExpand", "Device Setting"),
    QT_TRANSLATE_NOOP("TeaDeviceListExpand", "Video Setting"),
    QT_TRANSLATE_NOOP("TeaDeviceListExpand", "Audio Setting")
]
var UNIT_MENU_ROW = 48

function unitMenuShown(settingType) {
    var n = Number(settingType)
    var s = isFinite(n) && n > 0 ? Math.floor(n) : 0
    if (s === 0)
        return [false, false, false, false]
    return [true, (s & 1) !== 0, (s & 2) !== 0, (s & 4) !== 0]
}

// 192 less 48 for each hidden entry.
function unitMenuHeight(settingType) {
    return unitMenuShown(settingType).filter(function (v) { return v }).length * UNIT_MENU_ROW
}

// How a row of the unit list behaves: maker units (V.Device.OV) expand into
// the menu, SDK and hybrid units open their page directly. The list gives the
// kind as text or number; an empty cell is no maker unit.
function expandable(vendor) { return String(vendor) === String(V.Device.OV) }
