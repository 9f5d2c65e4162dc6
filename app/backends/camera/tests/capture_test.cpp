// The capture layer against the simulated camera.
#include "cameracapture.h"
#include "sim/simcamera.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace vyrnos::camera;
using sim::SimBackend;
using sim::SimCamera;
using sim::SimCameraConfig;

namespace {

// Polls `pred` every 2 ms until it holds or `ms` runs out, then checks it once more, so a
// condition that turns true right at the deadline still passes; the 10 s default only bounds a
// hung test.
bool waitFor(const std::function<bool()>& pred, int ms = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

// With `fps` at 0 the camera produces nothing on its own, so each frame a test sees comes from
// `pushFrames` and the tests can count them exactly; an empty `caps` gives the camera its default
// formats.
SimCameraConfig manualCamera(const std::string& path, std::vector<Capability> caps = {})
{
    SimCameraConfig c;
    c.path = path;
    c.fps = 0;  // frames only when a test pushes them
    c.caps = std::move(caps);
    return c;
}

// One fixed size: the width and the height are each a range whose two bounds are equal, with step
// 1. The field order matches the stepwise capability used in
// FormatTableAndNearestSizeDecideWhatIsStreamed.
Capability discrete(uint32_t f, int w, int h)
{
    return {f, w, w, 1, h, h, 1};
}

// Each test gets a backend of its own, installed into the process-wide `CaptureManager`, so no
// camera carries over from one test to the next.
class CaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = std::make_shared<SimBackend>();
        CaptureManager::instance().setBackend(backend);
    }
    void TearDown() override
    {
        // Clears the cameras, then gives the manager a new empty backend, so the singleton keeps
        // no reference to this test's cameras.
        backend->clear();
        CaptureManager::instance().setBackend(std::make_shared<SimBackend>());
    }
    std::shared_ptr<SimBackend> backend;
};

// Runs the sample through the same `convertFrame` the capture path uses and returns tightly packed
// RGB rows (stride `width * bpp`), so tests can compare the capture's buffer byte for byte. For
// example, a 32x16 Y16 frame with `convertY16` becomes 32*16*3 = 1536 bytes.
std::vector<uint8_t> expectedRgb24(const std::vector<uint8_t>& sample, const PixFormat& f, bool convertY16 = true)
{
    std::vector<uint8_t> out(static_cast<size_t>(f.width) * f.height * frameBytesPerPixel(f.fourcc, convertY16));
    EXPECT_TRUE(convertFrame(sample.data(), sample.size(), f, out.data(),
                             f.width * frameBytesPerPixel(f.fourcc, convertY16), OutLayout::Rgb24, convertY16,
                             nullptr));
    return out;
}

}  // namespace

TEST_F(CaptureTest, SecondOfTwoCamerasIsOpenedByItsPath)
{
    // Two cameras are listed, but only the one whose path is opened starts streaming. The other
    // never gets a handle.
    auto a = backend->add(manualCamera("/dev/video0"));
    auto b = backend->add(manualCamera("/dev/video1"));
    CameraCapture cap("/dev/video1");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_TRUE(b->streaming());
    EXPECT_FALSE(a->streaming());
    EXPECT_EQ(a->openHandles(), 0);
}

TEST_F(CaptureTest, PathIsMatchedExactlyNotByContainment)
{
    // Only `/dev/video10` exists at first, so both the shorter and the longer path must fail to
    // open it. After `/dev/video1` is added, it opens without disturbing video10.
    auto ten = backend->add(manualCamera("/dev/video10"));
    {
        CameraCapture cap("/dev/video1");
        EXPECT_FALSE(cap.isOpen()) << "/dev/video1 is not /dev/video10";
        EXPECT_FALSE(ten->streaming());
    }
    {
        CameraCapture cap("/dev/video100");
        EXPECT_FALSE(cap.isOpen()) << "a longer path that contains the device's";
    }
    auto one = backend->add(manualCamera("/dev/video1"));
    CameraCapture cap("/dev/video1");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_TRUE(one->streaming());
    EXPECT_FALSE(ten->streaming());
}

