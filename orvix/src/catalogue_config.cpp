// Configuration-JSON and network requests.
#include "catalogue.h"

namespace orvix {

using namespace catalogue;

namespace {

// Interface index, then the address word as it lies in memory (the reply is
// decoded the same way, so a value written and read back compares equal).
int sendIndexAddress(DeviceAccessorImpl& a, uint16_t wire, uint8_t index, uint32_t address)
{
    // The index goes in byte 0. Bytes 1 to 4 are then overwritten with the address in host byte
    // order, not converted to big-endian. On a little-endian host, 0xC0A80001 goes out as 01 00 A8
    // C0.
    uint8_t p[5] = {index};
    std::memcpy(p + 1, &address, 4);
    // Each use of this helper sends a 5-byte payload to the main unit, whatever interface index is
    // given.
    return a.sendFrame(common(wire), kMainUnit, p, sizeof p);
}

}  // namespace

int DeviceAccessorImpl::setConfigJson(const char* json, uint64_t length, uint16_t dst)
{
    // sendBytes sends the JSON as exactly length bytes, with no terminating zero. It refuses a
    // null text with a non-zero length, and any length above kMaxPayload, instead of cutting the
    // text.
    return sendBytes(*this, 0x010F, dst, json, length);
}
int DeviceAccessorImpl::getConfigJson(uint16_t dst)
{
    return sendNone(*this, 0x0110, dst);
}
int DeviceAccessorImpl::setDefaultConfigJson(uint16_t dst)
{
    return sendNone(*this, 0x013A, dst);
}
int DeviceAccessorImpl::getDefaultConfigJson(uint16_t dst)
{
    return sendNone(*this, 0x013B, dst);
}

int DeviceAccessorImpl::getConfigJsonSubIndex(const uint8_t* mask, uint64_t size)
{
    // A mask shorter than 32 bytes is padded with zeros. With size 4, bytes 6 to 9 come from the
    // mask and bytes 10 to 37 are zero. A longer mask is cut to 32 bytes, and a null mask gives an
    // all-zero bitmap.
    const auto h = subIndexHeader(mask, size);
    // The whole payload is the 38-byte header (6 + 32) with no JSON, sent to the sub-index
    // destination instead of a caller-chosen unit.
    return sendFrame(common(0x0164), kSubIndexUnits, h.data(), h.size());
}

int DeviceAccessorImpl::setConfigJsonSubIndex(const char* json, uint64_t length, const uint8_t* mask,
                                              uint64_t maskLength)
{
    const auto h = subIndexHeader(mask, maskLength);
    // The header travels as a prefix before the JSON, so the JSON may be at most kMaxPayload minus
    // 38 bytes. One byte more is refused with -1.
    return sendBytes(*this, 0x0165, kSubIndexUnits, json, length, h.data(), h.size());
}

int DeviceAccessorImpl::setConfigJsonBySn(const char* json, uint64_t length)
{
    return sendBytes(*this, 0x0186, kMainUnit, json, length);
}
int DeviceAccessorImpl::getConfigJsonBySn(const char* sn, uint64_t length)
{
    // The serial number bytes form the whole payload, with no length field or terminator around
    // them.
    return sendBytes(*this, 0x0187, kMainUnit, sn, length);
}
int DeviceAccessorImpl::getExternalSpeakerConfigJson(uint16_t dst)
{
    return sendNone(*this, 0x0162, dst);
}
int DeviceAccessorImpl::setExternalSpeakerConfigJson(const char* json, uint64_t length, uint16_t dst)
{
    return sendBytes(*this, 0x0163, dst, json, length);
}
int DeviceAccessorImpl::getPositionNumberJson(uint16_t dst)
{
    return sendNone(*this, 0x017C, dst);
}
int DeviceAccessorImpl::setPositionNumberJson(const char* json, uint64_t length, uint16_t dst)
{
    return sendBytes(*this, 0x017D, dst, json, length);
}

// Network.
int DeviceAccessorImpl::getIPConfig()
{
    return sendNone(*this, 0x0103, kMainUnit);
}

int DeviceAccessorImpl::setDHCPState(uint8_t index, EnableState state)
{
    // The EnableState is narrowed to one byte. Only its low 8 bits reach the device.
    const uint8_t p[2] = {index, static_cast<uint8_t>(state)};
    return sendFrame(common(0x0104), kMainUnit, p, sizeof p);
}
int DeviceAccessorImpl::getDHCPState(uint8_t index)
{
    // Each network getter sends only the one-byte interface index.
    return sendFrame(common(0x0105), kMainUnit, &index, 1);
}
int DeviceAccessorImpl::setIPAddress(uint8_t index, uint32_t address)
{
    return sendIndexAddress(*this, 0x0106, index, address);
}
int DeviceAccessorImpl::getIPAddress(uint8_t index)
{
    return sendFrame(common(0x0107), kMainUnit, &index, 1);
}
int DeviceAccessorImpl::setNetmask(uint8_t index, uint32_t mask)
{
    return sendIndexAddress(*this, 0x0108, index, mask);
}
int DeviceAccessorImpl::getNetmask(uint8_t index)
{
    return sendFrame(common(0x0109), kMainUnit, &index, 1);
}
int DeviceAccessorImpl::setGateway(uint8_t index, uint32_t gateway)
{
    return sendIndexAddress(*this, 0x010A, index, gateway);
}
int DeviceAccessorImpl::getGateway(uint8_t index)
{
    return sendFrame(common(0x010B), kMainUnit, &index, 1);
}

int DeviceAccessorImpl::setMacAddress(uint8_t index, uint64_t mac)
{
    // Most significant of the 48 bits first.
    uint8_t p[7] = {index};
    // The shifts take bits 47 to 0, so 0x001122334455 gives p[1..6] = 00 11 22 33 44 55. Bits
    // above 48 are dropped.
    for (int i = 0; i < 6; ++i)
        p[1 + i] = static_cast<uint8_t>(mac >> (40 - 8 * i));
    return sendFrame(common(0x010C), kMainUnit, p, sizeof p);
}
int DeviceAccessorImpl::getMacAddress(uint8_t index)
{
    return sendFrame(common(0x010D), kMainUnit, &index, 1);
}
int DeviceAccessorImpl::setViscaUdpPort(uint32_t port)
{
    // The port goes out as four big-endian bytes, unlike the addresses above, which keep host
    // order.
    return sendBe32(*this, 0x0124, kMainUnit, port);
}
int DeviceAccessorImpl::getViscaUdpPort()
{
    return sendNone(*this, 0x0125, kMainUnit);
}

int DeviceAccessorImpl::setRtspStreamUrl(const char* url, uint64_t length)
{
    // A null URL is refused even when length is 0. For the other texts, sendBytes lets a null
    // pointer through when the length is 0.
    if (!url)
        return -1;
    return sendBytes(*this, 0x013C, kMainUnit, url, length);
}
int DeviceAccessorImpl::getRtspStreamUrl()
{
    return sendNone(*this, 0x013D, kMainUnit);
}

int DeviceAccessorImpl::setNoltWifiSSID(const char* ssid, int length)
{
    // A negative length is refused here, before the cast to uint64_t could turn it into a very
    // large value.
    if (length < 0)
        return -1;
    return sendBytes(*this, 0xFF36, kMainUnit, ssid, static_cast<uint64_t>(length));
}
int DeviceAccessorImpl::getNoltWifiSSID()
{
    return sendNone(*this, 0x0167, kMainUnit);
}

}  // namespace orvix
