/*
 * Computes checksums over byte buffers, each call a single pass with no state kept between calls.
 * The MSB-first 16-bit routines share one lookup table for polynomial 0x1021 and differ only in
 * their start value. crc_xmodem_update carries a running value across calls, so a buffer fed in
 * pieces gives the same result as one call over all of it. The reflected 16-bit routines shift bit
 * by bit with the polynomial each one passes in. crc_8 and crc_sick use loops of their own. An
 * empty buffer returns each routine's start value, after crc_dnp's complement and crc_sick's byte
 * swap.
 */
#include "crc.h"

#include <array>

namespace orvix {
namespace {

// MSB-first table for polynomial 0x1021, built once on first use.
const std::array<uint16_t, 256>& table1021()
{
    // A function-local static is initialised once, and safely even when several threads make the
    // first call at the same time. Every later call returns the same table.
    static const std::array<uint16_t, 256> t = [] {
        std::array<uint16_t, 256> a{};
        for (unsigned i = 0; i < 256; ++i) {
            // Entry i is byte i moved to the top of a 16-bit register and shifted eight times. For
            // i = 1, seven plain shifts reach 0x8000, and the eighth gives 0x10000 ^ 0x1021, which
            // truncates to 0x1021.
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b)
                c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            a[i] = c;
        }
        return a;
    }();
    return t;
}

uint16_t msbFirst1021(const uint8_t* p, size_t n, uint16_t crc)
{
    const auto& t = table1021();
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ t[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

// Reflected (LSB-first) 16-bit CRC, bit by bit; only for the side routines.
uint16_t reflected(const uint8_t* p, size_t n, uint16_t crc, uint16_t poly)
{
    for (size_t i = 0; i < n; ++i) {
        // The byte enters the low end because this variant shifts right.
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ poly : crc >> 1);
    }
    return crc;
}

}  // namespace

uint16_t crc_xmodem(const uint8_t* bytes, size_t count)
{
    return msbFirst1021(bytes, count, 0);
}

uint16_t crc_xmodem_update(const uint8_t* bytes, size_t count, uint16_t crc)
{
    return msbFirst1021(bytes, count, crc);
}

uint8_t crc_8(const uint8_t* bytes, size_t count)
{
    // Starts at 0, uses polynomial 0x07 and applies no final xor. The single byte 0x01 gives 0x07.
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint16_t crc_16(const uint8_t* bytes, size_t count)
{
    return reflected(bytes, count, 0, 0xA001);
}
uint16_t crc_modbus(const uint8_t* bytes, size_t count)
{
    return reflected(bytes, count, 0xFFFF, 0xA001);
}
uint16_t crc_ccitt_1d0f(const uint8_t* bytes, size_t count)
{
    return msbFirst1021(bytes, count, 0x1D0F);
}
uint16_t crc_ccitt_ffff(const uint8_t* bytes, size_t count)
{
    return msbFirst1021(bytes, count, 0xFFFF);
}
uint16_t crc_kermit(const uint8_t* bytes, size_t count)
{
    return reflected(bytes, count, 0, 0x8408);
}

uint16_t crc_dnp(const uint8_t* bytes, size_t count)
{
    // The bits are inverted at the end, so an empty buffer yields 0xFFFF.
    return static_cast<uint16_t>(~reflected(bytes, count, 0, 0xA6BC));
}

uint16_t crc_sick(const uint8_t* bytes, size_t count)
{
    uint16_t crc = 0;
    uint16_t prev = 0;
    for (size_t i = 0; i < count; ++i) {
        uint16_t c = bytes[i];
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
        // Each step mixes in the current byte with the previous byte above it. For the first byte
        // that upper half is 0.
        crc ^= static_cast<uint16_t>(c | (prev << 8));
        prev = c;
    }
    // The two bytes of the result are swapped, so 0x1234 is returned as 0x3412.
    return static_cast<uint16_t>((crc >> 8) | (crc << 8));
}

}  // namespace orvix
