import QtQuick 2.15

// The unit page of a hybrid system, chosen by the unit's model.
Loader {
    id: loader
    objectName: "teaUnitPage"
    // The system's device, handed to the unit's page.
    required property var device
    property string unitModel
    readonly property var pages: ({ "JQ84S": "JQ84S", "JQ84SC": "JQ84SC", "JQ64T": "JQ64T",
                                     "JQ64S": "JQ64T", "JRQ677": "JRQ677", "JTK477S": "JTK477S" })
    readonly property string pageName: pages[unitModel] || ""
    readonly property string folder: "tea/hybrid"
    readonly property string url: pageName !== "" ? pageName + ".qml" : ""
    // The page shown: made again only for another page or device.
    property string loadedUrl: ""
    function load() {
        if (url === loadedUrl && (url === "" || (item && item.device === device)))
            return
        loadedUrl = url
        source = ""
        if (url !== "")
            setSource(url, { device: device })
    }
    onDeviceChanged: load()
    onUrlChanged: load()
    Component.onCompleted: load()
}
