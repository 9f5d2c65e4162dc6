import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/shared/ipaddress.js" as IP

// The address helpers on their own.
TestCase {
    name: "ipaddress"

    function test_valid_data() {
        return [
            { tag: "plain", ip: "192.168.1.1", ok: true },
            { tag: "zeros", ip: "0.0.0.0", ok: true },
            { tag: "max", ip: "255.255.255.255", ok: true },
            { tag: "256", ip: "192.168.1.256", ok: false },
            { tag: "three parts", ip: "10.0.1", ok: false },
            { tag: "empty part", ip: "10..0.1", ok: false },
            { tag: "trailing dot", ip: "10.0.0.1.", ok: false },
            { tag: "letters", ip: "a.b.c.d", ok: false },
            { tag: "empty", ip: "", ok: false }
        ]
    }
    function test_valid(d) {
        compare(IP.isValidIPv4(d.ip), d.ok)
    }

    // A half-filled address gives no text and no number, never a shorter
    // address that looks valid ("10", "", "", "1" is not "10.1").
    function test_fields_data() {
        return [
            { tag: "full", f: ["192", "168", "1", "1"], text: "192.168.1.1", num: 0x0101a8c0 },
            { tag: "first only", f: ["10", "", "", ""], text: "", num: -1 },
            { tag: "gaps", f: ["10", "", "", "1"], text: "", num: -1 },
            { tag: "all empty", f: ["", "", "", ""], text: "", num: -1 },
            { tag: "leading zeros", f: ["010", "0", "00", "1"], text: "10.0.0.1", num: 0x0100000a },
            { tag: "out of range", f: ["300", "0", "0", "1"], text: "", num: -1 },
            { tag: "top byte", f: ["1", "2", "3", "255"], text: "1.2.3.255", num: 0xff030201 }
        ]
    }
    function test_fields(d) {
        compare(IP.toText(d.f), d.text)
        var n = IP.toNumber(d.f)
        verify(!isNaN(n))
        compare(n, d.num)
    }

    function test_number_round_trip() {
        var n = 192 + 168 * 0x100 + 1 * 0x10000 + 1 * 0x1000000
        var f = IP.fromNumber(n)
        compare(f, ["192", "168", "1", "1"])
        compare(IP.toNumber(f), n)
        compare(IP.fromNumber(0xffffffff), ["255", "255", "255", "255"])
    }

    function test_parts() {
        compare(IP.parts("10.0.0.1"), ["10", "0", "0", "1"])
        compare(IP.parts("192.168.1.256"), null)
    }

    function test_fieldFull() {
        verify(IP.fieldFull("192"))
        verify(IP.fieldFull("26"))      // no third digit keeps it within 255
        verify(!IP.fieldFull("25"))
        verify(!IP.fieldFull("1"))
        verify(!IP.fieldFull(""))
    }
}
