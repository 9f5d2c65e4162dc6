import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update"

// The change log: the current language's description of the first entry,
// and replies it cannot use leave the text alone.
Item {
    id: root
    width: 800
    height: 700

    Component { id: logComponent; ChangeLog { visible: false } }
    SignalSpy { id: closeSpy; signalName: "closeClicked" }

    TestCase {
        name: "changelog"
        when: windowShown

        function init() { TestHarness.startLogCapture() }
        // No script error or binding loop.
        function cleanup() { compare(TestHarness.qmlWarnings(), []) }

        function reply(entries) {
            return JSON.stringify({ code: "0", msg: "", data: entries })
        }
        function entry(en, zh) {
            return { version: "2.0", descriptions: [{ locale: "en-us", content: en }, { locale: "zh-cn", content: zh }] }
        }

        function test_reply_table_data() {
            return [
                { tag: "english", lang: 31, result: reply([entry("# New\n- fix", "# 新")]), ok: true, want: "fix" },
                { tag: "chinese", lang: 25, result: reply([entry("en", "中文说明")]), ok: true, want: "中文说明" },
                { tag: "members under attributes", lang: 31, ok: true, want: "from attributes",
                  result: reply([{ id: 3, attributes: entry("from attributes", "zh") }]) },
                { tag: "empty data", lang: 31, result: reply([]), ok: false, want: "" },
                { tag: "broken json", lang: 31, result: "{not json", ok: false, want: "" },
                { tag: "data not a list", lang: 31, result: JSON.stringify({ data: { x: 1 } }), ok: false, want: "" },
            ]
        }
        function test_reply_table(d) {
            Global.languageCode = d.lang
            var log = createTemporaryObject(logComponent, root)
            compare(log.showReply(d.result), d.ok)
            if (d.ok)
                verify(log.text.indexOf(d.want) >= 0, log.text)
            else
                verify(log.failure !== "")
            Global.languageCode = 0
        }

        // A description of a million characters (an answer may carry 16 MiB
        // of them) shows its beginning and says it goes on; the dialog is
        // shown at once, not after the whole of it is laid out.
        function test_long_description_is_cut() {
            var line = "- fixed item with **bold** words and more words\n"
            var text = "# 3.0\n\nfirst words of the note\n\n"
            while (text.length < 1000000)
                text += line
            var log = createTemporaryObject(logComponent, root)
            log.visible = true
            verify(log.showReply(reply([entry(text, text)])))
            waitForRendering(log)
            verify(log.text.indexOf("first words of the note") >= 0, log.text.slice(0, 200))
            verify(log.text.indexOf("only its first") >= 0, log.text.slice(-300))
            verify(log.text.length < 20000, log.text.length)
        }

        // A first heading that repeats the dialog's title is not shown twice.
        function test_title_not_repeated_data() {
            return [ { tag: "same title", text: "# Change Log\n\n## 2.0\n- fix", shown: "## 2.0\n- fix" },
                     { tag: "other case", text: "## change log\nbody", shown: "body" },
                     { tag: "another heading", text: "# New\n- fix", shown: "# New\n- fix" } ]
        }
        function test_title_not_repeated(d) {
            var log = createTemporaryObject(logComponent, root)
            compare(log.withoutTitle(d.text), d.shown)
        }

        // Without a catalogue address the page asks nothing and says why it
        // is empty; with one, it asks each time it is shown.
        function test_no_service_configured_data() {
            return [
                { tag: "no catalogue", values: { strapi_ota_url: "", http_ota_url: "" }, noService: true, asked: 0 },
                { tag: "catalogue", values: {}, noService: false, asked: 1 },
            ]
        }
        function test_no_service_configured(d) {
            var cloud = TestHarness.startCloud(d.values)
            cloud.clear()
            var log = createTemporaryObject(logComponent, root)
            log.visible = true
            TestHarness.flush()
            tryCompare(log, "noService", d.noService)
            compare(findChild(log, "noService").visible, d.noService)
            if (d.asked > 0)
                tryVerify(function () { return cloud.count("/cms/api/vyrnos-windows") === d.asked }, 3000)
            else {
                wait(200)
                compare(cloud.count("/cms/api/vyrnos-windows"), 0)
            }
        }

        function test_close_button() {
            var log = createTemporaryObject(logComponent, root)
            log.visible = true
            closeSpy.target = log
            closeSpy.clear()
            var b = findChild(log, "closeButton")
            verify(b)
            mouseClick(b)
            compare(closeSpy.count, 1)
        }
    }
}
