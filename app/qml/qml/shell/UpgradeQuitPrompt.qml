import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// Asked before the program quits while a device is being upgraded: a device
// cut off in the middle of its firmware may not start again.
Rectangle {
    id: prompt
    radius: 12
    color: "white"
    // The devices being upgraded, by name; empty once every upgrade ended.
    property var names: []
    // Each device once: one device can be named twice while it is listed
    // again (unplugged and back) or holds two upgrade runs.
    readonly property var devices: {
        // The list may come as the facade's string list, not a script array.
        var seen = {}, out = []
        for (var i = 0; names && i < names.length; ++i) {
            var n = String(names[i])
            if (!seen[n]) {
                seen[n] = true
                out.push(n)
            }
        }
        return out
    }
    // How many devices the question was about, when asked or since: the
    // words stay plural after two upgrades ended, singular after one.
    property int asked: 0
    onDevicesChanged: asked = Math.max(asked, devices.length)
    function ask(list) {
        asked = 0
        names = list
        asked = devices.length
    }
    signal keepClicked()
    signal quitClicked()

    readonly property alias keepButton: keepButton
    readonly property alias quitButton: quitButton
    readonly property alias message: message
    readonly property alias title: title

    Column {
        anchors.centerIn: parent
        width: parent.width - 60
        spacing: 20
        PlainText {
            id: title
            objectName: "quitPromptTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: prompt.devices.length > 1 ? qsTr("Firmware upgrades in progress")
                  : prompt.devices.length === 1 ? qsTr("Firmware upgrade in progress")
                  : prompt.asked > 1 ? qsTr("Firmware upgrades ended")
                  : qsTr("Firmware upgrade ended")
            font.bold: true
            font.pixelSize: 22
        }
        PlainText {
            id: message
            objectName: "quitPromptMessage"
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            text: prompt.devices.length > 1
                  ? qsTr("Firmware upgrades are running on %1. Quitting now can leave these devices unusable.")
                        .arg(prompt.devices.join(", "))
                  : prompt.devices.length === 1
                  ? qsTr("A firmware upgrade is running on %1. Quitting now can leave the device unusable.")
                        .arg(prompt.devices[0])
                  : prompt.asked > 1 ? qsTr("The firmware upgrades have ended. The program can quit safely.")
                  : qsTr("The firmware upgrade has ended. The program can quit safely.")
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            RouButton {
                id: keepButton
                objectName: "keepRunningButton"
                width: 150
                height: 40
                clickable: true
                text: qsTr("Keep Running")
                onClicked: prompt.keepClicked()
            }
            BorderButton {
                id: quitButton
                objectName: "quitAnywayButton"
                width: 150
                height: 40
                text: prompt.devices.length > 0 ? qsTr("Quit Anyway") : qsTr("Quit")
                onClicked: prompt.quitClicked()
            }
        }
    }
}
