import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/room"

// The room wizard and room card against the fake cloud with a real session:
// binding by account and by provision code, leaving only on the service's
// word, nothing sent without a stored room, binding again in the same run.
Item {
    id: root
    width: 1280
    height: 800

    Component { id: guideComponent; GuidePage { width: 1280; height: 800 } }
    Component { id: roomComponent; RoomPage { width: 900; height: 600 } }
    SignalSpy { id: skipSpy; signalName: "skipClicked" }
    SignalSpy { id: bindSpy; signalName: "bindClicked" }

    TestCase {
        id: tc
        name: "room"
        when: windowShown

        property var cloud: null
        property var guide: null
        property int linkBase: 0

        readonly property string loginPath: "/userManagement/user/login"
        readonly property string teamPath: "/projectManagement/team/list"
        readonly property string groupPath: "/projectManagement/project/list"
        readonly property string addPath: "/projectManagement/room/add"
        readonly property string codePath: "/projectManagement/room/getWsUrlByToken"
        readonly property string unbindPath: "/projectManagement/room/unbinding"

        function init() {
            Global.bindRoom = false
            Global.roomName = ""
            Global.accessToken = ""
        }

        function start(values, bound) {
            cloud = TestHarness.startCloud(values || {})
            // The fake cloud outlives each case: count only this case's links.
            linkBase = cloud.roomLinks().length
            Global.bindRoom = bound === true
            Global.roomName = values && values.room_name ? values.room_name : ""
            guide = createTemporaryObject(guideComponent, root)
            skipSpy.target = guide
            skipSpy.clear()
            return guide
        }
        function cfg(key) {
            var v = VyrnosApp.configmanager.getConfig(key)
            return v === undefined || v === null ? "" : String(v)
        }
        function linkOpened(path) {
            return cloud.roomLinks().slice(linkBase).indexOf(path) >= 0 && cloud.openLinks() === 1
        }
        function click(item) {
            verify(item, "item to click")
            verify(item.visible, "visible: " + item.objectName)
            // A solid button rests for a moment after each click.
            if (item.tempEnabled !== undefined)
                tryCompare(item, "tempEnabled", true)
            mouseClick(item)
        }
        function login(page, mail, password) {
            page.emailInput.text = mail || "ana@example.org"
            page.passwordInput.text = password || "s3cret"
            click(page.button)
        }

        // ------------------------------------------------------------ binding

        function test_bind_with_the_account() {
            start()
            guide.roomConnectFlow()
            compare(guide.stack.currentIndex, 0)
            click(findChild(guide.methodsPage, "accountCard"))
            compare(guide.stack.currentIndex, 1)
            login(guide.accountPage, "ana@example.org", "pw")
            tryCompare(guide.stack, "currentIndex", 3)
            compare(JSON.parse(cloud.bodies(loginPath)[0]).recipient, "ana@example.org")
            tryVerify(function () { return guide.selectionPage.entries.length === 2 })
            compare(cloud.bodies(teamPath)[0], '{"email":"ana@example.org"}')
            compare(guide.selectionPage.levelWord, "TEAM")
            verify(!guide.selectionPage.button.enabled)

            click(findChild(guide.selectionPage, "entry1"))
            click(guide.selectionPage.button)
            tryCompare(guide.selectionPage, "levelWord", "GROUP")
            compare(cloud.bodies(groupPath)[0], '{"teamCode":"T200","userCode":"U7"}')
            compare(guide.selectionPage.selected, -1)

            click(findChild(guide.selectionPage, "entry0"))
            click(guide.selectionPage.button)
            compare(guide.stack.currentIndex, 4)
            compare(guide.createPage.projectId, "P11")

            guide.createPage.nameInput.text = "Blue Room"
            guide.createPage.seatsInput.text = "12"
            click(guide.createPage.button)
            tryCompare(skipSpy, "count", 1)
            compare(cloud.bodies(addPath)[0], '{"projectCode":"P11","roomName":"Blue Room","seats":12}')
            compare(cfg("room_id"), "4711")
            compare(cfg("room_name"), "Blue Room")
            compare(Global.roomName, "Blue Room")
            verify(Global.bindRoom)
            tryVerify(function () { return linkOpened("/4711") })
        }

        function test_bind_with_a_code_leave_and_bind_again() {
            start()
            guide.roomConnectFlow()
            click(findChild(guide.methodsPage, "codeCard"))
            compare(guide.stack.currentIndex, 2)
            // A code shorter than 48 characters is sent as it is.
            guide.codePage.codeInput.text = "abc123"
            click(guide.codePage.button)
            tryCompare(skipSpy, "count", 1)
            compare(cloud.bodies(codePath)[0], '{"randomCode":"abc123"}')
            compare(cfg("room_id"), "4712")
            compare(Global.roomName, "Boardroom")
            verify(Global.bindRoom)
            tryVerify(function () { return linkOpened("/4712") })

            guide.roomDisconnectFlow()
            compare(guide.stack.currentIndex, 1)
            login(guide.accountPage)
            tryCompare(skipSpy, "count", 2)
            compare(cloud.bodies(unbindPath), ['{"id":4712}'])
            verify(!Global.bindRoom)
            compare(cfg("room_id"), "")
            compare(cfg("room_name"), "")
            compare(Global.roomName, "")
            tryVerify(function () { return cloud.openLinks() === 0 })
            compare(cloud.session.getCurrentRoomID(), "")

            // The same run binds again, and the new room's link comes up.
            cloud.answer(codePath, '{"code":"0","data":{"roomId":"99","roomName":"Second"},"msg":"success"}')
            guide.roomConnectFlow()
            click(findChild(guide.methodsPage, "codeCard"))
            guide.codePage.codeInput.text = "zzz"
            click(guide.codePage.button)
            tryCompare(skipSpy, "count", 3)
            compare(cfg("room_id"), "99")
            compare(Global.roomName, "Second")
            verify(Global.bindRoom)
            tryVerify(function () { return linkOpened("/99") })
        }

        // ------------------------------------------------------------ leaving

        function test_leaving_waits_for_the_service_data() {
            return [
                { tag: "refused", answer: '{"code":"5","msg":"not allowed"}', status: 200, warn: "not allowed ErrorCode:5" },
                { tag: "server error", answer: "{}", status: 500, warn: "No answer from the service. Please try again." },
                { tag: "no answer", silent: true, warn: "No answer from the service. Please try again." },
                { tag: "not json", answer: "<html>", status: 200, warn: "Invalid response from server." }
            ]
        }
        function test_leaving_waits_for_the_service(d) {
            start({ room_id: "31", room_name: "Blue" }, true)
            tryVerify(function () { return linkOpened("/31") })
            if (d.silent)
                cloud.silenceOnce(unbindPath)
            else
                cloud.answerOnce(unbindPath, d.answer, d.status)
            guide.roomDisconnectFlow()
            guide.accountPage.answerTimeout = 1500
            compare(guide.accountPage.heading, "ENTER CREDENTIALS TO DISCONNECT")
            var linksBefore = cloud.roomLinks().length
            login(guide.accountPage)
            tryVerify(function () { return cloud.count(unbindPath) === 1 })
            // Nothing is cleared before the service has answered.
            compare(cfg("room_id"), "31")
            verify(Global.bindRoom)
            tryCompare(guide.accountPage.passwordInput, "warntext", d.warn, 5000)
            compare(skipSpy.count, 0)
            compare(guide.stack.currentIndex, 1)
            verify(Global.bindRoom)
            compare(cfg("room_id"), "31")
            compare(cfg("room_name"), "Blue")
            compare(Global.roomName, "Blue")
            verify(guide.accountPage.button.enabled)
            // Still bound: the link, let go while asking, comes back. A quick
            // answer can bring it back between two polls, so count openings.
            tryVerify(function () { return cloud.roomLinks().length === linksBefore + 1 && cloud.openLinks() === 1 }, 5000)
            compare(cloud.session.getCurrentRoomID(), "31")
        }

        function test_unanswered_unbinding_keeps_its_wait_when_the_page_is_shown_again() {
            start({ room_id: "31", room_name: "Blue" }, true)
            tryVerify(function () { return linkOpened("/31") })
            cloud.silenceOnce(unbindPath)
            guide.roomDisconnectFlow()
            guide.accountPage.answerTimeout = 1500
            login(guide.accountPage)
            tryVerify(function () { return cloud.count(unbindPath) === 1 })
            tryVerify(function () { return cloud.openLinks() === 0 })
            guide.roomConnectFlow()
            guide.roomDisconnectFlow()
            compare(guide.accountPage.pending, "unbind")
            verify(!guide.accountPage.button.enabled)
            tryVerify(function () { return cloud.openLinks() === 1 }, 5000)
            compare(guide.accountPage.pending, "")
            verify(Global.bindRoom)
            compare(cfg("room_id"), "31")
        }

        function test_no_stored_room_sends_nothing() {
            start({}, true)
            guide.roomDisconnectFlow()
            login(guide.accountPage)
            tryCompare(skipSpy, "count", 1)
            verify(!Global.bindRoom)
            compare(cloud.count(unbindPath), 0)
            compare(cfg("room_id"), "")
        }

        // ------------------------------------------------------------ failures

        function test_refused_login_marks_both_fields() {
            start()
            cloud.answerOnce(loginPath, '{"code":"1002","msg":"wrong password"}')
            guide.roomDisconnectFlow()
            login(guide.accountPage)
            tryCompare(guide.accountPage.passwordInput, "warntext", "ErrorCode:1002")
            compare(guide.accountPage.emailInput.warntext, " ")
            compare(guide.stack.currentIndex, 1)
            compare(cloud.count(teamPath), 0)
            // Editing clears the warning.
            guide.accountPage.passwordInput.input.forceActiveFocus()
            keyClick(Qt.Key_X)
            compare(guide.accountPage.passwordInput.warntext, "")
        }

        function test_refused_code_says_the_code_was_used_data() {
            return [ { tag: "used", body: '{"code":"3","msg":"expired"}' },
                     { tag: "no room", body: '{"code":"0","data":null}' },
                     { tag: "not json", body: "nope" } ]
        }
        function test_refused_code_says_the_code_was_used(d) {
            start()
            cloud.answerOnce(codePath, d.body)
            guide.roomConnectFlow()
            click(findChild(guide.methodsPage, "codeCard"))
            guide.codePage.codeInput.text = "abc"
            click(guide.codePage.button)
            tryCompare(guide.codePage.codeInput, "warntext", "room code has been used.")
            verify(!Global.bindRoom)
            compare(cfg("room_id"), "")
            compare(skipSpy.count, 0)
        }

        function test_refused_creation_shows_message_and_code() {
            start()
            cloud.answerOnce(addPath, '{"code":"500","msg":"group is full"}')
            guide.roomConnectFlow()
            guide.stack.currentIndex = 4
            guide.createPage.projectId = "P1"
            guide.createPage.nameInput.text = "Blue"
            guide.createPage.seatsInput.text = "4"
            click(guide.createPage.button)
            tryCompare(guide.createPage.seatsInput, "warntext", "group is full code:500")
            verify(!Global.bindRoom)
            compare(cfg("room_id"), "")
        }

        function test_failed_team_list_keeps_the_list() {
            start()
            guide.roomConnectFlow()
            guide.stack.currentIndex = 3
            guide.selectionPage.loadTeams()
            tryVerify(function () { return guide.selectionPage.entries.length === 2 })
            cloud.answerOnce(groupPath, '{"code":"7","msg":"no"}')
            click(findChild(guide.selectionPage, "entry0"))
            click(guide.selectionPage.button)
            tryVerify(function () { return cloud.count(groupPath) === 1 })
            wait(200)
            compare(guide.selectionPage.levelWord, "TEAM")
            compare(guide.selectionPage.entries.length, 2)
        }

        // ------------------------------------------------------------ entry

        function typeText(field, text) {
            field.text = ""
            field.input.forceActiveFocus()
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_seats_field_data() {
            return [ { tag: "233", typed: "233", want: "233" },
                     { tag: "234", typed: "234", want: "23" },
                     { tag: "1000", typed: "1000", want: "100" },
                     { tag: "letters", typed: "1a2", want: "12" } ]
        }
        function test_seats_field(d) {
            start()
            guide.stack.currentIndex = 4
            typeText(guide.createPage.seatsInput, d.typed)
            compare(guide.createPage.seatsInput.text, d.want)
        }

        function test_room_code_field_takes_48() {
            start()
            guide.stack.currentIndex = 2
            var s = ""
            for (var i = 0; i < 49; ++i)
                s += "k"
            typeText(guide.codePage.codeInput, "ab-c")
            compare(guide.codePage.codeInput.text, "abc")
            typeText(guide.codePage.codeInput, s)
            compare(guide.codePage.codeInput.text.length, 48)
        }

        function test_pages_clear_when_shown() {
            start()
            guide.roomDisconnectFlow()
            guide.accountPage.emailInput.text = "x@y.z"
            guide.accountPage.passwordInput.warntext = "old"
            guide.roomConnectFlow()
            guide.roomDisconnectFlow()
            compare(guide.accountPage.emailInput.text, "")
            compare(guide.accountPage.passwordInput.warntext, "")
            verify(guide.accountPage.emailInput.input.activeFocus)
        }

        // ------------------------------------------------------------ navigation

        function test_return_and_skip_links_data() {
            return [ { tag: "account, not bound", page: 1, bound: false, to: 0 },
                     { tag: "account, bound", page: 1, bound: true, skips: true },
                     { tag: "code", page: 2, bound: false, to: 0 },
                     { tag: "select", page: 3, bound: false, to: 1 },
                     { tag: "create", page: 4, bound: false, to: 1 } ]
        }
        function test_return_and_skip_links(d) {
            start({}, d.bound)
            guide.stack.currentIndex = d.page
            var page = guide.stack.children[d.page]
            click(findChild(page, "returnLink"))
            if (d.skips) {
                compare(skipSpy.count, 1)
            } else {
                compare(guide.stack.currentIndex, d.to)
                compare(skipSpy.count, 0)
            }
            guide.stack.currentIndex = d.page
            var skip = findChild(page, "skipLink")
            compare(skip.visible, !(d.page === 1 && d.bound))
        }

        function test_account_page_words() {
            start({}, false)
            guide.roomDisconnectFlow()
            compare(guide.accountPage.heading, "CONNECT THIS ROOM TO VYRK PORTAL")
            compare(guide.accountPage.button.text, "CONNECT ROOM")
            verify(findChild(guide.accountPage, "signUpLink").visible)
            Global.bindRoom = true
            compare(guide.accountPage.button.text, "DISCONNECT ROOM")
            verify(!findChild(guide.accountPage, "signUpLink").visible)
        }

        // ------------------------------------------------------------ room card

        function test_room_card() {
            TestHarness.resetConfig({})
            var card = createTemporaryObject(roomComponent, root)
            bindSpy.target = card
            bindSpy.clear()
            var state = findChild(card, "connectState")
            compare(state.text, "Connect Now")
            Global.bindRoom = true
            compare(state.text, "Disconnect")
            click(card.connectCard)
            compare(bindSpy.count, 1)
            typeText(card.seatsInput, "250")
            compare(card.seatsInput.text, "25")
            compare(TestHarness.written.length, 0)
        }
    }
}
