import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shell"

// The right pane: the selected device, the save notice on success and on
// failure, the message box, the cascade poll and the information cards.
Item {
    width: 1000
    height: 700

    RightPane { id: pane; anchors.fill: parent }

    TestCase {
        name: "rightpane"
        when: windowShown

        // The devices added, in list order.
        property var added: []
        function device(props) {
            var p = { product: "Hub", productName: "Hub", serialNumber: "SN1",
                      config: { model: "NOPE", settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0 } }
            for (var k in props)
                p[k] = props[k]
            var d = TestHarness.addDevice(p)
            added.push(d)
            return d
        }

        function init() {
            TestHarness.clearDevices()
            added = []
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
            Global.teaSetting.visible = false
            pane.saveNotice.visible = false
            if (pane.messageBox)
                pane.messageBox.close()
        }

        function select(i) {
            Global.leftShowIndex = i
            Global.curDev.device = added[i]
        }

        function test_device_follows_selection() {
            var a = device({})
            var b = device({ serialNumber: "SN2" })
            select(1)
            compare(pane.devicePtr, b)
            select(0)
            compare(pane.devicePtr, a)
        }

        function test_save_notice_data() {
            return [
                { tag: "success", result: 0, ok: true, text: "Save successful" },
                { tag: "refused", result: 1, ok: false, text: "Save failed" },
                { tag: "not sent", result: -1, ok: false, text: "Save failed" }
            ]
        }
        function test_save_notice(d) {
            var dev = device({})
            select(0)
            dev.emitQueued("sigSetConfigJson", [d.result, 2])
            tryCompare(pane.saveNotice, "visible", true)
            compare(pane.saveNotice.ok, d.ok)
            compare(findChild(pane, "saveNoticeText").text, d.text)
        }

        function test_save_notice_hides_after_three_seconds() {
            var dev = device({})
            select(0)
            dev.emitQueued("sigSetConfigJson", [0, 2])
            tryCompare(pane.saveNotice, "visible", true)
            wait(2000)
            verify(pane.saveNotice.visible)
            tryCompare(pane.saveNotice, "visible", false, 3000)
        }

        // The PTZ image pages write on showing and on leaving: those writes
        // are theirs, not the user's, and bring no notice; a user's write does.
        function test_page_own_writes_bring_no_notice_data() {
            return [ { tag: "ZQ367D image page", model: "ZQ367D" }, { tag: "ZQT67PRO image page", model: "ZQT67PRO" } ]
        }
        function test_page_own_writes_bring_no_notice(d) {
            var dev = device({ productName: d.model, config: { model: d.model, settingsEnable: 7 } })
            dev.script("setConfigJson", "sigSetConfigJson", [0, 2])
            select(0)
            Global.curDev.device_model = d.model
            Global.rightShowIndex = 2
            tryVerify(function () { return dev.callCount("setConfigJson") === 1 })
            TestHarness.flush()
            wait(50)
            verify(!pane.saveNotice.visible)
            Global.rightShowIndex = 0
            tryVerify(function () { return dev.callCount("setConfigJson") === 2 })
            TestHarness.flush()
            wait(50)
            verify(!pane.saveNotice.visible)
            dev.setConfigJson("{\"menu\":{\"privacy\":1}}")
            tryCompare(pane.saveNotice, "visible", true)
            Global.curDev.device_model = ""
        }

        function test_no_notice_while_settings_window_shows() {
            var dev = device({})
            select(0)
            Global.teaSetting.visible = true
            dev.emitQueued("sigSetConfigJson", [0, 2])
            TestHarness.flush()
            wait(50)
            verify(!pane.saveNotice.visible)
        }

        function test_message_box_wraps_at_400() {
            Global.showMessageBox("short")
            tryCompare(pane.messageBox, "opened", true)
            var shortWidth = pane.messageBox.width
            verify(shortWidth < 200)
            pane.messageBox.close()
            tryCompare(pane.messageBox, "visible", false)
            var text = ""
            for (var i = 0; i < 40; ++i)
                text += "word" + i + " "
            Global.showMessageBox(text)
            tryCompare(pane.messageBox, "opened", true)
            compare(pane.messageBox.width, 400 + pane.messageBox.leftPadding + pane.messageBox.rightPadding)
            verify(findChild(pane.messageBox.contentItem.parent, "messageText").lineCount > 1)
        }

        function test_message_box_left_to_settings_window() {
            Global.teaSetting.visible = true
            Global.showMessageBox("x")
            wait(50)
            // Made with the first message shown: none yet means none shown.
            verify(pane.messageBox === null || !pane.messageBox.visible)
        }

        // Connected cascadable devices are asked for their information on
        // every poll; disconnected or plain ones are not.
        function test_cascade_poll() {
            compare(pane.pollTimer.interval, 15000)
            verify(pane.pollTimer.running && pane.pollTimer.repeat)
            var cascadable = { model: "JTK477", isCascadable: 1 }
            var a = device({ config: cascadable })
            var b = device({ config: cascadable })
            var c = device({ config: cascadable })
            var plain = device({ config: { model: "QG47", isCascadable: 0 } })
            TestHarness.setDeviceState(c, 0)
            pane.pollCascades()
            compare(a.callCount("getDeviceInfo"), 1)
            compare(b.callCount("getDeviceInfo"), 1)
            compare(c.callCount("getDeviceInfo"), 0)
            compare(plain.callCount("getDeviceInfo"), 0)
        }

        function test_views_follow_menu() {
            device({ config: { model: "NOPE" } })
            select(0)
            Global.curDev.device_model = "NOPE"
            Global.rightShowIndex = 1
            compare(pane.deviceSetting.pageName, "")
            compare(pane.deviceSetting.item, null)
            compare(pane.viewState(1).name, "")
            Global.rightShowIndex = 0
            verify(pane.infoList !== null)
            verify(!pane.deviceSetting.visible)
        }

        // An offline device's information view says so and shows what the
        // history holds; back online, the notice goes.
        function test_offline_device_info() {
            var dev = device({ product: "", productName: "Old Cam", serialNumber: "OLD-1", currentVersion: "3.0.8",
                               state: 0, config: { model: "ZQ67" } })
            select(0)
            Global.rightShowIndex = 0
            tryVerify(function () { return pane.infoList.headerItem !== null })
            var notice = pane.infoList.headerItem
            verify(notice.offline)
            verify(notice.height > 0)
            compare(findChild(notice, "offline_name").text, Global.softwareBrand + "Old Cam")
            compare(findChild(notice, "offline_model").text, "ZQ67")
            compare(findChild(notice, "offline_version").text, "3.0.8")
            compare(findChild(notice, "offline_serial").text, "OLD-1")
            TestHarness.setDeviceState(dev, 1)
            tryCompare(notice, "offline", false)
            compare(notice.height, 0)
        }

        function test_offline_outside_sdk_setting_disabled() {
            var dev = device({ productName: "Mic", serialNumber: "TEA-1", state: 0,
                               config: { model: "JQ84S", upgradeEnable: 1, device_vendor_enum: 1 } })
            select(0)
            verify(!pane.deviceOnline)
            TestHarness.setDeviceState(dev, 1)
            tryCompare(pane, "deviceOnline", true)
        }

        function test_info_cards_and_copy() {
            var hub = device({ config: { model: "JTK477", sn_hidding_keys: "SECRET" }, serialNumber: "HUB-1" })
            hub.addUnit({ productName: "Mic", serialNumber: "MIC-SECRET-2", deviceType: "Microphone",
                          config: { model: "JQ37", sn_hidding_keys: "SECRET" } })
            select(0)
            Global.rightShowIndex = 0
            compare(SubDeviceListModel.index, 0)
            tryCompare(pane.infoList, "count", 2)
            compare(Global.cascadePolling, 1)
            tryVerify(function () { return pane.infoList.itemAtIndex(1) !== null })
            var card = pane.infoList.itemAtIndex(1)
            compare(findChild(card, "serial").text, "******************")
            compare(findChild(card, "deviceType").text, "Microphone")
            // No product picture installed for the unit: the device symbol stands in.
            verify(findChild(card, "pictureStandIn").visible)
            compare(Global.curDev.cascade_product_name, "Mic")
            var copy = findChild(card, "copyButton")
            mouseClick(copy)
            compare(TestHarness.facade.lastArgs("copyToClipboard"), ["******************"])
            verify(copy.copied)
            tryCompare(copy, "copied", false, 3000)
            Global.rightShowIndex = 1
            compare(Global.cascadePolling, 0)
        }

        // A unit whose type is not one the cards name shows no type, not
        // the raw text its record holds.
        function test_info_card_type_data() {
            return [ { tag: "known", type: "Array Microphone", shown: "Array Microphone" },
                     { tag: "unknown", type: "Toaster", shown: "" },
                     { tag: "other case", type: "camera", shown: "" },
                     { tag: "none", type: "", shown: "" } ]
        }
        function test_info_card_type(t) {
            var hub = device({ config: { model: "JTK477" }, serialNumber: "HUB-2", deviceType: "Audio Processor" })
            hub.addUnit({ productName: "Unit", serialNumber: "U-1", deviceType: t.type, config: { model: "JQ37" } })
            select(0)
            Global.rightShowIndex = 0
            tryCompare(pane.infoList, "count", 2)
            tryVerify(function () { return pane.infoList.itemAtIndex(1) !== null })
            compare(findChild(pane.infoList.itemAtIndex(0), "deviceType").text, "Audio Processor")
            compare(findChild(pane.infoList.itemAtIndex(1), "deviceType").text, t.shown)
        }
    }
}
