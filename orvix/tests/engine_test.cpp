// The message engine end to end against the simulated device: transport,
// queue and direct modes, synchronous requests, device loss and tear-down.
#include "orvix_fixture.h"
#include "thread/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <typeinfo>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orvix;
using namespace orvix_test;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// Records every dispatched frame; hands configuration answers to a waiting
// synchronous request as the reply dispatch does.
template <typename Base> class Probe : public Base
{
public:
    using Base::Base;
    ~Probe() override { this->shutdown(); }

    int handleReceivedInternalProtocolMessage(const MessagePtr& msg) override
    {
        if (msg->cmd() == 0x0190 && this->deliverSyncConfigJson(msg->src(), msg->payload(), msg->payloadSize()))
            return 0;
        {
            std::lock_guard<std::mutex> g(mu);
            frames.push_back(msg);
        }
        if (hook)
            hook(*this, msg);
        return 0;
    }
    std::vector<MessagePtr> received()
    {
        std::lock_guard<std::mutex> g(mu);
        return frames;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(mu);
        return frames.size();
    }

    std::function<void(Probe&, const MessagePtr&)> hook;
    std::mutex mu;
    std::vector<MessagePtr> frames;
};
using BetaProbe = Probe<BetaDeviceAccessor>;
using AlphaProbe = Probe<AlphaDeviceAccessor>;

Bytes payloadOf(size_t n)
{
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i * 13 + 1);
    return p;
}

// Answers wire 0x0022 with the request's payload from the addressed unit.
void installEcho(devsim::OrvixSimDevice& d)
{
    d.setHandler(0x0022,
                 [](devsim::OrvixSimDevice& dev, const devsim::OrvixFrame& req) { dev.reply(req, req.payload); });
}

class EngineTest : public OrvixSimTest
{
};

}  // namespace

TEST_F(EngineTest, DirectModeWritesOnTheCallersThreadAndRepliesArrive)
{
    auto dev = addDevice({{"path", "sim:e1"}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:e1");
    ASSERT_TRUE(a);
    const Bytes data = {1, 2, 3, 4};
    EXPECT_EQ(a->sendFrame(0xC0022, 0x0002, data.data(), data.size()), 0);
    // Written before the call returned.
    auto reqs = dev->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].cmd, 0x0022);
    EXPECT_EQ(reqs[0].dst, 0x0002);
    EXPECT_EQ(reqs[0].src, 1);
    EXPECT_EQ(reqs[0].payload, data);
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    auto f = a->received()[0];
    EXPECT_EQ(f->cmd(), 0x00A2);
    EXPECT_EQ(f->src(), 0x0002);
    EXPECT_EQ(Bytes(f->payload(), f->payload() + f->payloadSize()), data);
}

// The calling thread's stack size.
size_t ownStackBytes()
{
    pthread_attr_t attr;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &bytes);
        pthread_attr_destroy(&attr);
    }
    return bytes;
}

// A hub of devices opens three threads per device: each gets the library's
// stack size rather than the process default (8 MiB), which glibc does not
// keep for re-use and whose unmapping stalls the whole program.
TEST_F(EngineTest, EngineThreadsHaveTheLibrarysStackSize)
{
    auto dev = addDevice({{"path", "sim:stack"}});
    std::atomic<size_t> sendStack{0}, workerStack{0};
    dev->setHandler(0x0022, [&](devsim::OrvixSimDevice& d, const devsim::OrvixFrame& req) {
        sendStack = ownStackBytes();  // written by the send thread in queue mode
        d.reply(req, req.payload);
    });
    auto a = open<BetaProbe>("sim:stack");
    ASSERT_TRUE(a);
    a->hook = [&](BetaProbe&, const MessagePtr&) { workerStack = ownStackBytes(); };
    a->setQueueMode(true);
    const Bytes data = {7};
    ASSERT_EQ(a->sendFrame(0xC0022, 0x0002, data.data(), data.size()), 0);
    ASSERT_TRUE(eventually([&] { return workerStack.load() != 0; }));
    EXPECT_EQ(sendStack.load(), vyrnos::Thread::kStackBytes);
    EXPECT_EQ(workerStack.load(), vyrnos::Thread::kStackBytes);
}

