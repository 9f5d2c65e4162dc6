// DeviceAccessor::Create and the exported interface, as programs see
// liborvix.so, against simulated devices.
#include <orvix/orvix.h>

#include "devsim/devsim.h"
#include "orvix_device.h"
#include "support/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using orvix_test::runningThreadCount;
using orvix_test::threadCountOnceAt;

namespace {

// Fixture that clears the simulator before and after each test, so every test enumerates only the
// devices it adds itself.
class FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { devsim::Simulator::instance().clear(); }
    void TearDown() override { devsim::Simulator::instance().clear(); }

    // Fills in the beta ids that most tests open when the config gives none, then registers an
    // "orvix" device; the dynamic_pointer_cast yields null if the simulator returns some other
    // device type.
    std::shared_ptr<devsim::OrvixSimDevice> add(nlohmann::json cfg)
    {
        if (!cfg.contains("vid"))
            cfg["vid"] = 0x0525;
        if (!cfg.contains("pid"))
            cfg["pid"] = 0xA4B7;
        return std::dynamic_pointer_cast<devsim::OrvixSimDevice>(devsim::Simulator::instance().add("orvix", cfg));
    }
    // A device counts as opened once it has received any output report, which here is the probe
    // that Create sends; clearLog empties that log again.
    static bool probed(const std::shared_ptr<devsim::OrvixSimDevice>& d) { return !d->outputReports().empty(); }
};

}  // namespace

TEST_F(FactoryTest, FamilyAndReportIdFollowTheTable)
{
    struct Case
    {
        int vid, pid;
        uint8_t reportId;
    };
    // The first three ids expect report id 0 and are configured as the "alpha" family; only the
    // last expects report id 5 as "beta", since the family string is derived from reportId.
    const Case cases[] = {{0x0525, 0xA4AC, 0}, {0x0626, 0xA6CB, 0}, {0x0627, 0xA6AE, 0}, {0x0525, 0xA4B7, 5}};
    int n = 0;
    for (const auto& c : cases) {
        // The trace shows n before it is incremented, so a failure names the case index, while the
        // path takes n++ and is unique per case (sim:f0 to sim:f3).
        SCOPED_TRACE(n);
        auto dev = add({{"path", "sim:f" + std::to_string(n++)},
                        {"vid", c.vid},
                        {"pid", c.pid},
                        {"family", c.reportId == 0 ? "alpha" : "beta"}});
        std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(c.vid, c.pid, nullptr));
        ASSERT_TRUE(a);
        // The object is always the extended interface, across the library boundary.
        EXPECT_NE(dynamic_cast<orvix::DeviceAccessorEx*>(a.get()), nullptr);
        // Exactly one output report means Create sent only the probe; byte 0 of that report is its
        // report id, which must match the table.
        ASSERT_EQ(dev->outputReports().size(), 1u);  // only the probe, no request
        EXPECT_EQ(dev->outputReports()[0][0], c.reportId);
        EXPECT_TRUE(dev->requests().empty());
        // The accessor is destroyed before its device is removed, and clearing leaves the next
        // case with a single device to find.
        a.reset();
        devsim::Simulator::instance().clear();
    }
}

TEST_F(FactoryTest, OnlyTheProtocolInterfaceIsOpened)
{
    // Both interfaces share the same ids; only the second keeps the default usage page and usage,
    // so Create has to choose by interface and not by ids alone.
    auto other = add({{"path", "sim:if0"}, {"vid", 0x0525}, {"pid", 0xA4B7}, {"usage_page", 0xFF00}, {"usage", 1}});
    auto proto = add({{"path", "sim:if1"}, {"vid", 0x0525}, {"pid", 0xA4B7}});
    std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, nullptr));
    ASSERT_TRUE(a);
    EXPECT_FALSE(probed(other));
    EXPECT_TRUE(probed(proto));
}

