import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its text drawn plain (the style's label reads markup); no icon.
C.MenuItem {
    id: control
    contentItem: Text {
        leftPadding: control.checkable && !control.mirrored && control.indicator ? control.indicator.width + control.spacing : 0
        rightPadding: control.checkable && control.mirrored && control.indicator ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.palette.windowText
        verticalAlignment: Q.Text.AlignVCenter
        elide: Q.Text.ElideRight
    }
}
