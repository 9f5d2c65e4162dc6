.pragma library
// Model -> page tables of the three settings dispatchers.
//
// A table lists its pages by position (`name` = the page's file in its
// `folder`, the feature folder under qml/, named by what the page shows;
// `defaults` = the page's own values of the flags the table sets) and its
// models. The models are the only link from a model to its page: an entry
// either names a page position (`page`) or extends another model
// (`extend`), and sets only the flags that differ (`flags`).
// resolve() gives every flag of the page: its defaults, then each entry of
// the chain from the farthest, so a flag a model does not set always comes
// back to the page default.

var device = {
    name: "device",
    pages: [
        { name: "AiPtzCameraSettings", folder: "camera/settings", defaults: { audioEnable: false } },  // 0
        { name: "CascadeProcessorSettings", folder: "audio/settings" },             // 1
        { name: "SpeakerphoneSettings", folder: "audio/settings" },                 // 2
        { name: "PtzJsonNetworkCameraSettings", folder: "camera/settings" },        // 3
        { name: "BasicCameraSettings", folder: "camera/settings", defaults: { freqVisible: true, audioEnable: false, focusEnable: false,
                                    frameRateEnable: false, sightAngleVisible: 0 } },  // 4
        { name: "FovFramingCameraSettings", folder: "camera/settings", defaults: { osdMirrorEnable: true, focusEnable: false, audioEnable: true,
                                    networkEnable: false, frameRateEnable: false,
                                    speakerTrackingEnable: false, sightAngleVisible: 0,
                                    verticalScreenEnabled: false } },  // 5
        { name: "HighFrameRateCameraSettings", folder: "camera/settings", defaults: { flipvEnable: false, frameRateEnable: false, comboKeyEnable: false,
                                    speakerTrackingEnable: false } },  // 6
        { name: "PtzCameraSettings", folder: "camera/settings" },                   // 7
        { name: "SplitTrackingCameraSettings", folder: "camera/settings" },         // 8
        { name: "SimpleFramingCameraSettings", folder: "camera/settings" },         // 9
        { name: "VoicePromptSpeakerphoneSettings", folder: "audio/settings", defaults: { voiceOpenEnable: true, voiceTypeEnable: true, batteryLevelEnable: true,
                                    restoreMessageBoxEnable: false } },  // 10
        { name: "PtzKeptModeCameraSettings", folder: "camera/settings" },           // 11
        { name: "DirectionPadCameraSettings", folder: "camera/settings" },          // 12
        { name: "RoomHubSettings", folder: "hub/settings" },                        // 13
        { name: "ProcessorSettings", folder: "audio/settings" },                    // 14
        { name: "PtzJsonNetworkCameraSettings", folder: "camera/settings" },        // 15
        { name: "ChannelScanSettings", folder: "hub/settings" },                    // 16
        { name: "ZoomCameraSettings", folder: "camera/settings" },                  // 17
        { name: "PresentationCameraSettings", folder: "camera/settings", defaults: { flipvEnable: false, networkEnable: false, comboKeyEnable: false,
                                    humanDetectionBlindEnable: false, splitScreenEnable: false,
                                    presentationModeEnable: true } },  // 18
        { name: "HdmiCaptureSettings", folder: "audio/settings" },                  // 19
        { name: "BluetoothSpeakerphoneSettings", folder: "audio/settings", defaults: { voiceOpenEnable: false, autoShutDownDelay: false, restoreEnable: true } },  // 20
        { name: "MicVolumeSettings", folder: "audio/settings" },                    // 21
        { name: "WifiHubSettings", folder: "hub/settings" },                        // 22
        { name: "RecordingCameraSettings", folder: "camera/settings" }              // 23
    ],
    models: {
        "ZQ367D": { page: 0 },
        "ZQ397D": { page: 0, flags: { audioEnable: true } },
        "PTZ": { extend: "ZQ397D" },
        "JTK477": { page: 1 },
        "JQ67": { page: 2 }, "JQ66": { page: 2 }, "JQ67NP": { page: 2 }, "XRJ47": { page: 2 },
        "XRJ67": { page: 2 }, "JQ67S": { page: 2 },
        "ZQ37X": { page: 3 },
        "QG47": { page: 4, flags: { freqVisible: false } },
        "QG67": { extend: "QG47" },
        "ZQ46": { extend: "QG47" },
        "ZQ44": { extend: "QG47", flags: { audioEnable: false, sightAngleVisible: 0 } },
        "ZQ43": { extend: "QG47", flags: { sightAngleVisible: 0 } },
        "ZQ43AF": { extend: "ZQ43" },
        "ZQ43AFL": { extend: "ZQ43" },
        "ZQ76": { extend: "QG47", flags: { frameRateEnable: true, sightAngleVisible: 14 /* 0b1110 */ } },
        "ZQ76AF": { extend: "ZQ76", flags: { focusEnable: true } },
        "ZQ64": { page: 5 }, "ZQ64AF": { page: 5 }, "ZQ64AFL": { page: 5 }, "ZQ66AF": { page: 5 },
        "ZQ66AFL": { page: 5 }, "ZQ89AF": { page: 5 }, "ZQ89AFL": { page: 5 }, "FBZQ89": { page: 5 },
        "ZQ86AF": { page: 5, flags: { focusEnable: true, osdMirrorEnable: false, sightAngleVisible: 15 /* 0b1111 */,
                                      verticalScreenEnabled: true } },
        "ZQ86AFL": { extend: "ZQ86AF" },
        "ZQ72AF": { extend: "ZQ86AF" },
        "ZQ72": { extend: "ZQ86AF", flags: { focusEnable: false } },
        "UJ13": { extend: "ZQ72", flags: { speakerTrackingEnable: true } },
        "ZQT67": { page: 5, flags: { focusEnable: true, networkEnable: true, osdMirrorEnable: false,
                                     verticalScreenEnabled: true } },
        "QG97": { page: 6, flags: { frameRateEnable: true } },
        "QG93": { extend: "QG97" }, "QG93L": { extend: "QG97" }, "QG91": { extend: "QG97" },
        "QG91S": { extend: "QG97", flags: { comboKeyEnable: true } },
        "ZQ87S": { extend: "QG97", flags: { flipvEnable: true, speakerTrackingEnable: true } },
        "ZQ978": { page: 7 },
        "QG87R": { page: 8 },
        "ZQ67": { page: 9 },
        "JQ47": { page: 10 }, "JQ83": { page: 10 }, "JQ93": { page: 10 },
        "JT47B": { page: 10, flags: { voiceOpenEnable: false, voiceTypeEnable: false, batteryLevelEnable: false } },
        "ZK84D": { extend: "JT47B", flags: { restoreMessageBoxEnable: true } },
        "ZK48": { extend: "ZK84D" }, "ZK48_B": { extend: "ZK84D" }, "QY67": { extend: "ZK84D" },
        "JSV47": { page: 10, flags: { voiceTypeEnable: false } },
        "ZQ947": { page: 11 },
        "ZQ87": { page: 12 },
        "TUVIK": { page: 13 }, "KOV": { page: 13 }, "KOVL": { page: 13 },
        "JTK97": { page: 14 },
        "ZQ943": { page: 15 },
        "NOLT": { page: 16 },
        "ZQT88": { page: 17 }, "ZQT91": { page: 17 },
        "QG37": { page: 18, flags: { humanDetectionBlindEnable: true } },
        "QG37S": { extend: "QG37" },
        "QG17": { page: 18, flags: { humanDetectionBlindEnable: false, networkEnable: true, comboKeyEnable: true } },
        "UJ13P": { page: 18, flags: { humanDetectionBlindEnable: false, splitScreenEnable: true,
                                      presentationModeEnable: false } },
        "TVK47": { page: 19 },
        "JQ73U": { page: 20 }, "JQ73B": { page: 20 },
        "WQ84D": { page: 20, flags: { restoreEnable: false, autoShutDownDelay: true } },
        "WQ84S": { extend: "WQ84D" }, "YQ967": { extend: "WQ84D" }, "UZ44": { extend: "WQ84D" },
        "OVT63T": { page: 21 },
        "QW67": { page: 22 },
        "ZQT67PRO": { page: 23 }, "ZQT88PRO": { page: 23 }, "ZQT87": { page: 23 }
    }
}

