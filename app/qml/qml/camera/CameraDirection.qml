import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "ptz.js" as Ptz
import "../controls"

// Pan, tilt and zoom pad. The ranges are read at the first press after a
// page set `rangeInit` (the camera has had time to open by then). With
// `jsonMode` every button sends the device's pad codes instead.
Rectangle {
    id: root
    property var device: null
    property bool jsonMode: false
    property bool rangeInit: false
    property var panRange: []
    property var tiltRange: []
    property var zoomRange: []
    property bool panInverted: false
    property bool animationRun: false
    signal actionTrigger()

    width: 220
    height: 290
    radius: Style.cardRadius
    color: Style.white

    function readRanges() {
        if (!rangeInit)
            return
        panRange = DSCamera.getRange("pan")
        tiltRange = DSCamera.getRange("tilt")
        zoomRange = DSCamera.getRange("zoom")
        rangeInit = false
    }
    function sendJson(obj) {
        if (device)
            device.setConfigJson(JSON.stringify(obj))
    }
    function zoomPress(dir) {
        if (jsonMode) {
            sendJson(Ptz.padPress(dir, panInverted))
            return
        }
        readRanges()
        zoomMover.begin(Ptz.padMove(dir, panInverted), zoomRange)
        actionTrigger()
    }
    function zoomRelease() {
        if (jsonMode)
            sendJson(Ptz.padRelease())
        else
            zoomMover.end()
    }
    function home() {
        var model = device && device.getDeviceModel ? device.getDeviceModel() : ""
        if (jsonMode || Ptz.homeByJson(model)) {
            sendJson(Ptz.home())
            if (jsonMode)
                return
        } else {
            readRanges()
            var props = [["pan", panRange], ["tilt", tiltRange], ["zoom", zoomRange]]
            for (var i = 0; i < props.length; ++i) {
                var r = props[i][1]
                if (r && r.length >= 4 && r[1] > r[0]) {
                    DSCamera[props[i][0]] = r[3]
                    r[2] = r[3]
                }
            }
        }
        actionTrigger()
    }

    PadMover { id: zoomMover; objectName: "zoomMover" }

    Rectangle {
        id: reverse
        objectName: "panReverse"
        x: 8; y: 8
        width: 104
        height: 26
        radius: Style.radius
        color: root.panInverted ? Style.accent : Style.white
        border.color: root.panInverted ? Style.accent : "#bbbbbb"
        Text {
            anchors.centerIn: parent
            text: qsTr("Pan Reverse")
            font.pixelSize: 13
            color: root.panInverted ? Style.white : "#333333"
        }
        MouseArea { anchors.fill: parent; onClicked: root.panInverted = !root.panInverted }
    }
    Image {
        objectName: "homeButton"
        anchors { right: parent.right; top: parent.top; margins: 10 }
        width: 20
        height: 20
        source: "qrc:/image/room.png"
        MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: root.home() }
    }
    CameraController {
        id: cross
        objectName: "cameraControler"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        device: root.device
        jsonMode: root.jsonMode
        panRange: root.panRange
        tiltRange: root.tiltRange
        panInverted: root.panInverted
        animationRun: root.animationRun
        onSigRangeInit: root.readRanges()
        onActionTrigger: root.actionTrigger()
    }
    Rectangle {
        anchors { horizontalCenter: parent.horizontalCenter; top: cross.bottom; topMargin: 10 }
        width: 98
        height: 30
        radius: Style.radius
        border.color: "#bbbbbb"
        Row {
            anchors.fill: parent
            Repeater {
                model: [{ dir: "zoomOut", pic: "qrc:/image/zoom_down.png" }, { dir: "zoomIn", pic: "qrc:/image/zoom_up.png" }]
                delegate: Item {
                    objectName: "zoom_" + modelData.dir
                    width: 49
                    height: 30
                    Image {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        source: modelData.pic
                        opacity: zoomArea.pressed ? 0.5 : 1
                    }
                    MouseArea {
                        id: zoomArea
                        anchors.fill: parent
                        onPressed: root.zoomPress(modelData.dir)
                        onReleased: root.zoomRelease()
                        onCanceled: root.zoomRelease()
                    }
                }
            }
        }
    }
}
