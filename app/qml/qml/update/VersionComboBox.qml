import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"

// The versions a unit can be upgraded to: "Select Local Upgrade File"
// (value -1), then each usable catalogue item of the slug but the version
// the units already run. Refilled when the catalogue of its slug is
// announced or the units' versions change; picks the first newer item
// (or the package of the cut upgrade on record) until the user chooses a
// row (or a local file), which every refill keeps while the row is there.
// A chosen version the catalogue withdraws is said to be gone and no other
// is put in its place: the box shows no row until the user chooses again.
// "Update" starts what the box shows. While the card's upgrade runs it
// shows what runs.
BaseComboBox {
    id: box
    property string slug: ""
    // current_version of every unit the card upgrades.
    property var runningVersions: []
    readonly property string runningKey: Array.isArray(runningVersions) ? runningVersions.join("\n") : ""
    property var rows: U.versionRows([])
    // While the card's upgrade runs the choice shown is what is being
    // flashed: catalogue news and version changes wait until it ends.
    property bool held: false
    property bool refillDue: false
    property bool filled: false
    onHeldChanged: if (!held && refillDue) refill(); else if (filled) currentIndex = pick()
    // The value of the row the user chose (-1 the local file), or
    // undefined while the box shows what it put forward itself.
    property var chosenValue: undefined
    property string chosenVersion: ""
    // The version the user chose that the catalogue no longer offers ("":
    // none).
    property string goneVersion: ""
    function goneText() {
        return goneVersion !== "" ? qsTr("Version %1 is no longer offered: choose another version.").arg(goneVersion)
                                  : qsTr("Please choose a version.")
    }
    displayText: currentIndex < 0 && goneVersion !== "" ? qsTr("%1 (no longer offered)").arg(goneVersion) : currentText
    // A package ({source, md5}; a source that is no address is a local
    // file) put forward before the first newer version: the cut upgrade
    // on record. null: none.
    property var preferredFile: null
    // What the card's upgrade flashes now: shown while held.
    property var runningFile: null
    onPreferredFileChanged: if (filled) currentIndex = pick()
    onRunningFileChanged: if (filled) currentIndex = pick()

    // The user's choice, also when made for them (a local file picked).
    function choose(value) {
        var i = rowOfValue(value)
        chosenValue = i >= 0 ? value : undefined
        chosenVersion = i >= 0 ? rows[i].version : ""
        goneVersion = ""
        currentIndex = i >= 0 ? i : pick()
    }

    function items() {
        return FirmwareCatalogue.items(slug)
    }
    // The row holding a value, read from the rows themselves: the box's own
    // count lags behind a model set in the same turn.
    function rowOfValue(v) {
        for (var i = 0; i < rows.length; ++i)
            if (rows[i].value === v)
                return i
        return -1
    }
    // The row of a package, -1 when the box has none.
    function rowOfFile(f) {
        if (!f || f.source === undefined || f.source === null || String(f.source) === "")
            return -1
        if (!/^https?:/.test(String(f.source)))
            return rowOfValue(-1)
        var id = U.itemIdForFile(items(), f.source, f.md5)
        return id === null ? -1 : rowOfValue(id)
    }
    // The row to show: what runs while held, the user's choice, the
    // package put forward, else the first newer version.
    function pick() {
        var r = held ? rowOfFile(runningFile) : -1
        if (r >= 0)
            return r
        if (goneVersion !== "")
            return -1
        var kept = chosenValue === undefined ? -1 : rowOfValue(chosenValue)
        if (kept >= 0)
            return kept
        // A version the units now run is no longer listed, and not gone.
        if (chosenValue !== undefined && chosenValue !== -1 && U.itemById(items(), chosenValue) === null) {
            goneVersion = chosenVersion !== "" ? chosenVersion : String(chosenValue)
            chosenValue = undefined
            return -1
        }
        chosenValue = undefined
        r = rowOfFile(preferredFile)
        return r >= 0 ? r : U.preferredRow(rows, Array.isArray(runningVersions) ? runningVersions : [])
    }
    function refill() {
        // Made while the upgrade runs (the page opened then), it is filled
        // once all the same: an empty box would show nothing of what runs.
        if (held && filled) {
            refillDue = true
            return
        }
        refillDue = false
        var running = Array.isArray(runningVersions) ? runningVersions : []
        rows = U.versionRows(items(), running)
        var entries = rows.map(function (r) { return { text: r.badge ? r.text + "  " + r.badge : r.text, value: r.value } })
        entries[0].text = qsTr("Select Local Upgrade File")
        model = entries
        filled = true
        currentIndex = pick()
    }
    // The catalogue item chosen, or null (local file, or none).
    function chosenItem() {
        return currentIndex > 0 ? U.itemById(items(), currentValue) : null
    }

    font.pixelSize: 13
    onSlugChanged: refill()
    onRunningKeyChanged: refill()
    Component.onCompleted: refill()

    Connections {
        target: box
        function onActivated(index) {
            box.chosenValue = box.valueAt(index)
            box.chosenVersion = index >= 0 && index < box.rows.length ? box.rows[index].version : ""
            box.goneVersion = ""
        }
    }
    Connections {
        target: FirmwareCatalogue
        function onSlugUpdated(slug) {
            if (slug === box.slug)
                box.refill()
        }
    }
}
