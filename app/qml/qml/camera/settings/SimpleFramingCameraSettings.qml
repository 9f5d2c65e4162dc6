import QtQuick 2.15
import Vyrnos 1.0
import "../camera.js" as Cam
import ".."

// Flips and cam mode only.
CameraPage {
    id: page
    requests: ["getOsdMirrorState", "getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode", "getUacState"]

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState" }
        ]
    }
    CamModeBox { device: page.device; entries: Cam.camModes("SimpleFramingCameraSettings") }
}
