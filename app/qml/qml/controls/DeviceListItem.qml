import QtQuick 2.15
import Vyrnos 1.0
import "../shell/devicelist.js" as DL
import "symbols.js" as Symbols

// One row of the device list: the device line and, while selected, its
// menu of up to five views. Reused rows recompute everything from their
// roles (the serial mask included), so nothing stale survives reuse.
Item {
    id: row
    // Roles of the row, set by the list's delegate.
    property int rowIndex: -1
    property string product
    property string productName
    property string serialNumber
    property var snHidingKeys
    property int deviceState: Device.Offline
    property int deviceCount: 0
    property var settingType
    property var upgradeEnable
    property var vendor
    // The table's device type and the model: the row's symbol.
    property string deviceType
    property string deviceModel
    property bool expanded: false

    signal selected()
    signal entryChosen(int position)

    readonly property bool rowEnabled: deviceState !== Device.Offline && deviceCount !== 0
    readonly property bool isTea: DL.isTea(vendor)
    readonly property var shown: DL.shownEntries(settingType, upgradeEnable, vendor)
    readonly property int menuHeight: DL.menuHeight(settingType, upgradeEnable, vendor)
    readonly property string shownSerial: DL.rowSerial(serialNumber, snHidingKeys)
    readonly property bool hiddenOffline: !Global.showOfflineState && !rowEnabled

    visible: !hiddenOffline
    height: hiddenOffline ? 0 : DL.ROW_HEIGHT + (expanded ? menuHeight : 0)
    clip: true

    Rectangle {
        id: line
        width: parent.width
        height: DL.ROW_HEIGHT
        color: row.expanded ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
        DeviceSymbol {
            id: icon
            objectName: "icon"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: 26
            height: 26
            kind: Symbols.kindOf(row.deviceType, row.deviceModel)
            ink: row.rowEnabled ? Global.firstColor : Style.offlineIcon
        }
        Column {
            anchors { left: icon.right; leftMargin: 10; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            PlainText {
                width: parent.width
                objectName: "name"
                // A device known only from the history may have no product text: its name stands in.
                text: Global.softwareBrand + (row.product !== "" ? row.product : row.productName)
                font.pixelSize: 14
                // The device's own text: never markup, never a second line.
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                opacity: row.rowEnabled ? 1 : 0.5
            }
            // The upgrade's word shares the serial's line: a third line
            // would not fit the row and ran into the next one.
            Item {
                width: parent.width
                height: serialText.height
                PlainText {
                    id: serialText
                    objectName: "serial"
                    anchors { left: parent.left; right: upgradeState.visible ? upgradeState.left : parent.right;
                              rightMargin: upgradeState.visible ? 6 : 0 }
                    text: row.shownSerial
                    font.pixelSize: 12
                    opacity: 0.6
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    id: upgradeState
                    objectName: "upgradeState"
                    readonly property string key: DL.stateKey(row.deviceState)
                    anchors { right: parent.right; verticalCenter: serialText.verticalCenter }
                    visible: key !== ""
                    text: key === "Updating" ? qsTr("Updating") : key === "Downloading" ? qsTr("Downloading") : ""
                    font.pixelSize: 12
                    color: Global.firstColor
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.selected()
            onDoubleClicked: row.selected()
        }
    }

    Column {
        id: menu
        objectName: "menu"
        anchors.top: line.bottom
        width: parent.width
        visible: row.expanded && !row.isTea
        Repeater {
            // Made while the row is expanded: a long list draws its rows at start.
            model: row.expanded ? DL.entries : []
            Rectangle {
                readonly property bool entryShown: row.shown[index]
                // Settings views need the device online.
                readonly property bool clickable: index < 1 || index > 3 || row.deviceState === Device.Online
                readonly property bool isSelected: Global.rightShowIndex === index
                objectName: "entry" + index
                width: menu.width
                height: entryShown ? DL.ROW_HEIGHT : 0
                visible: entryShown
                color: isSelected ? Global.secondColor : "transparent"
                Text {
                    anchors { left: parent.left; leftMargin: 50; verticalCenter: parent.verticalCenter }
                    text: qsTranslate("DeviceListItem", modelData)
                    font.pixelSize: 14
                    font.bold: parent.isSelected
                    color: parent.isSelected ? Global.firstColor : "#000000"
                    opacity: parent.clickable ? 1 : 0.4
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.clickable
                    onClicked: row.entryChosen(index)
                    onDoubleClicked: row.entryChosen(index)
                }
            }
        }
    }
}
