import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/audio/audiopack.js" as Pack

// Equaliser words, masks, routing cells and preset JSON.
TestCase {
    name: "audiopack"

    function test_eq_pack_data() {
        return [
            { tag: "flat", bands: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], word: 1743392200 },
            { tag: "31 Hz +4, 62 Hz -4", bands: [4, -4, 0, 0, 0, 0, 0, 0, 0, 0], word: 1743392168 },
            { tag: "all -4", bands: [-4, -4, -4, -4, -4, -4, -4, -4, -4, -4], word: 0 },
            { tag: "all +4 (above 2^31)", bands: [4, 4, 4, 4, 4, 4, 4, 4, 4, 4], word: 3486784400 },
            { tag: "16k +2 (above 2^31)", bands: [0, 0, 0, 0, 0, 0, 0, 0, 0, 2], word: 1743392200 + 2 * 387420489 },
            { tag: "out of range clamps", bands: [9, -9, 0, 0, 0, 0, 0, 0, 0, 0], word: 1743392168 }
        ]
    }

    function test_eq_pack(data) {
        compare(Pack.packEq(data.bands), data.word)
        var back = Pack.unpackEq(data.word)
        for (var i = 0; i < 10; ++i)
            compare(back[i], Math.max(-4, Math.min(4, data.bands[i])), "band " + i)
    }

    function test_eq_signed_word_is_taken_unsigned() {
        // A 16 kHz +2 word that came through a signed int.
        var word = 1743392200 + 2 * 387420489
        var back = Pack.unpackEq(word - 4294967296)
        compare(back[9], 2)
        compare(back[0], 0)
    }

    function test_prompt_tone_data() {
        return [
            { tag: "0", v: 0, level: 0 }, { tag: "1", v: 1, level: 6 }, { tag: "7", v: 7, level: 6 },
            { tag: "8", v: 8, level: 8 }, { tag: "9", v: 9, level: 8 }, { tag: "10", v: 10, level: 10 },
            { tag: "15", v: 15, level: 10 }, { tag: "16", v: 16, level: -1 }, { tag: "-1", v: -1, level: -1 }
        ]
    }

    function test_prompt_tone(data) {
        compare(Pack.promptToneLevel(data.v), data.level)
    }

    function test_masks() {
        compare(Pack.unitMask(0), 0x02)
        compare(Pack.unitMask(3), 0x10)
        var s = Pack.subIndexMask(0)
        compare(s.length, 128)
        compare(s.charAt(127), "1")
        compare(s.indexOf("1"), 127)
        compare(Pack.subIndexMask(5).indexOf("1"), 122)
        compare(Pack.allSubIndexMask(), new Array(129).join("1"))
        compare(Pack.allSubIndexMask().length, 128)
    }

    function test_model_mask_uses_rows() {
        // JQ97 units at rows 2 and 4: the mask is 0x02<<2 | 0x02<<4, not the
        // first two rows.
        var rows = [{ model: "JTK477" }, { model: "JGY47" }, { model: "JQ97" }, { model: "JT47P" }, { model: "JQ97" }]
        compare(Pack.modelMask(rows, "JQ97"), (0x02 << 2) | (0x02 << 4))
        compare(Pack.modelMask(rows, "JQ37"), 0)
        compare(Pack.modelMask(rows, "JTK477"), 0)
    }

    function test_routing_cell_data() {
        return [
            { tag: "shown -50 is 0", view: { enabled: true, priority: 3, volume: -50, threshold: 0 }, cell: [1, 3, 0, 50] },
            { tag: "threshold +50 is 100", view: { enabled: false, priority: 0, volume: 0, threshold: 50 }, cell: [0, 0, 50, 100] },
            { tag: "priority clamps", view: { enabled: true, priority: 20, volume: 60, threshold: -60 }, cell: [1, 16, 100, 0] }
        ]
    }

    function test_routing_cell(data) {
        compare(Pack.viewToCell(data.view), data.cell)
        var v = Pack.cellToView(data.cell)
        compare(v.volume, data.cell[2] - 50)
        compare(v.threshold, data.cell[3] - 50)
        compare(v.enabled, data.cell[0] === 1)
    }

    function test_parse_object_data() {
        return [
            { tag: "object", text: "{\"a\":1}", ok: true },
            { tag: "array", text: "[1,2]", ok: false },
            { tag: "number", text: "5", ok: false },
            { tag: "null", text: "null", ok: false },
            { tag: "broken", text: "{\"a\":", ok: false },
            { tag: "empty", text: "", ok: false }
        ]
    }

    function test_parse_object(data) {
        compare(Pack.parseObject(data.text).ok, data.ok)
    }

    function test_serial_data() {
        return [
            { tag: "valid", sn: "XX1AB28A8C93ABC123", ok: true },
            { tag: "lower case", sn: "XX1ab28A8C93ABC123", ok: false },
            { tag: "short", sn: "XX1AB28A8C93ABC12", ok: false },
            { tag: "empty", sn: "", ok: false }
        ]
    }

    function test_serial(data) {
        compare(Pack.isValidSerial(data.sn), data.ok)
    }

    function test_url_to_path() {
        compare(Pack.urlToPath("file:///tmp/a%20b.json", null), "/tmp/a b.json")
        compare(Pack.urlToPath("/tmp/x.json", null), "/tmp/x.json")
        compare(Pack.urlToPath("http://host/x.json", null), "")
    }

    function test_preset_row_number_data() {
        return [
            { tag: "array mic row 3", row: 3, idx: 2, n: 3 },
            { tag: "negative", row: 4, idx: -1, n: 5 },
            { tag: "large", row: 1, idx: 0xD000007, n: 7 }
        ]
    }

    function test_preset_row_number(data) {
        compare(Pack.presetRowNumber(data.row, data.idx), data.n)
    }

    function test_preset_build_and_merge() {
        var previous = { doaEnable: 0, jtk477Dev: [
            { devType: "JQ97", index: 0, snid: "HIDDEN", beam: [1, 2, 3, 4, 5, 6, 7, 8] },
            { devType: "JQ37", index: 2, snid: "A", beam: [9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9] } ] }
        var beams = Pack.emptyBeams("JQ37")
        beams[0] = 4
        var rows = [
            { model: "JQ37", unitIndex: Pack.presetUnitIndex(3, "JQ37", 0), sn: "A", beams: beams },
            { model: "JT47P", unitIndex: Pack.presetUnitIndex(5, "JT47P", 0x10005), sn: "P", beams: [-1] } ]
        var cfg = Pack.buildPresetConfig(true, rows, previous)
        compare(JSON.stringify(cfg), "{\"doaEnable\":1,\"jtk477Dev\":["
                + "{\"devType\":\"JQ37\",\"index\":2,\"snid\":\"A\",\"beam\":[4,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1]},"
                + "{\"devType\":\"JT47P\",\"index\":5,\"snid\":\"P\",\"beam\":[-1]},"
                + "{\"devType\":\"JQ97\",\"index\":0,\"snid\":\"HIDDEN\",\"beam\":[1,2,3,4,5,6,7,8]}]}")
        compare(Pack.presetBeamsFor(cfg, "A", "JQ37")[0], 4)
        compare(Pack.presetBeamsFor(cfg, "NOPE", "JQ37"), null)
        // Values outside 0..256 read as no preset.
        compare(Pack.presetBeamsFor({ jtk477Dev: [{ snid: "P", beam: [300] }] }, "P", "JT47P")[0], -1)
    }

    function test_positioning_reuses_smallest_freed() {
        var s = Pack.positionStart()
        s = Pack.positionClick(s, "A")
        s = Pack.positionClick(s, "B")
        s = Pack.positionClick(s, "C")
        compare([s.numbers.A, s.numbers.B, s.numbers.C], [0, 1, 2])     // shown 1, 2, 3
        s = Pack.positionClick(s, "B")                                    // frees number 1
        compare(s.numbers.B, undefined)
        s = Pack.positionClick(s, "D")
        compare(s.numbers.D, 1)
        s = Pack.positionClick(s, "E")
        compare(s.numbers.E, 3)
        var j = Pack.positionJson(s)
        compare(j.using_nums, 4)
        compare(j.jt47p_array[2], { index: 1, isuse: 1, sn: "D" })
    }
}
