import QtQuick 2.15
import Vyrnos 1.0

// The program's file and folder dialog: a modal pop-up in the window that
// opens it, so it is drawn at the program's screen scale like every page
// (Qt Widgets' dialog is broken below a scale factor of 1) and opens no
// window of its own that could outlive it. It opens in the folder last
// used for its kind of file ("last_folder_<kind>" in the settings), or in
// the home folder.
Item {
    id: root
    visible: false

    property string title
    // "open" an existing file, "save" a file (asks before replacing one),
    // "folder" choose a folder.
    property string mode: "open"
    property var nameFilters: []
    // Which files these are, for the folder remembered ("" remembers none).
    property string kind: ""
    // The choice as a file:// address; `file` may also name the file a save
    // suggests. `folder` is the folder chosen (or the chosen file's).
    property string file: ""
    property string folder: ""

    signal accepted()
    signal rejected()

    // The pop-up, made on first use so that a page pays nothing for a
    // dialog it does not open.
    property var popup: null
    readonly property bool opened: popup !== null && popup.visible

    function open() {
        if (!popup)
            popup = popupComponent.createObject(root, { owner: root })
        popup.open()
    }
    function close() {
        if (popup)
            popup.close()
    }
    Component {
        id: popupComponent
        FileDialogPopup {}
    }
}
