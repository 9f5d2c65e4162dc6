import QtQuick 2.15
import Vyrnos 1.0
import "../controls"

// Address, netmask and gateway of one wired interface, one row each.
// `fields` maps a row key ("ip", "mask", "gateway") to its IPInput.
Column {
    id: root
    property bool editable: true
    property int labelWidth: 140
    readonly property var rows: [
        { key: "ip", label: QT_TRANSLATE_NOOP("HubAddressRows", "IP Address") },
        { key: "mask", label: QT_TRANSLATE_NOOP("HubAddressRows", "Netmask") },
        { key: "gateway", label: QT_TRANSLATE_NOOP("HubAddressRows", "Gateway") }
    ]
    property var fields: ({})
    spacing: 12

    function field(key) {
        return fields[key]
    }
    // A reported address: taken unless the user changed that row since the
    // last read or save (settle()).
    function fill(key, number) {
        var f = fields[key]
        if (f && !f.edited)
            f.fromNumber(number)
    }
    function settle() {
        for (var k in fields)
            fields[k].edited = false
    }
    // Every row holds a whole, valid address.
    readonly property bool allValid: repeater.count === rows.length
                                     && rows.every(function (r) { return fields[r.key] && fields[r.key].valid })

    Repeater {
        id: repeater
        model: root.rows
        delegate: Row {
            spacing: 12
            Text {
                width: root.labelWidth
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: qsTranslate("HubAddressRows", modelData.label)
                font.pixelSize: 14
                color: Style.text
                opacity: Style.textOpacity
            }
            IPInput {
                id: input
                objectName: "address_" + modelData.key
                width: 240
                editable: root.editable
                Component.onCompleted: {
                    var f = root.fields
                    f[modelData.key] = input
                    root.fields = f
                }
            }
        }
    }
}
