import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Its title and its buttons' words drawn plain (the style's read markup).
C.Dialog {
    id: control
    header: Text {
        objectName: "dialogTitle"
        visible: control.title !== ""
        text: control.title
        font.bold: true
        padding: 12
        elide: Q.Text.ElideRight
        color: control.palette.windowText
    }
    footer: C.DialogButtonBox {
        visible: count > 0
        delegate: Button {
            width: control.footer && control.footer.count === 1 ? control.footer.availableWidth / 2 : undefined
        }
    }
}
