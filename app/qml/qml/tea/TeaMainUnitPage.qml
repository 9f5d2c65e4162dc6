import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "teagrid.js" as TG
import "../controls"
import "../shared"
import "../shared/destination.js" as Dst

// The main unit of a system: direction of the four flex channels, and the
// import of a whole configuration file. On a hybrid system (`hybrid`) also
// the control network of the main unit, and the room size it keeps.
Item {
    id: page
    objectName: "teaMainUnitPage"
    property bool hybrid: false
    required property var device
    property var flex: [-1, -1, -1, -1]
    property bool netReceived: false

    function refresh() {
        if (device)
            device.getConfigJson(Dst.mainUnit)
    }
    function setFlex(i, v) {
        var o = {}
        o["flex_chn_" + (i + 1)] = v
        device.setConfigJson(JSON.stringify(o), Dst.mainUnit)
    }
    // The file must hold a JSON object before anything is sent.
    function importFile(path) {
        if (path === "")
            return false
        var text = VyrnosApp.inputConfig(path)
        if (text === "") {
            Global.showMessageBox(qsTr("The file cannot be read."))
            return false
        }
        var obj
        try { obj = JSON.parse(text) } catch (e) { obj = null }
        if (obj === null || typeof obj !== "object" || Array.isArray(obj)) {
            Global.showMessageBox(qsTr("The file does not hold a configuration."))
            return false
        }
        device.setConfigJson(JSON.stringify(obj), Dst.mainUnit)
        device.getConfigJson(Dst.mainUnit)
        return true
    }

    // {"control_net": {...}} from the panel, or null (with the reason shown)
    // when a manual address is not a dotted IPv4 text.
    function networkWrite() {
        if (!netReceived)
            return null
        if (!net.dhcp && !net.valid) {
            Global.showMessageBox(qsTr("%1 is not a valid address.").arg(net.invalidField))
            return null
        }
        return { control_net: { dhcp_enable: net.dhcp ? 1 : 0, ip: net.ipText, netmask: net.maskText, gw: net.gatewayText } }
    }
    function saveNetwork() {
        var o = networkWrite()
        if (!o)
            return false
        device.setConfigJson(JSON.stringify(o), Dst.mainUnit)
        return true
    }
    function applyRoom(o) {
        var keys = { room_width: "roomWidth", room_length: "roomLength", room_height: "roomHeight" }
        for (var k in keys) {
            var lim = TG.roomLimits[k.substring(5)]
            var v = TG.parseField(o[k], lim[0], lim[1])
            if (o.hasOwnProperty(k) && !isNaN(v))
                Global.teaSetting[keys[k]] = v
        }
    }

    Component.onCompleted: refresh()
    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            var o
            try { o = JSON.parse(String(str)) } catch (e) { return }
            if (!o || typeof o !== "object")
                return
            var f = page.flex.slice()
            for (var i = 0; i < 4; ++i) {
                var v = o["flex_chn_" + (i + 1)]
                if (v === 0 || v === 1)
                    f[i] = v
            }
            page.flex = f
            if (!page.hybrid)
                return
            page.applyRoom(o)
            var n = o.control_net
            if (n && typeof n === "object" && !Array.isArray(n)) {
                net.setTexts(Number(n.dhcp_enable) === 1, n.ip, n.netmask, n.gw)
                page.netReceived = true
            }
        }
    }

    Column {
        x: 16; y: 16
        spacing: 14
        Repeater {
            model: 4
            Row {
                spacing: 16
                Text { width: 200; text: qsTr("Flex channel-") + (index + 1); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                BaseRadioButton {
                    objectName: "flexIn" + index
                    text: qsTr("In")
                    checked: page.flex[index] === 0
                    onClicked: page.setFlex(index, 0)
                }
                BaseRadioButton {
                    objectName: "flexOut" + index
                    text: qsTr("Out")
                    checked: page.flex[index] === 1
                    onClicked: page.setFlex(index, 1)
                }
            }
        }
        Row {
            spacing: 16
            SolidButton { width: 120; height: 36; text: qsTr("Import"); onClicked: fileDialog.open() }
            BorderButton { width: 120; height: 36; text: qsTr("Reset") }
        }
        Text {
            visible: page.hybrid
            topPadding: 12
            text: qsTr("Network Setting")
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        NetworkAddressPanel {
            id: net
            objectName: "teaNetworkPanel"
            visible: page.hybrid
            enabled: page.netReceived
        }
        Row {
            visible: page.hybrid
            spacing: 16
            // Refresh, then Save: the order of the processors' network panels.
            BorderButton { objectName: "teaNetworkRefresh"; width: 120; height: 36; text: qsTr("Refresh")
                           onClicked: page.device.getConfigJson(Dst.mainUnit) }
            SolidButton { objectName: "teaNetworkSave"; width: 120; height: 36; text: qsTr("Save")
                          enabled: page.netReceived; onClicked: page.saveNetwork() }
        }
    }

    FileDialog {
        kind: "settings"
        id: fileDialog
        nameFilters: ["(*.json)"]
        onAccepted: page.importFile(VyrnosApp.urlToLocalPath(file))
    }
}
