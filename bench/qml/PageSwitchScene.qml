import QtQuick 2.15
import Vyrnos 1.0
import "qrc:/qml/shell/pagetables.js" as Tables
import "qrc:/qml/shell"
import "qrc:/qml/js/pagespresent.js" as Present

// The device list and a settings dispatcher as in the right pane. Model
// "PAGE" selects a real device page when one has been written (else the
// sample page here), model "EMPTY" an empty page, through the same Loader.
Item {
    id: scene
    width: 1280
    height: 800
    property alias leftPane: left
    property alias dispatcher: disp
    readonly property var measured: pick()
    readonly property string measuredPage: measured.name

    function pick() {
        var pages = Tables.device.pages
        for (var i = 0; i < pages.length; ++i) {
            if (Present.files[pages[i].folder + "/" + pages[i].name + ".qml"] === true)
                return pages[i]
        }
        return { name: "__Sample", folder: "device_settings" }
    }

    property var table: ({
        name: "bench",
        pages: [scene.measured, { name: "__Empty", folder: "device_settings" }],
        models: { "PAGE": { page: 0 }, "EMPTY": { page: 1 } }
    })

    LeftPane { id: left; width: 240; height: parent.height }
    PageDispatcher {
        id: disp
        x: 264
        width: parent.width - x
        height: parent.height
        table: scene.table
        deviceModel: Global.curDev.device_model
        active: Global.rightShowIndex === 1
        pagePresent: function (file) { return true }
        pageUrl: function (file) {
            if (file === "device_settings/__Empty.qml")
                return Qt.resolvedUrl("EmptyPage.qml")
            if (file === "device_settings/__Sample.qml")
                return Qt.resolvedUrl("SamplePage.qml")
            return "qrc:/qml/" + file
        }
    }
}
