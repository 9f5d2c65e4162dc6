import QtQuick 2.15
import Vyrnos 1.0
import "../../shared"

// The unit page of a hybrid system, chosen by the unit's model.
DeviceLoader {
    id: loader
    objectName: "teaUnitPage"
    // The system's device, handed to the unit's page.
    required device
    property string unitModel
    // Unit model -> page in this folder.
    readonly property var pages: ({ "JQ84S": "CeilingMicUnit", "JQ84SC": "CeilingMicUnit",
                                     "JQ64T": "TableMicUnit", "JQ64S": "TableMicUnit",
                                     "JRQ677": "SpeakerUnit", "JTK477S": "MainUnit" })
    readonly property string pageName: pages[unitModel] || ""
    readonly property string folder: "tea/hybrid"
    url: pageName !== "" ? Qt.resolvedUrl(pageName + ".qml") : ""
}
