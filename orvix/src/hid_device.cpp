#include "hid_device.h"

#include "hidport/hidport.h"
#include "diag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace hp = vyrnos::hidport;

namespace orvix {

namespace {
constexpr int kProbeLength = 8;
constexpr int kDefaultReportLength = 1024;
}  // namespace

HidDevice::HidDevice(std::string path) : path_(std::move(path)) {}

HidDevice::~HidDevice()
{
    HidDevice::close();
}

int HidDevice::open()
{
    std::unique_lock<std::shared_mutex> g(lock_);
    if (handle_)
        return 0;
    hp::init();
    handle_ = hp::openPath(path_.c_str());
    return handle_ ? 0 : -2;
}

int HidDevice::close()
{
    std::unique_lock<std::shared_mutex> g(lock_);
    if (handle_) {
        hp::close(handle_);
        handle_ = nullptr;
    }
    std::vector<uint8_t>().swap(writeBuffer_);
    return 0;
}

bool HidDevice::present() const
{
    hp::init();
    hid_device_info* all = hp::enumerate(0, 0);
    bool found = false;
    for (hid_device_info* d = all; d && !found; d = d->next)
        found = d->path && path_ == d->path;
    hp::freeEnumeration(all);
    return found;
}

bool HidDevice::isOpen() const
{
    std::shared_lock<std::shared_mutex> g(lock_);
    return handle_ != nullptr;
}

int HidDevice::readLocked(uint8_t* buffer, uint32_t length, int timeoutMs)
{
    if (!handle_)
        return -1;
    return hp::readTimeout(handle_, buffer, length, timeoutMs);
}

int HidDevice::read(uint8_t* buffer, uint32_t length, int timeoutMs)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    return readLocked(buffer, length, timeoutMs);
}

int HidDevice::writeLocked(const uint8_t* bytes, uint32_t length)
{
    if (!handle_)
        return -1;
    int n = hp::write(handle_, bytes, length);
    if (n < 0) {
        const wchar_t* err = hp::error(handle_);
        diag("Error writing to device: %s", wideToUtf8(err).c_str());
        return -1;
    }
    return n;
}

int HidDevice::write(const uint8_t* bytes, uint32_t length)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    return writeLocked(bytes, length);
}

OvxHidDevice::OvxHidDevice(std::string path, uint8_t reportId) : HidDevice(std::move(path)), reportId_(reportId) {}

int OvxHidDevice::open()
{
    int r = HidDevice::open();
    if (r != 0)
        return r;
    std::unique_lock<std::shared_mutex> g(lock_);
    outputReportLen_ = inputReportLen_ = kDefaultReportLength;
    // hidraw neither pads a short report nor reports the padded length, so the
    // length comes from the report descriptor; the probe's count is the
    // fallback where no descriptor can be read.
    descriptor_ = hp::reportDescriptor(path_.c_str());
    int fromDescriptor = hp::outputReportLength(descriptor_, reportId_);
    if (fromDescriptor == hp::kReportOutOfRange) {
        diag(
                     "orvix: %s refused: its report descriptor declares an output report longer than %d bytes",
                     path_.c_str(), hp::kMaxReportLength);
        return -4;
    }
    std::vector<uint8_t> probe(static_cast<size_t>(std::max(fromDescriptor, kProbeLength)), 0);
    probe[0] = reportId_;
    int n = writeLocked(probe.data(), static_cast<uint32_t>(probe.size()));
    if (n <= 0)
        return -4;
    outputReportLen_ = fromDescriptor > 0 ? fromDescriptor : n;
    // A report must carry the id and at least one frame byte.
    if (outputReportLen_ < 2)
        return -4;
    try {
        writeBuffer_.assign(static_cast<size_t>(outputReportLen_), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int OvxHidDevice::read(uint8_t* buffer, uint32_t length, int timeoutMs)
{
    if (!buffer || length == 0)
        return -1;
    std::shared_lock<std::shared_mutex> g(lock_);
    if (reportId_ != 0)
        return readLocked(buffer, length, timeoutMs);
    // Unnumbered reports arrive without their id byte: put the 0 back in front.
    if (length < 2)
        return -1;
    int n = readLocked(buffer + 1, length - 1, timeoutMs);
    if (n > 0) {
        buffer[0] = 0;
        ++n;
    }
    return n;
}

int OvxHidDevice::write(const uint8_t* frame, uint32_t length)
{
    std::lock_guard<std::mutex> w(writeLock_);
    // Held for the whole frame so that close cannot free the buffer between reports.
    std::shared_lock<std::shared_mutex> g(lock_);
    if (!handle_ || writeBuffer_.size() < 2)
        return -1;
    if (length == 0)
        return 0;
    const size_t L = writeBuffer_.size();
    const size_t room = L - 1;
    int sum = 0;
    size_t off = 0;
    while (off < length) {
        size_t chunk = std::min<size_t>(length - off, room);
        std::fill(writeBuffer_.begin(), writeBuffer_.end(), 0);
        writeBuffer_[0] = reportId_;
        std::memcpy(writeBuffer_.data() + 1, frame + off, chunk);
        int n = writeLocked(writeBuffer_.data(), static_cast<uint32_t>(L));
        if (n < 0)
            return -1;
        // A report that went nowhere leaves the frame cut short: the device
        // never gets it whole, so the frame is not sent.
        if (n == 0)
            return kCutShort;
        sum += n;
        off += chunk;
    }
    return sum;
}

int OvxHidDevice::writeRaw(const uint8_t* report, uint32_t length)
{
    std::lock_guard<std::mutex> w(writeLock_);
    std::shared_lock<std::shared_mutex> g(lock_);
    if (!handle_ || !report || length == 0)
        return -1;
    std::vector<uint8_t> padded(report, report + length);
    // Pad to this report's own length where the descriptor declares one.
    int want = hp::outputReportLength(descriptor_, report[0]);
    if (want == hp::kReportOutOfRange)
        return -1;
    if (want > 0 && padded.size() < static_cast<size_t>(want))
        padded.resize(static_cast<size_t>(want), 0);
    return writeLocked(padded.data(), static_cast<uint32_t>(padded.size()));
}

}  // namespace orvix
