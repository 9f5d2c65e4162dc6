.pragma library
.import "../shared/network.js" as Net
// Value lists and configuration-JSON writes of the PTZ camera pages, the
// direction pads and the resolution boxes, kept out of QML so they can be
// tested on their own. Every write is built as an object; the pages
// serialise it with JSON.stringify.

// The AI mode entries ("Cam Mode") of a model.
function aiModes(model) {
    if (model === "PTZ")
        return [{ text: QT_TRANSLATE_NOOP("Camera", "Manual Mode"), value: 0 },
                { text: QT_TRANSLATE_NOOP("Camera", "Panorama Mode"), value: 1 },
                { text: QT_TRANSLATE_NOOP("Camera", "Auto Framing"), value: 4 },
                { text: QT_TRANSLATE_NOOP("Camera", "Region Tracking"), value: 3 }]
    return [{ text: QT_TRANSLATE_NOOP("Camera", "Manual Mode"), value: 0 },
            { text: QT_TRANSLATE_NOOP("Camera", "Panorama Mode"), value: 1 },
            { text: QT_TRANSLATE_NOOP("Camera", "Auto Framing"), value: 4 },
            { text: QT_TRANSLATE_NOOP("Camera", "Speaker Tracking"), value: 2 },
            { text: QT_TRANSLATE_NOOP("Camera", "Zone Following"), value: 3 }]
}

// Zone Following: its rows only while this AI mode is chosen.
var zoneFollowing = 3

// Picture-in-picture positions and the no-target choices.
var pipPositions = [
    { text: QT_TRANSLATE_NOOP("Camera", "Top Left"), value: 0 },
    { text: QT_TRANSLATE_NOOP("Camera", "Bottom Left"), value: 1 },
    { text: QT_TRANSLATE_NOOP("Camera", "Top Right"), value: 2 },
    { text: QT_TRANSLATE_NOOP("Camera", "Bottom Right"), value: 3 },
    { text: QT_TRANSLATE_NOOP("Camera", "Bottom Mid"), value: 4 }
]
var noTargetChoices = [
    { text: QT_TRANSLATE_NOOP("Camera", "Panorama"), value: 0 },
    { text: QT_TRANSLATE_NOOP("Camera", "Preset"), value: 1 },
    { text: QT_TRANSLATE_NOOP("Camera", "Keep"), value: 2 }
]

// Camera numbers 1 to 4 and the colour of each.
var camColours = ["#cf6b25", "#ffd300", "#40a537", "#00a0ba"]

// Shutter values of manual exposure, in order, with their labels.
var shutterValues = [60, 90, 100, 125, 180, 250, 350, 500, 725, 1000, 1500, 2000, 3000, 4000, 6000, 10000]
function shutterLabel(v) {
    if (v < 1000)
        return String(v)
    return String(v / 1000) + "k"
}
// Index of a shutter value, or -1.
function shutterIndex(v) {
    return shutterValues.indexOf(Number(v))
}

// Image styles of the two image pages.
var aiPtzCameraStyles = [
    { text: QT_TRANSLATE_NOOP("Camera", "Default"), value: 0 },
    { text: QT_TRANSLATE_NOOP("Camera", "Soft"), value: 1 },
    { text: QT_TRANSLATE_NOOP("Camera", "Light"), value: 2 }
]
var recordingCameraStyles = [
    { text: QT_TRANSLATE_NOOP("Camera", "Default"), value: 0 },
    { text: QT_TRANSLATE_NOOP("Camera", "Portrait"), value: 3 },
    { text: QT_TRANSLATE_NOOP("Camera", "Texture"), value: 4 },
    { text: QT_TRANSLATE_NOOP("Camera", "Vintage1"), value: 5 },
    { text: QT_TRANSLATE_NOOP("Camera", "Vintage2"), value: 6 },
    { text: QT_TRANSLATE_NOOP("Camera", "Mood"), value: 7 },
    { text: QT_TRANSLATE_NOOP("Camera", "Clear"), value: 8 }
]

// One write of { "a.b": v, ... }, nested level by level in the order given.
function write(flat) {
    return Net.nest(flat)
}

