import QtQuick 2.15
import Vyrnos.Camera 1.0
import Vyrnos 1.0
import "../shared/network.js" as Net
import "ptz.js" as Ptz
import "../controls"
import "../shared/destination.js" as Dst

// Exposure of a PTZ camera (configuration JSON) with the power-line
// frequency, and white balance through DSCamera. Filling the controls
// from a reply writes nothing back.
Column {
    id: root
    // The page's device, where the choices are written.
    required property var device
    // 0 Manual, 1 Auto.
    property int mode: 1
    property int shutterIndex: -1
    property int exposureType: 0
    property int autoCompensation: 0
    property bool filling: false
    readonly property alias ecSlider: ec
    readonly property alias freq: freq

    function send(flat) {
        device.setConfigJson(JSON.stringify(Net.nest(flat)), Dst.mainUnit)
    }
    function initUI(config) {
        filling = true
        var m = Net.valueAt(config, "image.sensor0.exposure.mode", null)
        if (typeof m === "number") {
            mode = m
            autoRadio.checked = m === 1
            manualRadio.checked = m === 0
        }
        var t = Net.valueAt(config, "image.sensor0.exposure.autoExposure.exposureType", null)
        if (typeof t === "number") {
            exposureType = t
            blc.checked = t === 1
        }
        var ac = Net.valueAt(config, "image.sensor0.exposure.autoExposure.exposureCompensation", null)
        if (typeof ac === "number")
            autoCompensation = ac
        var mc = Net.valueAt(config, "image.sensor0.exposure.manualExposure.exposureCompensation", null)
        if (typeof mc === "number")
            ec.value = mc
        var sh = Net.valueAt(config, "image.sensor0.exposure.manualExposure.shutter", null)
        if (typeof sh === "number")
            shutterIndex = Ptz.shutterIndex(sh)
        var af = Net.valueAt(config, "image.sensor0.exposure.antiFlicker", null)
        if (af === 1 || af === 2)
            freq.show(af)
        var wb = Net.valueAt(config, "image.sensor0.whiteBalance.mode", null)
        if (typeof wb === "number")
            awb.checked = wb === 1
        var temp = Net.valueAt(config, "image.sensor0.whiteBalance.manualWhiteBalanceCfg.colorTemp", null)
        if (typeof temp === "number")
            wbSlider.value = temp
        filling = false
    }
    // The camera opened: white balance from the controller.
    function freshCamera() {
        var r = DSCamera.getRange("whiteBalance")
        if (r && r.length >= 5 && r[1] > r[0]) {
            wbSlider.from = r[0]
            wbSlider.to = r[1]
            wbSlider.stepSize = Math.max(1, r[4])
            wbSlider.value = r[2]
        }
        filling = true
        awb.checked = DSCamera.autoWhiteBalance
        filling = false
    }
    function stepShutter(delta) {
        var i = Math.max(0, Math.min(Ptz.shutterValues.length - 1, (shutterIndex < 0 ? 0 : shutterIndex + delta)))
        if (i === shutterIndex)
            return
        shutterIndex = i
        send({ "image.sensor0.exposure.manualExposure.shutter": Ptz.shutterValues[i] })
    }

    spacing: 10

    Connections {
        target: DSCamera
        function onDeviceOpened() { if (root.visible) root.freshCamera() }
    }

    Row {
        spacing: 24
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Exposure Mode"); opacity: Style.textOpacity }
        BaseRadioButton { id: autoRadio; objectName: "exposureAuto"; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Auto"); checked: true
                          onToggled: if (checked) { manualRadio.checked = false; root.mode = 1; root.send({ "image.sensor0.exposure.mode": 1 }) } }
        BaseRadioButton { id: manualRadio; objectName: "exposureManual"; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Manual")
                          onToggled: if (checked) { autoRadio.checked = false; root.mode = 0; root.send({ "image.sensor0.exposure.mode": 0 }) } }
    }
    Row {
        visible: root.mode === 1
        spacing: 12
        height: 32
        Item { width: 150 - parent.spacing; height: 1 }
        Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: "HLC"; opacity: Style.textOpacity }
        BaseSwitch {
            id: blc
            objectName: "blcSwitch"
            anchors.verticalCenter: parent.verticalCenter
            onToggled: {
                root.exposureType = checked ? 1 : 0
                root.send({ "image.sensor0.exposure.autoExposure.exposureType": root.exposureType })
            }
        }
        Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: "BLC"; opacity: Style.textOpacity }
    }
    VolumeSlider {
        id: ec
        objectName: "ecSlider"
        visible: root.mode === 0
        width: parent.width
        text: qsTr("EC")
        leftTextWidth: 150
        from: 0
        to: 10
        onMoved: root.send({ "image.sensor0.exposure.manualExposure.exposureCompensation": Math.round(value) })
    }
    Row {
        visible: root.mode === 0
        spacing: 8
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Shutter"); opacity: Style.textOpacity }
        BorderButton { objectName: "shutterDown"; width: 32; height: 32; text: "<"; onClicked: root.stepShutter(-1) }
        Text {
            objectName: "shutterText"
            width: 60
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.shutterIndex >= 0 ? Ptz.shutterLabel(Ptz.shutterValues[root.shutterIndex]) : "-"
        }
        BorderButton { objectName: "shutterUp"; width: 32; height: 32; text: ">"; onClicked: root.stepShutter(1) }
    }
    PowerLineRadios {
        id: freq
        onChosen: root.send({ "image.sensor0.exposure.antiFlicker": value })
    }
    Row {
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Auto White Balance"); opacity: Style.textOpacity }
        BaseSwitch {
            id: awb
            objectName: "autoWhiteBalance"
            anchors.verticalCenter: parent.verticalCenter
            checked: true
            onToggled: if (!root.filling) DSCamera.autoWhiteBalance = checked
        }
    }
    VolumeSlider {
        id: wbSlider
        objectName: "whiteBalanceSlider"
        width: parent.width
        text: qsTr("White Balance")
        leftTextWidth: 150
        from: 2800
        to: 6500
        enabled: !awb.checked
        onMoved: DSCamera.whiteBalance = value
    }
}
