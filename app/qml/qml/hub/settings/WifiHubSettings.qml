import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../roomhub.js" as Hub
import "../../controls"
import ".."
import "../../shared/destination.js" as Dst

// Hub with Wi-Fi (QW67): reset, background picture, stream address, Wi-Fi and the wired
// addresses (read only).
Flickable {
    id: page
    required property var device
    property string savedSsid: ""
    property int selectedIndex: -1
    // The network the user picked while the list is open ("" none) and the
    // one the typed password was typed for: answers keep the pick, and a
    // password never goes to another network.
    property string pickedKey: ""
    property string passwordKey: ""
    // Bumped once an answer has rebuilt the list: what the bindings read
    // of the list is read again then, not halfway through the rebuild.
    property int listRevision: 0
    property bool passwordShown: false
    readonly property alias networks: networkModel
    readonly property alias wifiPopup: wifiPopup
    readonly property alias resetDialog: resetDialog

    contentHeight: column.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: PageScrollBar {}

    function refreshDevice() {
        resetDialog.close()
        // A read of everything: the device's values replace the user's.
        addresses.settle()
        rtmpField.edited = false
        if (!device)
            return
        device.getIPAddress(0)
        device.getNetmask(0)
        device.getGateway(0)
        device.getConfigJson(Dst.mainUnit)
    }
    Component.onCompleted: if (visible) refreshDevice()
    onVisibleChanged: {
        if (visible)
            refreshDevice()
        else
            resetDialog.close()
    }
    onDeviceChanged: resetDialog.close()

    function send(obj) {
        if (device)
            device.setConfigJson(JSON.stringify(obj), Dst.mainUnit)
    }
    function applyConfig(text) {
        var j = Hub.parseConfig(text)
        if (!j) {
            console.warn("room hub: configuration answer is not a JSON object; page left as it was")
            return
        }
        // Each write re-reads the whole configuration: an address the user
        // is typing stays until saved or refreshed.
        if (j.live_stream && typeof j.live_stream.url === "string")
            rtmpField.fill(j.live_stream.url)
        if (j.wifi && typeof j.wifi === "object") {
            if (typeof j.wifi.ssid === "string")
                savedSsid = j.wifi.ssid
            var list = Hub.networksFrom(j.wifi)
            networkModel.clear()
            list.forEach(function (n) { networkModel.append(n) })
            selectedIndex = Hub.selectedAfterAnswer(list, savedSsid, pickedKey)
            if (selectedKey() !== passwordKey)
                clearPassword()
            listRevision++
        }
    }
    function selectedKey() {
        return selectedIndex >= 0 && selectedIndex < networkModel.count ? Hub.networkKey(networkModel.get(selectedIndex)) : ""
    }
    function clearPassword() {
        passwordField.text = ""
        passwordKey = ""
    }
    readonly property bool selectedNeedsPassword: listRevision >= 0 &&
        selectedIndex >= 0 && selectedIndex < networkModel.count && networkModel.get(selectedIndex).passwordRequired === 1
    readonly property bool canSaveWifi: listRevision >= 0 &&
        selectedIndex >= 0 && selectedIndex < networkModel.count
        && (!selectedNeedsPassword || (passwordField.text !== "" && passwordKey === selectedKey()))

    function pickNetwork(i) {
        selectedIndex = i
        pickedKey = selectedKey()
        clearPassword()
    }
    // The password goes to the hub inside the JSON and nowhere else.
    function saveWifi() {
        if (!canSaveWifi)
            return
        var n = networkModel.get(selectedIndex)
        send({ wifi: { ssid: n.ssid, bssid: n.bssid, password: selectedNeedsPassword ? passwordField.text : "" } })
        wifiPopup.close()
        page.forceActiveFocus()
    }
    // Closing the list ends the pick: the page shows the saved network again.
    function listClosed() {
        pickedKey = ""
        clearPassword()
        selectedIndex = Hub.selectedAfterAnswer(networkArray(), savedSsid, "")
    }
    function networkArray() {
        var out = []
        for (var i = 0; i < networkModel.count; ++i)
            out.push(networkModel.get(i))
        return out
    }

    ListModel { id: networkModel }

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(val, src) { page.applyConfig(val) }
        function onSigSetConfigJson(val, src) { if (page.device) page.device.getConfigJson(Dst.mainUnit) }
        function onSigGetIPAddress(idx, addr) { if (idx === 0) addresses.fill("ip", addr) }
        function onSigGetNetMask(idx, addr) { if (idx === 0) addresses.fill("mask", addr) }
        function onSigGetGateway(idx, addr) { if (idx === 0) addresses.fill("gateway", addr) }
    }

    Column {
        id: column
        x: 30
        y: 20
        width: page.width - 60
        spacing: 24

        PlainText {
            objectName: "deviceName"
            width: parent.width
            text: page.device ? page.device.getProductName() : ""
            font.pixelSize: 18
            font.weight: Font.Medium
            color: Style.accent
        }
        // The product picture, or our symbol of the device's kind.
        Item {
            width: 280
            height: 280
            DevicePicture {
                id: picture
                objectName: "devicePicture"
                anchors.fill: parent
                path: page.device ? page.device.getImagePath() : ""
            }
            PictureStandIn {
                picture: picture
                deviceType: Global.curDev.device_type
                model: Global.curDev.device_model
            }
        }

        SolidButton {
            objectName: "resetButton"
            width: 160
            text: qsTr("Reset Device")
            onClicked: resetDialog.open()
        }
        HubPicturePicker {
            id: picker
            objectName: "picturePicker"
            device: page.device
            buttonText: qsTr("Replace Custom Picture")
            hint: qsTr("*Select a picture to replace the current one.")
        }

        // ---- stream
        Text { text: qsTr("RTMP Setting"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
        Row {
            spacing: 16
            UserInput {
                id: rtmpField
                objectName: "rtmpField"
                width: 420
                desc: qsTr("RTMP Addr")
            }
            BorderButton {
                text: qsTr("Refresh")
                onClicked: {
                    rtmpField.edited = false
                    if (page.device) page.device.getConfigJson(Dst.mainUnit)
                }
            }
            SolidButton {
                objectName: "rtmpSave"
                text: qsTr("Save")
                onClicked: {
                    page.send({ live_stream: { url: rtmpField.text } })
                    rtmpField.edited = false
                }
            }
        }

        // ---- Wi-Fi
        Text { text: qsTr("Wi-Fi Setting"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
        Row {
            spacing: 16
            Text {
                objectName: "currentWifi"
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Current Wi-Fi") + ": " + (page.savedSsid !== "" ? page.savedSsid : "—")
                font.pixelSize: 14
                color: Style.text
            }
            BorderButton {
                objectName: "selectWifi"
                width: 120
                text: qsTr("Select Wi-Fi")
                onClicked: wifiPopup.open()
            }
        }

        // ---- wired
        Text { text: qsTr("Wired Network Setting"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
        HubAddressRows {
            id: addresses
            objectName: "addresses"
            editable: false
        }
    }

    Dialog {
        id: resetDialog
        objectName: "resetDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Reset Device")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Text { text: qsTr("Are you sure you want to reset the device?"); font.pixelSize: 14 }
        onAccepted: {
            if (!page.visible || !page.device)
                return
            page.send({ control: { reset: true } })
            page.device.getConfigJson(Dst.mainUnit)
        }
    }

    Popup {
        id: wifiPopup
        objectName: "wifiPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 480
        height: 420
        modal: true
        padding: 20
        background: Rectangle { radius: Style.cardRadius; color: Style.white; border.color: Style.border }
        onClosed: page.listClosed()

        Column {
            anchors.fill: parent
            spacing: 12
            Text { text: qsTr("Select Wi-Fi"); font.pixelSize: 16; font.weight: Font.Medium; color: Style.text }
            ListView {
                id: networkList
                objectName: "networkList"
                width: parent.width
                height: 220
                clip: true
                model: networkModel
                delegate: Rectangle {
                    objectName: "network_" + index
                    width: networkList.width
                    height: 36
                    color: index === page.selectedIndex ? Style.hoverFill : Style.white
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        text: model.ssid
                        font.pixelSize: 14
                        color: index === page.selectedIndex ? Style.accent : Style.text
                    }
                    MouseArea { anchors.fill: parent; onClicked: page.pickNetwork(index) }
                }
                Text {
                    anchors.centerIn: parent
                    visible: networkModel.count === 0
                    text: qsTr("No Wi-Fi networks found")
                    font.pixelSize: 14
                    color: Style.text
                    opacity: Style.textOpacity
                }
            }
            Row {
                spacing: 8
                visible: page.selectedNeedsPassword
                TextField {
                    id: passwordField
                    objectName: "passwordField"
                    width: 300
                    placeholderText: qsTr("Password")
                    echoMode: page.passwordShown ? TextInput.Normal : TextInput.Password
                    onTextChanged: page.passwordKey = text !== "" ? page.selectedKey() : ""
                }
                BorderButton {
                    objectName: "eyeButton"
                    width: 60
                    text: page.passwordShown ? qsTr("Hide") : qsTr("Show")
                    onClicked: page.passwordShown = !page.passwordShown
                }
            }
            Row {
                spacing: 16
                BorderButton {
                    objectName: "wifiRefresh"
                    text: qsTr("Refresh")
                    onClicked: if (page.device) page.device.getConfigJson(Dst.mainUnit)
                }
                SolidButton {
                    objectName: "wifiSave"
                    text: qsTr("Save")
                    enabled: page.canSaveWifi
                    onClicked: page.saveWifi()
                }
                BorderButton { text: qsTr("Cancel"); onClicked: wifiPopup.close() }
            }
        }
    }
}
