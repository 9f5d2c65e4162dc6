// The HID transport: report length discovery, chunking, report-id handling
// and closing while a frame is being written.
#include "orvix_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvix;
using namespace orvix_test;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// A bare HID interface: optional descriptor, scripted write results.
class RawHid : public devsim::SimDevice
{
public:
    // Config keys: descriptor_length, where 0 means no descriptor; write_returns, where the
    // default -2 means report the byte count given; and write_delay_us, a pause before each write
    // is recorded.
    RawHid(const devsim::DeviceIdentity& id, const nlohmann::json& cfg)
        : SimDevice(id), descLen_(cfg.value("descriptor_length", 0)), writeReturns_(cfg.value("write_returns", -2)),
          delayUs_(cfg.value("write_delay_us", 0))
    {
    }
    int onWrite(const uint8_t* d, size_t n) override
    {
        // The pause comes before the lock is taken, so written() on the test thread is not held up
        // by a slow write.
        if (delayUs_)
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs_));
        std::lock_guard<std::mutex> g(mu);
        writes.emplace_back(d, d + n);
        return writeReturns_ == -2 ? static_cast<int>(n) : writeReturns_;
    }
    std::vector<uint8_t> reportDescriptor() const override
    {
        // A length of zero or less yields no descriptor, which makes the transport fall back to
        // what the probe write returned.
        if (descLen_ <= 0)
            return {};
        // The one-byte count c is descLen_ - 1 and appears twice in the descriptor. With
        // descriptor_length 64, the tests expect a report length of 64.
        uint8_t c = static_cast<uint8_t>(descLen_ - 1);
        return {0x06, 0x81, 0x00, 0x09, 0x82, 0xA1, 0x01, 0x75, 0x08, 0x95, c,
                0x09, 0x01, 0x81, 0x02, 0x95, c,    0x09, 0x01, 0x91, 0x02, 0xC0};
    }
    std::vector<Bytes> written()
    {
        std::lock_guard<std::mutex> g(mu);
        return writes;
    }
    std::mutex mu;
    std::vector<Bytes> writes;

private:
    int descLen_, writeReturns_, delayUs_;
};

// Registration runs during static initialisation, before any test. Asserting the flag in a test
// also keeps the variable referenced.
const bool rawRegistered
    = devsim::registerKind("rawhid", [](const devsim::DeviceIdentity& id, const nlohmann::json& c) {
          return std::make_shared<RawHid>(id, c);
      });

class TransportTest : public OrvixSimTest
{
protected:
    // Adds a rawhid device through the simulator and returns it as RawHid, so the test can read
    // back its writes.
    std::shared_ptr<RawHid> raw(nlohmann::json cfg)
    {
        return std::dynamic_pointer_cast<RawHid>(devsim::Simulator::instance().add("rawhid", cfg));
    }
};

}  // namespace

TEST_F(TransportTest, ReportLengthComesFromTheDescriptorAndReportsArePadded)
{
    ASSERT_TRUE(rawRegistered);
    auto dev = raw({{"path", "sim:t64"}, {"descriptor_length", 64}, {"write_returns", 9}});
    OvxHidDevice d("sim:t64", 0);
    ASSERT_EQ(d.open(), 0);
    // hidraw returns what it was given, not the padded length: the descriptor wins.
    EXPECT_EQ(d.getOutputReportLen(), 64);
    // Each byte holds its own index, so a chunk that lands at the wrong offset shows up as a
    // mismatch.
    Bytes frame(200);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i);
    // 200 bytes at 63 payload bytes per 64-byte report need 4 reports (63 + 63 + 63 + 11). Each
    // write of this device reports 9, and the result is the sum of those: 4 × 9 = 36.
    EXPECT_EQ(d.write(frame.data(), 200), 4 * 9);
    auto w = dev->written();
    ASSERT_EQ(w.size(), 5u);  // the probe and four reports
    // The probe sent during open is 64 zero bytes.
    EXPECT_EQ(w[0], Bytes(64, 0));
    const size_t carried[] = {63, 63, 63, 11};
    size_t off = 0;
    for (int i = 0; i < 4; ++i) {
        const Bytes& r = w[i + 1];
        ASSERT_EQ(r.size(), 64u);
        // Byte 0 of every report is report id 0, leaving 63 bytes for the frame.
        EXPECT_EQ(r[0], 0);
        EXPECT_EQ(Bytes(r.begin() + 1, r.begin() + 1 + carried[i]),
                  Bytes(frame.begin() + off, frame.begin() + off + carried[i]));
        off += carried[i];
    }
    // The last report carries 11 frame bytes after the id, so bytes 12 to 63, 52 of them, are zero
    // padding.
    EXPECT_EQ(Bytes(w[4].begin() + 12, w[4].end()), Bytes(52, 0));
}

