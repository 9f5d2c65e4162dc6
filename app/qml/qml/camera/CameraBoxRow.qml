import QtQuick 2.15
import Vyrnos 1.0
import "camera.js" as Cam
import "../controls"

// A labelled value box of a camera page: the reply of `signalName` selects
// the entry of its value (none when no entry has it); activation sends the
// entry's value through `setter`, also when it was already shown.
Row {
    id: root
    property var device: null
    property string label
    property string signalName
    property string setter
    property var entries: []
    property int labelWidth: 120
    property string note: ""
    // A tip picture after the box whose tool tip, while hovered, reads this.
    property string tip: ""
    // Whether an entry can be chosen; the tip stays readable when not.
    property bool choosable: true
    readonly property alias currentIndex: box.currentIndex
    readonly property alias box: box
    property bool replied: false

    spacing: 8
    height: 32

    property var fn: null
    onDeviceChanged: reconnect()
    Component.onCompleted: reconnect()
    Component.onDestruction: if (fn && device && device[signalName]) device[signalName].disconnect(fn)
    function reconnect() {
        if (fn && lastDevice && lastDevice[signalName])
            lastDevice[signalName].disconnect(fn)
        lastDevice = device
        replied = false
        if (!device || !device[signalName])
            return
        fn = function (v) { box.currentIndex = Cam.indexOfValue(root.entries, v); root.replied = true }
        device[signalName].connect(fn)
    }
    property var lastDevice: null

    Text {
        width: root.labelWidth
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: root.label
        opacity: root.choosable ? Style.textOpacity : Style.disabledTextOpacity
    }
    BaseComboBox {
        id: box
        objectName: "box_" + root.setter
        enabled: root.choosable
        width: 200
        height: parent.height
        model: root.entries
        currentIndex: -1
        onActivated: if (root.device && root.entries[index]) root.device[root.setter](root.entries[index].value)
    }
    TipIcon {
        objectName: "tip_" + root.setter
        visible: root.tip !== ""
        anchors.verticalCenter: parent.verticalCenter
        text: root.tip
    }
    Text {
        visible: root.note !== ""
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: root.note
        opacity: 0.4
    }
}
