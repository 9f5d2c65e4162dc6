import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/camera/ptz.js" as Ptz
import "qrc:/qml/camera/camera.js" as Cam
import "qrc:/qml/camera"

// The camera pages that speak configuration JSON (PTZ cameras with AI, the
// recording camera), their pads and the region overlay, with a fake device
// and the fake camera controller.
Item {
    id: root
    width: 1100
    height: 1000

    Loader { id: loader; anchors.fill: parent }
    CameraDirection { id: pad; visible: false }
    ROISelection { id: roi; x: 0; y: 0; width: 400; height: 300; visible: false }
    SignalSpy { id: roiSpy; target: roi; signalName: "setROI" }

    TestCase {
        name: "ptzpages"
        when: windowShown

        property var dev: null
        // What the page asked of its device since clearWrites().
        property int writeMark: 0
        function clearWrites() {
            TestHarness.facade.clearCalls()
            writeMark = dev ? dev.calls.length : 0
        }
        function writesOf(name) {
            return dev.calls.slice(writeMark).filter(function (c) { return c.name === name })
        }
        function lastWriteArgs(name) {
            var w = writesOf(name)
            return w.length > 0 ? w[w.length - 1].args : undefined
        }

        function addDevice(model) {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: model, serialNumber: "PTZ0002", config: { model: model, settingsEnable: 7 } })
            Global.leftShowIndex = 0
        }
        function init() {
            loader.source = ""
            clearWrites()
            DSCamera.reset()
            DSCamera.cameras = ["/dev/video0"]
            TestHarness.facade.usbPaths = { "PTZ0002": ["/dev/video0"] }
            addDevice("ZQT67PRO")
            pad.visible = false
            pad.device = null
            pad.panInverted = false
            roi.visible = false
            roiSpy.clear()
        }
        function cleanup() {
            loader.source = ""
        }
        function load(path, flags) {
            var props = { device: dev }
            for (var k in flags)
                props[k] = flags[k]
            loader.setSource("qrc:/qml/" + path + ".qml", props)
            tryCompare(loader, "status", Loader.Ready)
            return loader.item
        }
        function child(name, item) {
            var c = findChild(item || loader.item, name)
            verify(c !== null, name)
            return c
        }
        // The item, once the rows around it are laid out: a reply changes
        // which rows show, and they move only at the next polish, so a
        // click before it would land on the old place.
        function laidOut(item) {
            for (var p = item; p; p = p.parent)
                waitForItemPolished(p)
            return item
        }
        // Parsed texts of every configuration write the device got.
        function writes(name) {
            return dev.calls.filter(function (c) { return c.name === (name || "setConfigJson") })
                      .map(function (c) { return JSON.parse(c.args[0]) })
        }
        function facadeWrites() {
            return writesOf("setConfigJson").map(function (c) { return JSON.parse(c.args[0]) })
        }
        function reply(config) {
            dev.emitQueued("sigGetConfigJson", [JSON.stringify(config), 2])
        }
        property var zqtConfig: ({ record: { resolution: 3 }, protocol: { rtsp: { resolution: 1, streamAddr: "rtsp://10.0.0.9/live",
                          username: "admin", password: "s3cret" } },
                          network: { dhcp: 0, eth0: { ipAddr: "10.0.0.9", netMask: "255.255.255.0", gateWay: "10.0.0.1" } } })

        // --- pure logic -------------------------------------------------

        function test_choose_resolution_data() {
            return [
                { tag: "rtsp 4K with record 4K asks", t: "rtsp", r: 3, s: { record: 3, rtsp: 1 }, ask: true },
                { tag: "record 4K with rtsp 4K asks", t: "record", r: 3, s: { record: 1, rtsp: 3 }, ask: true },
                { tag: "record 720p with rtsp 4K", t: "record", r: 0, s: { record: 3, rtsp: 3 }, ask: false,
                  json: '{"record":{"resolution":0}}' },
                { tag: "rtsp 4K alone", t: "rtsp", r: 3, s: { record: 1, rtsp: 0 }, ask: false,
                  json: '{"protocol":{"rtsp":{"resolution":3}}}' }
            ]
        }
        function test_choose_resolution(d) {
            var c = Ptz.chooseResolution(d.t, d.r, d.s)
            compare(c.ask, d.ask)
            if (!d.ask)
                compare(JSON.stringify(c.write), d.json)
        }

        function test_conflict_write_order() {
            compare(JSON.stringify(Ptz.conflictWrite("rtsp")), '{"protocol":{"rtsp":{"resolution":3}},"record":{"resolution":1}}')
            compare(JSON.stringify(Ptz.conflictWrite("record")), '{"record":{"resolution":3},"protocol":{"rtsp":{"resolution":1}}}')
        }

        function test_direction_codes_data() {
            return [
                { tag: "down", dir: "down", inv: false, code: 3 }, { tag: "up", dir: "up", inv: false, code: 2 },
                { tag: "left", dir: "left", inv: false, code: 1 }, { tag: "right", dir: "right", inv: false, code: 0 },
                { tag: "left reversed", dir: "left", inv: true, code: 0 }, { tag: "right reversed", dir: "right", inv: true, code: 1 },
                { tag: "zoom out", dir: "zoomOut", inv: true, code: 4 }, { tag: "zoom in", dir: "zoomIn", inv: false, code: 5 }
            ]
        }
        function test_direction_codes(d) {
            compare(Ptz.directionCode(d.dir, d.inv), d.code)
        }

        function test_pad_tick_data() {
            var r = [-100, 100]
            return [
                { tag: "near the maximum", cur: 96, sign: 1, step: 6, range: r, next: 100 },
                { tag: "at the maximum", cur: 100, sign: 1, step: 6, range: r, next: null },
                { tag: "down within", cur: 0, sign: -1, step: 6, range: r, next: -6 },
                { tag: "near the minimum", cur: -98, sign: -1, step: 3, range: r, next: -100 },
                { tag: "at the minimum", cur: -100, sign: -1, step: 3, range: r, next: null },
                { tag: "no range", cur: 5, sign: 1, step: 3, range: [], next: 8 }
            ]
        }
        function test_pad_tick(d) {
            compare(Ptz.padTick(d.cur, d.sign, d.step, d.range), d.next)
        }

        function test_region_units_data() {
            return [
                { tag: "left half", a: [0, 0, 200, 300, 400, 300], r: { left: 0, top: 0, right: 4096, bottom: 8192 } },
                { tag: "whole part", a: [1, 1, 399, 299, 400, 300], r: { left: 20, top: 27, right: 8171, bottom: 8164 } },
                { tag: "no size", a: [0, 0, 10, 10, 0, 0], r: null }
            ]
        }
        function test_region_units(d) {
            compare(Ptz.regionUnits.apply(null, d.a), d.r)
        }

        function test_shutter_labels() {
            compare(Ptz.shutterValues.map(Ptz.shutterLabel),
                    ["60", "90", "100", "125", "180", "250", "350", "500", "725", "1k", "1.5k", "2k", "3k", "4k", "6k", "10k"])
            compare(Ptz.shutterIndex(1500), 10)
            compare(Ptz.shutterIndex(1234), -1)
        }

        function test_ai_modes() {
            compare(Ptz.aiModes("PTZ").map(function (e) { return e.value }), [0, 1, 4, 3])
            compare(Ptz.aiModes("ZQ367D").map(function (e) { return e.value }), [0, 1, 4, 2, 3])
        }

        // --- ZQT67PRO device page ----------------------------------------

        function test_zqt67pro_requests_and_fills() {
            var page = load("camera/settings/RecordingCameraSettings")
            verify(dev.callCount("getMirrorState") >= 1)
            verify(dev.callCount("getVideoTrackMode") >= 1)
            compare(dev.lastArgs("getConfigJson"), [2])
            verify(dev.callCount("getDHCPState") >= 1)    // the single-operation panel first
            compare(DSCamera.deviceId, "/dev/video0")
            verify(!child("recordResolutionBox").enabled)
            reply(zqtConfig)
            tryCompare(page, "jsonNetwork", true)
            compare(child("recordResolutionBox").currentIndex, 2)
            compare(child("rtspResolutionBox").currentIndex, 1)
            verify(child("recordResolutionBox").enabled)
            var net = child("jsonNetworkSetting")
            verify(net.visible)
            verify(!child("networkSetting").visible)
            compare(net.streamAddr, "rtsp://10.0.0.9/live")
            compare(net.panel.ipText, "10.0.0.9")
            verify(!net.panel.dhcp)
            verify(!child("camModeBox").visible)      // hidden once the JSON page took over
        }

        // The stream password goes to the device, never to a log line.
        function test_rtsp_password_not_logged() {
            TestHarness.startLogCapture()
            load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            var net = child("jsonNetworkSetting")
            tryCompare(net, "configRead", true)
            verify(net.saveTab("rtsp"))
            dev.emitQueued("sigGetConfigJson", ["{broken s3cret", 2])
            wait(50)
            var log = TestHarness.capturedLog()
            for (var i = 0; i < log.length; ++i)
                verify(log[i].indexOf("s3cret") === -1, log[i])
            verify(lastWriteArgs("setConfigJson")[0].indexOf("s3cret") !== -1)
        }

        // The Rtsp tab shows only the stream address: its Save checks
        // nothing the user cannot see, and sends the hidden user name and
        // password back as the device reported them (a missing one not at all).
        function test_zqt67pro_rtsp_save_checks_only_what_is_shown_data() {
            return [
                { tag: "empty credentials", rtsp: { username: "", password: "" },
                  sent: { protocol: { rtsp: { username: "", password: "" } } } },
                { tag: "symbols in hidden name", rtsp: { username: "ad-min!", password: "p w" },
                  sent: { protocol: { rtsp: { username: "ad-min!", password: "p w" } } } },
                { tag: "password not reported", rtsp: { username: "admin" },
                  sent: { protocol: { rtsp: { username: "admin" } } } },
                { tag: "neither reported", rtsp: {}, sent: null }
            ]
        }
        function test_zqt67pro_rtsp_save_checks_only_what_is_shown(d) {
            load("camera/settings/RecordingCameraSettings")
            var config = JSON.parse(JSON.stringify(zqtConfig))
            config.protocol.rtsp = d.rtsp
            config.protocol.rtsp.streamAddr = "rtsp://10.0.0.9/live"
            reply(config)
            var net = child("jsonNetworkSetting")
            tryCompare(net, "configRead", true)
            dev.script("setConfigJson", "sigSetConfigJson", [0, 2])
            var box = child("tabBox", net)
            box.currentIndex = net.tabKeys.indexOf("rtsp")
            compare(net.currentTab, "rtsp")
            tryVerify(function () { return child("streamAddr", net).visible })
            verify(!child("usernameField", net).visible)
            clearWrites()
            mouseClick(laidOut(child("saveButton", net)))
            if (d.sent === null) {
                compare(writesOf("setConfigJson").length, 0)
                verify(net.noticeFailed)
                return
            }
            compare(writesOf("setConfigJson").length, 1)
            compare(JSON.parse(lastWriteArgs("setConfigJson")[0]), d.sent)
            tryCompare(net, "notice", "Save successful")
        }

        function test_zqt67pro_4k_conflict_ok() {
            var page = load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            tryCompare(page, "recordResolution", 3)
            dev.clearCalls()
            child("rtspResolutionBox").activated(2)
            var dialog = child("conflictDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "4K Resolution Conflict")
            compare(child("conflictText").text, "Recording is already set to 4K. Set RTSP to 4K and switch recording to 1080p?")
            compare(writes().length, 0)
            compare(child("rtspResolutionBox").currentIndex, 1)   // back to the stored value
            // A second choice while the question is open does nothing.
            child("recordResolutionBox").activated(0)
            compare(writes().length, 0)
            dialog.accept()
            compare(dev.callCount("setConfigJson"), 1)
            compare(dev.calls.filter(function (c) { return c.name === "setConfigJson" })[0].args[0],
                    '{"protocol":{"rtsp":{"resolution":3}},"record":{"resolution":1}}')
            compare(page.rtspResolution, 3)
            compare(page.recordResolution, 1)
        }

        function test_zqt67pro_4k_conflict_cancel_and_plain_choice() {
            var page = load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            tryCompare(page, "recordResolution", 3)
            dev.clearCalls()
            child("rtspResolutionBox").activated(2)
            var dialog = child("conflictDialog")
            tryCompare(dialog, "opened", true)
            dialog.reject()
            compare(page.pending, "")
            compare(dev.callCount("setConfigJson"), 0)
            compare(child("rtspResolutionBox").currentIndex, 1)
            compare(child("recordResolutionBox").currentIndex, 2)
            // No conflict: the target's key alone.
            page.rtspResolution = 3
            child("recordResolutionBox").activated(0)
            compare(dev.lastArgs("setConfigJson"), ['{"record":{"resolution":0}}', 2])
            compare(page.recordResolution, 0)
        }

        function test_zqt67pro_hiding_cancels_question() {
            var page = load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            tryCompare(page, "recordResolution", 3)
            child("rtspResolutionBox").activated(2)
            compare(page.pending, "rtsp")
            page.visible = false
            compare(page.pending, "")
            tryCompare(child("conflictDialog"), "visible", false)
        }

        // --- JSON network panel --------------------------------------------

        function test_json_network_save_before_report_refused() {
            load("camera/settings/RecordingCameraSettings")
            var net = child("jsonNetworkSetting")
            clearWrites()
            verify(!net.save())
            compare(writesOf("setConfigJson").length, 0)
            verify(net.noticeFailed)
        }

        function test_json_network_writes_shown_tab() {
            load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            var net = child("jsonNetworkSetting")
            tryCompare(net, "configRead", true)
            clearWrites()
            verify(net.save())
            compare(lastWriteArgs("setConfigJson"),
                    ['{"network":{"dhcp":0,"eth0":{"ipAddr":"10.0.0.9","netMask":"255.255.255.0","gateWay":"10.0.0.1"}}}', 2])
            verify(net.saveTab("rtsp"))
            compare(lastWriteArgs("setConfigJson"),
                    ['{"protocol":{"rtsp":{"username":"admin","password":"s3cret"}}}', 2])
        }

        function test_json_network_refuses_invalid() {
            load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            var net = child("jsonNetworkSetting")
            tryCompare(net, "configRead", true)
            net.panel.gatewayInput.clear()
            clearWrites()
            verify(!net.save())
            compare(writesOf("setConfigJson").length, 0)
            verify(net.noticeFailed)
            // The hidden credentials are not the user's to edit: whatever
            // their fields hold, Rtsp sends what the device reported.
            findChild(net, "tabBox").currentIndex = net.tabKeys.indexOf("rtsp")
            net.passwordField.text = "bad pass!"
            verify(net.saveTab("rtsp"))
            compare(lastWriteArgs("setConfigJson"), ['{"protocol":{"rtsp":{"username":"admin","password":"s3cret"}}}', 2])
        }

        function test_json_network_missing_keys() {
            load("camera/settings/RecordingCameraSettings")
            reply({ protocol: { rtsp: { streamAddr: "rtsp://x" } } })
            var net = child("jsonNetworkSetting")
            tryCompare(net, "configRead", true)
            verify(net.panel.dhcp)          // a missing dhcp counts as on
            compare(net.username, "")
            compare(net.panel.ipText, "")
        }

        function test_json_network_failed_save_shown() {
            load("camera/settings/RecordingCameraSettings")
            reply(zqtConfig)
            var net = child("jsonNetworkSetting")
            tryCompare(net, "configRead", true)
            dev.script("setConfigJson", "sigSetConfigJson", [-1, 2], -1)
            verify(net.save())
            tryCompare(net, "notice", "Save failed")
            verify(net.noticeFailed)
        }

        // --- image pages ---------------------------------------------------

        function test_image_pages_enter_and_leave_data() {
            return [ { tag: "ZQ367D", page: "AiPtzCameraPicture", model: "ZQ367D" }, { tag: "ZQT67PRO", page: "RecordingCameraPicture", model: "ZQT67PRO" } ]
        }
        function test_image_pages_enter_and_leave(d) {
            addDevice(d.model)
            var page = load("camera/image/" + d.page)
            compare(DSCamera.deviceId, "/dev/video0")
            compare(dev.lastArgs("getConfigJson"), [2])
            compare(writes(), [{ ai: { aiDryRun: 0 }, image: { sensorMode: 0 } }])
            page.visible = false
            compare(writes()[1], { ai: { aiDryRun: 1 }, image: { sensorMode: 1 } })
            compare(DSCamera.stopCount, 1)
        }

        function test_image_page_closed() {
            addDevice("ZQT67PRO")
            load("camera/image/RecordingCameraPicture")
            dev.clearCalls()
            loader.source = ""
            compare(writes(), [{ ai: { aiDryRun: 1 }, image: { sensorMode: 1 } }])
        }

        // The program quits with the page shown: the restore is written and
        // waited for (an asynchronous write would be dropped at shut-down).
        function test_image_page_quit_restore() {
            addDevice("ZQ367D")
            load("camera/image/AiPtzCameraPicture")
            dev.clearCalls()
            Qt.application.aboutToQuit()
            compare(dev.callCount("setConfigJsonAndWait"), 1)
            compare(JSON.parse(dev.lastArgs("setConfigJsonAndWait")[0]), { ai: { aiDryRun: 1 }, image: { sensorMode: 1 } })
            compare(dev.lastArgs("setConfigJsonAndWait")[1], 2)
            // A hidden page has nothing to restore at quit.
            loader.item.visible = false
            dev.clearCalls()
            Qt.application.aboutToQuit()
            compare(dev.callCount("setConfigJsonAndWait"), 0)
        }

        function test_image_page_fills_from_reply() {
            addDevice("ZQ367D")
            var page = load("camera/image/AiPtzCameraPicture")
            clearWrites()
            reply({ image: { sensor0: { exposure: { mode: 0, manualExposure: { exposureCompensation: 7, shutter: 1500 },
                                                    antiFlicker: 2 },
                                        color: { mode: 0 }, imageStyle: { style: 1 }, hdr: { enable: 1 } } } })
            tryCompare(page.exposure, "mode", 0)
            compare(child("shutterText").text, "1.5k")
            compare(child("ecSlider").value, 7)
            verify(child("hz60").checked)
            compare(page.processing.imageMode, 0)
            verify(!child("saturationSlider").enabled)      // Standard: the sliders rest
            compare(page.imageStyle.style, 1)
            verify(child("hdrSwitch").checked)
            compare(writesOf("setConfigJson").length, 0)   // filling writes nothing
        }

        function test_image_page_writes() {
            addDevice("ZQ367D")
            var page = load("camera/image/AiPtzCameraPicture")
            reply({ image: { sensor0: { exposure: { mode: 0, manualExposure: { shutter: 1000 } } } } })
            tryCompare(page.exposure, "mode", 0)
            clearWrites()
            mouseClick(laidOut(child("shutterUp")))
            compare(facadeWrites(), [{ image: { sensor0: { exposure: { manualExposure: { shutter: 1500 } } } } }])
            compare(lastWriteArgs("setConfigJson")[1], 2)
            clearWrites()
            mouseClick(laidOut(child("exposureAuto")))
            compare(facadeWrites(), [{ image: { sensor0: { exposure: { mode: 1 } } } }])
            clearWrites()
            mouseClick(laidOut(child("hz60")))
            compare(facadeWrites(), [{ image: { sensor0: { exposure: { antiFlicker: 2 } } } }])
            // Image mode: written, then the configuration asked for again.
            clearWrites()
            mouseClick(laidOut(child("imageModeStandard")))
            compare(facadeWrites(), [{ image: { sensor0: { color: { mode: 0 } } } }])
            compare(writesOf("getConfigJson").length, 1)
            // The style rests after a change.
            clearWrites()
            mouseClick(laidOut(child("style_2")))
            compare(facadeWrites(), [{ image: { sensor0: { imageStyle: { style: 2 } } } }])
            verify(!page.imageStyle.enabled)
        }

        // White balance through the controller: range on opening, the slider
        // only while automatic white balance is off; HLC/BLC by the device.
        function test_exposure_white_balance_and_hlc() {
            DSCamera.ranges.whiteBalance = [2800, 6500, 5000, 4600, 0.5, 0]
            DSCamera.autoWhiteBalance = false
            addDevice("ZQ367D")
            var page = load("camera/image/AiPtzCameraPicture")
            var wb = child("whiteBalanceSlider")
            compare(wb.to, 6500)
            compare(wb.value, 5000)
            compare(wb.stepSize, 1)             // a step below 1 counts as 1
            verify(wb.enabled)
            mouseClick(laidOut(child("autoWhiteBalance")))
            verify(DSCamera.autoWhiteBalance)
            verify(!wb.enabled)
            // A reply fills the switch without writing to the controller.
            DSCamera.autoWhiteBalance = true
            reply({ image: { sensor0: { whiteBalance: { mode: 0 }, exposure: { mode: 1, autoExposure: { exposureType: 1 } } } } })
            tryCompare(child("autoWhiteBalance"), "checked", false)
            verify(DSCamera.autoWhiteBalance)
            verify(child("blcSwitch").checked)
            clearWrites()
            mouseClick(laidOut(child("blcSwitch")))
            compare(facadeWrites(), [{ image: { sensor0: { exposure: { autoExposure: { exposureType: 0 } } } } }])
            delete DSCamera.ranges.whiteBalance
        }

        function test_image_page_reset() {
            addDevice("ZQT67PRO")
            load("camera/image/RecordingCameraPicture")
            dev.clearCalls()
            mouseClick(laidOut(child("resetButton")))
            compare(writes(), [{ image: { reset: 1 } }])
            compare(dev.callCount("getConfigJson"), 1)
        }

        function test_zqt67pro_style_box() {
            addDevice("ZQT67PRO")
            var page = load("camera/image/RecordingCameraPicture")
            var box = child("styleBox")
            verify(box.visible)
            verify(!child("hdrSwitch").visible)
            reply({ image: { sensor0: { imageStyle: { style: 5 } } } })
            tryCompare(box, "currentIndex", 3)
            clearWrites()
            box.activated(6)
            compare(facadeWrites(), [{ image: { sensor0: { imageStyle: { style: 8 } } } }])
        }

        function test_slider_hidden_without_range() {
            DSCamera.ranges.saturation = [0, 0, 0, 0, 0, 0]
            DSCamera.ranges.hue = [0, 5000, 0, 0, 1, 0]
            addDevice("ZQ367D")
            load("camera/image/AiPtzCameraPicture")
            tryCompare(child("saturationSlider"), "visible", false)
            verify(!child("hueSlider").visible)
            verify(child("brightnessSlider").visible)
            DSCamera.ranges.saturation = [0, 100, 60, 64, 1, 0]
            DSCamera.ranges.hue = [-180, 180, 0, 0, 1, 0]
        }

        // --- ZQ367D device page --------------------------------------------

        property var ptzConfig: ({
            ai: { aiMode: 3, OnlyUsePtzSensor: 0, zoneFollowConfig: { zoomMode: 0, roiDisplayState: 1, setZoneState: 0 } },
            menu: { pipMode: 1, pipPosition: 3, noTargetDefaultPos: 0, camDevNumber: 2, privacy: -1, startDefaultPos: 1 },
            image: { sensor0: { view: { mirror: 1, flip: 0 }, osd: { mirror: 0 } } },
            network: { dhcp: 1, eth0: { ipAddr: "10.0.0.5", netMask: "255.255.255.0", gateWay: "10.0.0.1" } },
            protocol: { rtsp: { streamAddr: "rtsp://10.0.0.5/live", username: "admin", password: "s3cret", enableAuth: 1 } }
        })
        function loadZQ367D(flags) {
            addDevice("ZQ367D")
            var page = load("camera/settings/AiPtzCameraSettings", flags)
            reply(ptzConfig)
            tryCompare(child("modeSelection"), "aiMode", 3)
            return page
        }

        function test_zq367d_requests_and_fills() {
            addDevice("ZQ367D")
            var page = load("camera/settings/AiPtzCameraSettings")
            compare(dev.lastArgs("getConfigJson"), [2])
            verify(dev.callCount("getUacState") >= 1)
            compare(DSCamera.deviceId, "/dev/video0")
            compare(child("cameraDirection").zoomRange[1], 400)
            reply(ptzConfig)
            // No remote device in the reply: the rest of the page still fills.
            tryCompare(child("modeSelection"), "aiMode", 3)
            compare(child("aiModeBox").currentIndex, 4)
            verify(child("zoneFollowConfig").visible)
            // Without onlyUseZoomCam neither of its rows shows.
            verify(!child("onlyMainSwitch").visible)
            verify(!child("mainZoneButton").visible)
            verify(child("zoomModeSwitch").visible)
            verify(child("pipSwitch").checked)
            compare(child("pipPositionBox").currentIndex, 3)
            verify(child("camNumber2").checked)
            verify(child("check_image.sensor0.view.mirror").checked)
            // A negative value (function missing) never ticks its box.
            verify(!child("check_menu.privacy").checked)
            verify(!child("check_menu.privacy").enabled)
            // The network settings, below the first screenful, come after
            // the page's first frame and take the reply that came before.
            tryVerify(function () { return findChild(page, "networkSetting") !== null })
            compare(child("networkSetting").panel.ipText, "10.0.0.5")
            verify(!child("check_setUacState").visible)
            compare(writesOf("setConfigJson").length, 0)
            page.visible = false
            // Hidden, the page still owns its device.
            compare(page.device, dev)
        }

        // The network settings are not made with the page but on the turn
        // after its first frame; a reply before or after reaches them.
        function test_zq367d_network_part_after_first_frame() {
            addDevice("ZQ367D")
            var page = load("camera/settings/AiPtzCameraSettings")
            compare(findChild(page, "networkSetting"), null)
            reply(ptzConfig)
            tryVerify(function () { return findChild(page, "networkSetting") !== null })
            var panel = child("networkSetting").panel
            tryCompare(panel, "ipText", "10.0.0.5")
            var again = JSON.parse(JSON.stringify(ptzConfig))
            again.network.eth0.ipAddr = "10.0.0.7"
            reply(again)
            tryCompare(panel, "ipText", "10.0.0.7")
            verify(findChild(page, "networkSetting") === child("networkSetting"))
        }

        function test_zq367d_ai_mode_and_no_target() {
            loadZQ367D()
            clearWrites()
            child("aiModeBox").activated(2)
            compare(facadeWrites(), [{ ai: { aiMode: 4 } }])
            verify(!child("zoneFollowConfig").visible)
            clearWrites()
            mouseClick(laidOut(child("noTarget_1")))
            compare(facadeWrites(), [{ menu: { noTargetDefaultPos: 1 } }])
            mouseClick(laidOut(child("noTarget_1")))
            compare(facadeWrites().length, 1)
            clearWrites()
            mouseClick(laidOut(child("camNumber4")))
            compare(facadeWrites(), [{ menu: { camDevNumber: 4 } }])
        }

        function test_zq367d_functions() {
            loadZQ367D({ audioEnable: true })
            clearWrites()
            mouseClick(laidOut(child("check_image.sensor0.view.mirror")))
            compare(facadeWrites(), [{ image: { sensor0: { view: { mirror: 0 } } } }])
            clearWrites()
            mouseClick(laidOut(child("check_ai.OnlyUsePtzSensor")))
            compare(facadeWrites(), [{ ai: { OnlyUsePtzSensor: 1 } }])
            compare(writesOf("getConfigJson").length, 1)
            dev.emitQueued("sigGetUacState", [1])
            tryCompare(child("check_setUacState"), "checked", true)
            mouseClick(laidOut(child("check_setUacState")))
            compare(dev.lastArgs("setUacState"), [0])
        }

        // Manual chosen and an address typed, then "Using main camera in AI
        // mode" ticked: its write re-reads the whole configuration, and the
        // answer (DHCP, the old address) leaves what the user typed.
        function test_zq367d_typed_address_survives_a_reread() {
            var page = loadZQ367D()
            tryVerify(function () { return findChild(page, "networkSetting") !== null })
            var net = child("networkSetting")
            tryCompare(net.panel, "ipText", "10.0.0.5")
            var manual = laidOut(findChild(net.panel, "manualRadio"))
            // Below the first screenful: scrolled into view, as the user does.
            for (var p = manual.parent; p; p = p.parent) {
                if (p.contentItem !== undefined && p.contentY !== undefined && p.contentHeight > p.height) {
                    var y = manual.mapToItem(p.contentItem, 0, 0).y
                    p.contentY = Math.max(0, Math.min(y - 40, p.contentHeight - p.height))
                    break
                }
            }
            mouseClick(manual)
            verify(!net.panel.dhcp)
            var parts = ["192", "168", "7", "20"]
            for (var i = 0; i < 4; ++i) {
                var f = net.panel.ipInput.fieldAt(i)
                f.forceActiveFocus()
                f.selectAll()
                for (var k = 0; k < parts[i].length; ++k)
                    keyClick(parts[i].charAt(k))
            }
            compare(net.panel.ipText, "192.168.7.20")
            clearWrites()
            mouseClick(laidOut(child("check_ai.OnlyUsePtzSensor")))
            compare(writesOf("getConfigJson").length, 1)
            var again = JSON.parse(JSON.stringify(ptzConfig))
            again.ai.OnlyUsePtzSensor = 1
            reply(again)
            tryCompare(child("check_ai.OnlyUsePtzSensor"), "checked", true)
            verify(!net.panel.dhcp, "Manual stays")
            verify(findChild(net.panel, "manualRadio").checked)
            compare(net.panel.ipText, "192.168.7.20")
            clearWrites()
            verify(net.saveTab("network"))
            compare(facadeWrites()[0].network, { dhcp: 0, eth0: { ipAddr: "192.168.7.20", netMask: "255.255.255.0", gateWay: "10.0.0.1" } })
        }

        function test_zq367d_zone_following() {
            var only = JSON.parse(JSON.stringify(ptzConfig))
            only.ai.zoneFollowConfig.onlyUseZoomCam = 1
            addDevice("ZQ367D")
            load("camera/settings/AiPtzCameraSettings")
            reply(only)
            // The Zone Following rows are built once the reply shows them.
            tryCompare(child("modeSelection"), "aiMode", 3)
            tryCompare(child("onlyMainSwitch"), "visible", true)
            verify(child("mainZoneButton").visible)
            verify(!child("zoomModeSwitch").visible)
            clearWrites()
            mouseClick(laidOut(child("mainZoneButton")))
            compare(facadeWrites(), [{ ai: { zoneFollowConfig: { setZoneState: 1 } } }])
            verify(child("cameraDirection").animationRun)
            // Switching "Only use main camera" ends the zone setting.
            clearWrites()
            mouseClick(laidOut(child("onlyMainSwitch")))
            compare(facadeWrites(), [{ ai: { zoneFollowConfig: { onlyUseZoomCam: 0 } } },
                                     { ai: { zoneFollowConfig: { setZoneState: 0 } } }])
            verify(!child("cameraDirection").animationRun)
            verify(child("zoomModeSwitch").visible)
            // Manual zoom: "Save" on the preview confirms and ends it.
            mouseClick(laidOut(child("zoomModeSwitch")))
            var save = child("zoomConfirmButton")
            verify(save.visible)
            clearWrites()
            save.clicked()
            compare(facadeWrites(), [{ ai: { zoneFollowConfig: { zoomConfirm: 1 } } }])
            verify(!save.visible)
        }

        function test_zq367d_region_drawing_data() {
            return [ { tag: "live detection", button: "detectDrawButton",
                       write: { ai: { DetectRegion: { left: 0, top: 0, right: 4096, bottom: 8192 } } } },
                     { tag: "zone", button: "zoneDrawButton",
                       write: { ai: { zoneFollowConfig: { region: [{ left: 0, top: 0, right: 4096, bottom: 8192 }] } } } } ]
        }
        function test_zq367d_region_drawing(d) {
            var page = loadZQ367D()
            dev.clearCalls()
            mouseClick(laidOut(child(d.button)))
            compare(page.drawing, d.button === "detectDrawButton" ? "detect" : "zone")
            verify(page.overlay.visible)
            compare(writes(), [{ ai: { aiDryRun: 0 }, image: { sensorMode: 1 } }])
            page.overlay.setROI(0, 0, page.overlay.width / 2, page.overlay.height)
            compare(writes()[1], d.write)
            compare(writes()[2], { ai: { aiDryRun: 1 } })
            compare(page.drawing, "")
            verify(!page.overlay.visible)
        }

        function test_zq367d_closed_while_drawing() {
            loadZQ367D()
            mouseClick(laidOut(child("detectDrawButton")))
            dev.clearCalls()
            loader.source = ""
            compare(writes(), [{ ai: { aiDryRun: 1 } }])
        }

        function test_zq367d_quit_restore() {
            loadZQ367D()
            dev.clearCalls()
            Qt.application.aboutToQuit()
            compare(dev.callCount("setConfigJsonAndWait"), 1)
            compare(JSON.parse(dev.lastArgs("setConfigJsonAndWait")[0]), { ai: { aiDryRun: 1 }, image: { sensorMode: 1 } })
            compare(dev.callCount("setConfigJson"), 0)
        }

        function test_zq367d_offsets_locked() {
            loadZQ367D()
            verify(!child("panOffsetSlider").enabled)
            mouseClick(laidOut(child("offsetLock")))
            verify(child("panOffsetSlider").enabled)
        }

        // --- pads and overlay ------------------------------------------------

        function test_pad_holds_within_range() {
            pad.visible = true
            pad.rangeInit = true
            DSCamera.ranges.tilt = [-100, 100, 0, 0, 1, 0]
            DSCamera.tilt = 96
            var up = child("arrow_up", pad)
            mousePress(up)
            compare(pad.tiltRange[1], 100)
            verify(!pad.rangeInit)
            tryCompare(DSCamera, "tilt", 100, 1000)
            wait(450)
            compare(DSCamera.tilt, 100)
            mouseRelease(up)
            compare(DSCamera.tilt, 101)
            DSCamera.ranges.tilt = [-36000, 36000, 0, 0, 3600, 0]
            DSCamera.tilt = 0
        }

        function test_pad_home_data() {
            return [ { tag: "ZQ367D by JSON", model: "ZQ367D", json: true }, { tag: "ZQ978 by defaults", model: "ZQ978", json: false } ]
        }
        function test_pad_home(d) {
            addDevice(d.model)
            pad.visible = true
            pad.device = dev
            pad.rangeInit = true
            DSCamera.zoom = 250
            mouseClick(child("homeButton", pad))
            if (d.json) {
                compare(dev.lastArgs("setConfigJson"), ['{"ptz":{"home":1}}', 2])
                compare(DSCamera.zoom, 250)
            } else {
                compare(dev.callCount("setConfigJson"), 0)
                compare(DSCamera.zoom, 100)
            }
        }

        // The pad beside the controls; ZQ978 reads the mode back 800 ms
        // after the pad was used, ZQ947 does not.
        function test_pad_on_camera_pages_data() {
            return [ { tag: "ZQ978", page: "PtzCameraSettings", reread: true }, { tag: "ZQ947", page: "PtzKeptModeCameraSettings", reread: false },
                     { tag: "ZQ87", page: "DirectionPadCameraSettings", reread: false } ]
        }
        function test_pad_on_camera_pages(d) {
            addDevice(d.page)
            load("camera/settings/" + d.page)
            var p = child("cameraDirection")
            verify(p.visible)
            verify(p.rangeInit)
            compare(p.zoomRange[1], 400)
            dev.clearCalls()
            var zoomIn = child("zoom_zoomIn", p)
            mousePress(zoomIn)
            verify(!p.rangeInit)
            mouseRelease(zoomIn)
            wait(1000)
            compare(dev.callCount("getVideoMode") > 0, d.reread)
            compare(dev.callCount("getVideoTrackMode") > 0, d.reread)
        }

        // ZQ947 keeps the user's choice on track-mode replies, but the
        // first reply still shows the device's mode in an empty box.
        function test_zq947_cam_mode_shown_then_kept() {
            addDevice("ZQ947")
            load("camera/settings/PtzKeptModeCameraSettings")
            var box = child("camModeBox")
            compare(box.currentIndex, -1)
            dev.emitQueued("sigGetVideoMode", [0])
            dev.emitQueued("sigGetVideoTrackMode", [4])
            tryCompare(box, "currentIndex", 0)   // Manual Mode
            box.currentIndex = 1
            dev.emitQueued("sigGetVideoMode", [0])
            dev.emitQueued("sigGetVideoTrackMode", [4])
            wait(50)
            compare(box.currentIndex, 1)
        }

        function test_json_pad_codes() {
            var hid = Qt.createQmlObject('import "qrc:/qml/camera"; CameraDirectionHid {}', root)
            hid.device = dev
            hid.panInverted = true
            var left = child("arrow_left", hid)
            mousePress(left)
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]),
                    { ptz: { zoomSensor: { directionMode: 0, directionState: 1, directionSpeed: 15 } } })
            mouseRelease(left)
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]), { ptz: { zoomSensor: { directionState: 0 } } })
            hid.destroy()
        }

        // The preview letter- or pillar-boxes the picture: the overlay lies
        // on the painted picture only, and a drag over all of it (and past
        // its edges) is the whole picture, 0..8192 both ways.
        function test_zq367d_region_on_boxed_picture_data() {
            return [ { tag: "pillar-boxed", frame: Qt.size(1920, 1080) },
                     { tag: "letter-boxed", frame: Qt.size(1920, 400) },
                     { tag: "picture size unknown", frame: Qt.size(0, 0) } ]
        }
        function test_zq367d_region_on_boxed_picture(d) {
            var page = loadZQ367D()
            var preview = page.preview
            preview.frameSize = d.frame
            mouseClick(laidOut(child("detectDrawButton")))
            var overlay = page.overlay
            var fit = Cam.fitRect(preview.width, preview.height, d.frame.width, d.frame.height)
            compare([overlay.area.x, overlay.area.y, overlay.area.width, overlay.area.height], [fit.x, fit.y, fit.width, fit.height])
            if (d.frame.width > 0)
                verify(fit.x > 1 || fit.y > 1, "the test's picture must be boxed")
            dev.clearCalls()
            // From the preview's corner (in the bar) to past the opposite one.
            mousePress(overlay, 0, 0, Qt.LeftButton)
            mouseMove(overlay, 0, 0, -1, Qt.LeftButton)
            mouseMove(overlay, overlay.width / 2, overlay.height / 2, -1, Qt.LeftButton)
            mouseMove(overlay, overlay.width + 40, overlay.height + 40, -1, Qt.LeftButton)
            mouseRelease(overlay, overlay.width + 40, overlay.height + 40, Qt.LeftButton)
            tryCompare(child("roiMenu", overlay), "opened", true)
            child("roiOk", overlay).triggered()
            compare(writes()[0], { ai: { DetectRegion: { left: 0, top: 0, right: 8192, bottom: 8192 } } })
        }

        function test_fit_rect_data() {
            return [ { tag: "wide picture in a tall preview", a: [400, 400, 1920, 1080], r: { x: 0, y: 87.5, width: 400, height: 225 } },
                     { tag: "tall picture in a wide preview", a: [800, 300, 640, 480], r: { x: 200, y: 0, width: 400, height: 300 } },
                     { tag: "same shape", a: [640, 360, 1280, 720], r: { x: 0, y: 0, width: 640, height: 360 } },
                     { tag: "unknown picture", a: [640, 360, 0, 0], r: { x: 0, y: 0, width: 640, height: 360 } } ]
        }
        function test_fit_rect(d) {
            compare(Cam.fitRect.apply(null, d.a), d.r)
        }

        function test_roi_drag_and_ok() {
            roi.visible = true
            mousePress(roi, 300, 200, Qt.LeftButton)
            mouseMove(roi, 300, 200, -1, Qt.LeftButton)
            mouseMove(roi, 200, 120, -1, Qt.LeftButton)
            mouseMove(roi, 100, 50, -1, Qt.LeftButton)
            mouseRelease(roi, 100, 50, Qt.LeftButton)
            var ok = child("roiOk", roi)
            tryCompare(child("roiMenu", roi), "opened", true)
            ok.triggered()
            compare(roiSpy.count, 1)
            var a = roiSpy.signalArguments[0]
            compare([a[0], a[1], a[2], a[3]], [100, 50, 300, 200])
        }

        function test_roi_drag_to_edge_opens_no_menu() {
            roi.visible = true
            mousePress(roi, 200, 200, Qt.LeftButton)
            mouseMove(roi, 200, 200, -1, Qt.LeftButton)
            mouseMove(roi, 0, 100, -1, Qt.LeftButton)
            mouseRelease(roi, 0, 100, Qt.LeftButton)
            wait(50)
            verify(!child("roiMenu", roi).opened)
            compare(roiSpy.count, 0)
        }
    }
}
