import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shell"
import "qrc:/qml/update"

// The pages over devices and a catalogue whose every text holds markup
// naming a loopback recorder: each text reads as its characters, long ones
// stay in their place, and no request reaches the recorder.
Item {
    id: root
    width: 1280
    height: 800

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Component { id: leftComponent; LeftPane { width: 300; height: 800 } }
    Component { id: rightComponent; RightPane { x: 300; width: 980; height: 800 } }
    Component { id: updateComponent; UpdateList { x: 300; width: 980; height: 800 } }
    Component { id: logComponent; ChangeLog { } }
    Component { id: noteTipComponent; ReleaseNoteTip { } }

    TestCase {
        name: "outsidetext_pages"
        when: windowShown

        property string rec: ""
        readonly property string longName: "会議室用天井マイクロホンアレイ拡張ユニット第二世代モデル長い名前の確認用"
        function marked(what) {
            return '<font color="red" size="6"><b>' + what + '</b></font><img src="' + rec + '/' + what + '.png">'
        }

        function init() {
            rec = TestHarness.startRecorder()
            TestHarness.clearDevices()
            TestHarness.resetConfig({})
            FirmwareCatalogue.clear()
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
        }
        function cleanup() {
            Global.leftShowIndex = -1
            Global.rightShowIndex = -1
            TestHarness.clearDevices()
        }
        function noRequest() {
            wait(300)
            compare(TestHarness.recordedConnections(), 0, TestHarness.recordedRequests().join(" | "))
        }
        function plainShown(item, name, want) {
            var t = findChild(item, name)
            verify(t, name)
            compare(t.textFormat, Text.PlainText, name)
            if (want !== undefined)
                compare(t.text, want, name)
            return t
        }
        function hostileHub() {
            var hub = TestHarness.addDevice({ product: marked("Hub"), productName: marked("Hub"),
                                              serialNumber: marked("SN"), currentVersion: marked("9.9.9"),
                                              config: { model: "JTK477", slug: "jtk477", settingsEnable: 7,
                                                        upgradeEnable: 1, device_vendor_enum: 0 } })
            hub.addUnit({ productName: longName, serialNumber: marked("U1"), currentVersion: marked("1.0"),
                          deviceType: marked("Type"), config: { model: "JQ37", slug: "jq37" } })
            return hub
        }

        function test_device_list_and_device_info() {
            var left = createTemporaryObject(leftComponent, root)
            var right = createTemporaryObject(rightComponent, root)
            VyrnosApp.init()
            var hub = hostileHub()
            tryVerify(function () { return left.list.itemAtIndex(0) !== null })
            var row = left.list.itemAtIndex(0)
            plainShown(row, "name", Global.softwareBrand + marked("Hub"))
            plainShown(row, "serial")
            Global.leftShowIndex = 0
            Global.curDev.device = hub
            Global.rightShowIndex = 0
            Global.rightShowTitle = marked("Title")
            plainShown(right, "rightTitle", Global.softwareBrand + marked("Title"))
            tryCompare(right.infoList, "count", 2)
            tryVerify(function () { return right.infoList.itemAtIndex(1) !== null })
            // First what left the computer, whatever else is wrong.
            waitForRendering(right)
            noRequest()
            var lead = right.infoList.itemAtIndex(0)
            plainShown(lead, "productName", Global.softwareBrand + marked("Hub"))
            plainShown(lead, "version", marked("9.9.9"))
            plainShown(lead, "serial", marked("SN"))
            var unit = right.infoList.itemAtIndex(1)
            // A type the program does not know is not shown at all.
            plainShown(unit, "deviceType", "")
            waitForRendering(unit)
            // The long name stays in the card's left half, cut.
            var name = plainShown(unit, "productName", Global.softwareBrand + longName)
            verify(name.truncated)
            var right_edge = name.mapToItem(unit, 0, 0).x + name.paintedWidth
            verify(right_edge <= unit.width / 2, "the name ends at " + right_edge + " of " + unit.width)
            noRequest()
        }

        function test_update_page() {
            var hub = hostileHub()
            FirmwareCatalogue.setItems("jtk477", [{ id: 5, attributes: { version: marked("2.0"), state: "release",
                descriptions: [{ locale: "en-us", content: "**Fixes** ![t](" + rec + "/note.png) <img src=\"" + rec + "/n2.png\">" }],
                otaFiles: [{ file: { data: { attributes: { url: "https://h/a.bin", provider_metadata: { md5: "a1" } } } } }] } }])
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(updateComponent, root, { device: hub })
            TestHarness.flush()
            waitForRendering(page)
            noRequest()
            var versions = findChild(page, "version")
            verify(versions)
            compare(versions.textFormat, Text.PlainText)
            var combo = findChild(page, "versionCombo")
            verify(combo)
            compare(findChild(combo, "shownText").textFormat, Text.PlainText)
            noRequest()
        }

        function test_change_log_and_release_note() {
            var log = createTemporaryObject(logComponent, root)
            var note = "# 2.0\n\n**Fixed** ![t](" + rec + "/log.png)\n\n<img src=\"" + rec + "/log2.png\">"
            verify(log.showReply(JSON.stringify({ code: "0", data: [{ version: "2.0",
                descriptions: [{ locale: "en-us", content: note }] }] })))
            verify(log.text.indexOf("Fixed") >= 0, log.text)
            waitForRendering(log)
            var anchor = createTemporaryObject(Qt.createQmlObject("import QtQuick 2.15; Component { Item { width: 26; height: 26 } }", root), root)
            var tip = noteTipComponent.createObject(anchor, { note: note })
            tip.open()
            tryCompare(tip, "opened", true)
            var shown = findChild(tip.contentItem, "releaseNote") || tip.contentItem
            compare(shown.textFormat, Text.MarkdownText)
            verify(shown.text.indexOf("Fixed") >= 0, shown.text)
            waitForRendering(tip.contentItem)
            noRequest()
            tip.destroy()
        }
    }
}
