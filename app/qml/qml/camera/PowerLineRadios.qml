import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// "Frequence": 50 Hz (1) or 60 Hz (2). `chosen` only on a user's choice of
// the other entry; show() follows a report without writing.
Row {
    id: root
    property int value: 1
    signal chosen(int value)
    function show(v) {
        value = v
        hz50.checked = v === 1
        hz60.checked = v === 2
    }
    spacing: 24
    height: 32
    Text { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Frequence"); opacity: Style.textOpacity }
    BaseRadioButton { id: hz50; objectName: "hz50"; anchors.verticalCenter: parent.verticalCenter; text: "50Hz"; checked: true
                      onToggled: if (checked) { hz60.checked = false; root.value = 1; root.chosen(1) } }
    BaseRadioButton { id: hz60; objectName: "hz60"; anchors.verticalCenter: parent.verticalCenter; text: "60Hz"
                      onToggled: if (checked) { hz50.checked = false; root.value = 2; root.chosen(2) } }
}
