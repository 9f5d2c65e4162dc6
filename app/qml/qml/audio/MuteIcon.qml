import QtQuick 2.15
import Vyrnos 1.0
import "../controls"
import "../shared"

// A loudspeaker with sound waves (or, with kind "microphone", a
// microphone), crossed out while `muted`. A click only asks for the other
// state: the owner sends it and the icon follows the device's answer.
Item {
    id: root
    property bool muted: false
    // "speaker" or "microphone"
    property string kind: "speaker"
    // "mic_on", "mic_off", "spk_on" or "spk_off"
    readonly property string stateName: (kind === "microphone" ? "mic_" : "spk_") + (muted ? "off" : "on")
    Accessible.role: Accessible.Button
    Accessible.name: stateName
    signal clicked()

    implicitWidth: 24
    implicitHeight: 24

    PaintCanvas {
        id: canvas
        anchors.fill: parent
        property bool muted: root.muted
        property string kind: root.kind
        property color ink: root.enabled ? Style.text : Style.offlineIcon
        property color cross: Style.warning
        onMutedChanged: requestPaint()
        onKindChanged: requestPaint()
        onInkChanged: requestPaint()
        function paintMicrophone(c, w, h) {
            c.lineWidth = Math.max(1.5, w / 12)
            c.lineCap = "round"
            c.strokeStyle = ink
            c.fillStyle = ink
            // Capsule, cradle and stand.
            var r = w * 0.14
            c.beginPath()
            c.moveTo(w * 0.5 - r, h * 0.22)
            c.arc(w * 0.5, h * 0.22, r, Math.PI, 0)
            c.lineTo(w * 0.5 + r, h * 0.48)
            c.arc(w * 0.5, h * 0.48, r, 0, Math.PI)
            c.closePath()
            c.fill()
            c.beginPath()
            c.arc(w * 0.5, h * 0.48, w * 0.26, 0, Math.PI)
            c.moveTo(w * 0.5, h * 0.74)
            c.lineTo(w * 0.5, h * 0.88)
            c.moveTo(w * 0.36, h * 0.88)
            c.lineTo(w * 0.64, h * 0.88)
            c.stroke()
            if (muted) {
                c.strokeStyle = cross
                c.beginPath()
                c.moveTo(w * 0.18, h * 0.12)
                c.lineTo(w * 0.82, h * 0.88)
                c.stroke()
            }
        }
        onPaint: {
            var c = context2d()
            var w = width, h = height
            if (kind === "microphone") {
                paintMicrophone(c, w, h)
                return
            }
            c.fillStyle = ink
            c.beginPath()
            c.moveTo(w * 0.08, h * 0.36)
            c.lineTo(w * 0.26, h * 0.36)
            c.lineTo(w * 0.48, h * 0.16)
            c.lineTo(w * 0.48, h * 0.84)
            c.lineTo(w * 0.26, h * 0.64)
            c.lineTo(w * 0.08, h * 0.64)
            c.closePath()
            c.fill()
            c.lineWidth = Math.max(1.5, w / 12)
            c.lineCap = "round"
            c.beginPath()
            if (muted) {
                c.strokeStyle = cross
                c.moveTo(w * 0.62, h * 0.36)
                c.lineTo(w * 0.90, h * 0.64)
                c.moveTo(w * 0.90, h * 0.36)
                c.lineTo(w * 0.62, h * 0.64)
            } else {
                c.strokeStyle = ink
                c.arc(w * 0.48, h * 0.5, w * 0.20, -Math.PI / 4, Math.PI / 4)
                c.moveTo(w * 0.48 + w * 0.36 * Math.cos(-Math.PI / 4), h * 0.5 + w * 0.36 * Math.sin(-Math.PI / 4))
                c.arc(w * 0.48, h * 0.5, w * 0.36, -Math.PI / 4, Math.PI / 4)
            }
            c.stroke()
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
