.pragma library
// Firmware update pages: destinations, unit masks, labels and catalogue rows.

// Models that group their units into cascade cards.
var cascadeListModels = ["JTK477", "JTK477S", "JQ67", "JQ67N", "JQ67NP", "JQ66", "JQ67S", "JQ64T", "JQ64S",
                         "JQ84T", "JQ84S", "JQ84SC", "QG87R", "OVT47T", "OVT63T"]
// In the cascade list only the first row of these models is shown.
var firstRowOnlyModels = ["JT47P", "JQ37", "JQ97", "JQ64T", "JQ67N", "JQ67NP", "JQ64S", "JQ84S", "JQ84SC",
                          "JRQ677", "JQ67", "JQ66", "JQ67S"]

function usesCascadeList(model) {
    return cascadeListModels.indexOf(String(model)) >= 0
}

// Which card a cascade row gets: "single", "checked" (unit check boxes),
// "all" (every unit of its model), "cascade" (every row) or "" (no card).
function cardKind(model) {
    model = String(model)
    if (["JTK477", "JTK477S", "QG87R", "JGY47"].indexOf(model) >= 0) return "single"
    if (["JQ97", "JQ37", "JT47P", "JQ67", "JQ67N", "JQ67NP", "JQ66", "JQ67S"].indexOf(model) >= 0) return "checked"
    if (["JQ64T", "JQ64S", "JQ84S", "JQ84SC", "JRQ677"].indexOf(model) >= 0) return "all"
    if (["OVT47T", "OVT63T"].indexOf(model) >= 0) return "cascade"
    return ""
}

// Destinations are 16-bit words: anything wider is refused (-1).
function checkedDestination(d) {
    return (d > 0 && d <= 0xFFFF) ? d : -1
}

// A single unit: JGY47 has its own address, every other unit 0x02 << row.
function unitDestination(model, row) {
    if (String(model) === "JGY47") return 0x400
    return checkedDestination(0x02 * Math.pow(2, row))
}

// A group card: base 0x02 << cardRow, plus base << i for each checked unit i.
function groupDestination(cardRow, checked) {
    var base = 0x02 * Math.pow(2, cardRow)
    var sum = 0
    for (var i = 0; i < checked.length; ++i)
        if (checked[i]) sum += base * Math.pow(2, i)
    return checkedDestination(sum)
}

// 128 characters, "1" at 127 - index_id for each chosen unit; "" when an
// index is out of range.
function subIndexMask(indexIds) {
    var a = []
    for (var i = 0; i < 128; ++i) a.push("0")
    for (var j = 0; j < indexIds.length; ++j) {
        var id = Number(indexIds[j])
        if (!(id >= 0 && id <= 127) || Math.floor(id) !== id) return ""
        a[127 - id] = "1"
    }
    return a.join("")
}

// The number after a unit's name in a group.
function unitNumber(indexId, position) {
    if (indexId >= 0xD000000) return indexId & 0xFFFF
    if (indexId < 0) return position + 1
    return indexId + 1
}

function maskedSerial(serial, hidingKeys) {
    serial = String(serial === undefined || serial === null ? "" : serial)
    if (hidingKeys === undefined || hidingKeys === null || String(hidingKeys) === "0" || String(hidingKeys) === "")
        return serial
    var parts = String(hidingKeys).split("|")
    for (var i = 0; i < parts.length; ++i)
        if (parts[i] !== "" && serial.indexOf(parts[i]) >= 0)
            return "******************"
    return serial
}

// Whether a chosen local file's name carries one of the card's keywords.
function fileAllowed(fileUrl, keywords) {
    var name = String(fileUrl).split("/").pop().toLowerCase()
    var keys = String(keywords === undefined || keywords === null ? "" : keywords).toLowerCase().split("|")
    for (var i = 0; i < keys.length; ++i)
        if (keys[i] !== "" && name.indexOf(keys[i]) >= 0) return true
    return false
}

// The first file record of a catalogue item as {url, md5}: otaFiles[0].file
// .data.attributes holds "url" and provider_metadata.md5. null when any of
// it is missing.
function firstFile(item) {
    if (!item || typeof item !== "object" || !Array.isArray(item.otaFiles) || item.otaFiles.length === 0) return null
    var rec = item.otaFiles[0]
    var attr = rec && rec.file && rec.file.data && rec.file.data.attributes
    if (!attr || typeof attr.url !== "string" || attr.url === "") return null
    var meta = attr.provider_metadata
    var md5 = meta && typeof meta.md5 === "string" ? meta.md5 : ""
    if (md5 === "") return null
    return { url: attr.url, md5: md5 }
}

// Rows of the version combo box: local file first, then each well-formed
// catalogue item (version text, id and a file); malformed items are skipped.
function versionRows(items) {
    var rows = [{ text: "Select Local Upgrade File", value: -1, badge: "" }]
    if (!Array.isArray(items)) return rows
    for (var i = 0; i < items.length; ++i) {
        var it = items[i]
        if (!it || typeof it !== "object" || it.version === undefined || it.id === undefined || firstFile(it) === null)
            continue
        var badge = it.state === "beta" ? "BETA" : (it.state === "alpha" ? "ALPHA" : "")
        rows.push({ text: String(it.version), value: it.id, badge: badge })
    }
    return rows
}

// The catalogue item with that id, searched from the end.
function itemById(items, id) {
    if (!Array.isArray(items)) return null
    for (var i = items.length - 1; i >= 0; --i)
        if (items[i] && items[i].id === id) return items[i]
    return null
}

function languageKey(languageCode, localeLanguage) {
    return (languageCode === 25 || (languageCode === 0 && localeLanguage === 25)) ? "zh-cn" : "en-us"
}

// The first description of the item in that locale; "" when none.
function description(item, key) {
    if (!item || !Array.isArray(item.descriptions)) return ""
    for (var i = 0; i < item.descriptions.length; ++i) {
        var d = item.descriptions[i]
        if (d && d.locale === key && typeof d.content === "string") return d.content
    }
    return ""
}
