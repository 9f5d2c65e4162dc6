// Payload encoders shared by the request operations of the command catalogue.
#pragma once

#include "accessor_impl.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace orvix {
namespace catalogue {

// Destinations.
constexpr uint16_t kMainUnit = 0x0002;
constexpr uint16_t kAllUnits = 0xFFFF;
constexpr uint16_t kSubIndexUnits = 0x4000;

// Bytes of the unit bitmap carried in a sub-index header.
constexpr size_t kSubIndexBitmapSize = 32;
constexpr size_t kSubIndexHeaderSize = 6 + kSubIndexBitmapSize;

inline UniCmd common(uint16_t wire)
{
    return kCommonBase | wire;
}

inline std::array<uint8_t, 4> be32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

inline std::array<uint8_t, 2> be16(uint16_t v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Request forms of the catalogue: no payload, BE32, BE16, low byte, 0/1 flag.
inline int sendNone(DeviceAccessorImpl& a, uint16_t wire, uint16_t dst)
{
    return a.sendFrame(common(wire), dst);
}

inline int sendBe32(DeviceAccessorImpl& a, uint16_t wire, uint16_t dst, uint32_t v)
{
    const auto b = be32(v);
    return a.sendFrame(common(wire), dst, b.data(), b.size());
}

inline int sendBe16(DeviceAccessorImpl& a, uint16_t wire, uint16_t dst, uint16_t v)
{
    const auto b = be16(v);
    return a.sendFrame(common(wire), dst, b.data(), b.size());
}

inline int sendByte(DeviceAccessorImpl& a, uint16_t wire, uint16_t dst, uint32_t v)
{
    const uint8_t b = static_cast<uint8_t>(v);
    return a.sendFrame(common(wire), dst, &b, 1);
}

inline int sendFlag(DeviceAccessorImpl& a, uint16_t wire, uint16_t dst, int32_t v)
{
    const uint8_t b = v != 0 ? 1 : 0;
    return a.sendFrame(common(wire), dst, &b, 1);
}

// Caller bytes as the whole payload. A null pointer with a non-zero length,
// or a text too long for one frame, is refused (-1) rather than cut.
inline int sendBytes(DeviceAccessorImpl& a, uint16_t wire, uint16_t dst, const void* data, uint64_t length,
                     const uint8_t* prefix = nullptr, size_t prefixLength = 0)
{
    if (!data && length != 0)
        return -1;
    if (length > ProtocolMessage::kMaxPayload - prefixLength)
        return -1;
    return a.sendFrame(common(wire), dst, static_cast<const uint8_t*>(data), static_cast<size_t>(length), prefix,
                       prefixLength);
}

// Sub-index header: words 0, 16, 32, then the first min(size, 32) bytes of
// the caller's mask, the rest zero.
inline std::array<uint8_t, kSubIndexHeaderSize> subIndexHeader(const uint8_t* mask, uint64_t size)
{
    std::array<uint8_t, kSubIndexHeaderSize> h{};
    h[3] = 16;
    h[5] = 32;
    if (mask)
        std::memcpy(h.data() + 6, mask, size < kSubIndexBitmapSize ? static_cast<size_t>(size) : kSubIndexBitmapSize);
    return h;
}

}  // namespace catalogue
}  // namespace orvix
