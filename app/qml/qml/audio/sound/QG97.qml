import QtQuick 2.15
import ".."

AudioLevelsPage {
    entries: [ { text: qsTr("Mild"), value: 1 }, { text: qsTr("Medium"), value: 2 }, { text: qsTr("Severe"), value: 3 } ]
}
