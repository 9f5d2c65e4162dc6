import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/camera/camera.js" as Cam
import "qrc:/qml/shell"

// The camera device pages with a fake device and a fake camera controller.
Item {
    id: root
    width: 900
    height: 700

    Loader { id: loader; anchors.fill: parent }
    DeviceSetting { id: deviceDispatch; anchors.fill: parent; active: false }
    ImageSetting { id: imageDispatch; anchors.fill: parent; active: false }

    TestCase {
        name: "camerapages"
        when: windowShown

        property var dev: null

        function init() {
            loader.source = ""
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            DSCamera.reset()
            DSCamera.cameras = ["/dev/video0", "/dev/video2", "/dev/video4"]
            TestHarness.facade.usbPaths = { "CAM0001": ["/dev/video2", "/dev/video3"] }
            dev = TestHarness.addDevice({ productName: "Cam", serialNumber: "CAM0001", config: { model: "QG47", settingsEnable: 7 } })
            Global.leftShowIndex = 0
            deviceDispatch.device = dev
            imageDispatch.device = dev
        }
        function cleanup() {
            loader.source = ""
            deviceDispatch.active = false
            imageDispatch.active = false
        }
        function load(name, flags) {
            var props = { device: dev }
            for (var k in flags)
                props[k] = flags[k]
            loader.setSource("qrc:/qml/camera/settings/" + name + ".qml", props)
            tryCompare(loader, "status", Loader.Ready)
            return loader.item
        }
        function findByName(item, name) {
            var found = findChild(item, name)
            verify(found !== null, name)
            return found
        }

        // --- pure logic -------------------------------------------------

        function test_cam_modes_data() {
            return [
                { tag: "QG87R", page: "SplitTrackingCameraSettings", flags: {}, texts: ["Panorama Mode", "Speaker Tracking", "Auto Framing", "Split"] },
                { tag: "QG97", page: "HighFrameRateCameraSettings", flags: {}, texts: ["Panorama Mode", "Auto Framing"] },
                { tag: "QG97 speaker", page: "HighFrameRateCameraSettings", flags: { speakerTrackingEnable: true },
                  texts: ["Panorama Mode", "Auto Framing", "Speaker Tracking"] },
                { tag: "QG37", page: "PresentationCameraSettings", flags: {}, texts: ["Panorama Mode", "Presentation Mode", "Discussion Mode"] },
                { tag: "QG37 no presentation", page: "PresentationCameraSettings", flags: { presentationModeEnable: false },
                  texts: ["Panorama Mode", "Discussion Mode"] },
                { tag: "ZQ64 speaker", page: "FovFramingCameraSettings", flags: { speakerTrackingEnable: true },
                  texts: ["Panorama Mode", "Speaker Tracking", "Auto Framing"] },
                { tag: "ZQ978", page: "PtzCameraSettings", flags: {}, texts: ["Manual Mode", "Auto Framing"] }
            ]
        }
        function test_cam_modes(d) {
            compare(Cam.camModes(d.page, d.flags).map(function (e) { return e.text }), d.texts)
        }

        function test_cam_mode_index_data() {
            var e = Cam.camModes("PresentationCameraSettings", {})
            return [
                { tag: "panorama", e: e, v: 0, t: 5, cur: 2, idx: 0 },
                { tag: "presentation", e: e, v: 1, t: 1, cur: -1, idx: 1 },
                { tag: "no match keeps choice", e: e, v: 1, t: 0, cur: 2, idx: 2 },
                // Speaker tracking and presentation share a pair: the last one wins.
                { tag: "last of equal pairs", e: [Cam.entry("speaker", 0), Cam.entry("presentation", 1)], v: 1, t: 1, cur: -1, idx: 1 }
            ]
        }
        function test_cam_mode_index(d) {
            compare(Cam.camModeIndex(d.e, d.v, d.t, d.cur), d.idx)
        }

        function test_fov_data() {
            return [
                { tag: "none", bits: 0, values: [] },
                { tag: "0b1110", bits: 14, values: [60, 75, 360] },
                { tag: "0b1111", bits: 15, values: [45, 60, 75, 360] },
                { tag: "first", bits: 1, values: [45] }
            ]
        }
        function test_fov(d) {
            compare(Cam.fovEntries(d.bits).map(function (e) { return e.value }), d.values)
        }

        function test_check_state_data() {
            return [
                { tag: "on", r: 1, inv: false, known: true, checked: true },
                { tag: "off", r: 0, inv: false, known: true, checked: false },
                { tag: "missing function", r: -1, inv: false, known: false, checked: false },
                { tag: "missing, inverted", r: -1, inv: true, known: false, checked: false },
                { tag: "inverted off", r: 0, inv: true, known: true, checked: true }
            ]
        }
        function test_check_state(d) {
            var s = Cam.checkState(d.r, d.inv)
            compare(s.known, d.known)
            compare(s.checked, d.checked)
        }

        function test_pick_camera_data() {
            return [
                { tag: "one match", cams: ["/dev/video0", "/dev/video2"], ids: ["/dev/video2"], id: "/dev/video2" },
                { tag: "last match wins", cams: ["/dev/video0", "/dev/video2"], ids: ["/dev/video0", "/dev/video2"], id: "/dev/video2" },
                { tag: "none", cams: ["/dev/video0"], ids: ["/dev/video9"], id: "" },
                { tag: "empty id matches nothing", cams: ["/dev/video0"], ids: [""], id: "" }
            ]
        }
        function test_pick_camera(d) {
            compare(Cam.pickCamera(d.cams, d.ids), d.id)
        }

        function test_region_data() {
            return [
                { tag: "drawn backwards", a: [200, 150, 100, 50, 400, 300], r: { left: 0.25, top: 1 / 6, right: 0.5, bottom: 0.5 } },
                { tag: "clamped", a: [-10, -10, 500, 400, 400, 300], r: { left: 0, top: 0, right: 1, bottom: 1 } },
                { tag: "empty", a: [10, 10, 10, 50, 400, 300], r: null },
                { tag: "no size", a: [0, 0, 10, 10, 0, 300], r: null }
            ]
        }
        function test_region(d) {
            var r = Cam.region.apply(null, d.a)
            if (d.r === null) {
                compare(r, null)
                return
            }
            fuzzyCompare(r.left, d.r.left, 1e-9)
            fuzzyCompare(r.top, d.r.top, 1e-9)
            fuzzyCompare(r.right, d.r.right, 1e-9)
            fuzzyCompare(r.bottom, d.r.bottom, 1e-9)
        }

        // --- pages ------------------------------------------------------

        function test_page_loads_and_requests_data() {
            return [
                { tag: "QG47", page: "BasicCameraSettings", first: "getMirrorState", last: "getAutoFocusState" },
                { tag: "QG97", page: "HighFrameRateCameraSettings", first: "getOsdMirrorState", last: "getFrameRateSwitch" },
                { tag: "ZQ67", page: "SimpleFramingCameraSettings", first: "getOsdMirrorState", last: "getUacState" },
                { tag: "ZQ64", page: "FovFramingCameraSettings", first: "getOsdMirrorState", last: "getSightAngle" },
                { tag: "QG87R", page: "SplitTrackingCameraSettings", first: "getOsdMirrorState", last: "getSpeakerTrackDelay" },
                { tag: "QG37", page: "PresentationCameraSettings", first: "getOsdMirrorState", last: "getPiPMode" },
                { tag: "ZQT88", page: "ZoomCameraSettings", first: "getOsdMirrorState", last: "getSightAngle" }
            ]
        }
        function test_page_loads_and_requests(d) {
            var page = load(d.page)
            verify(page.device === dev)
            verify(dev.callCount(d.first) >= 1, d.first)
            verify(dev.callCount(d.last) >= 1, d.last)
            // The preview opens the camera that belongs to the device.
            compare(TestHarness.facade.lastArgs("getDeviceUsbPathBySN"), ["CAM0001"])
            compare(DSCamera.deviceId, "/dev/video2")
            page.visible = false
            compare(DSCamera.stopCount, 1)
        }

        function test_check_box_writes_and_ignores_missing_function() {
            var page = load("BasicCameraSettings")
            var box = findByName(page, "check_setMirrorState")
            dev.emitQueued("sigGetMirrorState", [1])
            tryCompare(box, "checked", true)
            compare(dev.callCount("setMirrorState"), 0)   // filling writes nothing back
            mouseClick(box)
            compare(dev.lastArgs("setMirrorState"), [0])
            mouseClick(box)
            compare(dev.lastArgs("setMirrorState"), [1])
            // -1: the camera lacks the function; never shown as enabled.
            dev.emitQueued("sigGetMirrorState", [-1])
            tryCompare(box, "enabled", false)
            verify(!box.checked)
        }

        function test_power_line_box() {
            var page = load("BasicCameraSettings", { freqVisible: true })
            var box = findByName(page, "box_setPowerLineReq")
            dev.emitQueued("sigGetPowerLineFreq", [2])
            tryCompare(box, "currentIndex", 1)
            dev.emitQueued("sigGetPowerLineFreq", [7])
            tryCompare(box, "currentIndex", -1)
            box.activated(0)
            compare(dev.lastArgs("setPowerLineReq"), [1])
        }

        function test_cam_mode_box() {
            var page = load("HighFrameRateCameraSettings", { speakerTrackingEnable: true })
            var box = findByName(page, "camModeBox")
            dev.emitQueued("sigGetVideoMode", [1])
            dev.emitQueued("sigGetVideoTrackMode", [1])
            tryCompare(box, "currentIndex", 2)
            dev.clearCalls()
            box.activated(0)
            var names = dev.calls.map(function (c) { return c.name })
            compare(names, ["setVideoMode", "setVideoTrackMode"])
            compare(dev.lastArgs("setVideoMode"), [0])
            compare(dev.lastArgs("setVideoTrackMode"), [5])
        }

        function test_no_matching_camera_keeps_controller() {
            TestHarness.facade.usbPaths = {}
            DSCamera.deviceId = "/dev/video0"
            load("SimpleFramingCameraSettings")
            compare(DSCamera.deviceId, "/dev/video0")
        }
    
        // Without its video device the preview says why there is no picture,
        // and the controls that go through the device still work.
        function test_no_picture_says_why_data() {
            return [
                { tag: "no video node", usb: {}, failure: 0, says: "was not found" },
                { tag: "node missing from the list", usb: { "CAM0001": ["/dev/video8"] }, failure: 0, says: "was not found" },
                { tag: "in use", usb: null, failure: 2, says: "is in use by another program" },
                { tag: "gone when opened", usb: null, failure: 1, says: "was not found" },
                { tag: "opened", usb: null, failure: 0, says: "" }
            ]
        }
        function test_no_picture_says_why(d) {
            if (d.usb !== null)
                TestHarness.facade.usbPaths = d.usb
            DSCamera.openFailure = d.failure
            var page = load("BasicCameraSettings", { freqVisible: true })
            var text = findByName(page, "noPictureText")
            var preview = findByName(page, "cameraOutput")
            if (d.says === "") {
                verify(!text.visible)
                return
            }
            tryCompare(text, "visible", true)
            verify(text.text.indexOf("No picture: the camera's video device " + d.says) === 0, text.text)
            // Inside the preview.
            var at = text.mapToItem(preview, 0, 0)
            verify(at.x >= 0 && at.y >= 0 && at.x + text.width <= preview.width && at.y + text.height <= preview.height)
            var mirror = findByName(page, "check_setMirrorState")
            dev.emitQueued("sigGetMirrorState", [0])
            wait(20)
            verify(mirror.enabled)
            mouseClick(mirror)
            compare(dev.lastArgs("setMirrorState"), [1])
            findByName(page, "box_setPowerLineReq").activated(1)
            compare(dev.lastArgs("setPowerLineReq"), [2])
        }

        // The camera freed later: the next showing finds it and the words go.
        function test_no_picture_clears_when_opened() {
            DSCamera.openFailure = 2
            var page = load("BasicCameraSettings")
            var text = findByName(page, "noPictureText")
            tryCompare(text, "visible", true)
            DSCamera.openFailure = 0
            tryCompare(text, "visible", false)
        }

        // The FOV row of the framing cameras carries a tip picture whose
        // tool tip shows while hovered, also while FOV cannot be chosen.
        function test_fov_tip_on_hover() {
            var page = load("FovFramingCameraSettings", { sightAngleVisible: 15 })
            var tip = findByName(page, "tip_setSightAngle")
            verify(tip.visible)
            compare(String(tip.source), "qrc:/image/btn_tips.png")
            compare(tip.text, "Only effective in panorama mode")
            verify(!hasVisibleText(page, "Only effective in panorama mode"))
            var mode = findByName(page, "camModeBox")
            mode.currentIndex = 1
            verify(!findByName(page, "box_setSightAngle").enabled)
            mouseMove(tip, tip.width / 2, tip.height / 2)
            tryVerify(function () { var t = tip.children[1].item; return t !== null && t.visible && t.text === tip.text })
            mouseMove(page, 1, 1)
            tryVerify(function () { return !tip.children[1].item.visible && !tip.children[1].item.opened })
        }
        function hasVisibleText(item, text) {
            if (item.text === text && item.visible && item.toString().indexOf("QQuickText") === 0)
                return true
            for (var i = 0; i < item.children.length; ++i)
                if (hasVisibleText(item.children[i], text))
                    return true
            return false
        }

        function rowShown(page, setter) {
            var box = findChild(page, "check_" + setter)
            return box !== null && box.visible
        }

        // A row that appears with a reply must not wipe what the other
        // boxes already show.
        function test_reply_row_keeps_other_boxes() {
            var page = load("HighFrameRateCameraSettings", { frameRateEnable: true })
            dev.emitQueued("sigGetMirrorState", [1])
            tryCompare(findByName(page, "check_setMirrorState"), "checked", true)
            verify(!rowShown(page, "setFrameRateSwitch"))
            dev.emitQueued("sigGetFrameRateSwitch", [1])
            tryVerify(function () { return rowShown(page, "setFrameRateSwitch") })
            verify(findByName(page, "check_setMirrorState").checked)
            verify(findByName(page, "check_setFrameRateSwitch").checked)
        }

        function test_qg87r_flip_missing_hides_row() {
            var page = load("SplitTrackingCameraSettings")
            verify(rowShown(page, "setFlipState"))
            dev.emitQueued("sigGetFlipState", [-1])
            tryVerify(function () { return !rowShown(page, "setFlipState") })
            dev.emitQueued("sigGetFlipState", [0])
            tryVerify(function () { return rowShown(page, "setFlipState") })
        }

        function test_qg87r_modes_show_their_rows_data() {
            return [
                { tag: "Split", index: 3, video: 1, track: 2, split: true, delay: false },
                { tag: "Speaker Tracking", index: 1, video: 1, track: 1, split: false, delay: true },
                { tag: "Panorama", index: 0, video: 0, track: 5, split: false, delay: false }
            ]
        }
        function test_qg87r_modes_show_their_rows(d) {
            var page = load("SplitTrackingCameraSettings")
            var split = findByName(page, "splitRow")
            var delay = findByName(page, "delayRow")
            verify(!split.visible && !delay.visible)
            dev.clearCalls()
            var box = findByName(page, "camModeBox")
            box.currentIndex = d.index
            box.activated(d.index)
            compare(dev.calls.map(function (c) { return c.name }), ["setVideoMode", "setVideoTrackMode"])
            compare(dev.lastArgs("setVideoMode"), [d.video])
            compare(dev.lastArgs("setVideoTrackMode"), [d.track])
            compare(split.visible, d.split)
            compare(delay.visible, d.delay)
        }

        function test_qg87r_split_and_delay_boxes() {
            var page = load("SplitTrackingCameraSettings")
            dev.emitQueued("sigGetSplitScreenNumber", [4])
            dev.emitQueued("sigGetSpeakerTrackDelay", [3])
            tryCompare(findByName(page, "box_setSplitScreenNumber"), "currentIndex", 2)
            tryCompare(findByName(page, "box_setSpeakerTrackDelay"), "currentIndex", 1)
            findByName(page, "box_setSpeakerTrackDelay").activated(2)
            compare(dev.lastArgs("setSpeakerTrackDelay"), [5])
            findByName(page, "box_setSplitScreenNumber").activated(4)
            compare(dev.lastArgs("setSplitScreenNumber"), [6])
        }

        function test_qg37_reply_rows() {
            var page = load("PresentationCameraSettings", { humanDetectionBlindEnable: true, comboKeyEnable: true })
            verify(dev.callCount("getWatermark") === 1 && dev.callCount("getPiPMode") === 1)
            verify(dev.callCount("getComboKey") === 1 && dev.callCount("getHumanDetectionBlind") === 1)
            compare(dev.callCount("getConfigJson"), 0)       // no network panel
            compare(dev.callCount("getSplitScreenNumber"), 0)
            for (var s of ["setWatermark", "setPiPMode", "setComboKey", "setHumanDetectionBlind"])
                verify(!rowShown(page, s), s)
            dev.emitQueued("sigGetWatermark", [1])
            dev.emitQueued("sigGetPiPMode", [-1])
            dev.emitQueued("sigGetHumanDetectionBlind", [0])
            dev.emitQueued("sigGetComboKey", [1])
            tryVerify(function () { return rowShown(page, "setWatermark") })
            verify(findByName(page, "check_setWatermark").checked)
            verify(!rowShown(page, "setPiPMode"))
            verify(rowShown(page, "setHumanDetectionBlind"))
            verify(rowShown(page, "setComboKey"))
            mouseClick(findByName(page, "check_setHumanDetectionBlind"))
            compare(dev.lastArgs("setHumanDetectionBlind"), [1])
            // A fresh showing starts the reply rows over; the combo key stays.
            page.visible = false
            page.visible = true
            verify(!rowShown(page, "setWatermark"))
            verify(!rowShown(page, "setHumanDetectionBlind"))
            verify(rowShown(page, "setComboKey"))
        }

        function test_qg37_split_in_discussion_mode() {
            var page = load("PresentationCameraSettings", { splitScreenEnable: true, presentationModeEnable: false })
            verify(dev.callCount("getSplitScreenNumber") === 1)
            var box = findByName(page, "camModeBox")
            compare(box.count, 2)
            dev.emitQueued("sigGetVideoMode", [1])
            dev.emitQueued("sigGetVideoTrackMode", [2])
            tryCompare(box, "currentIndex", 1)
            verify(findByName(page, "splitRow").visible)
            findByName(page, "box_setSplitScreenNumber").activated(1)
            compare(dev.lastArgs("setSplitScreenNumber"), [8])
        }

        // QG37 and ZQ64 with a network panel: single operations until the
        // camera answers for its configuration JSON, then the JSON page;
        // ZQ64 then hides "Cam Mode".
        function test_network_panel_switches_on_config_reply_data() {
            return [ { tag: "QG37", page: "PresentationCameraSettings", modeHidden: false }, { tag: "ZQ64", page: "FovFramingCameraSettings", modeHidden: true } ]
        }
        function test_network_panel_switches_on_config_reply(d) {
            var page = load(d.page, { networkEnable: true })
            compare(dev.lastArgs("getConfigJson"), [2])
            verify(dev.callCount("getGateway") === 1)      // single operations first
            var panel = findByName(page, "cameraNetwork")
            verify(panel.visible)
            verify(!panel.jsonShown)
            verify(findByName(page, "camModeBox").visible)
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ network: { dhcp: 1, eth0: { ipAddr: "10.0.0.5",
                                                                  netMask: "255.0.0.0", gateWay: "10.0.0.1" } } }), 2])
            tryCompare(panel, "jsonShown", true)
            compare(panel.json.panel.ipText, "10.0.0.5")
            compare(findByName(page, "camModeBox").visible, !d.modeHidden)
            // A fresh showing starts with the single operations again.
            page.visible = false
            page.visible = true
            verify(!panel.jsonShown)
        }

        function test_zqt88_flips_inverted_and_zoom() {
            var page = load("ZoomCameraSettings")
            var box = findByName(page, "check_setMirrorState")
            dev.emitQueued("sigGetMirrorState", [0])
            tryCompare(box, "checked", true)
            mouseClick(box)
            compare(dev.lastArgs("setMirrorState"), [1])
            mouseClick(box)
            compare(dev.lastArgs("setMirrorState"), [0])
            dev.emitQueued("sigGetAutoFocusState", [1])
            tryCompare(findByName(page, "check_setAutoFocusState"), "checked", true)
            // Zoom range from the camera once it opened.
            var zoom = findByName(page, "zoomSlider")
            compare(zoom.from, 100)
            compare(zoom.to, 400)
            compare(zoom.value, 100)
            zoom.value = 250
            zoom.moved()
            compare(DSCamera.zoom, 250)
        }
    
        // A drag writes the zoom once, after the slider was let go.
        function test_zqt88_zoom_written_after_drag() {
            var page = load("ZoomCameraSettings")
            var zoom = findByName(page, "zoomSlider")
            var handle = findChild(zoom, "slider")
            verify(handle !== null)
            mousePress(handle, 5, handle.height / 2)
            mouseMove(handle, handle.width / 2, handle.height / 2)
            tryVerify(function () { return zoom.value > 100 }, 2000)   // the slider's report came while held
            compare(DSCamera.zoom, 100)
            mouseRelease(handle, handle.width / 2, handle.height / 2)
            tryVerify(function () { return DSCamera.zoom === zoom.value }, 2000)
            verify(DSCamera.zoom > 100)
        }

        // Each camera model reaches its pages from the device list, with
        // its flags, and the pages load.
        function test_models_reach_their_pages_data() {
            return [
                { tag: "QG87R", model: "QG87R", device: "SplitTrackingCameraSettings", image: "WhiteBalancePicture", flags: {}, imageFlags: { hdrEnable: false } },
                { tag: "QG37", model: "QG37", device: "PresentationCameraSettings", image: "StandardPicture", flags: { humanDetectionBlindEnable: true, networkEnable: false },
                  imageFlags: { hdrEnable: false } },
                { tag: "QG17", model: "QG17", device: "PresentationCameraSettings", image: "StandardPicture", flags: { networkEnable: true, comboKeyEnable: true },
                  imageFlags: {} },
                { tag: "UJ13P", model: "UJ13P", device: "PresentationCameraSettings", image: "StandardPicture",
                  flags: { presentationModeEnable: false, splitScreenEnable: true }, imageFlags: { tipsEnable: false } },
                { tag: "ZQT88", model: "ZQT88", device: "ZoomCameraSettings", image: "WhiteBalancePicture", flags: { flipEnable: true, focusEnable: true },
                  imageFlags: { imageStyleEnable: false, hdrEnable: true } },
                { tag: "ZQT91", model: "ZQT91", device: "ZoomCameraSettings", image: "WhiteBalancePicture", flags: {}, imageFlags: { imageStyleEnable: false } },
                { tag: "ZQ943", model: "ZQ943", device: "PtzJsonNetworkCameraSettings", image: "WhiteBalancePicture", flags: {},
                  imageFlags: { imageStyleEnable: true, hdrEnable: true } },
                { tag: "ZQ37X", model: "ZQ37X", device: "PtzJsonNetworkCameraSettings", image: "WhiteBalancePicture", flags: {}, imageFlags: { imageStyleEnable: false } },
                { tag: "ZQT67PRO", model: "ZQT67PRO", device: "RecordingCameraSettings", image: "RecordingCameraPicture", flags: {}, imageFlags: {} },
                { tag: "ZQT88PRO", model: "ZQT88PRO", device: "RecordingCameraSettings", image: "RecordingCameraPicture", flags: {}, imageFlags: {} },
                { tag: "ZQT87", model: "ZQT87", device: "RecordingCameraSettings", image: "RecordingCameraPicture", flags: {}, imageFlags: {} },
                { tag: "ZQ367D", model: "ZQ367D", device: "AiPtzCameraSettings", image: "AiPtzCameraPicture", flags: { audioEnable: false }, imageFlags: {} },
                { tag: "ZQ397D", model: "ZQ397D", device: "AiPtzCameraSettings", image: "AiPtzCameraPicture", flags: { audioEnable: true }, imageFlags: {} },
                { tag: "PTZ", model: "PTZ", device: "AiPtzCameraSettings", image: "AiPtzCameraPicture", flags: { audioEnable: true }, imageFlags: {} }
            ]
        }
        function test_models_reach_their_pages(d) {
            TestHarness.startLogCapture()
            var pairs = [[deviceDispatch, d.device, d.flags], [imageDispatch, d.image, d.imageFlags]]
            for (var i = 0; i < pairs.length; ++i) {
                var disp = pairs[i][0]
                disp.deviceModel = d.model
                disp.active = true
                compare(disp.pageName, pairs[i][1])
                tryCompare(disp, "status", Loader.Ready)
                for (var k in pairs[i][2])
                    compare(disp.item[k], pairs[i][2][k], k)
                verify(disp.item.device === dev)
                disp.active = false
            }
            // No script error on the way (they do not stop a page loading).
            var log = TestHarness.capturedLog()
            for (var j = 0; j < log.length; ++j)
                verify(!/(TypeError|ReferenceError|SyntaxError|Cannot assign|Unable to assign)/.test(log[j]), log[j])
        }
    }
}