var image = {
    name: "image",
    pages: [
        { name: "AiPtzCameraPicture", folder: "camera/image" },                     // 0
        { name: "WhiteBalancePicture", folder: "camera/image", defaults: { hdrEnable: true, imageStyleEnable: true } },  // 1
        { name: "StandardPicture", folder: "camera/image", defaults: { hdrEnable: true, tipsEnable: true } },  // 2
        { name: "BrightnessHuePicture", folder: "camera/image", defaults: { hdrEnable: true } },  // 3
        { name: "RecordingCameraPicture", folder: "camera/image" }                  // 4
    ],
    models: {
        "ZQ367D": { page: 0 }, "ZQ397D": { page: 0 }, "PTZ": { page: 0 },
        "ZQ943": { page: 1 },
        "QG87R": { page: 1, flags: { hdrEnable: false } },
        "ZQ67": { extend: "QG87R" },
        "ZQ37X": { page: 1, flags: { imageStyleEnable: false } },
        "ZQ947": { extend: "ZQ37X" }, "ZQT88": { extend: "ZQ37X" }, "ZQT91": { extend: "ZQ37X" },
        "ZQ978": { extend: "QG87R", flags: { imageStyleEnable: false } },
        "ZQ87": { extend: "ZQ978" }, "ZQ76": { extend: "ZQ978" }, "ZQ76AF": { extend: "ZQ978" },
        "QG97": { page: 2 }, "QG93": { page: 2 }, "QG93L": { page: 2 }, "QG91": { page: 2 },
        "QG91S": { page: 2 }, "ZQ87S": { page: 2 }, "ZQ64": { page: 2 }, "ZQ64AF": { page: 2 },
        "ZQ64AFL": { page: 2 }, "ZQ66AF": { page: 2 }, "ZQ66AFL": { page: 2 }, "ZQ89AF": { page: 2 },
        "ZQ89AFL": { page: 2 }, "FBZQ89": { page: 2 }, "ZQ86AF": { page: 2 }, "ZQ86AFL": { page: 2 },
        "ZQT67": { page: 2 },
        "QG37": { page: 2, flags: { hdrEnable: false } },
        "QG37S": { extend: "QG37" }, "QG17": { extend: "QG37" }, "ZQ72": { extend: "QG37" },
        "UJ13": { extend: "QG37" }, "ZQ72AF": { extend: "QG37" },
        "UJ13P": { page: 2, flags: { tipsEnable: false } },
        "ZQ44": { page: 3 },
        "ZQ43": { page: 3, flags: { hdrEnable: false } },
        "ZQ43AF": { extend: "ZQ43" }, "ZQ43AFL": { extend: "ZQ43" }, "QG47": { extend: "ZQ43" },
        "QG67": { extend: "ZQ43" },
        "ZQT67PRO": { page: 4 }, "ZQT88PRO": { page: 4 }, "ZQT87": { page: 4 }
    }
}

