import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "audiopack.js" as Pack
import "routing.js" as Routing
import "../controls"
import "../shared/destination.js" as Dst

// Audio page of an audio processor: the routing matrix, the keyed controls
// of the main unit's configuration and Save / Cancel / Default / Export /
// Import. The two processors differ by data and by the hooks below.
Item {
    id: root
    required property var device
    property alias outputs: matrix.outputs
    property alias inputs: matrix.inputs
    property alias sharedRows: matrix.sharedRows
    property alias withJt47p: matrix.withJt47p
    property alias controlEntries: controls.entries
    property int rowCount: 8
    // true: the received JSON is the base of what Save writes.
    property bool keepBase: false
    // true: "Default" restores on the device; false: reads the defaults and writes them back.
    property bool defaultOnDevice: true
    property var defaultDrops: []
    property var base: ({})
    // The last configuration held nothing this page edits: it says so and
    // offers no Save (it would only write back what it read).
    property bool nothingToEdit: false
    property string status: ""
    property bool statusIsError: false
    // What the last import could not apply; shown until the next action.
    property string importNote: ""
    readonly property alias matrix: matrix
    readonly property alias controls: controls
    default property alias extra: extraColumn.data
    signal configReceived(var json)
    // Extra members of the saved text (the page adds its own).
    property var extraMembers: function () { return {} }
    // Runs after an imported object was written; returns what of the file
    // it could not apply and why, or "".
    property var afterImport: function (json) { return "" }
    // Runs before an imported object is written; removes the members it
    // refuses and returns what it refused and why, or "".
    property var checkImport: function (json) { return "" }

    function refresh() {
        if (device)
            device.getConfigJson(Dst.mainUnit)
    }
    // The window keeps its size: a routing wider than the page scrolls
    // inside it.
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()
    Component.onDestruction: {
        if (device)
            device.audioInputDetect(0)
    }

    function savedObject() {
        var o = Routing.overlay(keepBase ? base : {}, controls.values())
        o = Routing.overlay(o, matrix.routing())
        return Routing.overlay(o, extraMembers())
    }
    function save() {
        if (!device || nothingToEdit)
            return
        device.setConfigJson(JSON.stringify(savedObject()), Dst.mainUnit)
        matrix.edited = false
    }
    function importText(text) {
        if (!text)
            return false
        var r = Pack.parseObject(text)
        if (!r.ok) {
            status = qsTr("The file is not a configuration: %1").arg(r.error)
            statusIsError = true
            return false
        }
        if (!device)
            return false
        var refused = checkImport(r.value) || ""
        device.setConfigJson(JSON.stringify(r.value), Dst.mainUnit)
        var left = [refused, afterImport(r.value) || ""].filter(function (t) { return t !== "" }).join("\n")
        device.getConfigJson(Dst.mainUnit)
        // The configuration's own reply clears the status: keep what was
        // left out in view past it.
        importNote = left
        status = left
        statusIsError = left !== ""
        return true
    }
    function exportTo(path) {
        if (!path) {
            status = qsTr("No file chosen.")
            statusIsError = true
            return
        }
        VyrnosApp.outputConfig(JSON.stringify(savedObject()), path)
        status = qsTr("Exported to %1").arg(path)
        statusIsError = false
    }

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!root.visible || src !== Dst.mainUnit) return
            var r = Pack.parseObject(str)
            if (!r.ok) {
                root.status = qsTr("The device sent a configuration that cannot be read.")
                root.statusIsError = true
                return
            }
            root.base = r.value
            root.status = root.importNote
            root.statusIsError = root.importNote !== ""
            root.importNote = ""
            root.nothingToEdit = !Routing.hasEditable(r.value, matrix.outputs.map(function (o) { return o.key }),
                                                      controls.entries.map(function (e) { return e.key }))
            matrix.load(r.value, root.rowCount)
            controls.load(r.value)
            root.configReceived(r.value)
        }
        function onSigGetDefaultConfigJson(str, src) {
            if (!root.visible || root.defaultOnDevice) return
            var r = Pack.parseObject(str)
            if (!r.ok) {
                root.status = qsTr("The device sent defaults that cannot be read.")
                root.statusIsError = true
                return
            }
            for (var i = 0; i < root.defaultDrops.length; ++i)
                delete r.value[root.defaultDrops[i]]
            root.device.setConfigJson(JSON.stringify(r.value), Dst.mainUnit)
            root.device.getConfigJson(Dst.mainUnit)
        }
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: Math.max(width, column.implicitWidth + 40)
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: PageScrollBar {}
        ScrollBar.horizontal: PageScrollBar { objectName: "horizontalBar" }
        ColumnLayout {
            id: column
            x: 20
            y: 20
            spacing: 12
            RowLayout {
                Text { text: qsTr("Audio Routing"); font.pixelSize: 16; font.weight: Font.Medium }
                Text {
                    objectName: "editedMark"
                    visible: matrix.edited
                    text: qsTr("-Edited")
                    color: Style.warning
                    font.pixelSize: 14
                }
            }
            Text {
                objectName: "nothingToEdit"
                visible: root.nothingToEdit
                text: qsTr("The device reported no routing or sound settings, so there is nothing to edit here. Refresh once it does.")
                wrapMode: Text.Wrap
                Layout.preferredWidth: 760
                font.pixelSize: 14
                opacity: Style.textOpacity
            }
            RoutingMatrix {
                id: matrix
                objectName: "matrix"
                visible: !root.nothingToEdit
            }
            KeyedControls {
                id: controls
                objectName: "controls"
                visible: !root.nothingToEdit
                Layout.preferredWidth: 760
            }
            ColumnLayout { id: extraColumn }
            PlainText {
                objectName: "status"
                visible: root.status !== ""
                text: root.status
                color: root.statusIsError ? Style.warning : Style.success
                font.pixelSize: 14
            }
            RowLayout {
                spacing: 12
                BorderButton {
                    objectName: "exportButton"
                    visible: !root.nothingToEdit
                    text: qsTr("Export")
                    onClicked: {
                        if (root.device) root.device.getConfigJson(Dst.mainUnit)
                        saveDialog.open()
                    }
                }
                BorderButton {
                    objectName: "importButton"
                    text: qsTr("Import")
                    onClicked: openDialog.open()
                }
                BorderButton {
                    objectName: "defaultButton"
                    text: qsTr("Default")
                    onClicked: {
                        if (!root.device) return
                        if (root.defaultOnDevice) {
                            root.device.setDefaultConfigJson(Dst.mainUnit)
                            root.device.getConfigJson(Dst.mainUnit)
                        } else {
                            root.device.getDefaultConfigJson(Dst.mainUnit)
                        }
                    }
                }
                BorderButton {
                    objectName: "cancelButton"
                    text: root.nothingToEdit ? qsTr("Refresh") : qsTr("Cancel")
                    onClicked: if (root.device) root.device.getConfigJson(Dst.mainUnit)
                }
                SolidButton {
                    objectName: "saveButton"
                    visible: !root.nothingToEdit
                    text: qsTr("Save")
                    onClicked: root.save()
                }
            }
        }
    }

    FileDialog {
        kind: "settings"
        id: saveDialog
        mode: "save"
        nameFilters: ["(*.json)"]
        onAccepted: root.exportTo(Pack.urlToPath(file, VyrnosApp))
    }
    FileDialog {
        kind: "settings"
        id: openDialog
        mode: "open"
        nameFilters: ["(*.json)"]
        onAccepted: {
            var path = Pack.urlToPath(file, VyrnosApp)
            var text = path ? VyrnosApp.inputConfig(path) : ""
            if (!text) {
                root.status = qsTr("The file cannot be read.")
                root.statusIsError = true
                return
            }
            root.importText(text)
        }
    }
}
