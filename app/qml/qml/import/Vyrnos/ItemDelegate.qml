import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its text drawn plain (the style's label reads markup); no icon.
C.ItemDelegate {
    id: control
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.highlighted ? control.palette.highlightedText : control.palette.text
        verticalAlignment: Q.Text.AlignVCenter
        elide: Q.Text.ElideRight
    }
}
