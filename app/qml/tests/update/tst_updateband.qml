import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"

// The Device Update page's messages: each said once, in the message
// dialog, and gone with it; nothing covers the cards.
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

        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            FirmwareCatalogue.clear()
            TestHarness.startLogCapture()
        }
        function cleanup() {
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
            // No script error, binding loop or picture the engine cannot open.
            compare(TestHarness.qmlWarnings(), [])
        }

        // Every item drawn in the window (pop-ups included) whose text holds `text`.
        function shownTexts(text) {
            var top = root
            while (top.parent)
                top = top.parent
            var out = []
            var walk = function (item) {
                if (!item || !item.visible || item.opacity === 0)
                    return
                if (item.text !== undefined && String(item.text).indexOf(text) >= 0 && item.width > 0 && item.height > 0)
                    out.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(top)
            return out
        }
        function open(dev) {
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(pageComponent, root, { device: dev })
            verify(page)
            TestHarness.flush()
            wait(50)
            return page
        }
        function firstCard(page) {
            var it = page.list.cards.itemAt(0)
            return it.item !== undefined ? it.item : it
        }

        // "Update" with no local file chosen (one card per unit, a group
        // card), and a start the device refuses: said once, in the dialog;
        // its "OK" closes it and nothing of it stays on the page.
        function test_message_said_once_data() {
            return [
                { tag: "no file, unit card", model: "QG97", units: 1, refuse: false, text: "Please select a file" },
                { tag: "no file, group card", model: "JQ67", units: 3, refuse: false, text: "Please select a file" },
                { tag: "refused start", model: "QG97", units: 1, refuse: true, text: "could not be started" },
            ]
        }
        function test_message_said_once(d) {
            var slug = d.model.toLowerCase()
            var dev = TestHarness.addDevice({ productName: d.model, serialNumber: "SN0", config: { model: d.model, slug: slug } })
            for (var u = 1; u < d.units; ++u)
                dev.addUnit({ productName: d.model, serialNumber: "SN" + u, config: { model: d.model, slug: slug } })
            if (d.refuse) {
                FirmwareCatalogue.setItems(slug, [{ id: 4, version: "1.0", state: "release",
                    otaFiles: [{ file: { data: { attributes: { url: "https://h/x.bin", provider_metadata: { md5: "aa" } } } } }] }])
                dev.scriptResult("startUpgrade", -3)
            }
            var page = open(dev)
            var card = firstCard(page)
            compare(card.versions.currentIndex, d.refuse ? 1 : 0)
            compare(shownTexts(d.text).length, 0)
            mouseClick(findChild(card, "updateButton"))
            tryCompare(page.messageDialog, "opened", true)
            var shown = shownTexts(d.text)
            compare(shown.length, 1, "said once")
            compare(shown[0].objectName, "messageDialogText")
            // Nothing below the cards takes their room.
            var list = page.list
            compare(list.mapToItem(page, 0, list.height).y, page.height)
            mouseClick(findChild(page.messageDialog.contentItem, "messageDialogOk"))
            tryCompare(page.messageDialog, "visible", false)
            compare(shownTexts(d.text).length, 0, "gone with the dialog")
            compare(page.message, "")
            compare(dev.calls.filter(function (c) { return c.name === "startUpgrade" }).length, d.refuse ? 1 : 0)
        }
    }
}
