import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shared/ipaddress.js" as IP

// Every network page: what the user changed since the last read or save
// (Manual chosen, an address or a text typed) survives an answer of the
// device that another setting's re-read brings; a field the user left
// alone takes the answer; Save sends the user's values, and after it the
// answers fill every field again.
Item {
    id: root
    width: 1280
    height: 1000

    Loader { id: loader; anchors.fill: parent }

    TestCase {
        name: "networkrefill"
        when: windowShown
        property var dev: null

        function cleanup() {
            loader.source = ""
            TestHarness.flush()
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
        }
        function load(file, model, extra) {
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: model, serialNumber: "NET1", config: { model: model, settingsEnable: 7 } })
            Global.leftShowIndex = 0
            var props = { device: dev }
            for (var k in extra)
                props[k] = extra[k]
            loader.setSource("qrc:/qml/" + file, props)
            tryCompare(loader, "status", Loader.Ready)
            TestHarness.flush()
            return loader.item
        }
        function keyClicks(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }
        // Types a dotted address into an address entry, key by key.
        function typeAddress(input, text) {
            var parts = text.split(".")
            for (var i = 0; i < 4; ++i) {
                var f = input.fieldAt(i)
                f.forceActiveFocus()
                f.selectAll()
                keyClicks(parts[i])
            }
        }
        function typeText(input, text) {
            input.input.forceActiveFocus()
            input.input.selectAll()
            keyClicks(text)
        }
        function num(text) { return IP.toNumber(IP.parts(text)) }

        // An answer of the device: DHCP on, its old addresses, a new mask.
        readonly property var before: ({ dhcp: 1, ip: "10.0.0.5", mask: "255.255.255.0", gw: "10.0.0.1" })
        readonly property var after: ({ dhcp: 1, ip: "10.0.0.5", mask: "255.255.0.0", gw: "10.0.0.1" })

        // How each page is reached: `answer(page, values)` delivers an
        // answer as the page receives it, `panel(page)` the address panel,
        // `save(page)` presses Save and gives { dhcp, ip } as written.
        function jsonConfig(v) {
            return { network: { dhcp: v.dhcp, eth0: { ipAddr: v.ip, netMask: v.mask, gateWay: v.gw } },
                     protocol: { visca: { udpPort: 52381, minPort: 1024, maxPort: 65535 },
                                 rtsp: { streamAddr: "rtsp://x", username: "admin", password: "pw", enableAuth: 0 } } }
        }
        function jsonCase(file) {
            return {
                file: "camera/" + file + ".qml", model: "ZQ943",
                answer: function (page, v) { page.initUI(jsonConfig(v), 2) },
                panel: function (page) { return page.panel },
                save: function (page) {
                    dev.clearCalls()
                    verify(page.saveTab("network"))
                    var w = JSON.parse(dev.lastArgs("setConfigJson")[0])
                    return { dhcp: w.network.dhcp, ip: w.network.eth0.ipAddr }
                }
            }
        }
        function controlNet(v) {
            return JSON.stringify({ control_net: { dhcp_enable: v.dhcp, ip: v.ip, netmask: v.mask, gw: v.gw } })
        }
        function controlNetSave(panelButton) {
            return function (page) {
                dev.clearCalls()
                findChild(page, panelButton).clicked()
                var w = JSON.parse(dev.lastArgs("setConfigJson")[0])
                return { dhcp: w.control_net.dhcp_enable, ip: w.control_net.ip }
            }
        }
        function singleAnswer(v) {
            dev.emitQueued("sigGetDHCPState", [0, v.dhcp])
            dev.emitQueued("sigGetIPAddress", [0, num(v.ip)])
            dev.emitQueued("sigGetNetMask", [0, num(v.mask)])
            dev.emitQueued("sigGetGateway", [0, num(v.gw)])
            TestHarness.flush()
        }
        function cases() {
            return [
                jsonCase("ZQ943NetworkSetting"), jsonCase("NetworkSetting"), jsonCase("ZQT67PRONetworkSetting"),
                { file: "camera/ZQ978NetworkSetting.qml", model: "ZQ978",
                  start: function (page) { page.initUI(dev) },
                  answer: function (page, v) { singleAnswer(v) },
                  // The save reads every value back; the device took them.
                  saved: function (page) { singleAnswer({ dhcp: 0, ip: "192.168.7.20", mask: "255.255.0.0", gw: "10.0.0.1" }) },
                  panel: function (page) { return page.panel },
                  save: function (page) {
                      dev.clearCalls()
                      page.save()
                      return { dhcp: dev.lastArgs("setDHCPState")[1], ip: IP.toText(IP.fromNumber(dev.lastArgs("setIPAddress")[1])) }
                  } },
                { file: "audio/settings/CascadeProcessorSettings.qml", model: "JTK477",
                  answer: function (page, v) { dev.emitQueued("sigGetConfigJson", [controlNet(v), 2]); TestHarness.flush() },
                  panel: function (page) { return findChild(page, "network").panel },
                  save: controlNetSave("netSave") },
                { file: "audio/settings/ProcessorSettings.qml", model: "JTK97",
                  answer: function (page, v) { dev.emitQueued("sigGetConfigJson", [controlNet(v), 2]); TestHarness.flush() },
                  panel: function (page) { return findChild(page, "network").panel },
                  save: controlNetSave("netSave") },
                { file: "tea/TeaMainUnitPage.qml", model: "JTK477S", extra: { hybrid: true },
                  answer: function (page, v) { dev.emitQueued("sigGetConfigJson", [controlNet(v), 2]); TestHarness.flush() },
                  panel: function (page) { return findChild(page, "teaNetworkPanel") },
                  save: controlNetSave("teaNetworkSave") },
                { file: "hub/settings/RoomHubSettings.qml", model: "TUVIK",
                  answer: function (page, v) { singleAnswer(v) },
                  panel: null,
                  save: function (page) {
                      dev.clearCalls()
                      findChild(page, "networkSave").clicked()
                      return { dhcp: dev.lastArgs("setDHCPState")[1], ip: IP.toText(IP.fromNumber(dev.lastArgs("setIPAddress")[1])) }
                  } }
            ].map(function (c) { c.tag = c.file; return c })
        }

        function test_answers_refill_only_what_the_user_left_data() {
            return cases()
        }
        function test_answers_refill_only_what_the_user_left(c) {
            var page = load(c.file, c.model, c.extra)
            if (c.start)
                c.start(page)
            c.answer(page, before)
            // The room hub's page has its own radios and rows.
            var manual, ipInput, maskInput, dhcpOn, ipText, maskText
            if (c.panel) {
                var p = c.panel(page)
                verify(p !== null)
                tryCompare(p, "reported", true)
                manual = findChild(p, "manualRadio")
                ipInput = p.ipInput
                maskInput = p.maskInput
                dhcpOn = function () { return p.dhcp }
            } else {
                manual = findChild(page, "manualRadio")
                var rows = findChild(page, "addresses")
                ipInput = rows.field("ip")
                maskInput = rows.field("mask")
                dhcpOn = function () { return findChild(page, "dhcpRadio").checked }
            }
            compare(ipInput.text, "10.0.0.5")
            verify(dhcpOn())
            // The user chooses Manual and types an address.
            mouseClick(manual)
            verify(!dhcpOn())
            typeAddress(ipInput, "192.168.7.20")
            compare(ipInput.text, "192.168.7.20")
            // Another setting's write re-reads everything: its answer puts
            // DHCP and the old address back, and a new mask.
            c.answer(page, after)
            verify(!dhcpOn(), "Manual stays")
            compare(ipInput.text, "192.168.7.20", "the typed address stays")
            compare(maskInput.text, "255.255.0.0", "a field the user left takes the answer")
            // Save sends what the user chose and typed.
            var w = c.save(page)
            compare(Number(w.dhcp), 0)
            compare(w.ip, "192.168.7.20")
            if (c.saved)
                c.saved(page)
            // From then on the device's answers fill every field again.
            c.answer(page, after)
            verify(dhcpOn())
            compare(ipInput.text, "10.0.0.5")
        }

        // The JSON pages' other entries: a typed VISCA port and RTSP user
        // name stay through an answer until that tab is saved.
        function test_json_page_texts_survive_answers() {
            var page = load("camera/ZQ943NetworkSetting.qml", "ZQ943")
            page.initUI(jsonConfig(before), 2)
            page.buildTab("visca")
            page.buildTab("rtsp")
            tryVerify(function () { return page.portField !== null && page.usernameField !== null })
            compare(page.portField.text, "52381")
            typeText(page.portField, "6000")
            typeText(page.usernameField, "operator")
            var again = jsonConfig(after)
            again.protocol.rtsp.password = "newpw"
            page.initUI(again, 2)
            compare(page.portField.text, "6000")
            compare(page.usernameField.text, "operator")
            compare(page.passwordField.text, "newpw")
            dev.clearCalls()
            verify(page.saveTab("rtsp"))
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]).protocol.rtsp.username, "operator")
            page.initUI(jsonConfig(after), 2)
            compare(page.usernameField.text, "admin")
            compare(page.portField.text, "6000", "the VISCA tab was not saved")
            // Refresh asks for the device's own values: every field takes them.
            findChild(page, "refreshButton").clicked()
            page.initUI(jsonConfig(after), 2)
            compare(page.portField.text, "52381")
        }

        // The room hub's RTMP address: another write's re-read leaves it.
        function test_rtmp_address_survives_other_writes() {
            var page = load("hub/settings/WifiHubSettings.qml", "QW67")
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ live_stream: { url: "rtmp://old" } }), 2])
            TestHarness.flush()
            var field = findChild(page, "rtmpField")
            compare(field.text, "rtmp://old")
            typeText(field, "rtmp://new")
            dev.emitQueued("sigSetConfigJson", [0, 2])
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ live_stream: { url: "rtmp://old" } }), 2])
            TestHarness.flush()
            compare(field.text, "rtmp://new")
            dev.clearCalls()
            findChild(page, "rtmpSave").clicked()
            compare(JSON.parse(dev.lastArgs("setConfigJson")[0]).live_stream.url, "rtmp://new")
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ live_stream: { url: "rtmp://device" } }), 2])
            TestHarness.flush()
            compare(field.text, "rtmp://device")
        }
    }
}
