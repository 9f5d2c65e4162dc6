// Telephony buttons (input reports 1 and 2) and lights (output report 3).
#include "telephony.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvix;

namespace {

// Records every delivered event in arrival order, so a test can compare the whole sequence with
// one EXPECT_EQ, including duplicates and their order.
struct EventLog : EventCallbackDelegate
{
    std::vector<HIDEvent> events;
    void onHumanInterfaceEvent(HIDEvent e) override { events.push_back(e); }
};

// Builds an 8-byte input report with the report id in byte 0, the flag byte in byte 1 and zeros
// after. It returns the handler's result code, which the tests expect to be 0 for a handled
// report.
int feed(HumanInterfaceEventHandler& h, uint8_t id, uint8_t flags)
{
    const uint8_t r[8] = {id, flags, 0, 0, 0, 0, 0, 0};
    return h.onInputReport(r, sizeof r);
}

}  // namespace

TEST(TelephonyHandlerTest, HookEventsFollowTheFlagsOfEveryReport)
{
    struct Case
    {
        uint8_t flags;
        std::vector<HIDEvent> want;
    };
    // Each case gets a fresh handler, so no press state carries over from the case before. The
    // expectations show that 0x01 answers and that 0x02 or 0x08 hangs up. 0x03 holds both an
    // answer bit and a hang-up bit and yields nothing, while 0x0B still answers.
    const std::vector<Case> cases = {
        {0x01, {DEVICE_ANSWER}},  {0x03, {}}, {0x0B, {DEVICE_ANSWER}}, {0x02, {DEVICE_HANG_UP}},
        {0x08, {DEVICE_HANG_UP}}, {0x00, {}},
    };
    for (const auto& c : cases) {
        HumanInterfaceEventHandler h;
        EventLog log;
        h.setEventCallback(&log);
        EXPECT_EQ(feed(h, 1, c.flags), 0);
        // Streaming the flag value into the message names the failing case.
        EXPECT_EQ(log.events, c.want) << int(c.flags);
    }
}

TEST(TelephonyHandlerTest, MuteTogglesOncePerPressOnRelease)
{
    HumanInterfaceEventHandler h;
    EventLog log;
    h.setEventCallback(&log);
    feed(h, 1, 0x00);  // release before any press: nothing
    EXPECT_TRUE(log.events.empty());
    // Two reports in a row with 0x04 set count as one press still held, so nothing is emitted
    // until the bit clears.
    feed(h, 1, 0x04);
    feed(h, 1, 0x04);  // still held
    EXPECT_TRUE(log.events.empty());
    feed(h, 1, 0x00);
    feed(h, 1, 0x00);  // a second release does not toggle again
    ASSERT_EQ(log.events, (std::vector<HIDEvent>{DEVICE_MUTE}));
    // muted() follows the toggle itself, not only the event that was sent.
    EXPECT_TRUE(h.muted());
    feed(h, 1, 0x04);
    feed(h, 1, 0x00);
    EXPECT_EQ(log.events, (std::vector<HIDEvent>{DEVICE_MUTE, DEVICE_UNMUTE}));
    EXPECT_FALSE(h.muted());
}

TEST(TelephonyHandlerTest, HostMuteIsSharedWithTheButton)
{
    HumanInterfaceEventHandler h;
    EventLog log;
    h.setEventCallback(&log);
    // The host's state and the button's toggle are the same flag. Starting from muted, one press
    // and release turns it off, which is why the only event is DEVICE_UNMUTE.
    h.setMuted(true);
    feed(h, 1, 0x04);
    feed(h, 1, 0x00);
    EXPECT_EQ(log.events, (std::vector<HIDEvent>{DEVICE_UNMUTE}));
}

TEST(TelephonyHandlerTest, OffHookWithMuteHeldAnswersAndArmsTheLatch)
{
    HumanInterfaceEventHandler h;
    EventLog log;
    h.setEventCallback(&log);
    // 0x05 sets the off-hook and mute bits together. The answer is sent at once, and the mute
    // toggle waits for the next report, 0x01, where the mute bit clears. The second DEVICE_ANSWER
    // shows that an answer goes out for every report that has bit 0x01 set, not only when the bit
    // first appears.
    feed(h, 1, 0x05);
    feed(h, 1, 0x01);
    EXPECT_EQ(log.events, (std::vector<HIDEvent>{DEVICE_ANSWER, DEVICE_ANSWER, DEVICE_MUTE}));
}

TEST(TelephonyHandlerTest, VolumeKeysAndUnknownReports)
{
    HumanInterfaceEventHandler h;
    EventLog log;
    h.setEventCallback(&log);
    // Report 2 carries a volume key in its second byte: 1 is up and 2 is down. Any other value, 3
    // here, is rejected with -2.
    EXPECT_EQ(feed(h, 2, 1), 0);
    EXPECT_EQ(feed(h, 2, 2), 0);
    EXPECT_EQ(feed(h, 2, 3), -2);
    // An unknown report id gives -1, and so does a null report with length 0.
    EXPECT_EQ(feed(h, 4, 1), -1);
    EXPECT_EQ(h.onInputReport(nullptr, 0), -1);
    // A one-byte report with id 1 has no flag byte. It is accepted with 0 and produces no event.
    const uint8_t shortReport[1] = {1};
    EXPECT_EQ(h.onInputReport(shortReport, 1), 0);
    EXPECT_EQ(log.events, (std::vector<HIDEvent>{DEVICE_VOL_UP, DEVICE_VOL_DOWN}));
}

