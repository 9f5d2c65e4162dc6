import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U

// One card per unit: the selected device first, then its cascaded units.
// Serial numbers are masked by the rows' hiding keys. Each card is its
// unit's (by serial number): a unit joining, leaving or moving keeps the
// other cards, with what the user chose on them.
Flickable {
    id: list
    property var page
    readonly property alias cards: cardRepeater
    readonly property alias cardList: cardModel
    contentHeight: column.height + 48
    clip: true
    ScrollBar.vertical: ScrollBar {}

    // The rows' keys in order; a change brings the cards in line once the
    // rows have settled (a list reset drops and makes every row).
    readonly property string layout: page ? JSON.stringify(page.rowKeys()) : "[]"
    onLayoutChanged: Qt.callLater(rebuild)
    function rebuild() {
        U.syncCards(cardModel, JSON.parse(layout).map(function (k) { return { key: k } }))
    }
    Component.onCompleted: rebuild()
    ListModel { id: cardModel }

    Column {
        id: column
        x: 8
        y: 8
        width: list.width - 16
        spacing: 8
        Repeater {
            id: cardRepeater
            model: cardModel
            delegate: DeviceUpdateListItem {
                objectName: "updateCard" + index
                width: column.width
                page: list.page
                unitKey: model.key
                maskSerial: true
            }
        }
    }
}
