import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// A small tip picture whose tool tip shows `text` while hovered.
Image {
    id: root
    property string text
    width: 20
    height: 20
    source: "qrc:/image/btn_tips.png"
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onContainsMouseChanged: if (containsMouse) tip.active = true
    }
    // Built on the first hover: a shadowed tool tip costs more than the icon.
    Loader {
        id: tip
        active: false
        anchors.fill: parent
        sourceComponent: FlatToolTip {
            visible: hover.containsMouse
            text: root.text
        }
    }
}
