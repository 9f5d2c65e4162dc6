import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../controls"

// One labelled level list. `entries` are {text, value}; setLevel() selects
// the entry of a reported value (none for an unknown one); choosing an entry
// emits chosen(value).
RowLayout {
    id: root
    property string text
    property var entries: []
    readonly property alias currentIndex: box.currentIndex
    readonly property alias box: box
    signal chosen(int value)

    Layout.fillWidth: true
    Layout.preferredHeight: Style.rowHeight

    function setLevel(v) {
        for (var i = 0; i < entries.length; ++i) {
            if (entries[i].value === v) {
                box.currentIndex = i
                return
            }
        }
        box.currentIndex = -1
    }

    Text {
        Layout.fillWidth: true
        text: root.text
        font.pixelSize: 15
        opacity: Style.textOpacity
    }
    BaseComboBox {
        id: box
        objectName: "levelBox"
        Layout.preferredWidth: 200
        Layout.preferredHeight: 32
        model: root.entries
        currentIndex: -1
        onActivated: root.chosen(root.entries[index].value)
    }
}
