import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/controls"
import "qrc:/qml/hub"
import "qrc:/qml/update"

// The file dialogs open and hand back what the user picks: the local
// upgrade file of Device Update (the one way to upgrade without an update
// service), the hub's background picture, and a save and a folder dialog
// as the export and SDK-log pages use them. The dialog is the program's own,
// drawn in the window that opens it.
Item {
    id: root
    width: 1100
    height: 900

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    Component { id: updateComponent; UpdateList { anchors.fill: parent } }
    Component { id: pickerComponent; HubPicturePicker { buttonText: "Change background" } }
    Component {
        id: saveComponent
        FileDialog { title: "Export"; mode: "save" }
    }
    Component { id: folderComponent; FileDialog { title: "Log folder"; mode: "folder" } }

    TestCase {
        name: "filedialogs"
        when: windowShown

        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({})
            FirmwareCatalogue.clear()
            Global.leftShowIndex = -1
        }
        function cleanup() {
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
            compare(TestHarness.shownFileDialogs(), 0)
        }
        function upgrades(dev) {
            return dev.calls.filter(function (c) { return c.name === "startUpgrade" })
        }
        function fileUrl(path) {
            return "file://" + path.split("/").map(encodeURIComponent).join("/")
        }

        function test_local_upgrade_file_is_picked_and_started() {
            var path = TestHarness.tempPath + "/JQ37 firmware 2.1.bin"
            verify(TestHarness.writeFile(path, "firmware"))
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN1",
                                              config: { model: "JQ37", slug: "jq37" } })
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(updateComponent, root, { device: dev })
            verify(page)
            TestHarness.flush()
            var rep = page.list.cards
            tryVerify(function () { return rep.count === 1 })
            var card = rep.itemAt(0).item !== undefined ? rep.itemAt(0).item : rep.itemAt(0)

            page.askLocalFile(card.localDst, "jq37")
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no file dialog opened")
            compare(TestHarness.pickFile(path), "Select Local Upgrade File")
            tryCompare(card, "localPath", path)
            card.versions.currentIndex = 0
            verify(card.update())
            compare(JSON.stringify(upgrades(dev)[0].args), JSON.stringify([path, 2, ""]))
        }

        // The local upgrade file's dialog lies wholly on the screen, its
        // file-name field and Open button included, with or without a
        // window manager, and picks a file.
        function test_local_upgrade_file_dialog_fits_the_screen() {
            var path = TestHarness.tempPath + "/JQ37 fits.bin"
            verify(TestHarness.writeFile(path, "firmware"))
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: "SN3",
                                              config: { model: "JQ37", slug: "jq37" } })
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(updateComponent, root, { device: dev })
            TestHarness.flush()
            var rep = page.list.cards
            tryVerify(function () { return rep.count === 1 })
            var card = rep.itemAt(0).item !== undefined ? rep.itemAt(0).item : rep.itemAt(0)
            page.askLocalFile(card.localDst, "jq37")
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no file dialog opened")
            var inside = function (r, s) {
                return r.width > 0 && r.height > 0 && r.x >= s.x && r.y >= s.y
                       && r.x + r.width <= s.x + s.width && r.y + r.height <= s.y + s.height
            }
            // A window manager may place it a moment after it is shown.
            var p = null
            tryVerify(function () {
                p = TestHarness.fileDialogPlacement()
                return p.screen !== undefined && inside(p.frame, p.screen) && inside(p.fileName, p.screen)
                       && inside(p.accept, p.screen)
            }, 3000, "off the screen: " + JSON.stringify(TestHarness.fileDialogPlacement()))
            compare(TestHarness.pickFile(path), "Select Local Upgrade File")
            tryCompare(card, "localPath", path)
        }

        function test_hub_background_picture_is_picked() {
            var path = TestHarness.tempPath + "/background.png"
            verify(TestHarness.writeFile(path, "picture"))
            var dev = TestHarness.addDevice({ productName: "JTK477", serialNumber: "SN2", config: { model: "JTK477" } })
            var picker = createTemporaryObject(pickerComponent, root, { device: dev })
            TestHarness.facade.convertResult = true
            picker.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no file dialog opened")
            compare(TestHarness.pickFile(path), "Change background")
            tryVerify(function () { return dev.callCount("setFbfParam") === 1 })
            compare(dev.lastArgs("setFbfParam")[0], picker.outputPath)
            compare(TestHarness.facade.lastArgs("convertAndCompressImage")[0], path)
            TestHarness.facade.convertResult = false
        }

        function test_save_and_folder_dialogs() {
            var save = createTemporaryObject(saveComponent, root)
            var accepted = false
            save.accepted.connect(function () { accepted = true })
            save.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no save dialog opened")
            var target = TestHarness.tempPath + "/export.json"
            compare(TestHarness.pickFile(target), "Export")
            tryVerify(function () { return accepted })
            compare(String(save.file), fileUrl(target))

            verify(TestHarness.makeDir("logs"))
            var folder = createTemporaryObject(folderComponent, root)
            var chosen = false
            folder.accepted.connect(function () { chosen = true })
            folder.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no folder dialog opened")
            compare(TestHarness.pickFile(TestHarness.tempPath + "/logs"), "Log folder")
            tryVerify(function () { return chosen })
            compare(String(folder.folder), fileUrl(TestHarness.tempPath + "/logs"))
        }
    }
}
