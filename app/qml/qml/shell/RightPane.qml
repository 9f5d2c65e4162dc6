import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import "shell.js" as Shell
import "../controls"
import "../shared"

// The right side: its title, the view chosen in the device's menu, the
// save notice, the message box and the poll of cascaded systems.
Item {
    id: pane
    // The selected device; every view hands it to its page.
    property AbstractDevice devicePtr: Global.curDev.device
    // The outside-SDK settings need the device connected.
    property bool deviceOnline: false
    onDevicePtrChanged: {
        deviceOnline = devicePtr !== null && devicePtr.getState() !== Device.Offline
    }
    Connections {
        target: pane.devicePtr
        ignoreUnknownSignals: true
        function onStateChanged() { pane.deviceOnline = pane.devicePtr !== null && pane.devicePtr.getState() !== Device.Offline }
    }
    property var teaWindow: null

    readonly property alias saveNotice: saveNotice
    // How long the save notice stays up (ms).
    property int saveNoticeTime: 3000
    // The message box (null until a first message).
    property var messageBox: null
    readonly property alias deviceSetting: deviceSetting
    readonly property alias imageSetting: imageSetting
    readonly property alias audioSetting: audioSetting
    readonly property var infoList: infoLoader.item
    // The Device Update page while shown (null otherwise).
    readonly property var updatePage: updateLoader.item
    readonly property alias pollTimer: pollTimer

    // What a view shows: its page name ("" for none) and whether it failed.
    function viewState(pos) {
        switch (pos) {
        case 0: return { name: Global.curDev.device_model, failed: false }
        case 1: return { name: deviceSetting.pageName, failed: deviceSetting.status === Loader.Error }
        case 2: return { name: imageSetting.pageName, failed: imageSetting.status === Loader.Error }
        case 3: return { name: audioSetting.pageName, failed: audioSetting.status === Loader.Error }
        case 4: return { name: updateLoader.source.toString() !== "" ? Global.curDev.device_model : "",
                         failed: updateLoader.status === Loader.Error }
        }
        return { name: "", failed: false }
    }

    function isTrue(v) {
        return v === true || v === 1 || v === "1" || v === "true"
    }

    // Cascaded systems refresh their unit lists every 15 s.
    function pollCascades() {
        var dm = VyrnosApp.deviceManager
        if (!dm)
            return
        var all = dm.listedDevices()
        for (var i = 0; i < all.length; ++i) {
            var d = all[i]
            if (d && isTrue(d.getConfig("isCascadable")) && d.getState() === Device.Online)
                d.getDeviceInfo()
        }
    }

    function showSaveNotice(ok) {
        saveNotice.ok = ok
        saveNotice.visible = true
        placeSaveNotice()
        saveTimer.restart()
    }
    // Keeps the notice where it is while that place is still free (a look
    // at what lies under it only), else places it again.
    function keepSaveNoticeClear() {
        var here = { x: saveNotice.x, y: saveNotice.y, width: saveNotice.width, height: saveNotice.height }
        var backdrop = { width: views.width, height: views.height }
        if (Shell.controlRects(pane, pane, [], backdrop, null, here).length > 0)
            placeSaveNotice()
    }
    // The notice goes where it hides no control of the pane (the page may
    // be scrolled anywhere): the middle of the title row, else the bottom
    // centre, else a corner, else the first free place from the top; it
    // moves again whenever the page under it changes (below).
    function placeSaveNotice() {
        var w = saveNotice.width, h = saveNotice.height, m = 8
        var places = [{ x: (width - w) / 2, y: Math.max(0, (title.height - h) / 2) },
                      { x: (width - w) / 2, y: height - h - m },
                      { x: width - w - m, y: m }, { x: m, y: m }, { x: width - w - m, y: height - h - m },
                      { x: m, y: height - h - m }]
        for (var y = m; y + h + m <= height; y += 8)
            places.push({ x: (width - w) / 2, y: y }, { x: width - w - m, y: y }, { x: m, y: y })
        var rects = Shell.controlRects(pane, pane, [], { width: views.width, height: views.height })
        var at = Shell.freePlace(places, w, h, rects)
        if (saveNotice.x !== at.x)
            saveNotice.x = at.x
        if (saveNotice.y !== at.y)
            saveNotice.y = at.y
    }
    // While the notice is up, every frame may have moved a control under it
    // (a scroll, a page loading or growing): it is placed again before the
    // frame is drawn.
    Connections {
        target: saveNotice.visible ? pane.Window.window : null
        ignoreUnknownSignals: true
        function onAfterAnimating() { pane.keepSaveNoticeClear() }
    }

    function openTeaSetting() {
        if (teaWindow) {
            teaWindow.device = pane.devicePtr
            Global.teaSetting.subDeviceSn = ""
            Global.teaSetting.subDeviceKey = ""
            Global.teaSetting.subDeviceIndex = 0
            Global.teaSetting.coverageIndex = 0
            Global.teaSetting.coverageKey = ""
            teaWindow.show()
            return
        }
        teaWindow = Shell.make(Qt.createComponent("../tea/TeaSetting.qml"), pane, { device: pane.devicePtr }, "settings window")
    }

    Connections {
        target: Global
        function onLeftShowIndexChanged() {
            if (Global.leftShowIndex === -1 && pane.teaWindow)
                pane.teaWindow.hide()
        }
        function onShowMessageBox(msg) {
            if (Global.teaSetting.visible)
                return
            if (!pane.messageBox)
                pane.messageBox = Shell.make(Qt.createComponent("MessageBox.qml"), pane, {}, "message box")
            if (!pane.messageBox)
                return
            pane.messageBox.text = msg
            pane.messageBox.open()
        }
    }
    // The save notice tells success from failure: a write the device
    // refused is never reported as saved.
    Connections {
        target: pane.devicePtr
        function onSigSetConfigJson(result, src) {
            if (Global.takeQuietWrite(pane.devicePtr.getSerialNumber()))
                return
            if (!Global.teaSetting.visible)
                pane.showSaveNotice(result === 0)
        }
    }

    Binding { target: SubDeviceListModel; property: "deviceManager"; value: VyrnosApp.deviceManager }
    Binding { target: SubDeviceListModel; property: "index"; value: Global.leftShowIndex }

    PlainText {
        id: title
        objectName: "rightTitle"
        anchors { left: parent.left; right: settingButton.left; top: parent.top }
        height: 50
        text: Global.softwareBrand + Global.rightShowTitle
        font.pixelSize: 20
        font.weight: Font.Medium
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    Rectangle {
        id: settingButton
        objectName: "teaSettingButton"
        anchors { right: parent.right; rightMargin: 24; verticalCenter: title.verticalCenter }
        width: visible ? 100 : 0
        height: 40
        radius: Style.radius
        color: Global.firstColor
        visible: Global.curDev.isTeaDevice() && Global.rightShowIndex === 4
        // Made while shown: a bold text opens the bold font face, which the
        // first frame does not need.
        Loader {
            anchors.centerIn: parent
            active: settingButton.visible
            sourceComponent: Text {
                text: qsTr("Setting")
                color: "white"
                font.bold: true
                font.pixelSize: 15
            }
        }
        opacity: pane.deviceOnline ? 1 : 0.4
        MouseArea {
            anchors.fill: parent
            enabled: pane.deviceOnline
            cursorShape: Qt.PointingHandCursor
            onClicked: pane.openTeaSetting()
        }
    }

    Item {
        id: views
        anchors { left: parent.left; right: parent.right; top: title.bottom; bottom: parent.bottom }
        // A page draws below the title only (and the notice over the title
        // needs no look into the page).
        clip: true

        Image {
            anchors.centerIn: parent
            source: "qrc:/image/no_target_bk.png"
            visible: Global.rightShowIndex < 0
        }
        DeviceLoader {
            id: infoLoader
            anchors.fill: parent
            // By file, not inline: an inline component would load the list and
            // its imports (graphical effects) with the main window.
            device: pane.devicePtr
            url: Global.rightShowIndex === 0 ? Qt.resolvedUrl("DeviceInfoList.qml") : ""
        }
        DeviceSetting {
            id: deviceSetting
            anchors.fill: parent
            visible: Global.rightShowIndex === 1
            active: visible
            deviceModel: Global.curDev.device_model
            device: pane.devicePtr
        }
        ImageSetting {
            id: imageSetting
            anchors.fill: parent
            visible: Global.rightShowIndex === 2
            active: visible
            deviceModel: Global.curDev.device_model
            device: pane.devicePtr
        }
        AudioSetting {
            id: audioSetting
            anchors.fill: parent
            visible: Global.rightShowIndex === 3
            active: visible
            deviceModel: Global.curDev.device_model
            device: pane.devicePtr
        }
        DeviceLoader {
            id: updateLoader
            anchors.fill: parent
            visible: Global.rightShowIndex === 4
            device: pane.devicePtr
            url: visible ? Qt.resolvedUrl("../update/UpdateList.qml") : ""
        }
    }

    Rectangle {
        id: saveNotice
        objectName: "saveNotice"
        property bool ok: true
        visible: false
        // Placed by placeSaveNotice() where it hides no control.
        onWidthChanged: if (visible) pane.placeSaveNotice()
        width: noticeRow.width + 32
        height: 44
        radius: 8
        color: ok ? Style.successFill : "#FFEDEF"
        // Made while shown (its picture and text are not needed at start).
        Loader {
            id: noticeRow
            anchors.centerIn: parent
            active: saveNotice.visible
            sourceComponent: Row {
                spacing: 8
                Image {
                    source: "qrc:/image/success.png"
                    width: 20
                    height: 20
                    visible: saveNotice.ok
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "saveNoticeText"
                    text: saveNotice.ok ? qsTr("Save successful") : qsTr("Save failed")
                    color: saveNotice.ok ? Style.success : Style.warning
                    font.pixelSize: 15
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Timer {
            id: saveTimer
            interval: pane.saveNoticeTime
            onTriggered: saveNotice.visible = false
        }
    }

    Timer {
        id: pollTimer
        interval: 15000
        repeat: true
        running: true
        onTriggered: pane.pollCascades()
    }
}
