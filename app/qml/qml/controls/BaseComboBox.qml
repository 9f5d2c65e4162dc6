import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// Entries are objects { text, value[, enabled] } (array or ListModel); an
// entry with enabled false cannot be chosen.
ComboBox {
    id: control
    property color selectColor: Style.light
    property color fillColor: "white"
    textRole: "text"
    valueRole: "value"
    font.pixelSize: 15
    implicitWidth: 100
    implicitHeight: 20

    function entryAt(i) {
        if (!model)
            return null
        if (Array.isArray(model))
            return model[i]
        return model.get ? model.get(i) : null
    }

    delegate: ItemDelegate {
        id: entry
        readonly property var entryData: control.entryAt(index)
        readonly property bool choosable: !entryData || entryData.enabled === undefined || entryData.enabled !== false
        width: control.width
        height: Style.comboEntryHeight
        enabled: choosable
        hoverEnabled: true
        contentItem: PlainText {
            id: entryText
            text: control.textAt(index)
            font: control.font
            color: entry.choosable ? Style.text : Style.accent
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: !entry.choosable ? Style.disabledFill : (entry.hovered ? control.selectColor : "white")
        }
    }

    // A black triangle 11 by 7 (light while pressed): the lower half of a
    // turned square, cheaper to create than a canvas.
    indicator: Item {
        x: control.width - width - 8
        y: (control.height - height) / 2
        width: 11
        height: 7
        clip: true
        Rectangle {
            width: 9
            height: 9
            x: 1
            y: -5
            rotation: 45
            antialiasing: true
            color: control.pressed ? Style.light : Style.text
        }
    }

    contentItem: PlainText {
        objectName: "shownText"
        leftPadding: 8
        rightPadding: 24
        text: control.displayText
        font: control.font
        opacity: control.enabled ? 1 : 0.5
        color: Style.text
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        color: control.fillColor
        border.color: Style.border
        radius: Style.radius
    }

    popup: Popup {
        y: control.height
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight, 400)
        padding: 1
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            border.color: Style.border
            radius: Style.radius
        }
    }
}
