// Parameter-file transfer: announcement with MD5 and size, chunks each after
// every addressed unit accepted the previous step, then an end frame.
#include "accessor_impl.h"
#include "bin_parser.h"
#include "dfu_helper.h"
#include "fbf_helper.h"
#include "diag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvix {

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// A unit accepts a step with "errno":0 in its answer (and not "errno":01 ...).
bool accepted(const ProtocolMessage& msg)
{
    static const char key[] = "\"errno\":0";
    const size_t n = sizeof key - 1;
    const auto* p = reinterpret_cast<const char*>(msg.payload());
    const size_t len = msg.payloadSize();
    for (size_t i = 0; i + n <= len; ++i) {
        if (std::memcmp(p + i, key, n) != 0)
            continue;
        if (i + n == len || p[i + n] < '0' || p[i + n] > '9')
            return true;
    }
    return false;
}

}  // namespace

bool DeviceAccessorImpl::fbfRunning() const
{
    return fbfHelper_->active();
}

void DeviceAccessorImpl::emitFbfState(UpgradeState state, uint16_t dst)
{
    if (EventCallbackDelegate* d = delegate())
        d->onSetFbfParamState(state, dst);
}

// Ends the running transfer (optionally telling the device with an end
// frame) without reporting it; false when none was running.
bool DeviceAccessorImpl::endFbf(bool sendEnd, uint16_t* dst)
{
    FbfHelper& fbf = *fbfHelper_;
    Lock g(fbf.mu);
    if (!fbf.active())
        return false;
    *dst = fbf.getFbfDeviceDst();
    if (sendEnd)
        sendFrame(0x0113, *dst);
    fbf.fbfEnd();
    fbf.phase = FbfHelper::Phase::Idle;
    if (transferWatch_)
        transferWatch_->fbf.disarm();
    return true;
}

// Ends the running transfer as failed and reports it. On the worker only
// (callers' threads report with no lock held, see setFbfParam).
void DeviceAccessorImpl::failFbf(bool sendEnd)
{
    FbfHelper& fbf = *fbfHelper_;
    Lock g(fbf.mu);
    uint16_t dst = 0;
    if (endFbf(sendEnd, &dst))
        emitFbfState(UPGRADE_FAILED, dst);
}

uint16_t DeviceAccessorImpl::unitsToAnswer(uint16_t dst) const
{
    // Units are addressed 0x02 << index; the last device information says
    // how many there are. Without one only the main unit is known to be there.
    const int count = knownUnits_.load();
    if (count <= 0)
        return dst == 0xFFFF ? uint16_t(0x0002) : dst;
    uint32_t present = 0;
    for (int i = 0; i < count && i < 15; ++i)
        present |= 0x0002u << i;
    const auto required = static_cast<uint16_t>(dst & present);
    // A destination naming no unit that is there waits for what it names
    // (and ends by the time-out).
    return required ? required : dst;
}

int DeviceAccessorImpl::setFbfParam(const char* path, uint16_t dst)
{
    FbfHelper& fbf = *fbfHelper_;
    // One transfer at a time: answers carry nothing that tells two apart.
    if (fbf.active())
        return -1;
    char md5[33] = {};
    long long size = -1;
    uint64_t gen = 0;
    {
        Lock g(fbf.mu);
        if (fbf.active())
            return -1;
        if (!deviceOpen())
            return -1;
        if (fbf.loadLocalFile(path) != 0)
            return -1;
        size = fbf.getFileSize();
        if (size < 0 || fbf.getFileMd5(md5) != 0) {
            fbf.fbfEnd();
            return -1;
        }
        fbf.resetReadyFlag();
        // A transfer to every unit (0xFFFF) is complete once every unit
        // that is there has accepted: no answer comes from the others.
        fbf.setFbfDeviceDst(dst, unitsToAnswer(dst));
        fbf.phase = FbfHelper::Phase::Announced;
        gen = transferWatch_ ? transferWatch_->fbf.arm(fbf.timeout) : 0;
        fbf.generation = gen;
    }
    // On the caller's thread with no lock held, before anything goes out.
    emitFbfState(UPGRADE_DATA_READY, dst);

    uint16_t ended = 0;
    {
        Lock g(fbf.mu);
        if (!fbf.active() || fbf.generation != gen)
            return -1;
        char text[96];
        const int n = std::snprintf(text, sizeof text, "{\"md5\":\"%s\",\"size\":%lld}", md5, size);
        const int r = sendFrame(0x0111, dst, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n));
        if (r == 0)
            return 0;
        if (!endFbf(false, &ended))
            return -1;
    }
    // Not sent: the caller learns it from the result and the final state,
    // reported with no lock held.
    emitFbfState(UPGRADE_FAILED, ended);
    return -1;
}

int DeviceAccessorImpl::getFbfParam(uint16_t dst)
{
    return sendFrame(0x0114, dst);
}

void DeviceAccessorImpl::onFbfTimeout(uint64_t generation)
{
    // Runs on the queue worker under the dispatch lock (postToQueueWorker).
    FbfHelper& fbf = *fbfHelper_;
    Lock g(fbf.mu);
    if (!fbf.active() || fbf.generation != generation)
        return;
    diag("orvix: %s: parameter-file transfer ended, the device stopped answering",
                 deviceName().c_str());
    failFbf(false);
}

void DeviceAccessorImpl::onParameterFileReply(UniCmd cmd, const ProtocolMessage& msg)
{
    if (cmd != 0xC0111 && cmd != 0xC0112 && cmd != 0xC0113)
        return;
    FbfHelper& fbf = *fbfHelper_;
    Lock g(fbf.mu);
    if (!fbf.active())
        return;  // a late answer of an ended transfer
    using Phase = FbfHelper::Phase;
    const Phase expected = cmd == 0xC0111 ? Phase::Announced : cmd == 0xC0112 ? Phase::Chunks : Phase::Ending;
    if (fbf.phase != expected)
        return;
    if (transferWatch_)
        transferWatch_->fbf.kick();
    const uint16_t dst = fbf.getFbfDeviceDst();

    if (!accepted(msg)) {
        // Refused: the device is told with an end frame unless it refused the end.
        failFbf(cmd != 0xC0113);
        return;
    }
    if (!fbf.isAllDevicesReady(msg.src()))
        return;

    if (cmd == 0xC0113) {
        fbf.fbfEnd();
        fbf.phase = Phase::Idle;
        if (transferWatch_)
            transferWatch_->fbf.disarm();
        emitFbfState(UPGRADE_SUCCESS, dst);
        return;
    }

    // Chunks fit one output report of the device after the frame overhead.
    int reportLen = device_ ? device_->getOutputReportLen() : 0;
    if (reportLen <= 16)
        reportLen = 64;
    const size_t chunk = static_cast<size_t>(std::min(reportLen, 4096) - 16);
    unsigned char buf[4096];
    const int got = fbf.getCurrentBuffer(buf, chunk);
    fbf.resetReadyFlag();
    int r;
    if (got > 0) {
        fbf.phase = Phase::Chunks;
        r = sendFrame(0x0112, dst, buf, static_cast<size_t>(got));
    } else if (got == 0) {
        fbf.phase = Phase::Ending;
        r = sendFrame(0x0113, dst);
    } else {
        failFbf(true);
        return;
    }
    if (r != 0) {
        failFbf(false);
        return;
    }
    if (cmd == 0xC0111)
        emitFbfState(UPGRADE_TRANSFERRING, dst);
    return;
}

}  // namespace orvix
