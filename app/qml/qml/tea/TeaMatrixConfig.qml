import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "teamatrix.js" as Matrix
import "../audio"
import "../controls"
import "../shared/destination.js" as Dst

// Matrix tab: which inputs reach which outputs, with priority, volume and
// threshold per cell. A matrix breaking a priority rule is not sent.
Item {
    id: page
    objectName: "teaMatrix"
    required property var device
    property var flexOut: [false, false, false, false]
    property var modes: [0, 0, 0, 0, 0, 0, 0, 0]
    // cells[o][r] = [enabled, priority, volume, threshold], as stored.
    property var cells: blank()

    function blank() {
        var c = []
        for (var o = 0; o < 8; ++o) {
            var col = []
            for (var r = 0; r < 12; ++r) col.push(Matrix.blankCell())
            c.push(col)
        }
        return c
    }
    // The system cannot be asked (no hub, or the request did not go out).
    property bool unavailable: false

    function refresh() {
        unavailable = !device || device.getConfigJson(Dst.mainUnit) !== 0
    }
    function setCell(o, r, i, v) {
        var c = cells.slice()
        c[o] = c[o].slice()
        c[o][r] = c[o][r].slice()
        c[o][r][i] = v
        cells = c
    }
    function setWholeCell(o, r, cell) {
        var c = cells.slice()
        c[o] = c[o].slice()
        c[o][r] = Matrix.readCell(cell)
        cells = c
    }
    function build() {
        var m = {}
        for (var i = 0; i < 4; ++i) m["flex_chn_" + (i + 1)] = flexOut[i] ? 1 : 0
        Matrix.outputs.forEach(function (out, o) {
            m[out.key] = { mode: modes[o], input_channel: cells[o].map(function (c) { return Matrix.readCell(c) }) }
        })
        return m
    }
    // Sends the matrix when it keeps the priority rules; returns whether it did.
    function save() {
        if (unavailable)
            return false
        var m = build()
        var res = Matrix.check(m, flexOut)
        var msg = Matrix.message(res)
        if (msg !== "") {
            Global.showMessageBox(msg)
            return false
        }
        device.setConfigJson(JSON.stringify(m), Dst.mainUnit)
        return true
    }
    function apply(o) {
        var f = flexOut.slice()
        for (var i = 0; i < 4; ++i) {
            var v = o["flex_chn_" + (i + 1)]
            if (v === 0 || v === 1) f[i] = v === 1
        }
        var md = modes.slice()
        var c = cells.slice()
        Matrix.outputs.forEach(function (out, k) {
            var e = o[out.key]
            if (!e || typeof e !== "object")
                return
            md[k] = e.mode === 1 ? 1 : 0
            if (Array.isArray(e.input_channel))
                c[k] = c[k].map(function (old, r) { return r < e.input_channel.length ? Matrix.readCell(e.input_channel[r]) : old })
        })
        flexOut = f
        modes = md
        cells = c
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!page.visible)
                return
            var o
            try { o = JSON.parse(String(str)) } catch (e) { o = null }
            if (!o || typeof o !== "object" || Array.isArray(o)) {
                Global.showMessageBox(qsTr("The matrix could not be read."))
                return
            }
            page.apply(o)
        }
    }

    Text {
        objectName: "matrixUnavailable"
        anchors { left: parent.left; top: parent.top; topMargin: 12 }
        visible: page.unavailable
        text: qsTr("This system does not report a matrix configuration.")
        font.pixelSize: 15
        opacity: Style.textOpacity
    }

    Row {
        id: buttons
        anchors { right: parent.right; top: parent.top }
        spacing: 12
        enabled: !page.unavailable
        BorderButton { objectName: "matrixDefault"; width: 100; height: 36; text: qsTr("Default")
                       onClicked: { page.device.setDefaultConfigJson(Dst.mainUnit); page.device.getConfigJson(Dst.mainUnit) } }
        SolidButton { objectName: "matrixSave"; width: 100; height: 36; text: qsTr("Save"); onClicked: page.save() }
    }

    Flickable {
        visible: !page.unavailable
        anchors { left: parent.left; right: parent.right; top: buttons.bottom; bottom: parent.bottom; topMargin: 12 }
        contentWidth: grid.width
        contentHeight: grid.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: PageScrollBar {}
        ScrollBar.horizontal: PageScrollBar {}
        Column {
            id: grid
            spacing: 4
            Row {
                spacing: 4
                Item { width: 140; height: 64 }
                Repeater {
                    model: Matrix.outputs
                    Rectangle {
                        visible: Matrix.outputShown(modelData, page.flexOut)
                        width: 176; height: 64
                        color: Style.pageBackground
                        radius: Style.radius
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            Text { text: modelData.title; font.pixelSize: 13; font.bold: true; anchors.horizontalCenter: parent.horizontalCenter }
                            BaseComboBox {
                                objectName: "matrixMode" + index
                                width: 136; height: 26
                                font.pixelSize: 12
                                model: [{ text: qsTr("Normal Mode"), value: 0 }, { text: qsTr("Priority Mode"), value: 1 }]
                                currentIndex: page.modes[index]
                                onActivated: { var m = page.modes.slice(); m[index] = currentIndex; page.modes = m }
                            }
                        }
                    }
                }
            }
            Repeater {
                model: Matrix.inputs
                Row {
                    id: inputRow
                    readonly property int r: index
                    visible: Matrix.inputShown(modelData, page.flexOut)
                    spacing: 4
                    Text { width: 140; height: 112; text: modelData.title; font.pixelSize: 13; verticalAlignment: Text.AlignVCenter }
                    Repeater {
                        model: Matrix.outputs
                        // The routing cell the audio processors use too.
                        InputChannelWidget {
                            objectName: "cell_" + o + "_" + inputRow.r
                            readonly property int o: index
                            readonly property var stored: page.cells[o][inputRow.r]
                            visible: Matrix.outputShown(modelData, page.flexOut)
                            // The cell's own height: at 84 the VOL and THR rows overlapped.
                            width: 176; height: implicitHeight
                            enabledText: ""
                            volumeText: "VOL"
                            thresholdText: "THR"
                            priorityToolTip: "PRI"
                            onStoredChanged: setCell(stored)
                            Component.onCompleted: setCell(stored)
                            onEdited: page.setWholeCell(o, inputRow.r, cell)
                        }
                    }
                }
            }
        }
    }
}
