/*
 * Simulated cameras that stand behind the VideoDevice interface, for tests and previews without
 * hardware. SimBackend keeps SimCamera objects by path, fills them from a JSON scenario (usually
 * named by VYRNOS_DEVSIM), and opens SimDevice handles on them. Every handle of a camera shares
 * that camera's format, controls, buffers and queues, all guarded by SimCamera::mu_. Only the
 * handle that started streaming receives frames. A stream pre-renders eight colour-bar samples in
 * the current format. A producer thread, timed by fps, or pushFrames copies these samples into
 * free buffers and queues them as ready. waitFrame takes the oldest ready buffer, and requeue
 * returns it to the free list. Test hooks can stall the producer, fake a wrong sample length, or
 * unplug the camera; cv_ wakes frame waiters and tick_ wakes the producer.
 */
#include "simcamera.h"

#include "outsidejson/outsidejson.h"

#include "../frameformat.h"

#include <jpeglib.h>
#include <libyuv.h>
#include <linux/videodev2.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vyrnos::camera::sim {
namespace {

// The number of distinct pre-rendered frames a stream cycles through; each frame shifts the bars
// one eighth of the width.
constexpr int kPhases = 8;

struct NamedControl
{
    const char* name;
    uint32_t cid;
};
// The short names at the end are aliases that map to the same control ids as the longer names
// above them.
const NamedControl kControlNames[] = {
    {"brightness", V4L2_CID_BRIGHTNESS},
    {"contrast", V4L2_CID_CONTRAST},
    {"saturation", V4L2_CID_SATURATION},
    {"hue", V4L2_CID_HUE},
    {"gain", V4L2_CID_GAIN},
    {"gamma", V4L2_CID_GAMMA},
    {"sharpness", V4L2_CID_SHARPNESS},
    {"backlight_compensation", V4L2_CID_BACKLIGHT_COMPENSATION},
    {"white_balance_temperature", V4L2_CID_WHITE_BALANCE_TEMPERATURE},
    {"white_balance_automatic", V4L2_CID_AUTO_WHITE_BALANCE},
    {"power_line_frequency", V4L2_CID_POWER_LINE_FREQUENCY},
    {"exposure_auto", V4L2_CID_EXPOSURE_AUTO},
    {"exposure_absolute", V4L2_CID_EXPOSURE_ABSOLUTE},
    {"focus_absolute", V4L2_CID_FOCUS_ABSOLUTE},
    {"focus_auto", V4L2_CID_FOCUS_AUTO},
    {"zoom_absolute", V4L2_CID_ZOOM_ABSOLUTE},
    {"pan_absolute", V4L2_CID_PAN_ABSOLUTE},
    {"tilt_absolute", V4L2_CID_TILT_ABSOLUTE},
    {"iris_absolute", V4L2_CID_IRIS_ABSOLUTE},
    {"zoom", V4L2_CID_ZOOM_ABSOLUTE},
    {"pan", V4L2_CID_PAN_ABSOLUTE},
    {"tilt", V4L2_CID_TILT_ABSOLUTE},
    {"white_balance", V4L2_CID_WHITE_BALANCE_TEMPERATURE},
    {"auto_white_balance", V4L2_CID_AUTO_WHITE_BALANCE},
};

// A control's current value starts at its default.
SimControl ctl(int32_t mn, int32_t mx, int32_t step, int32_t def)
{
    return {{mn, mx, step, def}, def};
}

// Shorter names are padded with spaces, so "Y16" becomes the code of fmt::Y16. Names longer than
// four characters throw.
uint32_t parseFourcc(const std::string& s)
{
    if (s.empty() || s.size() > 4)
        throw std::runtime_error("camera scenario: bad fourcc '" + s + "'");
    std::string p = s;
    p.resize(4, ' ');
    return fourcc(p[0], p[1], p[2], p[3]);
}

// Fills in the stride and buffer size as a driver would, with no row padding. For example, 640x480
// YUYV gives bytesPerLine 1280 and sizeImage 614400. Formats with no size rule, and JPEG, get
// width*height*2 bytes.
void bytesForFormat(PixFormat* f)
{
    const uint32_t w = static_cast<uint32_t>(f->width), h = static_cast<uint32_t>(f->height);
    switch (f->fourcc) {
    case fmt::RGB24:
    case fmt::BGR24:
        f->bytesPerLine = w * 3;
        break;
    case fmt::GREY:
        f->bytesPerLine = w;
        break;
    case fmt::YUV420:
    case fmt::YVU420:
    case fmt::NV12:
    case fmt::NV21:
        f->bytesPerLine = w;
        break;
    case fmt::MJPEG:
    case fmt::JPEG:
        f->bytesPerLine = 0;
        break;
    default:
        f->bytesPerLine = w * 2;
        break;
    }
    size_t min = minimumSampleSize(*f);
    f->sizeImage = static_cast<uint32_t>(min ? min : static_cast<size_t>(w) * h * 2);
}

// A row of eight colour bars moving right by one eighth of the width per
// phase, darkening towards the bottom.
std::vector<uint8_t> patternArgb(int w, int h, int phase)
{
    // Each entry is one bar's R, G, B. The loop below writes them as B, G, R, A, libyuv's ARGB
    // byte order.
    static const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {16, 16, 16}};
    std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
    const int shift = phase * w / kPhases;
    for (int y = 0; y < h; ++y) {
        const int dim = 255 - (y * 96) / std::max(1, h);
        uint8_t* row = img.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            // For w=640 and phase 1, shift is 80, so x=80 falls at the start of bar 0 and x=0
            // shows the last bar.
            const uint8_t* c = bars[(((x - shift) % w + w) % w) * 8 / w];
            row[4 * x + 0] = static_cast<uint8_t>(c[2] * dim / 255);
            row[4 * x + 1] = static_cast<uint8_t>(c[1] * dim / 255);
            row[4 * x + 2] = static_cast<uint8_t>(c[0] * dim / 255);
            row[4 * x + 3] = 255;
        }
    }
    return img;
}

