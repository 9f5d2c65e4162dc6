import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import VyrnosTest 1.0
import SubDeviceListModel 1.0
import "qrc:/qml/widget"

// The outside-SDK settings window and the unit pages of an SDK system,
// against a recording device.
Item {
    id: root
    width: 1200
    height: 800

    Binding { target: SubDeviceListModel_; property: "devicemanage"; value: VyrnosApp_.devicemanage }
    Binding { target: SubDeviceListModel_; property: "index"; value: Global.leftShowIndex }

    Component { id: unitPage; TeaDeviceSetting { width: 900; height: 700 } }

    TestCase {
        name: "teasetting"
        when: windowShown
        property var win: null
        property var sys: null

        function system(settingType) {
            sys = TestHarness.addDevice({ productName: "JQ84S", serialNumber: "SYS1", state: 1,
                                          config: { model: "JQ84S", settingsEnable: settingType, device_vendor_enum: 1 } })
            sys.addUnit({ productName: "JQ84S", serialNumber: "U84", config: { model: "JQ84S" } })
            sys.addUnit({ productName: "JRQ677", serialNumber: "U677", config: { model: "JRQ677" } })
            Global.leftShowIndex = 0
            Global.curDev.device_model = "JQ84S"
            Global.curDev.device_vendor_enum = 1
            Global.curDev.setting_type = settingType
            // Row 0 of the cascade is the system itself.
            Global.teaSetting.subDeviceIndex = 1
            return sys
        }

        function openWindow() {
            var c = Qt.createComponent("qrc:/qml/window/TeaSetting.qml")
            compare(c.status, Component.Ready, c.errorString())
            win = c.createObject(root)
            verify(win)
            tryCompare(win, "visible", true)
            return win
        }

        function init() {
            TestHarness.clearDevices()
            Global.leftShowIndex = -1
        }
        function cleanup() {
            if (win) {
                win.hide()
                win.destroy()
                win = null
            }
            Global.teaSetting.visible = false
        }

        function test_window_opens_on_setting_tab() {
            system(5)
            openWindow()
            compare(win.currentTab, 0)
            verify(Global.teaSetting.visible)
            var shown = [0, 1, 2, 3].map(function (i) { return findChild(win.contentItem, "teaTab" + i).visible })
            compare(shown, [true, false, true, false])
            win.hide()
            verify(!Global.teaSetting.visible)
        }

        function test_every_tab_loads() {
            system(15)
            openWindow()
            for (var i = 0; i < 4; ++i) {
                win.selectTab(i)
                wait(50)
                var names = ["teaSettingPage", "teaCoveragePage", "teaRoutingPage", "teaMatrixPage"]
                var l = findChild(win.contentItem, names[i])
                verify(l, names[i])
                verify(l.status !== Loader.Error, names[i] + " failed")
            }
        }

        function test_messages_go_to_window() {
            system(1)
            openWindow()
            Global.showMessageBox("hello")
            tryCompare(win.messageBox, "opened", true)
            compare(findChild(win.contentItem, "teaMessageText").text, "hello")
            win.messageBox.close()
        }

        // Each unit model gets its page, and the page loads without error.
        function test_unit_pages_data() {
            return [
                { tag: "JQ84S", model: "JQ84S", page: "JQ84S" },
                { tag: "JQ84SC", model: "JQ84SC", page: "JQ84S" },
                { tag: "JQ64S", model: "JQ64S", page: "JQ64S" },
                { tag: "JQ64T", model: "JQ64T", page: "JQ64T" },
                { tag: "JRQ677", model: "JRQ677", page: "JRQ677" },
                { tag: "JTK477S", model: "JTK477S", page: "JTK477S" },
                { tag: "unknown", model: "X1", page: "" }
            ]
        }
        function test_unit_pages(d) {
            system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: d.model })
            compare(p.pageName, d.page)
            if (d.page === "") {
                compare(p.status, Loader.Null)
                return
            }
            tryCompare(p, "status", Loader.Ready)
            verify(String(p.source).indexOf("device_settings_tea/" + d.page + ".qml") >= 0)
        }

        function test_jq84s_requests_on_open() {
            var dev = system(1)
            createTemporaryObject(unitPage, root, { unitModel: "JQ84S" })
            var names = ["getTeaDevicePreprocessOverallTraditionalNsAggressiveness",
                         "getTeaDevicePreprocessOverallAiNsAggressiveness", "getTeaDeviceOverallWorkingMode",
                         "getTeaDeviceMode", "getTeaDevicePreprocessRangeMode", "getTeaDeviceUserMicrophoneDelay"]
            names.forEach(function (n) { compare(dev.callCount(n), 1, n) })
            compare(dev.lastArgs("getTeaMuteState"), [0])
            compare(dev.lastArgs("getTeaDeviceUserMicrophoneDelay"), ["U84"])
        }

        function test_noise_preset_follows_reports_data() {
            return [
                { tag: "mid", trad: 0.95, ai: 0.9, index: 1 },
                { tag: "high", trad: 0, ai: 1, index: 2 },
                { tag: "no preset", trad: 0.5, ai: 0.5, index: -1 }
            ]
        }
        function test_noise_preset_follows_reports(d) {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JQ84S" })
            tryCompare(p, "status", Loader.Ready)
            var box = findChild(p.item, "teaNoiseBox")
            dev.emitQueued("sigTeaDevicePreprocessTraditionalNsAggressivenessUpdate", [d.trad, 0])
            dev.emitQueued("sigTeaDevicePreprocessAiNsAggressivenessUpdate", [d.ai, 0])
            wait(20)
            compare(box.currentIndex, d.index)
        }

        function test_noise_preset_sends_ai_then_traditional() {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JQ84S" })
            tryCompare(p, "status", Loader.Ready)
            p.item.choosePreset(0)
            var sets = dev.calls.filter(function (c) { return c.name.indexOf("setTeaDevicePreprocess") === 0 })
            compare(sets.map(function (c) { return c.name }),
                    ["setTeaDevicePreprocessOverallAiNsAggressiveness", "setTeaDevicePreprocessOverallTraditionalNsAggressiveness"])
            compare(sets[0].args[0], 0)
            fuzzyCompare(sets[1].args[0], 0.95, 1e-6)
        }

        function test_delay_applied_only_for_own_unit_without_error() {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JQ84S" })
            tryCompare(p, "status", Loader.Ready)
            var s = findChild(p.item, "teaDelaySlider")
            dev.emitQueued("sigTeaDevicePreprocessUserMicrophoneDelayUpdate", ["U84", 150, 0])
            tryCompare(s, "value", 150)
            dev.emitQueued("sigTeaDevicePreprocessUserMicrophoneDelayUpdate", ["OTHER", 300, 0])
            dev.emitQueued("sigTeaDevicePreprocessUserMicrophoneDelayUpdate", ["U84", 200, 5])
            wait(30)
            compare(s.value, 150)
        }

        function test_speaker_page_mode_and_gain() {
            var dev = system(1)
            Global.teaSetting.subDeviceIndex = 2
            var p = createTemporaryObject(unitPage, root, { unitModel: "JRQ677" })
            tryCompare(p, "status", Loader.Ready)
            compare(dev.lastArgs("getTeaMuteState"), [1])
            compare(dev.lastArgs("getTeaDeviceSpeakerMaxVolume"), ["U677"])
            dev.emitQueued("sigTeaDeviceSpeakerOverallEqModeStateUpdate", [1, 0])
            dev.emitQueued("sigTeaDeviceSpeakerMaxVolumeStateUpdate", ["U677", 0.29, 0])
            wait(30)
            compare(findChild(p.item, "teaModeBox").currentText, "Music Mode")
            compare(findChild(p.item, "teaGainSlider").value, 29)
        }

        function test_mute_report_toggles_icon() {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JQ84S" })
            tryCompare(p, "status", Loader.Ready)
            var icon = findChild(p.item, "teaMuteIcon")
            dev.emitQueued("sigTeaMuteStateUpdate", [0, true])
            tryCompare(icon, "text", "mic_off")
            mouseClick(icon)
            compare(dev.lastArgs("setTeaMuteState"), [0, 0])
        }

        // An import sends only a file that holds a JSON object.
        function test_import_data() {
            return [
                { tag: "object", text: "{\"flex_chn_1\": 1}", sent: true },
                { tag: "array", text: "[1, 2]", sent: false },
                { tag: "broken", text: "{\"flex_chn_1\": ", sent: false },
                { tag: "empty", text: "", sent: false }
            ]
        }
        function test_import(d) {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JTK477S" })
            tryCompare(p, "status", Loader.Ready)
            var path = TestHarness.tempPath + "/import " + d.tag + ".json"
            VyrnosApp_.outputConfig(d.text, path)
            var before = VyrnosApp_.callCount("setConfigJson")
            compare(p.item.importFile(VyrnosApp_.urlToLocalPath("file://" + encodeURI(path))), d.sent)
            compare(VyrnosApp_.callCount("setConfigJson") - before, d.sent ? 1 : 0)
            if (d.sent)
                compare(JSON.parse(VyrnosApp_.lastArgs("setConfigJson")[1]).flex_chn_1, 1)
        }

        function test_flex_channel_write() {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JTK477S" })
            tryCompare(p, "status", Loader.Ready)
            compare(dev.lastArgs("getConfigJson"), [2])
            dev.emitQueued("sigGetConfigJson", ["{\"flex_chn_2\": 1, \"flex_chn_3\": 0}", 2])
            tryCompare(findChild(p.item, "flexOut1"), "checked", true)
            verify(findChild(p.item, "flexIn2").checked)
            mouseClick(findChild(p.item, "flexIn1"))
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]), { flex_chn_2: 0 })
            compare(dev.lastArgs("setConfigJson")[1], 2)
        }
    }
}
