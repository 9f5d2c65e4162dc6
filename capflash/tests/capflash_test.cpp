// End-to-end tests of the flasher against the simulated capture chip.
#include "capflash/capflash.h"
#include "capchip_device.h"
#include "chip.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using devsim::CapchipBystander;
using devsim::CapchipDevice;
using nlohmann::json;

namespace {

std::vector<unsigned> g_sleeps;
void fakeSleep(unsigned ms)
{
    g_sleeps.push_back(ms);
}

devsim::Simulator& sim()
{
    return devsim::Simulator::instance();
}

std::vector<uint8_t> randomImage(size_t n, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Lengths announced by the 0xE7 headers, in order.
std::vector<unsigned> bulkLengths(const CapchipDevice& c)
{
    std::vector<unsigned> out;
    for (const auto& r : c.reports())
        if (r.set && r.bytes.size() >= 8 && r.bytes[0] == 1 && r.bytes[1] == 0xE7)
            out.push_back(static_cast<unsigned>(r.bytes[6] << 8 | r.bytes[7]));
    return out;
}

size_t count(const std::vector<uint8_t>& v, uint8_t x)
{
    return static_cast<size_t>(std::count(v.begin(), v.end(), x));
}

class CapflashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim().clear();
        capflash::testing::reset();
        capflash::setSleep(fakeSleep);
        g_sleeps.clear();
    }
    void TearDown() override
    {
        capflash::testing::reset();
        sim().clear();
        capflash::setSleep(nullptr);
    }

    std::shared_ptr<CapchipDevice> addChip(int type, json cfg = json::object())
    {
        cfg["chip_type"] = type;
        return std::dynamic_pointer_cast<CapchipDevice>(sim().add("ms2131", cfg));
    }
    std::shared_ptr<CapchipBystander> addBystander(const std::string& descriptor, json extra = json::object())
    {
        extra["descriptor"] = descriptor;
        return std::dynamic_pointer_cast<CapchipBystander>(sim().add("capchip_bystander", extra));
    }
    // One chip, found and selected as the desktop program does.
    std::shared_ptr<CapchipDevice> connected(int type, json cfg = json::object())
    {
        auto c = addChip(type, std::move(cfg));
        EXPECT_EQ(MS2131_upg_DeviceConnect(), 1);
        EXPECT_EQ(MS2131_upg_SetChip(0), 1);
        EXPECT_EQ(capflash::testing::openChipType(), type);
        c->clearReports();
        return c;
    }
};

// ---- finding chips ----------------------------------------------------------

TEST_F(CapflashTest, ProbeTellsTypesAndChecksIdentity)
{
    struct Case
    {
        int type;
        std::vector<int> ident;
        bool accepted;
    };
    const Case cases[] = {
        {1, {0xA7, 0x13, 0x0A}, true},  {2, {0xB7, 0x13, 0x0A}, true},  {3, {0xC7, 0x13, 0x0A}, true},
        {2, {0xD7, 0x13, 0x0A}, false}, {1, {0xD7, 0x13, 0x0A}, false}, {3, {0xA7, 0x14, 0x0A}, false},
        {2, {0xA7, 0x13, 0x0B}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " ident " + std::to_string(c.ident[0]));
        sim().clear();
        capflash::testing::reset();
        addChip(c.type, {{"ident", c.ident}});
        ASSERT_EQ(MS2131_upg_DeviceConnect(), c.accepted ? 1 : 0);
        EXPECT_EQ(MS2131_upg_SetChip(0), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(capflash::testing::openChipType(), c.type);
        }
    }
}

TEST_F(CapflashTest, Type1ProbeSwitchesModeAfterAnAnsweredRead)
{
    auto c = addChip(1);
    ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
    EXPECT_TRUE(c->modeSwitched());
    EXPECT_EQ(std::count(g_sleeps.begin(), g_sleeps.end(), 100u), 1);  // the probe's pause, not slept for real
}

TEST_F(CapflashTest, OtherDevicesAreSkippedAndNeverSwitched)
{
    auto keyboard = addBystander("keyboard");
    auto vendor0 = addBystander("vendor0");  // takes feature report 0, answers no get
    auto vendor1 = addBystander("vendor1");
    auto locked = addChip(2);
    locked->setOpenRefused(true);
    auto second = addChip(2, {{"ident", {0xB7, 0x13, 0x0A}}});
    auto first1 = addChip(1);

    ASSERT_EQ(MS2131_upg_DeviceConnect(), 2);

    EXPECT_TRUE(keyboard->featuresSent().empty());
    EXPECT_EQ(keyboard->featureGets(), 0);
    // Devices without the chip's reports are never sent anything; one with
    // them gets the probe's first read and, since it does not answer, no more.
    ASSERT_EQ(vendor0->featuresSent().size(), 1u);
    EXPECT_EQ(vendor0->featuresSent()[0][1], 0xB5);
    EXPECT_TRUE(vendor1->featuresSent().empty());
    EXPECT_TRUE(locked->reports().empty());

    // Chips keep the enumeration order.
    EXPECT_EQ(MS2131_upg_SetChip(0), 1);
    EXPECT_EQ(capflash::testing::openChipType(), 2);
    EXPECT_EQ(MS2131_upg_SetChip(1), 1);
    EXPECT_EQ(capflash::testing::openChipType(), 1);
}