// Reads the four-byte pixels patternArgb writes and ignores the fourth byte. jpeg_mem_dest
// allocates the output itself; it is copied into the vector and then freed.
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& argb, int w, int h)
{
    jpeg_compress_struct ci{};
    jpeg_error_mgr jerr{};
    ci.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&ci);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&ci, &out, &size);
    ci.image_width = static_cast<JDIMENSION>(w);
    ci.image_height = static_cast<JDIMENSION>(h);
    ci.input_components = 4;
    ci.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, 85, TRUE);
    jpeg_start_compress(&ci, TRUE);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(argb.data()) + static_cast<size_t>(ci.next_scanline) * w * 4;
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
    std::vector<uint8_t> jpg(out, out + size);
    jpeg_destroy_compress(&ci);
    std::free(out);
    return jpg;
}

// The sample fills sizeImage bytes at bytesPerLine stride, in the layout toArgb reads back. JPEG
// samples take only the encoded size instead.
std::vector<uint8_t> renderSample(const PixFormat& f, int phase)
{
    const int w = f.width, h = f.height;
    std::vector<uint8_t> argb = patternArgb(w, h, phase);
    if (isCompressed(f.fourcc))
        return encodeJpeg(argb, w, h);
    std::vector<uint8_t> s(f.sizeImage);
    const int bpl = static_cast<int>(f.bytesPerLine);
    uint8_t* d = s.data();
    switch (f.fourcc) {
    case fmt::YUYV:
        libyuv::ARGBToYUY2(argb.data(), w * 4, d, bpl, w, h);
        break;
    case fmt::UYVY:
        libyuv::ARGBToUYVY(argb.data(), w * 4, d, bpl, w, h);
        break;
    case fmt::RGB24:
        libyuv::ARGBToRAW(argb.data(), w * 4, d, bpl, w, h);
        break;
    case fmt::BGR24:
        libyuv::ARGBToRGB24(argb.data(), w * 4, d, bpl, w, h);
        break;
    case fmt::RGB565:
        libyuv::ARGBToRGB565(argb.data(), w * 4, d, bpl, w, h);
        break;
    case fmt::RGB555:
        libyuv::ARGBToARGB1555(argb.data(), w * 4, d, bpl, w, h);
        break;
    case fmt::GREY:
        libyuv::ARGBToJ400(argb.data(), w * 4, d, bpl, w, h);
        break;
    // Both bytes get the grey value, so the high byte that the converters keep carries the
    // picture.
    case fmt::Y16: {
        std::vector<uint8_t> y(static_cast<size_t>(w) * h);
        libyuv::ARGBToJ400(argb.data(), w * 4, y.data(), w, w, h);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                uint8_t v = y[static_cast<size_t>(r) * w + x];
                d[static_cast<size_t>(r) * bpl + 2 * x] = v;  // low byte: the grey again, so it is not zero
                d[static_cast<size_t>(r) * bpl + 2 * x + 1] = v;
            }
        break;
    }
    case fmt::YUV420:
    case fmt::YVU420: {
        const int cs = (bpl + 1) / 2;
        uint8_t* p1 = d + static_cast<size_t>(bpl) * h;
        uint8_t* p2 = p1 + static_cast<size_t>(cs) * ((h + 1) / 2);
        if (f.fourcc == fmt::YVU420)
            std::swap(p1, p2);
        libyuv::ARGBToI420(argb.data(), w * 4, d, bpl, p1, cs, p2, cs, w, h);
        break;
    }
    case fmt::NV12:
        libyuv::ARGBToNV12(argb.data(), w * 4, d, bpl, d + static_cast<size_t>(bpl) * h, bpl, w, h);
        break;
    case fmt::NV21:
        libyuv::ARGBToNV21(argb.data(), w * 4, d, bpl, d + static_cast<size_t>(bpl) * h, bpl, w, h);
        break;
    default:
        break;  // formats the capture layer cannot decode: content does not matter
    }
    return s;
}

}  // namespace

