import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "../camera.js" as Cam
import ".."

// Flips, audio and cam mode beside the pan, tilt and zoom pad.
CameraPage {
    id: page
    property var zoomRange: []
    requests: ["getFlipState", "getMirrorState", "getVideoMode", "getVideoTrackMode", "getUacState"]
    onRefreshed: {
        zoomRange = DSCamera.getRange("zoom")
        pad.zoomRange = zoomRange
        pad.rangeInit = true
    }
    side: CameraDirection { id: pad; objectName: "cameraDirection"; device: page.device }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Audio Enable"), signal: "sigGetUacState", setter: "setUacState" }
        ]
    }
    Text { text: qsTr("(*Restart to take effect)"); opacity: 0.4 }
    CamModeBox { device: page.device; entries: Cam.camModes("DirectionPadCameraSettings") }
}