TEST_F(CaptureTest, NoMatchLeavesItClosedAndEveryCallHarmless)
{
    backend->add(manualCamera("/dev/video0"));
    // A capture that matched no camera must answer every call with a neutral value (false, null, 0
    // or -1) instead of failing. An empty path behaves the same way.
    CameraCapture cap("/dev/video7");
    EXPECT_FALSE(cap.isOpen());
    EXPECT_FALSE(cap.grab());
    EXPECT_EQ(cap.frameBuffer(), nullptr);
    EXPECT_EQ(cap.frameWidth(), 0);
    EXPECT_EQ(cap.frameHeight(), 0);
    EXPECT_EQ(cap.readProperty(PropZoom), -1);
    EXPECT_FALSE(cap.writeProperty(PropZoom, 200));
    int v[6];
    EXPECT_FALSE(cap.getPropertyRange(PropZoom, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_EQ(cap.captureDomain(), 0);
    CameraCapture empty("");
    EXPECT_FALSE(empty.isOpen());
}

TEST_F(CaptureTest, MjpegOnlyCameraYieldsRgbFrames)
{
    // Size outranks format order here: the 1280x720 MJPEG mode wins over the 640x480 YUYV one, and
    // the decoded frame is 3 bytes per pixel.
    auto cam
        = backend->add(manualCamera("/dev/video0", {discrete(fmt::YUYV, 640, 480), discrete(fmt::MJPEG, 1280, 720)}));
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_EQ(fourccText(cap.fourcc()), "MJPG");
    EXPECT_EQ(cap.frameWidth(), 1280);
    EXPECT_EQ(cap.frameHeight(), 720);
    EXPECT_EQ(cap.frameBytesPerPixel(), 3);
    cam->pushFrames(1);
    ASSERT_TRUE(waitFor([&] { return cap.frameStats().kept == 1; }));
    const uint8_t* buf = cap.frameBuffer();
    ASSERT_NE(buf, nullptr);
    // The first pushed frame is sequence 0, so `sampleFor(0)` is exactly what the camera sent.
    auto want = expectedRgb24(cam->sampleFor(0), cam->currentFormat());
    ASSERT_EQ(cap.frameBufferSize(), want.size());
    EXPECT_EQ(0, std::memcmp(buf, want.data(), want.size()));
    // The test pattern's first bar is white (top row barely dimmed).
    EXPECT_GT(buf[0], 200);
    EXPECT_GT(buf[1], 200);
    EXPECT_GT(buf[2], 200);
}

TEST_F(CaptureTest, FormatTableAndNearestSizeDecideWhatIsStreamed)
{
    // At an equal size, the capture's format table picks YUYV over MJPEG.
    auto both
        = backend->add(manualCamera("/dev/video0", {discrete(fmt::MJPEG, 1280, 720), discrete(fmt::YUYV, 1280, 720)}));
    {
        CameraCapture cap("/dev/video0");
        ASSERT_TRUE(cap.isOpen());
        EXPECT_EQ(fourccText(cap.fourcc()), "YUYV") << "the table tries YUY2 before MJPG";
    }
    // Stepwise sizes 640..1920 and 480..1080 in steps of 7. The nearest width to 1280 is 640+7*91
    // = 1277 (3 away, while 1284 is 4 away). The nearest height to 720 is 480+7*34 = 718 (2 away,
    // while 725 is 5 away).
    backend->add(manualCamera("/dev/video1", {{fmt::YUYV, 640, 1920, 7, 480, 1080, 7}}));
    CameraCapture cap("/dev/video1");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_EQ(cap.frameWidth(), 1277);
    EXPECT_EQ(cap.frameHeight(), 718);
    EXPECT_EQ(cap.readProperty(PropFrameWidth), 1277);
    EXPECT_EQ(cap.readProperty(PropFrameHeight), 718);
}

TEST_F(CaptureTest, CameraWithNothingToShowStaysClosed)
{
    // YVYU is a format the capture does not take, so the open fails. The handle it used must also
    // be given back, which leaves 0.
    auto cam = backend->add(manualCamera("/dev/video0", {discrete(fmt::YVYU, 1280, 720)}));
    CameraCapture cap("/dev/video0");
    EXPECT_FALSE(cap.isOpen());
    EXPECT_EQ(cam->openHandles(), 0);
}

TEST_F(CaptureTest, SampleOfTheWrongLengthIsDropped)
{
    auto cam = backend->add(manualCamera("/dev/video0", {discrete(fmt::YUYV, 64, 48)}));
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    // A correct sample is 64*48*2 = 6144 bytes. The three wrong lengths are 3072, 6143 and 24576.
    // `frame` is sized for ARGB output at 4 bytes per pixel.
    const size_t len = 64 * 48 * 2;
    std::vector<uint8_t> frame(64 * 48 * 4);
    for (size_t wrong : {len / 2, len - 1, len * 4}) {  // short, one byte short, more than the buffer holds
        auto before = cap.frameStats();
        // Each wrong-length sample must raise `droppedLength` by exactly one and leave `kept` and
        // the frame handed out unchanged. The correctly sized frame after the loop is the first
        // one kept.
        cam->setWrongLength(1, wrong);
        cam->pushFrames(1);
        ASSERT_TRUE(waitFor([&] { return cap.frameStats().droppedLength == before.droppedLength + 1; })) << wrong;
        EXPECT_EQ(cap.frameStats().kept, before.kept) << wrong;
        EXPECT_FALSE(cap.latestFrameRgb32(frame.data(), 64 * 4)) << wrong;
    }
    cam->pushFrames(1);
    ASSERT_TRUE(waitFor([&] { return cap.frameStats().kept == 1; }));
    EXPECT_TRUE(cap.latestFrameRgb32(frame.data(), 64 * 4));
}

TEST_F(CaptureTest, FrameArrivingBeforeTheLastIsTakenIsDropped)
{
    auto cam = backend->add(manualCamera("/dev/video0", {discrete(fmt::RGB24, 32, 16)}));
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    // Two frames arrive with no take in between. The second one finds the slot busy and is counted
    // in `droppedBusy`, so the buffer must still hold frame 0.
    cam->pushFrames(2);
    ASSERT_TRUE(waitFor([&] {
        auto s = cap.frameStats();
        return s.kept == 1 && s.droppedBusy == 1;
    }));
    auto first = expectedRgb24(cam->sampleFor(0), cam->currentFormat());
    auto second = expectedRgb24(cam->sampleFor(1), cam->currentFormat());
    // Checks that the pattern moves between sequence 0 and 1; without this, the buffer comparison
    // could not tell the two frames apart.
    ASSERT_NE(first, second);
    const uint8_t* buf = cap.frameBuffer();
    EXPECT_EQ(0, std::memcmp(buf, first.data(), first.size()));
}

TEST_F(CaptureTest, StalledCameraKeepsTheLastFrameWithoutWaiting)
{
    auto cam = backend->add(manualCamera("/dev/video0", {discrete(fmt::YUYV, 64, 48)}));
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    cam->pushFrames(1);
    ASSERT_TRUE(waitFor([&] { return cap.frameStats().kept == 1; }));
    std::vector<uint8_t> first(cap.frameBuffer(), cap.frameBuffer() + cap.frameBufferSize());
    // Once the camera is stalled, `grab` must still succeed at once and keep returning the last
    // kept frame.
    cam->setStalled(true);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cap.grab());
        const uint8_t* buf = cap.frameBuffer();
        EXPECT_EQ(0, std::memcmp(buf, first.data(), first.size()));
    }
    // Five waits of a second each would be the camera stalling the GUI.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000)) << "frameBuffer must not block";
    std::vector<uint8_t> argb(64 * 48 * 4);
    // The one frame was already taken, and the stalled camera sends nothing new, so there is
    // nothing to convert.
    EXPECT_FALSE(cap.latestFrameRgb32(argb.data(), 64 * 4)) << "no new frame to hand out";
}

