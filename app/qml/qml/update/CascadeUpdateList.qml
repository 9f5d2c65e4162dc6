import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U

// Cards of a cascade: one per unit for single-unit models, one per model
// for the models whose units are upgraded together. Serial numbers are
// shown in full. A unit joining or leaving changes the cards it concerns
// and keeps the others (with what the user chose on them).
Flickable {
    id: list
    property var page
    readonly property alias cardList: cardModel
    readonly property alias cards: cardRepeater
    contentHeight: column.height + 48
    clip: true
    ScrollBar.vertical: ScrollBar {}

    function rowValues(name) {
        var out = []
        var rows = page ? page.unitRows : null
        for (var i = 0; rows && page.rowsGeneration >= 0 && i < rows.count; ++i) {
            var u = rows.itemAt(i)
            out.push(u ? u[name] : "")
        }
        return out
    }
    function models() { return rowValues("device_model") }
    // The rows' models and keys; a change brings the cards in line once
    // the rows have settled (a list reset drops and makes every row).
    readonly property string layout: page ? JSON.stringify([models(), page.rowKeys()]) : "[[],[]]"
    onLayoutChanged: Qt.callLater(rebuild)
    // The cards brought in line with the rows: a card whose key is still
    // there is moved and updated in place, the others made or dropped.
    function rebuild() {
        var rows = JSON.parse(layout)
        var m = rows[0], unitKeys = rows[1]
        var next = U.cascadeCards(m)
        var keys = U.cardKeys(next, unitKeys)
        U.syncCards(cardModel, next.map(function (c, i) {
            return { key: keys[i], row: c.row, cardModel: c.model, kind: c.kind,
                     units: JSON.stringify(c.units.map(function (r) { return unitKeys[r] })) }
        }))
        noticeOnce(m)
    }
    ListModel { id: cardModel }
    // The one-time notice about new JTK477 firmware and older JGY47 units,
    // taken as shown only once it is shown: it waits until the list is
    // still in view after the change that built it (a JTK477 picked while
    // another device's update page is up builds this list, then leaves it
    // at once for the device's first view).
    property var noticeModels: []
    function noticeOnce(m) {
        noticeModels = m
        noticeTimer.restart()
    }
    function showNoticeIfDue() {
        var cfg = VyrnosApp.configmanager
        if (!list.visible || !cfg || !U.jtk477NoticeDue(noticeModels, cfg.getConfig("jgy47_upgrade_notify")))
            return
        page.showMessage(qsTr("Due to the change in the underlying interaction logic of the new firmware for JTK477, JGY47 will not be able to function. If you own an JGY47, please contact the supplier to upgrade the JGY47 firmware."), false)
        if (page.messageDialog.visible)
            cfg.setConfig("jgy47_upgrade_notify", "1")
    }
    Timer { id: noticeTimer; interval: 0; onTriggered: list.showNoticeIfDue() }
    onVisibleChanged: if (visible) noticeTimer.restart()

    Component.onCompleted: rebuild()

    Column {
        id: column
        x: 8
        y: 8
        width: list.width - 16
        spacing: 8
        Repeater {
            id: cardRepeater
            model: cardModel
            delegate: Loader {
                id: cardLoader
                objectName: "cascadeCard" + index
                width: column.width
                // The keys of the units the card lists (a single card's first).
                readonly property var card: ({ row: model.row, model: model.cardModel, kind: model.kind,
                                               units: JSON.parse(model.units) })
                sourceComponent: model.kind === "single" || model.kind === "unknown" ? singleCard : groupCard
                Component {
                    id: singleCard
                    DeviceUpdateListItem {
                        width: column.width
                        page: list.page
                        unitKey: cardLoader.card.units[0]
                        maskSerial: false
                    }
                }
                Component {
                    id: groupCard
                    CascadeUpdateItem {
                        width: column.width
                        page: list.page
                        cardRow: cardLoader.card.row
                        cardModel: cardLoader.card.model
                        selectable: cardLoader.card.kind === "checked"
                        unitKeys: cardLoader.card.units
                    }
                }
            }
        }
    }
}
