.pragma library
.import Vyrnos 1.0 as V
// Rules of the device list: the menu of a row and serial-number masking.
// Device states and kinds are the registered enums (V.Device.Online, V.Device.TEA).

// Roles of DeviceListModel by name.
var roles = {
    product: 256, product_name: 257, device_type: 258, serial_number: 259, current_version: 260,
    latest_version: 261, unique_id: 262, device_state: 263, device_model: 265, update_state: 266,
    setting_type: 267, device_ptr: 268, device_vendor_enum: 269, device_count: 270, upgrade_enable: 271,
    sn_hidding_keys: 272
}

var ROW_HEIGHT = 48
var MENU_HEIGHT = 240
var MASK = "******************"

// Menu entries by position; the position is Global.rightShowIndex.
var entries = [
    QT_TRANSLATE_NOOP("DeviceListItem", "Device Info"),
    QT_TRANSLATE_NOOP("DeviceListItem", "Device Setting"),
    QT_TRANSLATE_NOOP("DeviceListItem", "Video Setting"),
    QT_TRANSLATE_NOOP("DeviceListItem", "Audio Setting"),
    QT_TRANSLATE_NOOP("DeviceListItem", "Device Update")
]

// A device of the outside SDK: its own system or the hybrid hub.
function isTea(vendor) {
    var v = Number(vendor)
    return v === V.Device.TEA || v === V.Device.OVTEA
}

// A configuration cell as a bit set; a missing cell (-1) or text sets none.
function bits(v) {
    var n = Number(v)
    return isFinite(n) && n > 0 ? Math.floor(n) : 0
}

// Which of the five entries a row shows.
function shownEntries(settingType, upgradeEnable, vendor) {
    if (isTea(vendor))
        return [false, false, false, false, false]
    var s = bits(settingType)
    return [true, (s & 1) !== 0, (s & 2) !== 0, (s & 4) !== 0, Number(upgradeEnable) !== 0]
}

// 240 minus 48 for each hidden entry among positions 1..4; no menu at all
// for a device of the outside SDK.
function menuHeight(settingType, upgradeEnable, vendor) {
    if (isTea(vendor))
        return 0
    var shown = shownEntries(settingType, upgradeEnable, vendor)
    var h = MENU_HEIGHT
    for (var i = 1; i < 5; ++i) {
        if (!shown[i])
            h -= ROW_HEIGHT
    }
    return h
}

// The entry a newly selected row starts with.
function firstEntry(vendor) {
    return isTea(vendor) ? 4 : 0
}

// Serial masking: keys is the model's sn_hidding_keys cell; "no keys" are
// the values listed in `none` (the row: 0 and -1; the information card: 0).
function masked(serial, keys, none) {
    if (keys === undefined || keys === null)
        return String(serial === undefined || serial === null ? "" : serial)
    var k = String(keys)
    var s = String(serial === undefined || serial === null ? "" : serial)
    for (var i = 0; i < none.length; ++i) {
        if (k === String(none[i]))
            return s
    }
    var parts = k.split("|")
    for (var j = 0; j < parts.length; ++j) {
        if (s.indexOf(parts[j]) >= 0)
            return MASK
    }
    return s
}

function rowSerial(serial, keys) {
    return masked(serial, keys, [0, -1])
}

// What the row says of a device whose firmware upgrade runs (flashing or
// downloading its package); "" otherwise.
function stateKey(state) {
    return state === V.Device.Updating ? "Updating" : state === V.Device.Downloading ? "Downloading" : ""
}

function cardSerial(serial, keys) {
    return masked(serial, keys, [0])
}

// Device types shown, translated, on the information cards; any other type shows nothing.
var deviceTypes = {
    "Audio": QT_TRANSLATE_NOOP("DeviceInfoList", "Audio"),
    "Mixer": QT_TRANSLATE_NOOP("DeviceInfoList", "Mixer"),
    "Dongle": QT_TRANSLATE_NOOP("DeviceInfoList", "Dongle"),
    "Camera": QT_TRANSLATE_NOOP("DeviceInfoList", "Camera"),
    "Speaker": QT_TRANSLATE_NOOP("DeviceInfoList", "Speaker"),
    "SoundBox": QT_TRANSLATE_NOOP("DeviceInfoList", "SoundBox"),
    "Headphone": QT_TRANSLATE_NOOP("DeviceInfoList", "Headphone"),
    "Microphone": QT_TRANSLATE_NOOP("DeviceInfoList", "Microphone"),
    "Controller": QT_TRANSLATE_NOOP("DeviceInfoList", "Controller"),
    "Capture card": QT_TRANSLATE_NOOP("DeviceInfoList", "Capture card"),
    "Speakerphone": QT_TRANSLATE_NOOP("DeviceInfoList", "Speakerphone"),
    "Audio Processor": QT_TRANSLATE_NOOP("DeviceInfoList", "Audio Processor"),
    "Array Microphone": QT_TRANSLATE_NOOP("DeviceInfoList", "Array Microphone"),
    "Dock Speakerphone": QT_TRANSLATE_NOOP("DeviceInfoList", "Dock Speakerphone"),
    "Hub": QT_TRANSLATE_NOOP("DeviceInfoList", "Hub"),
    "Capture": QT_TRANSLATE_NOOP("DeviceInfoList", "Capture"),
    "All-in-One Device": QT_TRANSLATE_NOOP("DeviceInfoList", "All-in-One Device")
}

function deviceTypeKey(type) {
    return Object.prototype.hasOwnProperty.call(deviceTypes, type) ? deviceTypes[type] : ""
}

// What the information card says of a type: translated when known, else nothing.
function deviceTypeText(type, translate) {
    var key = deviceTypeKey(String(type === undefined || type === null ? "" : type))
    return key !== "" ? translate(key) : ""
}
