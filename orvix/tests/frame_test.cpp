/*
 * Checks the CRC helpers, the frame builder and the report parser. As the golden frame shows, a
 * frame is a 12-byte header (sync bytes 0xFF 0xA5, then big-endian version, dst, src, cmd and
 * len), len payload bytes and a 2-byte CRC. Feed drives MessageParser::parseReport one report at a
 * time, collecting delivered frames and the state returned after each report. The expected states
 * are 0 after a completed frame, 1 with the header read and the payload pending, -1 for a bad CRC
 * and -2 for a length that is too large.
 */
#include "crc.h"
#include "frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvix;
using Bytes = std::vector<uint8_t>;

namespace {

// Copies the whole encoded frame, from header to CRC.
Bytes bytesOf(const MessagePtr& m)
{
    return {m->data(), m->data() + m->length()};
}

// Takes a raw 16-bit command and an explicit source. It yields empty bytes when packing is
// refused, so such a case would feed nothing.
Bytes frame(uint16_t cmd, uint16_t dst, const Bytes& payload, uint16_t src = 1)
{
    auto m = MessageBuilder::packFrom(src, cmd, dst, payload.data(), payload.size());
    return m ? bytesOf(m) : Bytes{};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Deterministic payload where byte i is (7i + 3) mod 256, so a misplaced or corrupted byte shows
// up in a comparison.
Bytes payloadOf(size_t n)
{
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}

// Feeds reports the way the receive path does and collects what comes out.
struct Feed
{
    MessageParser parser;
    std::vector<MessagePtr> frames;
    std::vector<int> results;  // state after each report
    void report(const Bytes& r, MessageParser::Clock::time_point at = MessageParser::Clock::now())
    {
        // The callback keeps every frame and returns true, so parsing continues through the rest
        // of the report. The time stamp lets tests drive the quiet-gap timer.
        results.push_back(parser.parseReport(r.data(), r.size(), at, [&](MessagePtr f) {
            frames.push_back(std::move(f));
            return true;
        }));
    }
    void reports(const Bytes& stream, size_t per)
    {
        // Cuts the stream into reports of per bytes with a shorter last one, e.g. 200 bytes at 63
        // give 63, 63, 63 and 11.
        for (size_t off = 0; off < stream.size(); off += per)
            report(Bytes(stream.begin() + off, stream.begin() + std::min(stream.size(), off + per)));
    }
};

}  // namespace

TEST(Crc, CheckValues)
{
    // The nine ASCII digits are the customary check input for CRC variants; each expectation is
    // that variant's check value.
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
    EXPECT_EQ(crc_sick(s, 9), 0x56A6);
}

TEST(Frame, GoldenFrame)
{
    // Only the low 16 bits of 0xC0110 reach the frame. The golden bytes read as sync FF A5,
    // version 0001, dst 0002, src 0001, cmd 0110, len 0000 and CRC 8327.
    auto m = MessageBuilder::pack(0xC0110, 0x0002, nullptr, 0);
    ASSERT_TRUE(m);
    const Bytes golden = {0xFF, 0xA5, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x10, 0x00, 0x00, 0x83, 0x27};
    EXPECT_EQ(bytesOf(m), golden);
    EXPECT_TRUE(m->crcValid());
}

TEST(Frame, BuilderPutsPrefixBeforeData)
{
    const Bytes data = {1, 2, 3}, prefix = {9, 8};
    // The 2-byte prefix comes before the 3 data bytes, so len is 5. src defaults to 1.
    auto m = MessageBuilder::pack(0xB0005, 0x4000, data.data(), data.size(), prefix.data(), prefix.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd(), 0x0005);
    EXPECT_EQ(m->dst(), 0x4000);
    EXPECT_EQ(m->src(), 1);
    EXPECT_EQ(m->version(), 1);
    EXPECT_EQ(m->len(), 5);
    EXPECT_EQ(Bytes(m->payload(), m->payload() + m->payloadSize()), (Bytes{9, 8, 1, 2, 3}));
    EXPECT_TRUE(m->crcValid());
    // A null pointer adds nothing even with a length.
    auto n = MessageBuilder::pack(0xC0022, 2, nullptr, 40, prefix.data(), prefix.size());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->len(), 2);
}

TEST(Frame, PayloadThatWouldWrapTheLengthIsRefused)
{
    // With 14 bytes of overhead and a 16-bit total length, kMaxPayload is 0xFFFF − 14 = 65521; one
    // byte more is refused.
    Bytes big(ProtocolMessage::kMaxPayload + 1);
    EXPECT_EQ(MessageBuilder::pack(0xC0110, 2, big.data(), big.size()), nullptr);
    // Prefix and data together count.
    EXPECT_EQ(MessageBuilder::pack(0xC0110, 2, big.data(), 65000, big.data(), 522), nullptr);
    auto largest = MessageBuilder::pack(0xC0110, 2, big.data(), ProtocolMessage::kMaxPayload);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->length(), 0xFFFF);
}

