import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "teanoise.js" as Noise
import "teahybrid.js" as Hybrid
import "../audio"
import "../controls"

// One unit of an outside-SDK or hybrid system: picture, name, mute, serial
// number and version above, the unit's controls below. Every request goes
// to the system's top-level device. On an SDK system it speaks the outside
// SDK's operations and the unit object gives picture and texts; on a hybrid
// system (`hybrid`) it reads and writes the unit's record by serial number,
// and the texts come from the selected list row. The unit pages differ only
// by which controls they show.
Item {
    id: page
    objectName: "teaSdkUnitPage"
    property bool hybrid: false
    // Which controls this unit has.
    property bool microphone: true
    property bool modeList: true
    property bool noise: true
    property bool privacy: true
    property bool delay: false
    property bool rangeMode: false
    property bool speaker: false
    property bool muteCheck: false
    property bool hideMuteIcon: false

    required property var device
    property var unit: null
    readonly property var info: Global.teaSetting.deviceInfo || ({})
    property string unitTypeName
    property string unitModelName
    property string sn
    property bool muted: false
    property real lastTrad: 1.0
    property real lastAi: 1.0
    property int mode: -1
    readonly property int streamType: speaker ? 1 : 0

    // The delay slider of a hybrid unit shows once its record holds a delay.
    property bool hasDelay: !hybrid
    property bool writePending: false

    function refresh() {
        if (!device)
            return
        if (hybrid) {
            refreshHybrid()
            return
        }
        unit = device.getCascade(Global.teaSetting.subDeviceIndex)
        sn = unit ? String(unit.getSerialNumber()) : ""
        nameText.text = unit ? String(unit.getProductName()) : ""
        serialText.text = sn
        versionText.text = unit ? String(unit.getCurrentVersion ? unit.getCurrentVersion() : "") : ""
        picture.path = unit ? String(unit.getImagePath()) : ""
        unitTypeName = unit ? String(unit.getDeviceType()) : ""
        unitModelName = unit ? String(unit.getDeviceModel()) : ""
        if (speaker) {
            device.getTeaMuteState(1)
            device.getTeaDeviceSpeakerOverallEqMode()
            device.getTeaDeviceMode()
            device.getTeaDeviceSpeakerMaxVolume(sn)
            return
        }
        if (noise) {
            device.getTeaDevicePreprocessOverallTraditionalNsAggressiveness()
            device.getTeaDevicePreprocessOverallAiNsAggressiveness()
        }
        if (privacy)
            device.getTeaDeviceOverallWorkingMode()
        device.getTeaMuteState(0)
        if (modeList)
            device.getTeaDeviceMode()
        if (rangeMode || delay)
            device.getTeaDevicePreprocessRangeMode(sn)
        if (delay)
            device.getTeaDeviceUserMicrophoneDelay(sn)
    }

    function refreshHybrid() {
        var info = Global.teaSetting.deviceInfo || {}
        sn = String(info.serial_number || "")
        nameText.text = String(info.product_name || "")
        serialText.text = sn
        versionText.text = String(info.current_version || "")
        picture.path = String(info.image_path || "")
        device.getConfigJsonBySn(Hybrid.request([{ sn: sn, product_name: nameText.text }]))
    }
    // One record with the changed keys; a write that cannot go out says so.
    function writeRecord(fields) {
        if (!device)
            return false
        writePending = true
        if (device.setConfigJsonBySn(Hybrid.write(sn, fields)) !== 0) {
            writePending = false
            Global.showMessageBox(qsTr("The setting could not be sent to the device."))
            return false
        }
        return true
    }
    function applyRecord(r) {
        var b = function (k) { return r.hasOwnProperty(k) }
        if (speaker) {
            if (b("spk_mute")) { muted = Hybrid.flag(r.spk_mute) }
            if (b("spk_mode")) { mode = Number(r.spk_mode) !== 0 ? 1 : 0; modeBox.currentIndex = modeBox.indexOfValue(mode) }
            var v = Hybrid.number(r.spk_max_volume, 0, 1)
            if (!isNaN(v)) { gainSlider.value = Math.floor(v * 100 + 1e-6); gainShown = gainSlider.value }
            return
        }
        if (b("mic_mute")) { muted = Hybrid.flag(r.mic_mute); muteBox.checked = muted }
        if (b("mic_mode")) { mode = Number(r.mic_mode) === 1 ? 1 : 0; modeBox.currentIndex = modeBox.indexOfValue(mode) }
        if (b("private")) privacySwitch.checked = Hybrid.flag(r["private"])
        if (b("mic_range_mode")) rangeSwitch.checked = Number(r.mic_range_mode) === 1
        var t = Hybrid.number(r.mic_trad_denoise, 0, 1), a = Hybrid.number(r.mic_ai_denoise, 0, 1)
        if (!isNaN(t)) lastTrad = t
        if (!isNaN(a)) lastAi = a
        if (!isNaN(t) || !isNaN(a)) applyPreset()
        var d = Hybrid.number(r.echo_delay, 20, 400)
        if (!isNaN(d)) { hasDelay = true; delaySlider.value = d }
    }

    // User actions, by transport.
    function toggleMute() {
        if (hybrid) {
            muted = !muted
            muteBox.checked = muted
            var f = {}
            f[speaker ? "spk_mute" : "mic_mute"] = muted
            writeRecord(f)
            return
        }
        device.setTeaMuteState(streamType, muted ? 0 : 1)
    }
    function sendMuteBox(on) {
        if (hybrid) { muted = on; writeRecord({ mic_mute: on }); return }
        device.setTeaMuteState(0, on ? 1 : 0)
    }
    function sendMode(v) {
        mode = v
        if (hybrid) writeRecord(speaker ? { spk_mode: v } : { mic_mode: v })
        else if (speaker) device.setTeaDeviceSpeakerOverallEqMode(v)
        else device.setTeaDeviceMode(v)
    }
    function sendPrivacy(on) {
        if (hybrid) writeRecord({ "private": on ? 1 : 0 })
        else device.setTeaDeviceOverallWorkingMode(on ? 1 : 0)
    }
    function sendRange(on) {
        if (hybrid) writeRecord({ mic_range_mode: on ? 1 : 0 })
        else device.setTeaDevicePreprocessRangeMode(sn, on ? 1 : 0)
    }
    function sendDelay(v) {
        if (hybrid) writeRecord({ echo_delay: v })
        else device.setTeaDeviceUserMicrophoneDelay(sn, v)
    }
    function sendGain(shown) {
        if (hybrid) writeRecord({ spk_max_volume: shown / 100 })
        else device.setTeaDeviceSpeakerMaxVolume(sn, shown / 100)
    }
    // The hybrid unit takes its gain once the handle is let go (or a key or
    // wheel step lands), not while it is dragged; a gain it already has is
    // not sent again.
    property int gainShown: -1
    function settleGain() {
        var v = Math.round(gainSlider.position)
        if (v === gainShown)
            return
        gainShown = v
        sendGain(v)
    }

    function applyPreset() {
        var i = Noise.presetIndex(lastTrad, lastAi)
        if (i >= 0)
            noiseList.currentIndex = i
    }

    function choosePreset(i) {
        var p = Noise.presets[i]
        if (hybrid) {
            writeRecord({ mic_ai_denoise: p.ai, mic_trad_denoise: p.trad })
            return
        }
        device.setTeaDevicePreprocessOverallAiNsAggressiveness(p.ai)
        device.setTeaDevicePreprocessOverallTraditionalNsAggressiveness(p.trad)
    }

    Component.onCompleted: refresh()
    Connections {
        target: Global.teaSetting
        function onSubDeviceIndexChanged() { if (page.visible) page.refresh() }
    }

    Connections {
        target: page.hybrid ? page.device : null
        ignoreUnknownSignals: true
        function onSigGetConfigJsonBySn(str) {
            var r = Hybrid.recordFor(str, page.sn)
            if (r)
                page.applyRecord(r)
        }
        function onSigSetConfigJsonBySn(result) {
            if (!page.writePending)
                return
            page.writePending = false
            if (result !== 0)
                Global.showMessageBox(qsTr("The device did not take the setting."))
        }
    }

    Connections {
        target: page.hybrid ? null : page.device
        ignoreUnknownSignals: true
        function onSigTeaMuteStateUpdate(streamType, isMute) {
            if (streamType === page.streamType) {
                page.muted = isMute
                muteBox.checked = isMute
            }
        }
        function onSigTeaModeStateUpdate(m) { if (!page.speaker) { page.mode = m; modeBox.currentIndex = modeBox.indexOfValue(m) } }
        function onSigTeaDeviceSpeakerOverallEqModeStateUpdate(m, err) {
            if (page.speaker) { page.mode = m; modeBox.currentIndex = modeBox.indexOfValue(m) }
        }
        function onSigTeaDeviceOverallWorkingModeStateUpdate(m, err) { privacySwitch.checked = m !== 0 }
        function onSigTeaDevicePreprocessAiNsAggressivenessUpdate(v, err) { page.lastAi = v; page.applyPreset() }
        function onSigTeaDevicePreprocessTraditionalNsAggressivenessUpdate(v, err) { page.lastTrad = v; page.applyPreset() }
        function onSigTeaDevicePreprocessUserMicrophoneDelayUpdate(s, v, err) {
            if (s === page.sn && err === 0)
                delaySlider.value = v
        }
        function onSigTeaDevicePreprocessRangeModeStateUpdate(s, m, err) {
            if (s === page.sn)
                rangeSwitch.checked = m === 1
        }
        function onSigTeaDeviceSpeakerMaxVolumeStateUpdate(s, v, err) {
            if (s === page.sn)
                gainSlider.value = Math.floor(v * 100 + 1e-6)
        }
    }

    Column {
        anchors.fill: parent
        spacing: 12

        Rectangle {
            width: parent.width
            height: 140
            radius: Style.cardRadius
            color: Style.pageBackground
            DevicePicture {
                id: picture
                x: 16; y: 16
                width: 108; height: 108
            }
            PictureStandIn {
                picture: picture
                // From where the picture comes: the SDK page's unit object (also
                // when the window opened the page, with no row clicked), the
                // hybrid page's list row. The page's own kind when neither tells.
                deviceType: (page.hybrid ? page.info.device_type : page.unitTypeName) || (page.speaker ? "Speaker" : "Microphone")
                model: String((page.hybrid ? page.info.device_model : page.unitModelName) || "")
            }
            Column {
                x: 140; y: 20
                spacing: 8
                Row {
                    spacing: 12
                    PlainText { id: nameText; objectName: "teaUnitName"; font.pixelSize: 18; font.bold: true }
                    MuteIcon {
                        id: muteIcon
                        objectName: "teaMuteIcon"
                        visible: !page.muteCheck
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 26
                        implicitHeight: 26
                        kind: page.speaker ? "speaker" : "microphone"
                        muted: page.muted
                        onClicked: page.toggleMute()
                    }
                }
                PlainText { font.pixelSize: 14; text: qsTr("Serial Number:") + " " + serialText.text }
                PlainText { id: serialText; visible: false }
                PlainText { font.pixelSize: 14; text: qsTr("Firmware Version:") + " " + versionText.text }
                PlainText { id: versionText; visible: false }
            }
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
                BaseCheckBox {
                    id: muteBox
                    objectName: "teaMuteBox"
                    visible: page.muteCheck
                    text: qsTr("Mute")
                    onToggled: page.sendMuteBox(checked)
                }
                Row {
                    visible: page.modeList
                    spacing: 12
                    Text { objectName: "teaModeLabel"; width: 220; text: qsTr("Device Mode"); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                    BaseComboBox {
                        id: modeBox
                        objectName: "teaModeBox"
                        width: 200; height: 32
                        // The speaker's mode numbers run the other way round.
                        model: page.speaker
                               ? [{ text: qsTr("Music Mode"), value: 1 }, { text: qsTr("Conference Mode"), value: 0 }]
                               : [{ text: qsTr("Music Mode"), value: 0, enabled: !page.muted }, { text: qsTr("Conference Mode"), value: 1 }]
                        currentIndex: -1
                        onActivated: page.sendMode(currentValue)
                        // The list is rebuilt when the mute changes (Music's
                        // entry follows it); keep showing the unit's mode.
                        onModelChanged: Qt.callLater(function () {
                            if (page.mode >= 0)
                                modeBox.currentIndex = modeBox.indexOfValue(page.mode)
                        })
                    }
                }
                Row {
                    visible: page.noise
                    enabled: page.mode === 1
                    spacing: 12
                    Text { width: 220; text: qsTr("Noise Elimination Level"); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter
                           opacity: parent.enabled ? 1 : Style.disabledTextOpacity }
                    BaseComboBox {
                        id: noiseList
                        objectName: "teaNoiseBox"
                        width: 200; height: 32
                        model: [{ text: qsTr("Low"), value: 0 }, { text: qsTr("Mid"), value: 1 }, { text: qsTr("High"), value: 2 }]
                        currentIndex: -1
                        onActivated: page.choosePreset(currentIndex)
                    }
                }
                Row {
                    visible: page.privacy
                    spacing: 12
                    Text { width: 220; text: qsTr("Privacy Mode"); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                    BaseSwitch {
                        id: privacySwitch
                        objectName: "teaPrivacySwitch"
                        onToggled: page.sendPrivacy(checked)
                        ToolTip {
                            visible: privacySwitch.hovered
                            text: qsTr("After opening the privacy mode, ") + qsTr("the device will boot in mute state by default, ")
                                  + qsTr("and for adapted platforms, it will automatically mute after logout")
                        }
                    }
                    Text { text: qsTr("(*Auto Restart)"); font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                }
                Row {
                    visible: page.rangeMode
                    spacing: 12
                    Text { width: 220; text: qsTr("Near Field Pickup"); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                    BaseSwitch {
                        id: rangeSwitch
                        objectName: "teaRangeSwitch"
                        onToggled: page.sendRange(checked)
                    }
                }
                // Labelled as the rows above: the label column is 220 wide
                // plus the rows' 12 of spacing, in the same face.
                VolumeSlider {
                    id: delaySlider
                    objectName: "teaDelaySlider"
                    visible: page.delay && page.hasDelay
                    text: qsTr("User Microphone Delay")
                    font.pixelSize: 15
                    textOpacity: 1
                    leftTextWidth: 220
                    spacing: 12
                    from: 20; to: 400
                    onMoved: page.sendDelay(Math.round(value))
                }
                VolumeSlider {
                    id: gainSlider
                    objectName: "teaGainSlider"
                    visible: page.speaker
                    text: qsTr("Gain")
                    font.pixelSize: 15
                    textOpacity: 1
                    leftTextWidth: 220
                    spacing: 12
                    from: 0; to: 100
                    onMoved: {
                        if (!page.hybrid)
                            page.sendGain(Math.round(value))
                        else if (!pressed)
                            page.settleGain()
                    }
                    onReleased: if (page.hybrid) page.settleGain()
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
}
