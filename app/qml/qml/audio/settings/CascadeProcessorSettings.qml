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
    // The chosen array microphone, held by its unit key (the list model's
    // rule): a re-cabled chain moves it to another row, and its row follows
    // it. Only an array microphone of known model can be chosen; a key that
    // can no longer be followed with certainty finds no row.
    property string selectedKey: ""
    readonly property int selectedRow: {
        var found = -1
        for (var i = 1; selectedKey !== "" && i < cascade.length; ++i)
            if (cascade[i].key === selectedKey) {
                if (found >= 0) return -1
                found = i
            }
        return found > 0 && Pack.isArrayUnit(cascade[found]) ? found : -1
    }
    readonly property string selectedSn: selectedRow > 0 ? cascade[selectedRow].sn : ""
    // What the page calls the chosen unit, kept for saying it left.
    property string selectedName: ""
    // Questions still unanswered, in the order asked ({name, mask, key,
    // valid}): an answer is taken only for a question asked of the chosen
    // unit at the row it is still at. A unit that moves voids what was
    // asked of it before, so no unit's answer is ever shown, or saved, as
    // another's.
    property var asks: []
    property bool unitAnswered: false
    // The unit whose values the unit tab holds ("": none).
    property string shownKey: ""
    // The chosen unit's row when it was last asked or followed.
    property int askedRow: -1
    property var unitJson: ({})
    property string status: ""
    property int fbfValue: -1
    property bool positioning: false
    property var position: Pack.positionStart()
    // The beam ring at twice the size, alone with its own Save.
    property bool bigRing: false
    property int muteRevision: 0
    readonly property var jt47pRows: cascade.filter(function (r) { return r.row > 0 && r.model === "JT47P" })

    readonly property var arrayRows: cascade.filter(Pack.isArrayUnit)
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
        var keys = SubDeviceListModel.keysOf(rows)
        for (var i = 0; i < rows.length; ++i)
            rows[i].key = keys[i]
        if (!Pack.sameCascade(rows, cascade))
            cascade = rows
        if (selectedKey !== "" && selectedRow < 0) {
            unitLeft = selectedName
            selectedKey = ""
            selectedName = ""
            unitJson = {}
            unitAnswered = false
            shownKey = ""
            askedRow = -1
            fbfValue = -1
            if (tab === 2) {
                bigRing = false
                tab = 0
            }
        } else if (selectedRow > 0 && askedRow > 0 && selectedRow !== askedRow) {
            // Moved: what was asked at its old row is another unit's answer
            // now. Not answered yet, it is asked again at its own row; what
            // it answered (and the user changed) stays its own.
            voidAsks()
            askedRow = selectedRow
            if (!unitAnswered && device) {
                ask("getConfigJson", Pack.unitMask(selectedRow))
                ask("getFbfParam", Pack.unitMask(selectedRow))
            }
        }
        if (selectedKey === "" && tab !== 2 && arrayRows.length > 0 && unitLeft === "")
            takeUnit(arrayRows[0].row)
        if ((tab === 1 && !hasJgy47) || (tab === 2 && selectedRow < 0) || (tab === 3 && jt47pRows.length === 0)) {
            bigRing = false
            tab = 0
        }
    }
    // The serial number (or, without one, the name) of a chosen unit that
    // left the chain, or can no longer be told from another, until another
    // is chosen.
    property string unitLeft: ""
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()
    // The unit and JT47P tabs are built the first time they are shown (they
    // hold most of the page's controls), then kept.
    onTabChanged: {
        if (tab === 2) {
            if (selectedRow < 0 && arrayRows.length > 0)
                takeUnit(arrayRows[0].row)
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
    function ask(name, mask) {
        asks = asks.concat([{ name: name, mask: mask, key: selectedKey, valid: true }])
        device[name](mask)
    }
    function voidAsks() {
        asks = asks.map(function (a) { return { name: a.name, mask: a.mask, key: a.key, valid: false } })
    }
    // Whether an answer of `name` from `src` is the chosen unit's: the
    // first question asked of that row takes it, and it counts only when it
    // was asked of the chosen unit at the row it is still at. A report no
    // question waits for comes from the unit in that row now.
    function takeAnswer(name, src) {
        var here = selectedRow > 0 && src === Pack.unitMask(selectedRow)
        for (var i = 0; i < asks.length; ++i) {
            if (asks[i].name === name && asks[i].mask === src) {
                var ok = here && asks[i].valid && asks[i].key === selectedKey
                var rest = asks.slice()
                rest.splice(i, 1)
                asks = rest
                return ok
            }
        }
        return here
    }
    function readUnit() {
        // Another unit: nothing of the one before stays on the tab.
        if (shownKey !== selectedKey) {
            shownKey = selectedKey
            unitJson = {}
            unitAnswered = false
            showUnit()
        }
        askedRow = -1
        if (!device || selectedRow < 1)
            return
        askedRow = selectedRow
        ask("getConfigJson", Pack.unitMask(selectedRow))
        ask("getFbfParam", Pack.unitMask(selectedRow))
    }
    // Holds the unit of that row by its key; a row that is no array
    // microphone of known model is not taken. Whether it was.
    function takeUnit(row) {
        var r = row > 0 && row < cascade.length ? cascade[row] : null
        if (!r || !Pack.isArrayUnit(r) || !r.key)
            return false
        selectedKey = r.key
        selectedName = r.sn !== "" ? r.sn : Pack.rowLabel(r)
        return true
    }
    function selectUnit(row) {
        takeUnit(row)
        unitLeft = ""
        readUnit()
    }
    // A row chosen in the cascade list: that unit on the array-microphone tab.
    function chooseUnit(row) {
        cascadeList.close()
        if (!takeUnit(row))
            return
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
    // The key of the one JT47P of that sub-index, "" when none or more.
    function jt47pKey(indexId) {
        var found = ""
        for (var i = 1; i < cascade.length; ++i)
            if (cascade[i].model === "JT47P" && cascade[i].indexId === indexId) {
                if (found !== "") return ""
                found = cascade[i].key || ""
            }
        return found
    }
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
        if (selectedRow < 1)
            return false
        facadeWrite(unitObject(), Pack.unitMask(selectedRow))
        return true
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
            // Every answer takes its question off, shown or not.
            var asked = src !== Dst.mainUnit && root.takeAnswer("getConfigJson", src)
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
            } else if (asked) {
                // Only the unit asked for at the row it is at: a late reply
                // of another unit, or one asked before it moved, is dropped.
                root.unitJson = r.value
                root.unitAnswered = true
                root.shownKey = root.selectedKey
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
            if (!root.takeAnswer("getFbfParam", src) || !root.visible) return
            var r = Pack.parseObject(str)
            if (!r.ok || r.value.angle === undefined) return
            root.fbfValue = Number(r.value.angle)
            if (root.arrayPanel)
                root.arrayPanel.coverage.setLevel(root.fbfValue)
        }
        function onSigConfigJsonSubIndex(str, src) {
            var r = Pack.parseObject(str)
            if (!r.ok || r.value.subindex === undefined || !root.device) return
            // Kept for the unit that answered, by its key: a renumbered unit
            // never shows another's values.
            var all = Global.jt47pConfigs
            var hub = root.device.getSerialNumber()
            if (!all[hub]) all[hub] = {}
            var tileKey = root.jt47pKey(Number(r.value.subindex))
            if (tileKey !== "")
                all[hub][tileKey] = r.value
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
                                // A row without a serial number or model is no unit that can be chosen.
                                readonly property bool listed: index > 0 && root.isListed(device_model)
                                                               && (String(serial_number || "") !== ""
                                                                   || (typeof device_model === "string" && device_model !== ""))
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
                            enabled: !fbf.busy && root.fbfReady && root.selectedRow > 0
                            onClicked: if (root.selectedRow > 0) root.sendFbf(Pack.unitMask(root.selectedRow))
                        }
                        SolidButton {
                            objectName: "setAllButton"
                            text: qsTr("Set All")
                            enabled: !fbf.busy && root.fbfReady && root.selectedModel !== ""
                            // The beam file is the chosen unit's model's: only its like units take it.
                            onClicked: if (root.selectedModel !== "") root.sendFbf(Pack.modelMask(root.cascade, root.selectedModel))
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
                                root.askedRow = root.selectedRow
                                root.ask("getFbfParam", m)
                                root.ask("getConfigJson", m)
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
                                if (cached && modelData.key && cached[modelData.key]) apply(cached[modelData.key])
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
