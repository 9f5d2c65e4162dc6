import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQml.Models 2.15
import Vyrnos 1.0
import "../audiopack.js" as Pack
import "../routing.js" as Routing
import ".."
import "../../controls"
import "../../shared/destination.js" as Dst

// The processor heading a cascade (JTK477): speaker groups, speaker type, network
// and preset link (main tab); the volume-key channel (JGY47); coverage,
// beams, audio parameters and beam files of each array microphone.
Item {
    id: root
    required property var device
    property int tab: 0
    property var cascade: []
    property var mainJson: ({})
    property bool speakerAnswered: false
    property var speakerTable: ({})
    // The maker's installation data: the speaker table and the beam
    // parameter files. The program does not ship them; what is missing is
    // said on the page and its controls are off. Looked for again on
    // every showing.
    property string dataDir: appDir
    readonly property string speakerFile: dataDir + "/speaker_config.json"
    property bool speakerFileFound: false
    // Coverage value -> whether its parameter file is installed.
    property var fbfInstalled: ({})
    readonly property string fbfFile: fbfPath(fbfValue)
    readonly property bool fbfReady: fbfValue >= 0 && fbfInstalled[fbfValue] === true
    // The chosen array microphone, held by its serial number: a re-cabled
    // chain moves it to another row, and its row follows it.
    property string selectedSn: ""
    readonly property int selectedRow: {
        for (var i = 1; i < cascade.length; ++i)
            if (cascade[i].sn === selectedSn) return i
        return -1
    }
    property var unitJson: ({})
    property string status: ""
    property int fbfValue: -1
    property bool positioning: false
    property var position: Pack.positionStart()
    // The beam ring at twice the size, alone with its own Save.
    property bool bigRing: false
    property int muteRevision: 0
    readonly property var jt47pRows: cascade.filter(function (r) { return r.row > 0 && r.model === "JT47P" })

    readonly property var arrayRows: cascade.filter(function (r) { return r.row > 0 && (r.model === "JQ37" || r.model === "JQ97") })
    readonly property bool hasJgy47: Pack.countModels(cascade, ["JGY47"]) > 0
    readonly property string jgyName: {
        for (var i = 1; i < cascade.length; ++i)
            if (cascade[i].model === "JGY47") return cascade[i].name || "JGY47"
        return "JGY47"
    }
    readonly property bool hasJq37: Pack.countModels(cascade, ["JQ37"]) > 0
    readonly property bool hasJq97: Pack.countModels(cascade, ["JQ97"]) > 0
    readonly property var selectedUnit: selectedRow > 0 ? cascade[selectedRow] : null
    readonly property string selectedModel: selectedUnit ? selectedUnit.model : ""
    // The tabs shown besides the main one, for the screenshot tour.
    readonly property var tourTabs: [ { name: "jgy47", tab: 1, shown: hasJgy47 },
                                      { name: "array", tab: 2, shown: arrayRows.length > 0 },
                                      { name: "jt47p", tab: 3, shown: jt47pRows.length > 0 } ]
        .filter(function (t) { return t.shown })
    // Every cascade row from row 1 muted, as the unit list model holds it.
    readonly property bool allMuted: {
        var n = muteRevision >= 0 ? unitMutes.count : 0
        if (n < 2)
            return false
        for (var i = 1; i < n; ++i) {
            var o = unitMutes.objectAt(i)
            if (!o || o.mute !== 1)
                return false
        }
        return true
    }
    readonly property var coverageTable: ({
        "JQ97": [ { text: qsTr("Ceiling"), value: 0 }, { text: qsTr("Desktop"), value: 1 },
                  { text: qsTr("Wall-V"), value: 2 }, { text: qsTr("Wall-H"), value: 3 } ],
        "JQ37": [ { text: "30°-12", value: 31 }, { text: "45°-12", value: 46 }, { text: "60°-12", value: 61 },
                  { text: "30°-11-1", value: 30 }, { text: "45°-11-1", value: 45 }, { text: "60°-11-1", value: 60 },
                  { text: "75°-11-1", value: 75 }, { text: "90°-11-1", value: 90 } ] })
    readonly property var coverages: coverageTable[selectedModel === "JQ97" ? "JQ97" : "JQ37"]

    function refresh() {
        reloadCascade()
        if (!device)
            return
        device.getConfigJson(Dst.mainUnit)
        device.getExternalSpeakerConfigJson(Dst.mainUnit)
        device.getConfigJsonSubIndex(Pack.allSubIndexMask())
        readInstalledData()
        if (tab === 2)
            readUnit()
    }
    function fbfPath(value) {
        return dataDir + "/fbf/fbf_params_" + value + ".bin"
    }
    function readInstalledData() {
        speakerFileFound = VyrnosApp.fileExists(speakerFile)
        var r = Pack.parseObject(speakerFileFound ? VyrnosApp.inputConfig(speakerFile) : "")
        speakerTable = r.ok ? r.value : {}
        var found = {}
        for (var model in coverageTable) {
            var entries = coverageTable[model]
            for (var i = 0; i < entries.length; ++i)
                found[entries[i].value] = VyrnosApp.fileExists(fbfPath(entries[i].value))
        }
        fbfInstalled = found
    }
    // What the speaker-type choice lacks, or "" when both entries are there.
    readonly property string speakerMissing: {
        if (!speakerFileFound)
            return qsTr("Speaker table not installed (looked for %1): the speaker type cannot be set.").arg(speakerFile)
        if (speakerTable.player_4ohm === undefined || speakerTable.player_8ohm === undefined)
            return qsTr("The speaker table %1 lacks \"player_4ohm\" or \"player_8ohm\": that speaker type cannot be set.").arg(speakerFile)
        return ""
    }
    // The cascade as the device reported it last, re-read on every report:
    // each unit's row, model and sub-index. The chosen unit is followed by
    // its serial number; when it left (or another unit took its row and it
    // is gone) the choice is dropped and the page says so, so nothing meant
    // for it reaches the unit now in its row. A tab whose units left falls
    // back to the main tab.
    function reloadCascade() {
        var rows = Pack.cascadeRows(device)
        if (!Pack.sameCascade(rows, cascade))
            cascade = rows
        if (selectedSn !== "" && selectedRow < 0) {
            unitLeft = selectedSn
            selectedSn = ""
            unitJson = {}
            fbfValue = -1
            if (tab === 2) {
                bigRing = false
                tab = 0
            }
        }
        if (selectedSn === "" && tab !== 2 && arrayRows.length > 0 && unitLeft === "")
            selectedSn = arrayRows[0].sn
        if ((tab === 1 && !hasJgy47) || (tab === 2 && selectedRow < 0) || (tab === 3 && jt47pRows.length === 0)) {
            bigRing = false
            tab = 0
        }
    }
    // The serial number of a chosen unit that left the chain, until another is chosen.
    property string unitLeft: ""
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()
    // The unit and JT47P tabs are built the first time they are shown (they
    // hold most of the page's controls), then kept.
    onTabChanged: {
        if (tab === 2) {
            if (selectedRow < 0 && arrayRows.length > 0)
                selectedSn = arrayRows[0].sn
            unitLeft = ""
            arrayLoader.active = true
            readUnit()
        } else if (tab === 3) {
            jt47pLoader.active = true
        }
    }
    // The unit tab's controls, once it has been built.
    readonly property Item arrayPanel: arrayLoader.item

    // Shows the preset-link window and gives it (null until it loaded).
    function openPresetLink() {
        presetLoader.active = true
        if (presetLoader.item && !presetLoader.item.visible)
            presetLoader.item.show()
        return presetLoader.item
    }
    function readUnit() {
        if (!device || selectedRow < 1)
            return
        unitJson = {}
        device.getConfigJson(Pack.unitMask(selectedRow))
        device.getFbfParam(Pack.unitMask(selectedRow))
    }
    function snAt(row) {
        return row > 0 && row < cascade.length ? cascade[row].sn : ""
    }
    function selectUnit(row) {
        selectedSn = snAt(row)
        unitLeft = ""
        readUnit()
    }
    // A row chosen in the cascade list: that unit on the array-microphone tab.
    function chooseUnit(row) {
        cascadeList.close()
        selectedSn = snAt(row)
        unitLeft = ""
        if (tab === 2)
            readUnit()
        else
            tab = 2
    }
    function isListed(model) {
        return ["JTK477", "JGY47", "JT47P"].indexOf(String(model)) < 0
    }
    // Every unit at once: the array microphones by mask, the ceiling units by sub-index.
    function muteAll() {
        if (!device)
            return
        var m = allMuted ? 0 : 1
        var all = Pack.allSubIndexMask()
        device.setAudioMuteState(m, Dst.cascadeUnits)
        device.getAudioMuteState(Dst.cascadeUnits)
        device.setConfigJsonSubIndex(JSON.stringify({ ismute: m }), all)
        device.getConfigJsonSubIndex(all)
    }
    function muteUnit(row, muted) {
        if (!device || row < 1)
            return
        device.setAudioMuteState(muted ? 0 : 1, Pack.unitMask(row))
        device.getAudioMuteState(Pack.unitMask(row))
    }
    // Configuration writes through the facade (addressed by list index).
    function facadeWrite(obj, dst) {
        device.setConfigJson(JSON.stringify(obj), dst)
    }
    function unitObject() {
        if (!arrayPanel)
            return {}
        var o = arrayPanel.params.values()
        var beams = arrayPanel.beamView.states.slice()
        o.voip_beam_switches = beams
        o.lamp_beam_switches = beams
        o.lampvoip_beam_switches = beams
        return o
    }
    function importText(text) {
        var r = Pack.parseObject(text)
        if (!r.ok) {
            status = qsTr("The file is not a configuration: %1").arg(r.error)
            return false
        }
        facadeWrite(r.value, Dst.cascadeUnits)
        readUnit()
        status = ""
        return true
    }
    signal tileUpdated(int indexId, var json)
    function tileWrite(indexId, obj) {
        if (!device) return
        var mask = Pack.subIndexMask(indexId)
        device.setConfigJsonSubIndex(JSON.stringify(obj), mask)
        device.getConfigJsonSubIndex(mask)
    }
    function leavePositioning() {
        positioning = false
        position = Pack.positionStart()
    }
    function saveUnit() {
        if (selectedRow > 0)
            facadeWrite(unitObject(), Pack.unitMask(selectedRow))
    }
    function sendFbf(mask) {
        var fbf = arrayPanel ? arrayPanel.fbf : null
        if (!device || !fbf || fbf.busy || !fbfReady)
            return
        var file = fbfFile
        fbf.start(mask)
        if (device.setFbfParam(file, mask) !== 0)
            fbf.missing()
    }
    // Shows the unit's stored reply in the unit tab (when it has been built).
    function showUnit() {
        if (!arrayPanel)
            return
        arrayPanel.params.load(unitJson)
        arrayPanel.beamView.states = Array.isArray(unitJson.voip_beam_switches) ? unitJson.voip_beam_switches : []
    }

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!root.visible) return
            var r = Pack.parseObject(str)
            if (!r.ok) {
                root.status = qsTr("The device sent a configuration that cannot be read.")
                return
            }
            if (src === Dst.mainUnit) {
                root.mainJson = r.value
                groups.load(r.value.speaker_group_volume)
                network.load(r.value.control_net)
                for (var i = 1; i < root.cascade.length; ++i)
                    root.device.getAudioMuteState(Pack.unitMask(i))
            } else if (root.selectedRow > 0 && src === Pack.unitMask(root.selectedRow)) {
                // Only the unit asked for: a late reply of another unit is dropped.
                root.unitJson = r.value
                root.showUnit()
            }
        }
        function onSigGetExternalSpeakerConfigJson(str, src) {
            if (!root.visible) return
            root.speakerAnswered = true
            var s = String(str)
            ohm4.checked = s.indexOf("player_4ohm") >= 0
            ohm8.checked = s.indexOf("player_8ohm") >= 0
        }
        function onSigGetFbfParam(str, src) {
            if (!root.visible || root.selectedRow < 1 || src !== Pack.unitMask(root.selectedRow)) return
            var r = Pack.parseObject(str)
            if (!r.ok || r.value.angle === undefined) return
            root.fbfValue = Number(r.value.angle)
            if (root.arrayPanel)
                root.arrayPanel.coverage.setLevel(root.fbfValue)
        }
        function onSigConfigJsonSubIndex(str, src) {
            var r = Pack.parseObject(str)
            if (!r.ok || r.value.subindex === undefined || !root.device) return
            var all = Global.jt47pConfigs
            var hub = root.device.getSerialNumber()
            if (!all[hub]) all[hub] = {}
            all[hub][Number(r.value.subindex)] = r.value
            Global.jt47pConfigs = all
            if (r.value.ismute !== undefined) {
                // The unit list model holds the mute state every icon shows.
                for (var i = 1; i < root.cascade.length; ++i) {
                    if (root.cascade[i].model === "JT47P" && root.cascade[i].indexId === Number(r.value.subindex))
                        SubDeviceListModel.setMuteState(i, Number(r.value.ismute) === 1 ? 1 : 0)
                }
            }
            root.tileUpdated(Number(r.value.subindex), r.value)
        }
        function onSigSetFbfParamState(state, src) {
            if (root.arrayPanel)
                root.arrayPanel.fbf.report(state, src)
        }
    }
    Connections {
        target: SubDeviceListModel
        function onCountChanged() { if (root.visible) root.reloadCascade() }
        function onChainReported() { if (root.visible) root.reloadCascade() }
    }
    // The mute state of every row of the unit list model.
    Instantiator {
        id: unitMutes
        model: SubDeviceListModel
        delegate: QtObject {
            readonly property int mute: mute_state
            onMuteChanged: root.muteRevision++
        }
        onObjectAdded: root.muteRevision++
        onObjectRemoved: root.muteRevision++
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        RowLayout {
            TabButton { objectName: "mainTab"; text: root.device ? root.device.getProductName() : "JTK477"; selected: root.tab === 0; onClicked: root.tab = 0 }
            TabButton { objectName: "jgyTab"; visible: root.hasJgy47; text: root.jgyName; selected: root.tab === 1; onClicked: root.tab = 1 }
            TabButton {
                id: arrayTabButton
                objectName: "arrayTab"
                visible: root.arrayRows.length > 0
                text: root.selectedUnit ? Pack.rowLabel(root.selectedUnit) : qsTr("Array Microphone")
                selected: root.tab === 2
                onClicked: root.tab = 2
                HoverHandler {
                    id: arrayTabHover
                    onHoveredChanged: if (hovered) cascadeList.open()
                }
                Popup {
                    id: cascadeList
                    objectName: "cascadeList"
                    y: parent.height
                    padding: 0
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    background: Rectangle { color: Style.white; border.color: Style.border; radius: Style.radius }
                    // The list's hover area, around the rows (which the popup
                    // puts into it): Qt 5 gives a hover to the topmost taker (a
                    // row) and to the hover areas it lies in, so this stays
                    // hovered while the pointer rests on a row.
                    contentItem: MouseArea {
                        id: cascadeListHover
                        objectName: "cascadeListHover"
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                        implicitWidth: cascadeRows.implicitWidth + 8
                        implicitHeight: cascadeRows.implicitHeight + 8
                    }
                    Column {
                        id: cascadeRows
                        x: 4
                        y: 4
                        Repeater {
                            model: SubDeviceListModel
                            Rectangle {
                                objectName: "cascadeRow_" + index
                                readonly property bool listed: index > 0 && root.isListed(device_model)
                                visible: listed
                                width: 240
                                height: listed ? 36 : 0
                                color: index === root.selectedRow ? Style.light : (rowArea.containsMouse ? Style.hoverFill : "transparent")
                                PlainText {
                                    anchors.left: parent.left
                                    anchors.leftMargin: 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: Pack.unitLabel(product_name, index)
                                    font.pixelSize: 14
                                }
                                MouseArea {
                                    id: rowArea
                                    objectName: "cascadeChoose_" + index
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.chooseUnit(index)
                                }
                                MuteIcon {
                                    objectName: "cascadeMute_" + index
                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    muted: mute_state === 1
                                    onClicked: root.muteUnit(index, muted)
                                }
                            }
                        }
                    }
                    // Closes once the pointer has left both the tab and the list.
                    Timer {
                        interval: 400
                        running: cascadeList.opened && !arrayTabHover.hovered && !cascadeListHover.containsMouse
                        onTriggered: cascadeList.close()
                    }
                }
            }
            TabButton { objectName: "jt47pTab"; visible: root.jt47pRows.length > 0; text: "JT47P"; selected: root.tab === 3; onClicked: root.tab = 3 }
            MuteIcon {
                objectName: "muteAll"
                implicitWidth: 28
                implicitHeight: 28
                visible: root.arrayRows.length > 0 || root.jt47pRows.length > 0
                Layout.leftMargin: 12
                muted: root.allMuted
                onClicked: root.muteAll()
            }
        }
        PlainText { visible: root.status !== ""; text: root.status; color: Style.warning; font.pixelSize: 14 }
        PlainText {
            objectName: "unitLeft"
            visible: root.unitLeft !== ""
            text: qsTr("The array microphone %1 left the chain: choose a unit again.").arg(root.unitLeft)
            color: Style.warning
            font.pixelSize: 14
        }
        Flickable {
            id: tabScroller
            objectName: "tabScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            // As tall as the tab shown, which starts at its top: a place
            // scrolled to on another tab may lie below this one's end.
            contentHeight: (root.tab === 0 ? mainTab.implicitHeight : root.tab === 1 ? jgyTab.implicitHeight
                                                                     : arrayLoader.implicitHeight) + 20
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: PageScrollBar { objectName: "pageScrollBar" }
            // Each tab opens at its top.
            Connections {
                target: root
                function onTabChanged() { tabScroller.contentY = 0 }
            }
            ColumnLayout {
                id: mainTab
                objectName: "mainPanel"
                visible: root.tab === 0
                width: parent.width
                SpeakerGroups {
                    id: groups
                    objectName: "groups"
                    Layout.fillWidth: true
                    reversed: true
                    minimums: [0, 0, 0, 10]
                    // Only the key of the sliders: the rest of the JSON may be stale.
                    onGroupMoved: if (root.device) root.device.setConfigJson(JSON.stringify({ speaker_group_volume: volumes }), Dst.mainUnit)
                }
                RowLayout {
                    visible: root.speakerAnswered
                    BaseRadioButton {
                        id: ohm4; objectName: "ohm4"; text: "4ohm"
                        enabled: root.speakerTable.player_4ohm !== undefined
                        onToggled: if (checked && root.device && root.speakerTable.player_4ohm !== undefined)
                                       root.device.setExternalSpeakerConfigJson(JSON.stringify(root.speakerTable.player_4ohm), Dst.mainUnit)
                    }
                    BaseRadioButton {
                        id: ohm8; objectName: "ohm8"; text: "8ohm"
                        enabled: root.speakerTable.player_8ohm !== undefined
                        onToggled: if (checked && root.device && root.speakerTable.player_8ohm !== undefined)
                                       root.device.setExternalSpeakerConfigJson(JSON.stringify(root.speakerTable.player_8ohm), Dst.mainUnit)
                    }
                    Text { text: qsTr("Please consult a professional to set this parameter"); font.pixelSize: 13; opacity: Style.textOpacity }
                }
                Text {
                    objectName: "speakerMissing"
                    visible: root.speakerAnswered && root.speakerMissing !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.speakerMissing
                    color: Style.warning
                    font.pixelSize: 13
                }
                ControlNetwork {
                    id: network
                    objectName: "network"
                    onSaveRequested: root.facadeWrite({ control_net: controlNet }, Dst.mainUnit)
                    onRefreshRequested: if (root.device) root.device.getConfigJson(Dst.mainUnit)
                }
                RowLayout {
                    Text { text: qsTr("Preset Link Matrix"); font.pixelSize: 15; Layout.preferredWidth: 200 }
                    Text {
                        objectName: "goTo"
                        text: qsTr("Go To")
                        color: Style.accent
                        font.underline: true
                        font.pixelSize: 15
                        MouseArea { anchors.fill: parent; onClicked: root.openPresetLink() }
                    }
                }
            }
            ColumnLayout {
                id: jgyTab
                objectName: "jgyPanel"
                visible: root.tab === 1
                width: parent.width
                Text { text: qsTr("Volume Key Control Channel Selection"); font.pixelSize: 16; font.weight: Font.Medium }
                Repeater {
                    model: [ { text: qsTr("Speaker Out"), value: Routing.KeyChannel.speakerOut },
                             { text: qsTr("Line Out"), value: Routing.KeyChannel.lineOut },
                             { text: qsTr("USB Out"), value: Routing.KeyChannel.usbOut },
                             { text: qsTr("TRS In"), value: Routing.KeyChannel.trsIn },
                             { text: qsTr("Line In"), value: Routing.KeyChannel.lineIn },
                             { text: qsTr("Default(Options 1 to 3)"), value: Routing.keyChannelDefault } ]
                    BaseRadioButton {
                        objectName: "key" + modelData.value
                        text: modelData.text
                        onToggled: if (checked && root.device)
                                       root.device.setConfigJson(JSON.stringify({ key_control_in_out_gain: modelData.value }), Dst.mainUnit)
                    }
                }
            }
            Loader {
                id: arrayLoader
                visible: root.tab === 2
                width: parent.width
                active: false
                onLoaded: {
                    root.showUnit()
                    if (root.fbfValue >= 0)
                        item.coverage.setLevel(root.fbfValue)
                }
                sourceComponent: ColumnLayout {
                    property alias params: params
                    property alias beamView: beamView
                    property alias coverage: coverage
                    property alias fbf: fbf
                    SuppressionLevelList {
                        id: coverage
                        objectName: "coverage"
                        visible: !root.bigRing
                        text: qsTr("Coverage")
                        // Beside its label, as the parameter rows below.
                        labelWidth: 300
                        entries: root.coverages
                        onChosen: root.fbfValue = value
                    }
                    CoveragePicture {
                        objectName: "coveragePicture"
                        visible: !root.bigRing
                        model: root.selectedModel
                        value: root.fbfValue
                    }
                    RowLayout {
                        visible: !root.bigRing
                        SolidButton {
                            objectName: "setButton"
                            text: qsTr("Set")
                            enabled: !fbf.busy && root.fbfReady
                            onClicked: root.sendFbf(Pack.unitMask(root.selectedRow))
                        }
                        SolidButton {
                            objectName: "setAllButton"
                            text: qsTr("Set All")
                            enabled: !fbf.busy && root.fbfReady
                            onClicked: root.sendFbf(Pack.modelMask(root.cascade, root.hasJq37 ? "JQ37" : "JQ97"))
                        }
                        FbfStatus { id: fbf; objectName: "fbfStatus" }
                    }
                    Text {
                        objectName: "fbfMissing"
                        visible: !root.bigRing && root.fbfValue >= 0 && !root.fbfReady
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: qsTr("Beam parameter file not installed (looked for %1): Set and Set All are off.").arg(root.fbfFile)
                        color: Style.warning
                        font.pixelSize: 13
                    }
                    Text { visible: root.selectedModel === "JQ37"; text: qsTr("Beam Selection"); font.pixelSize: 16; font.weight: Font.Medium }
                    BeamView {
                        id: beamView
                        objectName: "beamView"
                        visible: root.selectedModel === "JQ37"
                        model: root.selectedModel
                        centreBeam: root.fbfValue % 10 !== 1
                        size: root.bigRing ? 480 : 240
                        lampShown: true
                        onLampClicked: root.bigRing = !root.bigRing
                    }
                    SolidButton {
                        objectName: "bigRingSave"
                        visible: root.bigRing && root.selectedModel === "JQ37"
                        text: qsTr("Save")
                        onClicked: root.saveUnit()
                    }
                    AudioParamBlock {
                        id: params
                        objectName: "params"
                        visible: !root.bigRing
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        visible: !root.bigRing
                        BorderButton { objectName: "exportButton"; text: qsTr("Export"); onClicked: saveDialog.open() }
                        BorderButton { objectName: "importButton"; text: qsTr("Import"); onClicked: openDialog.open() }
                        BorderButton {
                            objectName: "resetButton"
                            text: qsTr("Reset")
                            onClicked: {
                                if (!root.device || root.selectedRow < 1) return
                                var m = Pack.unitMask(root.selectedRow)
                                root.device.setDefaultConfigJson(m)
                                root.device.getFbfParam(m)
                                root.device.getConfigJson(m)
                            }
                        }
                        BorderButton { objectName: "applyAllButton"; text: qsTr("Apply All"); onClicked: root.facadeWrite(root.unitObject(), Dst.cascadeUnits) }
                        SolidButton {
                            objectName: "saveButton"
                            text: qsTr("Save")
                            onClicked: root.saveUnit()
                        }
                    }
                }
            }
        }
    }

    Loader {
        id: jt47pLoader
        visible: root.tab === 3
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 70
        active: false
        sourceComponent: ColumnLayout {
            id: jt47pTab
            objectName: "jt47pPanel"
            RowLayout {
                BorderButton {
                    objectName: "refreshTiles"
                    text: qsTr("Refresh")
                    onClicked: {
                        root.leavePositioning()
                        if (root.device) root.device.getConfigJsonSubIndex(Pack.allSubIndexMask())
                    }
                }
                BorderButton {
                    objectName: "repositionButton"
                    text: qsTr("Reposition")
                    onClicked: {
                        root.leavePositioning()
                        if (root.device) root.device.setPositionNumberJson(JSON.stringify({ using_nums: 0, jt47p_array: [] }), Dst.mainUnit)
                    }
                }
                BorderButton {
                    objectName: "positionButton"
                    text: qsTr("Position")
                    onClicked: {
                        root.position = Pack.positionStart()
                        root.positioning = !root.positioning
                    }
                }
                SolidButton {
                    objectName: "positionSave"
                    text: qsTr("Save")
                    visible: root.positioning && root.position.queue.length > 0
                    onClicked: {
                        if (root.device) root.device.setPositionNumberJson(JSON.stringify(Pack.positionJson(root.position)), Dst.mainUnit)
                        root.leavePositioning()
                    }
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                Flow {
                    width: jt47pTab.width
                    spacing: 10
                    Repeater {
                        model: root.jt47pRows
                        JT47PControlTip {
                            id: tile
                            objectName: "tile_" + modelData.sn
                            indexId: modelData.indexId
                            sn: modelData.sn
                            positioning: root.positioning
                            number: root.position.numbers[modelData.sn] !== undefined ? root.position.numbers[modelData.sn] : -1
                            onWrite: root.tileWrite(modelData.indexId, obj)
                            onTileClicked: root.position = Pack.positionClick(root.position, modelData.sn)
                            Component.onCompleted: {
                                var hub = root.device ? root.device.getSerialNumber() : ""
                                var cached = Global.jt47pConfigs[hub]
                                if (cached && cached[modelData.indexId]) apply(cached[modelData.indexId])
                            }
                            Connections {
                                target: root
                                function onTileUpdated(indexId, json) { if (indexId === modelData.indexId) tile.apply(json) }
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        id: presetLoader
        active: false
        sourceComponent: PresetLink {
            device: root.device
            hasA50: root.hasJq37
            hasA40: root.hasJq97
            onClosing: presetLoader.active = false
        }
        onLoaded: item.show()
    }

    FileDialog {
        kind: "settings"
        id: saveDialog
        mode: "save"
        nameFilters: ["(*.json)"]
        onAccepted: {
            var path = Pack.urlToPath(file, VyrnosApp)
            if (path)
                VyrnosApp.outputConfig(JSON.stringify(root.unitObject()), path)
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