TEST_F(EngineTest, QueueModeQueuesAndTheSendThreadWritesInOrder)
{
    auto dev = addDevice({{"path", "sim:e2"}});
    auto a = open<BetaProbe>("sim:e2");
    ASSERT_TRUE(a);
    a->setQueueMode(true);
    for (uint8_t i = 0; i < 20; ++i)
        EXPECT_EQ(a->sendFrame(0xC0022, 0x0002, &i, 1), 0);
    ASSERT_TRUE(dev->waitForRequests(20, 2000));
    auto reqs = dev->requests();
    for (uint8_t i = 0; i < 20; ++i)
        EXPECT_EQ(reqs[i].payload, Bytes{i});
}

TEST_F(EngineTest, SwitchingQueueModeOffDropsQueuedFrames)
{
    // Paced at one report per millisecond, 100 frames of 10 reports take ~1 s.
    auto dev = addDevice({{"path", "sim:e3"}, {"report_length", 16}, {"faults", {{"full_speed_timing", true}}}});
    auto a = open<BetaProbe>("sim:e3");
    ASSERT_TRUE(a);
    a->setQueueMode(true);
    const Bytes p = payloadOf(130);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a->sendFrame(0xC0022, 0x0002, p.data(), p.size()), 0);
    std::this_thread::sleep_for(30ms);
    a->setQueueMode(false);
    std::this_thread::sleep_for(100ms);
    size_t n = dev->requests().size();
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 20u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(dev->requests().size(), n);  // nothing more was written
}

// Every report id and length: frames are cut into reports of the device's
// length that start with the family's report id, and replies spanning many
// reports come back whole.
TEST_F(EngineTest, EveryReportIdAndLength)
{
    struct Case
    {
        const char* family;
        int length;
    };
    const Case cases[] = {{"alpha", 8}, {"alpha", 16}, {"alpha", 64}, {"alpha", 1024},
                          {"beta", 8},  {"beta", 16},  {"beta", 64},  {"beta", 1024}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.length));
        const std::string path = "sim:rl" + std::to_string(n++);
        auto dev = addDevice({{"path", path}, {"family", c.family}, {"report_length", c.length}});
        installEcho(*dev);
        const bool alpha = std::string(c.family) == "alpha";
        const uint8_t id = alpha ? 0 : 5;
        std::unique_ptr<DeviceAccessorImpl> a;
        if (alpha)
            a = open<AlphaProbe>(path, PROTOCOL_ALPHA);
        else
            a = open<BetaProbe>(path, PROTOCOL_BETA);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->device()->getOutputReportLen(), c.length);
        dev->clearLog();
        const Bytes p = payloadOf(186);  // a 200-byte frame
        ASSERT_EQ(a->sendFrame(0xC0022, 0x0002, p.data(), p.size()), 0);
        auto reports = dev->outputReports();
        const size_t room = static_cast<size_t>(c.length - 1);
        ASSERT_EQ(reports.size(), (200 + room - 1) / room);
        for (const auto& r : reports) {
            EXPECT_EQ(r.size(), static_cast<size_t>(c.length));
            EXPECT_EQ(r[0], id);
        }
        ASSERT_EQ(dev->requests().size(), 1u);
        EXPECT_EQ(dev->requests()[0].payload, p);
        auto* probe = dynamic_cast<Probe<BetaDeviceAccessor>*>(a.get());
        auto* aprobe = dynamic_cast<Probe<AlphaDeviceAccessor>*>(a.get());
        ASSERT_TRUE(eventually([&] { return (probe ? probe->count() : aprobe->count()) == 1; }));
        auto f = probe ? probe->received()[0] : aprobe->received()[0];
        EXPECT_EQ(Bytes(f->payload(), f->payload() + f->payloadSize()), p);
    }
}

TEST_F(EngineTest, OpenProbesTheDeviceWithOneZeroReport)
{
    auto dev = addDevice({{"path", "sim:probe"}, {"report_length", 32}});
    auto a = open<BetaProbe>("sim:probe");
    ASSERT_TRUE(a);
    auto reports = dev->outputReports();
    ASSERT_EQ(reports.size(), 1u);
    Bytes expected(32, 0);
    expected[0] = 5;
    EXPECT_EQ(reports[0], expected);
    EXPECT_TRUE(dev->requests().empty());
}

