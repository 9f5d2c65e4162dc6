import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../controls"

// Controls of a configuration JSON driven by a list: each entry
// {key, label, kind: "switch" | "slider" | "choice", from, to, entries,
// enabledBy} is shown only when the received JSON holds its key. values()
// gives the shown keys with their values; changed(key, value) follows a
// user change; setValue() changes one from the page.
ColumnLayout {
    id: root
    property var entries: []
    property var current: ({})
    property var present: ({})
    signal changed(string key, var value)
    signal reloaded()

    function load(json) {
        var cur = {}
        var pres = {}
        for (var i = 0; i < entries.length; ++i) {
            var k = entries[i].key
            pres[k] = json && json[k] !== undefined
            var v = pres[k] ? Number(json[k]) : 0
            cur[k] = isFinite(v) ? v : 0
        }
        current = cur
        present = pres
        reloaded()
    }
    function values() {
        var out = {}
        for (var k in current) {
            if (present[k])
                out[k] = current[k]
        }
        return out
    }
    function store(key, value) {
        var cur = {}
        for (var k in current)
            cur[k] = current[k]
        cur[key] = value
        current = cur
    }
    function setValue(key, value) {
        store(key, value)
        reloaded()
    }

    Repeater {
        model: root.entries
        RowLayout {
            id: line
            property var entry: modelData
            objectName: "row_" + entry.key
            visible: root.present[entry.key] === true
            enabled: !entry.enabledBy || root.current[entry.enabledBy] === 1
            Layout.fillWidth: true
            Layout.preferredHeight: Style.rowHeight
            Text {
                Layout.preferredWidth: 300
                text: line.entry.label
                font.pixelSize: 15
                opacity: Style.textOpacity
                wrapMode: Text.WordWrap
            }
            BaseSwitch {
                id: sw
                objectName: "switch_" + line.entry.key
                visible: line.entry.kind === "switch"
                onToggled: {
                    root.store(line.entry.key, checked ? 1 : 0)
                    root.changed(line.entry.key, checked ? 1 : 0)
                }
            }
            VolumeSlider {
                id: slider
                objectName: "slider_" + line.entry.key
                visible: line.entry.kind === "slider"
                Layout.fillWidth: true
                from: line.entry.from !== undefined ? line.entry.from : 0
                to: line.entry.to !== undefined ? line.entry.to : 100
                onMoved: {
                    root.store(line.entry.key, Math.round(value))
                    root.changed(line.entry.key, Math.round(value))
                }
            }
            BaseComboBox {
                id: choice
                objectName: "choice_" + line.entry.key
                visible: line.entry.kind === "choice"
                Layout.preferredWidth: 320
                Layout.preferredHeight: 32
                model: line.entry.entries || []
                onActivated: {
                    var v = line.entry.entries[index].value
                    root.store(line.entry.key, v)
                    root.changed(line.entry.key, v)
                }
            }
            Item { Layout.fillWidth: line.entry.kind !== "slider" }
            Connections {
                target: root
                function onReloaded() {
                    var v = root.current[line.entry.key]
                    sw.checked = v === 1
                    slider.value = v
                    var list = line.entry.entries || []
                    choice.currentIndex = -1
                    for (var i = 0; i < list.length; ++i)
                        if (list[i].value === v) choice.currentIndex = i
                }
            }
        }
    }
}
