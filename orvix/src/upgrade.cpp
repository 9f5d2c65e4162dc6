// Firmware upgrade engine: settings, start, and the Alpha, Beta and Beta
// extended message sequences.
#include "accessor_impl.h"
#include "bin_parser.h"
#include "dfu_helper.h"
#include "fbf_helper.h"
#include "diag.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace orvix {

namespace {

constexpr uint32_t kBlockDone = 0xFFFFFFFFu;
constexpr uint32_t kRefused = 0xFFFFEEEEu;

void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Reply value: the first four payload bytes, big-endian; `ok` false when the
// payload is shorter.
uint32_t value4(const ProtocolMessage& msg, bool* ok)
{
    *ok = msg.payloadSize() >= 4;
    return msg.u32be(0);
}

using Lock = std::unique_lock<std::recursive_mutex>;

}  // namespace

// ---- helpers owned by the accessor ---------------------------------------------

void DeviceAccessorImpl::initUpgrade()
{
    dfuHelper_ = std::make_unique<DfuHelper>();
    fbfHelper_ = std::make_unique<FbfHelper>();
    binParser_ = std::make_unique<BinParser>();
}

// The expiry only hands the time-out to the queue worker: the failure
// callback must not run on the watchdog's thread, where a delegate that
// unregisters itself (or a tear-down joining the watchdog) would wait on it.
TransferWatch::TransferWatch(DeviceAccessorImpl& accessor)
    : upgrade([&accessor](uint64_t gen) {
          accessor.postToQueueWorker([&accessor, gen] { accessor.onUpgradeTimeout(gen); });
      }),
      fbf([&accessor](uint64_t gen) { accessor.postToQueueWorker([&accessor, gen] { accessor.onFbfTimeout(gen); }); }),
      accessor_(accessor)
{
    accessor_.transferWatch_ = this;
}

TransferWatch::~TransferWatch()
{
    // The engine threads are gone by now; stop the watchdogs before the
    // accessor's state goes.
    upgrade.stop();
    fbf.stop();
    accessor_.transferWatch_ = nullptr;
}

bool DeviceAccessorImpl::deviceOpen() const
{
    return device_ && device_->isOpen() && sender_;
}

std::string DeviceAccessorImpl::deviceName() const
{
    std::string name = device_ ? device_->name() : std::string();
    return name.empty() ? std::string("device") : name;
}

void DeviceAccessorImpl::setTransferTimeouts(const TransferTimeouts& timeouts)
{
    {
        Lock g(dfuHelper_->mu);
        dfuHelper_->timeouts = timeouts;
    }
    Lock f(fbfHelper_->mu);
    fbfHelper_->timeout = timeouts.fbf;
}

TransferTimeouts DeviceAccessorImpl::transferTimeouts() const
{
    TransferTimeouts t;
    {
        Lock g(dfuHelper_->mu);
        t = dfuHelper_->timeouts;
    }
    Lock f(fbfHelper_->mu);
    t.fbf = fbfHelper_->timeout;
    return t;
}

bool DeviceAccessorImpl::upgradeRunning() const
{
    return dfuHelper_->active();
}

void DeviceAccessorImpl::setUpgradeUnitCount(uint16_t count)
{
    knownUnits_.store(count);
    Lock g(dfuHelper_->mu);
    dfuHelper_->setUnitCount(count);
}

void DeviceAccessorImpl::failTransfersOnDeviceLost()
{
    {
        Lock g(dfuHelper_->mu);
        if (dfuHelper_->phase == DfuHelper::Phase::WriteFailed)
            finishWriteFailure();
        else if (dfuHelper_->active())
            finishUpgrade(UPGRADE_END_DEVICE_LOST);
    }
    if (fbfRunning())
        failFbf(false);
}

// ---- settings -------------------------------------------------------------------

void DeviceAccessorImpl::setUpgradeStrategy(UpdateStrategy strategy)
{
    if (dfuHelper_->active())
        return;  // settings hold still during a transfer
    Lock g(dfuHelper_->mu);
    if (!dfuHelper_->active())
        dfuHelper_->strategy = strategy;
}

