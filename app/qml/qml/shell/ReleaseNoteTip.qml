import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// The release note shown below the title bar's update badge.
ToolTip {
    id: tip
    property string note
    y: parent.height + 6
    x: parent.width - width
    width: Math.min(360, noteText.implicitWidth + 24)
    padding: 12
    delay: 0
    background: Rectangle { radius: Style.radius; color: Style.white; border.color: Style.border }
    contentItem: NoteText {
        id: noteText
        objectName: "releaseNote"
        note: tip.note
        font.family: "monospace"
        font.pixelSize: 12
    }
}
