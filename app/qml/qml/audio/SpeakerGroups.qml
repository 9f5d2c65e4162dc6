import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"

// "Speaker Group Config": four group sliders over "speaker_group_volume".
// `reversed`: group1 shows the last element (JTK477); `minimums` per group.
ColumnLayout {
    id: root
    spacing: 8
    property bool reversed: false
    property var minimums: [0, 0, 0, 0]
    property var volumes: [0, 0, 0, 0]
    signal groupMoved(var volumes)

    function elementOf(group) { return reversed ? 3 - group : group }
    function load(list) {
        var v = [0, 0, 0, 0]
        for (var i = 0; i < 4; ++i)
            v[i] = Array.isArray(list) && list.length > i ? Number(list[i]) || 0 : 0
        volumes = v
        for (var g = 0; g < 4; ++g)
            rep.itemAt(g).value = v[elementOf(g)]
    }

    Text { text: qsTr("Speaker Group Config"); font.pixelSize: 16; font.weight: Font.Medium }
    Repeater {
        id: rep
        model: 4
        VolumeSlider {
            objectName: "group" + (index + 1)
            Layout.fillWidth: true
            text: "group" + (index + 1)
            from: root.minimums[index]
            to: 15
            onMoved: {
                if (pressed)
                    return
                var v = root.volumes.slice()
                v[root.elementOf(index)] = Math.round(value)
                root.volumes = v
                root.groupMoved(v)
            }
        }
    }
}
