import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../item"

// "Network Setting" of an audio processor, over the "control_net" member.
ColumnLayout {
    id: root
    property bool dhcp: true
    signal saveRequested(var controlNet)
    signal refreshRequested()

    function load(net) {
        enabled = net !== undefined && net !== null && typeof net === "object"
        if (!enabled)
            return
        dhcp = Number(net.dhcp_enable) === 1
        dhcpButton.checked = dhcp
        manualButton.checked = !dhcp
        ip.fromText(String(net.ip || ""))
        mask.fromText(String(net.netmask || ""))
        gw.fromText(String(net.gw || ""))
    }
    function current() {
        return { dhcp_enable: dhcp ? 1 : 0, ip: ip.text, netmask: mask.text, gw: gw.text }
    }

    Text { text: qsTr("Network Setting"); font.pixelSize: 16; font.weight: Font.Medium }
    RowLayout {
        BaseRadioButton { id: dhcpButton; objectName: "dhcpButton"; text: qsTr("DHCP"); checked: true; onToggled: root.dhcp = checked }
        BaseRadioButton { id: manualButton; objectName: "manualButton"; text: qsTr("Manual"); onToggled: root.dhcp = !checked }
    }
    RowLayout { Text { text: qsTr("IP ADDR"); Layout.preferredWidth: 120 } IPInput { id: ip; objectName: "ip"; editable: !root.dhcp } }
    RowLayout { Text { text: qsTr("Netmask"); Layout.preferredWidth: 120 } IPInput { id: mask; objectName: "mask"; editable: !root.dhcp } }
    RowLayout { Text { text: qsTr("Gateway"); Layout.preferredWidth: 120 } IPInput { id: gw; objectName: "gw"; editable: !root.dhcp } }
    RowLayout {
        BorderButton { objectName: "netRefresh"; text: qsTr("Refresh"); onClicked: root.refreshRequested() }
        SolidButton {
            objectName: "netSave"
            text: qsTr("Save")
            enabled: root.dhcp || (ip.valid && mask.valid && gw.valid)
            onClicked: root.saveRequested(root.current())
        }
    }
}
