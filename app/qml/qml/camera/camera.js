.pragma library
// Value lists and choices of the camera pages, kept out of QML so they can
// be tested on their own.

var modes = {
    panorama: { text: QT_TRANSLATE_NOOP("Camera", "Panorama Mode"), videoMode: 0, trackMode: 5 },
    framing: { text: QT_TRANSLATE_NOOP("Camera", "Auto Framing"), videoMode: 1, trackMode: 0 },
    speaker: { text: QT_TRANSLATE_NOOP("Camera", "Speaker Tracking"), videoMode: 1, trackMode: 1 },
    split: { text: QT_TRANSLATE_NOOP("Camera", "Split"), videoMode: 1, trackMode: 2 },
    presentation: { text: QT_TRANSLATE_NOOP("Camera", "Presentation Mode"), videoMode: 1, trackMode: 1 },
    discussion: { text: QT_TRANSLATE_NOOP("Camera", "Discussion Mode"), videoMode: 1, trackMode: 2 },
    manual: { text: QT_TRANSLATE_NOOP("Camera", "Manual Mode"), videoMode: 0, trackMode: 4 }
}

function entry(key, value) {
    var m = modes[key]
    return { key: key, text: m.text, videoMode: m.videoMode, trackMode: m.trackMode, value: value }
}

// The "Cam Mode" entries of a page, in order.
function camModes(page, flags) {
    flags = flags || {}
    switch (page) {
    case "SplitTrackingCameraSettings":
        return [entry("panorama", 0), entry("speaker", 1), entry("framing", 2), entry("split", 3)]
    case "HighFrameRateCameraSettings":
        return flags.speakerTrackingEnable ? [entry("panorama", 0), entry("framing", 1), entry("speaker", 2)]
                                           : [entry("panorama", 0), entry("framing", 1)]
    case "PresentationCameraSettings":
        return flags.presentationModeEnable === false ? [entry("panorama", 0), entry("discussion", 3)]
                                                      : [entry("panorama", 0), entry("presentation", 1), entry("discussion", 3)]
    case "FovFramingCameraSettings":
        return flags.speakerTrackingEnable ? [entry("panorama", 0), entry("speaker", 1), entry("framing", 2)]
                                           : [entry("panorama", 0), entry("framing", 1)]
    case "PtzCameraSettings": case "PtzKeptModeCameraSettings": case "PtzJsonNetworkCameraSettings":
        return [entry("manual", 0), entry("framing", 1)]
    default:
        return [entry("panorama", 0), entry("framing", 1)]
    }
}

// Index of the last entry whose pair equals (videoMode, trackMode), or
// `current` when none does (the box keeps its choice).
function camModeIndex(entries, videoMode, trackMode, current) {
    var found = current
    for (var i = 0; i < entries.length; ++i) {
        if (entries[i].videoMode === videoMode && entries[i].trackMode === trackMode)
            found = i
    }
    return found
}

// Field-of-view entries admitted by the bit set.
function fovEntries(bits) {
    var all = [{ text: "45°", value: 45 }, { text: "60°", value: 60 }, { text: "75°", value: 75 },
               { text: "MAX°", value: 360 }]
    return all.filter(function (e, i) { return (bits & (1 << i)) !== 0 })
}

// Index of the entry of `value`, or -1 (the box then shows no entry).
function indexOfValue(entries, value) {
    for (var i = 0; i < entries.length; ++i) {
        if (entries[i].value === value)
            return i
    }
    return -1
}

// A check box state from a reply: ticked only for a positive state; a
// negative reply means the camera lacks the function (not "enabled").
function checkState(reply, invert) {
    if (typeof reply !== "number" || reply < 0)
        return { known: false, checked: false }
    var on = reply !== 0
    return { known: true, checked: invert ? !on : on }
}

// The camera of `cameraIds` that belongs to the device: the last one whose
// id contains one of the device's interface identifiers, or "".
function pickCamera(cameraIds, usbIds) {
    var found = ""
    for (var c = 0; c < cameraIds.length; ++c) {
        for (var u = 0; u < usbIds.length; ++u) {
            if (usbIds[u] !== "" && String(cameraIds[c]).indexOf(usbIds[u]) !== -1)
                found = cameraIds[c]
        }
    }
    return found
}

// Why the preview has no picture, as the camera controller numbers it
// (its openFailure), and what the preview says for each.
var OpenFailure = { none: 0, notFound: 1, inUse: 2, unusable: 3 }
var noPictureTexts = [
    "",
    QT_TRANSLATE_NOOP("Camera", "No picture: the camera's video device was not found"),
    QT_TRANSLATE_NOOP("Camera", "No picture: the camera's video device is in use by another program"),
    QT_TRANSLATE_NOOP("Camera", "No picture: the camera's video device offers no picture this program can show")
]
function noPictureText(failure) {
    return noPictureTexts[failure] || ""
}

// Where a srcW x srcH picture is painted when fitted (aspect kept) into a
// w x h preview: {x, y, width, height}, letter- or pillar-boxed and centred.
// Without a known picture size the whole preview.
function fitRect(w, h, srcW, srcH) {
    if (!(w > 0) || !(h > 0))
        return { x: 0, y: 0, width: 0, height: 0 }
    if (!(srcW > 0) || !(srcH > 0))
        return { x: 0, y: 0, width: w, height: h }
    var scale = Math.min(w / srcW, h / srcH)
    var pw = srcW * scale, ph = srcH * scale
    return { x: (w - pw) / 2, y: (h - ph) / 2, width: pw, height: ph }
}

// The "Frequence" entry a power-line report shows: 1 is 50 Hz (1), any
// other value 60 Hz (2).
function powerLineChoice(state) {
    return Number(state) === 1 ? 1 : 2
}

// Picture sliders of each image page; the others are hidden.
var imageSliders = {
    "StandardPicture": ["saturation", "brightness", "contrast", "hue"],
    "BrightnessHuePicture": ["brightness", "hue"],
    "WhiteBalancePicture": ["saturation", "brightness", "contrast", "hue"],
    "AiPtzCameraPicture": ["saturation", "sharpness", "brightness", "contrast", "hue"],
    "RecordingCameraPicture": ["saturation", "sharpness", "brightness", "contrast", "hue"]
}
function slidersOf(page) {
    return imageSliders[page] || imageSliders["AiPtzCameraPicture"]
}

// A region drawn on a w x h overlay, ordered and clamped, in [0, 1] units.
function region(x0, y0, x1, y1, w, h) {
    if (!(w > 0) || !(h > 0))
        return null
    function clamp(v) { return Math.max(0, Math.min(1, v)) }
    var l = clamp(Math.min(x0, x1) / w), r = clamp(Math.max(x0, x1) / w)
    var t = clamp(Math.min(y0, y1) / h), b = clamp(Math.max(y0, y1) / h)
    if (r <= l || b <= t)
        return null
    return { left: l, top: t, right: r, bottom: b }
}
