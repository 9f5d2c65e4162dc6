import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

Switch {
    id: control
    property color checkedColor: Style.accent
    property color disableColor: Style.light
    implicitWidth: 48
    implicitHeight: 24
    padding: 0

    indicator: Rectangle {
        width: 48
        height: 24
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 12
        color: control.checked ? (control.enabled ? control.checkedColor : control.disableColor) : Style.white
        border.color: control.checked ? color : Style.border
        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: Style.white
            border.color: control.checked ? "transparent" : Style.border
            Behavior on x { NumberAnimation { duration: 200 } }
        }
    }
    contentItem: Item {}
}
