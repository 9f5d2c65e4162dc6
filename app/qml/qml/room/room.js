.pragma library
// Room wizard rules: what the fields accept, when a button may be pressed,
// and how the room service's answers are read.

// Whole numbers 0 to 233.
var seatsPattern = /^((23[0-3])|(2[0-2]\d)|(1\d{2})|([1-9]?\d))$/
// What the seats field lets through while typing (a prefix of a valid number).
var seatsTypingPattern = /^((23[0-3]?)|(2[0-2]?\d?)|(1\d{0,2})|([1-9]?\d?))$/
// A provision code is 48 letters and digits; shorter codes may be typed and sent.
var roomCodeLength = 48
var roomCodeTypingPattern = /^[0-9a-zA-Z]{0,48}$/

function text(v) { return v === undefined || v === null ? "" : String(v) }

function validSeats(s) { return seatsPattern.test(text(s)) }
function seatsTypable(s) { return seatsTypingPattern.test(text(s)) }
function roomCodeTypable(s) { return roomCodeTypingPattern.test(text(s)) }

function canLogin(email, password) { return text(email) !== "" && text(password) !== "" }
function canCreate(name, seats) { return text(name) !== "" && validSeats(seats) }
function canSendCode(code) { return text(code) !== "" && roomCodeTypable(code) }

// The envelope of a room service answer: {ok, code, msg, data}; ok only for
// the code "0" as a string. null when the answer is not a JSON object.
function reply(body) {
    var r
    try { r = JSON.parse(text(body)) } catch (e) { return null }
    if (r === null || typeof r !== "object" || Array.isArray(r))
        return null
    var code = r.hasOwnProperty("code") ? r.code : undefined
    return { ok: code === "0", code: text(code), msg: text(r.msg), data: r.data }
}

// List entries of a team answer: {name, teamCode, userCode}; null when the
// answer is not a success with a list.
function teams(body) {
    var r = reply(body)
    if (!r || !r.ok || !Array.isArray(r.data))
        return null
    return r.data.filter(function (t) { return t !== null && typeof t === "object" }).map(function (t) {
        return { name: text(t.teamName), teamCode: text(t.teamCode), userCode: text(t.userCode) }
    })
}

// List entries of a group answer: {name, code}.
function groups(body) {
    var r = reply(body)
    if (!r || !r.ok || !Array.isArray(r.data))
        return null
    return r.data.filter(function (g) { return g !== null && typeof g === "object" }).map(function (g) {
        return { name: text(g.name), code: text(g.code) }
    })
}

// A room creation answer: {id} of the new room, or {error} to show.
function created(body) {
    var r = reply(body)
    if (!r)
        return { error: "Invalid response from server." }
    var id = r.ok && r.data !== null && typeof r.data === "object" ? text(r.data.id) : ""
    if (r.ok && id !== "")
        return { id: id }
    return { error: r.msg + " code:" + r.code }
}

// A provision code answer: {id, name} of the room; null for every failure.
function roomByCode(body) {
    var r = reply(body)
    if (!r || !r.ok || r.data === null || typeof r.data !== "object")
        return null
    var id = text(r.data.roomId)
    if (id === "")
        return null
    return { id: id, name: text(r.data.roomName) }
}

// What a login for leaving the room leads to: "unbind" asks the service
// first; "local" has no stored room to name, so nothing is sent.
function leaveStep(roomId) { return text(roomId) === "" ? "local" : "unbind" }

// The message under the password after a refused unbinding.
function unbindError(body) {
    var r = reply(body)
    if (!r)
        return "Invalid response from server."
    return (r.msg !== "" ? r.msg + " " : "") + "ErrorCode:" + r.code
}
