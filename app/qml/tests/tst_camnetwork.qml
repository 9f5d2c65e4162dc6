import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import VyrnosTest 1.0
import DSCamera 1.0

// The network PTZ camera pages and their network panel of single operations.
Item {
    id: root
    width: 900
    height: 900

    Loader { id: loader; anchors.fill: parent }

    TestCase {
        name: "camnetwork"
        when: windowShown

        property var dev: null

        function init() {
            loader.source = ""
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            DSCamera_.reset()
            DSCamera_.cameras = ["/dev/video0"]
            TestHarness.facade.usbPaths = { "PTZ0001": ["/dev/video0"] }
            dev = TestHarness.addDevice({ productName: "PTZ", serialNumber: "PTZ0001", config: { model: "ZQ978", settingsEnable: 7 } })
            Global.leftShowIndex = 0
        }
        function cleanup() {
            loader.source = ""
        }
        function load(name) {
            loader.setSource("qrc:/qml/device_settings/" + name + ".qml", {})
            tryCompare(loader, "status", Loader.Ready)
            return loader.item
        }
        function network() {
            var n = findChild(loader.item, "networkSetting")
            verify(n !== null)
            return n
        }
        function report(withPort) {
            dev.emitQueued("sigGetIPAddress", [0, 0x1401a8c0])    // 192.168.1.20
            dev.emitQueued("sigGetNetMask", [0, 0x00ffffff])
            dev.emitQueued("sigGetGateway", [0, 0x0101a8c0])
            if (withPort)
                dev.emitQueued("sigGetViscaUdpPort", [52381])
            dev.emitQueued("sigGetMacAddress", [0, 0x5e4d3c2b1a00])
            dev.emitQueued("sigGetDHCPState", [0, 0])
            tryCompare(network().panel, "reported", true)
        }
        function setNames() {
            return dev.calls.map(function (c) { return c.name }).filter(function (n) { return n.indexOf("set") === 0 })
        }

        function test_requests_after_camera_opened() {
            load("ZQ978")
            var names = dev.calls.map(function (c) { return c.name })
            var i = names.indexOf("getGateway")
            verify(i >= 0)
            compare(names.slice(i, i + 7), ["getGateway", "getNetmask", "getIPAddress", "getViscaUdpPort", "getMacAddress",
                                            "getRtspStreamUrl", "getDHCPState"])
            verify(names.indexOf("getPrivacyEnable") >= 0)
        }

        // A save made before the device reported sends nothing, least of
        // all DHCP on with empty addresses.
        function test_save_before_report_writes_nothing() {
            load("ZQ978")
            dev.clearCalls()
            verify(!network().save())
            compare(setNames(), [])
            verify(network().noticeFailed)
            verify(network().notice !== "Save successful")
        }

        function test_save_after_report() {
            load("ZQ978")
            report(true)
            compare(network().tabs[0], "Visca Over IP Port")
            compare(findChild(network(), "macText").text, "0:1a:2b:3c:4d:5e")
            verify(!network().panel.dhcp)
            dev.clearCalls()
            verify(network().save())
            compare(setNames(), ["setViscaUdpPort", "setDHCPState", "setIPAddress", "setNetmask", "setGateway"])
            compare(dev.lastArgs("setViscaUdpPort"), [52381])
            compare(dev.lastArgs("setDHCPState"), [0, 0])
            compare(dev.lastArgs("setIPAddress"), [0, 0x1401a8c0])
            compare(network().notice, "Save successful")
        }

        function test_no_visca_port_tabs() {
            load("ZQ978")
            report(false)
            compare(network().tabs[0], "Mac")
            dev.clearCalls()
            verify(network().save())
            compare(setNames(), ["setDHCPState", "setIPAddress", "setNetmask", "setGateway"])
        }

        function test_invalid_address_refused() {
            load("ZQ978")
            report(true)
            network().panel.gatewayInput.clear()
            dev.clearCalls()
            verify(!network().save())
            compare(setNames(), [])
            verify(network().noticeFailed)
        }

        function test_port_out_of_range_refused() {
            load("ZQ978")
            report(true)
            network().portField.text = "80"
            dev.clearCalls()
            verify(!network().save())
            compare(setNames(), [])
        }

        function test_failed_write_is_shown_as_failure() {
            load("ZQ947")
            report(true)
            dev.scriptResult("setIPAddress", -1)
            verify(!network().save())
            compare(network().notice, "Save failed")
            verify(network().noticeFailed)
        }
    }
}
