import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../audiopack.js" as Pack
import ".."
import "../../controls"

// Bluetooth speakerphones: voice prompt, prompt tone, auto shutdown, battery,
// equaliser, reset and the hidden serial-number rewrite.
AudioDeviceFrame {
    id: root
    property bool voiceOpenEnable: false
    property bool autoShutDownDelay: false
    property bool restoreEnable: true
    property int hiddenClicks: 0

    readonly property var toneLevels: [ { text: qsTr("OFF"), value: 0 }, { text: qsTr("Low"), value: 6 },
                                        { text: qsTr("Medium"), value: 8 }, { text: qsTr("High"), value: 10 } ]
    readonly property var delays: [ { text: qsTr("OFF"), value: 0 }, { text: qsTr("10 min"), value: 10 },
                                    { text: qsTr("30 min"), value: 30 }, { text: qsTr("2 hour"), value: 120 },
                                    { text: qsTr("6 hour"), value: 360 } ]

    function refresh() {
        tipsRow.visible = false
        toneList.visible = false
        shutdownRow.visible = false
        batteryRow.visible = false
        eqButton.visible = false
        if (!device)
            return
        device.getAutoShutDown()
        device.getTipsStatus()
        device.getPromptToneVolume()
        device.getAudioEqMode()
        device.getAudioEqParam()
    }
    onVisibleChanged: {
        if (visible) {
            refresh()
        } else {
            eqPopup.close()
            batteryTimer.stop()
        }
    }
    Component.onCompleted: if (visible) refresh()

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
        function onSigGetTipsStatus(state) {
            if (!root.visible) return
            tipsRow.visible = true
            tipsSwitch.checked = state !== 0
        }
        function onSigGetPromptToneVolume(volume) {
            if (!root.visible) return
            var level = Pack.promptToneLevel(volume)
            if (level < 0) return
            toneList.visible = true
            toneList.setLevel(level)
        }
        function onSigGetAutoShutDown(state) {
            if (!root.visible) return
            shutdownRow.visible = true
            shutdownSwitch.checked = state !== 0
            delayList.setLevel(state)
        }
        function onSigDevicePowerChanged(power) {
            if (!root.visible) return
            batteryRow.visible = true
            batteryBar.value = power
            if (!batteryTimer.running)
                batteryTimer.start()
        }
        function onSigGetAudioEqMode(mode) {
            if (root.visible) equalizer.setEqMode(mode)
        }
        function onSigGetAudioEqParam(word) {
            if (!root.visible) return
            eqButton.visible = true
            equalizer.setEqParam(word)
        }
    }

    RowLayout {
        id: tipsRow
        objectName: "tipsRow"
        Layout.preferredHeight: Style.rowHeight
        Text { Layout.fillWidth: true; text: qsTr("Voice Prompt"); font.pixelSize: 15; opacity: Style.textOpacity }
        BaseSwitch {
            id: tipsSwitch
            objectName: "tipsSwitch"
            onToggled: if (root.device) root.device.setTipsStatus(checked ? 1 : 0)
        }
    }
    SuppressionLevelList {
        id: toneList
        objectName: "toneList"
        text: qsTr("Prompt Tone Volume")
        entries: root.toneLevels
        onChosen: if (root.device) root.device.setPromptToneVolume(value)
    }
    RowLayout {
        id: shutdownRow
        objectName: "shutdownRow"
        Layout.preferredHeight: Style.rowHeight
        Text { Layout.fillWidth: true; text: qsTr("Auto Shutdown"); font.pixelSize: 15; opacity: Style.textOpacity }
        BaseSwitch {
            id: shutdownSwitch
            objectName: "shutdownSwitch"
            visible: !root.autoShutDownDelay
            onToggled: if (root.device) root.device.setAutoShutDown(checked ? 1 : 0)
        }
        SuppressionLevelList {
            id: delayList
            objectName: "delayList"
            visible: root.autoShutDownDelay
            Layout.fillWidth: false
            Layout.preferredWidth: 220
            entries: root.delays
            onChosen: if (root.device) root.device.setAutoShutDown(value)
        }
    }
    RowLayout {
        id: batteryRow
        objectName: "batteryRow"
        Layout.preferredHeight: Style.rowHeight
        Text { Layout.fillWidth: true; text: qsTr("Battery Level"); font.pixelSize: 15; opacity: Style.textOpacity }
        BatteryBar { id: batteryBar; objectName: "batteryBar"; Layout.preferredWidth: 200 }
        Text { text: Math.round(batteryBar.value) + "%"; font.pixelSize: 15 }
    }
    RowLayout {
        Layout.preferredHeight: Style.rowHeight
        BorderButton {
            id: eqButton
            objectName: "eqButton"
            text: qsTr("Equalizer")
            Layout.preferredWidth: 120
            onClicked: eqPopup.open()
        }
        SolidButton {
            objectName: "resetButton"
            visible: root.restoreEnable
            text: qsTr("Reset")
            onClicked: confirm.ask(qsTr("Restore the factory settings of this device?"), function () {
                if (root.device) root.device.setBTRestore()
            })
        }
        Item { Layout.fillWidth: true }
    }
    RowLayout {
        id: serialRow
        objectName: "serialRow"
        visible: false
        onVisibleChanged: if (visible && root.device) serialField.text = root.device.getSerialNumber()
        TextField {
            id: serialField
            objectName: "serialField"
            Layout.preferredWidth: 260
            maximumLength: 18
        }
        SolidButton {
            objectName: "writeButton"
            text: qsTr("Write")
            enabled: Pack.isValidSerial(serialField.text)
            onClicked: {
                var sn = serialField.text
                if (!Pack.isValidSerial(sn))
                    return
                confirm.ask(qsTr("Write the serial number %1 into the device?").arg(sn), function () {
                    if (root.device) root.device.overWriteSerialNumber(sn)
                    serialRow.visible = false
                })
            }
        }
        Item { Layout.fillWidth: true }
    }
    // The unmarked area of the serial-number rewrite: six clicks toggle it.
    MouseArea {
        objectName: "hiddenArea"
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        onClicked: root.hiddenClick()
        onDoubleClicked: root.hiddenClick()
    }
    function hiddenClick() {
        hiddenClicks += 1
        if (hiddenClicks >= 6) {
            hiddenClicks = 0
            serialRow.visible = !serialRow.visible
        }
    }

    AudioConfirm { id: confirm; objectName: "confirm" }

    Popup {
        id: eqPopup
        objectName: "eqPopup"
        modal: true
        width: 896
        height: 440
        anchors.centerIn: Overlay.overlay
        WQ84Equalizer {
            id: equalizer
            objectName: "equalizer"
            anchors.fill: parent
            onEqChanged: if (root.device) root.device.setAudioEqParam(getEqParam())
            onEqModeChanged: {
                if (!root.device) return
                root.device.setAudioEqMode(idx)
                root.device.getAudioEqMode()
                root.device.getAudioEqParam()
            }
            onCustomizeChanged: {
                if (!root.device) return
                root.device.setAudioEqMode(check ? 6 : 0)
                root.device.getAudioEqParam()
            }
        }
    }
}
