import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import QtQml.Models 2.15
import Vyrnos 1.0
import "audiopack.js" as Pack
import "../controls"
import "../shared/destination.js" as Dst

// The preset-link matrix: for every camera (column) and every beam of every
// microphone unit (row), the camera preset to recall. Stored in each camera
// as "presetConfig". Edits stay until Save or Undo, also across device-state
// changes; units of a camera's matrix that are not shown here are kept.
// A column is read from its camera whenever the camera appears (the window
// shown, or the camera coming online while it is open); until its answer
// has come the column cannot be edited and Save leaves that camera alone.
Window {
    id: win
    title: qsTr("Preset Link Matrix")
    modality: Qt.ApplicationModal
    width: Global.screenWidth
    // As tall as the main window may be: a short screen gets a shorter window.
    height: Math.max(minimumHeight, Math.min(Global.screenHeight, Screen.desktopAvailableHeight))
    minimumWidth: Global.screenWidth
    minimumHeight: 600
    property bool hasA50: false
    property bool hasA40: false
    required property var device
    property var columns: []    // [{sn, name}]
    property var rows: []       // [{row, model, name, sn, unitIndex}]
    property var stored: ({})   // camera sn -> last presetConfig
    property var doa: ({})      // camera sn -> 0/1
    property var cells: ({})    // camera sn -> unit sn -> beams
    property var edited: ({})   // camera sn -> true while it has unsaved edits
    property var loaded: ({})   // camera sn -> true once its configuration came
    property var asked: ({})    // camera sn -> the camera object its configuration was asked of
    property int revision: 0
    signal speech(int deviceType, int unitIndex, int beam)

    readonly property var cameraModels: ["ZQ943", "ZQ367D", "ZQ397D"]

    function cameraAt(sn) {
        var cam = VyrnosApp.deviceManager.getDeviceBySerialNumber(sn)
        return cam && cam.getState() !== Device.Offline ? cam : null
    }
    // The model of the device's row, as the device list shows it: a camera
    // just plugged may not have told its own model yet.
    function modelOf(d) {
        var m = d.getConfig("model")
        return typeof m === "string" && m !== "" ? m : String(d.getDeviceModel())
    }
    function refilter() {
        var cols = []
        var all = VyrnosApp.deviceManager.listedDevices()
        for (var i = 0; i < all.length; ++i) {
            var d = all[i]
            // A camera is a column once it is online and has told its serial
            // number (the key of its column and of its stored matrix).
            if (d.getState() !== Device.Offline && cameraModels.indexOf(modelOf(d)) >= 0
                    && String(d.getSerialNumber()) !== "")
                cols.push({ sn: d.getSerialNumber(), name: d.getProductName(), device: d })
        }
        // A camera gone from the columns is read again when it comes back.
        var shown = {}
        cols.forEach(function (c) { shown[c.sn] = c.device })
        for (var sn in asked)
            if (shown[sn] !== asked[sn])
                delete asked[sn]
        for (var l in loaded)
            if (shown[l] === undefined || asked[l] === undefined)
                delete loaded[l]
        // The same cameras keep their columns (and a cell being typed in).
        if (!sameColumns(cols))
            columns = cols
        askColumns()
        var list = []
        var untold = []
        var cascade = Pack.cascadeRows(device)
        for (var r = 1; r < cascade.length; ++r) {
            var c = cascade[r]
            if (Pack.presetKinds[c.model] === undefined)
                continue
            // A camera's record names each unit by its serial number: a unit
            // without one of its own cannot be told apart there, and is left
            // out rather than given another unit's element.
            if (!Pack.serialOfItsOwn(cascade, r)) {
                untold.push(Pack.rowLabel(c))
                continue
            }
            list.push({ row: c.row, model: c.model, name: c.name, sn: c.sn,
                        unitIndex: Pack.presetUnitIndex(c.row, c.model, c.indexId) })
        }
        untoldUnits = untold
        // The same units in the same rows keep their rows (and a cell being typed in).
        if (!sameRows(list))
            rows = list
        for (var k = 0; k < cols.length; ++k)
            applyStored(cols[k].sn, false)
        revision++
    }
    function sameRows(list) {
        if (list.length !== rows.length)
            return false
        for (var i = 0; i < list.length; ++i)
            if (list[i].sn !== rows[i].sn || list[i].row !== rows[i].row || list[i].model !== rows[i].model
                    || list[i].name !== rows[i].name || list[i].unitIndex !== rows[i].unitIndex)
                return false
        return true
    }
    function sameColumns(cols) {
        if (cols.length !== columns.length)
            return false
        for (var i = 0; i < cols.length; ++i)
            if (cols[i].sn !== columns[i].sn || cols[i].device !== columns[i].device)
                return false
        return true
    }
    // Each shown camera not yet read is asked for its configuration, once.
    function askColumns() {
        for (var i = 0; i < columns.length; ++i) {
            var c = columns[i]
            if (loaded[c.sn] || asked[c.sn] === c.device)
                continue
            asked[c.sn] = c.device
            c.device.getConfigJson(Dst.mainUnit)
        }
    }
    function isLoaded(sn) { return loaded[sn] === true }
    // The stored matrix of a camera into the cells. An edited column keeps
    // its cells and switch unless `force`; a row new to it still takes its
    // stored presets.
    function applyStored(sn, force) {
        var keep = edited[sn] && !force
        var cfg = stored[sn]
        var col = cells[sn] || {}
        for (var i = 0; i < rows.length; ++i) {
            if (keep && col[rows[i].sn])
                continue
            var b = cfg ? Pack.presetBeamsFor(cfg, rows[i].sn, rows[i].model) : null
            if (b)
                col[rows[i].sn] = b
            else if (!col[rows[i].sn])
                col[rows[i].sn] = Pack.emptyBeams(rows[i].model)
        }
        cells[sn] = col
        if (cfg && !keep)
            doa[sn] = Number(cfg.doaEnable) !== 0 ? 1 : 0
    }
    function beamValue(camSn, unitSn, beam) {
        var col = cells[camSn]
        var b = col ? col[unitSn] : null
        return b && b.length > beam ? b[beam] : -1
    }
    function setBeam(camSn, unitSn, beam, v) {
        if (!isLoaded(camSn))
            return
        var col = cells[camSn] || {}
        var b = col[unitSn] ? col[unitSn].slice() : []
        b[beam] = v
        col[unitSn] = b
        cells[camSn] = col
        edited[camSn] = true
    }
    function setDoa(camSn, on) {
        if (!isLoaded(camSn))
            return
        doa[camSn] = on ? 1 : 0
        edited[camSn] = true
    }
    function textFor(camSn) {
        var list = rows.map(function (r) {
            return { model: r.model, unitIndex: r.unitIndex, sn: r.sn,
                     beams: (cells[camSn] && cells[camSn][r.sn]) || Pack.emptyBeams(r.model) }
        })
        return JSON.stringify({ presetConfig: Pack.buildPresetConfig(doa[camSn] === 1, list, stored[camSn]) })
    }
    // Units left out of the matrix: no serial number of their own.
    property var untoldUnits: []
    // What the last Save did, in words ("" before any).
    property string saveNote: ""
    function save() {
        var written = [], loading = [], gone = []
        for (var i = 0; i < columns.length; ++i) {
            var c = columns[i]
            var cam = cameraAt(c.sn)
            if (!cam) {
                gone.push(c.name)
                continue
            }
            if (!isLoaded(c.sn)) {
                loading.push(c.name)
                continue
            }
            cam.setConfigJson(textFor(c.sn))
            edited[c.sn] = false
            written.push(c.name)
        }
        var parts = []
        parts.push(written.length ? qsTr("Saved to %1.").arg(written.join(", ")) : qsTr("Nothing was saved."))
        if (loading.length)
            parts.push(qsTr("Still loading its presets, left as it was: %1.").arg(loading.join(", ")))
        if (gone.length)
            parts.push(qsTr("Not found, left as it was: %1.").arg(gone.join(", ")))
        saveNote = parts.join(" ")
        return { written: written, loading: loading, gone: gone }
    }
    function undo() {
        for (var i = 0; i < columns.length; ++i) {
            edited[columns[i].sn] = false
            var cam = cameraAt(columns[i].sn)
            if (cam)
                cam.getConfigJson(Dst.mainUnit)
        }
    }
    // A camera's configuration: its column can be edited from now on. One
    // without a matrix keeps the cells as they are (it has no presets yet).
    function received(sn, str) {
        var r = Pack.parseObject(str)
        if (!r.ok)
            return
        loaded[sn] = true
        var cfg = r.value.presetConfig
        if (cfg && typeof cfg === "object" && !Array.isArray(cfg)) {
            var s = stored
            s[sn] = cfg
            stored = s
            applyStored(sn, !edited[sn])
        }
        revision++
    }
    function cellText(camSn, unitSn, beam) {
        var v = beamValue(camSn, unitSn, beam)
        return v >= 0 ? String(v) : ""
    }

    onVisibleChanged: {
        if (visible) {
            // Every column is read again.
            loaded = {}
            asked = {}
            refilter()
            if (device)
                device.audioBeamReport(1)
        } else if (device) {
            device.audioBeamReport(0)
        }
    }
    // Closed with its page while shown: the reports stop all the same.
    Component.onDestruction: if (device && visible) device.audioBeamReport(0)

    Connections {
        target: Global
        function onLeftShowIndexChanged() { if (Global.leftShowIndex < 0) win.close() }
    }
    // Cameras coming online, going offline, plugged, removed or telling who
    // they are.
    Connections {
        target: VyrnosApp.deviceManager
        function onDeviceStateChanged() { if (win.visible) win.refilter() }
        function onPostDeviceStateChanged(idx) { if (win.visible) win.refilter() }
        function onPostDeviceAppended() { if (win.visible) win.refilter() }
        function onPostDeviceRemoved() { if (win.visible) win.refilter() }
        function onPostDeviceReset() { if (win.visible) win.refilter() }
        function onSigDeviceInfoChanged(idx) { if (win.visible) win.refilter() }
    }
    // Every report of the processor's chain re-reads the rows: units
    // joining, leaving, or re-cabled into other rows with the count the
    // same (each row's serial number, row, type and index as reported now;
    // the cells stay with their unit's serial number).
    Connections {
        target: SubDeviceListModel
        function onRowsInserted() { if (win.visible) win.refilter() }
        function onRowsRemoved() { if (win.visible) win.refilter() }
        function onModelReset() { if (win.visible) win.refilter() }
        function onChainReported() { if (win.visible) win.refilter() }
    }
    Connections {
        target: win.device
        ignoreUnknownSignals: true
        function onSigAudioBeamReport(device_type, device_index, beam_index, is_speech) {
            if (is_speech !== 0)
                win.speech(device_type, device_index, beam_index)
        }
    }
    Instantiator {
        model: win.columns
        delegate: Connections {
            target: modelData.device
            ignoreUnknownSignals: true
            function onSigGetConfigJson(str, src) { win.received(modelData.sn, str) }
        }
    }

    Rectangle { anchors.fill: parent; color: Style.pageBackground }
    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Column {
                Row {
                    Rectangle { width: 288; height: 97; color: Style.white; border.color: Style.border
                        Text { anchors.centerIn: parent; text: qsTr("Audio Device/Video Device"); font.pixelSize: 14 } }
                    Repeater {
                        model: win.columns
                        Rectangle {
                            id: headerCell
                            objectName: "header_" + modelData.sn
                            width: 160; height: 97; color: Style.white; border.color: Style.border
                            // Every line within the cell's padding, a loading column's note too.
                            readonly property int padding: 8
                            Column {
                                objectName: "headerColumn"
                                anchors.centerIn: parent
                                width: headerCell.width - 2 * headerCell.padding
                                PlainText { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.name; font.pixelSize: 14 }
                                PlainText { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.sn; font.pixelSize: 11; opacity: Style.textOpacity }
                                Text {
                                    objectName: "reading_" + modelData.sn
                                    visible: win.revision >= 0 && !win.isLoaded(modelData.sn)
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                    text: qsTr("Loading presets…")
                                    font.pixelSize: 11
                                    color: Style.warning
                                }
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 8
                                    Text { text: qsTr("DOA"); font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                                    BaseSwitch {
                                        objectName: "doa_" + modelData.sn
                                        enabled: win.revision >= 0 && win.isLoaded(modelData.sn)
                                        checked: win.revision >= 0 && win.doa[modelData.sn] === 1
                                        onToggled: win.setDoa(modelData.sn, checked)
                                    }
                                }
                            }
                        }
                    }
                }
                Repeater {
                    model: win.rows
                    Row {
                        id: unitRow
                        property var unit: modelData
                        readonly property int beams: Pack.presetKinds[unit.model].beams
                        Rectangle {
                            width: 161; height: unitRow.beams === 1 ? 65 : unitRow.beams * 33
                            color: Style.white; border.color: Style.border
                            Column {
                                anchors.centerIn: parent
                                PlainText { objectName: "rowLabel_" + unitRow.unit.sn; text: unitRow.unit.name + "-" + Pack.presetRowNumber(unitRow.unit.row, unitRow.unit.unitIndex); font.pixelSize: 14 }
                                PlainText { text: unitRow.unit.sn; font.pixelSize: 11; opacity: Style.textOpacity }
                            }
                        }
                        Column {
                            Repeater {
                                model: unitRow.beams
                                Rectangle {
                                    width: 128; height: unitRow.beams === 1 ? 65 : 33
                                    color: Style.white; border.color: Style.border
                                    Text {
                                        id: beamLabel
                                        anchors.centerIn: parent
                                        text: unitRow.beams === 1 ? qsTr("Beam") : qsTr("Beam-") + (index + 1)
                                        font.pixelSize: 13
                                        ColorAnimation on color { id: flash; running: false; from: "#00FF00"; to: "#000000"; duration: 2000 }
                                    }
                                    Connections {
                                        target: win
                                        function onSpeech(deviceType, unitIndex, beam) {
                                            if (Pack.presetKinds[unitRow.unit.model].type === deviceType
                                                    && unitRow.unit.unitIndex === unitIndex
                                                    && (unitRow.beams === 1 || beam === index + 1))
                                                flash.restart()
                                        }
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: win.columns
                            Column {
                                id: presetColumn
                                property string camSn: modelData.sn
                                Repeater {
                                    model: unitRow.beams
                                    Rectangle {
                                        width: 160; height: unitRow.beams === 1 ? 65 : 33
                                        color: Style.white; border.color: Style.border
                                        TextField {
                                            objectName: "cell_" + presetColumn.camSn + "_" + unitRow.unit.sn + "_" + index
                                            anchors.fill: parent
                                            anchors.margins: 2
                                            // In a 33-high cell the style's paddings pushed the digits up.
                                            topPadding: 0
                                            bottomPadding: 0
                                            verticalAlignment: TextInput.AlignVCenter
                                            horizontalAlignment: TextInput.AlignHCenter
                                            validator: IntValidator { bottom: 0; top: 256 }
                                            placeholderText: hovered && !activeFocus ? qsTr("Enter A Preset") : ""
                                            hoverEnabled: true
                                            enabled: win.revision >= 0 && win.isLoaded(presetColumn.camSn)
                                            id: cellField
                                            function load() {
                                                var v = win.beamValue(presetColumn.camSn, unitRow.unit.sn, index)
                                                text = v >= 0 ? String(v) : ""
                                            }
                                            Component.onCompleted: load()
                                            Connections { target: win; function onRevisionChanged() { cellField.load() } }
                                            onTextEdited: win.setBeam(presetColumn.camSn, unitRow.unit.sn, index,
                                                                      text === "" ? -1 : parseInt(text, 10))
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        ColumnLayout {
            Layout.preferredWidth: 360
            Layout.fillHeight: true
            BeamView {
                visible: win.hasA40 || win.hasA50
                enabled: false
                model: win.hasA50 ? "JQ37" : "JQ97"
                Layout.alignment: Qt.AlignHCenter
            }
            Item { Layout.fillHeight: true }
            Text {
                objectName: "untoldNote"
                visible: win.untoldUnits.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Left out, as they report no serial number of their own: %1.").arg(win.untoldUnits.join(", "))
                color: Style.warning
                font.pixelSize: 13
            }
            Text {
                objectName: "saveNote"
                visible: win.saveNote !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: win.saveNote
                font.pixelSize: 13
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                BorderButton { objectName: "undoButton"; text: qsTr("Undo"); onClicked: win.undo() }
                SolidButton { objectName: "saveButton"; text: qsTr("Save"); onClicked: win.save() }
            }
        }
    }
}
