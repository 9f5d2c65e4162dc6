import QtQuick 2.15
import Vyrnos 1.0
import "../shared/ipaddress.js" as IP

// IPv4 entry of four fields. `text` and toText() are empty and toNumber()
// is -1 until all four fields hold a valid part; check `valid` before
// sending an address to a device. `edited` turns true when the user types
// (never when a page fills the fields) and stays until the page clears it
// (after a save or a read the user asked for): an answer of the device
// refills an edited entry no more.
Rectangle {
    id: root
    property int pixelSize: 16
    property bool editable: true
    property color textColor: "#000000"
    property bool edited: false
    readonly property string text: IP.toText(fields)
    readonly property bool valid: IP.isComplete(fields)
    readonly property var fields: [f0.text, f1.text, f2.text, f3.text]

    function isValidIPv4(ip) {
        return IP.isValidIPv4(ip)
    }
    function fromText(text) {
        var p = IP.parts(text)
        if (!p) {
            console.warn("ip parse error:" + text)
            return
        }
        setFields(p)
    }
    function toText() {
        return IP.toText(fields)
    }
    function fromNumber(num) {
        setFields(IP.fromNumber(num))
    }
    function toNumber() {
        return IP.toNumber(fields)
    }
    function setFields(p) {
        f0.text = p[0]
        f1.text = p[1]
        f2.text = p[2]
        f3.text = p[3]
    }
    function clear() {
        setFields(["", "", "", ""])
    }

    implicitWidth: 200
    implicitHeight: 32
    radius: 6
    border.color: Style.inputBorder
    color: editable ? Style.white : Style.hoverFill

    Row {
        anchors.fill: parent
        anchors.leftMargin: root.width / 30
        IPInputItem {
            id: f0
            objectName: "field0"
            width: root.width / 5
            height: parent.height
            readOnly: !root.editable
            validator: Style.ipPartValidator
            font.pixelSize: root.pixelSize
            color: root.textColor
            onTextEdited: { root.edited = true; root.advance(0, text) }
            Keys.onPressed: root.periodKey(0, event)
            KeyNavigation.tab: f1
        }
        Text {
            width: root.width / 15
            height: parent.height
            text: "."
            font.pixelSize: root.pixelSize
            color: root.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        IPInputItem {
            id: f1
            objectName: "field1"
            width: root.width / 5
            height: parent.height
            readOnly: !root.editable
            validator: Style.ipPartValidator
            font.pixelSize: root.pixelSize
            color: root.textColor
            onTextEdited: { root.edited = true; root.advance(1, text) }
            Keys.onPressed: root.periodKey(1, event)
            KeyNavigation.tab: f2
        }
        Text {
            width: root.width / 15
            height: parent.height
            text: "."
            font.pixelSize: root.pixelSize
            color: root.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        IPInputItem {
            id: f2
            objectName: "field2"
            width: root.width / 5
            height: parent.height
            readOnly: !root.editable
            validator: Style.ipPartValidator
            font.pixelSize: root.pixelSize
            color: root.textColor
            onTextEdited: { root.edited = true; root.advance(2, text) }
            Keys.onPressed: root.periodKey(2, event)
            KeyNavigation.tab: f3
        }
        Text {
            width: root.width / 15
            height: parent.height
            text: "."
            font.pixelSize: root.pixelSize
            color: root.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        IPInputItem {
            id: f3
            objectName: "field3"
            width: root.width / 5
            height: parent.height
            readOnly: !root.editable
            validator: Style.ipPartValidator
            font.pixelSize: root.pixelSize
            color: root.textColor
            onTextEdited: { root.edited = true; root.advance(3, text) }
            Keys.onPressed: root.periodKey(3, event)
        }
    }

    function fieldAt(i) {
        return [f0, f1, f2, f3][i]
    }
    // Moves on when no further digit fits into this field.
    function advance(i, text) {
        if (i < 3 && IP.fieldFull(text))
            fieldAt(i + 1).forceActiveFocus()
    }
    function periodKey(i, event) {
        if (event.key === Qt.Key_Period && i < 3 && fieldAt(i).text.length > 0) {
            fieldAt(i + 1).forceActiveFocus()
            event.accepted = true
        }
    }
}