// Returns 0 for an unknown name; load treats that as an error.
uint32_t controlIdByName(const std::string& name)
{
    for (const auto& n : kControlNames)
        if (name == n.name)
            return n.cid;
    return 0;
}

// The control set a camera gets when its scenario lists none, or the base that scenario overrides
// start from. Pan and tilt move in steps of 3600 and zoom in steps of 10.
std::map<uint32_t, SimControl> typicalControls()
{
    return {
        {V4L2_CID_BRIGHTNESS, ctl(-64, 64, 1, 0)},
        {V4L2_CID_CONTRAST, ctl(0, 64, 1, 32)},
        {V4L2_CID_SATURATION, ctl(0, 128, 1, 64)},
        {V4L2_CID_HUE, ctl(-40, 40, 1, 0)},
        {V4L2_CID_GAIN, ctl(0, 100, 1, 0)},
        {V4L2_CID_GAMMA, ctl(72, 500, 1, 100)},
        {V4L2_CID_SHARPNESS, ctl(0, 6, 1, 3)},
        {V4L2_CID_BACKLIGHT_COMPENSATION, ctl(0, 2, 1, 1)},
        {V4L2_CID_AUTO_WHITE_BALANCE, ctl(0, 1, 1, 1)},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, ctl(2800, 6500, 1, 4600)},
        {V4L2_CID_POWER_LINE_FREQUENCY, ctl(0, 2, 1, 1)},
        {V4L2_CID_EXPOSURE_AUTO, ctl(0, 3, 1, 3)},
        {V4L2_CID_EXPOSURE_ABSOLUTE, ctl(1, 5000, 1, 157)},
        {V4L2_CID_FOCUS_AUTO, ctl(0, 1, 1, 1)},
        {V4L2_CID_FOCUS_ABSOLUTE, ctl(0, 1023, 1, 0)},
        {V4L2_CID_ZOOM_ABSOLUTE, ctl(100, 400, 10, 100)},
        {V4L2_CID_PAN_ABSOLUTE, ctl(-36000, 36000, 3600, 0)},
        {V4L2_CID_TILT_ABSOLUTE, ctl(-36000, 36000, 3600, 0)},
    };
}

// One open handle on a simulated camera.
class SimDevice final : public VideoDevice
{
public:
    // openHandles_ counts live handles on the camera. The shared_ptr keeps the camera alive after
    // SimBackend drops it, for example after remove().
    SimDevice(std::shared_ptr<SimCamera> cam, int id) : cam_(std::move(cam)), id_(id) { cam_->openHandles_++; }
    ~SimDevice() override
    {
        // Ends a stream this handle owns before the handle goes away; for other handles
        // stopStreaming returns at once.
        stopStreaming();
        cam_->openHandles_--;
    }

