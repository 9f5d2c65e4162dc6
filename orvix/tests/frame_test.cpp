#include "crc.h"
#include "frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvix;

namespace {
std::vector<uint8_t> bytesOf(const MessagePtr& m) { return {m->data(), m->data() + m->length()}; }
}  // namespace

TEST(Crc, CheckValues) {
    const auto* s = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(crc_xmodem(s, 9), 0x31C3);
    // Continuing over a split input gives the same value.
    EXPECT_EQ(crc_xmodem_update(s + 4, 5, crc_xmodem(s, 4)), 0x31C3);
    EXPECT_EQ(crc_8(s, 9), 0xF4);
    EXPECT_EQ(crc_16(s, 9), 0xBB3D);
    EXPECT_EQ(crc_modbus(s, 9), 0x4B37);
    EXPECT_EQ(crc_ccitt_1d0f(s, 9), 0xE5CC);
    EXPECT_EQ(crc_ccitt_ffff(s, 9), 0x29B1);
    EXPECT_EQ(crc_dnp(s, 9), 0xEA82);
    EXPECT_EQ(crc_kermit(s, 9), 0x2189);
}

TEST(Frame, GoldenFrame) {
    auto m = MessageBuilder::pack(0xC0110, 0x0002, nullptr, 0);
    ASSERT_TRUE(m);
    const std::vector<uint8_t> golden = {0xFF, 0xA5, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01,
                                         0x01, 0x10, 0x00, 0x00, 0x83, 0x27};
    EXPECT_EQ(bytesOf(m), golden);
}
