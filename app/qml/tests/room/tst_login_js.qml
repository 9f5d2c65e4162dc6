import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/room/login.js" as L

// Login rules: sources, address and code checks, the service address and
// how answers are judged.
TestCase {
    name: "login_js"

    function test_source_data() {
        return [ { tag: "Ostravel", b: "Ostravel", want: 61 }, { tag: "Pellicon", b: "Pellicon", want: 62 },
                 { tag: "Quorisk", b: "Quorisk", want: 63 }, { tag: "Sablent", b: "Sablent", want: 64 },
                 { tag: "Tarvolo", b: "Tarvolo", want: 63 }, { tag: "other", b: "Acme", want: 6 },
                 { tag: "empty", b: "", want: 6 } ]
    }
    function test_source(d) { compare(L.source(d.b), d.want) }

    function test_can_login_data() {
        return [ { tag: "all good", e: "a.b@ex.io", c: "123456", p: true, want: true },
                 { tag: "no privacy", e: "a.b@ex.io", c: "123456", p: false, want: false },
                 { tag: "five digits", e: "a.b@ex.io", c: "12345", p: true, want: false },
                 { tag: "letters", e: "a.b@ex.io", c: "12a456", p: true, want: false },
                 { tag: "bad mail", e: "a.b@ex", c: "123456", p: true, want: false } ]
    }
    function test_can_login(d) { compare(L.canLogin(d.e, d.c, d.p), d.want) }

    function test_outcome_data() {
        return [ { tag: "code number 0", s: 200, b: '{"code":0,"data":{"t":1}}', ok: true, kind: "success", why: "" },
                 { tag: "code text 0", s: 200, b: '{"code":"0"}', ok: true, kind: "success", why: "" },
                 { tag: "success flag", s: 200, b: '{"success":true}', ok: true, kind: "success", why: "" },
                 { tag: "msg", s: 200, b: '{"code":5,"msg":"Wrong code"}', ok: false, kind: "refused", why: "Wrong code" },
                 { tag: "message", s: 200, b: '{"code":5,"message":"Expired"}', ok: false, kind: "refused", why: "Expired" },
                 { tag: "markup msg", s: 200, b: '{"code":5,"msg":"<b>x</b>"}', ok: false, kind: "refused", why: "<b>x</b>" },
                 { tag: "object msg", s: 200, b: '{"code":5,"msg":{"a":1}}', ok: false, kind: "refused", why: '{"a":1}' },
                 { tag: "neither", s: 200, b: '{"code":5}', ok: false, kind: "refused", why: "" },
                 { tag: "not json", s: 200, b: '<html>', ok: false, kind: "invalid", why: "" },
                 { tag: "status", s: 500, b: '{"code":0}', ok: false, kind: "network", why: "" } ]
    }
    function test_outcome(d) {
        var o = L.loginOutcome(d.s, d.b)
        compare(o.ok, d.ok)
        compare(o.kind, d.kind)
        compare(o.why, d.why)
    }

    function test_skip_data() {
        return [ { tag: "same version", f: "1", sv: "2.1.0", v: "2.1.0", want: true },
                 { tag: "updated", f: "1", sv: "2.1.0", v: "2.2.0", want: false },
                 { tag: "unknown both", f: "1", sv: "unknown", v: "", want: true },
                 { tag: "logged in", f: "0", sv: "", v: "", want: false } ]
    }
    function test_skip(d) { compare(L.skipHolds(d.f, d.sv, d.v), d.want) }
}
