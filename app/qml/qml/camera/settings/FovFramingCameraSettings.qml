import QtQuick 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import ".."
import "../../shared/destination.js" as Dst

// Framing cameras: cam mode, the FOV of panorama mode, OSD mirror, focus,
// audio, vertical screen and, with networkEnable, the network panel.
CameraPage {
    id: page
    property bool osdMirrorEnable: true
    property bool flipEnable: true
    property bool focusEnable: false
    property bool audioEnable: true
    property bool networkEnable: false
    property bool frameRateEnable: false
    property bool speakerTrackingEnable: false
    property int sightAngleVisible: 0
    property bool verticalScreenEnabled: false
    // A configuration-JSON reply marks a camera whose mode is not set here.
    property bool camModeHidden: false

    requests: ["getOsdMirrorState", "getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode", "getUacState",
               "getVerticalScreenMode", "getAutoFocusState", "getSightAngle"]
    onRefreshed: {
        fovRow.entries = Cam.fovEntries(sightAngleVisible)
        camModeHidden = false
        if (networkEnable) {
            device.getConfigJson(Dst.mainUnit)
            network.start(device)
        }
    }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState", visible: page.flipEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Auto Focus"), signal: "sigGetAutoFocusState", setter: "setAutoFocusState", visible: page.focusEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), signal: "sigGetOsdMirrorState", setter: "setOsdMirrorState", visible: page.osdMirrorEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Audio Enable"), signal: "sigGetUacState", setter: "setUacState", visible: page.audioEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Vertical Screen"), signal: "sigGetVerticalScreenMode", setter: "setVerticalScreenMode",
              visible: page.verticalScreenEnabled }
        ]
    }
    Text { visible: page.audioEnable || page.verticalScreenEnabled; text: qsTr("(*Restart to take effect)"); opacity: 0.4 }
    CamModeBox {
        id: modeBox
        visible: !page.camModeHidden
        device: page.device
        entries: Cam.camModes("FovFramingCameraSettings", { speakerTrackingEnable: page.speakerTrackingEnable })
        onChosen: page.device.getSightAngle()
    }
    CameraBoxRow {
        id: fovRow
        visible: page.sightAngleVisible !== 0
        // Chosen only in panorama mode; the tip says so also while it cannot be.
        choosable: modeBox.currentIndex === 0
        device: page.device
        label: qsTr("FOV")
        signalName: "sigGetSightAngle"
        setter: "setSightAngle"
        entries: Cam.fovEntries(page.sightAngleVisible)
        tip: qsTr("Only effective in panorama mode")
    }
    CameraNetworkPanel {
        id: network
        objectName: "cameraNetwork"
        visible: page.networkEnable
        width: Math.min(parent.width, 600)
        onConfigReceived: page.camModeHidden = true
    }
}
