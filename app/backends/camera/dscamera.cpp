/*
 * Drives one camera for QML from two threads. The GUI thread's timers pick up the newest frame and
 * present it to a video surface. A worker thread opens and closes the capture when the GUI posts a
 * request. They share the current capture, device id and failure under one mutex, and requests are
 * coalesced so that only the latest one counts. Frames are decoded into a small pool of reused
 * buffers. Property getters and setters pass numeric ids to whatever capture is current.
 */
#include "dscamera.h"

#include <QAbstractVideoBuffer>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimerEvent>
#include <QtQml>

#include <cmath>

using vyrnos::camera::CameraCapture;
using vyrnos::camera::OpenFailure;

namespace {

// About 30 ticks a second. A tick only presents a frame when a new one has arrived.
constexpr int kFrameIntervalMs = 33;
// Delay between stop() and the actual close. A setDeviceId() in this window cancels the close.
constexpr int kStopGraceMs = 500;
// Most buffers kept for reuse. Buffers beyond this count are allocated per frame and freed when
// their frame goes.
constexpr size_t kFramePoolSize = 4;

// Frame memory lent to a video frame; it goes back to the controller's pool
// when the last copy of the frame is gone.
class PooledBuffer final : public QAbstractVideoBuffer
{
public:
    // Holds a share of the pool buffer, so the memory lives as long as any copy of the video frame
    // does. Dropping the last frame copy lowers the use count and lets frameMemory() hand the
    // buffer out again.
    PooledBuffer(std::shared_ptr<std::vector<uint8_t>> mem, int stride)
        : QAbstractVideoBuffer(NoHandle), mem_(std::move(mem)), stride_(stride)
    {
    }
    MapMode mapMode() const override { return mode_; }
    // Maps the whole buffer for any mode: the size is the full vector (stride times height) and
    // the same pointer comes back every time.
    uchar* map(MapMode mode, int* numBytes, int* bytesPerLine) override
    {
        mode_ = mode;
        if (numBytes)
            *numBytes = static_cast<int>(mem_->size());
        if (bytesPerLine)
            *bytesPerLine = stride_;
        return mem_->data();
    }
    void unmap() override { mode_ = NotMapped; }

private:
    std::shared_ptr<std::vector<uint8_t>> mem_;
    int stride_;
    MapMode mode_ = NotMapped;
};

// Guards propertyNames(), which getRange() can add entries to from any caller thread.
QMutex& namesLock()
{
    static QMutex m;
    return m;
}
QHash<QString, int>& propertyNames()
{
    // Maps QML attribute names to capture property ids for getRange(). The ids match the
    // CaptureProperty values.
    static QHash<QString, int> names = {
        {"brightness", 10}, {"contrast", 11}, {"saturation", 12}, {"hue", 13},          {"sharpness", 20},
        {"pan", 33},        {"tilt", 34},     {"zoom", 27},       {"whiteBalance", 17},
    };
    return names;
}

}  // namespace

DSCamera::DSCamera(QObject* parent) : QObject(parent)
{
    // A direct connection runs onNewVideoContentReceived inside frameTick() on the emitting
    // thread, so the frame is presented before the tick returns.
    connect(this, &DSCamera::newFrame, this, &DSCamera::onNewVideoContentReceived, Qt::DirectConnection);
    // The worker starts at once and sleeps until the first request is posted.
    worker_ = std::thread([this] { workerLoop(); });
}

DSCamera::~DSCamera()
{
    if (frameTimerId_ != -1)
        killTimer(frameTimerId_);
    if (stopTimerId_ != -1)
        killTimer(stopTimerId_);
    frameTimerId_ = stopTimerId_ = -1;
    {
        std::lock_guard<std::mutex> g(mu_);
        // Set under the lock so the worker cannot miss it between checking its predicate and
        // sleeping.
        stopFlag_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable())
        worker_.join();
    // Stop streaming and give the camera back before the program ends.
    std::shared_ptr<CameraCapture> last;
    {
        std::lock_guard<std::mutex> g(mu_);
        last.swap(capture_);
    }
}

