import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// Vertical band sliders driven by a band list (labels). values() reads them,
// setValues() shows an array; releasing a slider emits bandReleased.
Item {
    id: root
    property var bands: []
    property int from: -20
    property int to: 20
    property string topLabel: "20db"
    property string midLabel: "0db"
    property string bottomLabel: "-20db"
    signal bandReleased(int index, int value)

    implicitWidth: 60 + bands.length * 56
    implicitHeight: 280

    function values() {
        var out = []
        for (var i = 0; i < rep.count; ++i)
            out.push(Math.round(rep.itemAt(i).slider.value))
        return out
    }
    function setValues(arr) {
        for (var i = 0; i < rep.count; ++i) {
            var v = arr && i < arr.length ? Number(arr[i]) : 0
            rep.itemAt(i).slider.value = isFinite(v) ? v : 0
        }
    }
    function sliderAt(i) { return rep.itemAt(i) ? rep.itemAt(i).slider : null }

    Column {
        id: scale
        width: 52
        height: root.height - 24
        Text { height: parent.height / 2; text: root.topLabel; font.pixelSize: 12; opacity: Style.textOpacity }
        Text { height: parent.height / 2 - 14; text: root.midLabel; font.pixelSize: 12; opacity: Style.textOpacity }
        Text { text: root.bottomLabel; font.pixelSize: 12; opacity: Style.textOpacity }
    }
    Row {
        x: scale.width + 8
        height: root.height
        Repeater {
            id: rep
            model: root.bands
            Column {
                property alias slider: band
                width: 56
                FlatSlider {
                    id: band
                    objectName: "band" + index
                    anchors.horizontalCenter: parent.horizontalCenter
                    orientation: Qt.Vertical
                    height: root.height - 24
                    from: root.from
                    to: root.to
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    onPressedChanged: if (!pressed) root.bandReleased(index, Math.round(value))
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData
                    font.pixelSize: 12
                    opacity: Style.textOpacity
                }
            }
        }
    }
}
