import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// Thin slider (-20..20 by default); the equaliser pages set it vertical.
Slider {
    id: control
    property color checkedColor: enabled ? Style.accent : "gray"
    property color backgroundColor: Style.sliderGroove
    from: -20
    to: 20
    stepSize: 1

    background: Rectangle {
        x: control.leftPadding + (control.vertical ? control.availableWidth / 2 - width / 2 : 0)
        y: control.topPadding + (control.vertical ? 0 : control.availableHeight / 2 - height / 2)
        width: control.vertical ? 2 : control.availableWidth
        height: control.vertical ? (control.availableHeight > 0 ? control.availableHeight : 200) : 2
        implicitWidth: control.vertical ? 2 : 200
        implicitHeight: control.vertical ? 200 : 2
        color: control.backgroundColor
        Rectangle {
            // The part below (or left of) the handle.
            x: 0
            y: control.vertical ? control.visualPosition * parent.height : 0
            width: control.vertical ? parent.width : control.visualPosition * parent.width
            height: control.vertical ? parent.height - y : parent.height
            color: control.checkedColor
        }
    }
    handle: Rectangle {
        x: control.leftPadding + (control.vertical ? control.availableWidth / 2 - width / 2
                                                    : control.visualPosition * (control.availableWidth - width))
        y: control.topPadding + (control.vertical ? control.visualPosition * (control.availableHeight - height)
                                                   : control.availableHeight / 2 - height / 2)
        width: 18
        height: 18
        radius: 9
        color: Style.white
        border.color: control.checkedColor
        border.width: 2
        // Built on the first press: a shadowed tool tip per slider is most
        // of a slider's creation cost, and pages hold tens of sliders.
        Loader {
            active: control.pressed
            sourceComponent: FlatToolTip {
                visible: true
                text: Math.round(control.value)
            }
        }
    }
}
