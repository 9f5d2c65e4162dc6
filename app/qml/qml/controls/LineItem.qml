import QtQuick 2.15
import Vyrnos 1.0

// An arrow line between two elements of a diagram.
Item {
    implicitWidth: 60
    implicitHeight: 12
    BorderImage {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 12
        border.right: 15
        source: "qrc:/image/arrow_line.png"
        horizontalTileMode: BorderImage.Stretch
    }
}
