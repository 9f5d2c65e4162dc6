import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0

// The main window and the room pages: the wizard, the room card and the
// login page are made only when first needed; the wizard shows at the first
// start in room mode and remembers that it was left.
TestCase {
    id: test
    name: "roomshell"
    when: windowShown

    property var win: null

    function open(config) {
        Global.enableRoom = false
        Global.bindRoom = false
        Global.firstOpened = false
        Global.roomName = ""
        TestHarness.resetConfig(config)
        var c = Qt.createComponent("qrc:/qml/main.qml")
        verify(c.status === Component.Ready, c.errorString())
        win = c.createObject(null, { quitEnabled: false })
        verify(win)
        waitForRendering(win.contentItem)
        return win
    }

    function cleanup() {
        if (win) {
            win.destroy()
            win = null
        }
    }

    function test_nothing_made_at_start() {
        open({ enable_room: "1", first_opened: "1" })
        compare(win.mainStack.currentIndex, 0)
        compare(win.guidePage, null)
        compare(win.devicePage.roomPage, null)
        compare(win.devicePage.loginPage, null)
    }

    function test_wizard_at_first_start_then_remembered() {
        open({ enable_room: "1" })
        compare(win.mainStack.currentIndex, 1)
        tryVerify(function () { return win.guidePage !== null })
        compare(win.guidePage.stack.currentIndex, 0)
        win.guidePage.skipClicked()
        compare(win.mainStack.currentIndex, 0)
        verify(TestHarness.written.indexOf("first_opened=1") >= 0)
    }

    function test_room_card_opens_the_matching_flow_data() {
        return [ { tag: "bound", cfg: { enable_room: "1", first_opened: "1", room_id: "5" }, step: 1 },
                 { tag: "not bound", cfg: { enable_room: "1", first_opened: "1" }, step: 0 } ]
    }
    function test_room_card_opens_the_matching_flow(d) {
        open(d.cfg)
        mouseClick(findChild(win.devicePage.leftPane, "roomEntry"))
        tryVerify(function () { return win.devicePage.roomPage !== null })
        tryVerify(function () { return win.devicePage.roomPage.visible })
        mouseClick(win.devicePage.roomPage.connectCard)
        compare(win.mainStack.currentIndex, 1)
        tryVerify(function () { return win.guidePage !== null })
        compare(win.guidePage.stack.currentIndex, d.step)
    }

    function test_login_page_made_when_opened() {
        open({})
        win.devicePage.openLogin()
        verify(win.devicePage.loginPage !== null)
        verify(win.devicePage.loginPopup.visible)
        win.devicePage.loginPage.loginSuccess()
        verify(!win.devicePage.loginPopup.visible)
    }
}
