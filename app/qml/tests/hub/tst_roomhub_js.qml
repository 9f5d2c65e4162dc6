import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/hub/roomhub.js" as Hub

// Reboot time both ways, output states, the Wi-Fi list and answer parsing.
TestCase {
    name: "roomhub_js"

    function test_hour_from_minutes_data() {
        return [
            { tag: "23:40 + 80 is 01:00", now: 1420, m: 80, hour: 1 },
            { tag: "halves round up", now: 0, m: 30, hour: 1 },
            { tag: "just under half rounds down", now: 0, m: 29, hour: 0 },
            { tag: "23:30 is midnight, never 24", now: 1380, m: 30, hour: 0 },
            { tag: "23:59 is midnight", now: 0, m: 1439, hour: 0 },
            { tag: "past a day wraps", now: 600, m: 1440 + 60, hour: 11 },
            { tag: "negative minutes wrap back", now: 600, m: -60, hour: 9 },
            { tag: "text number", now: 0, m: "120", hour: 2 },
            { tag: "not a number", now: 0, m: "soon", hour: -1 },
            { tag: "missing", now: 0, m: undefined, hour: -1 }
        ]
    }
    function test_hour_from_minutes(d) {
        compare(Hub.hourFromMinutes(d.m, d.now), d.hour)
    }

    function test_minutes_from_hour_data() {
        return [
            { tag: "23:40 to 01:00", now: 1420, hour: 1, m: 80 },
            { tag: "later today", now: 600, hour: 12, m: 120 },
            { tag: "this very minute", now: 720, hour: 12, m: 0 },
            { tag: "earlier hour is tomorrow", now: 721, hour: 12, m: 1439 },
            { tag: "hour 24 is midnight", now: 1420, hour: 24, m: 20 },
            { tag: "hour 0 is midnight", now: 1420, hour: 0, m: 20 }
        ]
    }
    function test_minutes_from_hour(d) {
        compare(Hub.minutesFromHour(d.hour, d.now), d.m)
    }

    function test_round_trip_every_hour_and_time() {
        for (var now = 0; now < 1440; now += 7)
            for (var h = 0; h < 24; ++h)
                compare(Hub.hourFromMinutes(Hub.minutesFromHour(h, now), now), h, "now " + now + " hour " + h)
    }

    function test_reboot_object() {
        compare(JSON.stringify(Hub.rebootObject(true, 1, 1420)), '{"auto_reboot":{"enabled":true,"reboot_time_minute":80}}')
        compare(JSON.stringify(Hub.rebootObject(false, 1, 1420)), '{"auto_reboot":{"enabled":false}}')
    }

    function test_output_state_data() {
        return [
            { tag: "unplugged", c: { hotplug_status: 0, priority_enabled: 0 }, s: 0 },
            { tag: "unplugged with priority", c: { hotplug_status: 0, priority_enabled: 1 }, s: 0 },
            { tag: "connected", c: { hotplug_status: 1, priority_enabled: 0 }, s: 1 },
            { tag: "in use", c: { hotplug_status: 1, priority_enabled: 1 }, s: 2 },
            { tag: "no record", c: undefined, s: 0 }
        ]
    }
    function test_output_state(d) {
        compare(Hub.outputState(d.c), d.s)
    }

    function test_channels_keyed_by_output() {
        var m = Hub.channelsFrom([{ output: "USB-1", hotplug_status: 1, priority_enabled: 1, volume: 0 },
                                  { hotplug_status: 1 }, null, { output: "HDMI-OUT", volume: 100 }])
        compare(m["USB-1"].volume, 0)
        compare(m["USB-1"].priority_enabled, 1)
        compare(m["HDMI-OUT"].volume, 100)
        compare(m["LINE-OUT"].hotplug_status, 0)
        compare(Object.keys(m).length, 7)
        compare(Hub.tileOutputs().map(function (o) { return o.name }), ["USB-1", "USB-2", "LINE-OUT", "HDMI-OUT"])
    }

    function test_networks_skip_incomplete() {
        var list = Hub.networksFrom({ list: [{ ssid: "Office", bssid: "aa:bb", passwordRequired: 1 },
                                             { ssid: "NoBssid" }, { bssid: "cc" }, { ssid: "Open", bssid: "dd" }] })
        compare(list.length, 2)
        compare(list[0].passwordRequired, 1)
        compare(list[1].passwordRequired, 0)
        compare(Hub.indexOfSsid(list, "Open"), 1)
        compare(Hub.indexOfSsid(list, "Gone"), -1)
        compare(Hub.networksFrom({}).length, 0)
    }

    function test_parse_config() {
        compare(Hub.parseConfig('{"a":1}').a, 1)
        compare(Hub.parseConfig("{broken"), null)
        compare(Hub.parseConfig("[1]"), null)
        compare(Hub.parseConfig("null"), null)
    }
}
