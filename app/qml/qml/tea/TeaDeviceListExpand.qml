import QtQuick 2.15
import Vyrnos 1.0
import "teahybrid.js" as Hybrid
import "../controls"

// A maker unit in the settings window's unit list: its line and, while it
// is the current row, the menu of its views (0 info, 1 device, 2 video,
// 3 audio settings) as far as the unit's settings offer them.
Item {
    id: row
    property string productName
    property var settingType
    property bool current: false
    property int entry: -1
    readonly property var shown: Hybrid.unitMenuShown(settingType)
    readonly property int menuHeight: Hybrid.unitMenuHeight(settingType)
    signal clicked()
    signal entryChosen(int position)

    function reset() { entry = -1 }

    height: Style.rowHeight + (current ? menuHeight : 0)
    clip: true

    Rectangle {
        id: line
        width: parent.width
        height: Style.rowHeight
        radius: Style.radius
        color: row.current ? Style.light : (hover.containsMouse ? Style.hoverFill : "transparent")
        PlainText {
            anchors { left: parent.left; right: chevron.left; top: parent.top; bottom: parent.bottom; leftMargin: 12 }
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: 15
            font.bold: row.current
            text: Global.softwareBrand + row.productName
        }
        Text {
            id: chevron
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: Style.glyphChevron
            font.family: Style.iconFont
            font.pixelSize: 12
            rotation: row.current ? 180 : 0
        }
        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: row.clicked()
        }
    }
    Column {
        objectName: "unitMenu"
        anchors.top: line.bottom
        width: parent.width
        Repeater {
            model: Hybrid.unitMenuEntries
            Rectangle {
                objectName: "unitMenuEntry" + index
                width: parent.width
                height: visible ? Hybrid.UNIT_MENU_ROW : 0
                visible: row.shown[index]
                color: row.entry === index ? Qt.rgba(0, 0, 0, 0.06) : (entryHover.containsMouse ? Style.hoverFill : "transparent")
                Text {
                    anchors { fill: parent; leftMargin: 36 }
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    color: row.entry === index ? Style.accent : Style.text
                    text: qsTranslate("TeaDeviceListExpand", modelData)
                }
                MouseArea {
                    id: entryHover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: { row.entry = index; row.entryChosen(index) }
                }
            }
        }
    }
}
