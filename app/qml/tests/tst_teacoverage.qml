import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import VyrnosTest 1.0
import SubDeviceListModel 1.0
import "qrc:/qml/widget"

// Coverage plan of an SDK system against a recording device.
Item {
    id: root
    width: 1400
    height: 900

    Binding { target: SubDeviceListModel_; property: "devicemanage"; value: VyrnosApp_.devicemanage }
    Binding { target: SubDeviceListModel_; property: "index"; value: Global.leftShowIndex }
    Component { id: coverage; TeaCoveragePage { width: 1300; height: 800 } }

    TestCase {
        name: "teacoverage"
        when: windowShown

        function system() {
            var d = TestHarness.addDevice({ productName: "JQ84S", serialNumber: "SYS", state: 1,
                                            config: { model: "JQ84S", settingsEnable: 3, device_vendor_enum: 1 } })
            d.addUnit({ productName: "JQ84S", serialNumber: "U84", state: 1, config: { model: "JQ84S" } })
            d.addUnit({ productName: "JQ64T", serialNumber: "U64", state: 1, config: { model: "JQ64T" } })
            d.addUnit({ productName: "JRQ677", serialNumber: "U677", state: 1, config: { model: "JRQ677" } })
            Global.leftShowIndex = 0
            Global.teaSetting.roomWidth = 6
            Global.teaSetting.roomLength = 5
            Global.teaSetting.roomHeight = 3
            return d
        }
        function init() { TestHarness.clearDevices(); Global.leftShowIndex = -1; TestHarness.resetConfig({}) }

        function test_only_ceiling_microphones_shown() {
            system()
            var p = createTemporaryObject(coverage, root)
            // Row 0 (the system) is itself a JQ84S; the JQ64T and JRQ677 are left out.
            compare(p.units.map(function (u) { return u.sn }), ["SYS", "U84"])
            compare(p.selected, 0)
        }

        function test_drop_snaps_to_cell() {
            var d = system()
            var p = createTemporaryObject(coverage, root)
            compare(p.scale, 10)
            p.drop(1, 31, 12)
            compare(p.units[1].x, 3.5)
            compare(p.units[1].y, 1.5)
            compare(d.getCascade(1).calls.filter(function (c) { return c.name === "setDeviceX" })[0].args, ["3.5"])
        }

        function test_ring_click_on_selected_sends_mode() {
            var d = system()
            var p = createTemporaryObject(coverage, root)
            p.select(1)
            p.ringClicked(1, 2)
            compare(d.lastArgs("setTeaDevicePreprocessZoomingMode"), ["U84", 2])
            // Upward units take only the highlight.
            d.emitQueued("sigTeaDeviceOrientationModeStateUpdate", ["U84", 2, 0])
            tryVerify(function () { return p.units[1].orient === 2 })
            var before = d.callCount("setTeaDevicePreprocessZoomingMode")
            p.ringClicked(1, 3)
            compare(d.callCount("setTeaDevicePreprocessZoomingMode"), before)
            compare(p.units[1].mode, 3)
        }

        // Room sizes are numbers within the field's range; anything else is refused.
        function test_room_sizes_data() {
            return [
                { tag: "plain", side: "width", text: "7.25", ok: true, v: 7.25 },
                { tag: "negative", side: "width", text: "-2", ok: false, v: 6 },
                { tag: "text", side: "length", text: "abc", ok: false, v: 5 },
                { tag: "too high", side: "height", text: "51", ok: false, v: 3 }
            ]
        }
        function test_room_sizes(d) {
            system()
            var p = createTemporaryObject(coverage, root)
            compare(p.setRoom(d.side, d.text), d.ok)
            compare(p.roomValue(d.side), d.v)
            if (d.ok)
                verify(TestHarness.written.indexOf("room_" + d.side + "=" + d.v) >= 0, TestHarness.written)
        }

        function test_minus_stops_at_zero() {
            system()
            Global.teaSetting.roomWidth = 2.5
            var p = createTemporaryObject(coverage, root)
            for (var i = 0; i < 3; ++i) p.stepRoom("width", -1)
            compare(Global.teaSetting.roomWidth, 0)
        }

        function test_typed_coordinates_checked() {
            system()
            var p = createTemporaryObject(coverage, root)
            p.select(1)
            verify(!p.setCoordinate("x", "left"))
            verify(!p.setCoordinate("x", "101"))
            verify(p.setCoordinate("x", "-4.5"))
            compare(p.units[1].x, -4.5)
        }
    }
}
