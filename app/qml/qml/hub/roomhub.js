.pragma library
// Logic of the room-hub pages, kept apart so it can be tested on its own.

var minutesPerDay = 1440

function mod(a, n) {
    return ((a % n) + n) % n
}

// Minutes since local midnight of a Date.
function minutesOfDay(date) {
    return date.getHours() * 60 + date.getMinutes()
}

// The hub keeps its reboot time as minutes from now. The hour shown is the
// nearest whole hour of that moment (halves up); 23:30 and later round to
// midnight, hour 0, never 24, which the hour selector does not have.
function hourFromMinutes(rebootMinute, now) {
    var m = Number(rebootMinute)
    if (!isFinite(m))
        return -1
    var at = mod(Math.round(now) + Math.round(m), minutesPerDay)
    return mod(Math.floor(at / 60 + 0.5), 24)
}

// Minutes from now until the next time the clock shows the whole hour.
function minutesFromHour(hour, now) {
    return mod(mod(Math.round(hour), 24) * 60 - Math.round(now), minutesPerDay)
}

// Outputs of the hub: channel name, label and whether it has a tile.
var outputs = [
    { name: "USB-1", label: "USB-A-1 OUT", tile: true },
    { name: "USB-2", label: "USB-A-2 OUT", tile: true },
    { name: "LINE-OUT", label: "LINE OUT", tile: true },
    { name: "HDMI-OUT", label: "HDMI OUT", tile: true },
    { name: "USB-C", label: "USB-C UP", tile: false },
    { name: "BYOM-OUT", label: "NOLT CAST", tile: false },
    { name: "REC&LIVE", label: "REC&LIVE", tile: false }
]

function tileOutputs() {
    return outputs.filter(function (o) { return o.tile })
}

function emptyChannels() {
    var map = {}
    outputs.forEach(function (o) { map[o.name] = { hotplug_status: 0, priority_enabled: 0, volume: 0 } })
    return map
}

// The channel map of an answer's "channel" array, keyed by output name;
// entries without a name are skipped.
function channelsFrom(list) {
    var map = emptyChannels()
    if (!Array.isArray(list))
        return map
    list.forEach(function (c) {
        if (c && typeof c.output === "string")
            map[c.output] = { hotplug_status: Number(c.hotplug_status) || 0,
                              priority_enabled: Number(c.priority_enabled) || 0,
                              volume: Number(c.volume) || 0 }
    })
    return map
}

// 0 disconnected, 1 connected, 2 in use (connected and given priority).
function outputState(channel) {
    if (!channel)
        return 0
    var plugged = channel.hotplug_status ? 1 : 0
    return plugged + (plugged && channel.priority_enabled ? 1 : 0)
}

// Networks of an answer's "wifi"."list": entries need both ssid and bssid.
function networksFrom(wifi) {
    var out = []
    if (!wifi || !Array.isArray(wifi.list))
        return out
    wifi.list.forEach(function (n) {
        if (n && typeof n.ssid === "string" && n.ssid !== "" && typeof n.bssid === "string" && n.bssid !== "")
            out.push({ ssid: n.ssid, bssid: n.bssid, passwordRequired: Number(n.passwordRequired) === 1 ? 1 : 0 })
    })
    return out
}

function indexOfSsid(networks, ssid) {
    for (var i = 0; i < networks.length; ++i)
        if (networks[i].ssid === ssid)
            return i
    return -1
}

// One network of the list, as the user picks it: its name and its station.
function networkKey(n) {
    return n ? String(n.ssid) + "\n" + String(n.bssid) : ""
}

// The entry to show selected once an answer rebuilt the list: the user's
// pick while the list is open (by name and station; -1 when it is gone),
// else the saved network.
function selectedAfterAnswer(networks, savedSsid, pickedKey) {
    if (pickedKey !== "") {
        for (var i = 0; i < networks.length; ++i)
            if (networkKey(networks[i]) === pickedKey)
                return i
        return -1
    }
    return indexOfSsid(networks, savedSsid)
}

// The answer as an object, or null when it is not a JSON object.
function parseConfig(text) {
    try {
        var j = JSON.parse(String(text))
        return j !== null && typeof j === "object" && !Array.isArray(j) ? j : null
    } catch (e) {
        return null
    }
}

// The object a reboot write sends: the minutes only when switched on.
function rebootObject(enabled, hour, now) {
    var r = { enabled: !!enabled }
    if (enabled)
        r.reboot_time_minute = minutesFromHour(hour, now)
    return { auto_reboot: r }
}
