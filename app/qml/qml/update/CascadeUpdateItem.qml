import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"

// A group of like units upgraded together: "All" and one check box per
// unit (or every unit, without selection), the version and "Update".
Rectangle {
    id: card
    property var page
    property int cardRow: 0
    property string cardModel: ""
    property bool selectable: true
    // The keys of the listed units (UpdateList.rowKeys): the card looks
    // its units up by them. While a list reset drops and makes the rows,
    // it keeps the units it has, so its version box never sees them go.
    property var unitKeys: []
    readonly property var keyedUnits: page ? unitKeys.map(function (k) { return card.page.unitByKey(k) }) : []
    function takeUnits() {
        if (keyedUnits.length > 0 && keyedUnits.indexOf(null) < 0)
            units = keyedUnits
    }
    onKeyedUnitsChanged: takeUnits()
    Component.onCompleted: takeUnits()
    // The row items of the listed units (each knows its own cascade row).
    property var units: []
    property string localPath: ""
    // Units the user unchecked, by unitKeys: every other unit is checked,
    // so a unit that joins starts checked and the units looked up again
    // (after a device information answer, or a unit leaving before them)
    // keep the user's choice.
    property var unchecked: ({})

    readonly property var lead: units.length > 0 ? units[0] : null
    readonly property var keys: units.map(function (u) { return u ? u.unit_key : "" })
    // A local file asked for by the card is kept for its units, by key.
    readonly property var localKeys: keys.filter(function (k) { return k !== "" })
    function holdsAny(others) {
        for (var i = 0; Array.isArray(others) && i < others.length; ++i)
            if (others[i] !== "" && keys.indexOf(others[i]) >= 0)
                return true
        return false
    }
    // Check states of the listed units, in their order.
    readonly property var checks: keys.map(function (k) { return !card.selectable || card.unchecked[k] !== true })
    // Each listed unit's own cascade row (-1 while it is being looked up).
    readonly property var unitRows: units.map(function (u) { return u ? u.row : -1 })
    readonly property int destination: U.groupDestination(unitRows, checks)
    // Every listed unit: what the card's local file is asked for and kept by.
    readonly property int localDst: U.rowsDestination(unitRows)
    readonly property int unitState: lead ? lead.device_state : Device.Online
    readonly property alias versions: versionBox
    readonly property bool anyChecked: checks.indexOf(true) >= 0
    readonly property string descriptionText: {
        var it = versionBox.currentIndex > 0 && page ? U.itemById(page.catalogue(lead ? lead.slug : ""), versionBox.currentValue) : null
        return it ? U.description(it, page.languageKey()) : (versionBox.currentIndex === 0 ? localPath : "")
    }

    function indexIds() { return units.map(function (u) { return u ? u.index_id : -1 }) }
    function setChecked(i, on) {
        if (i < 0 || i >= keys.length)
            return
        var u = Object.assign({}, unchecked)
        if (on)
            delete u[keys[i]]
        else
            u[keys[i]] = true
        unchecked = u
    }
    function setAll(on) {
        var u = Object.assign({}, unchecked)
        for (var i = 0; i < keys.length; ++i) {
            if (on)
                delete u[keys[i]]
            else
                u[keys[i]] = true
        }
        unchecked = u
    }
    // Whether this card is the one for the units of destination d (a cut
    // upgrade's, or a local file asked for).
    function addresses(d) {
        return U.sharesBit(localDst, d) || (cardModel === "JT47P" && d === 0x4000)
    }
    // What "Update" starts: {call, target} or {error}.
    function plan() {
        return U.groupUpgrade(cardModel, unitRows, checks, indexIds())
    }
    function update() {
        if (!page || !lead)
            return false
        var p = plan()
        if (p.error) {
            page.showMessage(p.error === "none" ? qsTr("Please select a unit") : qsTr("Unable to update the file!"), true)
            return false
        }
        if (versionBox.currentIndex < 0) {
            page.showMessage(versionBox.goneText(), true)
            return false
        }
        var source = versionBox.currentIndex > 0 ? page.upgradeWith(p.call, lead.slug, versionBox.currentValue, p.target)
                                                 : (page.upgradeLocal(p.call, localPath, p.target) ? localPath : "")
        if (source !== "")
            page.noteStarted(keys.filter(function (k, i) { return card.checks[i] }), source)
        return source !== ""
    }

    height: Math.max(160, 96 + unitColumn.height)
    radius: Style.cardRadius
    color: Style.white
    enabled: unitState !== Device.Updating && unitState !== Device.Downloading && unitState !== Device.Disabled

    // The cut upgrade on record and the upgrade running, when they are
    // this card's units': the card shows what they flash (a local file
    // while it can still be read).
    readonly property var cutFile: page && page.cut && addresses(page.cut.dst)
                                   && (page.cut.local !== true || page.cut.fileUsable === true) ? page.cut : null
    readonly property var runFile: page && page.running && holdsAny(page.runningKeys) ? page.running : null
    onCutFileChanged: {
        if (cutFile && cutFile.local === true && localPath === "")
            localPath = cutFile.source
        tickCutUnits()
    }
    // The units of a cut upgrade on record, where they are now, are the ones
    // ticked, once per record: "Update" starts it again for them, never for
    // the units the user had left out (a card made anew ticks every unit).
    property string cutTicked: ""
    function tickCutUnits() {
        if (!cutFile || cardModel === "JT47P" || unitRows.indexOf(-1) >= 0)
            return
        var seen = String(cutFile.source) + "\n" + String(cutFile.dst)
        if (seen === cutTicked)
            return
        cutTicked = seen
        var u = {}
        for (var i = 0; i < keys.length; ++i)
            if (keys[i] !== "" && (Number(cutFile.dst) & (0x02 << unitRows[i])) === 0)
                u[keys[i]] = true
        unchecked = u
    }
    onUnitRowsChanged: tickCutUnits()
    onRunFileChanged: if (runFile && !/^https?:/.test(String(runFile.source))) localPath = runFile.source

    Connections {
        target: card.page
        function onLocalFileChosen(chosenFor, path) {
            if (!card.holdsAny(chosenFor))
                return
            card.localPath = path
            versionBox.choose(-1)
        }
    }

    DevicePicture {
        id: picture
        x: 16; y: 16
        width: 112; height: 112
        path: card.lead ? card.lead.image_path : ""
    }
    PictureStandIn {
        picture: picture
        deviceType: card.lead && card.lead.device_type ? card.lead.device_type : ""
        model: card.lead && card.lead.device_model ? card.lead.device_model : ""
    }
    PlainText {
        objectName: "cardName"
        x: picture.x + picture.width + 16
        y: 16
        width: card.width - x - 416
        text: (Global.softwareBrand || "") + (card.lead ? (card.lead.product_name || card.cardModel) : card.cardModel)
        font.pixelSize: 16
        font.weight: Font.Medium
    }
    BaseCheckBox {
        id: allBox
        objectName: "allCheck"
        x: picture.x + picture.width + 16
        y: 44
        visible: card.selectable
        text: qsTr("All")
        nextCheckState: function () { return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked }
        onClicked: card.setAll(checkState === Qt.Checked)
    }
    Binding {
        target: allBox
        property: "checkState"
        value: card.checks.indexOf(false) < 0 ? Qt.Checked : (card.anyChecked ? Qt.PartiallyChecked : Qt.Unchecked)
    }
    Column {
        id: unitColumn
        x: picture.x + picture.width + 16
        y: 76
        width: card.width - x - 416
        Repeater {
            id: unitRepeater
            model: card.units.length
            delegate: CascadeUpdateRow {
                objectName: "unitRow" + index
                width: unitColumn.width
                unit: card.units[index]
                flashing: card.page ? card.page.startedKeys.indexOf(card.keys[index]) >= 0 : false
                selectable: card.selectable
                failureReason: card.page ? card.page.failureReason : ""
                failureNotStarted: card.page ? card.page.failureNotStarted : false
                checked: card.checks[index] === true
                onToggled: card.setChecked(index, on)
            }
        }
    }
    VersionComboBox {
        id: versionBox
        objectName: "versionCombo"
        x: card.width - 400; y: 20
        width: 240; height: 32
        slug: card.lead ? card.lead.slug : ""
        runningVersions: card.units.map(function (u) { return u ? u.current_version : "" })
        held: card.unitState === Device.Updating || card.unitState === Device.Downloading
        preferredFile: card.cutFile
        runningFile: card.runFile
        onActivated: if (index === 0 && card.lead) card.page.askLocalFile(card.localKeys, card.lead.update_file_block)
    }
    CardNotes {
        id: description
        x: card.width - 400; y: 60
        width: 240; height: card.height - y - 16
        path: versionBox.currentIndex === 0
        note: card.descriptionText
    }
    SolidButton {
        objectName: "updateButton"
        x: card.width - 140; y: 20
        width: 120; height: 36
        enabled: card.anyChecked
        text: card.unitState === Device.Downloading ? qsTr("Downloading") : card.unitState === Device.Updating ? qsTr("Updating")
              : card.unitState === Device.Disabled ? qsTr("Disable") : qsTr("Update")
        onClicked: card.update()
    }
}
