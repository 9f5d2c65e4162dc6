import QtQuick 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import ".."

// Cameras without AI modes: flips, power-line frequency, FOV, focus, audio
// and frame rate, each row as the model's flags allow.
CameraPage {
    id: page
    property bool freqVisible: true
    property bool audioEnable: false
    property bool flipvVisible: false
    property bool focusEnable: false
    property bool frameRateEnable: false
    property int sightAngleVisible: 0

    requests: ["getMirrorState", "getFlipState", "getPowerLineReq", "getSightAngle", "getUacState", "getAutoFocusState"]
    onRefreshed: {
        fovRow.entries = Cam.fovEntries(sightAngleVisible)
        frameRow.replied = false
        if (frameRateEnable)
            device.getFrameRateSwitch()
    }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState", visible: page.flipvVisible },
            { label: QT_TRANSLATE_NOOP("Camera", "Auto Focus"), signal: "sigGetAutoFocusState", setter: "setAutoFocusState", visible: page.focusEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Audio Enable"), signal: "sigGetUacState", setter: "setUacState", visible: page.audioEnable }
        ]
    }
    Text { visible: page.audioEnable; text: qsTr("(*Restart to take effect)"); opacity: 0.4 }
    CameraBoxRow {
        visible: page.freqVisible
        device: page.device
        label: qsTr("Frequence")
        signalName: "sigGetPowerLineFreq"
        setter: "setPowerLineReq"
        entries: [{ text: "50Hz", value: 1 }, { text: "60Hz", value: 2 }]
    }
    CameraBoxRow {
        id: fovRow
        visible: page.sightAngleVisible !== 0
        device: page.device
        label: qsTr("FOV")
        signalName: "sigGetSightAngle"
        setter: "setSightAngle"
        entries: Cam.fovEntries(page.sightAngleVisible)
    }
    CameraBoxRow {
        id: frameRow
        visible: page.frameRateEnable && replied
        device: page.device
        label: qsTr("Frame Rate")
        signalName: "sigGetFrameRateSwitch"
        setter: "setFrameRateSwitch"
        entries: [{ text: "2560x1440P 30", value: 0 }, { text: "1920x1080P 60", value: 1 }]
        note: qsTr("(*Restart to take effect)")
    }
}