void DeviceAccessorImpl::setUpgradeDeviceDst(uint16_t dst)
{
    if (dfuHelper_->active())
        return;  // settings hold still during a transfer
    Lock g(dfuHelper_->mu);
    if (!dfuHelper_->active())
        dfuHelper_->dst = dst;
}

void DeviceAccessorImpl::setUpdatePacketInterval(uint16_t ms)
{
    if (dfuHelper_->active())
        return;  // settings hold still during a transfer
    Lock g(dfuHelper_->mu);
    if (!dfuHelper_->active())
        dfuHelper_->packetInterval = ms;
}

void DeviceAccessorImpl::setUpgradeUltraDstEnabled(EnableState state)
{
    if (dfuHelper_->active())
        return;  // settings hold still during a transfer
    Lock g(dfuHelper_->mu);
    if (!dfuHelper_->active())
        dfuHelper_->subIndexOn = state == STATE_ENABLE;
}

void DeviceAccessorImpl::setUpgradeDeviceUltraDst(const uint8_t* data, int len)
{
    if (dfuHelper_->active())
        return;  // settings hold still during a transfer
    Lock g(dfuHelper_->mu);
    if (dfuHelper_->active())
        return;
    SubIndexHeader& h = dfuHelper_->subIndex;
    std::memset(h.bytes + 6, 0, SubIndexHeader::kSize - 6);
    if (len < 0 || len > 32 || (len > 0 && !data))
        return;
    h.setWords(0, 16, 32);
    if (len > 0)
        std::memcpy(h.bytes + 6, data, static_cast<size_t>(len));
}

// ---- start ------------------------------------------------------------------------

int DeviceAccessorImpl::startFirmwareUpgrade(const char* buffer, uint64_t length)
{
    return beginFirmwareUpgrade(nullptr, buffer, length, buffer != nullptr);
}

int DeviceAccessorImpl::startFirmwareUpgrade(const char* path)
{
    return beginFirmwareUpgrade(path, nullptr, 0, path != nullptr);
}

int DeviceAccessorImpl::refuseStart(int result, const char* why)
{
    UpgradeEnd end;
    end.cause = UPGRADE_END_NOT_STARTED;
    end.step = why;
    keepUpgradeEnd(end);
    return result;
}

namespace {

// Why the loader refused an image, in words.
const char* loadProblem(const char* path, int loaded)
{
    if (loaded == 0)
        return "the firmware is empty";
    if (loaded == BinParser::kErrNoMemory)
        return "the firmware is too large to load";
    if (!path)
        return "no firmware was given";
    struct stat st
    {
    };
    if (::stat(path, &st) != 0)
        return errno == ENOENT ? "there is no such file" : "the file cannot be read";
    return "the file cannot be read";
}

}  // namespace

