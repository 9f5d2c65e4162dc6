import QtQuick 2.15
import Vyrnos 1.0
import ".."

// Network PTZ camera without the power-on preset; its network panel turns
// into the configuration-JSON one once the camera answered. Two table
// positions name this page (models ZQ37X and ZQ943).
PtzCameraPage {
    pageName: "PtzJsonNetworkCameraSettings"
    rereadMode: false
    followModeReplies: true
    presetEnable: false
    jsonNetwork: true
    // The start-up position is asked for, but its reply changes nothing here.
    requests: ["getStartupPosition", "getOsdMirrorState", "getPrivacyEnable", "getFlipState", "getMirrorState",
               "getVideoMode", "getVideoTrackMode"]
}
