import QtQuick 2.15

// One part of an address: only 0..255 can be typed.
TextInput {
    id: input
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    selectionColor: Style.accent
    selectedTextColor: Style.light
    validator: RegularExpressionValidator { regularExpression: /^([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])$/ }
}
