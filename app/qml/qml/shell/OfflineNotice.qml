import QtQuick 2.15
import Vyrnos 1.0
import "devicelist.js" as DL
import "../controls"

// Shown above a device page while the selected device is offline: says so,
// and what the device history holds of it (the pages below need the device).
Item {
    id: notice
    // The page's device, and whether it is offline now.
    required property var device
    property bool offline: false
    property string deviceName: ""
    property string deviceModel: ""
    property string lastVersion: ""
    property string serial: ""
    // Why it went offline, when that cut its upgrade (the facade's words).
    property string interruption: ""

    function text(v) { return v === undefined || v === null ? "" : String(v) }
    function refresh() {
        offline = !!device && device.getState() === Device.Offline
        if (!offline)
            return
        deviceName = text(device.getProductName()) || text(device.getProduct()) || text(Global.curDev.product_name)
        deviceModel = text(device.getDeviceModel()) || text(Global.curDev.device_model)
        lastVersion = text(device.getCurrentVersion()) || text(Global.curDev.current_version)
        serial = DL.rowSerial(text(device.getSerialNumber()), device.getConfig("sn_hidding_keys"))
        var sn = text(device.getSerialNumber())
        interruption = sn !== "" && typeof VyrnosApp.upgradeInterruption === "function"
                       ? text(VyrnosApp.upgradeInterruption(sn)) : ""
    }

    Component.onCompleted: refresh()
    onVisibleChanged: if (visible) refresh()
    onDeviceChanged: refresh()
    Connections {
        target: VyrnosApp.deviceManager
        ignoreUnknownSignals: true
        function onPostDeviceStateChanged(idx) { notice.refresh() }
        function onPostDeviceReset() { notice.refresh() }
    }
    Connections {
        target: VyrnosApp
        ignoreUnknownSignals: true
        function onUpgradeOutcomeChanged(sn) { notice.refresh() }
    }

    implicitHeight: offline ? card.height + 16 : 0
    height: implicitHeight
    clip: true

    Rectangle {
        id: card
        objectName: "offlineCard"
        visible: notice.offline
        x: 48
        y: 16
        width: notice.width - 96
        height: fields.implicitHeight + 32
        radius: Style.cardRadius
        color: "white"
        border.color: Style.offlineIcon
        Column {
            id: fields
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            spacing: 8
            Text {
                objectName: "offlineTitle"
                text: qsTr("This device is offline. Connect it to read or change it.")
                font.pixelSize: 15
                color: Style.warning
                width: parent.width
                wrapMode: Text.Wrap
            }
            PlainText {
                objectName: "offlineInterruption"
                visible: notice.interruption !== ""
                text: notice.interruption
                font.pixelSize: 15
                font.bold: true
                color: Style.warning
                width: parent.width
                wrapMode: Text.Wrap
            }
            Repeater {
                model: [
                    { label: QT_TR_NOOP("Device Name:"), value: Global.softwareBrand + notice.deviceName, key: "name" },
                    { label: QT_TR_NOOP("Model:"), value: notice.deviceModel, key: "model" },
                    { label: QT_TR_NOOP("Last known firmware version:"), value: notice.lastVersion, key: "version" },
                    { label: QT_TR_NOOP("Serial Number:"), value: notice.serial, key: "serial" }
                ]
                Row {
                    spacing: 8
                    visible: modelData.value !== ""
                    Text { text: qsTr(modelData.label); font.pixelSize: 13; opacity: 0.5; width: 200 }
                    PlainText { objectName: "offline_" + modelData.key; text: modelData.value; font.pixelSize: 14 }
                }
            }
        }
    }
}
