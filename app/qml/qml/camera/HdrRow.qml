import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// "HDR" switch of the image pages: a reply sets it (a negative one, no such
// function, leaves it off and disabled); a toggle sends setWdrState. The
// tip picture beside it tells, while hovered, when HDR cannot be had.
Row {
    id: root
    property var device: null
    property bool tipVisible: true
    readonly property alias checked: sw.checked
    function setOn(on) { sw.checked = on }
    spacing: 12
    height: 32
    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetWdrState(state) { sw.enabled = state >= 0; sw.checked = state > 0 }
    }
    Text { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("HDR"); opacity: Style.textOpacity }
    BaseSwitch { id: sw; objectName: "hdrSwitch"; anchors.verticalCenter: parent.verticalCenter
                 onToggled: if (root.device) root.device.setWdrState(checked ? 1 : 0) }
    TipIcon {
        objectName: "hdrTip"
        visible: root.tipVisible
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("HDR cannot be enabled at 60fps.") + "\u200b"
    }
}
