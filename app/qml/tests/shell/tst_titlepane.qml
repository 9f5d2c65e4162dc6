import QtQuick 2.15
import QtTest 1.15
import Vyrnos 1.0
import VyrnosTest 1.0
import "qrc:/qml/update/update.js" as U
import "qrc:/qml/shell"

// The title pane's application update: what it asks the catalogue and the
// version probe, when the badge and the BETA flag show, and the hand-over
// to the updater (which only ends the program when the updater started).
Item {
    id: root
    width: 1280
    height: 300

    // The session as the pages see it: records the queries, replies on demand.
    QtObject {
        id: session
        property var calls: []
        signal getFirmVersionStrApiRep(string result, string url)
        signal getFirmVersionRep(string result)
        signal changeLogRep(string result)
        function httpGetSoftVersionStrApi(slug, map) { calls.push({ name: "query", slug: slug, map: map }) }
        function downLoadFirmStart(url, md5, tail) { calls.push({ name: "download", args: [url, md5, tail] }) }
        function httpGetChangeLog() { calls.push({ name: "changelog" }) }
    }

    Component { id: paneComponent; TitlePane { width: 1280; height: 50 } }

    TestCase {
        name: "titlepane"
        when: windowShown

        function item(version, state) {
            return { id: 11, attributes: { version: version, state: state,
                     descriptions: [{ locale: "en-us", content: "## " + version + "\n- faster" }],
                     otaFiles: [{ file: { data: { attributes: { url: "https://h/vyrnos-" + version + ".tar",
                                                                provider_metadata: { md5: "m" + version } } } } }] } }
        }
        function reply(items) { return JSON.stringify({ data: items }) }

        function init() {
            session.calls = []
            VyrnosApp.sessionmanager = session
            Updater.clearCalls()
            Updater.startWorks = true
            FirmwareCatalogue.clear()
        }
        function cleanup() {
            VyrnosApp.sessionmanager = null
        }
        function make(cfg) {
            TestHarness.resetConfig(cfg)
            var p = createTemporaryObject(paneComponent, root)
            verify(p)
            // The first check starts with the window's next frame and runs
            // on the turn of the event loop after it.
            tryVerify(function () { return p.checkTimer.running })
            wait(0)
            return p
        }

        function test_no_query_before_the_pane_is_in_a_shown_window() {
            TestHarness.resetConfig({ software_brand: "Pellicon", soft_version: "2.0.1" })
            var p = createTemporaryObject(paneComponent, null)
            verify(p)
            wait(50)
            compare(session.calls.length, 0)
            compare(p.checkTimer.running, false)
            p.parent = root
            tryCompare(session.calls, "length", 2)
            verify(p.checkTimer.running)
        }

        function test_beta_table_data() {
            return [
                { tag: "enabled", enable: "1", state: "release", want: true },
                { tag: "disabled beats beta build", enable: "0", state: "beta", want: false },
                { tag: "missing, beta build", enable: undefined, state: "beta", want: true },
                { tag: "missing, release build", enable: undefined, state: "release", want: false },
                { tag: "empty is a value", enable: "", state: "beta", want: false },
            ]
        }
        function test_beta_table(d) {
            var cfg = { software_brand: "Pellicon", soft_version: "2.0.1", soft_version_state: d.state }
            if (d.enable !== undefined)
                cfg.enable_beta = d.enable
            var p = make(cfg)
            var q = session.calls.filter(function (c) { return c.name === "query" && c.slug === p.softwareSlug })
            compare(q.length, 1)
            compare(q[0].map["filters[version][$gt]"], "2.0.1")
            compare(q[0].map["limit"], "1")
            compare(q[0].map["state"], d.want ? undefined : "release")
        }

        function test_slugs_and_start_queries() {
            var p = make({ software_brand: "Pellicon", soft_version: "2.0.1", region: "eu" })
            compare(p.softwareSlug, "vyrnos-" + Qt.platform.os + "-pellicon")
            // At once: the updater's catalogue, the software's, and the probe.
            compare(session.calls[0].slug, "vyrnos-updater-" + Qt.platform.os)
            compare(Object.keys(session.calls[0].map).length, 0)
            compare(session.calls[1].slug, p.softwareSlug)
            compare(Updater.callCount("checkVersion"), 1)
            compare(Updater.lastArgs("checkVersion"), ["Vyrnos", "2.0.1", "Pellicon", "eu"])
            compare(p.checkTimer.interval, 3600000)
            verify(p.checkTimer.repeat)
        }

        function test_badge_table_data() {
            return [
                { tag: "release", items: [item("2.1.0", "release")], visible: true, beta: false },
                { tag: "beta", items: [item("2.2.0-b1", "beta")], visible: true, beta: true },
                { tag: "empty answer", items: [], visible: false, beta: false },
            ]
        }
        function test_badge_table(d) {
            var p = make({ software_brand: "Pellicon", soft_version: "2.0.1" })
            session.getFirmVersionStrApiRep(reply(d.items), "http://c/cms/api/" + p.softwareSlug + "?limit=1&")
            compare(p.updateVisible, d.visible)
            compare(findChild(p, "updateBadge").visible, d.visible)
            compare(p.betaVisible, d.beta)
            compare(findChild(p, "betaFlag").visible, d.visible && d.beta)
            if (d.visible) {
                compare(p.strLastVersion, d.items[0].attributes.version)
                compare(p.hoverDescription(), "## " + d.items[0].attributes.version + "\n- faster")
            }
        }

        function test_updater_package_fetched() {
            var p = make({})
            session.getFirmVersionStrApiRep(reply([item("1.0", "release")]),
                                            "http://c/cms/api/vyrnos-updater-" + Qt.platform.os)
            var d = session.calls.filter(function (c) { return c.name === "download" })
            compare(d.length, 1)
            compare(d[0].args, ["https://h/vyrnos-1.0.tar", "m1.0", "updater"])
            // An entry without its file record fetches nothing, quietly.
            session.getFirmVersionStrApiRep(reply([{ id: 2, attributes: { version: "1.1" } }]),
                                            "http://c/cms/api/vyrnos-updater-" + Qt.platform.os)
            compare(session.calls.filter(function (c) { return c.name === "download" }).length, 1)
        }

        function test_probe_announcement_shows_badge() {
            var p = make({})
            verify(!p.updateVisible)
            Updater.announce("1.2.10\n")
            compare(p.updateVisible, true)
            compare(p.strLastVersionDesc, "1.2.10\n")
        }

        function test_click_writes_manifest_then_hands_over() {
            var p = make({ software_brand: "Pellicon" })
            var items = [item("2.1.0", "release")]
            session.getFirmVersionStrApiRep(reply(items), "http://c/cms/api/" + p.softwareSlug)
            // No updater folder yet: nothing is written, nothing started, and it says so.
            verify(!p.startUpdate())
            verify(p.updateFailure !== "")
            compare(Updater.callCount("updateNowStrapi"), 0)
            verify(TestHarness.makeDir("updater"))
            waitForRendering(p)     // the failure text moved the badge
            mouseClick(findChild(p, "updateBadge"))
            var written = JSON.parse(VyrnosApp.inputConfig(TestHarness.tempPath + "/updater/manifest.json"))
            // The entries as the catalogue holds them (members in any order).
            compare(written, { data: items })
            compare(Updater.callCount("updateNowStrapi"), 1)
            compare(p.updateFailure, "")
            // The updater cannot start: the program stays and shows why.
            Updater.startWorks = false
            verify(!p.startUpdate())
            verify(p.updateFailure.indexOf("could not be started") >= 0)
            verify(findChild(p, "updateFailure").visible)
        }

        // The hand-over ends the program: while a device is being upgraded
        // it is refused, naming the device, and goes ahead once it ended.
        function test_hand_over_waits_for_a_running_upgrade() {
            TestHarness.clearDevices()
            var cam = TestHarness.addDevice({ productName: "Cam C3", serialNumber: "CAM7", state: 3,
                                              config: { model: "ZQ64" } })
            var p = make({ software_brand: "Pellicon" })
            var items = [item("2.1.0", "release")]
            session.getFirmVersionStrApiRep(reply(items), "http://c/cms/api/" + p.softwareSlug)
            verify(TestHarness.makeDir("updater"))
            waitForRendering(p)
            mouseClick(findChild(p, "updateBadge"))
            compare(Updater.callCount("updateNowStrapi"), 0)
            verify(p.updateFailure.indexOf("Cam C3 (CAM7)") >= 0, p.updateFailure)
            verify(findChild(p, "updateFailure").visible)
            TestHarness.setDeviceState(cam, 2)
            verify(!p.startUpdate())
            compare(Updater.callCount("updateNowStrapi"), 0)
            TestHarness.setDeviceState(cam, 1)
            verify(p.startUpdate())
            compare(Updater.callCount("updateNowStrapi"), 1)
            compare(p.updateFailure, "")
            TestHarness.clearDevices()
        }

        // The "upgrade is running" message follows the upgrades: it names
        // those still running and goes when the last one ends.
        function test_busy_message_goes_with_the_last_upgrade() {
            TestHarness.clearDevices()
            var a = TestHarness.addDevice({ productName: "Cam C3", serialNumber: "CAM7", state: 2, config: { model: "ZQ64" } })
            var b = TestHarness.addDevice({ productName: "Cam C3", serialNumber: "CAM8", state: 3, config: { model: "ZQ64" } })
            var p = make({ software_brand: "Pellicon" })
            session.getFirmVersionStrApiRep(reply([item("2.1.0", "release")]), "http://c/cms/api/" + p.softwareSlug)
            verify(!p.startUpdate())
            verify(p.updateFailure.indexOf("Cam C3 (CAM7), Cam C3 (CAM8)") >= 0, p.updateFailure)
            TestHarness.setDeviceState(a, 1)
            tryVerify(function () { return p.updateFailure.indexOf("CAM7") < 0 }, 2000, p.updateFailure)
            verify(p.updateFailure.indexOf("Cam C3 (CAM8)") >= 0, p.updateFailure)
            TestHarness.setDeviceState(b, 1)
            tryCompare(p, "updateFailure", "")
            verify(!findChild(p, "updateFailure") || !findChild(p, "updateFailure").visible)
            // Another failure is not taken away by an upgrade's end.
            p.updateFailure = "The update could not be started: no network"
            TestHarness.setDeviceState(a, 2)
            TestHarness.setDeviceState(a, 1)
            compare(p.updateFailure, "The update could not be started: no network")
            TestHarness.clearDevices()
        }

        function test_change_log_and_setting_buttons() {
            var p = make({})
            var log = 0, setting = 0
            p.changeLogClicked.connect(function () { ++log })
            p.settingClicked.connect(function () { ++setting })
            var b = findChild(p, "changelogButton")
            if (b.visible) {
                mouseClick(b)
                compare(log, 1)
            }
            mouseClick(findChild(p, "settingsButton"))
            compare(setting, 1)
        }

        // The session's answers reach the catalogue the pages bind to; an
        // unusable one keeps what was there, and a broken one says where.
        function test_catalogue_cache_table_data() {
            return [
                { tag: "query cut from the slug", url: "http://c/cms/api/jq67?filters[state][$ne]=beta&limit=6&",
                  result: reply([item("1.0", "release")]), slug: "jq67", kept: 1, error: "" },
                { tag: "empty list keeps the old entries", url: "http://c/cms/api/jq67", result: reply([]), slug: "", kept: 2,
                  error: "" },
                { tag: "not JSON keeps them", url: "http://c/cms/api/jq67", result: "<html>", slug: "", kept: 2,
                  error: "http://c/cms/api/jq67 is not JSON" },
                { tag: "no data list keeps them", url: "http://c/cms/api/jq67", result: "{\"data\":{}}", slug: "", kept: 2,
                  error: "holds no \"data\" list" },
                { tag: "empty text ignored", url: "http://c/cms/api/jq67", result: "", slug: "", kept: 2, error: "" },
            ]
        }
        function test_catalogue_cache_table(d) {
            make({})
            FirmwareCatalogue.setItems("jq67", [item("0.1", "release"), item("0.2", "release")])
            var announced = []
            var f = function (slug) { announced.push(slug) }
            FirmwareCatalogue.slugUpdated.connect(f)
            session.getFirmVersionStrApiRep(d.result, d.url)
            FirmwareCatalogue.slugUpdated.disconnect(f)
            compare(FirmwareCatalogue.items("jq67").length, d.kept)
            compare(announced, d.slug === "" ? [] : [d.slug])
            if (d.error === "")
                compare(FirmwareCatalogue.lastError, "")
            else
                verify(FirmwareCatalogue.lastError.indexOf(d.error) >= 0, FirmwareCatalogue.lastError)
        }

        function test_version_reply_cached_by_model() {
            make({})
            session.getFirmVersionRep(JSON.stringify({ code: "0", data: { deviceUpdates: [{ productModel: "JQ67", version: "3" }] } }))
            compare(FirmwareCatalogue.versions("JQ67")[0].version, "3")
            session.getFirmVersionRep("{broken")
            compare(FirmwareCatalogue.versions("JQ67").length, 1)
            verify(FirmwareCatalogue.lastError.indexOf("not JSON") >= 0, FirmwareCatalogue.lastError)
        }
    }
}
