import QtQuick 2.15 as Q
import Vyrnos 1.0

// A release note from the catalogue, with its Markdown formatting kept and
// every picture or other resource it names taken out before it is parsed:
// with NoteArea, the only text the pages draw as markup. Set `note`, never
// `text`; `plain` shows the note as it stands (a local file's path).
Q.Text {
    property string note
    property bool plain: false
    textFormat: Q.Text.PlainText
    wrapMode: Q.Text.Wrap

    // The text and its format change together, the text emptied first: two
    // bindings would update one after the other, and for a moment read the
    // raw note (or a path) as Markdown, which fetches what it names. (A text
    // must come after its format: Markdown set later is not parsed.)
    function show() {
        var shown = plain ? note : ReleaseNotes.markdown(note)
        text = ""
        textFormat = plain ? Q.Text.PlainText : Q.Text.MarkdownText
        text = shown
    }
    onNoteChanged: show()
    onPlainChanged: show()
    Q.Component.onCompleted: show()
}