// What a probe sends: the identity reads and the type 1 mode switch.
bool onlyProbed(const std::vector<std::vector<uint8_t>>& sent)
{
    return std::all_of(sent.begin(), sent.end(),
                       [](const std::vector<uint8_t>& r) { return r.size() >= 2 && (r[1] == 0xB5 || r[1] == 0xFC); });
}

// An interface is probed only when its report descriptor has the chip's
// reports, and taken only when its extended memory tells the chip's identity:
// a foreign device is never sent anything else, whatever its USB ids.
TEST_F(CapflashTest, ForeignDevicesAreNeverWrittenTo)
{
    const json chipIds = {{"vid", "0x345F"}, {"pid", "0x2131"}};
    const json foreignIds = {{"vid", "0x1234"}, {"pid", "0x5678"}};
    struct Case
    {
        const char* name;
        const char* descriptor;
        json ids;
        bool chipShaped;  // probed, then refused by its identity
    };
    const Case cases[] = {
        {"feature report 0, answers gets, foreign ids", "vendor0", foreignIds, true},
        {"feature report 0, answers gets, the chip's ids", "vendor0", chipIds, true},
        {"feature report 0, answers gets, no ids", "vendor0", json::object(), true},
        {"feature report 1, answers gets, foreign ids", "vendor1", foreignIds, false},
        {"the chip's ids on a keyboard interface", "keyboard", chipIds, false},
        {"the chip's ids without the bulk report", "vendor1", chipIds, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clear();
        capflash::testing::reset();
        json cfg = c.ids;
        cfg["answers_gets"] = true;
        auto other = addBystander(c.descriptor, cfg);
        auto chip = addChip(2);
        ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
        ASSERT_EQ(MS2131_upg_SetChip(0), 1);
        uint8_t image[5000];
        std::fill(std::begin(image), std::end(image), 0x5A);
        EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image, sizeof image), MS2131_DOWNLOAD_OK);
        EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 1);
        EXPECT_TRUE(chip->micOn());
        if (c.chipShaped) {
            EXPECT_TRUE(onlyProbed(other->featuresSent()));
        } else {
            EXPECT_TRUE(other->featuresSent().empty());
            EXPECT_EQ(other->featureGets(), 0);
        }
    }
}

// Capture units carry their maker's USB ids: a chip is found by its
// identity, whatever the ids, and works like any other.
TEST_F(CapflashTest, ChipsAreFoundWhateverTheirUsbIds)
{
    const json idsList[] = {
        {{"vid", "0x345F"}, {"pid", "0x2131"}},
        {{"vid", "0x1234"}, {"pid", "0x5678"}},
        {{"vid", "0x345F"}, {"pid", "0x2132"}},
        {{"vid", "0x0000"}, {"pid", "0x0000"}},
    };
    for (int type : {1, 2, 3}) {
        for (const json& ids : idsList) {
            SCOPED_TRACE("type " + std::to_string(type) + " " + ids.dump());
            sim().clear();
            capflash::testing::reset();
            json cfg = ids;
            cfg["flash_serial"] = "TVK47-OTHER-IDS";
            auto chip = addChip(type, cfg);
            ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
            ASSERT_EQ(MS2131_upg_SetChip(0), 1);
            EXPECT_EQ(capflash::testing::openChipType(), type);
            uint8_t serial[15] = {};
            EXPECT_EQ(MS2131_ReadSerialNumber(15, serial), 15);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 15), "TVK47-OTHER-IDS");
            auto image = randomImage(5000);
            EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 5000), MS2131_DOWNLOAD_OK);
            EXPECT_EQ(chip->flash(0, 5000), image);
        }
    }
}

// Several capture units: each is selected by its own interface path, and
// every call after that reaches that chip only, whatever the order in which
// the search found them.
TEST_F(CapflashTest, ChipIsSelectedByItsPath)
{
    std::mt19937 rng(56);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        sim().clear();
        capflash::testing::reset();
        // Two to four chips of generated types, a bystander somewhere among them.
        std::vector<std::shared_ptr<CapchipDevice>> chips;
        const int n = static_cast<int>(rng() % 3 + 2);
        for (int i = 0; i < n; ++i) {
            if (static_cast<int>(rng() % n) == i)
                addBystander("vendor1");
            const int type = static_cast<int>(rng() % 2 + 2);  // the switches need report id 1
            chips.push_back(addChip(type, {{"flash_serial", "UNIT-" + std::to_string(i)}}));
        }
        ASSERT_EQ(MS2131_upg_DeviceConnect(), n);
        // Visit the units in a generated order, some more than once.
        for (int step = 0; step < 2 * n; ++step) {
            const size_t k = rng() % chips.size();
            SCOPED_TRACE("unit " + std::to_string(k));
            for (auto& c : chips)
                c->clearReports();
            ASSERT_EQ(MS2131_upg_SetChipByPath(chips[k]->identity().path.c_str()), 1);
            uint8_t serial[6] = {};
            ASSERT_EQ(MS2131_ReadSerialNumber(6, serial), 6);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 6), "UNIT-" + std::to_string(k));
            uint8_t gain[2] = {static_cast<uint8_t>(10 + step), static_cast<uint8_t>(k)};
            EXPECT_EQ(MS2131_WriteMICGain(gain), 1);
            EXPECT_EQ(chips[k]->gainsSet().back(), 10 + step);
            for (size_t j = 0; j < chips.size(); ++j)
                if (j != k) {
                    EXPECT_TRUE(chips[j]->reports().empty()) << "unit " << j << " was reached";
                }
        }
        // A download goes to the chip selected by path, and to no other.
        const size_t k = rng() % chips.size();
        std::vector<std::vector<uint8_t>> before;
        for (auto& c : chips)
            before.push_back(c->flash(0, 0x20000));
        ASSERT_EQ(MS2131_upg_SetChipByPath(chips[k]->identity().path.c_str()), 1);
        auto image = randomImage(9000, static_cast<unsigned>(round));
        ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 9000), MS2131_DOWNLOAD_OK);
        EXPECT_EQ(chips[k]->flash(0, 9000), image);
        for (size_t j = 0; j < chips.size(); ++j)
            if (j != k) {
                EXPECT_TRUE(chips[j]->flash(0, 0x20000) == before[j]) << "unit " << j << " was flashed";
            }
    }
}

