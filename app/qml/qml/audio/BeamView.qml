import QtQuick 2.15
import Vyrnos 1.0
import "../controls"
import "../shared"

// A ring of beam buttons numbered from 1: clockwise for JQ37, counter-
// clockwise for JQ97; "11-1" puts beam 12 in the centre. Clicking toggles a
// beam in `states` (1 on, 0 off). Everything scales with `size`; the lamp
// symbol (`lampShown`) sits at the centre, below beam 12 when that is there.
Item {
    id: root
    property string model: "JQ37"
    property bool centreBeam: false
    property var states: []
    property real size: 240
    property bool lampShown: false
    signal toggled(int beam)
    signal lampClicked()

    readonly property int count: model === "JQ97" ? 8 : 12
    readonly property real scaleFactor: size / 240
    readonly property real buttonSize: 30 * scaleFactor
    implicitWidth: size
    implicitHeight: size

    function positionOf(i) {
        var around = (model === "JQ37" && centreBeam) ? 11 : count
        if (model === "JQ37" && centreBeam && i === 11)
            return { x: size / 2, y: size / 2 }
        var step = 2 * Math.PI / around
        var a = (model === "JQ97" ? -1 : 1) * i * step - Math.PI / 2
        var r = size / 2 - 20 * scaleFactor
        return { x: size / 2 + r * Math.cos(a), y: size / 2 + r * Math.sin(a) }
    }

    Rectangle {
        anchors.centerIn: parent
        width: root.size - 40 * root.scaleFactor
        height: width
        radius: width / 2
        color: "transparent"
        border.color: Style.line
    }
    Repeater {
        model: root.count
        Rectangle {
            objectName: "beam" + (index + 1)
            readonly property var pos: root.positionOf(index)
            readonly property bool on: root.states.length > index && Number(root.states[index]) === 1
            x: pos.x - width / 2
            y: pos.y - height / 2
            width: root.buttonSize
            height: width
            radius: width / 2
            color: on ? Style.accent : Style.disabledFill
            Text { anchors.centerIn: parent; text: index + 1; color: Style.white; font.pixelSize: 13 * root.scaleFactor }
            MouseArea {
                anchors.fill: parent
                enabled: root.enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    var s = root.states.slice()
                    while (s.length < root.count) s.push(0)
                    s[index] = Number(s[index]) === 1 ? 0 : 1
                    root.states = s
                    root.toggled(index + 1)
                }
            }
        }
    }
    // The lamp: a bulb on a base, drawn.
    Item {
        id: lamp
        objectName: "lamp"
        visible: root.lampShown
        width: 28 * root.scaleFactor
        height: width
        x: (root.size - width) / 2
        y: (root.size - height) / 2 + (root.model === "JQ37" && root.centreBeam ? root.buttonSize * 0.5 + height * 0.6 : 0)
        PaintCanvas {
            anchors.fill: parent
            property color ink: Style.accent
            onInkChanged: requestPaint()
                    onPaint: {
                var c = context2d()
                var w = width, h = height
                c.fillStyle = ink
                c.beginPath()
                c.arc(w / 2, h * 0.38, w * 0.30, Math.PI * 0.8, Math.PI * 2.2)
                c.lineTo(w * 0.62, h * 0.72)
                c.lineTo(w * 0.38, h * 0.72)
                c.closePath()
                c.fill()
                c.fillRect(w * 0.38, h * 0.78, w * 0.24, h * 0.06)
                c.fillRect(w * 0.42, h * 0.88, w * 0.16, h * 0.06)
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.lampClicked()
        }
    }
}
