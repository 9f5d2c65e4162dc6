import QtQuick 2.15
import Vyrnos 1.0
import "camera.js" as Cam
import "../controls"

// Check-box rows of a camera page, one per entry of `rows`:
// { label, signal, setter[, invert] }. A reply ticks its box (a negative
// reply, the camera lacking the function, leaves it unticked and disabled);
// a user toggle calls the setter with 1 or 0 (reversed with `invert`).
// Rows that come and go with replies are listed by setter in `hidden`:
// changing `rows` rebuilds every box and loses the states already shown.
Flow {
    id: root
    property var device: null
    property var rows: []
    property var hidden: []
    spacing: 24

    property var connected: []
    onDeviceChanged: reconnect()
    onRowsChanged: reconnect()
    Component.onDestruction: disconnectAll()

    function disconnectAll() {
        for (var i = 0; i < connected.length; ++i) {
            var c = connected[i]
            if (c.device && c.device[c.signal])
                c.device[c.signal].disconnect(c.fn)
        }
        connected = []
    }
    function reconnect() {
        disconnectAll()
        var list = []
        for (var i = 0; i < rows.length; ++i) {
            var sig = rows[i].signal
            if (!device || !device[sig])
                continue
            var fn = handler(i)
            device[sig].connect(fn)
            list.push({ device: device, signal: sig, fn: fn })
        }
        connected = list
    }
    function handler(i) {
        return function (state) { root.show(i, state) }
    }
    function show(i, state) {
        var box = repeater.itemAt(i)
        if (!box)
            return
        var s = Cam.checkState(state, rows[i].invert === true)
        box.enabled = s.known
        box.checked = s.checked
    }
    function boxAt(i) {
        return repeater.itemAt(i)
    }

    Repeater {
        id: repeater
        model: root.rows
        delegate: BaseCheckBox {
            objectName: "check_" + modelData.setter
            text: qsTranslate("Camera", modelData.label)
            visible: modelData.visible !== false && root.hidden.indexOf(modelData.setter) < 0
            onToggled: {
                if (!root.device)
                    return
                var on = modelData.invert === true ? !checked : checked
                root.device[modelData.setter](on ? 1 : 0)
            }
        }
    }
}
