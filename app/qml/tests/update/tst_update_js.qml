import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/update/update.js" as U

// Destinations, masks, labels and catalogue rows of the update pages.
TestCase {
    name: "update_js"

    function item(id, version, state, url, md5) {
        return { id: id, version: version, state: state,
                 descriptions: [{ locale: "en-us", content: "en " + version }, { locale: "zh-cn", content: "zh " + version }],
                 otaFiles: [{ file: { data: { attributes: { url: url, provider_metadata: { md5: md5 } } } } }] }
    }

    function test_unit_destination_data() {
        return [
            { tag: "row 0", model: "JQ37", row: 0, want: 0x02 },
            { tag: "row 3", model: "JQ37", row: 3, want: 0x10 },
            { tag: "JGY47", model: "JGY47", row: 2, want: 0x400 },
            { tag: "row 14 is bit 15", model: "X", row: 14, want: 0x8000 },
            { tag: "row 15 beyond 16 bits", model: "X", row: 15, want: -1 },
        ]
    }
    function test_unit_destination(d) { compare(U.unitDestination(d.model, d.row), d.want) }

    // Each checked unit at its own row: like units scattered between other
    // models' units are reached where they are, never by counting on from
    // the card's first row.
    function test_group_destination_data() {
        return [
            { tag: "four in a row, 2nd and 4th off", rows: [1, 2, 3, 4], checked: [true, false, true, false],
              want: (0x02 << 1) + (0x02 << 3) },
            { tag: "all of three at rows 0 to 2", rows: [0, 1, 2], checked: [true, true, true], want: 0x02 + 0x04 + 0x08 },
            { tag: "rows 1 and 3, another model at 2", rows: [1, 3], checked: [true, true], want: (0x02 << 1) | (0x02 << 3) },
            { tag: "scattered, the second off", rows: [2, 5, 9], checked: [true, false, true], want: (0x02 << 2) | (0x02 << 9) },
            { tag: "none", rows: [0, 1], checked: [false, false], want: -1 },
            { tag: "a row not known", rows: [1, -1], checked: [true, true], want: -1 },
            { tag: "fewer rows than checks", rows: [1], checked: [true, true], want: -1 },
            { tag: "beyond 16 bits", rows: [10, 11, 12, 13, 14, 15], checked: [true, true, true, true, true, true], want: -1 },
        ]
    }
    function test_group_destination(d) { compare(U.groupDestination(d.rows, d.checked), d.want) }

    function test_group_upgrade_plan_data() {
        return [
            { tag: "JQ97 at rows 1 and 3", model: "JQ97", rows: [1, 3], checked: [true, true], ids: [0, 0],
              call: "startUpgrade", target: 0x04 | 0x10 },
            { tag: "JT47P by own index ids", model: "JT47P", rows: [4, 2, 7], checked: [true, false, true], ids: [9, 0, 3],
              call: "startUpgradeUltra", ones: [127 - 9, 127 - 3] },
            { tag: "nothing checked", model: "JQ97", rows: [1], checked: [false], ids: [0], error: "none" },
            { tag: "JT47P index beyond 127", model: "JT47P", rows: [1], checked: [true], ids: [0xD000003], error: "range" },
        ]
    }
    function test_group_upgrade_plan(d) {
        var p = U.groupUpgrade(d.model, d.rows, d.checked, d.ids)
        if (d.error) {
            compare(p.error, d.error)
            return
        }
        compare(p.call, d.call)
        if (d.call === "startUpgrade") {
            compare(p.target, d.target)
            return
        }
        var ones = []
        for (var i = 0; i < p.target.length; ++i)
            if (p.target.charAt(i) === "1") ones.push(i)
        compare(ones, d.ones.sort(function (a, b) { return a - b }))
    }

    function test_card_keys() {
        var models = ["JTK477", "JQ97", "JGY47", "JQ97", "JGY47"]
        var units = ["kH", "kQ1", "kG1", "kQ2", "kG2"]
        var keys = U.cardKeys(U.cascadeCards(models), units)
        compare(keys, ["single:JTK477:kH", "checked:JQ97", "single:JGY47:kG1", "single:JGY47:kG2"])
        // A unit joining before them changes no key.
        var keys2 = U.cardKeys(U.cascadeCards(["JTK477", "JGY47"].concat(models.slice(1))), ["kH", "kG0"].concat(units.slice(1)))
        compare(keys2.filter(function (k) { return keys.indexOf(k) < 0 }), ["single:JGY47:kG0"])
    }

    function test_mask() {
        var m = U.subIndexMask([0, 5])
        compare(m.length, 128)
        compare(m.charAt(127), "1")
        compare(m.charAt(122), "1")
        compare(m.split("1").length - 1, 2)
        compare(U.subIndexMask([128]), "")
        compare(U.subIndexMask([-1]), "")
        compare(U.subIndexMask([]), new Array(129).join("0"))
    }

    function test_unit_number_data() {
        return [
            { tag: "sub index", id: 0xD000003, pos: 0, want: 3 },
            { tag: "negative", id: -1, pos: 2, want: 3 },
            { tag: "plain", id: 4, pos: 0, want: 5 },
        ]
    }
    function test_unit_number(d) { compare(U.unitNumber(d.id, d.pos), d.want) }

    // On a group card a unit without a sub-index is numbered by its own
    // row, whatever other models' units lie between.
    function test_unit_row_number_data() {
        return [
            { tag: "sub index", id: 0xD000003, row: 7, want: 3 },
            { tag: "no sub index: its own row", id: -1, row: 4, want: 4 },
            { tag: "plain", id: 4, row: 9, want: 5 },
        ]
    }
    function test_unit_row_number(d) { compare(U.unitRowNumber(d.id, d.row), d.want) }

    function test_serial_data() {
        return [
            { tag: "hidden", sn: "AB12XY", keys: "ZZ|12", want: "******************" },
            { tag: "no key matches", sn: "AB12XY", keys: "ZZ|QQ", want: "AB12XY" },
            { tag: "keys off", sn: "AB12XY", keys: 0, want: "AB12XY" },
            { tag: "empty part ignored", sn: "AB12XY", keys: "|", want: "AB12XY" },
        ]
    }
    function test_serial(d) { compare(U.maskedSerial(d.sn, d.keys), d.want) }

    function test_file_allowed() {
        verify(U.fileAllowed("file:///tmp/JQ37_Main_v2.BIN", "jq37|jq97"))
        verify(!U.fileAllowed("file:///tmp/other.bin", "jq37|jq97"))
        verify(!U.fileAllowed("file:///jq37/other.bin", "jq37"))
        verify(!U.fileAllowed("file:///tmp/x.bin", ""))
    }

    function test_version_rows_skip_malformed() {
        var items = [item(7, "1.0.2", "release", "https://h/a.bin", "aa"),
                     { id: 8, version: "1.0.3" },                                  // no file record
                     { id: 9, version: "1.0.4", otaFiles: [{ file: {} }] },        // no attributes
                     null, "text",
                     item(10, "1.1.0", "beta", "https://h/b.bin", "bb"),
                     item(11, "1.2.0", "alpha", "https://h/c.bin", "cc")]
        var rows = U.versionRows(items)
        compare(rows.length, 4)
        compare(rows[0].value, -1)
        compare(rows[0].text, "Select Local Upgrade File")
        compare(rows[1].text, "1.0.2"); compare(rows[1].value, 7); compare(rows[1].badge, "")
        compare(rows[2].badge, "BETA")
        compare(rows[3].badge, "ALPHA")
        compare(U.versionRows(undefined).length, 1)
        compare(U.firstFile(items[0]).url, "https://h/a.bin")
        compare(U.firstFile(items[0]).md5, "aa")
        compare(U.firstFile(items[1]), null)
    }

    function test_compare_versions_data() {
        return [
            { tag: "same", a: "9.1.0", b: "9.1.0", want: 0 },
            { tag: "device spelling with V", a: "V9.1.0", b: "9.1.0", want: 0 },
            { tag: "trailing zero", a: "9.1", b: "9.1.0", want: 0 },
            { tag: "older", a: "1.0.0", b: "9.1.0", want: -1 },
            { tag: "numbers, not text", a: "9.10.0", b: "9.9.0", want: 1 },
            { tag: "pre-release before its release", a: "9.2.0-beta", b: "9.2.0", want: -1 },
            { tag: "pre-release after the older release", a: "9.2.0-beta", b: "9.1.0", want: 1 },
            { tag: "unreadable", a: "", b: "9.1.0", want: null },
            { tag: "words", a: "unknown", b: "9.1.0", want: null },
        ]
    }
    function test_compare_versions(d) { compare(U.compareVersions(d.a, d.b), d.want) }

    // What a card offers over the catalogue 9.1.0 (release), 9.2.0-beta and
    // 8.0.0, by the versions its units run: the texts of the rows after the
    // local file row, and the row it starts on.
    function test_offered_versions_data() {
        return [
            { tag: "unknown version: everything, first item", running: [""], want: ["9.1.0", "9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "no units known", running: [], want: ["9.1.0", "9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "before the upgrade", running: ["1.0.0"], want: ["9.1.0", "9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "after the upgrade the running version goes", running: ["9.1.0"], want: ["9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "device spelling", running: ["V9.1.0"], want: ["9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "newest runs: an older one is listed, not put forward", running: ["9.2.0-beta"], want: ["9.1.0", "8.0.0"], start: 0 },
            { tag: "a group with one unit behind still offers it", running: ["9.1.0", "1.0.0"], want: ["9.1.0", "9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "a group all upgraded", running: ["9.1.0", "V9.1.0"], want: ["9.2.0-beta", "8.0.0"], start: 1 },
            { tag: "a group with a unit of unknown version", running: ["9.1.0", ""], want: ["9.1.0", "9.2.0-beta", "8.0.0"], start: 1 },
        ]
    }
    function test_offered_versions(d) {
        var items = [item(1, "9.1.0", "release", "https://h/a.bin", "aa"),
                     item(2, "9.2.0-beta", "beta", "https://h/b.bin", "bb"),
                     item(3, "8.0.0", "release", "https://h/c.bin", "cc")]
        var rows = U.versionRows(items, d.running)
        compare(rows[0].value, -1)
        compare(rows.slice(1).map(function (r) { return r.text }), d.want)
        compare(U.preferredRow(rows, d.running), d.start)
    }

    function test_item_by_id_from_the_end() {
        var a = item(1, "1.0", "", "u", "m"), b = item(1, "2.0", "", "u", "m")
        compare(U.itemById([a, b], 1).version, "2.0")
        compare(U.itemById([a], 2), null)
    }

    function test_language_and_description() {
        compare(U.languageKey(25, 0), "zh-cn")
        compare(U.languageKey(0, 25), "zh-cn")
        compare(U.languageKey(0, 1), "en-us")
        compare(U.languageKey(1, 25), "en-us")
        var it = item(1, "1.0", "", "u", "m")
        compare(U.description(it, "zh-cn"), "zh 1.0")
        compare(U.description({}, "en-us"), "")
    }

    // The row of a cut upgrade's package: by address and MD5 (any MD5
    // when the record has none), the last such item winning.
    function test_item_id_for_file_data() {
        var items = [item(1, "9.1.0", "release", "https://h/a.bin", "A1"), item(2, "9.2.0-beta", "beta", "https://h/b.bin", "b1"),
                     null, { id: 3, version: "no file" }, item(4, "9.2.0-beta", "beta", "https://h/b.bin", "b2")]
        return [
            { tag: "address and MD5", url: "https://h/b.bin", md5: "b1", want: 2 },
            { tag: "MD5 in another case", url: "https://h/a.bin", md5: "a1", want: 1 },
            { tag: "no MD5 on record", url: "https://h/b.bin", md5: "", want: 4 },
            { tag: "another MD5", url: "https://h/a.bin", md5: "ff", want: null },
            { tag: "not offered", url: "https://h/c.bin", md5: "c1", want: null },
            { tag: "no address", url: "", md5: "b1", want: null }
        ].map(function (r) { r.items = items; return r })
    }
    function test_item_id_for_file(d) { compare(U.itemIdForFile(d.items, d.url, d.md5), d.want) }

    // What the page offers for a cut upgrade on record.
    function test_cut_advice_data() {
        var web = { progress: 60, source: "https://h/b.bin", local: false }
        return [
            { tag: "no record", cut: null, offered: true, want: "" },
            { tag: "package offered", cut: web, offered: true, want: "update" },
            { tag: "package withdrawn", cut: web, offered: false, want: "version" },
            { tag: "catalogue not known yet", cut: web, offered: null, want: "" },
            { tag: "local file there", cut: { progress: 0, source: "/f.bin", local: true, fileUsable: true }, offered: null, want: "update" },
            { tag: "local file gone", cut: { progress: 100, source: "/f.bin", local: true, fileUsable: false }, offered: true, want: "file" },
            { tag: "older record without flags", cut: { progress: 5, source: "/f.bin" }, offered: null, want: "file" }
        ]
    }
    function test_cut_advice(d) { compare(U.cutAdvice(d.cut, d.offered), d.want) }

    function test_result_kind() {
        compare(U.resultKind(3, ""), "success")
        compare(U.resultKind(3, "device disconnected"), "success")
        compare(U.resultKind(4, ""), "error")
        compare(U.resultKind(4, "the download failed or did not match its MD5"), "error")
        compare(U.resultKind(4, "device disconnected"), "disconnected")
        compare(U.resultKind(2, "device disconnected"), "")
        compare(U.resultKind(0, ""), "")
        compare(U.resultKind(4, "firmware file \"a.bin\" is not usable: damaged", true), "notstarted")
        compare(U.resultKind(4, "device disconnected", true), "disconnected")
        compare(U.resultKind(3, "", true), "success")
    }
    // Over every state, progress and flashing flag: a figure only while
    // something moves, always 0-100, the progress itself while data moves.
    function test_known_percent_by_property() {
        for (var st = 0; st <= 4; ++st) {
            for (var p = -5; p <= 105; p += 5) {
                for (var f = 0; f < 2; ++f) {
                    var k = U.knownPercent(st, p, f === 1)
                    var why = st + "/" + p + "/" + f
                    if (st === 1 || st === 2 || (st === 0 && f === 1))
                        verify(k >= 0 && k <= 100, why)
                    else
                        compare(k, -1, why)
                    if (st === 1)
                        compare(k, Math.max(0, Math.min(100, p)), why)
                    if (st === 2)
                        compare(k, 100, why)
                }
            }
        }
    }
    function test_card_kinds_and_lists() {
        compare(U.cardKind("JGY47"), "single")
        compare(U.cardKind("JT47P"), "checked")
        compare(U.cardKind("JRQ677"), "all")
        compare(U.cardKind("OVT63T"), "cascade")
        compare(U.cardKind("ZQ64"), "")
        verify(U.usesCascadeList("JTK477"))
        verify(!U.usesCascadeList("JQ37"))
    }
}
