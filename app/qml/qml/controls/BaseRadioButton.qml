import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

RadioButton {
    id: control
    font.bold: true
    spacing: 8
    padding: 0
    implicitHeight: font.pixelSize

    indicator: Rectangle {
        implicitWidth: 12
        implicitHeight: 12
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 6
        color: Style.white
        border.color: Style.accent
        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: Style.accent
            visible: control.checked
        }
    }
    contentItem: PlainText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        opacity: control.enabled ? Style.textOpacity : Style.disabledTextOpacity
        color: Style.text
        verticalAlignment: Text.AlignVCenter
    }
}
