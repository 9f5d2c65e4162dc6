import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosApp 1.0
import VyrnosTest 1.0
import "qrc:/qml/window"

// The login dialog: skips remembered per version, one code request per
// countdown, the button only for a valid address, six digits and consent.
Item {
    id: root
    width: 1152
    height: 720

    Component { id: loginComponent; DialogLogin {} }
    SignalSpy { id: successSpy; signalName: "loginSuccess" }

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
            compare(String(VyrnosApp_.configmanager.getConfig("login_skip_without_registration")), "1")
            compare(String(VyrnosApp_.configmanager.getConfig("login_skip_version")), d.want)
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
    }
}