int DSCamera::registerQmlType()
{
    return qmlRegisterSingletonType<DSCamera>("Vyrnos.Camera", 1, 0, "DSCamera", &DSCamera::qmlInstance);
}

QObject* DSCamera::qmlInstance(QQmlEngine*, QJSEngine*)
{
    // Each call builds a separate instance, each with its own worker thread.
    return new DSCamera();
}

// ---------------------------------------------------------------------------
// Opening and closing

QString DSCamera::deviceId() const
{
    std::lock_guard<std::mutex> g(mu_);
    return deviceId_;
}

int DSCamera::openFailure() const
{
    std::lock_guard<std::mutex> g(mu_);
    return static_cast<int>(failure_);
}

void DSCamera::setDeviceId(const QString& id)
{
    // Cancels a pending delayed close: a new device id keeps the camera running.
    if (stopTimerId_ != -1) {
        killTimer(stopTimerId_);
        stopTimerId_ = -1;
    }
    bool same, failed;
    {
        std::lock_guard<std::mutex> g(mu_);
        // An unchanged id that opened fine needs no reopen. An unchanged id whose last open failed
        // goes through start() again.
        same = id == deviceId_;
        failed = failure_ != OpenFailure::None;
        if (!same)
            deviceId_ = id;
    }
    // A camera that could not be opened is tried again: the other program
    // may have let go of it since.
    if (same && !failed)
        emit deviceOpened();
    else
        start();
    emit deviceIdChanged();
}

void DSCamera::start()
{
    // The worker first closes any current capture and then opens deviceId_. The frame timer starts
    // only once and keeps running across reopens.
    post(Open);
    if (frameTimerId_ == -1)
        frameTimerId_ = startTimer(kFrameIntervalMs, Qt::CoarseTimer);
}

void DSCamera::stop()
{
    if (stopTimerId_ != -1)
        killTimer(stopTimerId_);
    // A second stop() restarts the grace period from zero rather than adding a timer.
    stopTimerId_ = startTimer(kStopGraceMs);
}

void DSCamera::post(Request r)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        // Overwrites any request the worker has not picked up yet, so Open then Close in quick
        // succession yields only Close. The sequence number tells the worker that something new
        // arrived.
        request_ = r;
        ++requestSeq_;
    }
    cv_.notify_all();
}

// Both timers belong to this object's thread, so frames are fetched and the delayed close is
// handled on the GUI thread.
void DSCamera::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == frameTimerId_) {
        frameTick();
    } else if (event->timerId() == stopTimerId_) {
        killTimer(stopTimerId_);
        stopTimerId_ = -1;
        if (frameTimerId_ != -1)
            killTimer(frameTimerId_);
        frameTimerId_ = -1;
        bool hadFailure;
        {
            std::lock_guard<std::mutex> g(mu_);
            // Clearing the id and failure makes a later setDeviceId() with the old id reopen
            // rather than take the unchanged-id shortcut.
            deviceId_.clear();
            hadFailure = failure_ != OpenFailure::None;
            failure_ = OpenFailure::None;
        }
        post(Close);
        if (hadFailure)
            emit openFailureChanged();
    }
}

void DSCamera::workerLoop()
{
    std::unique_lock<std::mutex> lk(mu_);
    while (!stopFlag_) {
        if (request_ == None) {
            cv_.wait(lk, [&] { return stopFlag_ || request_ != None; });
            continue;
        }
        // Copied before unlocking: the open or close runs without the lock so the GUI can post and
        // read state meanwhile.
        const int req = request_;
        const uint64_t seq = requestSeq_;
        lk.unlock();
        // Every request starts by dropping the current capture. An Open is therefore a close then
        // a fresh open, and a Close ends here.
        actionStop();
        if (req == Open)
            actionStart();
        lk.lock();
        // A request that came meanwhile is handled at once, even when it asks
        // for the same thing (a second device id, say).
        if (requestSeq_ == seq)
            request_ = None;
    }
}

