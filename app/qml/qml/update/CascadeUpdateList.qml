import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U

// Cards of a cascade: one per unit for single-unit models, one per model
// for the models whose units are upgraded together. Serial numbers are
// shown in full.
Flickable {
    id: list
    property var page
    property var cardList: []
    readonly property alias cards: cardRepeater
    contentHeight: column.height + 48
    clip: true
    ScrollBar.vertical: ScrollBar {}

    function models() {
        var out = []
        var rows = page ? page.unitRows : null
        for (var i = 0; rows && i < rows.count; ++i) {
            var u = rows.itemAt(i)
            out.push(u ? u.device_model : "")
        }
        return out
    }
    function rebuild() {
        var m = models()
        var next = U.cascadeCards(m)
        if (JSON.stringify(next) !== JSON.stringify(cardList))
            cardList = next
        noticeOnce(m)
    }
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
            model: list.cardList
            delegate: Loader {
                id: cardLoader
                objectName: "cascadeCard" + index
                width: column.width
                readonly property var card: modelData
                sourceComponent: modelData.kind === "single" || modelData.kind === "unknown" ? singleCard : groupCard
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
