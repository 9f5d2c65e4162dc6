import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "camera.js" as Cam
import "../shared/destination.js" as Dst

// The device pages of the network PTZ cameras (settings/PtzCameraSettings,
// PtzKeptModeCameraSettings, PtzJsonNetworkCameraSettings): requests
// once the controller opened the camera, check boxes, cam mode and the
// network panel (single operations; with `jsonNetwork` the configuration-JSON
// page once the camera answered for it).
CameraPage {
    id: page
    property string pageName: "PtzCameraSettings"
    // The mode is asked for again after a choice, or the box keeps the choice.
    property bool rereadMode: true
    property bool followModeReplies: rereadMode
    property var zoomRange: []
    property bool presetEnable: true
    property bool jsonNetwork: false

    requestOnOpened: true
    requests: ["getOsdMirrorState", "getPrivacyEnable", "getFlipState", "getMirrorState", "getVideoMode",
               "getVideoTrackMode", "getStartupPosition"]
    onRefreshed: {
        zoomRange = DSCamera.getRange("zoom")
        pad.zoomRange = zoomRange
        pad.rangeInit = true
    }
    // With rereadMode the mode is read back a while after the pad was used.
    side: CameraDirection {
        id: pad
        objectName: "cameraDirection"
        device: page.device
        onActionTrigger: if (page.rereadMode) modeReread.restart()
    }
    Timer {
        id: modeReread
        interval: 800
        onTriggered: {
            if (!page.device)
                return
            page.device.getVideoMode()
            page.device.getVideoTrackMode()
        }
    }
    onCameraOpened: {
        if (jsonNetwork)
            page.device.getConfigJson(Dst.mainUnit)
        network.start(page.device)
    }

    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), signal: "sigGetOsdMirrorState", setter: "setOsdMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Privacy Protection"), signal: "sigGetPrivacyEnable", setter: "setPrivacyEnable" },
            { label: QT_TRANSLATE_NOOP("Camera", "Call preset 1 when power on"), signal: "sigGetStartupPosition", setter: "setStartupPosition",
              visible: page.presetEnable }
        ]
    }
    CamModeBox {
        device: page.device
        entries: Cam.camModes(page.pageName)
        followReplies: page.followModeReplies
        onChosen: if (page.rereadMode) { page.device.getVideoMode(); page.device.getVideoTrackMode() }
    }
    CameraNetworkPanel {
        id: network
        objectName: "cameraNetwork"
        width: parent.width
        jsonEnabled: page.jsonNetwork
    }
}
