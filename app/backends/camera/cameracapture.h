// The capture layer: finds the capture node of a camera by its device path,
// streams it on a thread of its own, keeps the latest frame and hands it out
// as RGB, and reads and writes the camera's standard controls by property id.
#pragma once

#include "frameformat.h"
#include "videodevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vyrnos::camera {

// Capture property ids.
enum CaptureProperty {
    PropFrameWidth = 3,
    PropFrameHeight = 4,
    PropFps = 5,
    PropFourcc = 6,
    PropBrightness = 10,
    PropContrast = 11,
    PropSaturation = 12,
    PropHue = 13,
    PropGain = 14,
    PropExposure = 15,
    PropConvertRgb = 16,
    PropWhiteBalance = 17,
    PropColourEnable = 19,
    PropSharpness = 20,
    PropGamma = 22,
    PropZoom = 27,
    PropFocus = 28,
    PropBacklight = 32,
    PropPan = 33,
    PropTilt = 34,
    PropRoll = 35,
    PropIris = 36,
    PropAutoWhiteBalance = 44,
    PropPowerLine = 71,
};

// Why a camera could not be opened: its node is not there, another program
// streams it, or it offers nothing that can be shown.
enum class OpenFailure { None, NotFound, InUse, Unusable };

// Hands the newest frame from the streaming thread to the consumer without a
// copy: a kept sample stays in its device buffer until the consumer has
// converted it. A sample that comes while one is still waiting is dropped, as
// is one whose length cannot be a whole frame.
class FrameGrabberCallback
{
public:
    FrameGrabberCallback(VideoDevice* device, const PixFormat& format);
    ~FrameGrabberCallback();

    // Streaming thread. False: the caller gives the buffer back at once.
    bool sampleCallback(const FrameRef& frame);
    // Consumer: takes the waiting frame, if any; give it back with release().
    bool take(FrameRef* out);
    void release(const FrameRef& frame);

    struct Stats
    {
        uint64_t kept = 0;
        uint64_t droppedBusy = 0;
        uint64_t droppedLength = 0;
    };
    Stats stats() const;

private:
    VideoDevice* device_;
    PixFormat format_;
    mutable std::mutex mu_;
    FrameRef pending_;
    bool hasPending_ = false;  // the frame has not been taken yet
    Stats stats_;
};

struct CaptureDeviceSlot
{
    CaptureDeviceSlot() = default;
    ~CaptureDeviceSlot();
    CaptureDeviceSlot(const CaptureDeviceSlot&) = delete;
    CaptureDeviceSlot& operator=(const CaptureDeviceSlot&) = delete;

    int deviceIndex = -1;
    bool setUp = false;
    OpenFailure failure = OpenFailure::None;  // why it was not set up
    int frameWidth = 0;
    int frameHeight = 0;
    int requestedWidth = 1280;
    int requestedHeight = 720;
    uint32_t requestedFourcc = fmt::RGB24;
    bool sizeRequested = true;
    double requestedFps = -1;  // device default
    bool convertY16 = true;
    uint32_t chosenFourcc = 0;
    PixFormat format;
    std::string path;
    std::string friendlyName;

    std::unique_ptr<VideoDevice> device;
    std::unique_ptr<FrameGrabberCallback> callback;
    std::vector<uint8_t> frameBuffer;
    std::vector<uint8_t> scratch;
    uint64_t decodeFailures = 0;

    std::thread streamThread;
    std::atomic<bool> lost{false};

    void release();
};

class CaptureManager
{
public:
    static constexpr int kMaxDevices = 20;

    static CaptureManager& instance();

    // Tests and the simulator put a backend in; null goes back to the default
    // (the cameras of the VYRNOS_DEVSIM scenario when it lists any, else V4L2).
    void setBackend(std::shared_ptr<VideoBackend> backend);
    std::shared_ptr<VideoBackend> backend();

    // Capture nodes in enumeration order; logs each at debug level.
    int enumerateCaptureDevices(std::vector<NodeInfo>* out = nullptr);
    // Position of the node whose path is exactly `path` (a symlink to it
    // counts), or -1.
    int findDeviceByPath(const std::string& path);

    struct SlotSettings
    {
        int width = 1280;
        int height = 720;
        uint32_t fourcc = fmt::RGB24;
        bool sizeRequested = true;
        double fps = -1;
        bool convertY16 = true;
    };
    // The set-up slot of that index, shared when it already streams the same
    // path, else a new one; null when it cannot be set up (`why` then says why).
    std::shared_ptr<CaptureDeviceSlot> openSlot(int index, const std::string& path, const SlotSettings& s, bool reuse,
                                                OpenFailure* why = nullptr);

    bool buildCaptureGraph(CaptureDeviceSlot& slot);
    // Converts the waiting frame, if any, into dst. False when none came (dst
    // keeps what it had) or it could not be decoded.
    bool copyLatestFrame(CaptureDeviceSlot& slot, OutLayout layout, uint8_t* dst, int dstStride);

private:
    CaptureManager() = default;
    std::mutex mu_;
    std::mutex buildMu_;  // one slot is built at a time
    std::shared_ptr<VideoBackend> backend_;
    std::weak_ptr<CaptureDeviceSlot> slots_[kMaxDevices];
};

class CameraCapture
{
public:
    explicit CameraCapture(const std::string& devicePath);
    virtual ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    virtual double readProperty(int id);
    virtual bool writeProperty(int id, double value);
    // False when not streaming or once the device has gone.
    virtual bool grab();
    // The frame buffer after taking the newest frame, if one came; the
    // previous frame otherwise. Never waits.
    virtual const uint8_t* frameBuffer();
    virtual int captureDomain() { return 0; }
    virtual bool isOpen() const { return deviceIndex_ != -1; }
    // Why the last open failed; None while open.
    OpenFailure openFailure() const { return failure_; }

    int frameWidth() const;
    int frameHeight() const;
    int frameBytesPerPixel() const;
    size_t frameBufferSize() const;
    bool getPropertyRange(int id, int* minimum, int* maximum, int* current, int* defaultValue, int* step, int* flags);

    // Decodes the newest frame straight into dst as 32-bit RGB
    // (frameWidth x frameHeight, dstStride bytes a row). False when no new
    // frame came; dst is left alone then.
    bool latestFrameRgb32(uint8_t* dst, int dstStride);
    FrameGrabberCallback::Stats frameStats() const;
    uint32_t fourcc() const;

private:
    void openIndex(int index, const std::vector<NodeInfo>& nodes);
    void close();
    bool rebuild(int width, int height, uint32_t fourcc, bool sizeRequested);
    bool rebuildWith(const CaptureManager::SlotSettings& s);

    std::string path_;
    int deviceIndex_ = -1;
    OpenFailure failure_ = OpenFailure::None;
    int requestedWidth_ = -1;
    int requestedHeight_ = -1;
    int requestedFourcc_ = -1;
    int lastWidth_ = -1;
    int lastHeight_ = -1;
    bool convertRgb_ = true;
    std::shared_ptr<CaptureDeviceSlot> slot_;
};

}  // namespace vyrnos::camera
