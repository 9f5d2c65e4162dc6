import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"

// What the Device Update cards draw: the progress track at 0 % wherever a
// card lies on the screen, "All" partly checked, and a group row's result
// on one line at the window's width at 1280 x 800. The pictures need a
// window system: CTest runs this file again on Xvfb with the screen scale
// of 1280 x 800 (qml.tst_updatescreens.xvfb075).
Item {
    id: root
    width: 1100
    height: 700

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    // The page, shifted by a fraction of a pixel, as a card lies anywhere
    // between the screen's pixels.
    Item {
        id: holder
        width: root.width
        height: root.height
    }
    Component { id: pageComponent; UpdateList { width: holder.width; height: holder.height } }

    TestCase {
        name: "updatescreens"
        when: windowShown

        function entry(id, version, url, md5) {
            return { id: id, attributes: { version: version, state: "release",
                     otaFiles: [{ file: { data: { attributes: { url: url, provider_metadata: { md5: md5 } } } } }] } }
        }
        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({ jgy47_upgrade_notify: "1" })
            FirmwareCatalogue.clear()
            holder.y = 0
            TestHarness.startLogCapture()
        }
        function cleanup() {
            Global.leftShowIndex = -1
            root.width = 1100
            TestHarness.clearDevices()
            compare(TestHarness.qmlWarnings(), [])
        }
        function needPictures() {
            if (Qt.platform.pluginName === "offscreen" || Qt.platform.pluginName === "minimal")
                skip("pictures need a window system")
        }
        function open(dev) {
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(pageComponent, holder, { device: dev })
            verify(page)
            TestHarness.flush()
            wait(50)
            return page
        }
        function firstCard(page) {
            var it = page.list.cards.itemAt(0)
            return it.item !== undefined ? it.item : it
        }
        // The window as drawn, in the screen's pixels, and their size in ours.
        function picture() {
            wait(30)
            var img = grabImage(root)
            return { img: img, s: img.width / root.width }
        }
        function near(img, x, y, c, tol) {
            return Math.abs(img.red(x, y) - c[0]) <= tol && Math.abs(img.green(x, y) - c[1]) <= tol
                   && Math.abs(img.blue(x, y) - c[2]) <= tol
        }
        // Whether a line of the track's grey runs along most of the bar.
        function trackDrawn(bar) {
            var p = picture()
            var at = bar.mapToItem(root, 0, 0)
            var k = p.s * holder.scale
            var x0 = Math.ceil(at.x * p.s + 4 * k), x1 = Math.floor(at.x * p.s + bar.width * 0.8 * k)
            var y0 = Math.max(0, Math.floor(at.y * p.s - 2 * k)), y1 = Math.ceil(at.y * p.s + (bar.height + 2) * k)
            for (var y = y0; y <= y1; ++y) {
                var hits = 0
                for (var x = x0; x <= x1; ++x)
                    if (near(p.img, x, y, [0xC4, 0xC6, 0xC8], 40))
                        ++hits
                if (hits >= (x1 - x0) * 0.9)
                    return true
            }
            return false
        }

        // Ready, and flashing at 0 % before the first report (its figure
        // shown beside the bar): the track is drawn, wherever the card lies
        // between the screen's pixels; on the single card and a group row.
        function test_track_drawn_at_zero_data() {
            return [
                { tag: "unit card ready", model: "QG47", units: 1, flashing: false },
                { tag: "unit card at 0 %", model: "QG47", units: 1, flashing: true },
                { tag: "group row ready", model: "JQ67", units: 2, flashing: false },
                { tag: "group row at 0 %", model: "JQ67", units: 2, flashing: true },
            ]
        }
        function test_track_drawn_at_zero(d) {
            needPictures()
            var slug = d.model.toLowerCase()
            FirmwareCatalogue.setItems(slug, [entry(4, "9.0", "https://h/x.bin", "aa")])
            var dev = TestHarness.addDevice({ productName: d.model, serialNumber: "SN0", config: { model: d.model, slug: slug } })
            var units = [dev]
            for (var u = 1; u < d.units; ++u)
                units.push(dev.addUnit({ productName: d.model, serialNumber: "SN" + u, config: { model: d.model, slug: slug } }))
            var page = open(dev)
            var card = firstCard(page)
            if (d.flashing) {
                mouseClick(findChild(card, "updateButton"))
                for (var k = 0; k < units.length; ++k)
                    units[k].state = 2
                TestHarness.setDeviceState(dev, 2)
                dev.truncateUnits(units.length)
                TestHarness.flush()
            }
            var where = d.units > 1 ? findChild(card, "unitRow0") : card
            var percent = findChild(where, "percent")
            tryCompare(percent, "visible", d.flashing)
            if (d.flashing)
                compare(percent.text, "0 %")
            var bar = findChild(where, "progressBar")
            verify(bar, "a progress bar")
            for (var step = 0; step < 8; ++step) {
                holder.y = step / 8
                verify(trackDrawn(bar), "the track at " + holder.y + " px: " + (d.flashing ? "flashing at 0 %" : "ready"))
            }
            TestHarness.setDeviceState(dev, 1)
        }

        // Every progress bar's track is at least one screen pixel tall:
        // thinner, at a screen scale below 1, it falls between the screen's
        // pixels and is not drawn (CTest runs this file at 0.75 too).
        function test_track_at_least_one_screen_pixel() {
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "HUB", config: { model: "JTK477", slug: "jtk477" } })
            for (var i = 1; i <= 2; ++i)
                dev.addUnit({ productName: "JQ67", serialNumber: "M" + i, config: { model: "JQ67", slug: "jq67" } })
            var page = open(dev)
            var bars = []
            var walk = function (item) {
                if (item.objectName === "progressBar")
                    bars.push(item)
                for (var k = 0; k < item.children.length; ++k)
                    walk(item.children[k])
            }
            walk(page)
            compare(bars.length, 3, "the hub's card and the two group rows")
            for (var b = 0; b < bars.length; ++b) {
                var track = findChild(bars[b], "track")
                verify(track, "a track")
                verify(track.height * Screen.devicePixelRatio >= 0.999,
                       "track of " + track.height + " px at a screen scale of " + Screen.devicePixelRatio)
            }
        }

        // "All" over the units: drawn checked, partly checked (some units)
        // or unchecked; partly checked is neither of the others.
        function test_all_partly_checked_drawn() {
            needPictures()
            var dev = TestHarness.addDevice({ productName: "JQ67", serialNumber: "M0", config: { model: "JQ67", slug: "jq67" } })
            for (var i = 1; i <= 2; ++i)
                dev.addUnit({ productName: "JQ67", serialNumber: "M" + i, config: { model: "JQ67", slug: "jq67" } })
            var page = open(dev)
            var card = firstCard(page)
            var all = findChild(card, "allCheck")
            var box = all.indicator
            var look = function () {
                var p = picture()
                var at = box.mapToItem(root, 0, 0)
                var px = function (fx, fy) {
                    var x = Math.round((at.x + box.width * fx) * p.s), y = Math.round((at.y + box.height * fy) * p.s)
                    return [p.img.red(x, y), p.img.green(x, y), p.img.blue(x, y)]
                }
                // Every pixel of the box, then inside the frame off the middle, and the middle.
                var all = []
                for (var fy = 0.1; fy < 0.95; fy += 0.1)
                    for (var fx = 0.1; fx < 0.95; fx += 0.1)
                        all.push(px(fx, fy).join(","))
                return { fill: px(0.25, 0.2), middle: px(0.5, 0.5), all: all.join(" ") }
            }
            var white = function (c) { return c[0] > 235 && c[1] > 235 && c[2] > 235 }
            compare(all.checkState, Qt.Checked)
            var checked = look()
            verify(!white(checked.fill), "checked: filled")
            mouseClick(findChild(findChild(card, "unitRow1"), "unitCheck"))
            compare(all.checkState, Qt.PartiallyChecked)
            var partly = look()
            verify(!white(partly.fill), "partly checked: filled, " + partly.fill)
            verify(white(partly.middle), "partly checked: a bar across the middle, " + partly.middle)
            verify(partly.all !== checked.all, "partly checked is drawn unlike checked")
            card.setAll(false)
            compare(all.checkState, Qt.Unchecked)
            var none = look()
            verify(white(none.fill), "unchecked: empty, " + none.fill)
            verify(white(none.middle), "unchecked: empty, " + none.middle)
        }

        // A group row's texts at the window's width at 1280 x 800 (the
        // screen scale makes the window 1707 wide; the device list takes
        // 240) and at the narrowest page: the result reads on one line,
        // and the row's texts stay inside the row, clear of the version box.
        function test_group_row_texts_data() {
            return [ { tag: "1280 x 800", width: 1707 - 240 }, { tag: "narrowest page", width: 800 } ]
        }
        function test_group_row_texts(d) {
            root.width = d.width
            var dev = TestHarness.addDevice({ productName: "Microphone JQ67", serialNumber: "OV25Q6700011", currentVersion: "1.7.0",
                                              config: { model: "JQ67", slug: "jq67" } })
            dev.addUnit({ productName: "Microphone JQ67", serialNumber: "OV25Q6700012", currentVersion: "1.7.0",
                          config: { model: "JQ67", slug: "jq67" } })
            var page = open(dev)
            var card = firstCard(page)
            var row = findChild(card, "unitRow0")
            dev.updateState = 3
            SubDeviceListModel.freshItem(0)
            TestHarness.flush()
            var result = findChild(row, "result")
            tryCompare(result, "visible", true)
            compare(result.text, "Upgrade successful")
            compare(result.lineCount, 1, "on one line at width " + result.width)
            verify(result.width >= row.width * 0.6, "as wide as the row: " + result.width + " of " + row.width)
            var versionBox = findChild(card, "versionCombo")
            var names = ["unitLabel", "serial", "version", "result"]
            for (var i = 0; i < names.length; ++i) {
                var t = findChild(row, names[i])
                var right = t.mapToItem(card, t.width, 0).x
                verify(right <= versionBox.x, names[i] + " ends at " + right + ", past the version box at " + versionBox.x)
                var bottom = t.mapToItem(row, 0, t.height).y
                verify(bottom <= row.height, names[i] + " below its row")
            }
        }
    }
}
