import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/shell"
import "qrc:/qml/shell/pagetables.js" as Tables

// The "Save successful" notice covers no control of any page the right
// pane shows: every page of every table, at the size the right pane has in
// the 1280 x 800 main window (less the device list, its gap and the title
// bar), with the notice shown.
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
            TestHarness.flush()
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
        }
        // Items the user presses: buttons, radio buttons, check boxes, tabs,
        // links; large press areas (a whole card or page) are not controls.
        function controls(item, out) {
            if (!item || !item.visible)
                return out
            var pressable = typeof item.clicked === "function" && item.pressed !== undefined
            if (pressable && item.width > 0 && item.height > 0 && item.width <= 420 && item.height <= 120)
                out.push(item)
            for (var i = 0; i < item.children.length; ++i)
                controls(item.children[i], out)
            return out
        }
        function overlaps(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }

        function test_notice_covers_no_control_data() {
            return rows()
        }
        function flickables(item, out) {
            if (!item || !item.visible)
                return out
            if (item.contentY !== undefined && item.contentHeight !== undefined && item.contentHeight > item.height + 1)
                out.push(item)
            for (var i = 0; i < item.children.length; ++i)
                flickables(item.children[i], out)
            return out
        }
        function checkNotice(view, what) {
            pane.showSaveNotice(true)
            waitForItemPolished(pane.saveNotice)
            var n = pane.saveNotice.mapToItem(root, 0, 0)
            var notice = { x: n.x, y: n.y, width: pane.saveNotice.width, height: pane.saveNotice.height }
            verify(notice.width > 40, "the notice's text is laid out")
            verify(notice.x >= 0 && notice.y >= 0 && notice.x + notice.width <= root.width && notice.y + notice.height <= root.height)
            controls(view.item, []).forEach(function (c) {
                var p = c.mapToItem(root, 0, 0)
                var r = { x: p.x, y: p.y, width: c.width, height: c.height }
                verify(!overlaps(notice, r), what + ": " + (c.objectName || c.text || String(c)) + " at "
                       + JSON.stringify(r) + " under the notice at " + JSON.stringify(notice))
            })
            pane.saveNotice.visible = false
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
            wait(50)
            checkNotice(view, "page at its top")
            // Scrolled anywhere, as the user leaves it.
            flickables(view.item, []).forEach(function (f, k) {
                var range = f.contentHeight - f.height
                ;[0.25, 0.5, 0.75, 1].forEach(function (part) {
                    f.contentY = Math.round(range * part)
                    waitForItemPolished(f.contentItem)
                    checkNotice(view, "scroller " + k + " at " + part)
                })
                f.contentY = 0
            })
        }
    }
}
