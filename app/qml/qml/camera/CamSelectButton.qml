import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// Radio button of the camera-number selector: a small card with a square
// in the camera's colour (`innercolor`).
RadioButton {
    id: control
    property color innercolor: "#cf6b25"
    padding: 0
    indicator: Rectangle {
        implicitWidth: 58
        implicitHeight: 30
        radius: 3
        border.color: "#bbbbbb"
        color: control.checked ? "#E1E1E1" : "#ffffff"
        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 3
            border.width: 2
            border.color: control.innercolor
            color: "transparent"
        }
    }
    contentItem: Item { implicitWidth: 58; implicitHeight: 30 }
}
