import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0

// Our own line drawing of a kind of device (no maker's picture): camera,
// PTZ camera, microphone, speakerphone, speaker, hub, capture unit, or a
// plain box. `kind` comes from symbols.js kindOf(device type, model).
Canvas {
    id: root
    objectName: "deviceSymbol"
    property string kind: "device"
    property color ink: Style.offlineIcon
    // Below a screen scale of 1 the canvas draws too large: scaled back.
    readonly property real screenScale: Screen.devicePixelRatio
    onScreenScaleChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onKindChanged: requestPaint()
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
        c.scale(s / 100, s / 100)
        c.strokeStyle = ink
        c.fillStyle = ink
        // At list size the strokes stay at least 1.6 px wide.
        c.lineWidth = Math.max(4, 160 / s)
        c.lineCap = "round"
        c.lineJoin = "round"
        function rrect(x, y, w, h, r) {
            c.beginPath()
            c.roundedRect(x, y, w, h, r, r)
        }
        function circle(x, y, r, fill) {
            c.beginPath()
            c.arc(x, y, r, 0, 2 * Math.PI)
            if (fill) c.fill(); else c.stroke()
        }
        function line(pts) {
            c.beginPath()
            c.moveTo(pts[0], pts[1])
            for (var i = 2; i < pts.length; i += 2)
                c.lineTo(pts[i], pts[i + 1])
            c.stroke()
        }
        switch (kind) {
        case "camera":
            // A bar camera: wide body, lens, stand.
            rrect(14, 34, 72, 26, 12); c.stroke()
            circle(50, 47, 8, false)
            circle(50, 47, 3, true)
            circle(74, 42, 2, true)
            line([50, 60, 50, 72]); line([36, 74, 64, 74])
            break
        case "ptz":
            // A PTZ dome: base, yoke, round head with lens.
            rrect(26, 74, 48, 10, 4); c.stroke()
            line([34, 74, 34, 48]); line([66, 74, 66, 48])
            circle(50, 44, 20, false)
            circle(50, 44, 8, false)
            circle(50, 44, 3, true)
            break
        case "microphone":
            // A ceiling microphone: disc with pickup rings.
            circle(50, 50, 30, false)
            circle(50, 50, 18, false)
            circle(50, 50, 5, true)
            line([50, 8, 50, 20])
            break
        case "speakerphone":
            // A round speakerphone seen from the side: puck, grille, keys.
            c.beginPath(); c.ellipse(12, 40, 76, 30); c.stroke()
            line([22, 48, 78, 48])
            circle(38, 58, 2.5, true); circle(50, 60, 2.5, true); circle(62, 58, 2.5, true)
            break
        case "speaker":
            rrect(28, 14, 44, 72, 8); c.stroke()
            circle(50, 60, 14, false)
            circle(50, 32, 6, false)
            break
        case "hub":
            // A box with ports and a link.
            rrect(14, 36, 72, 30, 6); c.stroke()
            for (var i = 0; i < 4; ++i) { rrect(22 + i * 15, 52, 10, 7, 1.5); c.fill() }
            circle(76, 44, 2.5, true)
            line([50, 36, 50, 22]); circle(50, 18, 4, false)
            break
        case "capture":
            // A capture stick: body, HDMI end, USB end.
            rrect(24, 38, 52, 24, 5); c.stroke()
            rrect(10, 43, 14, 14, 2); c.stroke()
            rrect(76, 45, 12, 10, 2); c.stroke()
            line([34, 50, 46, 50]); line([40, 44, 46, 50, 40, 56])
            break
        default:
            rrect(20, 24, 60, 42, 6); c.stroke()
            line([40, 78, 60, 78]); line([50, 66, 50, 78])
            break
        }
    }
}
