// Parameter-file transfer against the simulated device.
#include "container_builder.h"
#include "orvix_fixture.h"
#include "orvix_sim_upgrade.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace orvix;
using namespace orvix::testsupport;
using namespace orvix_test;

namespace {

// Collects the transfer callbacks so the test thread can poll them. Each state change is kept with
// the destination it was reported for. A parameter read keeps only its latest payload and source
// and counts the calls. The mutex pairs the callback writes with the test thread's reads, whether
// those go through stateList and ended or through lambdas that lock mu directly.
struct Recorder : EventCallbackDelegate
{
    mutable std::mutex mu;
    std::vector<std::pair<int, uint16_t>> states;
    std::vector<uint8_t> params;
    uint16_t paramsSrc = 0;
    int paramsCalls = 0;
    void onSetFbfParamState(UpgradeState s, uint16_t dst) override
    {
        std::lock_guard<std::mutex> g(mu);
        states.emplace_back(s, dst);
    }
    void onGetFbfParam(const uint8_t* data, uint16_t length, uint16_t src) override
    {
        std::lock_guard<std::mutex> g(mu);
        params.assign(data, data + length);
        paramsSrc = src;
        ++paramsCalls;
    }
    // Returns the state values without their destinations, so the result compares directly against
    // lists such as {0, 1, 3}.
    std::vector<int> stateList() const
    {
        std::lock_guard<std::mutex> g(mu);
        std::vector<int> out;
        for (auto& s : states)
            out.push_back(s.first);
        return out;
    }
    // Clears only the states. params, paramsSrc and paramsCalls keep their values across a reset.
    void reset()
    {
        std::lock_guard<std::mutex> g(mu);
        states.clear();
    }
    // True once the last recorded state is success or failure. Tests poll this with eventually, so
    // a run that reports neither shows up as a wait that runs out.
    bool ended() const
    {
        std::lock_guard<std::mutex> g(mu);
        return !states.empty() && (states.back().first == UPGRADE_SUCCESS || states.back().first == UPGRADE_FAILED);
    }
};

// Sets only the parameter-file limit; every other field of TransferTimeouts keeps its default.
TransferTimeouts fbfTimeout(int ms)
{
    TransferTimeouts t;
    t.fbf = std::chrono::milliseconds(ms);
    return t;
}

// Tracks every temporary file it writes and deletes them in TearDown, before the base fixture's
// teardown runs.
class FbfTest : public OrvixSimTest
{
protected:
    std::string writeTemp(const Bytes& b)
    {
        std::string p = tempPath("orvix-fbf");
        // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions only compile in
        // functions that return void.
        EXPECT_TRUE(writeFile(p, b));
        files_.push_back(p);
        return p;
    }
    void TearDown() override
    {
        for (const auto& f : files_)
            std::remove(f.c_str());
        OrvixSimTest::TearDown();
    }
    std::vector<std::string> files_;
};

// Turns a payload into a string so the announcement's JSON text can be compared with ==.
std::string text(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

}  // namespace

TEST_F(FbfTest, FileIsAnnouncedSentInChunksAndClosed)
{
    // 100 bytes with a 48-byte chunk size give two full chunks and a 4-byte tail: 48 + 48 + 4.
    const Bytes file = patternBytes(100, 42);
    const std::string path = writeTemp(file);
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 1, 3}));
    // Every state callback carries the destination that was passed to setFbfParam.
    for (const auto& s : rec.states)
        EXPECT_EQ(s.second, 0x0002);

    // The test treats command 0x0111 as the announcement, 0x0112 as the chunks and 0x0113 as the
    // end frame.
    const auto ann = framesOf(*dev, 0x0111);
    ASSERT_EQ(ann.size(), 1u);
    // The announcement is compact JSON: the lowercase md5 of the whole file, then its byte count.
    EXPECT_EQ(text(ann[0].payload), "{\"md5\":\"" + md5Hex(file) + "\",\"size\":100}");
    EXPECT_EQ(ann[0].dst, 0x0002);
    const auto chunks = framesOf(*dev, 0x0112);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].payload.size(), 48u);
    EXPECT_EQ(chunks[1].payload.size(), 48u);
    EXPECT_EQ(chunks[2].payload.size(), 4u);
    const auto ends = framesOf(*dev, 0x0113);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].payload.empty());
    EXPECT_FALSE(acc->fbfRunning());

    // files() is the simulated unit's record of each file it received, with ok set when the file
    // was taken whole. Here it must equal the written bytes.
    const auto got = devsim::orvixUpgradeModel(*dev)->files();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].ok);
    EXPECT_EQ(got[0].bytes, file);

    // The unit now answers a read with what it took.
    ASSERT_EQ(acc->getFbfParam(0x0002), 0);
    // Uses eventually's default limit. paramsCalls is read under the recorder's mutex because
    // onGetFbfParam writes it under the same lock.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> g(rec.mu);
        return rec.paramsCalls == 1;
    }));
    EXPECT_EQ(rec.params, file);
    EXPECT_EQ(rec.paramsSrc, 0x0002);
    acc->unregisterCbDelegate(&rec);
}

