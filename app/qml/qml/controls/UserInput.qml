import QtQuick 2.15
import Vyrnos 1.0

// Text entry with its description inside; the description moves up while
// the entry has focus or text. A non-empty warntext marks the line red and
// shows below it. `edited` turns true when the user types, never when a
// page sets the text; the page clears it after a save or a read the user
// asked for (fill() sets the text only while it is false).
Rectangle {
    id: root
    property string desc
    property alias text: field.text
    property string warntext
    property alias input: field
    // Where Tab moves the focus (none: Tab does nothing special).
    property Item tabTarget: null
    property bool edited: false
    // A value the device reported: taken unless the user changed the entry.
    function fill(value) {
        if (!edited)
            field.text = value
    }
    readonly property bool inputting: field.activeFocus || field.text !== ""
    readonly property bool warning: warntext !== ""

    implicitWidth: 320
    implicitHeight: 64 + (warning ? 32 : 0)
    color: "transparent"

    Text {
        id: label
        x: 0
        y: root.inputting ? 0 : 24
        text: root.desc
        font.pixelSize: 20
        opacity: root.inputting ? 0.65 : 0.4
        scale: root.inputting ? 0.7 : 1
        transformOrigin: Item.TopLeft
        Behavior on y { NumberAnimation { duration: 100 } }
        Behavior on scale { NumberAnimation { duration: 100 } }
    }
    TextInput {
        id: field
        y: 26
        width: parent.width
        height: 30
        font.pixelSize: 20
        clip: true
        selectByMouse: true
        selectionColor: Style.accent
        verticalAlignment: TextInput.AlignVCenter
        KeyNavigation.tab: root.tabTarget
        onTextEdited: root.edited = true
    }
    Rectangle {
        id: line
        y: 62
        width: parent.width
        height: root.warning || root.inputting ? 2 : 1
        color: root.warning ? Style.warning : root.inputting ? Style.accent : Style.line
    }
    // The service's words among them: cut at the line's width, whole on hover.
    PlainText {
        objectName: "warning"
        anchors.top: line.bottom
        width: parent.width
        height: 32
        visible: root.warning
        text: root.warntext
        color: Style.warning
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
}
