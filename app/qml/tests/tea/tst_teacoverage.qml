import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/tea/teagrid.js" as TG
import "qrc:/qml/tea"
import "qrc:/qml/shell"

// Coverage plan of an SDK system against a recording device.
Item {
    id: root
    width: 1400
    height: 900

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }
    Component { id: coverage; TeaCoveragePage { width: 1300; height: 800; device: Global.curDev.device } }
    Component {
        id: hybridCoverage
        Loader {
            width: 1300
            height: 800
            Component.onCompleted: setSource("qrc:/qml/tea/hybrid/HybridCoveragePage.qml", { device: Global.curDev.device })
        }
    }
    // The main window's right pane, whose "Setting" button opens and reopens the window.
    Component { id: rightPane; RightPane { width: 1300; height: 800 } }
    SignalSpy { id: messages; target: Global; signalName: "showMessageBox" }
    SignalSpy { id: rowChanges; target: SubDeviceListModel; signalName: "dataChanged" }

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
            Global.curDev.device = d
            Global.teaSetting.roomWidth = 6
            Global.teaSetting.roomLength = 5
            Global.teaSetting.roomHeight = 3
            return d
        }
        function init() {
            TestHarness.clearDevices()
            Global.leftShowIndex = -1
            Global.teaSetting.coverageIndex = -1
            TestHarness.resetConfig({})
        }

        function test_only_ceiling_microphones_shown() {
            system()
            var p = createTemporaryObject(coverage, root)
            // Row 0 (the system) is itself a JQ84S; the JQ64T and JRQ677 are left out.
            compare(p.units.map(function (u) { return u.sn }), ["SYS", "U84"])
            compare(p.selected, 0)
        }

        // Only the lines inside the viewport are drawn, whatever the room.
        function test_visible_lines_data() {
            return [
                { tag: "small room inside", a: [10, 20, 50, 3, 2, 800, 600],
                  r: { x0: 10, y0: 20, x1: 160, y1: 120, xs: [10, 60, 110, 160], ys: [20, 70, 120] } },
                { tag: "large room at finest zoom, scrolled", a: [-1050, -20, 100, 30, 20, 300, 200],
                  r: { x0: 0, y0: 0, x1: 300, y1: 200, xs: [50, 150, 250], ys: [80, 180] } },
                { tag: "room out of sight", a: [400, 0, 10, 3, 3, 300, 200],
                  r: { x0: 400, y0: 0, x1: 300, y1: 30, xs: [], ys: [] } }
            ]
        }
        function test_visible_lines(d) {
            compare(TG.visibleLines.apply(null, d.a), d.r)
        }

        // The plan is one grid item, not an item per cell.
        function test_grid_is_one_item() {
            system()
            Global.teaSetting.roomWidth = 30
            Global.teaSetting.roomLength = 20
            var p = createTemporaryObject(coverage, root)
            p.fitted = false
            p.level = 29
            var grid = findChild(p, "coverageGrid")
            verify(grid.visible)
            var plan = findChild(p, "coveragePlan")
            verify(grid.lines.xs.length <= Math.ceil(plan.width / 100) + 1, grid.lines.xs.length)
            var cells = 0
            var stack = [findChild(p, "coverageRoom")]
            while (stack.length) {
                var it = stack.pop()
                for (var i = 0; i < it.children.length; ++i) {
                    stack.push(it.children[i])
                    if (it.children[i].toString().indexOf("QQuickRectangle") === 0 && it.children[i].width === 100)
                        ++cells
                }
            }
            compare(cells, 0)
        }

        function test_drop_snaps_to_cell() {
            var d = system()
            var p = createTemporaryObject(coverage, root)
            // Once zoomed the plan uses the level's scale.
            p.fitted = false
            compare(p.scale, 10)
            p.drop(1, 31, 12)
            compare(p.units[1].x, 3.5)
            compare(p.units[1].y, 1.5)
            compare(d.getCascade(1).calls.filter(function (c) { return c.name === "setDeviceX" })[0].args, ["3.5"])
        }

        // The room opens filling the space between the tiles and the
        // properties, square cells keeping its shape, and follows the page size.
        function test_plan_fills_free_area_data() {
            return [
                { tag: "8 x 6 m", w: 8, l: 6, pw: 1300, ph: 800 },
                { tag: "long room", w: 20, l: 4, pw: 1300, ph: 800 },
                { tag: "deep room", w: 3, l: 10, pw: 1300, ph: 800 },
                { tag: "small window", w: 8, l: 6, pw: 800, ph: 500 },
                { tag: "fraction", w: 8.6, l: 6.4, pw: 1100, ph: 900 }
            ]
        }
        function test_plan_fills_free_area(t) {
            system()
            Global.teaSetting.roomWidth = t.w
            Global.teaSetting.roomLength = t.l
            var p = createTemporaryObject(coverage, root, { width: t.pw, height: t.ph })
            var fitButton = findChild(p, "coverageFit")
            verify(fitButton.visible)
            mouseClick(fitButton)
            verify(p.fitted)
            var check = function () {
                var plan = findChild(p, "coveragePlan"), room = findChild(p, "coverageRoom")
                var tiles = findChild(p, "coverageTiles")
                // The plan is the space between the tiles and the properties.
                compare(plan.x, tiles.width + 8)
                verify(plan.width > p.width - tiles.width - 300 - 40, plan.width)
                var aw = plan.width - 2 * p.planMargin, ah = plan.height - 2 * p.planMargin
                fuzzyCompare(room.width / room.height, Math.floor(t.w) / Math.floor(t.l), 0.001)
                verify(room.width <= aw + 0.5 && room.height <= ah + 0.5, [room.width, room.height, aw, ah])
                verify(Math.abs(room.width - aw) < 1 || Math.abs(room.height - ah) < 1, [room.width, room.height, aw, ah])
                // Wholly in view.
                verify(room.x >= 0 && room.x + room.width <= plan.width, room.x)
                verify(room.y >= 0 && room.y + room.height <= plan.height, room.y)
            }
            check()
            verify(!findChild(p, "coverageNoRoom").visible)
            p.width = t.pw - 200
            p.height = t.ph - 100
            check()
        }

        // The plan opens at zoom level 5 on a plan of (width x 100 + 720) x
        // (length x 100 + 720) pixels, the room's centre in the middle of the view.
        function test_opening_view_data() {
            return [
                { tag: "6 x 5 m", w: 6, l: 5 },
                { tag: "30 x 20 m", w: 30, l: 20 },
                { tag: "fraction", w: 8.6, l: 6.4 }
            ]
        }
        function test_opening_view(t) {
            system()
            Global.teaSetting.roomWidth = t.w
            Global.teaSetting.roomLength = t.l
            var p = createTemporaryObject(coverage, root)
            var plan = findChild(p, "coveragePlan"), room = findChild(p, "coverageRoom")
            verify(!p.fitted)
            compare(p.level, 5)
            compare(p.scale, 10)
            compare(plan.contentWidth, Math.max(plan.width, t.w * 100 + 720))
            compare(plan.contentHeight, Math.max(plan.height, t.l * 100 + 720))
            compare(room.width, Math.floor(t.w) * 10)
            tryVerify(function () {
                return Math.abs(room.x + room.width / 2 - plan.contentX - plan.width / 2) < 1
                    && Math.abs(room.y + room.height / 2 - plan.contentY - plan.height / 2) < 1
            }, 1000, String([room.x, room.y, plan.contentX, plan.contentY, plan.width, plan.height]))
            // Wholly on the plan, with the plan's margin around it.
            verify(room.x >= 360 - 0.5 && room.x + room.width <= plan.contentWidth - 360 + 0.5, room.x)
            // The unit at (0.5, 0.5) is drawn 5 px from the room's corner.
            var u = findChild(p, "coverageUnit1")
            compare(u.x + u.width / 2, 5)
            compare(u.y + u.height / 2, 5)
        }

        // A room of no size still shows its units, which can be chosen and
        // dragged; the hint says where the room is given.
        function test_no_room_still_draws_units() {
            system()
            Global.teaSetting.roomWidth = 0
            Global.teaSetting.roomLength = 0
            var p = createTemporaryObject(coverage, root)
            var hint = findChild(p, "coverageNoRoom")
            verify(hint.visible)
            verify(!findChild(p, "coverageRoomSize").visible)
            var u = findChild(p, "coverageUnit1")
            verify(u.visible)
            verify(findChild(p, "coverageRoom").visible)
            // In view and clear of the hint.
            var plan = findChild(p, "coveragePlan")
            var at = u.mapToItem(plan, u.width / 2, u.height / 2)
            verify(at.x > 0 && at.x < plan.width && at.y > 0 && at.y < plan.height, [at.x, at.y])
            var hintAt = hint.mapToItem(plan, 0, 0)
            verify(hintAt.x > at.x, [hintAt.x, at.x])
            // A click on a ring chooses the unit, a drag places it.
            compare(p.selected, 0)
            var ring = findChild(u, "ring0")
            mouseClick(ring, ring.width / 2, ring.height / 2)
            compare(p.selected, 1)
            mouseDrag(ring, ring.width / 2, ring.height / 2, 40 * 120 / p.scale, 20 * 120 / p.scale)
            tryVerify(function () { return p.units[1].x === 4.5 && p.units[1].y === 2.5 }, 1000,
                      String([p.units[1].x, p.units[1].y]))
            p.setRoom("width", "4")
            p.setRoom("length", "3")
            verify(!hint.visible)
            verify(findChild(p, "coverageRoomSize").visible)
        }

        // The wheel leaves the fitted plan for the nearest zoom level and steps on.
        function test_wheel_after_fit() {
            system()
            Global.teaSetting.roomWidth = 8
            Global.teaSetting.roomLength = 6
            var p = createTemporaryObject(coverage, root)
            mouseClick(findChild(p, "coverageFit"))
            var fit = p.scale
            verify(fit > 10, fit)
            var plan = findChild(p, "coveragePlan")
            mouseWheel(plan, plan.width / 2, plan.height / 2, 0, -120)
            verify(!p.fitted)
            compare(p.scale, TG.scale(TG.nearestLevel(fit) - 1))
        }

        // An SDK system led by a JQ64S with one ceiling microphone (as the
        // simulated meeting room): one tile with its picture, the room and
        // the properties of that unit.
        function test_system_led_by_other_unit_shows_plan() {
            var d = TestHarness.addDevice({ productName: "JQ64S", serialNumber: "JQ64S01", state: 1,
                                            config: { model: "JQ64S", settingsEnable: 3, device_vendor_enum: 1 } })
            d.addUnit({ productName: "JQ64S", serialNumber: "JQ64S01", state: 1, config: { model: "JQ64S" } })
            d.addUnit({ productName: "JQ84SC", serialNumber: "OV2A01", state: 1, config: { model: "JQ84SC" } })
            d.addUnit({ productName: "JRQ677", serialNumber: "JR01", state: 1, config: { model: "JRQ677" } })
            Global.leftShowIndex = 0
            Global.curDev.device = d
            Global.curDev.device_model = "JQ64S"
            Global.teaSetting.roomWidth = 8
            Global.teaSetting.roomLength = 6
            Global.teaSetting.roomHeight = 3
            var p = createTemporaryObject(coverage, root)
            compare(p.units.map(function (u) { return u.sn }), ["OV2A01"])
            var tiles = findChild(p, "coverageTiles")
            compare(tiles.count, 1)
            tryVerify(function () { return findChild(tiles, "tilePicture") !== null })
            var pic = findChild(tiles, "tilePicture")
            compare(String(pic.source), "qrc:/image/grid_JQ84SC.png")
            tryCompare(pic, "status", Image.Ready)
            var room = findChild(p, "coverageRoom")
            compare([room.width, room.height], [80, 60])
            verify(findChild(p, "coverageUnit0").visible)
            compare(p.selected, 0)
            compare(findChild(p, "coverageName").text, "JQ84SC")
            verify(findChild(p, "coverageName").visible)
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

        // A hybrid hub with two ceiling microphones and a speaker.
        function hub() {
            var d = TestHarness.addDevice({ productName: "JTK477S", serialNumber: "HUB", state: 1,
                                            config: { model: "JTK477S", settingsEnable: 15, device_vendor_enum: 2 } })
            d.addUnit({ productName: "JQ84S", serialNumber: "H1", state: 1, config: { model: "JQ84S", device_vendor_enum: 1 } })
            d.addUnit({ productName: "JQ84SC", serialNumber: "H2", state: 1, config: { model: "JQ84SC", device_vendor_enum: 1 } })
            d.addUnit({ productName: "JRQ677", serialNumber: "H3", state: 1, config: { model: "JRQ677", device_vendor_enum: 1 } })
            Global.leftShowIndex = 0
            Global.curDev.device = d
            Global.curDev.device_model = "JTK477S"
            Global.teaSetting.roomWidth = 6
            Global.teaSetting.roomLength = 5
            Global.teaSetting.roomHeight = 3
            return d
        }
        function openHybrid() {
            var l = createTemporaryObject(hybridCoverage, root)
            tryCompare(l, "status", Loader.Ready)
            return l.item
        }
        function writes(d) {
            return d.calls.filter(function (c) { return c.name === "setConfigJsonBySn" })
                          .map(function (c) { return JSON.parse(c.args[0]) })
        }

        function test_hybrid_requests_placements() {
            var d = hub()
            var p = openHybrid()
            verify(p.hybrid)
            verify(p.fullProperties)
            compare(p.units.map(function (u) { return u.sn }), ["H1", "H2"])
            compare(JSON.parse(d.lastArgs("getConfigJsonBySn")[0]),
                    [{ sn: "H1", product_name: "JQ84S" }, { sn: "H2", product_name: "JQ84SC" }])
            compare(d.callCount("getTeaDevicePreprocessZoomingMode"), 0)
        }

        // 0 or a missing key keeps the unit's value.
        function test_hybrid_placement_reply() {
            var d = hub()
            var p = openHybrid()
            var x0 = p.units[0].x
            d.emitQueued("sigGetConfigJsonBySn", [JSON.stringify([
                { sn: "H1", x: 0, y: 2.5, z: 2.4, orientation_mode: 1, preprocess_zooming_mode: 3 },
                { sn: "H2", x: "text", y: -500, orientation_mode: 7 }])])
            tryVerify(function () { return p.units[0].y === 2.5 })
            compare(p.units[0].x, x0)
            compare(p.units[0].z, 2.4)
            compare(p.units[0].orient, 1)
            compare(p.units[0].mode, 3)
            compare(p.units[1].x, 0.5)
            compare(p.units[1].y, 0.5)
            compare(p.units[1].orient, -1)
            compare(findChild(p, "coverageY").text, "2.50")
            // Orientation and pickup width 0 keep what the unit had, as the
            // coordinates do.
            d.emitQueued("sigGetConfigJsonBySn", [JSON.stringify([
                { sn: "H1", y: 3.5, orientation_mode: 0, preprocess_zooming_mode: 0 },
                { sn: "H2", orientation_mode: 0, preprocess_zooming_mode: 0 }])])
            tryVerify(function () { return p.units[0].y === 3.5 })
            compare(p.units[0].orient, 1)
            compare(p.units[0].mode, 3)
            compare(p.units[1].orient, -1)
            compare(p.units[1].mode, -1)
        }

        // Units that share a serial number, or report none, cannot be
        // told apart by a write or a reply addressed by serial number: no
        // placement is written for them (the page says so), and a reply
        // naming their serial number moves neither.
        function test_hybrid_placement_by_shared_serial_is_refused() {
            var d = TestHarness.addDevice({ productName: "JTK477S", serialNumber: "HUB", state: 1,
                                            config: { model: "JTK477S", settingsEnable: 15, device_vendor_enum: 2 } })
            d.addUnit({ productName: "JQ84S", serialNumber: "H1", state: 1, config: { model: "JQ84S", device_vendor_enum: 1 } })
            d.addUnit({ productName: "JQ84SC", serialNumber: "H1", state: 1, config: { model: "JQ84SC", device_vendor_enum: 1 } })
            d.addUnit({ productName: "JQ84S", serialNumber: "", state: 1, config: { model: "JQ84S", device_vendor_enum: 1 } })
            d.addUnit({ productName: "JQ84S", serialNumber: "H4", state: 1, config: { model: "JQ84S", device_vendor_enum: 1 } })
            Global.leftShowIndex = 0
            Global.curDev.device = d
            Global.curDev.device_model = "JTK477S"
            Global.teaSetting.roomWidth = 6
            Global.teaSetting.roomLength = 5
            Global.teaSetting.roomHeight = 3
            var p = openHybrid()
            compare(p.units.length, 4)
            messages.clear()
            for (var i = 0; i < 3; ++i) {
                p.drop(i, 3.1 * p.scale, 1.2 * p.scale)
                p.select(i)
                p.setOrientation(1)
            }
            compare(writes(d), [], "no write by a serial number that is not the unit's own")
            verify(messages.count >= 3)
            p.drop(3, 3.1 * p.scale, 1.2 * p.scale)
            compare(writes(d), [[{ sn: "H4", x: 3.5 }], [{ sn: "H4", y: 1.5 }]])
            var y0 = p.units[0].y, y1 = p.units[1].y
            d.emitQueued("sigGetConfigJsonBySn", [JSON.stringify([{ sn: "H1", y: 2.5 }, { sn: "H4", y: 4.5 }])])
            tryVerify(function () { return p.units[3].y === 4.5 })
            compare([p.units[0].y, p.units[1].y], [y0, y1])
        }

        function test_hybrid_drop_writes_x_then_y() {
            var d = hub()
            var p = openHybrid()
            p.drop(0, 3.1 * p.scale, 1.2 * p.scale)
            compare(writes(d), [[{ sn: "H1", x: 3.5 }], [{ sn: "H1", y: 1.5 }]])
            compare(d.getCascade(1).calls.filter(function (c) { return c.name === "setDeviceX" }).pop().args, ["3.5"])
        }

        function test_hybrid_ring_and_orientation() {
            var d = hub()
            var p = openHybrid()
            p.ringClicked(0, 2)
            compare(writes(d).pop(), [{ sn: "H1", preprocess_zooming_mode: 2 }])
            compare(p.units[0].mode, 2)
            p.setOrientation(2)
            compare(writes(d).pop(), [{ sn: "H1", orientation_mode: 2 }])
            compare(p.units[0].orient, 2)
            var n = writes(d).length
            p.ringClicked(0, 1)
            compare(writes(d).length, n)
            compare(p.units[0].mode, 1)
        }

        function test_hybrid_heights_checked_data() {
            return [
                { tag: "height", key: "z", text: "2.5", ok: true },
                { tag: "speaker", key: "speaker_height", text: "1.2", ok: true },
                { tag: "too high", key: "z", text: "3", ok: false },
                { tag: "text", key: "speaker_height", text: "tall", ok: false }
            ]
        }
        function test_hybrid_heights_checked(t) {
            var d = hub()
            var p = openHybrid()
            var n = writes(d).length
            compare(p.setHeight(t.key, t.text), t.ok)
            compare(writes(d).length, n + (t.ok ? 1 : 0))
            if (t.ok) {
                var o = { sn: "H1" }
                o[t.key] = Number(t.text)
                compare(writes(d).pop(), [o])
            }
        }

        // The room of a hybrid system lives in its main unit, and stays within range.
        function test_hybrid_room_goes_to_main_unit_data() {
            return [
                { tag: "typed", act: function (p) { return p.setRoom("width", "7.5") }, key: "room_width", v: "7.5", ok: true },
                { tag: "minus at zero", before: 0.5, act: function (p) { p.stepRoom("length", -1); return true }, key: "room_length", v: "0", ok: true },
                { tag: "plus at max", before: 60, act: function (p) { p.stepRoom("length", 1); return true }, key: "room_length", v: "60", ok: true },
                { tag: "negative", act: function (p) { return p.setRoom("height", "-1") }, ok: false },
                { tag: "text", act: function (p) { return p.setRoom("width", "6m") }, ok: false }
            ]
        }
        function test_hybrid_room_goes_to_main_unit(t) {
            var d = hub()
            if (t.before !== undefined) Global.teaSetting.roomLength = t.before
            var p = openHybrid()
            var n = d.callCount("setConfigJson")
            compare(t.act(p), t.ok)
            compare(d.callCount("setConfigJson"), n + (t.ok ? 1 : 0))
            compare(TestHarness.written.filter(function (w) { return w.indexOf("room_") === 0 }), [])
            if (!t.ok) return
            var o = {}
            o[t.key] = t.v
            compare(JSON.parse(d.lastArgs("setConfigJson")[0]), o)
            compare(d.lastArgs("setConfigJson")[1], 2)
        }

        function typeInto(field, text) {
            mouseClick(field)
            field.selectAll()
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            keyClick(Qt.Key_Return)
        }

        // Typing a name renames the unit through the unit list and refreshes
        // its rows; nothing else is written to the device, so nothing can
        // later say the device did not take it.
        function test_rename_goes_through_unit_list_data() {
            return [ { tag: "sdk", hybrid: false, row: 1, sn: "U84" },
                     { tag: "hybrid", hybrid: true, row: 1, sn: "H1" } ]
        }
        function test_rename_goes_through_unit_list(t) {
            var d = t.hybrid ? hub() : system()
            var p = t.hybrid ? openHybrid() : createTemporaryObject(coverage, root)
            if (!t.hybrid)
                mouseClick(findChild(p, "coverageTiles").itemAtIndex(1))
            compare(p.units[p.selected].sn, t.sn)
            var before = d.calls.length
            var unitCalls = d.getCascade(t.row).calls.length
            var props = findChild(p, "coverageProperties")
            tryCompare(props, "height", 45 + props.contentHeight)
            rowChanges.clear()
            messages.clear()
            typeInto(findChild(p, "coverageName"), "Front desk")
            compare(d.getCascade(t.row).lastArgs("setDeviceName"), ["Front desk"])
            // Enter and the lost focus that follows rename once.
            compare(d.getCascade(t.row).callCount("setDeviceName"), 1)
            compare(d.getCascade(t.row).calls.length, unitCalls + 1)
            verify(rowChanges.signalArguments.some(function (a) { return a[0].row === t.row }))
            compare(d.calls.slice(before), [])
            verify(!findChild(p, "coverageWriteTimer").running)
            compare(p.pendingWrites, 0)
            tryVerify(function () {
                var tile = findChild(p, "coverageTiles").itemAtIndex(p.selected)
                return tile !== null && findChild(tile, "tileName").text === "Front desk"
            })
            compare(messages.count, 0)
        }

        // A placement write the device refuses, or leaves unanswered, is told.
        function test_hybrid_placement_refused_is_shown_data() {
            return [ { tag: "refused", answer: 1 }, { tag: "no answer", answer: null } ]
        }
        function test_hybrid_placement_refused_is_shown(t) {
            var d = hub()
            var p = openHybrid()
            p.replyTimeout = 100
            messages.clear()
            verify(p.setHeight("z", "2.5"))
            if (t.answer !== null)
                d.emitQueued("sigSetConfigJsonBySn", [t.answer])
            tryCompare(messages, "count", 1)
            compare(messages.signalArguments[0][0], "The device did not take the placement.")
            compare(p.pendingWrites, 0)
        }

        // The plan at the finest zoom (a metre is 100 px), the room in view.
        function zoomIn(p) {
            var plan = findChild(p, "coveragePlan")
            mouseWheel(plan, plan.width / 2, plan.height / 2, 0, 24 * 120)
            compare(p.scale, 100)
            plan.centreRoom()
            return plan
        }
        // The centre of unit i's innermost ring, in page pixels.
        function ringAt(p, i) {
            var ring = findChild(findChild(p, "coverageUnit" + i), "ring1")
            return ring.mapToItem(p, ring.width / 2, ring.height / 2)
        }
        // Where unit i is drawn, in metres on the plan.
        function drawnAt(p, i) {
            var u = findChild(p, "coverageUnit" + i)
            return [(u.x + u.width / 2) / p.scale, (u.y + u.height / 2) / p.scale]
        }
        // A mouse drag by (dx, dy) page pixels from `from`: the first move
        // passes the drag threshold, the unit follows from there.
        function dragBy(p, from, dx, dy) {
            mousePress(p, from.x, from.y)
            mouseMove(p, from.x + 20, from.y + 20, -1, Qt.LeftButton)
            mouseMove(p, from.x + 20 + dx / 2, from.y + 20 + dy / 2, -1, Qt.LeftButton)
            mouseMove(p, from.x + 20 + dx, from.y + 20 + dy, -1, Qt.LeftButton)
            mouseRelease(p, from.x + 20 + dx, from.y + 20 + dy)
        }
        function placementWrites(d) {
            return writes(d).filter(function (w) { return w[0].x !== undefined || w[0].y !== undefined })
        }

        // A unit let go snaps to the centre of the metre cell under its
        // centre, in its own cell too; only a new cell is written; and the
        // unit then follows the zoom from its place.
        function test_release_snaps_to_cell_centre_data() {
            return [
                { tag: "sdk, own cell", hybrid: false, dx: 30, dy: 25, to: [0.5, 0.5] },
                { tag: "sdk, other cell", hybrid: false, dx: 210, dy: 110, to: [2.5, 1.5] },
                { tag: "hybrid, own cell", hybrid: true, dx: -40, dy: 45, to: [0.5, 0.5] },
                { tag: "hybrid, other cell", hybrid: true, dx: 210, dy: 110, to: [2.5, 1.5] }
            ]
        }
        function test_release_snaps_to_cell_centre(t) {
            var d = t.hybrid ? hub() : system()
            var p = t.hybrid ? openHybrid() : createTemporaryObject(coverage, root)
            var sn = p.units[1].sn
            var unit = d.getCascade(p.units[1].row)
            zoomIn(p)
            compare(drawnAt(p, 1), [0.5, 0.5])
            var moved = t.to[0] !== 0.5 || t.to[1] !== 0.5
            dragBy(p, ringAt(p, 1), t.dx, t.dy)
            tryVerify(function () { var at = drawnAt(p, 1); return at[0] === t.to[0] && at[1] === t.to[1] }, 2000,
                      String(drawnAt(p, 1)))
            compare([p.units[1].x, p.units[1].y], t.to)
            compare(unit.callCount("setDeviceX"), moved ? 1 : 0)
            if (moved)
                compare([unit.lastArgs("setDeviceX"), unit.lastArgs("setDeviceY")], [[String(t.to[0])], [String(t.to[1])]])
            compare(placementWrites(d), t.hybrid && moved ? [[{ sn: sn, x: t.to[0] }], [{ sn: sn, y: t.to[1] }]] : [])
            compare(findChild(p, "coverageX").text, t.to[0].toFixed(2))
            // Zooming out keeps it on its cell centre.
            var plan = findChild(p, "coveragePlan")
            mouseWheel(plan, plan.width / 2, plan.height / 2, 0, -3 * 120)
            compare(p.scale, 74)
            compare(drawnAt(p, 1), t.to)
        }

        // The same rule over generated drags: wherever a drag lets go, the
        // unit lies on the centre of the cell under its centre, and exactly
        // the drags that change its cell are written.
        function test_release_snaps_property() {
            // One ceiling microphone, so every press finds it.
            var d = TestHarness.addDevice({ productName: "JQ64S", serialNumber: "S1", state: 1,
                                            config: { model: "JQ64S", settingsEnable: 3, device_vendor_enum: 1 } })
            var unit = d.addUnit({ productName: "JQ84SC", serialNumber: "OV2A01", state: 1, config: { model: "JQ84SC" } })
            Global.leftShowIndex = 0
            Global.curDev.device = d
            Global.teaSetting.roomWidth = 6
            Global.teaSetting.roomLength = 5
            var p = createTemporaryObject(coverage, root)
            compare(p.units.length, 1)
            zoomIn(p)
            var seed = 20240607
            var rand = function () { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
            var room = findChild(p, "coverageRoom")
            for (var n = 0; n < 25; ++n) {
                var before = drawnAt(p, 0)
                // A point in the room, clear of its edge; every fourth one in
                // the unit's own cell.
                var own = n % 4 === 0
                var tx = own ? (before[0] - 0.45 + rand() * 0.9) * 100 : 5 + rand() * (room.width - 10)
                var ty = own ? (before[1] - 0.45 + rand() * 0.9) * 100 : 5 + rand() * (room.height - 10)
                var cell = [Math.floor(tx / 100) + 0.5, Math.floor(ty / 100) + 0.5]
                var changed = cell[0] !== before[0] || cell[1] !== before[1]
                var placed = unit.callCount("setDeviceX")
                dragBy(p, ringAt(p, 0), tx - before[0] * 100, ty - before[1] * 100)
                var msg = String([n, tx, ty, drawnAt(p, 0)])
                tryVerify(function () { var at = drawnAt(p, 0); return at[0] === cell[0] && at[1] === cell[1] }, 2000, msg)
                compare([p.units[0].x, p.units[0].y], cell, msg)
                compare(unit.callCount("setDeviceX") - placed, changed ? 1 : 0, msg)
            }
        }

        // A click on the selected unit sends the ring under the pointer by
        // its distance from the unit's centre, not by the rings' square
        // boxes; outside the outer ring nothing is sent. Each ring click also
        // brings the unit's properties back in view. Generated points at the
        // finest zoom (a unit's item is scaled 100/120 there), turned units
        // and both pages, plus the two points a square box got wrong.
        function test_ring_click_by_distance_data() {
            return [ { tag: "sdk", hybrid: false, orient: 0 },
                     { tag: "sdk, turned", hybrid: false, orient: 1 },
                     { tag: "hybrid", hybrid: true, orient: 0 } ]
        }
        function test_ring_click_by_distance(t) {
            var d = t.hybrid ? hub() : system()
            var p = t.hybrid ? openHybrid() : createTemporaryObject(coverage, root)
            var i = 1
            var sn = p.units[i].sn
            // Move the unit off the other one, so only its rings are under the points.
            p.moveTo(i, 3.5, 2.5)
            if (t.orient !== 0) {
                d.emitQueued("sigTeaDeviceOrientationModeStateUpdate", [sn, t.orient, 0])
                tryVerify(function () { return p.units[i].orient === t.orient })
            }
            zoomIn(p)
            var item = findChild(p, "coverageUnit" + i)
            var c = item.mapToItem(p, item.width / 2, item.height / 2)
            mouseClick(p, c.x, c.y)
            compare(p.selected, i)
            var props = findChild(p, "coverageProperties"), work = findChild(p, "coverageWorkspace")
            var sent = function () {
                if (t.hybrid)
                    return writes(d).filter(function (w) { return w[0].preprocess_zooming_mode !== undefined })
                                    .map(function (w) { return w[0].preprocess_zooming_mode })
                return d.calls.filter(function (x) { return x.name === "setTeaDevicePreprocessZoomingMode" })
                              .map(function (x) { compare(x.args[0], sn); return x.args[1] })
            }
            // The ring a point lies in, from the drawn radii (item pixels).
            var local = 120 / p.scale
            var expected = function (dx, dy) {
                var r = Math.sqrt(dx * dx + dy * dy) * local
                return r <= 30 ? 1 : r <= 60 ? 2 : r <= 90 ? 3 : r <= 120 ? 0 : -1
            }
            var points = [ [64 / Math.SQRT2, 64 / Math.SQRT2], [110 / Math.SQRT2, -110 / Math.SQRT2] ]
            var seed = 51410 + t.orient
            var rand = function () { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
            while (points.length < 60) {
                var dx = (rand() * 2 - 1) * 125, dy = (rand() * 2 - 1) * 125
                var r = Math.sqrt(dx * dx + dy * dy) * local
                // Clear of a ring's edge by more than a pixel's rounding.
                if ([30, 60, 90, 120].some(function (e) { return Math.abs(r - e) < 2.5 }))
                    continue
                points.push([dx, dy])
            }
            compare(expected(points[0][0], points[0][1]), 3)
            compare(expected(points[1][0], points[1][1]), -1)
            for (var n = 0; n < points.length; ++n) {
                var pt = points[n]
                var want = expected(pt[0], pt[1])
                var msg = "point " + n + " (" + pt + ") ring " + want
                if (!work.expand)
                    mouseClick(work, work.width / 2, 20)
                verify(work.expand && !props.expand, msg)
                var before = sent()
                mouseClick(p, c.x + pt[0], c.y + pt[1])
                compare(p.selected, i, msg)
                if (want < 0) {
                    compare(sent(), before, msg)
                    verify(!props.expand, msg)
                    continue
                }
                compare(sent(), before.concat([want]), msg)
                verify(props.expand, msg)
                verify(!work.expand, msg)
                compare(Global.teaSetting.coverageIndex, p.units[i].row, msg)
            }
        }

        // A press on any ring of an unselected unit selects it, whether a
        // click or a drag follows, and sends no pickup width; a click on a
        // ring of the selected unit then does.
        function test_press_selects_unselected_unit_data() {
            return [
                { tag: "sdk, click", hybrid: false, drag: false },
                { tag: "sdk, drag", hybrid: false, drag: true },
                { tag: "hybrid, click", hybrid: true, drag: false },
                { tag: "hybrid, drag", hybrid: true, drag: true }
            ]
        }
        function test_press_selects_unselected_unit(t) {
            var d = t.hybrid ? hub() : system()
            var p = t.hybrid ? openHybrid() : createTemporaryObject(coverage, root)
            zoomIn(p)
            compare(p.selected, 0)
            var modes = function () {
                return t.hybrid ? writes(d).filter(function (w) { return w[0].preprocess_zooming_mode !== undefined })
                                : d.calls.filter(function (c) { return c.name === "setTeaDevicePreprocessZoomingMode" })
                                         .map(function (c) { return c.args })
            }
            // Both units start on the same cell; the second lies on top.
            var at = ringAt(p, 1)
            if (t.drag)
                dragBy(p, at, 100, 0)
            else
                mouseClick(p, at.x, at.y)
            compare(p.selected, 1)
            compare(Global.teaSetting.coverageIndex, p.units[1].row)
            compare(findChild(p, "coverageName").text, p.units[1].name)
            verify(findChild(p, "coverageProperties").expand)
            compare(modes(), [])
            at = ringAt(p, 1)
            mouseClick(p, at.x, at.y)
            compare(p.selected, 1)
            compare(modes(), t.hybrid ? [[{ sn: p.units[1].sn, preprocess_zooming_mode: 1 }]] : [[p.units[1].sn, 1]])
        }

        // Reopening the window with its "Setting" button starts the plan
        // from the first unit again; switching tabs keeps the SDK page's
        // choice, while the hybrid page starts from its first shown unit
        // whenever it is shown.
        function test_reopen_selects_first_unit_data() {
            return [ { tag: "sdk", hybrid: false, first: "SYS", second: "U84", afterTabs: "U84" },
                     { tag: "hybrid", hybrid: true, first: "H1", second: "H2", afterTabs: "H1" } ]
        }
        function test_reopen_selects_first_unit(t) {
            if (t.hybrid) hub(); else system()
            Global.curDev.device_model = t.hybrid ? "JTK477S" : "JQ84S"
            Global.curDev.device_vendor_enum = t.hybrid ? 2 : 1
            Global.curDev.setting_type = 15
            Global.rightShowIndex = 4
            var pane = createTemporaryObject(rightPane, root)
            var button = findChild(pane, "teaSettingButton")
            tryVerify(function () { return button.visible && pane.deviceOnline })
            mouseClick(button)
            var win = null
            tryVerify(function () { win = pane.teaWindow; return win !== null && win.visible })
            var tab = function (i) { mouseClick(findChild(win.contentItem, "teaTab" + i)) }
            var p = null
            var shown = function () {
                tryVerify(function () { p = findChild(win.contentItem, "teaCoverage"); return p !== null && p.visible })
                return p.units[p.selected].sn
            }
            var chooseSecond = function () {
                var tiles = findChild(p, "coverageTiles")
                tryVerify(function () { return tiles.itemAtIndex(1) !== null })
                mouseClick(tiles.itemAtIndex(1))
                compare(p.units[p.selected].sn, t.second)
            }
            tab(1)
            compare(shown(), t.first)
            chooseSecond()
            tab(0)
            tab(1)
            compare(shown(), t.afterTabs)
            chooseSecond()
            win.close()
            tryCompare(win, "visible", false)
            mouseClick(button)
            tryCompare(win, "visible", true)
            compare(Global.teaSetting.coverageIndex, 0)
            tab(1)
            compare(shown(), t.first)
            compare(findChild(p, "coverageName").text, p.units[p.selected].name)
            win.close()
        }

        // A tile name longer than two lines ends in an ellipsis and shows
        // whole on hover; a short one is whole and brings no tip.
        function test_long_tile_name() {
            var d = system()
            var longName = "Ceiling microphone above the long boardroom table by the north window"
            d.getCascade(1).productName = longName
            var p = createTemporaryObject(coverage, root)
            var tiles = findChild(p, "coverageTiles")
            tryVerify(function () { return tiles.itemAtIndex(1) !== null })
            var tile = tiles.itemAtIndex(1), shortTile = tiles.itemAtIndex(0)
            var name = findChild(tile, "tileName")
            compare(name.text, longName)
            verify(name.truncated)
            compare(name.lineCount, 2)
            compare(name.elide, Text.ElideRight)
            verify(!findChild(shortTile, "tileName").truncated)
            mouseMove(shortTile, shortTile.width / 2, shortTile.height / 2)
            mouseMove(tile, tile.width / 2, tile.height / 2)
            var tip = findChild(tile, "tileNameTip")
            tryVerify(function () { return tip.item !== null && tip.item.visible })
            compare(tip.item.text, longName)
            verify(!findChild(shortTile, "tileNameTip").active)
            mouseMove(p, p.width / 2, p.height / 2)
            tryVerify(function () { return !tip.item.visible })
        }

        // Only the selected unit lights its rings, as many as its mode covers.
        function test_selected_rings_follow_mode_data() {
            return [
                { tag: "omni", mode: 0, lit: [true, true, true, true] },
                { tag: "thirty", mode: 1, lit: [false, true, false, false] },
                { tag: "forty-five", mode: 2, lit: [false, true, true, false] },
                { tag: "sixty", mode: 3, lit: [false, true, true, true] }
            ]
        }
        function test_selected_rings_follow_mode(t) {
            var d = hub()
            var p = openHybrid()
            // A mode of 0 comes by its update; the placement reply keeps a 0 out.
            d.emitQueued("sigTeaDevicePreprocessZoomingModeStateUpdate", ["H1", t.mode, 0])
            d.emitQueued("sigTeaDevicePreprocessZoomingModeStateUpdate", ["H2", 0, 0])
            tryVerify(function () { return p.units[0].mode === t.mode && p.units[1].mode === 0 })
            var rings = function (i) {
                var item = findChild(p, "coverageUnit" + i)
                return [0, 1, 2, 3].map(function (m) { return findChild(item, "ring" + m).lit })
            }
            compare(rings(0), t.lit)
            compare(rings(1), [false, false, false, false])
        }

        // Properties and Workspace are expanders: a header click opens its
        // section and closes the other; a second click closes it again.
        function test_sections_open_one_at_a_time_data() {
            return [ { tag: "sdk", hybrid: false, model: "JQ84S", last: "orientation2" },
                     { tag: "sdk full set", hybrid: false, model: "JTK477S", last: "coverageSpeakerHeight" },
                     { tag: "hybrid", hybrid: true, last: "coverageSpeakerHeight" } ]
        }
        function test_sections_open_one_at_a_time(t) {
            if (t.hybrid) hub(); else { system(); Global.curDev.device_model = t.model }
            var p = t.hybrid ? openHybrid() : createTemporaryObject(coverage, root)
            var props = findChild(p, "coverageProperties"), work = findChild(p, "coverageWorkspace")
            var header = 45
            // A selected unit opens with its properties.
            compare(p.selected, 0)
            verify(props.visible)
            verify(props.expand)
            verify(!work.expand)
            tryCompare(props, "height", header + props.contentHeight)
            tryCompare(work, "height", header)
            // The section ends just below its last field: no empty block.
            var last = findChild(props, t.last)
            verify(last.visible)
            var lastBottom = last.mapToItem(props, 0, last.height).y
            verify(lastBottom <= props.height && props.height - lastBottom <= 16, [lastBottom, props.height])
            mouseClick(work, work.width / 2, header / 2)
            verify(work.expand)
            verify(!props.expand)
            tryCompare(props, "height", header)
            tryCompare(work, "height", header + work.contentHeight)
            // The room fields sit inside the opened section.
            var w = findChild(p, "room_width")
            var at = w.mapToItem(work, 0, 0)
            verify(at.y >= header && at.y + w.height <= work.height, at.y)
            compare(w.text, "6.00")
            mouseClick(props, props.width / 2, header / 2)
            verify(props.expand)
            verify(!work.expand)
            tryCompare(work, "height", header)
            tryCompare(props, "height", header + props.contentHeight)
            mouseClick(props, props.width / 2, header / 2)
            verify(!props.expand)
            verify(!work.expand)
            // Choosing a unit opens its properties again.
            mouseClick(work, work.width / 2, header / 2)
            p.select(1)
            verify(props.expand)
            verify(!work.expand)
        }

        // Without a ceiling microphone there is nothing to show properties
        // of; the room section is open instead.
        function test_no_unit_opens_workspace() {
            var d = TestHarness.addDevice({ productName: "JQ64S", serialNumber: "S1", state: 1,
                                            config: { model: "JQ64S", settingsEnable: 3, device_vendor_enum: 1 } })
            d.addUnit({ productName: "JRQ677", serialNumber: "R1", state: 1, config: { model: "JRQ677" } })
            Global.leftShowIndex = 0
            Global.curDev.device = d
            Global.teaSetting.roomWidth = 6
            Global.teaSetting.roomLength = 5
            var p = createTemporaryObject(coverage, root)
            compare(p.selected, -1)
            verify(!findChild(p, "coverageProperties").visible)
            verify(findChild(p, "coverageWorkspace").expand)
        }

        // The Mute button sits at the page's bottom right and sends nothing.
        function test_mute_button_does_nothing() {
            var d = system()
            var p = createTemporaryObject(coverage, root)
            var b = findChild(p, "coverageMute")
            verify(b)
            verify(b.visible)
            compare(b.text, "Mute")
            compare(b.width, 100)
            compare(b.height, 40)
            var at = b.mapToItem(p, 0, 0)
            compare(at.x + b.width, p.width)
            compare(at.y + b.height, p.height)
            var count = function () {
                var n = d.calls.length
                for (var r = 0; r < 4; ++r) n += d.getCascade(r).calls.length
                return n
            }
            var before = count(), written = TestHarness.written.length, sel = p.selected
            messages.clear()
            mouseClick(b)
            wait(50)
            compare(count(), before)
            compare(TestHarness.written.length, written)
            compare(messages.count, 0)
            compare(p.selected, sel)
        }
    }
}
