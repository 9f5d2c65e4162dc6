import QtQuick 2.15
import Vyrnos 1.0
import ".."

// The processor JTK97: routing to five outputs (SIP hidden, sent as stored) and the main
// unit's sound settings.
ProcessorAudioPage {
    id: page
    rowCount: 8
    defaultOnDevice: false
    defaultDrops: ["algo_attr", "control_net"]
    outputs: [
        { key: "speaker_mix", label: qsTr("SPK OUT") },
        { key: "recorder_mix", label: qsTr("USB-C OUT") },
        { key: "lineout_mix", label: qsTr("LINE OUT") },
        { key: "danteout_mix", label: qsTr("DANTE OUT") },
        { key: "sipout_mix", label: "SIP OUT", shown: false }
    ]
    inputs: [
        { label: qsTr("JTWx Series IN"), row: 0 },
        { label: qsTr("USB-A IN"), row: 1, disabled: ["danteout_mix"] },
        { label: qsTr("LINE IN"), row: 2, disabled: ["danteout_mix"] },
        { label: qsTr("FLEX1 IN"), row: 3 },
        { label: qsTr("FLEX2 IN"), row: 4 },
        { label: qsTr("USB-C IN"), row: 5, disabled: ["recorder_mix"] },
        { label: qsTr("DANTE IN"), row: 6, disabled: ["recorder_mix", "danteout_mix"] },
        { label: qsTr("SIP IN"), row: 7, shown: false }
    ]
    readonly property var flexEntries: [
        { text: qsTr("Out (Derived from Line Out L)"), value: 0 }, { text: qsTr("In"), value: 1 } ]
    controlEntries: [
        { key: "lamp_status", label: qsTr("Sound Reinforcement Settings"), kind: "switch" },
        { key: "lamp_volume", label: qsTr("Sound Reinforcement Volume"), kind: "slider" },
        { key: "amplifier_mode", label: qsTr("Amplifier Mode"), kind: "switch" },
        { key: "lineout_enable", label: qsTr("LineOut Attribute"), kind: "switch" },
        { key: "lineout_attr", label: qsTr("LineOut Attribute"), kind: "choice", enabledBy: "lineout_enable",
          entries: [ { text: qsTr("Local Broadcast"), value: 0 }, { text: qsTr("Remote Recording"), value: 1 } ] },
        { key: "lineout_volume", label: qsTr("LineOut Volume Setting"), kind: "slider", from: 0, to: 15 },
        { key: "linein_delay", label: qsTr("LineIn Delay"), kind: "slider", from: 0, to: 200 },
        { key: "usbmic_delay", label: qsTr("USB Mic Delay"), kind: "slider", from: 0, to: 200 },
        { key: "flexio1_type", label: qsTr("Flex1 Setting"), kind: "choice", entries: flexEntries },
        { key: "flexio2_type", label: qsTr("Flex2 Setting"), kind: "choice",
          entries: [ { text: qsTr("Out (Derived from Line Out R)"), value: 0 }, { text: qsTr("In"), value: 1 } ] },
        { key: "dante_status", label: qsTr("Dante Out"), kind: "switch" },
        { key: "dante_volume", label: qsTr("Dante Out Volume"), kind: "slider" }
    ]
    Connections {
        target: page.controls
        // Amplifier mode needs sound reinforcement, and goes with it.
        function onChanged(key, value) {
            if (key === "amplifier_mode" && value === 1)
                page.controls.setValue("lamp_status", 1)
            else if (key === "lamp_status" && value === 0 && page.controls.present["amplifier_mode"])
                page.controls.setValue("amplifier_mode", 0)
        }
    }
}
