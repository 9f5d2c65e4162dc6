import QtQuick 2.15

Item {
    required property var device
    property bool alphaEnable: true
}
