import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "audiopack.js" as Pack
import "../controls"

// One crossing of the routing matrix: [enabled, priority 0-16, volume,
// threshold], volume and threshold stored 0..100 and shown -50..+50.
// setCell() shows a stored cell; a user change emits edited(cell) with the
// whole stored cell.
Rectangle {
    id: root
    property var cell: [0, 0, 50, 50]
    property bool showPriority: true
    // Labels; other matrices name the parts their own way.
    property string enabledText: qsTr("On")
    property string volumeText: qsTr("Vol")
    property string thresholdText: qsTr("Thr")
    property string priorityToolTip: ""
    signal edited(var cell)

    implicitWidth: 200
    implicitHeight: 112
    radius: Style.radius
    border.color: Style.border
    color: enabled ? Style.white : Style.disabledFill

    function setCell(c) {
        var v = Pack.cellToView(c)
        cell = Pack.viewToCell(v)
        onBox.checked = v.enabled
        priorityBox.value = v.priority
        volume.value = v.volume
        threshold.value = v.threshold
    }
    function current() {
        return Pack.viewToCell({ enabled: onBox.checked, priority: priorityBox.value,
                                 volume: volume.value, threshold: threshold.value })
    }
    function emitEdit() {
        cell = current()
        edited(cell)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0
        RowLayout {
            BaseCheckBox {
                id: onBox
                objectName: "enabledBox"
                text: root.enabledText
                onToggled: root.emitEdit()
            }
            SpinBox {
                id: priorityBox
                objectName: "priorityBox"
                visible: root.showPriority
                from: 0
                to: 16
                editable: false
                Layout.preferredWidth: 96
                Layout.preferredHeight: 28
                // Squeezed to 28, the style's paddings pushed the digits up.
                topPadding: 0
                bottomPadding: 0
                ToolTip {
                    visible: root.priorityToolTip !== "" && priorityBox.hovered
                    text: root.priorityToolTip
                }
                onValueModified: root.emitEdit()
            }
        }
        VolumeSlider {
            id: volume
            objectName: "volumeSlider"
            Layout.fillWidth: true
            text: root.volumeText
            leftTextWidth: 36
            from: -50
            to: 50
            onMoved: root.emitEdit()
        }
        VolumeSlider {
            id: threshold
            objectName: "thresholdSlider"
            Layout.fillWidth: true
            text: root.thresholdText
            leftTextWidth: 36
            from: -50
            to: 50
            onMoved: root.emitEdit()
        }
    }
}