int DeviceAccessorImpl::beginFirmwareUpgrade(const char* path, const char* data, uint64_t length, bool given)
{
    DfuHelper& dfu = *dfuHelper_;
    const bool fileVariant = path != nullptr;
    // Checked before the lock too: the worker holds it while it sends a
    // whole block, and a refusal must not wait for that. The running
    // upgrade's end is still to come: its record stays.
    if (dfu.active())
        return given ? -1 : 1;
    uint64_t gen = 0;
    {
        Lock g(dfu.mu);
        // The running transfer reads the loaded image: never reload under it.
        if (dfu.active())
            return given ? -1 : 1;
        // A new start: the end of an earlier upgrade is not this one's.
        lastProgress_ = 0;
        keepUpgradeEnd(UpgradeEnd());
        if (!given)
            return refuseStart(1, "no firmware was given");
        if (!deviceOpen())
            return refuseStart(-1, "the device is not open");
        const int loaded = fileVariant
            ? binParser_->loadLocalFile(path)
            : (length > 0x7FFFFFFFull ? int(BinParser::kErrNoMemory) : binParser_->loadMemBuffer(data, size_t(length)));
        if (loaded <= 0)
            return refuseStart(1, loadProblem(path, loaded));
        const int c = dfu.config(dfu.strategy, *binParser_);
        if (c == DfuHelper::kNoStrategy)
            return refuseStart(-1, "the strategy is not in the table");
        if (c == DfuHelper::kMissingBlock)
            return refuseStart(1, "the firmware lacks a block the strategy sends");
        if (c != DfuHelper::kOk)
            return refuseStart(1, "not a firmware container");
        const StrategyRow* row = dfu.row();
        const bool extended = row->flow == StrategyRow::Extended;
        // Alpha devices have no extended sequence; the raw prelude of
        // strategy 9 needs the file form.
        if (extended && protocol_ == PROTOCOL_ALPHA)
            return refuseStart(-1, "the strategy needs a sequence this device family lacks");
        if (row->flow == StrategyRow::RawThenNormal && !fileVariant)
            return refuseStart(-1, "the strategy sends a file, not bytes in memory");
        // Alpha and the extended sequence never go past the first block.
        if (extended || protocol_ == PROTOCOL_ALPHA)
            dfu.limitToFirstBlock();
        dfu.extended = extended;
        dfu.phase = DfuHelper::Phase::Starting;
        lastProgress_ = 0;
        gen = transferWatch_ ? transferWatch_->upgrade.arm(dfu.timeouts.step) : 0;
        dfu.generation = gen;
        dfu.lastHeard = std::chrono::steady_clock::now();
    }
    // On the caller's thread, before anything goes out; no lock held so the
    // delegate may call back into the accessor.
    if (fileVariant)
        emitUpgradeState(UPGRADE_DATA_READY);

    int r;
    bool failed = false;
    {
        Lock g(dfu.mu);
        // The state-0 callback may have ended this flow (device lost).
        if (!dfu.active() || dfu.generation != gen)
            return -1;
        if (dfu.row()->flow == StrategyRow::RawThenNormal) {
            static const uint8_t prelude[3] = {0xFF, 0x00, 0x00};
            if (sender_->send(prelude, sizeof prelude) <= 0)
                r = -1;
            else
                r = dfu.extended ? startUpgradeEx() : startUpgrade();
        } else {
            r = dfu.extended ? startUpgradeEx() : startUpgrade();
        }
        if (r == 0)
            return 0;
        // Nothing reached the device: the caller hears it from the result.
        if (dfu.active() && dfu.generation == gen) {
            dfu.phase = DfuHelper::Phase::Idle;
            if (transferWatch_)
                transferWatch_->upgrade.disarm();
            failed = true;
            UpgradeEnd end;
            end.cause = UPGRADE_END_WRITE_FAILED;
            keepUpgradeEnd(end);
        }
    }
    // A caller told "data ready" also gets the final state, with no lock
    // held: its delegate may call back into the accessor (unregister waits
    // for the dispatch, which may wait for this lock).
    if (failed && fileVariant)
        emitUpgradeState(UPGRADE_FAILED);
    return r < 0 ? r : -1;
}

// ---- states and progress --------------------------------------------------------------

void DeviceAccessorImpl::emitUpgradeState(UpgradeState state)
{
    if (EventCallbackDelegate* d = delegate())
        d->onDfuStateUpdate(state);
}

void DeviceAccessorImpl::reportUpgradeProgress(int percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    if (percent == lastProgress_)
        return;
    lastProgress_ = static_cast<uint16_t>(percent);
    if (EventCallbackDelegate* d = delegate())
        d->onDfuProgressUpdate(static_cast<uint16_t>(percent));
}

void DeviceAccessorImpl::keepUpgradeEnd(UpgradeEnd end)
{
    end.progress = lastProgress_;
    std::lock_guard<std::mutex> g(endMu_);
    lastEnd_ = end;
}

