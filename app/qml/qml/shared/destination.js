.pragma library
// Destination masks: which units of a device's cascade a request reaches.
// Bit 1 is the main unit, bit i + 1 the unit at cascade row i; several bits
// reach several units at once. Pages name their destinations here, never
// by number.

// The main unit (row 0): what a device's own settings go to.
var mainUnit = 0x02

// The units at cascade rows 1 to 8, not the main unit: a processor's
// array microphones and their settings applied to all of them at once.
var cascadeUnits = 0x3FC

// The control unit of a processor's cascade (JGY47) has an address of its
// own, whatever its row, for its firmware.
var controlUnit = 0x400

// Requests carry 16 bits: a wider mask, or none, is refused as -1.
function checked(mask) {
    return (mask > 0 && mask <= 0xFFFF) ? mask : -1
}

// The unit at cascade row `row` (0 is the main unit); -1 past 16 bits.
function unit(row) {
    if (!(row >= 0) || Math.floor(row) !== row)
        return -1
    return checked(mainUnit * Math.pow(2, row))
}

// The units at the given rows together; -1 when none is given or one lies
// past 16 bits.
function units(rows) {
    var mask = 0
    for (var i = 0; i < rows.length; ++i) {
        var u = unit(rows[i])
        if (u < 0)
            return -1
        mask |= u
    }
    return checked(mask)
}