TEST(Frame, BoundedPayloadAccess)
{
    auto m = MessageBuilder::pack(0xC0110, 2, Bytes{0x12, 0x34}.data(), 2);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->u16be(0), 0x1234);
    EXPECT_EQ(m->u32be(0), 0x12340000u);  // bytes past the payload read as 0
    EXPECT_EQ(m->u8(1000), 0);
    const Bytes three = {1, 2, 3};
    // Any range whose offset plus length passes the 2-byte payload is refused: 3 bytes at offset 0
    // and 1 byte at offset 2 both reach byte 3.
    EXPECT_EQ(m->copyPayloadData(three.data(), 3, 0), -1);
    EXPECT_EQ(m->copyPayloadData(three.data(), 1, 2), -1);
    EXPECT_EQ(m->copyPayloadData(three.data(), 2, 0), 0);
}

TEST(Frame, CommandNumbering)
{
    // Both common-base results shift by the same amount: 0xC0110 − 0x0190 and 0xBFFE5 − 0x0065
    // each equal 0xBFF80. removeMask here gives the low 16 bits without undoing that shift.
    EXPECT_EQ(addMask(0x0190, kCommonBase), 0xC0110u);
    EXPECT_EQ(addMask(0x0065, kCommonBase), 0xBFFE5u);
    EXPECT_EQ(addMask(0x0083, PROTOCOL_BETA), 0xB0003u);
    EXPECT_EQ(removeMask(0xA0003), 0x0003);
}

// One table of parser cases: each feeds a list of reports and expects the
// frames (by payload size and cmd) and the state after the last report.
TEST(Parser, CaseTable)
{
    const Bytes small = frame(0x0190, 1, {0x7B, 0x7D}, 2);
    const Bytes empty = frame(0x0083, 1, {}, 4);
    const Bytes big = frame(0x0190, 1, payloadOf(186), 2);  // 200 bytes
    Bytes badCrc = small;
    // small is 12 + 2 + 2 = 16 bytes, so index 15 is its last CRC byte.
    badCrc[15] ^= 0x01;
    Bytes emptyBadCrc = empty;  // nothing after the header: the CRC is all there is to check
    // empty is 14 bytes, so index 13 is its last CRC byte.
    emptyBadCrc[13] ^= 0x01;
    // A kMaxPayload payload makes a 0xFFFF-byte frame, the longest the builder allows.
    Bytes largest = frame(0x0190, 1, payloadOf(ProtocolMessage::kMaxPayload), 2);
    // 65522 is kMaxPayload + 1, so the parser rejects it on the header alone, without waiting for
    // payload.
    Bytes tooLong = {0xFF, 0xA5, 0, 1, 0, 1, 0, 2, 0x01, 0x90, 0xFF, 0xF2, 0, 0};  // len 65522
    Bytes fff0 = frame(0x0190, 1, payloadOf(0xFFF0), 2);                           // fits since the total stays 16 bits

    struct Case
    {
        const char* name;
        std::vector<Bytes> reports;
        std::vector<size_t> payloadSizes;
        int lastState;
    };
    const std::vector<Case> cases = {
        {"one frame", {small}, {2}, 0},
        {"empty payload completes on the header", {empty}, {0}, 0},
        {"split over reports",
         {Bytes(big.begin(), big.begin() + 63), Bytes(big.begin() + 63, big.begin() + 126),
          Bytes(big.begin() + 126, big.begin() + 189), Bytes(big.begin() + 189, big.end())},
         {186},
         0},
        {"garbage prefix", {cat({{0x00, 0x13, 0xA5, 0xFF, 0x00}, small})}, {2}, 0},
        {"FF FF A5 starts at the second FF", {cat({{0xFF}, small})}, {2}, 0},
        {"bad CRC", {badCrc}, {}, -1},
        {"bad CRC then a good frame", {cat({badCrc, small})}, {2}, 0},
        {"empty payload, bad CRC", {emptyBadCrc}, {}, -1},
        {"empty payload, bad CRC, then a good frame", {cat({emptyBadCrc, small})}, {2}, 0},
        {"two frames in one report", {cat({small, empty})}, {2, 0}, 0},
        {"tail of one frame and a whole next one",
         {Bytes(big.begin(), big.begin() + 150), cat({Bytes(big.begin() + 150, big.end()), small})},
         {186, 2},
         0},
        {"zero padding after a frame", {cat({small, Bytes(40, 0)})}, {2}, 4},
        {"largest length", {largest}, {ProtocolMessage::kMaxPayload}, 0},
        {"length 0xFFF0", {fff0}, {0xFFF0}, 0},
        {"too-large length", {tooLong}, {}, -2},
        {"too-large length then a good frame", {cat({tooLong, small})}, {2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Feed per case keeps parser state from carrying over between cases.
        Feed f;
        for (const auto& r : c.reports)
            f.report(r);
        ASSERT_EQ(f.frames.size(), c.payloadSizes.size());
        for (size_t i = 0; i < f.frames.size(); ++i) {
            EXPECT_EQ(f.frames[i]->payloadSize(), c.payloadSizes[i]);
            // The header's len must match the delivered payload size.
            EXPECT_EQ(f.frames[i]->len(), c.payloadSizes[i]);
            EXPECT_TRUE(f.frames[i]->crcValid());
        }
        // Only the final state is checked. For "zero padding" it is 4 rather than 0: bytes after a
        // completed frame change the state even though no frame comes from them.
        EXPECT_EQ(f.results.back(), c.lastState);
    }
}

TEST(Parser, SplitFrameReportsProgressStates)
{
    const Bytes big = frame(0x0190, 1, payloadOf(186), 2);
    Feed f;
    // 200 bytes in 63-byte reports give four reports; the first three leave the frame waiting for
    // payload.
    f.reports(big, 63);
    ASSERT_EQ(f.results.size(), 4u);
    EXPECT_EQ(f.results[0], 1);  // the header is complete after 63 bytes
    EXPECT_EQ(f.results[1], 1);
    EXPECT_EQ(f.results[2], 1);
    EXPECT_EQ(f.results[3], 0);
    ASSERT_EQ(f.frames.size(), 1u);
    // The delivered frame is byte-identical to the built one.
    EXPECT_EQ(bytesOf(f.frames[0]), big);
    EXPECT_EQ(f.frames[0]->src(), 2);
    EXPECT_EQ(f.frames[0]->cmd(), 0x0190);
}

TEST(Parser, HeaderFieldsOfAParsedFrame)
{
    Feed f;
    // A source of 0x0010 and an all-0xFF payload check that the header fields are read apart and
    // that u32be reads the full word.
    f.report(frame(0x0086, 1, {0xFF, 0xFF, 0xFF, 0xFF}, 0x0010));
    ASSERT_EQ(f.frames.size(), 1u);
    auto h = f.frames[0]->header();
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.dst, 1);
    EXPECT_EQ(h.src, 0x0010);
    EXPECT_EQ(h.cmd, 0x0086);
    EXPECT_EQ(h.len, 4);
    EXPECT_EQ(f.frames[0]->u32be(0), 0xFFFFFFFFu);
}

TEST(Parser, EmptyInputChangesNothing)
{
    MessageParser p;
    const Bytes half = {0xFF, 0xA5, 0, 1};
    // Four bytes (sync plus version) stop inside the header, giving state 2. A zero-length parse
    // then returns kEmpty and leaves that state alone.
    EXPECT_EQ(p.parse(half.data(), half.size()), 2);
    EXPECT_EQ(p.parse(half.data(), 0), MessageParser::kEmpty);
    EXPECT_EQ(p.state(), 2);
}

TEST(Parser, SingleFlippedBitIsRejectedEverywhere)
{
    // With a payload, and without one, where the CRC covers the header only.
    for (const Bytes& good : {frame(0x0190, 1, payloadOf(20), 2), frame(0x0083, 1, {}, 4)}) {
        SCOPED_TRACE(good.size());
        // Bytes 0 and 1, the sync bytes, are skipped. Every other bit, in header, payload and CRC,
        // is flipped once.
        for (size_t byte = 2; byte < good.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes b = good;
                b[byte] ^= static_cast<uint8_t>(1 << bit);
                Feed f;
                f.report(b);
                // A flipped length may leave the frame waiting for bytes; it never completes as good.
                for (const auto& fr : f.frames)
                    EXPECT_EQ(bytesOf(fr), good) << byte << ":" << bit;
                // The streamed position names the flipped bit whenever a frame does come out.
                EXPECT_TRUE(f.frames.empty()) << byte << ":" << bit;
            }
        }
    }
}

