import QtQuick 2.15
import QtTest 1.15
import VyrnosTest 1.0

// Every QML file of the resources compiles with the program's types: a page
// with an unknown type, import or property fails here, not in front of a user.
TestCase {
    name: "load"

    function test_singletons() {
        var c = Qt.createQmlObject('import QtQuick 2.15; import Vyrnos 1.0; import "qrc:/qml/controls"; '
                                   + 'QtObject { property color a: Style.accent; property int m: Global.MINIMIZED }', this)
        compare(c.m, 2)
        verify(Qt.colorEqual(c.a, "#ff6e00"))
    }

    function test_every_file_compiles() {
        var files = TestHarness.resourceFiles(":/qml").filter(function (f) { return /\.qml$/.test(f) })
        verify(files.length > 20)
        for (var i = 0; i < files.length; ++i) {
            // Singletons are reached through their modules.
            if (/(^|\/)(Global|Style)\.qml$/.test(files[i]))
                continue
            var c = Qt.createComponent("qrc:/qml/" + files[i])
            verify(c.status === Component.Ready, files[i] + ": " + c.errorString())
        }
    }
}
