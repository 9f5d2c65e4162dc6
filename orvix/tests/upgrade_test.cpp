// Firmware upgrades end to end against the simulated device: every strategy,
// both families, cascades, refusals, silence, unplugging and bad containers.
#include "bin_parser.h"
#include "container_builder.h"
#include "dfu_helper.h"
#include "orvix_fixture.h"
#include "orvix_sim_upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvix;
using namespace orvix::testsupport;
using namespace orvix_test;

namespace {

// Exposes the unit count the dispatch would set from the device information.
template <typename Base> struct Testable : Base
{
    using Base::Base;
    using DeviceAccessorImpl::setUpgradeUnitCount;
};
using TestBeta = Testable<BetaDeviceAccessor>;
using TestAlpha = Testable<AlphaDeviceAccessor>;

// Collects state and progress callbacks behind a mutex, since they arrive off the test thread.
// States are kept as ints so they compare with literal sequences such as {0, 1, 2, 3}.
struct Recorder : EventCallbackDelegate
{
    mutable std::mutex mu;
    std::vector<int> states;
    std::vector<int> progress;
    void onDfuStateUpdate(UpgradeState s) override
    {
        std::lock_guard<std::mutex> g(mu);
        states.push_back(s);
    }
    void onDfuProgressUpdate(uint16_t p) override
    {
        std::lock_guard<std::mutex> g(mu);
        progress.push_back(p);
    }
    std::vector<int> statesNow() const
    {
        std::lock_guard<std::mutex> g(mu);
        return states;
    }
    std::vector<int> progressNow() const
    {
        std::lock_guard<std::mutex> g(mu);
        return progress;
    }
    // Clears only the states; progress keeps piling up across runs. Tests that check progress
    // therefore use a fresh recorder.
    void reset()
    {
        std::lock_guard<std::mutex> g(mu);
        states.clear();
    }
    // An upgrade counts as ended once the last state is success or failure. The tests poll this
    // instead of sleeping a fixed time.
    bool ended() const
    {
        std::lock_guard<std::mutex> g(mu);
        return !states.empty() && (states.back() == UPGRADE_SUCCESS || states.back() == UPGRADE_FAILED);
    }
};

// Sets the step, verify and fbf time-outs to one value. The 300 ms default keeps failure cases
// short, while success cases pass 10000 so that a slow machine cannot fail them.
TransferTimeouts shortTimeouts(int ms = 300)
{
    TransferTimeouts t;
    t.step = std::chrono::milliseconds(ms);
    t.verify = std::chrono::milliseconds(ms);
    t.fbf = std::chrono::milliseconds(ms);
    return t;
}

// Container blocks 0-4 of sizes that cut into uneven slices.
std::vector<Bytes> fiveBlocks()
{
    // Against 4096-byte slices these give 2, 3, 1, 1 and 3 slices. 5000 leaves a 904-byte tail,
    // 4096 fills one slice exactly, and 100 is a single short slice.
    return {patternBytes(5000, 10), patternBytes(9000, 11), patternBytes(4096, 12), patternBytes(100, 13),
            patternBytes(12001, 14)};
}

UpdateStrategy strategyOf(int id)
{
    // Puts the strategy id in bits 20 and up. The table test shows that an id with low bits set,
    // such as (1 << 20) | 1, matches no row.
    return static_cast<UpdateStrategy>(id << 20);
}

class UpgradeTest : public OrvixSimTest
{
protected:
    // Every temporary file is remembered, so TearDown removes it even when an assertion ends the
    // test early.
    std::string writeTemp(const Bytes& b)
    {
        std::string p = tempPath("orvix-upgrade");
        EXPECT_TRUE(writeFile(p, b));
        files_.push_back(p);
        return p;
    }
    // Alpha devices need the Alpha accessor opened with PROTOCOL_ALPHA; every other device gets
    // the Beta accessor.
    std::unique_ptr<DeviceAccessorImpl> openFamily(const std::shared_ptr<devsim::OrvixSimDevice>& dev)
    {
        if (dev->alpha())
            return open<TestAlpha>(dev->identity().path, PROTOCOL_ALPHA);
        return open<TestBeta>(dev->identity().path);
    }
    void TearDown() override
    {
        for (const auto& f : files_)
            std::remove(f.c_str());
        // The files are removed before the base fixture tears down the simulator.
        OrvixSimTest::TearDown();
    }
    std::vector<std::string> files_;
};

// Reads four bytes at offset at as a big-endian unsigned value; for example {0, 0, 0, 16} gives
// 16.
uint32_t be32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) << 24 | uint32_t(v[at + 1]) << 16 | uint32_t(v[at + 2]) << 8 | uint32_t(v[at + 3]);
}

}  // namespace

// Every strategy of the table upgrades a Beta device: progress to 100 % and
// success, and the device received exactly the blocks of the strategy's row.
TEST_F(UpgradeTest, EveryStrategyUpgradesBetaDevice)
{
    const auto blocks = fiveBlocks();
    const Bytes container = buildContainer(blocks);
    const std::string path = writeTemp(container);

    struct Row
    {
        int id;
        std::vector<std::pair<uint32_t, int>> sent;  // target, container block (-1 whole file)
        // The command the device saw for each block info: 0x0011 in rows 4 and 5, 0x0005 in all
        // the others.
        uint16_t infoCmd;
    };
    // Each row lists the targets in the order the device must receive them, with the container
    // block each one carries. Row 2, for example, sends block 4 to 0xFB000004 first, then blocks
    // 3, 2 and 1. Rows 1, 4 and 5 send the whole container to a single target.
    const std::vector<Row> rows = {
        {1, {{0xFBCA0001, -1}}, 0x0005},
        {2, {{0xFB000004, 4}, {0xFB000003, 3}, {0xFB000002, 2}, {0xFB000001, 1}}, 0x0005},
        {3, {{0xFB000002, 2}, {0xFB000003, 3}, {0xFB000004, 4}}, 0x0005},
        {4, {{0xFBCA0001, -1}}, 0x0011},
        {5, {{0xFBCA0002, -1}}, 0x0011},
        {6, {{0xFB000003, 2}, {0xFB000002, 1}, {0xFB000001, 0}}, 0x0005},
        {7, {{0xFB000002, 1}, {0xFB000001, 0}}, 0x0005},
        {8, {{0xFB000003, 0}}, 0x0005},
        {9, {{0xFB000003, 2}, {0xFB000002, 1}, {0xFB000001, 0}}, 0x0005},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("strategy " + std::to_string(row.id));
        // Clearing the simulator gives each row a fresh device and upgrade model, so blocks from
        // the previous row are not counted.
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", "beta"}});
        auto acc = open<TestBeta>(dev->identity().path);
        ASSERT_TRUE(acc);
        acc->setTransferTimeouts(shortTimeouts(10000));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(strategyOf(row.id));
        acc->setUpgradeDeviceDst(0x0002);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
        // In the file form the states run 0, 1, 2, 3 in order. Progress must end at 100 and never
        // go back.
        EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
        const auto progress = rec.progressNow();
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_FALSE(acc->upgradeRunning());

        auto model = devsim::orvixUpgradeModel(*dev);
        ASSERT_TRUE(model);
        const auto got = model->blocks();
        ASSERT_EQ(got.size(), row.sent.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].target, row.sent[i].first);
            EXPECT_TRUE(got[i].digestOk);
            EXPECT_EQ(got[i].wireCmd, row.infoCmd);
            const int b = row.sent[i].second;
            // A negative block index stands for the whole container, so its md5 is compared with
            // the container itself.
            EXPECT_EQ(got[i].md5, b < 0 ? md5Hex(container) : md5Hex(blocks[size_t(b)]));
        }
        // Strategy 9 writes its three raw bytes before the start frame.
        const auto reports = dev->outputReports();
        size_t firstFrame = 0;
        // Looks for the first report whose bytes 1 and 2 are 0xFF and 0xA5, taken as the first
        // frame of the flow.
        while (firstFrame < reports.size()
               && !(reports[firstFrame].size() > 2 && reports[firstFrame][1] == 0xFF && reports[firstFrame][2] == 0xA5))
            ++firstFrame;
        ASSERT_LT(firstFrame, reports.size());
        bool prelude = false;
        if (firstFrame > 0) {
            const auto& r = reports[firstFrame - 1];
            // The report just before it counts as the raw prelude only if its bytes 1 to 3 are
            // 0xFF 0x00 0x00 and all the rest are zero.
            prelude = r.size() >= 4 && r[1] == 0xFF && r[2] == 0x00 && r[3] == 0x00
                && std::all_of(r.begin() + 4, r.end(), [](uint8_t b) { return b == 0; });
        }
        // The prelude must appear for row 9 and must be absent for every other row.
        EXPECT_EQ(prelude, row.id == 9);
        acc->unregisterCbDelegate(&rec);
    }
}

