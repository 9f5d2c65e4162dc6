import QtQuick 2.15
import Vyrnos 1.0
import ".."

// Noise, reverberation and echo levels from "None" to "Extreme"; Reset
// sends fixed levels.
AudioLevelsPage {
    entries: [
        { text: qsTr("None"), value: 0 }, { text: qsTr("Mild"), value: 1 }, { text: qsTr("Medium"), value: 2 },
        { text: qsTr("Severe"), value: 3 }, { text: qsTr("Extreme"), value: 4 }
    ]
    resetLevels: [3, 1, 3]
}