UpgradeEnd DeviceAccessorImpl::lastUpgradeEnd() const
{
    std::lock_guard<std::mutex> g(endMu_);
    return lastEnd_;
}

// A write that fails mid-transfer is most often an unplug, which the receive
// thread notices within a few reads; its verdict is waited for a moment so
// that an unplug is told as one (failTransfersOnDeviceLost), not as a write
// failure.
namespace {
constexpr std::chrono::milliseconds kWriteFailureVerdict{1500};
}

void DeviceAccessorImpl::holdWriteFailure()
{
    DfuHelper& dfu = *dfuHelper_;
    if (!transferWatch_ || !transferWatch_->upgrade.armed()) {
        finishWriteFailure();
        return;
    }
    dfu.phase = DfuHelper::Phase::WriteFailed;
    transferWatch_->upgrade.kick(kWriteFailureVerdict);
}

void DeviceAccessorImpl::finishWriteFailure()
{
    // The sender closes the device after a failed write, so the reads fail
    // either way: only the system's list tells whether it was unplugged.
    if (device_ && !device_->present()) {
        finishUpgrade(UPGRADE_END_DEVICE_LOST);
        return;
    }
    diag("orvix: %s: firmware upgrade ended, a frame could not be written to the device",
                 deviceName().c_str());
    finishUpgrade(UPGRADE_END_WRITE_FAILED);
}

void DeviceAccessorImpl::finishUpgrade(UpgradeEndCause cause)
{
    UpgradeEnd end;
    end.cause = cause;
    endUpgrade(end);
}

void DeviceAccessorImpl::endUpgrade(const UpgradeEnd& end)
{
    keepUpgradeEnd(end);
    const UpgradeState state = end.cause == UPGRADE_END_SUCCESS ? UPGRADE_SUCCESS : UPGRADE_FAILED;
    DfuHelper& dfu = *dfuHelper_;
    dfu.phase = DfuHelper::Phase::Idle;
    if (transferWatch_)
        transferWatch_->upgrade.disarm();
    // Last: the callback may start the next upgrade.
    emitUpgradeState(state);
}

void DeviceAccessorImpl::refuseUpgrade(const char* step, uint16_t src, uint32_t value)
{
    // Said apart from silence: a refusal ends the transfer at once.
    diag(
                 "orvix: %s: firmware upgrade refused by the device (unit 0x%04x answered the %s with 0x%08x)",
                 deviceName().c_str(), src, step, value);
    UpgradeEnd end;
    end.cause = UPGRADE_END_REFUSED;
    end.unit = src;
    end.step = step;
    end.code = value;
    endUpgrade(end);
}

void DeviceAccessorImpl::onUpgradeTimeout(uint64_t generation)
{
    // Runs on the queue worker under the dispatch lock (postToQueueWorker).
    Lock g(dfuHelper_->mu);
    if (!dfuHelper_->active() || dfuHelper_->generation != generation)
        return;
    if (dfuHelper_->phase == DfuHelper::Phase::WriteFailed) {
        finishWriteFailure();
        return;
    }
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                              - dfuHelper_->lastHeard);
    diag("orvix: %s: firmware upgrade ended, the device stopped answering (nothing for %lld ms)",
                 deviceName().c_str(), static_cast<long long>(silent.count()));
    UpgradeEnd end;
    end.cause = UPGRADE_END_SILENT;
    end.silentMs = static_cast<int32_t>(std::min<long long>(silent.count(), INT32_MAX));
    endUpgrade(end);
}

// ---- frames ----------------------------------------------------------------------------

