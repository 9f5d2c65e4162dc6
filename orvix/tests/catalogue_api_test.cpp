// The command catalogue as programs see it through liborvix.so: a device of
// the shipped catalogue scenario, opened with DeviceAccessor::Create, driven
// in queue mode like the desktop program does.
#include <orvix/orvix.h>

#include "devsim/devsim.h"
#include "orvix_device.h"
#include "support/recording_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using orvix_test::RecordingDelegateEx;

namespace {

// Each test gets a freshly loaded catalogue scenario, a handle on its simulated processor for
// reading the frames it received, and an accessor opened through the public factory, so the
// library is driven as an outside program would drive it.
class CatalogueApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator is a process-wide singleton, so without this the devices of an earlier
        // test would still be present when the scenario is loaded.
        devsim::Simulator::instance().clear();
        devsim::Simulator::instance().loadScenarioFile(std::string(VYRNOS_SOURCE_DIR)
                                                       + "/tools/devsim/scenarios/orvix_catalogue.json");
        // A null handle means the scenario has no device at that path, and the test stops before
        // any request is sent.
        dev = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>("sim:orvix:processor");
        ASSERT_TRUE(dev);
        // Create hands back a raw pointer; base takes ownership of it, and a null result ends
        // SetUp before anything dereferences it.
        base.reset(orvix::DeviceAccessor::Create(0x0525, 0xA4B9, L"OV26A4B90001"));
        ASSERT_TRUE(base);
        // The provisioning, SD-card and 32-bit recording calls exist only on DeviceAccessorEx, so
        // the factory's object must also be one; ex borrows from base and is never deleted.
        ex = dynamic_cast<orvix::DeviceAccessorEx*>(base.get());
        ASSERT_TRUE(ex);
        // In queue mode the getters return 0 at once and deliver their values later through the
        // delegate, which is why the tests wait on recorded lines rather than on return values.
        base->setQueueMode(true);
        base->registerCbDelegate(&rec);
    }
    void TearDown() override
    {
        // TearDown still runs when SetUp stopped before base was created.
        if (base)
            base->unregisterCbDelegate(&rec);
        // rec is declared after base and would be destroyed first, so releasing the accessor here
        // keeps it from calling a delegate that is already gone.
        base.reset();
        devsim::Simulator::instance().clear();
    }

    std::shared_ptr<devsim::OrvixSimDevice> dev;
    std::unique_ptr<orvix::DeviceAccessor> base;
    orvix::DeviceAccessorEx* ex = nullptr;
    RecordingDelegateEx rec;
};

