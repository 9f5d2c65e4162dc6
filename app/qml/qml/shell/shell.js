.pragma library
// Decisions of the main window, kept apart from the window so they can be
// tested on their own. Configuration values are texts; a key that is not
// stored reads as undefined.

var brandWords = ["Ostravel", "Pellicon", "Quorisk", "Sablent", "Tarvolo"]

// Close actions (Global.CloseAction).
var NONE = 0
var CLOSE = 1
var MINIMIZED = 2

function present(v) {
    return v !== undefined && v !== null && String(v) !== ""
}

function text(v) {
    return present(v) ? String(v) : ""
}

function isBrandWord(brand) {
    return brandWords.indexOf(text(brand)) >= 0
}

// What the main window copies into Global at start: `get(key)` reads the
// configuration store, `betaAdmitted` is the store's own reading of the beta
// channel. Members absent from the result leave Global as it is.
function startupValues(get, betaAdmitted) {
    var r = {}
    r.bindRoom = present(get("room_id"))
    r.firstOpened = text(get("first_opened")) === "1"
    r.shareData = text(get("share_data")) === "1"
    r.enableRoom = text(get("enable_room")) === "1"
    if (betaAdmitted !== undefined)
        r.enableBeta = betaAdmitted === true
    r.showChangelog = text(get("show_change_log")) !== "0"
    r.showOfflineState = text(get("show_offline_state")) !== "0"
    var n
    if (present(get("close_action")) && !isNaN(n = parseInt(text(get("close_action")), 10)))
        r.closeAction = n
    if (present(get("skip_close_prompt")) && !isNaN(n = parseInt(text(get("skip_close_prompt")), 10)))
        r.skipClosePrompt = n !== 0
    if (present(get("language_code")) && !isNaN(n = parseInt(text(get("language_code")), 10)))
        r.languageCode = n
    if (present(get("software_brand")) && text(get("show_brand")) !== "0")
        r.softwareBrand = text(get("software_brand")) + " "
    if (present(get("first_color")))
        r.firstColor = text(get("first_color"))
    if (present(get("second_color")))
        r.secondColor = text(get("second_color"))
    if (present(get("room_name")))
        r.roomName = text(get("room_name"))
    r.titleName = present(get("title_name")) ? text(get("title_name")) : "Vyrnos"
    r.roomWidth = number(get("room_width"))
    r.roomLength = number(get("room_length"))
    r.roomHeight = number(get("room_height"))
    // Room wizard: shown at start when room mode is on and it never ran.
    r.showGuide = r.enableRoom && !r.firstOpened
    return r
}

function number(v) {
    var n = parseFloat(text(v))
    return isNaN(n) ? 0 : n
}

// What closing the window does: "prompt", "quit", "hide" or "none".
function closeStep(skipClosePrompt, closeAction) {
    if (!skipClosePrompt)
        return "prompt"
    if (closeAction === CLOSE)
        return "quit"
    if (closeAction === MINIMIZED)
        return "hide"
    return "none"
}

// The close prompt's confirmation: the new close action, the configuration
// writes (in order) and what the window does next ("quit" or "hide").
function confirmClose(exit, skip) {
    var action = exit ? CLOSE : MINIMIZED
    var writes = []
    if (skip)
        writes.push(["skip_close_prompt", "1"])
    writes.push(["close_action", action])
    return { closeAction: action, skipClosePrompt: skip, writes: writes, then: exit ? "quit" : "hide" }
}

// The program's picture for a brand: the brand's own picture for a brand
// that is not one of the five brand words (and has a picture), else the logo.
function brandPicture(brand, hasImage) {
    var b = text(brand)
    if (b !== "" && !isBrandWord(b) && hasImage(b + ".png"))
        return "qrc:/image/" + b + ".png"
    return "qrc:/image/logo.png"
}

// The start-up cloud-login check: what to do, given the configuration.
// { action: "none" | "skipped" | "probe" | "verify", url, reason }.
// It only talks to the configured service address, and only over https.
function loginCheck(get, version) {
    if (!isBrandWord(get("software_brand")))
        return { action: "none", reason: "not a brand build" }
    var base = text(get("http_client_url"))
    var token = text(get("login_data"))
    if (token === "" || token === "null") {
        var skipped = text(get("login_skip_without_registration")) === "1"
        var skipVersion = text(get("login_skip_version")) || "unknown"
        var current = text(version) || "unknown"
        if (skipped && skipVersion === current)
            return { action: "skipped", reason: "login skipped for version " + current }
        if (!/^https:\/\/[^\s]+$/.test(base))
            return { action: "none", reason: "no https service address configured" }
        return { action: "probe", url: base }
    }
    if (!/^https:\/\/[^\s]+$/.test(base))
        return { action: "none", reason: "no https service address configured" }
    return { action: "verify", url: base.replace(/\/+$/, "") + "/userManagement/user/info", token: tokenOf(token) }
}

