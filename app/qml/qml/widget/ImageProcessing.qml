import QtQuick 2.15
import DSCamera 1.0
import "../item"

// Picture sliders through DSCamera_. freshUI() reads the five ranges and
// sets the sliders; reset() writes each default of the ranges read last.
// Before the camera opened there is no range yet and reset() writes
// nothing (a default of 0 would wipe the picture).
Column {
    id: root
    property bool lessType: true
    property bool saturationEnable: true
    property bool sharpnessEnable: true
    property bool brightnessEnable: true
    property bool contrastEnable: true
    property bool hueEnable: true
    property var ranges: ({})
    readonly property bool rangesRead: Object.keys(ranges).length > 0
    readonly property var attributes: ["saturation", "sharpness", "brightness", "contrast", "hue"]

    function freshUI() {
        var r = {}
        for (var i = 0; i < attributes.length; ++i) {
            var range = DSCamera_.getRange(attributes[i])
            if (range && range.length >= 6 && range[1] > range[0])
                r[attributes[i]] = range
        }
        ranges = r
        for (var j = 0; j < attributes.length; ++j) {
            var s = sliderOf(attributes[j])
            var rg = r[attributes[j]]
            if (!rg) {
                s.enabled = false
                continue
            }
            s.enabled = true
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
                DSCamera_[attributes[i]] = rg[3]
        }
        for (var j = 0; j < attributes.length; ++j)
            sliderOf(attributes[j]).value = DSCamera_[attributes[j]]
        return true
    }
    function sliderOf(name) {
        return { saturation: saturation, sharpness: sharpness, brightness: brightness, contrast: contrast, hue: hue }[name]
    }

    spacing: 10

    Connections {
        target: DSCamera_
        function onDeviceOpened() { if (root.visible) root.freshUI() }
    }

    VolumSlider { id: saturation; objectName: "saturationSlider"; width: parent.width; text: qsTr("Saturation"); visible: root.saturationEnable; leftTextWidth: 100
                  onMoved: DSCamera_.saturation = value }
    VolumSlider { id: sharpness; objectName: "sharpnessSlider"; width: parent.width; text: qsTr("Sharpness"); visible: root.sharpnessEnable; leftTextWidth: 100
                  onMoved: DSCamera_.sharpness = value }
    VolumSlider { id: brightness; objectName: "brightnessSlider"; width: parent.width; text: qsTr("Brightness"); visible: root.brightnessEnable; leftTextWidth: 100
                  onMoved: DSCamera_.brightness = value }
    VolumSlider { id: contrast; objectName: "contrastSlider"; width: parent.width; text: qsTr("Contrast"); visible: root.contrastEnable; leftTextWidth: 100
                  onMoved: DSCamera_.contrast = value }
    VolumSlider { id: hue; objectName: "hueSlider"; width: parent.width; text: qsTr("Hue"); visible: root.hueEnable; leftTextWidth: 100
                  onMoved: DSCamera_.hue = value }
}
