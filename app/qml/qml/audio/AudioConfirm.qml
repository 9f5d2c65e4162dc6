import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// A yes/no question before an action that cannot be taken back (factory
// reset, serial-number rewrite). ask(text, fn) runs fn on OK only.
Dialog {
    id: root
    property var pending: null
    property alias text: label.text
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420
    standardButtons: Dialog.Ok | Dialog.Cancel
    PlainText {
        id: label
        width: parent.width
        wrapMode: Text.WordWrap
        font.pixelSize: 15
    }
    function ask(message, fn) {
        text = message
        pending = fn
        open()
    }
    onAccepted: {
        var fn = pending
        pending = null
        if (fn)
            fn()
    }
    onRejected: pending = null
}
