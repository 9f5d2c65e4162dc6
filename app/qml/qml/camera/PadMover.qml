import QtQuick 2.15
import Vyrnos 1.0
import Vyrnos.Camera 1.0
import "ptz.js" as Ptz

// Moves one pan, tilt or zoom property of DSCamera while a pad button is
// held: a step per tick, never past the range's end; on release one more
// unit in the same direction.
Timer {
    id: mover
    property string prop: ""
    property int sign: 0
    property int step: 0
    property var range: []

    function begin(move, r) {
        prop = move.prop
        sign = move.sign
        step = move.step
        range = r || []
        interval = move.interval
        restart()
    }
    function end() {
        if (!running)
            return
        stop()
        DSCamera[prop] = DSCamera[prop] + sign
    }

    repeat: true
    onTriggered: {
        var next = Ptz.padTick(DSCamera[prop], sign, step, range)
        if (next !== null)
            DSCamera[prop] = next
    }
}
