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
        for (var i = 0; rows && i < rows.count; ++i) {
            var u = rows.itemAt(i)
            out.push(u ? u[name] : "")
        }
        return out
    }
    function models() { return rowValues("device_model") }
    // The cards brought in line with the rows: a card whose key is still
    // there is moved and updated in place, the others made or dropped.
    function rebuild() {
        var m = models()
        var next = U.cascadeCards(m)
        var keys = U.cardKeys(next, rowValues("serial_number"))
        for (var i = 0; i < next.length; ++i) {
            var entry = { key: keys[i], row: next[i].row, cardModel: next[i].model, kind: next[i].kind,
                          units: JSON.stringify(next[i].units) }
            var at = -1
            for (var j = i; j < cardModel.count && at < 0; ++j)
                if (cardModel.get(j).key === keys[i])
                    at = j
            if (at < 0) {
                cardModel.insert(i, entry)
                continue
            }
            if (at !== i)
                cardModel.move(at, i, 1)
            if (cardModel.get(i).row !== entry.row)
                cardModel.setProperty(i, "row", entry.row)
            if (cardModel.get(i).units !== entry.units)
                cardModel.setProperty(i, "units", entry.units)
        }
        if (cardModel.count > next.length)
            cardModel.remove(next.length, cardModel.count - next.length)
        noticeOnce(m)
    }
    ListModel { id: cardModel }
    // The one-time notice about new JTK477 firmware and older JGY47 units.
    function noticeOnce(m) {
        var cfg = VyrnosApp.configmanager
        if (!cfg || !U.jtk477NoticeDue(m, cfg.getConfig("jgy47_upgrade_notify")))
            return
        cfg.setConfig("jgy47_upgrade_notify", "1")
        page.showMessage(qsTr("Due to the change in the underlying interaction logic of the new firmware for JTK477, JGY47 will not be able to function. If you own an JGY47, please contact the supplier to upgrade the JGY47 firmware."), false)
    }

    Component.onCompleted: rebuild()
    Connections {
        target: list.page ? list.page.unitRows : null
        function onCountChanged() { Qt.callLater(list.rebuild) }
    }
    Connections {
        target: list.page
        function onRowModelsChanged() { Qt.callLater(list.rebuild) }
    }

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
                readonly property var card: ({ row: model.row, model: model.cardModel, kind: model.kind,
                                               units: JSON.parse(model.units) })
                sourceComponent: model.kind === "single" || model.kind === "unknown" ? singleCard : groupCard
                Component {
                    id: singleCard
                    DeviceUpdateListItem {
                        width: column.width
                        page: list.page
                        row: cardLoader.card.row
                        unit: list.page.unitAt(cardLoader.card.row)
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
                        units: cardLoader.card.units.map(function (r) { return list.page.unitAt(r) })
                    }
                }
            }
        }
    }
}