int DeviceAccessorImpl::writeBlockInfo(uint16_t wireCmd)
{
    DfuHelper& dfu = *dfuHelper_;
    dfu.resetBlock();
    const BlockSlot& s = dfu.currentBlock();
    uint8_t info[70];
    std::memcpy(info, dfu.subIndex.bytes, SubIndexHeader::kSize);
    uint8_t* p = info + SubIndexHeader::kSize;
    putBe32(p, s.target);
    putBe32(p + 4, s.sliceSize);
    putBe32(p + 8, s.sliceCount);
    putBe32(p + 12, static_cast<uint32_t>(s.length));
    std::memcpy(p + 16, s.digest, 16);
    const uint8_t* body = dfu.subIndexOn ? info : p;
    const size_t n = dfu.subIndexOn ? sizeof info : sizeof info - SubIndexHeader::kSize;
    return sendDirect(MessageBuilder::pack(wireCmd, dfu.dst, body, n));
}

int DeviceAccessorImpl::writeSlice(uint16_t wireCmd)
{
    DfuHelper& dfu = *dfuHelper_;
    const BlockSlot& s = dfu.currentBlock();
    if (!s.data || s.currentLength == 0 || s.offset + s.currentLength > s.length)
        return -1;
    uint8_t* f = dfu.frame;
    std::memcpy(f, dfu.subIndex.bytes, SubIndexHeader::kSize);
    putBe32(f + SubIndexHeader::kSize, s.sliceIndex);
    std::memcpy(f + SubIndexHeader::kSize + 4, s.data + s.offset, s.currentLength);
    const uint8_t* body = dfu.subIndexOn ? f : f + SubIndexHeader::kSize;
    const size_t n = (dfu.subIndexOn ? SubIndexHeader::kSize : 0) + 4 + s.currentLength;
    return sendDirect(MessageBuilder::pack(wireCmd, dfu.dst, body, n));
}

// ---- engine-side operations ------------------------------------------------------------
// The base accessor runs no family's sequence.

int DeviceAccessorImpl::startUpgrade()
{
    return -1;
}
int DeviceAccessorImpl::startUpgradeEx()
{
    return -1;
}
int DeviceAccessorImpl::sendUpgradeInfo()
{
    return 0;
}
int DeviceAccessorImpl::sendUpgradeInfoEx()
{
    return 0;
}
int DeviceAccessorImpl::sendUpgradeData()
{
    return 0;
}
int DeviceAccessorImpl::sendUpgradeDataEx()
{
    return 0;
}
int DeviceAccessorImpl::stopUpgrade()
{
    return 0;
}

int AlphaDeviceAccessor::startUpgrade()
{
    // A write that took nothing (device closed) is a failure too.
    return sendUpgradeInfo() > 0 ? 0 : -1;
}
int AlphaDeviceAccessor::startUpgradeEx()
{
    return -1;
}
int AlphaDeviceAccessor::sendUpgradeInfo()
{
    dfuHelper_->clearReady(dfuHelper_->dst);
    return writeBlockInfo(0x0001);
}
int AlphaDeviceAccessor::sendUpgradeInfoEx()
{
    return 0;
}
int AlphaDeviceAccessor::sendUpgradeData()
{
    return writeSlice(0x0002);
}
int AlphaDeviceAccessor::sendUpgradeDataEx()
{
    return 0;
}
int AlphaDeviceAccessor::stopUpgrade()
{
    return 0;
}

int BetaDeviceAccessor::startUpgrade()
{
    dfuHelper_->clearReady(dfuHelper_->dst);
    lastSliceIndex_ = -1;
    return sendFrame(0x0003, 0xFFFF);
}
int BetaDeviceAccessor::startUpgradeEx()
{
    return sendUpgradeInfoEx() > 0 ? 0 : -1;
}
int BetaDeviceAccessor::sendUpgradeInfo()
{
    dfuHelper_->clearReady(dfuHelper_->dst);
    return writeBlockInfo(0x0005);
}
int BetaDeviceAccessor::sendUpgradeInfoEx()
{
    return writeBlockInfo(0x0011);
}
int BetaDeviceAccessor::sendUpgradeData()
{
    dfuHelper_->clearReady(dfuHelper_->dst);
    lastSliceIndex_ = static_cast<int>(dfuHelper_->currentBlock().sliceIndex);
    return writeSlice(0x0006);
}
int BetaDeviceAccessor::sendUpgradeDataEx()
{
    return writeSlice(0x0012);
}
int BetaDeviceAccessor::stopUpgrade()
{
    dfuHelper_->clearReady(dfuHelper_->dst);
    static const uint8_t zero[4] = {0, 0, 0, 0};
    return sendFrame(0x0004, 0xFFFF, zero, sizeof zero);
}

