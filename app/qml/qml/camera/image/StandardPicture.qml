import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "../camera.js" as Cam
import ".."
import "../../controls"

// Picture sliders, power-line frequency (through the device or the camera
// controller) and HDR with its tip.
CameraPage {
    id: page
    property bool hdrEnable: true
    property bool tipsEnable: true
    property bool powerLineHidEnable: true
    property bool powerLineUvcEnable: false

    previewBoundFromStart: false
    onRefreshed: readValues()
    onCameraOpened: if (powerLineUvcEnable) freq.show(Cam.powerLineChoice(DSCamera.frequency))

    function readValues() {
        if (!device)
            return
        if (powerLineHidEnable)
            device.getPowerLineReq()
        device.getWdrState()
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetPowerLineFreq(state) { if (page.powerLineHidEnable) freq.show(Cam.powerLineChoice(state)) }
    }

    Row {
        spacing: 16
        BorderButton {
            objectName: "resetButton"
            text: qsTr("Reset")
            onClicked: {
                processing.reset()
                if (page.device && hdr.checked)
                    page.device.setWdrState(0)
                freq.chosen(1)
                freq.show(1)
                hdr.setOn(false)
            }
        }
        SolidButton {
            objectName: "refreshButton"
            text: qsTr("Refresh")
            onClicked: { page.readValues(); processing.freshUI() }
        }
    }
    ImageProcessing { id: processing; device: page.device; objectName: "imageProcessing"; width: Math.min(parent.width, 500); lessType: true
                      shown: Cam.slidersOf("StandardPicture") }
    PowerLineRadios {
        id: freq
        onChosen: {
            if (page.powerLineUvcEnable)
                DSCamera.frequency = value
            else if (page.device)
                page.device.setPowerLineReq(value)
        }
    }
    HdrRow { id: hdr; visible: page.hdrEnable; tipVisible: page.tipsEnable; device: page.device }
}
