import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import VyrnosApp 1.0
import "../item"
import "../js/update.js" as U

// The versions a unit can be upgraded to: "Select Local Upgrade File"
// (value -1), then each usable catalogue item of the slug. Refilled when
// the catalogue of its slug is announced; picks the first catalogue item.
BaseComboBox {
    id: box
    property string slug: ""
    property var rows: U.versionRows([])

    function items() {
        var c = Global.firmwareStrApiInfos
        return c && Array.isArray(c[slug]) ? c[slug] : []
    }
    function refill() {
        rows = U.versionRows(items())
        var entries = rows.map(function (r) { return { text: r.badge ? r.text + "  " + r.badge : r.text, value: r.value } })
        entries[0].text = qsTr("Select Local Upgrade File")
        model = entries
        currentIndex = rows.length > 1 ? 1 : 0
    }
    // The catalogue item chosen, or null (local file, or none).
    function chosenItem() {
        return currentIndex > 0 ? U.itemById(items(), currentValue) : null
    }

    font.pixelSize: 13
    onSlugChanged: refill()
    Component.onCompleted: refill()

    Connections {
        target: VyrnosApp_
        ignoreUnknownSignals: true
        function onSigGetFirmwareStrApi(slug, data) {
            if (slug === box.slug)
                box.refill()
        }
    }
}
