import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"

// "Audio Parameter Settings" of an array microphone (or of the JTK97's
// "algo_attr"): each control shown when its key came; the equaliser of ten
// bands in a pop-up. values() gives the keys shown plus "equalizer".
ColumnLayout {
    id: root
    property var equalizer: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    readonly property var bands: ["150", "300", "500", "700", "1k", "1.5k", "2k", "3k", "4k", "6k"]
    readonly property alias controls: keyed
    signal changed()

    function load(json) {
        keyed.load(json)
        var eq = json && Array.isArray(json.equalizer) ? json.equalizer : []
        var out = []
        for (var i = 0; i < 10; ++i)
            out.push(Number(eq[i]) || 0)
        equalizer = out
        if (eqLoader.item)
            eqLoader.item.setValues(out)
    }
    function values() {
        var o = keyed.values()
        o.equalizer = equalizer.slice()
        return o
    }

    Text { text: qsTr("Audio Parameter Settings"); font.pixelSize: 16; font.weight: Font.Medium }
    KeyedControls {
        id: keyed
        objectName: "paramControls"
        Layout.fillWidth: true
        onChanged: root.changed()
        entries: [
            { key: "model", label: qsTr("Rein Model") + " / " + qsTr("Mix Model"), kind: "choice",
              entries: [ { text: qsTr("Rein Model"), value: 0 }, { text: qsTr("Mix Model"), value: 1 } ] },
            { key: "denoise", label: qsTr("Noise Suppression Level"), kind: "slider" },
            { key: "ai_denoise", label: qsTr("Noise Suppression Level(AI)"), kind: "slider" },
            { key: "voip_dereverberation", label: qsTr("De-reverberation Level (Remote Conference)"), kind: "slider" },
            { key: "lamp_dereverberation", label: qsTr("De-reverberation Level (Sound Reinforcement)"), kind: "slider" },
            { key: "ai_afs", label: qsTr("AI-AFS"), kind: "slider" },
            { key: "pre_afs", label: qsTr("Pre-AFS"), kind: "slider" },
            { key: "echo_cancellation", label: qsTr("Acoustic Echo Suppression Level"), kind: "slider" },
            { key: "AfcAesCoef", label: qsTr("Acoustic Feedback Suppression Level"), kind: "slider" },
            { key: "FreqShift", label: qsTr("Frequency Shift(Hz)"), kind: "slider", from: 0, to: 20 }
        ]
    }
    BorderButton {
        objectName: "equalizerButton"
        text: qsTr("Equalizer")
        Layout.preferredWidth: 120
        onClicked: eqPopup.open()
    }
    Popup {
        id: eqPopup
        modal: true
        width: 720
        height: 360
        anchors.centerIn: Overlay.overlay
        onAboutToShow: eqLoader.active = true
        // The ten band sliders are built when the pop-up first opens.
        Loader {
            id: eqLoader
            anchors.fill: parent
            active: false
            sourceComponent: BandEqualizer {
                objectName: "eqBands"
                bands: root.bands
                Component.onCompleted: setValues(root.equalizer)
                onBandReleased: {
                    var eq = root.equalizer.slice()
                    eq[index] = value
                    root.equalizer = eq
                    root.changed()
                }
            }
        }
    }
}
