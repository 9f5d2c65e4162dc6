import QtQuick 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import ".."

// Cam mode with split screen (its number) and speaker tracking (its
// sensitivity).
CameraPage {
    id: page
    // A flip reply below 0: the camera has no vertical flip.
    property bool flipvMissing: false

    requests: ["getOsdMirrorState", "getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode",
               "getSplitScreenNumber", "getSpeakerTrackDelay"]

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetFlipState(state) { page.flipvMissing = state < 0 }
    }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), signal: "sigGetOsdMirrorState", setter: "setOsdMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState" }
        ]
        hidden: page.flipvMissing ? ["setFlipState"] : []
    }
    CamModeBox {
        id: modeBox
        device: page.device
        entries: Cam.camModes("SplitTrackingCameraSettings")
    }
    CameraBoxRow {
        objectName: "splitRow"
        visible: modeBox.current !== null && modeBox.current.value === 3
        device: page.device
        label: qsTr("Split Num")
        signalName: "sigGetSplitScreenNumber"
        setter: "setSplitScreenNumber"
        entries: [{ text: "2", value: 2 }, { text: "3", value: 3 }, { text: "4", value: 4 }, { text: "5", value: 5 },
                  { text: "6", value: 6 }]
    }
    CameraBoxRow {
        objectName: "delayRow"
        visible: modeBox.current !== null && modeBox.current.value === 1
        device: page.device
        label: qsTr("Traking Sensitivity")
        signalName: "sigGetSpeakerTrackDelay"
        setter: "setSpeakerTrackDelay"
        entries: [{ text: qsTr("High"), value: 1 }, { text: qsTr("Mid"), value: 3 }, { text: qsTr("Low"), value: 5 }]
    }
}