TEST_F(UpgradeTest, AlphaDeviceTakesTheFirstBlock)
{
    const auto blocks = fiveBlocks();
    const Bytes container = buildContainer(blocks);
    const std::string path = writeTemp(container);
    // The alpha family takes one block per strategy: id 1 the whole container, id 8 block 0, and
    // id 2 block 4, the first block of that id's row above.
    for (int id : {1, 8, 2}) {
        SCOPED_TRACE(id);
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", "alpha"}});
        auto acc = open<TestAlpha>(dev->identity().path, PROTOCOL_ALPHA);
        ASSERT_TRUE(acc);
        acc->setTransferTimeouts(shortTimeouts(10000));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(strategyOf(id));
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
        EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(rec.progressNow().back(), 100);
        const auto got = devsim::orvixUpgradeModel(*dev)->blocks();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].digestOk);
        // Alpha devices receive block info as command 0x0001.
        EXPECT_EQ(got[0].wireCmd, 0x0001);
        EXPECT_EQ(got[0].md5, id == 1 ? md5Hex(container) : id == 8 ? md5Hex(blocks[0]) : md5Hex(blocks[4]));
    }
}

TEST_F(UpgradeTest, SliceNumberingOfBothFamilies)
{
    // 1000 bytes at 235 per slice give four full slices (940 bytes) and a 60-byte tail, five
    // slices in all.
    const Bytes image = patternBytes(1000, 77);
    const std::string path = writeTemp(image);
    for (bool alpha : {true, false}) {
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", alpha ? "alpha" : "beta"}});
        auto acc = openFamily(dev);
        DeviceAccessorImpl* a = acc.get();
        ASSERT_TRUE(a);
        Recorder rec;
        a->registerCbDelegate(&rec);
        a->setUpgradeStrategy(Torvek);
        ASSERT_EQ(a->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        EXPECT_EQ(rec.statesNow().back(), UPGRADE_SUCCESS);
        // Slices are 0x0002 frames on alpha and 0x0006 frames on beta.
        const auto slices = framesOf(*dev, alpha ? 0x0002 : 0x0006);
        ASSERT_EQ(slices.size(), 5u);
        for (size_t i = 0; i < slices.size(); ++i) {
            // Each slice payload starts with a 4-byte big-endian index, counted from 0 on alpha
            // and from 1 on beta.
            EXPECT_EQ(be32(slices[i].payload, 0), alpha ? i : i + 1);
            EXPECT_EQ(slices[i].payload.size(), 4u + (i < 4 ? 235u : 60u));
        }
        // Block info: target, slice size, slice count, length, digest.
        const auto info = framesOf(*dev, alpha ? 0x0001 : 0x0005);
        ASSERT_EQ(info.size(), 1u);
        // The four 4-byte fields take 16 bytes; the other 16 of the 32 follow at offset 16.
        ASSERT_EQ(info[0].payload.size(), 32u);
        EXPECT_EQ(be32(info[0].payload, 0), 0xFBCA0001u);
        EXPECT_EQ(be32(info[0].payload, 4), 235u);
        EXPECT_EQ(be32(info[0].payload, 8), 5u);
        EXPECT_EQ(be32(info[0].payload, 12), 1000u);
        a->unregisterCbDelegate(&rec);
    }
}

// The desktop program sends in queue mode: start and stop frames are queued,
// block info and slices go straight out, and the flow still completes.
TEST_F(UpgradeTest, QueueModeUpgradesBothFamilies)
{
    const auto blocks = fiveBlocks();
    const std::string path = writeTemp(buildContainer(blocks));
    for (const char* family : {"beta", "alpha"}) {
        SCOPED_TRACE(family);
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", family}});
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        // Queue mode is switched on before the start, so every frame of this upgrade goes through
        // the queue path.
        acc->setQueueMode(true);
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Kwilo);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
        // With this strategy the beta device records three blocks and the alpha device one.
        EXPECT_EQ(devsim::orvixUpgradeModel(*dev)->blocks().size(), std::string(family) == "beta" ? 3u : 1u);
        acc->unregisterCbDelegate(&rec);
    }
}

// Progress is the share of the bytes the units answered for: each slice
// once it is answered (never one still on its way), each block once it is
// whole, by bytes (the last slice of a block is short).
TEST_F(UpgradeTest, BetaProgressFollowsTheBytesAnsweredFor)
{
    // Two blocks of 3 and 1 slices (strategy 7 sends block 1, then block 0):
    // 12383 bytes, answered for at 4096, 8192, 12283 and 12383.
    const Bytes container = buildContainer({patternBytes(100, 1), patternBytes(3 * 4096 - 5, 2)});
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open<TestBeta>(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Bramel);
    // The memory form takes a pointer and a length instead of a path.
    ASSERT_EQ(acc->startFirmwareUpgrade(reinterpret_cast<const char*>(container.data()), container.size()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    // The memory form reports no state 0.
    EXPECT_EQ(rec.statesNow(), (std::vector<int>{1, 2, 3}));
    // 12383 bytes in all. Rounded down, 4096/12383 gives 33, 8192/12383 gives 66, 12283/12383
    // gives 99, and the last 100-byte block brings it to 100.
    EXPECT_EQ(rec.progressNow(), (std::vector<int>{33, 66, 99, 100}));
}

TEST_F(UpgradeTest, CascadeUnitsAllTakeEveryBlock)
{
    const auto blocks = fiveBlocks();
    const std::string path = writeTemp(buildContainer(blocks));
    auto dev = addDevice(
        {{"family", "beta"},
         {"units", nlohmann::json::array({{{"product", "Main"}}, {{"product", "Second"}}, {{"product", "Third"}}})}});
    auto acc = open<TestBeta>(dev->identity().path);
    // The unit count must be set before the start, so that readiness covers all three units.
    acc->setUpgradeUnitCount(3);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Mirtax);
    acc->setUpgradeDeviceDst(0x000C);  // the second and third unit
    ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
    const auto got = devsim::orvixUpgradeModel(*dev)->blocks();
    // Three blocks go to each of the two addressed units, giving 6 records, each from unit 0x0004
    // or 0x0008.
    ASSERT_EQ(got.size(), 6u);
    for (const auto& b : got) {
        EXPECT_TRUE(b.unit == 0x0004 || b.unit == 0x0008) << b.unit;
        EXPECT_TRUE(b.digestOk);
    }
    // Each slice went out once although two units acknowledged it.
    const size_t slicesExpected = (4096 + 4095) / 4096 + (100 + 4095) / 4096 + (12001 + 4095) / 4096;
    EXPECT_EQ(framesOf(*dev, 0x0006).size(), slicesExpected);
}

TEST_F(UpgradeTest, OneSilentUnitOfACascadeFailsTheUpgrade)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    auto dev
        = addDevice({{"family", "beta"}, {"units", nlohmann::json::array({{{"product", "A"}}, {{"product", "B"}}})}});
    auto model = devsim::orvixUpgradeModel(*dev);
    // Unit 0x0004 refuses the start frame, so the upgrade ends in state 4 before any block info
    // (0x0005) goes out, even though the other unit would accept.
    devsim::OrvixFlowKnobs k;
    k.refuseAt = 1;  // the start
    k.refuseUnit = 0x0004;
    model->setUpgradeKnobs(k);
    auto acc = open<TestBeta>(dev->identity().path);
    acc->setUpgradeUnitCount(2);
    acc->setTransferTimeouts(shortTimeouts());
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Hesto);
    acc->setUpgradeDeviceDst(0x0006);
    ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 3000));
    EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 4}));
    EXPECT_TRUE(framesOf(*dev, 0x0005).empty());
}

