import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"

// One ceiling unit (JT47P) of a JTK477: name, equaliser, mute, range and
// levels. A change emits write({key: value}); apply() shows a unit's JSON.
Rectangle {
    id: root
    property int indexId: 0
    property string sn: ""
    property bool muted: false
    property bool positioning: false
    property int number: -1
    readonly property var bands: ["125", "250", "500", "750", "1k", "1.5k", "2k", "2.5k", "3k", "4k", "5k", "7k", "10k", "13k"]
    property var equalizer: []
    property var levels: ({})
    signal write(var obj)
    signal tileClicked()

    implicitWidth: 288
    implicitHeight: 312
    radius: Style.cardRadius
    color: Style.white
    border.color: Style.border

    function apply(json) {
        if (json.name !== undefined) nameField.text = String(json.name)
        if (Array.isArray(json.equalizer)) {
            equalizer = json.equalizer.slice()
            eq.setValues(equalizer)
        }
        if (json.ismute !== undefined) muted = Number(json.ismute) === 1
        if (json.drc_level !== undefined) {
            var d = Number(json.drc_level)
            r3.checked = d === 2; r2.checked = d === 1; r1.checked = d === 0
        }
        var keys = ["FreqShift", "dereverberation_level", "denoise", "AfcAesCoef"]
        for (var k = 0; k < keys.length; ++k) {
            if (json[keys[k]] === undefined)
                continue
            levels[keys[k]] = Number(json[keys[k]])
            for (var i = 0; i < levelRows.count; ++i) {
                var row = levelRows.itemAt(i)
                if (row && row.key === keys[k])
                    row.show(levels[keys[k]])
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 2
        RowLayout {
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                onAccepted: root.write({ name: text })
            }
            BorderButton { objectName: "eqButton"; text: qsTr("EQ"); Layout.preferredWidth: 48; onClicked: eqPopup.open() }
            MuteIcon {
                objectName: "muteBox"
                muted: root.muted
                onClicked: root.write({ ismute: muted ? 0 : 1 })
            }
        }
        RowLayout {
            Text {
                objectName: "number"
                text: root.positioning ? (root.number >= 0 ? String(root.number + 1) : "NA") : String(root.indexId + 1)
                font.pixelSize: 20
                color: Style.accent
            }
            PlainText { text: qsTr("SN:") + " " + root.sn; font.pixelSize: 12; opacity: Style.textOpacity }
        }
        RowLayout {
            enabled: !root.muted
            Text { text: qsTr("Range:"); font.pixelSize: 13 }
            BaseRadioButton { id: r3; text: "III"; onToggled: if (checked) root.write({ drc_level: 2 }) }
            BaseRadioButton { id: r2; text: "II"; onToggled: if (checked) root.write({ drc_level: 1 }) }
            BaseRadioButton { id: r1; text: "I"; onToggled: if (checked) root.write({ drc_level: 0 }) }
        }
        // Labels above their sliders: the tile is too narrow for them beside.
        Repeater {
            id: levelRows
            model: [ { key: "FreqShift", text: qsTr("Frequency Shift(Hz)"), to: 20 },
                     { key: "dereverberation_level", text: qsTr("De-reverberation Level"), to: 2 },
                     { key: "denoise", text: qsTr("Noise Suppression Level"), to: 3 },
                     { key: "AfcAesCoef", text: qsTr("Acoustic Feedback Suppression Level"), to: 1 } ]
            ColumnLayout {
                readonly property string key: modelData.key
                function show(v) { level.value = v }
                spacing: 0
                Layout.fillWidth: true
                Component.onCompleted: if (root.levels[key] !== undefined) level.value = root.levels[key]
                Text { text: modelData.text; font.pixelSize: 12; opacity: Style.textOpacity; elide: Text.ElideRight; Layout.fillWidth: true }
                VolumeSlider {
                    id: level
                    objectName: modelData.key
                    Layout.fillWidth: true
                    from: 0
                    to: modelData.to
                    onMoved: { var o = {}; o[modelData.key] = Math.round(value); root.write(o) }
                }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        visible: root.positioning
        onClicked: root.tileClicked()
    }
    Popup {
        id: eqPopup
        modal: true
        width: 900
        height: 360
        anchors.centerIn: Overlay.overlay
        BandEqualizer {
            id: eq
            anchors.fill: parent
            bands: root.bands
            onBandReleased: {
                var e = root.equalizer.slice()
                while (e.length < root.bands.length) e.push(0)
                e[index] = value
                root.equalizer = e
                root.write({ equalizer: e })
            }
        }
    }
}
