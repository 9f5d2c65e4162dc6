import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import Vyrnos.Camera 1.0
import "qrc:/qml/shell/pagetables.js" as Tables
import "qrc:/qml/tea"
import "qrc:/qml/tea/hybrid"

// Every page the page tables name loads for every model that names it, with
// the model's flags and a device of that model selected, and logs no QML
// error while it is made. The unit pages the settings window of an
// outside-SDK or hybrid system picks by model load as well.
Item {
    id: root
    width: 1280
    height: 800

    Loader { id: loader; anchors.fill: parent }
    Component { id: teaUnit; TeaDeviceSetting { anchors.fill: parent } }
    Component { id: hybridUnit; HybridDeviceSetting { anchors.fill: parent } }

    TestCase {
        name: "tablepages"
        when: windowShown

        // QML errors a page must not log while it is made.
        readonly property var errorPattern: /TypeError|ReferenceError|is not defined|is not a type|Cannot assign|Unable to assign|Cannot read property|failed to load|No such file/

        function rows(table) {
            var out = []
            for (var m in table.models)
                out.push({ tag: table.name + " " + m, table: table.name, model: m })
            return out
        }
        function table(name) {
            return name === "device" ? Tables.device : name === "image" ? Tables.image : Tables.audio
        }
        function selectDevice(model) {
            TestHarness.clearDevices()
            var dev = TestHarness.addDevice({ productName: model, serialNumber: "SN-" + model,
                                              config: { model: model, settingsEnable: 7 } })
            Global.leftShowIndex = 0
            return dev
        }
        function errors() {
            return TestHarness.capturedLog().filter(function (line) { return errorPattern.test(line) })
        }

        function init() {
            DSCamera.reset()
            TestHarness.facade.clearCalls()
        }
        function cleanup() {
            loader.source = ""
            TestHarness.flush()
            TestHarness.clearDevices()
            Global.leftShowIndex = -1
        }

        function test_every_table_has_models() {
            verify(rows(Tables.device).length > 50)
            verify(rows(Tables.image).length > 20)
            verify(rows(Tables.audio).length > 5)
        }

        function test_page_loads_data() {
            return rows(Tables.device).concat(rows(Tables.image), rows(Tables.audio))
        }
        function test_page_loads(d) {
            var r = Tables.resolve(table(d.table), d.model)
            verify(r !== null, d.model + " resolves")
            var props = { device: selectDevice(d.model) }
            for (var f in r.flags)
                props[f] = r.flags[f]
            TestHarness.startLogCapture()
            loader.setSource("qrc:/qml/" + r.file, props)
            tryCompare(loader, "status", Loader.Ready, 5000, r.file)
            verify(loader.item !== null, r.file)
            for (var k in r.flags)
                compare(loader.item[k], r.flags[k], r.file + " " + k)
            TestHarness.flush()
            compare(errors(), [], r.file)
        }

        function test_unit_page_loads_data() {
            var out = []
            var tea = ["JQ84S", "JQ84SC", "JQ64T", "JQ64S", "JRQ677", "JTK477S"]
            for (var i = 0; i < tea.length; ++i) {
                out.push({ tag: "tea " + tea[i], component: teaUnit, model: tea[i] })
                out.push({ tag: "hybrid " + tea[i], component: hybridUnit, model: tea[i] })
            }
            return out
        }
        function test_unit_page_loads(d) {
            var dev = selectDevice(d.model)
            TestHarness.startLogCapture()
            var unit = createTemporaryObject(d.component, root, { unitModel: d.model, device: dev })
            verify(unit !== null)
            verify(unit.source.toString() !== "", d.model + " names a page")
            tryCompare(unit, "status", Loader.Ready, 5000, unit.source.toString())
            verify(unit.item !== null)
            TestHarness.flush()
            compare(errors(), [], unit.source.toString())
        }
    }
}
