import QtQuick 2.15
import Vyrnos 1.0

// One part of an address. The owner hands the validator that lets only
// 0..255 be typed (Style.ipPartValidator).
TextInput {
    id: input
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    selectionColor: Style.accent
    selectedTextColor: Style.light
}