TEST_F(EngineTest, SynchronousRequestAnswered)
{
    auto dev = addDevice({{"path", "sim:s1"}, {"units", {{{"config", {{"gain", 7}}}}}}});
    auto a = open<BetaProbe>("sim:s1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->syncGetConfigJson(0x0002), R"({"gain":7})");
    // With no one waiting the answer goes the asynchronous way.
    ASSERT_EQ(a->sendFrame(0xC0110, 0x0002), 0);
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    EXPECT_EQ(a->received()[0]->cmd(), 0x0190);
    // Queue mode works the same.
    a->setQueueMode(true);
    EXPECT_EQ(a->syncGetConfigJson(0x0002), R"({"gain":7})");
}

TEST_F(EngineTest, SynchronousRequestTimesOutAtItsTimeOut)
{
    auto dev = addDevice({{"path", "sim:s2"}, {"faults", {{"silent", true}}}});
    auto a = open<BetaProbe>("sim:s2");
    ASSERT_TRUE(a);
    auto t0 = Clock::now();
    EXPECT_EQ(a->syncGetConfigJson(0x0002), "");
    auto took = Clock::now() - t0;
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 1000ms);
    EXPECT_EQ(dev->requests().size(), 1u);  // sent once, not repeated
}

TEST_F(EngineTest, LateAnswerGoesToTheAsynchronousPath)
{
    auto dev = addDevice({{"path", "sim:s3"}, {"faults", {{"reply_delay_ms", 450}}}});
    auto a = open<BetaProbe>("sim:s3");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->syncGetConfigJson(0x0002), "");
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    EXPECT_EQ(a->received()[0]->cmd(), 0x0190);
}

TEST_F(EngineTest, SynchronousRequestOnAClosedDeviceFailsAtOnce)
{
    addDevice({{"path", "sim:s4"}});
    auto a = open<BetaProbe>("sim:s4");
    ASSERT_TRUE(a);
    a->device()->close();
    auto t0 = Clock::now();
    EXPECT_TRUE(a->syncGetDeviceInfo().empty());
    EXPECT_EQ(a->syncGetConfigJson(2), "");
    a->setQueueMode(true);
    EXPECT_EQ(a->syncGetConfigJson(2), "");
    EXPECT_LT(Clock::now() - t0, 100ms);
}