TEST_F(FactoryTest, SerialNumberMatchesExactly)
{
    auto first = add({{"path", "sim:s0"}, {"serial", "VX-001"}});
    auto second = add({{"path", "sim:s1"}, {"serial", "VX-002"}});
    // This device has another product id and no serial, so a serial lookup under its ids has
    // nothing to match.
    auto none = add({{"path", "sim:s2"}, {"vid", 0x0525}, {"pid", 0xA4C0}});
    {
        std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, L"VX-002"));
        ASSERT_TRUE(a);
        EXPECT_FALSE(probed(first));
        EXPECT_TRUE(probed(second));
    }
    EXPECT_EQ(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, L"vx-002"), nullptr);  // case matters
    EXPECT_EQ(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, L"VX-00"), nullptr);   // whole string
    EXPECT_EQ(orvix::DeviceAccessor::Create(0x0525, 0xA4C0, L"VX-001"), nullptr);  // no serial at all
    EXPECT_EQ(orvix::DeviceAccessor::Create(0x0525, 0xA4FF, nullptr), nullptr);    // absent
    // The earlier block already probed second, so its log is cleared; otherwise the check below
    // could not show that only first was opened.
    second->clearLog();
    // Without a serial the first in enumeration order is opened.
    std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, nullptr));
    ASSERT_TRUE(a);
    EXPECT_TRUE(probed(first));
    EXPECT_FALSE(probed(second));
}

// Devices that share a serial number (or have none) are opened by path; a
// path that is not a protocol interface of the given ids is refused.
TEST_F(FactoryTest, CreateByPathOpensExactlyThatInterface)
{
    auto a = add({{"path", "sim:p0"}, {"serial", "DUP"}});
    auto b = add({{"path", "sim:p1"}, {"serial", "DUP"}});
    auto c = add({{"path", "sim:p2"}});
    auto other = add({{"path", "sim:p3"}, {"usage_page", 0xFF00}, {"usage", 1}});
    // The order differs from insertion order, so a pass cannot come from simply taking the first
    // device in enumeration order.
    for (const auto& dev : {b, c, a}) {
        SCOPED_TRACE(dev->identity().path);
        // Logs build up across iterations, so every device is reset before each open.
        for (const auto& d : {a, b, c})
            d->clearLog();
        std::unique_ptr<orvix::DeviceAccessor> acc(
            orvix::DeviceAccessor::CreateByPath(0x0525, 0xA4B7, dev->identity().path.c_str()));
        ASSERT_TRUE(acc);
        for (const auto& d : {a, b, c})
            EXPECT_EQ(probed(d), d == dev) << d->identity().path;
    }
    EXPECT_EQ(orvix::DeviceAccessor::CreateByPath(0x0525, 0xA4B7, "sim:p3"), nullptr);  // not the protocol interface
    EXPECT_EQ(orvix::DeviceAccessor::CreateByPath(0x0525, 0xA4AC, "sim:p0"), nullptr);  // another product id
    EXPECT_EQ(orvix::DeviceAccessor::CreateByPath(0x0525, 0xA4B7, "sim:nowhere"), nullptr);
    // A null path yields null.
    EXPECT_EQ(orvix::DeviceAccessor::CreateByPath(0x0525, 0xA4B7, nullptr), nullptr);
    EXPECT_FALSE(probed(other));
}

TEST_F(FactoryTest, UnopenableDeviceGivesNullAndNoThread)
{
    auto dev = add({{"path", "sim:held"}});
    // With opening refused, Create must return null and leave no thread behind; the count is
    // compared with the one taken before the call.
    dev->setOpenRefused(true);
    const int before = runningThreadCount();
    EXPECT_EQ(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, nullptr), nullptr);
    EXPECT_EQ(runningThreadCount(), before);
    EXPECT_EQ(threadCountOnceAt(before), before);
}

TEST_F(FactoryTest, DeleteJoinsTheThreadsWithinOneReadTimeOut)
{
    add({{"path", "sim:td"}});
    const int before = runningThreadCount();
    auto* a = orvix::DeviceAccessor::Create(0x0525, 0xA4B7, nullptr);
    ASSERT_TRUE(a);
    // A successful Create runs three threads of its own.
    EXPECT_EQ(runningThreadCount(), before + 3);
    // A short pause lets those threads start before the delete is timed.
    std::this_thread::sleep_for(20ms);
    auto t0 = std::chrono::steady_clock::now();
    delete a;
    // The delete must join all three threads in under 1500 ms, the bound this test allows for one
    // read timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    EXPECT_EQ(runningThreadCount(), before);
    EXPECT_EQ(threadCountOnceAt(before), before);
}

