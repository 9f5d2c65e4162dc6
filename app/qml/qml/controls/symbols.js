.pragma library
// Which of our own drawn symbols stands for a device: by the per-model
// table's device type, with the few models whose type says too little
// (PTZ cameras, the room hubs the table lists as cameras).

var ptzModels = ["ZQ87", "ZQ978", "ZQ947", "ZQ943", "ZQ37X", "ZQ367D", "ZQ397D", "PTZ"]
var hubModels = ["TUVIK", "KOV", "KOVL", "NOLT", "QW67"]
var byType = { "Camera": "camera", "Microphone": "microphone", "Speakerphone": "speakerphone",
               "Speaker": "speaker", "Hub": "hub", "Capture": "capture" }

// One of "camera", "ptz", "microphone", "speakerphone", "speaker", "hub",
// "capture", or "device" when neither type nor model tells.
function kindOf(deviceType, model) {
    var m = String(model || "")
    if (ptzModels.indexOf(m) >= 0)
        return "ptz"
    if (hubModels.indexOf(m) >= 0)
        return "hub"
    return byType[String(deviceType || "")] || "device"
}