// The chip already open is not opened again; a path without a chip of the
// last search selects nothing, and then no call reaches any chip.
TEST_F(CapflashTest, SelectingByPathIsCheapAndRefusesUnknownPaths)
{
    auto a = addChip(3);
    auto b = addChip(2);
    ASSERT_EQ(MS2131_upg_DeviceConnect(), 2);
    ASSERT_EQ(MS2131_upg_SetChipByPath(b->identity().path.c_str()), 1);
    a->clearReports();
    b->clearReports();
    ASSERT_EQ(MS2131_upg_SetChipByPath(b->identity().path.c_str()), 1);
    EXPECT_TRUE(b->reports().empty());

    for (const char* path : {"sim:nothing-here", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path ? path : "null");
        ASSERT_EQ(MS2131_upg_SetChipByPath(b->identity().path.c_str()), 1);
        a->clearReports();
        b->clearReports();
        EXPECT_EQ(MS2131_upg_SetChipByPath(path), 0);
        uint8_t buf[8] = {};
        uint8_t image[100] = {1, 2, 3};
        EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 0);
        EXPECT_EQ(MS2131_ReadSerialNumber(8, buf), 0);
        EXPECT_EQ(MS2131_WriteMICGain(buf), 0);
        EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image, sizeof image), MS2131_DOWNLOAD_FAILED);
        EXPECT_TRUE(a->reports().empty());
        EXPECT_TRUE(b->reports().empty());
    }
    // A chip plugged after the search is found by the next one.
    auto c = addChip(3, {{"flash_serial", "LATE"}});
    EXPECT_EQ(MS2131_upg_SetChipByPath(c->identity().path.c_str()), 0);
    ASSERT_EQ(MS2131_upg_DeviceConnect(), 3);
    ASSERT_EQ(MS2131_upg_SetChipByPath(c->identity().path.c_str()), 1);
    uint8_t serial[4] = {};
    ASSERT_EQ(MS2131_ReadSerialNumber(4, serial), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 4), "LATE");
}

TEST_F(CapflashTest, IndexPastTheFoundChipsIsRefused)
{
    addChip(2);
    ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
    EXPECT_EQ(MS2131_upg_SetChip(1), 0);
    EXPECT_EQ(MS2131_upg_SetChip(255), 0);
    EXPECT_EQ(MS2131_upg_SetChip(0), 1);

    // A later connect that finds none leaves nothing to select or flash.
    sim().clear();
    ASSERT_EQ(MS2131_upg_DeviceConnect(), 0);
    EXPECT_EQ(MS2131_upg_SetChip(0), 0);
    uint8_t image[16] = {1};
    EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image, sizeof image), MS2131_DOWNLOAD_FAILED);
}

TEST_F(CapflashTest, NothingWorksBeforeAChipIsConnected)
{
    EXPECT_EQ(MS2131_upg_DeviceConnect(), 0);
    wchar_t text[9] = {};
    uint8_t buf[8] = {};
    EXPECT_EQ(MS2131_ReadVersion(8, text), 0);
    EXPECT_EQ(MS2131_ReadSerialNumber(8, buf), 0);
    EXPECT_EQ(MS2131_WriteSerialNumber(8, buf), 0);
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(buf), 0);
    EXPECT_EQ(MS2131_WriteMICGain(buf), 0);
    EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 0);
    EXPECT_EQ(MS2131_HDMI_Audio_ON(1), 0);
    EXPECT_EQ(MS2131_Get_MIC_status(), 0);
    EXPECT_EQ(MS2131_Get_HDMI_Audio_status(), 0);
    EXPECT_EQ(MS2131_upg_DownLoad_Firmware(buf, sizeof buf), MS2131_DOWNLOAD_FAILED);
}

TEST_F(CapflashTest, ConnectAloneOpensWithoutProbingTheType)
{
    auto c = addChip(3, {{"version", {1, 2, 3, 4}}});
    ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
    wchar_t text[9] = {};
    EXPECT_EQ(MS2131_ReadVersion(8, text), 0);   // flash reads need the type
    EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 1);  // id-1 switches already work
    EXPECT_TRUE(c->micOn());
}

