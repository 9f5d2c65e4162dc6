import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"

// One unit of a group card: name and number, serial, version, its check
// box and a thin progress bar.
Item {
    id: rowItem
    property var unit
    // The card started this unit's upgrade (its figure shows from 0 %
    // before the first report).
    property bool flashing: false
    property bool selectable: true
    // Follows the group's state; a click reports the wish through toggled.
    property bool checked: true
    // Why the device's last upgrade failed (the page's failureReason).
    property string failureReason: ""
    property bool failureNotStarted: false
    signal toggled(bool on)
    // The result has a line of its own under the unit's texts, as wide as
    // the row, so that it reads on one line.
    height: Math.max(48, texts.height + 14)

    BaseCheckBox {
        id: box
        objectName: "unitCheck"
        y: texts.y + (line.height - height) / 2
        visible: rowItem.selectable
        width: visible ? implicitWidth : 0
        onToggled: rowItem.toggled(checked)
    }
    Binding { target: box; property: "checked"; value: rowItem.checked }
    Column {
        id: texts
        anchors { left: box.right; leftMargin: rowItem.selectable ? 8 : 0; right: parent.right
                  verticalCenter: parent.verticalCenter; verticalCenterOffset: -1 }
        spacing: 2
        Row {
            id: line
            spacing: 8
            // Name and serial share what the version (at least 72) leaves.
            readonly property real textWidth: Math.min(Math.max(120, rowItem.width * 0.34),
                                                       (texts.width - 2 * spacing - 72) / 2)
            PlainText {
                objectName: "unitLabel"
                width: line.textWidth
                text: (Global.softwareBrand || "") + (rowItem.unit ? rowItem.unit.product_name : "") + "-"
                      + U.unitRowNumber(rowItem.unit ? rowItem.unit.index_id : 0, rowItem.unit ? rowItem.unit.row : 0)
                font.pixelSize: 13
            }
            PlainText {
                objectName: "serial"
                width: line.textWidth
                text: "SN:" + (rowItem.unit ? rowItem.unit.serial_number : "")
                font.pixelSize: 12
                opacity: 0.7
            }
            Row {
                width: texts.width - 2 * (line.textWidth + line.spacing)
                spacing: 6
                PlainText {
                    objectName: "version"
                    width: parent.width - (percent.visible ? percent.width + parent.spacing : 0)
                    text: rowItem.unit ? rowItem.unit.current_version : ""
                    font.pixelSize: 12
                }
                // The unit's figure while its upgrade runs: a 2-pixel bar
                // alone says little.
                Text {
                    id: percent
                    objectName: "percent"
                    readonly property int p: rowItem.unit
                                             ? U.knownPercent(rowItem.unit.update_state, rowItem.unit.update_progress,
                                                              rowItem.flashing && rowItem.unit.device_state === Device.Updating)
                                             : -1
                    visible: p >= 0
                    text: qsTr("%1 %").arg(p)
                    font.pixelSize: 12
                }
            }
        }
        Text {
            objectName: "result"
            readonly property string r: U.resultKind(rowItem.unit ? rowItem.unit.update_state : 0, rowItem.failureReason,
                                                      rowItem.failureNotStarted)
            width: parent.width
            visible: r !== ""
            // Wrapped only when longer than the row, never cut.
            wrapMode: Text.Wrap
            text: r === "success" ? qsTr("Upgrade successful")
                  : r === "disconnected" ? qsTr("Upgrade failed (device disconnected)")
                  : r === "notstarted" ? qsTr("Not started") : qsTr("Upgrade failed")
            color: r === "success" ? Style.success : Style.warning
            font.pixelSize: 12
        }
    }
    UpdateProgressBar {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        thickness: 2
        updateState: rowItem.unit ? rowItem.unit.update_state : 0
        progress: rowItem.unit ? rowItem.unit.update_progress : 0
    }
}
