import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0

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

        function init() {
            loader.source = ""
            TestHarness.clearDevices()
            clearWrites()
            DSCamera.reset()
            DSCamera.cameras = ["/dev/video0"]
            TestHarness.facade.usbPaths = { "PTZ0001": ["/dev/video0"] }
            dev = TestHarness.addDevice({ productName: "PTZ", serialNumber: "PTZ0001", config: { model: "ZQ978", settingsEnable: 7 } })
            Global.leftShowIndex = 0
        }
        function cleanup() {
            loader.source = ""
        }
        function load(name, flags) {
            var props = { device: dev }
            for (var k in flags)
                props[k] = flags[k]
            loader.setSource(name.indexOf("/") >= 0 ? "qrc:/qml/" + name + ".qml" : "qrc:/qml/camera/settings/" + name + ".qml",
                             props)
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
        // Scrolls the page to a control, as the user does, and presses it.
        function press(item) {
            var f = findChild(loader.item, "cameraPageScroller")
            var y = item.mapToItem(f.contentItem, 0, 0).y
            f.contentY = Math.max(0, Math.min(y - 40, f.contentHeight - f.height))
            var p = item.mapToItem(root, item.width / 2, item.height / 2)
            verify(p.y > 0 && p.y < root.height, "control in view at " + p.y)
            mouseClick(item)
        }
        function setNames() {
            return dev.calls.map(function (c) { return c.name }).filter(function (n) { return n.indexOf("set") === 0 })
        }

        function test_requests_after_camera_opened() {
            load("PtzCameraSettings")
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
            load("PtzCameraSettings")
            dev.clearCalls()
            verify(!network().save())
            compare(setNames(), [])
            verify(network().noticeFailed)
            verify(network().notice !== "Save successful")
        }

        function test_save_after_report() {
            load("PtzCameraSettings")
            report(true)
            compare(network().tabs[0], "Visca Over IP Port")
            compare(findChild(network(), "tabBox").currentIndex, 1)   // still on the addresses
            compare(findChild(network(), "macText").text, "0:1a:2b:3c:4d:5e")
            verify(!network().panel.dhcp)
            dev.clearCalls()
            verify(network().save())
            compare(setNames(), ["setViscaUdpPort", "setDHCPState", "setIPAddress", "setNetmask", "setGateway"])
            compare(dev.lastArgs("setViscaUdpPort"), [52381])
            compare(dev.lastArgs("setDHCPState"), [0, 0])
            compare(dev.lastArgs("setIPAddress"), [0, 0x1401a8c0])
            // Success only once the device reported the values back.
            verify(network().notice !== "Save successful")
            dev.emitQueued("sigGetViscaUdpPort", [52381])
            dev.emitQueued("sigGetDHCPState", [0, 0])
            dev.emitQueued("sigGetIPAddress", [0, 0x1401a8c0])
            dev.emitQueued("sigGetNetMask", [0, 0x00ffffff])
            dev.emitQueued("sigGetGateway", [0, 0x0101a8c0])
            tryCompare(network(), "notice", "Save successful")
        }

        // "Save" (pressed) writes the values and asks for them back; the
        // page says "Save successful" only when the device reported each as
        // written, names the values it kept otherwise, and says in words
        // which it never answered for.
        function test_save_waits_for_the_device_data() {
            var gw = 0xfe01a8c0                                   // 192.168.1.254
            return [
                { tag: "all taken", dhcp: false,
                  replies: { port: 52381, dhcp: 0, ip: 0x1401a8c0, mask: 0x00ffffff, gw: gw },
                  notice: "Save successful", failed: false, gwText: "192.168.1.254" },
                { tag: "gateway kept", dhcp: false,
                  replies: { port: 52381, dhcp: 0, ip: 0x1401a8c0, mask: 0x00ffffff, gw: 0x0101a8c0 },
                  notice: "Save failed: the device kept its own Gateway", failed: true, gwText: "192.168.1.254" },
                { tag: "port and DHCP kept", dhcp: false,
                  replies: { port: 1259, dhcp: 1, ip: 0x1401a8c0, mask: 0x00ffffff, gw: gw },
                  notice: "Save failed: the device kept its own Port, DHCP", failed: true, gwText: "192.168.1.254" },
                { tag: "netmask unanswered", dhcp: false,
                  replies: { port: 52381, dhcp: 0, ip: 0x1401a8c0, gw: gw },
                  notice: "Save failed: the device did not answer for Netmask", failed: true, gwText: "192.168.1.254" },
                { tag: "nothing answered", dhcp: false, replies: {},
                  notice: "Save failed: the device did not answer for Port, DHCP, IP ADDR, Netmask, Gateway", failed: true,
                  gwText: "192.168.1.254" },
                { tag: "DHCP picks its own addresses", dhcp: true,
                  replies: { port: 52381, dhcp: 1, ip: 0x3201a8c0, mask: 0x00ffffff, gw: 0x0101a8c0 },
                  notice: "Save successful", failed: false, gwText: "192.168.1.1" }
            ]
        }
        function test_save_waits_for_the_device(d) {
            load("PtzCameraSettings")
            report(true)
            var n = network()
            n.answerTimeout = 400
            if (d.dhcp)
                press(findChild(n, "dhcpRadio"))
            else
                n.panel.gatewayInput.fromText("192.168.1.254")
            clearWrites()
            var save = findChild(n, "saveButton")
            press(save)
            compare(writesOf("setViscaUdpPort").length, 1)
            compare(lastWriteArgs("setDHCPState"), [0, d.dhcp ? 1 : 0])
            if (!d.dhcp)
                compare(lastWriteArgs("setGateway"), [0, 0xfe01a8c0])
            // Asked back after the writes.
            var names = dev.calls.slice(writeMark).map(function (c) { return c.name })
            verify(names.lastIndexOf("getGateway") > names.indexOf("setGateway"), names)
            compare(n.notice, "Saving...")
            verify(!save.enabled)
            var r = d.replies
            if (r.port !== undefined) dev.emitQueued("sigGetViscaUdpPort", [r.port])
            if (r.dhcp !== undefined) dev.emitQueued("sigGetDHCPState", [0, r.dhcp])
            if (r.ip !== undefined) dev.emitQueued("sigGetIPAddress", [0, r.ip])
            if (r.mask !== undefined) dev.emitQueued("sigGetNetMask", [0, r.mask])
            if (r.gw !== undefined) dev.emitQueued("sigGetGateway", [0, r.gw])
            tryCompare(n, "notice", d.notice, 3000)
            compare(n.noticeFailed, d.failed)
            compare(findChild(n, "notice").text, d.notice)
            tryCompare(save, "enabled", true)
            // A value the device kept does not wipe out what the user typed.
            compare(n.panel.gatewayText, d.gwText)
        }

        function test_no_visca_port_tabs() {
            load("PtzCameraSettings")
            report(false)
            compare(network().tabs[0], "Mac")
            dev.clearCalls()
            verify(network().save())
            compare(setNames(), ["setDHCPState", "setIPAddress", "setNetmask", "setGateway"])
        }

        function test_invalid_address_refused() {
            load("PtzCameraSettings")
            report(true)
            network().panel.gatewayInput.clear()
            dev.clearCalls()
            verify(!network().save())
            compare(setNames(), [])
            verify(network().noticeFailed)
        }

        function test_port_out_of_range_refused() {
            load("PtzCameraSettings")
            report(true)
            network().portField.text = "80"
            dev.clearCalls()
            verify(!network().save())
            compare(setNames(), [])
        }

        function test_failed_write_is_shown_as_failure() {
            load("PtzKeptModeCameraSettings")
            report(true)
            dev.scriptResult("setIPAddress", -1)
            verify(!network().save())
            compare(network().notice, "Save failed: IP ADDR could not be sent")
            verify(network().noticeFailed)
        }
    
        // --- configuration-JSON network pages ------------------------------

        function fullConfig() {
            return {
                protocol: {
                    visca: { udpPort: 52381, minPort: 1024, maxPort: 60000 },
                    rtsp: { streamAddr: "rtsp://192.168.1.20/live", username: "admin", password: "Secret123", enableAuth: 1 }
                },
                network: {
                    dhcp: 0,
                    eth0: { ipAddr: "192.168.1.20", netMask: "255.255.255.0", gateWay: "192.168.1.1" },
                    remoteDev: { JTK477: { ech0: { ipAddr: "192.168.1.30", port: 9000 } } }
                }
            }
        }
        function without(config, path) {
            var keys = path.split(".")
            var cur = config
            for (var i = 0; i < keys.length - 1; ++i)
                cur = cur[keys[i]]
            delete cur[keys[keys.length - 1]]
            return config
        }
        // The ZQ943 device page with its JSON page shown, filled from `config`.
        function zq943WithReply(config) {
            dev.script("getConfigJson", "sigGetConfigJson", [JSON.stringify(config), 2])
            var page = load("PtzJsonNetworkCameraSettings")
            var panel = findChild(page, "cameraNetwork")
            tryCompare(panel, "jsonShown", true)
            return panel.json
        }
        function lastWrite() {
            var a = lastWriteArgs("setConfigJson")
            compare(a[1], 2)        // the page's device, its main unit
            return a[0]
        }
        // The item, once the rows around it are laid out: a reply changes
        // which rows show, and they move only at the next polish, so a
        // click before it would land on the old place.
        function laidOut(item) {
            for (var p = item; p; p = p.parent)
                waitForItemPolished(p)
            return item
        }
        function tabIndex(json, key) {
            return json.tabKeys.indexOf(key)
        }
        function showTab(json, key) {
            var i = tabIndex(json, key)
            verify(i >= 0, key)
            findChild(json, "tabBox").currentIndex = i
            compare(json.currentTab, key)
        }

        function test_zq943_requests_after_camera_opened() {
            load("PtzJsonNetworkCameraSettings")
            var names = dev.calls.map(function (c) { return c.name })
            var i = names.indexOf("getStartupPosition")
            verify(i >= 0)
            compare(names.slice(i, i + 9), ["getStartupPosition", "getOsdMirrorState", "getPrivacyEnable", "getFlipState",
                                            "getMirrorState", "getVideoMode", "getVideoTrackMode", "getConfigJson", "getGateway"])
            compare(dev.lastArgs("getConfigJson"), [2])
            verify(findChild(loader.item, "check_setStartupPosition").visible === false)
            verify(!findChild(loader.item, "cameraNetwork").jsonShown)
        }

        function test_zq943_tabs_data() {
            return [
                { tag: "with remote device", drop: "", tabs: ["Visca Over IP Port", "Network", "Rtsp", "Remote Device IP"] },
                { tag: "without remote device", drop: "network.remoteDev", tabs: ["Visca Over IP Port", "Network", "Rtsp"] }
            ]
        }
        function test_zq943_tabs(d) {
            var c = fullConfig()
            if (d.drop !== "")
                without(c, d.drop)
            var json = zq943WithReply(c)
            compare(json.tabs, d.tabs)
            compare(json.currentTab, "network")         // the addresses first
            compare(json.streamAddr, "rtsp://192.168.1.20/live")
            compare(json.username, "admin")
            compare(json.panel.ipText, "192.168.1.20")
            verify(!json.panel.dhcp)
            compare(json.viscaRangeDesc, "1024-60000")
            showTab(json, "rtsp")
            verify(json.authSwitch.checked)
        }

        // Replies that reach the page while it is hidden leave the single
        // operations shown.
        function test_reply_while_hidden_ignored() {
            var page = load("PtzJsonNetworkCameraSettings")
            page.visible = false
            dev.emitQueued("sigGetConfigJson", [JSON.stringify(fullConfig()), 2])
            wait(50)
            verify(!findChild(page, "cameraNetwork").jsonShown)
        }

        function test_json_save_writes_the_shown_tab_data() {
            return [
                { tag: "visca", tab: "visca", text: '{"protocol":{"visca":{"udpPort":52381}}}' },
                { tag: "network", tab: "network",
                  text: '{"network":{"dhcp":0,"eth0":{"ipAddr":"192.168.1.20","netMask":"255.255.255.0","gateWay":"192.168.1.1"}}}' },
                { tag: "rtsp", tab: "rtsp", text: '{"protocol":{"rtsp":{"username":"admin","password":"Secret123"}}}' },
                { tag: "remote", tab: "remote", text: '{"network":{"remoteDev":{"JTK477":{"ech0":{"ipAddr":"192.168.1.30"}}}}}' }
            ]
        }
        function test_json_save_writes_the_shown_tab(d) {
            var json = zq943WithReply(fullConfig())
            dev.script("setConfigJson", "sigSetConfigJson", [0, 2])
            showTab(json, d.tab)
            clearWrites()
            mouseClick(laidOut(findChild(json, "saveButton")))
            compare(writesOf("setConfigJson").length, 1)
            compare(lastWrite(), d.text)
            tryCompare(json, "notice", "Save successful")
            verify(!json.noticeFailed)
        }

        function test_enable_auth_writes_at_once() {
            var json = zq943WithReply(fullConfig())
            showTab(json, "rtsp")
            clearWrites()
            mouseClick(laidOut(json.authSwitch))
            compare(lastWrite(), '{"protocol":{"rtsp":{"enableAuth":0}}}')
        }

        // Invalid values never leave the page.
        function test_json_save_refuses_invalid_data() {
            return [
                { tag: "empty gateway", tab: "network", edit: function (j) { j.panel.gatewayInput.clear() } },
                { tag: "port below range", tab: "visca", edit: function (j) { j.portField.text = "80" } },
                { tag: "port above range", tab: "visca", edit: function (j) { j.portField.text = "61000" } },
                { tag: "password with a symbol", tab: "rtsp", edit: function (j) { j.passwordField.text = "pa ss!" } },
                { tag: "empty user name", tab: "rtsp", edit: function (j) { j.usernameField.text = "" } },
                { tag: "remote address incomplete", tab: "remote", edit: function (j) { j.remoteInput.clear() } }
            ]
        }
        function test_json_save_refuses_invalid(d) {
            var json = zq943WithReply(fullConfig())
            showTab(json, d.tab)
            d.edit(json)
            clearWrites()
            verify(!json.save())
            compare(writesOf("setConfigJson").length, 0)
            verify(json.noticeFailed)
            verify(json.notice !== "Save successful")
        }

        // A reply without DHCP state: saving would switch DHCP on.
        function test_json_network_needs_reported_dhcp() {
            var json = zq943WithReply(without(fullConfig(), "network.dhcp"))
            showTab(json, "network")
            clearWrites()
            verify(!json.save())
            compare(writesOf("setConfigJson").length, 0)
        }

        function test_json_save_before_reply_writes_nothing() {
            loader.setSource("qrc:/qml/camera/ZQ943NetworkSetting.qml", { device: dev })
            tryCompare(loader, "status", Loader.Ready)
            for (var k of ["visca", "network", "rtsp", "remote"])
                verify(!loader.item.saveTab(k), k)
            compare(writesOf("setConfigJson").length, 0)
        }

        function test_json_failed_save_shown_as_failure_data() {
            return [
                { tag: "device refuses", script: true, result: -1, notice: "Save failed" },
                { tag: "no answer", script: false, result: 0, notice: "Save failed: the device did not answer" }
            ]
        }
        function test_json_failed_save_shown_as_failure(d) {
            var json = zq943WithReply(fullConfig())
            json.answerTimeout = 100
            if (d.script)
                dev.script("setConfigJson", "sigSetConfigJson", [d.result, 2])
            showTab(json, "network")
            verify(json.save())
            verify(json.notice === "")
            tryCompare(json, "notice", d.notice)
            verify(json.noticeFailed)
        }

        // Each tab's notice beside Save tells what became of that tab's own
        // last save, and the one beside "Enable Auth" what became of the
        // switch's last write, whatever happened elsewhere: generated tours
        // that edit a tab, save it or toggle "Enable Auth", and a device
        // that answers yes, answers no, answers late (after the page said
        // it did not answer, before the next write) or never answers.
        // Whose a write is, is read from what it holds.
        function ownerOfWrite(text) {
            var o = JSON.parse(text)
            if (o.network && o.network.remoteDev) return "remote"
            if (o.network) return "network"
            if (o.protocol && o.protocol.visca) return "visca"
            if (o.protocol && o.protocol.rtsp && o.protocol.rtsp.enableAuth !== undefined) return "auth"
            if (o.protocol && o.protocol.rtsp) return "rtsp"
            return "?"
        }
        function test_each_tab_tells_its_own_writes_data() {
            return [5190, 5191, 5192, 5193].map(function (seed) { return { tag: "seed " + seed, seed: seed } })
        }
        function test_each_tab_tells_its_own_writes(d) {
            var json = zq943WithReply(fullConfig())
            var seed = d.seed
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var expected = {}             // tab or "auth" -> what its notice must say ("" before any write)
            var texts = { yes: "Save successful", no: "Save failed", never: "Save failed: the device did not answer",
                          late: "Save successful" }
            var keys = json.tabKeys.slice()
            for (var step = 0; step < 14; ++step) {
                var tab = keys[rand(keys.length)]
                showTab(json, tab)
                // The user types on the tab (a write of another tab never sends it).
                if (tab === "network") {
                    json.panel.ipInput.fromText("10.0." + rand(256) + "." + (1 + rand(254)))
                    json.panel.ipInput.edited = true
                } else if (tab === "visca") {
                    json.portField.text = String(1024 + rand(60000 - 1024))
                } else if (tab === "remote") {
                    json.remoteInput.fromText("10.9." + rand(256) + "." + (1 + rand(254)))
                    json.remoteInput.edited = true
                } else {
                    json.usernameField.text = "user" + rand(1000)
                }
                // Sometimes typing is all: the user goes elsewhere.
                if (rand(4) === 0)
                    continue
                var outcome = ["yes", "no", "late", "never"][rand(4)]
                json.answerTimeout = outcome === "late" || outcome === "never" ? 150 : 60000
                clearWrites()
                var toggled = tab === "rtsp" && rand(2) === 0
                if (toggled)
                    mouseClick(laidOut(json.authSwitch))
                else
                    verify(json.save(), "step " + step)
                var sent = writesOf("setConfigJson")
                compare(sent.length, 1, "step " + step)
                var owner = ownerOfWrite(sent[0].args[0])
                compare(owner, toggled ? "auth" : tab, "step " + step)
                var msg = "step " + step + ": " + outcome + " to " + sent[0].args[0]
                var shown = toggled ? "authNotice" : "notice"
                if (outcome === "yes" || outcome === "no") {
                    dev.emitQueued("sigSetConfigJson", [outcome === "yes" ? 0 : 1, 2])
                } else {
                    tryCompare(json, shown, texts.never, 5000, msg)
                    if (outcome === "late")
                        dev.emitQueued("sigSetConfigJson", [0, 2])
                }
                expected[owner] = texts[outcome]
                tryCompare(json, shown, expected[owner], 5000, msg)
                compare(json[shown + "Failed"], outcome === "no" || outcome === "never", msg)
                // Every tab, looked at now, says what became of its own last save.
                keys.forEach(function (k) {
                    showTab(json, k)
                    compare(json.notice, expected[k] || "", msg + ", tab " + k)
                    compare(findChild(json, "notice").text, json.notice, msg + ", tab " + k)
                })
                compare(findChild(json, "authNotice").text, expected.auth || "", msg + ", Enable Auth")
            }
        }

        // A ZQ943: an address typed on Network, Enable Auth toggled on Rtsp
        // and answered; back on Network nothing says the address was saved.
        function test_auth_toggle_is_no_save_of_the_network_tab() {
            var json = zq943WithReply(fullConfig())
            dev.script("setConfigJson", "sigSetConfigJson", [0, 2])
            showTab(json, "network")
            json.panel.ipInput.fromText("10.0.0.77")
            json.panel.ipInput.edited = true
            showTab(json, "rtsp")
            clearWrites()
            mouseClick(laidOut(json.authSwitch))
            compare(lastWrite(), '{"protocol":{"rtsp":{"enableAuth":0}}}')
            tryCompare(json, "authNotice", "Save successful")
            compare(json.notice, "")
            showTab(json, "network")
            compare(json.notice, "")
            compare(json.panel.ipText, "10.0.0.77")
        }

        // NetworkSetting expects a remote device; without one its tab is
        // there but empty and refuses to save, and the rest still fills.
        function test_generic_page_without_remote_device() {
            loader.setSource("qrc:/qml/camera/NetworkSetting.qml", { device: dev })
            tryCompare(loader, "status", Loader.Ready)
            var json = loader.item
            verify(json.initUI(without(fullConfig(), "network.remoteDev"), 2))
            compare(json.tabs, ["Visca Over IP Port", "Network", "Rtsp", "Remote Device IP"])
            compare(json.panel.gatewayText, "192.168.1.1")
            compare(json.username, "admin")
            showTab(json, "remote")
            compare(json.remoteInput.text, "")
            verify(!json.saveTab("remote"))
            compare(writesOf("setConfigJson").length, 0)
        }

        function test_malformed_reply_leaves_page() {
            var json = zq943WithReply(fullConfig())
            verify(!json.initUI("{\"network\":", 2))
            verify(!json.initUI("[1,2]", 2))
            compare(json.panel.ipText, "192.168.1.20")
            compare(json.username, "admin")
        }

        function test_refresh_asks_the_device() {
            var json = zq943WithReply(fullConfig())
            clearWrites()
            mouseClick(laidOut(findChild(json, "refreshButton")))
            compare(lastWriteArgs("getConfigJson"), [2])
        }

        // The RTSP password reaches no log line: not on reading, not on
        // saving, not when a reply is malformed.
        function test_password_not_logged() {
            TestHarness.startLogCapture()
            var json = zq943WithReply(fullConfig())
            dev.script("setConfigJson", "sigSetConfigJson", [0, 2])
            showTab(json, "rtsp")
            json.passwordField.text = "Other456"
            verify(json.save())
            tryCompare(json, "notice", "Save successful")
            json.initUI('{"protocol":{"rtsp":{"password":"Secret123"', 2)
            var log = TestHarness.capturedLog()
            verify(log.length > 0)      // the malformed reply was reported
            for (var i = 0; i < log.length; ++i) {
                verify(log[i].indexOf("Secret123") < 0, log[i])
                verify(log[i].indexOf("Other456") < 0, log[i])
            }
        }
    }
}
