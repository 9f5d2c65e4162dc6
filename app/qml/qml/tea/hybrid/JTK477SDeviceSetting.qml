import QtQuick 2.15
import "../../shared"

// The unit page of a hybrid system, chosen by the unit's model.
DeviceLoader {
    id: loader
    objectName: "teaUnitPage"
    // The system's device, handed to the unit's page.
    required device
    property string unitModel
    readonly property var pages: ({ "JQ84S": "JQ84S", "JQ84SC": "JQ84SC", "JQ64T": "JQ64T",
                                     "JQ64S": "JQ64T", "JRQ677": "JRQ677", "JTK477S": "JTK477S" })
    readonly property string pageName: pages[unitModel] || ""
    readonly property string folder: "tea/hybrid"
    url: pageName !== "" ? Qt.resolvedUrl(pageName + ".qml") : ""
}