TEST_F(FbfTest, EmptyFileSendsTheEndRightAfterTheAnnouncement)
{
    const std::string path = writeTemp({});
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 1, 3}));
    // Zero bytes give zero chunks, yet the run still reports 0, 1, 3 and sends exactly one end
    // frame.
    EXPECT_TRUE(framesOf(*dev, 0x0112).empty());
    EXPECT_EQ(framesOf(*dev, 0x0113).size(), 1u);
    acc->unregisterCbDelegate(&rec);
}

TEST_F(FbfTest, RefusalsAreReportedAsFailure)
{
    const Bytes file = patternBytes(100, 7);
    const std::string path = writeTemp(file);
    struct Case
    {
        // refuseAt counts the host's frames in order. With 100 bytes these are the announcement
        // (1), three chunks (2 to 4) and the end frame (5).
        int refuseAt;
        std::vector<int> states;
        // One in every case: a refused announcement or chunk is still followed by an end frame,
        // and a refused end frame is not sent again.
        size_t endFrames;
    };
    const std::vector<Case> cases = {
        {1, {0, 4}, 1},     // announcement refused: end frame, failure reported
        {2, {0, 1, 4}, 1},  // first chunk refused
        {5, {0, 1, 4}, 1},  // the end frame refused: no second end frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refuseAt);
        // Each case starts from an empty simulator, so devices and logs from earlier cases cannot
        // reach framesOf.
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", "beta"}, {"fbf", {{"refuse_at", c.refuseAt}}}});
        auto acc = open(dev->identity().path);
        Recorder rec;
        acc->registerCbDelegate(&rec);
        ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        EXPECT_EQ(rec.stateList(), c.states);
        EXPECT_EQ(framesOf(*dev, 0x0113).size(), c.endFrames);
        EXPECT_FALSE(acc->fbfRunning());
        // The transfer is over: a new one starts.
        dev->clearLog();
        devsim::orvixUpgradeModel(*dev)->setFbfKnobs({});
        rec.reset();
        ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 1, 3}));
        acc->unregisterCbDelegate(&rec);
    }
}

TEST_F(FbfTest, CascadeSendsEachChunkOnceAfterBothUnitsAccepted)
{
    // 500 bytes need ceil(500 / 48) = 11 chunks. (500 + 47) / 48 is that ceiling in integer
    // arithmetic.
    const Bytes file = patternBytes(500, 9);
    const std::string path = writeTemp(file);
    auto dev
        = addDevice({{"family", "beta"}, {"units", nlohmann::json::array({{{"product", "A"}}, {{"product", "B"}}})}});
    auto acc = open(dev->identity().path);
    Recorder rec;
    acc->registerCbDelegate(&rec);
    // 0x0006 is 0x0002 | 0x0004, the two units' addresses. This assumes unit i answers as 0x0002
    // << i, which the silent-unit cases further down also assume.
    ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0006), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
    EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 1, 3}));
    // One run of 11 chunks serves both units; resending per unit would double the count.
    EXPECT_EQ(framesOf(*dev, 0x0112).size(), (500u + 47u) / 48u);
    const auto got = devsim::orvixUpgradeModel(*dev)->files();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& f : got)
        EXPECT_TRUE(f.ok);
    acc->unregisterCbDelegate(&rec);
}

