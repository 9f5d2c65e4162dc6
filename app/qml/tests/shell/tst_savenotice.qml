import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/shell"
import "qrc:/qml/shell/pagetables.js" as Tables

// The "Save successful" notice covers no control the user could reach on
// any page the right pane shows: every page of every table, at the size the
// right pane has in the 1280 x 800 main window (less the device list, its
// gap and the title bar), with the notice up while the page's scrollers are
// moved to generated places under it, and while it stands at generated
// places a page before had left free.
Item {
    id: root
    width: 1280 - 240 - 24
    height: 800 - 50

    RightPane { id: pane; anchors.fill: parent }

    TestCase {
        name: "savenotice"
        when: windowShown

        function rows() {
            var out = []
            var views = [{ table: Tables.device, index: 1, name: "device" }, { table: Tables.image, index: 2, name: "image" },
                         { table: Tables.audio, index: 3, name: "audio" }]
            views.forEach(function (v) {
                for (var m in v.table.models)
                    out.push({ tag: v.name + " " + m, model: m, index: v.index })
            })
            return out
        }
        function cleanup() {
            Global.rightShowIndex = -1
            pane.saveNotice.visible = false
            pane.saveNoticeTime = 3000
            TestHarness.flush()
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
        }

        // What the user can reach with the pointer or the keyboard: by the
        // kind of item, as Qt Quick makes it (its class name), or by what a
        // control of Qt Quick Controls offers.
        function reachable(item) {
            var kind = String(item).split("(")[0]
            if (kind.indexOf("QQuickMouseArea") === 0)
                return item.acceptedButtons !== 0
            if (kind.indexOf("QQuickTextInput") === 0 || kind.indexOf("QQuickTextEdit") === 0
                    || kind.indexOf("QQuickTextField") === 0 || kind.indexOf("QQuickTextArea") === 0)
                return !item.readOnly
            // Buttons, boxes, sliders, switches, fields, scroll bars (also
            // as the program's own types built on them).
            if (item.focusPolicy !== undefined && item.availableWidth !== undefined)
                return (item.focusPolicy & (Qt.TabFocus | Qt.ClickFocus)) !== 0 || item.pressed !== undefined
            return false
        }
        // Every reachable item in view, with the part of it the user sees:
        // cut to the window and to every item on its way that clips.
        function reachableParts(item, view, out) {
            if (!item.visible || !item.enabled)
                return out
            var tl = item.mapToItem(root, 0, 0)
            var part = within({ x: tl.x, y: tl.y, width: item.width, height: item.height }, view)
            // Over a quarter of the page: a backdrop (the page's own press area or scroller).
            if (part && reachable(item) && item.width * item.height * 4 <= root.width * root.height)
                out.push({ item: item, rect: part })
            var inner = item.clip ? part : view
            if (inner)
                for (var i = 0; i < item.children.length; ++i)
                    reachableParts(item.children[i], inner, out)
            return out
        }
        function within(a, b) {
            var left = Math.max(a.x, b.x), top = Math.max(a.y, b.y)
            var w = Math.min(a.x + a.width, b.x + b.width) - left, h = Math.min(a.y + a.height, b.y + b.height) - top
            return w > 0 && h > 0 ? { x: left, y: top, width: w, height: h } : null
        }
        function noticeRect() {
            var n = pane.saveNotice.mapToItem(root, 0, 0)
            return { x: n.x, y: n.y, width: pane.saveNotice.width, height: pane.saveNotice.height }
        }
        // The controls under the notice now, named.
        function covered() {
            var n = noticeRect()
            return reachableParts(root, { x: 0, y: 0, width: root.width, height: root.height }, [])
                .filter(function (c) { return within(c.rect, n) !== null })
                .map(function (c) { return (c.item.objectName || c.item.text || String(c.item)) + " at " + JSON.stringify(c.rect) })
        }
        function scrollers(item, out) {
            if (!item || !item.visible)
                return out
            if (item.contentY !== undefined && item.contentHeight !== undefined && item.contentHeight > item.height + 1)
                out.push(item)
            for (var i = 0; i < item.children.length; ++i)
                scrollers(item.children[i], out)
            return out
        }

        function test_notice_covers_no_control_data() {
            return rows()
        }
        function test_notice_covers_no_control(d) {
            TestHarness.clearDevices()
            var dev = TestHarness.addDevice({ productName: d.model, serialNumber: "SN-" + d.model,
                                              config: { model: d.model, settingsEnable: 7 } })
            Global.leftShowIndex = 0
            Global.curDev.device = dev
            Global.curDev.device_model = d.model
            Global.rightShowIndex = d.index
            var view = d.index === 1 ? pane.deviceSetting : d.index === 2 ? pane.imageSetting : pane.audioSetting
            tryVerify(function () { return view.item !== null }, 5000, d.model)
            TestHarness.flush()
            waitForItemPolished(view.item)
            // Up for the whole test: it is placed once, then the page moves under it.
            pane.saveNoticeTime = 600000
            pane.showSaveNotice(true)
            var n = noticeRect()
            verify(n.width > 40, "the notice's text is laid out")
            verify(n.x >= 0 && n.y >= 0 && n.x + n.width <= root.width && n.y + n.height <= root.height)
            var none = function () { return covered().length === 0 }
            tryVerify(none, 5000, "page at its top: " + covered().join(", "))
            // Scrolled to generated places, as the user leaves it.
            var seed = 2110
            for (var c = 0; c < d.model.length; ++c)
                seed += d.model.charCodeAt(c) * (c + 1)
            var rand = function () { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
            scrollers(view.item, []).forEach(function (f, k) {
                var range = f.contentHeight - f.height
                var places = [range, 0]
                for (var i = 0; i < 4; ++i)
                    places.splice(i, 0, Math.round(range * rand()))
                places.forEach(function (y) {
                    f.contentY = y
                    tryVerify(none, 5000, "scroller " + k + " at " + y + " of " + range + ": " + covered().join(", "))
                    verify(pane.saveNotice.visible)
                    // Where an earlier page had room for it, now over this one.
                    pane.saveNotice.x = Math.round((root.width - pane.saveNotice.width) * rand())
                    pane.saveNotice.y = Math.round((root.height - pane.saveNotice.height) * rand())
                    tryVerify(none, 5000, "notice put at " + pane.saveNotice.x + "," + pane.saveNotice.y + ", scroller "
                              + k + " at " + y + ": " + covered().join(", "))
                })
                f.contentY = 0
            })
        }
    }
}
