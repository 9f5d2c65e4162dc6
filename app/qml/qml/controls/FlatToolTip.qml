import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import QtGraphicalEffects 1.15

ToolTip {
    id: control
    // Tips may repeat an outside text: plain, wrapped at the tip's width.
    contentItem: Text {
        text: control.text
        font: control.font
        color: Style.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    background: Item {
        Rectangle {
            id: plate
            anchors.fill: parent
            radius: Style.radius
            color: Style.white
        }
        DropShadow {
            anchors.fill: plate
            source: plate
            radius: 8
            samples: 17
            color: "#33000000"
        }
    }
}