void DSCamera::actionStart()
{
    QString id;
    {
        std::lock_guard<std::mutex> g(mu_);
        id = deviceId_;
    }
    // Constructing the capture is what opens the device, so it happens here on the worker thread
    // rather than the GUI thread.
    auto cap = std::make_shared<CameraCapture>(id.toStdString());
    const OpenFailure failure = cap->openFailure();
    // Indexed by OpenFailure in declaration order: None, NotFound, InUse, Unusable.
    static const char* const kOutcome[] = {"opened", "not found", "in use by another program", "gives no picture"};
    qInfo().noquote() << Q_FUNC_INFO << id << kOutcome[static_cast<int>(failure)];
    bool changed;
    {
        std::lock_guard<std::mutex> g(mu_);
        // Stored even when the open failed. Frame ticks then stop at isOpen(), and property calls
        // still reach it unless they require it open.
        capture_ = cap;
        changed = failure_ != failure;
        failure_ = failure;
    }
    // QML handles this on the GUI thread either way; posting it makes C++
    // receivers see it there too.
    if (changed)
        QMetaObject::invokeMethod(this, "openFailureChanged", Qt::QueuedConnection);
    // Sent after every open attempt, failed ones included.
    QMetaObject::invokeMethod(this, "deviceOpened", Qt::QueuedConnection);
}

void DSCamera::actionStop()
{
    std::shared_ptr<CameraCapture> old;
    {
        std::lock_guard<std::mutex> g(mu_);
        old.swap(capture_);
    }
    // Released here unless a frame tick still holds it; then the tick lets go.
}

std::shared_ptr<CameraCapture> DSCamera::currentCapture() const
{
    std::lock_guard<std::mutex> g(mu_);
    return capture_;
}

// ---------------------------------------------------------------------------
// Frames

std::shared_ptr<std::vector<uint8_t>> DSCamera::frameMemory(size_t bytes)
{
    for (auto& m : framePool_) {
        // A use count of 1 means only the pool holds the buffer and no video frame uses it any
        // more. The size must match exactly, so a resolution change allocates anew. For example,
        // 1280x720 needs 5120 x 720 = 3,686,400 bytes.
        if (m.use_count() == 1 && m->size() == bytes) {
            std::atomic_thread_fence(std::memory_order_acquire);  // the renderer is done with it
            return m;
        }
    }
    auto m = std::make_shared<std::vector<uint8_t>>(bytes);
    if (framePool_.size() < kFramePoolSize) {
        framePool_.push_back(m);
    } else {
        // With the pool full, an idle entry is swapped out for the new buffer. If every entry is
        // still in use, the new buffer is handed out unpooled.
        for (auto& old : framePool_)
            if (old.use_count() == 1) {
                old = m;
                break;
            }
    }
    return m;
}

void DSCamera::frameTick()
{
    std::shared_ptr<CameraCapture> cap = currentCapture();
    // The capture is held for the whole tick, so a concurrent actionStop() cannot free it
    // mid-decode.
    if (!cap || !cap->isOpen() || !cap->grab())
        return;
    const int w = cap->frameWidth(), h = cap->frameHeight();
    if (w <= 0 || h <= 0)
        return;
    // Four bytes a pixel for RGB32, rows packed with no padding.
    const int stride = w * 4;
    auto mem = frameMemory(static_cast<size_t>(stride) * h);
    // No new frame: the surface keeps showing the last one.
    if (!cap->latestFrameRgb32(mem->data(), stride))
        return;
    QVideoFrame frame(new PooledBuffer(mem, stride), QSize(w, h), QVideoFrame::Format_RGB32);
    emit newFrame(frame);
}

