import QtQuick 2.15
import Vyrnos 1.0
import "ptz.js" as Ptz
import "../controls"
import "../shared/destination.js" as Dst

// Video Setting page of the PTZ cameras: while it is shown the camera's AI
// rests on a dry run and the picture comes from the main sensor; leaving
// the page (hiding, closing, quitting) puts both back. Those writes are the
// page's own: they bring no save notice. Every configuration
// reply fills exposure, style and picture controls.
CameraPage {
    id: page
    property alias styles: style.styles
    property alias styleAsBox: style.asBox
    property alias hdrVisible: style.hdrVisible
    // The camera was told that the page is shown and not yet told back.
    property bool entered: false
    readonly property alias exposure: exposure
    readonly property alias processing: processing
    readonly property alias imageStyle: style

    previewBoundFromStart: false
    onRefreshed: {
        device.getConfigJson(Dst.mainUnit)
        Global.quietConfigJson(device, JSON.stringify(Ptz.imagePageEntered()))
        entered = true
    }
    onVisibleChanged: if (!visible) leave()
    Component.onDestruction: leave()

    function leave() {
        if (!entered)
            return
        entered = false
        Global.quietConfigJson(device, JSON.stringify(Ptz.restore()))
    }
    function requestConfig() {
        if (device)
            device.getConfigJson(Dst.mainUnit)
    }

    PtzQuitRestore {
        id: quitRestore
        device: page.device
        active: page.entered && page.visible
    }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!page.visible)
                return
            var config
            try {
                config = JSON.parse(String(str))
            } catch (e) {
                console.warn("camera: configuration answer is not JSON; page left as it was")
                return
            }
            if (config === null || typeof config !== "object")
                return
            exposure.initUI(config)
            style.initUI(config)
            processing.initUI(config)
        }
    }

    Row {
        spacing: 16
        BorderButton {
            objectName: "resetButton"
            text: qsTr("Reset")
            onClicked: {
                if (!page.device)
                    return
                page.device.setConfigJson(JSON.stringify(Ptz.write({ "image.reset": 1 })))
                page.requestConfig()
            }
        }
        SolidButton { objectName: "refreshButton"; text: qsTr("Refresh"); onClicked: page.requestConfig() }
    }
    Row {
        width: parent.width
        spacing: 24
        ImageProcessing {
            id: processing
            device: page.device
            objectName: "imageProcessing"
            width: Math.min(420, (parent.width - 24) / 2)
            lessType: false
        }
        Column {
            width: Math.min(460, (parent.width - 24) / 2)
            spacing: 10
            ExposureMode { id: exposure; device: page.device; objectName: "exposureMode"; width: parent.width }
            ImageStyle { id: style; device: page.device; objectName: "imageStyle"; width: parent.width }
        }
    }
}
