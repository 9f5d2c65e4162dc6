// Protocol frame: 14-byte big-endian header (magic FF A5, version, dst, src,
// cmd, len, crc) followed by len payload bytes. CRC-16/XMODEM over the whole
// frame with the crc field taken as zero.
#pragma once

#include <orvix/orvix.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvix {

// Command identity inside the library: family base + wire command.
using UniCmd = uint32_t;

constexpr UniCmd kCommonBase = 0xC0000;
constexpr UniCmd kAlphaBase = PROTOCOL_ALPHA;
constexpr UniCmd kBetaBase = PROTOCOL_BETA;

// Reply (or report) wire command -> UniCmd: cmd + base - 0x80.
inline UniCmd addMask(uint16_t cmd, UniCmd base)
{
    return static_cast<UniCmd>(cmd) + base - 0x80u;
}
inline UniCmd addMask(uint16_t cmd, ProtocolType base)
{
    return addMask(cmd, static_cast<UniCmd>(base));
}
// UniCmd -> wire command of a request.
inline uint16_t removeMask(UniCmd cmd)
{
    return static_cast<uint16_t>(cmd & 0xFFFF);
}

class ProtocolMessage
{
public:
    static constexpr size_t kHeaderSize = 14;
    static constexpr uint16_t kMagic = 0xFFA5;
    static constexpr uint16_t kVersion = 1;
    static constexpr uint16_t kHostSrc = 1;
    // The total length is a 16-bit number.
    static constexpr size_t kMaxPayload = 0xFFFF - kHeaderSize;  // 65521

    struct Header
    {
        uint16_t version = 0;
        uint16_t dst = 0;
        uint16_t src = 0;
        uint16_t cmd = 0;
        uint16_t len = 0;
        uint16_t crc = 0;
    };

    // An empty frame with room for `payloadSize` bytes; the header is zero
    // apart from the magic and len. payloadSize must not exceed kMaxPayload.
    explicit ProtocolMessage(size_t payloadSize);
    // Wraps complete frame bytes as received (header included).
    static std::shared_ptr<ProtocolMessage> fromBytes(const uint8_t* bytes, size_t count);

    const uint8_t* data() const { return buf_.data(); }
    uint8_t* data() { return buf_.data(); }
    // Total length: header plus payload.
    uint16_t length() const { return static_cast<uint16_t>(buf_.size()); }

    Header header() const;
    uint16_t version() const { return be16(2); }
    uint16_t dst() const { return be16(4); }
    uint16_t src() const { return be16(6); }
    uint16_t cmd() const { return be16(8); }
    uint16_t len() const { return be16(10); }
    uint16_t crc() const { return be16(12); }
    void setHeader(const Header& h);
    // Stores the CRC of the frame as it stands.
    void updateCrc();
    // True when the stored CRC matches the frame's bytes.
    bool crcValid() const;

    const uint8_t* payload() const { return buf_.data() + kHeaderSize; }
    uint8_t* payload() { return buf_.data() + kHeaderSize; }
    uint16_t payloadSize() const { return static_cast<uint16_t>(buf_.size() - kHeaderSize); }
    // Copies into the payload at offset; -1 (nothing copied) when it would
    // not fit, else 0.
    int copyPayloadData(const uint8_t* bytes, size_t count, size_t offset);

    // Bounded payload readers: 0 for bytes beyond the payload.
    uint8_t u8(size_t offset) const { return offset < payloadSize() ? payload()[offset] : 0; }
    uint16_t u16be(size_t offset) const { return static_cast<uint16_t>(u8(offset) << 8 | u8(offset + 1)); }
    uint32_t u32be(size_t offset) const { return static_cast<uint32_t>(u16be(offset)) << 16 | u16be(offset + 2); }

private:
    uint16_t be16(size_t off) const { return static_cast<uint16_t>(buf_[off] << 8 | buf_[off + 1]); }
    void setBe16(size_t off, uint16_t v)
    {
        buf_[off] = static_cast<uint8_t>(v >> 8);
        buf_[off + 1] = static_cast<uint8_t>(v);
    }
    std::vector<uint8_t> buf_;
};

