import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/shared/destination.js" as Dst

// The named destinations: which bits reach which units.
TestCase {
    name: "destination"

    function test_named_data() {
        return [
            { tag: "main unit is row 0", got: Dst.mainUnit, want: 0x0002 },
            { tag: "cascade units are rows 1 to 8", got: Dst.cascadeUnits, want: Dst.units([1, 2, 3, 4, 5, 6, 7, 8]) },
            { tag: "cascade units leave the main unit out", got: Dst.cascadeUnits & Dst.mainUnit, want: 0 },
            { tag: "control unit", got: Dst.controlUnit, want: 0x0400 }
        ]
    }
    function test_named(d) { compare(d.got, d.want) }

    function test_unit_data() {
        return [
            { tag: "row 0", row: 0, want: 0x0002 },
            { tag: "row 1", row: 1, want: 0x0004 },
            { tag: "row 3", row: 3, want: 0x0010 },
            { tag: "row 14 is bit 15", row: 14, want: 0x8000 },
            { tag: "row 15 beyond 16 bits", row: 15, want: -1 },
            { tag: "row 31 does not wrap", row: 31, want: -1 },
            { tag: "negative row", row: -1, want: -1 },
            { tag: "fractional row", row: 1.5, want: -1 },
            { tag: "no row", row: undefined, want: -1 }
        ]
    }
    function test_unit(d) { compare(Dst.unit(d.row), d.want) }

    function test_units_data() {
        return [
            { tag: "one", rows: [2], want: 0x0008 },
            { tag: "several", rows: [0, 2, 4], want: 0x0002 | 0x0008 | 0x0020 },
            { tag: "repeated row counts once", rows: [1, 1], want: 0x0004 },
            { tag: "none", rows: [], want: -1 },
            { tag: "one beyond 16 bits", rows: [1, 15], want: -1 }
        ]
    }
    function test_units(d) { compare(Dst.units(d.rows), d.want) }

    function test_checked_data() {
        return [
            { tag: "in range", mask: 0x3FC, want: 0x3FC },
            { tag: "highest", mask: 0xFFFF, want: 0xFFFF },
            { tag: "wider", mask: 0x10000, want: -1 },
            { tag: "zero", mask: 0, want: -1 },
            { tag: "negative", mask: -2, want: -1 }
        ]
    }
    function test_checked(d) { compare(Dst.checked(d.mask), d.want) }
}
