import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0

// The small audio devices' pages: each loads, reads on show and writes the
// right operation with the right value.
Item {
    id: top
    width: 1000
    height: 900

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        name: "audiopages"
        when: windowShown

        property var dev: null

        function open(file, model, scripts) {
            loader.source = ""
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: model + " Phone", serialNumber: "SN-" + model,
                                          config: { model: model } })
            for (var i = 0; i < scripts.length; ++i)
                dev.script(scripts[i][0], scripts[i][1], scripts[i][2])
            Global.leftShowIndex = 0
            loader.setSource("qrc:/qml/" + file, { device: dev })
            verify(loader.status === Loader.Ready, file + " loads")
            TestHarness.flush()
            return loader.item
        }

        function cleanup() {
            loader.source = ""
            Global.leftShowIndex = -1
        }

        function test_jq67_audio_levels() {
            var page = open("audio/sound/FiveLevelSpeakerphoneAudio.qml", "JQ67", [
                ["getNoiseSuppressionLevel", "sigGetNoiseSuppressionLevel", [2]],
                ["getReverberationSuppressionLevel", "sigGetReverberationSuppressionLevel", [9]],
                ["getEchoCancellationLevel", "sigGetEchoCancellationLevel", [4]]])
            compare(dev.callCount("getNoiseSuppressionLevel"), 1)
            compare(findChild(page, "noiseList").currentIndex, 2)
            // A level no entry has leaves the list without selection.
            compare(findChild(page, "reverbList").currentIndex, -1)
            compare(findChild(page, "echoList").currentIndex, 4)
            findChild(page, "reverbList").box.activated(3)
            compare(dev.lastArgs("setReverberationSuppressionLevel"), [3])
            findChild(page, "resetButton").clicked()
            compare(dev.lastArgs("setNoiseSuppressionLevel"), [3])
            compare(dev.lastArgs("setReverberationSuppressionLevel"), [1])
            compare(dev.lastArgs("setEchoCancellationLevel"), [3])
            compare(dev.callCount("getNoiseSuppressionLevel"), 2)
            compare(dev.callCount("resetAudioAlgorithmParams"), 0)
        }

        function test_qg97_audio_levels() {
            var page = open("audio/sound/ThreeLevelSpeakerphoneAudio.qml", "QG97", [
                ["getNoiseSuppressionLevel", "sigGetNoiseSuppressionLevel", [1]]])
            compare(findChild(page, "noiseList").currentIndex, 0)
            findChild(page, "echoList").box.activated(2)
            compare(dev.lastArgs("setEchoCancellationLevel"), [3])
            findChild(page, "resetButton").clicked()
            compare(dev.callCount("resetAudioAlgorithmParams"), 1)
            compare(dev.callCount("setNoiseSuppressionLevel"), 0)
            compare(dev.callCount("getEchoCancellationLevel"), 2)
        }

        function test_jq67_device_page() {
            var page = open("audio/settings/SpeakerphoneSettings.qml", "JQ67", [
                ["getUsbSpeedMode", "sigGetUsbSpeedMode", [2]],
                ["getMuteLightEnhancement", "sigGetMuteLightEnhancement", [1]]])
            compare(findChild(page, "usbList").currentIndex, 1)
            compare(findChild(page, "muteLightBox").checked, true)
            var box = findChild(page, "muteLightBox")
            box.toggle()
            box.toggled()
            compare(dev.lastArgs("setMuteLightEnhancement"), [0])
            findChild(page, "usbList").box.activated(0)
            compare(dev.lastArgs("setUsbSpeedMode"), [1])
        }

        function test_ovt63t_default_volume() {
            var page = open("audio/settings/MicVolumeSettings.qml", "OVT63T", [
                ["getDefaultVolume", "sigGetDefaultVolume", [37]]])
            var slider = findChild(page, "volumeSlider")
            compare(slider.value, 37)
            compare(dev.callCount("setDefaultVolume"), 0)
            slider.value = 60
            slider.moved()
            compare(dev.lastArgs("setDefaultVolume"), [60])
        }

        SignalSpy { id: gainAsked; signalName: "getMicrophoneGain" }
        SignalSpy { id: gainSet; signalName: "setMicrophoneGain" }
        SignalSpy { id: hdmiSet; signalName: "setHDMIState" }

        function test_tvk47_requests() {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: "TVK47", serialNumber: "SN-TVK", config: { model: "TVK47" } })
            gainAsked.target = dev
            gainSet.target = dev
            hdmiSet.target = dev
            gainAsked.clear(); gainSet.clear(); hdmiSet.clear()
            Global.leftShowIndex = 0
            loader.setSource("qrc:/qml/audio/settings/HdmiCaptureSettings.qml", { device: dev })
            compare(gainAsked.count, 1)
            var page = loader.item
            dev.emitQueued("sigGetMicrophoneGain", [150])
            dev.emitQueued("sigGetHDMIState", [1])
            TestHarness.flush()
            compare(findChild(page, "gainSlider").value, 150)
            compare(findChild(page, "hdmiBox").checked, true)
            var box = findChild(page, "hdmiBox")
            box.toggle()
            box.toggled()
            compare(hdmiSet.count, 1)
            compare(hdmiSet.signalArguments[0][0], 0)
            var slider = findChild(page, "gainSlider")
            slider.value = 200
            slider.moved()
            compare(gainSet.count, 1)
            compare(gainSet.signalArguments[0][0], 200)
        }

        function test_jq73_reads_and_writes() {
            var page = open("audio/settings/BluetoothSpeakerphoneSettings.qml", "JQ73U", [
                ["getTipsStatus", "sigGetTipsStatus", [1]],
                ["getPromptToneVolume", "sigGetPromptToneVolume", [9]],
                ["getAutoShutDown", "sigGetAutoShutDown", [1]],
                ["getAudioEqMode", "sigGetAudioEqMode", [6]],
                ["getAudioEqParam", "sigGetAudioEqParam", [1743392200 + 2 * 387420489]]])
            compare(findChild(page, "tipsRow").visible, true)
            compare(findChild(page, "tipsSwitch").checked, true)
            compare(findChild(page, "toneList").currentIndex, 2)   // 9 -> Medium
            compare(findChild(page, "shutdownSwitch").checked, true)
            compare(findChild(page, "batteryRow").visible, false)
            var eq = findChild(page, "equalizer")
            // 16 kHz +2 arrives above 2^31 and shows +2, not a wrapped value.
            compare(findChild(eq, "bands").values()[9], 2)
            compare(findChild(eq, "customSwitch").checked, true)
            findChild(page, "toneList").box.activated(3)
            compare(dev.lastArgs("setPromptToneVolume"), [10])
            var sw = findChild(page, "tipsSwitch")
            sw.toggle(); sw.toggled()
            compare(dev.lastArgs("setTipsStatus"), [0])
            eq.eqChanged()
            compare(dev.lastArgs("setAudioEqParam")[0], 1743392200 + 2 * 387420489)
            // Switching customize off sends mode 0 and asks the parameter again.
            var params = dev.callCount("getAudioEqParam")
            eq.customizeChanged(false)
            compare(dev.lastArgs("setAudioEqMode"), [0])
            compare(dev.callCount("getAudioEqParam"), params + 1)
        }

        function test_jq73_prompt_tone_16_ignored() {
            var page = open("audio/settings/BluetoothSpeakerphoneSettings.qml", "JQ73U", [["getPromptToneVolume", "sigGetPromptToneVolume", [16]]])
            compare(findChild(page, "toneList").visible, false)
        }

        function test_jq73_reset_asks_first() {
            var page = open("audio/settings/BluetoothSpeakerphoneSettings.qml", "JQ73U", [])
            findChild(page, "resetButton").clicked()
            compare(dev.callCount("setBTRestore"), 0)
            var confirm = findChild(page, "confirm")
            confirm.reject()
            compare(dev.callCount("setBTRestore"), 0)
            findChild(page, "resetButton").clicked()
            confirm.accept()
            compare(dev.callCount("setBTRestore"), 1)
        }

        function test_jq73_hidden_serial_rewrite() {
            var page = open("audio/settings/BluetoothSpeakerphoneSettings.qml", "JQ73U", [])
            var area = findChild(page, "hiddenArea")
            var row = findChild(page, "serialRow")
            for (var i = 0; i < 5; ++i) area.clicked(null)
            compare(row.visible, false)
            area.doubleClicked(null)
            compare(row.visible, true)
            compare(findChild(page, "serialField").text, "SN-JQ73U")
            // Not a valid serial number: nothing is written.
            findChild(page, "writeButton").clicked()
            compare(dev.callCount("overWriteSerialNumber"), 0)
            findChild(page, "serialField").text = "XX1AB28A8C93ABC123"
            findChild(page, "writeButton").clicked()
            compare(dev.callCount("overWriteSerialNumber"), 0)
            findChild(page, "confirm").accept()
            compare(dev.lastArgs("overWriteSerialNumber"), ["XX1AB28A8C93ABC123"])
            compare(row.visible, false)
        }

        function test_jq47_config_json() {
            var page = open("audio/settings/VoicePromptSpeakerphoneSettings.qml", "JQ47", [
                ["getConfigJson", "sigGetConfigJson", ["{\"lang_type\":1,\"tips_status\":0}", 2]]])
            compare(dev.lastArgs("getConfigJson"), [2])
            compare(findChild(page, "langList").currentIndex, 1)
            compare(findChild(page, "tipsSwitch").checked, false)
            verify(dev.callCount("getBatteryCap") >= 1)
            findChild(page, "langList").box.activated(0)
            compare(dev.lastArgs("setConfigJson"), ["{\"lang_type\":0}", 2])
            var sw = findChild(page, "tipsSwitch")
            sw.toggle(); sw.toggled()
            compare(dev.lastArgs("setConfigJson"), ["{\"tips_status\":1}", 2])
        }
    }
}
