import QtQuick 2.15 as Q
import QtQuick.Controls 2.15 as C

// Plain, as Text is here.
C.Label {
    textFormat: Q.Text.PlainText
}
