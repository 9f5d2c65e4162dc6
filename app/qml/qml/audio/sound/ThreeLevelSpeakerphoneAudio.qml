import QtQuick 2.15
import Vyrnos 1.0
import ".."

// Noise, reverberation and echo levels from "Mild" to "Severe"; Reset asks
// the device's own algorithm reset.
AudioLevelsPage {
    entries: [ { text: qsTr("Mild"), value: 1 }, { text: qsTr("Medium"), value: 2 }, { text: qsTr("Severe"), value: 3 } ]
}
