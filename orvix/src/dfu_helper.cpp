/*
 * Tracks the state of one firmware upgrade and times its silences. config looks up the strategy's
 * row and fills up to four block slots from a BinParser, either with the whole file or with the
 * container blocks the row names. The flow then steps through each block with resetBlock,
 * increaseSliceIndex and hasSlicesLeft, and moves to the next block with nextBlock. progress turns
 * the position into a byte percentage. A readiness array records which cascade units still owe an
 * answer. FlowWatchdog keeps a worker thread that shares a mutex-guarded State with the owner and
 * calls the expiry callback with the generation the watch was armed for.
 */
#include "dfu_helper.h"

#include <algorithm>
#include <cstring>

namespace orvix {

// Writes the three words high byte first, so a = 0x1234 gives bytes[0] = 0x12 and bytes[1] = 0x34.
// Bytes 6 onward are left as they were.
void SubIndexHeader::setWords(uint16_t a, uint16_t b, uint16_t c)
{
    bytes[0] = uint8_t(a >> 8);
    bytes[1] = uint8_t(a);
    bytes[2] = uint8_t(b >> 8);
    bytes[3] = uint8_t(b);
    bytes[4] = uint8_t(c >> 8);
    bytes[5] = uint8_t(c);
}

namespace {

// Row n sits at index n - 1, which strategyRow relies on. Entries of targets and blocks past
// blockCount are never read.
const StrategyRow kRows[9] = {
    {1, 1, {0xFBCA0001, 0, 0, 0}, 235, true, {0, 0, 0, 0}, StrategyRow::Normal},
    {2, 4, {0xFB000004, 0xFB000003, 0xFB000002, 0xFB000001}, 4096, false, {4, 3, 2, 1}, StrategyRow::Normal},
    {3, 3, {0xFB000002, 0xFB000003, 0xFB000004, 0}, 4096, false, {2, 3, 4, 0}, StrategyRow::Normal},
    {4, 1, {0xFBCA0001, 0, 0, 0}, 235, true, {0, 0, 0, 0}, StrategyRow::Extended},
    {5, 1, {0xFBCA0002, 0, 0, 0}, 235, true, {0, 0, 0, 0}, StrategyRow::Extended},
    {6, 3, {0xFB000003, 0xFB000002, 0xFB000001, 0}, 4096, false, {2, 1, 0, 0}, StrategyRow::Normal},
    {7, 2, {0xFB000002, 0xFB000001, 0, 0}, 4096, false, {1, 0, 0, 0}, StrategyRow::Normal},
    {8, 1, {0xFB000003, 0, 0, 0}, 4096, false, {0, 0, 0, 0}, StrategyRow::Normal},
    {9, 3, {0xFB000003, 0xFB000002, 0xFB000001, 0}, 4096, false, {2, 1, 0, 0}, StrategyRow::RawThenNormal},
};

}  // namespace

const StrategyRow* strategyRow(UpdateStrategy strategy)
{
    const uint32_t v = static_cast<uint32_t>(strategy);
    // A strategy carries its row id above bit 19, and any value with a low bit set is refused.
    // 0x300000 gives id 3 and row kRows[2], while 0x300001 gives null.
    if (v & 0xFFFFF)
        return nullptr;
    const uint32_t id = v >> 20;
    if (id < 1 || id > 9)
        return nullptr;
    return &kRows[id - 1];
}

// Every counter and slot is cleared before the checks, so a failed call leaves no blocks to send.
// Whole-file rows skip parsing the container and hash the whole image themselves. Container rows
// take the 32-character digest text of each block, and a block without one keeps the digest the
// reset left.
int DfuHelper::config(UpdateStrategy strategy, BinParser& parser)
{
    row_ = strategyRow(strategy);
    for (auto& s : slots_)
        s = BlockSlot{};
    current_ = 0;
    sliceTotal_ = 0;
    byteTotal_ = 0;
    blockCount_ = 0;
    if (!row_)
        return kNoStrategy;
    if (!row_->wholeFile && parser.parseContent() != 0)
        return kBadContainer;
    for (int i = 0; i < row_->blockCount; ++i) {
        BlockSlot& s = slots_[i];
        s.target = row_->targets[i];
        s.sliceSize = row_->sliceSize;
        if (row_->wholeFile) {
            s.data = parser.data();
            s.length = parser.dataLength();
            md5_calc(s.digest, s.data, s.length);
        } else {
            const int b = row_->blocks[i];
            s.data = parser.blockBuffer(b);
            s.length = parser.blockLength(b);
            const unsigned char* text = parser.md5Buffer(b);
            if (text)
                str2md5(reinterpret_cast<const char*>(text), 32, s.digest);
        }
        // A block with no bytes cannot be sent: refuse before anything goes out.
        if (!s.data || s.length == 0) {
            for (auto& z : slots_)
                z = BlockSlot{};
            sliceTotal_ = 0;
            byteTotal_ = 0;
            return kMissingBlock;
        }
        // Rounds up, as in 10000 bytes in 4096-byte slices: (10000 + 4095) / 4096 = 3. Every row
        // has a nonzero slice size.
        const uint64_t count = (uint64_t(s.length) + s.sliceSize - 1) / s.sliceSize;
        s.sliceCount = static_cast<uint32_t>(count);
        sliceTotal_ += s.sliceCount;
        byteTotal_ += s.length;
    }
    // The count is published only after every slot passed the check above.
    blockCount_ = row_->blockCount;
    return kOk;
}

// Acts on current_, so after nextBlock this call prepares the new block. A 300-byte block in
// 235-byte slices starts with currentLength 235.
void DfuHelper::resetBlock()
{
    BlockSlot& s = slots_[current_];
    s.sliceIndex = 0;
    s.offset = 0;
    s.sent = 0;
    s.currentLength = static_cast<uint32_t>(std::min<size_t>(s.length, s.sliceSize));
}

// With currentLength at 0, the next increaseSliceIndex leaves offset at 0, sets the first slice's
// length and makes sliceIndex 1.
void DfuHelper::resetBlockStat()
{
    BlockSlot& s = slots_[current_];
    s.sliceIndex = 0;
    s.offset = 0;
    s.sent = 0;
    s.currentLength = 0;
}

// Trace for 300 bytes in 235-byte slices after resetBlock: offset 235 and length 65, then offset
// 300 and length 0, which makes hasSlicesLeft false.
void DfuHelper::increaseSliceIndex()
{
    BlockSlot& s = slots_[current_];
    s.offset += s.currentLength;
    const size_t left = s.offset < s.length ? s.length - s.offset : 0;
    s.currentLength = static_cast<uint32_t>(std::min<size_t>(left, s.sliceSize));
    ++s.sliceIndex;
    ++s.sent;
}

bool DfuHelper::hasSlicesLeft() const
{
    const BlockSlot& s = slots_[current_];
    return s.offset < s.length && s.currentLength > 0;
}

void DfuHelper::limitToFirstBlock()
{
    if (blockCount_ > 1)
        blockCount_ = 1;
    // The totals are taken from slot 0 even when the block count was already 0 or 1.
    sliceTotal_ = slots_[0].sliceCount;
    byteTotal_ = slots_[0].length;
}

bool DfuHelper::nextBlock()
{
    if (current_ + 1 >= blockCount_)
        return false;
    ++current_;
    return true;
}

// Example: blocks of 1000 and 3000 bytes, current_ 1, offset 500 and currentLength 500. That is
// done = 1000 + 1000 = 2000 of 4000, so 50.
int DfuHelper::progress() const
{
    if (byteTotal_ == 0)
        return 100;
    // Bytes, not slices: a block's last slice is short, and blocks differ.
    uint64_t done = 0;
    for (int i = 0; i < current_ && i < kMaxSlots; ++i)
        done += slots_[i].length;
    const BlockSlot& s = slots_[current_];
    // The cap keeps a slice that reaches past the block end from counting extra bytes.
    done += std::min<uint64_t>(s.offset + s.currentLength, s.length);
    const uint64_t p = done * 100 / byteTotal_;
    return static_cast<int>(std::min<uint64_t>(p, 100));
}

void DfuHelper::setUnitCount(int n)
{
    // Keeps the count within 0 and 64, the size of ready_.
    unitCount_ = std::clamp(n, 0, kMaxUnits);
}

namespace {
// Destination bit of unit i (bit i); units past the 16-bit mask have none.
inline uint32_t unitBit(int i)
{
    return i < 16 ? (1u << i) : 0u;
}
}  // namespace

// Unit i uses bit i of the mask and entry i - 1. Bit 0 belongs to no unit. Because unitBit is 0
// from 16 on, only units 1 to 15 can be made to wait. With dst 0x0006 and three units, units 1 and
// 2 wait and unit 3 counts as ready.
void DfuHelper::clearReady(uint16_t dst)
{
    std::fill(std::begin(ready_), std::end(ready_), true);
    for (int i = 1; i <= unitCount_ && i < kMaxUnits; ++i)
        if (dst & unitBit(i))
            ready_[i - 1] = false;
}

void DfuHelper::markReady(uint16_t src)
{
    for (int i = 1; i <= unitCount_ && i < kMaxUnits; ++i)
        if (src & unitBit(i))
            ready_[i - 1] = true;
}

// With no units this is true at once.
bool DfuHelper::allReady() const
{
    for (int i = 1; i <= unitCount_ && i <= kMaxUnits; ++i)
        if (!ready_[i - 1])
            return false;
    return true;
}

// ---- FlowWatchdog -------------------------------------------------------------

FlowWatchdog::FlowWatchdog(Expire onExpire) : onExpire_(std::move(onExpire)) {}

FlowWatchdog::~FlowWatchdog()
{
    stop();
}

// A thread cannot join itself. When stop runs inside onExpire on the watchdog thread, it detaches,
// and the loop ends on the stop flag once the callback returns. A second call finds the thread not
// joinable and only sets the flags again.
void FlowWatchdog::stop()
{
    {
        std::lock_guard<std::mutex> lk(st_->mu);
        st_->stop = true;
        st_->armed = false;
    }
    st_->cv.notify_all();
    if (!thread_.joinable())
        return;
    // Stopped from inside an expiry: the thread ends by itself afterwards.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

// The thread starts on the first arm. It gets a copy of the shared State and of the callback, so
// it never reads this object. Each arm gets a new generation, and the notify makes a waiting
// thread read the new deadline.
uint64_t FlowWatchdog::arm(std::chrono::milliseconds timeout)
{
    uint64_t gen;
    {
        std::lock_guard<std::mutex> lk(st_->mu);
        gen = ++st_->generation;
        st_->armed = true;
        st_->timeout = timeout;
        st_->deadline = std::chrono::steady_clock::now() + timeout;
        if (!thread_.joinable())
            thread_ = vyrnos::Thread([st = st_, expire = onExpire_] { run(st, expire); });
    }
    st_->cv.notify_all();
    return gen;
}

// No notify is needed because the deadline only moves later. The thread wakes at the old deadline,
// sees the new one ahead and waits again.
void FlowWatchdog::kick()
{
    std::lock_guard<std::mutex> lk(st_->mu);
    if (st_->armed)
        st_->deadline = std::chrono::steady_clock::now() + st_->timeout;
}

// A new time-out can bring the deadline closer, so the thread is woken to wait for it.
void FlowWatchdog::kick(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard<std::mutex> lk(st_->mu);
        if (!st_->armed)
            return;
        st_->timeout = timeout;
        st_->deadline = std::chrono::steady_clock::now() + timeout;
    }
    st_->cv.notify_all();
}

void FlowWatchdog::disarm()
{
    {
        std::lock_guard<std::mutex> lk(st_->mu);
        st_->armed = false;
        // The bump makes an expiry already on its way carry a generation the flow no longer holds.
        ++st_->generation;
    }
    st_->cv.notify_all();
}

bool FlowWatchdog::armed() const
{
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->armed;
}

// Each wake-up goes back to the loop head and tests stop, armed and the time again, which also
// covers spurious wake-ups.
void FlowWatchdog::run(std::shared_ptr<State> st, Expire onExpire)
{
    std::unique_lock<std::mutex> lk(st->mu);
    while (!st->stop) {
        if (!st->armed) {
            st->cv.wait(lk);
            continue;
        }
        // Copied because wait_until releases the lock, and arm or kick may change the deadline
        // meanwhile.
        const auto deadline = st->deadline;
        if (std::chrono::steady_clock::now() < deadline) {
            st->cv.wait_until(lk, deadline);
            continue;
        }
        // Clearing armed makes the callback run once per watch.
        st->armed = false;
        const uint64_t gen = st->generation;
        // The lock is released for the callback, so the callback can call arm, kick, disarm or
        // stop without deadlocking on this non-recursive mutex.
        lk.unlock();
        if (onExpire)
            onExpire(gen);
        lk.lock();
    }
}

}  // namespace orvix
