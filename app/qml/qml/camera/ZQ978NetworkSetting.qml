import QtQuick 2.15
import QtQuick.Controls 2.15
import "../shared/network.js" as Net
import "../controls"
import "../shared"

// Network settings through the device's single network operations, one
// request per value. Nothing is saved until the device reported its
// address settings, and only valid addresses and ports are sent.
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
        panel.clear()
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
        if (!device)
            return fail(qsTr("No device"))
        if (!panel.reported)
            return fail(qsTr("The settings have not been read from the device yet"))
        if (!panel.valid)
            return fail(qsTr("Invalid address: %1").arg(panel.invalidField))
        var results = []
        if (viscaEnabled) {
            var p = Net.portValue(port.text, 1024, 65535)
            if (p < 0)
                return fail(qsTr("Port out of range: %1").arg(viscaRangeDesc))
            results.push(device.setViscaUdpPort(p))
        }
        results.push(device.setDHCPState(0, panel.dhcp ? 1 : 0))
        results.push(device.setIPAddress(0, panel.ipInput.toNumber()))
        results.push(device.setNetmask(0, panel.maskInput.toNumber()))
        results.push(device.setGateway(0, panel.gatewayInput.toNumber()))
        for (var i = 0; i < results.length; ++i) {
            if (results[i] !== 0 && results[i] !== true)
                return fail(qsTr("Save failed"))
        }
        noticeFailed = false
        notice = qsTr("Save successful")
        return true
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
        function onSigGetGateway(index, addr) { if (index === 0) { panel.gatewayInput.fromNumber(addr); root.seen(4) } }
        function onSigGetNetMask(index, addr) { if (index === 0) { panel.maskInput.fromNumber(addr); root.seen(2) } }
        function onSigGetIPAddress(index, addr) { if (index === 0) { panel.ipInput.fromNumber(addr); root.seen(1) } }
        function onSigGetDHCPState(index, state) {
            if (index !== 0)
                return
            panel.setDhcp(state !== 0)
            root.dhcpSeen = true
            root.seen(0)
        }
        function onSigGetMacAddress(index, mac) { if (index === 0) root.macText = Net.macText(mac) }
        function onSigGetViscaUdpPort(p) { root.setViscaEnabled(true); port.text = String(p) }
        function onSigGetRtspStreamUrl(url) { root.streamAddr = url }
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
            Text { objectName: "macText"; height: 32; verticalAlignment: Text.AlignVCenter; text: root.macText }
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
        Text { height: 32; verticalAlignment: Text.AlignVCenter; text: root.streamAddr }
    }
    Row {
        spacing: 16
        BorderButton { objectName: "refreshButton"; text: qsTr("Refresh"); onClicked: root.initUI(root.device) }
        SolidButton { objectName: "saveButton"; text: qsTr("Save"); onClicked: root.save() }
        Text {
            objectName: "notice"
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: root.notice
            color: root.noticeFailed ? Style.warning : Style.success
        }
    }
}
