import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/tea"

// The outside-SDK settings window and the unit pages of an SDK system,
// against a recording device.
Item {
    id: root
    width: 1200
    height: 800

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Component { id: unitPage; TeaDeviceSetting { width: 900; height: 700; device: Global.curDev.device } }
    Component { id: hybridPage; Loader { width: 900; height: 700; property string unitModel
                                         Component.onCompleted: setSource("qrc:/qml/tea/hybrid/HybridDeviceSetting.qml",
                                                                          { device: Global.curDev.device })
                                         onLoaded: item.unitModel = Qt.binding(function () { return unitModel }) } }
    Component { id: settingTab; TeaDeviceSettingPage { width: 1100; height: 700; device: Global.curDev.device } }

    SignalSpy { id: messages; target: Global; signalName: "showMessageBox" }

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
            Global.curDev.device = sys
            Global.curDev.device_model = "JQ84S"
            Global.curDev.device_vendor_enum = 1
            Global.curDev.setting_type = settingType
            // Row 0 of the cascade is the system itself.
            Global.teaSetting.subDeviceIndex = 1
            return sys
        }

        // A hybrid hub: its own row, two SDK units, one maker unit.
        function hybrid(settingType) {
            sys = TestHarness.addDevice({ productName: "JTK477S", serialNumber: "HUB1", state: 1,
                                          config: { model: "JTK477S", settingsEnable: settingType, device_vendor_enum: 2 } })
            sys.addUnit({ productName: "JQ84S", serialNumber: "H84", state: 1,
                          config: { model: "JQ84S", device_vendor_enum: 1, settingsEnable: 15 } })
            sys.addUnit({ productName: "JRQ677", serialNumber: "H677", state: 1,
                          config: { model: "JRQ677", device_vendor_enum: 1, settingsEnable: 15 } })
            sys.addUnit({ productName: "JTK97", serialNumber: "M97", state: 1,
                          config: { model: "JTK97", device_vendor_enum: 0, settingsEnable: 5 } })
            Global.leftShowIndex = 0
            Global.curDev.device = sys
            Global.curDev.device_model = "JTK477S"
            Global.curDev.device_vendor_enum = 2
            Global.curDev.setting_type = settingType
            Global.teaSetting.subDeviceIndex = 1
            Global.teaSetting.deviceInfo = { product_name: "JQ84S", serial_number: "H84", device_model: "JQ84S",
                                             image_path: "", current_version: "1.0.2" }
            return sys
        }
        function bySn(dev, name) {
            var a = dev.lastArgs(name)
            return a ? JSON.parse(a[0]) : null
        }

        function openWindow() {
            var c = Qt.createComponent("qrc:/qml/tea/TeaSetting.qml")
            compare(c.status, Component.Ready, c.errorString())
            win = c.createObject(root, { device: sys })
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

        // Each tab, opened by its button, holds its page: a loader that
        // failed, or holds nothing, fails here.
        function test_every_tab_loads_data() {
            return [ { tag: "sdk", hybrid: false, coverage: "TeaCoveragePage.qml" },
                     { tag: "hybrid", hybrid: true, coverage: "hybrid/HybridCoveragePage.qml" } ]
        }
        function test_every_tab_loads(t) {
            if (t.hybrid) hybrid(15); else system(15)
            openWindow()
            var tabs = [ { loader: "teaSettingPage", page: "teaDeviceSetting", file: "TeaDeviceSettingPage.qml" },
                         { loader: "teaCoveragePage", page: "teaCoverage", file: t.coverage },
                         { loader: "teaRoutingPage", page: "teaRouting", file: "TeaRoutingFramework.qml" },
                         { loader: "teaMatrixPage", page: "teaMatrix", file: "TeaMatrixConfig.qml" } ]
            for (var i = 0; i < tabs.length; ++i) {
                var button = findChild(win.contentItem, "teaTab" + i)
                verify(button.visible, tabs[i].loader)
                mouseClick(button)
                compare(win.currentTab, i)
                var l = findChild(win.contentItem, tabs[i].loader)
                verify(l, tabs[i].loader)
                verify(l.visible, tabs[i].loader)
                tryVerify(function () { return l.status === Loader.Ready && l.item !== null }, 2000, tabs[i].loader)
                verify(String(l.source).endsWith("/tea/" + tabs[i].file), String(l.source))
                compare(l.item.objectName, tabs[i].page)
                compare(l.item.device, sys)
                verify(l.item.visible)
            }
        }

        // Only systems led by a ceiling microphone get the SDK plan; one led
        // by another unit keeps the tab empty, even with ceiling microphones
        // among its units, and says why.
        function test_coverage_by_lead_model_data() {
            return [
                { tag: "JQ84S", lead: "JQ84S", units: ["JQ84S", "JRQ677"], page: true, shown: 2 },
                { tag: "JQ84SC", lead: "JQ84SC", units: ["JQ84SC", "JQ84S"], page: true, shown: 3 },
                { tag: "JQ64S with ceiling microphone", lead: "JQ64S", units: ["JQ64S", "JQ84SC", "JRQ677"], page: false },
                { tag: "JQ64S without", lead: "JQ64S", units: ["JQ64S", "JQ64T", "JRQ677"], page: false },
                { tag: "JQ64T", lead: "JQ64T", units: ["JQ84S"], page: false }
            ]
        }
        function test_coverage_by_lead_model(t) {
            sys = TestHarness.addDevice({ productName: t.lead, serialNumber: "SYS64", state: 1,
                                          config: { model: t.lead, settingsEnable: 3, device_vendor_enum: 1 } })
            t.units.forEach(function (m, i) {
                sys.addUnit({ productName: m, serialNumber: "U" + i, state: 1, config: { model: m } })
            })
            Global.leftShowIndex = 0
            Global.curDev.device = sys
            Global.curDev.device_model = t.lead
            Global.curDev.device_vendor_enum = 1
            Global.curDev.setting_type = 3
            openWindow()
            win.selectTab(1)
            var l = findChild(win.contentItem, "teaCoveragePage")
            var empty = findChild(win.contentItem, "teaCoverageEmpty")
            if (t.page) {
                tryCompare(l, "status", Loader.Ready)
                verify(String(l.source).indexOf("tea/TeaCoveragePage.qml") >= 0)
                compare(l.item.units.length, t.shown)
                verify(!empty.visible)
            } else {
                wait(20)
                compare(String(l.source), "")
                verify(empty.visible)
                verify(empty.text.indexOf("led by a " + t.lead) >= 0, empty.text)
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
                { tag: "JQ84S", model: "JQ84S", page: "CeilingMicUnit" },
                { tag: "JQ84SC", model: "JQ84SC", page: "CeilingMicUnit" },
                { tag: "JQ64S", model: "JQ64S", page: "TableMicUnit" },
                { tag: "JQ64T", model: "JQ64T", page: "SimpleTableMicUnit" },
                { tag: "JRQ677", model: "JRQ677", page: "SpeakerUnit" },
                { tag: "JTK477S", model: "JTK477S", page: "MainUnit" },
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
            verify(String(p.source).indexOf("tea/units/" + d.page + ".qml") >= 0)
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
            tryCompare(icon, "muted", true)
            compare(icon.stateName, "mic_off")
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
            VyrnosApp.outputConfig(d.text, path)
            var before = dev.callCount("setConfigJson")
            compare(p.item.importFile(VyrnosApp.urlToLocalPath("file://" + encodeURI(path))), d.sent)
            compare(dev.callCount("setConfigJson") - before, d.sent ? 1 : 0)
            if (d.sent)
                compare(JSON.parse(dev.lastArgs("setConfigJson")[0]).flex_chn_1, 1)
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

        function test_hybrid_window_every_tab_loads() {
            hybrid(15)
            openWindow()
            var names = ["teaSettingPage", "teaCoveragePage", "teaRoutingPage", "teaMatrixPage"]
            for (var i = 0; i < 4; ++i) {
                verify(findChild(win.contentItem, "teaTab" + i).visible)
                win.selectTab(i)
                var l = findChild(win.contentItem, names[i])
                tryVerify(function () { return l.status === Loader.Ready }, 2000, names[i])
            }
            verify(String(findChild(win.contentItem, "teaCoveragePage").source).indexOf("tea/hybrid/HybridCoveragePage.qml") >= 0)
            // The setting tab starts on the main unit's page of the hybrid form.
            var form = findChild(win.contentItem, "teaUnitForm")
            verify(String(form.source).indexOf("tea/hybrid/HybridDeviceSetting.qml") >= 0)
            tryVerify(function () { return form.item && form.item.status === Loader.Ready })
            verify(String(form.item.source).indexOf("tea/hybrid/MainUnit.qml") >= 0)
        }

        function test_hybrid_unit_pages_data() {
            return [
                { tag: "JQ84S", model: "JQ84S", page: "CeilingMicUnit" },
                { tag: "JQ84SC", model: "JQ84SC", page: "CeilingMicUnit" },
                { tag: "JQ64T", model: "JQ64T", page: "TableMicUnit" },
                { tag: "JQ64S", model: "JQ64S", page: "TableMicUnit" },
                { tag: "JRQ677", model: "JRQ677", page: "SpeakerUnit" },
                { tag: "JTK477S", model: "JTK477S", page: "MainUnit" },
                { tag: "maker unit", model: "JTK97", page: "" }
            ]
        }
        function test_hybrid_unit_pages(d) {
            hybrid(15)
            var p = createTemporaryObject(hybridPage, root, { unitModel: d.model })
            tryCompare(p, "status", Loader.Ready)
            compare(p.item.pageName, d.page)
            if (d.page === "") {
                compare(p.item.status, Loader.Null)
                return
            }
            tryCompare(p.item, "status", Loader.Ready)
            verify(String(p.item.source).indexOf("/tea/hybrid/" + d.page + ".qml") >= 0)
        }

        function test_hybrid_microphone_record() {
            var dev = hybrid(15)
            var p = createTemporaryObject(hybridPage, root, { unitModel: "JQ84S" })
            tryVerify(function () { return p.item && p.item.item })
            var page = p.item.item
            compare(bySn(dev, "getConfigJsonBySn"), [{ sn: "H84", product_name: "JQ84S" }])
            compare(dev.callCount("getTeaMuteState"), 0)
            var delay = findChild(page, "teaDelaySlider")
            verify(!delay.visible)
            // Another unit's record is ignored; ours is applied.
            dev.emitQueued("sigGetConfigJsonBySn", [JSON.stringify([
                { sn: "OTHER", mic_mute: true, mic_mode: 0 },
                { sn: "H84", mic_mute: false, mic_mode: 1, "private": 1, mic_trad_denoise: 0, mic_ai_denoise: 1, echo_delay: 140 }])])
            tryCompare(delay, "visible", true)
            compare(delay.value, 140)
            compare(findChild(page, "teaModeBox").currentValue, 1)
            compare(findChild(page, "teaNoiseBox").currentIndex, 2)
            verify(findChild(page, "teaPrivacySwitch").checked)
            compare(findChild(page, "teaMuteIcon").stateName, "mic_on")
            mouseClick(findChild(page, "teaMuteIcon"))
            compare(bySn(dev, "setConfigJsonBySn"), [{ sn: "H84", mic_mute: true }])
            compare(findChild(page, "teaMuteIcon").stateName, "mic_off")
            page.choosePreset(1)
            compare(bySn(dev, "setConfigJsonBySn"), [{ sn: "H84", mic_ai_denoise: 0.9, mic_trad_denoise: 0.95 }])
            mouseClick(findChild(page, "teaPrivacySwitch"))
            compare(bySn(dev, "setConfigJsonBySn"), [{ sn: "H84", "private": 0 }])
            verify(!findChild(page, "teaGetLog").visible)
            // A refused write is shown as such.
            messages.clear()
            dev.emitQueued("sigSetConfigJsonBySn", [1])
            tryCompare(messages, "count", 1)
            compare(messages.signalArguments[0][0], "The device did not take the setting.")
        }

        function test_hybrid_speaker_record() {
            var dev = hybrid(15)
            Global.teaSetting.deviceInfo = { product_name: "JRQ677", serial_number: "H677", device_model: "JRQ677" }
            var p = createTemporaryObject(hybridPage, root, { unitModel: "JRQ677" })
            tryVerify(function () { return p.item && p.item.item })
            var page = p.item.item
            dev.emitQueued("sigGetConfigJsonBySn", [JSON.stringify([{ sn: "H677", spk_mute: 1, spk_mode: 2, spk_max_volume: 0.29 }])])
            tryCompare(findChild(page, "teaGainSlider"), "value", 29)
            compare(findChild(page, "teaModeBox").currentText, "Music Mode")
            compare(findChild(page, "teaMuteIcon").stateName, "spk_off")
            mouseClick(findChild(page, "teaMuteIcon"))
            compare(bySn(dev, "setConfigJsonBySn"), [{ sn: "H677", spk_mute: false }])
            page.sendGain(55)
            compare(bySn(dev, "setConfigJsonBySn"), [{ sn: "H677", spk_max_volume: 0.55 }])
        }

        // The hybrid speaker takes its gain when the handle is let go: a
        // long drag writes nothing until then, and one record after.
        function test_hybrid_gain_written_on_release() {
            var dev = hybrid(15)
            Global.teaSetting.deviceInfo = { product_name: "JRQ677", serial_number: "H677", device_model: "JRQ677" }
            var p = createTemporaryObject(hybridPage, root, { unitModel: "JRQ677" })
            tryVerify(function () { return p.item && p.item.item })
            var page = p.item.item
            dev.emitQueued("sigGetConfigJsonBySn", [JSON.stringify([{ sn: "H677", spk_max_volume: 0.2 }])])
            var gain = findChild(page, "teaGainSlider")
            tryCompare(gain, "value", 20)
            var slider = findChild(gain, "slider")
            var writes = function () { return dev.callCount("setConfigJsonBySn") }
            var n = writes()
            var y = slider.height / 2
            var at = function (v) { return slider.leftPadding + v / 100 * slider.availableWidth }
            mousePress(slider, at(20), y)
            for (var v = 40; v <= 70; v += 30) {
                mouseMove(slider, at(v), y)
                wait(600)   // past the 500 ms throttle
            }
            compare(writes(), n)
            mouseRelease(slider, at(70), y)
            compare(writes(), n + 1)
            // Where it was let go (the handle's width shifts it a little).
            var sent = bySn(dev, "setConfigJsonBySn")[0].spk_max_volume
            compare(sent, Math.round(slider.value) / 100)
            verify(sent >= 0.65 && sent <= 0.75, sent)
            // The throttled move that follows the release sends nothing more.
            wait(600)   // past the 500 ms throttle
            compare(writes(), n + 1)
        }

        // The slider rows are labelled like the other rows of the page.
        function test_slider_labels_match_rows_data() {
            return [ { tag: "delay", model: "JQ84S", unit: 1, slider: "teaDelaySlider" },
                     { tag: "gain", model: "JRQ677", unit: 2, slider: "teaGainSlider" } ]
        }
        function test_slider_labels_match_rows(t) {
            system(1)
            Global.teaSetting.subDeviceIndex = t.unit
            var p = createTemporaryObject(unitPage, root, { unitModel: t.model })
            tryCompare(p, "status", Loader.Ready)
            var row = findChild(p.item, "teaModeLabel")
            var slider = findChild(p.item, t.slider)
            var label = slider.children[0]
            compare(label.text, t.tag === "gain" ? "Gain" : "User Microphone Delay")
            compare(label.font.pixelSize, row.font.pixelSize)
            compare(label.opacity, row.opacity)
            compare(label.color, row.color)
            compare(label.width, row.width)
        }

        function test_hybrid_main_unit_network_data() {
            return [
                { tag: "manual valid", dhcp: false, ip: "192.168.1.20", sent: true },
                { tag: "dhcp", dhcp: true, ip: "", sent: true },
                { tag: "manual incomplete", dhcp: false, ip: "", sent: false }
            ]
        }
        function test_hybrid_main_unit_network(d) {
            var dev = hybrid(15)
            Global.teaSetting.roomWidth = 0
            var p = createTemporaryObject(hybridPage, root, { unitModel: "JTK477S" })
            tryVerify(function () { return p.item && p.item.item })
            var page = p.item.item
            compare(dev.lastArgs("getConfigJson"), [2])
            verify(!page.saveNetwork())   // nothing reported yet
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ flex_chn_1: 1, room_width: 6.5, room_length: "abc", room_height: 3,
                control_net: { dhcp_enable: 0, ip: "10.0.0.5", netmask: "255.255.255.0", gw: "10.0.0.1" } }), 2])
            tryCompare(page, "netReceived", true)
            compare(Global.teaSetting.roomWidth, 6.5)
            compare(Global.teaSetting.roomHeight, 3)
            var panel = findChild(page, "teaNetworkPanel")
            compare(panel.ipText, "10.0.0.5")
            panel.setDhcp(d.dhcp)
            if (d.ip !== "")
                panel.ipInput.fromText(d.ip)
            else
                panel.ipInput.clear()
            var before = dev.callCount("setConfigJson")
            compare(page.saveNetwork(), d.sent)
            compare(dev.callCount("setConfigJson") - before, d.sent ? 1 : 0)
            if (!d.sent)
                return
            var o = JSON.parse(dev.lastArgs("setConfigJson")[0])
            compare(o.control_net.dhcp_enable, d.dhcp ? 1 : 0)
            compare(o.control_net.ip, d.ip)
            compare(o.control_net.netmask, "255.255.255.0")
            compare(dev.lastArgs("setConfigJson")[1], 2)
        }

        // The main unit's page, in both forms, opens with the card every
        // unit page has: picture, name, mute, serial number and version of
        // the unit chosen in the list; its mute goes to the main unit. The
        // SDK form ends with "Get Log", which asks for the log in the folder
        // the user picks.
        function test_main_unit_card_data() {
            return [ { tag: "sdk", hybrid: false }, { tag: "hybrid", hybrid: true } ]
        }
        function test_main_unit_card(t) {
            var dev = t.hybrid ? hybrid(15) : system(15)
            var row = 0
            if (t.hybrid) {
                dev.currentVersion = "1.4.2"
            } else {
                dev.addUnit({ productName: "JTK477S", serialNumber: "M477", currentVersion: "2.3.4", state: 1,
                              config: { model: "JTK477S", device_vendor_enum: 1 } })
                row = 3
            }
            openWindow()
            // The window laid out at its size before the user reaches in.
            tryVerify(function () { return win.contentItem.height > 0 && win.contentItem.height === win.height })
            var tab = findChild(win.contentItem, "teaDeviceSetting")
            var list = findChild(tab, "teaUnitList")
            tryVerify(function () { return list.count === 4 })
            var item = null
            tryVerify(function () { item = findChild(findChild(tab, "teaUnitRow" + row), "teaUnitItem"); return item !== null && item.visible })
            mouseClick(item)
            compare(Global.teaSetting.subDeviceIndex, row)
            var page = null
            tryVerify(function () { page = findChild(tab, "teaMainUnitPage"); return page !== null && page.visible })
            var card = findChild(page, "teaUnitCard")
            verify(card.visible)
            compare(findChild(card, "teaUnitName").text, "JTK477S")
            compare(findChild(card, "teaUnitSerial").text, "Serial Number: " + (t.hybrid ? "HUB1" : "M477"))
            compare(findChild(card, "teaUnitVersion").text, "Firmware Version: " + (t.hybrid ? "1.4.2" : "2.3.4"))
            var mute = findChild(card, "teaMuteIcon")
            verify(mute.visible)
            verify(!mute.muted)
            // The flex channels still follow, in the card below.
            verify(findChild(page, "flexIn0").visible)
            dev.clearCalls()
            mouseClick(mute)
            if (t.hybrid) {
                compare(dev.lastArgs("setAudioMuteState"), [1, 2])
                compare(dev.lastArgs("getAudioMuteState"), [2])
                SubDeviceListModel.setMuteState(0, 1)
            } else {
                compare(dev.lastArgs("setTeaMuteState"), [0, 1])
                dev.emitQueued("sigTeaMuteStateUpdate", [0, true])
            }
            tryCompare(mute, "muted", true)
            var log = findChild(page, "teaGetLog")
            verify(log.visible === !t.hybrid)
            if (t.hybrid)
                return
            verify(TestHarness.makeDir("logs"))
            mouseClick(log)
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            verify(TestHarness.pickFile(TestHarness.tempPath + "/logs") !== "")
            tryVerify(function () { return dev.callCount("getTeaDeviceLog") === 1 })
            compare(dev.lastArgs("getTeaDeviceLog"), [TestHarness.tempPath + "/logs"])
        }

        // Maker units expand into their menu; SDK units open their page.
        function test_unit_list_rows() {
            hybrid(15)
            var tab = createTemporaryObject(settingTab, root)
            var list = findChild(tab, "teaUnitList")
            tryVerify(function () { return list.count === 4 })
            var sdkRow = findChild(tab, "teaUnitRow1")
            var makerRow = findChild(tab, "teaUnitRow3")
            verify(sdkRow && makerRow)
            verify(findChild(sdkRow, "teaUnitItem").visible)
            verify(!findChild(sdkRow, "teaUnitExpand").visible)
            var expand = findChild(makerRow, "teaUnitExpand")
            verify(expand.visible)
            // settingsEnable 5: info, device and audio; video hidden.
            compare(expand.menuHeight, 144)
            mouseClick(expand, 20, 20)
            compare(Global.teaSetting.subDeviceIndex, 3)
            tryCompare(makerRow, "height", 48 + 144)
            compare(tab.stackIndex, 4)
            verify(!findChild(expand, "unitMenuEntry2").visible)
            mouseClick(findChild(expand, "unitMenuEntry3"))
            compare(tab.stackIndex, 3)
            mouseClick(findChild(expand, "unitMenuEntry0"))
            compare(tab.stackIndex, 0)
            mouseClick(findChild(sdkRow, "teaUnitItem"))
            compare(tab.stackIndex, 1)
            compare(Global.teaSetting.subDeviceIndex, 1)
            compare(Global.teaSetting.deviceInfo.serial_number, "H84")
            var form = findChild(tab, "teaUnitForm")
            tryVerify(function () { return form.item && form.item.pageName === "CeilingMicUnit" })
        }

        // The open unit stays open, by serial number, while units join,
        // leave or move before it: its row is the one marked.
        function test_open_unit_follows_its_serial_data() {
            return [
                { tag: "joins before", change: function () { sys.insertUnit(1, { productName: "JQ97", serialNumber: "N1", config: { model: "JQ97" } }) }, row: 3 },
                { tag: "leaves before", change: function () { sys.removeUnit(1) }, row: 1 },
                { tag: "moves", change: function () { sys.moveUnit(2, 1) }, row: 1 },
            ]
        }
        function test_open_unit_follows_its_serial(d) {
            hybrid(15)
            var tab = createTemporaryObject(settingTab, root)
            var list = findChild(tab, "teaUnitList")
            tryVerify(function () { return list.count === 4 })
            mouseClick(findChild(findChild(tab, "teaUnitRow2"), "teaUnitItem"))
            compare(Global.teaSetting.subDeviceIndex, 2)
            compare(Global.teaSetting.deviceInfo.serial_number, "H677")
            d.change()
            TestHarness.flush()
            tryCompare(Global.teaSetting, "subDeviceIndex", d.row)
            compare(list.currentIndex, d.row)
            verify(findChild(tab, "teaUnitRow" + d.row).isCurrent, "the unit's own row is marked")
        }

        // A unit without a product picture shows the symbol of its own kind,
        // from its list row, not the kind its page is made for.
        function test_picture_stand_in_shows_unit_type_data() {
            return [ { tag: "sdk", hybrid: false, row: 3 }, { tag: "hybrid", hybrid: true, row: 4 } ]
        }
        function test_picture_stand_in_shows_unit_type(t) {
            var dev = t.hybrid ? hybrid(15) : system(3)
            dev.addUnit({ productName: "JQ64T", serialNumber: "T64", state: 1, deviceType: "Speakerphone",
                          config: { model: "JQ64T", device_vendor_enum: 1 } })
            var tab = createTemporaryObject(settingTab, root)
            var list = findChild(tab, "teaUnitList")
            tryVerify(function () { return list.count === t.row + 1 })
            var row = null
            tryVerify(function () { row = findChild(tab, "teaUnitRow" + t.row); return row !== null })
            mouseClick(findChild(row, "teaUnitItem"))
            compare(Global.teaSetting.deviceInfo.device_type, "Speakerphone")
            var form = findChild(tab, "teaUnitForm")
            tryVerify(function () { return form.item && form.item.item && form.item.pageName === (t.hybrid ? "TableMicUnit" : "SimpleTableMicUnit") })
            var standIn = findChild(form.item.item, "pictureStandIn")
            verify(standIn.visible)
            compare(standIn.kind, "speakerphone")
        }

        // Muting rebuilds the mode list; it still shows the unit's mode.
        function test_mode_survives_mute() {
            var dev = system(1)
            var p = createTemporaryObject(unitPage, root, { unitModel: "JQ84S" })
            tryCompare(p, "status", Loader.Ready)
            var box = findChild(p.item, "teaModeBox")
            dev.emitQueued("sigTeaModeStateUpdate", [1])
            tryCompare(box, "currentValue", 1)
            dev.emitQueued("sigTeaMuteStateUpdate", [0, true])
            tryCompare(findChild(p.item, "teaMuteIcon"), "muted", true)
            wait(20)
            compare(box.currentValue, 1)
            compare(box.currentText, "Conference Mode")
        }
    }
}
