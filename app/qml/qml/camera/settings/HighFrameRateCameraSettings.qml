import QtQuick 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import ".."

// Flips, OSD mirror, cam mode, "60FPS Enable" and the combo key.
CameraPage {
    id: page
    property bool fliphEnable: true
    property bool flipvEnable: false
    property bool frameRateEnable: false
    property bool comboKeyEnable: false
    property bool speakerTrackingEnable: false
    // Once shown, these rows stay for later devices on this page.
    property bool frameRateShown: false
    property bool comboKeyShown: false

    requests: ["getOsdMirrorState", "getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode", "getFrameRateSwitch"]
    onRefreshed: if (comboKeyEnable) device.getComboKey()

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetFrameRateSwitch(state) { page.frameRateShown = true }
        function onSigGetComboKey(state) { page.comboKeyShown = true }
    }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState", visible: page.fliphEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), signal: "sigGetOsdMirrorState", setter: "setOsdMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState", visible: page.flipvEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "60FPS Enable"), signal: "sigGetFrameRateSwitch", setter: "setFrameRateSwitch",
              visible: page.frameRateEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Combo Key"), signal: "sigGetComboKey", setter: "setComboKey",
              visible: page.comboKeyEnable }
        ]
        hidden: (page.frameRateShown ? [] : ["setFrameRateSwitch"]).concat(page.comboKeyShown ? [] : ["setComboKey"])
    }
    CamModeBox {
        device: page.device
        entries: Cam.camModes("HighFrameRateCameraSettings", { speakerTrackingEnable: page.speakerTrackingEnable })
    }
}
