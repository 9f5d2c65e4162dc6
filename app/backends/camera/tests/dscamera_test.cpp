// The camera controller against the simulated camera.
#include "dscamera.h"
#include "sim/simcamera.h"

#include <QAbstractVideoSurface>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstring>
#include <functional>

using namespace vyrnos::camera;
using sim::SimBackend;
using sim::SimCameraConfig;

namespace {

// Stands in for the preview sink. It accepts only RGB32 frames in plain memory, counts start, stop
// and present calls, and keeps the last frame. Tests use it to check how often the controller
// restarts the surface and which picture it sent.
class TestSurface : public QAbstractVideoSurface
{
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        // Any handle type other than NoHandle gets an empty list, so the controller has to hand
        // over frames whose bytes can be mapped and read.
        if (type != QAbstractVideoBuffer::NoHandle)
            return {};
        return {QVideoFrame::Format_RGB32};
    }
    bool start(const QVideoSurfaceFormat& f) override
    {
        ++starts;
        // The base start records the format and marks the surface active, so the controller sees a
        // running surface and does not start it again for every frame.
        return QAbstractVideoSurface::start(f);
    }
    void stop() override
    {
        ++stops;
        QAbstractVideoSurface::stop();
    }
    bool present(const QVideoFrame& frame) override
    {
        // Keeps the frame so a test can map it afterwards and compare its bytes with an expected
        // conversion.
        last = frame;
        ++presents;
        return true;
    }
    int starts = 0, stops = 0, presents = 0;
    QVideoFrame last;
};

// Polls pred until it holds or ms milliseconds pass. Each turn processes events for up to 5 ms, so
// queued signals from the worker reach the spies, then sleeps 2 ms. The last check after the
// deadline catches a condition that became true during the final sleep.
bool waitUntil(const std::function<bool()>& pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
    return pred();
}

// Minimum and maximum are equal with step 1, so the capability allows exactly one size;
// discrete(YUYV, 64, 48) gives {YUYV, 64, 64, 1, 48, 48, 1}.
Capability discrete(uint32_t f, int w, int h)
{
    return {f, w, w, 1, h, h, 1};
}

// Each test installs its own SimBackend in the CaptureManager singleton in SetUp, before any
// camera is opened. Tests then add simulated cameras through addCamera.
class DSCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = std::make_shared<SimBackend>();
        CaptureManager::instance().setBackend(backend);
    }
    void TearDown() override
    {
        // The controller goes first so it lets go of its capture while the simulated cameras still
        // exist. Clearing them afterwards, and installing a fresh empty backend, keeps any camera
        // from leaking into the next test.
        cam.reset();
        backend->clear();
        CaptureManager::instance().setBackend(std::make_shared<SimBackend>());
    }
    std::shared_ptr<sim::SimCamera> addCamera(const std::string& path, double fps = 0,
                                              std::vector<Capability> caps = {discrete(fmt::YUYV, 64, 48)})
    {
        // Tests that push frames by hand pass fps 0. The zoom control is overridden so zoom()
        // reads 150 and getRange("zoom") gives the 100, 400, 10 and 150 checked below.
        SimCameraConfig c;
        c.path = path;
        c.fps = fps;
        c.caps = std::move(caps);
        c.controls = sim::typicalControls();
        c.controls[V4L2_CID_ZOOM_ABSOLUTE] = {{100, 400, 10, 100}, 150};
        return backend->add(c);
    }
    // Sets the device id and waits for the worker to report the camera.
    void open(const QString& id)
    {
        // The spy exists before setDeviceId because deviceOpened can fire during that call. The
        // count check covers a signal already delivered, and wait covers one still queued from the
        // worker.
        QSignalSpy opened(cam.get(), &DSCamera::deviceOpened);
        cam->setDeviceId(id);
        ASSERT_TRUE(opened.count() > 0 || opened.wait(10000));
    }

    std::shared_ptr<SimBackend> backend;
    // Built when the fixture is constructed, before SetUp installs the backend. The controller
    // starts with no device.
    std::unique_ptr<DSCamera> cam = std::make_unique<DSCamera>();
};

}  // namespace