// A chip chosen by SetChip stays chosen across a new search: the switches
// and a download reach it, not the first. With no chip chosen among those
// found (none yet, or a refused path), a search chooses the first.
TEST_F(CapflashTest, ConnectKeepsTheChipSelected)
{
    std::vector<std::shared_ptr<CapchipDevice>> chips;
    for (int i = 0; i < 3; ++i)
        chips.push_back(addChip(2 + i % 2));
    struct Case
    {
        const char* name;
        std::function<void()> select;
        size_t reached;
    };
    const Case cases[] = {
        {"none chosen", [] {}, 0},
        {"chip 1", [] { ASSERT_EQ(MS2131_upg_SetChip(1), 1); }, 1},
        {"chip 2", [] { ASSERT_EQ(MS2131_upg_SetChip(2), 1); }, 2},
        {"chip 0", [] { ASSERT_EQ(MS2131_upg_SetChip(0), 1); }, 0},
        {"chip 2, then a refused path", [] {
             ASSERT_EQ(MS2131_upg_SetChip(2), 1);
             ASSERT_EQ(MS2131_upg_SetChipByPath("sim:nothing-here"), 0);
         }, 0},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capflash::testing::reset();
        ASSERT_EQ(MS2131_upg_DeviceConnect(), 3);
        c.select();
        ASSERT_EQ(MS2131_upg_DeviceConnect(), 3);
        std::vector<std::vector<uint8_t>> before;
        for (auto& chip : chips) {
            chip->clearReports();
            before.push_back(chip->flash(0, 0x20000));
        }
        EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 1);
        auto image = randomImage(5000, ++seed);
        ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 5000), MS2131_DOWNLOAD_OK);
        EXPECT_EQ(chips[c.reached]->flash(0, 5000), image);
        for (size_t j = 0; j < chips.size(); ++j)
            if (j != c.reached) {
                EXPECT_TRUE(chips[j]->reports().empty()) << "chip " << j << " was reached";
                EXPECT_TRUE(chips[j]->flash(0, 0x20000) == before[j]) << "chip " << j << " was flashed";
            }
    }
}

// The chosen chip is kept by what it is, not by its place in the search:
// generated changes of the set of chips between the choice and a new search
// (chips unplugged before or after it, chips added): the download reaches
// the chosen chip where the search lists it now, or, when it is gone, no
// chip at all.
TEST_F(CapflashTest, ConnectFollowsTheChosenChipWhenTheChipsChange)
{
    std::mt19937 rng(2131);
    for (int round = 0; round < 30; ++round) {
        sim().clear();
        capflash::testing::reset();
        std::vector<std::shared_ptr<CapchipDevice>> chips;
        const int n = 2 + int(rng() % 3);
        for (int i = 0; i < n; ++i)
            chips.push_back(addChip(2 + i % 2));
        ASSERT_EQ(MS2131_upg_DeviceConnect(), n);
        const int chosen = int(rng() % n);
        ASSERT_EQ(MS2131_upg_SetChip(uint8_t(chosen)), 1);
        // The set changes: some chips leave (the chosen one, maybe), some come.
        std::vector<std::shared_ptr<CapchipDevice>> left;
        bool chosenGone = false;
        for (int i = 0; i < n; ++i) {
            if (rng() % 3 == 0) {
                sim().remove(chips[i]->identity().path);
                chosenGone = chosenGone || i == chosen;
            } else {
                left.push_back(chips[i]);
            }
        }
        const int added = int(rng() % 2);
        for (int i = 0; i < added; ++i)
            left.push_back(addChip(3));
        SCOPED_TRACE("round " + std::to_string(round) + ": chip " + std::to_string(chosen) + " of "
                     + std::to_string(n) + (chosenGone ? ", gone" : ", still there"));
        ASSERT_EQ(MS2131_upg_DeviceConnect(), int(left.size()));
        std::vector<std::vector<uint8_t>> before;
        for (auto& chip : left) {
            chip->clearReports();
            before.push_back(chip->flash(0, 0x20000));
        }
        auto image = randomImage(5000, unsigned(round) + 11);
        const int r = MS2131_upg_DownLoad_Firmware(image.data(), 5000);
        for (size_t j = 0; j < left.size(); ++j) {
            const bool target = !chosenGone && left[j] == chips[size_t(chosen)];
            if (target) {
                EXPECT_EQ(r, MS2131_DOWNLOAD_OK);
                EXPECT_EQ(left[j]->flash(0, 5000), image);
            } else {
                EXPECT_TRUE(left[j]->reports().empty()) << "chip " << j << " was reached";
                EXPECT_TRUE(left[j]->flash(0, 0x20000) == before[j]) << "chip " << j << " was flashed";
            }
        }
        if (chosenGone) {
            EXPECT_EQ(r, MS2131_DOWNLOAD_FAILED) << "no chip is selected";
        }
    }
}

// ---- initialisation -----------------------------------------------------------

TEST_F(CapflashTest, OpeningSetsUpRegistersOnEveryType)
{
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        sim().clear();
        capflash::testing::reset();
        auto c = addChip(type);
        c->setReg(0xB0, 0x5F);
        c->setReg(0xA0, 0x21);
        c->setExt(0xF01F, 0xC3);
        ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
        ASSERT_EQ(MS2131_upg_SetChip(0), 1);
        // Values read from the type's own reply byte, changed and written back.
        EXPECT_EQ(c->reg(0xB0), 0x5B);
        EXPECT_EQ(c->reg(0xA0), 0x25);
        EXPECT_EQ(c->reg(0xC7), 0xD1);
        EXPECT_EQ(c->reg(0xC8), 0xC0);
        EXPECT_EQ(c->reg(0xCA), 0x00);
        EXPECT_EQ(c->ext(0xF01F), 0x53);
    }
}

// ---- version, serial number, switches -------------------------------------------

