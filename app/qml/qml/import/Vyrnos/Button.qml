import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its text drawn plain (the style's label reads markup); no icon.
C.Button {
    id: control
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked || control.highlighted ? control.palette.brightText : control.palette.buttonText
        horizontalAlignment: Q.Text.AlignHCenter
        verticalAlignment: Q.Text.AlignVCenter
        elide: Q.Text.ElideRight
    }
}