TEST_F(UpgradeTest, SubIndexHeaderTravelsWithInfoAndSlices)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open<TestBeta>(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    // A 3-byte bitmap; the head check below finds it right after the first six payload bytes.
    const uint8_t bitmap[3] = {0x00, 0x01, 0x80};
    acc->setUpgradeDeviceUltraDst(bitmap, 3);
    acc->setUpgradeUltraDstEnabled(STATE_ENABLE);
    acc->setUpgradeStrategy(Hesto);
    acc->setUpgradeDeviceDst(0x4000);
    ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    EXPECT_EQ(rec.statesNow().back(), UPGRADE_SUCCESS);
    const auto info = framesOf(*dev, 0x0005);
    ASSERT_EQ(info.size(), 1u);
    // The block info keeps the destination that was set before the start.
    EXPECT_EQ(info[0].dst, 0x4000);
    ASSERT_EQ(info[0].payload.size(), 70u);
    const std::vector<uint8_t> head(info[0].payload.begin(), info[0].payload.begin() + 9);
    // The first 9 payload bytes: a 6-byte head, then the 3 bitmap bytes exactly as given.
    EXPECT_EQ(head, (std::vector<uint8_t>{0, 0, 0, 16, 0, 32, 0x00, 0x01, 0x80}));
    const auto slices = framesOf(*dev, 0x0006);
    ASSERT_EQ(slices.size(), 2u);
    // The sub-index header adds 42 bytes to every slice. The 5000-byte block splits into 4096 and
    // 904.
    EXPECT_EQ(slices[0].payload.size(), 4096u + 42u);
    EXPECT_EQ(slices[1].payload.size(), (5000u - 4096u) + 42u);
    EXPECT_TRUE(devsim::orvixUpgradeModel(*dev)->blocks().at(0).subIndexHeader);

    // A bitmap over 32 bytes leaves the bitmap empty.
    acc->setUpgradeDeviceUltraDst(std::vector<uint8_t>(33, 0xFF).data(), 33);
    // The device log and the recorded states are cleared, so the second run is checked on its own.
    dev->clearLog();
    rec.reset();
    ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    const auto again = framesOf(*dev, 0x0005);
    ASSERT_EQ(again.size(), 1u);
    // Payload bytes 6 to 37, the 32 bitmap bytes after the head, must all be zero.
    EXPECT_TRUE(
        std::all_of(again[0].payload.begin() + 6, again[0].payload.begin() + 38, [](uint8_t b) { return b == 0; }));
    acc->unregisterCbDelegate(&rec);
}

TEST_F(UpgradeTest, CorruptedBlockIsRefusedByTheDevice)
{
    const auto blocks = fiveBlocks();
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "beta");
        devsim::Simulator::instance().clear();
        // Block 0 carries a wrong digest. The strategy used here sends block 0, so the device's
        // own check refuses it.
        const std::string path = writeTemp(buildBrokenContainer(blocks, Breakage::WrongDigest, 0));
        auto dev = addDevice({{"family", alpha ? "alpha" : "beta"}});
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Hesto);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        const auto states = rec.statesNow();
        EXPECT_EQ(states.back(), UPGRADE_FAILED);
        // No success may appear anywhere in the sequence, not only at its end.
        EXPECT_EQ(std::count(states.begin(), states.end(), int(UPGRADE_SUCCESS)), 0);
        EXPECT_FALSE(acc->upgradeRunning());
        acc->unregisterCbDelegate(&rec);
    }
}

TEST_F(UpgradeTest, BrokenContainersAreRefusedAndNothingIsSent)
{
    const auto blocks = fiveBlocks();
    struct Case
    {
        const char* name;
        Bytes image;
        UpdateStrategy strategy;
    };
    // Each case breaks the container in one way that must be caught before anything is sent. The
    // Quensal cases fail only because that strategy sends a block that is empty or absent.
    const std::vector<Case> cases = {
        {"nine blocks", buildBrokenContainer(blocks, Breakage::TooManyBlocks), Hesto},
        {"block past end", buildBrokenContainer(blocks, Breakage::BlockPastEnd, 4), Hesto},
        {"empty used block", buildBrokenContainer(blocks, Breakage::EmptyBlock, 0), Hesto},
        {"empty block 3 for Quensal", buildBrokenContainer(blocks, Breakage::EmptyBlock, 3), Quensal},
        {"table cut short", buildBrokenContainer(blocks, Breakage::TableTruncated), Hesto},
        {"bad head", buildBrokenContainer(blocks, Breakage::BadHead), Hesto},
        {"bad group", buildBrokenContainer(blocks, Breakage::BadGroupRange), Hesto},
        {"block missing for Quensal", buildContainer({blocks[0], blocks[1]}), Quensal},
        {"empty file", Bytes{}, Torvek},
    };
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open<TestBeta>(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        const std::string path = writeTemp(c.image);
        acc->setUpgradeStrategy(c.strategy);
        // Container and input problems return 1, unlike the -1 of refusals that concern the
        // strategy or the device's state.
        EXPECT_EQ(acc->startFirmwareUpgrade(path.c_str()), 1);
        // The memory form is tried as well, except for the empty image.
        if (!c.image.empty()) {
            EXPECT_EQ(acc->startFirmwareUpgrade(reinterpret_cast<const char*>(c.image.data()), c.image.size()), 1);
        }
        // Neither a frame nor an output report reaches the device, so each rejection happens
        // before any transfer.
        EXPECT_TRUE(dev->requests().empty());
        EXPECT_TRUE(dev->outputReports().empty());
        EXPECT_FALSE(acc->upgradeRunning());
    }
    // A refused start sends no state callback at all.
    EXPECT_TRUE(rec.statesNow().empty());
    // A missing file and a null buffer also give 1.
    EXPECT_EQ(acc->startFirmwareUpgrade("/nonexistent/firmware.bin"), 1);
    EXPECT_EQ(acc->startFirmwareUpgrade(nullptr, 10), 1);
}