    std::vector<Capability> capabilities() override { return cam_->cfg_.caps; }

    // Refused while the camera is unplugged or any handle is streaming, because the single fmt_
    // and the buffer size depend on it. The chosen format is shared by every handle of the camera.
    bool setFormat(uint32_t f, int w, int h, PixFormat* actual) override
    {
        std::lock_guard<std::mutex> g(cam_->mu_);
        if (!cam_->plugged_ || cam_->streamingOn_)
            return refusedLocked();
        const auto& caps = cam_->cfg_.caps;
        PixFormat nf;
        nf.fourcc = f;
        nf.width = w;
        nf.height = h;
        bool offered = std::any_of(caps.begin(), caps.end(),
                                   [&](const Capability& c) { return c.fourcc == f && offersSize(c, w, h); });
        // The size is clamped, then moved down onto the step grid. For example, min 100, step 10
        // and an asked width of 237 gives 230. Unlike nearestSize, this never rounds up. An empty
        // capability list fails.
        if (!offered) {  // adjust like a driver: the format if known, else the first one, nearest size
            const Capability* pick = nullptr;
            for (const auto& c : caps)
                if (c.fourcc == f && !pick)
                    pick = &c;
            if (!pick && !caps.empty())
                pick = &caps.front();
            if (!pick)
                return false;
            nf.fourcc = pick->fourcc;
            nf.width = std::clamp(w, pick->minWidth, pick->maxWidth);
            nf.height = std::clamp(h, pick->minHeight, pick->maxHeight);
            nf.width -= (nf.width - pick->minWidth) % pick->stepWidth;
            nf.height -= (nf.height - pick->minHeight) % pick->stepHeight;
        }
        bytesForFormat(&nf);
        cam_->fmt_ = nf;
        if (actual)
            *actual = nf;
        return true;
    }

    bool format(PixFormat* out) override
    {
        std::lock_guard<std::mutex> g(cam_->mu_);
        if (!cam_->plugged_)
            return false;
        *out = cam_->fmt_;
        return true;
    }

    // The rate is stored only for cameras with a positive configured fps; the others have no
    // producer thread and get frames only through pushFrames. The call still succeeds for them.
    bool setFrameRate(double fps) override
    {
        std::lock_guard<std::mutex> g(cam_->mu_);
        if (!cam_->plugged_ || fps <= 0)
            return false;
        if (cam_->cfg_.fps > 0)
            cam_->streamFps_ = fps;
        return true;
    }

    bool queryControl(uint32_t cid, ControlInfo* out) override
    {
        SimControl c;
        if (!cam_->plugged_ || !cam_->control(cid, &c))
            return false;
        *out = c.info;
        return true;
    }
    bool getControl(uint32_t cid, int32_t* value) override
    {
        SimControl c;
        if (!cam_->plugged_ || !cam_->control(cid, &c))
            return false;
        *value = c.value;
        return true;
    }
    bool setControl(uint32_t cid, int32_t value) override { return cam_->setControlValue(cid, value); }

    // Any earlier busy flag is cleared on success. Every buffer starts free, and the eight samples
    // are rendered here, once, so the producer only copies bytes.
    bool startStreaming(int bufferCount) override
    {
        std::unique_lock<std::mutex> lk(cam_->mu_);
        if (!cam_->plugged_ || cam_->streamingOn_ || bufferCount < 2 || cam_->fmt_.width <= 0)
            return refusedLocked();
        busy_ = false;
        const size_t len = cam_->fmt_.sizeImage;
        cam_->buffers_.assign(static_cast<size_t>(bufferCount), std::vector<uint8_t>(len));
        cam_->used_.assign(static_cast<size_t>(bufferCount), 0);
        cam_->free_.clear();
        cam_->ready_.clear();
        for (int i = 0; i < bufferCount; ++i)
            cam_->free_.push_back(i);
        cam_->renderPhases();
        if (cam_->streamFps_ <= 0)
            cam_->streamFps_ = cam_->cfg_.fps;
        cam_->streamingOn_ = true;
        cam_->streamer_ = id_;
        cam_->stopProducer_ = false;
        // The thread gets a raw pointer to the camera: this handle's shared_ptr keeps the camera
        // alive, and stopStreaming or the SimCamera destructor joins the thread.
        if (cam_->cfg_.fps > 0)
            cam_->producer_ = std::make_unique<std::thread>([c = cam_.get()] { c->producerLoop(); });
        return true;
    }

