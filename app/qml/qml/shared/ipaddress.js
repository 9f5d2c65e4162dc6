.pragma library
// IPv4 helpers of the address fields. Fields are texts of 0..255; an
// address is a 32-bit number whose lowest byte is the first part.

var pattern = /^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$/
var fieldPattern = /^([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])$/

function isValidIPv4(ip) {
    return typeof ip === "string" && pattern.test(ip)
}

function isValidField(text) {
    return typeof text === "string" && text !== "" && fieldPattern.test(text)
}

// The four parts of a valid address text, or null.
function parts(text) {
    if (!isValidIPv4(text))
        return null
    return text.split(".").map(function (p) { return String(parseInt(p, 10)) })
}

function isComplete(fields) {
    return fields.length === 4 && fields.every(isValidField)
}

// The address text; empty unless all four fields hold a valid part, so a
// half-typed address is never taken for another one.
function toText(fields) {
    return isComplete(fields) ? fields.map(function (f) { return String(parseInt(f, 10)) }).join(".") : ""
}

// The address as a number, or -1 unless all four fields hold a valid part.
function toNumber(fields) {
    if (!isComplete(fields))
        return -1
    return parseInt(fields[0], 10) + parseInt(fields[1], 10) * 0x100
        + parseInt(fields[2], 10) * 0x10000 + parseInt(fields[3], 10) * 0x1000000
}

// The four field texts of a number (lowest byte first).
function fromNumber(num) {
    var n = Number(num) >>> 0
    return [String(n & 0xff), String((n >>> 8) & 0xff), String((n >>> 16) & 0xff), String((n >>> 24) & 0xff)]
}

// Whether typing into a field of this text should move on to the next one:
// three digits, or no further digit could keep it within 255.
function fieldFull(text) {
    return text.length >= 3 || (text.length > 0 && parseInt(text, 10) * 10 > 255)
}