TEST_F(UpgradeTest, StartResultConvention)
{
    const Bytes container = buildContainer(fiveBlocks());
    const std::string path = writeTemp(container);
    auto dev = addDevice({{"family", "alpha"}});
    auto alpha = open<TestAlpha>(dev->identity().path, PROTOCOL_ALPHA);
    Recorder rec;
    alpha->registerCbDelegate(&rec);
    // No strategy set yet, and ids outside the table.
    EXPECT_EQ(alpha->startFirmwareUpgrade(path.c_str()), -1);
    // Id 10 lies past the table.
    alpha->setUpgradeStrategy(static_cast<UpdateStrategy>(10 << 20));
    EXPECT_EQ(alpha->startFirmwareUpgrade(path.c_str()), -1);
    // Alpha devices run no extended sequence.
    alpha->setUpgradeStrategy(Telvu);
    EXPECT_EQ(alpha->startFirmwareUpgrade(path.c_str()), -1);
    // Strategy 9 needs the file form.
    alpha->setUpgradeStrategy(Pumrel);
    EXPECT_EQ(alpha->startFirmwareUpgrade(reinterpret_cast<const char*>(container.data()), container.size()), -1);
    // All four refusals happen before any request reaches the device.
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_TRUE(rec.statesNow().empty());
    EXPECT_FALSE(alpha->upgradeRunning());
}

TEST_F(UpgradeTest, ClosedDeviceIsRefused)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open<TestBeta>(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Hesto);
    // Closing the transport under the accessor makes the start fail with -1.
    acc->device()->close();
    EXPECT_EQ(acc->startFirmwareUpgrade(path.c_str()), -1);
    EXPECT_TRUE(rec.statesNow().empty());
    EXPECT_FALSE(acc->upgradeRunning());
}

TEST_F(UpgradeTest, SecondStartWhileRunningIsRefusedAndTheFirstCompletes)
{
    const auto blocks = fiveBlocks();
    const Bytes first = buildContainer(blocks);
    // Larger, so a reload would have to reallocate the image under the transfer.
    const Bytes second = buildContainer({patternBytes(300000, 3)});
    const std::string p1 = writeTemp(first), p2 = writeTemp(second);
    auto dev = addDevice({{"family", "beta"}});
    devsim::OrvixSimDevice::Faults f;
    // Delaying every reply by 5 ms keeps the first upgrade running long enough for the second
    // starts to meet it.
    f.replyDelayMs = 5;
    dev->setFaults(f);
    auto acc = open<TestBeta>(dev->identity().path);
    acc->setTransferTimeouts(shortTimeouts(10000));
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Quensal);
    ASSERT_EQ(acc->startFirmwareUpgrade(p1.c_str()), 0);
    EXPECT_TRUE(acc->upgradeRunning());
    // While an upgrade runs, a second start is refused with -1 in both the file form and the
    // memory form.
    EXPECT_EQ(acc->startFirmwareUpgrade(p2.c_str()), -1);
    EXPECT_EQ(acc->startFirmwareUpgrade(reinterpret_cast<const char*>(second.data()), second.size()), -1);
    // Settings hold still while it runs.
    acc->setUpgradeStrategy(Torvek);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
    const auto got = devsim::orvixUpgradeModel(*dev)->blocks();
    // Four blocks with block 4 first show that the first start's strategy ran to the end,
    // untouched by the change made meanwhile.
    ASSERT_EQ(got.size(), 4u);
    for (const auto& b : got)
        EXPECT_TRUE(b.digestOk);
    EXPECT_EQ(got[0].md5, md5Hex(blocks[4]));
    // Afterwards the accessor takes the next upgrade.
    rec.reset();
    // Once the upgrade has ended, a new start is accepted again.
    ASSERT_EQ(acc->startFirmwareUpgrade(p1.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(rec.statesNow().back(), UPGRADE_SUCCESS);
}

// A device that stops answering at some step ends the upgrade as failed
// after the time-out, whatever the step.
TEST_F(UpgradeTest, SilentDeviceEndsInFailureAfterTheTimeOut)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    struct Case
    {
        const char* family;
        UpdateStrategy strategy;
        int silentFrom;
    };
    // silentFrom counts the device's frames from 1. The comment on each case names the first frame
    // that goes unanswered.
    const std::vector<Case> cases = {
        {"beta", Quensal, 1},  // start
        {"beta", Quensal, 2},  // first block info
        {"beta", Quensal, 4},  // a slice
        {"beta", Hesto, 4},    // the stop (info, 2 slices, stop)
        {"beta", Telvu, 2},    // extended: verdict after the slices
        {"alpha", Torvek, 1},  // block info
        {"alpha", Hesto, 3},   // verdict after the last slice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " silent from " + std::to_string(c.silentFrom));
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", c.family}, {"upgrade", {{"silent_from", c.silentFrom}}}});
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        // With 200 ms time-outs the end may come no earlier than 190 ms after the start, which
        // leaves some slack for timing.
        acc->setTransferTimeouts(shortTimeouts(200));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(c.strategy);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 3000));
        EXPECT_EQ(rec.statesNow().back(), UPGRADE_FAILED);
        // Measured from just before the start, so the elapsed time covers the whole wait for
        // silence.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
        EXPECT_FALSE(acc->upgradeRunning());
        acc->unregisterCbDelegate(&rec);
    }
}

// A cascade's upgrade succeeds only when every addressed unit acknowledged
// the stop frame; a unit that never does fails it after the verify time-out.
TEST_F(UpgradeTest, EveryUnitMustAnswerTheStop)
{
    const std::string path = writeTemp(buildContainer({patternBytes(100, 1)}));  // one slice
    struct Case
    {
        uint16_t silentUnit;  // 0: none
        std::vector<int> states;
    };
    // A silent unit makes the upgrade fail (state 4) after the block info. With no silent unit it
    // succeeds.
    const Case cases[] = {{0x0004, {0, 1, 2, 4}}, {0x0002, {0, 1, 2, 4}}, {0, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silentUnit);
        devsim::Simulator::instance().clear();
        nlohmann::json cfg
            = {{"family", "beta"}, {"units", nlohmann::json::array({{{"product", "A"}}, {{"product", "B"}}})}};
        // Frames of the flow: start 1, block info 2, slice 3, stop 4.
        if (c.silentUnit)
            cfg["upgrade"] = {{"silent_from", 4}, {"silent_unit", c.silentUnit}};
        auto dev = addDevice(cfg);
        auto acc = open<TestBeta>(dev->identity().path);
        acc->setUpgradeUnitCount(2);
        acc->setTransferTimeouts(shortTimeouts(300));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Hesto);
        acc->setUpgradeDeviceDst(0x0006);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 3000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing follows the end
        EXPECT_EQ(rec.statesNow(), c.states);
        // The stop frame goes out once, addressed to both units.
        EXPECT_EQ(framesOf(*dev, 0x0004).size(), 1u);
        EXPECT_EQ(devsim::orvixUpgradeModel(*dev)->blocks().size(), 2u);  // both units took the block
        acc->unregisterCbDelegate(&rec);
    }
}

