import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../item"

// Region drawing over the preview: drag with the left button, confirm with
// "OK" in the menu at the stop corner; the right button clears. setROI
// gives the rectangle in the overlay's own pixels, ordered.
Canvas {
    id: root
    property real startX: 0
    property real startY: 0
    property real stopX: 0
    property real stopY: 0
    property bool armed: false
    signal setROI(real left, real top, real right, real bottom)

    function clearRegion() {
        startX = 0; startY = 0; stopX = 0; stopY = 0
        requestPaint()
    }
    function confirm() {
        setROI(Math.min(startX, stopX), Math.min(startY, stopY), Math.max(startX, stopX), Math.max(startY, stopY))
    }

    onVisibleChanged: if (visible) clearRegion()
    onPaint: {
        var ctx = getContext("2d")
        ctx.clearRect(0, 0, width, height)
        ctx.lineWidth = 4
        ctx.strokeStyle = Global.firstColor
        ctx.strokeRect(startX, startY, stopX - startX, stopY - startY)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.CrossCursor
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                root.armed = false
                root.clearRegion()
                return
            }
            root.armed = true
        }
        onPositionChanged: {
            if (!(mouse.buttons & Qt.LeftButton))
                return
            if (root.armed) {
                root.startX = mouse.x
                root.startY = mouse.y
                root.armed = false
            }
            root.stopX = mouse.x
            root.stopY = mouse.y
            root.requestPaint()
        }
        onReleased: {
            if (mouse.button !== Qt.LeftButton)
                return
            root.armed = false
            if (root.stopX !== 0 && root.stopY !== 0)
                menu.popup(root.stopX, root.stopY)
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
