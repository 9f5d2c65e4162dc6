import QtQuick 2.15
import Vyrnos 1.0
import "ptz.js" as Ptz
import "../shared/destination.js" as Dst

// Puts a PTZ camera back to AI running on the main sensor when the program
// quits while a page that paused it is shown. The write waits for the
// device (with the library's time-out): sent asynchronously, it would sit
// in the queue the device's shut-down drops, and the camera would stay
// with its AI paused.
QtObject {
    id: root
    property var device: null
    property bool active: false

    function restoreNow() {
        if (!active || !device)
            return false
        return device.setConfigJsonAndWait(JSON.stringify(Ptz.restore()), Dst.mainUnit) === 0
    }

    property Connections quitWatch: Connections {
        target: Qt.application
        function onAboutToQuit() { root.restoreNow() }
    }
}
