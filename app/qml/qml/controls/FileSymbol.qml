import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0

// The symbol of a file dialog's row: a folder, or a sheet with a turned
// corner for a file (a plain square read as an unticked check box).
Canvas {
    id: root
    objectName: "fileSymbol"
    property bool folder: false
    property color ink: folder ? Style.accent : Style.offlineIcon
    readonly property real screenScale: Screen.devicePixelRatio
    implicitWidth: 16
    implicitHeight: 16
    onScreenScaleChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onFolderChanged: requestPaint()
    onInkChanged: requestPaint()

    onPaint: {
        var c = getContext("2d")
        c.reset()
        if (screenScale > 0 && screenScale < 1)
            c.scale(screenScale, screenScale)
        var s = Math.min(width, height)
        if (s <= 0)
            return
        c.translate((width - s) / 2, (height - s) / 2)
        c.scale(s / 16, s / 16)
        c.strokeStyle = ink
        c.fillStyle = ink
        c.lineWidth = 1.2
        c.lineJoin = "round"
        c.beginPath()
        if (folder) {
            // A tab on the left, the body below it, filled.
            c.moveTo(1, 3); c.lineTo(6, 3); c.lineTo(7.5, 4.5); c.lineTo(15, 4.5)
            c.lineTo(15, 14); c.lineTo(1, 14); c.closePath()
            c.fill()
            return
        }
        // A sheet with its upper right corner turned, and two lines of text.
        c.moveTo(3, 1); c.lineTo(10, 1); c.lineTo(14, 5); c.lineTo(14, 15); c.lineTo(3, 15); c.closePath()
        c.stroke()
        c.beginPath()
        c.moveTo(10, 1); c.lineTo(10, 5); c.lineTo(14, 5)
        c.stroke()
        c.beginPath()
        c.moveTo(5.5, 9); c.lineTo(11.5, 9)
        c.moveTo(5.5, 12); c.lineTo(11.5, 12)
        c.stroke()
    }
}