TEST_F(DSCameraTest, PropertiesReadWholeNumbersAndSignalWrites)
{
    auto sc = addCamera("/dev/video0");
    open("/dev/video0");
    ASSERT_TRUE(cam->currentCapture() && cam->currentCapture()->isOpen());
    // 150 is the value set in addCamera. The other three readings are the defaults of the
    // simulated camera's typical controls.
    EXPECT_EQ(cam->zoom(), 150);
    EXPECT_EQ(cam->brightness(), 0);
    EXPECT_EQ(cam->contrast(), 32);
    EXPECT_EQ(cam->frequency(), 1);

    // Each row holds a setter, a getter, a change signal and a value inside the camera's range.
    // One loop can then check every property the same way.
    struct Row
    {
        const char* name;
        std::function<void(double)> set;
        std::function<double()> get;
        void (DSCamera::*signal)();
        double value;
    };
    const std::vector<Row> rows = {
        {"brightness", [&](double v) { cam->setBrightness(v); }, [&] { return cam->brightness(); },
         &DSCamera::brightnessChanged, 12},
        {"contrast", [&](double v) { cam->setContrast(v); }, [&] { return cam->contrast(); },
         &DSCamera::contrastChanged, 20},
        {"hue", [&](double v) { cam->setHue(v); }, [&] { return cam->hue(); }, &DSCamera::hueChanged, -5},
        {"saturation", [&](double v) { cam->setSaturation(v); }, [&] { return cam->saturation(); },
         &DSCamera::saturationChanged, 90},
        {"sharpness", [&](double v) { cam->setSharpness(v); }, [&] { return cam->sharpness(); },
         &DSCamera::sharpnessChanged, 5},
        {"pan", [&](double v) { cam->setPan(v); }, [&] { return cam->pan(); }, &DSCamera::panChanged, 3600},
        {"tilt", [&](double v) { cam->setTilt(v); }, [&] { return cam->tilt(); }, &DSCamera::tiltChanged, -3600},
        {"zoom", [&](double v) { cam->setZoom(v); }, [&] { return cam->zoom(); }, &DSCamera::zoomChanged, 200},
        {"whiteBalance", [&](double v) { cam->setWhiteBalance(v); }, [&] { return cam->whiteBalance(); },
         &DSCamera::whiteBalanceChanged, 5000},
        {"frequency", [&](double v) { cam->setFrequency(v); }, [&] { return cam->frequency(); },
         &DSCamera::frequencyChanged, 2},
    };
    for (const auto& r : rows) {
        QSignalSpy spy(cam.get(), r.signal);
        r.set(r.value);
        // Exactly one change signal per write, and the getter then reads back the written value as
        // a whole number.
        EXPECT_EQ(spy.count(), 1) << r.name;
        EXPECT_EQ(r.get(), r.value) << r.name;
    }
    // A write the camera refuses still signals.
    QSignalSpy spy(cam.get(), &DSCamera::zoomChanged);
    // Once the camera is unplugged, the write fails but zoomChanged still fires once. The next
    // read gives -1 instead of the last good value.
    backend->find("/dev/video0")->unplug();
    cam->setZoom(300);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(cam->zoom(), -1) << "a failed read gives -1";
}

TEST_F(DSCameraTest, FpsIsTruncatedToAWholeNumber)
{
    addCamera("/dev/video0", 30);
    open("/dev/video0");
    // The camera runs at 30, but fps() reports only a rate that was asked for, so it reads 0
    // before setFps.
    EXPECT_EQ(cam->fps(), 0) << "no rate asked for yet";
    QSignalSpy spy(cam.get(), &DSCamera::fpsChanged);
    cam->setFps(29.97);
    EXPECT_EQ(spy.count(), 1);
    // 29.97 is truncated to 29; rounding would have given 30.
    EXPECT_EQ(cam->fps(), 29);
}

