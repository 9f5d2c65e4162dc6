import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/shell/shell.js" as Shell

// The main window's decisions on their own.
TestCase {
    name: "shell_js"

    function getter(map) {
        return function (k) { return map.hasOwnProperty(k) ? map[k] : undefined }
    }

    function test_startup_data() {
        return [
            { tag: "empty store", cfg: {},
              want: { bindRoom: false, firstOpened: false, shareData: false, enableRoom: false, showChangelog: true,
                      showOfflineState: true, titleName: "Vyrnos", roomWidth: 0, showGuide: false },
              absent: ["enableBeta", "closeAction", "skipClosePrompt", "languageCode", "softwareBrand", "firstColor", "roomName"] },
            { tag: "empty title", cfg: { title_name: "" }, want: { titleName: "Vyrnos" }, absent: [] },
            { tag: "title", cfg: { title_name: "Room Tools" }, want: { titleName: "Room Tools" }, absent: [] },
            { tag: "brand", cfg: { software_brand: "Quorisk" }, want: { softwareBrand: "Quorisk " }, absent: [] },
            { tag: "brand hidden", cfg: { software_brand: "Quorisk", show_brand: "0" }, want: {}, absent: ["softwareBrand"] },
            { tag: "close keys", cfg: { close_action: "1", skip_close_prompt: "1", language_code: "59" },
              want: { closeAction: 1, skipClosePrompt: true, languageCode: 59 }, absent: [] },
            { tag: "skip zero", cfg: { skip_close_prompt: "0" }, want: { skipClosePrompt: false }, absent: [] },
            { tag: "numbers as numbers", cfg: { close_action: 2, skip_close_prompt: 1 },
              want: { closeAction: 2, skipClosePrompt: true }, absent: [] },
            { tag: "garbage number", cfg: { close_action: "x" }, want: {}, absent: ["closeAction"] },
            { tag: "room", cfg: { room_id: "42", enable_room: "1", room_name: "Blue", first_opened: "1" },
              want: { bindRoom: true, enableRoom: true, roomName: "Blue", firstOpened: true, showGuide: false }, absent: [] },
            { tag: "wizard", cfg: { enable_room: "1" }, want: { showGuide: true }, absent: [] },
            { tag: "hidden lists", cfg: { show_change_log: "0", show_offline_state: "0" },
              want: { showChangelog: false, showOfflineState: false }, absent: [] },
            { tag: "colours", cfg: { first_color: "#123456", second_color: "" }, want: { firstColor: "#123456" }, absent: ["secondColor"] },
            { tag: "room size", cfg: { room_width: "4.5", room_length: "6", room_height: "" },
              want: { roomWidth: 4.5, roomLength: 6, roomHeight: 0 }, absent: [] }
        ]
    }
    function test_startup(d) {
        var v = Shell.startupValues(getter(d.cfg))
        for (var k in d.want)
            compare(v[k], d.want[k], k)
        for (var i = 0; i < d.absent.length; ++i)
            compare(v[d.absent[i]], undefined, d.absent[i])
    }

    function test_close_step_data() {
        return [
            { tag: "ask", skip: false, action: 1, want: "prompt" },
            { tag: "ask even when minimising", skip: false, action: 2, want: "prompt" },
            { tag: "quit", skip: true, action: 1, want: "quit" },
            { tag: "hide", skip: true, action: 2, want: "hide" },
            { tag: "none", skip: true, action: 0, want: "none" }
        ]
    }
    function test_close_step(d) {
        compare(Shell.closeStep(d.skip, d.action), d.want)
    }

    function test_confirm_data() {
        return [
            { tag: "exit, don't ask", exit: true, skip: true, action: 1, writes: [["skip_close_prompt", "1"], ["close_action", 1]], then: "quit" },
            { tag: "exit", exit: true, skip: false, action: 1, writes: [["close_action", 1]], then: "quit" },
            { tag: "minimise", exit: false, skip: false, action: 2, writes: [["close_action", 2]], then: "hide" },
            { tag: "nothing ticked minimises", exit: false, skip: true, action: 2, writes: [["skip_close_prompt", "1"], ["close_action", 2]], then: "hide" }
        ]
    }
    function test_confirm(d) {
        var r = Shell.confirmClose(d.exit, d.skip)
        compare(r.closeAction, d.action)
        compare(r.writes, d.writes)
        compare(r.then, d.then)
    }

    function test_brand_picture_data() {
        return [
            { tag: "brand word", brand: "Ostravel", have: ["Ostravel.png"], want: "qrc:/image/logo.png" },
            { tag: "own brand", brand: "Acme", have: ["Acme.png"], want: "qrc:/image/Acme.png" },
            { tag: "own brand without picture", brand: "Acme", have: [], want: "qrc:/image/logo.png" },
            { tag: "no brand", brand: undefined, have: [".png"], want: "qrc:/image/logo.png" },
            { tag: "empty brand", brand: "", have: [".png"], want: "qrc:/image/logo.png" }
        ]
    }
    function test_brand_picture(d) {
        compare(Shell.brandPicture(d.brand, function (f) { return d.have.indexOf(f) >= 0 }), d.want)
    }

    function test_login_check_data() {
        var https = "https://cloud.example"
        return [
            { tag: "not a brand build", cfg: { software_brand: "Acme", http_client_url: https }, action: "none" },
            { tag: "skipped for this version", cfg: { software_brand: "Pellicon", login_skip_without_registration: "1",
                                                      login_skip_version: "2.0" }, version: "2.0", action: "skipped" },
            { tag: "skipped, both unknown", cfg: { software_brand: "Pellicon", login_skip_without_registration: "1",
                                                   http_client_url: https }, version: "", action: "skipped" },
            { tag: "skipped an older version", cfg: { software_brand: "Pellicon", login_skip_without_registration: "1",
                                                      login_skip_version: "1.0", http_client_url: https }, version: "2.0",
              action: "probe", url: https },
            { tag: "no token", cfg: { software_brand: "Pellicon", http_client_url: https }, action: "probe", url: https },
            { tag: "null token", cfg: { software_brand: "Pellicon", login_data: "null", http_client_url: https }, action: "probe", url: https },
            { tag: "plain http refused", cfg: { software_brand: "Pellicon", http_client_url: "http://cloud.example" }, action: "none" },
            { tag: "no address", cfg: { software_brand: "Pellicon", login_data: "tok" }, action: "none" },
            { tag: "token", cfg: { software_brand: "Tarvolo", login_data: "tok", http_client_url: https + "/" },
              action: "verify", url: https + "/userManagement/user/info", token: "tok" },
            { tag: "token in login answer", cfg: { software_brand: "Tarvolo", login_data: '{"token":"abc"}', http_client_url: https },
              action: "verify", url: https + "/userManagement/user/info", token: "abc" }
        ]
    }
    function test_login_check(d) {
        var c = Shell.loginCheck(getter(d.cfg), d.version)
        compare(c.action, d.action)
        if (d.url !== undefined)
            compare(c.url, d.url)
        if (d.token !== undefined)
            compare(c.token, d.token)
        // The token never appears in what is logged.
        if (c.reason !== undefined && d.cfg.login_data !== undefined)
            verify(c.reason.indexOf(d.cfg.login_data) < 0)
    }

    function test_token_answer_data() {
        return [
            { tag: "valid", body: '{"code":"0"}', want: "valid" },
            { tag: "valid number", body: '{"code":0}', want: "valid" },
            { tag: "refused", body: '{"code":"401"}', want: "invalid" },
            { tag: "html", body: "<html>", want: "unreadable" },
            { tag: "empty", body: "", want: "unreadable" },
            { tag: "json text", body: '"x"', want: "unreadable" }
        ]
    }
    function test_token_answer(d) {
        compare(Shell.tokenAnswer(d.body), d.want)
    }
}