    // Only the streaming handle can stop the stream. The thread is moved out under the lock but
    // joined outside it, because the producer needs mu_ to leave its wait. Buffer pointers handed
    // out by waitFrame are invalid after the buffers are cleared.
    void stopStreaming() override
    {
        std::unique_ptr<std::thread> t;
        {
            std::lock_guard<std::mutex> g(cam_->mu_);
            if (!cam_->streamingOn_ || cam_->streamer_ != id_)
                return;
            cam_->stopProducer_ = true;
            t = std::move(cam_->producer_);
        }
        cam_->tick_.notify_all();
        if (t)
            t->join();
        std::lock_guard<std::mutex> g(cam_->mu_);
        cam_->streamingOn_ = false;
        cam_->streamer_ = 0;
        cam_->buffers_.clear();
        cam_->free_.clear();
        cam_->ready_.clear();
    }

    Wait waitFrame(int timeoutMs, FrameRef* out) override
    {
        std::unique_lock<std::mutex> lk(cam_->mu_);
        // An interrupt is reported before a loss of the camera, and a loss before a frame.
        // interrupted_ is only ever set, so every later wait on this handle returns Interrupted at
        // once.
        auto ready = [&] { return interrupted_ || !cam_->plugged_ || !cam_->ready_.empty(); };
        cam_->cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
        if (interrupted_)
            return Wait::Interrupted;
        if (!cam_->plugged_)
            return Wait::Lost;
        // A handle that does not own the stream never takes frames from the shared queue; it only
        // times out.
        if (cam_->ready_.empty() || cam_->streamer_ != id_)
            return Wait::Timeout;
        int idx = cam_->ready_.front();
        cam_->ready_.erase(cam_->ready_.begin());
        out->index = idx;
        out->data = cam_->buffers_[static_cast<size_t>(idx)].data();
        out->length = cam_->buffers_[static_cast<size_t>(idx)].size();
        // bytesUsed may be the faked wrong length from setWrongLength rather than the real one.
        out->bytesUsed = cam_->used_[static_cast<size_t>(idx)];
        out->error = false;
        return Wait::Frame;
    }

    void requeue(int index) override
    {
        std::lock_guard<std::mutex> g(cam_->mu_);
        // Indices from another handle, or out of range, are ignored, and an index already free is
        // not added twice.
        if (cam_->streamer_ != id_ || index < 0 || static_cast<size_t>(index) >= cam_->buffers_.size())
            return;
        if (std::find(cam_->free_.begin(), cam_->free_.end(), index) == cam_->free_.end())
            cam_->free_.push_back(index);
    }

    void interrupt() override
    {
        {
            std::lock_guard<std::mutex> g(cam_->mu_);
            interrupted_ = true;
        }
        cam_->cv_.notify_all();
    }

    bool busy() const override
    {
        std::lock_guard<std::mutex> g(cam_->mu_);
        return busy_;
    }

private:
    // As a driver: busy while another handle streams the camera.
    bool refusedLocked()
    {
        busy_ = cam_->plugged_ && cam_->streamingOn_ && cam_->streamer_ != id_;
        return false;
    }

    std::shared_ptr<SimCamera> cam_;
    int id_;
    bool interrupted_ = false;  // guarded by cam_->mu_
    bool busy_ = false;         // guarded by cam_->mu_
};