void DSCamera::onNewVideoContentReceived(QVideoFrame frame)
{
    QVideoSurfaceFormat fmt(frame.size(), frame.pixelFormat());
    // Recorded even with no surface attached, so setVideoSurface() can start a later surface in
    // the right format.
    const bool changed = fmt.frameSize() != frameFormat_.frameSize() || fmt.pixelFormat() != frameFormat_.pixelFormat();
    if (changed)
        frameFormat_ = fmt;
    if (!surface_)
        return;
    // The surface is (re)started on a size or format change, or when something else stopped it. It
    // is stopped first because start() on an active surface is not assumed to reconfigure it.
    if (changed || !surface_->isActive()) {
        if (surface_->isActive())
            surface_->stop();
        surfaceFormat_ = surface_->nearestFormat(frameFormat_);
        surface_->start(surfaceFormat_);
    }
    surface_->present(frame);
}

void DSCamera::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (surface_ && surface_ != surface && surface_->isActive())
        surface_->stop();
    surface_ = surface;
    // A surface attached after frames have flowed starts straight away. Before the first frame it
    // waits for onNewVideoContentReceived.
    if (surface_ && frameFormat_.isValid()) {
        surfaceFormat_ = surface_->nearestFormat(frameFormat_);
        surface_->start(surfaceFormat_);
    }
}

// ---------------------------------------------------------------------------
// Properties

double DSCamera::getProperty(int id, const char* name, bool needOpen, Closed closed)
{
    std::shared_ptr<CameraCapture> cap = currentCapture();
    // needOpen is only set for the frame rate. Other properties are read from a capture even when
    // its open failed.
    if (!cap || (needOpen && !cap->isOpen())) {
        if (closed == Closed::Warn)
            qWarning().noquote() << Q_FUNC_INFO << QString("Camera is not opened, cannot get %1.").arg(name);
        return 0;
    }
    qInfo().noquote() << Q_FUNC_INFO << QString("[Before get] property [%1]").arg(name);
    // Truncates toward zero, so 12.7 reads as 12 and -3.5 as -3.
    const double v = std::trunc(cap->readProperty(id));
    qInfo().noquote() << Q_FUNC_INFO << QString("[After get] property [%1]:").arg(name) << static_cast<long long>(v);
    return v;
}

bool DSCamera::setProperty(int id, double value, const char* name, bool needOpen, Closed closed)
{
    std::shared_ptr<CameraCapture> cap = currentCapture();
    if (!cap || (needOpen && !cap->isOpen())) {
        if (closed == Closed::Warn)
            qWarning().noquote() << Q_FUNC_INFO << QString("Camera is not opened, cannot set %1.").arg(name);
        return false;
    }
    qInfo().noquote() << Q_FUNC_INFO << QString("[Before set] property [%1] to:").arg(name) << value;
    // The result is only logged. The function returns true whenever a capture exists, so the
    // change signal is emitted even if the device refused the value.
    const bool ok = cap->writeProperty(id, value);
    qInfo().noquote() << Q_FUNC_INFO << QString("[After set] property [%1] returns:").arg(name) << ok;
    return true;
}

