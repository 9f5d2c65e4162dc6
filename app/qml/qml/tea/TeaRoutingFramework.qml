import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "tearouting.js" as Routing
import "../controls"
import "../shared/destination.js" as Dst

// Routing tab: the system's inputs, the mixers and the outputs, each with a
// mute and, where the unit has one, a gain.
Item {
    id: page
    objectName: "teaRouting"
    required property var device
    property var groups: ({ inputGroup: [], inputs: [], outputGroup: [], outputs: [] })
    property bool loaded: false
    // A write from the input side locks the area until the device answers,
    // or until this time-out if it never does.
    property bool waiting: false
    property int replyTimeout: 5000

    // The system cannot be asked (no hub, or the request did not go out).
    property bool unavailable: false

    function refresh() {
        loaded = false
        unavailable = !device || device.getExternalDeviceInfo() !== 0
    }
    function write(units, key, value, lock) {
        if (!device || units.length === 0)
            return
        if (lock) {
            waiting = true
            replyTimer.restart()
        }
        device.setConfigJson(Routing.muteWrite(units, key, value), Dst.mainUnit)
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Timer {
        id: replyTimer
        interval: page.replyTimeout
        onTriggered: {
            if (page.waiting) {
                page.waiting = false
                Global.showMessageBox(qsTr("The device did not answer; the change may not have been applied."))
            }
        }
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetExternalDeviceInfo(str) {
            var o
            try { o = JSON.parse(String(str)) } catch (e) { o = null }
            if (!o || typeof o !== "object" || Array.isArray(o)) {
                Global.showMessageBox(qsTr("The routing information could not be read."))
                return
            }
            page.groups = Routing.lists(o)
            page.loaded = true
        }
        function onSigSetConfigJson(result, src) {
            page.waiting = false
            replyTimer.stop()
        }
    }

    SolidButton {
        objectName: "routingRefresh"
        anchors { right: parent.right; top: parent.top }
        width: 100; height: 36
        text: qsTr("Refresh")
        onClicked: page.refresh()
    }

    Text {
        objectName: "routingUnavailable"
        anchors { left: parent.left; top: parent.top; topMargin: 60 }
        visible: page.unavailable
        text: qsTr("This system does not report its routing.")
        font.pixelSize: 15
        opacity: Style.textOpacity
    }

    Row {
        id: area
        objectName: "routingArea"
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 48; bottom: parent.bottom }
        spacing: 24
        visible: page.loaded
        enabled: !page.waiting

        Column {
            spacing: 8
            width: 320
            Text { text: qsTr("Input"); font.pixelSize: 16; font.bold: true }
            Rectangle {
                width: 316
                height: inGroup.implicitHeight + 16
                visible: page.groups.inputGroup.length > 0
                radius: Style.cardRadius
                color: Style.pageBackground
                Column {
                    id: inGroup
                    x: 8; y: 8
                    spacing: 6
                    Repeater {
                        model: page.groups.inputGroup
                        TeaRouteRow {
                            unit: modelData
                            label: String(modelData.product_name || "") + " Input"
                            onMuteToggled: page.write([modelData], "input_mute", muted ? 1 : 0, true)
                        }
                    }
                    BaseCheckBox {
                        objectName: "autoMixer"
                        text: qsTr("Auto Mixer")
                        onToggled: page.write(page.groups.inputGroup, "input_mute", checked ? 1 : 0, true)
                    }
                }
            }
            Repeater {
                model: page.groups.inputs
                TeaRouteRow {
                    unit: modelData
                    label: String(modelData.product_name || "")
                    hasGain: modelData.product_type === "mic_gain"
                    onMuteToggled: page.write([modelData], "input_mute", muted ? 1 : 0, true)
                    onGainChosen: page.write([modelData], "spk_max_volume", gain, true)
                }
            }
        }

        Rectangle {
            width: 200
            height: 160
            radius: Style.cardRadius
            color: Style.pageBackground
            Column {
                x: 12; y: 12
                spacing: 10
                Text { text: qsTr("Matrix Mixer"); font.pixelSize: 16; font.bold: true }
                BaseCheckBox {
                    objectName: "mixerInputs"
                    text: qsTr("Input")
                    onToggled: page.write(page.groups.inputs.concat(page.groups.inputGroup), "input_mute", checked ? 1 : 0, true)
                }
                BaseCheckBox {
                    objectName: "mixerOutputs"
                    text: qsTr("Output")
                    onToggled: page.write(page.groups.outputGroup.concat(page.groups.outputs), "output_mute", checked ? 1 : 0, true)
                }
            }
        }

        Column {
            spacing: 8
            width: 320
            Text { text: qsTr("Output"); font.pixelSize: 16; font.bold: true }
            Rectangle {
                width: 316
                height: outGroup.implicitHeight + 16
                visible: page.groups.outputGroup.length > 0
                radius: Style.cardRadius
                color: Style.pageBackground
                Column {
                    id: outGroup
                    x: 8; y: 8
                    spacing: 6
                    Text { text: "Controler"; font.pixelSize: 14 }
                    Repeater {
                        model: page.groups.outputGroup
                        TeaRouteRow {
                            unit: modelData
                            label: String(modelData.product_name || "") + " Output"
                            muteKey: "output_mute"
                            hasGain: true
                            onMuteToggled: page.write([modelData], "output_mute", muted ? 1 : 0, false)
                            onGainChosen: page.write([modelData], "spk_max_volume", gain, false)
                        }
                    }
                }
            }
            Repeater {
                model: page.groups.outputs
                TeaRouteRow {
                    unit: modelData
                    label: String(modelData.product_name || "")
                    muteKey: "output_mute"
                    onMuteToggled: page.write([modelData], "output_mute", muted ? 1 : 0, false)
                }
            }
        }
    }
}