TEST_F(CapflashTest, VersionTextHasTwoDigitsPerByte)
{
    struct Case
    {
        std::vector<int> bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, L"01020304"}, {{100, 1, 2, 3}, L"10001020"},       {{10, 2, 0, 5}, L"10020005"},
        {{0, 0, 0, 0}, L"00000000"}, {{255, 255, 255, 255}, L"25525525"},
    };
    for (int type : {1, 2, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(c.bytes[0]));
            sim().clear();
            capflash::testing::reset();
            connected(type, {{"version", c.bytes}});
            wchar_t text[12];
            std::fill(std::begin(text), std::end(text), L'#');
            ASSERT_EQ(MS2131_ReadVersion(8, text), 1);
            EXPECT_EQ(std::wstring(text), c.text);
            EXPECT_EQ(text[9], L'#');  // nothing written past the terminator
        }
    }
}

TEST_F(CapflashTest, SerialNumberRoundTripKeepsTheRestOfItsSector)
{
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        sim().clear();
        capflash::testing::reset();
        auto c = connected(type, {{"flash_serial", "OLD-SERIAL-0000"}});
        c->setFlash(0x10000 + 100, {0x11, 0x22, 0x33});

        uint8_t sn[] = "VX2026A";
        EXPECT_EQ(MS2131_WriteSerialNumber(7, sn), 7);
        uint8_t out[32] = {};
        EXPECT_EQ(MS2131_ReadSerialNumber(32, out), 32);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 15), "VX2026AIAL-0000");
        EXPECT_EQ(out[15], 0xFF);
        EXPECT_EQ(c->flash(0x10000 + 100, 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    }
}

TEST_F(CapflashTest, SerialNumberIsNotWrittenAfterAFailedReadOrErase)
{
    auto c = connected(2, {{"flash_serial", "KEEP-ME"}});
    const auto before = c->flash(0x10000, 4096);
    uint8_t sn[] = "NEW";

    c->setFailFlashReads(true);
    EXPECT_EQ(MS2131_WriteSerialNumber(3, sn), 0);
    EXPECT_EQ(count(c->commandsSent(), 0xFB), 0u);  // not erased
    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(MS2131_ReadSerialNumber(8, out), 0);
    EXPECT_EQ(out[0], 9);  // left as it was

    c->setFailFlashReads(false);
    c->setRejectErase(true);
    c->clearReports();
    EXPECT_EQ(MS2131_WriteSerialNumber(3, sn), 0);
    EXPECT_TRUE(bulkLengths(*c).size() == 1);  // only the read, no write-back
    EXPECT_EQ(c->flash(0x10000, 4096), before);
}

TEST_F(CapflashTest, MicrophoneAndHdmiAudioSwitches)
{
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        sim().clear();
        capflash::testing::reset();
        auto c = connected(type);
        EXPECT_EQ(MS2131_Get_MIC_status(), 0);
        EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 1);
        EXPECT_TRUE(c->micOn());
        EXPECT_EQ(MS2131_Get_MIC_status(), 1);
        EXPECT_EQ(MS2131_HDMI_Audio_ON(1), 1);
        EXPECT_EQ(MS2131_Get_HDMI_Audio_status(), 1);
        EXPECT_EQ(MS2131_upg_MIC_ON_Control(0), 1);
        EXPECT_EQ(MS2131_Get_MIC_status(), 0);
        EXPECT_EQ(MS2131_Get_HDMI_Audio_status(), 1);
    }
}

TEST_F(CapflashTest, Type1ChipNeverReceivesReportIdOne)
{
    // A chip without report ids cannot take the id-1 commands: they are
    // refused on the host, as Windows does, and never reach the device.
    auto c = connected(1);
    EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 0);
    EXPECT_EQ(MS2131_Get_HDMI_Audio_status(), 0);
    EXPECT_FALSE(c->micOn());
    for (const auto& r : c->reports())
        EXPECT_EQ(r.bytes[0], 0);
}

// ---- gain log -------------------------------------------------------------------

TEST_F(CapflashTest, GainLogDefaultsAndAppends)
{
    auto c = connected(2);
    uint8_t g[2] = {0, 0x77};
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 0xB4);
    EXPECT_EQ(g[1], 0x77);  // untouched without a log

    uint8_t a[2] = {20, 0};
    EXPECT_EQ(MS2131_WriteMICGain(a), 1);
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 20);
    EXPECT_EQ(g[1], 0);

    uint8_t b[2] = {30, 1};
    EXPECT_EQ(MS2131_WriteMICGain(b), 1);
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 30);
    EXPECT_EQ(g[1], 1);
    EXPECT_EQ(c->flash(0x11000, 10), (std::vector<uint8_t>{0x50, 0x06, 0x07, 0x50, 20, 0, 30, 1, 0xFF, 0xFF}));
    EXPECT_EQ(c->gainsSet(), (std::vector<uint8_t>{20, 30}));
    EXPECT_EQ(count(c->commandsSent(), 0xFB), 1u);  // erased once, when the log was started
}

TEST_F(CapflashTest, GainReadSkipsEntriesEndingInFF)
{
    connected(3, {{"gain_log", {{20, 0}, {40, 0xFF}}}});
    uint8_t g[2] = {};
    ASSERT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 20);
    EXPECT_EQ(g[1], 0);
}

