import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import "shell.js" as Shell
import "../update/update.js" as U
import "../controls"
import "../update"

// Title bar: the program's picture and title, the bound room, the
// application update badge, and the buttons for the change log and the
// preferences. The catalogue (C++) asks for the software and the updater.
Rectangle {
    id: pane
    signal settingClicked()
    signal changeLogClicked()
    color: Style.white

    readonly property string softwareSlug: FirmwareCatalogue.softwareSlug
    property bool updateVisible: false
    property bool betaVisible: false
    property string strLastVersion: ""
    property string strLastVersionDesc: ""
    property string softwareDownloadUrl: ""
    // Why the last click did not start the update ("" when it did or never ran).
    property string updateFailure: ""
    // The hourly query; tests stop it.
    readonly property alias checkTimer: hourly

    readonly property var session: VyrnosApp.sessionmanager

    function config(key) {
        var cfg = VyrnosApp.configmanager
        return cfg ? cfg.getConfig(key) : undefined
    }
    function text(v) { return v === undefined || v === null ? "" : String(v) }

    function languageKey() {
        var lang = 0
        if (Global.languageCode === 0 && typeof VyrnosApp.localeLanguage === "function")
            lang = VyrnosApp.localeLanguage()
        return U.languageKey(Global.languageCode, lang)
    }
    function softwareItems() {
        return FirmwareCatalogue.items(softwareSlug)
    }

    // The catalogue for the updater and for a newer software version, and
    // the outside version probe.
    function checkForUpdate() {
        FirmwareCatalogue.checkSoftwareUpdate()
        var name = text(config("soft_name")) || "Vyrnos"
        Updater.checkVersion(name, text(config("soft_version")), text(config("software_brand")), text(config("region")))
    }

    // The newest software entry the catalogue announced.
    function showSoftware() {
        if (FirmwareCatalogue.softwareVersion === "")
            return
        updateVisible = true
        strLastVersion = FirmwareCatalogue.softwareVersion
        betaVisible = FirmwareCatalogue.softwareBeta
    }

    function hoverDescription() {
        var items = softwareItems()
        if (items.length > 0)
            strLastVersionDesc = U.description(items[0], languageKey())
        return strLastVersionDesc
    }

    // Writes the release entries the updater reads, then hands over to it.
    // The program ends only when the updater started.
    function startUpdate() {
        var items = softwareItems()
        if (Qt.platform.os === "osx") {
            var f = U.firstFile(items[0])
            if (!f)
                return false
            softwareDownloadUrl = f.url
            if (session && typeof session.generalNetworkSpeedTest === "function")
                session.generalNetworkSpeedTest(f.url)
            return true
        }
        if (items.length === 0) {
            updateFailure = qsTr("No release information for the update was received yet.")
            return false
        }
        // The hand-over ends the program: never while a device is flashing.
        if (showBusy())
            return false
        var path = (typeof documentDir !== "undefined" ? documentDir : "") + "/updater/manifest.json"
        var ok = VyrnosApp.outputConfig(JSON.stringify({ data: items }), path)
        if (ok === false) {
            updateFailure = qsTr("The release information could not be written to %1.").arg(path)
            return false
        }
        updateFailure = ""
        return Updater.updateNowStrapi() === true
    }

    // The hand-over waits for running upgrades: said while any runs, naming
    // them, and gone when the last one ends.
    // The text last shown for running upgrades.
    property string busyText: ""
    function busyNames() {
        return typeof VyrnosApp.updatingDeviceNames === "function" ? VyrnosApp.updatingDeviceNames() : []
    }
    function showBusy() {
        var busy = busyNames()
        if (busy.length === 0)
            return false
        busyText = qsTr("A firmware upgrade is running on %1; the update can start once it has ended.")
                       .arg(busy.join(", "))
        updateFailure = busyText
        return true
    }
    // Only while the failure shown is that one.
    function followBusy() {
        if (updateFailure === "" || updateFailure !== busyText)
            return
        if (!showBusy())
            updateFailure = ""
    }
    Connections {
        target: VyrnosApp
        ignoreUnknownSignals: true
        function onUpgradeRunningChanged() { pane.followBusy() }
        function onUpdatingDevicesChanged() { pane.followBusy() }
    }

    // Tool tips of the title bar's texts, made on their first hover (by
    // objectName).
    property var tips: ({})
    function hoverTip(item, area, text) {
        if (!area.containsMouse || tips[item.objectName])
            return
        var tip = Shell.make(Qt.createComponent("HoverTip.qml"), item, { area: area }, "tool tip")
        if (!tip)
            return
        tip.text = Qt.binding(text)
        tips[item.objectName] = tip
    }

    Component.onCompleted: showSoftware()

    Timer {
        id: hourly
        interval: 3600000
        repeat: true
        running: false
        triggeredOnStart: true
        onTriggered: pane.checkForUpdate()
    }
    // The first check, and the network set-up it brings (TLS library, bearer
    // plugins), waits until the window draws its first frame; then hourly.
    Connections {
        target: hourly.running ? null : pane.Window.window
        function onAfterAnimating() { hourly.start() }
    }

    Connections {
        target: FirmwareCatalogue
        function onSoftwareChanged() { pane.showSoftware() }
    }
    Connections {
        target: Updater
        ignoreUnknownSignals: true
        function onSigNewVersion(lastVersion) {
            pane.updateVisible = true
            pane.strLastVersionDesc = lastVersion
        }
        function onSigUpdaterFailed(reason) {
            pane.updateFailure = qsTr("The update could not be started: %1").arg(reason)
        }
    }

    Image {
        id: logo
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 28
        height: 28
        source: Shell.brandPicture(Global.softwareBrand.trim(), function (f) { return VyrnosApp.fileExists(":/image/" + f) })
        onStatusChanged: if (status === Image.Error) source = "qrc:/image/logo.png"
    }
    Text {
        id: title
        anchors { left: logo.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
        text: Global.titleName
        font.pixelSize: 18
        font.weight: Font.Medium
    }
    PlainText {
        objectName: "roomName"
        anchors { left: title.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: Math.min(implicitWidth, 320)
        visible: Global.roomName !== ""
        text: Global.roomName
        font.pixelSize: 14
        opacity: 0.6
    }
    Row {
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 16
        Row {
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: pane.updateVisible
            Rectangle {
                id: badge
                objectName: "updateBadge"
                // The release note, below the badge while the pointer is on it.
                property var notePopup: null
                width: 26; height: 26; radius: 13
                anchors.verticalCenter: parent.verticalCenter
                color: badgeArea.enabled ? Style.success : Style.offlineIcon
                // The texts of the badge's row are made while it is shown:
                // their fonts are not opened for the first frame.
                Loader {
                    anchors.centerIn: parent
                    active: pane.updateVisible
                    sourceComponent: Text {
                        text: Style.glyphUpward
                        font.family: Style.iconFont
                        font.pixelSize: 16
                        color: Style.white
                        rotation: 180
                    }
                }
                MouseArea {
                    id: badgeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: {
                        if (pane.hoverDescription() === "")
                            return
                        // Made on the first hover, so the window does not load it.
                        if (!badge.notePopup) {
                            badge.notePopup = Shell.make(Qt.createComponent("ReleaseNoteTip.qml"), badge, {},
                                                         "release note")
                            if (!badge.notePopup)
                                return
                            badge.notePopup.note = Qt.binding(function () { return pane.strLastVersionDesc })
                        }
                        badge.notePopup.open()
                    }
                    onExited: if (badge.notePopup) badge.notePopup.close()
                    onClicked: pane.startUpdate()
                }
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: pane.updateVisible
                sourceComponent: PlainText {
                    objectName: "lastVersion"
                    width: Math.min(implicitWidth, 200)
                    text: pane.strLastVersion
                    font.pixelSize: 20
                }
            }
            Rectangle {
                objectName: "betaFlag"
                visible: pane.betaVisible
                anchors.verticalCenter: parent.verticalCenter
                width: betaText.implicitWidth + 10
                height: 18
                radius: Style.radius
                color: Style.accent
                // Made while shown, so the bold face is not opened at start.
                Loader {
                    id: betaText
                    anchors.centerIn: parent
                    active: pane.betaVisible
                    sourceComponent: Text {
                        text: "BETA"
                        color: Style.white
                        font.bold: true
                        font.pixelSize: 12
                    }
                }
            }
        }
        // Made while there is a failure to show.
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            visible: pane.updateFailure !== ""
            active: visible
            sourceComponent: PlainText {
                objectName: "updateFailure"
                width: Math.min(implicitWidth, 360)
                text: pane.updateFailure
                color: Style.warning
                font.pixelSize: 12
            }
        }
        Text {
            objectName: "changelogButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: Global.showChangelog
            text: qsTr("Change Log")
            font.pixelSize: 14
            color: Style.accent
            MouseArea {
                id: changeLogArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: pane.changeLogClicked()
                onContainsMouseChanged: pane.hoverTip(parent, changeLogArea, function () { return qsTr("Change Log") })
            }
        }
        Text {
            objectName: "settingsButton"
            anchors.verticalCenter: parent.verticalCenter
            text: Style.glyphSettings
            font.family: Style.iconFont
            font.pixelSize: 20
            MouseArea {
                id: settingArea
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: pane.settingClicked()
                onContainsMouseChanged: pane.hoverTip(parent, settingArea, function () { return qsTr("Setting") })
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#e6e8eb"
    }
}
