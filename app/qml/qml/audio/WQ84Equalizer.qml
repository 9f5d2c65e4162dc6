import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "audiopack.js" as Pack
import "../controls"

// The speakerphones' equaliser: ten bands of -4..+4 dB packed into one word,
// the preset modes and the custom switch (mode 6).
ColumnLayout {
    id: root
    signal eqChanged()
    signal customizeChanged(bool check)
    signal eqModeChanged(int idx)
    property bool custom: false
    readonly property var modes: [qsTr("Default"), qsTr("Pop"), qsTr("Rock"), qsTr("Jazz"), qsTr("Classic"),
                                  qsTr("Country")]

    function getEqParam() { return Pack.packEq(bands.values()) }
    function setEqParam(word) { bands.setValues(Pack.unpackEq(word)) }
    function setEqMode(mode) {
        custom = mode === 6
        customSwitch.checked = custom
    }

    RowLayout {
        Repeater {
            model: root.modes
            BorderButton {
                objectName: "mode" + index
                text: modelData
                enabled: index === 0 || !root.custom
                onClicked: root.eqModeChanged(index)
            }
        }
        Item { Layout.fillWidth: true }
        Text { text: qsTr("customize"); font.pixelSize: 14; opacity: Style.textOpacity }
        BaseSwitch {
            id: customSwitch
            objectName: "customSwitch"
            onToggled: root.customizeChanged(checked)
        }
    }
    BandEqualizer {
        id: bands
        objectName: "bands"
        Layout.fillWidth: true
        Layout.preferredHeight: 300
        bands: Pack.eqBands
        from: Pack.eqMin
        to: Pack.eqMax
        topLabel: "4db"
        bottomLabel: "-4db"
        enabled: root.custom
        onBandReleased: root.eqChanged()
    }
}
