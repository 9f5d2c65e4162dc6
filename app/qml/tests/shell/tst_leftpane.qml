import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shell"

// The device list: selection, menus and their heights, masking (also on
// reused rows), offline rows, the room entry and the context menu.
Item {
    width: 300
    height: 600

    LeftPane { id: pane; anchors.fill: parent }

    TestCase {
        name: "leftpane"
        when: windowShown

        function device(props) {
            var p = { product: "Cam C3", productName: "Cam C3", serialNumber: "SN0001",
                      config: { model: "QG47", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0 } }
            for (var k in props)
                p[k] = props[k]
            return TestHarness.addDevice(p)
        }
        function row(i) {
            tryVerify(function () { return pane.list.itemAtIndex(i) !== null }, 2000, "row " + i)
            return pane.list.itemAtIndex(i)
        }

        function init() {
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
            Global.rightShowTitle = ""
            Global.showOfflineState = true
            Global.enableRoom = false
            pane.roomState = "COLLAPSED"
            VyrnosApp.init()
        }

        function test_model_bound_on_init_done() {
            compare(DeviceListModel.deviceManager, VyrnosApp.deviceManager)
            device({})
            compare(pane.rowCount(), 1)
        }

        // A remembered device, offline and without its table row yet, is
        // drawn as its own kind: from the type its row gave it and the
        // model it knows, never as a plain box.
        function test_remembered_device_symbol_data() {
            return [
                { tag: "PTZ camera", model: "ZQ943", type: "Camera", kind: "ptz" },
                { tag: "room hub listed as camera", model: "QW67", type: "Camera", kind: "hub" },
                { tag: "processor", model: "JTK477", type: "Hub", kind: "hub" },
                { tag: "speakerphone", model: "JQ73", type: "Speakerphone", kind: "speakerphone" },
                { tag: "camera", model: "QG47", type: "Camera", kind: "camera" },
                { tag: "microphone", model: "JQ84S", type: "Microphone", kind: "microphone" }
            ]
        }
        function test_remembered_device_symbol(t) {
            device({ product: "", productName: "Remembered", serialNumber: "OLD-1", state: 0,
                     deviceType: t.type, ownModel: t.model, config: { model: "" } })
            var icon = findChild(row(0), "icon")
            compare(icon.kind, t.kind)
            verify(icon.visible)
        }

        // A device known only from the history (an outside-SDK system
        // included) has no product text: the row shows its stored name.
        function test_history_row_shows_its_name() {
            device({ product: "", productName: "Ceiling Mic", serialNumber: "TEA-1", state: 0,
                     config: { device_vendor_enum: 1 } })
            device({ product: "Cam C3", productName: "Other", serialNumber: "SN0002" })
            compare(findChild(row(0), "name").text, Global.softwareBrand + "Ceiling Mic")
            compare(findChild(row(0), "serial").text, "TEA-1")
            compare(findChild(row(1), "name").text, Global.softwareBrand + "Cam C3")
        }

        // Names and serials come from the device: a line break or markup in
        // them stays on the row's own line, as plain text.
        function test_device_strings_stay_on_their_line_as_plain_text_data() {
            return [
                { tag: "line break", serial: "SN1\n[critical] FORGED", product: "Cam\nC3" },
                { tag: "separator", serial: "SN1\u2028FORGED", product: "Cam\u2029C3" },
                { tag: "markup", serial: "<b>SN1</b><br>FORGED", product: "<h1>Cam</h1>" },
            ]
        }
        function test_device_strings_stay_on_their_line_as_plain_text(data) {
            device({ serialNumber: data.serial, product: data.product })
            device({ serialNumber: "SN0002" })
            waitForRendering(row(0))
            var names = ["name", "serial"]
            for (var i = 0; i < names.length; ++i) {
                var t = findChild(row(0), names[i])
                var plain = findChild(row(1), names[i])
                compare(t.lineCount, 1, names[i])
                compare(t.height, plain.height, names[i])
                compare(t.textFormat, Text.PlainText, names[i])
            }
        }

        function test_select_copies_row_and_opens_menu() {
            device({ config: { model: "QG47", settingsEnable: 6, upgradeEnable: 0, device_vendor_enum: 0 } })
            device({ serialNumber: "SN0002" })
            mouseClick(row(0), 50, 20)
            compare(Global.leftShowIndex, 0)
            compare(Global.curDev.device_model, "QG47")
            compare(Global.curDev.serial_number, "SN0001")
            compare(Global.curDev.setting_type, 6)
            verify(!Global.curDev.is_cascadable)
            compare(Global.rightShowIndex, 0)
            compare(Global.rightShowTitle, "Cam C3 / Device Info")
            // Device Info, Video Setting and Audio Setting: 144 high.
            compare(row(0).height, 48 + 144)
            compare(row(1).height, 48)
            mouseClick(row(1), 50, 20)
            compare(row(0).height, 48)
            compare(row(1).height, 48 + 240)
        }

        function test_menu_heights_data() {
            return [
                { tag: "video and audio", st: 6, up: 0, h: 144 },
                { tag: "info and update", st: 0, up: 1, h: 96 },
                { tag: "all five", st: 7, up: 1, h: 240 }
            ]
        }
        function test_menu_heights(d) {
            device({ config: { model: "QG47", settingsEnable: d.st, upgradeEnable: d.up, device_vendor_enum: 0 } })
            pane.selectRow(0)
            compare(row(0).height, 48 + d.h)
            var menu = findChild(row(0), "menu")
            compare(menu.height, d.h)
        }

        function test_cascadable_copied() {
            device({ config: { model: "JTK477", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0, isCascadable: 1 } })
            pane.selectRow(0)
            verify(Global.curDev.is_cascadable)
        }

        function test_outside_sdk_device_opens_update_view() {
            device({ config: { model: "JQ84S", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 1 } })
            pane.selectRow(0)
            compare(Global.rightShowIndex, 4)
            compare(row(0).height, 48)
            verify(Global.curDev.isTeaDevice())
        }

        function test_menu_entry_click() {
            device({})
            pane.selectRow(0)
            mouseClick(findChild(row(0), "entry2"))
            compare(Global.rightShowIndex, 2)
            compare(Global.rightShowTitle, "Cam C3 / Video Setting")
            mouseClick(findChild(row(0), "entry4"))
            compare(Global.rightShowIndex, 4)
        }

        // While its firmware upgrade runs the row says so, whatever the kind.
        function test_row_says_an_upgrade_runs_data() {
            return [ { tag: "online", state: 1, shown: "" },
                     { tag: "downloading", state: 3, shown: "Downloading" },
                     { tag: "updating", state: 2, shown: "Updating" },
                     { tag: "outside SDK updating", state: 2, vendor: 1, shown: "Updating" },
                     { tag: "offline", state: 0, shown: "" } ]
        }
        function test_row_says_an_upgrade_runs(d) {
            var props = {}
            if (d.vendor !== undefined)
                props.config = { model: "JQ64S", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: d.vendor }
            var dev = device(props)
            TestHarness.setDeviceState(dev, d.state)
            var label = findChild(row(0), "upgradeState")
            tryCompare(label, "visible", d.shown !== "")
            compare(label.text, d.shown)
        }

        // The upgrade's word stays inside its own row (it ran into the next one).
        function test_upgrade_word_fits_its_row() {
            var dev = device({})
            TestHarness.addDevice({ productName: "Next", serialNumber: "N1",
                                    config: { model: "ZQ64", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0 } })
            TestHarness.setDeviceState(dev, 2)
            var label = findChild(row(0), "upgradeState")
            tryCompare(label, "visible", true)
            waitForRendering(row(0))
            var bottom = label.mapToItem(row(0), 0, label.height).y
            verify(bottom <= 48, "the word ends at " + bottom + " in a row of 48")
            var serial = findChild(row(0), "serial")
            var serialRight = serial.mapToItem(row(0), serial.width, 0).x
            var labelLeft = label.mapToItem(row(0), 0, 0).x
            verify(serialRight <= labelLeft, "the serial runs under the word")
            verify(label.mapToItem(row(0), label.width, 0).x <= row(0).width)
        }

        function test_settings_need_online_device() {
            var d = device({})
            TestHarness.setDeviceState(d, 2)
            pane.selectRow(0)
            mouseClick(findChild(row(0), "entry1"))
            compare(Global.rightShowIndex, 0)
            mouseClick(findChild(row(0), "entry4"))
            compare(Global.rightShowIndex, 4)
            TestHarness.setDeviceState(d, 1)
            mouseClick(findChild(row(0), "entry1"))
            compare(Global.rightShowIndex, 1)
        }

        function test_selected_device_going_offline_clears_selection() {
            var d = device({})
            pane.selectRow(0)
            Global.rightShowTitle = "x"
            TestHarness.setDeviceState(d, 0)
            tryCompare(Global, "leftShowIndex", -1)
            compare(Global.rightShowIndex, -1)
            compare(Global.rightShowTitle, "")
            compare(row(0).height, 48)
        }

        function test_offline_rows_hidden_when_asked() {
            var d = device({})
            Global.showOfflineState = false
            compare(row(0).height, 48)
            TestHarness.setDeviceState(d, 0)
            tryCompare(row(0), "height", 0)
            verify(!row(0).visible)
            TestHarness.setDeviceState(d, 1)
            tryCompare(row(0), "height", 48)
        }

        function test_left_index_cleared_collapses() {
            device({})
            pane.selectRow(0)
            compare(row(0).height, 48 + 240)
            Global.leftShowIndex = -1
            compare(row(0).height, 48)
        }

        // Rows are reused while scrolling: each row masks its own serial number.
        function test_masking_survives_reuse() {
            for (var i = 0; i < 40; ++i)
                device({ serialNumber: (i % 2 ? "HIDE" : "SHOW") + i,
                         config: { model: "QG47", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0,
                                   sn_hidding_keys: i % 3 ? "HIDE" : 0 } })
            function check() {
                for (var r = 0; r < 40; ++r) {
                    var item = pane.list.itemAtIndex(r)
                    if (!item)
                        continue
                    var hidden = r % 2 === 1 && r % 3 !== 0
                    compare(findChild(item, "serial").text, hidden ? "******************" : (r % 2 ? "HIDE" : "SHOW") + r, "row " + r)
                }
            }
            check()
            pane.list.positionViewAtEnd()
            wait(50)
            check()
            pane.list.positionViewAtBeginning()
            wait(50)
            check()
        }

        // Removing offline devices above the selected one keeps the same
        // device selected (its row moved up).
        function test_selection_follows_device_after_removal() {
            var a = device({ serialNumber: "SN-A" })
            var b = device({ serialNumber: "SN-B" })
            pane.selectRow(1)
            TestHarness.setDeviceState(a, 0)
            VyrnosApp.remOfflineDevices()
            tryCompare(Global, "leftShowIndex", 0)
            compare(pane.selectedRow, 0)
            compare(Global.curDev.serial_number, "SN-B")
            compare(Global.curDev.device, b)
        }

        // A device put before the selected one: the selection moves down
        // with its device, and the views keep being handed that device.
        function test_selection_follows_device_after_insertion() {
            device({ serialNumber: "SN-A" })
            var b = device({ serialNumber: "SN-B" })
            pane.selectRow(1)
            compare(Global.curDev.device, b)
            TestHarness.insertDevice(0, { productName: "Cam", serialNumber: "SN-C", config: { model: "QG47", settingsEnable: 6 } })
            tryCompare(Global, "leftShowIndex", 2)
            compare(pane.selectedRow, 2)
            compare(Global.curDev.device, b)
        }

        // Clearing the selection clears its device.
        function test_no_selection_no_device() {
            device({})
            pane.selectRow(0)
            verify(Global.curDev.device !== null)
            Global.leftShowIndex = -1
            compare(Global.curDev.device, null)
        }

        function test_room_entry() {
            Global.enableRoom = true
            device({})
            pane.selectRow(0)
            var room = findChild(pane, "roomEntry")
            verify(room.visible)
            compare(room.height, 48)
            mouseClick(room)
            compare(pane.roomState, "EXPANDED")
            compare(Global.leftShowIndex, -1)
            pane.selectRow(0)
            compare(pane.roomState, "COLLAPSED")
        }

        // The scroll indicator is made once the rows overflow the list, and
        // is the list's own.
        function test_scroll_indicator_once_the_list_overflows() {
            for (var i = 0; i < 20; ++i)
                device({ serialNumber: "SN1" + i })
            tryVerify(function () { return pane.list.indicator !== null }, 2000)
            compare(pane.list.ScrollIndicator.vertical, pane.list.indicator)
            tryVerify(function () { return pane.list.indicator.size > 0 && pane.list.indicator.size < 1 }, 2000,
                      "size " + pane.list.indicator.size)
        }

        function test_remove_offline_devices_menu() {
            device({})
            mouseClick(pane.list, 100, 300, Qt.RightButton)
            tryCompare(pane.contextMenu, "opened", true)
            compare(pane.contextMenu.count, 1)
            verify(pane.contextMenu.height >= pane.contextMenu.itemAt(0).height)
            mouseClick(pane.contextMenu.itemAt(0))
            compare(TestHarness.facade.callCount("remOfflineDevices"), 1)
        }
    }
}
