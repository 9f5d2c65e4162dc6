.pragma library
// Noise-elimination presets of the outside-SDK microphones: each preset is a
// pair of aggressiveness values; the device reports the two values apart.

var presets = [
    { name: "Low",  trad: 0.95, ai: 0.0 },
    { name: "Mid",  trad: 0.95, ai: 0.9 },
    { name: "High", trad: 0.0,  ai: 1.0 }
]

// Index of the preset whose two values both lie within 0.0001 of the
// reported ones, -1 when none does.
function presetIndex(trad, ai) {
    for (var i = 0; i < presets.length; ++i) {
        if (Math.abs(presets[i].trad - trad) < 0.0001 && Math.abs(presets[i].ai - ai) < 0.0001)
            return i
    }
    return -1
}