TEST_F(CapflashTest, GainOf255IsNotOverwrittenByTheNextEntry)
{
    auto c = connected(2, {{"gain_log", {{0xFF, 1}}}});
    uint8_t a[2] = {30, 0};
    ASSERT_EQ(MS2131_WriteMICGain(a), 1);
    EXPECT_EQ(c->flash(0x11004, 4), (std::vector<uint8_t>{0xFF, 1, 30, 0}));
}

TEST_F(CapflashTest, FullGainLogStartsAfreshWithTheNewestEntry)
{
    json log = json::array();
    for (int i = 0; i < 2046; ++i)
        log.push_back({i % 200, 0});
    auto c = connected(2, {{"gain_log", log}});
    uint8_t a[2] = {77, 1};
    ASSERT_EQ(MS2131_WriteMICGain(a), 1);
    auto sector = c->flash(0x11000, 4096);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 6),
              (std::vector<uint8_t>{0x50, 0x06, 0x07, 0x50, 77, 1}));
    EXPECT_TRUE(std::all_of(sector.begin() + 6, sector.end(), [](uint8_t v) { return v == 0xFF; }));
    uint8_t g[2] = {};
    ASSERT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 77);
}

TEST_F(CapflashTest, GainIsNotLoggedAfterAFailedRead)
{
    auto c = connected(2, {{"gain_log", {{20, 0}}}});
    const auto before = c->flash(0x11000, 4096);
    c->setFailFlashReads(true);
    uint8_t a[2] = {50, 0};
    EXPECT_EQ(MS2131_WriteMICGain(a), 0);
    EXPECT_EQ(count(c->commandsSent(), 0xFB), 0u);
    EXPECT_EQ(bulkLengths(*c).size(), 1u);  // the failed read only
    EXPECT_EQ(c->flash(0x11000, 4096), before);
    EXPECT_EQ(c->gainsSet(), (std::vector<uint8_t>{50}));  // still applied live

    uint8_t g[2] = {1, 2};
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(g), 0);
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[1], 2);
}

TEST_F(CapflashTest, GainIsReportedUnstoredWhenTheLogCannotBeErased)
{
    auto c = connected(2);
    c->setRejectErase(true);
    uint8_t a[2] = {50, 0};
    EXPECT_EQ(MS2131_WriteMICGain(a), 0);
    EXPECT_EQ(bulkLengths(*c).size(), 1u);
    uint8_t g[2] = {};
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 0xB4);
}

// ---- firmware download ----------------------------------------------------------------

TEST_F(CapflashTest, DownloadLeavesFlashEqualToTheImage)
{
    struct Case
    {
        int type;
        size_t length;
    };
    const Case cases[] = {{1, 1},     {1, 4096},   {1, 10000}, {1, 65536},  {2, 1},      {2, 8192},
                          {2, 61440}, {2, 100000}, {3, 4097},  {3, 200000}, {2, 0x7FFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " length " + std::to_string(c.length));
        sim().clear();
        capflash::testing::reset();
        g_sleeps.clear();
        auto chip = connected(c.type);
        // Old contents that a missing erase would leave mixed into the image.
        chip->setFlash(0, std::vector<uint8_t>(c.length + 4096, 0x5A));
        auto image = randomImage(c.length, static_cast<unsigned>(c.length));
        ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(image.size())), MS2131_DOWNLOAD_OK);
        EXPECT_EQ(chip->flash(0, c.length), image);
        EXPECT_EQ(chip->chipErases(), 0);
        EXPECT_TRUE(g_sleeps.empty() || c.type == 1);
    }
}

// The first address where `got` differs from `want`, or -1.
long firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    if (got.size() != want.size())
        return static_cast<long>(std::min(got.size(), want.size()));
    const auto at = std::mismatch(got.begin(), got.end(), want.begin());
    return at.first == got.end() ? -1 : static_cast<long>(at.first - got.begin());
}

// A download erases the sectors its image covers and no more: past the
// image, only the rest of its last sector reads erased, and for types 2 and 3
// the sectors the layout resets (the gain log; 0xF000 under short images).
// Every other byte of the flash, the serial number's sector above all, keeps
// its old contents. Lengths are generated, whole sectors and not.
TEST_F(CapflashTest, DownloadChangesNothingBeyondTheImagesSectors)
{
    constexpr size_t kSector = 4096;
    std::mt19937 rng(2131);
    std::vector<size_t> short_ = {1, 4095, 4096, 4097, 8192, 61439, 61440, 61441, 65535, 65536};
    for (int i = 0; i < 5; ++i)
        short_.push_back((rng() % 16 + 1) * kSector);
    for (int i = 0; i < 5; ++i)
        short_.push_back(rng() % 0x10000 + 1);
    std::vector<size_t> long_ = {0x10001, 0x11000, 0x12000, 0x7F000, 0x7FFFF};
    for (int i = 0; i < 3; ++i)
        long_.push_back((rng() % 0x6F + 0x11) * kSector);
    for (int i = 0; i < 3; ++i)
        long_.push_back(rng() % (0x80000 - 0x10001) + 0x10001);

    for (int type : {1, 2, 3}) {
        std::vector<size_t> lengths = short_;
        if (type != 1)
            lengths.insert(lengths.end(), long_.begin(), long_.end());
        for (size_t length : lengths) {
            SCOPED_TRACE("type " + std::to_string(type) + " length " + std::to_string(length));
            sim().clear();
            capflash::testing::reset();
            auto chip = connected(type);
            std::vector<uint8_t> before(chip->flashSize());
            for (size_t a = 0; a < before.size(); ++a)
                before[a] = static_cast<uint8_t>((a * 7 + (a >> 12) * 13 + 1) % 255);  // never FF
            chip->setFlash(0, before);

            auto image = randomImage(length, static_cast<unsigned>(length * 3 + type));
            ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(length)), MS2131_DOWNLOAD_OK);

            std::vector<uint8_t> want = before;
            const size_t covered = (length + kSector - 1) / kSector * kSector;
            std::fill(want.begin(), want.begin() + static_cast<long>(covered), 0xFF);
            if (type != 1) {
                std::fill(want.begin() + 0x11000, want.begin() + 0x12000, 0xFF);
                if (length < 61440)
                    std::fill(want.begin() + 0xF000, want.begin() + 0x10000, 0xFF);
            }
            std::copy(image.begin(), image.end(), want.begin());  // written after every erase
            const std::vector<uint8_t> after = chip->flash(0, chip->flashSize());
            EXPECT_EQ(firstDifference(after, want), -1);
            if (length <= 0x10000) {  // a longer image holds that sector itself
                EXPECT_TRUE(chip->flash(0x10000, kSector)
                            == std::vector<uint8_t>(before.begin() + 0x10000, before.begin() + 0x11000))
                    << "the serial number's sector changed";
            }
        }
    }
}

