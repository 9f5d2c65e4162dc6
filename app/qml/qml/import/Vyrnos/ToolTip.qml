import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its text drawn plain (the style's reads markup), wrapped at the tip's width.
C.ToolTip {
    id: control
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.palette.toolTipText
        wrapMode: Q.Text.Wrap
    }
}
