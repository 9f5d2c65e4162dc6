import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import "qrc:/qml/shell/devicelist.js" as DL

// Device-list rules on their own: menus, their heights, serial masking.
TestCase {
    name: "devicelist_js"

    function test_menu_data() {
        return [
            { tag: "video and audio, no update", st: 6, up: 0, vendor: 0, shown: [true, false, true, true, false], h: 144 },
            { tag: "info and update", st: 0, up: 1, vendor: 0, shown: [true, false, false, false, true], h: 96 },
            { tag: "everything", st: 7, up: 1, vendor: 0, shown: [true, true, true, true, true], h: 240 },
            { tag: "device setting", st: 1, up: 0, vendor: 3, shown: [true, true, false, false, false], h: 96 },
            { tag: "missing cells", st: -1, up: -1, vendor: -1, shown: [true, false, false, false, true], h: 96 },
            { tag: "outside SDK", st: 7, up: 1, vendor: 1, shown: [false, false, false, false, false], h: 0 },
            { tag: "hybrid", st: 7, up: 1, vendor: 2, shown: [false, false, false, false, false], h: 0 }
        ]
    }
    function test_menu(d) {
        compare(DL.shownEntries(d.st, d.up, d.vendor), d.shown)
        compare(DL.menuHeight(d.st, d.up, d.vendor), d.h)
    }

    function test_first_entry() {
        compare(DL.firstEntry(0), 0)
        compare(DL.firstEntry(1), 4)
        compare(DL.firstEntry(2), 4)
    }

    // The library reads the registered kinds: only the outside SDK's own
    // systems and the hybrid hub are outside-SDK devices.
    function test_is_tea_data() {
        return [
            { tag: "OV", v: Device.OV, want: false },
            { tag: "TEA", v: Device.TEA, want: true },
            { tag: "OVTEA", v: Device.OVTEA, want: true },
            { tag: "MT", v: Device.MT, want: false },
            { tag: "BLUETRUM", v: Device.BLUETRUM, want: false },
            { tag: "TEA as text", v: "1", want: true },
            { tag: "missing", v: undefined, want: false }
        ]
    }
    function test_is_tea(d) { compare(DL.isTea(d.v), d.want) }

    function test_state_key_data() {
        return [
            { tag: "Offline", v: Device.Offline, want: "" },
            { tag: "Online", v: Device.Online, want: "" },
            { tag: "Updating", v: Device.Updating, want: "Updating" },
            { tag: "Downloading", v: Device.Downloading, want: "Downloading" },
            { tag: "Disabled", v: Device.Disabled, want: "" }
        ]
    }
    function test_state_key(d) { compare(DL.stateKey(d.v), d.want) }

    function test_mask_data() {
        var m = "******************"
        return [
            { tag: "no keys 0", sn: "AB12CD", keys: 0, row: "AB12CD", card: "AB12CD" },
            { tag: "no keys -1 (row only)", sn: "AB-12", keys: -1, row: "AB-12", card: m },
            { tag: "no cell", sn: "AB12", keys: undefined, row: "AB12", card: "AB12" },
            { tag: "first part", sn: "XQ0001", keys: "XQ|ZZ", row: m, card: m },
            { tag: "second part", sn: "AZZ9", keys: "XQ|ZZ", row: m, card: m },
            { tag: "no part", sn: "AB12", keys: "XQ|ZZ", row: "AB12", card: "AB12" },
            { tag: "trailing bar masks all", sn: "AB12", keys: "XQ|", row: m, card: m },
            { tag: "text zero", sn: "AB12", keys: "0", row: "AB12", card: "AB12" }
        ]
    }
    function test_mask(d) {
        compare(DL.rowSerial(d.sn, d.keys), d.row)
        compare(DL.cardSerial(d.sn, d.keys), d.card)
    }

    function test_device_types() {
        compare(DL.deviceTypeKey("Camera"), "Camera")
        compare(DL.deviceTypeKey("All-in-One Device"), "All-in-One Device")
        compare(DL.deviceTypeKey("Toaster"), "")
        compare(DL.deviceTypeKey("constructor"), "")
        // The card shows a hub's type, and nothing for a type it does not know.
        var upper = function (k) { return k.toUpperCase() }
        compare(DL.deviceTypeText("Hub", upper), "HUB")
        compare(DL.deviceTypeText("Camera", upper), "CAMERA")
        compare(DL.deviceTypeText("Toaster", upper), "")
        compare(DL.deviceTypeText("camera", upper), "")
        compare(DL.deviceTypeText("constructor", upper), "")
        compare(DL.deviceTypeText(undefined, upper), "")
    }
}
