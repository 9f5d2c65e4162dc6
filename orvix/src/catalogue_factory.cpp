// Factory-test and provisioning requests of DeviceAccessorEx.
#include "catalogue.h"

namespace orvix {

using namespace catalogue;

namespace {

// Identity records travel opaque behind a 4-byte tag.
constexpr uint32_t kTagSerialNumber = 0xFBCA0003;
// The tag is written big-endian before the record, so 0xFBCA0004 leads the payload as FB CA 00 04.
constexpr uint32_t kTagHardwareId = 0xFBCA0004;
// Records longer than 64 bytes are refused. A record of exactly 64 bytes is sent.
constexpr uint32_t kMaxRecord = 64;

int sendTaggedRecord(DeviceAccessorImpl& a, uint32_t tag, const char* record, uint32_t length)
{
    // A null record is allowed only with length 0. Then the payload is the 4-byte tag alone.
    if (length > kMaxRecord || (!record && length != 0))
        return -1;
    const auto t = be32(tag);
    // Both identity records share command 0x0028. Only the tag prefix tells them apart.
    return a.sendFrame(common(0x0028), kMainUnit, reinterpret_cast<const uint8_t*>(record), length, t.data(), t.size());
}

// Key and LED tests: the query (-1) goes out as 1, every other command as 0.
uint32_t buttonCommand(TestTaskCommand c)
{
    // Every command other than the query, whether start, stop or any other, maps to 0.
    return c == TEST_TASK_QUERY ? 1u : 0u;
}

}  // namespace

int DeviceAccessorImpl::setMicUsed(uint32_t v)
{
    return sendBe32(*this, 0x0024, kMainUnit, v);
}
int DeviceAccessorImpl::startAudioRecord(uint32_t param)
{
    return sendBe32(*this, 0x0025, kMainUnit, param);
}

int DeviceAccessorImpl::setTestResult(uint32_t item, uint32_t result)
{
    const auto i = be32(item), r = be32(result);
    // The item comes first, then the result, each big-endian. Item 3 with result 1 gives 00 00 00
    // 03 00 00 00 01.
    const uint8_t p[8] = {i[0], i[1], i[2], i[3], r[0], r[1], r[2], r[3]};
    return sendFrame(common(0x0026), kMainUnit, p, sizeof p);
}

// The device takes no item with these two reads.
int DeviceAccessorImpl::getTestResult(uint32_t)
{
    // The item argument is ignored, and the request has no payload.
    return sendNone(*this, 0x0027, kMainUnit);
}
int DeviceAccessorImpl::getEncryptedInfo(uint32_t)
{
    return sendNone(*this, 0x0029, kMainUnit);
}

int DeviceAccessorImpl::setEncryptedInfoHardwareId(const char* record, uint32_t length)
{
    return sendTaggedRecord(*this, kTagHardwareId, record, length);
}
int DeviceAccessorImpl::setEncryptedInfoSerialNumber(const char* record, uint32_t length)
{
    return sendTaggedRecord(*this, kTagSerialNumber, record, length);
}

int DeviceAccessorImpl::testAudioConsistency(TestTaskCommand c)
{
    // The TestTaskCommand value is sent unchanged. A negative command becomes its 32-bit
    // two's-complement word, unlike the mapping that key and LED tests use.
    return sendBe32(*this, 0x002D, kMainUnit, c);
}
int DeviceAccessorImpl::testNetworkPort(TestTaskCommand c)
{
    return sendBe32(*this, 0x002E, kMainUnit, c);
}

// No device command exists for the unique id.
int DeviceAccessorImpl::getDeviceUniqueId(const char*, uint32_t)
{
    // No frame is sent, and 0 is returned whatever the arguments.
    return 0;
}
int DeviceAccessorImpl::setDeviceUniqueId()
{
    return 0;
}

int DeviceAccessorImpl::setAFCalibration()
{
    return sendNone(*this, 0x004A, kMainUnit);
}
int DeviceAccessorImpl::getAFCalibrationResult()
{
    return sendNone(*this, 0x0066, kMainUnit);
}
int DeviceAccessorImpl::getDDRCapacity()
{
    return sendNone(*this, 0x0067, kMainUnit);
}
int DeviceAccessorImpl::setLensCenter(uint32_t c)
{
    return sendBe32(*this, 0x010E, kMainUnit, c);
}
int DeviceAccessorImpl::getRS232TestResult()
{
    return sendNone(*this, 0x011F, kMainUnit);
}
int DeviceAccessorImpl::testKey(TestTaskCommand c)
{
    // Key and LED tests send the mapped 1 or 0, never the raw command value.
    return sendBe32(*this, 0x0120, kMainUnit, buttonCommand(c));
}
int DeviceAccessorImpl::testLed(TestTaskCommand c)
{
    return sendBe32(*this, 0x0121, kMainUnit, buttonCommand(c));
}
int DeviceAccessorImpl::testSDCardState()
{
    return sendNone(*this, 0x0140, kMainUnit);
}
int DeviceAccessorImpl::testWIFIState(TestTaskCommand c)
{
    // Wi-Fi and Bluetooth tests, like the audio and network-port tests, send the raw command word.
    return sendBe32(*this, 0x0141, kMainUnit, c);
}
int DeviceAccessorImpl::testBluetoothState(TestTaskCommand c)
{
    return sendBe32(*this, 0x0142, kMainUnit, c);
}
int DeviceAccessorImpl::testBadFlashBlock()
{
    // The flash block test has no payload and goes only to the main unit.
    return sendNone(*this, 0x0143, kMainUnit);
}

}  // namespace orvix
