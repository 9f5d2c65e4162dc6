import QtQuick 2.15
import ".."

// One instance serves ZQ37X, another ZQ943.
PtzCameraPage {
    pageName: "ZQ943"
    rereadMode: false
    followModeReplies: true
    presetEnable: false
    jsonNetwork: true
    // The start-up position is asked for, but its reply changes nothing here.
    requests: ["getStartupPosition", "getOsdMirrorState", "getPrivacyEnable", "getFlipState", "getMirrorState",
               "getVideoMode", "getVideoTrackMode"]
}
