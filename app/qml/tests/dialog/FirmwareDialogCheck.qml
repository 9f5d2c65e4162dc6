import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0

// Loaded into the real program by firmware_dialog_check.sh (through
// --screenshot-tour): picks the local upgrade file the way a user does, with
// the mouse, on the screen the program scaled for itself. Mouse and keyboard
// input is asked of the script in log lines "dialog check: do <n> <action>",
// which it performs with xdotool on the X server; this side then waits for
// the state the action must lead to. Ends with status 0 when all holds, 3
// otherwise (the reason logged).
//
// The user's home (<outDir>/home) holds firmware/QG47_fw.bin and
// firmware/QG47_typed.bin.
Item {
    id: check
    property var window
    property string outDir
    readonly property var shell: window && window.shell ? window.shell : null
    // The script's work folder; the user's home lies in it.
    readonly property string home: outDir + "/home"
    readonly property string firmwareFolder: home + "/firmware"
    property int requests: 0
    property var steps: []
    property int stepIndex: 0
    property int waited: 0

    function log(msg) { console.info("dialog check: " + msg) }
    function fail(msg) {
        log("FAILED: " + msg)
        Qt.exit(3)
    }
    function ask(action) {
        requests++
        log("do " + requests + " " + action)
    }
    function findItem(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var kids = item.children
        for (var i = 0; i < kids.length; ++i) {
            var f = findItem(kids[i], name)
            if (f)
                return f
        }
        return null
    }
    // Where an item is on the X screen, in the screen's own pixels.
    function screenRect(item) {
        var dpr = window.screen.devicePixelRatio
        var p = item.mapToGlobal(0, 0)
        return { x: p.x * dpr, y: p.y * dpr, width: item.width * dpr, height: item.height * dpr }
    }
    function click(item) {
        var r = screenRect(item)
        ask("click " + Math.round(r.x + r.width / 2) + " " + Math.round(r.y + r.height / 2))
    }
    function doubleClick(item) {
        var r = screenRect(item)
        ask("doubleclick " + Math.round(r.x + r.width / 2) + " " + Math.round(r.y + r.height / 2))
    }
    function inside(r, s) {
        return r.width > 0 && r.height > 0 && r.x >= s.x - 0.5 && r.y >= s.y - 0.5
            && r.x + r.width <= s.x + s.width + 0.5 && r.y + r.height <= s.y + s.height + 0.5
    }
    function card() {
        return findItem(shell.pageItem(), "updateCard0")
    }
    function panel() {
        var p = findItem(window.contentItem, "fileDialogPanel")
        return p && p.visible && p.dialog.opened ? p : null
    }
    function row(name) {
        var p = panel()
        return p ? findItem(p, "fileRow_" + name) : null
    }

    // Each step: `until` (a condition polled every 100 ms) then `then`.
    function step(what, until, then, seconds) {
        steps.push({ what: what, until: until, then: then, limit: (seconds || 20) * 10 })
    }
    // The card whose upgrade is watched; its passing states are caught as
    // they change, not polled.
    property var watchedCard: null
    property bool upgradeSeen: false
    Connections {
        target: check.watchedCard
        function onUnitStateChanged() {
            var st = check.watchedCard.unitState
            if (st === Device.Updating || st === Device.Downloading)
                check.upgradeSeen = true
        }
    }

    // A few turns for the page to draw before a picture (the picture only;
    // no check depends on it).
    function settle() {
        var turns = 0
        step("drawn", function () { return ++turns > 5 }, null)
    }
    Timer {
        id: poll
        interval: 100
        repeat: true
        onTriggered: {
            var s = check.steps[check.stepIndex]
            if (!s.until()) {
                if (++check.waited > s.limit) {
                    stop()
                    check.fail("waited in vain for: " + s.what)
                }
                return
            }
            check.log("ok: " + s.what)
            check.waited = 0
            check.stepIndex++
            if (s.then)
                s.then()
            if (check.stepIndex >= check.steps.length) {
                stop()
                check.log("passed")
                Qt.exit(0)
            }
        }
    }

    Component.onCompleted: {
        var fw = firmwareFolder + "/QG47_fw.bin", typed = firmwareFolder + "/QG47_typed.bin"
        step("a device is listed", function () { return shell && shell.deviceCount() > 0 }, function () {
            ask("windows-base")
            shell.selectDevice(0)
            shell.selectMenu(0, 4)
        })
        step("the update card is shown", function () { var c = card(); return c && c.unit && c.width > 0 }, function () {
            click(card().versions)
        })
        step("the version list is open", function () { return card().versions.popup.visible }, function () {
            // The first entry is the local file.
            var list = card().versions.popup.contentItem
            click(list.itemAtIndex(0))
        })
        step("the file dialog is open in the home folder", function () {
            var p = panel()
            return p && p.dialog.model.folder === home && row("firmware") !== null
        }, function () {
            var p = panel()
            var scr = { x: 0, y: 0, width: window.screen.width * window.screen.devicePixelRatio,
                        height: window.screen.height * window.screen.devicePixelRatio }
            var whole = screenRect(p.parent)
            var parts = [p.dialog.nameField, p.dialog.acceptButton, findItem(p, "cancelButton"), p.dialog.list]
            if (!inside(whole, scr))
                return fail("the dialog is not on the screen: " + JSON.stringify(whole) + " in " + JSON.stringify(scr))
            for (var i = 0; i < parts.length; ++i)
                if (!inside(screenRect(parts[i]), whole))
                    return fail("a part of the dialog lies outside it: " + parts[i].objectName)
            doubleClick(row("firmware"))
        })
        step("the firmware folder is shown", function () {
            var p = panel()
            return p && p.dialog.model.folder === firmwareFolder && row("QG47_fw.bin") !== null
        }, function () {
        })
        settle()
        step("the picture of the dialog is asked for", function () { return true }, function () {
            ask("shot dialog-firmware")
            click(row("QG47_fw.bin"))
        })
        step("the row clicked is the row chosen", function () {
            var p = panel()
            return p && p.dialog.list.currentItem === row("QG47_fw.bin") && p.dialog.nameField.text === "QG47_fw.bin"
        }, function () {
            click(panel().dialog.acceptButton)
        })
        step("the card shows the file picked", function () {
            return panel() === null && card().localPath === fw && findItem(card(), "description").note === fw
        }, function () {
            click(card().versions)
        })
        // A typed path: nothing the dialog opened stays, and the next click
        // reaches the page.
        step("the version list is open again", function () { return card().versions.popup.visible }, function () {
            click(card().versions.popup.contentItem.itemAtIndex(0))
        })
        step("the dialog opens in the folder last used", function () {
            var p = panel()
            return p && p.dialog.model.folder === firmwareFolder && row("QG47_typed.bin") !== null
        }, function () {
            ask("type " + typed)
            ask("key Return")
        })
        step("the card shows the file typed", function () {
            return panel() === null && card().localPath === typed
        }, function () {
            ask("windows")
            watchedCard = card()
            click(findItem(card(), "updateButton"))
        })
        step("the first press of Update starts the upgrade", function () { return upgradeSeen }, null, 10)
        step("the upgrade ends well", function () {
            var c = card()
            return c && c.unitState === Device.Online && c.page.failureReason === ""
                && findItem(c, "result").text === qsTr("Upgrade successful")
        }, null, 120)
        settle()
        step("the picture of the card is asked for", function () { return true }, function () { ask("shot upgraded") })
        settle()
        poll.start()
    }
}