// ---- reply steps ------------------------------------------------------------------------

void DeviceAccessorImpl::onUpgradeReply(UniCmd cmd, const ProtocolMessage& msg)
{
    const bool alpha = protocol_ == PROTOCOL_ALPHA;
    const bool mine = alpha
        ? (cmd == 0xA0001 || cmd == 0xA0002)
        : (cmd == 0xB0003 || cmd == 0xB0004 || cmd == 0xB0005 || cmd == 0xB0006 || cmd == 0xB0011 || cmd == 0xB0012);
    if (!mine)
        return;

    DfuHelper& dfu = *dfuHelper_;
    Lock g(dfu.mu);
    // Answers with no upgrade running (late ones of an ended transfer), or
    // after a frame could not be written, are dropped.
    if (!dfu.active() || dfu.phase == DfuHelper::Phase::WriteFailed)
        return;
    const uint64_t gen = dfu.generation;
    auto stillOurs = [&] { return dfu.active() && dfu.generation == gen; };
    auto kick = [&](std::chrono::milliseconds t) {
        dfu.lastHeard = std::chrono::steady_clock::now();
        if (transferWatch_)
            transferWatch_->upgrade.kick(t);
    };
    const uint16_t src = msg.src();
    bool ok4 = false;
    const uint32_t v = value4(msg, &ok4);
    const bool exact4 = msg.payloadSize() == 4;

    // Sends every slice of the current block in one go (Alpha and extended).
    auto sendAllSlices = [&](bool extended) {
        emitUpgradeState(UPGRADE_TRANSFERRING);
        if (!stillOurs())
            return;
        dfu.phase = DfuHelper::Phase::Slices;
        while (dfu.hasSlicesLeft()) {
            if (extended && dfu.packetInterval)
                std::this_thread::sleep_for(std::chrono::milliseconds(dfu.packetInterval));
            const int w = extended ? sendUpgradeDataEx() : sendUpgradeData();
            if (w <= 0) {
                // The device did not get the slice: it cannot succeed.
                holdWriteFailure();
                return;
            }
            // These sequences answer no slice: a slice the device took
            // (its write done) is as far as is known.
            reportUpgradeProgress(dfu.progress());
            if (!stillOurs())
                return;
            dfu.increaseSliceIndex();
            kick(dfu.timeouts.step);
        }
        reportUpgradeProgress(100);
        if (!stillOurs())
            return;
        dfu.phase = DfuHelper::Phase::Verifying;
        kick(dfu.timeouts.verify);
        emitUpgradeState(UPGRADE_VERIFYING);
    };

    auto verdict = [&] {
        if (!ok4)
            return;
        if (v == kRefused)
            refuseUpgrade("data", src, v);
        else if (v == kBlockDone && dfu.phase == DfuHelper::Phase::Verifying)
            finishUpgrade(UPGRADE_END_SUCCESS);
    };

    if (alpha || dfu.extended) {
        const bool info = cmd == 0xA0001 || cmd == 0xB0011;
        const bool result = cmd == 0xA0002 || cmd == 0xB0012;
        if (dfu.extended != (cmd == 0xB0011 || cmd == 0xB0012))
            return;  // other sequence
        kick(dfu.phase == DfuHelper::Phase::Verifying ? dfu.timeouts.verify : dfu.timeouts.step);
        if (info) {
            if (dfu.phase != DfuHelper::Phase::Starting)
                return;
            if (!ok4 || v != 0) {
                refuseUpgrade("block info", src, v);
                return;
            }
            sendAllSlices(dfu.extended);
        } else if (result) {
            verdict();
        }
        return;
    }

    // Beta sequence.
    auto* beta = static_cast<BetaDeviceAccessor*>(this);
    const bool targeted = (src & dfu.dst) != 0;
    switch (cmd) {
    case 0xB0003:  // start answered
        if (dfu.phase != DfuHelper::Phase::Starting)
            return;
        kick(dfu.timeouts.step);
        if (exact4 && v == 0) {
            dfu.markReady(src);
            if (!dfu.allReady())
                return;
            dfu.phase = DfuHelper::Phase::BlockInfo;
            if (beta->sendUpgradeInfo() <= 0) {
                holdWriteFailure();
                return;
            }
            emitUpgradeState(UPGRADE_TRANSFERRING);
        } else if (targeted) {
            refuseUpgrade("start", src, v);
        }
        return;
    case 0xB0005:  // block info answered
        if (dfu.phase != DfuHelper::Phase::BlockInfo)
            return;
        kick(dfu.timeouts.step);
        if (exact4 && v == 0) {
            dfu.markReady(src);
            if (!dfu.allReady())
                return;
            dfu.resetBlockStat();
            dfu.increaseSliceIndex();
            dfu.phase = DfuHelper::Phase::Slices;
            if (beta->sendUpgradeData() <= 0)
                holdWriteFailure();
        } else if (exact4 && (targeted || dfu.subIndexOn)) {
            // The block info went to the destination only: a unit that
            // answers it with anything but 0 refuses the block. Waiting
            // would only turn the refusal into a time-out.
            refuseUpgrade("block info", src, v);
        }
        return;
    case 0xB0006: {  // slice answered
        if (dfu.phase != DfuHelper::Phase::Slices || !exact4)
            return;
        kick(dfu.timeouts.step);
        if (v == kRefused) {
            refuseUpgrade("slice", src, v);
            return;
        }
        BlockSlot& s = dfu.currentBlock();
        if (v == kBlockDone) {
            dfu.markReady(src);
            if (!dfu.allReady())
                return;
            // The whole block answered for.
            reportUpgradeProgress(dfu.progress());
            if (!stillOurs())
                return;
            if (dfu.nextBlock()) {
                dfu.phase = DfuHelper::Phase::BlockInfo;
                if (beta->sendUpgradeInfo() <= 0)
                    holdWriteFailure();
                return;
            }
            reportUpgradeProgress(100);
            if (!stillOurs())
                return;
            dfu.phase = DfuHelper::Phase::Verifying;
            if (beta->stopUpgrade() != 0) {
                holdWriteFailure();
                return;
            }
            kick(dfu.timeouts.verify);
            emitUpgradeState(UPGRADE_VERIFYING);
            return;
        }
        // The unit asks for the next slice; any other index is ignored.
        if (v != s.sliceIndex + 1 || s.offset + s.currentLength >= s.length)
            return;
        dfu.markReady(src);
        if (!dfu.allReady())
            return;
        // Told once every unit has answered for the slice, before the next
        // one goes: never a slice that is still on its way.
        reportUpgradeProgress(dfu.progress());
        if (!stillOurs())
            return;
        dfu.increaseSliceIndex();
        if (beta->sendUpgradeData() <= 0) {
            holdWriteFailure();
            return;
        }
        if (dfu.packetInterval)
            std::this_thread::sleep_for(std::chrono::milliseconds(dfu.packetInterval));
        return;
    }
    case 0xB0004:  // stop answered
        if (dfu.phase != DfuHelper::Phase::Verifying)
            return;
        kick(dfu.timeouts.verify);
        dfu.markReady(src);
        if (dfu.allReady())
            finishUpgrade(UPGRADE_END_SUCCESS);
        return;
    default:
        return;
    }
}

UpgradeEnd upgradeEnd(const DeviceAccessor* accessor)
{
    const auto* impl = dynamic_cast<const DeviceAccessorImpl*>(accessor);
    return impl ? impl->lastUpgradeEnd() : UpgradeEnd{};
}

}  // namespace orvix