using MessagePtr = std::shared_ptr<ProtocolMessage>;

class MessageBuilder
{
public:
    // Frame of `cmd` (low 16 bits) to `dst` from the host (src 1), payload =
    // prefix then data. Null pointers or zero lengths add nothing. Returns
    // null when the payload would not fit the 16-bit total length.
    static MessagePtr pack(UniCmd cmd, uint16_t dst, const uint8_t* data, size_t length,
                           const uint8_t* prefix = nullptr, size_t prefixLength = 0);
    // Same with a chosen source address (the simulated device answers with it).
    static MessagePtr packFrom(uint16_t src, UniCmd cmd, uint16_t dst, const uint8_t* data, size_t length,
                               const uint8_t* prefix = nullptr, size_t prefixLength = 0);
};

// Reassembles frames from the bytes of consecutive input reports.
class MessageParser
{
public:
    using Clock = std::chrono::steady_clock;

    enum ParseState : int16_t {
        kHunting = 4,     // looking for 0xFF
        kMagic2 = 3,      // expecting 0xA5
        kHeader = 2,      // collecting the header
        kPayload = 1,     // collecting the payload
        kComplete = 0,    // frame complete, CRC correct
        kBadCrc = -1,     // frame complete, CRC wrong
        kTooLong = -2,    // announced length does not fit a frame
        kEmpty = -32768,  // empty input
    };

    // A half-received frame older than this when new bytes arrive is dropped
    // and the parser hunts for the next magic.
    static constexpr std::chrono::milliseconds kDefaultQuietGap{500};

    MessageParser() { resetState(); }

    // Feeds bytes until a frame ends or the input is used up. Returns the
    // state: above 0 when more bytes are needed, 0 when a good frame is ready
    // (take it with takeFrame), -1 / -2 for a dropped frame. `consumed` tells
    // how many bytes were used, so the caller can go on with the rest of the
    // input (a report may carry the end of one frame and a whole next one).
    int parse(const uint8_t* bytes, size_t count, size_t* consumed = nullptr);
    // As parse, but first drops a partial frame when `arrival` is more than
    // the quiet gap after the last byte fed.
    int parse(const uint8_t* bytes, size_t count, Clock::time_point arrival, size_t* consumed = nullptr);

    // Feeds the bytes of one input report and calls onFrame(MessagePtr) for
    // every good frame that ends in it, also a second frame in the same
    // report (zero padding after a frame is skipped while hunting). Stops
    // without touching the parser again when onFrame returns false. Returns
    // the state after the last byte (above 0: a frame continues in the next
    // report).
    template <typename OnFrame>
    int parseReport(const uint8_t* bytes, size_t count, Clock::time_point arrival, OnFrame&& onFrame)
    {
        if (!bytes || count == 0)
            return kEmpty;
        bool first = true;
        int r = state_;
        while (count > 0) {
            size_t used = 0;
            r = first ? parse(bytes, count, arrival, &used) : parse(bytes, count, &used);
            first = false;
            if (r == kComplete && !onFrame(takeFrame()))
                return r;
            if (r > 0 || used == 0)
                break;
            bytes += used;
            count -= used;
        }
        return r;
    }

    MessagePtr takeFrame() { return std::move(frame_); }
    void resetState();
    int state() const { return state_; }
    void setQuietGap(std::chrono::milliseconds gap) { quietGap_ = gap; }
    // True when the last call dropped a stale partial frame.
    bool droppedStale() const { return droppedStale_; }

private:
    int feed(const uint8_t* bytes, size_t count, size_t* consumed);

    int16_t state_ = kHunting;
    uint16_t payloadCount_ = 0;
    uint8_t header_[ProtocolMessage::kHeaderSize] = {};
    uint16_t crc_ = 0;
    uint16_t headerCount_ = 0;
    uint16_t len_ = 0;
    MessagePtr frame_;
    std::chrono::milliseconds quietGap_ = kDefaultQuietGap;
    Clock::time_point lastFed_{};
    bool droppedStale_ = false;
};

}  // namespace orvix