TEST_F(DSCameraTest, AutoWhiteBalanceWritesOneOrTwo)
{
    auto sc = addCamera("/dev/video0");
    open("/dev/video0");
    sim::SimControl c;
    QSignalSpy spy(cam.get(), &DSCamera::autoWhiteBalanceChanged);
    // false writes 0 to the auto white balance control and true writes 1. Each call signals, so
    // there are two writes and two signals.
    cam->setAutoWhiteBalance(false);
    ASSERT_TRUE(sc->control(V4L2_CID_AUTO_WHITE_BALANCE, &c));
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(cam->autoWhiteBalance());
    cam->setAutoWhiteBalance(true);
    ASSERT_TRUE(sc->control(V4L2_CID_AUTO_WHITE_BALANCE, &c));
    EXPECT_EQ(c.value, 1);
    EXPECT_TRUE(cam->autoWhiteBalance());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(DSCameraTest, WithoutACameraEverythingIsZeroAndSilent)
{
    QSignalSpy zoom(cam.get(), &DSCamera::zoomChanged);
    QSignalSpy sharp(cam.get(), &DSCamera::sharpnessChanged);
    QSignalSpy freq(cam.get(), &DSCamera::frequencyChanged);
    QSignalSpy fps(cam.get(), &DSCamera::fpsChanged);
    QSignalSpy awb(cam.get(), &DSCamera::autoWhiteBalanceChanged);
    // With no device at all, every getter gives 0 or false and no setter emits anything. getRange
    // gives six zeros, and frameTick with no capture returns without effect.
    EXPECT_EQ(cam->zoom(), 0);
    EXPECT_EQ(cam->frequency(), 0);
    EXPECT_EQ(cam->fps(), 0);
    EXPECT_FALSE(cam->autoWhiteBalance());
    cam->setZoom(200);
    cam->setSharpness(3);
    cam->setFrequency(1);
    cam->setFps(30);
    cam->setAutoWhiteBalance(true);
    EXPECT_EQ(zoom.count() + sharp.count() + freq.count() + fps.count() + awb.count(), 0);
    EXPECT_EQ(cam->getRange("zoom"), QVector<int>(6, 0));
    cam->frameTick();  // nothing to do, nothing to break
}

TEST_F(DSCameraTest, NotFoundCameraStillReportsOpenedAndReadsMinusOne)
{
    addCamera("/dev/video0");
    open("/dev/video9");
    // Opening a missing path still emits deviceOpened and leaves a capture object that is not
    // open. Reads then give -1, unlike the 0 given when there is no capture at all.
    auto cap = cam->currentCapture();
    ASSERT_TRUE(cap);
    EXPECT_FALSE(cap->isOpen());
    EXPECT_EQ(cam->zoom(), -1);
    EXPECT_EQ(cam->fps(), 0) << "FPS needs an open camera";
    EXPECT_EQ(cam->getRange("zoom"), QVector<int>({0, 0, 0, 0, 0, -1}));
}

// Why a camera gives no picture reaches the pages: a missing node, one that
// another program streams, and the same camera once that program let go.
TEST_F(DSCameraTest, OpenFailureSaysWhyThereIsNoPicture)
{
    // Before any open, openFailure is 0. failureChanged counts each change: 1 after NotFound, 2
    // after InUse, 3 after going back to 0.
    auto sc = addCamera("/dev/video0", 0);
    EXPECT_EQ(cam->openFailure(), 0);
    QSignalSpy failureChanged(cam.get(), &DSCamera::openFailureChanged);

    open("/dev/video9");
    EXPECT_EQ(cam->openFailure(), static_cast<int>(OpenFailure::NotFound));
    EXPECT_EQ(failureChanged.count(), 1);

    // Another program streams the camera.
    auto other = backend->open("/dev/video0");
    ASSERT_TRUE(other);
    PixFormat f;
    // The second handle sets a format and streams with 4 buffers, so the node is busy when the
    // controller tries it.
    ASSERT_TRUE(other->setFormat(fmt::YUYV, 64, 48, &f));
    ASSERT_TRUE(other->startStreaming(4));
    open("/dev/video0");
    EXPECT_FALSE(cam->currentCapture()->isOpen());
    EXPECT_EQ(cam->openFailure(), static_cast<int>(OpenFailure::InUse));
    EXPECT_EQ(failureChanged.count(), 2);

    // It lets go; showing the page again (the same id) opens the camera.
    other->stopStreaming();
    // Dropping the handle releases the node, so the next attempt can open it.
    other.reset();
    QSignalSpy opened(cam.get(), &DSCamera::deviceOpened);
    // The id matches the current one, but the camera is not open, so this call opens it again.
    // Opening happens on the worker, hence the wait.
    cam->setDeviceId("/dev/video0");
    ASSERT_TRUE(waitUntil([&] { return opened.count() > 0 && cam->currentCapture() && cam->currentCapture()->isOpen(); }));
    EXPECT_EQ(cam->openFailure(), 0);
    EXPECT_EQ(failureChanged.count(), 3);
    EXPECT_TRUE(sc->streaming());
}

TEST_F(DSCameraTest, StoppingForgetsTheFailure)
{
    addCamera("/dev/video0");
    open("/dev/video9");
    ASSERT_EQ(cam->openFailure(), static_cast<int>(OpenFailure::NotFound));
    cam->stop();
    // stop only takes effect once its pending grace period ends. The failure is cleared at that
    // point, not at the stop call.
    ASSERT_TRUE(waitUntil([&] { return !cam->stopPending(); }));
    EXPECT_EQ(cam->openFailure(), 0);
}

// The capture layer tells the three reasons apart, through the V4L2 errno
// contract as the simulated nodes keep it.
TEST_F(DSCameraTest, CaptureNamesTheOpenFailure)
{
    addCamera("/dev/video0");
    // An H264-only camera offers no layout the converter handles.
    addCamera("/dev/video1", 0, {discrete(V4L2_PIX_FMT_H264, 64, 48)});  // nothing this program decodes
    // CameraCapture is built directly, without the controller, so openFailure is read straight
    // from the capture layer.
    EXPECT_EQ(CameraCapture("/dev/video0").openFailure(), OpenFailure::None);
    EXPECT_EQ(CameraCapture("/dev/video7").openFailure(), OpenFailure::NotFound);
    EXPECT_EQ(CameraCapture("/dev/video1").openFailure(), OpenFailure::Unusable);
    auto other = backend->open("/dev/video0");
    PixFormat f;
    ASSERT_TRUE(other->setFormat(fmt::YUYV, 64, 48, &f));
    ASSERT_TRUE(other->startStreaming(4));
    EXPECT_EQ(CameraCapture("/dev/video0").openFailure(), OpenFailure::InUse);
}

TEST_F(DSCameraTest, GetRangeAnswersSixNumbers)
{
    addCamera("/dev/video0");
    open("/dev/video0");
    // The order is minimum, maximum, current value, default and step, followed by a sixth number.
    // It is 2 here and 1 for white balance.
    EXPECT_EQ(cam->getRange("zoom"), QVector<int>({100, 400, 150, 100, 10, 2}));
    // Frame rate has no control range: five zeros and -1.
    EXPECT_EQ(cam->getRange("fps"), QVector<int>({0, 0, 0, 0, 0, -1}));
    // A second call gives the same answer, so the first call did not create a range.
    EXPECT_EQ(cam->getRange("fps"), QVector<int>({0, 0, 0, 0, 0, -1})) << "added with id 0, still no range";
    QVector<int> wb = cam->getRange("whiteBalance");
    EXPECT_EQ(wb, QVector<int>({2800, 6500, 4600, 4600, 1, 1}));
}

TEST_F(DSCameraTest, SameDeviceIdReportsOpenedWithoutReopening)
{
    addCamera("/dev/video0");
    open("/dev/video0");
    auto before = cam->currentCapture();
    QSignalSpy opened(cam.get(), &DSCamera::deviceOpened);
    QSignalSpy changed(cam.get(), &DSCamera::deviceIdChanged);
    // Repeating the current id emits deviceOpened at once and deviceIdChanged once. After 50 ms
    // the capture object is still the same, so nothing was reopened.
    cam->setDeviceId("/dev/video0");
    EXPECT_EQ(opened.count(), 1) << "at once";
    EXPECT_EQ(changed.count(), 1);
    QTest::qWait(50);
    EXPECT_EQ(cam->currentCapture(), before);
}

TEST_F(DSCameraTest, StopGraceKeepsTheCameraWhenReopenedInTime)
{
    auto sc = addCamera("/dev/video0");
    open("/dev/video0");
    auto before = cam->currentCapture();
    // stop only starts a grace period. Setting the same id within it cancels the pending stop at
    // once.
    cam->stop();
    QTest::qWait(50);
    cam->setDeviceId("/dev/video0");
    EXPECT_FALSE(cam->stopPending());
    // Waiting 600 ms shows that the cancelled stop never runs later. The same capture keeps
    // streaming, and the frame timer keeps running.
    QTest::qWait(600);
    EXPECT_EQ(cam->deviceId(), "/dev/video0");
    EXPECT_EQ(cam->currentCapture(), before);
    EXPECT_TRUE(sc->streaming());
    EXPECT_TRUE(cam->frameTimerRunning());
}

TEST_F(DSCameraTest, StopReleasesTheCameraAfterTheGrace)
{
    auto sc = addCamera("/dev/video0");
    open("/dev/video0");
    QSignalSpy changed(cam.get(), &DSCamera::deviceIdChanged);
    cam->stop();
    // At 100 ms the grace period is not over, so the camera still streams.
    QTest::qWait(100);
    EXPECT_TRUE(sc->streaming()) << "still inside the grace";
    ASSERT_TRUE(waitUntil([&] { return sc->openHandles() == 0; }));
    // Once the grace ends, the id is cleared silently, without deviceIdChanged, and both the
    // capture and the frame timer are gone.
    EXPECT_EQ(cam->deviceId(), "");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(cam->currentCapture());
    EXPECT_FALSE(cam->frameTimerRunning());
    // And it opens again afterwards.
    open("/dev/video0");
    EXPECT_TRUE(cam->currentCapture() && cam->currentCapture()->isOpen());
}

TEST_F(DSCameraTest, SwitchingFromAToBOpensOnlyB)
{
    auto a = addCamera("/dev/video0");
    auto b = addCamera("/dev/video1");
    for (int round = 0; round < 5; ++round) {
        // A is set and B follows straight away. The worker must end with only B open.
        cam->setDeviceId("/dev/video0");
        cam->setDeviceId("/dev/video1");
        ASSERT_TRUE(waitUntil([&] {
            auto cap = cam->currentCapture();
            return cap && cap->isOpen() && b->streaming() && a->openHandles() == 0;
        })) << round;
        // The 20 ms pause catches a late open of A that would show up after the condition first
        // held.
        QTest::qWait(20);
        EXPECT_EQ(a->openHandles(), 0) << round;
        EXPECT_TRUE(b->streaming()) << round;
        // Moving to a missing id closes B, so both ids in the next round are real changes.
        cam->setDeviceId("/dev/video9");  // somewhere else, so the next round changes the id again
        ASSERT_TRUE(waitUntil([&] { return b->openHandles() == 0; }));
    }
}

TEST_F(DSCameraTest, FramesReachTheSurfaceAndItStartsOncePerFormat)
{
    // Two sizes are offered so the test can switch format partway through.
    auto sc = addCamera("/dev/video0", 0, {discrete(fmt::YUYV, 64, 48), discrete(fmt::YUYV, 32, 16)});
    TestSurface surface;
    cam->setVideoSurface(&surface);
    open("/dev/video0");
    auto cap = cam->currentCapture();
    ASSERT_TRUE(cap && cap->isOpen());
    for (int i = 0; i < 3; ++i) {
        sc->pushFrames(1);
        // frameTick presents only a frame that the capture counts as kept, so the test waits for
        // that count before each tick.
        ASSERT_TRUE(waitUntil([&] { return cap->frameStats().kept == static_cast<uint64_t>(i + 1); }));
        cam->frameTick();
        EXPECT_EQ(surface.presents, i + 1);
    }
    EXPECT_EQ(surface.starts, 1) << "the surface is not restarted for every frame";
    EXPECT_EQ(surface.stops, 0);
    EXPECT_EQ(surface.last.size(), QSize(64, 48));
    EXPECT_EQ(surface.last.pixelFormat(), QVideoFrame::Format_RGB32);

    // The frame carries the camera's picture.
    QVideoFrame f = surface.last;
    ASSERT_TRUE(f.map(QAbstractVideoBuffer::ReadOnly));
    std::vector<uint8_t> want(64 * 48 * 4);
    // The expected bytes come from the simulated sample of frame 2, the third one pushed. It goes
    // through the same convertFrame into RGB32 with 64 * 4 bytes per row.
    ASSERT_TRUE(convertFrame(sc->sampleFor(2).data(), sc->sampleFor(2).size(), sc->currentFormat(), want.data(), 64 * 4,
                             OutLayout::Rgb32, true, nullptr));
    EXPECT_EQ(0, std::memcmp(f.bits(), want.data(), want.size()));
    f.unmap();

    // No new frame: nothing is presented again, the last one stays.
    cam->frameTick();
    EXPECT_EQ(surface.presents, 3);

    // A new size restarts the surface once.
    ASSERT_TRUE(cap->writeProperty(PropFrameWidth, 32));
    ASSERT_TRUE(cap->writeProperty(PropFrameHeight, 16));
    sc->pushFrames(1);
    ASSERT_TRUE(waitUntil([&] { return cap->frameStats().kept == 1; }));
    cam->frameTick();
    EXPECT_EQ(surface.presents, 4);
    // A new format stops the surface once and starts it once with the new size.
    EXPECT_EQ(surface.starts, 2);
    EXPECT_EQ(surface.stops, 1);
    EXPECT_EQ(surface.last.size(), QSize(32, 16));
    // The surface is detached before it is destroyed at the end of the scope.
    cam->setVideoSurface(nullptr);
}

TEST_F(DSCameraTest, GreyCameraPreviewsWithoutReadingPastItsBuffer)
{
    auto sc = addCamera("/dev/video0", 0, {discrete(fmt::GREY, 64, 48)});
    TestSurface surface;
    cam->setVideoSurface(&surface);
    open("/dev/video0");
    auto cap = cam->currentCapture();
    ASSERT_TRUE(cap && cap->isOpen());
    sc->pushFrames(1);
    ASSERT_TRUE(waitUntil([&] { return cap->frameStats().kept == 1; }));
    cam->frameTick();
    ASSERT_EQ(surface.presents, 1);
    QVideoFrame f = surface.last;
    ASSERT_TRUE(f.map(QAbstractVideoBuffer::ReadOnly));
    // GREY carries one byte per pixel, 64 * 48 = 3072 bytes. Every 97th pixel is checked in the
    // blue and red bytes of the RGB32 output.
    const auto grey = sc->sampleFor(0);
    for (int i = 0; i < 64 * 48; i += 97) {
        EXPECT_EQ(f.bits()[4 * i], grey[i]);
        EXPECT_EQ(f.bits()[4 * i + 2], grey[i]);
    }
    f.unmap();
    cam->setVideoSurface(nullptr);
}

TEST_F(DSCameraTest, FrameTimerDrivesThePreview)
{
    addCamera("/dev/video0", 60);
    TestSurface surface;
    cam->setVideoSurface(&surface);
    open("/dev/video0");
    // No frameTick is called here. At 60 fps, the controller's own timer has to present at least
    // three frames.
    EXPECT_TRUE(waitUntil([&] { return surface.presents >= 3; }));
    EXPECT_EQ(surface.starts, 1);
    cam->setVideoSurface(nullptr);
}

TEST_F(DSCameraTest, SurfaceGoneWhileSetIsForgotten)
{
    auto sc = addCamera("/dev/video0");
    auto surface = std::make_unique<TestSurface>();
    cam->setVideoSurface(surface.get());
    open("/dev/video0");
    // Destroying the surface while it is set makes videoSurface() return null. The controller
    // follows the surface's destruction, so the tick below has nothing to present to.
    surface.reset();
    EXPECT_EQ(cam->videoSurface(), nullptr);
    sc->pushFrames(1);
    auto cap = cam->currentCapture();
    ASSERT_TRUE(waitUntil([&] { return cap->frameStats().kept == 1; }));
    cam->frameTick();  // must not touch the deleted surface
}

TEST_F(DSCameraTest, DestroyingTheControllerReleasesTheCamera)
{
    auto sc = addCamera("/dev/video0", 100);
    open("/dev/video0");
    ASSERT_TRUE(sc->streaming());
    // The checks come right after reset, without waiting. Destroying the controller has to stop
    // streaming and close every handle before it returns.
    cam.reset();
    EXPECT_FALSE(sc->streaming());
    EXPECT_EQ(sc->openHandles(), 0);
}

TEST_F(DSCameraTest, TickHoldingTheCaptureWhileTheWorkerClosesIsSafe)
{
    auto sc = addCamera("/dev/video0", 200);
    TestSurface surface;
    cam->setVideoSurface(&surface);
    open("/dev/video0");
    // Close and reopen repeatedly while the GUI thread keeps ticking.
    for (int i = 0; i < 20; ++i) {
        // The controller alternates 20 times between a real camera and a missing one, ticking five
        // times per switch. Ticks run while the worker opens and closes captures.
        cam->setDeviceId(i % 2 ? "/dev/video0" : "/dev/video5");
        for (int k = 0; k < 5; ++k) {
            cam->frameTick();
            QCoreApplication::processEvents();
            QTest::qSleep(1);
        }
    }
    cam->setDeviceId("/dev/video0");
    // After the churn, the controller must still settle on an open capture for the last id.
    ASSERT_TRUE(waitUntil([&] {
        auto cap = cam->currentCapture();
        return cap && cap->isOpen();
    }));
    cam->setVideoSurface(nullptr);
}