TEST_F(EngineTest, SynchronousRequestFromACallbackFailsAtOnce)
{
    auto dev = addDevice({{"path", "sim:s5"}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:s5");
    ASSERT_TRUE(a);
    std::atomic<int> took{-1};
    std::atomic<bool> empty{false};
    a->hook = [&](BetaProbe& self, const MessagePtr&) {
        auto t0 = Clock::now();
        empty = self.syncGetConfigJson(2).empty();
        took = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    };
    ASSERT_EQ(a->sendFrame(0xC0022, 2), 0);
    ASSERT_TRUE(eventually([&] { return took >= 0; }));
    EXPECT_TRUE(empty);
    EXPECT_LT(took, 50);
}

TEST_F(EngineTest, RequestsOnAClosedDeviceFailInEveryMode)
{
    addDevice({{"path", "sim:c1"}});
    auto a = open<BetaProbe>("sim:c1");
    ASSERT_TRUE(a);
    a->device()->close();
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
    a->setQueueMode(true);
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
    // A payload that cannot be framed is refused too.
    Bytes big(70000);
    EXPECT_EQ(a->sendFrame(0xC0022, 2, big.data(), big.size()), -1);
}

TEST_F(EngineTest, WriteFailureClosesTheDevice)
{
    auto dev = addDevice({{"path", "sim:w1"}});
    auto a = open<BetaProbe>("sim:w1");
    ASSERT_TRUE(a);
    auto f = dev->faults();
    f.writeErrorAfter = 1;  // the probe went through
    dev->setFaults(f);
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
    EXPECT_FALSE(a->device()->isOpen());
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
}

// A frame is written whole or the request fails: a report that takes 0 bytes
// mid-frame fails the send, in direct and in queue mode, and leaves the
// device open for the next request, which arrives whole.
TEST_F(EngineTest, FrameCutShortIsNotReportedAsSent)
{
    auto dev = addDevice({{"path", "sim:w2"}, {"report_length", 64}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:w2");
    ASSERT_TRUE(a);
    const Bytes p = payloadOf(200);  // 214 bytes: four reports of 63
    auto f = dev->faults();
    f.zeroWriteAfter = static_cast<int>(dev->writeCount()) + 1;  // the second report
    dev->setFaults(f);
    EXPECT_EQ(a->sendFrame(0xC0022, 0x0002, p.data(), p.size()), -1);
    EXPECT_EQ(a->sendDirect(MessageBuilder::pack(0xC0022, 0x0002, p.data(), p.size())), OvxHidDevice::kCutShort);
    EXPECT_TRUE(a->device()->isOpen());
    f.zeroWriteAfter = -1;
    dev->setFaults(f);
    EXPECT_EQ(a->sendFrame(0xC0022, 0x0002, p.data(), p.size()), 0);
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    EXPECT_EQ(Bytes(a->received()[0]->payload(), a->received()[0]->payload() + 200), p);
    auto reqs = dev->requests();
    ASSERT_EQ(reqs.size(), 1u);  // the cut frames never completed
    EXPECT_EQ(reqs[0].payload, p);
}

TEST_F(EngineTest, UnplugMidStream)
{
    auto dev = addDevice({{"path", "sim:u1"}, {"faults", {{"unplug_after_writes", 6}}}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:u1");
    ASSERT_TRUE(a);
    a->setQueueMode(true);
    for (uint8_t i = 0; i < 10; ++i)
        a->sendFrame(0xC0022, 2, &i, 1);
    // The library notices: the device is closed and later requests fail.
    ASSERT_TRUE(eventually([&] { return !a->device()->isOpen(); }));
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
    a->setQueueMode(false);
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
    EXPECT_EQ(a->syncGetConfigJson(2), "");
    EXPECT_LE(a->count(), 5u);
}

TEST_F(EngineTest, ReadErrorsCountOnlyInARow)
{
    auto dev = addDevice({{"path", "sim:r1"}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:r1");
    ASSERT_TRUE(a);
    // Three failed reads, good reads, three more: the device is still served.
    for (int round = 0; round < 3; ++round) {
        auto f = dev->faults();
        f.readErrors = 3;
        dev->setFaults(f);
        ASSERT_TRUE(eventually([&] { return dev->faults().readErrors == 0; }));
        uint8_t b = static_cast<uint8_t>(round);
        ASSERT_EQ(a->sendFrame(0xC0022, 2, &b, 1), 0);
        ASSERT_TRUE(eventually([&] { return a->count() == static_cast<size_t>(round + 1); }));
    }
    EXPECT_TRUE(a->device()->isOpen());
    // Four in a row: the device counts as lost and is closed.
    auto f = dev->faults();
    f.readErrors = 4;
    dev->setFaults(f);
    ASSERT_TRUE(eventually([&] { return !a->device()->isOpen(); }));
    EXPECT_EQ(a->sendFrame(0xC0022, 2), -1);
}

TEST_F(EngineTest, HalfFrameIsDiscardedAfterAQuietGap)
{
    auto dev = addDevice({{"path", "sim:q1"}});
    auto a = open<BetaProbe>("sim:q1");
    ASSERT_TRUE(a);
    devsim::OrvixFrame big;
    big.cmd = 0x0190;
    big.dst = 1;
    big.src = 2;
    big.payload = payloadOf(300);
    auto bytes = big.encode();
    dev->sendStream(Bytes(bytes.begin(), bytes.begin() + 100));  // the rest never comes
    std::this_thread::sleep_for(200ms);
    dev->report(0x0190, 1, 2, {'{', '}'});
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    EXPECT_EQ(a->received()[0]->payloadSize(), 2);
}

TEST_F(EngineTest, TwoFramesInOneReportAreBothDispatched)
{
    auto dev = addDevice({{"path", "sim:t1"}, {"faults", {{"two_frames_per_report", true}}}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:t1");
    ASSERT_TRUE(a);
    uint8_t x = 1, y = 2;
    a->sendFrame(0xC0022, 2, &x, 1);
    a->sendFrame(0xC0022, 2, &y, 1);
    ASSERT_TRUE(eventually([&] { return a->count() == 2; }));
    EXPECT_EQ(a->received()[0]->payload()[0], 1);
    EXPECT_EQ(a->received()[1]->payload()[0], 2);
}

TEST_F(EngineTest, GarbageAndBadCrcAreSkipped)
{
    auto dev = addDevice({{"path", "sim:g1"}, {"faults", {{"garbage_bytes", 9}}}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:g1");
    ASSERT_TRUE(a);
    uint8_t x = 1;
    a->sendFrame(0xC0022, 2, &x, 1);
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    auto f = dev->faults();
    f.garbageBytes = 0;
    f.badCrc = true;
    dev->setFaults(f);
    a->sendFrame(0xC0022, 2, &x, 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(a->count(), 1u);
    f.badCrc = false;
    dev->setFaults(f);
    a->sendFrame(0xC0022, 2, &x, 1);
    ASSERT_TRUE(eventually([&] { return a->count() == 2; }));
}

TEST_F(EngineTest, OtherReportIdsAreIgnored)
{
    auto dev = addDevice({{"path", "sim:i1"}});
    auto a = open<BetaProbe>("sim:i1");
    ASSERT_TRUE(a);
    devsim::OrvixFrame f;
    f.cmd = 0x0190;
    f.dst = 1;
    f.src = 2;
    for (uint8_t id : {3, 4}) {
        Bytes r = {id};
        auto b = f.encode();
        r.insert(r.end(), b.begin(), b.end());
        dev->injectInputReport(r);
    }
    dev->report(0x0190, 1, 2, {});
    ASSERT_TRUE(eventually([&] { return a->count() == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(a->count(), 1u);
}

TEST_F(EngineTest, UnregisterWaitsForARunningCallback)
{
    auto dev = addDevice({{"path", "sim:d1"}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:d1");
    ASSERT_TRUE(a);
    struct Slow : EventCallbackDelegate
    {
        std::atomic<bool> inside{false}, done{false};
        void onResetDevice(ResultState) override
        {
            inside = true;
            std::this_thread::sleep_for(200ms);
            done = true;
        }
    } slow;
    a->registerCbDelegate(&slow);
    a->hook = [](BetaProbe& self, const MessagePtr&) {
        if (auto* d = self.delegate())
            d->onResetDevice(RESULT_SUCCESS);
    };
    a->sendFrame(0xC0022, 2);
    ASSERT_TRUE(eventually([&] { return slow.inside.load(); }));
    a->unregisterCbDelegate(nullptr);
    EXPECT_TRUE(slow.done);
    EXPECT_EQ(a->delegate(), nullptr);
}

TEST_F(EngineTest, UnregisterFromInsideTheCallbackDoesNotWaitForItself)
{
    auto dev = addDevice({{"path", "sim:d2"}});
    installEcho(*dev);
    auto a = open<BetaProbe>("sim:d2");
    ASSERT_TRUE(a);
    EventCallbackDelegate plain;
    a->registerCbDelegate(&plain);
    std::atomic<bool> returned{false};
    a->hook = [&](BetaProbe& self, const MessagePtr&) {
        self.unregisterCbDelegate(&plain);
        returned = true;
    };
    a->sendFrame(0xC0022, 2);
    ASSERT_TRUE(eventually([&] { return returned.load(); }));
}

TEST_F(EngineTest, ExtendedViewOnlyForExtendedDelegates)
{
    addDevice({{"path", "sim:d3"}});
    auto a = open<BetaProbe>("sim:d3");
    ASSERT_TRUE(a);
    EventCallbackDelegate plain;
    EventCallbackDelegateEx ex;
    a->registerCbDelegate(&plain);
    EXPECT_EQ(a->delegate(), &plain);
    EXPECT_EQ(a->delegateEx(), nullptr);
    a->registerCbDelegate(&ex);
    EXPECT_EQ(a->delegateEx(), &ex);
    EXPECT_EQ(a->delegate(), static_cast<EventCallbackDelegate*>(&ex));
    a->unregisterCbDelegate(&plain);  // another pointer still clears
    EXPECT_EQ(a->delegate(), nullptr);
    EXPECT_EQ(a->delegateEx(), nullptr);
}

TEST_F(EngineTest, DeletingFromItsOwnCallbackIsRefusedNotSelfJoined)
{
    auto dev = addDevice({{"path", "sim:x1"}});
    installEcho(*dev);
    auto* a = open<BetaProbe>("sim:x1").release();
    ASSERT_TRUE(a);
    std::atomic<bool> deleted{false};
    a->hook = [&deleted](BetaProbe& self, const MessagePtr&) {
        auto* flag = &deleted;  // this closure is freed with the accessor
        delete &self;
        *flag = true;
    };
    const int before = threadCount();
    testing::internal::CaptureStderr();
    dev->report(0x0190, 1, 2, {});  // an unsolicited frame: no other thread is inside the accessor
    ASSERT_TRUE(eventually([&] { return deleted.load(); }));
    // The worker, released instead of joined, ends once the callback returned.
    EXPECT_TRUE(eventually([&] { return threadCount() <= before - 3; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("inside its own callback"), std::string::npos);
}

TEST_F(EngineTest, NoCallbackAfterTheDestructorReturned)
{
    auto dev = addDevice({{"path", "sim:n1"}});
    auto a = open<BetaProbe>("sim:n1");
    ASSERT_TRUE(a);
    std::atomic<bool> destroyed{false}, late{false};
    a->hook = [&](BetaProbe&, const MessagePtr&) {
        if (destroyed)
            late = true;
    };
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop) {
            dev->report(0x0190, 1, 2, {1});
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(eventually([&] { return a->count() > 5; }));
    a.reset();
    destroyed = true;
    std::this_thread::sleep_for(50ms);
    stop = true;
    pump.join();
    EXPECT_FALSE(late);
}

// The family classes are the most-derived type in programs: deleting one while
// reports stream in must stop the worker before the object changes type (a
// ThreadSanitizer build reports a virtual call racing the destructor).
TEST_F(EngineTest, FamilyAccessorDeletedWhileReportsStreamIn)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "beta");
        const std::string path = alpha ? "sim:d:alpha" : "sim:d:beta";
        auto dev = addDevice({{"path", path}, {"family", alpha ? "alpha" : "beta"}});
        std::unique_ptr<DeviceAccessorImpl> a(
            createAccessor(path, alpha ? PROTOCOL_ALPHA : PROTOCOL_BETA, fastTimings()));
        ASSERT_TRUE(a);
        EXPECT_EQ(typeid(*a), alpha ? typeid(AlphaDeviceAccessor) : typeid(BetaDeviceAccessor));
        std::atomic<bool> stop{false};
        std::thread pump([&] {
            while (!stop) {
                dev->report(0x0190, 1, 2, {1});
                std::this_thread::sleep_for(200us);
            }
        });
        std::this_thread::sleep_for(30ms);
        const int before = runningThreadCount();
        a.reset();
        // Joined: none of the three runs now, and they leave the listing.
        EXPECT_EQ(runningThreadCount(), before - 3);
        EXPECT_EQ(threadCountOnceAt(before - 3), before - 3);
        stop = true;
        pump.join();
    }
}

// Tear-down stops delivery before anything else: a callback running when it
// starts may finish, but no delegate call begins afterwards (also not while
// the receive thread takes a whole read to join), and the running callback
// still sees the whole object, not one that has started changing type.
TEST_F(EngineTest, NoDelegateCallBeginsAfterTearDownStarted)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "beta");
        const std::string path = alpha ? "sim:t:alpha" : "sim:t:beta";
        auto dev = addDevice({{"path", path}, {"family", alpha ? "alpha" : "beta"}});
        auto timings = fastTimings();
        timings.readTimeoutMs = 400;  // joining the receive thread takes a while
        std::unique_ptr<DeviceAccessorImpl> a(createAccessor(path, alpha ? PROTOCOL_ALPHA : PROTOCOL_BETA, timings));
        ASSERT_TRUE(a);
        DeviceAccessorImpl* raw = a.get();
        struct Held : EventCallbackDelegate
        {
            std::mutex mu;
            std::condition_variable cv;
            bool holding = false, released = false;
            std::atomic<bool> tearingDown{false};
            std::atomic<int> calls{0}, lateCalls{0};
            DeviceAccessorImpl* accessor = nullptr;
            std::string typeAfterRelease;
            void onGetVideoMode(VideoMode) override
            {
                if (tearingDown)
                    ++lateCalls;
                if (++calls != 1)
                    return;
                std::unique_lock<std::mutex> g(mu);
                holding = true;
                cv.notify_all();
                cv.wait(g, [&] { return released; });
                typeAfterRelease = typeid(*accessor).name();
            }
        } held;
        held.accessor = raw;
        a->registerCbDelegate(&held);
        // The first answer is held; four more wait behind it.
        for (int i = 0; i < 5; ++i)
            dev->report(0x00A2, 1, 2, {0, 0, 0, 1});
        {
            std::unique_lock<std::mutex> g(held.mu);
            ASSERT_TRUE(held.cv.wait_for(g, 2s, [&] { return held.holding; }));
        }
        held.tearingDown = true;
        std::thread deleter([&] { a.reset(); });
        std::this_thread::sleep_for(100ms);  // tear-down is under way
        {
            std::lock_guard<std::mutex> g(held.mu);
            held.released = true;
            held.cv.notify_all();
        }
        deleter.join();
        EXPECT_EQ(held.calls.load(), 1);
        EXPECT_EQ(held.lateCalls.load(), 0);
        EXPECT_EQ(held.typeAfterRelease,
                  alpha ? typeid(AlphaDeviceAccessor).name() : typeid(BetaDeviceAccessor).name());
    }
}

namespace {
// A device whose close, once armed, waits until the test lets it go: tear-down
// held between stopping the receive thread and what follows.
struct GatedClose : OvxHidDevice
{
    using OvxHidDevice::OvxHidDevice;
    std::mutex mu;
    std::condition_variable cv;
    bool armed = false, entered = false, open = false;
    int close() override
    {
        {
            std::unique_lock<std::mutex> g(mu);
            if (armed) {
                entered = true;
                cv.notify_all();
                cv.wait(g, [&] { return open; });
            }
        }
        return OvxHidDevice::close();
    }
    void arm()
    {
        std::lock_guard<std::mutex> g(mu);
        armed = true;
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> g(mu);
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return entered; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> g(mu);
        open = true;
        cv.notify_all();
    }
};
}  // namespace

// The same without timing: a delivery is held at the moment tear-down begins,
// tear-down is held in its turn just before it stops the queue worker, and
// only then is the delivery let go. The work queued behind the held delivery
// must never run: the worker leaves (its thread ends) instead.
TEST_F(EngineTest, NothingQueuedRunsAfterAHeldDeliveryWhenTearDownBegan)
{
    addDevice({{"path", "sim:th:beta"}});
    auto device = std::make_shared<GatedClose>("sim:th:beta", 5);
    auto receiver = std::make_shared<CommonReceiver>(device);
    std::unique_ptr<DeviceAccessorImpl> a(
        new BetaDeviceAccessor(device, std::make_shared<CommonSender>(device), receiver, PROTOCOL_BETA, fastTimings()));
    ASSERT_EQ(a->start(), 0);

    std::mutex mu;
    std::condition_variable cv;
    bool holding = false, released = false;
    pid_t workerTid = 0;
    ASSERT_TRUE(receiver->post([&] {
        std::unique_lock<std::mutex> g(mu);
        workerTid = static_cast<pid_t>(::syscall(SYS_gettid));
        holding = true;
        cv.notify_all();
        cv.wait(g, [&] { return released; });
    }));
    std::atomic<bool> queuedRan{false};
    ASSERT_TRUE(receiver->post([&] { queuedRan = true; }));
    {
        std::unique_lock<std::mutex> g(mu);
        ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return holding; }));
    }
    device->arm();
    std::thread deleter([&] { a.reset(); });
    ASSERT_TRUE(device->waitEntered());
    // Tear-down is under way and has not stopped the worker yet.
    {
        std::lock_guard<std::mutex> g(mu);
        released = true;
        cv.notify_all();
    }
    const std::string task = "/proc/self/task/" + std::to_string(workerTid);
    auto workerGone = [&] { return ::access(task.c_str(), F_OK) != 0; };
    const auto deadline = Clock::now() + 10s;
    while (!queuedRan && !workerGone() && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(queuedRan.load());
    EXPECT_TRUE(workerGone());
    device->letGo();
    deleter.join();
    EXPECT_FALSE(queuedRan.load());
}

// Tear-down does not return while a callback still runs on the queue worker:
// a delivery is held, tear-down runs on another thread past the receive
// thread and the device, and still waits until the delivery is let go.
TEST_F(EngineTest, TearDownWaitsForTheDeliveryInHand)
{
    addDevice({{"path", "sim:tw:beta"}});
    auto device = std::make_shared<GatedClose>("sim:tw:beta", 5);
    auto receiver = std::make_shared<CommonReceiver>(device);
    std::unique_ptr<DeviceAccessorImpl> a(
        new BetaDeviceAccessor(device, std::make_shared<CommonSender>(device), receiver, PROTOCOL_BETA, fastTimings()));
    ASSERT_EQ(a->start(), 0);

    std::mutex mu;
    std::condition_variable cv;
    bool holding = false, released = false, tornDown = false;
    ASSERT_TRUE(receiver->post([&] {
        std::unique_lock<std::mutex> g(mu);
        holding = true;
        cv.notify_all();
        cv.wait(g, [&] { return released; });
    }));
    {
        std::unique_lock<std::mutex> g(mu);
        ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return holding; }));
    }
    device->arm();
    std::thread deleter([&] {
        a.reset();
        std::lock_guard<std::mutex> g(mu);
        tornDown = true;
        cv.notify_all();
    });
    ASSERT_TRUE(device->waitEntered());
    device->letGo();  // the rest of tear-down goes ahead
    {
        // Nothing is left for tear-down to wait for but the held delivery:
        // returning at all while it is held is the fault.
        std::unique_lock<std::mutex> g(mu);
        EXPECT_FALSE(cv.wait_for(g, 300ms, [&] { return tornDown; })) << "tear-down returned during a callback";
        released = true;
        cv.notify_all();
    }
    deleter.join();
    EXPECT_TRUE(tornDown);
}

// A report descriptor whose output report is longer than hidraw allows (or
// whose size would wrap) is refused, with the device named; no buffer of its
// size is made.
TEST_F(EngineTest, OutOfRangeReportDescriptorIsRefusedNamingTheDevice)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sim:desc:huge",
         "0600FFA101"
         "8505"
         "76FFFF"
         "960080"
         "9102"
         "C0"},  // 268,427,265 bytes
        {"sim:desc:wrap",
         "0600FFA101"
         "8505"
         "7700000100"
         "9700000100"
         "9102"
         "C0"},  // 2^32 bits
        {"sim:desc:4097",
         "0600FFA101"
         "8505"
         "7508"
         "960010"
         "9102"
         "C0"},  // 4096 and the id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        addDevice({{"path", c.first}, {"report_descriptor", c.second}});
        testing::internal::CaptureStderr();
        std::unique_ptr<DeviceAccessorImpl> a(createAccessor(c.first, PROTOCOL_BETA, fastTimings()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(a);
        EXPECT_NE(err.find(std::string(c.first) + " refused"), std::string::npos) << err;
    }
}

TEST_F(EngineTest, TearDownJoinsEveryThread)
{
    addDevice({{"path", "sim:j1"}});
    const int before = runningThreadCount();
    auto timings = fastTimings();
    timings.readTimeoutMs = 1000;  // the shipped read time-out
    auto a = open<BetaProbe>("sim:j1", PROTOCOL_BETA, timings);
    ASSERT_TRUE(a);
    EXPECT_EQ(runningThreadCount(), before + 3);  // receive, queue worker, send
    auto t0 = Clock::now();
    a.reset();
    EXPECT_LT(Clock::now() - t0, 1500ms);
    EXPECT_EQ(runningThreadCount(), before);
    EXPECT_EQ(threadCountOnceAt(before), before);
}

TEST_F(EngineTest, FailedOpenLeavesNoThread)
{
    auto dev = addDevice({{"path", "sim:f1"}});
    dev->setOpenRefused(true);
    const int before = runningThreadCount();
    // Time-outs of a minute: a failed open that waited out any of them is
    // told from a slow machine by far.
    EngineTimings slow;
    slow.readTimeoutMs = 60000;
    slow.syncTimeoutMs = 60000;
    slow.quietGap = 60s;
    auto t0 = Clock::now();
    EXPECT_EQ(createAccessor("sim:f1", PROTOCOL_BETA, slow), nullptr);
    EXPECT_EQ(createAccessor("sim:nowhere", PROTOCOL_BETA, slow), nullptr);
    EXPECT_LT(Clock::now() - t0, 30s);
    // The send thread started with the accessor was joined when it was dropped.
    EXPECT_EQ(runningThreadCount(), before);
    EXPECT_EQ(threadCountOnceAt(before), before);
}

// A stop that arrives before the worker first ran must not hang the join.
TEST(AsyncQueue, StopBeforeTheWorkerRuns)
{
    struct Counting : AsyncQueue<int>
    {
        std::atomic<int> n{0};
        ~Counting() override { stopQueue(); }
        void onData(const std::shared_ptr<int>&) override { ++n; }
    };
    for (int i = 0; i < 100; ++i) {
        Counting q;
        q.stopQueue();
    }
    Counting q;
    q.push(std::make_shared<int>(1));
    q.push(std::make_shared<int>(2), false);  // on this thread
    EXPECT_TRUE(eventually([&] { return q.n == 2; }));
}
