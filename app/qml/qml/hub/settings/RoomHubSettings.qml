import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../roomhub.js" as Hub
import "../../controls"
import ".."
import "../../shared/destination.js" as Dst

// Room hub (TUVIK, KOV, KOVL): output mode and outputs, automatic reboot,
// wired network, reset and the HDMI background picture.
Flickable {
    id: page
    required property var device
    property var channels: Hub.emptyChannels()
    // The hidden channel-scan switch is written back only once the hub has
    // said what it is; until then Save leaves it alone.
    property bool scanReported: false
    // The user switched between DHCP and manual since the last read or save.
    property bool dhcpEdited: false
    property int scanState: 0
    // Minutes since local midnight; fixedNow >= 0 stops the clock for tests.
    property int fixedNow: -1
    function nowMinutes() {
        return fixedNow >= 0 ? fixedNow : Hub.minutesOfDay(new Date())
    }
    readonly property int rebootDelay: 3000

    contentHeight: column.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: PageScrollBar {}

    function refreshDevice() {
        scanReported = false
        // A read of everything: the device's values replace the user's.
        addresses.settle()
        dhcpEdited = false
        if (!device)
            return
        device.getIPAddress(0)
        device.getNetmask(0)
        device.getGateway(0)
        device.getDHCPState(0)
        device.getAllChannelScanState()
        device.getConfigJson(Dst.mainUnit)
    }
    Component.onCompleted: if (visible) refreshDevice()
    onVisibleChanged: {
        if (visible)
            refreshDevice()
        else
            flushReboot()
    }

    function send(obj) {
        if (device)
            device.setConfigJson(JSON.stringify(obj), Dst.mainUnit)
    }
    function muted(name) {
        return channels[name] ? channels[name].volume === 0 : false
    }
    function sendReboot() {
        rebootTimer.stop()
        pendingDevice = null
        send(Hub.rebootObject(rebootSwitch.checked, hourTumbler.currentIndex, nowMinutes()))
    }
    // A tumbler move waits for the next one (a series sends one write); the
    // write it waits to send is kept with the device it is for, so that
    // leaving the page or the device sends it at once instead of dropping it.
    // (A device that went away takes its pending write with it.)
    property var pendingDevice: null
    property bool pendingEnabled: false
    property int pendingHour: 0
    function holdReboot() {
        pendingDevice = device
        pendingEnabled = rebootSwitch.checked
        pendingHour = hourTumbler.currentIndex
        rebootTimer.restart()
    }
    function flushReboot() {
        var d = pendingDevice
        pendingDevice = null
        rebootTimer.stop()
        if (d)
            d.setConfigJson(JSON.stringify(Hub.rebootObject(pendingEnabled, pendingHour, nowMinutes())), Dst.mainUnit)
    }
    onDeviceChanged: flushReboot()
    Component.onDestruction: flushReboot()
    function applyConfig(text) {
        var j = Hub.parseConfig(text)
        if (!j) {
            console.warn("room hub: configuration answer is not a JSON object; page left as it was")
            return
        }
        if (j.output_mode !== undefined) {
            allMode.checked = Number(j.output_mode) === 0
            priorityMode.checked = Number(j.output_mode) !== 0
        }
        if (j.auto_reboot && typeof j.auto_reboot === "object") {
            if (j.auto_reboot.enabled !== undefined)
                rebootSwitch.checked = !!j.auto_reboot.enabled
            var h = Hub.hourFromMinutes(j.auto_reboot.reboot_time_minute, nowMinutes())
            // A pending tumbler write is the user's newer choice.
            if (h >= 0 && pendingDevice === null)
                hourTumbler.currentIndex = h
        }
        if (j.channel === undefined)
            return
        channels = Hub.channelsFrom(j.channel)
    }
    function saveNetwork() {
        if (!device)
            return
        var dhcp = dhcpRadio.checked
        if (!dhcp && !addresses.allValid) {
            Global.showMessageBox(qsTr("Please enter a valid IP address, netmask and gateway."))
            return
        }
        device.setDHCPState(0, dhcp ? 1 : 0)
        addresses.settle()
        dhcpEdited = false
        // Under DHCP the hub finds its own addresses: only whole ones are sent.
        var setters = [["ip", "setIPAddress"], ["mask", "setNetmask"], ["gateway", "setGateway"]]
        setters.forEach(function (s) {
            var f = addresses.field(s[0])
            if (f && f.valid)
                device[s[1]](0, f.toNumber())
        })
        if (scanReported)
            device.setAllChannelScanState(scanState ? 1 : 0)
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(val, src) { page.applyConfig(val) }
        function onSigSetConfigJson(val, src) { if (page.device) page.device.getConfigJson(Dst.mainUnit) }
        function onSigGetIPAddress(idx, addr) { if (idx === 0) addresses.fill("ip", addr) }
        function onSigGetNetMask(idx, addr) { if (idx === 0) addresses.fill("mask", addr) }
        function onSigGetGateway(idx, addr) { if (idx === 0) addresses.fill("gateway", addr) }
        function onSigGetDHCPState(idx, state) {
            if (idx !== 0)
                return
            // The user's choice since the last read or save stays.
            if (page.dhcpEdited)
                return
            dhcpRadio.checked = state === 1
            manualRadio.checked = state !== 1
        }
        function onSigGetAllChannelScanState(state) {
            page.scanState = state ? 1 : 0
            page.scanReported = true
        }
    }

    Timer {
        id: rebootTimer
        interval: page.rebootDelay
        repeat: false
        onTriggered: page.flushReboot()
    }

    Column {
        id: column
        x: 30
        y: 20
        width: page.width - 60
        spacing: 24

        PlainText {
            objectName: "deviceName"
            width: parent.width
            text: page.device ? page.device.getProductName() : ""
            font.pixelSize: 18
            font.weight: Font.Medium
            color: Style.accent
        }
        // The product picture, or our symbol of the device's kind.
        Item {
            width: 280
            height: 280
            DevicePicture {
                id: picture
                objectName: "devicePicture"
                anchors.fill: parent
                path: page.device ? page.device.getImagePath() : ""
            }
            PictureStandIn {
                picture: picture
                deviceType: Global.curDev.device_type
                model: Global.curDev.device_model
            }
        }

        // ---- mode and outputs
        Text { text: qsTr("Output Mode"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
        Row {
            spacing: 30
            BaseRadioButton {
                id: allMode
                objectName: "allMode"
                text: qsTr("All Output Mode")
                onToggled: if (checked) page.send({ output_mode: 0 })
            }
            BaseRadioButton {
                id: priorityMode
                objectName: "priorityMode"
                text: qsTr("Priority Mode")
                checked: true
                onToggled: if (checked) page.send({ output_mode: 1 })
            }
            BorderButton {
                text: qsTr("Refresh")
                onClicked: if (page.device) page.device.getConfigJson(Dst.mainUnit)
            }
        }
        Row {
            spacing: 16
            Repeater {
                model: Hub.tileOutputs()
                delegate: Rectangle {
                    id: tile
                    objectName: "tile_" + modelData.name
                    readonly property int outputIdx: Hub.outputState(page.channels[modelData.name])
                    readonly property var stateTexts: [qsTr("Disconnected"), qsTr("Connected"), qsTr("In Use")]
                    readonly property var stateColors: ["#999999", "#4582EA", "#03D30A"]
                    readonly property string stateText: stateTexts[outputIdx]
                    width: 150
                    height: 120
                    radius: Style.cardRadius
                    color: Style.white
                    border.color: Style.border
                    Column {
                        anchors.centerIn: parent
                        spacing: 8
                        Text { text: modelData.label; font.pixelSize: 14; font.weight: Font.Medium; color: Style.text }
                        Row {
                            spacing: 6
                            Rectangle {
                                width: 10; height: 10; radius: 5
                                anchors.verticalCenter: parent.verticalCenter
                                color: tile.stateColors[tile.outputIdx]
                            }
                            Text { text: tile.stateText; font.pixelSize: 13; color: tile.stateColors[tile.outputIdx] }
                        }
                        BaseCheckBox {
                            id: muteBox
                            objectName: "mute_" + modelData.name
                            text: qsTr("Mute")
                            Component.onCompleted: checked = page.muted(modelData.name)
                            Connections {
                                target: page
                                function onChannelsChanged() { muteBox.checked = page.muted(modelData.name) }
                            }
                            onToggled: page.send({ channel: [{ output: modelData.name, volume: checked ? 0 : 100 }] })
                        }
                    }
                }
            }
        }

        // ---- automatic reboot
        Text { text: qsTr("Auto Reboot"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
        Row {
            spacing: 30
            FlatTumbler {
                id: hourTumbler
                objectName: "hourTumbler"
                width: 300
                model: 24
                onMoved: if (rebootSwitch.checked) page.holdReboot()
            }
            BaseSwitch {
                id: rebootSwitch
                objectName: "rebootSwitch"
                anchors.verticalCenter: parent.verticalCenter
                onToggled: page.sendReboot()
            }
        }

        // ---- network
        Text { text: qsTr("Network Setting"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
        Row {
            spacing: 30
            BaseRadioButton { id: dhcpRadio; objectName: "dhcpRadio"; text: qsTr("DHCP"); checked: true; onToggled: page.dhcpEdited = true }
            BaseRadioButton { id: manualRadio; objectName: "manualRadio"; text: qsTr("Manual"); onToggled: page.dhcpEdited = true }
        }
        HubAddressRows {
            id: addresses
            objectName: "addresses"
            editable: manualRadio.checked
        }
        Row {
            spacing: 16
            BorderButton { text: qsTr("Refresh"); onClicked: page.refreshDevice() }
            SolidButton { objectName: "networkSave"; text: qsTr("Save"); onClicked: page.saveNetwork() }
        }

        // ---- reset and background
        SolidButton {
            objectName: "resetButton"
            width: 160
            text: qsTr("Reset Device")
            onClicked: {
                page.send({ control: { reset: true } })
                if (page.device)
                    page.device.getConfigJson(Dst.mainUnit)
            }
        }
        HubPicturePicker {
            id: picker
            objectName: "picturePicker"
            device: page.device
            buttonText: qsTr("Change Background")
            hint: qsTr("*Select an image to replace HDMI-out default display")
        }
    }
}