SimCamera::SimCamera(SimCameraConfig cfg) : cfg_(std::move(cfg))
{
    // With no formats configured, the camera offers YUYV and MJPEG, each at fixed 640x480 and
    // 1280x720.
    if (cfg_.caps.empty()) {
        for (uint32_t f : {fmt::YUYV, fmt::MJPEG})
            for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}})
                cfg_.caps.push_back({f, w, w, 1, h, h, 1});
    }
    // Controls given in the configuration replace the typical set completely. With none given, the
    // camera gets the typical set only if withDefaultControls is on; otherwise it has no controls.
    controls_ = cfg_.controls.empty() && cfg_.withDefaultControls ? typicalControls() : cfg_.controls;
    // The initial format is the first capability at its largest size.
    const Capability& c = cfg_.caps.front();
    fmt_.fourcc = c.fourcc;
    fmt_.width = c.maxWidth;
    fmt_.height = c.maxHeight;
    bytesForFormat(&fmt_);
}

// Stops and joins a producer still running, for example when a stream was never stopped.
SimCamera::~SimCamera()
{
    std::unique_ptr<std::thread> t;
    {
        std::lock_guard<std::mutex> g(mu_);
        stopProducer_ = true;
        t = std::move(producer_);
    }
    tick_.notify_all();
    if (t)
        t->join();
}

// While stalled, the producer keeps its timing but queues nothing. pushFrames still produces
// frames.
void SimCamera::setStalled(bool stalled)
{
    std::lock_guard<std::mutex> g(mu_);
    stalled_ = stalled;
}

// Waiters wake and see Lost; the producer wakes and leaves its loop.
void SimCamera::unplug()
{
    {
        std::lock_guard<std::mutex> g(mu_);
        plugged_ = false;
    }
    cv_.notify_all();
    tick_.notify_all();
}

// The next count frames report bytesUsed as given, whatever was actually copied into the buffer.
void SimCamera::setWrongLength(int count, size_t bytesUsed)
{
    std::lock_guard<std::mutex> g(mu_);
    wrongCount_ = count;
    wrongBytes_ = bytesUsed;
}

// Produces frames synchronously. When no buffer is free, the frame is dropped without notice.
void SimCamera::pushFrames(int n)
{
    std::unique_lock<std::mutex> lk(mu_);
    for (int i = 0; i < n; ++i)
        produceLocked(lk);
}

bool SimCamera::streaming() const
{
    std::lock_guard<std::mutex> g(mu_);
    return streamingOn_;
}

// Before any stream has rendered its samples, the sample is rendered on demand in the current
// format. Afterwards it holds the same bytes as the produced frame with that sequence number,
// since both index the samples by count modulo the sample count.
std::vector<uint8_t> SimCamera::sampleFor(uint64_t seq) const
{
    std::lock_guard<std::mutex> g(mu_);
    if (phases_.empty())
        return renderSample(fmt_, static_cast<int>(seq % kPhases));
    return phases_[seq % phases_.size()];
}

PixFormat SimCamera::currentFormat() const
{
    std::lock_guard<std::mutex> g(mu_);
    return fmt_;
}

bool SimCamera::control(uint32_t cid, SimControl* out) const
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = controls_.find(cid);
    if (it == controls_.end())
        return false;
    *out = it->second;
    return true;
}

bool SimCamera::setControlValue(uint32_t cid, int32_t value)
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = controls_.find(cid);
    if (!plugged_ || it == controls_.end())
        return false;
    const ControlInfo& i = it->second.info;
    // The value is clamped in 64 bits, then moved down onto the grid. Zoom 100..400 step 10 turns
    // 237 into 230 and 1000 into 400. No error is returned for a value out of range.
    int64_t v = std::clamp<int64_t>(value, i.minimum, i.maximum);
    if (i.step > 1)
        v = i.minimum + (v - i.minimum) / i.step * i.step;
    it->second.value = static_cast<int32_t>(v);
    return true;
}

// The format cannot change while streaming, because setFormat refuses, so these samples stay valid
// for the whole stream.
void SimCamera::renderPhases()
{
    phases_.clear();
    for (int p = 0; p < kPhases; ++p)
        phases_.push_back(renderSample(fmt_, p));
}

// The unused lock parameter only shows that the caller already holds mu_.
void SimCamera::produceLocked(std::unique_lock<std::mutex>&)
{
    if (!plugged_ || !streamingOn_ || free_.empty() || phases_.empty())
        return;
    const int idx = free_.front();
    free_.erase(free_.begin());
    const auto& src = phases_[produced_ % phases_.size()];
    auto& buf = buffers_[static_cast<size_t>(idx)];
    // A JPEG sample larger than the buffer is cut to the buffer length.
    const size_t n = std::min(src.size(), buf.size());
    std::memcpy(buf.data(), src.data(), n);
    used_[static_cast<size_t>(idx)] = n;
    if (wrongCount_ > 0) {
        used_[static_cast<size_t>(idx)] = wrongBytes_;
        --wrongCount_;
    }
    ready_.push_back(idx);
    ++produced_;
    cv_.notify_all();
}

