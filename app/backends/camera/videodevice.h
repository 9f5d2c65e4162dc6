// The seam between the capture layer and a video capture node: a real V4L2 node
// driven by ioctls, or the simulated camera. Everything the capture layer needs
// from a camera goes through these two interfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyrnos::camera {

// One video capture node (metadata-only nodes are never listed).
struct NodeInfo
{
    std::string path;  // e.g. "/dev/video0"
    std::string name;  // the driver's card name
    std::string busInfo;
};

// A frame size range offered for one pixel format. Discrete sizes have
// min == max and a step of 1.
struct Capability
{
    uint32_t fourcc = 0;
    int minWidth = 0, maxWidth = 0, stepWidth = 1;
    int minHeight = 0, maxHeight = 0, stepHeight = 1;
};

struct PixFormat
{
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t sizeImage = 0;
};

struct ControlInfo
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
};

// A filled buffer handed out by waitFrame; stays owned by the device until
// requeue(index).
struct FrameRef
{
    int index = -1;
    const uint8_t* data = nullptr;
    size_t bytesUsed = 0;
    size_t length = 0;   // the buffer's capacity
    bool error = false;  // the driver flagged the frame as damaged
};

class VideoDevice
{
public:
    virtual ~VideoDevice() = default;

    virtual std::vector<Capability> capabilities() = 0;  // enumeration order
    // Asks for a format; the device may adjust it. `actual` gets what is set.
    virtual bool setFormat(uint32_t fourcc, int width, int height, PixFormat* actual) = 0;
    virtual bool format(PixFormat* out) = 0;
    virtual bool setFrameRate(double fps) = 0;

    virtual bool queryControl(uint32_t cid, ControlInfo* out) = 0;
    virtual bool getControl(uint32_t cid, int32_t* value) = 0;
    virtual bool setControl(uint32_t cid, int32_t value) = 0;

    virtual bool startStreaming(int bufferCount) = 0;
    virtual void stopStreaming() = 0;
    // Whether the last refused setFormat or startStreaming was refused
    // because another program streams the camera (the driver's EBUSY).
    virtual bool busy() const { return false; }

    enum class Wait { Frame, Timeout, Lost, Interrupted };
    // Blocks until a filled buffer is ready, the time-out passes, the device
    // goes away or interrupt() is called.
    virtual Wait waitFrame(int timeoutMs, FrameRef* out) = 0;
    // Gives a buffer back to the device; safe from any thread.
    virtual void requeue(int index) = 0;
    // Wakes a waitFrame in progress (and every later one) with Interrupted.
    virtual void interrupt() = 0;
};

class VideoBackend
{
public:
    virtual ~VideoBackend() = default;
    virtual std::vector<NodeInfo> enumerate() = 0;
    // Null when the node cannot be opened; errno then says why (EBUSY:
    // another program holds it).
    virtual std::unique_ptr<VideoDevice> open(const std::string& path) = 0;
};

// The real V4L2 backend.
std::shared_ptr<VideoBackend> makeV4l2Backend();

}  // namespace vyrnos::camera
