import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0
import "../audiopack.js" as Pack
import ".."
import "../../controls"
import "../../shared/destination.js" as Dst

// The processor JTK97: speaker groups, speaker type, network; the "JTWx Series"
// tab with the microphone channels and the audio parameters ("algo_attr").
Item {
    id: root
    required property var device
    property int tab: 0
    property string status: ""
    property var lastJson: ({})
    // The tabs besides the main one, for the screenshot tour.
    readonly property var tourTabs: [ { name: "jtwx", tab: 1 } ]

    function refresh() {
        if (device)
            device.getConfigJson(Dst.mainUnit)
    }
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    function write(obj, dst) {
        if (device)
            device.setConfigJson(JSON.stringify(obj), dst === undefined ? Dst.mainUnit : dst)
    }
    function channelBoxes() { return [ch0, ch1, ch2, ch3] }
    function importText(text) {
        var r = Pack.parseObject(text)
        if (!r.ok) {
            status = qsTr("The file is not a configuration: %1").arg(r.error)
            return false
        }
        write(r.value, Dst.cascadeUnits)
        if (device) device.getConfigJson(Dst.mainUnit)
        status = ""
        return true
    }

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!root.visible || src !== Dst.mainUnit) return
            var r = Pack.parseObject(str)
            if (!r.ok) {
                root.status = qsTr("The device sent a configuration that cannot be read.")
                return
            }
            var j = r.value
            root.lastJson = j
            root.status = ""
            groups.load(j.speaker_group_volume)
            ohm4.checked = Number(j.speaker_type) === 0
            ohm8.checked = Number(j.speaker_type) === 1
            network.load(j.control_net)
            channelRow.visible = Array.isArray(j.lamp_jtwx_select)
            var boxes = root.channelBoxes()
            for (var i = 0; i < 4; ++i)
                boxes[i].checked = channelRow.visible && Number(j.lamp_jtwx_select[i]) === 1
            params.load(j.algo_attr || {})
        }
        function onSigGetDefaultConfigJson(str, src) {
            if (!root.visible) return
            var r = Pack.parseObject(str)
            if (!r.ok) {
                root.status = qsTr("The device sent defaults that cannot be read.")
                return
            }
            var o = {}
            if (r.value.algo_attr !== undefined) o.algo_attr = r.value.algo_attr
            if (r.value.lamp_jtwx_select !== undefined) o.lamp_jtwx_select = r.value.lamp_jtwx_select
            root.write(o)
            root.device.getConfigJson(Dst.mainUnit)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        RowLayout {
            TabButton { objectName: "mainTab"; text: root.device ? root.device.getProductName() : "JTK97"; selected: root.tab === 0; onClicked: root.tab = 0 }
            TabButton { objectName: "jtwxTab"; text: qsTr("JTWx Series"); selected: root.tab === 1; onClicked: root.tab = 1 }
        }
        PlainText { visible: root.status !== ""; text: root.status; color: Style.warning; font.pixelSize: 14 }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The columns take the page's width: with the content width left
            // to follow them, width and height chased each other (a loop).
            contentWidth: width
            contentHeight: (root.tab === 0 ? mainColumn.implicitHeight : jtwxColumn.implicitHeight) + 20
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: PageScrollBar {}
            ColumnLayout {
                id: mainColumn
                visible: root.tab === 0
                width: parent.width
                SpeakerGroups {
                    id: groups
                    objectName: "groups"
                    Layout.fillWidth: true
                    onGroupMoved: root.write({ speaker_group_volume: volumes })
                }
                RowLayout {
                    BaseRadioButton { id: ohm4; objectName: "ohm4"; text: "4ohm"; onToggled: if (checked) root.write({ speaker_type: 0 }) }
                    BaseRadioButton { id: ohm8; objectName: "ohm8"; text: "8ohm"; onToggled: if (checked) root.write({ speaker_type: 1 }) }
                    Text { text: qsTr("Please consult a professional to set this parameter"); font.pixelSize: 13; opacity: Style.textOpacity }
                }
                ControlNetwork {
                    id: network
                    objectName: "network"
                    onSaveRequested: root.write({ control_net: controlNet })
                    onRefreshRequested: if (root.device) root.device.getConfigJson(Dst.mainUnit)
                }
            }
            ColumnLayout {
                id: jtwxColumn
                visible: root.tab === 1
                width: parent.width
                RowLayout {
                    id: channelRow
                    objectName: "channelRow"
                    Text { text: qsTr("Mic Channel Select"); font.pixelSize: 15; Layout.preferredWidth: 200 }
                    BaseCheckBox { id: ch0; objectName: "channel0"; text: qsTr("Channel-1"); enabled: checked || root.checkedCount < 2; onToggled: root.channelsChanged() }
                    BaseCheckBox { id: ch1; objectName: "channel1"; text: qsTr("Channel-2"); enabled: checked || root.checkedCount < 2; onToggled: root.channelsChanged() }
                    BaseCheckBox { id: ch2; objectName: "channel2"; text: qsTr("Channel-3"); enabled: checked || root.checkedCount < 2; onToggled: root.channelsChanged() }
                    BaseCheckBox { id: ch3; objectName: "channel3"; text: qsTr("Channel-4"); enabled: checked || root.checkedCount < 2; onToggled: root.channelsChanged() }
                }
                AudioParamBlock {
                    id: params
                    objectName: "params"
                    Layout.fillWidth: true
                }
                RowLayout {
                    BorderButton { objectName: "exportButton"; text: qsTr("Export"); onClicked: saveDialog.open() }
                    BorderButton { objectName: "importButton"; text: qsTr("Import"); onClicked: openDialog.open() }
                    BorderButton {
                        objectName: "resetButton"
                        text: qsTr("Reset")
                        onClicked: if (root.device) root.device.getDefaultConfigJson(Dst.mainUnit)
                    }
                    SolidButton { objectName: "saveButton"; text: qsTr("Save"); onClicked: root.write({ algo_attr: params.values() }) }
                }
            }
        }
    }
    readonly property int checkedCount: (ch0.checked ? 1 : 0) + (ch1.checked ? 1 : 0) + (ch2.checked ? 1 : 0) + (ch3.checked ? 1 : 0)
    function channelsChanged() {
        write({ lamp_jtwx_select: channelBoxes().map(function (b) { return b.checked ? 1 : 0 }) })
    }

    FileDialog {
        kind: "settings"
        id: saveDialog
        mode: "save"
        nameFilters: ["(*.json)"]
        onAccepted: {
            var path = Pack.urlToPath(file, VyrnosApp)
            if (path)
                VyrnosApp.outputConfig(JSON.stringify({ algo_attr: params.values() }), path)
        }
    }
    FileDialog {
        kind: "settings"
        id: openDialog
        nameFilters: ["(*.json)"]
        onAccepted: {
            var path = Pack.urlToPath(file, VyrnosApp)
            var text = path ? VyrnosApp.inputConfig(path) : ""
            if (!text) {
                root.status = qsTr("The file cannot be read.")
                return
            }
            root.importText(text)
        }
    }
}
