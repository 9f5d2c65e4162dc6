import QtQuick 2.15
import Vyrnos 1.0

// A release note from the catalogue, with its Markdown formatting kept and
// every picture or other resource it names taken out before it is parsed.
Text {
    property string note
    text: ReleaseNotes.markdown(note)
    textFormat: Text.MarkdownText
    wrapMode: Text.Wrap
}
