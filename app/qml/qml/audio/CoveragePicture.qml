import QtQuick 2.15
import Vyrnos 1.0
import "../controls"
import "../shared"

// How an array microphone covers the room for its coverage value, seen from
// the side: JQ97 by mounting (0 ceiling, 1 desktop, 2 wall vertical, 3 wall
// horizontal); JQ37 from the ceiling with its pick-up angle (the value
// rounded down to 5 degrees) and its beam layout ("12" or "11-1").
Item {
    id: root
    property string model: "JQ37"
    property int value: -1

    readonly property int angle: Math.floor(value / 5) * 5
    readonly property bool twelve: value % 10 === 1
    readonly property string caption: {
        if (value < 0)
            return qsTr("Coverage not read yet")
        if (model === "JQ97")
            return [qsTr("Ceiling"), qsTr("Desktop"), qsTr("Wall-V"), qsTr("Wall-H")][value] || ""
        return angle + "°  " + (twelve ? "12" : "11-1")
    }

    implicitWidth: 240
    // Until the value is known only the mounting and the caption.
    implicitHeight: value < 0 ? 48 : 170

    PaintCanvas {
        id: canvas
        anchors.fill: parent
        anchors.bottomMargin: 22
        property string model: root.model
        property int value: root.value
        property color ink: Style.line
        property color beam: Style.accent
        onModelChanged: requestPaint()
        onValueChanged: requestPaint()
        onBeamChanged: requestPaint()

        // A fan of pick-up from (x, y) towards `dir` (radians) over `spread`.
        function fan(c, x, y, dir, spread, r) {
            c.save()
            c.globalAlpha = 0.25
            c.fillStyle = beam
            c.beginPath()
            c.moveTo(x, y)
            c.arc(x, y, r, dir - spread / 2, dir + spread / 2)
            c.closePath()
            c.fill()
            c.globalAlpha = 1
            c.strokeStyle = beam
            c.lineWidth = 1.5
            c.stroke()
            c.restore()
        }
        function line(c, x0, y0, x1, y1) {
            c.beginPath()
            c.moveTo(x0, y0)
            c.lineTo(x1, y1)
            c.stroke()
        }
        function unit(c, x, y, w, h) {
            c.fillStyle = "#555555"
            c.fillRect(x - w / 2, y - h / 2, w, h)
        }

        onPaint: {
            var c = context2d()
            var w = width, h = height
            c.strokeStyle = ink
            c.lineWidth = 2
            if (value < 0) {
                line(c, 10, 8, w - 10, 8)
                unit(c, w / 2, 13, 44, 8)
                return
            }
            if (model === "JQ97") {
                var r = h * 0.8
                switch (value) {
                case 0:     // ceiling: down into the room
                    line(c, 10, 8, w - 10, 8)
                    unit(c, w / 2, 13, 44, 8)
                    fan(c, w / 2, 17, Math.PI / 2, Math.PI * 2 / 3, r)
                    break
                case 1:     // desktop: up and around the table
                    line(c, 10, h - 8, w - 10, h - 8)
                    unit(c, w / 2, h - 13, 44, 8)
                    fan(c, w / 2, h - 17, -Math.PI / 2, Math.PI * 0.9, r)
                    break
                case 2:     // wall, standing upright
                    line(c, 10, 6, 10, h - 6)
                    unit(c, 15, h / 2, 8, 44)
                    fan(c, 19, h / 2, 0, Math.PI * 2 / 3, w * 0.75)
                    break
                case 3:     // wall, lying across
                    line(c, 10, 6, 10, h - 6)
                    unit(c, 15, h / 2, 8, 18)
                    fan(c, 19, h / 2, 0, Math.PI / 3, w * 0.8)
                    break
                }
                return
            }
            // JQ37 from the ceiling: a cone of the pick-up angle either side.
            line(c, 10, 8, w - 10, 8)
            unit(c, w / 2, 13, 44, 8)
            var a = Math.max(5, Math.min(90, root.angle)) * Math.PI / 180
            fan(c, w / 2, 17, Math.PI / 2, 2 * a, h * 0.85)
            if (!root.twelve) {
                // The centre beam of "11-1", straight down.
                c.strokeStyle = beam
                for (var y = 17; y < h - 4; y += 7)
                    line(c, w / 2, y, w / 2, Math.min(y + 4, h - 4))
            }
        }
    }
    Text {
        objectName: "coverageCaption"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.caption
        font.pixelSize: 13
        opacity: Style.textOpacity
    }
}
