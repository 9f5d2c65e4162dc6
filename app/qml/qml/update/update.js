.pragma library
.import "../shared/destination.js" as Dst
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
    return Dst.checked(d)
}

// A single unit: JGY47 has its own address, every other unit its row's.
function unitDestination(model, row) {
    if (String(model) === "JGY47") return Dst.controlUnit
    return Dst.unit(row)
}

// A group card: each checked unit at its own row (rows[i] is the row of the
// card's i-th unit). Like units need not lie in consecutive rows: another
// model's unit may sit between them.
function groupDestination(rows, checked) {
    var chosen = []
    for (var i = 0; i < checked.length; ++i)
        if (checked[i]) {
            if (!Array.isArray(rows) || i >= rows.length) return -1
            chosen.push(rows[i])
        }
    return Dst.units(chosen)
}

// Every unit of a card at its own row: what a local file asked for by the
// card is offered to, whatever is checked.
function rowsDestination(rows) {
    return Array.isArray(rows) ? Dst.units(rows) : -1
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

// The number after a unit's name: from its sub-index, or without one its
// position (from 0) + 1.
function unitNumber(indexId, position) {
    if (indexId >= 0xD000000) return indexId & 0xFFFF
    if (indexId < 0) return position + 1
    return indexId + 1
}

// The same on a group card: without a sub-index, the unit's own cascade
// row (never its place on the card, which shifts with the units of other
// models between).
function unitRowNumber(indexId, row) {
    return indexId < 0 ? row : unitNumber(indexId, 0)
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

// The members of a catalogue item: under "attributes" as the catalogue sends
// them, or flat (older answers and the tests' own items).
function fields(item) {
    if (!item || typeof item !== "object") return null
    var a = item.attributes
    return (a && typeof a === "object" && !Array.isArray(a)) ? a : item
}

// The first file record of a catalogue item as {url, md5}: otaFiles[0].file
// .data.attributes holds "url" and provider_metadata.md5. null when any of
// it is missing.
function firstFile(item) {
    var f = fields(item)
    if (!f || !Array.isArray(f.otaFiles) || f.otaFiles.length === 0) return null
    var rec = f.otaFiles[0]
    var attr = rec && rec.file && rec.file.data && rec.file.data.attributes
    if (!attr || typeof attr.url !== "string" || attr.url === "") return null
    var meta = attr.provider_metadata
    var md5 = meta && typeof meta.md5 === "string" ? meta.md5 : ""
    if (md5 === "") return null
    return { url: attr.url, md5: md5 }
}

// A version text as {nums, pre}: "V9.1.0" -> [9, 1, 0], "9.2.0-beta" ->
// [9, 2, 0] and "beta". null when it does not start with a number.
function versionParts(v) {
    var t = String(v === undefined || v === null ? "" : v).trim().toLowerCase()
    if (t.charAt(0) === "v") t = t.substring(1)
    var m = /^(\d+(?:\.\d+)*)(.*)$/.exec(t)
    if (!m) return null
    var nums = m[1].split(".").map(Number)
    while (nums.length > 1 && nums[nums.length - 1] === 0) nums.pop()
    return { nums: nums, pre: m[2].replace(/^[-+._\s]+/, "") }
}

// -1, 0 or 1 as a is older, the same or newer than b; null when either
// cannot be read as a version. A pre-release is older than its release.
function compareVersions(a, b) {
    var x = versionParts(a), y = versionParts(b)
    if (!x || !y) return null
    var n = Math.max(x.nums.length, y.nums.length)
    for (var i = 0; i < n; ++i) {
        var p = i < x.nums.length ? x.nums[i] : 0, q = i < y.nums.length ? y.nums[i] : 0
        if (p !== q) return p < q ? -1 : 1
    }
    if (x.pre === y.pre) return 0
    if (x.pre === "") return 1
    if (y.pre === "") return -1
    return x.pre < y.pre ? -1 : 1
}

// Whether every unit of a card already runs `version`: then the card does
// not offer it. Units of unknown version keep it offered.
function runsVersion(running, version) {
    if (!Array.isArray(running) || running.length === 0) return false
    for (var i = 0; i < running.length; ++i)
        if (compareVersions(running[i], version) !== 0) return false
    return true
}

// Rows of the version combo box: local file first, then each well-formed
// catalogue item (version text, id and a file); malformed items are skipped,
// and so is the version every unit of the card (`running`) already runs.
function versionRows(items, running) {
    var rows = [{ text: "Select Local Upgrade File", value: -1, badge: "", version: "" }]
    if (!Array.isArray(items)) return rows
    for (var i = 0; i < items.length; ++i) {
        var it = items[i]
        var f = fields(it)
        if (!f || f.version === undefined || f.version === null || it.id === undefined || firstFile(it) === null)
            continue
        if (runsVersion(running, f.version))
            continue
        rows.push({ text: String(f.version), value: it.id, badge: stateBadge(f.state), version: String(f.version) })
    }
    return rows
}

// The row the combo box starts on: the first catalogue row newer than some
// unit's version (or of a version that cannot be compared). Older versions
// stay listed for a deliberate downgrade but are not put forward: with
// nothing newer, the local file row.
function preferredRow(rows, running) {
    for (var i = 1; i < rows.length; ++i) {
        if (!Array.isArray(running) || running.length === 0) return i
        for (var j = 0; j < running.length; ++j) {
            var c = compareVersions(rows[i].version, running[j])
            if (c === null || c > 0) return i
        }
    }
    return 0
}

// The catalogue item with that id, searched from the end.
function itemById(items, id) {
    if (!Array.isArray(items)) return null
    for (var i = items.length - 1; i >= 0; --i)
        if (items[i] && items[i].id === id) return items[i]
    return null
}

// The id of the catalogue item whose first file is that package (address
// and, when given, MD5), searched from the end; null when none is.
function itemIdForFile(items, url, md5) {
    if (!Array.isArray(items) || url === undefined || url === null || String(url) === "") return null
    var sum = md5 === undefined || md5 === null ? "" : String(md5).toLowerCase()
    for (var i = items.length - 1; i >= 0; --i) {
        var f = firstFile(items[i])
        if (f && f.url === String(url) && (sum === "" || f.md5.toLowerCase() === sum)) return items[i].id
    }
    return null
}

// What the update page can offer for a cut upgrade on record (the
// facade's interruptedUpgrade): "update" ("Update" starts it again, the
// card showing it), "file" (its local file can no longer be read),
// "version" (the catalogue no longer offers its package), or "" while the
// catalogue has not answered. offered: whether the card's catalogue holds
// its package (null: not known yet).
function cutAdvice(cut, offered) {
    if (!cut || cut.progress === undefined) return ""
    if (cut.local === true || (cut.source !== undefined && !/^https?:/.test(String(cut.source))))
        return cut.fileUsable === true ? "update" : "file"
    if (offered === null || offered === undefined) return ""
    return offered ? "update" : "version"
}

function languageKey(languageCode, localeLanguage) {
    return (languageCode === 25 || (languageCode === 0 && localeLanguage === 25)) ? "zh-cn" : "en-us"
}

// The first description of the item in that locale; "" when none.
function description(item, key) {
    var f = fields(item)
    if (!f || !Array.isArray(f.descriptions)) return ""
    for (var i = 0; i < f.descriptions.length; ++i) {
        var d = f.descriptions[i]
        if (d && d.locale === key && typeof d.content === "string") return d.content
    }
    return ""
}

function stateBadge(state) {
    return state === "beta" ? "BETA" : (state === "alpha" ? "ALPHA" : "")
}

// --- The cascade list ---

// A row's model as text: a unit without a configuration row reads as a
// number there, and has no model ("").
function modelText(value) {
    return typeof value === "string" ? value : ""
}

// Cards of the cascade list over the rows' models: one card per shown row,
// {row, model, kind, units: [rows listed on the card]}. Models of
// firstRowOnlyModels show only their first row, which lists every row of
// its model; the OVT cards list every row; rows of other models get none.
// A unit of no known model gets a card of its own ("unknown") that offers
// no firmware, so it is neither hidden nor taken for another model.
function cascadeCards(models) {
    var cards = []
    var seen = {}
    for (var r = 0; r < models.length; ++r) {
        var m = String(models[r])
        if (m === "") {
            cards.push({ row: r, model: "", kind: "unknown", units: [r] })
            continue
        }
        if (firstRowOnlyModels.indexOf(m) >= 0) {
            if (seen[m]) continue
            seen[m] = true
        }
        var kind = cardKind(m)
        if (kind === "") continue
        var units = []
        if (kind === "single") units = [r]
        else if (kind === "cascade") for (var i = 0; i < models.length; ++i) units.push(i)
        else for (var j = 0; j < models.length; ++j) if (String(models[j]) === m) units.push(j)
        cards.push({ row: r, model: m, kind: kind, units: units })
    }
    return cards
}

// A key per card of cascadeCards that stays with the card while units join
// or leave before it: a group card by its kind and model, a single card by
// its unit's key (unit[r] is the key of row r, the list model's unit_key).
function cardKeys(cards, unit) {
    var seen = {}
    var out = []
    for (var i = 0; i < cards.length; ++i) {
        var c = cards[i]
        var k = c.kind === "single" || c.kind === "unknown" ? c.kind + ":" + c.model + ":" + unit[c.row]
                                                             : c.kind + ":" + c.model
        var n = seen[k] === undefined ? 0 : seen[k] + 1
        seen[k] = n
        out.push(n === 0 ? k : k + "/" + n)
    }
    return out
}

// Brings a ListModel of cards in line with `entries` ({key, ...}, in the
// order shown): a card whose key is still there is moved and its other
// members updated in place, so the card and what the user chose on it
// stay; the others are made or dropped.
function syncCards(listModel, entries) {
    for (var i = 0; i < entries.length; ++i) {
        var entry = entries[i]
        var at = -1
        for (var j = i; j < listModel.count && at < 0; ++j)
            if (listModel.get(j).key === entry.key)
                at = j
        if (at < 0) {
            listModel.insert(i, entry)
            continue
        }
        if (at !== i)
            listModel.move(at, i, 1)
        var now = listModel.get(i)
        for (var name in entry)
            if (name !== "key" && now[name] !== entry[name])
                listModel.setProperty(i, name, entry[name])
    }
    if (listModel.count > entries.length)
        listModel.remove(entries.length, listModel.count - entries.length)
}

// Whether the one-time notice about JTK477 firmware is due.
function jtk477NoticeDue(models, notified) {
    return models.indexOf("JTK477") >= 0 && String(notified) !== "1"
}

// What "Update" of a group card starts: {call, target} where call is
// "startUpgradeUltra" (sub-index mask text, JT47P) or "startUpgrade"
// (destination); {error} when nothing can be started.
function groupUpgrade(model, rows, checked, indexIds) {
    var any = false
    for (var i = 0; i < checked.length; ++i) if (checked[i]) any = true
    if (!any) return { error: "none" }
    if (String(model) === "JT47P") {
        var ids = []
        for (var k = 0; k < checked.length; ++k) if (checked[k]) ids.push(indexIds[k])
        var mask = subIndexMask(ids)
        return mask === "" ? { error: "range" } : { call: "startUpgradeUltra", target: mask }
    }
    var d = groupDestination(rows, checked)
    return d < 0 ? { error: "range" } : { call: "startUpgrade", target: d }
}

// Whether a group card keeps a local file offered for destination d.
function sharesBit(cardDst, d) {
    return cardDst > 0 && d > 0 && (cardDst & d) !== 0
}

// "" while a unit works; otherwise what its last upgrade ended in.
function resultText(updateState) {
    if (updateState === 3) return "success"
    if (updateState === 4) return "error"
    return ""
}

// The card's result: "success", "disconnected" (failed because the device
// went away: kept after it returns), "notstarted" (refused before anything
// reached the device, e.g. its file), "error" or "". reason is the
// facade's upgradeFailureReason of the device, notStarted its
// upgradeNotStarted.
function resultKind(updateState, reason, notStarted) {
    var r = resultText(updateState)
    if (r === "error" && reason === "device disconnected") return "disconnected"
    if (r === "error" && notStarted === true) return "notstarted"
    return r
}

// The percentage the card can show, or -1 when none is known: while the
// unit's data moves (its progress), while it is checked (all sent), and
// while the device flashes before the first report (nothing sent yet).
function knownPercent(updateState, progress, flashing) {
    if (updateState === 2) return 100
    if (updateState === 1 || (flashing && updateState === 0))
        return Math.max(0, Math.min(100, Math.round(Number(progress) || 0)))
    return -1
}
