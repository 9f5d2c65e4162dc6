import QtQuick 2.15
import Vyrnos 1.0
import "ptz.js" as Ptz

// The arrow cross of a direction pad around the camera picture. Held arrows
// move pan or tilt through DSCamera (`jsonMode` false) or send the
// device's pad codes as configuration JSON (`jsonMode` true).
Item {
    id: root
    property var device: null
    property bool jsonMode: false
    property var panRange: []
    property var tiltRange: []
    property bool panInverted: false
    property bool animationRun: false
    signal sigRangeInit()
    signal actionTrigger()

    width: 200
    height: 200

    function press(dir) {
        if (jsonMode) {
            if (device)
                device.setConfigJson(JSON.stringify(Ptz.padPress(dir, panInverted)))
            return
        }
        sigRangeInit()
        var move = Ptz.padMove(dir, panInverted)
        mover.begin(move, move.prop === "pan" ? panRange : tiltRange)
        actionTrigger()
    }
    function release() {
        if (jsonMode) {
            if (device)
                device.setConfigJson(JSON.stringify(Ptz.padRelease()))
            return
        }
        mover.end()
    }

    PadMover { id: mover; objectName: "panTiltMover" }

    // The shake of the camera picture, built the first time it is asked for.
    onAnimationRunChanged: if (animationRun) shake.active = true
    Component.onCompleted: if (animationRun) shake.active = true
    Loader {
        id: shake
        active: false
        sourceComponent: Item {
            SequentialAnimation {
                running: root.animationRun
                loops: Animation.Infinite
                alwaysRunToEnd: true
                NumberAnimation { target: cam; property: "rotation"; from: 0; to: 5; duration: 100 }
                NumberAnimation { target: cam; property: "rotation"; from: 0; to: -5; duration: 100 }
                NumberAnimation { target: cam; property: "rotation"; from: 0; to: 5; duration: 100 }
                NumberAnimation { target: cam; property: "rotation"; from: 0; to: -5; duration: 100 }
                NumberAnimation { target: cam; property: "rotation"; from: 0; to: 5; duration: 100 }
                NumberAnimation { target: cam; property: "rotation"; from: 0; to: -5; duration: 100 }
                NumberAnimation { target: cam; property: "rotation"; from: -5; to: 0; duration: 100 }
                NumberAnimation { target: cam; property: "scale"; from: 0.8; to: 1; duration: 200 }
            }
        }
    }

    Image {
        id: cam
        anchors.centerIn: parent
        width: 80
        height: 80
        source: "qrc:/image/cam.png"
    }
    Repeater {
        model: [{ dir: "up", rot: 180, x: 88, y: 8 }, { dir: "down", rot: 0, x: 88, y: 168 },
                { dir: "left", rot: 90, x: 8, y: 88 }, { dir: "right", rot: 270, x: 168, y: 88 }]
        delegate: Image {
            objectName: "arrow_" + modelData.dir
            x: modelData.x
            y: modelData.y
            width: 24
            height: 24
            rotation: modelData.rot
            source: "qrc:/image/narrow_down.png"
            opacity: area.pressed ? 0.5 : 1
            MouseArea {
                id: area
                anchors.fill: parent
                anchors.margins: -8
                onPressed: root.press(modelData.dir)
                onReleased: root.release()
                onCanceled: root.release()
            }
        }
    }
}
