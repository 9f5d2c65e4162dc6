/*
 * Tests drive the simulator through the hidport layer and the Simulator API. An echo kind,
 * registered during static initialization, turns each write into an input report. The fixture
 * clears the simulator before and after each test, so paths never collide across tests. The tests
 * cover enumeration and I/O across an unplug, input fan-out to several handles, readable errors
 * from bad scenarios and ids, feature-report echo by the capchip_bystander kind, and range checks
 * on scenario numbers for the orvix, ms2131 and echo kinds.
 */
#include "devsim/devsim.h"
#include "hidport/hidport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <fstream>

namespace hp = vyrnos::hidport;

namespace {
// Answers every output report with the same bytes as an input report.
class EchoDevice : public devsim::SimDevice
{
public:
    using SimDevice::SimDevice;
    // Returns the full length, so a write of 4 bytes reports 4.
    int onWrite(const uint8_t* d, size_t n) override
    {
        pushInput(std::vector<uint8_t>(d, d + n));
        return static_cast<int>(n);
    }
};
// The namespace-scope const makes registration run during static initialization, before any test
// starts. The factory ignores the configuration.
const bool registered = devsim::registerKind(
    "echo", [](const devsim::DeviceIdentity& id, const nlohmann::json&) { return std::make_shared<EchoDevice>(id); });

struct DevsimTest : ::testing::Test
{
    // clear also runs every registered clear hook; clearing in TearDown keeps a failed test's
    // devices from reaching the next one.
    void SetUp() override { devsim::Simulator::instance().clear(); }
    void TearDown() override { devsim::Simulator::instance().clear(); }
};
}  // namespace

TEST_F(DevsimTest, SeamRoutesToSimulatorWhenSelected)
{
    ASSERT_TRUE(registered);
    // The hp checks below depend on hidport being in simulated mode, so ASSERT stops the test
    // otherwise.
    ASSERT_TRUE(hp::simulated());
    // The vid as hex text and the pid as a number are both accepted; the enumerate below filters
    // on vid only.
    devsim::Simulator::instance().add("echo", {{"path", "sim:echo"}, {"vid", "0x1234"}, {"pid", 7}, {"serial", "S1"}});
    hid_device_info* devs = hp::enumerate(0x1234, 0);
    ASSERT_NE(devs, nullptr);
    EXPECT_STREQ(devs->path, "sim:echo");
    EXPECT_EQ(devs->product_id, 7);
    EXPECT_EQ(std::wstring(devs->serial_number), L"S1");
    EXPECT_EQ(devs->next, nullptr);
    hp::freeEnumeration(devs);

    hid_device* h = hp::openPath("sim:echo");
    ASSERT_NE(h, nullptr);
    const unsigned char msg[] = {5, 1, 2, 3};
    EXPECT_EQ(hp::write(h, msg, sizeof msg), 4);
    unsigned char buf[16] = {};
    // The echo lands in the writing handle's own queue; the 16-byte buffer is larger than the
    // report, so 4 comes back.
    EXPECT_EQ(hp::readTimeout(h, buf, sizeof buf, 100), 4);
    EXPECT_EQ(buf[3], 3);
    // The queue is now empty, so the 10 ms wait runs out and gives 0.
    EXPECT_EQ(hp::readTimeout(h, buf, sizeof buf, 10), 0);  // time-out

    // Unplugging makes the open handle fail, as a real removal does.
    std::vector<std::pair<std::string, bool>> events;
    // The listener captures events by reference and is removed before events goes out of scope.
    int tok = devsim::Simulator::instance().addPlugListener(
        [&](const std::string& p, bool arrived) { events.emplace_back(p, arrived); });
    EXPECT_TRUE(devsim::Simulator::instance().remove("sim:echo"));
    // remove unplugged the device, so the read gives -1 at once rather than a timeout, and write
    // fails the alive check.
    EXPECT_EQ(hp::readTimeout(h, buf, sizeof buf, 100), -1);
    EXPECT_EQ(hp::write(h, msg, sizeof msg), -1);
    hp::close(h);
    devsim::Simulator::instance().removePlugListener(tok);
    // Exactly one event, because the listener was added after the device arrived.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].second);
    // A removed device is no longer found, so it cannot be reopened.
    EXPECT_EQ(hp::openPath("sim:echo"), nullptr);
}

