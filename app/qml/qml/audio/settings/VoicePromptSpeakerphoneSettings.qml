import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../audiopack.js" as Pack
import ".."
import "../../controls"
import "../../shared/destination.js" as Dst

// Wireless microphone sets: voice prompt, voice language, battery, reset.
AudioDeviceFrame {
    id: root
    property bool voiceOpenEnable: true
    property bool voiceTypeEnable: true
    property bool batteryLevelEnable: true
    property bool restoreMessageBoxEnable: false
    property string lastError: ""

    function refresh() {
        if (!device)
            return
        device.getConfigJson(Dst.mainUnit)
        batteryTimer.restart()
    }
    onVisibleChanged: visible ? refresh() : batteryTimer.stop()
    Component.onCompleted: if (visible) refresh()

    function writeKey(key, value) {
        if (!device)
            return
        var o = {}
        o[key] = value
        device.setConfigJson(JSON.stringify(o), Dst.mainUnit)
    }

    Timer {
        id: batteryTimer
        interval: 5000
        repeat: true
        triggeredOnStart: true
        onTriggered: if (root.device) root.device.getBatteryCap()
    }

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!root.visible || src !== Dst.mainUnit) return
            var r = Pack.parseObject(str)
            if (!r.ok) {
                root.lastError = qsTr("The device sent a configuration that cannot be read.")
                return
            }
            root.lastError = ""
            if (r.value.lang_type !== undefined)
                langList.setLevel(Number(r.value.lang_type))
            if (r.value.tips_status !== undefined)
                tipsSwitch.checked = Number(r.value.tips_status) !== 0
        }
        function onSigDevicePowerChanged(power) {
            if (root.visible) batteryBar.value = power
        }
    }

    RowLayout {
        visible: root.voiceOpenEnable
        Layout.preferredHeight: Style.rowHeight
        Text { Layout.fillWidth: true; text: qsTr("Voice Prompt"); font.pixelSize: 15; opacity: Style.textOpacity }
        BaseSwitch {
            id: tipsSwitch
            objectName: "tipsSwitch"
            onToggled: root.writeKey("tips_status", checked ? 1 : 0)
        }
    }
    SuppressionLevelList {
        id: langList
        objectName: "langList"
        visible: root.voiceTypeEnable
        text: qsTr("Voice Selection")
        entries: [ { text: "中文", value: 0 }, { text: "English", value: 1 } ]
        onChosen: root.writeKey("lang_type", value)
    }
    RowLayout {
        visible: root.batteryLevelEnable
        Layout.preferredHeight: Style.rowHeight
        Text { Layout.fillWidth: true; text: qsTr("Battery Level"); font.pixelSize: 15; opacity: Style.textOpacity }
        BatteryBar { id: batteryBar; objectName: "batteryBar"; Layout.preferredWidth: 200 }
        Text { text: Math.round(batteryBar.value) + "%"; font.pixelSize: 15 }
    }
    PlainText {
        visible: root.lastError !== ""
        text: root.lastError
        color: Style.warning
        font.pixelSize: 14
    }
    SolidButton {
        objectName: "resetButton"
        text: qsTr("Reset")
        onClicked: confirm.ask(qsTr("Restore the factory settings of this device?"), function () {
            if (!root.device) return
            root.device.setBTRestore()
            if (root.restoreMessageBoxEnable)
                notice.open()
        })
    }
    AudioConfirm { id: confirm; objectName: "confirm" }
    Dialog {
        id: notice
        objectName: "notice"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok
        Text { text: qsTr("Takes effect after reinserting the device."); font.pixelSize: 15 }
    }
}