double DSCamera::brightness()
{
    return getProperty(10, "brightness", false, Closed::Warn);
}
void DSCamera::setBrightness(double v)
{
    if (setProperty(10, v, "brightness", false, Closed::Warn))
        emit brightnessChanged();
}
double DSCamera::contrast()
{
    return getProperty(11, "contrast", false, Closed::Warn);
}
void DSCamera::setContrast(double v)
{
    if (setProperty(11, v, "contrast", false, Closed::Warn))
        emit contrastChanged();
}
double DSCamera::hue()
{
    return getProperty(13, "hue", false, Closed::Warn);
}
void DSCamera::setHue(double v)
{
    if (setProperty(13, v, "hue", false, Closed::Warn))
        emit hueChanged();
}
double DSCamera::saturation()
{
    return getProperty(12, "saturation", false, Closed::Warn);
}
void DSCamera::setSaturation(double v)
{
    if (setProperty(12, v, "saturation", false, Closed::Warn))
        emit saturationChanged();
}
double DSCamera::sharpness()
{
    return getProperty(20, "sharpness", false, Closed::Warn);
}
void DSCamera::setSharpness(double v)
{
    if (setProperty(20, v, "sharpness", false, Closed::Quiet))
        emit sharpnessChanged();
}
double DSCamera::pan()
{
    return getProperty(33, "pan", false, Closed::Warn);
}
void DSCamera::setPan(double v)
{
    if (setProperty(33, v, "pan", false, Closed::Warn))
        emit panChanged();
}
double DSCamera::fps()
{
    return getProperty(5, "FPS", true, Closed::Warn);
}
void DSCamera::setFps(double v)
{
    if (setProperty(5, v, "FPS", true, Closed::Warn))
        emit fpsChanged();
}
double DSCamera::tilt()
{
    return getProperty(34, "tilt", false, Closed::Warn);
}
void DSCamera::setTilt(double v)
{
    if (setProperty(34, v, "tilt", false, Closed::Warn))
        emit tiltChanged();
}
double DSCamera::zoom()
{
    return getProperty(27, "zoom", false, Closed::Warn);
}
void DSCamera::setZoom(double v)
{
    if (setProperty(27, v, "zoom", false, Closed::Warn))
        emit zoomChanged();
}
double DSCamera::whiteBalance()
{
    return getProperty(17, "white balance", false, Closed::Warn);
}
void DSCamera::setWhiteBalance(double v)
{
    if (setProperty(17, v, "white balance", false, Closed::Warn))
        emit whiteBalanceChanged();
}
bool DSCamera::autoWhiteBalance()
{
    std::shared_ptr<CameraCapture> cap = currentCapture();
    if (!cap) {
        qWarning().noquote() << Q_FUNC_INFO << "Camera is not opened, cannot get auto white balance.";
        return false;
    }
    qInfo().noquote() << Q_FUNC_INFO << "[Before get] property [auto white balance]";
    // Read as a raw value: only exactly 1 counts as on.
    const double flags = cap->readProperty(44);
    qInfo().noquote() << Q_FUNC_INFO << "[After get] property [auto white balance]:" << static_cast<long long>(flags);
    return flags == 1;
}
void DSCamera::setAutoWhiteBalance(bool on)
{
    // Writes 1 to switch automatic white balance on and 2 to switch it off, matching the read
    // above.
    if (setProperty(44, on ? 1 : 2, "auto white balance", false, Closed::Warn))
        emit autoWhiteBalanceChanged();
}
double DSCamera::frequency()
{
    return getProperty(71, "powerline frequency", false, Closed::Silent);
}
void DSCamera::setFrequency(double v)
{
    if (setProperty(71, v, "powerline frequency", false, Closed::Silent))
        emit frequencyChanged();
}

// Returns six values: minimum, maximum, current, default, step and flags. They are all zero with
// no capture, and flags is -1 when the capture reports no range.
QVector<int> DSCamera::getRange(QString attr)
{
    QVector<int> r(6, 0);
    std::shared_ptr<CameraCapture> cap = currentCapture();
    if (!cap)
        return r;
    int id;
    {
        QMutexLocker l(&namesLock());
        auto& names = propertyNames();
        auto it = names.find(attr);
        // An unknown name is added to the table with id 0, and that id is what gets queried.
        if (it == names.end())
            it = names.insert(attr, 0);
        id = it.value();
    }
    int mn = 0, mx = 0, cur = 0, def = 0, step = 0, flags = 0;
    if (cap->getPropertyRange(id, &mn, &mx, &cur, &def, &step, &flags))
        r = {mn, mx, cur, def, step, flags};
    else
        r[5] = -1;
    return r;
}