// login_data holds the service's login answer (JSON text); its token is the
// member "token" (at the top or in "data"), or the whole text when it is not JSON.
function tokenOf(loginData) {
    try {
        var o = JSON.parse(loginData)
        if (o && typeof o === "object") {
            if (typeof o.token === "string")
                return o.token
            if (o.data && typeof o.data.token === "string")
                return o.data.token
        }
    } catch (e) {
    }
    return loginData
}

// The answer of the token check: "valid", "invalid" (ask to log in) or
// "unreadable" (not JSON: only logged).
function tokenAnswer(body) {
    var o
    try {
        o = JSON.parse(body)
    } catch (e) {
        return "unreadable"
    }
    if (!o || typeof o !== "object")
        return "unreadable"
    return String(o.code) === "0" ? "valid" : "invalid"
}

// The object of `component` (from Qt.createComponent) under parent, or null,
// with the reason logged, when the component's file did not load. Pop-ups,
// menus and tool tips are made this way when first needed.
function make(component, parent, props, what) {
    if (component.status !== 1) {  // Component.Ready
        console.error(what + " failed to load:", component.errorString())
        return null
    }
    return component.createObject(parent, props || {})
}

// ---- where a notice may appear ----
// Whether the user presses, drags or types into `item`: a press area, a
// Qt Quick Controls control that takes focus or a press, a text entry, or
// a pressable item of the program's own (buttons drawn as rectangles).
function takesInput(item) {
    if (item.acceptedButtons !== undefined && item.pressAndHoldInterval !== undefined)
        return item.acceptedButtons !== Qt.NoButton
    if (item.focusPolicy !== undefined && (item.focusPolicy !== Qt.NoFocus || item.pressed !== undefined))
        return true
    if (item.cursorPosition !== undefined && item.readOnly !== undefined)
        return !item.readOnly
    return typeof item.clicked === "function" && item.pressed !== undefined
}
// The controls shown under `item`, as the rectangles of them a user can
// reach, in `target`'s coordinates: each cut by the items that clip it
// (a control scrolled out of its page's view is not there). A press area
// or scroller over most of `backdrop` ({width, height}) is the page's own
// backdrop, no control. With `region`, only the controls over it (and the
// items that clip to a rectangle away from it are not looked into).
function controlRects(item, target, out, backdrop, clip, region) {
    out = out || []
    if (!item || !item.visible || !item.enabled)
        return out
    var p = item.mapToItem(target, 0, 0)
    var r = { x: p.x, y: p.y, width: item.width, height: item.height }
    var seen = clip ? cut(r, clip) : cut(r, r)
    var big = backdrop && item.width * 2 > backdrop.width && item.height * 2 > backdrop.height
    if (seen !== null && !big && (!region || cut(seen, region) !== null) && takesInput(item))
        out.push(seen)
    // A clipping item shows nothing of its children outside itself.
    var inner = item.clip ? seen : clip
    if (item.clip && (seen === null || (region && cut(seen, region) === null)))
        return out
    for (var i = 0; i < item.children.length; ++i)
        controlRects(item.children[i], target, out, backdrop, inner, region)
    return out
}
// The part of rectangle a inside rectangle b, or null.
function cut(a, b) {
    var x = Math.max(a.x, b.x), y = Math.max(a.y, b.y)
    var right = Math.min(a.x + a.width, b.x + b.width), bottom = Math.min(a.y + a.height, b.y + b.height)
    return right > x && bottom > y ? { x: x, y: y, width: right - x, height: bottom - y } : null
}
function overlaps(a, b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
}
// The first of `places` ({x, y} of a w x h notice) that covers none of
// `rects`; when every one covers some, the one that covers the least.
function freePlace(places, w, h, rects) {
    var best = places[0], least = -1
    for (var i = 0; i < places.length; ++i) {
        var r = { x: places[i].x, y: places[i].y, width: w, height: h }
        var covered = 0
        for (var k = 0; k < rects.length; ++k) {
            var c = cut(r, rects[k])
            if (c)
                covered += c.width * c.height
        }
        if (covered === 0)
            return places[i]
        if (least < 0 || covered < least) {
            least = covered
            best = places[i]
        }
    }
    return best
}
