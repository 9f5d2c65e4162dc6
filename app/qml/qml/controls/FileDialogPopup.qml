import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0

// The pop-up of FileDialog, made when that is first opened.
Popup {
    id: dialog
    objectName: "fileDialog"
    // The FileDialog whose choice this is.
    required property Item owner
    readonly property string title: owner.title
    readonly property string mode: owner.mode
    readonly property var nameFilters: owner.nameFilters
    readonly property string kind: owner.kind

    readonly property string settingKey: kind === "" ? "" : "last_folder_" + kind
    readonly property alias model: entries
    readonly property alias nameField: nameInput
    readonly property alias acceptButton: acceptBtn
    readonly property alias list: view
    property string notice: ""
    // A save over an existing file waits for this second press.
    property string replacing: ""

    parent: Overlay.overlay
    // The part of the window on its screen: a window partly off the screen
    // still shows the whole dialog.
    readonly property var area: {
        var pw = parent ? parent.width : 0, ph = parent ? parent.height : 0
        var r = { x: 0, y: 0, width: pw, height: ph }
        var w = panel ? panel.win : null
        if (!w || panel.screenRect.width <= 0)
            return r
        var s = panel.screenRect
        var x0 = Math.max(0, s.x - w.x), y0 = Math.max(0, s.y - w.y)
        var x1 = Math.min(pw, s.x + s.width - w.x), y1 = Math.min(ph, s.y + s.height - w.y)
        return x1 - x0 >= 200 && y1 - y0 >= 200 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : r
    }
    width: Math.min(area.width - 40, 720)
    height: Math.min(area.height - 40, 520)
    x: Math.round(area.x + (area.width - width) / 2)
    y: Math.round(area.y + (area.height - height) / 2)
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { radius: Style.cardRadius; color: Style.white }

    function config() {
        return typeof VyrnosApp !== "undefined" && VyrnosApp ? VyrnosApp.configmanager : null
    }
    function startFolder() {
        var given = owner.folder !== "" ? entries.pathOf(owner.folder) : ""
        if (given !== "" && entries.isFolder(given))
            return given
        var c = settingKey !== "" ? config() : null
        var kept = c ? c.getConfig(settingKey) : undefined
        if (kept !== undefined && kept !== null && entries.isFolder(String(kept)))
            return String(kept)
        return entries.homeFolder()
    }
    function openFolder(path) {
        entries.folder = path
        view.currentIndex = -1
        notice = ""
        replacing = ""
    }
    // Into a folder from its row: the rows are made anew, the row clicked
    // with them, so nothing of its own runs after this.
    function enterFolder(path) {
        openFolder(path)
        nameInput.text = ""
    }
    // A row chosen (clicked): its name goes to the name field when it is
    // what the dialog chooses.
    function pickRow(index, fileName, folderRow) {
        view.currentIndex = index
        notice = ""
        replacing = ""
        nameInput.text = folderRow === (mode === "folder") ? fileName : ""
    }
    function acceptRow(fileName) {
        nameInput.text = fileName
        accept()
    }

    onAboutToShow: {
        filterBox.currentIndex = 0
        openFolder(startFolder())
        var suggested = mode === "save" && owner.file !== "" ? entries.fileNameOf(entries.pathOf(owner.file)) : ""
        nameInput.text = suggested
        nameInput.forceActiveFocus()
    }
    // Escape closes it as Cancel does.
    property bool ended: false
    onAboutToHide: {
        if (!ended)
            owner.rejected()
        ended = false
    }

    function finish(path) {
        var chosenFolder = mode === "folder" ? path : entries.parentOf(path)
        if (mode !== "folder")
            owner.file = entries.urlOf(path)
        owner.folder = entries.urlOf(chosenFolder)
        var c = settingKey !== "" ? config() : null
        if (c)
            c.setConfig(settingKey, chosenFolder)
        ended = true
        close()
        owner.accepted()
    }
    // Open/Save/Choose: what the name field names, else the selected row.
    function accept() {
        var text = nameInput.text.trim()
        var path = text !== "" ? entries.resolve(text) : ""
        if (mode === "folder") {
            if (path === "" && view.currentIndex >= 0)
                path = view.currentItem.path
            if (path === "")
                path = entries.folder
            if (!entries.isFolder(path)) {
                notice = qsTr("The folder %1 does not exist.").arg(path)
                return false
            }
            finish(path)
            return true
        }
        if (path === "" && view.currentIndex >= 0)
            path = view.currentItem.path
        if (path === "") {
            notice = mode === "save" ? qsTr("Please enter a file name.") : qsTr("Please select a file")
            return false
        }
        if (entries.isFolder(path)) {
            openFolder(path)
            nameInput.text = ""
            return false
        }
        if (mode === "open") {
            if (!entries.isFile(path)) {
                notice = qsTr("The file %1 does not exist.").arg(path)
                return false
            }
            finish(path)
            return true
        }
        if (!entries.isFolder(entries.parentOf(path))) {
            notice = qsTr("The folder %1 does not exist.").arg(entries.parentOf(path))
            return false
        }
        if (entries.isFile(path) && replacing !== path) {
            replacing = path
            notice = qsTr("%1 already exists. Press Replace to replace it.").arg(entries.fileNameOf(path))
            return false
        }
        finish(path)
        return true
    }
    // As a user would: the path typed into the name field, then Open.
    function choose(path) {
        if (mode === "folder") {
            openFolder(path)
            nameInput.text = ""
        } else {
            nameInput.text = path
        }
        return accept()
    }
    function cancel() {
        close()
    }

    FolderModel {
        id: entries
        filesShown: dialog.mode !== "folder"
        nameFilter: dialog.nameFilters.length > 0 ? dialog.nameFilters[Math.max(0, filterBox.currentIndex)] : ""
    }

    contentItem: Item {
        id: panel
        objectName: "fileDialogPanel"
        readonly property var win: Window.window
        readonly property rect screenRect: Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height)
        // Read by the tests through the panel, as they find it in a window.
        readonly property alias dialog: dialog

        Text {
            id: titleText
            anchors { left: parent.left; right: parent.right; top: parent.top }
            text: dialog.title
            elide: Text.ElideRight
            font.pixelSize: 18
            font.weight: Font.Medium
            color: Style.text
        }
        Row {
            id: placeRow
            anchors { left: parent.left; right: parent.right; top: titleText.bottom; topMargin: 12 }
            spacing: 8
            BorderButton {
                objectName: "upButton"
                text: qsTr("Up")
                onClicked: dialog.openFolder(entries.parentOf(entries.folder))
            }
            BorderButton {
                objectName: "homeButton"
                text: qsTr("Home")
                onClicked: dialog.openFolder(entries.homeFolder())
            }
            PlainText {
                objectName: "folderText"
                width: placeRow.width - x
                height: Style.buttonHeight
                verticalAlignment: Text.AlignVCenter
                text: entries.folder
                elide: Text.ElideMiddle
                font.pixelSize: 14
                color: Style.text
            }
        }
        Rectangle {
            id: listFrame
            anchors { left: parent.left; right: parent.right; top: placeRow.bottom; topMargin: 10
                      bottom: nameRow.top; bottomMargin: 10 }
            border.color: Style.border
            radius: Style.radius
            clip: true
            ListView {
                id: view
                objectName: "fileList"
                anchors.fill: parent
                anchors.margins: 1
                model: entries
                currentIndex: -1
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                delegate: Rectangle {
                    id: row
                    objectName: "fileRow_" + fileName
                    readonly property string path: filePath
                    readonly property bool folderRow: isFolder
                    width: view.width - (view.ScrollBar.vertical.visible ? view.ScrollBar.vertical.width : 0)
                    height: 32
                    color: ListView.isCurrentItem ? Style.light : rowArea.containsMouse ? Style.hoverFill : "transparent"
                    FileSymbol {
                        id: icon
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        width: 16
                        height: 16
                        folder: row.folderRow
                    }
                    PlainText {
                        anchors { left: icon.right; leftMargin: 10; right: parent.right; rightMargin: 10
                                  verticalCenter: parent.verticalCenter }
                        text: fileName
                        elide: Text.ElideMiddle
                        font.pixelSize: 14
                        color: Style.text
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: dialog.pickRow(index, fileName, row.folderRow)
                        onDoubleClicked: {
                            if (row.folderRow)
                                dialog.enterFolder(row.path)
                            else
                                dialog.acceptRow(fileName)
                        }
                    }
                }
                PlainText {
                    anchors.centerIn: parent
                    visible: view.count === 0
                    text: entries.error !== "" ? entries.error : qsTr("No matching files in this folder.")
                    color: entries.error !== "" ? Style.warning : Style.text
                    opacity: entries.error !== "" ? 1 : Style.textOpacity
                    font.pixelSize: 14
                }
            }
        }
        Row {
            id: nameRow
            anchors { left: parent.left; right: parent.right; bottom: noticeText.top; bottomMargin: 6 }
            spacing: 8
            Text {
                id: nameLabel
                height: Style.buttonHeight
                verticalAlignment: Text.AlignVCenter
                text: dialog.mode === "folder" ? qsTr("Folder:") : qsTr("File name:")
                font.pixelSize: 14
                color: Style.text
            }
            TextField {
                id: nameInput
                objectName: "fileNameField"
                width: nameRow.width - x - (filterBox.visible ? filterBox.width + nameRow.spacing : 0)
                height: Style.buttonHeight
                font.pixelSize: 14
                selectByMouse: true
                onTextEdited: { dialog.notice = ""; dialog.replacing = "" }
                onAccepted: dialog.accept()
            }
            ComboBox {
                id: filterBox
                objectName: "filterBox"
                visible: dialog.nameFilters.length > 1
                width: 220
                height: Style.buttonHeight
                model: dialog.nameFilters
                font.pixelSize: 13
            }
        }
        PlainText {
            id: noticeText
            objectName: "fileDialogNotice"
            anchors { left: parent.left; right: parent.right; bottom: buttons.top; bottomMargin: 6 }
            text: dialog.notice
            height: text === "" ? 0 : implicitHeight
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Style.warning
        }
        Row {
            id: buttons
            anchors { right: parent.right; bottom: parent.bottom }
            spacing: 10
            BorderButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: dialog.cancel()
            }
            SolidButton {
                id: acceptBtn
                objectName: "acceptButton"
                text: dialog.replacing !== "" ? qsTr("Replace")
                    : dialog.mode === "save" ? qsTr("Save")
                    : dialog.mode === "folder" ? qsTr("Choose") : qsTr("Open")
                onClicked: dialog.accept()
            }
        }
    }
}