// The failure that a time-out reports arrives on the queue worker like every
// other callback, so a delegate may unregister itself there; deleting the
// accessor afterwards must not hang (it once waited on the watchdog for ever).
TEST_F(UpgradeTest, TimeOutFailureLetsTheDelegateUnregisterItself)
{
    const std::string firmware = writeTemp(buildContainer(fiveBlocks()));
    const std::string params = writeTemp(patternBytes(300, 3));
    for (const bool upgrade : {true, false}) {
        SCOPED_TRACE(upgrade ? "firmware upgrade" : "parameter file");
        devsim::Simulator::instance().clear();
        // The silent fault leaves every request unanswered, so both the firmware upgrade and the
        // parameter file end through a time-out.
        auto dev = addDevice({{"family", "beta"}, {"faults", {{"silent", true}}}});
        auto acc = open<TestBeta>(dev->identity().path);
        ASSERT_TRUE(acc);
        acc->setTransferTimeouts(shortTimeouts(100));
        // Unregisters itself from inside the failure callback, and records whether that callback
        // ran on the queue worker.
        struct Leaving : EventCallbackDelegate
        {
            DeviceAccessorImpl* acc = nullptr;
            std::atomic<bool> failed{false}, left{false}, onWorker{false};
            void leave(int state)
            {
                if (state != UPGRADE_FAILED)
                    return;
                failed = true;
                onWorker = acc->onQueueWorker();
                acc->unregisterCbDelegate(this);
                left = true;
            }
            void onDfuStateUpdate(UpgradeState s) override { leave(s); }
            void onSetFbfParamState(UpgradeState s, uint16_t) override { leave(s); }
        } leaving;
        leaving.acc = acc.get();
        acc->registerCbDelegate(&leaving);
        acc->setUpgradeStrategy(Quensal);
        // The parameter-file case goes through setFbfParam and reports back through
        // onSetFbfParamState instead of onDfuStateUpdate.
        ASSERT_EQ(upgrade ? acc->startFirmwareUpgrade(firmware.c_str()) : acc->setFbfParam(params.c_str(), 2), 0);
        ASSERT_TRUE(eventually([&] { return leaving.failed.load(); }, 3000));
        // A hang cannot be undone: report it and end the test program.
        auto mustFinish = [](const std::function<bool()>& done, const char* what) {
            if (eventually(done, 5000))
                return;
            std::fprintf(stderr, "%s hangs\n", what);
            std::_Exit(1);
        };
        mustFinish([&] { return leaving.left.load(); }, "unregistering from the failure callback");
        EXPECT_TRUE(leaving.onWorker);
        // Unregistering from within the callback took effect: no delegate is left.
        EXPECT_EQ(acc->delegate(), nullptr);
        std::atomic<bool> deleted{false};
        // The accessor is deleted on its own thread, so a hang can be detected instead of blocking
        // the test.
        std::thread deleter([&] {
            acc.reset();
            deleted = true;
        });
        mustFinish([&] { return deleted.load(); }, "deleting the accessor");
        deleter.join();
    }
}

// In queue mode the frames of an upgrade leave after the requests asked for
// before it (a reset queued just before must not arrive mid-upgrade), also
// where the flow starts with a block information of its own.
TEST_F(UpgradeTest, QueuedRequestsLeaveBeforeTheUpgrade)
{
    const std::string path = writeTemp(buildContainer({patternBytes(300, 1), patternBytes(200, 2)}));
    struct Case
    {
        const char* family;
        UpdateStrategy strategy;
        uint16_t firstUpgradeCmd;
    };
    const Case cases[]
        = {{"beta", Telvu, 0x0011}, {"beta", Wexol, 0x0011}, {"alpha", Torvek, 0x0001}, {"beta", Bramel, 0x0003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.strategy >> 20));
        devsim::Simulator::instance().clear();
        // One report per millisecond: the queued requests take a while to leave.
        auto dev = addDevice({{"family", c.family}, {"faults", {{"full_speed_timing", true}}}});
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        acc->setTransferTimeouts(shortTimeouts(10000));
        acc->setQueueMode(true);
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(c.strategy);
        // Thirty video mode requests (command 0x0022) and a reset are queued just before the
        // start.
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(acc->getVideoMode(), 0);
        ASSERT_EQ(acc->resetDevice(), 0);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
        EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
        const auto reqs = dev->requests();
        // firstUpgrade starts at reqs.size(), meaning not found yet. lastAsked ends as the index
        // of the last video mode request.
        size_t firstUpgrade = reqs.size(), lastAsked = 0, videoModes = 0;
        for (size_t i = 0; i < reqs.size(); ++i) {
            if (reqs[i].cmd == c.firstUpgradeCmd && firstUpgrade == reqs.size())
                firstUpgrade = i;
            if (reqs[i].cmd == 0x0022) {
                ++videoModes;
                lastAsked = i;
            }
        }
        EXPECT_EQ(videoModes, 30u);
        ASSERT_LT(firstUpgrade, reqs.size());
        // The upgrade's first frame must come after every request queued before it.
        EXPECT_GT(firstUpgrade, lastAsked);
        acc->unregisterCbDelegate(&rec);
    }
}

TEST_F(UpgradeTest, RefusalsEndTheUpgradeAtOnce)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    struct Case
    {
        const char* family;
        UpdateStrategy strategy;
        int refuseAt;
        std::vector<int> states;
    };
    // refuseAt counts frames from 1, as in the silence cases. The states show how far each flow
    // got before the refusal.
    const std::vector<Case> cases = {
        {"beta", Hesto, 1, {0, 4}},         // start refused
        {"beta", Hesto, 3, {0, 1, 4}},      // a slice refused
        {"beta", Hesto, 2, {0, 1, 4}},      // the block info refused
        {"beta", Bramel, 6, {0, 1, 4}},     // the second block's info refused
        {"beta", Telvu, 1, {0, 4}},         // extended block info refused
        {"alpha", Hesto, 1, {0, 4}},        // block info refused
        {"alpha", Hesto, 2, {0, 1, 2, 4}},  // a slice refused: verdict "failed"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " refuse " + std::to_string(c.refuseAt));
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", c.family}, {"upgrade", {{"refuse_at", c.refuseAt}}}});
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        // Long enough that only the refusal can end it in time.
        acc->setTransferTimeouts(shortTimeouts(20000));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(c.strategy);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        // 3 s is far below the 20 s time-out, so ending within it can only come from the refusal.
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 3000));
        EXPECT_EQ(rec.statesNow(), c.states);
        acc->unregisterCbDelegate(&rec);
    }
}

