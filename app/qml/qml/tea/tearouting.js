.pragma library
// Routing tab: which units show where, gain values and the mute-list writes.

var inputGroupTypes = ["mtg_spkrmic_pro", "mtg_ceilingmic_pro"]
var singleInputTypes = ["mic", "mic_gain", "spkrmic"]
var outputGroupTypes = ["mtg_spkrmic_pro", "mtg_extendspkr_pro"]
var singleOutputTypes = ["spkr", "spkrmic"]

function has(list, t) { return list.indexOf(String(t)) >= 0 }

function lists(info) {
    var tea = Array.isArray(info.tea_device_list) ? info.tea_device_list : []
    var ov = Array.isArray(info.ov_device_list) ? info.ov_device_list : []
    var ok = function (u) { return u && typeof u === "object" && typeof u.sn === "string" }
    tea = tea.filter(ok)
    ov = ov.filter(ok)
    return {
        inputGroup: tea.filter(function (u) { return has(inputGroupTypes, u.product_type) }),
        inputs: ov.filter(function (u) { return has(singleInputTypes, u.product_type) }),
        outputGroup: tea.filter(function (u) { return has(outputGroupTypes, u.product_type) }),
        outputs: ov.filter(function (u) { return has(singleOutputTypes, u.product_type) })
    }
}

// Shown gain 0..100 from the stored 0..1.
function shownGain(v) {
    var n = Number(v)
    if (!isFinite(n)) return 0
    return Math.max(0, Math.min(100, Math.floor(n * 100 + 1e-9)))
}

// Gain 0..1 from a click x pixels into a 100-px bar.
function clickGain(x, width) {
    var w = width > 0 ? width : 100
    return Math.max(0, Math.min(1, Math.round(x / w * 100) / 100))
}

function stepGain(shown, step) { return Math.max(0, Math.min(100, shown + step)) }

function entry(u, key, value) {
    var e = { sn: String(u.sn), product_name: String(u.product_name || "") }
    e[key] = value
    return e
}

// The write text: every unit of units gets key = value.
function muteWrite(units, key, value) {
    return JSON.stringify({ route_config: { mute_list: units.map(function (u) { return entry(u, key, value) }) } })
}