TEST_F(FbfTest, SilentUnitEndsTheTransferAfterTheTimeOut)
{
    // 300 bytes make seven chunks, so the frames are announcement 1, chunks 2 to 8 and end 9.
    // silent_from 1, 3 and 8 therefore go quiet at the announcement, the second chunk and the last
    // chunk.
    const std::string path = writeTemp(patternBytes(300, 1));
    for (int silentFrom : {1, 3, 8}) {
        SCOPED_TRACE(silentFrom);
        devsim::Simulator::instance().clear();
        auto dev = addDevice({{"family", "beta"}, {"fbf", {{"silent_from", silentFrom}}}});
        auto acc = open(dev->identity().path);
        // A 200 ms limit keeps each case short; the 3000 ms wait bounds the whole case.
        acc->setTransferTimeouts(fbfTimeout(200));
        Recorder rec;
        acc->registerCbDelegate(&rec);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 3000));
        EXPECT_EQ(rec.stateList().back(), UPGRADE_FAILED);
        // Shows the failure came from the limit: at least 190 ms passed, leaving 10 ms of slack
        // below the 200 ms setting.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
        EXPECT_FALSE(acc->fbfRunning());
        acc->unregisterCbDelegate(&rec);
    }
}

TEST_F(FbfTest, StartsThatCannotRunAreRefused)
{
    const std::string path = writeTemp(patternBytes(300, 1));
    // silent_from 2 answers the announcement and then goes quiet. With a 5000 ms limit, the first
    // transfer is still running when the second start is tried.
    auto dev = addDevice({{"family", "beta"}, {"fbf", {{"silent_from", 2}}}});
    auto acc = open(dev->identity().path);
    acc->setTransferTimeouts(fbfTimeout(5000));
    Recorder rec;
    acc->registerCbDelegate(&rec);
    // Both bad paths fail at once with -1 and report no state at all.
    EXPECT_EQ(acc->setFbfParam("/nonexistent/params.fbf", 0x0002), -1);
    EXPECT_EQ(acc->setFbfParam(nullptr, 0x0002), -1);
    EXPECT_TRUE(rec.stateList().empty());
    // One transfer at a time: the answers could not be told apart.
    ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
    EXPECT_TRUE(acc->fbfRunning());
    EXPECT_EQ(acc->setFbfParam(path.c_str(), 0x0002), -1);
    // The refused second start sent nothing, so only the first transfer's announcement is logged.
    EXPECT_EQ(framesOf(*dev, 0x0111).size(), 1u);
    acc.reset();  // destroying the accessor mid-transfer is clean

    auto acc2 = open(dev->identity().path);
    Recorder rec2;
    acc2->registerCbDelegate(&rec2);
    // Closing the device under a fresh accessor makes the start fail with -1 before any state is
    // reported.
    acc2->device()->close();
    EXPECT_EQ(acc2->setFbfParam(path.c_str(), 0x0002), -1);
    EXPECT_TRUE(rec2.stateList().empty());
}

TEST_F(FbfTest, AcceptanceNeedsErrnoZeroAndCountsOnlyAddressedUnits)
{
    const Bytes file = patternBytes(20, 3);
    const std::string path = writeTemp(file);
    auto dev = addDevice({{"family", "beta"}});
    // A stray unit outside the destination accepts first; "errno":05 is no zero.
    std::string answer = "{\"errno\":0}";
    // This replaces the device's own answer to announcements, so the upgrade model never registers
    // the file. answer is captured by reference, so reassigning it later changes the replies.
    dev->setHandler(0x0111, [&answer](devsim::OrvixSimDevice& d, const devsim::OrvixFrame& f) {
        // The first reply comes from 0x0010, which is outside destination 0x0002; the second comes
        // from the addressed unit.
        d.replyFrom(0x0010, f, std::vector<uint8_t>(answer.begin(), answer.end()));
        d.replyFrom(0x0002, f, std::vector<uint8_t>(answer.begin(), answer.end()));
    });
    auto acc = open(dev->identity().path);
    acc->setTransferTimeouts(fbfTimeout(1000));
    Recorder rec;
    acc->registerCbDelegate(&rec);
    ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
    // A single chunk appearing shows the announcement was accepted.
    ASSERT_TRUE(eventually([&] { return framesOf(*dev, 0x0112).size() == 1; }));
    // The simulated unit never saw the announcement: it ignores the chunk, and the time-out ends it.
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 6000));
    // Accepted but never finished: 0 and 1, then 4 once the 1000 ms limit passes.
    EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 1, 4}));

    answer = "{\"errno\":05}";
    rec.reset();
    dev->clearLog();
    ASSERT_EQ(acc->setFbfParam(path.c_str(), 0x0002), 0);
    ASSERT_TRUE(eventually([&] { return rec.ended(); }, 6000));
    // "errno":05 is not taken as acceptance, so the run fails straight from state 0 and no chunk
    // goes out.
    EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 4}));
    EXPECT_TRUE(framesOf(*dev, 0x0112).empty());
    acc->unregisterCbDelegate(&rec);
}

