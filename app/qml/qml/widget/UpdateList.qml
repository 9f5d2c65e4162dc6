import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import VyrnosApp 1.0
import SubDeviceListModel 1.0
import "../item"
import "../js/update.js" as U

// Device Update: one card per unit of the selected device, each with its
// catalogue versions and an "Update" button.
Rectangle {
    id: page
    color: Style.pageBackground
    property var device: null
    property string message: ""

    function takeDevice() {
        var dm = VyrnosApp_.devicemanage
        device = dm ? dm.getDevice(Global.leftShowIndex) : null
    }
    function refresh() {
        takeDevice()
        if (typeof VyrnosApp_.getDeviceFirmwareStrApi === "function")
            VyrnosApp_.getDeviceFirmwareStrApi()
    }
    function catalogue(slug) {
        var c = Global.firmwareStrApiInfos
        return c && Array.isArray(c[slug]) ? c[slug] : []
    }
    // Starts the chosen catalogue version on one unit; returns the call made
    // or "" with the message shown.
    function upgrade(slug, itemId, dst) {
        if (dst < 0) { message = qsTr("Unable to update the file!"); return "" }
        var it = U.itemById(catalogue(slug), itemId)
        var f = U.firstFile(it)
        if (!f) { message = qsTr("Please select a file"); return "" }
        if (!device) return ""
        device.startUpgrade(f.url, dst, f.md5)
        message = ""
        return f.url
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    Connections {
        target: VyrnosApp_
        ignoreUnknownSignals: true
        function onSigGetFirmwareStrApi(slug, data) {
            var items
            try { items = JSON.parse(data) } catch (e) { return }
            if (items && !Array.isArray(items) && Array.isArray(items.data)) items = items.data
            if (!Array.isArray(items)) return
            var c = Object.assign({}, Global.firmwareStrApiInfos)
            c[slug] = items
            Global.firmwareStrApiInfos = c
        }
    }
    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigOTAResultUpdateCallback(devType, result) {
            if (devType === 3 && result === 0)
                page.message = qsTr("Upgrade successful, please reconnect the device to complete the upgrade.")
        }
    }

    Text {
        id: messageLine
        objectName: "message"
        x: 16; y: 8
        text: page.message
        color: Style.warning
        font.pixelSize: 14
    }

    ListView {
        id: list
        objectName: "updateList"
        anchors.fill: parent
        anchors.topMargin: 32
        spacing: 8
        clip: true
        model: SubDeviceListModel_
        delegate: Rectangle {
            id: card
            objectName: "updateCard" + index
            width: list.width - 16
            x: 8
            height: 160
            radius: Style.cardRadius
            color: Style.white
            readonly property string unitSlug: model.slug === undefined ? "" : String(model.slug)
            readonly property int dst: U.unitDestination(model.device_model, index)
            readonly property int state_: model.device_state === undefined ? 1 : model.device_state
            readonly property var rows: U.versionRows(page.catalogue(unitSlug))
            enabled: state_ !== 2 && state_ !== 3 && state_ !== 4

            Column {
                x: 16; y: 12
                spacing: 6
                Text { text: (Global.softwareBrand || "") + (model.product_name || model.device_model || ""); font.pixelSize: 16 }
                Text { text: "SN:" + U.maskedSerial(model.serial_number, model.sn_hidding_keys); font.pixelSize: 12 }
                Text {
                    width: 240
                    text: String(model.current_version || "")
                    elide: Text.ElideRight
                    font.pixelSize: 12
                }
                ProgressBar {
                    width: 240
                    from: 0; to: 100
                    value: model.update_state === 2 ? 100 : (model.update_state === 3 ? 0 : (model.update_progress || 0))
                }
            }
            ComboBox {
                id: versions
                objectName: "versionCombo"
                x: card.width - 380; y: 20
                width: 220
                textRole: "text"
                valueRole: "value"
                model: card.rows
                currentIndex: card.rows.length > 1 ? 1 : 0
            }
            Text {
                x: card.width - 380; y: 64
                width: 220; height: 80
                clip: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                text: {
                    var it = U.itemById(page.catalogue(card.unitSlug), versions.currentValue)
                    var lang = Global.languageCode === 0 && typeof VyrnosApp_.localeLanguage === "function" ? VyrnosApp_.localeLanguage() : 0
                    return U.description(it, U.languageKey(Global.languageCode, lang))
                }
            }
            Button {
                objectName: "updateButton"
                x: card.width - 140; y: 20
                width: 110
                text: card.state_ === 3 ? qsTr("Downloading") : card.state_ === 2 ? qsTr("Updating")
                      : card.state_ === 4 ? qsTr("Disable") : qsTr("Update")
                onClicked: {
                    if (versions.currentIndex <= 0) { page.message = qsTr("Please select a file"); return }
                    page.upgrade(card.unitSlug, versions.currentValue, card.dst)
                }
            }
        }
    }
}