// Deadlines are absolute, so the frame rate does not drift with the time spent producing. At 30
// fps each step is 33333 microseconds. A rate of 0 or less falls back to 30.
void SimCamera::producerLoop()
{
    std::unique_lock<std::mutex> lk(mu_);
    auto next = std::chrono::steady_clock::now();
    while (!stopProducer_ && plugged_) {
        const double fps = streamFps_ > 0 ? streamFps_ : 30;
        next += std::chrono::microseconds(static_cast<long long>(1e6 / fps));
        tick_.wait_until(lk, next, [&] { return stopProducer_ || !plugged_; });
        if (stopProducer_ || !plugged_)
            break;
        if (!stalled_)
            produceLocked(lk);
        auto now = std::chrono::steady_clock::now();
        // After a pause of more than 200 ms, the deadline restarts from now instead of producing
        // the missed frames back to back.
        if (now - next > std::chrono::milliseconds(200))
            next = now;  // do not burst after a pause
    }
}

std::shared_ptr<SimCamera> SimBackend::add(SimCameraConfig cfg)
{
    std::lock_guard<std::mutex> g(mu_);
    // An unnamed camera gets /dev/videoN, where N is the number of cameras already added. A path
    // already in use throws.
    if (cfg.path.empty())
        cfg.path = "/dev/video" + std::to_string(cams_.size());
    for (const auto& c : cams_)
        if (c->path() == cfg.path)
            throw std::runtime_error("duplicate simulated camera path '" + cfg.path + "'");
    auto cam = std::make_shared<SimCamera>(std::move(cfg));
    cams_.push_back(cam);
    return cam;
}

bool SimBackend::remove(const std::string& path)
{
    std::shared_ptr<SimCamera> gone;
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it = std::find_if(cams_.begin(), cams_.end(), [&](const auto& c) { return c->path() == path; });
        if (it == cams_.end())
            return false;
        gone = *it;
        cams_.erase(it);
    }
    // The camera is unplugged outside the backend lock. Open handles keep it alive and see Lost
    // from then on.
    gone->unplug();
    return true;
}

std::shared_ptr<SimCamera> SimBackend::find(const std::string& path) const
{
    std::lock_guard<std::mutex> g(mu_);
    for (const auto& c : cams_)
        if (c->path() == path)
            return c;
    return nullptr;
}

void SimBackend::clear()
{
    std::vector<std::shared_ptr<SimCamera>> all;
    {
        std::lock_guard<std::mutex> g(mu_);
        all.swap(cams_);
    }
    for (auto& c : all)
        c->unplug();
}

// Lists only plugged cameras; each entry's third field is "sim:" followed by the path.
std::vector<NodeInfo> SimBackend::enumerate()
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<NodeInfo> out;
    for (const auto& c : cams_)
        if (c->plugged())
            out.push_back({c->path(), c->config().name, "sim:" + c->path()});
    return out;
}

std::unique_ptr<VideoDevice> SimBackend::open(const std::string& path)
{
    auto cam = find(path);
    // Sets errno to ENOENT, as opening a missing device node would.
    if (!cam || !cam->plugged()) {
        errno = ENOENT;
        return nullptr;
    }
    int id;
    {
        std::lock_guard<std::mutex> g(cam->mu_);
        // Each handle gets a distinct id from the camera's counter; streamer_ uses these ids to
        // tell handles apart.
        id = cam->nextHandle_++;
    }
    return std::make_unique<SimDevice>(cam, id);
}

