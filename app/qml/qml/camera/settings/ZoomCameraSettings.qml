import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import ".."
import "../../controls"

// Flips (reported the other way round), focus and a zoom slider.
CameraPage {
    id: page
    property bool flipEnable: true
    property bool focusEnable: true
    // A zoom report skipped while the slider was held: written once the
    // drag ended unless a later report did it.
    property bool zoomSkipped: false

    previewBoundFromStart: false
    requests: ["getOsdMirrorState", "getMirrorState", "getFlipState", "getVideoMode", "getVideoTrackMode", "getUacState",
               "getVerticalScreenMode", "getAutoFocusState", "getSightAngle"]
    onCameraOpened: {
        var r = DSCamera.getRange("zoom")
        if (!r || r.length < 3 || !(r[1] > r[0]))
            return
        zoom.to = r[1]
        zoom.from = r[0]
        zoom.value = r[2]
    }

    function writeZoom() {
        zoomSkipped = false
        DSCamera.zoom = zoom.value
    }

    // The camera reports the flips the other way round: ticked means 0.
    CameraCheckRows {
        width: parent.width
        device: page.device
        rows: [
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-H"), signal: "sigGetMirrorState", setter: "setMirrorState", invert: true },
            { label: QT_TRANSLATE_NOOP("Camera", "Flip-V"), signal: "sigGetFlipState", setter: "setFlipState", invert: true,
              visible: page.flipEnable },
            { label: QT_TRANSLATE_NOOP("Camera", "Auto Focus"), signal: "sigGetAutoFocusState", setter: "setAutoFocusState",
              visible: page.focusEnable }
        ]
    }
    VolumeSlider {
        id: zoom
        objectName: "zoomSlider"
        width: Math.min(parent.width, 500)
        leftTextWidth: 100
        text: qsTr("Zoom")
        from: 0
        to: 0
        // Writes only once the slider is let go.
        onMoved: {
            if (pressed)
                page.zoomSkipped = true
            else
                page.writeZoom()
        }
        onPressedChanged: if (!pressed && page.zoomSkipped) settle.restart()
    }
    Timer {
        id: settle
        // Past the slider's own throttle: a report still due writes first.
        interval: Style.sliderThrottle + 50
        onTriggered: if (page.zoomSkipped) page.writeZoom()
    }
}
