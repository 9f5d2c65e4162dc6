import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// What a card says of the version chosen: its release notes, cut at the
// card's height, or the local file's path on one line with its end (the
// file's name) kept in view. Hovering either opens the whole text. Notes
// keep their Markdown without any picture or resource they name.
Text {
    id: notes
    objectName: "description"
    // The release note, or the local file's path.
    property string note
    // The text is a local file's path.
    property bool path: false
    readonly property alias popup: notesPopup

    clip: true
    font.pixelSize: 12
    textFormat: Text.PlainText
    wrapMode: path ? Text.NoWrap : Text.Wrap
    elide: path ? Text.ElideLeft : Text.ElideNone
    verticalAlignment: Text.AlignTop

    // The text and its format change together, the text emptied first: two
    // bindings would update one after the other, and for a moment read the
    // raw note (or a path) as Markdown, which fetches what it names. (A text
    // must come after its format: Markdown set later is not parsed.)
    function show() {
        var shown = path ? note : ReleaseNotes.markdown(note)
        var format = path ? Text.PlainText : Text.MarkdownText
        text = ""
        popupText.text = ""
        textFormat = format
        popupText.textFormat = format
        text = shown
        popupText.text = shown
    }
    onNoteChanged: show()
    onPathChanged: show()
    Component.onCompleted: show()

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
            // Plain until show() gives it the notes' format with their text.
            PlainText {
                id: popupText
                objectName: "descriptionPopupText"
                tipWhenCut: false
                elide: Text.ElideNone
                width: notesPopup.availableWidth
                wrapMode: notes.path ? Text.WrapAnywhere : Text.Wrap
                font.pixelSize: 12
            }
        }
    }
}
