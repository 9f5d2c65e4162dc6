import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "../camera.js" as Cam
import ".."
import "../../controls"

// Brightness and hue, power-line frequency and HDR; Reset only.
CameraPage {
    id: page
    property bool hdrEnable: true

    previewBoundFromStart: false
    requests: ["getPowerLineReq", "getWdrState"]
    onCameraOpened: freq.show(Cam.powerLineChoice(DSCamera.frequency))

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetPowerLineFreq(state) { freq.show(Cam.powerLineChoice(state)) }
    }

    Row {
        spacing: 16
        BorderButton {
            objectName: "resetButton"
            text: qsTr("Reset")
            onClicked: {
                processing.reset()
                if (page.device)
                    page.device.setPowerLineReq(1)
                freq.show(1)
            }
        }
    }
    ImageProcessing { id: processing; device: page.device; objectName: "imageProcessing"; width: Math.min(parent.width, 500); lessType: true
                      shown: Cam.slidersOf("BrightnessHuePicture") }
    PowerLineRadios {
        id: freq
        onChosen: {
            if (page.device)
                page.device.setPowerLineReq(value)
            DSCamera.frequency = value
        }
    }
    HdrRow { visible: page.hdrEnable; device: page.device }
}
