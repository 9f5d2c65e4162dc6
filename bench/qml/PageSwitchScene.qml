import QtQuick 2.15
import Vyrnos 1.0
import "qrc:/qml/shell/pagetables.js" as Tables
import "qrc:/qml/shell"

// The device list and a settings dispatcher as in the right pane. Model
// "PAGE" selects the first real device page of the table, model "EMPTY" an
// empty page, through the same Loader.
Item {
    id: scene
    width: 1280
    height: 800
    property alias leftPane: left
    property alias dispatcher: disp
    readonly property var measured: Tables.device.pages[0]
    readonly property string measuredPage: measured.name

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
        pageUrl: function (file) {
            if (file === "device_settings/__Empty.qml")
                return Qt.resolvedUrl("EmptyPage.qml")
            return "qrc:/qml/" + file
        }
    }
}
