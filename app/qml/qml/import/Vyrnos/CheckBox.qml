import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its text drawn plain beside the style's indicator (the style's label
// reads markup).
C.CheckBox {
    id: control
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.palette.windowText
        verticalAlignment: Q.Text.AlignVCenter
        elide: Q.Text.ElideRight
    }
}
