import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

CheckBox {
    id: control
    property real textOpacity: enabled ? Style.textOpacity : Style.disabledTextOpacity
    font.pixelSize: 13
    spacing: 6

    indicator: Rectangle {
        implicitWidth: 14
        implicitHeight: 14
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 4
        color: control.checked ? (control.enabled ? Style.accent : Style.disabledCheck) : Style.white
        border.color: control.checked ? (control.enabled ? Style.accent : Style.disabledCheck) : Style.border
        Image {
            anchors.centerIn: parent
            width: 10
            height: 10
            source: "qrc:/image/check.png"
            visible: control.checked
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
