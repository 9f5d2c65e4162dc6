import QtQuick 2.15
import Vyrnos 1.0
import "tearouting.js" as Routing
import "../controls"

// One routed unit: its label, a mute box and, for units with a gain, a
// 100-px gain bar (click to set, Left/Right step by 1).
Rectangle {
    id: row
    property var unit: ({})
    property string label
    property string muteKey: "input_mute"
    property bool hasGain: false
    property int gain: Routing.shownGain(unit.spk_max_volume)
    signal muteToggled(bool muted)
    signal gainChosen(real gain)

    width: 300
    height: 40
    radius: Style.radius
    color: Style.white
    border.color: Style.border

    PlainText {
        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter; right: box.left }
        text: row.label
        elide: Text.ElideRight
        font.pixelSize: 14
    }
    BaseCheckBox {
        id: box
        objectName: "muteBox"
        anchors { right: bar.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        checked: row.unit[row.muteKey] === 1 || row.unit[row.muteKey] === true
        onToggled: row.muteToggled(checked)
    }
    Rectangle {
        id: bar
        objectName: "gainBar"
        anchors { right: parent.right; rightMargin: row.hasGain ? 10 : 0; verticalCenter: parent.verticalCenter }
        width: row.hasGain ? 100 : 0
        height: 10
        visible: row.hasGain
        color: Style.sliderGroove
        activeFocusOnTab: true
        Rectangle { width: row.gain; height: parent.height; color: Style.accent }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                bar.forceActiveFocus()
                var g = Routing.clickGain(mouse.x, bar.width)
                row.gain = Math.round(g * 100)
                row.gainChosen(g)
            }
        }
        Keys.onLeftPressed: { row.gain = Routing.stepGain(row.gain, -1); row.gainChosen(row.gain / 100) }
        Keys.onRightPressed: { row.gain = Routing.stepGain(row.gain, 1); row.gainChosen(row.gain / 100) }
    }
}
