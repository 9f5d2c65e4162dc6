import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"
import "../shell"

// Device Update: the selected device and its cascaded units with their
// firmware, upgraded from a catalogue version or a local file. Shows the
// cascade list (cards that group the units of one model) for the models
// that have one, one card per unit otherwise. The cards start upgrades
// through the functions here; results come back through the list model.
Rectangle {
    id: updatePage
    color: Style.pageBackground
    required property var device
    property string message: ""
    // Set when the shown message reports a failure.
    property bool messageIsFailure: false
    // The selected device's own model (its first cascade row may be a unit
    // of another model standing for it).
    readonly property string deviceModel: {
        var m = device && typeof device.getDeviceModel === "function" ? device.getDeviceModel() : ""
        if (m === undefined || m === null || String(m) === "")
            m = Global.curDev.device_model
        if ((m === undefined || m === null || String(m) === "") && SubDeviceListModel.count > 0)
            m = SubDeviceListModel.getDeviceModel(0)
        return m === undefined || m === null ? "" : String(m)
    }
    readonly property bool cascade: U.usesCascadeList(deviceModel)
    readonly property alias unitRows: mirror
    // Counts the row items made and dropped: a device information answer
    // rebuilds the cascade (a model reset), which replaces every row item
    // while the count stays, so the cards look their units up again.
    property int rowsGeneration: 0
    function unitAt(i) {
        return rowsGeneration >= 0 ? mirror.itemAt(i) : null
    }
    // Each row's key (the list model's unit_key): a card holds its unit by
    // it, so that the user's choices stay with the unit while units join,
    // leave or swap rows; a key that can no longer be followed with
    // certainty finds no row, and the card holding it lets its choice go.
    function rowKeys() {
        var keys = []
        for (var i = 0; rowsGeneration >= 0 && i < mirror.count; ++i) {
            var u = mirror.itemAt(i)
            keys.push(u ? u.unit_key : "")
        }
        return keys
    }
    // The row item of the unit with that key, or null while it is not listed.
    function unitByKey(key) {
        var keys = rowKeys()
        var i = key === "" ? -1 : keys.indexOf(key)
        return i >= 0 && keys.lastIndexOf(key) === i ? mirror.itemAt(i) : null
    }
    // The keys of the units a destination addresses now (row r is 0x02 << r).
    function keysOfDst(dst) {
        var keys = rowKeys()
        var out = []
        for (var r = 0; r < keys.length && r < 15; ++r)
            if ((Number(dst) & (0x02 << r)) !== 0 && keys[r] !== "")
                out.push(keys[r])
        return out
    }
    // A target as the units' keys: a list of keys as it is, a destination
    // taken against the rows as they are now.
    function targetKeys(target) {
        return Array.isArray(target) ? target.slice() : keysOfDst(target)
    }
    // The names of the units of those keys that are no longer listed.
    function missingUnits(keys, names) {
        var out = []
        for (var i = 0; i < keys.length; ++i)
            if (!unitByKey(keys[i]))
                out.push(names && names[i] ? names[i] : keys[i])
        return out
    }
    // What a key says of its unit, for a message: its model and serial.
    function unitName(key) {
        var u = unitByKey(key)
        if (u)
            return (u.product_name || u.device_model) + (u.serial_number !== "" ? " (SN:" + u.serial_number + ")" : "")
        return ""
    }
    readonly property var list: listLoader.item
    readonly property alias messageDialog: messageDialog

    // A local file chosen for the units of those keys (the card holding
    // them keeps it).
    signal localFileChosen(var keys, string path)
    // A row's model changed (a unit reported what it is).
    signal rowModelsChanged()

    // Why the device's last upgrade failed; the cards keep showing it (also
    // after the device comes back) until the user starts again.
    property string failureReason: ""
    // Whether that failure came before anything reached the device.
    property bool failureNotStarted: false
    // The device's last upgrade was cut (an unplug, or the program quit):
    // said here until its next upgrade starts. The card of its units shows
    // what was cut (cut: the facade's record, null when none), and the
    // upgrade that runs (running: {source, dst}, null when none).
    property string interruptedText: ""
    property var cut: null
    property var running: null
    // The units the running upgrade flashes, by key: pinned when it is
    // first seen (the units this page started it for, else the ones its
    // destination addressed then), so that a unit joining or moving into
    // its rows is never taken for them.
    property var runningKeys: []
    property string runningSeen: ""
    // The slug of the unit a destination's lowest bit addresses (row r is
    // 0x02 << r), the first unit's otherwise.
    function slugOf(dst) {
        var row = 0
        for (var r = 0; r < 15; ++r)
            if ((Number(dst) & (0x02 << r)) !== 0) { row = r; break }
        var u = unitAt(row) || unitAt(0)
        return u ? u.slug : ""
    }
    // Whether the catalogue offers the cut package (null: not known yet).
    function cutOffered(c) {
        var slug = slugOf(c.dst)
        if (slug === "" || FirmwareCatalogue.slugs().indexOf(slug) < 0)
            return null
        return U.itemIdForFile(catalogue(slug), c.source, c.md5) !== null
    }
    function readInterruption() {
        var c = cut
        if (!c || c.progress === undefined) {
            interruptedText = ""
            return
        }
        var what = c.cause === "disconnected"
            ? qsTr("The last upgrade of this device was interrupted at %1 % when the device was disconnected.").arg(c.progress)
            : qsTr("The last upgrade of this device was interrupted at %1 % when the program was quit.").arg(c.progress)
        var advice = U.cutAdvice(c, cutOffered(c))
        var todo = advice === "update" ? qsTr("Start it again with \"Update\".")
                 : advice === "file" ? qsTr("Its file %1 can no longer be read: choose another file to upgrade it.").arg(c.source)
                 : advice === "version" ? (c.version ? qsTr("Version %1 is no longer offered: choose another version to upgrade it.").arg(c.version)
                                                     : qsTr("Its version is no longer offered: choose another version to upgrade it."))
                 : ""
        interruptedText = todo === "" ? what : what + " " + todo
    }
    function readFailureReason() {
        var sn = device && typeof device.getSerialNumber === "function" ? device.getSerialNumber() : ""
        var r = sn && typeof VyrnosApp.upgradeFailureReason === "function" ? VyrnosApp.upgradeFailureReason(sn) : ""
        failureReason = r === undefined || r === null ? "" : String(r)
        failureNotStarted = sn !== "" && typeof VyrnosApp.upgradeNotStarted === "function"
                            && VyrnosApp.upgradeNotStarted(sn) === true
        var c = sn && typeof VyrnosApp.interruptedUpgrade === "function" ? VyrnosApp.interruptedUpgrade(sn) : null
        cut = c && c.progress !== undefined ? c : null
        var run = sn && typeof VyrnosApp.runningUpgrade === "function" ? VyrnosApp.runningUpgrade(sn) : null
        running = run && run.source !== undefined ? run : null
        var seen = running ? String(running.source) + "\n" + String(running.dst) : ""
        if (seen !== runningSeen) {
            runningSeen = seen
            runningKeys = !running ? [] : (startedKeys.length > 0 && startedSource === String(running.source)
                                            ? startedKeys.slice() : keysOfDst(running.dst))
        }
        readInterruption()
    }
    function refresh() {
        readFailureReason()
        if (typeof VyrnosApp.getDeviceFirmwareStrApi === "function")
            VyrnosApp.getDeviceFirmwareStrApi()
    }
    function catalogue(slug) {
        return FirmwareCatalogue.items(slug)
    }
    function showMessage(text, failure) {
        message = text
        messageIsFailure = failure === true
        if (text !== "")
            messageDialog.open()
    }
    function languageKey() {
        var lang = 0
        if (Global.languageCode === 0 && typeof VyrnosApp.localeLanguage === "function")
            lang = VyrnosApp.localeLanguage()
        return U.languageKey(Global.languageCode, lang)
    }

    // Units (by key) of the upgrade the page's cards started last, and what
    // it flashes: before the first report they show "0 %", the device's
    // other units show no figure (every unit of a cascade reads as
    // updating while one is flashed).
    property var startedKeys: []
    property string startedSource: ""
    function noteStarted(keys, source) {
        startedKeys = Array.isArray(keys) ? keys.slice() : []
        startedSource = source === undefined || source === null ? "" : String(source)
        readFailureReason()
    }
    readonly property int deviceState: {
        var u = unitAt(0)
        return u ? u.device_state : Device.Online
    }
    onDeviceStateChanged: if (deviceState !== Device.Updating && deviceState !== Device.Downloading) startedKeys = []

    // Serial number whose local file is being checked: a refusal that
    // comes from the check is shown as the start's own.
    property string checkingSn: ""
    // Calls the device; a refusal is shown as one. Returns whether it started.
    function call(name, path, target, md5) {
        if (!device || offlineNotice.offline) {
            showMessage(qsTr("The device is not connected."), true)
            return false
        }
        var r = md5 === undefined ? device[name](path, target) : device[name](path, target, md5)
        if (r !== undefined && r !== 0) {
            readFailureReason()
            showMessage(failureReason !== "" ? qsTr("The upgrade could not be started: %1").arg(failureReason)
                                             : qsTr("The upgrade could not be started (error %1).").arg(r), true)
            return false
        }
        message = ""
        return true
    }
    // Starts catalogue item itemId of slug: call "startUpgrade" with a
    // destination or "startUpgradeUltra" with a sub-index mask. Returns the
    // package address started, or "" with the reason shown.
    function upgradeWith(name, slug, itemId, target) {
        if (name === "startUpgrade" && (typeof target !== "number" || U.checkedDestination(target) < 0)) {
            showMessage(qsTr("Unable to update the file!"), true)
            return ""
        }
        var f = U.firstFile(U.itemById(catalogue(slug), itemId))
        if (!f) {
            showMessage(qsTr("Please select a file"), true)
            return ""
        }
        return call(name, f.url, target, f.md5) ? f.url : ""
    }
    function upgrade(slug, itemId, dst) {
        return upgradeWith("startUpgrade", slug, itemId, dst)
    }
    // Starts a kept local file; no MD5 goes with it.
    function upgradeLocal(name, path, target) {
        if (path === undefined || path === null || String(path) === "") {
            showMessage(qsTr("Please select a file"), true)
            return false
        }
        if (name === "startUpgrade" && (typeof target !== "number" || U.checkedDestination(target) < 0)) {
            showMessage(qsTr("Unable to update the file!"), true)
            return false
        }
        if (!call(name, String(path), target))
            return false
        checkingSn = device && typeof device.getSerialNumber === "function" ? String(device.getSerialNumber()) : ""
        return true
    }

    // Local file: the dialog's address becomes a path through the facade
    // (percent-decoding included); its name must carry one of the keywords.
    // The dialog is opened for units, held by their keys: units that move
    // while it is open keep what was chosen for them, and a unit that left
    // is handed nothing.
    property var pendingKeys: []
    property var pendingNames: []
    property string pendingKeywords: ""
    function askLocalFile(target, keywords) {
        pendingKeys = targetKeys(target)
        pendingNames = pendingKeys.map(unitName)
        pendingKeywords = keywords === undefined || keywords === null ? "" : String(keywords)
        fileDialog.open()
    }
    // Another file for the cut upgrade of destination dst (its own is
    // gone): the card of those units takes the local-file row and the
    // page's file dialog opens for it. False when no card has dst.
    function pickFileFor(dst) {
        var rep = list ? list.cards : null
        for (var i = 0; rep && i < rep.count; ++i) {
            var it = rep.itemAt(i)
            var card = it && it.item !== undefined ? it.item : it
            var unit = card ? (card.unit !== undefined ? card.unit : card.lead) : null
            if (!unit || typeof card.addresses !== "function" || !card.addresses(dst))
                continue
            card.versions.choose(-1)
            askLocalFile(card.localKeys, unit.update_file_block)
            return true
        }
        return false
    }
    function acceptLocalFile(fileUrl, target, keywords, names) {
        var keys = targetKeys(target)
        var gone = missingUnits(keys, names)
        if (keys.length === 0 || gone.length > 0) {
            showMessage(gone.length > 0 ? qsTr("The file was not kept: %1 is no longer in the chain.").arg(gone.join(", "))
                                        : qsTr("The file was not kept: the unit it was chosen for is no longer in the chain."), true)
            return ""
        }
        var path = VyrnosApp.urlToLocalPath(fileUrl)
        if (path === undefined || path === null || String(path) === "") {
            showMessage(qsTr("Unable to update the file!"), true)
            return ""
        }
        if (!U.fileAllowed(path, keywords)) {
            // Another model's file: said, with what this model's files are named.
            var names2 = String(keywords === undefined || keywords === null ? "" : keywords).split("|")
                .filter(function (k) { return k !== "" }).join(", ")
            var why = qsTr("The file name does not name this model (%1).").arg(names2)
            console.warn("Local firmware file " + path + " refused: " + why)
            showMessage(qsTr("Unable to update the file!") + " " + why, true)
            return ""
        }
        localFileChosen(keys, String(path))
        return String(path)
    }

    onRowsGenerationChanged: if (cut) readInterruption()
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    Connections {
        target: FirmwareCatalogue
        function onSlugUpdated(slug) { if (updatePage.cut) updatePage.readInterruption() }
    }
    Connections {
        target: VyrnosApp
        ignoreUnknownSignals: true
        function onUpdatingDevicesChanged() { updatePage.readFailureReason() }
        function onUpgradeSettled(sn, text) { updatePage.readFailureReason() }
        function onUpgradeOutcomeChanged(sn) {
            updatePage.readFailureReason()
            if (sn === "" || sn !== updatePage.checkingSn)
                return
            updatePage.checkingSn = ""
            if (updatePage.failureNotStarted && updatePage.failureReason !== "")
                updatePage.showMessage(qsTr("The upgrade could not be started: %1").arg(updatePage.failureReason), true)
        }
    }

    Connections {
        target: updatePage.device
        ignoreUnknownSignals: true
        function onSigOTAResultUpdateCallback(devType, result) {
            if (devType !== 3)
                return
            if (result === 0)
                updatePage.showMessage(qsTr("Upgrade successful, please reconnect the device to complete the upgrade."), false)
            else
                updatePage.showMessage(qsTr("Upgrade failed (error %1).").arg(result), true)
        }
    }

    // One invisible item per row of the cascade list model: the cards read
    // their units from here.
    Repeater {
        id: mirror
        model: SubDeviceListModel
        onItemAdded: ++updatePage.rowsGeneration
        onItemRemoved: ++updatePage.rowsGeneration
        delegate: Item {
            visible: false
            readonly property int row: index
            readonly property string unit_key: model.unit_key === undefined ? "" : String(model.unit_key)
            readonly property string device_model: U.modelText(model.device_model)
            readonly property string product_name: model.product_name === undefined ? "" : String(model.product_name)
            readonly property string serial_number: model.serial_number === undefined ? "" : String(model.serial_number)
            readonly property string current_version: model.current_version === undefined ? "" : String(model.current_version)
            readonly property string image_path: model.image_path === undefined ? "" : String(model.image_path)
            readonly property string device_type: model.device_type === undefined ? "" : String(model.device_type)
            readonly property string slug: U.modelText(model.slug)
            readonly property string update_file_block: model.update_file_block === undefined ? "" : String(model.update_file_block)
            readonly property var sn_hidding_keys: model.sn_hidding_keys
            readonly property int device_state: model.device_state === undefined ? Device.Online : Number(model.device_state)
            readonly property int update_state: model.update_state === undefined ? 0 : Number(model.update_state)
            readonly property int update_progress: model.update_progress === undefined ? 0 : Number(model.update_progress)
            readonly property int index_id: model.index_id === undefined ? 0 : Number(model.index_id)
            onDevice_modelChanged: updatePage.rowModelsChanged()
        }
    }

    // An offline device: said so, with what the history holds; its cards cannot start anything.
    OfflineNotice { id: offlineNotice; objectName: "offlineNotice"; device: updatePage.device; anchors { left: parent.left; right: parent.right; top: parent.top } }
    Rectangle {
        id: interruptedBand
        objectName: "interruptedBand"
        anchors { left: parent.left; right: parent.right; top: offlineNotice.bottom; margins: visible ? 16 : 0 }
        visible: updatePage.interruptedText !== "" && !offlineNotice.offline
        height: visible ? interruptedLine.implicitHeight + 20 : 0
        radius: Style.cardRadius
        color: Style.white
        border.color: Style.warning
        PlainText {
            id: interruptedLine
            objectName: "interruptedLine"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            text: updatePage.interruptedText
            color: Style.warning
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
    Loader {
        id: listLoader
        anchors { left: parent.left; right: parent.right; top: interruptedBand.bottom; bottom: parent.bottom }
        enabled: !offlineNotice.offline
        sourceComponent: updatePage.cascade ? cascadeList : deviceList
    }
    Component { id: deviceList; DeviceUpdateList { page: updatePage } }
    Component { id: cascadeList; CascadeUpdateList { page: updatePage } }

    FileDialog {
        kind: "firmware"
        id: fileDialog
        title: qsTr("Select Local Upgrade File")
        nameFilters: [qsTr("files(*.bin *.zip *.fot)"), qsTr("All files (*)")]
        onAccepted: updatePage.acceptLocalFile(file, updatePage.pendingKeys, updatePage.pendingKeywords, updatePage.pendingNames)
    }
    // In the style of the upgrade notice: a rounded white frame, the title,
    // the text and the round "OK" button. The one place a message is shown:
    // closed, it is gone.
    Popup {
        id: messageDialog
        objectName: "messageDialog"
        onClosed: updatePage.message = ""
        anchors.centerIn: parent
        modal: true
        padding: 24
        width: Math.min(updatePage.width - 40, 460)
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { radius: 12; color: Style.white }
        contentItem: Column {
            spacing: 16
            PlainText {
                objectName: "messageTitle"
                width: messageDialog.availableWidth
                text: qsTr("Firmware upgrade")
                elide: Text.ElideRight
                font.bold: true
                font.pixelSize: 20
                color: Style.text
            }
            PlainText {
                objectName: "messageDialogText"
                width: messageDialog.availableWidth
                text: updatePage.message
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: updatePage.messageIsFailure ? Style.warning : Style.text
            }
            RouButton {
                objectName: "messageDialogOk"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 150
                height: 40
                clickable: true
                text: qsTr("OK")
                onClicked: messageDialog.close()
            }
        }
    }
}
