import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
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
    // A label of this width with the list beside it, the row's rest left
    // empty; below 0 the label takes the rest and the list sits at the end.
    property int labelWidth: -1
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
        objectName: "levelLabel"
        Layout.fillWidth: root.labelWidth < 0
        Layout.preferredWidth: root.labelWidth < 0 ? -1 : root.labelWidth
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
    Item { Layout.fillWidth: root.labelWidth >= 0 }
}