TEST_F(CapflashTest, Type2DownloadMovesPiecesOf61440)
{
    auto c = connected(2, {{"gain_log", {{20, 0}}}});
    auto image = randomImage(100000);
    ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 100000), MS2131_DOWNLOAD_OK);
    // Written in two pieces, then read back the same way.
    EXPECT_EQ(bulkLengths(*c), (std::vector<unsigned>{61440, 38560, 61440, 38560}));
    EXPECT_EQ(c->sectorErases(), 25 + 1);  // sectors 0-24 and the gain log
    EXPECT_EQ(count(c->commandsSent(), 0xF4), 1u);
    uint8_t g[2] = {};
    ASSERT_EQ(MS2131_upg_read_MIC_Gain(g), 1);
    EXPECT_EQ(g[0], 0xB4);  // the download restarted the gain log
}

TEST_F(CapflashTest, BulkWriteSplitsInto4095ByteReports)
{
    auto c = connected(3);
    auto image = randomImage(8192);
    ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 8192), MS2131_DOWNLOAD_OK);
    // Header of the write, then the id-3 reports up to the read's header.
    const auto reports = c->reports();
    size_t header = 0;
    while (header < reports.size() && !(reports[header].set && reports[header].bytes[1] == 0xE7))
        ++header;
    ASSERT_LT(header, reports.size());
    size_t data = 0;
    for (size_t i = header + 1; i < reports.size() && reports[i].bytes[0] == 3; ++i) {
        EXPECT_TRUE(reports[i].set);
        EXPECT_EQ(reports[i].bytes.size(), capflash::kBulkLen);
        ++data;
    }
    EXPECT_EQ(data, 3u);
    // The two bytes of the last report sit at its start.
    EXPECT_EQ(reports[header + 3].bytes[1], image[8190]);
    EXPECT_EQ(reports[header + 3].bytes[2], image[8191]);
    EXPECT_EQ(reports[header + 3].bytes[3], 0);
    // A 0-byte piece still announced when the image is a whole number of pieces.
    sim().clear();
    capflash::testing::reset();
    auto d = connected(2);
    auto whole = randomImage(61440);
    ASSERT_EQ(MS2131_upg_DownLoad_Firmware(whole.data(), 61440), MS2131_DOWNLOAD_OK);
    EXPECT_EQ(bulkLengths(*d), (std::vector<unsigned>{61440, 0, 61440, 0}));
}

TEST_F(CapflashTest, LargeImageErasesTheWholeFlashAndPolls)
{
    auto c = connected(2, {{"erase_polls", 5}, {"flash_serial", "GONE"}});
    auto image = randomImage(0x80000 + 123);
    ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(image.size())), MS2131_DOWNLOAD_OK);
    EXPECT_EQ(c->flash(0, image.size()), image);
    EXPECT_EQ(c->chipErases(), 1);
    EXPECT_EQ(c->sectorErases(), 0);
    EXPECT_EQ(c->statusPolls(), 6);  // five busy answers, then done
    EXPECT_EQ(g_sleeps, std::vector<unsigned>(6, 100));
    EXPECT_EQ(c->flash(0x90000, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST_F(CapflashTest, EraseThatNeverFinishesFailsTheDownload)
{
    auto c = connected(3, {{"erase_never_finishes", true}});
    auto image = randomImage(0x80000);
    EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 0x80000), MS2131_DOWNLOAD_FAILED);
    EXPECT_EQ(c->statusPolls(), 2499);
    EXPECT_EQ(g_sleeps.size(), 2499u);
    EXPECT_TRUE(bulkLengths(*c).empty());  // nothing written
}

TEST_F(CapflashTest, BadVerifyFailsTheDownload)
{
    struct Case
    {
        int type;
        size_t length;
        long badAt;
    };
    // Type 1: the second 4 KiB piece reads wrong though the last one matches.
    const Case cases[] = {{1, 3 * 4096, 4096 + 10}, {2, 100000, 70000}, {3, 1000, 999}, {2, 0x80000, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.badAt));
        sim().clear();
        capflash::testing::reset();
        connected(c.type, {{"bad_verify_at", c.badAt}});
        auto image = randomImage(c.length);
        EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(c.length)), MS2131_DOWNLOAD_FAILED);
    }
}