TEST_F(TransportTest, ProbeCountIsTheFallbackWithoutADescriptor)
{
    raw({{"path", "sim:t32"}, {"write_returns", 32}});
    OvxHidDevice d("sim:t32", 5);
    ASSERT_EQ(d.open(), 0);
    // With no descriptor, the report length is what the probe write returned, 32 here.
    EXPECT_EQ(d.getOutputReportLen(), 32);
}

TEST_F(TransportTest, ReportLengthBelowTwoFailsTheOpen)
{
    auto dev = raw({{"path", "sim:t1"}, {"write_returns", 1}});
    OvxHidDevice d("sim:t1", 5);
    // A report length of 1 leaves no room for data after the id byte, so open fails with -4.
    EXPECT_EQ(d.open(), -4);
    EXPECT_EQ(d.write(Bytes(10, 1).data(), 10), -1);  // no endless loop of empty chunks
}

TEST_F(TransportTest, FailedProbeAndFailedOpen)
{
    raw({{"path", "sim:tz"}, {"write_returns", 0}});
    OvxHidDevice z("sim:tz", 5);
    // A probe that writes 0 bytes also fails the open with -4. A refused open gives -2 and writes
    // nothing, not even the probe.
    EXPECT_EQ(z.open(), -4);
    auto dev = raw({{"path", "sim:tr"}});
    dev->setOpenRefused(true);
    OvxHidDevice r("sim:tr", 5);
    EXPECT_EQ(r.open(), -2);
    EXPECT_TRUE(dev->written().empty());
}

TEST_F(TransportTest, EmptyWriteAndClosedDevice)
{
    auto dev = raw({{"path", "sim:te"}, {"descriptor_length", 16}});
    OvxHidDevice d("sim:te", 5);
    ASSERT_EQ(d.open(), 0);
    // An empty write sends nothing and reports 0.
    EXPECT_EQ(d.write(nullptr, 0), 0);
    EXPECT_EQ(dev->written().size(), 1u);  // just the probe
    EXPECT_EQ(d.close(), 0);
    // A second close is accepted. After closing, reads and writes both give -1.
    EXPECT_EQ(d.close(), 0);
    uint8_t buf[8];
    EXPECT_EQ(d.read(buf, sizeof buf, 10), -1);
    EXPECT_EQ(d.write(buf, sizeof buf), -1);
}

TEST_F(TransportTest, UnnumberedInputReportsGetTheirZeroBack)
{
    auto dev = raw({{"path", "sim:tu"}, {"descriptor_length", 64}});
    OvxHidDevice d("sim:tu", 0);
    ASSERT_EQ(d.open(), 0);
    Bytes in(63, 0xAB);
    // The device sends 63 bytes without an id. read prepends the 0, so the caller gets the full
    // 64-byte report with buf[0] as its id.
    dev->pushInput(in);
    uint8_t buf[4096];
    ASSERT_EQ(d.read(buf, sizeof buf, 100), 64);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0xAB);
    EXPECT_EQ(buf[63], 0xAB);
    EXPECT_EQ(d.read(buf, sizeof buf, 10), 0);  // time-out passes through
}

TEST_F(TransportTest, CloseWaitsForAFrameBeingWritten)
{
    // 8-byte reports at 1 ms each: a 1000-byte frame takes 143 reports.
    auto dev = raw({{"path", "sim:tc"}, {"descriptor_length", 8}, {"write_delay_us", 1000}});
    OvxHidDevice d("sim:tc", 5);
    ASSERT_EQ(d.open(), 0);
    Bytes frame(1000, 0x5A);
    std::atomic<int> result{-100};
    // The write runs on a second thread so that close() can be called while a frame is half sent.
    std::thread writer([&] { result = d.write(frame.data(), static_cast<uint32_t>(frame.size())); });
    // Waiting for more than 5 writes makes close arrive mid-frame, not before the first report.
    ASSERT_TRUE(eventually([&] { return dev->written().size() > 5; }));
    EXPECT_EQ(d.close(), 0);
    // close returned only after the whole frame went out.
    EXPECT_EQ(dev->written().size(), 1u + 143u);
    writer.join();
    // 1000 bytes at 7 payload bytes per 8-byte report need 143 reports (142 × 7 = 994, then 6
    // more). The result counts all 8 bytes of each report: 143 × 8.
    EXPECT_EQ(result.load(), 143 * 8);
    EXPECT_FALSE(d.isOpen());
}

TEST_F(TransportTest, RawReportIsPaddedToItsOwnLength)
{
    // A full simulated device with report_length 64 is used here instead of RawHid.
    auto dev = addDevice({{"path", "sim:traw"}, {"report_length", 64}});
    OvxHidDevice d("sim:traw", 5);
    ASSERT_EQ(d.open(), 0);
    const Bytes report = {3, 5};
    EXPECT_EQ(d.writeRaw(report.data(), 2), 2);  // output report 3 is two bytes long
    auto w = dev->outputReports();
    ASSERT_EQ(w.size(), 2u);
    // w[0] is the probe from open. The raw report follows as exactly the two bytes given, not
    // padded to 64.
    EXPECT_EQ(w[1], report);
}