TEST(Parser, HalfFrameIsDroppedAfterAQuietGap)
{
    using namespace std::chrono_literals;
    // The two feeds show the gap limit lies somewhere between 400 ms and 600 ms.
    const Bytes big = frame(0x0190, 1, payloadOf(186), 2);
    const Bytes small = frame(0x0190, 1, {1}, 2);
    const auto t0 = MessageParser::Clock::now();

    // Without the gap the next frame would be swallowed as the rest of the first.
    Feed f;
    f.report(Bytes(big.begin(), big.begin() + 63), t0);
    f.report(small, t0 + 600ms);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0]->payloadSize(), 1);
    // droppedStale reports that the half frame was thrown away.
    EXPECT_TRUE(f.parser.droppedStale());

    // Within the gap the frame continues.
    Feed g;
    g.report(Bytes(big.begin(), big.begin() + 100), t0);
    g.report(Bytes(big.begin() + 100, big.end()), t0 + 400ms);
    ASSERT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(g.frames[0]->payloadSize(), 186);
}

TEST(Parser, StopsWhenTheCallbackSaysSo)
{
    const Bytes small = frame(0x0190, 1, {1}, 2);
    MessageParser p;
    int calls = 0;
    const Bytes two = cat({small, small});
    // Returning false stops after the first frame, so the second frame in the same report is never
    // delivered.
    p.parseReport(two.data(), two.size(), MessageParser::Clock::now(), [&](MessagePtr) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1);
}
