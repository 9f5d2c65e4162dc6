import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "routing.js" as Routing
import "../controls"

// The processors' routing matrix: one column per output (with its mode),
// one row per input, an InputChannelWidget at every crossing. Driven by
// `outputs` [{key, label, shown}] and `inputs` [{label, row, disabled: [keys],
// shown}] (row -1: the JT47P row). load() shows a received configuration;
// routing() gives the objects to save.
Item {
    id: root
    property var outputs: []
    property var inputs: []
    property var sharedRows: []
    property bool withJt47p: false
    property var state: ({})
    property bool edited: false
    signal reloaded()

    implicitHeight: column.implicitHeight
    implicitWidth: column.implicitWidth

    function load(json, rowCount) {
        state = Routing.read(json, outputs.map(function (o) { return o.key }), rowCount, sharedRows)
        edited = false
        reloaded()
    }
    function routing() {
        return Routing.write(state, withJt47p)
    }
    function cellWidget(key, row) {
        return findCell(column, "cell_" + key + "_" + row)
    }
    function findCell(item, name) {
        for (var i = 0; i < item.children.length; ++i) {
            var c = item.children[i]
            if (c.objectName === name)
                return c
            var f = findCell(c, name)
            if (f)
                return f
        }
        return null
    }

    Column {
        id: column
        spacing: 6
        Row {
            spacing: 6
            Item { width: 160; height: 40 }
            Repeater {
                model: root.outputs
                Column {
                    visible: modelData.shown !== false
                    width: 200
                    Text { text: modelData.label; font.pixelSize: 15; font.weight: Font.Medium }
                    BaseComboBox {
                        id: modeBox
                        objectName: "mode_" + modelData.key
                        width: 180
                        height: 28
                        enabled: root.state[modelData.key] !== undefined
                        model: [ { text: qsTr("Normal Mode"), value: 0 }, { text: qsTr("Priority Mode"), value: 1 } ]
                        onActivated: {
                            var o = root.state[modelData.key]
                            if (!o) return
                            o.mode = index
                            root.edited = true
                        }
                        Connections {
                            target: root
                            function onReloaded() {
                                var o = root.state[modelData.key]
                                modeBox.currentIndex = o ? o.mode : -1
                            }
                        }
                    }
                }
            }
        }
        Repeater {
            model: root.inputs
            Row {
                id: inputRow
                property var input: modelData
                visible: input.shown !== false
                spacing: 6
                Text {
                    objectName: "inputLabel" + index
                    width: 160
                    height: 112
                    text: inputRow.input.label
                    font.pixelSize: 14
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                }
                Repeater {
                    model: root.outputs
                    InputChannelWidget {
                        id: cellItem
                        objectName: "cell_" + modelData.key + "_" + inputRow.input.row
                        visible: modelData.shown !== false
                        width: 200
                        enabled: root.state[modelData.key] !== undefined
                                 && (inputRow.input.disabled || []).indexOf(modelData.key) < 0
                        onEdited: {
                            Routing.setCell(root.state, modelData.key, inputRow.input.row, cell, root.sharedRows)
                            root.edited = true
                            if (root.sharedRows.indexOf(inputRow.input.row) >= 0)
                                root.reloaded()
                        }
                        Connections {
                            target: root
                            function onReloaded() {
                                cellItem.setCell(Routing.cellOf(root.state, modelData.key, inputRow.input.row))
                            }
                        }
                    }
                }
            }
        }
    }
}
