import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/shared/network.js" as Net
import "qrc:/qml/shared"

// The network helpers and the shared address panel.
Item {
    id: root
    width: 600
    height: 400

    NetworkAddressPanel { id: panel }
    SignalSpy { id: toggledSpy; target: panel; signalName: "dhcpToggled" }

    TestCase {
        name: "network"
        when: windowShown

        function init() {
            panel.clear()
            toggledSpy.clear()
        }

        function test_port_data() {
            return [
                { tag: "in range", v: "5678", min: 1024, max: 65535, n: 5678 },
                { tag: "low end", v: "1024", min: 1024, max: 65535, n: 1024 },
                { tag: "below", v: "1023", min: 1024, max: 65535, n: -1 },
                { tag: "above", v: "65536", min: 1024, max: 65535, n: -1 },
                { tag: "number", v: 52381, min: 1024, max: 65535, n: 52381 },
                { tag: "empty", v: "", min: 1024, max: 65535, n: -1 },
                { tag: "letters", v: "12a", min: 1024, max: 65535, n: -1 },
                { tag: "negative", v: "-5", min: 0, max: 65535, n: -1 },
                { tag: "no range given", v: "80", min: undefined, max: undefined, n: 80 },
                { tag: "device range", v: "2000", min: 3000, max: 4000, n: -1 }
            ]
        }
        function test_port(d) {
            compare(Net.portValue(d.v, d.min, d.max), d.n)
            compare(Net.isValidPort(d.v, d.min, d.max), d.n !== -1)
        }

        function test_mac_data() {
            return [
                // bytes lowest first: 00 1a 2b 3c 4d 5e
                { tag: "leading zero dropped", n: 0x5e4d3c2b1a00, text: "0:1a:2b:3c:4d:5e" },
                { tag: "above 32 bits", n: 0xffeeddccbbaa, text: "aa:bb:cc:dd:ee:ff" },
                { tag: "zero", n: 0, text: "0:0:0:0:0:0" },
                { tag: "negative", n: -1, text: "" }
            ]
        }
        function test_mac(d) {
            compare(Net.macText(d.n), d.text)
        }

        function test_paths() {
            var cfg = { network: { dhcp: 0, eth0: { ipAddr: "10.0.0.2" } } }
            compare(Net.valueAt(cfg, "network.eth0.ipAddr", ""), "10.0.0.2")
            compare(Net.valueAt(cfg, "network.dhcp", 1), 0)
            compare(Net.valueAt(cfg, "network.remoteDev.JTK477.ech0.ipAddr", "none"), "none")
            compare(Net.valueAt(null, "a", "x"), "x")
            compare(JSON.stringify(Net.nest({ "protocol.rtsp.username": "u", "protocol.rtsp.password": "p",
                                              "protocol.visca.udpPort": 1 })),
                    JSON.stringify({ protocol: { rtsp: { username: "u", password: "p" }, visca: { udpPort: 1 } } }))
        }

        function test_network_write_data() {
            return [
                { tag: "valid", a: [true, "10.0.0.2", "255.255.255.0", "10.0.0.1"],
                  json: '{"network":{"dhcp":1,"eth0":{"ipAddr":"10.0.0.2","netMask":"255.255.255.0","gateWay":"10.0.0.1"}}}' },
                { tag: "manual", a: [false, "10.0.0.2", "255.255.255.0", "10.0.0.1"],
                  json: '{"network":{"dhcp":0,"eth0":{"ipAddr":"10.0.0.2","netMask":"255.255.255.0","gateWay":"10.0.0.1"}}}' },
                { tag: "empty gateway", a: [false, "10.0.0.2", "255.255.255.0", ""], json: null },
                { tag: "bad mask", a: [false, "10.0.0.2", "255.255.256.0", "10.0.0.1"], json: null }
            ]
        }
        function test_network_write(d) {
            var w = Net.networkWrite(d.a[0], d.a[1], d.a[2], d.a[3])
            compare(w === null ? null : JSON.stringify(w), d.json)
        }

        function test_credentials_data() {
            return [
                { tag: "plain", t: "admin123", ok: true },
                { tag: "space", t: "ad min", ok: false },
                { tag: "symbol", t: "a;b", ok: false },
                { tag: "empty", t: "", ok: false }
            ]
        }
        function test_credentials(d) {
            compare(Net.isValidCredential(d.t), d.ok)
        }

        // Nothing may be saved before the device reported its settings.
        function test_panel_not_saveable_before_report() {
            verify(!panel.reported)
            verify(!panel.canSave)
            verify(panel.dhcp)
            panel.setTexts(false, "192.168.1.20", "255.255.255.0", "192.168.1.1")
            verify(panel.reported)
            verify(panel.canSave)
            verify(!panel.dhcp)
            compare(panel.ipText, "192.168.1.20")
            compare(panel.maskText, "255.255.255.0")
            compare(panel.gatewayText, "192.168.1.1")
            verify(panel.ipInput.editable)
        }

        function test_panel_invalid_report_leaves_field_empty() {
            panel.setTexts(true, "192.168.1.300", "255.255.255.0", undefined)
            compare(panel.ipText, "")
            compare(panel.gatewayText, "")
            verify(!panel.valid)
            verify(!panel.canSave)
            compare(panel.invalidField, panel.ipLabel)
            verify(!panel.ipInput.editable)
        }

        function test_panel_user_toggles() {
            panel.setTexts(true, "10.0.0.2", "255.0.0.0", "10.0.0.1")
            var manual = findChild(panel, "manualRadio")
            mouseClick(manual)
            compare(toggledSpy.count, 1)
            compare(toggledSpy.signalArguments[0][0], false)
            verify(!panel.dhcp)
            verify(panel.ipInput.editable)
            verify(!findChild(panel, "dhcpRadio").checked)
            mouseClick(findChild(panel, "dhcpRadio"))
            verify(panel.dhcp)
            verify(!panel.maskInput.editable)
            compare(toggledSpy.count, 2)
        }
    }
}