TEST_F(CapflashTest, RejectedEraseFailsBeforeAnythingIsWritten)
{
    for (int type : {1, 2, 3}) {
        for (size_t length : {size_t(5000), size_t(0x80000)}) {
            if (type == 1 && length > 0x10000)
                continue;
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(length));
            sim().clear();
            capflash::testing::reset();
            auto c = connected(type, {{"reject_erase", true}});
            auto image = randomImage(length);
            EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(length)),
                      MS2131_DOWNLOAD_FAILED);
            EXPECT_TRUE(bulkLengths(*c).empty());
            EXPECT_EQ(count(c->commandsSent(), 0xF8), 0u);
        }
    }
}

TEST_F(CapflashTest, UnfitImagesAreRefusedBeforeAnyErase)
{
    // Empty image: nothing at all reaches the chip.
    for (int type : {1, 2}) {
        sim().clear();
        capflash::testing::reset();
        auto c = connected(type, {{"version", {1, 2, 3, 4}}});
        uint8_t one = 0;
        EXPECT_EQ(MS2131_upg_DownLoad_Firmware(&one, 0), MS2131_DOWNLOAD_FAILED);
        EXPECT_EQ(MS2131_upg_DownLoad_Firmware(nullptr, 100), MS2131_DOWNLOAD_FAILED);
        EXPECT_TRUE(c->reports().empty());
    }
    // Type 1 image beyond its 64 KiB buffer.
    sim().clear();
    capflash::testing::reset();
    auto c = connected(1, {{"version", {1, 2, 3, 4}}});
    auto image = randomImage(0x10001);
    EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 0x10001), MS2131_DOWNLOAD_FAILED);
    EXPECT_EQ(c->sectorErases(), 0);
    EXPECT_EQ(c->flash(0x0B, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(CapflashTest, DownloadToAPathNowHeldByAnotherDeviceSendsNoErase)
{
    // The chip went away and its path came back as some other vendor device:
    // neither a download nor selecting the chip again sends it more than the
    // probe, and nothing at all when it does not have the chip's reports.
    for (const char* descriptor : {"vendor0", "vendor1"}) {
        SCOPED_TRACE(descriptor);
        sim().clear();
        capflash::testing::reset();
        auto c = connected(2);
        const std::string path = c->identity().path;
        sim().remove(path);
        auto other = addBystander(descriptor, {{"path", path}, {"answers_gets", true}});
        auto image = randomImage(100);
        EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 100), MS2131_DOWNLOAD_FAILED);
        EXPECT_EQ(MS2131_upg_SetChip(0), 0);
        EXPECT_EQ(MS2131_upg_MIC_ON_Control(1), 0);  // nothing is left open
        EXPECT_TRUE(onlyProbed(other->featuresSent()));
        if (std::string(descriptor) == "vendor1") {
            EXPECT_TRUE(other->featuresSent().empty());
            EXPECT_EQ(other->featureGets(), 0);
        }
    }
}

TEST_F(CapflashTest, ReconnectDuringADownloadWaitsForIt)
{
    // A device reconnect on another thread must not close the handle that a
    // download is using.
    auto c = connected(2);
    auto image = randomImage(300000);
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done.load()) {
            MS2131_upg_DeviceConnect();
            MS2131_Get_MIC_status();
        }
    });
    int result = MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(image.size()));
    done = true;
    other.join();
    EXPECT_EQ(result, MS2131_DOWNLOAD_OK);
    EXPECT_EQ(c->flash(0, image.size()), image);
}

// ---- command layer ------------------------------------------------------------------

TEST_F(CapflashTest, Type1FlashReadStoresExactlyTheBytesAsked)
{
    auto c = addChip(1);
    c->setFlash(0x100, randomImage(16));
    capflash::Chip chip;
    ASSERT_TRUE(chip.port.open(c->identity().path));
    chip.type = chip.probe();
    ASSERT_EQ(chip.type, 1);
    uint8_t buf[16];
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    ASSERT_TRUE(chip.flashRead(0x100, buf, 12));
    auto want = c->flash(0x100, 12);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), buf));
    EXPECT_EQ(buf[12], 0xEE);
    EXPECT_EQ(buf[15], 0xEE);
}

TEST_F(CapflashTest, SimulatedFlashOnlyClearsBits)
{
    auto c = addChip(2);
    c->setFlash(0x20000, {0xF0, 0xFF});
    capflash::Chip chip;
    ASSERT_TRUE(chip.port.open(c->identity().path));
    chip.type = chip.probe();
    const uint8_t data[2] = {0x0F, 0x3C};
    ASSERT_TRUE(chip.flashWrite(0x20000, data, 2));
    EXPECT_EQ(c->flash(0x20000, 2), (std::vector<uint8_t>{0x00, 0x3C}));
    ASSERT_TRUE(chip.eraseSector(0x20000));
    EXPECT_EQ(c->flash(0x20000, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(CapflashTest, ExampleScenarioLoads)
{
    sim().loadScenarioFile(CAPCHIP_SCENARIO);
    ASSERT_GE(MS2131_upg_DeviceConnect(), 1);
    ASSERT_EQ(MS2131_upg_SetChip(0), 1);
    wchar_t text[9] = {};
    EXPECT_EQ(MS2131_ReadVersion(8, text), 1);
}

}  // namespace
