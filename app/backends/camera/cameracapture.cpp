/*
 * Opens capture cameras through a VideoBackend (the simulated one when the environment supplies
 * it, otherwise V4L2), settles on a format it can decode, streams on a worker thread and hands out
 * the latest frame on request. CameraCapture asks the singleton CaptureManager for a slot;
 * buildCaptureGraph opens the device, picks the format, starts streaming and starts a thread whose
 * frames go to a FrameGrabberCallback that holds at most one pending frame. copyLatestFrame takes
 * that frame, converts it into the caller's buffer and requeues it. The manager keeps only weak
 * references to slots, so a slot lives while some CameraCapture holds it. Property reads and
 * writes map ids to V4L2 controls; size, format and frame-rate changes build a new slot.
 */
#include "cameracapture.h"

#include "sim/simcamera.h"

#include <QDebug>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace vyrnos::camera {
namespace {

constexpr int kBufferCount = 4;  // one waiting, one being converted, two for the camera

struct ControlMap
{
    int id;
    uint32_t cid;
    uint32_t autoCid;  // the automatic mode that decides the flags, or 0
};
// autoCid names the control whose value decides the auto or manual flags of a property; 0 means
// the property always reports manual.
const ControlMap kControls[] = {
    {PropBrightness, V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS},
    {PropContrast, V4L2_CID_CONTRAST, 0},
    {PropSaturation, V4L2_CID_SATURATION, 0},
    {PropHue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {PropGain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
    {PropExposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
    {PropWhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {PropSharpness, V4L2_CID_SHARPNESS, 0},
    {PropGamma, V4L2_CID_GAMMA, 0},
    {PropZoom, V4L2_CID_ZOOM_ABSOLUTE, 0},
    {PropFocus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
    {PropBacklight, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {PropPan, V4L2_CID_PAN_ABSOLUTE, 0},
    {PropTilt, V4L2_CID_TILT_ABSOLUTE, 0},
    {PropIris, V4L2_CID_IRIS_ABSOLUTE, 0},
    {PropPowerLine, V4L2_CID_POWER_LINE_FREQUENCY, 0},
};

// A linear search; ids with no entry, such as the frame size or rate, give null and are handled by
// the callers themselves.
const ControlMap* controlFor(int id)
{
    for (const auto& c : kControls)
        if (c.id == id)
            return &c;
    return nullptr;
}

constexpr int kFlagAuto = 1;
constexpr int kFlagManual = 2;

// Reports manual when there is no auto control or it cannot be read. Exposure's auto control is a
// menu in which every value but V4L2_EXPOSURE_MANUAL, including 0, is an automatic mode, so it
// cannot use the plain nonzero test below.
int autoFlags(VideoDevice& dev, uint32_t autoCid)
{
    int32_t v = 0;
    if (!autoCid || !dev.getControl(autoCid, &v))
        return kFlagManual;
    if (autoCid == V4L2_CID_EXPOSURE_AUTO)
        return v == V4L2_EXPOSURE_MANUAL ? kFlagManual : kFlagAuto;
    return v ? kFlagAuto : kFlagManual;
}

// NaN and infinities become 0; clamping before rounding keeps lround within int32, so 2.5 gives 3
// and 1e12 gives INT32_MAX.
int32_t toControlValue(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
}

// realpath runs only when the strings differ; a path that cannot be resolved makes the nodes
// different, and both results are freed whatever happened.
bool sameNode(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // /dev/v4l/by-id/... names the same node as the /dev/videoN it points at.
    char* ra = ::realpath(a.c_str(), nullptr);
    char* rb = ra ? ::realpath(b.c_str(), nullptr) : nullptr;
    bool same = ra && rb && std::string(ra) == rb;
    std::free(ra);
    std::free(rb);
    return same;
}

}  // namespace

// ---------------------------------------------------------------------------

FrameGrabberCallback::FrameGrabberCallback(VideoDevice* device, const PixFormat& format)
    : device_(device), format_(format)
{
}

FrameGrabberCallback::~FrameGrabberCallback() = default;

bool FrameGrabberCallback::sampleCallback(const FrameRef& frame)
{
    std::lock_guard<std::mutex> g(mu_);
    if (hasPending_) {
        ++stats_.droppedBusy;
        return false;
    }
    if (frame.error || !frame.data || !sampleLengthOk(format_, frame.bytesUsed, frame.length)) {
        ++stats_.droppedLength;
        return false;
    }
    pending_ = frame;
    hasPending_ = true;
    ++stats_.kept;
    return true;
}

// Clearing the flag lets the next sampleCallback keep another frame; the frame taken must be given
// back through release.
bool FrameGrabberCallback::take(FrameRef* out)
{
    std::lock_guard<std::mutex> g(mu_);
    if (!hasPending_)
        return false;
    *out = pending_;
    hasPending_ = false;
    return true;
}

// Returns the frame's buffer to the driver's queue so the camera can fill it again.
void FrameGrabberCallback::release(const FrameRef& frame)
{
    device_->requeue(frame.index);
}

FrameGrabberCallback::Stats FrameGrabberCallback::stats() const
{
    std::lock_guard<std::mutex> g(mu_);
    return stats_;
}

// ---------------------------------------------------------------------------

CaptureDeviceSlot::~CaptureDeviceSlot()
{
    release();
}

// The order matters: interrupt makes waitFrame return Interrupted so the thread ends, the join
// comes before the callback is freed because the thread holds a raw pointer to it, and streaming
// stops only once no thread waits on the device. Each step checks its own member, so release after
// a failed build and again in the destructor does nothing the second time.
void CaptureDeviceSlot::release()
{
    if (device)
        device->interrupt();
    if (streamThread.joinable())
        streamThread.join();
    callback.reset();
    if (device)
        device->stopStreaming();
    device.reset();
    frameBuffer.clear();
    frameBuffer.shrink_to_fit();
    scratch.clear();
    setUp = false;
}

// ---------------------------------------------------------------------------

CaptureManager& CaptureManager::instance()
{
    // Created on first use and shared by every caller for the rest of the program.
    static CaptureManager m;
    return m;
}

void CaptureManager::setBackend(std::shared_ptr<VideoBackend> backend)
{
    std::lock_guard<std::mutex> g(mu_);
    backend_ = std::move(backend);
}

// The backend is chosen on the first call under mu_; setBackend before that call replaces the
// default.
std::shared_ptr<VideoBackend> CaptureManager::backend()
{
    std::lock_guard<std::mutex> g(mu_);
    if (!backend_) {
        if (auto sim = sim::backendFromEnvironment()) {
            qInfo().noquote() << __func__ << "using the simulated cameras of the device scenario";
            backend_ = sim;
        } else {
            backend_ = makeV4l2Backend();
        }
    }
    return backend_;
}

int CaptureManager::enumerateCaptureDevices(std::vector<NodeInfo>* out)
{
    std::vector<NodeInfo> nodes = backend()->enumerate();
    for (const auto& n : nodes)
        qDebug().noquote() << __func__ << "Video device: " << QString::fromStdString(n.path)
                           << QString::fromStdString(n.name);
    if (out)
        *out = nodes;
    return static_cast<int>(nodes.size());
}

namespace {
// An exact match is tried over every node before any realpath comparison, so a link such as a
// by-id name finds its videoN node only when no node has the text itself; an empty path finds
// nothing.
int indexOfPath(const std::vector<NodeInfo>& nodes, const std::string& path)
{
    if (path.empty())
        return -1;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].path == path)
            return static_cast<int>(i);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (sameNode(nodes[i].path, path))
            return static_cast<int>(i);
    return -1;
}
}  // namespace

int CaptureManager::findDeviceByPath(const std::string& path)
{
    return indexOfPath(backend()->enumerate(), path);
}

// index must lie in [0, kMaxDevices). buildMu_ lets one slot be built at a time, while mu_ guards
// slots_ alone. With reuse, an existing slot is returned only if it is set up, not lost and at the
// same path.
std::shared_ptr<CaptureDeviceSlot> CaptureManager::openSlot(int index, const std::string& path, const SlotSettings& s,
                                                            bool reuse, OpenFailure* why)
{
    if (why)
        *why = OpenFailure::None;
    if (index < 0 || index >= kMaxDevices) {
        if (why)
            *why = OpenFailure::NotFound;
        return nullptr;
    }
    std::lock_guard<std::mutex> g(buildMu_);
    if (reuse) {
        std::shared_ptr<CaptureDeviceSlot> cur;
        {
            std::lock_guard<std::mutex> l(mu_);
            cur = slots_[index].lock();
        }
        if (cur && cur->setUp && !cur->lost && cur->path == path)
            return cur;
    }
    auto slot = std::make_shared<CaptureDeviceSlot>();
    slot->deviceIndex = index;
    slot->path = path;
    slot->requestedWidth = s.width;
    slot->requestedHeight = s.height;
    slot->requestedFourcc = s.fourcc;
    slot->sizeRequested = s.sizeRequested;
    slot->requestedFps = s.fps;
    slot->convertY16 = s.convertY16;
    if (!buildCaptureGraph(*slot)) {
        if (why)
            *why = slot->failure;
        return nullptr;
    }
    std::lock_guard<std::mutex> l(mu_);
    // A weak reference: once the last CameraCapture drops the slot it is destroyed, and the next
    // reuse builds a new one.
    slots_[index] = slot;
    return slot;
}

bool CaptureManager::buildCaptureGraph(CaptureDeviceSlot& slot)
{
    // Every failure logs, records why and releases whatever the slot had opened so far.
    auto fail = [&](const char* why, OpenFailure failure) {
        qDebug().noquote() << __func__ << QString::fromStdString(slot.path) << why;
        slot.failure = failure;
        slot.release();
        return false;
    };
    std::vector<NodeInfo> nodes;
    enumerateCaptureDevices(&nodes);
    for (const auto& n : nodes)
        if (n.path == slot.path)
            slot.friendlyName = n.name;
    // errno is cleared so the EBUSY test reflects this open only.
    errno = 0;
    slot.device = backend()->open(slot.path);
    if (!slot.device) {
        const bool busy = errno == EBUSY;
        return fail(busy ? "is held by another program" : "cannot be opened",
                    busy ? OpenFailure::InUse : OpenFailure::NotFound);
    }
    VideoDevice& dev = *slot.device;
    // A refusal because another program streams the camera says so.
    auto refusal = [&] { return dev.busy() ? OpenFailure::InUse : OpenFailure::Unusable; };

    PixFormat original;
    const bool haveOriginal = dev.format(&original);
    const std::vector<Capability> caps = dev.capabilities();
    PixFormat chosen;
    bool accepted = false;
    // A format counts only when the driver reports back exactly the fourcc, width and height asked
    // for.
    auto trySet = [&](uint32_t f, int w, int h) {
        PixFormat actual;
        if (dev.setFormat(f, w, h, &actual) && actual.fourcc == f && actual.width == w && actual.height == h) {
            chosen = actual;
            return true;
        }
        return false;
    };
    // Preferences in order: each exact-size candidate for a requested size, then the nearest size
    // the capabilities offer, then the format the device already had.
    if (slot.sizeRequested) {
        for (uint32_t f : exactSizeCandidates(caps, slot.requestedWidth, slot.requestedHeight, slot.requestedFourcc))
            if ((accepted = trySet(f, slot.requestedWidth, slot.requestedHeight)))
                break;
        if (!accepted) {
            SizeChoice near = nearestSize(caps, slot.requestedWidth, slot.requestedHeight);
            if (near.found)
                accepted = trySet(near.fourcc, near.width, near.height);
        }
    }
    if (!accepted && haveOriginal && canDecode(original.fourcc)) {
        accepted = trySet(original.fourcc, original.width, original.height);
        // When the original format cannot be set again but the device still reports its fourcc,
        // the current format is kept as it is.
        if (!accepted && dev.format(&chosen) && chosen.fourcc == original.fourcc)
            accepted = true;
    }
    if (!accepted || !canDecode(chosen.fourcc) || chosen.width <= 0 || chosen.height <= 0)
        return fail(dev.busy() ? "is streamed by another program" : "offers no format that can be shown", refusal());
    if (slot.requestedFps > 0)
        dev.setFrameRate(slot.requestedFps);

    slot.format = chosen;
    slot.chosenFourcc = chosen.fourcc;
    slot.frameWidth = chosen.width;
    slot.frameHeight = chosen.height;
    // One converted frame: for 1280 by 720 at 3 bytes per pixel that is 2,764,800 bytes.
    slot.frameBuffer.assign(
        static_cast<size_t>(chosen.width) * chosen.height * frameBytesPerPixel(chosen.fourcc, slot.convertY16), 0);
    slot.callback = std::make_unique<FrameGrabberCallback>(slot.device.get(), chosen);
    if (!dev.startStreaming(kBufferCount))
        return fail(dev.busy() ? "is streamed by another program" : "refuses to stream", refusal());

    slot.lost = false;
    VideoDevice* d = slot.device.get();
    FrameGrabberCallback* cb = slot.callback.get();
    std::atomic<bool>* lost = &slot.lost;
    // The thread holds raw pointers into the slot, which stays valid because release joins it
    // before any of them is freed. A wait ends after 500 ms without a frame and loops; Lost sets
    // the flag that grab reports, and a frame the callback refuses goes straight back to the
    // queue.
    slot.streamThread = std::thread([d, cb, lost] {
        for (;;) {
            FrameRef f;
            VideoDevice::Wait w = d->waitFrame(500, &f);
            if (w == VideoDevice::Wait::Interrupted)
                break;
            if (w == VideoDevice::Wait::Lost) {
                lost->store(true);
                break;
            }
            if (w == VideoDevice::Wait::Frame && !cb->sampleCallback(f))
                d->requeue(f.index);
        }
    });
    slot.setUp = true;
    qDebug().noquote() << __func__ << QString::fromStdString(slot.path) << "streams"
                       << QString::fromStdString(fourccText(chosen.fourcc)) << chosen.width << "x" << chosen.height;

    // When the variable names a file, one line per opened stream is appended to it.
    if (const char* dump = std::getenv("VYRNOS_CAPTURE_DUMP"); dump && *dump) {
        std::ofstream out(dump, std::ios::app);
        out << slot.path << " \"" << slot.friendlyName << "\" " << fourccText(chosen.fourcc) << ' ' << chosen.width
            << 'x' << chosen.height << " bytesperline " << chosen.bytesPerLine << " fps "
            << (slot.requestedFps > 0 ? slot.requestedFps : 0) << '\n';
    }
    return true;
}

// Returns false when no new frame is waiting, leaving dst untouched. The buffer is requeued
// whether or not conversion succeeded; failures are logged at the 1st, 101st, 201st and so on.
bool CaptureManager::copyLatestFrame(CaptureDeviceSlot& slot, OutLayout layout, uint8_t* dst, int dstStride)
{
    if (!slot.setUp || !slot.callback)
        return false;
    FrameRef f;
    if (!slot.callback->take(&f))
        return false;
    bool ok = convertFrame(f.data, f.bytesUsed, slot.format, dst, dstStride, layout, slot.convertY16, &slot.scratch);
    slot.callback->release(f);
    if (!ok && (slot.decodeFailures++ % 100) == 0)
        qWarning().noquote() << __func__ << QString::fromStdString(slot.path) << "sent a frame that cannot be decoded ("
                             << QString::fromStdString(fourccText(slot.format.fourcc)) << f.bytesUsed << "bytes)";
    return ok;
}

// ---------------------------------------------------------------------------

CameraCapture::CameraCapture(const std::string& devicePath) : path_(devicePath)
{
    // One enumeration for the search and the open, so a camera plugged in
    // between them cannot shift the index onto another one.
    std::vector<NodeInfo> nodes;
    CaptureManager::instance().enumerateCaptureDevices(&nodes);
    openIndex(indexOfPath(nodes, devicePath), nodes);
}

CameraCapture::~CameraCapture()
{
    close();
}

// path_ becomes the enumerated node's path, and a failure openSlot left unset is reported as
// Unusable.
void CameraCapture::openIndex(int index, const std::vector<NodeInfo>& nodes)
{
    close();
    const int count = static_cast<int>(nodes.size());
    if (count <= 0 || index < 0 || index >= count) {
        failure_ = OpenFailure::NotFound;
        return;
    }
    path_ = nodes[static_cast<size_t>(index)].path;  // the node itself, not a link to it
    slot_ = CaptureManager::instance().openSlot(index, path_, {}, true, &failure_);
    if (slot_ && slot_->setUp) {
        deviceIndex_ = index;
        failure_ = OpenFailure::None;
    } else {
        slot_.reset();
        if (failure_ == OpenFailure::None)
            failure_ = OpenFailure::Unusable;
    }
}

// Dropping slot_ releases this holder's share; the slot and its device go only when no other
// holder remains. Pending size requests are forgotten.
void CameraCapture::close()
{
    slot_.reset();
    deviceIndex_ = -1;
    requestedWidth_ = requestedHeight_ = requestedFourcc_ = -1;
    convertRgb_ = true;
}

bool CameraCapture::rebuild(int width, int height, uint32_t fourcc, bool sizeRequested)
{
    if (deviceIndex_ < 0)
        return false;
    CaptureManager::SlotSettings s;
    if (slot_)
        s.fps = slot_->requestedFps;
    s.width = width;
    s.height = height;
    s.fourcc = fourcc;
    s.sizeRequested = sizeRequested;
    s.convertY16 = convertRgb_;
    return rebuildWith(s);
}

bool CameraCapture::rebuildWith(const CaptureManager::SlotSettings& s)
{
    // reuse is false, so a new slot is always built with the new settings instead of returning the
    // current one.
    slot_.reset();  // the camera is streamed by one slot at a time
    slot_ = CaptureManager::instance().openSlot(deviceIndex_, path_, s, false);
    return slot_ && slot_->setUp;
}

int CameraCapture::frameWidth() const
{
    return slot_ && slot_->setUp ? slot_->frameWidth : 0;
}
int CameraCapture::frameHeight() const
{
    return slot_ && slot_->setUp ? slot_->frameHeight : 0;
}
int CameraCapture::frameBytesPerPixel() const
{
    return slot_ && slot_->setUp ? camera::frameBytesPerPixel(slot_->chosenFourcc, slot_->convertY16) : 0;
}
size_t CameraCapture::frameBufferSize() const
{
    return slot_ ? slot_->frameBuffer.size() : 0;
}
uint32_t CameraCapture::fourcc() const
{
    return slot_ && slot_->setUp ? slot_->chosenFourcc : 0;
}

bool CameraCapture::grab()
{
    return slot_ && slot_->setUp && !slot_->lost.load();
}

// Fills the slot's buffer with the latest frame when one is waiting; otherwise the previous
// contents are returned unchanged. Rows are packed at width times bytes per pixel.
const uint8_t* CameraCapture::frameBuffer()
{
    if (!slot_ || !slot_->setUp)
        return nullptr;
    CaptureManager::instance().copyLatestFrame(
        *slot_, OutLayout::Rgb24, slot_->frameBuffer.data(),
        slot_->frameWidth * camera::frameBytesPerPixel(slot_->chosenFourcc, slot_->convertY16));
    return slot_->frameBuffer.data();
}

// The caller's rows must hold at least four bytes per pixel of the frame width.
bool CameraCapture::latestFrameRgb32(uint8_t* dst, int dstStride)
{
    if (!slot_ || !slot_->setUp || !dst || dstStride < slot_->frameWidth * 4)
        return false;
    return CaptureManager::instance().copyLatestFrame(*slot_, OutLayout::Rgb32, dst, dstStride);
}

FrameGrabberCallback::Stats CameraCapture::frameStats() const
{
    return slot_ && slot_->callback ? slot_->callback->stats() : FrameGrabberCallback::Stats{};
}

// Returns -1 when no slot is set up or the control cannot be read; the frame rate reported is the
// one requested, or 0, not a measured rate.
double CameraCapture::readProperty(int id)
{
    if (!slot_ || !slot_->setUp)
        return -1;
    VideoDevice& dev = *slot_->device;
    switch (id) {
    case PropFps:
        return slot_->requestedFps > 0 ? slot_->requestedFps : 0;
    case PropFrameWidth:
        return slot_->frameWidth;
    case PropFrameHeight:
        return slot_->frameHeight;
    case PropFourcc:
        return slot_->chosenFourcc;
    case PropAutoWhiteBalance: {
        int32_t v = 0;
        if (!dev.getControl(V4L2_CID_AUTO_WHITE_BALANCE, &v))
            return -1;
        return v ? kFlagAuto : kFlagManual;
    }
    default:
        break;
    }
    const ControlMap* c = controlFor(id);
    int32_t v = 0;
    if (!c || !dev.getControl(c->cid, &v))
        return -1;
    return v;
}

bool CameraCapture::getPropertyRange(int id, int* minimum, int* maximum, int* current, int* defaultValue, int* step,
                                     int* flags)
{
    if (!slot_ || !slot_->setUp)
        return false;
    const ControlMap* c = controlFor(id);
    if (!c)
        return false;
    VideoDevice& dev = *slot_->device;
    ControlInfo info;
    int32_t v = 0;
    if (!dev.queryControl(c->cid, &info) || !dev.getControl(c->cid, &v))
        return false;
    *minimum = info.minimum;
    *maximum = info.maximum;
    *current = v;
    *defaultValue = info.defaultValue;
    *step = info.step;
    *flags = autoFlags(dev, c->autoCid);
    return true;
}

// Width, height and fourcc are collected until both sizes are known: setting 640 returns true with
// no rebuild, then height 480 builds a 640 by 480 slot, in RGB24 unless a fourcc was given. The
// pending values are then cleared, so the next change needs both sizes again.
bool CameraCapture::writeProperty(int id, double value)
{
    switch (id) {
    case PropFrameWidth:
    case PropFrameHeight:
    case PropFourcc: {
        if (id == PropFrameWidth)
            requestedWidth_ = static_cast<int>(value);
        else if (id == PropFrameHeight)
            requestedHeight_ = static_cast<int>(value);
        else
            requestedFourcc_ = static_cast<int>(static_cast<uint32_t>(value));
        if (requestedWidth_ <= 0 || requestedHeight_ <= 0)
            return true;  // wait for the other size
        const int w = requestedWidth_, h = requestedHeight_;
        const uint32_t f = requestedFourcc_ > 0 ? static_cast<uint32_t>(requestedFourcc_) : fmt::RGB24;
        requestedWidth_ = requestedHeight_ = -1;
        lastWidth_ = w;
        lastHeight_ = h;
        return rebuild(w, h, f, true);
    }
    // Takes effect only at the next rebuild.
    case PropConvertRgb:
        convertRgb_ = value != 0;
        return true;
    default:
        break;
    }
    if (!slot_ || !slot_->setUp)
        return false;
    VideoDevice& dev = *slot_->device;
    // A rate with the same integer part as the current one keeps the slot; otherwise the slot is
    // rebuilt at the last requested size, or 1280 by 720 when none was requested, and a rate of 0
    // or less keeps the old rate.
    if (id == PropFps) {
        if (static_cast<long>(value) == static_cast<long>(readProperty(PropFps)))
            return slot_->setUp;
        CaptureManager::SlotSettings s;
        s.fps = value > 0 ? value : slot_->requestedFps;
        s.width = lastWidth_ > 0 ? lastWidth_ : 1280;
        s.height = lastHeight_ > 0 ? lastHeight_ : 720;
        s.fourcc = slot_->requestedFourcc;
        s.convertY16 = convertRgb_;
        return rebuildWith(s);
    }
    // Only the two flag values are accepted; anything else fails without touching the control.
    if (id == PropAutoWhiteBalance) {
        const int flags = static_cast<int>(value);
        if (flags != kFlagAuto && flags != kFlagManual)
            return false;
        return dev.setControl(V4L2_CID_AUTO_WHITE_BALANCE, flags == kFlagAuto ? 1 : 0);
    }
    const ControlMap* c = controlFor(id);
    if (!c)
        return false;
    ControlInfo info;
    // The control must exist before it is written; the value is rounded and clamped to int32, not
    // to the control's own range.
    if (!dev.queryControl(c->cid, &info))
        return false;
    return dev.setControl(c->cid, toControlValue(value));
}

}  // namespace vyrnos::camera
