import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import VyrnosApp 1.0
import SubDeviceListModel 1.0
import "../item"
import "../js/teagrid.js" as TG
import "../js/pagespresent.js" as Present

// Coverage tab of an SDK system: the room as a metre grid with the ceiling
// microphones and their pickup rings; drag to place, click a ring to pick
// the pickup width. Positions live in the unit objects only.
Item {
    id: page
    objectName: "teaCoverage"
    property var device: null
    property int level: TG.defaultLevel
    readonly property int scale: TG.scale(level)
    property var units: []       // [{row, sn, name, x, y, mode, orient}]
    property int selected: -1    // index into units
    readonly property var shownModels: ["JQ84S", "JQ84SC"]

    function load() {
        device = VyrnosApp_.devicemanage ? VyrnosApp_.devicemanage.getDevice(Global.leftShowIndex) : null
        var list = []
        var n = SubDeviceListModel_.rowCount()
        for (var r = 0; r < n; ++r) {
            if (shownModels.indexOf(String(SubDeviceListModel_.getDeviceModel(r))) < 0)
                continue
            var u = device ? device.getCascade(r) : null
            if (!u)
                continue
            var sn = String(u.getSerialNumber())
            var x = parseFloat(u.getDeviceX()), y = parseFloat(u.getDeviceY())
            list.push({ row: r, sn: sn, name: String(u.getProductName()),
                        x: isFinite(x) ? x : 0.5, y: isFinite(y) ? y : 0.5,
                        mode: device.getTeaDevicePreprocessZoomingMode(sn), orient: -1 })
            device.getTeaDeviceOrientationMode(sn)
        }
        units = list
        if (selected < 0 || selected >= list.length)
            select(list.length ? 0 : -1)
    }
    function indexOfSn(sn) {
        for (var i = 0; i < units.length; ++i) if (units[i].sn === sn) return i
        return -1
    }
    function update(i, key, v) {
        var l = units.slice()
        l[i] = Object.assign({}, l[i])
        l[i][key] = v
        units = l
    }
    function select(i) {
        selected = i
        Global.teaSetting.coverrageIndex = i >= 0 ? units[i].row : -1
        if (i >= 0) {
            nameField.text = units[i].name
            xField.text = units[i].x.toFixed(2)
            yField.text = units[i].y.toFixed(2)
            device.getTeaDeviceOrientationMode(units[i].sn)
            device.getTeaMuteState(0)
        }
    }
    function moveTo(i, x, y) {
        var u = device.getCascade(units[i].row)
        if (u) { u.setDeviceX(String(x)); u.setDeviceY(String(y)) }
        update(i, "x", x)
        update(i, "y", y)
        if (i === selected) { xField.text = x.toFixed(2); yField.text = y.toFixed(2) }
    }
    // Drop at pixel centre (px, py): snap to the metre cell under it.
    function drop(i, px, py) {
        var x = TG.snap(px, scale), y = TG.snap(py, scale)
        if (x !== units[i].x || y !== units[i].y)
            moveTo(i, x, y)
    }
    function ringClicked(i, mode) {
        if (i !== selected) { select(i); return }
        if (units[i].orient === 2) { update(i, "mode", mode); return }
        device.setTeaDevicePreprocessZoomingMode(units[i].sn, mode)
    }
    function setOrientation(mode) {
        if (selected < 0) return
        if (device.setTeaDeviceOrientationMode(units[selected].sn, mode) === 0)
            update(selected, "orient", mode)
    }
    // Room sides from typed text: a number within the field's range, or
    // the field says what is wrong and nothing changes.
    function setRoom(side, text) {
        var lim = TG.roomLimits[side]
        var v = TG.parseField(text, lim[0], lim[1])
        if (isNaN(v)) {
            Global.showMessageBox(qsTr("Enter a number from %1 to %2.").arg(lim[0]).arg(lim[1]))
            return false
        }
        storeRoom(side, v)
        return true
    }
    function stepRoom(side, delta) {
        var lim = TG.roomLimits[side]
        storeRoom(side, TG.stepRoom(roomValue(side), delta, lim[0], lim[1]))
    }
    function roomValue(side) {
        return side === "width" ? Global.teaSetting.roomWidth : side === "length" ? Global.teaSetting.roomLength : Global.teaSetting.roomHeight
    }
    function storeRoom(side, v) {
        if (side === "width") Global.teaSetting.roomWidth = v
        else if (side === "length") Global.teaSetting.roomLength = v
        else Global.teaSetting.roomHeight = v
        if (VyrnosApp_.configmanager)
            VyrnosApp_.configmanager.setConfig("room_" + side, String(v))
    }
    function setCoordinate(key, text) {
        if (selected < 0) return false
        var v = TG.parseField(text, TG.coordLimits[0], TG.coordLimits[1])
        if (isNaN(v)) {
            Global.showMessageBox(qsTr("Enter a number from %1 to %2.").arg(TG.coordLimits[0]).arg(TG.coordLimits[1]))
            return false
        }
        moveTo(selected, key === "x" ? v : units[selected].x, key === "y" ? v : units[selected].y)
        return true
    }
    function rename(text) {
        if (selected < 0 || text.trim() === "") return
        SubDeviceListModel_.setDeviceName(units[selected].sn, text)
        SubDeviceListModel_.freshItem(units[selected].row)
        update(selected, "name", text)
    }

    onVisibleChanged: if (visible) load()
    Component.onCompleted: load()

    Connections {
        target: page.device
        ignoreUnknownSignals: true
        function onSigTeaDevicePreprocessZoomingModeStateUpdate(sn, mode, err) {
            var i = page.indexOfSn(sn)
            if (i >= 0) page.update(i, "mode", mode)
        }
        function onSigTeaDeviceOrientationModeStateUpdate(sn, mode, err) {
            var i = page.indexOfSn(sn)
            if (i >= 0) page.update(i, "orient", mode)
        }
    }

    // Unit tiles.
    GridView {
        id: tiles
        objectName: "coverageTiles"
        width: 136
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        cellWidth: 128; cellHeight: 128
        model: page.units
        delegate: Rectangle {
            width: 120; height: 120
            radius: Style.radius
            color: index === page.selected ? "#0DB3F2" : Style.white
            border.color: tileHover.containsMouse ? "#0DB3F2" : Style.border
            Image { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 80; height: 80
                    source: Present.images["grid_JQ84S.png"] === true ? "qrc:/image/grid_JQ84S.png" : ""; fillMode: Image.PreserveAspectFit }
            Text { anchors { bottom: parent.bottom; bottomMargin: 6; horizontalCenter: parent.horizontalCenter }
                   text: modelData.name; font.pixelSize: 13; width: 110; elide: Text.ElideRight; horizontalAlignment: Text.AlignHCenter }
            MouseArea { id: tileHover; anchors.fill: parent; hoverEnabled: true; onClicked: page.select(index) }
        }
    }

    // The plan.
    Flickable {
        id: plan
        objectName: "coveragePlan"
        anchors { left: tiles.right; right: side.left; top: parent.top; bottom: parent.bottom; margins: 8 }
        clip: true
        contentWidth: Global.teaSetting.roomWidth * 100 + 720
        contentHeight: Global.teaSetting.roomLength * 100 + 720
        WheelHandler { onWheel: { page.level = TG.wheelLevel(page.level, event.angleDelta.y); event.accepted = true } }
        Item {
            id: room
            x: 40; y: 40
            width: TG.cells(Global.teaSetting.roomWidth) * page.scale
            height: TG.cells(Global.teaSetting.roomLength) * page.scale
            Grid {
                columns: Math.max(1, TG.cells(Global.teaSetting.roomWidth))
                Repeater {
                    model: TG.cells(Global.teaSetting.roomWidth) * TG.cells(Global.teaSetting.roomLength)
                    Rectangle { width: page.scale; height: page.scale; color: "white"; border.color: "#a2a2a2"; border.width: 1 }
                }
            }
            Text {
                anchors { right: parent.right; bottom: parent.top; bottomMargin: 4 }
                text: Global.teaSetting.roomWidth + " x " + Global.teaSetting.roomLength + " x " + Global.teaSetting.roomHeight + "(m)"
                font.pixelSize: 12
            }
            Repeater {
                model: page.units
                Item {
                    id: unitItem
                    objectName: "coverageUnit" + index
                    readonly property var u: modelData
                    width: 240; height: 240
                    x: u.x * page.scale - width / 2
                    y: u.y * page.scale - height / 2
                    scale: page.scale / 120
                    rotation: u.orient === 1 ? 90 : 0
                    // Rings from the outside in: omni (0), 60 (3), 45 (2), 30 (1).
                    Repeater {
                        model: [{ m: 0, r: 120 }, { m: 3, r: 90 }, { m: 2, r: 60 }, { m: 1, r: 30 }]
                        Rectangle {
                            readonly property bool lit: index === page.selected
                                                        && (u.mode === 0 || (u.mode > 0 && modelData.m !== 0 && modelData.m <= u.mode))
                            anchors.centerIn: parent
                            width: modelData.r * 2; height: width; radius: width / 2
                            color: lit ? "#800DB3F2" : (ringArea.containsMouse ? "#A0D3DAE0" : "#60D3DAE0")
                            MouseArea {
                                id: ringArea
                                anchors.fill: parent
                                hoverEnabled: true
                                drag.target: unitItem
                                onClicked: page.ringClicked(unitItem.index, modelData.m)
                                onReleased: if (drag.active) page.drop(unitItem.index, unitItem.x + unitItem.width / 2, unitItem.y + unitItem.height / 2)
                            }
                        }
                    }
                    property int index: model.index
                }
            }
        }
        Component.onCompleted: { contentX = Global.teaSetting.roomWidth * page.scale / 2; contentY = Global.teaSetting.roomLength * page.scale / 2 }
    }

    // Properties and workspace.
    Column {
        id: side
        width: 300
        anchors { right: parent.right; top: parent.top }
        spacing: 10
        Rectangle {
            width: parent.width; height: 220
            visible: page.selected >= 0
            radius: Style.cardRadius; color: Style.white
            Column {
                x: 12; y: 12; spacing: 8
                Text { text: qsTr("Properties"); font.pixelSize: 16; font.bold: true }
                Row { spacing: 8
                    Text { width: 60; text: qsTr("Name"); anchors.verticalCenter: parent.verticalCenter }
                    TextField { id: nameField; objectName: "coverageName"; width: 200; height: 28
                                onAccepted: page.rename(text); onEditingFinished: page.rename(text) } }
                Text { text: qsTr("SN") + "  " + (page.selected >= 0 ? page.units[page.selected].sn : "") }
                Row { spacing: 8
                    Text { width: 40; text: qsTr("X (m)"); anchors.verticalCenter: parent.verticalCenter }
                    TextField { id: xField; objectName: "coverageX"; width: 80; height: 28; onAccepted: page.setCoordinate("x", text) }
                    Text { width: 40; text: qsTr("Y (m)"); anchors.verticalCenter: parent.verticalCenter }
                    TextField { id: yField; objectName: "coverageY"; width: 80; height: 28; onAccepted: page.setCoordinate("y", text) } }
                Text { text: qsTr("Orientation Mode") }
                Row { spacing: 6
                    Repeater {
                        model: [QT_TRANSLATE_NOOP("TeaCoveragePage", "Crosswise"), QT_TRANSLATE_NOOP("TeaCoveragePage", "Lengthwise"),
                                QT_TRANSLATE_NOOP("TeaCoveragePage", "Upward")]
                        BorderButton { width: 88; height: 30; text: qsTranslate("TeaCoveragePage", modelData)
                                       border.color: page.selected >= 0 && page.units[page.selected].orient === index ? Style.accent : Style.border
                                       onClicked: page.setOrientation(index) }
                    } }
            }
        }
        Rectangle {
            width: parent.width; height: 170
            radius: Style.cardRadius; color: Style.white
            Column {
                x: 12; y: 12; spacing: 8
                Text { text: qsTr("Workspace"); font.pixelSize: 16; font.bold: true }
                Repeater {
                    model: [{ side: "width", label: "W(m)" }, { side: "length", label: "L (m)" }, { side: "height", label: "H (m)" }]
                    Row { spacing: 8
                        Text { width: 50; text: modelData.label; anchors.verticalCenter: parent.verticalCenter }
                        TextField { objectName: "room_" + modelData.side; width: 90; height: 28
                                    text: page.roomValue(modelData.side).toFixed(2)
                                    onAccepted: page.setRoom(modelData.side, text) }
                        BorderButton { width: 30; height: 28; text: "-"; onClicked: page.stepRoom(modelData.side, -1) }
                        BorderButton { width: 30; height: 28; text: "+"; onClicked: page.stepRoom(modelData.side, 1) } }
                }
            }
        }
    }
}