// The end says why, and is known inside the final state callback: a
// refusal names the unit, the step and its answer; silence says how long
// nothing came; a lost device is not taken for either.
TEST_F(UpgradeTest, TheEndSaysWhy)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    struct Case
    {
        const char* name;
        const char* family;
        UpdateStrategy strategy;
        nlohmann::json upgrade;
        int unplugAfterWrites;
        std::vector<UpgradeEndCause> causes;  // any of these
        const char* step;
        // Defaulted and placed last, so the earlier cases can leave it out.
        int writeErrorAfter = 0;
    };
    const std::vector<Case> cases = {
        {"success", "beta", Hesto, nlohmann::json::object(), 0, {UPGRADE_END_SUCCESS}, ""},
        {"start refused", "beta", Hesto, {{"refuse_at", 1}}, 0, {UPGRADE_END_REFUSED}, "start"},
        {"block info refused", "beta", Hesto, {{"refuse_at", 2}}, 0, {UPGRADE_END_REFUSED}, "block info"},
        {"slice refused", "beta", Hesto, {{"refuse_at", 3}}, 0, {UPGRADE_END_REFUSED}, "slice"},
        {"alpha info refused", "alpha", Hesto, {{"refuse_at", 1}}, 0, {UPGRADE_END_REFUSED}, "block info"},
        {"silent mid-slices", "beta", Quensal, {{"silent_from", 4}}, 0, {UPGRADE_END_SILENT}, ""},
        {"silent verdict", "alpha", Hesto, {{"silent_from", 3}}, 0, {UPGRADE_END_SILENT}, ""},
        // The failed write comes before the reads tell the device is gone:
        // still an unplug, not a write failure.
        {"unplugged", "beta", Quensal, nlohmann::json::object(), 40, {UPGRADE_END_DEVICE_LOST}, ""},
        {"write failed, device still there", "beta", Quensal, nlohmann::json::object(), 0,
         {UPGRADE_END_WRITE_FAILED}, "", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", c.family}, {"upgrade", c.upgrade}});
        // Faults are set only for cases that ask for them.
        if (c.unplugAfterWrites || c.writeErrorAfter) {
            devsim::OrvixSimDevice::Faults f;
            if (c.unplugAfterWrites)
                f.unplugAfterWrites = c.unplugAfterWrites;
            if (c.writeErrorAfter)
                f.writeErrorAfter = c.writeErrorAfter;
            dev->setFaults(f);
        }
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        acc->setTransferTimeouts(shortTimeouts(300));
        // Before any upgrade has run, the recorded cause is UPGRADE_END_NONE.
        EXPECT_EQ(upgradeEnd(acc.get()).cause, UPGRADE_END_NONE);
        // Reads the end record inside the final state callback, which checks that it is already
        // filled in when that callback runs.
        struct Asking : Recorder
        {
            DeviceAccessor* acc = nullptr;
            UpgradeEnd end;
            void onDfuStateUpdate(UpgradeState s) override
            {
                if (s == UPGRADE_SUCCESS || s == UPGRADE_FAILED)
                    end = upgradeEnd(acc);
                Recorder::onDfuStateUpdate(s);
            }
        } rec;
        rec.acc = acc.get();
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(c.strategy);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        const UpgradeEnd end = rec.end;
        // causes lists every cause that is accepted for the case.
        EXPECT_NE(std::find(c.causes.begin(), c.causes.end(), end.cause), c.causes.end()) << end.cause;
        EXPECT_EQ(upgradeEnd(acc.get()).cause, end.cause);
        EXPECT_STREQ(end.step, c.step);
        if (end.cause == UPGRADE_END_REFUSED) {
            EXPECT_NE(end.unit, 0);
            EXPECT_NE(end.code, 0u);
        }
        if (end.cause == UPGRADE_END_SILENT) {
            // With 300 ms time-outs, silence is reported as at least 290 ms and well under 5 s.
            EXPECT_GE(end.silentMs, 290);
            EXPECT_LT(end.silentMs, 5000);
        } else {
            EXPECT_EQ(end.silentMs, 0);
        }
        if (end.cause == UPGRADE_END_SUCCESS) {
            EXPECT_EQ(end.progress, 100);
        }
        if (std::string(c.name) == "silent mid-slices") {
            EXPECT_GT(end.progress, 0) << "the percentage reached is kept";
        }
        acc->unregisterCbDelegate(&rec);
    }
}

// A start clears the end of the upgrade before it, and a start that is
// refused records why: after a success, upgradeEnd never tells that success
// for a refused start. A start refused because an upgrade runs leaves that
// upgrade's record alone.
TEST_F(UpgradeTest, EveryStartClearsTheEndAndEveryRefusalRecordsItsOwn)
{
    const Bytes container = buildContainer(fiveBlocks());
    const std::string good = writeTemp(container);
    const std::string empty = writeTemp(Bytes{});
    const std::string junk = writeTemp(patternBytes(500, 9));
    const std::string twoBlocks = writeTemp(buildContainer({patternBytes(100, 1), patternBytes(200, 2)}));
    // A folder exists at the path but cannot be read as a file.
    const std::string folder = tempPath("orvix-upgrade-dir");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct Case
    {
        const char* name;
        const char* family;
        UpdateStrategy strategy;
        std::function<int(DeviceAccessor&)> start;
        int result;
        const char* why;
    };
    // Turns a path into a start call, so every case holds its start as one function.
    const auto byPath = [](const std::string& p) { return [p](DeviceAccessor& a) { return a.startFirmwareUpgrade(p.c_str()); }; };
    const auto bytes = [&](DeviceAccessor& a) {
        return a.startFirmwareUpgrade(reinterpret_cast<const char*>(container.data()), container.size());
    };
    // Each case pairs a failing start with its return code and the reason upgradeEnd must give. 1
    // marks a problem with the firmware given; -1 marks a problem with the strategy or the device.
    const std::vector<Case> cases = {
        {"missing file", "beta", Hesto, byPath(good + ".absent"), 1, "there is no such file"},
        {"a folder", "beta", Hesto, byPath(folder), 1, "the file cannot be read"},
        {"empty file", "beta", Torvek, byPath(empty), 1, "the firmware is empty"},
        {"no container", "beta", Hesto, byPath(junk), 1, "not a firmware container"},
        {"block missing", "beta", Quensal, byPath(twoBlocks), 1, "the firmware lacks a block the strategy sends"},
        {"strategy outside the table", "beta", static_cast<UpdateStrategy>(10 << 20), byPath(good), -1,
         "the strategy is not in the table"},
        {"null path", "beta", Hesto, [](DeviceAccessor& a) { return a.startFirmwareUpgrade(static_cast<const char*>(nullptr)); },
         1, "no firmware was given"},
        {"null buffer", "beta", Hesto, [](DeviceAccessor& a) { return a.startFirmwareUpgrade(nullptr, 10); }, 1,
         "no firmware was given"},
        {"strategy 9 from memory", "beta", Pumrel, bytes, -1, "the strategy sends a file, not bytes in memory"},
        {"extended on alpha", "alpha", Telvu, byPath(good), -1, "the strategy needs a sequence this device family lacks"},
        {"device closed", "beta", Hesto, byPath(good), -1, "the device is not open"},
    };
    // Fixed paths keep the two simulated devices apart.
    auto betaDev = addDevice({{"family", "beta"}, {"path", "sim:ends:beta"}});
    auto alphaDev = addDevice({{"family", "alpha"}, {"path", "sim:ends:alpha"}});
    auto beta = openFamily(betaDev);
    auto alpha = openFamily(alphaDev);
    ASSERT_TRUE(beta && alpha);
    Recorder rec;
    beta->registerCbDelegate(&rec);
    alpha->registerCbDelegate(&rec);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceAccessorImpl& acc = std::string(c.family) == "alpha" ? *alpha : *beta;
        // A success first: the refused start must not leave it standing.
        rec.reset();
        acc.setUpgradeStrategy(Hesto);
        ASSERT_EQ(acc.startFirmwareUpgrade(good.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        ASSERT_EQ(upgradeEnd(&acc).cause, UPGRADE_END_SUCCESS);
        // The closed-device case comes last, because the beta device stays closed afterwards.
        if (std::string(c.name) == "device closed")
            acc.device()->close();
        acc.setUpgradeStrategy(c.strategy);
        rec.reset();
        EXPECT_EQ(c.start(acc), c.result);
        const UpgradeEnd end = upgradeEnd(&acc);
        // Every refused start replaces the earlier success with NOT_STARTED, with its reason in
        // step and progress at 0.
        EXPECT_EQ(end.cause, UPGRADE_END_NOT_STARTED);
        EXPECT_STREQ(end.step, c.why);
        EXPECT_EQ(end.progress, 0);
        EXPECT_TRUE(rec.statesNow().empty());
    }
    ::rmdir(folder.c_str());
    beta->unregisterCbDelegate(&rec);
    alpha->unregisterCbDelegate(&rec);
}

// A start refused because an upgrade runs does not touch the running one's
// record: its end is still to come, and is its own.
TEST_F(UpgradeTest, AStartRefusedWhileOneRunsLeavesItsRecord)
{
    const std::string good = writeTemp(buildContainer(fiveBlocks()));
    auto dev = addDevice({{"family", "beta"}});
    devsim::OrvixSimDevice::Faults f;
    f.replyDelayMs = 5;
    dev->setFaults(f);
    auto acc = open<TestBeta>(dev->identity().path);
    acc->setTransferTimeouts(shortTimeouts(10000));
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Quensal);
    ASSERT_EQ(acc->startFirmwareUpgrade(good.c_str()), 0);
    EXPECT_EQ(acc->startFirmwareUpgrade(good.c_str()), -1);
    // A null path still gives 1 while an upgrade runs.
    EXPECT_EQ(acc->startFirmwareUpgrade(static_cast<const char*>(nullptr)), 1);
    // Neither refusal touches the running upgrade's record, which stays NONE until that upgrade
    // ends.
    EXPECT_EQ(upgradeEnd(acc.get()).cause, UPGRADE_END_NONE);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(upgradeEnd(acc.get()).cause, UPGRADE_END_SUCCESS);
    acc->unregisterCbDelegate(&rec);
}

