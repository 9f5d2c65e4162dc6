.pragma library
// Login page rules: code-request source by brand, address checks, answers.

var emailPattern = /^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$/
var codePattern = /^[0-9]{6}$/

function source(brand) {
    var t = { "Ostravel": 61, "Pellicon": 62, "Quorisk": 63, "Sablent": 64, "Tarvolo": 63 }
    return t.hasOwnProperty(brand) ? t[brand] : 6
}

function validEmail(s) { return emailPattern.test(String(s)) }
function validCode(s) { return codePattern.test(String(s)) }
function canLogin(email, code, agreed) { return validEmail(email) && validCode(code) && agreed === true }

// {ok, kind, why, data} for a login answer with its HTTP status. kind is
// "success", "network", "invalid" or "refused" (with the service's own
// words in why, possibly empty); the page words each in its language.
function loginOutcome(status, body) {
    if (status !== 200) return { ok: false, kind: "network", why: "" }
    var r
    try { r = JSON.parse(body) } catch (e) { r = undefined }
    if (r === undefined || r === null || typeof r !== "object")
        return { ok: false, kind: "invalid", why: "" }
    if (r.code === 0 || r.code === "0" || r.success === true)
        return { ok: true, kind: "success", why: "", data: r.hasOwnProperty("data") ? r.data : undefined }
    var why = r.msg || r.message || ""
    return { ok: false, kind: "refused", why: typeof why === "string" ? why : JSON.stringify(why) }
}

function versionWord(v) { return (v === undefined || v === null || String(v) === "") ? "unknown" : String(v) }

// Whether a remembered skip holds for the running version.
function skipHolds(skipFlag, skipVersion, softVersion) {
    return String(skipFlag) === "1" && versionWord(skipVersion) === versionWord(softVersion)
}
