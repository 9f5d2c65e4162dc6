.pragma library
.import "ipaddress.js" as IP
// Checks and formats of the network settings pages, kept out of QML so
// they can be tested on their own.

// A port text or number as an integer within [min, max], or -1.
function portValue(v, min, max) {
    var s = String(v === undefined || v === null ? "" : v).trim()
    if (!/^[0-9]{1,5}$/.test(s))
        return -1
    var n = parseInt(s, 10)
    var lo = (min === undefined || min === null || isNaN(Number(min))) ? 1 : Number(min)
    var hi = (max === undefined || max === null || isNaN(Number(max))) ? 65535 : Number(max)
    return (n >= lo && n <= hi) ? n : -1
}

function isValidPort(v, min, max) {
    return portValue(v, min, max) !== -1
}

// "min-max" of a port range.
function rangeText(min, max) {
    return String(min) + "-" + String(max)
}

// A 48-bit MAC number as six bytes, lowest first, lower-case hexadecimal
// without leading zero, joined by ":". Arithmetic rather than bit
// operators: those cut numbers to 32 bits.
function macText(num) {
    var n = Number(num)
    if (!isFinite(n) || n < 0)
        return ""
    var out = []
    for (var i = 0; i < 6; ++i) {
        out.push((n % 256).toString(16))
        n = Math.floor(n / 256)
    }
    return out.join(":")
}

// The value at a dotted path of an object, or `fallback` when a level is missing.
function valueAt(obj, path, fallback) {
    var cur = obj
    var keys = path.split(".")
    for (var i = 0; i < keys.length; ++i) {
        if (cur === null || typeof cur !== "object" || !(keys[i] in cur))
            return fallback
        cur = cur[keys[i]]
    }
    return cur
}

// One object nested level by level from { "a.b": v, ... }.
function nest(flat) {
    var root = {}
    for (var path in flat) {
        var keys = path.split(".")
        var cur = root
        for (var i = 0; i < keys.length - 1; ++i) {
            if (typeof cur[keys[i]] !== "object" || cur[keys[i]] === null)
                cur[keys[i]] = {}
            cur = cur[keys[i]]
        }
        cur[keys[keys.length - 1]] = flat[path]
    }
    return root
}

// The first of the named address texts that is not a valid IPv4 address,
// as its label, or "" when all are valid. `entries` is [[label, text], ...].
function firstInvalid(entries) {
    for (var i = 0; i < entries.length; ++i) {
        if (!IP.isValidIPv4(entries[i][1]))
            return entries[i][0]
    }
    return ""
}

// The network write of a JSON page, or null when an address is invalid.
function networkWrite(dhcp, ip, mask, gateway) {
    if (firstInvalid([["ip", ip], ["mask", mask], ["gateway", gateway]]) !== "")
        return null
    return nest({ "network.dhcp": dhcp ? 1 : 0, "network.eth0.ipAddr": ip,
                  "network.eth0.netMask": mask, "network.eth0.gateWay": gateway })
}

// RTSP user names and passwords: letters and digits only.
function isValidCredential(text) {
    return typeof text === "string" && /^[a-zA-Z0-9]+$/.test(text)
}