void SimBackend::load(const nlohmann::json& scenario)
{
    // A scenario without "cameras" adds nothing. Errors in the camera entries throw, and cameras
    // before the faulty one stay added.
    if (!scenario.is_object() || !scenario.contains("cameras"))
        return;
    const auto& list = scenario.at("cameras");
    if (!list.is_array())
        throw std::runtime_error("camera scenario: \"cameras\" must be an array");
    for (const auto& c : list) {
        if (!c.is_object())
            throw std::runtime_error("camera scenario: every camera must be an object");
        SimCameraConfig cfg;
        cfg.path = c.value("path", std::string());
        cfg.name = c.value("name", cfg.name);
        cfg.serial = c.value("serial", std::string());
        cfg.fps = c.value("fps", cfg.fps);
        if (c.contains("formats")) {
            for (const auto& f : c.at("formats")) {
                uint32_t fc = parseFourcc(f.at("fourcc").get<std::string>());
                for (const auto& s : f.at("sizes")) {
                    int w = s.at(0).get<int>(), h = s.at(1).get<int>();
                    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
                        throw std::runtime_error("camera scenario: bad frame size");
                    // Each listed size becomes a fixed-size capability with step 1; sizes must be
                    // 1 to 8192.
                    cfg.caps.push_back({fc, w, w, 1, h, h, 1});
                }
            }
        }
        if (c.contains("controls")) {
            // A camera that names any control keeps the typical set and overrides only the named
            // ones. A named control takes min 0, max 255, step 1 and default 0 when those fields
            // are missing, and its value starts at its default.
            cfg.controls = typicalControls();
            for (const auto& [name, v] : c.at("controls").items()) {
                uint32_t cid = controlIdByName(name);
                if (!cid)
                    throw std::runtime_error("camera scenario: unknown control '" + name + "'");
                SimControl sc = ctl(v.value("min", 0), v.value("max", 255), v.value("step", 1), v.value("default", 0));
                sc.value = v.value("value", sc.info.defaultValue);
                // The value is not checked against the range; only the step and the order of min
                // and max are.
                if (sc.info.step <= 0 || sc.info.maximum < sc.info.minimum)
                    throw std::runtime_error("camera scenario: bad range for control '" + name + "'");
                cfg.controls[cid] = sc;
            }
        }
        add(std::move(cfg));
    }
}

std::shared_ptr<SimBackend> backendFromEnvironment()
{
    const char* env = std::getenv("VYRNOS_DEVSIM");
    // Unset, empty, or the word "empty" means no simulation.
    if (!env || !*env || std::strcmp(env, "empty") == 0)
        return nullptr;
    try {
        std::ifstream in(env);
        if (!in)
            return nullptr;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The text must pass the outsidejson check before it is parsed.
        const std::string why = vyrnos::outsidejson::problem(text);
        if (!why.empty())
            throw std::runtime_error("scenario file refused: " + why);
        nlohmann::json j = nlohmann::json::parse(text);
        // A scenario with no cameras, or an empty camera list, gives no backend at all rather than
        // an empty one.
        if (!j.is_object() || !j.contains("cameras") || !j["cameras"].is_array() || j["cameras"].empty())
            return nullptr;
        auto b = std::make_shared<SimBackend>();
        b->load(j);
        return b;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "simulated camera: %s\n", e.what());
        return nullptr;
    }
}

// Reads the file again on its own, without building cameras. Entries that are not objects, or that
// lack a string serial or string path, are skipped. On an error, the paths found so far are
// returned.
std::vector<std::string> cameraPathsForSerial(const std::string& scenarioFile, const std::string& serial)
{
    std::vector<std::string> out;
    if (serial.empty())
        return out;
    try {
        std::ifstream in(scenarioFile);
        if (!in)
            return out;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string why = vyrnos::outsidejson::problem(text);
        if (!why.empty())
            throw std::runtime_error("scenario file refused: " + why);
        nlohmann::json j = nlohmann::json::parse(text);
        if (!j.is_object() || !j.contains("cameras") || !j["cameras"].is_array())
            return out;
        for (const auto& c : j["cameras"]) {
            if (!c.is_object())
                continue;
            const auto sn = c.find("serial");
            const auto path = c.find("path");
            if (sn != c.end() && sn->is_string() && *sn == serial && path != c.end() && path->is_string())
                out.push_back(path->get<std::string>());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "simulated camera: %s: %s\n", scenarioFile.c_str(), e.what());
    }
    return out;
}

}  // namespace vyrnos::camera::sim
