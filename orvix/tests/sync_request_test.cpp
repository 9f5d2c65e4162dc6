// Synchronous requests against a cascade of units whose answers the test
// releases itself: a waiting read takes only the answer of the unit it
// addressed, every other answer (a late one included) reaches the callback,
// and deleting the accessor lets its waiting readers leave first.
#include "orvix_fixture.h"
#include "recording_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <thread>

using namespace orvix;
using namespace orvix_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char* kPath = "sim:sync:beta";

// Holds every configuration request the device receives; the test answers
// them when and in the order it chooses. Answer n of unit u reads
// {"seq":n,"unit":u}, so each can be followed to where it arrived.
class HeldAnswers
{
public:
    explicit HeldAnswers(devsim::OrvixSimDevice& dev) : dev_(dev)
    {
        dev.setHandler(0x0110, [this](devsim::OrvixSimDevice&, const devsim::OrvixFrame& req) {
            std::lock_guard<std::mutex> g(mu_);
            held_.push_back(req);
            cv_.notify_all();
        });
    }
    ~HeldAnswers() { dev_.removeHandler(0x0110); }

    bool waitForCount(size_t n)
    {
        std::unique_lock<std::mutex> g(mu_);
        return cv_.wait_for(g, 5s, [&] { return held_.size() >= n; });
    }
    // Answers request i (in arrival order) from the unit it addressed.
    void answer(size_t i)
    {
        devsim::OrvixFrame req;
        {
            std::lock_guard<std::mutex> g(mu_);
            req = held_.at(i);
        }
        const std::string text = answerText(i, req.dst);
        dev_.reply(req, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string answerText(size_t i, uint16_t unit)
    {
        return "{\"seq\":" + std::to_string(i) + ",\"unit\":" + std::to_string(unit) + "}";
    }

private:
    devsim::OrvixSimDevice& dev_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<devsim::OrvixFrame> held_;
};

// (seq, unit) of an answer's text; (-1, -1) for anything else.
std::pair<int, int> parseAnswer(const std::string& text)
{
    int seq = -1, unit = -1;
    if (std::sscanf(text.c_str(), "{\"seq\":%d,\"unit\":%d}", &seq, &unit) != 2)
        return {-1, -1};
    return {seq, unit};
}

// The configuration answers that reached the callback: seq -> (unit in the
// text, src of the frame).
std::map<int, std::pair<int, int>> callbackAnswers(const std::vector<std::string>& lines)
{
    std::map<int, std::pair<int, int>> out;
    for (const auto& l : lines) {
        int seq = -1, unit = -1;
        unsigned src = 0;
        if (std::sscanf(l.c_str(), "onGetConfigJson({\"seq\":%d,\"unit\":%d},src=0x%x)", &seq, &unit, &src) == 3)
            out[seq] = {unit, static_cast<int>(src)};
        else
            out[-1000 - static_cast<int>(out.size())] = {-1, -1};  // anything else is a fault
    }
    return out;
}

class SyncRequestTest : public OrvixSimTest
{
protected:
    void SetUp() override
    {
        OrvixSimTest::SetUp();
        dev = addDevice({{"path", kPath},
                         {"units",
                          {{{"serial", "U2"}, {"config", {{"unit", 2}}}},
                           {{"serial", "U4"}, {"config", {{"unit", 4}}}}}}});
        ASSERT_TRUE(dev);
    }
    std::unique_ptr<BetaDeviceAccessor> openWith(int syncTimeoutMs)
    {
        EngineTimings t = patientTimings();
        t.syncTimeoutMs = syncTimeoutMs;
        return open<BetaDeviceAccessor>(kPath, PROTOCOL_BETA, t);
    }

    std::shared_ptr<devsim::OrvixSimDevice> dev;
};

// An asynchronous read of unit 2 and, while its answer is on the way, a
// waiting read of unit 4: each answer goes where it was asked for.
TEST_F(SyncRequestTest, WaitingReadTakesOnlyTheAnswerOfItsUnit)
{
    auto f = dev->faults();
    f.replyDelayMs = 200;
    dev->setFaults(f);
    auto a = openWith(2000);
    ASSERT_TRUE(a);
    RecordingDelegate rec;
    a->registerCbDelegate(&rec);
    ASSERT_EQ(a->getConfigJson(0x0002), 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(a->syncGetConfigJson(0x0004), R"({"unit":4})");
    ASSERT_TRUE(rec.waitFor(R"(onGetConfigJson({"unit":2},src=0x0002))"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec.lines(), std::vector<std::string>{R"(onGetConfigJson({"unit":2},src=0x0002))"});
    a->unregisterCbDelegate(&rec);
}

// A read of unit 2 that timed out; its answer arrives while a read of unit 4
// waits: it goes to the callback, and the read of unit 4 gets its own.
TEST_F(SyncRequestTest, LateAnswerOfATimedOutReadGoesToTheCallback)
{
    HeldAnswers held(*dev);
    auto a = openWith(300);
    ASSERT_TRUE(a);
    RecordingDelegate rec;
    a->registerCbDelegate(&rec);
    EXPECT_EQ(a->syncGetConfigJson(0x0002), "");
    std::string four;
    std::thread reader([&] { four = a->syncGetConfigJson(0x0004); });
    ASSERT_TRUE(held.waitForCount(2));
    held.answer(0);  // the late one, from unit 2
    EXPECT_TRUE(rec.waitFor(R"(onGetConfigJson({"seq":0,"unit":2},src=0x0002))"));
    held.answer(1);
    reader.join();
    EXPECT_EQ(four, HeldAnswers::answerText(1, 4));
    EXPECT_EQ(rec.lines().size(), 1u);
    a->unregisterCbDelegate(&rec);
}

struct Op
{
    bool sync;
    uint16_t unit;
    bool late;  // answered only after every waiting read has returned
};

std::string describe(const std::vector<Op>& ops, const std::vector<size_t>& order)
{
    std::ostringstream o;
    for (const Op& op : ops)
        o << (op.sync ? "sync" : "async") << "(" << op.unit << (op.late ? ",late" : "") << ") ";
    o << "answered in order";
    for (size_t i : order)
        o << " " << i;
    return o.str();
}

// Generated mixes of asynchronous and waiting reads of two units, answered
// in a generated order, some only after the waiting reads gave up. Whatever
// the mix: a waiting read returns only its own unit's answer; every answer
// arrives exactly once, at a waiting read or at the callback with the src
// of the unit that sent it; and a unit's answers given while reads of it
// wait are taken by them, oldest read first.
TEST_F(SyncRequestTest, GeneratedInterleavingsOfTwoUnits)
{
    HeldAnswers held(*dev);
    const int kTimeoutMs = 1000;
    auto a = openWith(kTimeoutMs);
    ASSERT_TRUE(a);
    RecordingDelegate rec;
    a->registerCbDelegate(&rec);
    size_t sent = 0;
    for (unsigned scenario = 0; scenario < 16; ++scenario) {
        std::mt19937 rng(scenario * 7919u + 17u);
        auto coin = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
        std::vector<Op> ops(2 + rng() % 4);
        for (Op& op : ops)
            op = Op{coin(0.5), static_cast<uint16_t>(coin(0.5) ? 0x0002 : 0x0004), false};
        for (Op& op : ops)
            op.late = op.sync && coin(0.25);
        std::vector<size_t> order(ops.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        SCOPED_TRACE(describe(ops, order));
        rec.clear();

        // Each request reaches the device before the next is made, so request
        // sent + i is op i.
        const size_t base = sent;
        std::vector<std::string> results(ops.size());
        std::vector<std::thread> readers;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (ops[i].sync)
                readers.emplace_back([&, i] { results[i] = a->syncGetConfigJson(ops[i].unit); });
            else
                ASSERT_EQ(a->getConfigJson(ops[i].unit), 0);
            ASSERT_TRUE(held.waitForCount(base + i + 1));
        }
        sent += ops.size();

        std::map<uint16_t, int> waiting, answeredEarly;
        for (const Op& op : ops)
            waiting[op.unit] += op.sync ? 1 : 0;
        for (size_t i : order) {
            if (ops[i].late)
                continue;
            held.answer(base + i);
            ++answeredEarly[ops[i].unit];
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 3));
        }
        for (auto& t : readers)
            t.join();
        for (size_t i : order)
            if (ops[i].late)
                held.answer(base + i);

        // Every answer not taken by a read reaches the callback.
        std::map<int, uint16_t> taken;  // seq -> unit of the read that took it
        std::map<uint16_t, int> reads;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (!ops[i].sync || results[i].empty())
                continue;
            auto [seq, unit] = parseAnswer(results[i]);
            EXPECT_EQ(unit, ops[i].unit) << "read of unit " << ops[i].unit << " returned " << results[i];
            EXPECT_TRUE(taken.emplace(seq, ops[i].unit).second) << "answer " << seq << " taken twice";
            ++reads[ops[i].unit];
        }
        ASSERT_TRUE(rec.waitForCount(ops.size() - taken.size()));
        std::this_thread::sleep_for(20ms);
        const auto cb = callbackAnswers(rec.lines());
        EXPECT_EQ(cb.size() + taken.size(), ops.size()) << "an answer was lost or delivered twice";
        for (size_t i = 0; i < ops.size(); ++i) {
            const int seq = static_cast<int>(base + i);
            const bool atRead = taken.count(seq) != 0;
            const bool atCallback = cb.count(seq) != 0;
            EXPECT_NE(atRead, atCallback) << "answer " << seq;
            if (atCallback) {
                EXPECT_EQ(cb.at(seq).first, ops[i].unit);
                EXPECT_EQ(cb.at(seq).second, ops[i].unit) << "src of answer " << seq;
            }
        }
        for (uint16_t unit : {0x0002, 0x0004})
            EXPECT_EQ(reads[unit], std::min(waiting[unit], answeredEarly[unit])) << "reads of unit " << unit;
    }
    a->unregisterCbDelegate(&rec);
}

// The accessor deleted while other threads wait in synchronous reads: the
// deletion wakes them and waits until they have left, so none reads the
// freed accessor (under ASan the old tear-down fails here).
TEST_F(SyncRequestTest, DeletingTheAccessorLetsWaitingReadsLeaveFirst)
{
    auto f = dev->faults();
    f.silent = true;
    dev->setFaults(f);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        dev->clearLog();
        auto a = openWith(5000);
        ASSERT_TRUE(a);
        BetaDeviceAccessor* raw = a.get();
        const int kReaders = 1 + round % 4;
        std::vector<std::string> texts(kReaders, "unset");
        std::vector<size_t> records(kReaders, 99);
        std::vector<Clock::time_point> left(kReaders);
        std::vector<std::thread> readers;
        for (int i = 0; i < kReaders; ++i)
            readers.emplace_back([&, i] {
                if (i % 2)
                    records[i] = raw->syncGetDeviceInfo().size();
                else
                    texts[i] = raw->syncGetConfigJson(static_cast<uint16_t>(0x0002 << (i % 4 / 2)));
                left[i] = Clock::now();
            });
        ASSERT_TRUE(dev->waitForRequests(static_cast<size_t>(kReaders), 5000));
        const auto t0 = Clock::now();
        a.reset();
        for (auto& t : readers)
            t.join();
        for (int i = 0; i < kReaders; ++i) {
            if (i % 2)
                EXPECT_EQ(records[i], 0u);
            else
                EXPECT_EQ(texts[i], "");
            EXPECT_LT(left[i] - t0, 2s) << "reader " << i << " waited for its time-out";
        }
    }
}

}  // namespace
