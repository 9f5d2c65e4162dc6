// CRC routines. The protocol uses CRC-16/XMODEM; the others are kept for
// device tools that check foreign checksums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvix {

uint16_t crc_xmodem(const uint8_t* bytes, size_t count);
uint16_t crc_xmodem_update(const uint8_t* bytes, size_t count, uint16_t crc);

uint8_t crc_8(const uint8_t* bytes, size_t count);
uint16_t crc_16(const uint8_t* bytes, size_t count);
uint16_t crc_modbus(const uint8_t* bytes, size_t count);
uint16_t crc_ccitt_1d0f(const uint8_t* bytes, size_t count);
uint16_t crc_ccitt_ffff(const uint8_t* bytes, size_t count);
uint16_t crc_dnp(const uint8_t* bytes, size_t count);
uint16_t crc_kermit(const uint8_t* bytes, size_t count);
uint16_t crc_sick(const uint8_t* bytes, size_t count);

}  // namespace orvix
