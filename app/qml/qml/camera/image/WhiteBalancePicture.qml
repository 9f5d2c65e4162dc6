import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "../camera.js" as Cam
import ".."
import "../../controls"

// Picture sliders, white balance, power-line frequency, image style and HDR.
CameraPage {
    id: page
    property bool hdrEnable: true
    property bool imageStyleEnable: true
    readonly property var styles: [{ text: QT_TRANSLATE_NOOP("Camera", "Default"), value: 0 },
                                   { text: QT_TRANSLATE_NOOP("Camera", "Soft"), value: 1 },
                                   { text: QT_TRANSLATE_NOOP("Camera", "Light"), value: 2 }]

    previewBoundFromStart: false
    requests: ["getPowerLineReq", "getWdrState", "getImageStyle"]
    onCameraOpened: pageRefresh()

    // White balance and power line as the camera controller has them.
    function pageRefresh() {
        var r = DSCamera.getRange("whiteBalance")
        if (r && r.length >= 5 && r[1] > r[0]) {
            whiteBalance.from = r[0]
            whiteBalance.to = r[1]
            whiteBalance.value = r[2]
            whiteBalance.stepSize = Math.max(1, r[4])
        }
        autoWb.checked = DSCamera.autoWhiteBalance
        freq.show(DSCamera.frequency)
    }
    function showStyle(v) {
        for (var i = 0; i < styles.length; ++i) {
            if (styles[i].value === v) {
                var b = styleRepeater.itemAt(i)
                if (b)
                    b.checked = true
                return
            }
        }
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetPowerLineFreq(state) { freq.show(Cam.powerLineChoice(state)) }
        function onSigGetImageStyle(style) { page.showStyle(style) }
    }

    Row {
        spacing: 16
        BorderButton {
            objectName: "resetButton"
            text: qsTr("Reset")
            // Before the camera opened there are no defaults to go back
            // to: nothing is written.
            onClicked: {
                if (!processing.reset())
                    return
                DSCamera.autoWhiteBalance = true
                DSCamera.frequency = 1
                page.pageRefresh()
            }
        }
        SolidButton {
            objectName: "refreshButton"
            text: qsTr("Refresh")
            onClicked: {
                if (page.device) {
                    page.device.getPowerLineReq()
                    page.device.getWdrState()
                }
                page.pageRefresh()
                processing.freshUI()
            }
        }
    }
    ImageProcessing {
        id: processing
        device: page.device
        objectName: "imageProcessing"
        width: Math.min(parent.width, 500)
        lessType: true
        shown: Cam.slidersOf("WhiteBalancePicture")
    }
    Row {
        spacing: 12
        height: 32
        Text { width: Math.max(100, implicitWidth); height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Auto White Balance"); opacity: Style.textOpacity }
        BaseSwitch {
            id: autoWb
            objectName: "autoWhiteBalanceSwitch"
            anchors.verticalCenter: parent.verticalCenter
            onToggled: DSCamera.autoWhiteBalance = checked
        }
    }
    VolumeSlider {
        id: whiteBalance
        objectName: "whiteBalanceSlider"
        width: Math.min(parent.width, 500)
        leftTextWidth: 100
        text: qsTr("White Balance")
        enabled: !autoWb.checked
        from: 0
        to: 0
        onMoved: DSCamera.whiteBalance = value
    }
    PowerLineRadios {
        id: freq
        onChosen: {
            if (page.device)
                page.device.setPowerLineReq(value)
            DSCamera.frequency = value
        }
    }
    Row {
        id: styleRow
        objectName: "styleRow"
        visible: page.imageStyleEnable
        spacing: 24
        height: 32
        Text { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Image Style"); opacity: Style.textOpacity }
        Repeater {
            id: styleRepeater
            model: page.styles
            delegate: BaseRadioButton {
                objectName: "style" + modelData.value
                anchors.verticalCenter: parent.verticalCenter
                text: qsTranslate("Camera", modelData.text)
                onToggled: {
                    if (!checked || !page.device)
                        return
                    page.device.setImageStyle(modelData.value)
                    // The camera needs a moment to apply a style.
                    styleRow.enabled = false
                    styleHold.restart()
                }
            }
        }
        Timer { id: styleHold; interval: 4000; onTriggered: styleRow.enabled = true }
    }
    HdrRow { visible: page.hdrEnable; device: page.device }
}
