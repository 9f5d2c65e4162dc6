import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import SubDeviceListModel 1.0
import "../item"

// Setting tab: the system's units on the left, the selected unit's page on
// the right.
Item {
    id: page
    property int stackIndex: 1
    property string unitModel: Global.curDev.device_model

    function openUnit(row, model) {
        Global.teaSetting.subDeviceIndex = row
        page.stackIndex = 1
        page.unitModel = ""
        page.unitModel = model
    }

    onVisibleChanged: if (visible) { stackIndex = 1; unitModel = Global.curDev.device_model }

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
            model: SubDeviceListModel_
            currentIndex: Global.teaSetting.subDeviceIndex
            delegate: Rectangle {
                id: unitRow
                objectName: "teaUnitRow" + index
                readonly property bool hidden: !Global.showOfflineState && model.device_state === 0
                width: unitList.width
                height: hidden ? 0 : Style.rowHeight
                visible: !hidden
                radius: Style.radius
                color: ListView.isCurrentItem ? Style.light : (hover.containsMouse ? Style.hoverFill : "transparent")
                Text {
                    anchors { fill: parent; leftMargin: 12; rightMargin: 8 }
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.bold: unitRow.ListView.isCurrentItem
                    text: Global.softwareBrand + (model.product_name || "")
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        Global.teaSetting.deviceInfo = { product_name: model.product_name, serial_number: model.serial_number,
                                                         device_model: model.device_model, image_path: model.image_path,
                                                         current_version: model.current_version }
                        page.openUnit(index, String(model.device_model))
                    }
                }
            }
        }
    }

    Rectangle {
        anchors { left: listPane.right; leftMargin: 12; right: parent.right; top: parent.top; bottom: parent.bottom }
        radius: Style.cardRadius
        color: Style.white
        Text {
            id: unitTitle
            objectName: "teaUnitTitle"
            anchors { left: parent.left; top: parent.top; leftMargin: 24 }
            height: Style.titleHeight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 20
            font.weight: Font.Medium
            text: Global.softwareBrand + String(SubDeviceListModel_.getProductName(Global.teaSetting.subDeviceIndex) || "")
        }
        TeaDeviceSetting {
            id: unitPage
            anchors { left: parent.left; right: parent.right; top: unitTitle.bottom; bottom: parent.bottom; margins: 12 }
            visible: page.stackIndex === 1 && unitList.currentIndex !== -1
            unitModel: page.unitModel
        }
    }
}
