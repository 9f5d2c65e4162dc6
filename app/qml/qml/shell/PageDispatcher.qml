import QtQuick 2.15
import Vyrnos 1.0
import "pagetables.js" as Tables

// Shows the page of `deviceModel` from `table` through one Loader, created
// only while `active`. The page's flags are given as initial properties and
// re-assigned when another model keeps the same page. A model the table does
// not name shows no page; a page that fails to load says so (pageFailed).
// The page is handed `device` (its required property `device`) and keeps
// it: the device list changing under the page never changes whom it talks
// to; another device makes a new page.
Item {
    id: root
    property var table
    property string deviceModel
    property var device: null
    property bool active: true
    // Where page files live; tests point this elsewhere.
    property string baseUrl: "qrc:/qml/"
    property var pageUrl: function (file) { return root.baseUrl + file }

    readonly property var entry: Tables.resolve(table, deviceModel)
    readonly property bool available: entry !== null
    // The page shown: its name and position in the table, or "" and -1.
    readonly property string pageName: available ? entry.page : ""
    readonly property int currentIndex: available ? entry.position : -1
    readonly property alias item: loader.item
    readonly property alias status: loader.status
    signal pageFailed(string url, string error)

    onEntryChanged: apply()
    onDeviceChanged: {
        if (loader.item && loader.item.device !== device)
            loader.source = ""
        apply()
    }
    onActiveChanged: apply()
    onAvailableChanged: apply()
    Component.onCompleted: apply()

    function apply() {
        if (!active || entry === null) {
            loader.source = ""
            return
        }
        var url = pageUrl(entry.file)
        if (loader.source.toString() !== url) {
            var props = { device: root.device }
            for (var f in entry.flags)
                props[f] = entry.flags[f]
            loader.setSource(url, props)
            return
        }
        // Same page, another model: every flag back to this model's value.
        if (loader.item) {
            for (var k in entry.flags)
                loader.item[k] = entry.flags[k]
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        onStatusChanged: {
            if (status === Loader.Error) {
                console.error("page failed to load:", source)
                root.pageFailed(source.toString(), "load error")
            }
        }
    }
}
