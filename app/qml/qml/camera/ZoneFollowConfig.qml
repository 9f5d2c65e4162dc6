import QtQuick 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "../controls"

// Zone Following settings. With "Only use main camera" on only the main
// camera's zone setting shows; otherwise zoom mode, the region drawing and
// "Show ROI". The owner writes (`send`) and runs the drawing.
Column {
    id: root
    property bool onlyMainPresent: false
    property bool onlyMain: false
    property int zoomMode: 0
    property bool zoneSetting: false
    property bool drawing: false
    signal send(var flat)
    signal drawToggled()
    // The user switched the zoom mode (1 Manual).
    signal zoomModeChosen(int mode)

    function initUI(config) {
        var only = Net.valueAt(config, "ai.zoneFollowConfig.onlyUseZoomCam", undefined)
        onlyMainPresent = typeof only === "number"
        onlyMain = onlyMainPresent && only !== 0
        onlyMainSwitch.checked = onlyMain
        var zm = Net.valueAt(config, "ai.zoneFollowConfig.zoomMode", null)
        if (typeof zm === "number") {
            zoomMode = zm
            zoomSwitch.checked = zm === 1
        }
        var roi = Net.valueAt(config, "ai.zoneFollowConfig.roiDisplayState", null)
        if (typeof roi === "number")
            roiSwitch.checked = roi !== 0
        var zs = Net.valueAt(config, "ai.zoneFollowConfig.setZoneState", null)
        if (typeof zs === "number")
            zoneSetting = zs !== 0
    }
    function setZone(on) {
        zoneSetting = on
        send({ "ai.zoneFollowConfig.setZoneState": on ? 1 : 0 })
    }

    spacing: 10

    Row {
        visible: root.onlyMainPresent
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Only use main camera"); opacity: Style.textOpacity }
        BaseSwitch {
            id: onlyMainSwitch
            objectName: "onlyMainSwitch"
            anchors.verticalCenter: parent.verticalCenter
            onToggled: {
                root.onlyMain = checked
                root.send({ "ai.zoneFollowConfig.onlyUseZoomCam": checked ? 1 : 0 })
                if (root.zoneSetting)
                    root.setZone(false)
            }
        }
    }
    Row {
        visible: root.onlyMainPresent && root.onlyMain
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Main CAM Zone"); opacity: Style.textOpacity }
        BorderButton {
            objectName: "mainZoneButton"
            text: root.zoneSetting ? qsTr("Stop") : qsTr("Start")
            onClicked: root.setZone(!root.zoneSetting)
        }
    }
    Row {
        visible: !root.onlyMain
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Zoom Mode"); opacity: Style.textOpacity }
        BaseSwitch {
            id: zoomSwitch
            objectName: "zoomModeSwitch"
            anchors.verticalCenter: parent.verticalCenter
            onToggled: {
                root.zoomMode = checked ? 1 : 0
                root.send({ "ai.zoneFollowConfig.zoomMode": root.zoomMode })
                root.zoomModeChosen(root.zoomMode)
            }
        }
        Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: root.zoomMode === 1 ? qsTr("Manual") : qsTr("Auto") }
    }
    Row {
        visible: !root.onlyMain
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("ROI Setting"); opacity: Style.textOpacity }
        DrawButton { objectName: "zoneDrawButton"; selected: root.drawing; onClicked: root.drawToggled() }
    }
    Row {
        visible: !root.onlyMain
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Show ROI"); opacity: Style.textOpacity }
        BaseSwitch {
            id: roiSwitch
            objectName: "showRoiSwitch"
            anchors.verticalCenter: parent.verticalCenter
            onToggled: root.send({ "ai.zoneFollowConfig.roiDisplayState": checked ? 1 : 0 })
        }
    }
}
