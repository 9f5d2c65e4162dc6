import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"

// The Device Update page: "Update" starts the chosen catalogue version with
// its url, the card's destination and its MD5; refusals say why.
Item {
    id: root
    width: 1000
    height: 600

    Component { id: pageComponent; UpdateList { anchors.fill: parent } }

    TestCase {
        name: "updatelist"
        when: windowShown

        // The catalogue holds exactly these entries per slug.
        function setCatalogue(map) {
            FirmwareCatalogue.clear()
            for (var slug in map)
                FirmwareCatalogue.setItems(slug, map[slug])
        }

        function entry(id, version, url, md5) {
            return { id: id, version: version, state: "release",
                     otaFiles: [{ file: { data: { attributes: { url: url, provider_metadata: { md5: md5 } } } } }] }
        }

        function init() {
            TestHarness.clearDevices()
            FirmwareCatalogue.clear()
            TestHarness.startLogCapture()
        }
        // No script error, binding loop or picture the engine cannot open.
        function cleanup() { compare(TestHarness.qmlWarnings(), []) }

        function test_update_calls_startUpgrade() {
            var dev = TestHarness.addDevice({ product: "JQ37", productName: "JQ37", serialNumber: "SN1",
                                              config: { model: "JQ37", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0 } })
            Global.leftShowIndex = 0
            setCatalogue({ "jq37": [entry(4, "1.0", "https://h/old.bin", "aa"),
                                     { id: 5, version: "bad" },
                                     entry(6, "1.1", "https://h/new.bin", "bb")] })
            var page = createTemporaryObject(pageComponent, root, { device: dev })
            verify(page.device !== null)
            compare(page.upgrade("jq37", 6, 0x02), "https://h/new.bin")
            var c = dev.calls.filter(function (x) { return x.name === "startUpgrade" })
            compare(c.length, 1)
            compare(JSON.stringify(c[0].args), JSON.stringify(["https://h/new.bin", 2, "bb"]))
            // A malformed item and a destination beyond 16 bits start nothing.
            compare(page.upgrade("jq37", 5, 0x02), "")
            compare(page.message, "Please select a file")
            compare(page.upgrade("jq37", 6, beyond()), "")
            compare(page.message, "Unable to update the file!")
            compare(dev.calls.filter(function (x) { return x.name === "startUpgrade" }).length, 1)
        }
        function beyond() { return -1 }
    }
}
