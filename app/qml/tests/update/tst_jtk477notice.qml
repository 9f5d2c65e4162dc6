import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shell"

// The one-time notice about JTK477 firmware and JGY47 units, through the
// device list and the right pane as the user reaches it: it is used up only
// once it has been on the screen, and then never shown again.
Item {
    id: root
    width: 1280
    height: 800

    LeftPane { id: left; width: 240; height: parent.height }
    RightPane { id: right; x: 264; width: parent.width - 264; height: parent.height }

    TestCase {
        name: "jtk477notice"
        when: windowShown

        readonly property string noticeStart: "Due to the change in the underlying interaction logic of the new firmware for JTK477"

        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({})
            FirmwareCatalogue.clear()
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
            left.roomState = "COLLAPSED"
            VyrnosApp.init()
        }
        function cleanup() {
            left.clearSelection()
            TestHarness.flush()
            TestHarness.clearDevices()
        }
        function used() {
            return String(VyrnosApp.configmanager.getConfig("jgy47_upgrade_notify")) === "1"
        }
        // The notice on the screen now: the update page's message open with it.
        function noticeShown() {
            var page = right.updatePage
            return page !== null && page.messageDialog.opened && page.message.indexOf(noticeStart) === 0
        }

        // Generated walks between the views of a camera, a hub and a JTK477
        // (with a JGY47 unit): the information and update views, reached
        // from whichever view was up. The notice shows the first time the
        // JTK477's update view is up, and not before it is used up.
        function test_used_up_only_once_shown_data() {
            return [6123, 6124, 6125, 6126, 6127].map(function (s) { return { tag: "seed " + s, seed: s } })
        }
        function test_used_up_only_once_shown(d) {
            var all = { settingsEnable: 7, upgradeEnable: 1, device_vendor_enum: 0 }
            var make = function (props, model) {
                var c = { model: model }
                for (var k in all) c[k] = all[k]
                props.config = c
                return TestHarness.addDevice(props)
            }
            var devs = [make({ productName: "Cam C3", serialNumber: "CAM1" }, "QG47"),
                        make({ productName: "Hub", serialNumber: "HUB2", deviceType: "Hub" }, "QW67"),
                        make({ productName: "JTK477", serialNumber: "JTK1", deviceType: "Hub" }, "JTK477")]
            devs[2].addUnit({ productName: "JGY47", serialNumber: "G1", config: { model: "JGY47" } })
            tryVerify(function () { return left.rowCount() === 3 })
            var seed = d.seed
            var rand = function (n) { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n) }
            var seen = false
            // The walk starts on another device's update view, then the JTK477's information.
            var steps = [[0, 4], [2, 0]]
            for (var i = 0; i < 14; ++i)
                steps.push([rand(3), rand(2) === 0 ? 0 : 4])
            steps.forEach(function (s, i) {
                var msg = "step " + i + ": row " + s[0] + " view " + s[1]
                left.selectMenu(s[0], s[1])
                TestHarness.flush()
                compare(Global.rightShowIndex, s[1], msg)
                var jtkUpdate = s[0] === 2 && s[1] === 4
                if (jtkUpdate && !seen) {
                    tryVerify(noticeShown, 5000, msg + ": the notice is up")
                    seen = true
                    verify(used(), msg)
                    // The user reads it and closes it.
                    mouseClick(findChild(right.updatePage, "messageDialogOk"))
                    tryVerify(function () { return !right.updatePage.messageDialog.visible }, 5000, msg)
                } else {
                    // Settled (the events of the change handled): no notice.
                    TestHarness.flush()
                    verify(!noticeShown(), msg + ": no notice")
                }
                compare(used(), seen, msg + ": used up only once shown")
            })
        }
    }
}
