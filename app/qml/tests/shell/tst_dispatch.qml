import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/shell/pagetables.js" as Tables
import "qrc:/qml/shell"

// The dispatcher: one Loader, flags set per model and restored to the
// page's defaults, no page for unknown models; a page that does not load
// says so.
Item {
    width: 400
    height: 300

    property var table: ({
        name: "test",
        pages: [ { name: "FlagPage", folder: "device_settings", defaults: { alphaEnable: true, mask: 0 } },
                 { name: "OtherPage", folder: "device_settings" },
                 { name: "MissingPage", folder: "device_settings" } ],
        models: {
            "BASE": { page: 0 },
            "OFF": { page: 0, flags: { alphaEnable: false } },
            "OFFMASK": { extend: "OFF", flags: { mask: 6 } },
            "OTHER": { page: 1 },
            "LATER": { page: 2 }
        }
    })

    PageDispatcher {
        id: dispatcher
        anchors.fill: parent
        table: parent.table
        baseUrl: Qt.resolvedUrl("pages/")
    }
    SignalSpy { id: failedSpy; target: dispatcher; signalName: "pageFailed" }

    TestCase {
        name: "dispatch"
        when: windowShown

        function init() {
            dispatcher.deviceModel = ""
            dispatcher.device = null
            dispatcher.active = true
        }

        // The page is handed the dispatcher's device before it completes,
        // keeps it through a model change, and another device makes a new page.
        function test_device_handed_to_the_page() {
            var a = { name: "a" }
            var b = { name: "b" }
            dispatcher.device = a
            dispatcher.deviceModel = "OFF"
            var page = dispatcher.item
            compare(page.device, a)
            dispatcher.deviceModel = "BASE"
            compare(dispatcher.item, page)
            compare(page.device, a)
            dispatcher.device = b
            verify(dispatcher.item !== page)
            compare(dispatcher.item.device, b)
            compare(dispatcher.item.alphaEnable, true)
        }

        function test_no_page_at_first() {
            compare(dispatcher.pageName, "")
            compare(dispatcher.currentIndex, -1)
            compare(dispatcher.item, null)
        }

        function test_flags_before_completion() {
            dispatcher.deviceModel = "OFF"
            compare(dispatcher.pageName, "FlagPage")
            verify(dispatcher.item)
            // The page saw its flag already when it completed.
            compare(dispatcher.item.completedAlpha, 0)
        }

        function test_extension_and_restore() {
            dispatcher.deviceModel = "OFFMASK"
            var page = dispatcher.item
            compare(page.alphaEnable, false)
            compare(page.mask, 6)
            dispatcher.deviceModel = "BASE"
            // Same page object, every flag back to the page default.
            compare(dispatcher.item, page)
            compare(page.alphaEnable, true)
            compare(page.mask, 0)
        }

        function test_other_page_replaces() {
            dispatcher.deviceModel = "BASE"
            var first = dispatcher.item
            dispatcher.deviceModel = "OTHER"
            compare(dispatcher.pageName, "OtherPage")
            compare(dispatcher.currentIndex, 1)
            verify(dispatcher.item !== first)
        }

        function test_unknown_shows_nothing_data() {
            return [ { tag: "unknown", m: "NOPE" }, { tag: "case", m: "base" } ]
        }
        function test_unknown_shows_nothing(d) {
            dispatcher.deviceModel = "BASE"
            verify(dispatcher.item)
            dispatcher.deviceModel = d.m
            compare(dispatcher.pageName, "")
            compare(dispatcher.item, null)
        }

        // A page the table names but that does not load is reported, and
        // no page is shown.
        function test_missing_page_reported() {
            failedSpy.clear()
            dispatcher.deviceModel = "BASE"
            verify(dispatcher.item)
            ignoreWarning(new RegExp("MissingPage.qml"))
            dispatcher.deviceModel = "LATER"
            compare(failedSpy.count, 1)
            verify(String(failedSpy.signalArguments[0][0]).indexOf("MissingPage.qml") >= 0)
            compare(dispatcher.item, null)
        }

        function test_inactive_creates_nothing() {
            dispatcher.active = false
            dispatcher.deviceModel = "BASE"
            compare(dispatcher.item, null)
            compare(dispatcher.pageName, "FlagPage")
            dispatcher.active = true
            verify(dispatcher.item)
            compare(dispatcher.item.alphaEnable, true)
        }

        // The program's tables resolve with the same code.
        function test_real_table() {
            var r = Tables.resolve(Tables.device, "QG47")
            verify(r)
        }
    }
}
