import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/shell"

// The preferences dialog and the close prompt.
Item {
    id: root
    width: 720
    height: 540

    property var info: null

    Component { id: infoComponent; SoftwareInfo { anchors.fill: parent; visible: false } }
    Component { id: promptComponent; ClosePrompt { width: 444; height: 296 } }

    SignalSpy { id: confirmSpy; signalName: "confirmClicked" }

    TestCase {
        name: "preferences"
        when: windowShown

        function show(config) {
            TestHarness.resetConfig(config)
            TestHarness.facade.clearCalls()
            if (info)
                info.destroy()
            info = infoComponent.createObject(root)
            info.visible = true
            return info
        }

        function init() {
            Global.closeAction = Global.MINIMIZED
            Global.enableBeta = false
            Global.languageCode = 0
            if (TestHarness.language !== 0)
                TestHarness.setLanguage(0)
        }

        function test_language_hidden_when_disabled() {
            show({ enable_language: "0" })
            verify(!findChild(info, "languageLabel").visible)
            show({})
            verify(findChild(info, "languageLabel").visible)
        }

        // Picking Japanese clears the selection, stores "59", and the
        // interface turns Japanese without a restart.
        function test_pick_language_switches_live() {
            show({})
            Global.leftShowIndex = 3
            Global.rightShowIndex = 2
            Global.rightShowTitle = "x"
            compare(findChild(info, "languageLabel").text, "Language")
            info.languageBox.popup.open()
            tryCompare(info.languageBox.popup, "opened", true)
            var list = info.languageBox.popup.contentItem
            tryVerify(function () { return list.itemAtIndex(3) !== null })
            mouseClick(list.itemAtIndex(3))
            compare(TestHarness.written, ["language_code=59"])
            compare(Global.languageCode, 59)
            compare(Global.leftShowIndex, -1)
            compare(Global.rightShowIndex, -1)
            compare(Global.rightShowTitle, "")
            compare(TestHarness.language, 59)
            tryCompare(findChild(info, "languageLabel"), "text", "言語")
            // Shown again: the box shows the stored choice.
            info.visible = false
            info.visible = true
            compare(info.languageBox.currentIndex, 3)
        }

        function test_beta_badge() {
            show({ soft_version: "1.2.3" })
            compare(findChild(info, "version").text, "1.2.3")
            verify(!info.betaBadge.visible)
            show({ soft_version_state: "beta" })
            verify(info.betaBadge.visible)
        }

        function test_logo_falls_back() {
            show({ software_brand: "Acme" })
            compare(info.logo.source.toString(), "qrc:/image/logo.png")
        }

        function test_close_behaviour() {
            show({})
            verify(info.minimizeRadio.checked)
            mouseClick(info.exitRadio)
            compare(Global.closeAction, Global.CLOSE)
            compare(TestHarness.written, ["close_action=1"])
            verify(!info.minimizeRadio.checked)
        }

        function test_beta_and_auto_start() {
            TestHarness.facade.autoStart = true
            show({})
            verify(info.autoStartBox.visible)
            verify(info.autoStartBox.checked)
            verify(!info.betaBox.checked)
            mouseClick(info.betaBox)
            verify(Global.enableBeta)
            compare(TestHarness.written, ["enable_beta=1"])
            mouseClick(info.autoStartBox)
            compare(TestHarness.facade.lastArgs("setAutoStartStatus"), [false])
            verify(!TestHarness.facade.autoStart)
        }

        function test_close_prompt_ticks_data() {
            return [
                { tag: "minimised", action: 2, min: true, exit: false },
                { tag: "exit", action: 1, min: false, exit: true },
                { tag: "none", action: 0, min: false, exit: false }
            ]
        }
        function test_close_prompt_ticks(d) {
            Global.closeAction = d.action
            var p = promptComponent.createObject(root)
            compare(p.minimizeRadio.checked, d.min)
            compare(p.exitRadio.checked, d.exit)
            verify(!p.skipBox.checked)
            confirmSpy.target = p
            confirmSpy.clear()
            mouseClick(p.confirmButton)
            compare(confirmSpy.count, 1)
            compare(confirmSpy.signalArguments[0][0], d.exit)
            compare(confirmSpy.signalArguments[0][1], false)
            // One group: ticking one clears the other.
            mouseClick(p.minimizeRadio)
            mouseClick(p.exitRadio)
            verify(p.exitRadio.checked && !p.minimizeRadio.checked)
            p.destroy()
        }
    }
}