TEST_F(CaptureTest, LostDeviceMakesGrabbingFail)
{
    SimCameraConfig c = manualCamera("/dev/video0", {discrete(fmt::YUYV, 64, 48)});
    // A free-running producer at 200 fps, so frames flow while the camera is unplugged.
    c.fps = 200;
    auto cam = backend->add(c);
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    ASSERT_TRUE(waitFor([&] { return cap.frameStats().kept >= 1; }));
    EXPECT_TRUE(cap.grab());
    // Removing the camera unplugs it. `grab` must then fail and keep failing, while the capture
    // still reports itself open and its properties read -1.
    backend->remove("/dev/video0");
    EXPECT_TRUE(waitFor([&] { return !cap.grab(); }));
    EXPECT_FALSE(cap.grab()) << "stays failed";
    EXPECT_TRUE(cap.isOpen());
    EXPECT_EQ(cap.readProperty(PropZoom), -1);
}

TEST_F(CaptureTest, GreyAndSixteenBitGreyBuffersFitTheirFrames)
{
    auto grey = backend->add(manualCamera("/dev/video0", {discrete(fmt::GREY, 32, 16)}));
    auto y16 = backend->add(manualCamera("/dev/video1", {discrete(fmt::Y16, 32, 16)}));
    CameraCapture g("/dev/video0");
    CameraCapture w("/dev/video1");
    ASSERT_TRUE(g.isOpen());
    ASSERT_TRUE(w.isOpen());
    // GREY is kept at 1 byte per pixel (32*16 = 512 bytes). Y16 is converted to 3-byte RGB
    // (32*16*3 = 1536 bytes).
    EXPECT_EQ(g.frameBytesPerPixel(), 1);
    EXPECT_EQ(g.frameBufferSize(), 32u * 16);
    EXPECT_EQ(w.frameBytesPerPixel(), 3);
    EXPECT_EQ(w.frameBufferSize(), 32u * 16 * 3);
    grey->pushFrames(1);
    y16->pushFrames(1);
    ASSERT_TRUE(waitFor([&] { return g.frameStats().kept == 1 && w.frameStats().kept == 1; }));
    auto gw = expectedRgb24(grey->sampleFor(0), grey->currentFormat());
    auto ww = expectedRgb24(y16->sampleFor(0), y16->currentFormat());
    EXPECT_EQ(0, std::memcmp(g.frameBuffer(), gw.data(), gw.size()));
    EXPECT_EQ(0, std::memcmp(w.frameBuffer(), ww.data(), ww.size()));
}

