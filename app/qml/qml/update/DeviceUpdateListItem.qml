import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"

// One unit: picture, name, serial, version, progress, the version to
// upgrade to and "Update".
Rectangle {
    id: card
    property var page
    // The unit's key (UpdateList.rowKeys): the card looks its unit up by
    // it. While a list reset drops and makes the rows, the card keeps the
    // unit it has, so its version box never sees the unit go and come.
    property string unitKey: ""
    readonly property var keyedUnit: page && unitKey !== "" ? page.unitByKey(unitKey) : null
    onKeyedUnitChanged: if (keyedUnit) unit = keyedUnit
    Component.onCompleted: if (keyedUnit) unit = keyedUnit
    property var unit: null
    // The unit's cascade row now.
    readonly property int row: unit && unit.row !== undefined ? unit.row : 0
    property bool maskSerial: false
    // A local file kept for this card (chosen through the page's dialog).
    property string localPath: ""

    // A unit of no known model is shown with its own name and offered
    // nothing: no firmware of ours is known to fit it.
    readonly property bool offersFirmware: unit ? unit.device_model !== "" : false
    readonly property int dst: unit ? U.unitDestination(unit.device_model, row) : -1
    // A local file is asked for with the row's destination, also for JGY47;
    // it is kept for the unit, by its key.
    readonly property int localDst: U.unitDestination("", row)
    readonly property var localKeys: unitKey !== "" ? [unitKey] : []
    readonly property int unitState: unit ? unit.device_state : Device.Online
    readonly property alias versions: versionBox
    readonly property string descriptionText: {
        var it = versionBox.currentIndex > 0 && page ? U.itemById(page.catalogue(unit ? unit.slug : ""), versionBox.currentValue) : null
        return it ? U.description(it, page.languageKey()) : (versionBox.currentIndex === 0 ? localPath : "")
    }

    // Whether this card is the one for the unit of destination d (a cut
    // upgrade's, or a local file asked for).
    function addresses(d) {
        return d > 0 && (d === localDst || d === dst)
    }
    function update() {
        if (!page || !unit || !offersFirmware)
            return false
        if (versionBox.currentIndex < 0) {
            page.showMessage(versionBox.goneText(), true)
            return false
        }
        var source = versionBox.currentIndex > 0 ? page.upgrade(unit.slug, versionBox.currentValue, dst)
                                                 : (page.upgradeLocal("startUpgrade", localPath, dst) ? localPath : "")
        if (source !== "")
            page.noteStarted(localKeys, source)
        return source !== ""
    }

    // Taller only when the result wraps: it is never cut by the card.
    height: Math.max(160, texts.y + texts.height + 16)
    radius: Style.cardRadius
    color: Style.white
    enabled: unitState !== Device.Updating && unitState !== Device.Downloading && unitState !== Device.Disabled

    // The cut upgrade on record and the upgrade running, when they are
    // this card's units': the card shows what they flash (a local file
    // while it can still be read).
    readonly property var cutFile: page && page.cut && addresses(page.cut.dst)
                                   && (page.cut.local !== true || page.cut.fileUsable === true) ? page.cut : null
    readonly property var runFile: page && page.running && unitKey !== "" && page.runningKeys.indexOf(unitKey) >= 0
                                   ? page.running : null
    onCutFileChanged: if (cutFile && cutFile.local === true && localPath === "") localPath = cutFile.source
    onRunFileChanged: if (runFile && !/^https?:/.test(String(runFile.source))) localPath = runFile.source

    Connections {
        target: card.page
        function onLocalFileChosen(keys, path) {
            if (card.unitKey === "" || keys.indexOf(card.unitKey) < 0)
                return
            card.localPath = path
            versionBox.choose(-1)
        }
    }

    DevicePicture {
        id: picture
        x: 16; y: 24
        width: 112; height: 112
        path: card.unit ? card.unit.image_path : ""
    }
    PictureStandIn {
        picture: picture
        deviceType: card.unit && card.unit.device_type ? card.unit.device_type : ""
        model: card.unit && card.unit.device_model ? card.unit.device_model : ""
    }
    Column {
        id: texts
        x: picture.x + picture.width + 16
        y: 20
        width: card.width - x - 420
        spacing: 6
        PlainText {
            objectName: "unitName"
            width: parent.width
            text: (Global.softwareBrand || "") + (card.unit ? (card.unit.product_name || card.unit.device_model) : "")
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        PlainText {
            objectName: "serial"
            width: parent.width
            text: "SN:" + (card.unit ? (card.maskSerial ? U.maskedSerial(card.unit.serial_number, card.unit.sn_hidding_keys)
                                                       : card.unit.serial_number) : "")
            font.pixelSize: 12
            opacity: 0.7
        }
        PlainText {
            id: versionText
            objectName: "version"
            width: parent.width
            text: card.unit ? card.unit.current_version : ""
            font.pixelSize: 12
        }
        Row {
            spacing: 8
            UpdateProgressBar {
                id: bar
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(parent.parent.width - 60, 260)
                updateState: card.unit ? card.unit.update_state : 0
                progress: card.unit ? card.unit.update_progress : 0
            }
            // The figure, not only the bar: a bar at 1 % looks like none.
            Text {
                objectName: "percent"
                readonly property int p: U.knownPercent(bar.updateState, bar.progress,
                                                        card.unitState === Device.Updating && card.page !== undefined
                                                        && card.page !== null && card.page.startedKeys.indexOf(card.unitKey) >= 0)
                visible: p >= 0
                text: qsTr("%1 %").arg(p)
                font.pixelSize: 12
            }
        }
        PlainText {
            objectName: "result"
            readonly property string r: U.resultKind(card.unit ? card.unit.update_state : 0,
                                                      card.page ? card.page.failureReason : "",
                                                      card.page ? card.page.failureNotStarted : false)
            visible: r !== ""
            width: parent.width
            // Wrapped, never cut: the card grows with it.
            wrapMode: Text.Wrap
            text: r === "success" ? qsTr("Upgrade successful")
                  : r === "disconnected" ? qsTr("Upgrade failed (device disconnected)")
                  : r === "notstarted" ? (card.page.failureReason !== "" ? qsTr("Not started: %1").arg(card.page.failureReason)
                                                                         : qsTr("Not started"))
                  : card.page && card.page.failureReason !== "" ? qsTr("Upgrade failed: %1").arg(card.page.failureReason)
                  : qsTr("Upgrade failed")
            color: r === "success" ? Style.success : Style.warning
            font.pixelSize: 12
        }
    }
    VersionComboBox {
        id: versionBox
        objectName: "versionCombo"
        x: card.width - 400; y: 20
        width: 240; height: 32
        slug: card.unit ? card.unit.slug : ""
        runningVersions: card.unit ? [card.unit.current_version] : []
        visible: card.offersFirmware
        held: card.unitState === Device.Updating || card.unitState === Device.Downloading
        preferredFile: card.cutFile
        runningFile: card.runFile
        onActivated: if (index === 0 && card.unit) card.page.askLocalFile(card.localKeys, card.unit.update_file_block)
    }
    CardNotes {
        id: description
        x: card.width - 400; y: 60
        width: 240; height: 88
        visible: card.offersFirmware
        path: versionBox.currentIndex === 0
        note: card.descriptionText
    }
    Text {
        objectName: "noFirmware"
        x: card.width - 400; y: 26
        width: 380
        visible: !card.offersFirmware
        text: qsTr("No firmware is offered for this unit.")
        wrapMode: Text.Wrap
        font.pixelSize: 14
        opacity: 0.7
    }
    SolidButton {
        objectName: "updateButton"
        visible: card.offersFirmware
        x: card.width - 140; y: 20
        width: 120; height: 36
        text: card.unitState === Device.Downloading ? qsTr("Downloading") : card.unitState === Device.Updating ? qsTr("Updating")
              : card.unitState === Device.Disabled ? qsTr("Disable") : qsTr("Update")
        onClicked: card.update()
    }
}
