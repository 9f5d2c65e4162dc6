import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import "devicelist.js" as DL
import "shell.js" as Shell
import "../controls"

// The device list: one row per top-level device, the selected row's menu,
// the room entry, and "Remove Offline Device" on a right click.
Rectangle {
    id: pane
    color: "white"

    // "COLLAPSED" while the device list is in use, "EXPANDED" while the
    // room entry is selected.
    property string roomState: "COLLAPSED"
    property int selectedRow: -1
    readonly property alias list: list
    // The context menu, made on the first right click.
    property var contextMenu: null

    function roleValue(row, name) {
        return DeviceListModel.data(DeviceListModel.index(row, 0), DL.roles[name])
    }
    function rowCount() {
        return list.count
    }
    function rowModel(row) {
        return String(roleValue(row, "device_model"))
    }
    function menuShown(row, pos) {
        return DL.shownEntries(roleValue(row, "setting_type"), roleValue(row, "upgrade_enable"),
                               roleValue(row, "device_vendor_enum"))[pos] === true
    }

    function entryTitle(pos) {
        return Global.curDev.product_name + " / " + qsTranslate("DeviceListItem", DL.entries[pos])
    }

    function selectRow(row) {
        if (row < 0 || row >= list.count)
            return
        roomState = "COLLAPSED"
        if (row === selectedRow && Global.leftShowIndex === row)
            return
        Global.leftShowIndex = row
        var c = Global.curDev
        // No device while the row's fields change: no view makes a page of
        // the new model for the old device (or the other way round).
        c.device = null
        c.product_name = String(roleValue(row, "product_name") || "")
        c.device_type = String(roleValue(row, "device_type") || "")
        c.serial_number = String(roleValue(row, "serial_number") || "")
        c.current_version = String(roleValue(row, "current_version") || "")
        c.unique_id = String(roleValue(row, "unique_id") || "")
        c.device_model = String(roleValue(row, "device_model") || "")
        c.device_vendor_enum = Number(roleValue(row, "device_vendor_enum")) || Device.OV
        c.setting_type = Number(roleValue(row, "setting_type")) || 0
        c.cascade_product_name = ""
        var device = roleValue(row, "device_ptr")
        c.device = device || null
        var cascadable = device ? device.getConfig("isCascadable") : false
        c.is_cascadable = cascadable === true || cascadable === 1 || cascadable === "1" || cascadable === "true"
        selectedRow = row
        // The menu starts on its first entry (the update view for a device
        // of the outside SDK); the title names it at once.
        var first = DL.firstEntry(c.device_vendor_enum)
        Global.rightShowTitle = entryTitle(first)
        if (Global.rightShowIndex !== first)
            Global.rightShowIndex = first
    }

    function selectMenu(row, pos) {
        selectRow(row)
        if (!menuShown(row, pos))
            return
        Global.rightShowTitle = entryTitle(pos)
        if (Global.rightShowIndex !== pos)
            Global.rightShowIndex = pos
    }

    Connections {
        target: VyrnosApp
        function onInitDone() {
            DeviceListModel.deviceManager = VyrnosApp.deviceManager
        }
    }
    function clearSelection() {
        selectedRow = -1
        Global.curDev.device = null
        Global.leftShowIndex = -1
        Global.rightShowIndex = -1
        Global.rightShowTitle = ""
    }
    // The selected device went offline (its row disabled): nothing stays selected.
    function checkSelectedRow() {
        if (selectedRow < 0 || roomState !== "COLLAPSED")
            return
        var state = Number(roleValue(selectedRow, "device_state")) || Device.Offline
        if (state === Device.Offline)
            clearSelection()
    }
    // Rows inserted or removed before the selected one shift it: follow the
    // selected device (or, when its object was replaced, its serial number),
    // or clear the selection when it is gone.
    function followSelectedDevice() {
        if (selectedRow < 0)
            return
        var dev = Global.curDev.device
        if (selectedRow < list.count && roleValue(selectedRow, "device_ptr") === dev)
            return
        var found = -1
        for (var r = 0; r < list.count && found < 0; ++r) {
            if (roleValue(r, "device_ptr") === dev)
                found = r
        }
        var sn = Global.curDev.serial_number
        for (r = 0; r < list.count && found < 0; ++r) {
            if (String(roleValue(r, "serial_number")) === sn)
                found = r
        }
        if (found < 0) {
            clearSelection()
            return
        }
        selectedRow = found
        Global.leftShowIndex = found
        var now = roleValue(found, "device_ptr")
        if (now !== dev)
            Global.curDev.device = now || null
    }

    Connections {
        target: DeviceListModel
        function onDataChanged(topLeft, bottomRight, roles) {
            if (pane.selectedRow >= topLeft.row && pane.selectedRow <= bottomRight.row) {
                pane.followSelectedDevice()
                pane.checkSelectedRow()
            }
        }
        function onModelReset() { pane.followSelectedDevice() }
        function onRowsRemoved() { pane.followSelectedDevice() }
        function onRowsInserted() { pane.followSelectedDevice() }
    }
    Connections {
        target: Global
        function onLeftShowIndexChanged() {
            if (Global.leftShowIndex === -1)
                pane.selectedRow = -1
        }
    }

    Rectangle {
        id: roomEntry
        objectName: "roomEntry"
        visible: Global.enableRoom
        width: parent.width
        height: visible ? 48 : 0
        color: pane.roomState !== "COLLAPSED" ? Global.secondColor : "transparent"
        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: qsTr("Room")
            font.pixelSize: 14
            font.bold: pane.roomState !== "COLLAPSED"
            color: pane.roomState !== "COLLAPSED" ? Global.firstColor : "#000000"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                pane.roomState = "EXPANDED"
                pane.selectedRow = -1
                Global.leftShowIndex = -1
                Global.rightShowIndex = -1
                Global.rightShowTitle = ""
            }
        }
    }

    ListView {
        id: list
        objectName: "deviceList"
        anchors { left: parent.left; right: parent.right; top: roomEntry.bottom; bottom: parent.bottom }
        clip: true
        reuseItems: true
        model: DeviceListModel
        boundsBehavior: Flickable.StopAtBounds
        delegate: DeviceListItem {
            width: ListView.view.width
            rowIndex: index
            product: model.product || ""
            productName: model.product_name || ""
            deviceType: model.device_type || ""
            // A remembered device has no table row yet: its own model.
            deviceModel: model.device_model || (model.device_ptr ? String(model.device_ptr.getDeviceModel() || "") : "")
            serialNumber: model.serial_number || ""
            snHidingKeys: model.sn_hidding_keys
            deviceState: model.device_state || Device.Offline
            // The list model reports no change of a device's unit count; read
            // it from the device whenever the row's state or information changes.
            deviceCount: (model.device_state, model.product_name, model.serial_number,
                          model.device_ptr ? model.device_ptr.getCount() : (model.device_count || 0))
            settingType: model.setting_type
            upgradeEnable: model.upgrade_enable
            vendor: model.device_vendor_enum
            expanded: pane.selectedRow === index && pane.roomState === "COLLAPSED"
            onSelected: pane.selectRow(index)
            onEntryChosen: pane.selectMenu(index, position)
        }
        // The scroll indicator is made once the list can scroll and the
        // window has drawn, so the window does not load the indicator
        // controls at start (a long device history scrolls at once).
        property var indicator: null
        property bool drawn: false
        readonly property bool canScroll: height > 0 && contentHeight > height
        onCanScrollChanged: makeIndicator()
        onDrawnChanged: makeIndicator()
        function makeIndicator() {
            if (!canScroll || !drawn || indicator)
                return
            indicator = Shell.make(Qt.createComponent("ListScrollIndicator.qml"), list, { view: list },
                                   "scroll indicator")
        }
        Connections {
            target: list.drawn ? null : list.Window.window
            ignoreUnknownSignals: true
            function onFrameSwapped() { list.drawn = true }
        }
    }

    MouseArea {
        anchors.fill: list
        acceptedButtons: Qt.RightButton
        onClicked: {
            // Loaded by file on the first right click, so the menu controls
            // are not loaded with the window.
            if (!pane.contextMenu)
                pane.contextMenu = Shell.make(Qt.createComponent("LeftPaneMenu.qml"), pane, {}, "device list menu")
            if (pane.contextMenu)
                pane.contextMenu.popup()
        }
    }
}
