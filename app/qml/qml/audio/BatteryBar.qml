import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// A battery level 0..100 as a rounded accent bar on the slider groove.
ProgressBar {
    id: bar
    from: 0
    to: 100
    implicitWidth: 200
    implicitHeight: 8
    background: Rectangle {
        implicitHeight: 8
        radius: height / 2
        color: Style.sliderGroove
    }
    contentItem: Item {
        implicitHeight: 8
        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: bar.value <= 20 ? Style.warning : Style.accent
        }
    }
}
