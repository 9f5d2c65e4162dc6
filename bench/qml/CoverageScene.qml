import QtQuick 2.15
import Vyrnos 1.0
import "qrc:/qml/tea"

// The coverage page of an SDK system, opened for a room of a given size at
// the finest zoom (100 px per metre), as the settings window shows it.
Item {
    id: scene
    width: 1280
    height: 800
    property var page: null
    // The system the page shows, as the settings window hands it over.
    property var device: null

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }
    Component { id: coverage; TeaCoveragePage { device: scene.device } }

    function open(w, l) {
        close()
        Global.leftShowIndex = 0
        Global.teaSetting.roomWidth = w
        Global.teaSetting.roomLength = l
        Global.teaSetting.roomHeight = 3
        page = coverage.createObject(scene, { width: 1040, height: 720, fitted: false, level: 29 })
        return page !== null
    }
    function close() {
        if (page) {
            page.destroy()
            page = null
        }
    }
}
