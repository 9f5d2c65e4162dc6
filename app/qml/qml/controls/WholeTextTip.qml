import QtQuick 2.15
import Vyrnos 1.0

// The whole of a cut outside text, shown plain while its line is hovered.
FlatToolTip {
    property Item owner
    objectName: "wholeTextTip"
    text: owner ? owner.text : ""
    visible: owner !== null && owner.wholeTextShown
    delay: 300
    width: Math.min(implicitWidth, 480)
}
