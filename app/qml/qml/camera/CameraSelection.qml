import QtQuick 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "ptz.js" as Ptz
import "../controls"
import "../shared/destination.js" as Dst

// The camera's own number (1 to 4) among several cameras in one room.
Row {
    id: root
    // The page's device, where the choices are written.
    required property var device
    property int number: 0
    function initUI(config) {
        var n = Net.valueAt(config, "menu.camDevNumber", null)
        if (typeof n === "number" && n >= 1 && n <= 4)
            number = n
    }
    function choose(n) {
        if (n === number)
            return
        number = n
        device.setConfigJson(JSON.stringify(Net.nest({ "menu.camDevNumber": n })), Dst.mainUnit)
    }

    spacing: 12
    height: 32
    Text { width: 240; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Set the current device's number"); opacity: Style.textOpacity }
    Repeater {
        model: Ptz.camColours
        delegate: CamSelectButton {
            objectName: "camNumber" + (index + 1)
            anchors.verticalCenter: parent.verticalCenter
            innercolor: modelData
            checked: root.number === index + 1
            onToggled: if (checked) root.choose(index + 1)
        }
    }
}
