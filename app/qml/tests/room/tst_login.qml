import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/room"

// The login dialog: skips remembered per version, one code request per
// countdown, the button only for a valid address, six digits and consent.
Item {
    id: root
    width: 1152
    height: 720

    Component { id: loginComponent; DialogLogin {} }
    SignalSpy { id: successSpy; signalName: "loginSuccess" }
    TextMetrics { id: metrics }

    TestCase {
        name: "login"
        when: windowShown

        function test_skip_data() {
            return [ { tag: "version", cfg: { soft_version: "2.1.0" }, want: "2.1.0" },
                     { tag: "no version", cfg: {}, want: "unknown" } ]
        }
        function test_skip(d) {
            TestHarness.resetConfig(d.cfg)
            var dlg = createTemporaryObject(loginComponent, root)
            successSpy.target = dlg
            successSpy.clear()
            dlg.skip()
            compare(successSpy.count, 1)
            compare(String(VyrnosApp.configmanager.getConfig("login_skip_without_registration")), "1")
            compare(String(VyrnosApp.configmanager.getConfig("login_skip_version")), d.want)
        }

        function test_send_code_once_per_countdown() {
            // A closed local port: the request fails later, after the checks.
            TestHarness.resetConfig({ http_client_url: "https://127.0.0.1:9" })
            var dlg = createTemporaryObject(loginComponent, root)
            dlg.emailField.text = "bad@"
            verify(!dlg.sendCode())
            verify(dlg.emailError)
            dlg.emailField.text = "a.b@ex.io"
            verify(dlg.sendCode())
            verify(dlg.counting)
            verify(!dlg.sendCode())
        }

        function test_button_rules() {
            TestHarness.resetConfig({})
            var dlg = createTemporaryObject(loginComponent, root)
            var b = findChild(dlg, "loginButton")
            dlg.emailField.text = "a.b@ex.io"
            dlg.codeField.text = "123456"
            verify(!b.enabled)
            dlg.privacyBox.checked = true
            verify(b.enabled)
            dlg.codeField.text = "12345"
            verify(!b.enabled)
        }
            // ------------------------------------------------ against the fake cloud

        readonly property string codePath: "/userManagement/user/sendLoginCode"
        readonly property string loginPath: "/userManagement/user/login"

        function cloudDialog(values) {
            var cloud = TestHarness.startCloud(values || {})
            var dlg = createTemporaryObject(loginComponent, root)
            successSpy.target = dlg
            successSpy.clear()
            return { cloud: cloud, dlg: dlg }
        }
        function cfg(key) {
            var v = VyrnosApp.configmanager.getConfig(key)
            return v === undefined || v === null ? "" : String(v)
        }

        function test_code_request_reaches_the_service_data() {
            return [ { tag: "Tarvolo", brand: "Tarvolo", source: 63 },
                     { tag: "Sablent", brand: "Sablent", source: 64 },
                     { tag: "other brand", brand: "Acme", source: 6 } ]
        }
        function test_code_request_reaches_the_service(d) {
            var t = cloudDialog({ software_brand: d.brand })
            t.dlg.emailField.text = "ana@example.org"
            verify(t.dlg.sendCode())
            tryVerify(function () { return t.cloud.count(codePath) === 1 })
            compare(JSON.parse(t.cloud.bodies(codePath)[0]),
                    { source: d.source, type: 0, recipient: "ana@example.org", language: "en" })
            // Asked twice within the countdown: one request.
            verify(!t.dlg.sendCode())
            wait(100)
            compare(t.cloud.count(codePath), 1)
            verify(t.dlg.counting)
        }

        function test_resend_countdown() {
            var t = cloudDialog()
            var link = findChild(t.dlg, "sendLink")
            compare(link.text, "Send code")
            t.dlg.emailField.text = "ana@example.org"
            t.dlg.sendCode()
            compare(link.text, "Resend 60s")
            tryCompare(link, "text", "Resend 59s", 2000)
            tryCompare(link, "text", "Resend 58s", 2000)
            verify(t.dlg.counting)
        }

        function test_failed_code_request_frees_the_link() {
            var t = cloudDialog()
            t.cloud.answerOnce(codePath, "{}", 500)
            t.dlg.emailField.text = "ana@example.org"
            verify(t.dlg.sendCode())
            tryCompare(t.dlg, "counting", false)
            compare(t.dlg.countdown, 60)
            compare(findChild(t.dlg, "sendLink").text, "Send code")
            verify(t.dlg.sendCode())
            tryVerify(function () { return t.cloud.count(codePath) === 2 })
        }

        function test_tab_in_the_address_field() {
            var t = cloudDialog()
            t.dlg.emailField.forceActiveFocus()
            t.dlg.emailField.text = "not-an-address"
            keyClick(Qt.Key_Tab)
            verify(t.dlg.codeField.activeFocus)
            verify(!t.dlg.counting)
            t.dlg.emailField.forceActiveFocus()
            t.dlg.emailField.text = "ana@example.org"
            keyClick(Qt.Key_Tab)
            verify(t.dlg.codeField.activeFocus)
            verify(t.dlg.counting)
            tryVerify(function () { return t.cloud.count(codePath) === 1 })
        }

        function test_login_answers_data() {
            return [
                { tag: "token", body: '{"code":"0","data":"tok-abc","msg":"success"}', ok: true, stored: "tok-abc",
                  text: "Login successful!" },
                { tag: "number 0 with an object", body: '{"code":0,"data":{"token":"t1"}}', ok: true,
                  stored: '{"token":"t1"}', text: "Login successful!" },
                { tag: "success without data", body: '{"success":true}', ok: true, stored: undefined,
                  text: "Login successful!" },
                { tag: "refused with msg", body: '{"code":"5","msg":"wrong code"}', text: "Login failed. wrong code" },
                { tag: "refused with message", body: '{"code":"5","message":"expired"}', text: "Login failed. expired" },
                { tag: "refused bare", body: '{"code":"5"}', text: "Login failed. Please try again later." },
                { tag: "not json", body: "<html>", text: "Login failed. Invalid response from server." },
                { tag: "server error", body: "{}", status: 500,
                  text: "Login failed. Please check your network and try again." }
            ]
        }
        function test_login_answers(d) {
            var t = cloudDialog({ login_skip_without_registration: "1", login_skip_version: "2.0" })
            t.cloud.answerOnce(loginPath, d.body, d.status || 200)
            t.dlg.emailField.text = "ana@example.org"
            t.dlg.codeField.text = "123456"
            t.dlg.privacyBox.checked = true
            mouseClick(findChild(t.dlg, "loginButton"))
            tryCompare(t.dlg, "status", d.text)
            compare(t.dlg.statusOk, d.ok === true)
            compare(JSON.parse(t.cloud.bodies(loginPath)[0]), { code: "123456", recipient: "ana@example.org" })
            compare(successSpy.count, d.ok ? 1 : 0)
            if (d.ok) {
                compare(cfg("login_skip_without_registration"), "0")
                compare(cfg("login_skip_version"), "")
                if (d.stored !== undefined)
                    compare(cfg("login_data"), d.stored)
                else
                    compare(TestHarness.written.filter(function (w) { return w.indexOf("login_data=") === 0 }).length, 0)
            } else {
                compare(cfg("login_skip_without_registration"), "1")
                compare(TestHarness.written.length, 0)
            }
        }

        function test_address_error_line() {
            var t = cloudDialog()
            var line = findChild(t.dlg, "emailErrorLine")
            t.dlg.emailField.forceActiveFocus()
            t.dlg.emailField.text = "ana@"
            compare(line.text, "")
            t.dlg.codeField.forceActiveFocus()     // left with a bad address
            compare(line.text, "Please enter a valid email address.")
            t.dlg.emailField.forceActiveFocus()    // back in the field
            compare(line.text, "")
        }

        function loginWith(t, body) {
            t.cloud.answerOnce(loginPath, body, 200)
            t.dlg.emailField.text = "ana@example.org"
            t.dlg.codeField.text = "123456"
            t.dlg.privacyBox.checked = true
            mouseClick(findChild(t.dlg, "loginButton"))
        }

        // The service's reason is its own text: shown as it came, never as
        // markup, and nothing it names is fetched.
        function test_service_reason_is_plain_text() {
            var rec = TestHarness.startRecorder()
            var t = cloudDialog()
            var msg = '<font color="red" size="6"><b>wrong code</b></font><img src="' + rec + '/x.png">'
            loginWith(t, JSON.stringify({ code: "5", msg: msg }))
            tryCompare(t.dlg, "status", "Login failed. " + msg)
            var line = findChild(t.dlg, "statusLine")
            compare(line.textFormat, Text.PlainText)
            compare(line.text, "Login failed. " + msg)
            // Drawn as its characters: as wide as the same text measured plain.
            metrics.font = line.font
            metrics.text = line.text
            verify(line.implicitWidth >= metrics.advanceWidth - 1, line.implicitWidth + " < " + metrics.advanceWidth)
            wait(300)
            compare(TestHarness.recordedConnections(), 0)
        }

        // The program's own words follow the language.
        function test_program_words_are_translated_data() {
            return [ { tag: "success", body: '{"code":"0"}', want: "ログインに成功しました！" },
                     { tag: "refused", body: '{"code":"5","msg":"x<b>y</b>"}', want: "ログインに失敗しました。x<b>y</b>" },
                     { tag: "bare", body: '{"code":"5"}', want: "ログインに失敗しました。しばらくしてからもう一度お試しください。" } ]
        }
        function test_program_words_are_translated(d) {
            var t = cloudDialog()
            TestHarness.setLanguage(59)   // Japanese
            try {
                loginWith(t, d.body)
                tryCompare(t.dlg, "status", d.want)
            } finally {
                TestHarness.setLanguage(0)
            }
        }

        function test_close_glyph_skips() {
            var t = cloudDialog({ soft_version: "3.1" })
            mouseClick(findChild(t.dlg, "closeGlyph"))
            compare(successSpy.count, 1)
            compare(cfg("login_skip_version"), "3.1")
        }
    }
}