// As hidraw: every open handle reads every input report; one handle reading
// takes nothing from another.
TEST_F(DevsimTest, EveryOpenHandleReadsEveryInputReport)
{
    auto dev = devsim::Simulator::instance().add("echo", {{"path", "sim:echo2"}, {"vid", 1}, {"pid", 2}});
    const std::vector<uint8_t> early{5, 9};
    dev->pushInput(early);  // before any open: kept for the first handle
    hid_device* a = hp::openPath("sim:echo2");
    hid_device* b = hp::openPath("sim:echo2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    unsigned char buf[16] = {};
    // a attached first and took the early report when its queue was swapped in; b started with an
    // empty queue, so it times out with 0.
    EXPECT_EQ(hp::readTimeout(a, buf, sizeof buf, 100), 2);
    EXPECT_EQ(buf[1], 9);
    EXPECT_EQ(hp::readTimeout(b, buf, sizeof buf, 10), 0);

    const unsigned char msg[] = {5, 1, 2};
    // Written through b, but the echo is copied to both a's and b's queues.
    EXPECT_EQ(hp::write(b, msg, sizeof msg), 3);
    for (hid_device* h : {a, b}) {
        std::fill(std::begin(buf), std::end(buf), 0);
        EXPECT_EQ(hp::readTimeout(h, buf, sizeof buf, 100), 3);
        EXPECT_EQ(buf[2], 2);
    }
    // A closed handle's queue is gone; the other one goes on.
    hp::close(a);
    EXPECT_EQ(hp::write(b, msg, sizeof msg), 3);
    EXPECT_EQ(hp::readTimeout(b, buf, sizeof buf, 100), 3);
    // b has read its copy, a's queue left with it, and input_ is empty, so the largest backlog is
    // 0.
    EXPECT_EQ(dev->pendingInput(), 0u);
    hp::close(b);
}

TEST_F(DevsimTest, BadScenariosGiveReadableErrors)
{
    auto& sim = devsim::Simulator::instance();
    struct Case
    {
        const char* json;
        const char* fragment;
    };
    // Each case fails a different check: no devices array, no kind, an unregistered kind, and a
    // vid of the wrong type.
    const Case cases[] = {
        {R"({})", "devices"},
        {R"({"devices":[{"path":"x"}]})", "kind"},
        {R"({"devices":[{"kind":"nope"}]})", "unknown"},
        {R"({"devices":[{"kind":"echo","vid":true}]})", "vid"},
    };
    for (const auto& c : cases) {
        try {
            sim.loadScenario(nlohmann::json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
    const std::string broken = ::testing::TempDir() + "devsim_broken.json";
    // Truncated JSON: whether the problem check or the parser refuses it, the error is a
    // runtime_error, and only the type is checked here.
    std::ofstream(broken) << "{\"devices\": [";
    EXPECT_THROW(sim.loadScenarioFile(broken), std::runtime_error);
    std::remove(broken.c_str());
    EXPECT_THROW(sim.loadScenarioFile("/nonexistent/x.json"), std::runtime_error);

    // Nested beyond any real scenario: refused before it is parsed, the file named.
    const std::string deep = ::testing::TempDir() + "devsim_deep.json";
    // 100000 levels of brackets: the file is refused by the depth check, so the kind is never
    // looked up.
    std::ofstream(deep) << "{\"devices\": [{\"kind\": \"orvix\", \"x\": " << std::string(100000, '[')
                        << std::string(100000, ']') << "}]}";
    try {
        sim.loadScenarioFile(deep);
        ADD_FAILURE() << "a scenario nested 100000 levels deep was loaded";
    } catch (const std::runtime_error& e) {
        // Matches loadScenarioFile's format: the quoted file name, then "refused: ", then the
        // problem text.
        EXPECT_NE(std::string(e.what()).find("'" + deep + "' refused: it nests deeper than 64"), std::string::npos)
            << e.what();
    }
    std::remove(deep.c_str());
}

// A bad id names the device and the key; nothing is silently read as 0.
TEST_F(DevsimTest, BadIdsNameTheDeviceAndTheKey)
{
    auto& sim = devsim::Simulator::instance();
    struct Case
    {
        const char* key;
        nlohmann::json value;
        const char* says;
    };
    // Covers parseId's branches: non-hex and non-decimal characters, trailing letters, bare "0x",
    // empty text, a sign, hex that fits 8 digits but exceeds 0xFFFF, integers out of range, and a
    // float.
    const Case cases[] = {
        {"vid", "0xZZ", "\"0xZZ\" is not a number"},
        {"pid", "zebra", "\"zebra\" is not a number"},
        {"pid", "12abc", "\"12abc\" is not a number"},
        {"vid", "0x", "\"0x\" is not a number"},
        {"vid", "", "\"\" is not a number"},
        {"vid", "-5", "\"-5\" is not a number"},
        {"pid", "0x10000", "\"0x10000\" is out of range"},
        {"usage_page", 70000, "70000 is out of range"},
        {"release", -1, "-1 is out of range"},
        {"usage", 1.5, "must be a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The good device comes first, so the error must name the second. The good one was already
        // added when the throw came, hence the clear at the end of each round.
        nlohmann::json scenario = {{"devices",
                                    {{{"kind", "echo"}, {"path", "sim:good"}, {"vid", "0x2E8A"}},
                                     {{"kind", "echo"}, {"path", "sim:culprit"}, {c.key, c.value}}}}};
        try {
            sim.loadScenario(scenario);
            ADD_FAILURE() << c.value.dump();
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("'sim:culprit' (kind 'echo')"), std::string::npos) << what;
            EXPECT_NE(what.find(std::string("'") + c.key + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
        sim.clear();
    }
    // Good spellings still read as before.
    auto dev = sim.add("echo", {{"path", "sim:ok"}, {"vid", "0x2e8A"}, {"pid", "4660"}, {"release", 0xFFFF}});
    EXPECT_EQ(dev->identity().vid, 0x2E8A);
    EXPECT_EQ(dev->identity().pid, 4660);
    EXPECT_EQ(dev->identity().release, 0xFFFF);
}

// A vendor device beside the capture chip echoes the last feature report it
// was sent; a get with no room even for the report id is refused, not copied.
TEST_F(DevsimTest, BystanderEchoRefusesAnEmptyGet)
{
    devsim::Simulator::instance().add(
        "capchip_bystander", {{"path", "sim:by"}, {"descriptor", "vendor0"}, {"answers_gets", true}});
    hid_device* h = hp::openPath("sim:by");
    ASSERT_NE(h, nullptr);
    const unsigned char sent[] = {0, 7, 8, 9};
    EXPECT_EQ(hp::sendFeatureReport(h, sent, sizeof sent), 4);
    unsigned char buf[4] = {0, 0xEE, 0xEE, 0xEE};
    // A length of 0 must give -1 and leave the 0xEE sentinel in buf[1] untouched.
    EXPECT_EQ(hp::getFeatureReport(h, buf, 0), -1);
    EXPECT_EQ(buf[1], 0xEE);
    // With room for all four bytes, the get returns the report last sent, id byte included.
    EXPECT_EQ(hp::getFeatureReport(h, buf, sizeof buf), 4);
    EXPECT_EQ(buf[1], 7);
    EXPECT_EQ(buf[3], 9);
    hp::close(h);
}

// Every number a scenario gives is range-checked as it is read: one that
// does not fit its field refuses the scenario with the key's name, never
// wraps (2^32 + 66 is not 66) nor overflows a conversion.
TEST_F(DevsimTest, ScenarioNumbersOutOfRangeAreRefusedByName)
{
    auto& sim = devsim::Simulator::instance();
    using nlohmann::json;
    const json big = 4294967362ULL;   // 2^32 + 66
    const json huge = 1e300;          // beyond every integer type
    const json top = 18446744073709551615ULL;
    struct Case
    {
        const char* kind;
        json cfg;
        const char* key;
    };
    // Each case sets one value just outside its field. The only check is that the error names the
    // device path and the key.
    const Case cases[] = {
        {"orvix", {{"report_length", big}}, "report_length"},
        {"orvix", {{"report_length", huge}}, "report_length"},
        {"orvix", {{"report_length", 64.5}}, "report_length"},
        {"orvix", {{"units", {{{"type", 70000}}}}}, "type"},
        {"orvix", {{"units", {{{"index", top}}}}}, "index"},
        {"orvix", {{"faults", {{"reply_delay_ms", huge}}}}, "reply_delay_ms"},
        {"orvix", {{"faults", {{"write_error_after", big}}}}, "write_error_after"},
        {"orvix", {{"faults", {{"garbage_bytes", -1}}}}, "garbage_bytes"},
        {"orvix", {{"upgrade", {{"refuse_at", big}}}}, "refuse_at"},
        {"orvix", {{"fbf", {{"silent_unit", 65536}}}}, "silent_unit"},
        {"orvix", {{"battery", 256}}, "battery"},
        {"orvix", {{"record_frames", huge}}, "record_frames"},
        {"orvix", {{"audio_format", {{"sample_rate", big}}}}, "sample_rate"},
        {"orvix", {{"test_results", {{"wifi", 4294967296ULL}}}}, "wifi"},
        {"orvix", {{"beam", {1, 2, 300}}}, "beam"},
        {"orvix", {{"settings", {{"videoMode", huge}}}}, "videoMode"},
        {"orvix", {{"units", {{{"settings", {{"zoom", 2.5}}}}}}}, "zoom"},
        {"ms2131", {{"chip_type", 4294967298ULL}}, "chip_type"},
        {"ms2131", {{"flash_size", huge}}, "flash_size"},
        {"ms2131", {{"erase_polls", big}}, "erase_polls"},
        {"ms2131", {{"value_f4", 4294967296ULL}}, "value_f4"},
        {"ms2131", {{"bad_verify_at", top}}, "bad_verify_at"},
        {"echo", {{"interface", huge}}, "interface"},
    };
    for (const auto& c : cases) {
        json d = c.cfg;
        d["kind"] = c.kind;
        d["path"] = "sim:culprit";
        SCOPED_TRACE(d.dump());
        try {
            // Each scenario holds one device, yet clear still runs after every case to drop
            // anything left behind.
            sim.loadScenario(json{{"devices", {d}}});
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("'sim:culprit'"), std::string::npos) << what;
            EXPECT_NE(what.find(std::string("'") + c.key + "'"), std::string::npos) << what;
        }
        sim.clear();
    }
    // The edges of each range still load.
    auto dev = sim.add("orvix", {{"path", "sim:edge"},
                                 {"report_length", 4096},
                                 {"units", {{{"type", 65535}, {"index", -1}}}},
                                 {"faults", {{"write_error_after", 2147483647}}},
                                 {"test_results", {{"flash", 4294967295ULL}}}});
    EXPECT_NE(dev, nullptr);
    // The ms2131 kind must likewise accept 2^32-1 for value_f4.
    EXPECT_NE(sim.add("ms2131", {{"path", "sim:chip"}, {"chip_type", 3}, {"value_f4", 4294967295ULL}}), nullptr);
    sim.clear();
}
