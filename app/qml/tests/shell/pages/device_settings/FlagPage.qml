import QtQuick 2.15

// A page with two flags and their defaults, for the dispatcher tests.
Item {
    required property var device
    property bool alphaEnable: true
    property int mask: 0
    property int completedAlpha: -1
    Component.onCompleted: completedAlpha = alphaEnable ? 1 : 0
}