// A transfer to every unit (0xFFFF) waits for the units that are there:
// those the last device information announced, the main unit when none came.
// It completes once they all accepted, and a unit there that falls silent
// still fails it.
TEST_F(FbfTest, ToEveryUnitCompletesOnceEveryUnitThereAccepted)
{
    const Bytes file = patternBytes(130, 5);
    const std::string path = writeTemp(file);
    struct Case
    {
        int units;
        bool asked;          // device information read before the transfer
        uint16_t silentUnit;  // 0: every unit answers
    };
    std::vector<Case> cases;
    // Every unit count from 1 to 5 runs answered, once with and once without a prior
    // device-information read. From two units up, a third case silences the last unit at 0x0002 <<
    // (units - 1), e.g. 0x0020 for five units. That makes 2 + 3 × 4 = 14 cases.
    for (int units = 1; units <= 5; ++units) {
        cases.push_back({units, true, 0});
        cases.push_back({units, false, 0});
        if (units > 1)
            cases.push_back({units, true, static_cast<uint16_t>(0x0002 << (units - 1))});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " units, asked " + std::to_string(c.asked) + ", silent unit "
                     + std::to_string(c.silentUnit));
        devsim::Simulator::instance().clear();
        nlohmann::json units = nlohmann::json::array();
        for (int i = 0; i < c.units; ++i)
            units.push_back({{"product", "U" + std::to_string(i)}, {"serial", "S" + std::to_string(i)}});
        nlohmann::json cfg = {{"family", "beta"}, {"units", units}};
        if (c.silentUnit)
            cfg["fbf"] = {{"silent_from", 1}, {"silent_unit", c.silentUnit}};
        auto dev = addDevice(cfg);
        auto acc = open(dev->identity().path);
        ASSERT_TRUE(acc);
        // 400 ms bounds how long the silent unit is waited for.
        acc->setTransferTimeouts(fbfTimeout(400));
        if (c.asked) {
            // syncGetDeviceInfo returns one entry per unit; this read is what tells the accessor
            // which units exist.
            ASSERT_EQ(acc->syncGetDeviceInfo().size(), static_cast<size_t>(c.units));
        }
        Recorder rec;
        acc->registerCbDelegate(&rec);
        ASSERT_EQ(acc->setFbfParam(path.c_str(), 0xFFFF), 0);
        ASSERT_TRUE(eventually([&] { return rec.ended(); }, 5000));
        if (c.silentUnit) {
            EXPECT_EQ(rec.stateList().back(), UPGRADE_FAILED);
        } else {
            EXPECT_EQ(rec.stateList(), (std::vector<int>{0, 1, 3}));
            for (const auto& s : rec.states)
                EXPECT_EQ(s.second, 0xFFFF);
            // Each chunk went out once, and every unit took the whole file.
            EXPECT_EQ(framesOf(*dev, 0x0112).size(), (130u + 47u) / 48u);
            const auto got = devsim::orvixUpgradeModel(*dev)->files();
            // Even when the read was skipped and only the main unit was waited for, every
            // simulated unit still took the file.
            EXPECT_EQ(got.size(), static_cast<size_t>(c.units));
            for (const auto& f : got)
                EXPECT_TRUE(f.ok);
        }
        EXPECT_FALSE(acc->fbfRunning());
        acc->unregisterCbDelegate(&rec);
    }
}
