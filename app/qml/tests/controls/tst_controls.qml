import QtQuick 2.15
import QtTest 1.15
import VyrnosTest 1.0
import "qrc:/qml/controls"

// Behaviours of the common controls that the pages rely on.
Item {
    id: root
    width: 800
    height: 600

    BorderButton { id: border; x: 10; y: 10; text: "B" }
    SolidButton { id: solid; x: 100; y: 10; text: "S" }
    RouButton { id: rou; x: 200; y: 10; text: "R" }
    VolumeSlider { id: volume; x: 10; y: 60; width: 400; text: "Vol" }
    IPInput { id: ip; x: 10; y: 120; width: 250 }
    FlatTumbler { id: tumbler; x: 10; y: 170; width: 300; model: ["a", "b", "c", "d"] }
    PlusMinusButton { id: plusMinus; x: 350; y: 170 }
    Item {
        id: frame
        x: 100; y: 250; width: 200; height: 150
        Resizable { id: grips; width: frame.width; height: frame.height; resizeTarget: frame; minimumWidth: 120; minimumHeight: 80 }
    }
    BaseComboBox {
        id: combo
        x: 450; y: 10; width: 150; height: 30
        model: [ { text: "one", value: 1 }, { text: "two", value: 2, enabled: false }, { text: "three", value: 3 } ]
    }
    FluExpander { id: expander; x: 450; y: 300; width: 300; contentHeight: 100; Rectangle { width: 10; height: 10 } }
    // A card that locks while its upgrade runs, with its buttons.
    Item {
        id: card
        x: 450; y: 450; width: 340; height: 60
        SolidButton { id: lockedSolid; x: 0; y: 0; width: 100; text: "Update" }
        RouButton { id: lockedRou; x: 110; y: 0; width: 100; clickable: true; text: "OK" }
        BorderButton { id: lockedBorder; x: 220; y: 0; width: 100; text: "Cancel" }
    }

    SignalSpy { id: borderSpy; target: border; signalName: "clicked" }
    SignalSpy { id: solidSpy; target: solid; signalName: "clicked" }
    SignalSpy { id: rouSpy; target: rou; signalName: "clicked" }
    SignalSpy { id: movedSpy; target: volume; signalName: "moved" }
    SignalSpy { id: addSpy; target: plusMinus; signalName: "addClicked" }
    SignalSpy { id: subSpy; target: plusMinus; signalName: "subClicked" }

    TestCase {
        name: "controls"
        when: windowShown

        function init() { TestHarness.startLogCapture() }
        // No control raised a script error or a binding loop.
        function cleanup() { compare(TestHarness.qmlWarnings(), []) }

        // The pointer rests on a button when its card locks (the click that
        // started the upgrade), then leaves while it is locked, or stays:
        // a locked button is not shaded as hovered; left, it looks as any
        // enabled button does once the card unlocks, and the shade comes
        // back whenever the pointer passes over it.
        function test_button_hover_shade_follows_the_lock_data() {
            return [ { tag: "pointer leaves while locked", leaves: true },
                     { tag: "pointer stays", leaves: false } ]
        }
        function test_button_hover_shade_follows_the_lock(d) {
            var buttons = [lockedSolid, lockedRou, lockedBorder]
            for (var i = 0; i < buttons.length; ++i) {
                var b = buttons[i]
                var idle = { opacity: b.opacity, color: String(b.color) }
                mouseMove(b, b.width / 2, b.height / 2)
                tryVerify(function () { return b.opacity !== idle.opacity || String(b.color) !== idle.color }, 1000,
                          b.text + " shows the pointer over it")
                card.enabled = false
                var lockedOpacity = b.opacity
                if (b === lockedSolid)
                    compare(lockedOpacity, 1, "a locked button is not shaded as hovered")
                if (d.leaves)
                    mouseMove(root, 5, 595)
                wait(20)
                card.enabled = true
                wait(20)
                // Left while locked: nothing says the pointer is over it.
                if (d.leaves) {
                    compare(b.opacity, idle.opacity, b.text + ": opacity once unlocked")
                    compare(String(b.color), idle.color, b.text + ": colour once unlocked")
                }
                // The pointer passes over it again: the shade again.
                mouseMove(root, 5, 595)
                mouseMove(b, b.width / 3, b.height / 2)
                mouseMove(b, b.width / 2, b.height / 2)
                tryVerify(function () { return b.opacity !== idle.opacity || String(b.color) !== idle.color }, 1000,
                          b.text + " shows the pointer over it again")
                mouseMove(root, 5, 595)
                tryCompare(b, "opacity", idle.opacity)
            }
        }

        function test_border_button_double_click_is_one() {
            borderSpy.clear()
            mouseClick(border)
            mouseClick(border)
            compare(borderSpy.count, 1)
            verify(!border.tempEnabled)
            tryCompare(border, "tempEnabled", true, 1000)
            mouseClick(border)
            compare(borderSpy.count, 2)
        }

        function test_solid_button_hold_off() {
            solidSpy.clear()
            mouseClick(solid)
            wait(300)
            mouseClick(solid)
            compare(solidSpy.count, 1)
            tryCompare(solid, "tempEnabled", true, 2000)
            mouseClick(solid)
            compare(solidSpy.count, 2)
        }

        function test_rou_button_only_when_clickable() {
            rouSpy.clear()
            rou.clickable = false
            mouseClick(rou)
            compare(rouSpy.count, 0)
            rou.clickable = true
            mouseClick(rou)
            compare(rouSpy.count, 1)
        }

        // One click on the track reports once, about 500 ms later, with the
        // position clicked.
        function test_slider_click_reports_once_later() {
            movedSpy.clear()
            volume.value = 0
            var slider = findChild(volume, "slider")
            mouseClick(slider, slider.width * 0.75, slider.height / 2)
            compare(movedSpy.count, 0)
            compare(volume.value, 0)
            tryCompare(movedSpy, "count", 1, 2000)
            verify(volume.value > 60 && volume.value < 90, "value " + volume.value)
            wait(700)
            compare(movedSpy.count, 1)
        }

        // A drag of about 1.6 s reports about every 500 ms, always the
        // latest position (tolerant: the machine may be busy).
        function test_slider_drag_is_throttled() {
            movedSpy.clear()
            var slider = findChild(volume, "slider")
            var y = slider.height / 2
            mousePress(slider, 5, y)
            for (var i = 0; i < 16; ++i) {
                mouseMove(slider, 5 + i * (slider.width - 10) / 16, y)
                wait(100)
            }
            mouseRelease(slider, slider.width - 5, y)
            tryVerify(function () { return movedSpy.count >= 2 }, 3000)
            wait(700)
            verify(movedSpy.count >= 2 && movedSpy.count <= 5, "moved " + movedSpy.count + " times")
            verify(volume.value > 90, "last report carries the last position: " + volume.value)
        }

        function test_slider_value_moves_slider() {
            volume.value = 42
            compare(findChild(volume, "slider").value, 42)
        }

        function test_ip_from_text_keeps_fields_on_error() {
            ip.fromText("10.0.0.7")
            compare(ip.text, "10.0.0.7")
            ignoreWarning("ip parse error:192.168.1.256")
            ip.fromText("192.168.1.256")
            compare(ip.text, "10.0.0.7")
        }

        function test_ip_number_round_trip() {
            var n = 192 + 168 * 0x100 + 1 * 0x10000 + 1 * 0x1000000
            ip.fromNumber(n)
            compare(ip.text, "192.168.1.1")
            compare(ip.toNumber(), n)
            verify(ip.valid)
        }

        function test_ip_partial_gives_nothing() {
            ip.clear()
            ip.fieldAt(0).text = "10"
            ip.fieldAt(3).text = "1"
            compare(ip.toText(), "")
            compare(ip.text, "")
            compare(ip.toNumber(), -1)
            verify(!ip.valid)
        }

        function test_ip_typing_moves_on() {
            ip.clear()
            mouseClick(ip.fieldAt(0))
            keyClick(Qt.Key_1); keyClick(Qt.Key_9); keyClick(Qt.Key_2)
            verify(ip.fieldAt(1).activeFocus)
            keyClick(Qt.Key_2); keyClick(Qt.Key_6)   // 26: no digit fits after it
            verify(ip.fieldAt(2).activeFocus)
            keyClick(Qt.Key_1); keyClick(Qt.Key_Period)
            verify(ip.fieldAt(3).activeFocus)
            keyClick(Qt.Key_9)
            compare(ip.text, "192.26.1.9")
        }

        function test_tumbler_wraps() {
            tumbler.currentIndex = 0
            mouseClick(findChild(tumbler, "leftArrow"))
            compare(tumbler.currentIndex, 3)
            mouseClick(findChild(tumbler, "rightArrow"))
            compare(tumbler.currentIndex, 0)
        }

        function test_plus_minus() {
            addSpy.clear(); subSpy.clear()
            mouseClick(findChild(plusMinus, "plus"))
            mouseClick(findChild(plusMinus, "minus"))
            compare(addSpy.count, 1)
            compare(subSpy.count, 1)
        }

        // Dragging the bottom-left corner inward stops at the minimum width,
        // as the left edge does.
        function test_resizable_minimum() {
            frame.x = 100; frame.y = 250; frame.width = 200; frame.height = 150
            grips.drag(true, false, false, true, 60, 10)
            compare(frame.width, 140)
            compare(frame.x, 160)
            compare(frame.height, 160)
            grips.drag(true, false, false, true, 30, 0)   // would leave 110 < 120
            compare(frame.width, 140)
            compare(frame.x, 160)
            grips.drag(false, false, true, false, 1000, 0) // beyond the parent's right edge
            compare(frame.width, 140)
            grips.drag(true, false, false, false, -200, 0) // beyond the parent's left edge
            compare(frame.x, 160)
        }

        function test_resizable_mouse_drag() {
            frame.x = 100; frame.y = 250; frame.width = 200; frame.height = 150
            var right = findChild(grips, "right")
            mouseDrag(right, 2, 20, 40, 0)
            verify(frame.width > 200, "width " + frame.width)
        }

        function test_combo_disabled_entry() {
            combo.currentIndex = 0
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            var list = combo.popup.contentItem
            tryVerify(function () { return list.itemAtIndex(1) !== null }, 2000)
            var second = list.itemAtIndex(1)
            verify(!second.enabled)
            mouseClick(second)
            compare(combo.currentIndex, 0)
            mouseClick(list.itemAtIndex(2))
            compare(combo.currentValue, 3)
        }

        function test_expander() {
            expander.expand = false
            expander.expanding()
            verify(expander.expand)
        }
    }
}
