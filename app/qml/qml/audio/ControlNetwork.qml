import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"
import "../shared"

// "Network Setting" of an audio processor, over the "control_net" member of
// its configuration JSON, drawn by the shared address panel. Save waits for
// the device's own settings and, under "Manual", for three valid addresses.
ColumnLayout {
    id: root
    readonly property alias panel: panel
    readonly property bool canSave: panel.reported && (panel.dhcp || panel.valid)
    signal saveRequested(var controlNet)
    signal refreshRequested()

    // Fills the panel from "control_net" (what the user changed since the
    // last read or save stays); without one the setting is disabled.
    function load(net) {
        var ok = net !== undefined && net !== null && typeof net === "object" && !Array.isArray(net)
        enabled = ok
        if (!ok) {
            panel.clear()
            return
        }
        panel.setTexts(Number(net.dhcp_enable) === 1, String(net.ip || ""), String(net.netmask || ""),
                       String(net.gw || ""))
    }
    function current() {
        return { dhcp_enable: panel.dhcp ? 1 : 0, ip: panel.ipText, netmask: panel.maskText, gw: panel.gatewayText }
    }

    spacing: 8
    Text { text: qsTr("Network Setting"); font.pixelSize: 16; font.weight: Font.Medium }
    NetworkAddressPanel {
        id: panel
        objectName: "addressPanel"
    }
    Text {
        objectName: "netInvalid"
        visible: panel.reported && !panel.dhcp && !panel.valid
        text: qsTr("Invalid address: %1").arg(panel.invalidField)
        color: Style.warning
        font.pixelSize: 13
    }
    RowLayout {
        spacing: 16
        BorderButton { objectName: "netRefresh"; text: qsTr("Refresh"); onClicked: { panel.settle(); root.refreshRequested() } }
        SolidButton {
            objectName: "netSave"
            text: qsTr("Save")
            enabled: root.canSave
            onClicked: if (root.canSave) { root.saveRequested(root.current()); panel.settle() }
        }
    }
}
