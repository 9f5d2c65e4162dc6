import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"

// The Device Update page's message band: below the cards (never over the
// last one) and closed by its close mark.
Item {
    id: root
    width: 1100
    height: 700

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }
    Component { id: pageComponent; UpdateList { anchors.fill: parent } }

    TestCase {
        name: "updateband"
        when: windowShown

        function init() { TestHarness.startLogCapture() }
        function cleanup() {
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
            // No script error, binding loop or picture the engine cannot open.
            compare(TestHarness.qmlWarnings(), [])
        }

        function test_band_closes_and_leaves_cards_uncovered() {
            TestHarness.clearDevices()
            var dev = TestHarness.addDevice({ productName: "QG97", serialNumber: "SN1", config: { model: "QG97", upgradeEnable: 1 } })
            Global.leftShowIndex = 0
            var page = createTemporaryObject(pageComponent, root, { device: dev })
            verify(page)
            page.message = "Upgrade failed (error 3)."
            var close = findChild(page, "messageClose")
            var band = close.parent
            tryCompare(band, "visible", true)
            var list = page.list
            var listBottom = list.mapToItem(page, 0, list.height).y
            verify(listBottom <= band.y + 0.5, [listBottom, band.y])
            mouseClick(close)
            compare(page.message, "")
            tryCompare(band, "visible", false)
        }
    }
}
