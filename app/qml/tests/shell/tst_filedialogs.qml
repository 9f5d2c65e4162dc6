import QtQuick 2.15
import QtTest 1.15
import QtQuick.Window 2.15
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
    Component { id: kindComponent; FileDialog { mode: "open"; nameFilters: ["(*.bin)"] } }

    TestCase {
        name: "filedialogs"
        when: windowShown

        function init() {
            TestHarness.clearDevices()
            TestHarness.resetConfig({})
            FirmwareCatalogue.clear()
            Global.leftShowIndex = -1
            TestHarness.startLogCapture()
        }
        function cleanup() {
            Global.leftShowIndex = -1
            TestHarness.clearDevices()
            compare(TestHarness.shownFileDialogs(), 0)
            // No script error on the way (a row's handler running on after
            // its row was replaced, say).
            compare(TestHarness.qmlWarnings(), [])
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

        function openCard(serial) {
            var dev = TestHarness.addDevice({ productName: "JQ37", serialNumber: serial,
                                              config: { model: "JQ37", slug: "jq37" } })
            Global.leftShowIndex = 0
            SubDeviceListModel.index = 0
            var page = createTemporaryObject(updateComponent, root, { device: dev })
            TestHarness.flush()
            var rep = page.list.cards
            tryVerify(function () { return rep.count === 1 })
            var card = rep.itemAt(0).item !== undefined ? rep.itemAt(0).item : rep.itemAt(0)
            return { dev: dev, page: page, card: card }
        }
        function findNamed(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var f = findNamed(item.children[i], name)
                if (f)
                    return f
            }
            return null
        }
        // Every item the window holds above its pages (the pop-up layer).
        function overlayItems() {
            return root.Window.window.contentItem.children.length
        }

        // Through the folders with the mouse as a user goes: a double click
        // opens a folder, a double click on a file chooses it. Folder and
        // file rows carry their own symbols (a file's is no check box).
        function test_double_clicks_through_folders() {
            verify(TestHarness.makeDir("walk/inner"))
            var target = TestHarness.tempPath + "/walk/inner/fw.bin"
            verify(TestHarness.writeFile(target, "fw"))
            verify(TestHarness.writeFile(TestHarness.tempPath + "/walk/top.bin", "fw"))
            var dialog = createTemporaryObject(kindComponent, root, { folder: fileUrl(TestHarness.tempPath + "/walk") })
            var chosen = false
            dialog.accepted.connect(function () { chosen = true })
            dialog.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no dialog opened")
            var panel = findNamed(root.Window.window.contentItem, "fileDialogPanel")
            var row = function (name) { return findNamed(panel, "fileRow_" + name) }
            tryVerify(function () { return row("inner") !== null && row("top.bin") !== null })
            var folderSymbol = findNamed(row("inner"), "fileSymbol")
            var fileSymbol = findNamed(row("top.bin"), "fileSymbol")
            verify(folderSymbol && folderSymbol.folder, "a folder's symbol")
            verify(fileSymbol && !fileSymbol.folder, "a file's symbol")
            mouseDoubleClickSequence(row("inner"))
            tryVerify(function () { return row("fw.bin") !== null }, 3000, "the folder was not opened")
            compare(panel.dialog.model.folder, TestHarness.tempPath + "/walk/inner")
            compare(panel.dialog.nameField.text, "")
            mouseDoubleClickSequence(row("fw.bin"))
            tryVerify(function () { return chosen })
            compare(String(dialog.file), fileUrl(target))
        }

        // A path typed into the dialog and Enter: the dialog goes with all
        // it showed, and the very next click on Update starts the upgrade.
        function test_typed_path_leaves_nothing_behind() {
            var path = TestHarness.tempPath + "/JQ37 typed.bin"
            verify(TestHarness.writeFile(path, "firmware"))
            var c = openCard("SN4")
            var before = overlayItems()
            c.page.askLocalFile(c.card.localDst, "jq37")
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 }, 3000, "no file dialog opened")
            var field = findNamed(root.Window.window.contentItem, "fileNameField")
            verify(field)
            tryVerify(function () { return field.activeFocus }, 3000, "the file name field has no focus")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            for (var i = 0; i < path.length; ++i)
                keyClick(path[i])
            keyClick(Qt.Key_Return)
            tryCompare(c.card, "localPath", path)
            compare(TestHarness.shownFileDialogs(), 0)
            var dialogPopup = findNamed(root.Window.window.contentItem, "fileDialogPanel")
            verify(!dialogPopup || !dialogPopup.visible, "the dialog's panel is still shown")
            c.card.versions.currentIndex = 0
            var button = findNamed(c.card, "updateButton")
            mouseClick(button)
            compare(upgrades(c.dev).length, 1, "the first click on Update did not start the upgrade")
            compare(upgrades(c.dev)[0].args[0], path)
            compare(overlayItems(), before)
        }

        // The dialog opens in the home folder at first, then in the folder
        // last used for the same kind of file (kept in the settings, so a new
        // page finds it too); another kind keeps its own.
        function test_opens_in_the_folder_last_used_for_its_kind() {
            verify(TestHarness.makeDir("firmware"))
            verify(TestHarness.makeDir("pictures"))
            var fw = TestHarness.tempPath + "/firmware/JQ37 a.bin"
            verify(TestHarness.writeFile(fw, "firmware"))
            var first = createTemporaryObject(kindComponent, root, { kind: "firmware" })
            first.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            var home = first.popup.model.homeFolder()
            compare(first.popup.model.folder, home)
            TestHarness.pickFile(fw)
            tryVerify(function () { return TestHarness.shownFileDialogs() === 0 })
            compare(TestHarness.config.getConfig("last_folder_firmware"), TestHarness.tempPath + "/firmware")

            var cases = [
                { kind: "firmware", folder: TestHarness.tempPath + "/firmware" },
                { kind: "picture", folder: home },
                { kind: "", folder: home },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var d = createTemporaryObject(kindComponent, root, { kind: cases[i].kind })
                d.open()
                tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
                compare(d.popup.model.folder, cases[i].folder, "kind " + cases[i].kind)
                d.close()
                tryVerify(function () { return TestHarness.shownFileDialogs() === 0 })
            }
            // A folder kept but gone since: the home folder.
            TestHarness.config.setConfig("last_folder_picture", TestHarness.tempPath + "/gone")
            var p = createTemporaryObject(kindComponent, root, { kind: "picture" })
            p.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            compare(p.popup.model.folder, home)
            p.close()
        }

        // The local upgrade file's dialog remembers through the real page.
        function test_update_page_remembers_the_firmware_folder() {
            verify(TestHarness.makeDir("fw2"))
            var path = TestHarness.tempPath + "/fw2/JQ37 b.bin"
            verify(TestHarness.writeFile(path, "firmware"))
            var c = openCard("SN5")
            c.page.askLocalFile(c.card.localDst, "jq37")
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            TestHarness.pickFile(path)
            tryCompare(c.card, "localPath", path)
            c.page.askLocalFile(c.card.localDst, "jq37")
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            var folderText = findNamed(root.Window.window.contentItem, "folderText")
            compare(folderText.text, TestHarness.tempPath + "/fw2")
            var row = findNamed(root.Window.window.contentItem, "fileRow_JQ37 b.bin")
            verify(row, "the file is not listed")
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return TestHarness.shownFileDialogs() === 0 })
        }

        // Escape rejects; a save over an existing file asks first.
        function test_escape_rejects_and_a_save_asks_before_replacing() {
            var target = TestHarness.tempPath + "/exists.json"
            verify(TestHarness.writeFile(target, "{}"))
            var save = createTemporaryObject(saveComponent, root)
            var accepted = 0, rejected = 0
            save.accepted.connect(function () { accepted++ })
            save.rejected.connect(function () { rejected++ })
            save.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return TestHarness.shownFileDialogs() === 0 })
            compare(rejected, 1)
            compare(accepted, 0)

            save.open()
            tryVerify(function () { return TestHarness.shownFileDialogs() === 1 })
            compare(TestHarness.pickFile(target), "Export")
            compare(accepted, 0, "an existing file was replaced without asking")
            compare(TestHarness.shownFileDialogs(), 1)
            compare(save.popup.acceptButton.text, "Replace")
            save.popup.accept()
            tryVerify(function () { return accepted === 1 })
            compare(String(save.file), fileUrl(target))
        }
    }
}
