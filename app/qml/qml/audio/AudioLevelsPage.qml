import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"

// The speakerphones' audio page: noise, reverberation and echo elimination
// levels. `entries` are the levels the model knows; `resetLevels` (noise,
// reverberation, echo) are sent by "Reset", or, when empty, the device's
// own algorithm reset is asked for.
AudioDeviceFrame {
    id: root
    property var entries: []
    property var resetLevels: []

    function refresh() {
        if (!device)
            return
        device.getNoiseSuppressionLevel()
        device.getReverberationSuppressionLevel()
        device.getEchoCancellationLevel()
    }
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetNoiseSuppressionLevel(level) { if (root.visible) noise.setLevel(level) }
        function onSigGetReverberationSuppressionLevel(level) { if (root.visible) reverb.setLevel(level) }
        function onSigGetEchoCancellationLevel(level) { if (root.visible) echo.setLevel(level) }
    }

    SuppressionLevelList {
        id: noise
        objectName: "noiseList"
        text: qsTr("Noise Elimination Level")
        entries: root.entries
        onChosen: if (root.device) root.device.setNoiseSuppressionLevel(value)
    }
    SuppressionLevelList {
        id: reverb
        objectName: "reverbList"
        text: qsTr("Reverberation Elimination Level")
        entries: root.entries
        onChosen: if (root.device) root.device.setReverberationSuppressionLevel(value)
    }
    SuppressionLevelList {
        id: echo
        objectName: "echoList"
        text: qsTr("Echo Elimination Level")
        entries: root.entries
        onChosen: if (root.device) root.device.setEchoCancellationLevel(value)
    }
    SolidButton {
        objectName: "resetButton"
        text: qsTr("Reset")
        onClicked: {
            if (!root.device)
                return
            if (root.resetLevels.length === 3) {
                root.device.setNoiseSuppressionLevel(root.resetLevels[0])
                root.device.setReverberationSuppressionLevel(root.resetLevels[1])
                root.device.setEchoCancellationLevel(root.resetLevels[2])
            } else {
                root.device.resetAudioAlgorithmParams()
            }
            root.device.getNoiseSuppressionLevel()
            root.device.getReverberationSuppressionLevel()
            root.device.getEchoCancellationLevel()
        }
    }
}