TEST_F(CaptureTest, PropertiesMapToTheCameraControls)
{
    SimCameraConfig c = manualCamera("/dev/video0");
    c.controls = sim::typicalControls();
    // The zoom control is given min 100, max 400, step 10 and default 100, with a current value of
    // 150. These come back from `getPropertyRange` as min, max, current, default and step,
    // followed by a flags value of 2.
    c.controls[V4L2_CID_ZOOM_ABSOLUTE] = {{100, 400, 10, 100}, 150};
    auto cam = backend->add(c);
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_EQ(cap.readProperty(PropZoom), 150);
    int mn, mx, cur, def, step, flags;
    ASSERT_TRUE(cap.getPropertyRange(PropZoom, &mn, &mx, &cur, &def, &step, &flags));
    EXPECT_EQ(std::vector<int>({mn, mx, cur, def, step, flags}), std::vector<int>({100, 400, 150, 100, 10, 2}));
    EXPECT_TRUE(cap.writeProperty(PropZoom, 200));
    EXPECT_EQ(cap.readProperty(PropZoom), 200);

    // White balance: its flags follow the automatic control.
    ASSERT_TRUE(cap.getPropertyRange(PropWhiteBalance, &mn, &mx, &cur, &def, &step, &flags));
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(cap.readProperty(PropAutoWhiteBalance), 1);
    // Writing property value 2 leaves the camera's automatic white balance control at 0, and
    // property value 7 is refused. The property's values are therefore not passed straight through
    // to the control.
    EXPECT_TRUE(cap.writeProperty(PropAutoWhiteBalance, 2));
    EXPECT_EQ(cap.readProperty(PropAutoWhiteBalance), 2);
    sim::SimControl awb;
    ASSERT_TRUE(cam->control(V4L2_CID_AUTO_WHITE_BALANCE, &awb));
    EXPECT_EQ(awb.value, 0);
    EXPECT_FALSE(cap.writeProperty(PropAutoWhiteBalance, 7));

    EXPECT_TRUE(cap.writeProperty(PropPowerLine, 2));
    EXPECT_EQ(cap.readProperty(PropPowerLine), 2);
    EXPECT_TRUE(cap.writeProperty(PropBrightness, -10));
    EXPECT_EQ(cap.readProperty(PropBrightness), -10);
    // The typical control table has no control behind `PropRoll`, so reading it gives -1 and
    // writing it fails.
    EXPECT_EQ(cap.readProperty(PropRoll), -1) << "no such control";
    EXPECT_FALSE(cap.writeProperty(PropRoll, 1));
    // `PropFourcc` reads back as the fourcc code. The default formats stream YUYV here.
    EXPECT_EQ(fourccText(static_cast<uint32_t>(cap.readProperty(PropFourcc))), "YUYV");
}

