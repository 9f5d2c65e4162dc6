import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// Region drawing over the preview: drag with the left button, confirm with
// "OK" in the menu at the stop corner; the right button clears. Drawing
// counts inside `area` only (the painted picture of a letter- or
// pillar-boxed preview; the whole overlay by default): a drag is held at
// its edges, and setROI gives the rectangle in pixels from the area's
// corner, ordered.
Canvas {
    id: root
    property real startX: 0
    property real startY: 0
    property real stopX: 0
    property real stopY: 0
    property bool armed: false
    property rect area: Qt.rect(0, 0, width, height)
    onAreaChanged: requestPaint()
    // Where the pointer last was, before holding it at the edge.
    property real rawX: 0
    property real rawY: 0
    signal setROI(real left, real top, real right, real bottom)

    function clearRegion() {
        startX = 0; startY = 0; stopX = 0; stopY = 0; rawX = 0; rawY = 0
        requestPaint()
    }
    function confirm() {
        setROI(Math.min(startX, stopX), Math.min(startY, stopY), Math.max(startX, stopX), Math.max(startY, stopY))
    }

    onVisibleChanged: if (visible) clearRegion()
    onPaint: {
        var ctx = getContext("2d")
        ctx.clearRect(0, 0, width, height)
        ctx.save()
        ctx.beginPath()
        ctx.rect(area.x, area.y, area.width, area.height)
        ctx.clip()
        ctx.translate(area.x, area.y)
        ctx.lineWidth = 4
        ctx.strokeStyle = Global.firstColor
        ctx.strokeRect(startX, startY, stopX - startX, stopY - startY)
        ctx.restore()
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.CrossCursor
        // The page around the preview scrolls: a drag here draws.
        preventStealing: true
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                root.armed = false
                root.clearRegion()
                return
            }
            root.armed = true
        }
        function clampX(x) { return Math.max(0, Math.min(root.area.width, x - root.area.x)) }
        function clampY(y) { return Math.max(0, Math.min(root.area.height, y - root.area.y)) }
        onPositionChanged: {
            if (!(mouse.buttons & Qt.LeftButton))
                return
            if (root.armed) {
                root.startX = clampX(mouse.x)
                root.startY = clampY(mouse.y)
                root.armed = false
            }
            root.rawX = mouse.x
            root.rawY = mouse.y
            root.stopX = clampX(mouse.x)
            root.stopY = clampY(mouse.y)
            root.requestPaint()
        }
        onReleased: {
            if (mouse.button !== Qt.LeftButton)
                return
            root.armed = false
            if (root.rawX !== 0 && root.rawY !== 0)
                menu.popup(root.area.x + root.stopX, root.area.y + root.stopY)
        }
    }
    Menu {
        id: menu
        objectName: "roiMenu"
        width: 72
        MenuItem { objectName: "roiOk"; text: qsTr("OK"); onTriggered: root.confirm() }
        MenuItem { objectName: "roiCancel"; text: qsTr("Cancel"); onTriggered: root.clearRegion() }
    }
}
