import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

CheckBox {
    id: control
    property real textOpacity: enabled ? Style.textOpacity : Style.disabledTextOpacity
    font.pixelSize: 13
    spacing: 6

    // Filled when checked or partly checked (a box over several: some of
    // them checked), with a tick or a bar.
    indicator: Rectangle {
        objectName: "checkIndicator"
        readonly property bool filled: control.checkState !== Qt.Unchecked
        implicitWidth: 14
        implicitHeight: 14
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 4
        color: filled ? (control.enabled ? Style.accent : Style.disabledCheck) : Style.white
        border.color: filled ? (control.enabled ? Style.accent : Style.disabledCheck) : Style.border
        Image {
            objectName: "checkTick"
            anchors.centerIn: parent
            width: 10
            height: 10
            source: "qrc:/image/check.png"
            visible: control.checkState === Qt.Checked
        }
        Rectangle {
            objectName: "partialBar"
            anchors.centerIn: parent
            width: 8
            height: 2
            radius: 1
            color: Style.white
            visible: control.checkState === Qt.PartiallyChecked
        }
    }
    contentItem: PlainText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        opacity: control.textOpacity
        color: Style.text
        verticalAlignment: Text.AlignVCenter
    }
}
