import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "network.js" as Net
import "../controls"

// DHCP or manual IPv4 address, mask and gateway: the one address panel of
// every network page. The fields are editable only while "Manual" is
// ticked. `reported` stays false until the page filled the panel from the
// device, and `canSave` with it: a save before the first report would
// send made-up values (DHCP on, empty addresses).
// A device's answer refills only what the user has not changed since the
// last read or save: another setting of the page re-reading the whole
// configuration leaves a typed address and a chosen "Manual" alone. The
// page calls settle() once the user's values went out (save) or the user
// asked for the device's own (refresh).
Column {
    id: root
    property bool dhcp: true
    property bool reported: false
    // The user switched between DHCP and manual since the last settle().
    property bool dhcpEdited: false
    readonly property bool edited: dhcpEdited || ip.edited || mask.edited || gateway.edited
    property int labelWidth: 120
    property int inputWidth: 220
    property int rowHeight: 40
    property string ipLabel: qsTr("IP ADDR")
    property string maskLabel: qsTr("Netmask")
    property string gatewayLabel: qsTr("Gateway")

    readonly property alias ipInput: ip
    readonly property alias maskInput: mask
    readonly property alias gatewayInput: gateway
    readonly property string ipText: ip.text
    readonly property string maskText: mask.text
    readonly property string gatewayText: gateway.text
    // Label of the first address that does not hold a valid IPv4 text, or "".
    readonly property string invalidField: Net.firstInvalid([[ipLabel, ip.text], [maskLabel, mask.text],
                                                             [gatewayLabel, gateway.text]])
    readonly property bool valid: invalidField === ""
    readonly property bool canSave: reported && valid

    // The user switched between DHCP and manual.
    signal dhcpToggled(bool on)

    // Fill from dotted texts (an invalid or missing text leaves the field empty).
    function setTexts(dhcpOn, ipText, maskText, gatewayText) {
        fillDhcp(dhcpOn)
        fillText(ip, ipText)
        fillText(mask, maskText)
        fillText(gateway, gatewayText)
        reported = true
    }
    // The device's values: each taken unless the user changed it.
    function fillDhcp(on) {
        if (!dhcpEdited)
            setDhcp(on)
    }
    function fillText(input, text) {
        if (!input.edited)
            setText(input, text)
    }
    function fillNumber(input, number) {
        if (!input.edited)
            input.fromNumber(number)
    }
    // The user's values went out, or the user asked for the device's own.
    function settle() {
        dhcpEdited = false
        ip.edited = false
        mask.edited = false
        gateway.edited = false
    }
    function setDhcp(on) {
        dhcp = !!on
        dhcpRadio.checked = dhcp
        manualRadio.checked = !dhcp
    }
    function setText(input, text) {
        if (typeof text === "string" && input.isValidIPv4(text))
            input.fromText(text)
        else
            input.clear()
    }
    function clear() {
        ip.clear()
        mask.clear()
        gateway.clear()
        setDhcp(true)
        settle()
        reported = false
    }

    spacing: 8

    Row {
        height: root.rowHeight
        spacing: 30
        Item { width: root.labelWidth - 30; height: 1 }
        BaseRadioButton {
            id: dhcpRadio
            objectName: "dhcpRadio"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("DHCP")
            checked: true
            onToggled: if (checked) { root.dhcp = true; root.dhcpEdited = true; manualRadio.checked = false; root.dhcpToggled(true) }
        }
        BaseRadioButton {
            id: manualRadio
            objectName: "manualRadio"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Manual")
            onToggled: if (checked) { root.dhcp = false; root.dhcpEdited = true; dhcpRadio.checked = false; root.dhcpToggled(false) }
        }
    }
    Row {
        height: root.rowHeight
        Text {
            width: root.labelWidth; height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: root.ipLabel
            opacity: Style.textOpacity
        }
        IPInput { id: ip; objectName: "ipInput"; width: root.inputWidth; editable: !root.dhcp; anchors.verticalCenter: parent.verticalCenter }
    }
    Row {
        height: root.rowHeight
        Text {
            width: root.labelWidth; height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: root.maskLabel
            opacity: Style.textOpacity
        }
        IPInput { id: mask; objectName: "maskInput"; width: root.inputWidth; editable: !root.dhcp; anchors.verticalCenter: parent.verticalCenter }
    }
    Row {
        height: root.rowHeight
        Text {
            width: root.labelWidth; height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: root.gatewayLabel
            opacity: Style.textOpacity
        }
        IPInput { id: gateway; objectName: "gatewayInput"; width: root.inputWidth; editable: !root.dhcp; anchors.verticalCenter: parent.verticalCenter }
    }
}
