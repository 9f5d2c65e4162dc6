import QtQuick 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "camera.js" as Cam
import "../controls"
import "../shared/destination.js" as Dst

// Image style of a PTZ camera (configuration JSON): radio buttons with the
// HDR switch, or a box of styles (`asBox`). After each change the whole
// control rests for `holdOff` ms while the camera applies it.
Column {
    id: root
    // The page's device, where the choices are written.
    required property var device
    property var styles: []
    property bool asBox: false
    property bool hdrVisible: true
    property int holdOff: 5000
    property int style: -1

    function send(flat) {
        device.setConfigJson(JSON.stringify(Net.nest(flat)), Dst.mainUnit)
        enabled = false
        rest.restart()
    }
    function initUI(config) {
        var s = Net.valueAt(config, "image.sensor0.imageStyle.style", null)
        if (typeof s === "number" && Cam.indexOfValue(styles, s) >= 0) {
            style = s
            box.currentIndex = Cam.indexOfValue(styles, s)
        }
        var h = Net.valueAt(config, "image.sensor0.hdr.enable", null)
        if (typeof h === "number")
            hdr.checked = h !== 0
    }
    function choose(v) {
        if (v === style)
            return
        style = v
        send({ "image.sensor0.imageStyle.style": v })
    }

    spacing: 10
    Timer { id: rest; interval: root.holdOff; onTriggered: root.enabled = true }

    Row {
        spacing: 24
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Image Style"); opacity: Style.textOpacity }
        Repeater {
            model: root.asBox ? [] : root.styles
            delegate: BaseRadioButton {
                objectName: "style_" + modelData.value
                anchors.verticalCenter: parent.verticalCenter
                text: qsTranslate("Camera", modelData.text)
                checked: root.style === modelData.value
                onToggled: if (checked) root.choose(modelData.value)
            }
        }
        BaseComboBox {
            id: box
            objectName: "styleBox"
            visible: root.asBox
            width: 200
            height: parent.height
            model: root.styles.map(function (e) { return { text: qsTranslate("Camera", e.text), value: e.value } })
            currentIndex: -1
            onActivated: root.choose(root.styles[index].value)
        }
    }
    Row {
        visible: root.hdrVisible
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("HDR"); opacity: Style.textOpacity }
        BaseSwitch { id: hdr; objectName: "hdrSwitch"; anchors.verticalCenter: parent.verticalCenter
                     onToggled: root.send({ "image.sensor0.hdr.enable": checked ? 1 : 0 }) }
        Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("HDR cannot be enabled at 60fps."); opacity: 0.4 }
    }
}
