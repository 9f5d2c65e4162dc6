import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/shell/pagetables.js" as Tables
import "qrc:/qml/shell"
import "qrc:/qml/update"
import "qrc:/qml/room"
import "qrc:/qml/tea"
import "qrc:/qml/tea/hybrid"

// Every text item of every page, walked in the scene once the page shows
// hostile device, catalogue and service words: none may read its text as
// markup (only a release note, cleaned first), and nothing the words name
// is fetched. The pages the tables name, the outside-SDK unit pages, the
// device list, device information, update page, change log and preferences,
// the login dialog and the room wizard with the service's refusals.
Item {
    id: root
    width: 1280
    height: 800

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Loader { id: loader; anchors.fill: parent }
    Component { id: teaUnit; TeaDeviceSetting { anchors.fill: parent } }
    Component { id: hybridUnit; HybridDeviceSetting { anchors.fill: parent } }
    Component { id: leftComponent; LeftPane { width: 300; height: 800 } }
    Component { id: rightComponent; RightPane { x: 300; width: 980; height: 800 } }
    Component { id: updateComponent; UpdateList { x: 300; width: 980; height: 800 } }
    Component { id: logComponent; ChangeLog { } }
    Component { id: preferencesComponent; SoftwareInfo { } }
    Component { id: loginComponent; DialogLogin { } }
    Component { id: guideComponent; GuidePage { width: 1280; height: 800 } }

    TestCase {
        name: "markup_tree"
        when: windowShown

        property string rec: ""
        readonly property string loginPath: "/userManagement/user/login"
        readonly property string teamPath: "/projectManagement/team/list"
        readonly property string groupPath: "/projectManagement/project/list"
        readonly property string addPath: "/projectManagement/room/add"
        readonly property string codePath: "/projectManagement/room/getWsUrlByToken"

        // A word as a hostile peer sends it: formatting, a picture and a
        // style sheet naming the recorder, and entities.
        function marked(what) {
            return '<font color="red" size="6"><b>' + what + '</b></font><img src="' + rec + '/' + what
                    + '.png"><link rel="stylesheet" href="' + rec + '/' + what + '.css">&lt;&amp;'
        }
        function json(v) { return JSON.stringify(v) }

        // Nothing in any window reads markup, and nothing reached the recorder.
        function plainEverywhere(what) {
            TestHarness.flush()
            waitForRendering(root)
            compare(MarkupCheck.items(), [], what)
            compare(TestHarness.recordedConnections(), 0, what + ": " + TestHarness.recordedRequests().join(" | "))
        }

        function hostileDevice(model) {
            TestHarness.clearDevices()
            var dev = TestHarness.addDevice({ product: marked("Product"), productName: marked(model),
                                              serialNumber: marked("SN"), currentVersion: marked("9.9.9"),
                                              deviceType: marked("Type"),
                                              config: { model: model, slug: model.toLowerCase(), settingsEnable: 7,
                                                        upgradeEnable: 1 } })
            dev.addUnit({ productName: marked("Unit"), serialNumber: marked("U1"), currentVersion: marked("1.0"),
                          config: { model: "JQ37", slug: "jq37" } })
            Global.leftShowIndex = 0
            return dev
        }

        function init() {
            rec = TestHarness.startRecorder()
            DSCamera.reset()
            TestHarness.resetConfig({})
            FirmwareCatalogue.clear()
            Global.bindRoom = false
            Global.roomName = ""
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
        }
        function cleanup() {
            loader.source = ""
            TestHarness.flush()
            TestHarness.clearDevices()
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
        }

        // ------------------------------------------------------------ device pages

        function rows(table) {
            var out = []
            for (var m in table.models)
                out.push({ tag: table.name + " " + m, table: table, model: m })
            return out
        }
        function test_table_page_data() {
            return rows(Tables.device).concat(rows(Tables.image), rows(Tables.audio))
        }
        function test_table_page(d) {
            var r = Tables.resolve(d.table, d.model)
            verify(r !== null, d.model + " resolves")
            var props = { device: hostileDevice(d.model) }
            for (var f in r.flags)
                props[f] = r.flags[f]
            loader.setSource("qrc:/qml/" + r.file, props)
            tryCompare(loader, "status", Loader.Ready, 5000, r.file)
            plainEverywhere(r.file)
        }

        function test_unit_page_data() {
            var out = []
            var tea = ["JQ84S", "JQ84SC", "JQ64T", "JQ64S", "JRQ677", "JTK477S"]
            for (var i = 0; i < tea.length; ++i) {
                out.push({ tag: "tea " + tea[i], component: teaUnit, model: tea[i] })
                out.push({ tag: "hybrid " + tea[i], component: hybridUnit, model: tea[i] })
            }
            return out
        }
        function test_unit_page(d) {
            var unit = createTemporaryObject(d.component, root, { unitModel: d.model, device: hostileDevice(d.model) })
            tryCompare(unit, "status", Loader.Ready, 5000, unit.source.toString())
            plainEverywhere(unit.source.toString())
        }

        // ------------------------------------------------------------ shell

        function test_device_list_information_and_update_page() {
            var left = createTemporaryObject(leftComponent, root)
            var right = createTemporaryObject(rightComponent, root)
            VyrnosApp.init()
            var hub = hostileDevice("JTK477")
            FirmwareCatalogue.setItems("jtk477", [{ id: 5, attributes: { version: marked("2.0"), state: "release",
                descriptions: [{ locale: "en-us", content: "**Fixes** ![t](" + rec + "/note.png) " + marked("note") }],
                otaFiles: [{ file: { data: { attributes: { url: "https://h/a.bin", provider_metadata: { md5: "a1" } } } } }] } }])
            tryVerify(function () { return left.list.itemAtIndex(0) !== null })
            Global.curDev.device = hub
            Global.rightShowIndex = 0
            Global.rightShowTitle = marked("Title")
            tryVerify(function () { return right.infoList.itemAtIndex(1) !== null })
            plainEverywhere("device list and information")
            createTemporaryObject(updateComponent, root, { device: hub })
            plainEverywhere("update page")
        }

        function test_change_log_and_preferences() {
            var log = createTemporaryObject(logComponent, root)
            verify(log.showReply(json({ code: "0", data: [{ version: "2.0", descriptions: [{ locale: "en-us",
                content: "# 2.0\n\n**Fixed** ![t](" + rec + "/log.png)\n\n" + marked("log") }] }] })))
            verify(log.text.indexOf("Fixed") >= 0, log.text)
            plainEverywhere("change log")
            TestHarness.resetConfig({ soft_version: marked("1.0"), software_brand: marked("Brand") })
            createTemporaryObject(preferencesComponent, root)
            plainEverywhere("preferences")
        }

        // ------------------------------------------------------------ service

        function test_login_refused() {
            TestHarness.startCloud({}).answerOnce(loginPath, json({ code: marked("5"), msg: marked("refused") }))
            var dlg = createTemporaryObject(loginComponent, root)
            dlg.emailField.text = "ana@example.org"
            dlg.codeField.text = "123456"
            dlg.privacyBox.checked = true
            mouseClick(findChild(dlg, "loginButton"))
            tryVerify(function () { return dlg.status.indexOf("refused") >= 0 }, 5000, dlg.status)
            plainEverywhere("login refused")
        }

        function wizard(answers) {
            var cloud = TestHarness.startCloud({})
            for (var path in answers)
                cloud.answerOnce(path, answers[path])
            var guide = createTemporaryObject(guideComponent, root)
            guide.roomConnectFlow()
            return guide
        }
        function click(item) {
            if (item.tempEnabled !== undefined)
                tryCompare(item, "tempEnabled", true)
            mouseClick(item)
        }

        function test_room_account_refused() {
            var a = {}
            a[loginPath] = json({ code: marked("1002"), msg: marked("wrong") })
            var guide = wizard(a)
            guide.stack.currentIndex = 1
            guide.accountPage.emailInput.text = "ana@example.org"
            guide.accountPage.passwordInput.text = "pw"
            click(guide.accountPage.button)
            tryVerify(function () { return guide.accountPage.passwordInput.warntext.indexOf("1002") >= 0 }, 5000)
            plainEverywhere("account login refused")
        }

        function test_room_lists_and_creation_refused() {
            var a = {}
            a[teamPath] = json({ code: "0", data: [{ teamName: marked("Team"), teamCode: "T1", userCode: "U1" }] })
            a[groupPath] = json({ code: "0", data: [{ name: marked("Group"), code: "P1" }] })
            a[addPath] = json({ code: marked("500"), msg: marked("full") })
            var guide = wizard(a)
            guide.stack.currentIndex = 3
            guide.selectionPage.loadTeams()
            tryVerify(function () { return guide.selectionPage.entries.length === 1 }, 5000)
            plainEverywhere("team list")
            click(findChild(guide.selectionPage, "entry0"))
            click(guide.selectionPage.button)
            tryCompare(guide.selectionPage, "levelWord", "GROUP", 5000)
            tryVerify(function () { return guide.selectionPage.entries.length === 1 }, 5000)
            plainEverywhere("group list")
            click(findChild(guide.selectionPage, "entry0"))
            click(guide.selectionPage.button)
            compare(guide.stack.currentIndex, 4)
            guide.createPage.nameInput.text = "Blue"
            guide.createPage.seatsInput.text = "4"
            click(guide.createPage.button)
            tryVerify(function () { return guide.createPage.seatsInput.warntext.indexOf("full") >= 0 }, 5000)
            compare(guide.createPage.seatsInput.warntext, marked("full") + " code:" + marked("500"))
            plainEverywhere("room creation refused")
            // As it came, cut at the field's width.
            var warning = findChild(guide.createPage.seatsInput, "warning")
            compare(warning.text, marked("full") + " code:" + marked("500"))
            verify(warning.truncated)
            compare(warning.width, guide.createPage.seatsInput.width)
        }

        function test_room_code_refused() {
            var a = {}
            a[codePath] = json({ code: marked("3"), msg: marked("expired") })
            var guide = wizard(a)
            guide.stack.currentIndex = 2
            guide.codePage.codeInput.text = "abc"
            click(guide.codePage.button)
            tryCompare(guide.codePage.codeInput, "warntext", "room code has been used.", 5000)
            plainEverywhere("room code refused")
        }
    }
}
