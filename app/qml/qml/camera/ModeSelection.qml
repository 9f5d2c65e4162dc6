import QtQuick 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "camera.js" as Cam
import "ptz.js" as Ptz
import "../controls"
import "../shared/destination.js" as Dst

// AI mode of a PTZ camera with its Zone Following rows, picture in
// picture, the no-target position, the dual-lens offsets (behind a lock)
// and the live detection region. Filling from a reply writes nothing.
// Region drawing itself belongs to the page: `drawing` says which region
// is being drawn ("", "detect", "zone") and `drawRequested` asks for one.
Column {
    id: root
    // The page's device, where the choices are written.
    required property var device
    property string model: ""
    property int aiMode: -1
    property string drawing: ""
    property bool manualZoom: false
    property bool offsetsUnlocked: false
    property int noTarget: -1
    readonly property var modes: Ptz.aiModes(model)
    // The Zone Following rows exist once that mode was first shown or the
    // device reported their settings: null before.
    readonly property Item zoneFollow: zoneLoader.item
    readonly property bool zoneSetting: zoneLoader.item ? zoneLoader.item.zoneSetting : false
    signal drawRequested(string kind)

    function send(flat) {
        device.setConfigJson(JSON.stringify(Net.nest(flat)), Dst.mainUnit)
    }
    function initUI(config) {
        var m = Net.valueAt(config, "ai.aiMode", null)
        if (typeof m === "number") {
            aiMode = m
            modeBox.currentIndex = Cam.indexOfValue(modes, m)
        }
        var pip = Net.valueAt(config, "menu.pipMode", null)
        if (typeof pip === "number")
            pipSwitch.checked = pip !== 0
        var pos = Net.valueAt(config, "menu.pipPosition", null)
        if (typeof pos === "number")
            posBox.currentIndex = Cam.indexOfValue(Ptz.pipPositions, pos)
        var nt = Net.valueAt(config, "menu.noTargetDefaultPos", null)
        if (typeof nt === "number")
            noTarget = nt
        var p = Net.valueAt(config, "ptz.zoomSensorCompen.pCompen", null)
        var t = Net.valueAt(config, "ptz.zoomSensorCompen.tCompen", null)
        if (typeof p === "number")
            panOffset.value = p
        if (typeof t === "number")
            tiltOffset.value = t
        // Unbuilt rows hold their defaults: only a reply with their
        // settings has to reach them.
        if (Net.valueAt(config, "ai.zoneFollowConfig", undefined) !== undefined)
            zoneLoader.active = true
        if (zoneLoader.item)
            zoneLoader.item.initUI(config)
    }
    function chooseMode(m) {
        aiMode = m
        send({ "ai.aiMode": m })
        if (m !== Ptz.zoneFollowing)
            manualZoom = false
    }
    function chooseNoTarget(v) {
        if (v === noTarget)
            return
        noTarget = v
        send({ "menu.noTargetDefaultPos": v })
    }
    function writeOffsets() {
        send({ "ptz.zoomSensorCompen.pCompen": Math.round(panOffset.value),
               "ptz.zoomSensorCompen.tCompen": Math.round(tiltOffset.value) })
    }

    spacing: 10

    Row {
        spacing: 8
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Cam Mode"); opacity: Style.textOpacity }
        BaseComboBox {
            id: modeBox
            objectName: "aiModeBox"
            width: 200
            height: parent.height
            model: root.modes.map(function (e) { return { text: qsTranslate("Camera", e.text), value: e.value } })
            currentIndex: -1
            onActivated: root.chooseMode(root.modes[index].value)
        }
    }
    Loader {
        id: zoneLoader
        readonly property bool shown: root.aiMode === Ptz.zoneFollowing
        visible: shown
        width: parent.width
        active: false
        onShownChanged: if (shown) active = true
        sourceComponent: ZoneFollowConfig {
            objectName: "zoneFollowConfig"
            drawing: root.drawing === "zone"
            onSend: root.send(flat)
            onDrawToggled: root.drawRequested(root.drawing === "zone" ? "" : "zone")
            onZoomModeChosen: root.manualZoom = mode === 1
        }
    }
    Row {
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Pic In Pic Mode"); opacity: Style.textOpacity }
        BaseSwitch {
            id: pipSwitch
            objectName: "pipSwitch"
            anchors.verticalCenter: parent.verticalCenter
            onToggled: root.send({ "menu.pipMode": checked ? 1 : 0 })
        }
    }
    Row {
        spacing: 8
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Position"); opacity: Style.textOpacity }
        BaseComboBox {
            id: posBox
            objectName: "pipPositionBox"
            width: 200
            height: parent.height
            model: Ptz.pipPositions.map(function (e) { return { text: qsTranslate("Camera", e.text), value: e.value } })
            currentIndex: -1
            onActivated: root.send({ "menu.pipPosition": Ptz.pipPositions[index].value })
        }
    }
    Row {
        spacing: 24
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Show when no target"); opacity: Style.textOpacity }
        Repeater {
            model: Ptz.noTargetChoices
            delegate: BaseRadioButton {
                objectName: "noTarget_" + modelData.value
                anchors.verticalCenter: parent.verticalCenter
                text: qsTranslate("Camera", modelData.text)
                checked: root.noTarget === modelData.value
                onClicked: root.chooseNoTarget(modelData.value)
            }
        }
    }
    Row {
        spacing: 8
        height: 32
        Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Dual Lens Calibration Compensation"); opacity: Style.textOpacity }
        Image {
            id: lock
            objectName: "offsetLock"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: root.offsetsUnlocked ? "qrc:/image/lock-open.png" : "qrc:/image/lock.png"
            MouseArea {
                id: lockArea
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                onClicked: root.offsetsUnlocked = !root.offsetsUnlocked
                onContainsMouseChanged: if (containsMouse) lockTip.active = true
            }
            // Built on the first hover.
            Loader {
                id: lockTip
                active: false
                anchors.fill: parent
                sourceComponent: FlatToolTip {
                    visible: lockArea.containsMouse
                    text: qsTr("Pan and tilt offsets line the main camera up with the wide camera.\nUnlock to change them.")
                }
            }
        }
    }
    VolumeSlider {
        id: panOffset
        objectName: "panOffsetSlider"
        width: parent.width
        text: qsTr("Pan Offset")
        leftTextWidth: 150
        rightTextWidth: 48
        from: -5000
        to: 5000
        enabled: root.offsetsUnlocked
        onMoved: root.writeOffsets()
    }
    VolumeSlider {
        id: tiltOffset
        objectName: "tiltOffsetSlider"
        width: parent.width
        text: qsTr("Tilt  Offset")
        leftTextWidth: 150
        rightTextWidth: 48
        from: -5000
        to: 5000
        enabled: root.offsetsUnlocked
        onMoved: root.writeOffsets()
    }
    Row {
        spacing: 12
        height: 32
        Text { width: 150; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Live Detection Region"); opacity: Style.textOpacity }
        TipIcon {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Draw on the preview the region in which the camera looks for people.")
        }
        DrawButton { objectName: "detectDrawButton"; selected: root.drawing === "detect"
                     onClicked: root.drawRequested(root.drawing === "detect" ? "" : "detect") }
    }
}