TEST_F(CaptureTest, PowerLineOnACameraWithoutItReadsMinusOne)
{
    SimCameraConfig c = manualCamera("/dev/video0");
    // With the typical table turned off, the camera has only brightness, so every power-line call
    // must report a missing control.
    c.withDefaultControls = false;
    c.controls[V4L2_CID_BRIGHTNESS] = {{0, 255, 1, 128}, 128};
    backend->add(c);
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_EQ(cap.readProperty(PropPowerLine), -1);
    EXPECT_FALSE(cap.writeProperty(PropPowerLine, 1));
    int v[6];
    EXPECT_FALSE(cap.getPropertyRange(PropPowerLine, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
}

TEST_F(CaptureTest, FrameRateWriteRebuildsOnlyOnChange)
{
    SimCameraConfig c = manualCamera("/dev/video0");
    c.fps = 30;
    auto cam = backend->add(c);
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    // A rate of 0 means the device default. Writing 0.4 is treated as that same whole rate, so
    // nothing changes.
    EXPECT_EQ(cap.readProperty(PropFps), 0) << "device default";
    EXPECT_TRUE(cap.writeProperty(PropFps, 0.4)) << "same whole rate: nothing to do";
    // A real change rebuilds the stream. The handle count staying at 1 shows the old stream was
    // closed before the new one opened. Writing 15.7 then reads back as 15.
    EXPECT_TRUE(cap.writeProperty(PropFps, 15));
    EXPECT_TRUE(cap.isOpen());
    EXPECT_EQ(cap.readProperty(PropFps), 15);
    EXPECT_TRUE(cam->streaming());
    EXPECT_EQ(cam->openHandles(), 1) << "the old stream was given back first";
    EXPECT_TRUE(cap.writeProperty(PropFps, 15.7));
    EXPECT_EQ(cap.readProperty(PropFps), 15);
}

TEST_F(CaptureTest, FrameSizeWritesApplyTogether)
{
    auto cam
        = backend->add(manualCamera("/dev/video0", {discrete(fmt::YUYV, 640, 480), discrete(fmt::YUYV, 1280, 720)}));
    CameraCapture cap("/dev/video0");
    ASSERT_TRUE(cap.isOpen());
    EXPECT_EQ(cap.frameWidth(), 1280);
    // A width write on its own changes nothing. When the height arrives, both are applied in one
    // rebuild to 640x480, still on a single handle.
    EXPECT_TRUE(cap.writeProperty(PropFrameWidth, 640));
    EXPECT_EQ(cap.frameWidth(), 1280) << "waits for the height";
    EXPECT_TRUE(cap.writeProperty(PropFrameHeight, 480));
    EXPECT_EQ(cap.frameWidth(), 640);
    EXPECT_EQ(cap.frameHeight(), 480);
    EXPECT_EQ(cam->openHandles(), 1);
}

TEST_F(CaptureTest, TwoCapturesOfOneCameraShareItsStream)
{
    auto cam = backend->add(manualCamera("/dev/video0"));
    // Two captures of one path share a single device handle. Destroying one leaves the stream
    // running, and the other keeps receiving frames.
    auto first = std::make_unique<CameraCapture>("/dev/video0");
    CameraCapture second("/dev/video0");
    ASSERT_TRUE(first->isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_EQ(cam->openHandles(), 1);
    first.reset();
    EXPECT_TRUE(cam->streaming()) << "the other capture still uses it";
    cam->pushFrames(1);
    EXPECT_TRUE(waitFor([&] { return second.frameStats().kept == 1; }));
}

TEST_F(CaptureTest, ClosingGivesTheCameraBack)
{
    SimCameraConfig c = manualCamera("/dev/video0");
    // At 100 fps a frame is taken before the capture closes. Leaving the scope must stop streaming
    // and release the handle.
    c.fps = 100;
    auto cam = backend->add(c);
    {
        CameraCapture cap("/dev/video0");
        ASSERT_TRUE(cap.isOpen());
        ASSERT_TRUE(waitFor([&] { return cap.frameStats().kept >= 1; }));
        cap.frameBuffer();
    }
    EXPECT_FALSE(cam->streaming());
    EXPECT_EQ(cam->openHandles(), 0);
}

TEST(SimScenario, CamerasAreReadFromTheScenario)
{
    SimBackend b;
    // The extra `devices` key is accepted. Zoom is looked up by its scenario name and set to 150,
    // and both listed sizes become capabilities.
    b.load(nlohmann::json::parse(R"({"devices": [], "cameras": [
        {"path": "/dev/video4", "name": "Desk cam", "fps": 15,
         "formats": [{"fourcc": "MJPG", "sizes": [[1280, 720], [640, 480]]}],
         "controls": {"zoom": {"min": 100, "max": 400, "step": 10, "default": 100, "value": 150}}}]})"));
    auto nodes = b.enumerate();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].path, "/dev/video4");
    EXPECT_EQ(nodes[0].name, "Desk cam");
    auto cam = b.find("/dev/video4");
    sim::SimControl z;
    ASSERT_TRUE(cam->control(V4L2_CID_ZOOM_ABSOLUTE, &z));
    EXPECT_EQ(z.value, 150);
    EXPECT_EQ(cam->config().caps.size(), 2u);
    // Each of these must throw `std::runtime_error`: an unknown control name, a fourcc longer than
    // four characters, and `cameras` given as an object instead of an array.
    EXPECT_THROW(b.load(nlohmann::json::parse(R"({"cameras": [{"controls": {"warp": {}}}]})")), std::runtime_error);
    EXPECT_THROW(b.load(nlohmann::json::parse(R"({"cameras": [{"formats": [{"fourcc": "TOOLONG", "sizes": []}]}]})")),
                 std::runtime_error);
    EXPECT_THROW(b.load(nlohmann::json::parse(R"({"cameras": {}})")), std::runtime_error);
}

TEST_F(CaptureTest, RepluggedCameraGetsANewStreamNotTheLostOne)
{
    backend->add(manualCamera("/dev/video0"));
    CameraCapture old("/dev/video0");
    ASSERT_TRUE(old.isOpen());
    // After the unplug, the old capture is still alive but failing. A camera added again at the
    // same path must get a new stream that receives frames, not the lost one.
    backend->remove("/dev/video0");
    ASSERT_TRUE(waitFor([&] { return !old.grab(); }));
    auto again = backend->add(manualCamera("/dev/video0"));
    CameraCapture fresh("/dev/video0");  // the lost capture is still alive
    ASSERT_TRUE(fresh.isOpen());
    EXPECT_TRUE(fresh.grab());
    EXPECT_TRUE(again->streaming());
    again->pushFrames(1);
    EXPECT_TRUE(waitFor([&] { return fresh.frameStats().kept == 1; }));
}
