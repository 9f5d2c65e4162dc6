import QtQuick 2.15 as Q

// Plain, as Text is here.
Q.TextEdit {
    textFormat: Q.TextEdit.PlainText
}
