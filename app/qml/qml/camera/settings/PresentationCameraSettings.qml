import QtQuick 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import ".."
import "../../shared/destination.js" as Dst

// Presentation and discussion modes with their split number, watermark,
// PiP, combo key, human detection and, with networkEnable, the network panel.
CameraPage {
    id: page
    property bool fliphEnable: true
    property bool flipvEnable: false
    property bool comboKeyEnable: false
    property bool humanDetectionBlindEnable: false
    property bool splitScreenEnable: false
    property bool presentationModeEnable: true
    property bool networkEnable: false
    // Reply flags, reset on every showing: -1 until the camera reported.
    property int watermarkState: -1
    property int pipState: -1
    property bool humanDetectionShown: false
    property bool flipvMissing: false
    // Once shown, the combo-key row stays for later devices on this page.
    property bool comboKeyShown: false

    requests: ["getOsdMirrorState", "getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode"]
    onRefreshed: {
        watermarkState = -1
        pipState = -1
        humanDetectionShown = false
        device.getWatermark()
        device.getPiPMode()
        if (comboKeyEnable)
            device.getComboKey()
        if (humanDetectionBlindEnable)
            device.getHumanDetectionBlind()
        if (networkEnable) {
            device.getConfigJson(Dst.mainUnit)
            network.start(device)
        }
        if (splitScreenEnable)
            device.getSplitScreenNumber()
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetFlipState(state) { page.flipvMissing = state < 0 }
        function onSigGetWatermark(state) { page.watermarkState = state }
        function onSigGetPiPMode(state) { page.pipState = state }
        function onSigGetComboKey(state) { page.comboKeyShown = true }
        function onSigGetHumanDetectionBlind(state) { page.humanDetectionShown = true }
    }

    Row {
        width: parent.width
        spacing: 24
        Column {
            width: page.networkEnable ? parent.width * 0.5 - 12 : parent.width
            spacing: 12
            CameraCheckRows {
                id: checks
                width: parent.width
                device: page.device
                rows: [
                    { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState",
                      visible: page.fliphEnable },
                    { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), signal: "sigGetOsdMirrorState", setter: "setOsdMirrorState" },
                    { label: QT_TRANSLATE_NOOP("Camera", "Watermark"), signal: "sigGetWatermark", setter: "setWatermark" },
                    { label: QT_TRANSLATE_NOOP("Camera", "PiP Mode"), signal: "sigGetPiPMode", setter: "setPiPMode" },
                    { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState",
                      visible: page.flipvEnable },
                    { label: QT_TRANSLATE_NOOP("Camera", "Combo Key"), signal: "sigGetComboKey", setter: "setComboKey",
                      visible: page.comboKeyEnable },
                    { label: QT_TRANSLATE_NOOP("Camera", "Human Detection Blind"), signal: "sigGetHumanDetectionBlind",
                      setter: "setHumanDetectionBlind", visible: page.humanDetectionBlindEnable }
                ]
                hidden: {
                    var h = []
                    if (page.watermarkState < 0)
                        h.push("setWatermark")
                    if (page.pipState < 0)
                        h.push("setPiPMode")
                    if (page.flipvMissing)
                        h.push("setFlipState")
                    if (!page.comboKeyShown)
                        h.push("setComboKey")
                    if (!page.humanDetectionShown)
                        h.push("setHumanDetectionBlind")
                    return h
                }
            }
            TipIcon {
                visible: page.comboKeyEnable && page.comboKeyShown
                text: qsTr("\"+\" and \"-\" turn the light on/off.\n\"-\" and \"mute\" turn the prompt tone on/off.")
            }
            CamModeBox {
                id: modeBox
                device: page.device
                entries: Cam.camModes("PresentationCameraSettings", { presentationModeEnable: page.presentationModeEnable })
            }
            CameraBoxRow {
                objectName: "splitRow"
                visible: page.splitScreenEnable && modeBox.current !== null && modeBox.current.value === 3
                device: page.device
                label: qsTr("Split Num")
                signalName: "sigGetSplitScreenNumber"
                setter: "setSplitScreenNumber"
                entries: [{ text: "6", value: 6 }, { text: "8", value: 8 }]
            }
        }
        CameraNetworkPanel {
            id: network
            objectName: "cameraNetwork"
            visible: page.networkEnable
            width: parent.width * 0.5 - 12
        }
    }
}
