import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"
import "../shared"

// Settings window of an outside-SDK or hybrid system: unit pages, coverage,
// routing and matrix. Created once by the right pane and kept; hiding it
// keeps its pages.
Window {
    id: win
    objectName: "teaSettingWindow"
    title: qsTr("Setting")
    modality: Qt.ApplicationModal
    width: Global.screenWidth
    // As tall as the main window may be: a short screen gets a shorter window.
    height: Math.max(minimumHeight, Math.min(Global.screenHeight, Screen.desktopAvailableHeight))
    minimumWidth: Global.screenWidth
    minimumHeight: 600
    color: Style.pageBackground

    // The system whose settings these are; its pages are made again for another.
    required property var device
    property int currentTab: 0
    readonly property var tabNames: ["setting", "coverage", "routing", "matrix"]
    readonly property var tabTitles: [QT_TRANSLATE_NOOP("TeaSetting", "Setting"),
                                      QT_TRANSLATE_NOOP("TeaSetting", "Coverage"),
                                      QT_TRANSLATE_NOOP("TeaSetting", "Routing"),
                                      QT_TRANSLATE_NOOP("TeaSetting", "Matrix")]
    property alias messageBox: messageBox

    function tabShown(i) { return (Global.curDev.setting_type & (1 << i)) !== 0 }
    function selectTab(i) { currentTab = i }
    // The Setting tab's unit rows, and opening one as a click does.
    function unitCount() { return settingPage.item ? settingPage.item.rowCount : 0 }
    function openUnit(row) { return settingPage.item ? settingPage.item.openRow(row) : "" }
    // Systems led by a ceiling microphone or by the hybrid main unit have a
    // coverage plan; for any other lead unit the tab stays empty and says so.
    readonly property var coverageModels: ["JQ84S", "JQ84SC", "JTK477S"]
    function coverageSource() {
        var m = Global.curDev.device_model
        if (m === "JQ84S" || m === "JQ84SC")
            return "TeaCoveragePage.qml"
        if (m === "JTK477S")
            return "hybrid/HybridCoveragePage.qml"
        return ""
    }

    // The coverage page is chosen when the window shows or its tab is first
    // opened (the unit list may not be known before).
    function loadCoverage() {
        var file = coverageSource()
        coverageLoader.url = file !== "" ? Qt.resolvedUrl(file) : ""
    }

    Component.onCompleted: show()
    onCurrentTabChanged: if (currentTab === 1 && coverageLoader.url === "") loadCoverage()
    onVisibleChanged: {
        Global.teaSetting.visible = visible
        if (visible) {
            currentTab = 0
            loadCoverage()
        }
    }

    Connections {
        target: Global
        function onShowMessageBox(msg) {
            if (!win.visible)
                return
            messageText.text = msg
            messageBox.open()
        }
    }

    Row {
        id: header
        objectName: "teaTabs"
        height: 48
        anchors { left: parent.left; top: parent.top; leftMargin: 24 }
        spacing: 8
        Repeater {
            model: 4
            TabButton {
                objectName: "teaTab" + index
                index: model.index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: 120
                height: 36
                visible: win.tabShown(index)
                text: qsTranslate("TeaSetting", win.tabTitles[index])
                selected: win.currentTab === index
                onClicked: win.currentTab = index
            }
        }
    }

    // The four tabs; only the one shown is visible, all stay alive.
    Item {
        id: stack
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 12 }
        DeviceLoader {
            id: settingPage
            objectName: "teaSettingPage"
            anchors.fill: parent
            visible: win.currentTab === 0
            device: win.device
            url: Qt.resolvedUrl("TeaDeviceSettingPage.qml")
        }
        DeviceLoader {
            id: coverageLoader
            objectName: "teaCoveragePage"
            anchors.fill: parent
            visible: win.currentTab === 1
            device: win.device
        }
        // A system without a plan says why rather than showing nothing.
        Text {
            objectName: "teaCoverageEmpty"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            visible: win.currentTab === 1 && String(coverageLoader.source) === ""
            text: qsTr("The coverage plan is offered for systems led by a %1; this system is led by a %2.")
                  .arg(win.coverageModels.slice(0, -1).join(", ") + " " + qsTr("or") + " " + win.coverageModels[win.coverageModels.length - 1]).arg(Global.curDev.device_model || qsTr("unit of unknown model"))
            font.pixelSize: 14
            color: Style.offlineIcon
        }
        DeviceLoader {
            id: routingPage
            objectName: "teaRoutingPage"
            anchors.fill: parent
            visible: win.currentTab === 2
            device: win.device
            url: Qt.resolvedUrl("TeaRoutingFramework.qml")
        }
        DeviceLoader {
            id: matrixPage
            objectName: "teaMatrixPage"
            anchors.fill: parent
            visible: win.currentTab === 3
            device: win.device
            url: Qt.resolvedUrl("TeaMatrixConfig.qml")
        }
    }

    Popup {
        id: messageBox
        objectName: "teaMessageBox"
        anchors.centerIn: Overlay.overlay
        width: Math.min(400, messageText.implicitWidth + 48)
        padding: 24
        modal: true
        PlainText {
            id: messageText
            objectName: "teaMessageText"
            width: Math.min(352, implicitWidth)
            wrapMode: Text.Wrap
            font.pixelSize: 14
        }
    }
}
