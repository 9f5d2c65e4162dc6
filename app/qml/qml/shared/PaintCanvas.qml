import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0

// A Canvas that draws in item units at any screen scale: below a scale of 1
// Qt's canvas draws 1/scale too large and cuts the picture off, so the
// context is scaled back. It also repaints when resized. Paint through
// context2d() (a reset context).
Canvas {
    readonly property real screenScale: Screen.devicePixelRatio
    onScreenScaleChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function context2d() {
        var c = getContext("2d")
        c.reset()
        if (screenScale > 0 && screenScale < 1)
            c.scale(screenScale, screenScale)
        return c
    }
}
