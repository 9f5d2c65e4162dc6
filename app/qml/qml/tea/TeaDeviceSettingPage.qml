import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "teahybrid.js" as Hybrid
import "../controls"
import "../shell"
import "../shared"

// Setting tab: the system's units on the left, the selected unit's view on
// the right. SDK and hybrid units open their page at once; the maker's own
// units expand into a menu of their info, device, video and audio views.
Item {
    id: page
    objectName: "teaDeviceSetting"
    // The system's device, handed to every view of its units.
    required property var device
    // 0 unit cards, 1 unit page, 2 video settings, 3 audio settings, 4 nothing.
    property int stackIndex: 1
    property string unitModel: Global.curDev.device_model
    // The unit page form follows the system: hybrid systems speak records
    // by serial number, SDK systems the outside SDK.
    property bool hybridSystem: Global.curDev.device_model === "JTK477S"
    readonly property var unitPage: unitLoader.item
    readonly property bool makerUnit: currentVendor === String(Device.OV)
    property string currentVendor: ""

    function openUnit(row, model) {
        unitLeft = ""
        Global.teaSetting.subDeviceSn = row > 0 ? unitSn(row) : ""
        Global.teaSetting.subDeviceKey = row > 0 ? SubDeviceListModel.unitKey(row) : ""
        Global.teaSetting.subDeviceIndex = row
        page.stackIndex = 1
        page.unitModel = ""
        page.unitModel = model
    }
    // Opens row's unit page as a click on its row does; the unit's model, or
    // "" for a row that opens no page directly (a maker unit, a missing row).
    function openRow(row) {
        var d = unitList.itemAtIndex(row)
        if (!d || d.expandable)
            return ""
        d.open()
        return unitModel
    }
    readonly property int rowCount: unitList.count
    function unitSn(row) {
        var d = device ? device.getCascade(row) : null
        return d ? String(d.getSerialNumber()) : ""
    }
    // The serial number of the open unit that left the system, until another is opened.
    property string unitLeft: ""
    // Every report of the units finds the open unit again by its unit key:
    // re-cabled into another row, its page follows it; gone (or no longer
    // told apart from another unit), the page closes and says so, and
    // nothing meant for it reaches the unit now in its row.
    function followUnit() {
        var sn = Global.teaSetting.subDeviceSn
        var key = Global.teaSetting.subDeviceKey
        if (key === "")
            return
        var row = SubDeviceListModel.rowOfKey(key)
        if (row === Global.teaSetting.subDeviceIndex)
            return
        if (row < 0) {
            unitLeft = sn !== "" ? sn : qsTr("unit")
            Global.teaSetting.subDeviceSn = ""
            Global.teaSetting.subDeviceKey = ""
            Global.teaSetting.subDeviceIndex = -1
            stackIndex = 4
            return
        }
        Global.teaSetting.subDeviceIndex = row
    }
    Connections {
        target: SubDeviceListModel
        function onChainReported() { page.followUnit() }
    }

    onVisibleChanged: {
        if (!visible)
            return
        hybridSystem = Global.curDev.device_model === "JTK477S"
        stackIndex = 1
        currentVendor = ""
        unitModel = Global.curDev.device_model
    }

    Rectangle {
        id: listPane
        width: 240
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        radius: Style.cardRadius
        color: Style.white
        ListView {
            id: unitList
            objectName: "teaUnitList"
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            model: SubDeviceListModel
            currentIndex: Global.teaSetting.subDeviceIndex
            onCurrentIndexChanged: if (currentIndex === -1) page.stackIndex = 4
            delegate: Item {
                id: unitRow
                objectName: "teaUnitRow" + index
                readonly property bool hidden: !Global.showOfflineState && model.device_state === Device.Offline
                readonly property bool expandable: Hybrid.expandable(model.device_vendor_enum)
                readonly property bool isCurrent: ListView.isCurrentItem
                readonly property var info: ({ product_name: model.product_name, serial_number: model.serial_number,
                                               device_model: model.device_model, device_type: model.device_type,
                                               image_path: model.image_path, current_version: model.current_version })
                function open() { plain.clicked() }
                width: unitList.width
                height: hidden ? 0 : (expandable ? expand.height : plain.height)
                visible: !hidden
                TeaDeviceListItem {
                    id: plain
                    objectName: "teaUnitItem"
                    width: parent.width
                    visible: !unitRow.expandable
                    productName: model.product_name || ""
                    current: unitRow.isCurrent
                    onClicked: {
                        page.currentVendor = String(model.device_vendor_enum)
                        Global.teaSetting.deviceInfo = unitRow.info
                        page.openUnit(index, String(model.device_model))
                    }
                }
                TeaDeviceListExpand {
                    id: expand
                    objectName: "teaUnitExpand"
                    width: parent.width
                    visible: unitRow.expandable
                    productName: model.product_name || ""
                    settingType: model.setting_type
                    current: unitRow.isCurrent
                    onClicked: {
                        page.currentVendor = String(Device.OV)
                        Global.teaSetting.deviceInfo = unitRow.info
                        page.unitLeft = ""
                        Global.teaSetting.subDeviceSn = index > 0 ? String(model.serial_number || "") : ""
                        Global.teaSetting.subDeviceIndex = index
                        page.unitModel = String(model.device_model)
                        reset()
                        // The title shows; the view waits for a menu entry.
                        page.stackIndex = 4
                    }
                    onEntryChosen: page.stackIndex = position
                }
            }
        }
    }

    Rectangle {
        anchors { left: listPane.right; leftMargin: 12; right: parent.right; top: parent.top; bottom: parent.bottom }
        radius: Style.cardRadius
        color: Style.white
        PlainText {
            id: unitTitle
            objectName: "teaUnitTitle"
            anchors { left: parent.left; top: parent.top; leftMargin: 24 }
            width: parent.width - 48
            height: Style.titleHeight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 20
            font.weight: Font.Medium
            text: Global.softwareBrand + String(SubDeviceListModel.getProductName(Global.teaSetting.subDeviceIndex) || "")
        }
        PlainText {
            objectName: "teaUnitLeft"
            anchors { left: parent.left; right: parent.right; top: unitTitle.bottom; leftMargin: 24; rightMargin: 24 }
            visible: page.unitLeft !== ""
            text: qsTr("The unit %1 left the system: choose a unit again.").arg(page.unitLeft)
            color: Style.warning
            font.pixelSize: 14
        }
        Item {
            id: views
            anchors { left: parent.left; right: parent.right; top: unitTitle.bottom; bottom: parent.bottom; margins: 12 }
            Loader {
                objectName: "teaUnitCards"
                anchors.fill: parent
                active: page.stackIndex === 0
                visible: active
                sourceComponent: DeviceInfoList { device: page.device }
            }
            // Unit pages; a maker unit's device page comes from the main
            // window's dispatcher.
            DeviceLoader {
                id: unitLoader
                objectName: "teaUnitForm"
                anchors.fill: parent
                visible: page.stackIndex === 1 && unitList.currentIndex !== -1 && !page.makerUnit
                device: page.device
                url: Qt.resolvedUrl(page.hybridSystem ? "hybrid/HybridDeviceSetting.qml" : "TeaDeviceSetting.qml")
                extra: ({ unitModel: page.unitModel })
                Binding { target: unitLoader.item; property: "unitModel"; value: page.unitModel; when: unitLoader.item !== null }
            }
            DeviceSetting {
                objectName: "teaMakerDevice"
                anchors.fill: parent
                visible: page.stackIndex === 1 && page.makerUnit
                active: visible
                deviceModel: page.unitModel
                device: page.device
            }
            ImageSetting {
                objectName: "teaMakerImage"
                anchors.fill: parent
                visible: page.stackIndex === 2
                active: visible
                deviceModel: page.unitModel
                device: page.device
            }
            AudioSetting {
                objectName: "teaMakerAudio"
                anchors.fill: parent
                visible: page.stackIndex === 3
                active: visible
                deviceModel: page.unitModel
                device: page.device
            }
        }
    }
}
