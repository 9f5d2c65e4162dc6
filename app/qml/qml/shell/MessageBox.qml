import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// The right pane's message box: a text that wraps beyond 400 pixels.
Popup {
    id: box
    property alias text: messageText.text
    anchors.centerIn: parent
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(messageMetrics.advanceWidth, 400) + leftPadding + rightPadding
    TextMetrics {
        id: messageMetrics
        font: messageText.font
        text: messageText.text
    }
    contentItem: PlainText {
        id: messageText
        objectName: "messageText"
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }
    background: Rectangle { radius: 8; color: "white" }
}
