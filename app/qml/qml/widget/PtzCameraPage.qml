import QtQuick 2.15
import DSCamera 1.0
import "../item"
import "../js/camera.js" as Cam

// The device pages of the network PTZ cameras (ZQ978, ZQ947): requests once
// the controller opened the camera, check boxes, cam mode and the network
// panel of single operations.
CameraPage {
    id: page
    property string pageName: "ZQ978"
    // ZQ978 asks for the mode again after a choice; ZQ947 keeps its choice.
    property bool rereadMode: true
    property var zoomRange: []

    requestOnOpened: true
    requests: ["getOsdMirrorState", "getPrivacyEnable", "getFlipState", "getMirrorState", "getVideoMode",
               "getVideoTrackMode", "getStartupPosition"]
    onRefreshed: zoomRange = DSCamera_.getRange("zoom")
    onCameraOpened: network.initUI(page.devicePtr)

    CameraCheckRows {
        width: parent.width
        device: page.devicePtr
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Osd Mirror"), signal: "sigGetOsdMirrorState", setter: "setOsdMirrorState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState" },
            { label: QT_TRANSLATE_NOOP("Camera", "Privacy Protection"), signal: "sigGetPrivacyEnable", setter: "setPrivacyEnable" },
            { label: QT_TRANSLATE_NOOP("Camera", "Call preset 1 when power on"), signal: "sigGetStartupPosition", setter: "setStartupPosition" }
        ]
    }
    CamModeBox {
        device: page.devicePtr
        entries: Cam.camModes(page.pageName)
        followReplies: page.rereadMode
        onChosen: if (page.rereadMode) { page.devicePtr.getVideoMode(); page.devicePtr.getVideoTrackMode() }
    }
    ZQ978NetworkSetting {
        id: network
        objectName: "networkSetting"
    }
}
