import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/controls/symbols.js" as Symbols

// Our drawn device symbols: the kind chosen by the table's device type and
// model.
Item {
    width: 400
    height: 200

    TestCase {
        name: "symbols"
        when: windowShown

        function test_kind_by_type_and_model_data() {
            return [
                { tag: "camera", type: "Camera", model: "ZQ67", kind: "camera" },
                { tag: "PTZ camera", type: "Camera", model: "ZQ367D", kind: "ptz" },
                { tag: "room hub listed as camera", type: "Camera", model: "TUVIK", kind: "hub" },
                { tag: "processor", type: "Hub", model: "JTK477", kind: "hub" },
                { tag: "ceiling microphone", type: "Microphone", model: "JQ84S", kind: "microphone" },
                { tag: "speakerphone", type: "Speakerphone", model: "JQ73B", kind: "speakerphone" },
                { tag: "speaker", type: "Speaker", model: "JRQ677", kind: "speaker" },
                { tag: "capture unit", type: "Capture", model: "TVK47", kind: "capture" },
                { tag: "unknown", type: "", model: "", kind: "device" }
            ]
        }
        function test_kind_by_type_and_model(d) {
            compare(Symbols.kindOf(d.type, d.model), d.kind)
        }
    }
}
