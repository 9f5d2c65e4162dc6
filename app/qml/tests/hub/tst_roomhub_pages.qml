import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shell"

// The room-hub pages against a recording device: they load, read on show,
// write on action, and refuse what would send the hub a wrong value.
Item {
    width: 1200
    height: 900

    Loader { id: loader; anchors.fill: parent }
    // The right pane's device-settings view: one page for the selected
    // device, made again for another device, gone with the view.
    Component { id: dispatcher; DeviceSetting { anchors.fill: parent } }

    SignalSpy { id: messages; target: Global; signalName: "showMessageBox" }

    TestCase {
        name: "roomhub_pages"
        when: windowShown

        property var dev: null

        function init() {
            loader.source = ""
            TestHarness.clearDevices()
            TestHarness.facade.clearCalls()
            TestHarness.facade.convertResult = false
            messages.clear()
            dev = TestHarness.addDevice({ productName: "Room Hub", serialNumber: "HUB1",
                                          config: { model: "TUVIK", settingsEnable: 5 } })
            Global.leftShowIndex = 0
        }
        function cleanup() {
            loader.source = ""
            Global.leftShowIndex = -1
        }

        function load(name) {
            loader.setSource("qrc:/qml/hub/settings/" + name + ".qml", { device: dev })
            compare(loader.status, Loader.Ready, name + " loads")
            return loader.item
        }
        function child(name) {
            var c = findChild(loader.item, name)
            verify(c, name)
            return c
        }
        function sentJson() {
            return JSON.parse(dev.lastArgs("setConfigJson")[0])
        }
        function callNames() {
            return dev.calls.map(function (c) { return c.name })
        }

        // ---- every page

        function test_pages_read_on_show_data() {
            return [
                { tag: "TUVIK", page: "RoomHubSettings", reads: ["getIPAddress", "getNetmask", "getGateway", "getDHCPState",
                                         "getAllChannelScanState", "getConfigJson"] },
                { tag: "QW67", page: "WifiHubSettings", reads: ["getIPAddress", "getNetmask", "getGateway", "getConfigJson"] },
                { tag: "NOLT", page: "ChannelScanSettings", reads: ["getAllChannelScanState"] }
            ]
        }
        function test_pages_read_on_show(d) {
            var page = load(d.page)
            compare(page.device, dev)
            compare(child("deviceName").text, "Room Hub")
            d.reads.forEach(function (r) { compare(dev.callCount(r), 1, r) })
            if (d.reads.indexOf("getIPAddress") >= 0)
                compare(dev.lastArgs("getIPAddress"), [0])
            if (d.reads.indexOf("getConfigJson") >= 0)
                compare(dev.lastArgs("getConfigJson"), [2])
            // Shown again: read again.
            page.visible = false
            page.visible = true
            d.reads.forEach(function (r) { compare(dev.callCount(r), 2, r) })
        }

        // ---- TUVIK

        function tuvikAnswer(obj) {
            dev.script("getConfigJson", "sigGetConfigJson", [JSON.stringify(obj), 2])
        }

        function test_tuvik_applies_answer() {
            tuvikAnswer({ output_mode: 0, auto_reboot: { enabled: true, reboot_time_minute: 80 },
                          channel: [{ output: "USB-1", hotplug_status: 1, priority_enabled: 1, volume: 0 },
                                    { output: "USB-2", hotplug_status: 1, priority_enabled: 0, volume: 100 },
                                    { output: "LINE-OUT", hotplug_status: 0, priority_enabled: 1, volume: 100 }] })
            var page = load("RoomHubSettings")
            page.fixedNow = 23 * 60 + 40
            tryCompare(child("allMode"), "checked", true)
            compare(child("priorityMode").checked, false)
            compare(child("hourTumbler").currentIndex, 1)
            compare(child("rebootSwitch").checked, true)
            compare(child("tile_USB-1").stateText, "In Use")
            compare(child("tile_USB-2").stateText, "Connected")
            compare(child("tile_LINE-OUT").stateText, "Disconnected")
            compare(child("mute_USB-1").checked, true)
            compare(child("mute_USB-2").checked, false)
        }

        function test_tuvik_reboot_never_shows_24() {
            tuvikAnswer({ auto_reboot: { enabled: true, reboot_time_minute: 30 } })
            var page = load("RoomHubSettings")
            page.fixedNow = 23 * 60
            var t = child("hourTumbler")
            t.currentIndex = 5
            tryCompare(t, "currentIndex", 0)
        }

        function test_tuvik_answer_without_channel_keeps_outputs() {
            var page = load("RoomHubSettings")
            page.applyConfig(JSON.stringify({ channel: [{ output: "HDMI-OUT", hotplug_status: 1, volume: 0 }] }))
            page.applyConfig(JSON.stringify({ output_mode: 0 }))
            compare(child("tile_HDMI-OUT").stateText, "Connected")
            compare(child("allMode").checked, true)
            page.applyConfig("{not json")
            compare(child("tile_HDMI-OUT").stateText, "Connected")
        }

        function test_tuvik_mode_and_mute_write() {
            load("RoomHubSettings")
            var all = child("allMode")
            all.checked = true
            all.toggled()
            compare(sentJson(), { output_mode: 0 })
            compare(dev.lastArgs("setConfigJson")[1], 2)
            var mute = child("mute_HDMI-OUT")
            mute.checked = true
            mute.toggled()
            compare(sentJson(), { channel: [{ output: "HDMI-OUT", volume: 0 }] })
            mute.checked = false
            mute.toggled()
            compare(sentJson(), { channel: [{ output: "HDMI-OUT", volume: 100 }] })
        }

        function test_tuvik_write_answer_reads_again() {
            load("RoomHubSettings")
            var before = dev.callCount("getConfigJson")
            dev.emitQueued("sigSetConfigJson", [1, 2])
            tryVerify(function () { return dev.callCount("getConfigJson") === before + 1 })
        }

        function test_tuvik_switch_sends_minutes() {
            var page = load("RoomHubSettings")
            page.fixedNow = 23 * 60 + 40
            child("hourTumbler").currentIndex = 1
            var sw = child("rebootSwitch")
            sw.checked = true
            sw.toggled()
            compare(sentJson(), { auto_reboot: { enabled: true, reboot_time_minute: 80 } })
            sw.checked = false
            sw.toggled()
            compare(sentJson(), { auto_reboot: { enabled: false } })
        }

        function test_tuvik_tumbler_moves_send_once() {
            var page = load("RoomHubSettings")
            page.fixedNow = 600
            var sw = child("rebootSwitch")
            var t = child("hourTumbler")
            sw.checked = true
            for (var h = 11; h <= 13; ++h) {
                t.currentIndex = h
                t.moved()
                wait(200)
            }
            compare(dev.callCount("setConfigJson"), 0)
            tryVerify(function () { return dev.callCount("setConfigJson") === 1 }, 4000)
            compare(sentJson(), { auto_reboot: { enabled: true, reboot_time_minute: 180 } })
            wait(500)
            compare(dev.callCount("setConfigJson"), 1)
        }

        function test_tuvik_tumbler_moves_while_off_send_nothing() {
            load("RoomHubSettings")
            var t = child("hourTumbler")
            t.currentIndex = 3
            t.moved()
            wait(3500)
            compare(dev.callCount("setConfigJson"), 0)
        }

        function setAddresses(ip, mask, gw) {
            var rows = child("addresses")
            rows.field("ip").fromText(ip)
            rows.field("mask").fromText(mask)
            rows.field("gateway").fromText(gw)
        }

        // A tumbler moved just before the user leaves (another device,
        // another view, a hub of another kind, the page hidden) is written
        // at once to the hub it was moved for, and once only; the hub left
        // for gets nothing of it.
        function test_tuvik_reboot_hour_sent_when_leaving_data() {
            return [ { tag: "another hub", leave: "device" },
                     { tag: "another view", leave: "view" },
                     { tag: "a hub of another kind", leave: "model" },
                     { tag: "page hidden", leave: "hidden" } ]
        }
        function test_tuvik_reboot_hour_sent_when_leaving(t) {
            var other = TestHarness.addDevice({ productName: "Other Hub", serialNumber: "HUB2",
                                                config: { model: t.leave === "model" ? "QW67" : "TUVIK", settingsEnable: 5 } })
            var pane = createTemporaryObject(dispatcher, loader.parent, { deviceModel: "TUVIK", device: dev })
            var page = null
            tryVerify(function () { page = pane.item; return page !== null })
            page.fixedNow = 600
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ auto_reboot: { enabled: true, reboot_time_minute: 60 } }), 2])
            tryCompare(findChild(page, "rebootSwitch"), "checked", true)
            compare(findChild(page, "hourTumbler").currentIndex, 11)
            var right = findChild(findChild(page, "hourTumbler"), "rightArrow")
            mouseClick(right)
            mouseClick(right)
            compare(findChild(page, "hourTumbler").currentIndex, 13)
            compare(dev.callCount("setConfigJson"), 0)
            if (t.leave === "device") {
                pane.device = other
            } else if (t.leave === "model") {
                pane.deviceModel = "QW67"
                pane.device = other
            } else if (t.leave === "view") {
                pane.active = false
            } else {
                pane.visible = false
            }
            // Well before the tumbler's own delay would have run out.
            tryVerify(function () { return dev.callCount("setConfigJson") === 1 }, 1000)
            compare(sentJson(), { auto_reboot: { enabled: true, reboot_time_minute: 180 } })
            compare(dev.lastArgs("setConfigJson")[1], 2)
            wait(3500)
            compare(dev.callCount("setConfigJson"), 1)
            compare(other.callCount("setConfigJson"), 0)
        }

        function test_tuvik_manual_save_sends_addresses_in_order() {
            dev.script("getAllChannelScanState", "sigGetAllChannelScanState", [1])
            var page = load("RoomHubSettings")
            tryCompare(page, "scanReported", true)
            child("manualRadio").checked = true
            setAddresses("192.168.1.20", "255.255.255.0", "192.168.1.1")
            dev.clearCalls()
            page.saveNetwork()
            compare(callNames(), ["setDHCPState", "setIPAddress", "setNetmask", "setGateway",
                                  "setAllChannelScanState"])
            compare(dev.lastArgs("setDHCPState"), [0, 0])
            compare(dev.lastArgs("setIPAddress"), [0, 192 + 168 * 0x100 + 1 * 0x10000 + 20 * 0x1000000])
            compare(dev.lastArgs("setNetmask"), [0, 0x00ffffff])
            compare(dev.lastArgs("setAllChannelScanState"), [1])
            compare(messages.count, 0)
        }

        function test_tuvik_manual_save_refuses_invalid_data() {
            return [
                { tag: "all empty", ip: "", mask: "", gw: "" },
                { tag: "empty gateway", ip: "10.0.0.2", mask: "255.0.0.0", gw: "" },
                { tag: "half typed", ip: "10.0.0.2", mask: "255.0.0.0", gw: "10.0" }
            ]
        }
        function test_tuvik_manual_save_refuses_invalid(d) {
            var page = load("RoomHubSettings")
            child("manualRadio").checked = true
            var rows = child("addresses")
            rows.field("ip").clear(); rows.field("mask").clear(); rows.field("gateway").clear()
            if (d.ip) rows.field("ip").fromText(d.ip)
            if (d.mask) rows.field("mask").fromText(d.mask)
            if (d.gw) rows.field("gateway").fromText(d.gw)
            dev.clearCalls()
            page.saveNetwork()
            compare(dev.calls.length, 0)
            compare(messages.count, 1)
        }

        function test_tuvik_dhcp_save_never_sends_empty_address() {
            var page = load("RoomHubSettings")
            child("dhcpRadio").checked = true
            var rows = child("addresses")
            rows.field("ip").fromText("10.1.2.3")
            rows.field("mask").clear()
            rows.field("gateway").clear()
            dev.clearCalls()
            page.saveNetwork()
            compare(dev.lastArgs("setDHCPState"), [0, 1])
            compare(dev.callCount("setIPAddress"), 1)
            compare(dev.callCount("setNetmask"), 0)
            compare(dev.callCount("setGateway"), 0)
        }

        function test_tuvik_save_without_scan_report_leaves_scan_alone() {
            var page = load("RoomHubSettings")
            child("manualRadio").checked = true
            setAddresses("10.0.0.2", "255.0.0.0", "10.0.0.1")
            page.saveNetwork()
            compare(dev.callCount("setIPAddress"), 1)
            compare(dev.callCount("setAllChannelScanState"), 0)
        }

        function test_tuvik_network_answers_fill_fields() {
            dev.script("getIPAddress", "sigGetIPAddress", [0, 192 + 168 * 0x100 + 5 * 0x1000000])
            dev.script("getDHCPState", "sigGetDHCPState", [0, 0])
            load("RoomHubSettings")
            tryCompare(child("addresses").field("ip"), "text", "192.168.0.5")
            tryCompare(child("manualRadio"), "checked", true)
            compare(child("dhcpRadio").checked, false)
        }

        function test_tuvik_reset() {
            load("RoomHubSettings")
            var before = dev.callCount("getConfigJson")
            child("resetButton").clicked()
            compare(sentJson(), { control: { reset: true } })
            compare(dev.callCount("getConfigJson"), before + 1)
        }

        // ---- background picture

        function test_picture_flow_data() {
            return [
                { tag: "plain path with spaces", url: "/tmp/my pictures/back ground.png" },
                { tag: "file URL with spaces", url: "file:///tmp/my pictures/back ground.png" },
                { tag: "percent-encoded file URL", url: "file:///tmp/my%20pictures/back%20ground.png" }
            ]
        }
        function test_picture_flow(d) {
            load(d.tag === "plain path with spaces" ? "RoomHubSettings" : "WifiHubSettings")
            var picker = child("picturePicker")
            var out = TestHarness.tempPath + "/tuvik_backgroud_temp.jpg"
            TestHarness.facade.convertResult = true
            verify(picker.accept(d.url))
            compare(TestHarness.facade.lastArgs("convertAndCompressImage"), ["/tmp/my pictures/back ground.png", out])
            compare(dev.lastArgs("setFbfParam"), [out, 2])
            compare(messages.count, 0)
        }

        function test_picture_conversion_failure_sends_nothing() {
            load("RoomHubSettings")
            TestHarness.facade.convertResult = false
            verify(!child("picturePicker").accept("file:///tmp/broken.png"))
            compare(dev.callCount("setFbfParam"), 0)
            compare(messages.count, 1)
            compare(messages.signalArguments[0][0], "Image loading error")
        }

        // ---- QW67

        function qwAnswer() {
            dev.script("getConfigJson", "sigGetConfigJson", [JSON.stringify({
                live_stream: { url: "rtmp://example.invalid/live" },
                wifi: { ssid: "Office", list: [{ ssid: "Office", bssid: "aa:01", passwordRequired: 1 },
                                               { ssid: "NoBssid" },
                                               { ssid: "Guest", bssid: "aa:02", passwordRequired: 0 }] } }), 2])
        }

        function test_qw67_applies_answer() {
            qwAnswer()
            var page = load("WifiHubSettings")
            tryCompare(child("rtmpField"), "text", "rtmp://example.invalid/live")
            compare(page.networks.count, 2)
            compare(page.selectedIndex, 0)
            verify(child("currentWifi").text.indexOf("Office") >= 0)
        }

        function test_qw67_no_saved_network_shows_dash() {
            var page = load("WifiHubSettings")
            page.applyConfig(JSON.stringify({ wifi: { ssid: "", list: [] } }))
            verify(child("currentWifi").text.indexOf("—") >= 0)
            compare(page.selectedIndex, -1)
        }

        function test_qw67_open_network_sends_empty_password() {
            qwAnswer()
            var page = load("WifiHubSettings")
            tryCompare(page.networks, "count", 2)
            page.wifiPopup.open()
            page.pickNetwork(1)
            verify(page.canSaveWifi)
            page.saveWifi()
            compare(sentJson(), { wifi: { ssid: "Guest", bssid: "aa:02", password: "" } })
            tryCompare(page.wifiPopup, "visible", false)
        }

        function test_qw67_secured_network_needs_password() {
            qwAnswer()
            var page = load("WifiHubSettings")
            tryCompare(page.networks, "count", 2)
            page.wifiPopup.open()
            page.pickNetwork(0)
            verify(!page.canSaveWifi)
            page.saveWifi()
            compare(dev.callCount("setConfigJson"), 0)
            child("passwordField").text = "s3cret word"
            verify(page.canSaveWifi)
            page.saveWifi()
            compare(sentJson(), { wifi: { ssid: "Office", bssid: "aa:01", password: "s3cret word" } })
            // Picking again starts with an empty password.
            page.pickNetwork(0)
            compare(child("passwordField").text, "")
        }

        // An answer arriving while the user picks (Refresh, or the re-read
        // after an earlier Save) keeps the user's pick, by name and station;
        // the typed password stays with the network it was typed for; Save
        // sends the network shown picked, or nothing when it left the list.
        // Generated: lists in any order, like-named networks, the pick
        // leaving and coming back.
        // A click once the button's hold-off after its last click is over,
        // as a user's next click would be.
        function pressWhenReady(button) {
            tryVerify(function () { return button.tempEnabled }, 2000)
            mouseClick(button)
        }
        // Until the page lists exactly `list` (an answer is applied later).
        function waitForList(page, list) {
            tryVerify(function () {
                if (page.networks.count !== list.length)
                    return false
                for (var i = 0; i < list.length; ++i)
                    if (page.networks.get(i).bssid !== list[i].bssid)
                        return false
                return true
            })
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }
        function wifiAnswer(saved, list) {
            dev.emitQueued("sigGetConfigJson", [JSON.stringify({ wifi: { ssid: saved, list: list } }), 2])
        }
        function openNetworkList(page) {
            // After the last close has run its course, and past the
            // button's hold-off after its last click.
            tryCompare(page.wifiPopup, "visible", false)
            pressWhenReady(child("selectWifi"))
            tryCompare(page.wifiPopup, "opened", true)
        }
        function clickNetwork(page, i) {
            var row = null
            tryVerify(function () { row = findChild(page.wifiPopup.contentItem, "network_" + i); return row !== null })
            mouseClick(row)
        }
        function test_qw67_pick_survives_answers() {
            var pool = [ { ssid: "Office", bssid: "aa:01", passwordRequired: 1 },
                         { ssid: "Lab", bssid: "aa:02", passwordRequired: 1 },
                         { ssid: "Lab", bssid: "aa:03", passwordRequired: 1 },
                         { ssid: "Guest", bssid: "aa:04", passwordRequired: 0 },
                         { ssid: "Office", bssid: "aa:05", passwordRequired: 1 } ]
            var seed = 5617
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var shuffled = function (keepOffice) {
                var l = pool.filter(function (n, i) { return (keepOffice && i === 0) || rand(3) > 0 })
                for (var i = l.length - 1; i > 0; --i) { var j = rand(i + 1); var t = l[i]; l[i] = l[j]; l[j] = t }
                return l.length ? l : [pool[0]]
            }
            var page = load("WifiHubSettings")
            for (var round = 0; round < 20; ++round) {
                var first = shuffled(true)
                wifiAnswer("Office", first)
                waitForList(page, first)
                openNetworkList(page)
                var pick = first[rand(first.length)]
                clickNetwork(page, first.indexOf(pick))
                var typed = "pw" + round + pick.bssid.replace(":", "")
                if (pick.passwordRequired === 1) {
                    var field = child("passwordField")
                    tryVerify(function () { return field.visible })
                    mouseClick(field)
                    typeText(typed)
                    compare(field.text, typed)
                }
                // An answer while the list is open: sometimes by Refresh.
                var second = shuffled(rand(2) === 0)
                if (round % 3 === 0) {
                    dev.script("getConfigJson", "sigGetConfigJson", [JSON.stringify({ wifi: { ssid: "Office", list: second } }), 2])
                    mouseClick(child("wifiRefresh"))
                } else {
                    wifiAnswer("Office", second)
                }
                waitForList(page, second)
                var still = second.filter(function (n) { return n.ssid === pick.ssid && n.bssid === pick.bssid }).length > 0
                var msg = "round " + round + " pick " + pick.ssid + "/" + pick.bssid
                var sent = dev.callCount("setConfigJson")
                if (!still) {
                    compare(page.selectedIndex, -1, msg)
                    compare(child("passwordField").text, "", msg)
                    verify(!child("wifiSave").enabled, msg)
                    mouseClick(child("wifiSave"))
                    compare(dev.callCount("setConfigJson"), sent, msg)
                    page.wifiPopup.close()
                    continue
                }
                var shown = page.networks.get(page.selectedIndex)
                compare([shown.ssid, shown.bssid], [pick.ssid, pick.bssid], msg)
                compare(child("passwordField").text, pick.passwordRequired === 1 ? typed : "", msg)
                pressWhenReady(child("wifiSave"))
                compare(dev.callCount("setConfigJson"), sent + 1, msg)
                compare(sentJson(), { wifi: { ssid: pick.ssid, bssid: pick.bssid,
                                              password: pick.passwordRequired === 1 ? typed : "" } }, msg)
                tryCompare(page.wifiPopup, "visible", false)
            }
        }

        // A password typed for one network never goes to another, even one
        // of the same name: picking the other starts empty.
        function test_qw67_password_belongs_to_its_network() {
            var page = load("WifiHubSettings")
            wifiAnswer("Office", [ { ssid: "Lab", bssid: "aa:02", passwordRequired: 1 },
                                   { ssid: "Lab", bssid: "aa:03", passwordRequired: 1 } ])
            tryCompare(page.networks, "count", 2)
            openNetworkList(page)
            clickNetwork(page, 0)
            mouseClick(child("passwordField"))
            typeText("first")
            clickNetwork(page, 1)
            compare(child("passwordField").text, "")
            verify(!child("wifiSave").enabled)
            // Closing the list drops the pick and the password.
            page.wifiPopup.close()
            tryCompare(page.wifiPopup, "visible", false)
            compare(child("passwordField").text, "")
            compare(page.selectedIndex, -1)
            compare(dev.callCount("setConfigJson"), 0)
        }

        function test_qw67_stream_save() {
            load("WifiHubSettings")
            child("rtmpField").text = "rtmp://host/app"
            child("rtmpSave").clicked()
            compare(sentJson(), { live_stream: { url: "rtmp://host/app" } })
        }

        function test_qw67_reset_asks_first() {
            var page = load("WifiHubSettings")
            child("resetButton").clicked()
            compare(dev.callCount("setConfigJson"), 0)
            tryCompare(page.resetDialog, "opened", true)
            page.resetDialog.accept()
            compare(sentJson(), { control: { reset: true } })
            // Hidden page: the dialog goes away and sends nothing.
            page.resetDialog.open()
            tryCompare(page.resetDialog, "opened", true)
            page.visible = false
            tryCompare(page.resetDialog, "visible", false)
        }

        function test_qw67_wired_addresses_read_only() {
            dev.script("getGateway", "sigGetGateway", [0, 10 + 1 * 0x1000000])
            load("WifiHubSettings")
            var rows = child("addresses")
            compare(rows.editable, false)
            tryCompare(rows.field("gateway"), "text", "10.0.0.1")
        }

        // ---- NOLT

        function test_nolt_scan_switch() {
            dev.script("getAllChannelScanState", "sigGetAllChannelScanState", [1])
            load("ChannelScanSettings")
            var sw = child("scanSwitch")
            tryCompare(sw, "checked", true)
            compare(dev.callCount("setAllChannelScanState"), 0)
            sw.checked = false
            sw.toggled()
            compare(dev.lastArgs("setAllChannelScanState"), [0])
            sw.checked = true
            sw.toggled()
            compare(dev.lastArgs("setAllChannelScanState"), [1])
        }
    }
}
