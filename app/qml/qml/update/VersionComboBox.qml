import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"

// The versions a unit can be upgraded to: "Select Local Upgrade File"
// (value -1), then each usable catalogue item of the slug but the version
// the units already run. Refilled when the catalogue of its slug is
// announced or the units' versions change; picks the first newer item
// until the user chooses a row (or a local file), which every refill keeps
// while the row is there: "Update" starts what the box shows.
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
    onHeldChanged: if (!held && refillDue) refill()
    // The value of the row the user chose (-1 the local file), or
    // undefined while the box shows what it put forward itself.
    property var chosenValue: undefined

    // The user's choice, also when made for them (a local file picked).
    function choose(value) {
        chosenValue = value
        var i = indexOfValue(value)
        currentIndex = i >= 0 ? i : U.preferredRow(rows, Array.isArray(runningVersions) ? runningVersions : [])
        if (i < 0)
            chosenValue = undefined
    }

    function items() {
        return FirmwareCatalogue.items(slug)
    }
    function refill() {
        if (held) {
            refillDue = true
            return
        }
        refillDue = false
        var running = Array.isArray(runningVersions) ? runningVersions : []
        rows = U.versionRows(items(), running)
        var entries = rows.map(function (r) { return { text: r.badge ? r.text + "  " + r.badge : r.text, value: r.value } })
        entries[0].text = qsTr("Select Local Upgrade File")
        model = entries
        var kept = chosenValue === undefined ? -1 : indexOfValue(chosenValue)
        if (kept < 0)
            chosenValue = undefined
        currentIndex = kept >= 0 ? kept : U.preferredRow(rows, running)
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
        function onActivated(index) { box.chosenValue = box.valueAt(index) }
    }
    Connections {
        target: FirmwareCatalogue
        function onSlugUpdated(slug) {
            if (slug === box.slug)
                box.refill()
        }
    }
}
