// A simulated protocol device shows what an upgrade did: after a successful
// upgrade its units report the version the package carries (or the one the
// scenario names), on the next information request and after a replug;
// a failed upgrade changes nothing. Driven through the protocol library as
// the programs use it.
#include "container_builder.h"
#include "devsim/devsim.h"
#include "orvix/orvix.h"
#include "orvix_sim_upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using orvix::testsupport::buildContainer;
using orvix::testsupport::Bytes;
using orvix::testsupport::patternBytes;

namespace {

// A block that says its version as the fake cloud's packages do.
Bytes taggedBlock(const std::string& version, size_t n, uint32_t seed)
{
    const std::string tag = "fw-version:" + version + std::string(1, '\0');
    Bytes b(tag.begin(), tag.end());
    const Bytes rest = patternBytes(n - tag.size(), seed);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

std::string writeContainer(const std::vector<Bytes>& blocks)
{
    const std::string path = orvix::testsupport::tempPath("upgrade_effect");
    EXPECT_TRUE(orvix::testsupport::writeFile(path, buildContainer(blocks)));
    return path;
}

struct StateRecorder : orvix::EventCallbackDelegate
{
    std::atomic<int> last{-1};
    void onDfuStateUpdate(orvix::UpgradeState s) override { last = s; }
    bool ended() const { return last == orvix::UPGRADE_SUCCESS || last == orvix::UPGRADE_FAILED; }
};

nlohmann::json hub(const std::string& path, const std::string& family = "beta")
{
    return {{"kind", "orvix"},
            {"path", path},
            {"family", family},
            {"vid", "0x0525"},
            {"pid", family == "alpha" ? "0xA4AC" : "0xA4B7"},  // the library's Alpha pair
            {"serial", "HUB01"},
            {"product", "Ostravel JTK477"},
            {"units",
             {{{"product", "JTK477"}, {"version", "2.4.1"}, {"serial", "HUB01"}, {"index", 0}},
              {{"product", "JQ37"}, {"version", "1.7.0"}, {"serial", "MIC11"}, {"index", 1}},
              {{"product", "JQ37"}, {"version", "1.7.0"}, {"serial", "MIC12"}, {"index", 5}}}}};
}

std::vector<std::string> versions(orvix::DeviceAccessor& a)
{
    std::vector<std::string> out;
    for (const auto& r : a.syncGetDeviceInfo())
        out.emplace_back(r.currentVersion);
    return out;
}

struct Upgrade
{
    orvix::UpdateStrategy strategy = orvix::Bramel;
    uint16_t dst = 0x0002;
    std::vector<uint8_t> subIndex;  // bitmap; empty: none
};

// Opens the device, upgrades it and returns the final state.
int pidOf(const std::string& devPath)
{
    auto d = devsim::Simulator::instance().find(devPath);
    return d ? d->identity().pid : 0;
}

int upgrade(const std::string& devPath, const std::string& file, const Upgrade& u)
{
    std::unique_ptr<orvix::DeviceAccessor> a(
        orvix::DeviceAccessor::CreateByPath(0x0525, pidOf(devPath), devPath.c_str()));
    if (!a)
        return -1;
    StateRecorder rec;
    a->registerCbDelegate(&rec);
    a->syncGetDeviceInfo();  // the unit count of the cascade
    a->setUpgradeStrategy(u.strategy);
    a->setUpgradeDeviceDst(u.subIndex.empty() ? u.dst : 0x4000);
    if (!u.subIndex.empty()) {
        a->setUpgradeDeviceUltraDst(u.subIndex.data(), int(u.subIndex.size()));
        a->setUpgradeUltraDstEnabled(orvix::STATE_ENABLE);
    }
    int state = -1;
    if (a->startFirmwareUpgrade(file.c_str()) == 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!rec.ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = rec.last;
    }
    a->unregisterCbDelegate(&rec);
    return state;
}

std::vector<std::string> versionsOf(const std::string& devPath)
{
    std::unique_ptr<orvix::DeviceAccessor> a(
        orvix::DeviceAccessor::CreateByPath(0x0525, pidOf(devPath), devPath.c_str()));
    return a ? versions(*a) : std::vector<std::string>{};
}

struct UpgradeEffectTest : ::testing::Test
{
    void SetUp() override { devsim::Simulator::instance().clear(); }
    void TearDown() override { devsim::Simulator::instance().clear(); }
};

}  // namespace

TEST_F(UpgradeEffectTest, TheUpgradedUnitsReportThePackagesVersionAlsoAfterAReplug)
{
    auto& sim = devsim::Simulator::instance();
    const nlohmann::json entry = hub("sim:effect:hub");
    sim.add("orvix", entry);
    const std::string file = writeContainer({taggedBlock("9.1.0", 6000, 1), taggedBlock("9.1.0", 3000, 8)});

    // Only the main unit (0x02) and the second unit (0x04) are addressed.
    ASSERT_EQ(upgrade("sim:effect:hub", file, {orvix::Bramel, 0x0006, {}}), orvix::UPGRADE_SUCCESS);
    EXPECT_EQ(versionsOf("sim:effect:hub"), (std::vector<std::string>{"9.1.0", "9.1.0", "1.7.0"}));

    // Unplugged and plugged again from the same entry: the firmware stays.
    ASSERT_TRUE(sim.remove("sim:effect:hub"));
    sim.add("orvix", entry);
    EXPECT_EQ(versionsOf("sim:effect:hub"), (std::vector<std::string>{"9.1.0", "9.1.0", "1.7.0"}));

    // A cleared bus is a new world.
    sim.clear();
    sim.add("orvix", entry);
    EXPECT_EQ(versionsOf("sim:effect:hub"), (std::vector<std::string>{"2.4.1", "1.7.0", "1.7.0"}));
}

// What a unit reports after an upgrade, by family, package and scenario.
TEST_F(UpgradeEffectTest, VersionAfterAnUpgradeTable)
{
    struct Case
    {
        const char* name;
        const char* family;
        nlohmann::json upgradeKeys;  // the scenario's "upgrade" object
        bool tagged;                 // the package says its version
        Upgrade how;
        int state;
        std::vector<std::string> versions;
    };
    const std::vector<Case> cases = {
        {"alpha, tagged package",
         "alpha",
         nlohmann::json::object(),
         true,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_SUCCESS,
         {"9.1.0"}},
        {"beta, no tag: the scenario's version",
         "beta",
         {{"version", "3.0.0"}},
         false,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_SUCCESS,
         {"3.0.0", "1.7.0", "1.7.0"}},
        {"beta, tag wins over the scenario",
         "beta",
         {{"version", "3.0.0"}},
         true,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_SUCCESS,
         {"9.1.0", "1.7.0", "1.7.0"}},
        {"beta, neither: unchanged",
         "beta",
         nlohmann::json::object(),
         false,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_SUCCESS,
         {"2.4.1", "1.7.0", "1.7.0"}},
        {"beta, second block info refused",
         "beta",
         {{"refuse_at", 4}},
         true,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_FAILED,
         {"2.4.1", "1.7.0", "1.7.0"}},
        {"beta, a slice refused",
         "beta",
         {{"refuse_at", 3}},
         true,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_FAILED,
         {"2.4.1", "1.7.0", "1.7.0"}},
        {"alpha, a slice refused",
         "alpha",
         {{"refuse_at", 2}},
         true,
         {orvix::Bramel, 2, {}},
         orvix::UPGRADE_FAILED,
         {"2.4.1"}},
        // Index id 5 only (byte 0, bit 5): the unit with index 5 takes it.
        {"beta, sub-index of index 5",
         "beta",
         nlohmann::json::object(),
         true,
         {orvix::Bramel, 0, std::vector<uint8_t>(1, uint8_t(1u << 5))},
         orvix::UPGRADE_SUCCESS,
         {"2.4.1", "1.7.0", "9.1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& sim = devsim::Simulator::instance();
        sim.clear();
        nlohmann::json entry = hub("sim:effect:table", c.family);
        if (std::string(c.family) == "alpha")
            entry["units"] = nlohmann::json::array({entry["units"][0]});
        entry["upgrade"] = c.upgradeKeys;
        sim.add("orvix", entry);
        const std::string file = c.tagged
            ? writeContainer({taggedBlock("9.1.0", 6000, 1), taggedBlock("9.1.0", 3000, 8)})
            : writeContainer({patternBytes(6000, 1), patternBytes(3000, 8)});
        EXPECT_EQ(upgrade("sim:effect:table", file, c.how), c.state);
        EXPECT_EQ(versionsOf("sim:effect:table"), c.versions);
        std::remove(file.c_str());
    }
}

// A damaged container sent straight through the library (no program checks
// it first) is refused by the simulated device as its firmware would: a
// block against the digest it was given, and a container sent whole by the
// blocks inside once the image is in. Nothing is installed.
TEST_F(UpgradeEffectTest, DamagedContainerIsRefusedAndInstallsNothing)
{
    const std::vector<Bytes> blocks
        = {taggedBlock("9.1.0", 600, 1), taggedBlock("9.1.0", 500, 2), taggedBlock("9.1.0", 400, 3)};
    const Bytes good = buildContainer(blocks);
    // One stored byte flipped in the last block (block 2, laid out last), and in block 0.
    Bytes lastFlipped = good, firstFlipped = good;
    lastFlipped[lastFlipped.size() - 10] ^= 0x01;
    firstFlipped[lastFlipped.size() - 400 - 500 - 10] ^= 0x01;
    struct Case
    {
        const char* name;
        const char* family;
        const Bytes* image;
        orvix::UpdateStrategy strategy;
        int state;
        const char* problem;  // of the last block the device took in
    };
    const Case cases[] = {
        {"beta, whole file, intact", "beta", &good, orvix::Torvek, orvix::UPGRADE_SUCCESS, ""},
        {"beta, whole file, block 2 flipped", "beta", &lastFlipped, orvix::Torvek, orvix::UPGRADE_FAILED,
         "block 2 does not match its digest"},
        {"beta extended, whole file, block 2 flipped", "beta", &lastFlipped, orvix::Telvu, orvix::UPGRADE_FAILED,
         "block 2 does not match its digest"},
        {"alpha, whole file, block 2 flipped", "alpha", &lastFlipped, orvix::Torvek, orvix::UPGRADE_FAILED,
         "block 2 does not match its digest"},
        {"beta, blocks 1 and 0, block 0 flipped", "beta", &firstFlipped, orvix::Bramel, orvix::UPGRADE_FAILED,
         "the block does not match the digest it was given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& sim = devsim::Simulator::instance();
        sim.clear();
        nlohmann::json entry = hub("sim:effect:damaged", c.family);
        if (std::string(c.family) == "alpha")
            entry["units"] = nlohmann::json::array({entry["units"][0]});
        entry["upgrade"] = {{"version", "9.9.9"}};
        auto dev = sim.add("orvix", entry);
        const std::string file = orvix::testsupport::tempPath("upgrade_effect_damaged");
        ASSERT_TRUE(orvix::testsupport::writeFile(file, *c.image));
        EXPECT_EQ(upgrade("sim:effect:damaged", file, {c.strategy, 2, {}}), c.state);
        auto model = devsim::orvixUpgradeModel(*std::dynamic_pointer_cast<devsim::OrvixSimDevice>(dev));
        ASSERT_TRUE(model);
        const auto taken = model->blocks();
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.back().problem, c.problem);
        // Replugged: the firmware is what it was unless the image was taken.
        ASSERT_TRUE(sim.remove("sim:effect:damaged"));
        sim.add("orvix", entry);
        EXPECT_EQ(versionsOf("sim:effect:damaged").front(), *c.problem ? "2.4.1" : "9.9.9");
        std::remove(file.c_str());
    }
}

extern "C" {
int devsim_recable_json(const char* path, const char* units, char* err, size_t errLen);
int devsim_cut_upgrade_at(const char* path, int percent);
int devsim_plug_json(const char* json, char* err, size_t errLen);
char* devsim_units_json(const char* path);
void devsim_free(char* p);
}

// A plugged hub re-cabled in place (its units swapped, replaced, given
// another serial number) answers from its new rows; the bytes of an
// upgrade are recorded with the serial number of the unit that took them,
// and an installed version follows its unit to whatever row it moves to.
// Plugging at a path in use is refused: re-cabling is its own request.
TEST_F(UpgradeEffectTest, ReCabledHubAnswersFromItsNewRowsAndTellsWhoTookTheBytes)
{
    auto& sim = devsim::Simulator::instance();
    const std::string path = "sim:effect:recable";
    sim.add("orvix", hub(path));
    char why[256] = {0};
    EXPECT_EQ(devsim_plug_json(hub(path).dump().c_str(), why, sizeof why), -1);
    EXPECT_NE(std::string(why).find("already plugged"), std::string::npos) << why;

    char* text = devsim_units_json(path.c_str());
    ASSERT_TRUE(text);
    nlohmann::json units = nlohmann::json::parse(text)["units"];
    devsim_free(text);
    ASSERT_EQ(units.size(), 3u);
    std::swap(units[1], units[2]);  // MIC12 now at row 1 (0x04)
    ASSERT_EQ(devsim_recable_json(path.c_str(), units.dump().c_str(), why, sizeof why), 1) << why;
    EXPECT_EQ(devsim_recable_json(path.c_str(), "[]", why, sizeof why), 0);
    EXPECT_EQ(devsim_recable_json("sim:nothing", units.dump().c_str(), why, sizeof why), 0);
    ASSERT_TRUE(sim.find(path)) << "a refused chain leaves the device plugged";

    const std::string file = writeContainer({taggedBlock("9.1.0", 6000, 1), taggedBlock("9.1.0", 3000, 8)});
    ASSERT_EQ(upgrade(path, file, {orvix::Bramel, 0x0004, {}}), orvix::UPGRADE_SUCCESS);
    auto dev = sim.findAs<devsim::OrvixSimDevice>(path);
    ASSERT_TRUE(dev);
    const auto blocks = devsim::orvixUpgradeModel(*dev)->blocks();
    ASSERT_FALSE(blocks.empty());
    for (const auto& b : blocks)
        EXPECT_EQ(b.serial, "MIC12") << "block for 0x" << std::hex << b.unit;
    EXPECT_EQ(versionsOf(path), (std::vector<std::string>{"2.4.1", "9.1.0", "1.7.0"}));

    // Back to the first order: the upgraded unit keeps its version in its old row.
    std::swap(units[1], units[2]);
    units[1]["serial"] = "MIC19";  // and the other one now reports another serial number
    ASSERT_EQ(devsim_recable_json(path.c_str(), units.dump().c_str(), why, sizeof why), 1) << why;
    EXPECT_EQ(versionsOf(path), (std::vector<std::string>{"2.4.1", "1.7.0", "9.1.0"}));
}

// An upgrade cut at a chosen point: the device is unplugged then (at its
// first block information, mid-way through a block, or once a block is
// whole but before its verdict), the upgrade does not succeed and no unit
// takes the version.
TEST_F(UpgradeEffectTest, UpgradeCutAtAChosenShareUnplugsTheDeviceAndInstallsNothing)
{
    auto& sim = devsim::Simulator::instance();
    const std::string file = writeContainer({taggedBlock("9.1.0", 6000, 1), taggedBlock("9.1.0", 3000, 8)});
    for (const int percent : {0, 50, 100}) {
        SCOPED_TRACE(percent);
        sim.clear();
        const std::string path = "sim:effect:cut";
        sim.add("orvix", hub(path));
        ASSERT_EQ(devsim_cut_upgrade_at(path.c_str(), percent), 1);
        EXPECT_NE(upgrade(path, file, {orvix::Bramel, 0x0002, {}}), orvix::UPGRADE_SUCCESS);
        EXPECT_FALSE(sim.find(path)) << "the device was unplugged";
        sim.add("orvix", hub(path));
        EXPECT_EQ(versionsOf(path), (std::vector<std::string>{"2.4.1", "1.7.0", "1.7.0"}));
    }
    EXPECT_EQ(devsim_cut_upgrade_at("sim:nothing", 10), 0);
}

// The units a plugged hub lists are the units as they report themselves now:
// after an upgrade installs, each names the version it runs (the rest of
// its description as it was given), and re-cabling the hub with that list
// keeps every unit's firmware with it, wherever it moves.
TEST_F(UpgradeEffectTest, UnitsListTheVersionsInstalledSinceThePlug)
{
    struct Case
    {
        const char* name;
        const char* family;
        Upgrade how;
        bool cut;  // the upgrade is cut half-way: nothing is installed
    };
    const Case cases[] = {
        {"beta, main unit and the first microphone", "beta", {orvix::Bramel, 0x0006, {}}, false},
        {"beta, the second microphone by sub-index", "beta", {orvix::Bramel, 0, std::vector<uint8_t>(1, uint8_t(1u << 5))}, false},
        {"beta, the first microphone, cut", "beta", {orvix::Bramel, 0x0004, {}}, true},
        {"alpha, its one unit", "alpha", {orvix::Bramel, 0x0002, {}}, false},
    };
    const std::string file = writeContainer({taggedBlock("9.1.0", 6000, 1), taggedBlock("9.1.0", 3000, 8)});
    const std::string path = "sim:effect:units";
    auto unitsOf = [&] {
        char* text = devsim_units_json(path.c_str());
        EXPECT_TRUE(text);
        const nlohmann::json units = text ? nlohmann::json::parse(text)["units"] : nlohmann::json::array();
        devsim_free(text);
        return units;
    };
    auto versionsIn = [](const nlohmann::json& units) {
        std::vector<std::string> out;
        for (const auto& u : units)
            out.push_back(u.value("version", std::string()));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& sim = devsim::Simulator::instance();
        sim.clear();
        nlohmann::json entry = hub(path, c.family);
        if (std::string(c.family) == "alpha")
            entry["units"] = nlohmann::json::array({entry["units"][0]});
        sim.add("orvix", entry);
        EXPECT_EQ(unitsOf(), entry["units"]) << "as plugged";
        if (c.cut) {
            ASSERT_EQ(devsim_cut_upgrade_at(path.c_str(), 50), 1);
        }
        const int state = upgrade(path, file, c.how);
        if (c.cut) {
            EXPECT_NE(state, orvix::UPGRADE_SUCCESS);
            sim.add("orvix", entry);
        } else {
            ASSERT_EQ(state, orvix::UPGRADE_SUCCESS);
        }
        // What the units list says is what the device reports, row by row.
        const std::vector<std::string> reported = versionsOf(path);
        const nlohmann::json units = unitsOf();
        EXPECT_EQ(versionsIn(units), reported);
        if (!c.cut) {
            EXPECT_NE(std::find(reported.begin(), reported.end(), "9.1.0"), reported.end());
        } else {
            EXPECT_EQ(units, entry["units"]) << "a cut upgrade installed nothing";
        }
        // Everything but the version is as the scenario gave it.
        ASSERT_EQ(units.size(), entry["units"].size());
        for (size_t i = 0; i < units.size(); ++i) {
            nlohmann::json given = entry["units"][i];
            given["version"] = units[i]["version"];
            EXPECT_EQ(units[i], given) << "row " << i;
        }
        // Re-cabled with its own list turned round: each unit keeps its firmware.
        nlohmann::json reversed = units;
        std::reverse(reversed.begin(), reversed.end());
        char why[256] = {0};
        ASSERT_EQ(devsim_recable_json(path.c_str(), reversed.dump().c_str(), why, sizeof why), 1) << why;
        std::vector<std::string> back = reported;
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(versionsOf(path), back);
        EXPECT_EQ(versionsIn(unitsOf()), back);
    }
    std::remove(file.c_str());
}
