// Simulated camera: a test and development twin of a V4L2 capture node. It
// offers formats and sizes, a control table with ranges, and a producer thread
// that fills mmap-like buffers with a moving test pattern; fault knobs stall
// it, unplug it or make it hand out samples of the wrong length.
#pragma once

#include "../videodevice.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vyrnos::camera::sim {

struct SimControl
{
    ControlInfo info;
    int32_t value = 0;
};

struct SimCameraConfig
{
    std::string path;
    std::string name = "Simulated Camera";
    std::string serial;                       // serial number of the scenario device the camera belongs to
    std::vector<Capability> caps;             // empty: YUYV and MJPEG at 640x480 and 1280x720
    double fps = 30;                          // 0: frames come only from SimCamera::pushFrames
    std::map<uint32_t, SimControl> controls;  // empty: a typical UVC table
    bool withDefaultControls = true;          // fill the typical table when controls is empty
};

// Control ids by the names a scenario uses ("brightness", "zoom", ...).
uint32_t controlIdByName(const std::string& name);
std::map<uint32_t, SimControl> typicalControls();

class SimCamera
{
public:
    explicit SimCamera(SimCameraConfig cfg);
    ~SimCamera();

    const SimCameraConfig& config() const { return cfg_; }
    const std::string& path() const { return cfg_.path; }

    // Fault knobs.
    void setStalled(bool stalled);
    void unplug();  // the device is lost: streaming ends, every call fails
    bool plugged() const { return plugged_; }
    // The next `count` samples report `bytesUsed` instead of their length.
    void setWrongLength(int count, size_t bytesUsed);
    // Produces n frames now (works in both modes).
    void pushFrames(int n);

    // What tests look at.
    int openHandles() const { return openHandles_; }
    bool streaming() const;
    uint64_t framesProduced() const { return produced_; }
    // The sample the camera sends as frame number `seq` in its current format.
    std::vector<uint8_t> sampleFor(uint64_t seq) const;
    PixFormat currentFormat() const;

    bool control(uint32_t cid, SimControl* out) const;
    bool setControlValue(uint32_t cid, int32_t value);

private:
    friend class SimDevice;
    friend class SimBackend;
    void produceLocked(std::unique_lock<std::mutex>& lk);
    void producerLoop();
    void renderPhases();  // mu_ held

    SimCameraConfig cfg_;
    mutable std::mutex mu_;
    std::condition_variable cv_;    // frames ready, lost, interrupt
    std::condition_variable tick_;  // producer wake-up
    std::map<uint32_t, SimControl> controls_;
    PixFormat fmt_;
    double streamFps_ = 0;
    bool streamingOn_ = false;
    int streamer_ = 0;  // id of the open handle that streams
    bool stalled_ = false;
    std::atomic<bool> plugged_{true};
    int wrongCount_ = 0;
    size_t wrongBytes_ = 0;
    std::atomic<int> openHandles_{0};
    std::atomic<uint64_t> produced_{0};
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<size_t> used_;
    std::vector<int> free_, ready_;
    std::vector<std::vector<uint8_t>> phases_;  // pre-rendered samples of the pattern
    bool stopProducer_ = false;
    std::unique_ptr<std::thread> producer_;
    int nextHandle_ = 1;
};

class SimBackend final : public VideoBackend
{
public:
    std::shared_ptr<SimCamera> add(SimCameraConfig cfg);
    bool remove(const std::string& path);  // unplugs and unlists it
    std::shared_ptr<SimCamera> find(const std::string& path) const;
    void clear();

    std::vector<NodeInfo> enumerate() override;
    std::unique_ptr<VideoDevice> open(const std::string& path) override;

    // {"cameras": [{"path", "name", "fps", "formats": [{"fourcc": "MJPG",
    //   "sizes": [[1280, 720], ...]}], "controls": {"zoom": {"min", "max",
    //   "step", "default", "value"}}}]}; throws std::runtime_error on bad input.
    void load(const nlohmann::json& scenario);

private:
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<SimCamera>> cams_;
};

// The camera list of the VYRNOS_DEVSIM scenario, or null when it names no
// scenario file or the file lists no cameras.
std::shared_ptr<SimBackend> backendFromEnvironment();

// Node paths of the scenario's cameras whose "serial" is `serial`, in
// scenario order; read from the file so no camera is built for a look-up.
// Empty when the file is missing or bad or no camera names that device.
std::vector<std::string> cameraPathsForSerial(const std::string& scenarioFile, const std::string& serial);

}  // namespace vyrnos::camera::sim