TEST_F(FactoryTest, HidPassThroughsReachTheSameBus)
{
    add({{"path", "sim:pt"}, {"vid", 0x0525}, {"pid", 0xA4B7}, {"serial", "P1"}});
    // Product id 0 is passed here, yet the test expects the device added under 0xA4B7 as the first
    // entry.
    hid_device_info* devs = orvix::hid::enumerate(0x0525, 0);
    ASSERT_NE(devs, nullptr);
    EXPECT_STREQ(devs->path, "sim:pt");
    // These are the default usage page and usage that add gives a device when the config sets
    // none.
    EXPECT_EQ(devs->usage_page, 0x81);
    EXPECT_EQ(devs->usage, 0x82);
    orvix::hid::freeEnumeration(devs);
    hid_device* h = orvix::hid::openPath("sim:pt");
    ASSERT_NE(h, nullptr);
    // Byte 0 is 5, the beta report id, and the rest is zero; the write must report all 64 bytes,
    // and a 5 ms read returns 0 because no reply is waiting.
    unsigned char buf[64] = {5};
    EXPECT_EQ(orvix::hid::write(h, buf, sizeof buf), 64);
    EXPECT_EQ(orvix::hid::readTimeout(h, buf, sizeof buf, 5), 0);
    orvix::hid::close(h);
}

TEST_F(FactoryTest, ShippedScenariosLoadAndTheirDevicesOpen)
{
    // Each shipped scenario must load and must contain a beta device that Create can open without
    // a serial.
    for (const char* name : {"room.json", "orvix_faults.json"}) {
        SCOPED_TRACE(name);
        devsim::Simulator::instance().clear();
        devsim::Simulator::instance().loadScenarioFile(std::string(VYRNOS_SOURCE_DIR) + "/tools/devsim/scenarios/"
                                                       + name);
        std::unique_ptr<orvix::DeviceAccessor> beta(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, nullptr));
        EXPECT_TRUE(beta);
    }
    // After the loop the simulator holds the last scenario loaded, so this lookup runs against
    // orvix_faults.json.
    auto cam = std::dynamic_pointer_cast<devsim::OrvixSimDevice>(devsim::Simulator::instance().find("sim:orvix:flaky"));
    ASSERT_TRUE(cam);
    devsim::Simulator::instance().clear();
    devsim::Simulator::instance().loadScenarioFile(std::string(VYRNOS_SOURCE_DIR)
                                                   + "/tools/devsim/scenarios/room.json");
    auto hub
        = std::dynamic_pointer_cast<devsim::OrvixSimDevice>(devsim::Simulator::instance().find("sim:orvix:room-hub"));
    ASSERT_TRUE(hub);
    // The room hub has four units, and the fourth sits at address 0x0010, the same address the
    // synchronous test below queries.
    ASSERT_EQ(hub->units().size(), 4u);
    EXPECT_EQ(hub->units()[3].address, 0x0010);
    std::unique_ptr<orvix::DeviceAccessor> alpha(orvix::DeviceAccessor::Create(0x0525, 0xA4AC, L"OV24A4AC0007"));
    EXPECT_TRUE(alpha);
}

TEST_F(FactoryTest, SynchronousRequestsThroughTheWholeStack)
{
    devsim::Simulator::instance().loadScenarioFile(std::string(VYRNOS_SOURCE_DIR)
                                                   + "/tools/devsim/scenarios/room.json");
    std::unique_ptr<orvix::DeviceAccessor> hub(orvix::DeviceAccessor::Create(0x0525, 0xA4B7, L"OV25A4B70001"));
    ASSERT_TRUE(hub);
    hub->setQueueMode(true);
    // Each unit of the cascade answers from its own address.
    EXPECT_EQ(hub->syncGetConfigJson(0x0004), R"({"gain":12})");
    EXPECT_EQ(hub->syncGetConfigJson(0x0010), R"({"volume":70})");
    // The hub returns one record per unit of its cascade, four in total, and the third carries
    // that unit's own serial number.
    auto records = hub->syncGetDeviceInfo();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_STREQ(records[2].serialNumber, "OV25M2000012");

    std::unique_ptr<orvix::DeviceAccessor> cam(orvix::DeviceAccessor::Create(0x0525, 0xA4AC, nullptr));
    ASSERT_TRUE(cam);
    auto one = cam->syncGetDeviceInfo();
    ASSERT_EQ(one.size(), 1u);  // the Alpha family answers with one record
    EXPECT_STREQ(one[0].serialNumber, "OV24A4AC0007");
}
