import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its entries drawn plain (the style's read markup).
C.Tumbler {
    id: control
    delegate: Text {
        text: modelData
        font: control.font
        color: control.palette.windowText
        horizontalAlignment: Q.Text.AlignHCenter
        verticalAlignment: Q.Text.AlignVCenter
        opacity: 1.0 - Math.abs(C.Tumbler.displacement) / (control.visibleItemCount / 2)
    }
}
