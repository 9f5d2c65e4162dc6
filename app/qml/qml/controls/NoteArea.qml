import QtQuick 2.15 as Q
import Vyrnos 1.0

// A release note as NoteText shows it, in a read-only text area whose words
// can be selected. Set `note`, never `text`.
Q.TextEdit {
    property string note
    text: ReleaseNotes.markdown(note)
    textFormat: Q.TextEdit.MarkdownText
    wrapMode: Q.TextEdit.Wrap
    readOnly: true
    selectByMouse: true
}
