import QtQuick 2.15
import Vyrnos 1.0

// A product picture from the program's resource folder. A model that has
// none installed is not asked for (PictureStandIn shows our symbol then),
// so the log does not say "Cannot open" for every card and page of it.
Image {
    id: picture
    objectName: "devicePicture"
    // The picture wanted: a file address, a local path or a resource.
    property string path: ""
    readonly property string address: {
        var p = path === undefined || path === null ? "" : String(path)
        if (p === "")
            return ""
        return p.indexOf(":") > 1 || p.indexOf("qrc:") === 0 ? p : "file://" + p
    }
    // Looked for once per address: a picture is installed with the program.
    readonly property bool present: {
        var a = address
        if (a === "")
            return false
        if (a.indexOf("qrc:") === 0 || a.indexOf("image:") === 0)
            return true
        var local = files.pathOf(a)
        return local !== "" ? files.isFile(local) : true
    }
    fillMode: Image.PreserveAspectFit
    source: present ? address : ""

    // Asked only whether a file is there; it lists nothing.
    FolderModel { id: files; filesShown: false }
}