TEST_F(UpgradeTest, WrongSliceRequestIsIgnoredThenTimesOut)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    // Quensal: start, info of block 4 (4 slices), slice 1, slice 2 ...
    auto dev = addDevice({{"family", "beta"}, {"upgrade", {{"wrong_slice_at", 4}}}});
    auto acc = open<TestBeta>(dev->identity().path);
    acc->setTransferTimeouts(shortTimeouts(1000));
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Quensal);
    ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 6000));
    // The odd slice request gets no slice in reply. The flow waits, times out after 1 s and fails.
    EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 4}));
    // No slice was sent again after the odd request.
    EXPECT_EQ(framesOf(*dev, 0x0006).size(), 2u);
}

TEST_F(UpgradeTest, UnplugMidUpgradeEndsInFailure)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "beta");
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", alpha ? "alpha" : "beta"}});
        devsim::OrvixSimDevice::Faults f;
        f.unplugAfterWrites = 40;  // in the middle of the slices
        dev->setFaults(f);
        auto acc = openFamily(dev);
        ASSERT_TRUE(acc);
        // The time-out is the bound; the lost device should end it sooner.
        acc->setTransferTimeouts(shortTimeouts(1500));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Quensal);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 3000));
        const auto states = rec.statesNow();
        EXPECT_EQ(states.back(), UPGRADE_FAILED);
        EXPECT_EQ(std::count(states.begin(), states.end(), int(UPGRADE_SUCCESS)), 0);
        EXPECT_FALSE(acc->upgradeRunning());
        // A new start on the lost device is refused.
        EXPECT_EQ(acc->startFirmwareUpgrade(path.c_str()), -1);
        acc->unregisterCbDelegate(&rec);
    }
}

TEST_F(UpgradeTest, LateAnswersOfAnEndedUpgradeAreIgnored)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open<TestBeta>(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Hesto);
    ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    const auto before = rec.statesNow();
    // Replays of a stop and a start answer change nothing.
    devsim::OrvixFrame req;
    req.src = 1;
    req.cmd = 0x0004;
    // replyFrom answers, as unit 0x0002, a request made up here with source 1 and the stop
    // command.
    dev->replyFrom(0x0002, req, {0, 0, 0, 0});
    req.cmd = 0x0003;
    dev->replyFrom(0x0002, req, {0, 0, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rec.statesNow(), before);
    // Still only one block info, so the late start answer did not begin a new flow.
    EXPECT_TRUE(framesOf(*dev, 0x0005).size() == 1);
}

TEST_F(UpgradeTest, DestroyingTheAccessorMidUpgradeIsClean)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    auto dev = addDevice({{"family", "beta"}});
    devsim::OrvixSimDevice::Faults f;
    // Replies slowed to 2 ms keep the upgrade running when the accessor is destroyed after 20 ms.
    f.replyDelayMs = 2;
    dev->setFaults(f);
    Recorder rec;
    {
        auto acc = open<TestBeta>(dev->identity().path);
        // With 50 ms time-outs, a watchdog that outlived the accessor would fire well within the
        // 150 ms wait below.
        acc->setTransferTimeouts(shortTimeouts(50));
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Quensal);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No callback after the accessor is gone, also not from its watchdog.
    const auto states = rec.statesNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(rec.statesNow(), states);
}

// ---- bookkeeping without a device --------------------------------------------------

TEST(DfuHelperTest, StrategyTableRows)
{
    // Neither id 0 nor id 10 has a row.
    EXPECT_EQ(strategyRow(static_cast<UpdateStrategy>(0)), nullptr);
    EXPECT_EQ(strategyRow(static_cast<UpdateStrategy>(10 << 20)), nullptr);
    // An id with bits set below bit 20 has no row either.
    EXPECT_EQ(strategyRow(static_cast<UpdateStrategy>((1 << 20) | 1)), nullptr);
    const StrategyRow* r = strategyRow(Quensal);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->blockCount, 4);
    EXPECT_EQ(r->targets[0], 0xFB000004u);
    // blocks[i] is the container block sent to targets[i].
    EXPECT_EQ(r->blocks[0], 4);
    EXPECT_EQ(strategyRow(Hesto)->targets[0], 0xFB000003u);
    EXPECT_EQ(strategyRow(Wexol)->targets[0], 0xFBCA0002u);
    EXPECT_EQ(strategyRow(Telvu)->flow, StrategyRow::Extended);
    EXPECT_EQ(strategyRow(Pumrel)->flow, StrategyRow::RawThenNormal);
    EXPECT_TRUE(strategyRow(Torvek)->wholeFile);
}

TEST(DfuHelperTest, SlicingAndProgress)
{
    BinParser p;
    const Bytes image = patternBytes(1000, 5);
    // loadMemBuffer returns the number of bytes loaded.
    ASSERT_EQ(p.loadMemBuffer(reinterpret_cast<const char*>(image.data()), image.size()), 1000);
    DfuHelper d;
    // A whole-file strategy gives one slot for the entire image, with its digest taken over all of
    // it.
    ASSERT_EQ(d.config(Torvek, p), DfuHelper::kOk);
    EXPECT_EQ(d.sliceTotal(), 5u);
    unsigned char want[16];
    md5_calc(want, image.data(), image.size());
    EXPECT_EQ(0, std::memcmp(d.slot(0).digest, want, 16));
    // resetBlock rewinds to the first slice before the walk.
    d.resetBlock();
    std::vector<uint32_t> lengths;
    // Each step reads the current slice length and then advances; there are five steps here.
    while (d.hasSlicesLeft()) {
        lengths.push_back(d.currentBlock().currentLength);
        d.increaseSliceIndex();
    }
    EXPECT_EQ(lengths, (std::vector<uint32_t>{235, 235, 235, 235, 60}));
    EXPECT_EQ(d.progress(), 100);
    // There is only one block, so there is no next one.
    EXPECT_FALSE(d.nextBlock());

    DfuHelper none;
    // A helper that was never configured has no slices and still reports 100.
    EXPECT_EQ(none.progress(), 100);  // no slices at all: never divides by zero
}

