import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "teagrid.js" as TG
import "teahybrid.js" as Hybrid
import "../controls"
import "../shared"
import "../shared/destination.js" as Dst

// Coverage tab: the room as a metre grid with the ceiling microphones and
// their pickup rings; drag to place, click a ring to pick the pickup width.
// On an SDK system the positions live in the unit objects only; on a hybrid
// system (`hybrid`) each unit's placement is kept in the device by serial
// number and the room size in the main unit.
Item {
    id: page
    objectName: "teaCoverage"
    property bool hybrid: false
    required property var device
    property int level: TG.defaultLevel
    // The plan opens at the default zoom level with the room's centre in
    // view; "Fit" makes the room fill the free area, and the wheel then
    // steps through the zoom levels from the nearest one.
    property bool fitted: false
    readonly property int planMargin: 24
    // Where the room's corner sits on the unfitted plan: half the margin
    // the plan has around the room at the finest zoom, or further in when
    // the room is small enough to sit in the middle of the view.
    function roomOffset(view, roomPx) { return Math.max(TG.planPadding / 2, (view - roomPx) / 2) }
    readonly property real fitScale: TG.fitScale(Global.teaSetting.roomWidth, Global.teaSetting.roomLength,
                                                 plan.width - 2 * planMargin, plan.height - 2 * planMargin)
    readonly property real scale: fitted && fitScale > 0 ? fitScale : TG.scale(level)
    readonly property bool noRoom: TG.cells(Global.teaSetting.roomWidth) === 0 || TG.cells(Global.teaSetting.roomLength) === 0
    property var units: []       // [{row, key, sn, model, name, x, y, z, sh, mode, orient}]
    property int selected: -1    // index into units
    readonly property var shownModels: ["JQ84S", "JQ84SC"]
    // Location, height, rotation and the orientation icons.
    readonly property bool fullProperties: hybrid || Global.curDev.device_model === "JTK477S"
    // By-serial placement writes still waiting for their answer.
    property int pendingWrites: 0
    property int replyTimeout: 5000

    function num(text, fallback) {
        var v = parseFloat(text)
        return isFinite(v) ? v : fallback
    }
    function shownRows() {
        var rows = []
        var n = SubDeviceListModel.rowCount()
        for (var r = 0; r < n; ++r)
            if (shownModels.indexOf(String(SubDeviceListModel.getDeviceModel(r))) >= 0)
                rows.push(r)
        return rows
    }
    // `reopened`: the page has just become visible. The hybrid page then
    // starts from its first unit; the SDK page from the unit the window
    // holds as selected (the reopen button resets that to row 0), else its
    // first unit. Otherwise (units came or went) the selected unit stays.
    // A chain report (`reported`) re-reads every unit's row, model and name
    // and keeps, by unit key, what the page holds of a unit it knew
    // (placement, modes), writing it into the unit object now at that
    // unit's row: a re-cabled system rewrites its unit objects in place.
    // The selected unit stays selected wherever its row went, its fields as
    // the user left them; when it left the system the selection is cleared
    // and the page says so.
    //
    // Units are held by their unit key (the list model's rule), also while
    // the page is hidden: shown again, it finds what it holds by key, never
    // by row. A unit object now standing for another unit than the one the
    // page placed there shows no placement of the one before.
    function load(reopened, reported) {
        // Shown again, the SDK page keeps the unit the window holds as
        // selected; made anew, it starts from the window's row.
        var keep = !reopened ? (selected >= 0 && selected < units.length ? units[selected].key : "")
                 : !hybrid && units.length > 0 ? Global.teaSetting.coverageKey : ""
        var known = {}
        var placedAt = {}
        units.forEach(function (k) {
            if (k.key !== "") known[k.key] = k
            placedAt[k.row] = k.key
        })
        var list = []
        var asked = []
        shownRows().forEach(function (r) {
            var u = device ? device.getCascade(r) : null
            if (!u)
                return
            var sn = String(u.getSerialNumber())
            var key = SubDeviceListModel.unitKey(r)
            var o = parseInt(u.getOrientation(), 10)
            var was = key !== "" ? known[key] : undefined
            // Shown again, the unit objects hold what changed meanwhile,
            // unless the unit moved to an object that held another's.
            if (reopened && was && was.row === r)
                was = undefined
            var e = { row: r, key: key, sn: sn, model: String(SubDeviceListModel.getDeviceModel(r)), name: String(u.getProductName()),
                      x: num(u.getDeviceX(), 0.5), y: num(u.getDeviceY(), 0.5), z: num(u.getDeviceZ(), 0),
                      sh: num(u.getSpeakerHeight(), 0), mode: -1, orient: hybrid && o >= 0 && o <= 2 ? o : -1 }
            if (was) {
                e.x = was.x; e.y = was.y; e.z = was.z; e.sh = was.sh; e.mode = was.mode; e.orient = was.orient
                if (was.row !== r) {
                    u.setDeviceX(String(e.x)); u.setDeviceY(String(e.y)); u.setDeviceZ(String(e.z))
                    u.setSpeakerHeight(String(e.sh))
                    if (e.orient >= 0) u.setOrientation(String(e.orient))
                }
            } else {
                if (placedAt[r] !== undefined && placedAt[r] !== key) {
                    // The object held another unit's placement.
                    e.x = 0.5; e.y = 0.5; e.z = 0; e.sh = 0; e.orient = -1
                    u.setDeviceX(String(e.x)); u.setDeviceY(String(e.y)); u.setDeviceZ(String(e.z))
                    u.setSpeakerHeight(String(e.sh))
                }
                asked.push(e)
                if (!hybrid) {
                    e.mode = device.getTeaDevicePreprocessZoomingMode(sn)
                    device.getTeaDeviceOrientationMode(sn)
                }
            }
            list.push(e)
        })
        units = list
        if (hybrid && device && asked.length > 0)
            device.getConfigJsonBySn(Hybrid.request(asked.map(function (u) { return { sn: u.sn, product_name: u.name } })))
        var want = -1
        for (var i = 0; i < list.length && want < 0; ++i)
            if (keep !== "" ? list[i].key === keep
                            : reopened && !hybrid && list[i].row === Global.teaSetting.coverageIndex)
                want = i
        if ((reported || reopened) && keep !== "") {
            if (want >= 0) {
                // The same unit: its fields keep what the user typed.
                if (reopened)
                    select(want)
                else {
                    selected = want
                    Global.teaSetting.coverageIndex = list[want].row
                }
                return
            }
            var gone = previousSelection(keep)
            select(-1)
            unitLeft = gone
            return
        }
        // The page said which unit left: no other is chosen for the user.
        if (reported && unitLeft !== "")
            return
        select(want >= 0 ? want : list.length ? 0 : -1)
    }
    // The serial number of the selected unit that left the system (or can
    // no longer be told from another), until another is selected.
    property string unitLeft: ""
    property string selectedName: ""
    function previousSelection(key) {
        return selectedName !== "" ? selectedName : key
    }
    // The unit a by-serial reply names; -1 when none, or more than one
    // unit reports that serial number.
    function indexOfSn(sn) {
        var found = -1
        for (var i = 0; sn !== "" && i < units.length; ++i)
            if (units[i].sn === sn) {
                if (found >= 0) return -1
                found = i
            }
        return found >= 0 && serialOfItsOwn(sn) ? found : -1
    }
    // Whether no other unit of the chain reports that serial number: the
    // device addresses by-serial writes to every unit that does.
    function serialOfItsOwn(sn) {
        if (sn === "")
            return false
        var n = 0
        for (var r = 0; device && r < SubDeviceListModel.rowCount(); ++r) {
            var u = device.getCascade(r)
            if (u && String(u.getSerialNumber()) === sn) ++n
        }
        return n === 1
    }
    // Whether a by-serial write can reach only unit i; said when it cannot.
    function addressable(i) {
        if (i >= 0 && i < units.length && serialOfItsOwn(units[i].sn))
            return true
        Global.showMessageBox(qsTr("%1 reports no serial number of its own: its placement cannot be written.")
                              .arg(i >= 0 && i < units.length ? units[i].name : ""))
        return false
    }
    function update(i, key, v) {
        var l = units.slice()
        l[i] = Object.assign({}, l[i])
        l[i][key] = v
        units = l
    }
    function unitObject(i) { return device && i >= 0 ? device.getCascade(units[i].row) : null }
    function fillFields() {
        if (selected < 0)
            return
        var u = units[selected]
        nameField.text = u.name
        xField.text = u.x.toFixed(2)
        yField.text = u.y.toFixed(2)
        zField.text = u.z.toFixed(2)
        shField.text = u.sh.toFixed(2)
    }
    function select(i) {
        if (i >= 0)
            unitLeft = ""
        selected = i
        Global.teaSetting.coverageIndex = i >= 0 ? units[i].row : -1
        Global.teaSetting.coverageKey = i >= 0 ? units[i].key : ""
        selectedName = i >= 0 ? (units[i].sn !== "" ? units[i].sn : units[i].name) : ""
        // With no unit there are no properties to show, only the room.
        if (i < 0) {
            workspaceBox.expanding()
            return
        }
        propertiesBox.expanding()
        fillFields()
        if (!hybrid) {
            device.getTeaDeviceOrientationMode(units[i].sn)
            device.getTeaMuteState(0)
        }
    }
    // One placement record of a unit; a write that cannot go out says so.
    function writeRecord(i, fields) {
        if (!device || !addressable(i))
            return false
        pendingWrites += 1
        writeTimer.restart()
        if (device.setConfigJsonBySn(Hybrid.write(units[i].sn, fields)) !== 0) {
            pendingWrites -= 1
            failed()
            return false
        }
        return true
    }
    function failed() {
        Global.showMessageBox(qsTr("The device did not take the placement."))
    }
    // Applies a placement reply to the units it names; 0 or a missing key
    // keeps what the unit had (a unit not yet placed answers 0 throughout),
    // the modes included: their updates say when they really are 0.
    function applyPlacement(text) {
        var recs = Hybrid.records(text)
        if (!recs)
            return
        var l = units.slice()
        recs.forEach(function (r) {
            var i = indexOfSn(String(r.sn))
            if (i < 0)
                return
            var u = Object.assign({}, l[i])
            var x = Hybrid.number(r.x, TG.coordLimits[0], TG.coordLimits[1])
            var y = Hybrid.number(r.y, TG.coordLimits[0], TG.coordLimits[1])
            var z = Hybrid.number(r.z, 0, TG.heightLimit)
            var sh = Hybrid.number(r.speaker_height, 0, TG.heightLimit)
            var o = Hybrid.number(r.orientation_mode, 0, 2)
            var m = Hybrid.number(r.preprocess_zooming_mode, 0, 3)
            if (!isNaN(x) && x !== 0) u.x = x
            if (!isNaN(y) && y !== 0) u.y = y
            if (!isNaN(z) && z !== 0) u.z = z
            if (!isNaN(sh) && sh !== 0) u.sh = sh
            if (!isNaN(o) && o !== 0) u.orient = Math.round(o)
            if (!isNaN(m) && m !== 0) u.mode = Math.round(m)
            l[i] = u
            // The list row follows, so the fields and the plan agree.
            var obj = device ? device.getCascade(u.row) : null
            if (obj) {
                obj.setDeviceX(String(u.x)); obj.setDeviceY(String(u.y)); obj.setDeviceZ(String(u.z))
                obj.setSpeakerHeight(String(u.sh))
                if (u.orient >= 0) obj.setOrientation(String(u.orient))
                SubDeviceListModel.freshItem(u.row)
            }
        })
        units = l
        fillFields()
    }
    function moveTo(i, x, y, keys) {
        var u = unitObject(i)
        if (u) { u.setDeviceX(String(x)); u.setDeviceY(String(y)) }
        update(i, "x", x)
        update(i, "y", y)
        if (i === selected) { xField.text = x.toFixed(2); yField.text = y.toFixed(2) }
        if (!hybrid)
            return
        SubDeviceListModel.freshItem(units[i].row)
        ;(keys || ["x", "y"]).forEach(function (k) {
            var f = {}
            f[k] = k === "x" ? x : y
            writeRecord(i, f)
        })
    }
    // Drop at pixel centre (px, py): snap to the metre cell under it. Only a
    // new cell is written; the item itself is put back on the model's
    // position by its delegate, so a drop inside its own cell snaps too.
    function drop(i, px, py) {
        var x = TG.snap(px, scale), y = TG.snap(py, scale)
        if (x !== units[i].x || y !== units[i].y)
            moveTo(i, x, y)
    }
    function ringClicked(i, mode) {
        if (i !== selected) { select(i); return }
        if (units[i].orient === 2) { update(i, "mode", mode); return }
        if (hybrid) {
            if (writeRecord(i, { preprocess_zooming_mode: mode }))
                update(i, "mode", mode)
        } else if (addressable(i)) {
            device.setTeaDevicePreprocessZoomingMode(units[i].sn, mode)
        }
        // The unit chosen again, its properties in view.
        select(-1)
        select(i)
    }
    function setOrientation(mode) {
        if (selected < 0) return
        if (hybrid) {
            update(selected, "orient", mode)
            var u = unitObject(selected)
            if (u) { u.setOrientation(String(mode)); SubDeviceListModel.freshItem(units[selected].row) }
            writeRecord(selected, { orientation_mode: mode })
            return
        }
        if (addressable(selected) && device.setTeaDeviceOrientationMode(units[selected].sn, mode) === 0)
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
    // The SDK system keeps the room in the configuration store, the hybrid
    // system in its main unit.
    function storeRoom(side, v) {
        if (side === "width") Global.teaSetting.roomWidth = v
        else if (side === "length") Global.teaSetting.roomLength = v
        else Global.teaSetting.roomHeight = v
        if (hybrid) {
            var o = {}
            o["room_" + side] = String(v)
            if (device)
                device.setConfigJson(JSON.stringify(o), Dst.mainUnit)
            return
        }
        if (VyrnosApp.configmanager)
            VyrnosApp.configmanager.setConfig("room_" + side, String(v))
    }
    function setCoordinate(key, text) {
        if (selected < 0) return false
        var v = TG.parseField(text, TG.coordLimits[0], TG.coordLimits[1])
        if (isNaN(v)) {
            Global.showMessageBox(qsTr("Enter a number from %1 to %2.").arg(TG.coordLimits[0]).arg(TG.coordLimits[1]))
            return false
        }
        moveTo(selected, key === "x" ? v : units[selected].x, key === "y" ? v : units[selected].y, [key])
        return true
    }
    // Mounting height ("z") or speaker height ("speaker_height") of a hybrid
    // unit; the SDK page has nowhere to keep them.
    function setHeight(key, text) {
        if (selected < 0 || !hybrid) return false
        var v = TG.parseField(text, 0, TG.heightLimit)
        if (isNaN(v)) {
            Global.showMessageBox(qsTr("Enter a number from %1 to %2.").arg(0).arg(TG.heightLimit))
            return false
        }
        var u = unitObject(selected)
        var f = {}
        f[key] = v
        if (key === "z") { update(selected, "z", v); if (u) u.setDeviceZ(String(v)) }
        else { update(selected, "sh", v); if (u) u.setSpeakerHeight(String(v)) }
        SubDeviceListModel.freshItem(units[selected].row)
        writeRecord(selected, f)
        return true
    }
    function rename(text) {
        if (selected < 0 || text.trim() === "" || text === units[selected].name) return
        var u = units[selected]
        SubDeviceListModel.setDeviceName(u.sn, text)
        SubDeviceListModel.freshItem(u.row)
        DeviceListModel.freshItem(u.sn)
        update(selected, "name", text)
    }

    onVisibleChanged: if (visible) load(true)
    Component.onCompleted: load(visible)

    // Every report of the system's units re-reads the plan: units that
    // join or leave, and units re-cabled into other rows with the count the
    // same.
    Connections {
        target: SubDeviceListModel
        function onRowsInserted() { page.unitsChanged_() }
        function onRowsRemoved() { page.unitsChanged_() }
        function onModelReset() { page.unitsChanged_() }
        function onChainReported() { page.unitsChanged_() }
    }
    function unitsChanged_() {
        if (page.visible)
            load(false, true)
    }

    Timer {
        id: writeTimer
        interval: page.replyTimeout
        objectName: "coverageWriteTimer"
        onTriggered: {
            var waiting = page.pendingWrites
            page.pendingWrites = 0
            if (waiting > 0)
                page.failed()
        }
    }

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
        function onSigGetConfigJsonBySn(str) { if (page.hybrid) page.applyPlacement(str) }
        function onSigSetConfigJsonBySn(result) {
            if (!page.hybrid || page.pendingWrites === 0)
                return
            page.pendingWrites -= 1
            if (page.pendingWrites === 0)
                writeTimer.stop()
            if (result !== 0)
                page.failed()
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
            Image { objectName: "tilePicture"; anchors.horizontalCenter: parent.horizontalCenter; y: 4; width: 56; height: 56
                    readonly property string file: "grid_" + modelData.model + ".png"
                    source: VyrnosApp.fileExists(":/image/" + file) ? "qrc:/image/" + file : ""; fillMode: Image.PreserveAspectFit }
            // Units of one model look alike: the full name and number, then
            // the place on the plan tell them apart. A long name wraps
            // rather than losing its middle; past two lines it ends in an
            // ellipsis and shows whole on hover.
            Column {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 4 }
                spacing: 2
                PlainText { id: tileName; objectName: "tileName"; tipWhenCut: false; width: parent.width; horizontalAlignment: Text.AlignHCenter
                       text: modelData.name; font.pixelSize: 12; lineHeight: 0.9
                       wrapMode: Text.WrapAtWordBoundaryOrAnywhere; maximumLineCount: 2; elide: Text.ElideRight }
                Text { id: tilePlace; objectName: "tilePlace"; width: parent.width; horizontalAlignment: Text.AlignHCenter
                       text: "#" + (index + 1) + "  X " + modelData.x + "  Y " + modelData.y + " (m)"; font.pixelSize: 11
                       opacity: Style.textOpacity; elide: Text.ElideRight }
            }
            MouseArea { id: tileHover; anchors.fill: parent; hoverEnabled: true; onClicked: page.select(index)
                        onContainsMouseChanged: if (containsMouse && tileName.truncated) tileTip.active = true }
            // A name cut short shows whole on hover; made on the first such hover.
            Loader {
                id: tileTip
                objectName: "tileNameTip"
                anchors.fill: parent
                active: false
                sourceComponent: FlatToolTip { visible: tileHover.containsMouse && tileName.truncated; text: modelData.name; delay: 300 }
            }
        }
    }

    // The plan.
    Flickable {
        id: plan
        objectName: "coveragePlan"
        anchors { left: tiles.right; right: side.left; top: parent.top; bottom: parent.bottom; margins: 8 }
        clip: true
        contentWidth: page.fitted ? width : Math.max(width, TG.planSide(Global.teaSetting.roomWidth))
        contentHeight: page.fitted ? height : Math.max(height, TG.planSide(Global.teaSetting.roomLength))
        // The room's centre in the middle of the view, as when the plan opens.
        function centreRoom() {
            if (page.fitted)
                return
            contentX = TG.centreScroll(room.x, room.width, width, contentWidth)
            contentY = TG.centreScroll(room.y, room.height, height, contentHeight)
        }
        WheelHandler {
            onWheel: {
                page.level = TG.wheelLevel(page.fitted ? TG.nearestLevel(page.scale) : page.level, event.angleDelta.y)
                var wasFitted = page.fitted
                page.fitted = false
                if (wasFitted)
                    plan.centreRoom()
                event.accepted = true
            }
        }
        // The room's metre cells: white, with dashed grey borders, drawn as
        // one item over the visible part of the plan only (behind the
        // units), so a large room at the finest zoom costs no more than a
        // small one.
        // (PaintCanvas repaints on a resize too: a stretched old picture
        // would put the lines off the units.)
        PaintCanvas {
            id: grid
            objectName: "coverageGrid"
            parent: plan
            anchors.fill: parent
            z: -1
            visible: room.visible
            readonly property var lines: TG.visibleLines(room.x - plan.contentX, room.y - plan.contentY, page.scale,
                                                         TG.cells(Global.teaSetting.roomWidth),
                                                         TG.cells(Global.teaSetting.roomLength), width, height)
            onLinesChanged: requestPaint()
            onPaint: {
                var c = context2d()
                var l = lines
                if (l.x1 <= l.x0 || l.y1 <= l.y0)
                    return
                c.fillStyle = Style.white
                c.fillRect(l.x0, l.y0, l.x1 - l.x0, l.y1 - l.y0)
                c.strokeStyle = Style.gridLine
                c.lineWidth = 1
                c.setLineDash([1, 1])
                c.beginPath()
                for (var i = 0; i < l.xs.length; ++i) {
                    var x = Math.min(Math.round(l.xs[i]), Math.round(l.x1) - 1) + 0.5
                    c.moveTo(x, l.y0)
                    c.lineTo(x, l.y1)
                }
                for (var j = 0; j < l.ys.length; ++j) {
                    var y = Math.min(Math.round(l.ys[j]), Math.round(l.y1) - 1) + 0.5
                    c.moveTo(l.x0, y)
                    c.lineTo(l.x1, y)
                }
                c.stroke()
            }
        }
        Item {
            id: room
            objectName: "coverageRoom"
            // A room of no size still holds its units (drawn from the
            // corner), so they can be chosen and placed before it is measured.
            // Centred while it fills the area, inside the plan's margin otherwise.
            x: page.fitted ? Math.max(page.planMargin, (plan.width - width) / 2) : page.roomOffset(plan.width, width)
            y: page.fitted ? Math.max(page.planMargin, (plan.height - height) / 2) : page.roomOffset(plan.height, height)
            width: TG.cells(Global.teaSetting.roomWidth) * page.scale
            height: TG.cells(Global.teaSetting.roomLength) * page.scale
            Text {
                objectName: "coverageRoomSize"
                visible: !page.noRoom
                // Right-aligned over the room, never left of it.
                x: Math.max(0, parent.width - implicitWidth)
                anchors { bottom: parent.top; bottomMargin: 4 }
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
                    // A drag moves the item by hand; after it the item
                    // follows the model's position again.
                    function release() {
                        var cx = x + width / 2, cy = y + height / 2
                        x = Qt.binding(function () { return u.x * page.scale - width / 2 })
                        y = Qt.binding(function () { return u.y * page.scale - height / 2 })
                        page.drop(index, cx, cy)
                    }
                    scale: page.scale / 120
                    rotation: u.orient === 1 ? 90 : 0
                    // Rings from the outside in: omni (0), 60 (3), 45 (2), 30 (1).
                    Repeater {
                        model: TG.rings
                        Rectangle {
                            objectName: "ring" + modelData.mode
                            readonly property bool lit: unitItem.index === page.selected
                                                        && (u.mode === 0 || (u.mode > 0 && modelData.mode !== 0 && modelData.mode <= u.mode))
                            anchors.centerIn: parent
                            width: modelData.radius * 2; height: width; radius: width / 2
                            color: lit ? "#800DB3F2" : (unitItem.hoveredRing === modelData.mode ? "#A0D3DAE0" : "#60D3DAE0")
                        }
                    }
                    // The ring under the pointer by its distance from the
                    // centre: the corners of a ring's square box belong to
                    // the ring around it, and outside the outer ring a press
                    // goes on to whatever lies below.
                    property int hoveredRing: -1
                    function ringUnder(mx, my) { return TG.ringAt(mx - width / 2, my - height / 2) }
                    MouseArea {
                        id: ringArea
                        objectName: "ringArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        drag.target: unitItem
                        // A press on an unselected unit only selects it,
                        // whether a click or a drag follows.
                        property bool choosing: false
                        property int pressedRing: -1
                        onPositionChanged: unitItem.hoveredRing = containsMouse ? unitItem.ringUnder(mouse.x, mouse.y) : -1
                        onExited: unitItem.hoveredRing = -1
                        onPressed: {
                            pressedRing = unitItem.ringUnder(mouse.x, mouse.y)
                            if (pressedRing < 0) {
                                mouse.accepted = false
                                return
                            }
                            choosing = unitItem.index !== page.selected
                            if (choosing)
                                page.select(unitItem.index)
                        }
                        onClicked: if (!choosing) page.ringClicked(unitItem.index, pressedRing)
                        onReleased: if (drag.active) unitItem.release()
                    }
                    property int index: model.index
                }
            }
        }
        // The view is sized by its anchors only after completion.
        onWidthChanged: if (!opened) Qt.callLater(openView)
        onHeightChanged: if (!opened) Qt.callLater(openView)
        property bool opened: false
        Component.onCompleted: Qt.callLater(openView)
        function openView() {
            if (opened || width <= 0 || height <= 0)
                return
            opened = true
            centreRoom()
        }
    }

    // A room of no size draws no grid; beside its units, say where it is set.
    Text {
        objectName: "coverageNoRoom"
        x: plan.x + room.x - plan.contentX + 24
        y: plan.y + room.y - plan.contentY - height / 2
        width: Math.max(120, plan.x + plan.width - x - 8)
        visible: page.noRoom
        wrapMode: Text.Wrap
        text: qsTr("Enter the room's width and length under Workspace to draw its plan.")
        font.pixelSize: 14
        color: Style.offlineIcon
    }

    // The room filling the free area; the wheel zooms from there.
    BorderButton {
        objectName: "coverageFit"
        anchors { right: plan.right; top: plan.top; margins: 8 }
        width: 64; height: 28
        visible: !page.noRoom
        text: qsTr("Fit")
        onClicked: page.fitted = true
    }

    // Properties and workspace: one open at a time, so the column fits
    // beside the plan; choosing a unit opens its properties.
    Column {
        id: side
        width: 300
        anchors { right: parent.right; top: parent.top }
        spacing: 10
        PlainText {
            objectName: "coverageUnitLeft"
            visible: page.unitLeft !== ""
            width: parent.width
            text: qsTr("The selected unit %1 left the system.").arg(page.unitLeft)
            color: Style.warning
            font.pixelSize: 13
        }
        FluExpander {
            id: propertiesBox
            objectName: "coverageProperties"
            width: parent.width
            headerText: qsTr("Properties")
            // As tall as its fields: the full set ends at the speaker height.
            contentHeight: Math.ceil(propertiesColumn.implicitHeight) + 24
            visible: page.selected >= 0
            onExpandChanged: if (expand) workspaceBox.expand = false
            Rectangle {
                anchors.fill: parent
                color: Style.white
                Column {
                    id: propertiesColumn
                    x: 12; y: 12; spacing: 8
                    Row { spacing: 8
                        Text { width: 60; text: qsTr("Name"); anchors.verticalCenter: parent.verticalCenter }
                        TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; id: nameField; objectName: "coverageName"; width: 200; height: 28
                                    onAccepted: page.rename(text); onEditingFinished: page.rename(text) } }
                    PlainText { text: qsTr("SN") + "  " + (page.selected >= 0 ? page.units[page.selected].sn : "") }
                    Text { visible: page.fullProperties; text: qsTr("Location"); font.bold: true }
                    Row { spacing: 8
                        Text { width: 40; text: qsTr("X (m)"); anchors.verticalCenter: parent.verticalCenter }
                        TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; id: xField; objectName: "coverageX"; width: 80; height: 28; onAccepted: page.setCoordinate("x", text) }
                        Text { width: 40; text: qsTr("Y (m)"); anchors.verticalCenter: parent.verticalCenter }
                        TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; id: yField; objectName: "coverageY"; width: 80; height: 28; onAccepted: page.setCoordinate("y", text) } }
                    Row { spacing: 8; visible: page.fullProperties
                        Text { width: 40; text: qsTr("H(m)"); anchors.verticalCenter: parent.verticalCenter }
                        TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; id: zField; objectName: "coverageZ"; width: 80; height: 28; onAccepted: page.setHeight("z", text) } }
                    // A row of its own: beside the height it ran past the panel.
                    Row { spacing: 8; visible: page.fullProperties
                        Text { width: 60; text: qsTr("Rotation"); anchors.verticalCenter: parent.verticalCenter }
                        TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; objectName: "coverageRotation"; width: 80; height: 28; text: "0°" } }
                    Text { text: qsTr("Orientation Mode") }
                    Row { spacing: 6
                        Repeater {
                            model: [QT_TRANSLATE_NOOP("TeaCoveragePage", "Crosswise"), QT_TRANSLATE_NOOP("TeaCoveragePage", "Lengthwise"),
                                    QT_TRANSLATE_NOOP("TeaCoveragePage", "Upward")]
                            BorderButton { objectName: "orientation" + index; width: 88; height: 30; text: qsTranslate("TeaCoveragePage", modelData)
                                           border.color: page.selected >= 0 && page.units[page.selected].orient === index ? Style.accent : Style.border
                                           onClicked: page.setOrientation(index) }
                        } }
                    // The same three modes as icons, on the SDK page's full set.
                    Row { spacing: 6; visible: page.fullProperties && !page.hybrid
                        Repeater {
                            model: [Style.glyphCrosswise, Style.glyphLengthwise, Style.glyphUpward]
                            Rectangle { width: 40; height: 40; radius: Style.radius; border.width: 1
                                        border.color: page.selected >= 0 && page.units[page.selected].orient === index ? Style.accent : Style.border
                                        Text { anchors.centerIn: parent; text: modelData; font.family: Style.iconFont; font.pixelSize: 20 }
                                        MouseArea { anchors.fill: parent; onClicked: page.setOrientation(index) } }
                        } }
                    Row { spacing: 8; visible: page.fullProperties
                        Text { width: 140; text: qsTr("Speaker Height(m)"); anchors.verticalCenter: parent.verticalCenter }
                        TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; id: shField; objectName: "coverageSpeakerHeight"; width: 80; height: 28
                                    onAccepted: page.setHeight("speaker_height", text) } }
                }
            }
        }
        FluExpander {
            id: workspaceBox
            objectName: "coverageWorkspace"
            width: parent.width
            headerText: qsTr("Workspace")
            contentHeight: 130
            onExpandChanged: if (expand) propertiesBox.expand = false
            Rectangle {
                anchors.fill: parent
                color: Style.white
                Column {
                    x: 12; y: 12; spacing: 8
                    Repeater {
                        model: [{ side: "width", label: "W(m)" }, { side: "length", label: "L (m)" }, { side: "height", label: "H (m)" }]
                        Row { spacing: 8
                            Text { width: 50; text: modelData.label; anchors.verticalCenter: parent.verticalCenter }
                            TextField { topPadding: 0; bottomPadding: 0; verticalAlignment: TextInput.AlignVCenter; objectName: "room_" + modelData.side; width: 90; height: 28
                                        text: page.roomValue(modelData.side).toFixed(2)
                                        onAccepted: page.setRoom(modelData.side, text) }
                            BorderButton { width: 30; height: 28; text: "-"; onClicked: page.stepRoom(modelData.side, -1) }
                            BorderButton { width: 30; height: 28; text: "+"; onClicked: page.stepRoom(modelData.side, 1) } }
                    }
                }
            }
        }
    }

    // Muting is not wired to the device from this page: the button does nothing.
    BorderButton {
        objectName: "coverageMute"
        width: 100; height: 40
        anchors { right: parent.right; bottom: parent.bottom }
        text: qsTr("Mute")
    }
}
