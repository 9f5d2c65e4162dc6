/*
 * Builds, checks and reassembles frames. MessageBuilder fills a ProtocolMessage's header, copies
 * prefix then data into its payload and stamps the CRC last. MessageParser walks bytes through a
 * state machine: hunt FF, expect A5, collect the remaining header bytes, then len payload bytes.
 * It chains the CRC over the header with its crc bytes zeroed and then over the payload, giving
 * the same value updateCrc computes. Its kept state lets a frame span several calls; a result of 0
 * or below ends the frame and parse resets for the next.
 */
#include "frame.h"

#include "crc.h"

#include <algorithm>
#include <cstring>

namespace orvix {

// The payload is clamped, so the len written at offset 10 always matches the buffer; payloadSize
// 70000 gives a 65535-byte buffer and len 65521.
ProtocolMessage::ProtocolMessage(size_t payloadSize) : buf_(kHeaderSize + std::min(payloadSize, kMaxPayload), 0)
{
    setBe16(0, kMagic);
    setBe16(10, static_cast<uint16_t>(buf_.size() - kHeaderSize));
}

std::shared_ptr<ProtocolMessage> ProtocolMessage::fromBytes(const uint8_t* bytes, size_t count)
{
    // The header, len included, is taken from the bytes as received, so len() gives the sender's
    // value while payloadSize() is count - 14.
    if (!bytes || count < kHeaderSize || count > kHeaderSize + kMaxPayload)
        return nullptr;
    auto m = std::make_shared<ProtocolMessage>(count - kHeaderSize);
    std::memcpy(m->buf_.data(), bytes, count);
    return m;
}

ProtocolMessage::Header ProtocolMessage::header() const
{
    Header h;
    h.version = version();
    h.dst = dst();
    h.src = src();
    h.cmd = cmd();
    h.len = len();
    h.crc = crc();
    return h;
}

void ProtocolMessage::setHeader(const Header& h)
{
    setBe16(0, kMagic);
    setBe16(2, h.version);
    setBe16(4, h.dst);
    setBe16(6, h.src);
    setBe16(8, h.cmd);
    setBe16(10, h.len);
    setBe16(12, h.crc);
}

void ProtocolMessage::updateCrc()
{
    // Zeroed first because crc_xmodem covers the whole buffer, those two bytes included.
    setBe16(12, 0);
    setBe16(12, crc_xmodem(buf_.data(), buf_.size()));
}

bool ProtocolMessage::crcValid() const
{
    uint8_t head[kHeaderSize];
    std::memcpy(head, buf_.data(), kHeaderSize);
    // Works on a copy of the header so the const frame keeps its stored CRC, then chains into the
    // payload.
    head[12] = head[13] = 0;
    uint16_t c = crc_xmodem(head, kHeaderSize);
    c = crc_xmodem_update(buf_.data() + kHeaderSize, buf_.size() - kHeaderSize, c);
    return c == crc();
}

int ProtocolMessage::copyPayloadData(const uint8_t* bytes, size_t count, size_t offset)
{
    if (count == 0)
        return 0;
    // Written as count > size - offset so offset + count cannot overflow; payload 10, offset 8,
    // count 3 fails and nothing is copied.
    if (!bytes || offset > payloadSize() || count > payloadSize() - offset)
        return -1;
    std::memcpy(payload() + offset, bytes, count);
    return 0;
}

MessagePtr MessageBuilder::pack(UniCmd cmd, uint16_t dst, const uint8_t* data, size_t length, const uint8_t* prefix,
                                size_t prefixLength)
{
    return packFrom(ProtocolMessage::kHostSrc, cmd, dst, data, length, prefix, prefixLength);
}

MessagePtr MessageBuilder::packFrom(uint16_t src, UniCmd cmd, uint16_t dst, const uint8_t* data, size_t length,
                                    const uint8_t* prefix, size_t prefixLength)
{
    if (!data)
        length = 0;
    if (!prefix)
        prefixLength = 0;
    if (length > ProtocolMessage::kMaxPayload || prefixLength > ProtocolMessage::kMaxPayload - length)
        return nullptr;
    auto m = std::make_shared<ProtocolMessage>(length + prefixLength);
    ProtocolMessage::Header h;
    h.version = ProtocolMessage::kVersion;
    h.dst = dst;
    h.src = src;
    h.cmd = removeMask(cmd);
    h.len = static_cast<uint16_t>(length + prefixLength);
    h.crc = 0;
    m->setHeader(h);
    // Neither copy can fail: the frame was sized to prefixLength + length, and a null pointer
    // arrived with its length forced to 0.
    m->copyPayloadData(prefix, prefixLength, 0);
    m->copyPayloadData(data, length, prefixLength);
    m->updateCrc();
    return m;
}

void MessageParser::resetState()
{
    state_ = kHunting;
    payloadCount_ = 0;
    headerCount_ = 0;
    len_ = 0;
    crc_ = 0;
    std::memset(header_, 0, sizeof header_);
    header_[0] = 0xFF;
    header_[1] = 0xA5;
}

int MessageParser::feed(const uint8_t* bytes, size_t count, size_t* consumed)
{
    size_t i = 0;
    while (i < count) {
        const uint8_t b = bytes[i];
        switch (state_) {
        case kHunting:
            if (b == 0xFF)
                state_ = kMagic2;
            ++i;
            break;
        case kMagic2:
            if (b == 0xA5) {
                ++i;
                headerCount_ = 2;
                state_ = kHeader;
            } else {
                state_ = kHunting;  // look at this byte again: FF FF A5 starts at the second FF
            }
            break;
        case kHeader:
            header_[headerCount_++] = b;
            ++i;
            if (headerCount_ == ProtocolMessage::kHeaderSize) {
                len_ = static_cast<uint16_t>(header_[10] << 8 | header_[11]);
                if (len_ > ProtocolMessage::kMaxPayload) {
                    // The total length would not fit 16 bits: no such frame.
                    frame_.reset();
                    state_ = kTooLong;
                    break;
                }
                frame_ = std::make_shared<ProtocolMessage>(len_);
                std::memcpy(frame_->data(), header_, ProtocolMessage::kHeaderSize);
                uint8_t zeroed[ProtocolMessage::kHeaderSize];
                std::memcpy(zeroed, header_, sizeof zeroed);
                zeroed[12] = zeroed[13] = 0;
                crc_ = crc_xmodem(zeroed, sizeof zeroed);
                payloadCount_ = 0;
                // A zero-length frame ends with its header, so the CRC is judged at once;
                // otherwise the header CRC is carried into kPayload.
                if (len_ == 0)
                    state_ = (crc_ == frame_->crc()) ? kComplete : kBadCrc;
                else
                    state_ = kPayload;
            }
            break;
        case kPayload: {
            // Copy as much of the payload as this input holds.
            size_t n = std::min<size_t>(count - i, static_cast<size_t>(len_ - payloadCount_));
            std::memcpy(frame_->payload() + payloadCount_, bytes + i, n);
            payloadCount_ = static_cast<uint16_t>(payloadCount_ + n);
            i += n;
            if (payloadCount_ == len_) {
                crc_ = crc_xmodem_update(frame_->payload(), len_, crc_);
                state_ = (crc_ == frame_->crc()) ? kComplete : kBadCrc;
            }
            break;
        }
        default:
            break;
        }
        // Stops at the first terminal state so the bytes after the frame stay unconsumed for the
        // caller.
        if (state_ <= 0)
            break;
    }
    if (consumed)
        *consumed = i;
    return state_;
}

int MessageParser::parse(const uint8_t* bytes, size_t count, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    if (!bytes || count == 0)
        return kEmpty;
    size_t used = 0;
    int st = feed(bytes, count, &used);
    if (consumed)
        *consumed = used;
    if (st <= 0) {
        // Only a good frame is kept for takeFrame; the state is saved before resetState turns it
        // back to kHunting.
        if (st != kComplete)
            frame_.reset();
        int16_t result = state_;
        resetState();
        return result;
    }
    return st;
}

int MessageParser::parse(const uint8_t* bytes, size_t count, Clock::time_point arrival, size_t* consumed)
{
    droppedStale_ = false;
    // A zero lastFed_ means nothing was fed yet, so the first call never drops. With the 500 ms
    // gap, bytes arriving 600 ms after the last ones discard a half-built frame.
    if (state_ != kHunting && lastFed_ != Clock::time_point{} && arrival - lastFed_ > quietGap_) {
        frame_.reset();
        resetState();
        droppedStale_ = true;
    }
    // An empty call leaves the timestamp alone, so it cannot keep a stale partial frame alive.
    if (count)
        lastFed_ = arrival;
    return parse(bytes, count, consumed);
}

}  // namespace orvix
