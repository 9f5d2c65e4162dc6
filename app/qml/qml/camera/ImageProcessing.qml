import QtQuick 2.15
import Vyrnos.Camera 1.0
import Vyrnos 1.0
import "../shared/network.js" as Net
import "camera.js" as Cam
import "../controls"
import "../shared/destination.js" as Dst

// Picture sliders through DSCamera. freshUI() reads the five ranges and
// sets the sliders; reset() writes each default of the ranges read last.
// Before the camera opened there is no range yet: the sliders show no
// value and cannot be moved, and reset() writes nothing (a default of 0
// would wipe the picture). A slider whose range
// the camera cannot give (maximum not above 0, or above 1000) is hidden.
// Without `lessType` the "Image Mode" radios (configuration JSON of the
// PTZ cameras) show, and the sliders work only in Manual.
Column {
    id: root
    // The page's device, where the choices are written.
    required property var device
    property bool lessType: true
    property bool saturationEnable: true
    property bool sharpnessEnable: true
    property bool brightnessEnable: true
    property bool contrastEnable: true
    property bool hueEnable: true
    // The sliders this page shows (the page's row of the image-slider table).
    property var shown: attributes
    property var ranges: ({})
    // Attribute -> whether the camera gave a usable range (all until read).
    property var usable: ({ saturation: true, sharpness: true, brightness: true, contrast: true, hue: true })
    // 0 Standard, 1 Manual, as the configuration last reported.
    property int imageMode: 1
    readonly property bool manual: lessType || imageMode === 1
    readonly property bool rangesRead: Object.keys(ranges).length > 0
    readonly property var attributes: ["saturation", "sharpness", "brightness", "contrast", "hue"]
    // Whether the slider of `name` is shown: on the page's list, not turned
    // off by its flag, and with a range the camera can give.
    function showsSlider(name) {
        var flag = { saturation: saturationEnable, sharpness: sharpnessEnable, brightness: brightnessEnable,
                     contrast: contrastEnable, hue: hueEnable }[name]
        return flag && shown.indexOf(name) >= 0 && usable[name] === true
    }
    // The names of the sliders shown, in order.
    function shownSliders() {
        return attributes.filter(showsSlider)
    }

    function usableRange(range) {
        return !!range && range.length >= 6 && range[1] > range[0] && range[1] > 0 && range[1] <= 1000
    }
    function freshUI() {
        var r = {}
        var ok = {}
        for (var i = 0; i < attributes.length; ++i) {
            var range = DSCamera.getRange(attributes[i])
            ok[attributes[i]] = usableRange(range)
            if (ok[attributes[i]])
                r[attributes[i]] = range
        }
        ranges = r
        usable = ok
        for (var j = 0; j < attributes.length; ++j) {
            var s = sliderOf(attributes[j])
            var rg = r[attributes[j]]
            if (!rg)
                continue
            s.from = rg[0]
            s.to = rg[1]
            s.stepSize = Math.max(1, rg[4])
            s.value = rg[2]
        }
    }
    function reset() {
        if (!rangesRead)
            return false
        for (var i = 0; i < attributes.length; ++i) {
            var rg = ranges[attributes[i]]
            if (rg)
                DSCamera[attributes[i]] = rg[3]
        }
        showCurrent()
        return true
    }
    function showCurrent() {
        for (var j = 0; j < attributes.length; ++j)
            sliderOf(attributes[j]).value = DSCamera[attributes[j]]
    }
    // A configuration reply: the image mode, and the sliders from the camera.
    function initUI(config) {
        var mode = Net.valueAt(config, "image.sensor0.color.mode", null)
        if (typeof mode === "number") {
            imageMode = mode
            standard.checked = mode === 0
            manualRadio.checked = mode === 1
        }
        if (rangesRead)
            showCurrent()
    }
    function chooseMode(mode) {
        imageMode = mode
        device.setConfigJson(JSON.stringify(Net.nest({ "image.sensor0.color.mode": mode })), Dst.mainUnit)
        device.getConfigJson(Dst.mainUnit)
    }
    function sliderOf(name) {
        return { saturation: saturation, sharpness: sharpness, brightness: brightness, contrast: contrast, hue: hue }[name]
    }

    spacing: 10

    Connections {
        target: DSCamera
        function onDeviceOpened() { if (root.visible) root.freshUI() }
    }

    Row {
        visible: !root.lessType
        spacing: 24
        height: 32
        Text { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Image Mode"); opacity: Style.textOpacity }
        BaseRadioButton { id: standard; objectName: "imageModeStandard"; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Standard")
                          onToggled: if (checked) { manualRadio.checked = false; root.chooseMode(0) } }
        BaseRadioButton { id: manualRadio; objectName: "imageModeManual"; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Manual"); checked: true
                          onToggled: if (checked) { standard.checked = false; root.chooseMode(1) } }
    }
    VolumeSlider { id: saturation; objectName: "saturationSlider"; width: parent.width; text: qsTr("Saturation"); leftTextWidth: 100
                  visible: root.showsSlider("saturation"); enabled: root.manual && known
                  known: root.ranges.saturation !== undefined
                  onMoved: DSCamera.saturation = value }
    VolumeSlider { id: sharpness; objectName: "sharpnessSlider"; width: parent.width; text: qsTr("Sharpness"); leftTextWidth: 100
                  visible: root.showsSlider("sharpness"); enabled: root.manual && known
                  known: root.ranges.sharpness !== undefined
                  onMoved: DSCamera.sharpness = value }
    VolumeSlider { id: brightness; objectName: "brightnessSlider"; width: parent.width; text: qsTr("Brightness"); leftTextWidth: 100
                  visible: root.showsSlider("brightness"); enabled: root.manual && known
                  known: root.ranges.brightness !== undefined
                  onMoved: DSCamera.brightness = value }
    VolumeSlider { id: contrast; objectName: "contrastSlider"; width: parent.width; text: qsTr("Contrast"); leftTextWidth: 100
                  visible: root.showsSlider("contrast"); enabled: root.manual && known
                  known: root.ranges.contrast !== undefined
                  onMoved: DSCamera.contrast = value }
    VolumeSlider { id: hue; objectName: "hueSlider"; width: parent.width; text: qsTr("Hue"); leftTextWidth: 100
                  visible: root.showsSlider("hue"); enabled: root.manual && known
                  known: root.ranges.hue !== undefined
                  onMoved: DSCamera.hue = value }
}
