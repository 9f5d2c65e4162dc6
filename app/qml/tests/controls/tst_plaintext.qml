import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/controls"

// Outside texts on the screen: PlainText shows markup as its characters,
// cuts a long text at its width and shows it whole on hover; release notes
// keep their formatting without loading what they name; the engine fetches
// only local resources.
Item {
    id: root
    width: 800
    height: 600

    Component { id: plainComponent; PlainText { font.pixelSize: 15 } }
    Component { id: noteComponent; NoteText { width: 360; font.pixelSize: 12 } }
    Component { id: imageComponent; Image { } }
    TextMetrics { id: metrics }

    TestCase {
        name: "plaintext"
        when: windowShown

        property string rec: ""
        function init() { rec = TestHarness.startRecorder() }

        function hostile() {
            return [
                { tag: "font", text: '<font color="red" size="6"><b>9.9.9 (latest)</b></font>' },
                { tag: "image on the recorder", text: '<img src="' + rec + '/x.png">SN1' },
                { tag: "image far away", text: '<img src="http://192.0.2.2/x.png">SN1' },
                { tag: "style sheet", text: '<link rel="stylesheet" href="' + rec + '/s.css">name' },
                { tag: "table background", text: '<table background="' + rec + '/t.png"><tr><td>x</td></tr></table>' },
                { tag: "entities", text: "&lt;b&gt;&amp;&#x41;" },
                { tag: "markdown", text: "**bold** ![t](" + rec + "/m.png)" },
            ]
        }

        function test_markup_shows_as_its_characters_data() { return hostile() }
        function test_markup_shows_as_its_characters(d) {
            var t = createTemporaryObject(plainComponent, root, { text: d.text })
            waitForRendering(t)
            compare(t.textFormat, Text.PlainText)
            compare(t.text, d.text)
            // Every character is drawn: as wide as the text measured plain.
            metrics.font = t.font
            metrics.text = d.text
            verify(Math.abs(t.implicitWidth - metrics.advanceWidth) <= 2, t.implicitWidth + " vs " + metrics.advanceWidth)
            compare(t.lineCount, 1)
            wait(200)
            compare(TestHarness.recordedConnections(), 0, TestHarness.recordedRequests().join(" | "))
        }

        // A long unit name (Japanese, no spaces) stays inside its width, cut
        // with an ellipsis, and shows whole while hovered.
        function test_long_text_is_cut_and_whole_on_hover() {
            var name = "会議室用天井マイクロホンアレイ拡張ユニット第二世代長い名前".repeat(3)
            var t = createTemporaryObject(plainComponent, root, { text: name, width: 200 })
            waitForRendering(t)
            verify(t.truncated)
            verify(t.paintedWidth <= 200, "painted " + t.paintedWidth)
            compare(t.lineCount, 1)
            mouseMove(t, 20, t.height / 2)
            tryVerify(function () { return t.wholeTextTip !== null })
            var tip = t.wholeTextTip
            compare(tip.text, name)
            tryCompare(tip, "visible", true)
            compare(tip.contentItem.textFormat, Text.PlainText)
            mouseMove(root, 700, 500)
            tryCompare(tip, "visible", false)
        }

        function test_short_text_has_no_tip() {
            var t = createTemporaryObject(plainComponent, root, { text: "SN1", width: 200 })
            waitForRendering(t)
            verify(!t.truncated)
            mouseMove(t, 5, t.height / 2)
            wait(100)
            compare(t.wholeTextTip, null)
        }

        // Line breaks and separators in a one-line text stay on that line.
        function test_line_breaks_stay_on_one_line() {
            var t = createTemporaryObject(plainComponent, root, { text: "A\nB\u2028C", width: 300 })
            var one = createTemporaryObject(plainComponent, root, { text: "A", width: 300 })
            waitForRendering(t)
            compare(t.lineCount, 1)
            compare(t.height, one.height)
        }

        // Release notes keep their formatting; nothing they name is loaded.
        function test_note_keeps_formatting_and_loads_nothing_data() {
            return [
                { tag: "markdown image", note: "**Fixed** things\n\n![t](" + rec + "/n.png)", has: "Fixed" },
                { tag: "html image", note: 'New <img src="' + rec + '/h.png"> here', has: "New" },
                { tag: "style sheet", note: 'A <link rel="stylesheet" href="' + rec + '/s.css"> B', has: "A" },
                { tag: "background", note: '<table background="' + rec + '/b.png"><tr><td>cell</td></tr></table>', has: "cell" },
                { tag: "escaped html", note: "x &lt;img src=\"" + rec + "/e.png\"&gt; y", has: "y" },
                { tag: "local file", note: "![t](file:///dev/zero) after", has: "after" },
            ]
        }
        function test_note_keeps_formatting_and_loads_nothing(d) {
            var n = createTemporaryObject(noteComponent, root, { note: d.note })
            waitForRendering(n)
            compare(n.textFormat, Text.MarkdownText)
            verify(n.text.indexOf(d.has) >= 0, n.text)
            wait(300)
            compare(TestHarness.recordedConnections(), 0, TestHarness.recordedRequests().join(" | "))
        }

        function test_note_formatting_survives() {
            var md = ReleaseNotes.markdown("# Title\n\n- **bold** item\n- *slanted*\n\n[link](https://example.org)")
            verify(md.indexOf("# Title") >= 0, md)
            verify(md.indexOf("**bold**") >= 0, md)
            verify(md.indexOf("*slanted*") >= 0, md)
            verify(md.indexOf("https://example.org") >= 0, md)
        }

        // The engine's own fetches: only the program's resources and local
        // files; any network address is refused at once, this computer's too.
        function test_engine_fetches_only_local_resources() {
            var far = createTemporaryObject(imageComponent, root, { source: "http://192.0.2.2/x.png" })
            tryCompare(far, "status", Image.Error, 2000)
            var farSecure = createTemporaryObject(imageComponent, root, { source: "https://192.0.2.2/x.png" })
            tryCompare(farSecure, "status", Image.Error, 2000)
            var ftp = createTemporaryObject(imageComponent, root, { source: "ftp://127.0.0.1/x.png" })
            tryCompare(ftp, "status", Image.Error, 2000)
            var local = createTemporaryObject(imageComponent, root, { source: "qrc:/image/logo.png" })
            tryCompare(local, "status", Image.Ready, 2000)
            var near = createTemporaryObject(imageComponent, root, { source: rec + "/refused.png" })
            tryCompare(near, "status", Image.Error, 2000)
            wait(200)
            compare(TestHarness.recordedConnections(), 0, TestHarness.recordedRequests().join(" | "))
        }
    }
}
