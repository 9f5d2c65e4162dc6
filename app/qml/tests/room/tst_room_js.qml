import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/room/room.js" as Room

// Room wizard rules: seats and provision-code entry, when buttons may be
// pressed, and how the room service's answers are read.
TestCase {
    name: "room_js"

    function test_seats_data() {
        return [ { tag: "0", s: "0", valid: true, typable: true },
                 { tag: "9", s: "9", valid: true, typable: true },
                 { tag: "10", s: "10", valid: true, typable: true },
                 { tag: "99", s: "99", valid: true, typable: true },
                 { tag: "100", s: "100", valid: true, typable: true },
                 { tag: "199", s: "199", valid: true, typable: true },
                 { tag: "229", s: "229", valid: true, typable: true },
                 { tag: "233", s: "233", valid: true, typable: true },
                 { tag: "234", s: "234", valid: false, typable: false },
                 { tag: "240", s: "240", valid: false, typable: false },
                 { tag: "300", s: "300", valid: false, typable: false },
                 { tag: "1000", s: "1000", valid: false, typable: false },
                 { tag: "leading zero", s: "01", valid: false, typable: false },
                 { tag: "minus", s: "-1", valid: false, typable: false },
                 { tag: "letters", s: "1a", valid: false, typable: false },
                 { tag: "space", s: " 5", valid: false, typable: false },
                 { tag: "empty", s: "", valid: false, typable: true } ]
    }
    function test_seats(d) {
        compare(Room.validSeats(d.s), d.valid)
        compare(Room.seatsTypable(d.s), d.typable)
    }

    function code(n, ch) { var s = ""; for (var i = 0; i < n; ++i) s += (ch || "a"); return s }

    function test_room_code_data() {
        return [ { tag: "48", s: code(48), typable: true, send: true },
                 { tag: "47 is sent too", s: code(47, "Z"), typable: true, send: true },
                 { tag: "1", s: "7", typable: true, send: true },
                 { tag: "49", s: code(49), typable: false, send: false },
                 { tag: "dash", s: "abc-def", typable: false, send: false },
                 { tag: "space", s: "abc def", typable: false, send: false },
                 { tag: "empty", s: "", typable: true, send: false } ]
    }
    function test_room_code(d) {
        compare(Room.roomCodeTypable(d.s), d.typable)
        compare(Room.canSendCode(d.s), d.send)
    }

    function test_buttons_data() {
        return [ { tag: "login both", f: "canLogin", a: "a@b.c", b: "pw", want: true },
                 { tag: "login no password", f: "canLogin", a: "a@b.c", b: "", want: false },
                 { tag: "login no mail", f: "canLogin", a: "", b: "pw", want: false },
                 { tag: "create", f: "canCreate", a: "Blue", b: "12", want: true },
                 { tag: "create no seats", f: "canCreate", a: "Blue", b: "", want: false },
                 { tag: "create no name", f: "canCreate", a: "", b: "12", want: false },
                 { tag: "create too many seats", f: "canCreate", a: "Blue", b: "234", want: false } ]
    }
    function test_buttons(d) { compare(Room[d.f](d.a, d.b), d.want) }

    function test_reply_data() {
        return [ { tag: "success", body: '{"code":"0","msg":"ok","data":1}', ok: true, code: "0" },
                 { tag: "number 0 is no success", body: '{"code":0,"msg":"ok"}', ok: false, code: "0" },
                 { tag: "failure", body: '{"code":"401","msg":"denied"}', ok: false, code: "401" },
                 { tag: "no code", body: '{"msg":"x"}', ok: false, code: "" },
                 { tag: "not json", body: "<html>", isNull: true },
                 { tag: "array", body: "[1]", isNull: true },
                 { tag: "null", body: "null", isNull: true } ]
    }
    function test_reply(d) {
        var r = Room.reply(d.body)
        if (d.isNull) {
            compare(r, null)
            return
        }
        compare(r.ok, d.ok)
        compare(r.code, d.code)
    }

    function test_lists() {
        var t = Room.teams('{"code":"0","data":[{"teamName":"A","teamCode":"T1","userCode":"U1"},null,{"teamName":"B"}]}')
        compare(t.length, 2)
        compare(t[0].name, "A")
        compare(t[0].teamCode, "T1")
        compare(t[0].userCode, "U1")
        compare(t[1].teamCode, "")
        compare(Room.teams('{"code":"1","data":[]}'), null)
        compare(Room.teams('{"code":"0","data":{}}'), null)
        compare(Room.teams("x"), null)
        var g = Room.groups('{"code":"0","data":[{"name":"North","code":"P1"}]}')
        compare(g.length, 1)
        compare(g[0].code, "P1")
        compare(Room.groups('{"code":"0"}'), null)
    }

    function test_created_data() {
        return [ { tag: "number id", body: '{"code":"0","data":{"id":4711}}', id: "4711" },
                 { tag: "text id", body: '{"code":"0","data":{"id":"88"}}', id: "88" },
                 { tag: "refused", body: '{"code":"500","msg":"full"}', error: "full code:500" },
                 { tag: "no id", body: '{"code":"0","data":{}}', error: " code:0" },
                 { tag: "no data", body: '{"code":"0","msg":"ok"}', error: "ok code:0" },
                 { tag: "not json", body: "oops", error: "Invalid response from server." } ]
    }
    function test_created(d) {
        var r = Room.created(d.body)
        compare(r.id, d.id)
        compare(r.error, d.error)
    }

    function test_room_by_code_data() {
        return [ { tag: "found", body: '{"code":"0","data":{"roomId":"12","roomName":"Blue"}}', id: "12", name: "Blue" },
                 { tag: "number id", body: '{"code":"0","data":{"roomId":12}}', id: "12", name: "" },
                 { tag: "used", body: '{"code":"3","msg":"used"}' },
                 { tag: "no data", body: '{"code":"0"}' },
                 { tag: "no id", body: '{"code":"0","data":{"roomName":"x"}}' },
                 { tag: "data text", body: '{"code":"0","data":"12"}' },
                 { tag: "not json", body: "" } ]
    }
    function test_room_by_code(d) {
        var r = Room.roomByCode(d.body)
        if (d.id === undefined) {
            compare(r, null)
            return
        }
        compare(r.id, d.id)
        compare(r.name, d.name)
    }

    function test_leave_step_data() {
        return [ { tag: "stored", id: "42", want: "unbind" },
                 { tag: "empty", id: "", want: "local" },
                 { tag: "absent", id: undefined, want: "local" },
                 { tag: "null", id: null, want: "local" } ]
    }
    function test_leave_step(d) { compare(Room.leaveStep(d.id), d.want) }

    function test_unbind_error() {
        compare(Room.unbindError('{"code":"7","msg":"no such room"}'), "no such room ErrorCode:7")
        compare(Room.unbindError('{"code":"7"}'), "ErrorCode:7")
        compare(Room.unbindError("x"), "Invalid response from server.")
    }
}