var audio = {
    name: "audio",
    pages: [
        { name: "CascadeProcessorAudio", folder: "audio/sound" },                   // 0
        { name: "FiveLevelSpeakerphoneAudio", folder: "audio/sound" },              // 1
        { name: "ThreeLevelSpeakerphoneAudio", folder: "audio/sound" },             // 2
        { name: "ProcessorAudio", folder: "audio/sound" }                           // 3
    ],
    models: {
        "JTK477": { page: 0 },
        "JQ67": { page: 1 }, "JQ66": { page: 1 }, "XRJ47": { page: 1 }, "XRJ67": { page: 1 }, "JQ67S": { page: 1 },
        "QG97": { page: 2 }, "QG93": { page: 2 }, "QG93L": { page: 2 }, "QG91": { page: 2 }, "QG91S": { page: 2 },
        "JQ67NP": { page: 2 },
        "JTK97": { page: 3 }
    }
}

function has(obj, key) {
    return obj !== null && obj !== undefined && Object.prototype.hasOwnProperty.call(obj, key)
}

// The page of a model in a table: { position, page, file, flags }, or null
// for a model the table does not name (compared exactly) or a broken chain.
function resolve(table, model) {
    if (!table || typeof model !== "string" || !has(table.models, model))
        return null
    var chain = []
    var seen = {}
    var key = model
    while (true) {
        if (has(seen, key) || !has(table.models, key))
            return null
        seen[key] = true
        var entry = table.models[key]
        chain.unshift(entry)
        if (!has(entry, "extend"))
            break
        key = entry.extend
    }
    var position = chain[0].page
    if (typeof position !== "number" || position < 0 || position >= table.pages.length)
        return null
    var page = table.pages[position]
    var flags = {}
    var k
    for (k in page.defaults)
        flags[k] = page.defaults[k]
    for (var i = 0; i < chain.length; ++i) {
        for (k in chain[i].flags)
            flags[k] = chain[i].flags[k]
    }
    return { position: position, page: page.name, file: page.folder + "/" + page.name + ".qml", flags: flags }
}

// Every model a table names, for tests and the screenshot tour.
function models(table) {
    return Object.keys(table.models)
}