TEST(TelephonyHandlerTest, WithoutDelegateTheStateStillChanges)
{
    HumanInterfaceEventHandler h;
    // With no delegate the mute toggle still takes place; only the notification is skipped.
    feed(h, 1, 0x04);
    feed(h, 1, 0x00);
    EXPECT_TRUE(h.muted());
    EventLog log;
    h.setEventCallback(&log);
    // Passing nullptr detaches the delegate that was set, so the off-hook report after it reaches
    // nobody.
    h.setEventCallback(nullptr);
    feed(h, 1, 0x01);
    EXPECT_TRUE(log.events.empty());
}

TEST(TelephonyHandlerTest, OutputReportBits)
{
    uint8_t r[2];
    // Byte 0 is always report id 3. The first argument sets bit 0x01 and the second sets bit 0x04,
    // each independent of the other.
    HumanInterfaceEventHandler::buildOutputReport(true, true, r);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 0x05);
    HumanInterfaceEventHandler::buildOutputReport(false, true, r);
    EXPECT_EQ(r[1], 0x04);
    HumanInterfaceEventHandler::buildOutputReport(true, false, r);
    EXPECT_EQ(r[1], 0x01);
    HumanInterfaceEventHandler::buildOutputReport(false, false, r);
    EXPECT_EQ(r[1], 0x00);
}

// ---- through an accessor and the simulated device -----------------------------

#include "orvix_fixture.h"
#include "orvix_sim_upgrade.h"

#include <mutex>

namespace {

// Events reach this log on a thread other than the test's, so the vector is guarded by the mutex
// and read only as a copy through now().
struct LockedLog : EventCallbackDelegate
{
    mutable std::mutex mu;
    std::vector<HIDEvent> events;
    void onHumanInterfaceEvent(HIDEvent e) override
    {
        std::lock_guard<std::mutex> g(mu);
        events.push_back(e);
    }
    std::vector<HIDEvent> now() const
    {
        std::lock_guard<std::mutex> g(mu);
        return events;
    }
};

// An empty subclass gives the device tests their own suite name on top of the simulator fixture.
class TelephonyDeviceTest : public orvix_test::OrvixSimTest
{
};

}  // namespace

TEST_F(TelephonyDeviceTest, ButtonsReachTheDelegate)
{
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open(dev->identity().path);
    ASSERT_TRUE(acc);
    LockedLog log;
    acc->registerCbDelegate(&log);
    devsim::orvixPressButtons(*dev, 0x01);  // off hook
    devsim::orvixPressButtons(*dev, 0x04);  // mute held
    devsim::orvixPressButtons(*dev, 0x00);  // released: toggles
    devsim::orvixPressVolume(*dev, 1);
    devsim::orvixPressVolume(*dev, 2);
    devsim::orvixPressButtons(*dev, 0x02);  // hang up
    const std::vector<HIDEvent> want = {DEVICE_ANSWER, DEVICE_MUTE, DEVICE_VOL_UP, DEVICE_VOL_DOWN, DEVICE_HANG_UP};
    // Delivery is asynchronous, so the test polls until enough events have arrived and only then
    // compares the full sequence.
    EXPECT_TRUE(orvix_test::eventually([&] { return log.now().size() >= want.size(); }));
    EXPECT_EQ(log.now(), want);

    // After unregistering, a report calls nothing.
    acc->unregisterCbDelegate(&log);
    devsim::orvixPressButtons(*dev, 0x01);
    // An event that must not come cannot be waited for, so a fixed pause gives any stray delivery
    // time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.now().size(), want.size());
}

TEST_F(TelephonyDeviceTest, LightsReachTheDevice)
{
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open(dev->identity().path);
    ASSERT_TRUE(acc);
    // -1 means the simulated device has not received any output report yet.
    EXPECT_EQ(devsim::orvixIndicators(*dev).offHook, -1);
    EXPECT_EQ(acc->setMuted(true), 0);
    auto ind = devsim::orvixIndicators(*dev);
    EXPECT_EQ(ind.muted, 1);
    // Setting only the mute light still writes the off-hook bit, as 0, because every output report
    // carries both lights.
    EXPECT_EQ(ind.offHook, 0);
    EXPECT_EQ(acc->setOffHook(true), 0);
    ind = devsim::orvixIndicators(*dev);
    EXPECT_EQ(ind.muted, 1);
    EXPECT_EQ(ind.offHook, 1);
    // The report as written: id 3, off hook and muted bits.
    const auto reports = dev->outputReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back()[0], 3);
    EXPECT_EQ(reports.back()[1], 0x05);
    EXPECT_EQ(acc->setMuted(false), 0);
    EXPECT_EQ(devsim::orvixIndicators(*dev).muted, 0);

    // The host's mute and the button share one state.
    LockedLog log;
    acc->registerCbDelegate(&log);
    acc->setMuted(true);
    devsim::orvixPressButtons(*dev, 0x04);
    devsim::orvixPressButtons(*dev, 0x00);
    // The button's release follows the host's setMuted(true), so the toggle goes to unmuted.
    EXPECT_TRUE(orvix_test::eventually([&] { return !log.now().empty(); }));
    EXPECT_EQ(log.now().back(), DEVICE_UNMUTE);
    acc->unregisterCbDelegate(&log);
}

TEST_F(TelephonyDeviceTest, ClosedDeviceGivesMinusOne)
{
    auto dev = addDevice({{"family", "beta"}});
    auto acc = open(dev->identity().path);
    ASSERT_TRUE(acc);
    // With the underlying device closed, both light setters fail with -1 instead of writing.
    acc->device()->close();
    EXPECT_EQ(acc->setMuted(true), -1);
    EXPECT_EQ(acc->setOffHook(true), -1);
}
