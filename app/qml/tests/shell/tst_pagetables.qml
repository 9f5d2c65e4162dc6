import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import "qrc:/qml/shell/pagetables.js" as Tables
import "qrc:/qml/shell/devicelist.js" as DL

// The model -> page tables on their own.
TestCase {
    name: "pagetables"

    function test_device_data() {
        return [
            { tag: "ZQ367D", m: "ZQ367D", pos: 0, page: "AiPtzCameraSettings", flags: { audioEnable: false } },
            { tag: "PTZ extends ZQ397D", m: "PTZ", pos: 0, page: "AiPtzCameraSettings", flags: { audioEnable: true } },
            { tag: "ZQ37X", m: "ZQ37X", pos: 3, page: "PtzJsonNetworkCameraSettings", flags: {} },
            { tag: "ZQ943", m: "ZQ943", pos: 15, page: "PtzJsonNetworkCameraSettings", flags: {} },
            { tag: "QG47", m: "QG47", pos: 4, page: "BasicCameraSettings",
              flags: { freqVisible: false, audioEnable: false, focusEnable: false, frameRateEnable: false, sightAngleVisible: 0 } },
            { tag: "ZQ76AF", m: "ZQ76AF", pos: 4, page: "BasicCameraSettings",
              flags: { freqVisible: false, audioEnable: false, focusEnable: true, frameRateEnable: true, sightAngleVisible: 14 } },
            { tag: "UJ13", m: "UJ13", pos: 5, page: "FovFramingCameraSettings",
              flags: { osdMirrorEnable: false, focusEnable: false, audioEnable: true, networkEnable: false,
                       frameRateEnable: false, speakerTrackingEnable: true, sightAngleVisible: 15, verticalScreenEnabled: true } },
            { tag: "ZQ64", m: "ZQ64", pos: 5, page: "FovFramingCameraSettings",
              flags: { osdMirrorEnable: true, focusEnable: false, audioEnable: true, networkEnable: false,
                       frameRateEnable: false, speakerTrackingEnable: false, sightAngleVisible: 0, verticalScreenEnabled: false } },
            { tag: "QG91S", m: "QG91S", pos: 6, page: "HighFrameRateCameraSettings",
              flags: { flipvEnable: false, frameRateEnable: true, comboKeyEnable: true, speakerTrackingEnable: false } },
            { tag: "QY67", m: "QY67", pos: 10, page: "VoicePromptSpeakerphoneSettings",
              flags: { voiceOpenEnable: false, voiceTypeEnable: false, batteryLevelEnable: false, restoreMessageBoxEnable: true } },
            { tag: "JSV47", m: "JSV47", pos: 10, page: "VoicePromptSpeakerphoneSettings",
              flags: { voiceOpenEnable: true, voiceTypeEnable: false, batteryLevelEnable: true, restoreMessageBoxEnable: false } },
            { tag: "KOVL", m: "KOVL", pos: 13, page: "RoomHubSettings", flags: {} },
            { tag: "UJ13P", m: "UJ13P", pos: 18, page: "PresentationCameraSettings",
              flags: { flipvEnable: false, networkEnable: false, comboKeyEnable: false, humanDetectionBlindEnable: false,
                       splitScreenEnable: true, presentationModeEnable: false } },
            { tag: "UZ44", m: "UZ44", pos: 20, page: "BluetoothSpeakerphoneSettings",
              flags: { voiceOpenEnable: false, autoShutDownDelay: true, restoreEnable: false } },
            { tag: "ZQT87", m: "ZQT87", pos: 23, page: "RecordingCameraSettings", flags: {} }
        ]
    }
    function test_device(d) {
        var r = Tables.resolve(Tables.device, d.m)
        verify(r !== null)
        compare(r.position, d.pos)
        compare(r.page, d.page)
        compare(r.file, Tables.device.pages[d.pos].folder + "/" + d.page + ".qml")
        compare(r.flags, d.flags)
    }

    function test_image_data() {
        return [
            { tag: "PTZ", m: "PTZ", pos: 0, flags: {} },
            { tag: "ZQ76AF", m: "ZQ76AF", pos: 1, flags: { hdrEnable: false, imageStyleEnable: false } },
            { tag: "ZQT91", m: "ZQT91", pos: 1, flags: { hdrEnable: true, imageStyleEnable: false } },
            { tag: "ZQ72AF", m: "ZQ72AF", pos: 2, flags: { hdrEnable: false, tipsEnable: true } },
            { tag: "UJ13P", m: "UJ13P", pos: 2, flags: { hdrEnable: true, tipsEnable: false } },
            { tag: "QG67", m: "QG67", pos: 3, flags: { hdrEnable: false } },
            { tag: "ZQT88PRO", m: "ZQT88PRO", pos: 4, flags: {} }
        ]
    }
    function test_image(d) {
        var r = Tables.resolve(Tables.image, d.m)
        compare(r.position, d.pos)
        compare(r.flags, d.flags)
    }

    function test_audio() {
        compare(Tables.resolve(Tables.audio, "JQ67NP").page, "ThreeLevelSpeakerphoneAudio")
        compare(Tables.resolve(Tables.audio, "XRJ67").page, "FiveLevelSpeakerphoneAudio")
        compare(Tables.resolve(Tables.audio, "QG47"), null)
    }

    // Models are compared exactly; names of Object's own members are not models.
    function test_unknown_data() {
        return [
            { tag: "unknown", m: "NOPE" }, { tag: "case", m: "qg47" }, { tag: "space", m: "QG47 " },
            { tag: "empty", m: "" }, { tag: "constructor", m: "constructor" }, { tag: "proto", m: "__proto__" },
            { tag: "toString", m: "toString" }
        ]
    }
    function test_unknown(d) {
        compare(Tables.resolve(Tables.device, d.m), null)
        compare(Tables.resolve(Tables.image, d.m), null)
        compare(Tables.resolve(Tables.audio, d.m), null)
    }

    function test_broken_chains() {
        var t = { pages: [{ name: "P", folder: "x" }],
                  models: { "A": { extend: "B" }, "B": { extend: "A" }, "C": { extend: "missing" }, "D": { page: 5 } } }
        compare(Tables.resolve(t, "A"), null)
        compare(Tables.resolve(t, "C"), null)
        compare(Tables.resolve(t, "D"), null)
    }

    // Every entry of the three tables resolves; the counts are the tables'.
    function test_every_entry_resolves() {
        var tables = [Tables.device, Tables.image, Tables.audio]
        var pages = [24, 5, 4]
        for (var i = 0; i < tables.length; ++i) {
            compare(tables[i].pages.length, pages[i])
            var models = Tables.models(tables[i])
            for (var j = 0; j < models.length; ++j)
                verify(Tables.resolve(tables[i], models[j]) !== null, models[j])
        }
    }

    // Resolving never changes the tables (pages and entries are shared).
    function test_resolve_copies() {
        var r = Tables.resolve(Tables.device, "QG47")
        r.flags.freqVisible = true
        compare(Tables.resolve(Tables.device, "QG47").flags.freqVisible, false)
        compare(Tables.device.pages[4].defaults.freqVisible, true)
    }

    // Every settings entry that a row of the installed table puts in a
    // device's menu opens a page: no model reaches an empty view.
    function test_installed_table_reaches_its_pages() {
        var text = VyrnosApp.inputConfig(appDir + "/config/devices.csv")
        verify(text.length > 0, "the installed table " + appDir + "/config/devices.csv cannot be read")
        var lines = text.split("\n").filter(function (l) { return l.trim() !== "" })
        var head = lines[0].split(",")
        var col = function (name) { var i = head.indexOf(name); verify(i >= 0, name); return i }
        var model = col("model"), setting = col("settingsEnable"), vendor = col("device_vendor_enum")
        var upgrade = col("upgradeEnable")
        var tables = [null, Tables.device, Tables.image, Tables.audio]
        var missing = []
        for (var r = 1; r < lines.length; ++r) {
            var c = lines[r].split(",")
            var shown = DL.shownEntries(Number(c[setting]), Number(c[upgrade]), Number(c[vendor]))
            for (var pos = 1; pos <= 3; ++pos) {
                if (shown[pos] && Tables.resolve(tables[pos], c[model]) === null)
                    missing.push(c[model] + " (" + tables[pos].name + ")")
            }
        }
        compare(missing.join(", "), "")
    }
}
