import QtQuick 2.15
import Vyrnos 1.0

// Four white dots; start() lights them one after another every 125 ms.
Item {
    id: root
    property int loadElementSize: 8
    property int position: 0
    implicitWidth: loadElementSize * 7
    implicitHeight: loadElementSize

    function start() {
        ticker.start()
    }
    function stop() {
        ticker.stop()
        position = 0
        for (var i = 0; i < dots.count; ++i)
            dots.itemAt(i).lit = false
    }

    Row {
        spacing: root.loadElementSize
        Repeater {
            id: dots
            model: 4
            Rectangle {
                property bool lit: false
                width: root.loadElementSize
                height: width
                radius: width / 2
                color: "white"
                opacity: lit ? 1 : 0
                scale: lit ? 1 : 0.3
                Behavior on opacity { NumberAnimation { duration: 125 } }
                Behavior on scale { NumberAnimation { duration: 125 } }
            }
        }
    }
    Timer {
        id: ticker
        interval: 125
        repeat: true
        onTriggered: {
            var dot = dots.itemAt(root.position)
            dot.lit = !dot.lit
            root.position = (root.position + 1) % 4
        }
    }
}
