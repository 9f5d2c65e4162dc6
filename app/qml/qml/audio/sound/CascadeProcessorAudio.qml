import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../audiopack.js" as Pack
import ".."
import "../../controls"
import "../../shared/destination.js" as Dst

// The processor heading a cascade (JTK477): routing of its inputs and
// cascaded microphones to three outputs, the sound settings, the speaker
// type and the input level detection.
ProcessorAudioPage {
    id: page
    rowCount: 12
    keepBase: true
    withJt47p: true
    sharedRows: [4, 5, 6, 7, 8, 9, 10, 11]
    property var cascade: []
    property var arrayUnits: Pack.arrayUnits(cascade)
    property int arrayCount: arrayUnits.length
    property bool hasJt47p: Pack.countModels(cascade, ["JT47P"]) > 0
    // The level names say "jq37" for the array microphones.
    property string jq37Name: {
        for (var i = 1; i < cascade.length; ++i)
            if (cascade[i].model === "JQ37")
                return cascade[i].name
        return "JQ37"
    }
    property var speakerTable: ({})
    property int speakerType: -1

    outputs: [
        { key: "speaker_mix", label: qsTr("SPK OUT") },
        { key: "recorder_mix", label: qsTr("USB-B OUT") },
        { key: "lineout_mix", label: qsTr("LINE OUT") }
    ]
    inputs: {
        var list = [
            { label: qsTr("TRS IN"), row: 0 },
            { label: qsTr("USB-A IN"), row: 1 },
            { label: qsTr("USB-B IN"), row: 2, disabled: ["recorder_mix"] },
            { label: qsTr("LINE IN"), row: 3, disabled: ["lineout_mix"] }
        ]
        // Input k is the k-th array microphone of the chain, named as the
        // processor's other pages name it (its row in the chain).
        for (var k = 1; k <= 8; ++k) {
            var unit = k <= page.arrayCount ? page.arrayUnits[k - 1] : null
            list.push({ label: (unit ? Pack.rowLabel(unit) : "") + " " + qsTr("IN"), row: 3 + k, shown: unit !== null })
        }
        list.push({ label: "JT47P " + qsTr("IN"), row: -1, shown: page.hasJt47p })
        return list
    }
    controlEntries: [
        { key: "lamp_status", label: qsTr("Sound Reinforcement Settings"), kind: "switch" },
        { key: "lamp_volume", label: qsTr("Sound Reinforcement Volume"), kind: "slider" },
        { key: "mixamp_volume", label: qsTr("Mix Enhancement Settings"), kind: "slider" },
        { key: "lineout_enable", label: qsTr("LineOut Attribute"), kind: "switch" },
        { key: "lineout_attr", label: qsTr("LineOut Attribute"), kind: "choice", enabledBy: "lineout_enable",
          entries: [ { text: qsTr("Local Broadcast"), value: 0 }, { text: qsTr("Remote Recording"), value: 1 } ] },
        { key: "lineout_gain", label: qsTr("Analog Signal Gain") + " - " + qsTr("Line Out"), kind: "slider", from: 0, to: 14 },
        { key: "linein_gain", label: qsTr("Analog Signal Gain") + " - " + qsTr("Line In"), kind: "slider", from: 0, to: 14 },
        { key: "trs_gain", label: qsTr("Analog Signal Gain") + " - " + qsTr("TRS In"), kind: "slider", from: 0, to: 14 }
    ]
    extraMembers: function () {
        return page.speakerType >= 0 ? { speaker_type: page.speakerType } : {}
    }
    // Only 0 (4 ohm) and 1 (8 ohm) are speaker types: anything else is
    // left out of the import, not taken for 4 ohm.
    checkImport: function (json) {
        if (json.speaker_type === undefined || json.speaker_type === 0 || json.speaker_type === 1)
            return ""
        var bad = JSON.stringify(json.speaker_type)
        delete json.speaker_type
        return qsTr("Imported without the speaker type: %1 is not a speaker type (0 for 4 ohm, 1 for 8 ohm).").arg(bad)
    }
    // The speaker type of an imported file goes to the device as the
    // matching object of the installed speaker table; without it the rest
    // is imported and the page says what was left out and why.
    afterImport: function (json) {
        if (json.speaker_type === undefined)
            return ""
        readSpeakerTable()
        var name = json.speaker_type === 1 ? "player_8ohm" : "player_4ohm"
        if (!page.speakerFileFound)
            return qsTr("Imported without the speaker type: the speaker table is not installed (looked for %1).").arg(page.speakerFile)
        if (page.speakerTable[name] === undefined)
            return qsTr("Imported without the speaker type: the speaker table %1 lacks \"%2\".").arg(page.speakerFile).arg(name)
        page.device.setExternalSpeakerConfigJson(JSON.stringify(page.speakerTable[name]), Dst.mainUnit)
        return ""
    }
    // The maker's installation data; looked for again on every showing.
    property string dataDir: appDir
    readonly property string speakerFile: dataDir + "/speaker_config.json"
    property bool speakerFileFound: false

    function readSpeakerTable() {
        speakerFileFound = VyrnosApp.fileExists(speakerFile)
        var r = Pack.parseObject(speakerFileFound ? VyrnosApp.inputConfig(speakerFile) : "")
        speakerTable = r.ok ? r.value : {}
    }
    function readExtras() {
        cascade = Pack.cascadeRows(device)
        if (!device)
            return
        device.getExternalSpeakerConfigJson(Dst.mainUnit)
        readSpeakerTable()
    }
    onVisibleChanged: if (visible) readExtras()
    Component.onCompleted: if (visible) readExtras()
    // Every report of the chain re-reads the units the input rows are
    // named by (re-cabled units change rows with the count the same).
    function reloadCascade() {
        var rows = Pack.cascadeRows(device)
        if (!Pack.sameCascade(rows, cascade))
            cascade = rows
    }
    Connections {
        target: SubDeviceListModel
        function onCountChanged() { if (page.visible) page.reloadCascade() }
        function onChainReported() { if (page.visible) page.reloadCascade() }
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetExternalSpeakerConfigJson(str, src) {
            if (!page.visible) return
            var s = String(str)
            page.speakerType = s.indexOf("player_4ohm") >= 0 ? 0 : (s.indexOf("player_8ohm") >= 0 ? 1 : -1)
        }
        function onSigAudioInputDetect(str) {
            if (!detection.opened) return
            var r = Pack.parseObject(str)
            if (!r.ok || !r.value.jtk477 || typeof r.value.jtk477 !== "object") return
            var levels = []
            for (var name in r.value.jtk477) {
                var a = r.value.jtk477[name]
                levels.push({ name: name.replace("jq37", page.jq37Name),
                              value: Array.isArray(a) && a.length ? Number(a[0]) || 0 : 0 })
            }
            bars.model = levels
        }
    }

    BorderButton {
        objectName: "detectionButton"
        text: qsTr("Detection")
        Layout.preferredWidth: 120
        onClicked: detection.open()
    }
    Popup {
        id: detection
        objectName: "detection"
        modal: true
        width: 600
        height: 520
        anchors.centerIn: Overlay.overlay
        onOpened: if (page.device) page.device.audioInputDetect(1)
        onClosed: if (page.device) page.device.audioInputDetect(0)
        ListView {
            id: bars
            anchors.fill: parent
            clip: true
            delegate: Row {
                height: 40
                spacing: 8
                PlainText { width: 160; text: modelData.name; font.pixelSize: 14; verticalAlignment: Text.AlignVCenter; height: 40 }
                Rectangle {
                    width: 380; height: 12; anchors.verticalCenter: parent.verticalCenter
                    color: Style.sliderGroove
                    Rectangle {
                        height: parent.height
                        color: Style.accent
                        width: Math.min(1, modelData.value / 8000000) * parent.width
                        Behavior on width { NumberAnimation { duration: 200 } }
                    }
                }
            }
        }
    }
}
