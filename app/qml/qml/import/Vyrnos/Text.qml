import QtQuick 2.15 as Q

// Every text the pages draw is plain unless it is a release note
// (NoteText): Qt's own would read anything that looks like markup as
// markup, restyling the page and fetching the pictures it names.
Q.Text {
    textFormat: Q.Text.PlainText
}
