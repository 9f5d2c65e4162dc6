import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/shell"

// A page talks to the device it was opened for, whatever the device list
// does under it: a device put before it, or one before it taken away, moves
// it to another row, and the selection index may lag behind (or name the
// other device); its writes still reach its own device.
Item {
    id: root
    width: 1100
    height: 800

    DeviceSetting { id: deviceDispatch; anchors.fill: parent; active: false }
    ImageSetting { id: imageDispatch; anchors.fill: parent; active: false }

    TestCase {
        name: "pagedevice"
        when: windowShown

        function init() {
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            DSCamera.reset()
            DSCamera.cameras = ["/dev/video0"]
            Global.leftShowIndex = -1
        }
        function cleanup() {
            deviceDispatch.active = false
            imageDispatch.active = false
            deviceDispatch.device = null
            imageDispatch.device = null
            Global.leftShowIndex = -1
        }

        function camera(sn, model) {
            return { productName: model, serialNumber: sn, state: 1, config: { model: model, settingsEnable: 7 } }
        }
        function open(dispatch, dev, model) {
            dispatch.device = dev
            dispatch.deviceModel = model
            dispatch.active = true
            tryCompare(dispatch, "status", Loader.Ready)
            TestHarness.flush()
            return dispatch.item
        }
        // The page hidden and shown again, as when the user looks elsewhere
        // and back: what a page reads on showing comes from its own device.
        function reshow(page) {
            page.visible = false
            page.visible = true
            TestHarness.flush()
        }
        function writes(dev) {
            return dev.calls.filter(function (c) { return c.name === "setConfigJson" }).length
        }

        function test_writes_reach_the_page_device_data() {
            return [
                // Camera choices written through the configuration JSON.
                { tag: "ZQ367D camera number", dispatch: "device", model: "ZQ367D",
                  act: function (page, n) { findChild(page, "cameraSelection").choose(n + 1) } },
                { tag: "ZQ367D function row", dispatch: "device", model: "ZQ367D",
                  act: function (page, n) { findChild(page, "functionSetting").write(0, n === 1) } },
                { tag: "ZQT67PRO image style", dispatch: "image", model: "ZQT67PRO",
                  act: function (page, n) { findChild(page, "imageStyle").choose(n + 1) } },
                { tag: "JQ47 voice prompt", dispatch: "device", model: "JQ47",
                  act: function (page, n) { page.writeKey("voice_open", n) } }
            ]
        }
        function test_writes_reach_the_page_device(d) {
            var dispatch = d.dispatch === "image" ? imageDispatch : deviceDispatch
            var a = TestHarness.addDevice(camera("SN-A", d.model))
            Global.leftShowIndex = 0
            var page = open(dispatch, a, d.model)
            verify(page.device === a)

            // Another device of the same model put before it: row 0 is now
            // that one, and the selection index still says 0.
            var b = TestHarness.insertDevice(0, camera("SN-B", d.model))
            verify(VyrnosApp.deviceManager.getDevice(0) === b)
            verify(VyrnosApp.deviceManager.getDevice(1) === a)
            reshow(page)
            var before = writes(a)
            d.act(page, 1)
            compare(writes(a) - before, 1, "the write reaches the page's device")
            compare(writes(b), 0, "nothing reaches the device that took its row")
            verify(dispatch.item === page)

            // The device before it taken away: it moves back to row 0, and
            // an index kept from before (1) names no device at all.
            TestHarness.setDeviceState(b, 0)
            VyrnosApp.remOfflineDevices()
            verify(VyrnosApp.deviceManager.getDevice(0) === a)
            Global.leftShowIndex = 1
            reshow(page)
            before = writes(a)
            d.act(page, 2)
            compare(writes(a) - before, 1, "after a removal too")
            verify(page.device === a)
        }

        // Another device handed to the dispatcher makes a new page for it.
        function test_another_device_makes_a_new_page() {
            var a = TestHarness.addDevice(camera("SN-A", "JQ47"))
            var b = TestHarness.addDevice(camera("SN-B", "JQ47"))
            var page = open(deviceDispatch, a, "JQ47")
            deviceDispatch.device = b
            tryCompare(deviceDispatch, "status", Loader.Ready)
            verify(deviceDispatch.item !== page)
            verify(deviceDispatch.item.device === b)
            deviceDispatch.item.writeKey("voice_open", 0)
            compare(writes(b), 1)
            compare(writes(a), 0)
        }
    }
}