TEST_F(CatalogueApiTest, ASessionOfTheDesktopProgramRoundTrips)
{
    // The sync getters return their result directly even in queue mode; the catalogue scenario
    // describes three records.
    const auto records = base->syncGetDeviceInfo();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[0].serialNumber, "OV26A4B90001");
    EXPECT_STREQ(records[0].uniqueId, "P8-0001");
    EXPECT_EQ(records[0].indexId, -1);
    EXPECT_EQ(records[1].deviceType, 2576);
    EXPECT_EQ(records[2].indexId, 1);
    EXPECT_STREQ(records[2].extraText, "rev B");

    EXPECT_EQ(base->syncGetConfigJson(0x0004), "{\"gain\":12}");

    // Settings from the scenario, read back.
    ASSERT_EQ(base->getVideoMode(), 0);
    // Queued getters only report that the request was accepted; the values 40, 1 and 2 arrive
    // afterwards as callbacks.
    ASSERT_EQ(base->getNoiseSuppressionLevel(), 0);
    ASSERT_EQ(base->getDefaultVolume(), 0);
    ASSERT_TRUE(rec.waitFor("onGetDefaultVolume(40)"));
    EXPECT_TRUE(rec.waitFor("onGetVideoMode(1)"));
    EXPECT_TRUE(rec.waitFor("onGetNoiseSuppressionLevel(2)"));

    // Sub-index units: index 1 is unmuted, then both are read.
    const uint8_t one[16] = {0x02};
    // Byte 0 of the mask holds indices 0 to 7, least significant bit first: 0x02 selects index 1
    // alone and 0x03 selects indices 0 and 1. The 12 is the length of the JSON text.
    ASSERT_EQ(base->setConfigJsonSubIndex("{\"ismute\":0}", 12, one, sizeof one), 0);
    const uint8_t both[16] = {0x03};
    ASSERT_EQ(base->getConfigJsonSubIndex(both, sizeof both), 0);
    // One answer arrives per selected index, each from its own source address, and index 1 already
    // shows the ismute value written above.
    EXPECT_TRUE(rec.waitFor("onGetConfigJsonSubIndex({\"denoise\":2,\"drc_level\":1,\"ismute\":0,\"name\":\"Front\","
                            "\"subindex\":0},src=0x0004)"));
    EXPECT_TRUE(rec.waitFor("onGetConfigJsonSubIndex({\"denoise\":1,\"drc_level\":0,\"ismute\":0,\"name\":\"Back\","
                            "\"subindex\":1},src=0x0008)"));

    // Serial-number provisioning after an upgrade.
    const std::string sn = "OV26A4B90001";
    // The size is narrowed to the 32-bit length the extended setter takes.
    ASSERT_EQ(ex->setEncryptedInfoSerialNumber(sn.data(), static_cast<uint32_t>(sn.size())), 0);
    ASSERT_EQ(ex->testSDCardState(), 0);
    EXPECT_TRUE(rec.waitFor("onSDCardTestState(1)"));
}

TEST_F(CatalogueApiTest, EachRecordingStartThroughTheExtendedInterfaceSendsItsOwnCommand)
{
    // The casts pick the overload: the 16-bit form broadcasts command 0x0063 with two big-endian
    // bytes, and the 32-bit form sends 0x0025 to 0x0002 with four.
    ASSERT_EQ(ex->startAudioRecord(static_cast<uint16_t>(0x0010)), 0);
    ASSERT_EQ(ex->startAudioRecord(static_cast<uint32_t>(0x0010)), 0);
    // Both frames must reach the simulator within 2000 before the log is read.
    ASSERT_TRUE(dev->waitForRequests(2, 2000));
    const auto reqs = dev->requests();
    EXPECT_EQ(reqs[0].cmd, 0x0063);
    EXPECT_EQ(reqs[0].dst, 0xFFFF);
    EXPECT_EQ(reqs[0].payload, (std::vector<uint8_t>{0x00, 0x10}));
    EXPECT_EQ(reqs[1].cmd, 0x0025);
    EXPECT_EQ(reqs[1].dst, 0x0002);
    EXPECT_EQ(reqs[1].payload, (std::vector<uint8_t>{0, 0, 0, 0x10}));
    // After five lines in all have been recorded, the data line must appear exactly once, its 32
    // bytes running from 3 to 34.
    ASSERT_TRUE(rec.waitFor("onAudioRecordStart(1,type=1,rate=16000,ch=1,bits=16)"));
    ASSERT_TRUE(rec.waitForCount(5));
    const auto lines = rec.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "onAudioRecordData(len=32,first=3,last=34)"), 1);
}

TEST_F(CatalogueApiTest, AConfigurationTooLongForOneFrameIsRefused)
{
    const std::string json(70000, ' ');
    // 70000 does not fit the 16-bit length a frame carries, so the call fails with -1.
    EXPECT_EQ(base->setConfigJson(json.data(), json.size(), 0x0002), -1);
    // Cut to 16 bits this length would have looked like a short, valid one.
    EXPECT_EQ(base->setConfigJson(json.data(), 0x10000 + 2, 0x0002), -1);
    // The battery getter's answer marks that the send path has drained; exactly one request is
    // then logged, so neither refused configuration put a frame on the wire.
    ASSERT_EQ(base->getBatteryCap(), 0);
    ASSERT_TRUE(rec.waitFor("onGetBatteryCap(100)"));
    const auto reqs = dev->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].cmd, 0x0158);
}

}  // namespace
