import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.platform 1.1 as Platform
import Vyrnos 1.0
import VyrnosApp 1.0
import "../item"

// The main unit of a system: direction of the four flex channels, and the
// import of a whole configuration file.
Item {
    id: page
    objectName: "teaMainUnitPage"
    property var device: null
    property var flex: [-1, -1, -1, -1]

    function refresh() {
        device = VyrnosApp_.devicemanage ? VyrnosApp_.devicemanage.getDevice(Global.leftShowIndex) : null
        if (device)
            device.getConfigJson(2)
    }
    function setFlex(i, v) {
        var o = {}
        o["flex_chn_" + (i + 1)] = v
        device.setConfigJson(JSON.stringify(o), 2)
    }
    // The file must hold a JSON object before anything is sent.
    function importFile(path) {
        if (path === "")
            return false
        var text = VyrnosApp_.inputConfig(path)
        if (text === "") {
            Global.showMessageBox(qsTr("The file cannot be read."))
            return false
        }
        var obj
        try { obj = JSON.parse(text) } catch (e) { obj = null }
        if (obj === null || typeof obj !== "object" || Array.isArray(obj)) {
            Global.showMessageBox(qsTr("The file does not hold a configuration."))
            return false
        }
        VyrnosApp_.setConfigJson(Global.leftShowIndex, JSON.stringify(obj), 2)
        device.getConfigJson(2)
        return true
    }

    Component.onCompleted: refresh()
    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            var o
            try { o = JSON.parse(String(str)) } catch (e) { return }
            if (!o || typeof o !== "object")
                return
            var f = page.flex.slice()
            for (var i = 0; i < 4; ++i) {
                var v = o["flex_chn_" + (i + 1)]
                if (v === 0 || v === 1)
                    f[i] = v
            }
            page.flex = f
        }
    }

    Column {
        x: 16; y: 16
        spacing: 14
        Repeater {
            model: 4
            Row {
                spacing: 16
                Text { width: 200; text: qsTr("Flex channel-") + (index + 1); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                BaseRadioButton {
                    objectName: "flexIn" + index
                    text: qsTr("In")
                    checked: page.flex[index] === 0
                    onClicked: page.setFlex(index, 0)
                }
                BaseRadioButton {
                    objectName: "flexOut" + index
                    text: qsTr("Out")
                    checked: page.flex[index] === 1
                    onClicked: page.setFlex(index, 1)
                }
            }
        }
        Row {
            spacing: 16
            SolidButton { width: 120; height: 36; text: qsTr("Import"); onClicked: fileDialog.open() }
            BorderButton { width: 120; height: 36; text: qsTr("Reset") }
        }
    }

    Platform.FileDialog {
        id: fileDialog
        nameFilters: ["(*.json)"]
        onAccepted: page.importFile(VyrnosApp_.urlToLocalPath(file))
    }
}
