import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// What a card says of the version chosen: its release notes, cut at the
// card's height, or the local file's path on one line with its end (the
// file's name) kept in view. Hovering either opens the whole text. Notes
// keep their Markdown without any picture or resource they name.
NoteText {
    id: notes
    objectName: "description"
    // The text is a local file's path.
    property bool path: false
    readonly property alias popup: notesPopup

    plain: path
    clip: true
    font.pixelSize: 12
    wrapMode: path ? Text.NoWrap : Text.Wrap
    elide: path ? Text.ElideLeft : Text.ElideNone
    verticalAlignment: Text.AlignTop

    MouseArea {
        objectName: "descriptionHover"
        anchors.fill: parent
        hoverEnabled: true
        onEntered: if (notes.text !== "") notesPopup.open()
        onExited: notesPopup.close()
    }
    Popup {
        id: notesPopup
        objectName: "descriptionPopup"
        y: notes.path ? notes.contentHeight + 4 : notes.height
        width: 360
        height: Math.min(600, popupText.implicitHeight + 24)
        padding: 12
        // Kept inside the window, however long the notes.
        margins: 8
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { radius: Style.radius; color: Style.white; border.color: Style.border }
        Flickable {
            anchors.fill: parent
            contentHeight: popupText.implicitHeight
            clip: true
            NoteText {
                id: popupText
                objectName: "descriptionPopupText"
                note: notes.note
                plain: notes.path
                width: notesPopup.availableWidth
                wrapMode: notes.path ? Text.WrapAnywhere : Text.Wrap
                font.pixelSize: 12
            }
        }
    }
}
