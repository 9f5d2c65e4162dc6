import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "shell.js" as Shell
import "../controls"

// Preferences: name and version, language, close behaviour, beta updates
// and automatic start. Every value is read again each time it is shown.
Rectangle {
    id: info
    radius: 12
    color: "white"
    signal closeClicked()
    property bool enableLanguage: true

    readonly property alias languageBox: languageBox
    readonly property alias minimizeRadio: minimizeRadio
    readonly property alias exitRadio: exitRadio
    readonly property alias betaBox: betaBox
    readonly property alias autoStartBox: autoStartBox
    readonly property alias betaBadge: betaBadge
    readonly property alias logo: logo

    readonly property var languages: [
        { text: qsTr("Auto"), value: 0 },
        { text: "简体中文", value: 25 },
        { text: "English", value: 31 },
        { text: "日本語", value: 59 },
        { text: "Русский", value: 96 }
    ]

    function config(key) {
        var cfg = VyrnosApp.configmanager
        return cfg ? cfg.getConfig(key) : undefined
    }
    function write(key, value) {
        var cfg = VyrnosApp.configmanager
        if (cfg)
            cfg.setConfig(key, value)
    }

    function refresh() {
        logo.source = Shell.brandPicture(config("software_brand"), function (f) { return VyrnosApp.fileExists(":/image/" + f) })
        version.text = Shell.text(config("soft_version"))
        betaBadge.visible = Shell.text(config("soft_version_state")) === "beta"
        enableLanguage = Shell.text(config("enable_language")) !== "0"
        var idx = 0
        for (var i = 0; i < languages.length; ++i) {
            if (languages[i].value === Global.languageCode)
                idx = i
        }
        languageBox.currentIndex = idx
        minimizeRadio.checked = Global.closeAction === Global.MINIMIZED
        exitRadio.checked = Global.closeAction === Global.CLOSE
        betaBox.checked = Global.enableBeta
        // Shown only where the program offers automatic start.
        var hasAutoStart = typeof VyrnosApp.getAutoStartStatus === "function"
        autoStartBox.visible = hasAutoStart
        autoStartBox.checked = hasAutoStart && VyrnosApp.getAutoStartStatus()
    }

    function pickLanguage(value) {
        Global.leftShowIndex = -1
        Global.rightShowIndex = -1
        write("language_code", value)
        Global.languageCode = value
        VyrnosApp.changeLang(value)
        Global.rightShowTitle = ""
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: if (visible) refresh()

    Image {
        objectName: "closeButton"
        anchors { right: parent.right; top: parent.top; margins: 20 }
        width: 16
        height: 16
        source: "qrc:/image/btn_close.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: info.closeClicked()
        }
    }

    Column {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 48 }
        spacing: 16
        width: 420

        Image {
            id: logo
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            source: "qrc:/image/logo.png"
            onStatusChanged: if (status === Image.Error) source = "qrc:/image/logo.png"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Global.titleName
            font.pixelSize: 20
            font.weight: Font.Medium
        }
        Row {
            spacing: 12
            Text { width: 150; text: qsTr("Version"); font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
            PlainText { id: version; objectName: "version"; font.pixelSize: 20; opacity: 0.4; anchors.verticalCenter: parent.verticalCenter }
            Rectangle {
                id: betaBadge
                objectName: "betaBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 16
                radius: 3
                color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.8)
                visible: false
                Text { anchors.centerIn: parent; text: "BETA"; color: "white"; font.pixelSize: 12 }
            }
        }
        Row {
            spacing: 12
            visible: info.enableLanguage
            Text {
                objectName: "languageLabel"
                width: 150
                text: qsTr("Language")
                font.pixelSize: 15
                anchors.verticalCenter: parent.verticalCenter
            }
            BaseComboBox {
                id: languageBox
                width: 124
                height: 28
                model: info.languages
                onActivated: info.pickLanguage(info.languages[index].value)
            }
        }
        Column {
            spacing: 12
            Text { text: qsTr("Close main window"); font.pixelSize: 15 }
            BaseRadioButton {
                id: minimizeRadio
                text: qsTr("Minimize to system tray")
                onToggled: if (checked) info.setCloseAction(Global.MINIMIZED)
            }
            BaseRadioButton {
                id: exitRadio
                text: qsTr("Exit Application")
                onToggled: if (checked) info.setCloseAction(Global.CLOSE)
            }
        }
        Column {
            spacing: 8
            Text { text: qsTr("General"); font.pixelSize: 15 }
            BaseCheckBox {
                id: betaBox
                text: qsTr("Enable Beta Version Updates")
                onToggled: {
                    Global.enableBeta = checked
                    info.write("enable_beta", checked ? "1" : "0")
                }
            }
            BaseCheckBox {
                id: autoStartBox
                text: qsTr("Run Automatically at Startup")
                onToggled: VyrnosApp.setAutoStartStatus(checked)
            }
        }
    }

    function setCloseAction(action) {
        Global.closeAction = action
        write("close_action", action)
    }
}
