import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its entries drawn plain (the style's read markup).
C.ComboBox {
    id: control
    delegate: ItemDelegate {
        width: control.popup ? control.popup.width : control.width
        text: control.textAt(index)
        font.weight: control.currentIndex === index ? Q.Font.DemiBold : Q.Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }
}
