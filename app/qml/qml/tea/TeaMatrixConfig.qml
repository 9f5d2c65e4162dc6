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
    // What the device sent of each output (Matrix.heldOf) and what the user
    // changed since: Save writes only these, so a blank cell or a flex
    // direction never reaches the device.
    property var held: [null, null, null, null, null, null, null, null]
    property var edits: Matrix.noEdits()
    // The page holds the device's matrix: Save stays off until the reply to
    // the last request came (a Save before it would write blank cells).
    property bool loaded: false
    // A reply came that held no matrix output.
    property bool noMatrix: false
    // The system cannot be asked (no hub, or the request did not go out).
    property bool unavailable: false

    function refresh() {
        loaded = false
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
        if (!Matrix.holds(held, o, r))
            return
        var c = cells.slice()
        c[o] = c[o].slice()
        c[o][r] = Matrix.readCell(cell)
        cells = c
        var e = edits.slice()
        e[o] = { mode: e[o].mode, rows: Object.assign({}, e[o].rows) }
        e[o].rows[r] = true
        edits = e
    }
    function setMode(o, mode) {
        if (!held[o])
            return
        var m = modes.slice()
        m[o] = mode
        modes = m
        var e = edits.slice()
        e[o] = { mode: true, rows: e[o].rows }
        edits = e
    }
    function build() {
        return Matrix.writeOf(held, modes, cells, edits)
    }
    // Sends the matrix when it keeps the priority rules; returns whether it did.
    function save() {
        if (unavailable || !loaded)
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
    // A reply is the whole configuration: it replaces what the page held.
    function apply(o) {
        var f = flexOut.slice()
        for (var i = 0; i < 4; ++i) {
            var v = o["flex_chn_" + (i + 1)]
            if (v === 0 || v === 1) f[i] = v === 1
        }
        var h = Matrix.heldOf(o)
        var md = h.map(function (x) { return x && x.mode === 1 ? 1 : 0 })
        var c = h.map(function (x) {
            var col = []
            for (var r = 0; r < 12; ++r)
                col.push(x && x.channels && r < x.channels.length ? Matrix.readCell(x.channels[r]) : Matrix.blankCell())
            return col
        })
        flexOut = f
        held = h
        edits = Matrix.noEdits()
        modes = md
        cells = c
        loaded = h.some(function (x) { return x !== null })
        noMatrix = !loaded
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!page.visible || src !== Dst.mainUnit)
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
        visible: page.unavailable || page.noMatrix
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
                       onClicked: { page.device.setDefaultConfigJson(Dst.mainUnit); page.refresh() } }
        SolidButton { objectName: "matrixSave"; width: 100; height: 36; text: qsTr("Save"); enabled: page.loaded; onClicked: page.save() }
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
                                enabled: page.held[index] !== null
                                currentIndex: page.modes[index]
                                onActivated: page.setMode(index, currentIndex)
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
                            // A cell the device did not send cannot be edited: it would be written blank.
                            enabled: Matrix.holds(page.held, o, inputRow.r)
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
