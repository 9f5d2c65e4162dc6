import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "teagrid.js" as TG
import "../controls"
import "../shared"
import "../shared/destination.js" as Dst

// The main unit of a system: above, as on every unit page, its picture,
// name, mute, serial number and version; below, the direction of the four
// flex channels and the import of a whole configuration file. On a hybrid
// system (`hybrid`) also the control network of the main unit, and the room
// size it keeps; on an SDK system the unit's log.
Flickable {
    id: page
    objectName: "teaMainUnitPage"
    property bool hybrid: false
    required property var device
    property var flex: [-1, -1, -1, -1]
    property bool netReceived: false
    // The card's texts: on a hybrid system from the selected list row when
    // it is this unit's (the window opens on this page before any row is
    // chosen), else, and on an SDK system, from the unit object.
    property var unit: null
    property string unitName
    property string unitSerial
    property string unitVersion
    property string unitPicture
    property string unitType
    property string unitModel
    property bool muted: false

    contentHeight: body.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: PageScrollBar {}

    function refresh() {
        readUnit()
        if (!device)
            return
        device.getConfigJson(Dst.mainUnit)
        if (hybrid)
            device.getAudioMuteState(Dst.mainUnit)
        else
            device.getTeaMuteState(0)
    }
    function readUnit() {
        unit = device ? device.getCascade(Global.teaSetting.subDeviceIndex) : null
        var info = hybrid ? (Global.teaSetting.deviceInfo || {}) : {}
        var fromRow = hybrid && String(info.serial_number || "") !== ""
                      && (!unit || String(unit.getSerialNumber()) === String(info.serial_number))
        var text = function (rowValue, getter) {
            if (fromRow)
                return String(rowValue === undefined || rowValue === null ? "" : rowValue)
            return unit && typeof unit[getter] === "function" ? String(unit[getter]()) : ""
        }
        unitName = text(info.product_name, "getProductName")
        unitSerial = text(info.serial_number, "getSerialNumber")
        unitVersion = text(info.current_version, "getCurrentVersion")
        unitPicture = text(info.image_path, "getImagePath")
        unitType = text(info.device_type, "getDeviceType")
        unitModel = text(info.device_model, "getDeviceModel")
        readMute()
    }
    // The hybrid main unit's mute is its own audio mute, which its row of
    // the unit list holds; the SDK system reports the microphones' mute.
    function toggleMute() {
        if (!device)
            return
        if (hybrid) {
            device.setAudioMuteState(muted ? 0 : 1, Dst.mainUnit)
            device.getAudioMuteState(Dst.mainUnit)
            return
        }
        device.setTeaMuteState(0, muted ? 0 : 1)
    }
    // Mute replies land in the unit objects, and the unit list says so.
    function readMute() {
        if (hybrid)
            muted = unit ? unit.muteState === 1 : false
    }
    Connections {
        target: page.hybrid ? SubDeviceListModel : null
        function onMuteStateChanged() { page.readMute() }
    }
    Connections {
        target: Global.teaSetting
        function onSubDeviceIndexChanged() { if (page.visible) page.refresh() }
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
        net.settle()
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
        function onSigTeaMuteStateUpdate(streamType, isMute) {
            if (!page.hybrid && streamType === 0)
                page.muted = isMute
        }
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
        id: body
        x: 0; y: 0
        width: page.width
        spacing: 12
        TeaUnitCard {
            objectName: "teaUnitCard"
            width: parent.width
            name: page.unitName
            serial: page.unitSerial
            version: page.unitVersion
            picture: page.unitPicture
            deviceType: page.unitType || "Audio Processor"
            model: page.unitModel
            muted: page.muted
            onMuteClicked: page.toggleMute()
        }
        Rectangle {
            width: parent.width
            height: controls.implicitHeight + 32
            radius: Style.cardRadius
            color: Style.pageBackground
            Column {
                id: controls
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
                                   onClicked: { net.settle(); page.device.getConfigJson(Dst.mainUnit) } }
                    SolidButton { objectName: "teaNetworkSave"; width: 120; height: 36; text: qsTr("Save")
                                  enabled: page.netReceived; onClicked: page.saveNetwork() }
                }
                SolidButton {
                    objectName: "teaGetLog"
                    visible: !page.hybrid
                    width: 120; height: 36
                    text: qsTr("Get Log")
                    onClicked: folderDialog.open()
                }
            }
        }
    }

    FileDialog {
        mode: "folder"
        kind: "logs"
        id: folderDialog
        onAccepted: {
            var path = VyrnosApp.urlToLocalPath(folder)
            if (path !== "")
                page.device.getTeaDeviceLog(path)
        }
    }
    FileDialog {
        kind: "settings"
        id: fileDialog
        nameFilters: ["(*.json)"]
        onAccepted: page.importFile(VyrnosApp.urlToLocalPath(file))
    }
}
