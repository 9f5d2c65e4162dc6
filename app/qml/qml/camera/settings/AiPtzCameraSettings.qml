import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "../ptz.js" as Ptz
import ".."
import "../../controls"
import "../../shared/destination.js" as Dst

// PTZ camera with AI framing: everything travels as configuration JSON.
// Regions are drawn on the preview; while one is drawn the camera's AI
// rests on a dry run. Quitting with the page shown puts the AI back on.
CameraPage {
    id: page
    property bool audioEnable: false
    // The region being drawn: "" none, "detect" or "zone".
    property string drawing: ""
    property string drawnBefore: ""
    readonly property alias modeSelection: modeSel
    // The drawing overlay, built when a region is first drawn.
    readonly property Item overlay: roiLoader.item

    requests: ["getUacState"]
    onRefreshed: {
        device.getConfigJson(Dst.mainUnit)
        pad.zoomRange = DSCamera.getRange("zoom")
        pad.rangeInit = true
    }
    onVisibleChanged: {
        if (visible)
            return
        drawing = ""
    }
    // Closed while a region was drawn: the AI must not stay on its dry run.
    Component.onDestruction: if (drawnBefore !== "") quiet(Ptz.write({ "ai.aiDryRun": 1 }))

    function direct(obj) {
        if (device)
            device.setConfigJson(JSON.stringify(obj))
    }
    // The page's own writes around a drawing: no save notice for them.
    function quiet(obj) {
        Global.quietConfigJson(device, JSON.stringify(obj))
    }
    onDrawingChanged: {
        if (drawing !== "")
            roiLoader.active = true
        if (drawing !== "" && drawnBefore === "")
            quiet(Ptz.write({ "ai.aiDryRun": 0, "image.sensorMode": 1 }))
        else if (drawing === "" && drawnBefore !== "")
            quiet(Ptz.write({ "ai.aiDryRun": 1 }))
        drawnBefore = drawing
        if (roiLoader.item)
            roiLoader.item.clearRegion()
    }
    function regionDrawn(left, top, right, bottom) {
        var u = Ptz.regionUnits(left, top, right, bottom, page.preview.videoRect.width, page.preview.videoRect.height)
        if (!u)
            return
        if (drawing === "detect")
            direct(Ptz.write({ "ai.DetectRegion": u }))
        else if (drawing === "zone")
            direct(Ptz.write({ "ai.zoneFollowConfig.region": [u] }))
        drawing = ""
    }

    PtzQuitRestore {
        device: page.device
        active: page.visible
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
            if (config === null || typeof config !== "object" || Array.isArray(config))
                return
            modeSel.initUI(config)
            camSel.initUI(config)
            functions.initUI(config)
            if (networkPart.item)
                networkPart.item.initUI(config, src)
            else
                networkPart.pending = { config: config, src: src }
        }
    }

    // On the preview: the drawing frame and overlay, and "Save" of manual zoom.
    // The overlay draws on the painted picture only (not the black bars), so
    // a region's edges are fractions of what the camera sees.
    Rectangle {
        parent: page.preview
        x: page.preview.videoRect.x - border.width
        y: page.preview.videoRect.y - border.width
        width: page.preview.videoRect.width + 2 * border.width
        height: page.preview.videoRect.height + 2 * border.width
        visible: page.drawing !== ""
        color: "transparent"
        border.color: Style.accent
        border.width: 3
    }
    Loader {
        id: roiLoader
        parent: page.preview
        anchors.fill: parent
        visible: page.drawing !== ""
        active: false
        sourceComponent: ROISelection {
            objectName: "roiSelection"
            area: page.preview.videoRect
            onSetROI: page.regionDrawn(left, top, right, bottom)
        }
    }
    // Built when manual zoom first asks for it.
    Loader {
        readonly property bool shown: modeSel.manualZoom && modeSel.aiMode === Ptz.zoneFollowing
        parent: page.preview
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        visible: shown
        active: false
        onShownChanged: if (shown) active = true
        sourceComponent: SolidButton {
            objectName: "zoomConfirmButton"
            text: qsTr("Save")
            onClicked: {
                modeSel.send({ "ai.zoneFollowConfig.zoomConfirm": 1 })
                modeSel.manualZoom = false
            }
        }
    }

    Row {
        width: parent.width
        spacing: 24
        Column {
            width: parent.width - padStack.width - parent.spacing
            spacing: 16
            ModeSelection {
                id: modeSel
                objectName: "modeSelection"
                device: page.device
                width: Math.min(parent.width, 560)
                model: page.device ? page.device.getDeviceModel() : ""
                drawing: page.drawing
                onDrawRequested: page.drawing = kind
            }
            CameraSelection { id: camSel; objectName: "cameraSelection"; device: page.device }
            FunctionSetting {
                id: functions
                objectName: "functionSetting"
                width: parent.width
                device: page.device
                audioEnable: page.audioEnable
            }
        }
        Item {
            id: padStack
            width: pad.width
            height: pad.height
            CameraDirection {
                id: pad
                objectName: "cameraDirection"
                device: page.device
                animationRun: modeSel.manualZoom || modeSel.zoneSetting
            }
            // The pad of the device's own codes is not shown here: built only
            // if it ever is.
            Loader {
                visible: false
                active: visible
                sourceComponent: CameraDirectionHid {
                    objectName: "cameraDirectionHid"
                    device: page.device
                }
            }
        }
    }
    // Below the first screenful: built on the turn after the page's first
    // frame, so the page shows without waiting for it. A reply that comes
    // first waits here for it.
    Loader {
        id: networkPart
        property var pending: null
        width: parent.width
        active: false
        sourceComponent: NetworkSetting {
            objectName: "networkSetting"
            device: page.device
        }
        onLoaded: {
            if (!pending)
                return
            item.initUI(pending.config, pending.src)
            pending = null
        }
    }
    Timer {
        id: networkLater
        interval: 0
        onTriggered: networkPart.active = true
    }
    Connections {
        target: networkPart.active ? null : page.Window.window
        ignoreUnknownSignals: true
        function onFrameSwapped() { networkLater.start() }
    }
    // Not in a window (no frame to wait for): at once.
    Component.onCompleted: if (!Window.window) networkPart.active = true
}
