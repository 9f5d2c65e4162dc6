import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import Vyrnos 1.0
import "devicelist.js" as DL
import "../controls"

// One card per unit of the selected device's cascade.
ListView {
    id: list
    clip: true
    model: SubDeviceListModel
    boundsBehavior: Flickable.StopAtBounds
    // The device whose cards these are.
    required property var device
    // While the cards are shown the device page polls the cascade.
    onVisibleChanged: Global.cascadePolling = visible ? 1 : 0
    Component.onCompleted: Global.cascadePolling = visible ? 1 : 0
    Component.onDestruction: Global.cascadePolling = 0
    // An offline device: what the history holds of it, above what is left of its cards.
    header: OfflineNotice { objectName: "offlineNotice"; width: list.width; device: list.device }

    delegate: Item {
        id: cardItem
        width: ListView.view.width
        height: 160
        readonly property string shownSerial: DL.cardSerial(model.serial_number || "", model.sn_hidding_keys)
        Component.onCompleted: {
            if (index === 1)
                Global.curDev.cascade_product_name = model.product_name || ""
        }

        Rectangle {
            id: card
            anchors { fill: parent; leftMargin: 48; rightMargin: 48; topMargin: 16; bottomMargin: 16 }
            radius: Style.cardRadius
            color: "white"
            layer.enabled: true
            layer.effect: DropShadow {
                radius: 8
                samples: 17
                color: "#1a000000"
                verticalOffset: 2
            }

            Row {
                anchors { fill: parent; leftMargin: 20; rightMargin: 20 }
                Row {
                    width: parent.width / 2
                    height: parent.height
                    spacing: 16
                    DevicePicture {
                        id: picture
                        anchors.verticalCenter: parent.verticalCenter
                        width: 112
                        height: 112
                        path: model.image_path ? String(model.image_path) : ""
                        // The row's kind, read by the stand-in (whose own
                        // "model" would hide the delegate's).
                        property string rowType: model.device_type || ""
                        property string rowModel: model.device_model || ""
                        PictureStandIn {
                            picture: picture
                            deviceType: picture.rowType
                            model: picture.rowModel
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - picture.width - parent.spacing - 16
                        spacing: 10
                        Text { text: qsTr("Device Name:"); font.pixelSize: 13; opacity: 0.5 }
                        PlainText { objectName: "productName"; width: parent.width; text: Global.softwareBrand + (model.product_name || ""); font.pixelSize: 15 }
                        Text { text: qsTr("Device Type:"); font.pixelSize: 13; opacity: 0.5 }
                        PlainText {
                            objectName: "deviceType"
                            width: parent.width
                            text: DL.deviceTypeText(model.device_type,
                                                    function (k) { return qsTranslate("DeviceInfoList", k) })
                            font.pixelSize: 15
                        }
                    }
                }
                Column {
                    width: parent.width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Text { text: qsTr("Firmware Version:"); font.pixelSize: 13; opacity: 0.5 }
                    PlainText { objectName: "version"; width: parent.width; text: model.current_version || ""; font.pixelSize: 15 }
                    Text { text: qsTr("Serial Number:"); font.pixelSize: 13; opacity: 0.5 }
                    Row {
                        spacing: 8
                        PlainText {
                            objectName: "serial"
                            width: Math.min(implicitWidth, parent.parent.width - copyButton.width - parent.spacing)
                            text: cardItem.shownSerial
                            font.pixelSize: 15
                        }
                        Item {
                            id: copyButton
                            objectName: "copyButton"
                            property bool copied: false
                            visible: cardItem.shownSerial !== ""
                            width: copied ? copiedRow.width : 24
                            height: 24
                            Text {
                                anchors.centerIn: parent
                                visible: !copyButton.copied
                                text: Style.glyphCopy
                                font.family: Style.iconFont
                                font.pixelSize: 16
                                color: copyArea.containsMouse ? Global.firstColor : "#000000"
                            }
                            Row {
                                id: copiedRow
                                anchors.verticalCenter: parent.verticalCenter
                                visible: copyButton.copied
                                spacing: 4
                                Text { text: Style.glyphCheck; font.family: Style.iconFont; font.pixelSize: 14; color: Style.success }
                                Text { text: qsTr("Copied"); font.pixelSize: 13; color: Style.success }
                            }
                            MouseArea {
                                id: copyArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    VyrnosApp.copyToClipboard(cardItem.shownSerial)
                                    copyButton.copied = true
                                    copiedTimer.restart()
                                }
                            }
                            FlatToolTip {
                                visible: copyArea.containsMouse && !copyButton.copied
                                delay: 600
                                text: qsTr("Copy")
                            }
                            Timer {
                                id: copiedTimer
                                interval: 1200
                                onTriggered: copyButton.copied = false
                            }
                        }
                    }
                }
            }
        }
    }
}
