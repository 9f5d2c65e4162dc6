import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import VyrnosTest 1.0
import DSCamera 1.0
import "qrc:/qml/js/camera.js" as Cam

// The camera device pages with a fake device and a fake camera controller.
Item {
    id: root
    width: 900
    height: 700

    Loader { id: loader; anchors.fill: parent }

    TestCase {
        name: "camerapages"
        when: windowShown

        property var dev: null

        function init() {
            loader.source = ""
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            DSCamera_.reset()
            DSCamera_.cameras = ["/dev/video0", "/dev/video2", "/dev/video4"]
            TestHarness.facade.usbPaths = { "CAM0001": ["/dev/video2", "/dev/video3"] }
            dev = TestHarness.addDevice({ productName: "Cam", serialNumber: "CAM0001", config: { model: "QG47", settingsEnable: 7 } })
            Global.leftShowIndex = 0
        }
        function cleanup() {
            loader.source = ""
        }
        function load(name, flags) {
            loader.setSource("qrc:/qml/device_settings/" + name + ".qml", flags || {})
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
                { tag: "QG87R", page: "QG87R", flags: {}, texts: ["Panorama Mode", "Speaker Tracking", "Auto Framing", "Split"] },
                { tag: "QG97", page: "QG97", flags: {}, texts: ["Panorama Mode", "Auto Framing"] },
                { tag: "QG97 speaker", page: "QG97", flags: { speakerTrackingEnable: true },
                  texts: ["Panorama Mode", "Auto Framing", "Speaker Tracking"] },
                { tag: "QG37", page: "QG37", flags: {}, texts: ["Panorama Mode", "Presentation Mode", "Discussion Mode"] },
                { tag: "QG37 no presentation", page: "QG37", flags: { presentationModeEnable: false },
                  texts: ["Panorama Mode", "Discussion Mode"] },
                { tag: "ZQ64 speaker", page: "ZQ64", flags: { speakerTrackingEnable: true },
                  texts: ["Panorama Mode", "Speaker Tracking", "Auto Framing"] },
                { tag: "ZQ978", page: "ZQ978", flags: {}, texts: ["Manual Mode", "Auto Framing"] }
            ]
        }
        function test_cam_modes(d) {
            compare(Cam.camModes(d.page, d.flags).map(function (e) { return e.text }), d.texts)
        }

        function test_cam_mode_index_data() {
            var e = Cam.camModes("QG37", {})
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
                { tag: "QG47", page: "QG47", first: "getMirrorState", last: "getAutoFocusState" },
                { tag: "QG97", page: "QG97", first: "getOsdMirrorState", last: "getFrameRateSwitch" },
                { tag: "ZQ67", page: "ZQ67", first: "getOsdMirrorState", last: "getUacState" },
                { tag: "ZQ64", page: "ZQ64", first: "getOsdMirrorState", last: "getSightAngle" }
            ]
        }
        function test_page_loads_and_requests(d) {
            var page = load(d.page)
            verify(page.devicePtr === dev)
            verify(dev.callCount(d.first) >= 1, d.first)
            verify(dev.callCount(d.last) >= 1, d.last)
            // The preview opens the camera that belongs to the device.
            compare(TestHarness.facade.lastArgs("getDeviceUsbPathBySN"), ["CAM0001"])
            compare(DSCamera_.deviceId, "/dev/video2")
            page.visible = false
            compare(DSCamera_.stopCount, 1)
        }

        function test_check_box_writes_and_ignores_missing_function() {
            var page = load("QG47")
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
            var page = load("QG47", { freqVisible: true })
            var box = findByName(page, "box_setPowerLineReq")
            dev.emitQueued("sigGetPowerLineFreq", [2])
            tryCompare(box, "currentIndex", 1)
            dev.emitQueued("sigGetPowerLineFreq", [7])
            tryCompare(box, "currentIndex", -1)
            box.activated(0)
            compare(dev.lastArgs("setPowerLineReq"), [1])
        }

        function test_cam_mode_box() {
            var page = load("QG97", { speakerTrackingEnable: true })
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
            DSCamera_.deviceId = "/dev/video0"
            load("ZQ67")
            compare(DSCamera_.deviceId, "/dev/video0")
        }
    }
}
