import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// One card per unit: the selected device first, then its cascaded units.
// Serial numbers are masked by the rows' hiding keys.
Flickable {
    id: list
    property var page
    readonly property alias cards: cardRepeater
    contentHeight: column.height + 48
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 8
        y: 8
        width: list.width - 16
        spacing: 8
        Repeater {
            id: cardRepeater
            model: list.page ? list.page.unitRows.count : 0
            delegate: DeviceUpdateListItem {
                objectName: "updateCard" + index
                width: column.width
                page: list.page
                unit: list.page.unitAt(index)
                row: index
                maskSerial: true
            }
        }
    }
}
