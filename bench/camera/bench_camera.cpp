// camera.pipeline_ratio: CPU time per 1280x720 frame from the simulated camera
// to the video surface (the capture layer's streaming thread plus the
// controller's frame tick), divided by the CPU time of decoding the same
// frame alone with the same decoder. The simulated camera's own work (filling
// its buffers, what a camera's DMA does) is left out.
//
// Prints Google-Benchmark-shaped JSON with a "figures" object, which
// scripts/bench turns into "name: value" lines; --text prints them directly.
#include "figures.h"
#include "dscamera.h"
#include "sim/simcamera.h"

#include <QAbstractVideoSurface>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

using namespace vyrnos::camera;

namespace {

// Reads the given POSIX clock as seconds, e.g. 2 s and 500000000 ns give 2.5.
double cpuNow(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
double threadCpu()
{
    return cpuNow(CLOCK_THREAD_CPUTIME_ID);
}
// Covers every thread of the process, so subtracting threadCpu() over the same span leaves the
// other threads' work, such as the capture layer's streaming thread.
double processCpu()
{
    return cpuNow(CLOCK_PROCESS_CPUTIME_ID);
}

// Accepts only RGB32 frames in plain memory, so the controller must convert to that layout. The
// presented count lets measure() check how many frames reached the surface.
class NullSurface : public QAbstractVideoSurface
{
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType t) const override
    {
        if (t != QAbstractVideoBuffer::NoHandle)
            return {};
        return {QVideoFrame::Format_RGB32};
    }
    bool present(const QVideoFrame& f) override
    {
        last = f;
        ++presented;
        return true;
    }
    QVideoFrame last;
    int presented = 0;
};

struct Result
{
    double pipeline = 0;  // CPU seconds per frame
    double decode = 0;
    int frames = 0;
};

// Returns frames == 0 when the camera does not open or a pushed frame never arrives; main treats
// that as a failure.
Result measure(uint32_t format, int frames)
{
    auto backend = std::make_shared<sim::SimBackend>();
    CaptureManager::instance().setBackend(backend);
    sim::SimCameraConfig cfg;
    cfg.path = "/dev/video0";
    cfg.fps = 0;  // the benchmark pushes each frame
    cfg.caps = {{format, 1280, 1280, 1, 720, 720, 1}};
    auto cam = backend->add(cfg);

    Result r;
    {
        DSCamera controller;
        NullSurface surface;
        controller.setVideoSurface(&surface);
        controller.setDeviceId("/dev/video0");
        // Polls every 100 µs for at most 20000 tries, about 2 s, then returns the predicate's
        // final value.
        auto wait = [](const std::function<bool()>& p) {
            for (int i = 0; i < 20000 && !p(); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            return p();
        };
        if (!wait([&] { return controller.currentCapture() && controller.currentCapture()->isOpen(); })) {
            std::fprintf(stderr, "bench_camera: the simulated camera did not open\n");
            return r;
        }
        auto cap = controller.currentCapture();
        const int warmup = 10;
        double procStart = 0, benchThreadStart = 0, tickCpu = 0;
        for (int i = 0; i < warmup + frames; ++i) {
            // Counters restart after ten uncounted warm-up frames.
            if (i == warmup) {
                procStart = processCpu();
                benchThreadStart = threadCpu();
                tickCpu = 0;
            }
            // Arrival is detected by the kept count rising above its value before the push.
            const uint64_t before = cap->frameStats().kept;
            cam->pushFrames(1);
            if (!wait([&] { return cap->frameStats().kept > before; })) {
                std::fprintf(stderr, "bench_camera: a frame did not arrive\n");
                return r;
            }
            // frameTick runs on this thread, whose own CPU is subtracted below, so it is timed on
            // its own and added back.
            const double t0 = threadCpu();
            controller.frameTick();
            tickCpu += threadCpu() - t0;
        }
        // Worked example: process 0.9 s, bench thread 0.3 s, ticks 0.06 s over 300 frames gives
        // (0.6 + 0.06) / 300 = 2.2 ms per frame. pushFrames and the polling run on this thread, so
        // they drop out with it.
        const double others = (processCpu() - procStart) - (threadCpu() - benchThreadStart);
        r.pipeline = (others + tickCpu) / frames;
        // presented includes the warm-up frames.
        r.frames = surface.presented - warmup;
        // The surface is destroyed before the controller at the end of this scope, so the
        // controller must stop pointing at it first.
        controller.setVideoSurface(nullptr);
    }

    // The same frames decoded alone by the same decoder into one buffer.
    const PixFormat f = cam->currentFormat();
    std::vector<std::vector<uint8_t>> samples;
    for (int p = 0; p < 8; ++p)
        samples.push_back(cam->sampleFor(p));
    // One RGB32 buffer with a stride of width*4: 1280x720 gives 3686400 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(f.width) * f.height * 4);
    // Ten untimed decodes warm up the decoder before timing starts.
    for (int i = 0; i < 10; ++i)
        convertFrame(samples[i % 8].data(), samples[i % 8].size(), f, out.data(), f.width * 4, OutLayout::Rgb32, true,
                     nullptr);
    const double t0 = threadCpu();
    for (int i = 0; i < frames; ++i)
        convertFrame(samples[i % 8].data(), samples[i % 8].size(), f, out.data(), f.width * 4, OutLayout::Rgb32, true,
                     nullptr);
    r.decode = (threadCpu() - t0) / frames;
    // Empties the backend before the next call adds its own camera at the same path.
    backend->clear();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QGuiApplication app(argc, argv);
    bool text = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--text") == 0)
            text = true;

    Result mjpeg = measure(fmt::MJPEG, 300);
    Result yuyv = measure(fmt::YUYV, 1000);
    // Any unmeasured run fails, which also keeps the divisions below from using a zero decode
    // time.
    if (!mjpeg.frames || !yuyv.frames || mjpeg.decode <= 0 || yuyv.decode <= 0)
        return 1;
    const double rm = mjpeg.pipeline / mjpeg.decode;
    const double ry = yuyv.pipeline / yuyv.decode;
    // The headline figure is the worse of the two formats, e.g. 1.2 and 1.5 give 1.5. Seconds
    // become µs through the 1e6 factor.
    const bench::Figures figures = {
        {"camera.pipeline_ratio", std::max(rm, ry)},
        {"camera.pipeline_ratio_mjpeg", rm},
        {"camera.pipeline_ratio_yuyv", ry},
        {"camera.mjpeg_decode_us", mjpeg.decode * 1e6},
        {"camera.mjpeg_pipeline_us", mjpeg.pipeline * 1e6},
        {"camera.yuyv_decode_us", yuyv.decode * 1e6},
        {"camera.yuyv_pipeline_us", yuyv.pipeline * 1e6},
    };
    bench::printFigures(figures, text, 2);
    return 0;
}
