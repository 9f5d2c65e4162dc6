import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "../controls"
import "../shared"

// Network settings through the device's single network operations, one
// request per value. Nothing is saved until the device reported its
// address settings, and only valid addresses and ports are sent. The
// setters have no answer of their own: a save reads every value back and
// is successful only once the device reported each as written.
Column {
    id: root
    property var device: null
    property bool viscaEnabled: false
    property string viscaRangeDesc: "1024-65535"
    property string streamAddr: ""
    property string macText: ""
    property int addressesSeen: 0
    property bool dhcpSeen: false
    // The last save's outcome shown under the buttons ("" before any).
    property string notice: ""
    property bool noticeFailed: false
    // How long a save waits for the device to report the values back.
    property int answerTimeout: 5000
    // Values of the running save still to be reported back, by kind:
    // { label, expect (null: any value, as under DHCP) }.
    property var pending: ({})
    // Labels of the values the device reported otherwise than written.
    property var refused: []
    readonly property bool saving: Object.keys(pending).length > 0
    readonly property var tabs: viscaEnabled ? [qsTr("Visca Over IP Port"), qsTr("Network"), qsTr("Rtsp")]
                                             : [qsTr("Mac"), qsTr("Network"), qsTr("Rtsp")]
    readonly property alias panel: panel
    readonly property alias portField: port

    function initUI(dev) {
        device = dev
        setViscaEnabled(false)
        addressesSeen = 0
        dhcpSeen = false
        notice = ""
        stopWaiting()
        // A read of everything: what the user typed gives way to the device.
        panel.clear()
        port.edited = false
        if (!device)
            return
        device.getGateway(0)
        device.getNetmask(0)
        device.getIPAddress(0)
        device.getViscaUdpPort()
        device.getMacAddress(0)
        device.getRtspStreamUrl()
        device.getDHCPState(0)
    }
    // A new tab list resets the box: stay on the tab shown.
    function setViscaEnabled(on) {
        var shown = tabBox.currentIndex
        viscaEnabled = on
        tabBox.currentIndex = shown
    }
    function seen(kind) {
        addressesSeen |= kind
        panel.reported = dhcpSeen && addressesSeen === 7
    }
    function save() {
        notice = ""
        stopWaiting()
        if (!device)
            return fail(qsTr("No device"))
        if (!panel.reported)
            return fail(qsTr("The settings have not been read from the device yet"))
        if (!panel.valid)
            return fail(qsTr("Invalid address: %1").arg(panel.invalidField))
        var dhcp = panel.dhcp
        var writes = []
        if (viscaEnabled) {
            var p = Net.portValue(port.text, 1024, 65535)
            if (p < 0)
                return fail(qsTr("Port out of range: %1").arg(viscaRangeDesc))
            writes.push({ kind: "port", label: qsTr("Port"), expect: p, send: function () { return device.setViscaUdpPort(p) } })
        }
        var ip = panel.ipInput.toNumber(), mask = panel.maskInput.toNumber(), gw = panel.gatewayInput.toNumber()
        writes.push({ kind: "dhcp", label: qsTr("DHCP"), expect: dhcp ? 1 : 0,
                      send: function () { return device.setDHCPState(0, dhcp ? 1 : 0) } })
        // Under DHCP the device picks its own addresses: any answer will do.
        writes.push({ kind: "ip", label: panel.ipLabel, expect: dhcp ? null : ip,
                      send: function () { return device.setIPAddress(0, ip) } })
        writes.push({ kind: "mask", label: panel.maskLabel, expect: dhcp ? null : mask,
                      send: function () { return device.setNetmask(0, mask) } })
        writes.push({ kind: "gateway", label: panel.gatewayLabel, expect: dhcp ? null : gw,
                      send: function () { return device.setGateway(0, gw) } })
        var unsent = []
        var wait = {}
        writes.forEach(function (w) {
            var r = w.send()
            if (r !== 0 && r !== true)
                unsent.push(w.label)
            else
                wait[w.kind] = { label: w.label, expect: w.expect }
        })
        if (unsent.length)
            return fail(qsTr("Save failed: %1 could not be sent").arg(unsent.join(", ")))
        refused = []
        pending = wait
        // The user's values went out: the answers may fill the fields again.
        panel.settle()
        port.edited = false
        noticeFailed = false
        notice = qsTr("Saving...")
        answerTimer.restart()
        // Asked after the writes: the device answers in order.
        if (wait.port) device.getViscaUdpPort()
        device.getDHCPState(0)
        device.getIPAddress(0)
        device.getNetmask(0)
        device.getGateway(0)
        return true
    }
    function stopWaiting() {
        answerTimer.stop()
        pending = {}
        refused = []
    }
    // A value the device reported: true when the page may show it. While a
    // save waits, a value unlike the one written is not shown (the user's
    // entry stays) and the save names it.
    function answered(kind, value) {
        var w = pending[kind]
        if (!w)
            return true
        var p = Object.assign({}, pending)
        delete p[kind]
        // Addresses come as unsigned 32-bit numbers; compare them as such.
        var taken = w.expect === null || (Number(value) >>> 0) === (Number(w.expect) >>> 0)
        if (!taken)
            refused = refused.concat([w.label])
        pending = p
        if (Object.keys(p).length === 0) {
            answerTimer.stop()
            if (refused.length) {
                fail(qsTr("Save failed: the device kept its own %1").arg(refused.join(", ")))
                refused = []
            } else {
                noticeFailed = false
                notice = qsTr("Save successful")
            }
        }
        return taken
    }
    function fail(text) {
        noticeFailed = true
        notice = text
        return false
    }

    spacing: 12

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetGateway(index, addr) {
            if (index === 0 && root.answered("gateway", addr)) { panel.fillNumber(panel.gatewayInput, addr); root.seen(4) }
        }
        function onSigGetNetMask(index, addr) {
            if (index === 0 && root.answered("mask", addr)) { panel.fillNumber(panel.maskInput, addr); root.seen(2) }
        }
        function onSigGetIPAddress(index, addr) {
            if (index === 0 && root.answered("ip", addr)) { panel.fillNumber(panel.ipInput, addr); root.seen(1) }
        }
        function onSigGetDHCPState(index, state) {
            if (index !== 0 || !root.answered("dhcp", state !== 0 ? 1 : 0))
                return
            panel.fillDhcp(state !== 0)
            root.dhcpSeen = true
            root.seen(0)
        }
        function onSigGetMacAddress(index, mac) { if (index === 0) root.macText = Net.macText(mac) }
        function onSigGetViscaUdpPort(p) {
            if (!root.answered("port", p))
                return
            root.setViscaEnabled(true)
            port.fill(String(p))
        }
        function onSigGetRtspStreamUrl(url) { root.streamAddr = url }
    }

    Timer {
        id: answerTimer
        interval: root.answerTimeout
        onTriggered: {
            var missing = Object.keys(root.pending).map(function (k) { return root.pending[k].label })
            var kept = root.refused
            root.stopWaiting()
            var text = qsTr("Save failed: the device did not answer for %1").arg(missing.join(", "))
            if (kept.length)
                text += "; " + qsTr("it kept its own %1").arg(kept.join(", "))
            root.fail(text)
        }
    }

    BaseComboBox {
        id: tabBox
        objectName: "tabBox"
        width: 186
        height: 32
        model: root.tabs.map(function (t, i) { return { text: t, value: i } })
        currentIndex: 1
    }
    Column {
        visible: tabBox.currentIndex === 0
        spacing: 8
        Row {
            visible: root.viscaEnabled
            spacing: 8
            Text { y: 26; width: 120; height: 30; verticalAlignment: Text.AlignVCenter; text: qsTr("Port"); opacity: Style.textOpacity }
            UserInput {
                id: port
                objectName: "portField"
                width: 220
                height: 64
                input.validator: IntValidator { bottom: 1024; top: 65535 }
                desc: port.text === "" ? qsTr("input range") + " " + root.viscaRangeDesc : ""
            }
        }
        Row {
            spacing: 8
            Text { width: 120; height: 32; verticalAlignment: Text.AlignVCenter; text: qsTr("MAC ADDR"); opacity: Style.textOpacity }
            PlainText { objectName: "macText"; height: 32; verticalAlignment: Text.AlignVCenter; text: root.macText }
        }
    }
    NetworkAddressPanel {
        id: panel
        visible: tabBox.currentIndex === 1
    }
    Row {
        visible: tabBox.currentIndex === 2
        spacing: 8
        Text { width: 120; height: 32; verticalAlignment: Text.AlignVCenter; text: qsTr("Stream Addr"); opacity: Style.textOpacity }
        PlainText { height: 32; verticalAlignment: Text.AlignVCenter; text: root.streamAddr }
    }
    Row {
        spacing: 16
        BorderButton { id: refreshButton; objectName: "refreshButton"; text: qsTr("Refresh"); onClicked: root.initUI(root.device) }
        SolidButton { id: saveButton; objectName: "saveButton"; text: qsTr("Save"); enabled: !root.saving; onClicked: root.save() }
        PlainText {
            objectName: "notice"
            // A failure names its values: wrap beside the buttons rather than run past the page.
            width: Math.max(160, root.width - refreshButton.width - saveButton.width - 32)
            height: Math.max(32, implicitHeight)
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
            text: root.notice
            // While the device has not answered, neither success nor failure.
            color: root.noticeFailed ? Style.warning : (root.saving ? Style.text : Style.success)
            opacity: root.saving ? Style.textOpacity : 1
        }
    }
}
