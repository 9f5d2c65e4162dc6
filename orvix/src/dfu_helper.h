// Firmware upgrade bookkeeping of one accessor: the strategy table, the block
// slots cut into numbered slices, progress, and which cascade units have
// answered the current step. Also the watchdog that ends a silent flow.
#pragma once

#include "bin_parser.h"
#include "orvix/orvix.h"
#include "thread/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvix {

class DeviceAccessorImpl;

// Silence a transfer tolerates before it ends as failed.
struct TransferTimeouts
{
    // Between two answers of the device while data moves.
    std::chrono::milliseconds step{30000};
    // After the last data, while the device checks and writes the image.
    std::chrono::milliseconds verify{120000};
    // Between two answers of a parameter-file transfer.
    std::chrono::milliseconds fbf{30000};
};

// Header that addresses sub-indexed units: three big-endian words and a
// 32-byte unit bitmap.
struct SubIndexHeader
{
    static constexpr size_t kSize = 38;
    uint8_t bytes[kSize] = {};
    void setWords(uint16_t a, uint16_t b, uint16_t c);
};

struct StrategyRow
{
    int id;
    int blockCount;
    uint32_t targets[4];
    uint32_t sliceSize;
    bool wholeFile;
    int blocks[4];  // container block of each slot (whole-file rows: unused)
    enum Flow { Normal, Extended, RawThenNormal } flow;
};

// Row of a strategy, or null when it is not in the table.
const StrategyRow* strategyRow(UpdateStrategy strategy);

struct BlockSlot
{
    uint32_t target = 0;
    const unsigned char* data = nullptr;
    size_t length = 0;
    uint32_t sliceSize = 0;
    uint32_t sliceCount = 0;
    unsigned char digest[16] = {};
    // Transfer state of the block.
    uint32_t sliceIndex = 0;
    uint32_t currentLength = 0;
    size_t offset = 0;
    uint32_t sent = 0;
};

class DfuHelper
{
public:
    static constexpr int kMaxSlots = 4;
    static constexpr int kMaxUnits = 64;
    static constexpr uint32_t kMaxSlice = 4096;

    // Configuration result codes.
    enum : int {
        kOk = 0,
        kNoStrategy = -1,    // strategy outside the table
        kBadContainer = -2,  // head or table invalid
        kMissingBlock = -3,  // the row names a block the container lacks, or it is empty
    };

    // Fills the slots for the strategy from the loaded image.
    int config(UpdateStrategy strategy, BinParser& parser);

    int blockCount() const { return blockCount_; }
    int currentBlockIndex() const { return current_; }
    uint32_t sliceTotal() const { return sliceTotal_; }
    const StrategyRow* row() const { return row_; }
    BlockSlot& slot(int i) { return slots_[i]; }
    const BlockSlot& slot(int i) const { return slots_[i]; }
    BlockSlot& currentBlock() { return slots_[current_]; }

    // Block info send: slice 0 at offset 0 of the current block.
    void resetBlock();
    // Beta restart: the next advance makes slice 1 the block's first bytes.
    void resetBlockStat();
    void increaseSliceIndex();
    bool hasSlicesLeft() const;
    // Moves to the next block; false when there is none.
    bool nextBlock();
    // Percentage of the bytes of every block sent, up to the end of the
    // current slice (0-100): report it once that slice is answered for.
    int progress() const;

    // Readiness of cascade units (Beta).
    void setUnitCount(int n);
    int unitCount() const { return unitCount_; }
    void clearReady(uint16_t dst);
    void markReady(uint16_t src);
    bool allReady() const;

    // Settings, kept from one upgrade to the next.
    UpdateStrategy strategy = static_cast<UpdateStrategy>(0);
    uint16_t dst = 0xFFFF;
    uint16_t packetInterval = 0;
    bool subIndexOn = false;
    SubIndexHeader subIndex;

    // Flow state. Steps run on the queue worker, starts on callers' threads
    // and time-outs on the watchdog: all under mu (recursive, so a callback
    // may start the next upgrade).
    // WriteFailed: a frame could not be written; the end waits a moment for
    // the receive thread to tell whether the device is gone.
    enum class Phase { Idle, Starting, BlockInfo, Slices, Verifying, WriteFailed };
    std::recursive_mutex mu;
    std::atomic<Phase> phase{Phase::Idle};
    bool extended = false;
    uint64_t generation = 0;  // watchdog generation of the running flow
    // When the watchdog was last armed or kicked: the start of a silence.
    std::chrono::steady_clock::time_point lastHeard;
    TransferTimeouts timeouts;
    // Frame body of the current block info or slice: sub-index header,
    // slice index and up to one slice of data.
    uint8_t frame[SubIndexHeader::kSize + 4 + kMaxSlice] = {};

    bool active() const { return phase != Phase::Idle; }
    // Counts only the first block (flows that send no other).
    void limitToFirstBlock();

private:
    const StrategyRow* row_ = nullptr;
    BlockSlot slots_[kMaxSlots];
    int blockCount_ = 0;
    int current_ = 0;
    uint32_t sliceTotal_ = 0;
    uint64_t byteTotal_ = 0;
    int unitCount_ = 0;
    bool ready_[kMaxUnits] = {};
};

// Ends a flow that hears nothing for too long. arm() starts a watch that
// kick() restarts; when it runs out, onExpire runs on the watchdog's thread
// with the generation it was armed for, so a flow that has moved on can tell
// a stale expiry from its own.
class FlowWatchdog
{
public:
    using Expire = std::function<void(uint64_t generation)>;
    explicit FlowWatchdog(Expire onExpire);
    ~FlowWatchdog();
    FlowWatchdog(const FlowWatchdog&) = delete;
    FlowWatchdog& operator=(const FlowWatchdog&) = delete;

    // Starts a new watch; returns its generation.
    uint64_t arm(std::chrono::milliseconds timeout);
    // Restarts the current watch, optionally with another time-out.
    void kick();
    void kick(std::chrono::milliseconds timeout);
    void disarm();
    bool armed() const;
    // Ends the thread (waits for an expiry in progress); idempotent.
    void stop();

private:
    struct State
    {
        std::mutex mu;
        std::condition_variable cv;
        bool stop = false;
        bool armed = false;
        uint64_t generation = 0;
        std::chrono::milliseconds timeout{0};
        std::chrono::steady_clock::time_point deadline{};
    };
    static void run(std::shared_ptr<State> st, Expire onExpire);

    Expire onExpire_;
    // Shared with the thread, which may outlive this object when the owner
    // is destroyed from inside an expiry.
    std::shared_ptr<State> st_ = std::make_shared<State>();
    vyrnos::Thread thread_;
};

// Watchdogs of one accessor's upgrade and parameter-file flows. Each family
// owns one as its member, so it is stopped right after the family's
// destructor has stopped the engine threads and before the accessor's state
// is freed.
class TransferWatch
{
public:
    explicit TransferWatch(DeviceAccessorImpl& accessor);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    FlowWatchdog upgrade;
    FlowWatchdog fbf;

private:
    DeviceAccessorImpl& accessor_;
};

}  // namespace orvix
