import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import VyrnosTest 1.0

// The JTK477 device page and the preset-link window: Set All on a mixed
// cascade, the parameter-file flow, late replies of another unit, presets.
Item {
    width: 1280
    height: 1000

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        name: "jtk477device"
        when: windowShown
        property var dev: null

        // Rows: 0 JTK477, 1 JGY47, 2 JQ97, 3 JT47P, 4 JQ97, 5 JQ97.
        function open() {
            loader.source = ""
            TestHarness.clearDevices()
            dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477" } })
            dev.addUnit({ productName: "JGY47", serialNumber: "G1", config: { model: "JGY47" } })
            dev.addUnit({ productName: "JQ97", serialNumber: "A2", config: { model: "JQ97" } })
            dev.addUnit({ productName: "JT47P", serialNumber: "P3", indexId: 4, config: { model: "JT47P" } })
            dev.addUnit({ productName: "JQ97", serialNumber: "A4", config: { model: "JQ97" } })
            dev.addUnit({ productName: "JQ97", serialNumber: "A5", config: { model: "JQ97" } })
            dev.script("getConfigJson", "sigGetConfigJson", ["{\"speaker_group_volume\":[15,14,13,12],\"stale\":1}", 2])
            Global.leftShowIndex = 0
            loader.source = "qrc:/qml/device_settings/JTK477.qml"
            verify(loader.status === Loader.Ready)
            TestHarness.flush()
            return loader.item
        }

        function cleanup() {
            loader.source = ""
            Global.leftShowIndex = -1
        }

        function test_group_slider_writes_only_its_key() {
            var page = open()
            var g1 = findChild(page, "group1")
            compare(g1.value, 12)                                 // group1 is element 3
            g1.value = 9
            g1.moved()
            compare(dev.lastArgs("setConfigJson"), ["{\"speaker_group_volume\":[15,14,13,9]}", 2])
        }

        function test_set_all_addresses_rows() {
            var page = open()
            page.tab = 2
            page.fbfValue = 1
            findChild(page, "setAllButton").clicked()
            compare(dev.lastArgs("setFbfParam")[1], (0x02 << 2) | (0x02 << 4) | (0x02 << 5))
            verify(/fbf\/fbf_params_1\.bin$/.test(dev.lastArgs("setFbfParam")[0]))
        }

        function test_fbf_flow_to_done_and_failure() {
            var page = open()
            page.tab = 2
            page.selectUnit(4)
            page.fbfValue = 2
            var fbf = findChild(page, "fbfStatus")
            var set = findChild(page, "setButton")
            set.clicked()
            compare(dev.lastArgs("setFbfParam")[1], 0x02 << 4)
            compare(set.enabled, false)
            // A second transfer cannot start over the running one.
            page.sendFbf(0x02 << 2)
            compare(dev.callCount("setFbfParam"), 1)
            dev.emitQueued("sigSetFbfParamState", [1, 0x02 << 4])
            TestHarness.flush()
            compare(fbf.text, "Transferring...")
            compare(set.enabled, false)
            // A report of another unit does not end it.
            dev.emitQueued("sigSetFbfParamState", [3, 0x02 << 2])
            TestHarness.flush()
            compare(set.enabled, false)
            dev.emitQueued("sigSetFbfParamState", [3, 0x02 << 4])
            TestHarness.flush()
            compare(fbf.text, "Done")
            compare(set.enabled, true)
            set.clicked()
            dev.emitQueued("sigSetFbfParamState", [4, 0x02 << 4])
            TestHarness.flush()
            compare(fbf.text, "Failed")
            compare(set.enabled, true)
        }

        function test_fbf_start_refused_shows_failure() {
            var page = open()
            page.tab = 2
            page.fbfValue = 3
            dev.scriptResult("setFbfParam", -1)
            findChild(page, "setButton").clicked()
            compare(findChild(page, "fbfStatus").text, "Parameter file missing")
            compare(findChild(page, "setButton").enabled, true)
        }

        function test_late_reply_of_other_unit_ignored() {
            var page = open()
            page.tab = 2
            page.selectUnit(2)
            page.selectUnit(4)
            // The answer for row 2 arrives after row 4 was chosen.
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":77}", 0x02 << 2])
            TestHarness.flush()
            compare(page.unitJson.denoise, undefined)
            dev.emitQueued("sigGetConfigJson", ["{\"denoise\":33}", 0x02 << 4])
            TestHarness.flush()
            compare(page.unitJson.denoise, 33)
            TestHarness.facade.clearCalls()
            findChild(page, "saveButton").clicked()
            var args = TestHarness.facade.lastArgs("setConfigJson")
            compare(args[2], 0x02 << 4)
            compare(JSON.parse(args[1]).denoise, 33)
        }

        function test_malformed_unit_import_sends_nothing() {
            var page = open()
            TestHarness.facade.clearCalls()
            compare(page.importText("[1,2]"), false)
            compare(page.importText("{oops"), false)
            compare(TestHarness.facade.callCount("setConfigJson"), 0)
            compare(page.importText("{\"denoise\":5}"), true)
            compare(TestHarness.facade.lastArgs("setConfigJson")[2], 0x3FC)
        }

        function test_jt47p_tile_writes_its_mask_and_takes_replies() {
            var page = open()
            page.tab = 3
            var tile = findChild(page, "tile_P3")
            verify(tile)
            var mute = findChild(tile, "muteBox")
            mute.toggle(); mute.toggled()
            var args = dev.lastArgs("setConfigJsonSubIndex")
            compare(args[0], "{\"ismute\":1}")
            compare(args[1].length, 128)
            compare(args[1].indexOf("1"), 127 - 4)
            compare(dev.lastArgs("getConfigJsonSubIndex"), [args[1]])
            dev.emitQueued("sigConfigJsonSubIndex", ["{\"subindex\":4,\"name\":\"Front\",\"FreqShift\":6}", 2])
            TestHarness.flush()
            compare(findChild(tile, "nameField").text, "Front")
            compare(findChild(tile, "FreqShift").value, 6)
            compare(Global.jt47pConfigs["HUB"][4].name, "Front")
        }

        function test_jt47p_positioning() {
            var page = open()
            page.tab = 3
            findChild(page, "positionButton").clicked()
            var tile = findChild(page, "tile_P3")
            compare(findChild(tile, "number").text, "NA")
            tile.tileClicked()
            compare(findChild(tile, "number").text, "1")
            findChild(page, "positionSave").clicked()
            compare(dev.lastArgs("setPositionNumberJson"),
                    ["{\"using_nums\":1,\"jt47p_array\":[{\"index\":0,\"isuse\":1,\"sn\":\"P3\"}]}", 2])
            compare(page.positioning, false)
        }
    }
}
