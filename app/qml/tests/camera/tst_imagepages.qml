import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/camera"

// The camera image pages and the picture panel, with the fake controller.
Item {
    id: root
    width: 900
    height: 900

    Loader { id: loader; anchors.fill: parent }
    ImageProcessing { id: lonePanel; visible: false; device: null }

    TestCase {
        name: "imagepages"
        when: windowShown

        property var dev: null

        function init() {
            loader.source = ""
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            DSCamera.reset()
            DSCamera.cameras = ["/dev/video0"]
            TestHarness.facade.usbPaths = { "IMG0001": ["/dev/video0"] }
            dev = TestHarness.addDevice({ productName: "Cam", serialNumber: "IMG0001", config: { model: "ZQ44", settingsEnable: 7 } })
            Global.leftShowIndex = 0
        }
        function cleanup() {
            loader.source = ""
        }
        function load(name, flags) {
            var props = { device: dev }
            for (var k in flags)
                props[k] = flags[k]
            loader.setSource("qrc:/qml/camera/image/" + name + ".qml", props)
            tryCompare(loader, "status", Loader.Ready)
            return loader.item
        }
        function child(name) {
            var c = findChild(loader.item, name)
            verify(c !== null, name)
            return c
        }

        function test_pages_load_and_read_data() {
            return [ { tag: "QG97", page: "StandardPicture" }, { tag: "ZQ44", page: "BrightnessHuePicture" }, { tag: "ZQ943", page: "WhiteBalancePicture" } ]
        }
        function test_pages_load_and_read(d) {
            load(d.page)
            verify(dev.callCount("getPowerLineReq") >= 1)
            verify(dev.callCount("getWdrState") >= 1)
            compare(DSCamera.deviceId, "/dev/video0")
            // Ranges read when the camera opened.
            compare(child("saturationSlider").value, 60)
            compare(child("sharpnessSlider").to, 7)
        }

        // Which picture sliders each image page shows, for models that use it.
        function test_sliders_by_page_and_model_data() {
            var all = ["saturation", "sharpness", "brightness", "contrast", "hue"]
            return [
                { tag: "ZQ44 on ZQ44", page: "BrightnessHuePicture", model: "ZQ44", sliders: ["brightness", "hue"] },
                { tag: "QG97 on QG97", page: "StandardPicture", model: "QG97", sliders: ["saturation", "brightness", "contrast", "hue"] },
                { tag: "QG97 on QG91", page: "StandardPicture", model: "QG91", sliders: ["saturation", "brightness", "contrast", "hue"] },
                { tag: "ZQ943 on ZQ943", page: "WhiteBalancePicture", model: "ZQ943", sliders: ["saturation", "brightness", "contrast", "hue"] }
            ]
        }
        function test_sliders_by_page_and_model(d) {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: d.model, serialNumber: "IMG0001", config: { model: d.model, settingsEnable: 7 } })
            Global.leftShowIndex = 0
            load(d.page)
            var panel = child("imageProcessing")
            compare(panel.shownSliders(), d.sliders)
            var names = ["saturation", "sharpness", "brightness", "contrast", "hue"]
            for (var i = 0; i < names.length; ++i)
                compare(child(names[i] + "Slider").visible, d.sliders.indexOf(names[i]) >= 0, names[i])
        }

        // Before the camera opened no slider claims a value.
        function test_sliders_before_camera_opens_data() {
            return [ { tag: "ZQ44", page: "BrightnessHuePicture" }, { tag: "QG97", page: "StandardPicture" }, { tag: "ZQ943", page: "WhiteBalancePicture" } ]
        }
        function test_sliders_before_camera_opens(d) {
            DSCamera.cameras = []
            load(d.page)
            compare(DSCamera.deviceId, "")
            var shown = child("imageProcessing").shownSliders()
            verify(shown.length > 0)
            for (var i = 0; i < shown.length; ++i) {
                var s = child(shown[i] + "Slider")
                compare(s.known, false, shown[i])
                compare(s.enabled, false, shown[i])
            }
            // Once the camera opens they show its values.
            DSCamera.deviceId = "/dev/video0"
            var b = child("brightnessSlider")
            compare(b.known, true)
            compare(b.value, 50)
            verify(b.enabled)
        }

        // Power-line reports: 1 is 50 Hz, every other value 60 Hz, on every page.
        function test_power_line_reports_data() {
            var rows = []
            var pages = ["StandardPicture", "BrightnessHuePicture", "WhiteBalancePicture"]
            var cases = [ { state: 0, hz50: false }, { state: 1, hz50: true }, { state: 2, hz50: false }, { state: 5, hz50: false } ]
            for (var p = 0; p < pages.length; ++p)
                for (var c = 0; c < cases.length; ++c)
                    rows.push({ tag: pages[p] + " reply " + cases[c].state, page: pages[p], state: cases[c].state, hz50: cases[c].hz50 })
            return rows
        }
        function test_power_line_reports(d) {
            load(d.page)
            // Start from the other choice so the reply must move it.
            dev.emitQueued("sigGetPowerLineFreq", [d.hz50 ? 2 : 1])
            tryCompare(child("hz50"), "checked", !d.hz50)
            dev.emitQueued("sigGetPowerLineFreq", [d.state])
            tryCompare(child("hz50"), "checked", d.hz50)
            compare(child("hz60").checked, !d.hz50)
        }

        // No range has been read before the camera opened: nothing written.
        function test_reset_before_open_writes_nothing() {
            DSCamera.saturation = 11
            verify(!lonePanel.reset())
            compare(DSCamera.saturation, 11)
        }

        function test_reset_writes_defaults() {
            load("BrightnessHuePicture")
            DSCamera.saturation = 90
            DSCamera.sharpness = 1
            mouseClick(child("resetButton"))
            compare(DSCamera.saturation, 64)
            compare(DSCamera.sharpness, 4)
            compare(child("saturationSlider").value, 64)
            compare(dev.lastArgs("setPowerLineReq"), [1])
        }

        function test_power_line_radios() {
            load("BrightnessHuePicture")
            dev.emitQueued("sigGetPowerLineFreq", [2])
            tryCompare(child("hz60"), "checked", true)
            verify(!child("hz50").checked)
            dev.clearCalls()
            mouseClick(child("hz50"))
            compare(dev.lastArgs("setPowerLineReq"), [1])
            compare(DSCamera.frequency, 1)
        }

        function test_hdr_switch() {
            load("StandardPicture")
            var sw = child("hdrSwitch")
            dev.emitQueued("sigGetWdrState", [1])
            tryCompare(sw, "checked", true)
            mouseClick(sw)
            compare(dev.lastArgs("setWdrState"), [0])
            // No such function: not shown as on.
            dev.emitQueued("sigGetWdrState", [-1])
            tryCompare(sw, "enabled", false)
            verify(!sw.checked)
        }

        // The HDR tip is a picture whose tool tip shows while hovered, not
        // text always in view; without tipsEnable there is none.
        function test_hdr_tip_on_hover_data() {
            return [ { tag: "QG97", tips: true }, { tag: "tips off", tips: false } ]
        }
        function test_hdr_tip_on_hover(d) {
            load("StandardPicture", { tipsEnable: d.tips })
            var tip = child("hdrTip")
            compare(tip.visible, d.tips)
            verify(!visibleTextStarting(loader.item, "HDR cannot"))
            if (!d.tips)
                return
            compare(String(tip.source), "qrc:/image/btn_tips.png")
            compare(tip.text, "HDR cannot be enabled at 60fps.\u200b")
            mouseMove(tip, tip.width / 2, tip.height / 2)
            tryVerify(function () { var t = tip.children[1].item; return t !== null && t.visible && t.text === tip.text })
            // Leaves no tool tip over the next test's page.
            mouseMove(loader, 1, 1)
            tryVerify(function () { return !tip.children[1].item.visible && !tip.children[1].item.opened })
        }
        function visibleTextStarting(item, text) {
            if (item.visible && item.toString().indexOf("QQuickText") === 0 && String(item.text).indexOf(text) === 0)
                return true
            for (var i = 0; i < item.children.length; ++i)
                if (visibleTextStarting(item.children[i], text))
                    return true
            return false
        }

        function test_qg97_reset_turns_hdr_off() {
            load("StandardPicture")
            dev.emitQueued("sigGetWdrState", [1])
            tryCompare(child("hdrSwitch"), "checked", true)
            dev.clearCalls()
            mouseClick(child("resetButton"))
            compare(dev.lastArgs("setWdrState"), [0])
            compare(dev.lastArgs("setPowerLineReq"), [1])
            verify(!child("hdrSwitch").checked)
        }

        function test_hidden_page_stops_preview() {
            var page = load("BrightnessHuePicture")
            page.visible = false
            compare(DSCamera.stopCount, 1)
        }
    
        // --- image page ZQ943 ---------------------------------------------

        function test_zq943_refresh_from_controller_data() {
            return [
                { tag: "50Hz", freq: 1, hz50: true, hz60: false },
                { tag: "60Hz", freq: 2, hz50: false, hz60: true },
                { tag: "other value ticks neither", freq: 0, hz50: false, hz60: false }
            ]
        }
        function test_zq943_refresh_from_controller(d) {
            DSCamera.frequency = d.freq
            DSCamera.autoWhiteBalance = false
            load("WhiteBalancePicture")
            var wb = child("whiteBalanceSlider")
            compare(wb.from, 2800)
            compare(wb.to, 6500)
            compare(wb.value, 4600)
            compare(wb.stepSize, 1)            // a step below 1 counts as 1
            verify(wb.enabled)                 // manual white balance
            verify(!child("autoWhiteBalanceSwitch").checked)
            compare(child("hz50").checked, d.hz50)
            compare(child("hz60").checked, d.hz60)
            verify(dev.callCount("getImageStyle") >= 1)
            verify(!child("sharpnessSlider").visible)
        }

        function test_zq943_white_balance_controls() {
            load("WhiteBalancePicture")
            var sw = child("autoWhiteBalanceSwitch")
            verify(sw.checked)
            verify(!child("whiteBalanceSlider").enabled)
            mouseClick(sw)
            compare(DSCamera.autoWhiteBalance, false)
            verify(child("whiteBalanceSlider").enabled)
        }

        function test_zq943_image_style() {
            load("WhiteBalancePicture")
            dev.emitQueued("sigGetImageStyle", [1])
            tryCompare(child("style1"), "checked", true)
            dev.emitQueued("sigGetImageStyle", [7])      // unknown: no change
            wait(20)
            verify(child("style1").checked)
            compare(dev.callCount("setImageStyle"), 0)   // filling writes nothing
            mouseClick(child("style2"))
            compare(dev.lastArgs("setImageStyle"), [2])
            verify(!child("styleRow").enabled)           // held while the camera applies it
        }

        // Reset goes back to automatic white balance and 50 Hz through the
        // controller; the device's own power-line setting is left alone.
        function test_zq943_reset() {
            load("WhiteBalancePicture")
            DSCamera.autoWhiteBalance = false
            DSCamera.frequency = 2
            DSCamera.saturation = 90
            dev.clearCalls()
            mouseClick(child("resetButton"))
            compare(DSCamera.autoWhiteBalance, true)
            compare(DSCamera.frequency, 1)
            compare(DSCamera.saturation, 64)
            verify(child("autoWhiteBalanceSwitch").checked)
            verify(child("hz50").checked)
            compare(dev.callCount("setPowerLineReq"), 0)
            compare(dev.callCount("setWdrState"), 0)
            compare(dev.callCount("setImageStyle"), 0)
        }

        function test_zq943_reset_before_open_writes_nothing() {
            TestHarness.facade.usbPaths = {}          // no camera of this device
            load("WhiteBalancePicture")
            DSCamera.autoWhiteBalance = false
            DSCamera.frequency = 2
            mouseClick(child("resetButton"))
            compare(DSCamera.autoWhiteBalance, false)
            compare(DSCamera.frequency, 2)
        }

        function test_zq943_power_line_choice() {
            load("WhiteBalancePicture")
            dev.emitQueued("sigGetPowerLineFreq", [2])
            tryCompare(child("hz60"), "checked", true)
            mouseClick(child("hz50"))
            compare(dev.lastArgs("setPowerLineReq"), [1])
            compare(DSCamera.frequency, 1)
        }
    }
}
