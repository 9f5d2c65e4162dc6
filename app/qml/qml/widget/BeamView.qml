import QtQuick 2.15
import "../item"

// A ring of beam buttons numbered from 1: clockwise for JQ37, counter-
// clockwise for JQ97; "11-1" puts beam 12 in the centre. Clicking toggles a
// beam in `states` (1 on, 0 off).
Item {
    id: root
    property string model: "JQ37"
    property bool centreBeam: false
    property var states: []
    property real size: 240
    signal toggled(int beam)

    readonly property int count: model === "JQ97" ? 8 : 12
    implicitWidth: size
    implicitHeight: size

    function positionOf(i) {
        var around = (model === "JQ37" && centreBeam) ? 11 : count
        if (model === "JQ37" && centreBeam && i === 11)
            return { x: size / 2, y: size / 2 }
        var step = 2 * Math.PI / around
        var a = (model === "JQ97" ? -1 : 1) * i * step - Math.PI / 2
        var r = size / 2 - 20
        return { x: size / 2 + r * Math.cos(a), y: size / 2 + r * Math.sin(a) }
    }

    Rectangle {
        anchors.centerIn: parent
        width: root.size - 40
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
            width: 30
            height: 30
            radius: 15
            color: on ? Style.accent : Style.disabledFill
            Text { anchors.centerIn: parent; text: index + 1; color: Style.white; font.pixelSize: 13 }
            MouseArea {
                anchors.fill: parent
                enabled: root.enabled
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
}