TEST(DfuHelperTest, ReadinessOfWideCascades)
{
    DfuHelper d;
    d.setUnitCount(0);
    d.clearReady(0xFFFF);
    // With zero units, clearing the mask leaves nothing to wait for, so all units count as ready
    // at once.
    EXPECT_TRUE(d.allReady());
    // Units past bit 15 have no destination bit; 64 units must not overflow.
    d.setUnitCount(64);
    d.clearReady(0xFFFF);
    EXPECT_FALSE(d.allReady());
    // Marking bits 1 to 15 is enough for readiness with 64 units, so units past bit 15 are not
    // waited for.
    for (int i = 1; i < 16; ++i)
        d.markReady(static_cast<uint16_t>(1u << i));
    EXPECT_TRUE(d.allReady());
    d.setUnitCount(1000);
    // Unit counts are capped at 64.
    EXPECT_EQ(d.unitCount(), 64);
    d.setUnitCount(2);
    // With two units and mask 0x0006, both 0x0002 and 0x0004 must be marked; a bit outside the
    // mask does not help.
    d.clearReady(0x0006);
    d.markReady(0x0002);
    EXPECT_FALSE(d.allReady());
    d.markReady(0x0008);  // outside the mask
    EXPECT_FALSE(d.allReady());
    d.markReady(0x0004);
    EXPECT_TRUE(d.allReady());
}

// ---- the example scenarios ----------------------------------------------------------

namespace {
std::string scenario(const char* name)
{
    // Joins VYRNOS_SOURCE_DIR with the scenario folder and the file name.
    return std::string(VYRNOS_SOURCE_DIR) + "/tools/devsim/scenarios/" + name;
}
}  // namespace

TEST_F(UpgradeTest, ScenarioDevicesUpgradeAndMisbehaveAsConfigured)
{
    const std::string path = writeTemp(buildContainer(fiveBlocks()));
    devsim::Simulator::instance().loadScenarioFile(scenario("orvix_upgrade.json"));
    {
        auto hub = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>("sim:orvix:upgrade-hub");
        ASSERT_TRUE(hub);
        auto acc = open<TestBeta>(hub->identity().path);
        // The hub's three units are addressed by 0x000E. Bramel sends two blocks, so three units
        // recording two blocks each give 6.
        acc->setUpgradeUnitCount(3);
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Bramel);
        acc->setUpgradeDeviceDst(0x000E);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(devsim::orvixUpgradeModel(*hub)->blocks().size(), 6u);
        acc->unregisterCbDelegate(&rec);
    }
    devsim::Simulator::instance().clear();
    devsim::Simulator::instance().loadScenarioFile(scenario("orvix_upgrade_faults.json"));
    struct Case
    {
        const char* path;
        std::vector<int> states;
    };
    // Each faulty device ends in state 4 right after the start state, whether it refuses, falls
    // silent or asks for a wrong slice.
    for (const Case& c : {Case{"sim:orvix:refuses-slices", {0, 1, 4}}, Case{"sim:orvix:falls-silent", {0, 1, 4}},
                          Case{"sim:orvix:asks-wrong-slice", {0, 1, 4}}}) {
        SCOPED_TRACE(c.path);
        auto dev = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>(c.path);
        ASSERT_TRUE(dev);
        auto acc = open<TestBeta>(dev->identity().path);
        acc->setTransferTimeouts(shortTimeouts(1000));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        acc->setUpgradeStrategy(Quensal);
        ASSERT_EQ(acc->startFirmwareUpgrade(path.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 6000));
        EXPECT_EQ(rec.statesNow(), c.states);
        acc->unregisterCbDelegate(&rec);
    }

    // The desktop program's strategy on the refusing device, with a package
    // shaped like the fake cloud's (block 1 is one slice): the fourth frame
    // is the second block's info. The refusal ends the upgrade at once and
    // is said as a refusal, never as silence.
    const std::string cloudLike = writeTemp(buildContainer({patternBytes(6000, 1), patternBytes(3000, 8)}));
    auto dev = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>("sim:orvix:refuses-slices");
    ASSERT_TRUE(dev);
    auto acc = open<TestBeta>(dev->identity().path);
    acc->setTransferTimeouts(shortTimeouts(20000));
    Recorder rec;
    acc->registerCbDelegate(&rec);
    acc->setUpgradeStrategy(Bramel);
    acc->setUpgradeDeviceDst(0x0002);
    // Stderr is captured so the logged reason for the end can be checked.
    testing::internal::CaptureStderr();
    ASSERT_EQ(acc->startFirmwareUpgrade(cloudLike.c_str()), 0);
    // The result is stored and the capture ended before any assertion, because a failing ASSERT
    // would return with stderr still captured.
    const bool ended = eventually([&] { return rec.ended(); }, 3000);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(rec.statesNow(), (std::vector<int>{0, 1, 4}));
    // The message must name the unit and the block info step. The wording used for silence must be
    // absent.
    EXPECT_NE(said.find("refused by the device (unit 0x0002 answered the block info"), std::string::npos) << said;
    EXPECT_EQ(said.find("stopped answering"), std::string::npos) << said;
    acc->unregisterCbDelegate(&rec);
}

TEST(FlowWatchdogTest, ExpiresOnceUnlessKickedOrDisarmed)
{
    std::mutex mu;
    std::vector<uint64_t> fired;
    // The callback receives the generation of the arming that expired.
    FlowWatchdog w([&](uint64_t gen) {
        std::lock_guard<std::mutex> g(mu);
        fired.push_back(gen);
    });
    auto count = [&] {
        std::lock_guard<std::mutex> g(mu);
        return fired.size();
    };
    // arm returns that generation. After expiring, the watchdog is no longer armed.
    const uint64_t g1 = w.arm(std::chrono::milliseconds(40));
    ASSERT_TRUE(eventually([&] { return count() == 1; }, 1000));
    EXPECT_EQ(fired[0], g1);
    EXPECT_FALSE(w.armed());
    // Waiting twice the time-out shows it does not fire a second time.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(count(), 1u);  // once per arming

    // Kicks keep a busy flow alive; the expiry comes after the last one.
    w.arm(std::chrono::milliseconds(200));
    // 15 kicks 20 ms apart span 300 ms, longer than the 200 ms time-out, yet nothing fires while
    // the kicks go on.
    for (int i = 0; i < 15; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w.kick();
    }
    EXPECT_EQ(count(), 1u);
    ASSERT_TRUE(eventually([&] { return count() == 2; }, 2000));

    // A disarmed watch never fires, and a new arming has a new generation.
    const uint64_t g3 = w.arm(std::chrono::milliseconds(30));
    // Disarming before the 30 ms are up cancels the expiry. The next arming returns a larger
    // generation.
    w.disarm();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(count(), 2u);
    EXPECT_GT(w.arm(std::chrono::milliseconds(1000)), g3);
    // stop() ends the watchdog without the pending 1000 ms arming ever firing.
    w.stop();
    EXPECT_EQ(count(), 2u);
}
