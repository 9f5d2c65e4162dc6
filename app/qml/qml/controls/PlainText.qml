import QtQuick 2.15
import Vyrnos 1.0

// Every text that comes from outside the program (a device's name, version
// or serial, a user's rename, a catalogue entry, the room service's words)
// is shown by this: as it stands, never read as markup, so it can neither
// restyle the page nor make it fetch an address. One line cut with an
// ellipsis, the whole text in a tip while the cut line is hovered; a page
// that sets wrapMode gets its lines, still cut at the width.
Text {
    id: root
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : 1000

    // Off where the page shows the whole text its own way.
    property bool tipWhenCut: true
    // Hover is taken only while the text is cut: Qt 5 gives a hover to the
    // topmost taker alone, and the item around the text may need it.
    MouseArea {
        id: hover
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: root.tipWhenCut && root.truncated
        readonly property bool hovered: hoverEnabled && containsMouse
    }
    // Made on the first hover of a cut text: the tip brings the Qt Quick
    // Controls, which the first frame does without.
    property QtObject wholeTextTip: null
    readonly property bool wholeTextShown: hover.hovered && root.tipWhenCut && root.truncated
    onWholeTextShownChanged: {
        if (wholeTextShown && !wholeTextTip) {
            var c = Qt.createComponent("WholeTextTip.qml")
            if (c.status === Component.Ready)
                wholeTextTip = c.createObject(root, { owner: root })
            else
                console.warn("whole text tip:", c.errorString())
        }
    }
}