// What the camera is told while an image page is shown, and when it is
// left (AI running again, the main sensor back).
function imagePageEntered() { return write({ "ai.aiDryRun": 0, "image.sensorMode": 0 }) }
function restore() { return write({ "ai.aiDryRun": 1, "image.sensorMode": 1 }) }

// A rectangle drawn on a w x h overlay, in the camera's 0..8192 units
// (whole part of edge / size x 8192), or null without a size.
function regionUnits(left, top, right, bottom, w, h) {
    if (!(w > 0) || !(h > 0))
        return null
    function u(v, size) { return Math.max(0, Math.min(8192, Math.floor(v / size * 8192))) }
    return { left: u(left, w), top: u(top, h), right: u(right, w), bottom: u(bottom, h) }
}

// --- resolutions of the recording camera page -----------------------------

var resolutions = [
    { text: "720p", value: 0 },
    { text: "1080p", value: 1 },
    { text: "4K", value: 3 }
]
var resolutionKeys = { record: "record.resolution", rtsp: "protocol.rtsp.resolution" }
function otherTarget(target) { return target === "record" ? "rtsp" : "record" }

// The outcome of choosing resolution r for target ("record" or "rtsp")
// given the stored values { record, rtsp }: { ask: true } when both would
// be 4K, else { write } with the target's key alone.
function chooseResolution(target, r, stored) {
    if (r === 3 && stored[otherTarget(target)] === 3)
        return { ask: true }
    var flat = {}
    flat[resolutionKeys[target]] = r
    return { ask: false, write: write(flat) }
}
// The write after the conflict was confirmed: the target 4K first, the
// other 1080p second, in one object.
function conflictWrite(target) {
    var flat = {}
    flat[resolutionKeys[target]] = 3
    flat[resolutionKeys[otherTarget(target)]] = 1
    return write(flat)
}
function conflictQuestion(target) {
    return target === "record"
            ? QT_TRANSLATE_NOOP("Camera", "RTSP is already set to 4K. Set recording to 4K and switch RTSP to 1080p?")
            : QT_TRANSLATE_NOOP("Camera", "Recording is already set to 4K. Set RTSP to 4K and switch recording to 1080p?")
}

// --- direction pads ------------------------------------------------------

// Direction codes of the JSON pad; left and right swap with pan reversed.
function directionCode(dir, panInverted) {
    switch (dir) {
    case "down": return 3
    case "up": return 2
    case "left": return panInverted ? 0 : 1
    case "right": return panInverted ? 1 : 0
    case "zoomOut": return 4
    case "zoomIn": return 5
    }
    return -1
}
function padPress(dir, panInverted) {
    return write({ "ptz.zoomSensor.directionMode": directionCode(dir, panInverted),
                   "ptz.zoomSensor.directionState": 1, "ptz.zoomSensor.directionSpeed": 15 })
}
function padRelease() { return write({ "ptz.zoomSensor.directionState": 0 }) }
function home() { return write({ "ptz.home": 1 }) }

// Property, sign and step of a press of the camera-control pad: up raises
// tilt, left raises pan (the other way with pan reversed).
function padMove(dir, panInverted) {
    switch (dir) {
    case "up": return { prop: "tilt", sign: 1, step: 6, interval: 200 }
    case "down": return { prop: "tilt", sign: -1, step: 6, interval: 200 }
    case "left": return { prop: "pan", sign: panInverted ? -1 : 1, step: 3, interval: 200 }
    case "right": return { prop: "pan", sign: panInverted ? 1 : -1, step: 3, interval: 200 }
    case "zoomIn": return { prop: "zoom", sign: 1, step: 3, interval: 100 }
    case "zoomOut": return { prop: "zoom", sign: -1, step: 3, interval: 100 }
    }
    return null
}
// The value one tick writes, or null when the range's end is reached.
// range is [min, max, ...]; no range (or an empty one) moves unbounded.
function padTick(current, sign, step, range) {
    var hasRange = range && range.length >= 2 && range[1] > range[0]
    if (!hasRange)
        return current + sign * step
    if (sign > 0) {
        if (current >= range[1])
            return null
        return Math.min(range[1], current + step)
    }
    if (current <= range[0])
        return null
    return Math.max(range[0], current - step)
}

// The model whose home button goes through the configuration JSON.
function homeByJson(model) {
    return model === "ZQ367D" || model === "ZQ397D"
}
