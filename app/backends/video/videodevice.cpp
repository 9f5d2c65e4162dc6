/*
 * Wraps one video device reached through the device library's accessor, together with the chain of
 * units (cascade) behind it. An accessor is opened either synchronously by connect() or on a
 * pooled thread by connectAsync(), then swapped in atomically; its replies arrive as callbacks on
 * the library's threads, and those that touch the unit list or the upgrade display hop to the
 * device's own thread through onOwnThread. The device-information reply rebuilds the shared
 * DeviceList with one entry per unit record, and firmware upgrades address those entries either by
 * a 16-bit position mask or by a 128-bit sub-index mask. Most requests are thin forwarders that
 * return -1 when no accessor is held.
 */
#include "videodevice.h"

#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicelist.h"
#include "paths.h"
#include "secrets.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace video {

// Turns a text of '0' and '1' characters into a bit mask, with bit k in byte k/8 at bit k%8. For a
// text of up to 128 characters the last character is bit 0: "101" sets bits 0 and 2, so byte 0
// becomes 0x05. Any other character yields nullopt.
std::optional<SubIndexMask> parseSubIndexMask(const QByteArray& text)
{
    SubIndexMask mask{};
    // A longer text passes only if every character from the 129th on is 0 or 1; those characters
    // set no bits, and the mask is built from the first 128 characters.
    if (text.size() > 128) {
        for (int i = 128; i < text.size(); ++i)
            if (text[i] != '0' && text[i] != '1')
                return std::nullopt;
    }
    // n caps the read at 128 characters, the number of bits the mask holds.
    const int n = std::min<int>(text.size(), 128);
    for (int k = 0; k < n; ++k) {
        const char c = text[n - 1 - k];  // the k-th character from the end is bit k
        if (c == '1')
            mask[size_t(k / 8)] |= uint8_t(1u << (k % 8));
        else if (c != '0')
            return std::nullopt;
    }
    return mask;
}

// Reads bit indexId of a mask built by parseSubIndexMask, and treats an index outside 0..127 as
// never set. Example: index 10 reads byte 1, bit 2.
bool maskHasIndex(const SubIndexMask& mask, int indexId)
{
    if (indexId < 0 || indexId > 127)
        return false;
    return (mask[size_t(indexId / 8)] >> (indexId % 8)) & 1u;
}

// Maps a chain position to its one-bit unit address, 0x02 << position: position 0 is 0x0002,
// position 2 is 0x0008 and position 14 is 0x8000. Bit 0 never names a position, and a position
// outside 0..14 gives 0, which matches no destination.
uint16_t unitBit(int position)
{
    // Bit 15 is the last a 16-bit destination holds.
    if (position < 0 || position > 14)
        return 0;
    return uint16_t(0x02u << position);
}

// Builds the address mask of the first count positions, the OR of unitBit(0) through
// unitBit(count-1). For count 3, (1 << 4) - 1 is 0x0F, and clearing bit 0 leaves 0x000E. From 15
// on the result is 0xFFFE; zero or a negative count gives 0.
uint16_t unitsMask(int count)
{
    if (count <= 0)
        return 0;
    // The 64-bit shift keeps count + 1 inside the type's width for every count below 15.
    const uint64_t bits = count >= 15 ? 0xFFFFull : ((uint64_t(1) << (count + 1)) - 1);
    return uint16_t(bits & 0xFFFEu);
}

}  // namespace video

using video::unitBit;

namespace {

// Key of a unit's model in its configuration row, read by the control-unit checks and for
// pictures.
const QString kModel = QStringLiteral("model");
// Model value that identifies a processor's control unit in hasControlUnit, addressedEntry and
// upgradeAddresses.
const QString kControlUnitModel = QStringLiteral("JGY47");
// Destination that means the control unit whenever the chain holds one; without one, 0x400 is read
// as the plain position bit 10, that is row 9.
constexpr int kControlUnitAddress = 0x400;

// QByteArray's data is always followed by a zero byte, so the text ends at the first zero byte or
// at the array's end.
QString text8(const QByteArray& b)
{
    // Latin-1 up to the first zero byte.
    return QString::fromLatin1(b.constData());
}

// Reply payloads come as a pointer and a byte count with no terminator; the count bounds the UTF-8
// decode, and a null pointer or a zero count gives an empty string.
QString decode(const uint8_t* data, uint16_t len)
{
    if (!data || len == 0)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(data), len);
}

// Reads a level enum as a signed byte taken from its low eight bits: a byte of 0xFE becomes -2 and
// 0x03 stays 3, so negative levels reach the signals as negative ints.
int degree(orvix::DegreeLevel level)
{
    return int(int8_t(uint8_t(int(level) & 0xFF)));
}

// Opens the device at its own HID path: devices of one model without a USB
// serial number, or sharing one, are each themselves (their replies, writes
// and firmware reach that device only). With nothing to open at its path
// (gone since it arrived, or no protocol interface there) it opens nothing:
// a look-up by ids and serial would find another device of the model. Only
// a device known by no path is looked up by ids and serial.
orvix::DeviceAccessor* openAccessor(const DeviceContextPtr& c, int vid, int pid, const std::string& path,
                                    const wchar_t* serial)
{
    // A factory set in the context wins over both library calls; it gets only the ids and the
    // serial, never the path.
    if (c->createAccessor)
        return c->createAccessor(vid, pid, serial);
    if (path.empty())
        return orvix::DeviceAccessor::Create(vid, pid, serial);
    return orvix::DeviceAccessor::CreateByPath(vid, pid, path.c_str());
}

// Releasing an accessor joins its threads, so it never happens on one of
// them: a last reference dropped elsewhere hands the delete to the GUI thread.
DeviceAccessorPtr wrapAccessor(orvix::DeviceAccessor* raw)
{
    // The deleter carries the thread rule, so it applies wherever the last shared reference is
    // dropped: on a pool thread, a library thread or the GUI thread.
    return DeviceAccessorPtr(raw, [](orvix::DeviceAccessor* p) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no event loop to post to, so the pointer is
        // deleted on the spot, just as it is on the GUI thread itself.
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app, [p] { delete p; }, Qt::QueuedConnection);
            return;
        }
        delete p;
    });
}

// Decides whether a configuration value switches a feature off. Invalid or null values, blank
// text, "0" and any text that parses as integer zero, such as "00" or " -0 ", count as zero. Text
// that is not a number, such as "abc", does not.
bool isZeroValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    const QString t = v.toString().trimmed();
    if (t.isEmpty() || t == QLatin1String("0"))
        return true;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok && n == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and bookkeeping

VideoDevice::VideoDevice(QObject* parent) : IdentityDevice(parent), m_cascades(std::make_shared<DeviceList>())
{
    // The list follows the device when it moves to another thread (history
    // devices are made elsewhere and moved to the GUI thread); its shared
    // owners, not the parent, delete it.
    m_cascades->setParent(this);
}

// Tears down in an order that keeps callbacks from reaching a half-destroyed object. The list is
// unparented so its shared owners, not QObject, decide its end. Every outgoing connection is cut,
// a pending open is waited for and the accessor is dropped. Remaining entries are released, and
// the callbacks are cleared last under their lock.
VideoDevice::~VideoDevice()
{
    if (m_cascades)
        m_cascades->setParent(nullptr);
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    // The pool job of connectAsync reads this device's members and mutexes until its Finish guard
    // runs, so the object must outlive that job.
    joinOpener();
    disconnect();
    releaseEntries(m_cascades ? m_cascades->snapshot() : QList<AbstractDevice*>());
    // Cleared under m_cbMutex, the lock that reply threads take when they copy a callback.
    std::lock_guard<std::mutex> locker(m_cbMutex);
    m_syncFunc = nullptr;
    m_cfgCB = nullptr;
}

// Each caller gets its own shared reference, taken atomically, so an accessor swapped out by
// another thread stays alive for the rest of the caller's call.
DeviceAccessorPtr VideoDevice::acc() const
{
    return std::atomic_load(&m_accessor);
}

void VideoDevice::setState(int state)
{
    // Each entry gets the state first and its row change is signalled; the device's own
    // stateChanged fires only when the stored value actually changed.
    const QList<AbstractDevice*> list = cascadeSnapshot();
    for (int i = 0; i < list.size(); ++i) {
        list[i]->setState(state);
        emit m_cascades->stateChanged(i);
    }
    if (m_state.exchange(state) != state)
        emit stateChanged();
}

int VideoDevice::getCount()
{
    return m_cascades ? m_cascades->size() : 0;
}

// Callbacks are replaced under m_cbMutex; readers copy them under the same lock and call the copy
// unlocked.
void VideoDevice::setSyncFunc(InfoSyncCB cb)
{
    std::lock_guard<std::mutex> locker(m_cbMutex);
    m_syncFunc = std::move(cb);
}

void VideoDevice::setConfigJsonCB(CfgCB cb)
{
    std::lock_guard<std::mutex> locker(m_cbMutex);
    m_cfgCB = std::move(cb);
}

void VideoDevice::setDeviceName(const char* str)
{
    // Without a local record nothing is stored; a null text is stored as an empty name.
    if (DeviceInfo* info = m_info.load()) {
        info->set(QStringLiteral("device_name"), QString::fromUtf8(str ? str : ""));
        info->sync();
    }
}

DeviceAccessorPtr VideoDevice::getDeviceAccessor()
{
    return acc();
}

void VideoDevice::setDeviceAccessor(DeviceAccessorPtr da)
{
    // Swapped atomically, and the replaced reference ends in old, so if it was the last one the
    // accessor's deleter runs here. Unlike takeAccessor, this neither unregisters the delegate nor
    // ends a running upgrade.
    DeviceAccessorPtr old = std::atomic_exchange(&m_accessor, std::move(da));
    Q_UNUSED(old)  // released here, on the caller's (GUI) thread
}

DeviceListPtr VideoDevice::getCascades()
{
    return m_cascades;
}

QList<AbstractDevice*> VideoDevice::cascadeSnapshot() const
{
    return m_cascades ? m_cascades->snapshot() : QList<AbstractDevice*>();
}

AbstractDevice* VideoDevice::getCascade(int index)
{
    return m_cascades ? m_cascades->at(index) : nullptr;
}

void VideoDevice::createCascadeList()
{
    // Old entries are captured before the swap, so they can be released once the new, empty list
    // is in place.
    const QList<AbstractDevice*> old = cascadeSnapshot();
    if (m_cascades)
        m_cascades->setParent(nullptr);
    m_cascades = std::make_shared<DeviceList>();
    // A QObject and its parent must live on the same thread, so from another thread the new list
    // is moved to the device's thread and stays unparented.
    if (QThread::currentThread() == thread())
        m_cascades->setParent(this);
    else
        m_cascades->moveToThread(thread());
    releaseEntries(old);
}

void VideoDevice::enumerateDevices(devCB cb)
{
    // A null callback does nothing; the walk runs over a snapshot, so a change to the list during
    // it does not alter which entries are visited.
    if (!cb)
        return;
    for (AbstractDevice* d : cascadeSnapshot())
        cb(d);
}

void VideoDevice::releaseEntries(const QList<AbstractDevice*>& entries)
{
    // Each entry is deleted on its own thread: deferred when an application exists, deleted at
    // once when none does, and queued by name to the entry's thread when this is called from
    // elsewhere; null slots are skipped.
    for (AbstractDevice* d : entries) {
        if (!d)
            continue;
        // Queued events addressed to the entry (and views still holding it
        // during this event) are served before it goes.
        if (QThread::currentThread() == d->thread() && QCoreApplication::instance())
            d->deleteLater();
        else if (QThread::currentThread() == d->thread())
            delete d;
        else
            QMetaObject::invokeMethod(d, "deleteLater", Qt::QueuedConnection);
    }
}

QVariant VideoDevice::getConfig(QString key)
{
    // With no configuration row every key reads as integer 0, so toInt() checks come out 0 and
    // isZeroValue sees zero.
    DeviceConfig* row = getDeviceConf();
    return row ? row->get(key) : QVariant(int(0));
}

QString VideoDevice::getDeviceType()
{
    // The row's device_type wins; the identity field, read under m_identityMutex, is the fallback.
    if (DeviceConfig* row = getDeviceConf())
        return row->get(QStringLiteral("device_type")).toString();
    std::lock_guard<std::mutex> locker(m_identityMutex);
    return text8(m_identity.deviceType);
}

QString VideoDevice::getSerialNumber()
{
    DeviceConfig* row = getDeviceConf();
    // The row's sn_from_usb flag picks the serial number reported over USB instead of the one
    // taken from the device-information record.
    const bool fromUsb = row && row->get(QStringLiteral("sn_from_usb")).toInt() == 1;
    std::lock_guard<std::mutex> locker(m_identityMutex);
    return text8(fromUsb ? m_identity.serialNumberUsb : m_identity.serialNumber);
}

QString VideoDevice::getProductName()
{
    // Precedence: a name stored in the local record, then the USB name when the row's showUsbName
    // is 1, then the row's name, then the identity's product name.
    if (DeviceInfo* info = m_info.load()) {
        const QString name = info->get(QStringLiteral("device_name"));
        if (!name.isEmpty())
            return name;
    }
    DeviceConfig* row = getDeviceConf();
    if (row) {
        if (!m_name.isEmpty() && row->get(QStringLiteral("showUsbName")).toInt() == 1)
            return m_name;
        QString name = row->get(QStringLiteral("name")).toString();
        const int type = m_deviceTypeNum.load();
        // For device type number 288 or 546, a row name containing that model text gets " Pro"
        // appended.
        if ((type == 288 || type == 546) && name.contains(QLatin1String("JQ67")))
            name += QLatin1String(" Pro");
        return name;
    }
    std::lock_guard<std::mutex> locker(m_identityMutex);
    return text8(m_identity.productName);
}

QString VideoDevice::getProduct()
{
    if (DeviceInfo* info = m_info.load()) {
        const QString name = info->get(QStringLiteral("device_name"));
        if (!name.isEmpty())
            return name;
    }
    DeviceConfig* row = getDeviceConf();
    if (row) {
        if (!m_name.isEmpty() && row->get(QStringLiteral("showUsbName")).toInt() == 1)
            return m_name;
        QString name = row->get(QStringLiteral("product")).toString();
        // Same precedence as getProductName, but reading the row's product key, and the " Pro"
        // suffix applies to type 288 alone.
        if (m_deviceTypeNum.load() == 288 && name.contains(QLatin1String("JQ67")))
            name += QLatin1String(" Pro");
        return name;
    }
    std::lock_guard<std::mutex> locker(m_identityMutex);
    return text8(m_identity.productName);
}

QString VideoDevice::productNameForLog()
{
    // Reads only the identity field under its mutex, which is what the pool job and the reply
    // callbacks use when they log.
    std::lock_guard<std::mutex> locker(m_identityMutex);
    return text8(m_identity.productName);
}

void VideoDevice::onOwnThread(std::function<void()> fn)
{
    // On the object's own thread fn runs at once; from elsewhere it is queued to that thread, and
    // Qt drops it if this object is destroyed first.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void VideoDevice::setDeviceState(int state)
{
    // A context hook, when set, takes over the state change; otherwise setState updates the
    // entries and then this device.
    const DeviceContextPtr c = context();
    if (c->setDeviceState)
        c->setDeviceState(this, state);
    else
        setState(state);
}

// ---------------------------------------------------------------------------
// Connection

int VideoDevice::connect(int vid, int pid, wchar_t* serial_number)
{
    // Synchronous open on the calling thread. On failure it logs the ids, serial and path and
    // returns -1 without touching the current accessor.
    const DeviceContextPtr c = context();
    orvix::DeviceAccessor* raw = openAccessor(c, vid, pid, hidPath(), serial_number);
    if (!raw) {
        qWarning().noquote() << "VideoDevice::connect: cannot open" << QString::number(vid, 16)
                             << QString::number(pid, 16)
                             << (serial_number ? QString::fromWCharArray(serial_number) : QString()) << "at"
                             << QString::fromStdString(hidPath());
        return -1;
    }
    ++m_openGeneration;  // an open still running elsewhere is superseded
    DeviceAccessorPtr fresh = wrapAccessor(raw);
    // The new accessor is installed before its delegate is registered, so a reply applied through
    // acc() already finds it; the old one is unregistered inside takeAccessor.
    takeAccessor(fresh);
    fresh->registerCbDelegate(static_cast<orvix::EventCallbackDelegate*>(this));
    fresh->setQueueMode(true);
    // Returns the result of the first request, the device-information read.
    return getDeviceInfo();
}

std::string VideoDevice::hidPath() const
{
    // Copied under the identity lock; an empty path makes openAccessor look up by ids and serial.
    std::lock_guard<std::mutex> locker(m_identityMutex);
    return std::string(m_identity.path.constData());
}

void VideoDevice::takeAccessor(const DeviceAccessorPtr& fresh)
{
    // After the swap, old holds the only reference this method has to the previous accessor; it is
    // released when old leaves scope.
    DeviceAccessorPtr old = std::atomic_exchange(&m_accessor, fresh);
    if (old) {
        // Unregistered first, so the old accessor, which may keep running until its last reference
        // goes, no longer calls this device.
        old->unregisterCbDelegate(static_cast<orvix::EventCallbackDelegate*>(this));
        // The replaced accessor's upgrade will never report its end.
        if (m_upgrading.exchange(false))
            reportUpgradeFailed(QStringLiteral("device disconnected"));
    }
}

namespace {

// Runs the opens of arriving devices. Its threads wait for the next open
// instead of ending, so an arrival costs the GUI thread no thread start or
// join, and a burst of arrivals finds threads already there.
class OpenerPool
{
public:
    // A function-local static: built on first use, initialised once even if first called from
    // several threads, and destroyed at program exit, when its destructor joins every thread.
    static OpenerPool& instance()
    {
        static OpenerPool pool;
        return pool;
    }

    // Queues a job under the lock; jobs are taken in arrival order, each by whichever pool thread
    // reaches it.
    void run(std::function<void()> job)
    {
        // Example: with two idle threads, one new job makes the queue 1 ≤ 2, so one waiter is
        // woken. With none idle and three threads busy, 1 > 0 adds a fourth thread. At 16 threads
        // the job simply waits in the queue for a busy thread to come back.
        std::lock_guard<std::mutex> g(m_mutex);
        m_jobs.push_back(std::move(job));
        // Each waiting thread takes one job: a thread is added while more
        // jobs wait than threads do (else a busy thread takes it next).
        if (m_jobs.size() <= m_idle)
            m_cv.notify_one();
        else if (m_threads.size() < kMaxThreads)
            m_threads.emplace_back([this] { work(); });
    }

    // Sets m_stopping under the lock, wakes all waiters and joins them. A waiter leaves only once
    // the queue is empty, so jobs still queued run first.
    ~OpenerPool()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    // A hub's worth of devices open side by side.
    static constexpr size_t kMaxThreads = 16;

    // Each thread counts itself idle while it waits, and that count is what run() compares the
    // queue against.
    void work()
    {
        std::unique_lock<std::mutex> g(m_mutex);
        while (true) {
            ++m_idle;
            m_cv.wait(g, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return;  // stopping
            // The job is taken off under the lock and run unlocked, so other threads can queue and
            // take jobs meanwhile.
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            g.unlock();
            job();
            // The job's captures, such as an accessor reference whose deleter may post a delete,
            // are destroyed before the lock is retaken.
            job = nullptr;
            g.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    // Grows up to kMaxThreads; a thread leaves its loop only when the pool is stopping.
    std::vector<std::thread> m_threads;
    // Threads currently blocked in the wait, read by run() under m_mutex.
    size_t m_idle = 0;
    bool m_stopping = false;
};

}  // namespace

// Completion flag for one asynchronous open, shared between the device and its pool job: the job's
// Finish guard sets done and notifies, and joinOpener waits for it.
struct VideoDevice::OpenDone
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

void VideoDevice::joinOpener()
{
    // There is nothing to wait for when no asynchronous open was started, or when the last one was
    // already joined.
    if (!m_openDone)
        return;
    std::unique_lock<std::mutex> g(m_openDone->mutex);
    // Blocks the calling thread until the job's guard has run, however long the open takes.
    m_openDone->cv.wait(g, [this] { return m_openDone->done; });
    g.unlock();
    // Reset so that a second call returns at once.
    m_openDone.reset();
}

void VideoDevice::connectAsync(int vid, int pid, const wchar_t* serial_number, std::function<void(int)> done)
{
    // At most one pool job runs per device: a previous one is waited for before a new one starts.
    joinOpener();
    // The generation taken here identifies this open. Any later connect, connectAsync or
    // disconnect raises it, and so causes this open's result to be discarded.
    const quint64 generation = ++m_openGeneration;
    const DeviceContextPtr c = context();
    // No serial number (null) matches any device; an empty one only a device without.
    const bool anySerial = serial_number == nullptr;
    // The serial is copied into a wide string the job owns, so the job does not depend on the
    // caller's buffer after this call returns.
    const std::wstring serial(serial_number ? serial_number : L"");
    const std::string path = hidPath();
    // finished is shared by m_openDone and by the job's guard, so whichever of them ends last
    // frees it.
    auto finished = std::make_shared<OpenDone>();
    m_openDone = finished;
    // A successful open that is already superseded returns before posting anything, so done is not
    // called for it. Every other outcome posts the step below, and that step decides.
    OpenerPool::instance().run(
        [this, c, vid, pid, anySerial, serial, path, generation, finished, done = std::move(done)]() mutable {
            // Last: the device may be destroyed once this is set.
            struct Finish
            {
                std::shared_ptr<OpenDone> d;
                ~Finish()
                {
                    std::lock_guard<std::mutex> g(d->mutex);
                    d->done = true;
                    d->cv.notify_all();
                }
            } finish{finished};
            // Restores the distinction between any serial (null) and an exact serial, possibly an
            // empty one.
            const wchar_t* sn = anySerial ? nullptr : serial.c_str();
            orvix::DeviceAccessor* raw = openAccessor(c, vid, pid, path, sn);
            DeviceAccessorPtr fresh = raw ? wrapAccessor(raw) : DeviceAccessorPtr();
            if (fresh) {
                // m_openMutex orders this step against disconnect() and the posted lambda. Either
                // the generation has moved on and the accessor is dropped unheard, or it is
                // recorded in m_opening, where they can unregister it.
                std::lock_guard<std::mutex> locker(m_openMutex);
                // Superseded while opening: nobody hears this accessor.
                if (generation != m_openGeneration.load())
                    return;
                m_opening = fresh;
                fresh->registerCbDelegate(static_cast<orvix::EventCallbackDelegate*>(this));
            }
            // Logged before the post: the line costs a flushed write, and
            // the request written straight after the post then usually goes
            // out before the device's thread turns queue mode on (which would
            // hand it to the send thread).
            if (fresh)
                qInfo().noquote() << productNameForLog() << "getDeviceInfo";
            // Queued before the request goes out, so the accessor is this
            // device's before its reply is applied. The destructor waits for
            // this open first, and events for a destroyed object are dropped.
            QMetaObject::invokeMethod(
                this,
                [this, fresh, generation, vid, pid, serial, path, done = std::move(done)] {
                    // Re-read on the device's thread: a connect or disconnect that ran between the
                    // job and this event makes the result out of date.
                    const bool current = generation == m_openGeneration.load();
                    {
                        std::lock_guard<std::mutex> locker(m_openMutex);
                        // Only the accessor this job recorded is cleared; disconnect() may already
                        // have unregistered and reset it, in which case there is nothing left to
                        // do.
                        if (fresh && m_opening == fresh) {
                            m_opening.reset();
                            if (!current)  // a later connect() won
                                fresh->unregisterCbDelegate(static_cast<orvix::EventCallbackDelegate*>(this));
                        }
                    }
                    // An out-of-date open ends here without calling done; its accessor reference
                    // is released along with the lambda.
                    if (!current)
                        return;
                    // A failed open is reported only while it is still current: it is logged, and
                    // done gets -1.
                    if (!fresh) {
                        qWarning().noquote() << "VideoDevice::connect: cannot open" << QString::number(vid, 16)
                                             << QString::number(pid, 16) << QString::fromStdWString(serial)
                                             << "at" << QString::fromStdString(path);
                        if (done)
                            done(-1);
                        return;
                    }
                    // From here on every request of this thread is queued to the
                    // send thread: none blocks this thread on the link.
                    fresh->setQueueMode(true);
                    // takeAccessor unregisters any accessor replaced here and reports an upgrade
                    // that the swap cut off; done then gets 0.
                    takeAccessor(fresh);
                    if (done)
                        done(0);
                },
                Qt::QueuedConnection);
            if (fresh) {
                // Written on this thread unless the device's thread turned queue
                // mode on first: the request follows the open's probe on the link
                // without waiting for the send thread to wake.
                fresh->getDeviceInfo();
                // Turns queue mode on from this side too, so later requests made on this thread
                // are queued whichever thread got there first.
                fresh->setQueueMode(true);
            }
        });
}

int VideoDevice::disconnect()
{
    // An open still running is dropped when it ends; one that has ended but
    // is not taken yet stops calling this device now.
    ++m_openGeneration;
    {
        std::lock_guard<std::mutex> locker(m_openMutex);
        if (m_opening) {
            m_opening->unregisterCbDelegate(static_cast<orvix::EventCallbackDelegate*>(this));
            m_opening.reset();
        }
    }
    // Returns -1 when no accessor was held, even though a pending open has already been cut off
    // above.
    DeviceAccessorPtr old = std::atomic_exchange(&m_accessor, DeviceAccessorPtr());
    if (!old)
        return -1;
    // Unregistered before the reference goes, so the library stops calling this device.
    old->unregisterCbDelegate(static_cast<orvix::EventCallbackDelegate*>(this));
    // Dropping the last reference here runs the deleter, which posts the delete to the GUI thread
    // when this is some other thread.
    old.reset();
    auto finish = [this] {
        // An upgrade cut off here gets no final state from the library.
        if (m_upgrading.exchange(false))
            reportUpgradeFailed(QStringLiteral("device disconnected"));
        // The list models are told, so they drop rows before the entries go.
        const QList<AbstractDevice*> entries = cascadeSnapshot();
        if (!entries.isEmpty()) {
            m_cascades->clear();
            releaseEntries(entries);
        }
    };
    // The cleanup touches the unit list, which belongs to the device's thread, so when called from
    // elsewhere it is queued there.
    if (QThread::currentThread() == thread())
        finish();
    else
        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    return 0;
}

// ---------------------------------------------------------------------------
// Requests

#define VD_ACC_OR_FAIL                                                                                                 \
    DeviceAccessorPtr a = acc();                                                                                       \
    if (!a)                                                                                                            \
    return -1
// Generates int VideoDevice::fn(), which forwards to the accessor's method of the same name and
// returns its result, or -1 when there is no accessor.
#define VD_FWD0(fn)                                                                                                    \
    int VideoDevice::fn()                                                                                              \
    {                                                                                                                  \
        VD_ACC_OR_FAIL;                                                                                                \
        return a->fn();                                                                                                \
    }
// One-argument form: T is the parameter type VideoDevice declares and type is the library
// parameter it is cast to. For example, EnableState turns an int into the enum, while int, int
// passes the value straight through.
#define VD_FWD1(fn, T, type)                                                                                           \
    int VideoDevice::fn(T v)                                                                                           \
    {                                                                                                                  \
        VD_ACC_OR_FAIL;                                                                                                \
        return a->fn(static_cast<type>(v));                                                                            \
    }
// Two-argument form with the same pairing for each argument: VD_FWD2(setIPAddress, int, uint8_t,
// uint, uint32_t) takes an int index and an unsigned address.
#define VD_FWD2(fn, T1, type1, T2, type2)                                                                              \
    int VideoDevice::fn(T1 v1, T2 v2)                                                                                  \
    {                                                                                                                  \
        VD_ACC_OR_FAIL;                                                                                                \
        return a->fn(static_cast<type1>(v1), static_cast<type2>(v2));                                                  \
    }

using orvix::DegreeLevel;
using orvix::EnableState;

// Each line below defines one forwarding method. The casts are plain conversions: an int of 70000
// passed where uint16_t is taken arrives as 4464.
VD_FWD0(reboot)
VD_FWD1(getDefaultConfigJson, int, uint16_t)
VD_FWD1(setDefaultConfigJson, int, uint16_t)
VD_FWD1(getAudioMuteState, int, uint16_t)
VD_FWD0(resetDevice)
VD_FWD1(setSplitScreenNumber, int, uint32_t)
VD_FWD0(getSplitScreenNumber)
VD_FWD1(setSpeakerTrackDelay, int, uint32_t)
VD_FWD0(getSpeakerTrackDelay)
VD_FWD1(setNoiseSuppressionLevel, int, DegreeLevel)
VD_FWD0(getNoiseSuppressionLevel)
VD_FWD1(setReverberationSuppressionLevel, int, DegreeLevel)
VD_FWD0(getReverberationSuppressionLevel)
VD_FWD1(setEchoCancellationLevel, int, DegreeLevel)
VD_FWD0(getEchoCancellationLevel)
VD_FWD0(getUsbSpeedMode)
VD_FWD1(setUsbSpeedMode, int, int)
VD_FWD0(getMuteLightEnhancement)
VD_FWD1(setMuteLightEnhancement, int, int)
VD_FWD0(resetAudioAlgorithmParams)
VD_FWD0(getOsdMirrorState)
VD_FWD1(setOsdMirrorState, int, EnableState)
VD_FWD0(getPrivacyEnable)
VD_FWD1(setPrivacyEnable, int, EnableState)
VD_FWD1(setFlipState, int, EnableState)
VD_FWD0(getFlipState)
VD_FWD1(setWatermark, int, EnableState)
VD_FWD0(getWatermark)
VD_FWD1(setPiPMode, int, EnableState)
VD_FWD0(getPiPMode)
VD_FWD1(setMirrorState, int, EnableState)
VD_FWD0(getMirrorState)
VD_FWD1(setVideoMode, int, orvix::VideoMode)
VD_FWD0(getVideoMode)
VD_FWD1(setVideoTrackMode, int, orvix::VideoTrackMode)
VD_FWD0(getVideoTrackMode)
VD_FWD0(getWdrState)
VD_FWD1(setWdrState, int, EnableState)
VD_FWD0(getUacState)
VD_FWD1(setUacState, int, EnableState)
VD_FWD1(audioInputDetect, int, EnableState)
VD_FWD1(audioBeamReport, int, EnableState)
VD_FWD0(getRtspStreamUrl)
VD_FWD0(getIPConfig)
VD_FWD2(setDHCPState, int, uint8_t, int, EnableState)
VD_FWD1(getDHCPState, int, uint8_t)
VD_FWD2(setIPAddress, int, uint8_t, uint, uint32_t)
VD_FWD1(getIPAddress, int, uint8_t)
VD_FWD2(setNetmask, int, uint8_t, uint, uint32_t)
VD_FWD1(getNetmask, int, uint8_t)
VD_FWD2(setGateway, int, uint8_t, uint, uint32_t)
VD_FWD1(getGateway, int, uint8_t)
VD_FWD2(setMacAddress, int, uint8_t, qulonglong, uint64_t)
VD_FWD1(getMacAddress, int, uint8_t)
VD_FWD1(setViscaUdpPort, uint, uint32_t)
VD_FWD0(getViscaUdpPort)
VD_FWD1(setManualFocusPosition, int, uint32_t)
VD_FWD0(getManualFocusPosition)
VD_FWD0(setBTRestore)
VD_FWD0(getBatteryCap)
VD_FWD1(getExternalSpeakerConfigJson, int, uint16_t)
VD_FWD1(setImageStyle, int, uint32_t)
VD_FWD0(getImageStyle)
VD_FWD1(getPositionNumberJson, int, uint16_t)
VD_FWD1(getFbfParam, int, uint16_t)
VD_FWD0(getExternalDeviceInfo)
VD_FWD0(getSightAngle)
VD_FWD1(setSightAngle, int, int)
VD_FWD0(getAllChannelScanState)
VD_FWD1(setAllChannelScanState, int, EnableState)
VD_FWD0(getVerticalScreenMode)
VD_FWD1(setVerticalScreenMode, int, EnableState)
VD_FWD0(getAutoFocusState)
VD_FWD1(setAutoFocusState, int, EnableState)
VD_FWD0(getStartupPosition)
VD_FWD1(setStartupPosition, int, EnableState)
VD_FWD0(getFrameRateSwitch)
VD_FWD1(setFrameRateSwitch, int, EnableState)
VD_FWD0(getComboKey)
VD_FWD1(setComboKey, int, EnableState)
VD_FWD0(getHumanDetectionBlind)
VD_FWD1(setHumanDetectionBlind, int, EnableState)
VD_FWD0(getAutoShutDown)
VD_FWD1(setAutoShutDown, int, int)
VD_FWD0(getTipsStatus)
VD_FWD1(setTipsStatus, int, EnableState)
VD_FWD0(getDefaultVolume)
VD_FWD1(setDefaultVolume, int, int)
VD_FWD0(getPromptToneVolume)
VD_FWD0(getAudioEqParam)
VD_FWD1(setAudioEqParam, uint, uint32_t)
VD_FWD1(setAudioEqMode, int, int)
VD_FWD0(getAudioEqMode)

int VideoDevice::setAudioMuteState(int mute, int dst)
{
    // A nonzero mute value means muted; dst is narrowed to the 16-bit destination the library
    // takes.
    VD_ACC_OR_FAIL;
    return a->setAudioMuteState(mute != 0, uint16_t(dst));
}

int VideoDevice::setPowerLineReq(int state)
{
    // The int is cast straight to the power-line frequency enum.
    VD_ACC_OR_FAIL;
    return a->setPowerLineFreq(static_cast<orvix::PowerlineFreqType>(state));
}

int VideoDevice::getPowerLineReq()
{
    VD_ACC_OR_FAIL;
    return a->getPowerLineFreq();
}

int VideoDevice::setPromptToneVolume(int volume)
{
    // The unsigned cast rejects both ends in one test: -1 becomes 4294967295, which is above 15,
    // as is 16, while 0 to 15 pass.
    if (unsigned(volume) > 15u)
        return -1;
    VD_ACC_OR_FAIL;
    return a->setPromptToneVolume(volume);
}

int VideoDevice::getDeviceInfo()
{
    // Logged before the accessor check, so an attempt without a connection still shows in the log.
    qInfo().noquote() << productNameForLog() << "getDeviceInfo";
    VD_ACC_OR_FAIL;
    return a->getDeviceInfo();
}

// Configuration JSON and other texts: passed through as UTF-8, counted in bytes.

int VideoDevice::getConfigJson(int dst)
{
    qInfo().noquote() << "VideoDevice::getConfigJson" << productNameForLog() << "dst:" << dst;
    VD_ACC_OR_FAIL;
    return a->getConfigJson(uint16_t(dst));
}

int VideoDevice::setConfigJson(QVariant str_json, int dst)
{
    // The text is logged through maskConfigJsonSecrets first, and only then sent as UTF-8 bytes.
    const QString text = str_json.toString();
    qInfo().noquote() << "VideoDevice::setConfigJson" << productNameForLog() << "dst:" << dst
                      << " data:" << vyrnos::maskConfigJsonSecrets(text);
    VD_ACC_OR_FAIL;
    const QByteArray bytes = text.toUtf8();
    // The length is the UTF-8 byte count, not the character count: the text "é" sends 2 bytes.
    return a->setConfigJson(bytes.constData(), uint64_t(bytes.size()), uint16_t(dst));
}

int VideoDevice::setConfigJsonAndWait(QVariant str_json, int dst)
{
    // A write that fails returns -1 before any read is sent.
    if (setConfigJson(std::move(str_json), dst) != 0)
        return -1;
    VD_ACC_OR_FAIL;
    // Frames leave in the order asked for and the device answers in order:
    // once a read sent after the write is answered, the write has arrived.
    return a->syncGetConfigJson(uint16_t(dst)).empty() ? -1 : 0;
}

int VideoDevice::getConfigJsonBySn(QVariant str_json)
{
    // Logged masked, then sent as UTF-8 bytes with their byte count.
    const QString text = str_json.toString();
    qInfo().noquote() << "getConfigJsonBySn" << vyrnos::maskConfigJsonSecrets(text);
    VD_ACC_OR_FAIL;
    const QByteArray bytes = text.toUtf8();
    return a->getConfigJsonBySn(bytes.constData(), uint64_t(bytes.size()));
}

int VideoDevice::setConfigJsonBySn(QVariant str_json)
{
    const QString text = str_json.toString();
    qInfo().noquote() << "setConfigJsonBySn" << vyrnos::maskConfigJsonSecrets(text);
    VD_ACC_OR_FAIL;
    const QByteArray bytes = text.toUtf8();
    return a->setConfigJsonBySn(bytes.constData(), uint64_t(bytes.size()));
}

int VideoDevice::getConfigJsonSubIndex(QVariant dst)
{
    // The mask text is read as Latin-1 and parsed into the byte mask, whose bytes and byte count
    // go to the library.
    const auto mask = video::parseSubIndexMask(dst.toString().toLatin1());
    if (!mask) {
        qWarning() << "VideoDevice::getConfigJsonSubIndex: the unit mask holds characters other than 0 and 1";
        return -1;
    }
    VD_ACC_OR_FAIL;
    return a->getConfigJsonSubIndex(mask->data(), mask->size());
}

int VideoDevice::setConfigJsonSubIndex(QVariant str_json, QVariant sub_idx)
{
    const auto mask = video::parseSubIndexMask(sub_idx.toString().toLatin1());
    if (!mask) {
        qWarning() << "VideoDevice::setConfigJsonSubIndex: the unit mask holds characters other than 0 and 1";
        return -1;
    }
    const QString text = str_json.toString();
    const QByteArray bytes = text.toUtf8();
    // Unlike the other configuration writers, this one logs at debug level, with the byte length
    // first.
    qDebug().noquote() << "len:" << bytes.size() << ",data:" << vyrnos::maskConfigJsonSecrets(text);
    VD_ACC_OR_FAIL;
    return a->setConfigJsonSubIndex(bytes.constData(), uint64_t(bytes.size()), mask->data(), mask->size());
}

int VideoDevice::setExternalSpeakerConfigJson(QVariant str_json, int dst)
{
    VD_ACC_OR_FAIL;
    const QByteArray bytes = str_json.toString().toUtf8();
    return a->setExternalSpeakerConfigJson(bytes.constData(), uint64_t(bytes.size()), uint16_t(dst));
}

int VideoDevice::setPositionNumberJson(QVariant str_json, int dst)
{
    VD_ACC_OR_FAIL;
    const QByteArray bytes = str_json.toString().toUtf8();
    return a->setPositionNumberJson(bytes.constData(), uint64_t(bytes.size()), uint16_t(dst));
}

int VideoDevice::setRtspStreamUrl(QVariant str_url)
{
    // The text overload converts to UTF-8 and hands off to the byte overload, which does the
    // checks.
    const QByteArray bytes = str_url.toString().toUtf8();
    return setRtspStreamUrl(bytes.constData(), bytes.size());
}

int VideoDevice::setRtspStreamUrl(const char* url, int len)
{
    // A negative length would widen to an enormous one.
    if (len < 0 || (len > 0 && !url))
        return -1;
    VD_ACC_OR_FAIL;
    return a->setRtspStreamUrl(url, uint64_t(len));
}

int VideoDevice::setFbfParam(QString file, int dst)
{
    VD_ACC_OR_FAIL;
    // The path is encoded the way the platform's file functions expect, via QFile::encodeName.
    const QByteArray local = QFile::encodeName(file);
    return a->setFbfParam(local.constData(), uint16_t(dst));
}

void VideoDevice::overWriteSerialNumber(QString str)
{
    // Only the extended accessor type offers the serial overwrite; any other accessor, or none at
    // all, makes this return without doing anything.
    DeviceAccessorPtr a = acc();  // our own reference for the call
    auto* ex = dynamic_cast<orvix::DeviceAccessorEx*>(a.get());
    if (!ex)
        return;
    const QByteArray bytes = str.toUtf8();
    ex->setEncryptedInfoSerialNumber(bytes.constData(), uint32_t(bytes.size()));
}

// ---------------------------------------------------------------------------
// Device information and cascades

QString VideoDevice::subDeviceModel(const QString& model, int type, const QByteArray& serial)
{
    // Maps a top model and a unit's device type number to the unit's own model, which then picks
    // its configuration row; an unknown pair yields an empty string. For one type under one model,
    // the serial number's prefix chooses between two models.
    if (model == QLatin1String("JTK477")) {
        switch (type) {
        case 0x010:
            return QStringLiteral("JGY47");
        case 0x040:
            return QStringLiteral("JQ97");
        case 0x050:
            return QStringLiteral("JQ37");
        case 0xA10:
            return QStringLiteral("JT47P");
        }
    } else if (model == QLatin1String("JTK477S")) {
        switch (type) {
        case 0x200:
            return QStringLiteral("JRQ677");
        case 0x211:
            return QStringLiteral("JQ64S");
        case 0x212:
            return QStringLiteral("JQ64T");
        case 0x311:
            return serial.startsWith("OV2A") ? QStringLiteral("JQ84SC") : QStringLiteral("JQ84S");
        }
    } else if (model == QLatin1String("QG87R")) {
        switch (type) {
        case 0x020:
        case 0x120:
            return QStringLiteral("JQ67");
        case 0x021:
            return QStringLiteral("JQ67S");
        case 0x022:
            return QStringLiteral("JQ66");
        case 0x122:
            return QStringLiteral("JQ67N");
        case 0x222:
            return QStringLiteral("JQ67NP");
        }
    } else if (model == QLatin1String("JQ67")) {
        switch (type) {
        case 0x020:
        case 0x120:
            return QStringLiteral("JQ67");
        case 0x122:
            return QStringLiteral("JQ67N");
        case 0x222:
            return QStringLiteral("JQ67NP");
        }
    } else if (model == QLatin1String("OVT47T")) {
        if (type == 0xA101 || type == 0xA102)
            return QStringLiteral("OVT47T-TX");
    } else if (model == QLatin1String("OVT63T")) {
        if (type == 0xA251 || type == 0xA252)
            return QStringLiteral("OVT63T-TX");
    }
    return QString();
}

DeviceConfig* VideoDevice::findSubDeviceConfig(DeviceConfigManager* configs, const QString& model, int deviceType,
                                               const QByteArray& serial, const QString& brand)
{
    // A null manager gives no row; otherwise the mapped model and the brand go to getConfig.
    if (!configs)
        return nullptr;
    return configs->getConfig(subDeviceModel(model, deviceType, serial), brand);
}

QString VideoDevice::picturePath(const QString& model)
{
    // The folder is computed once per process, on the first call.
    static const QString folder = vyrnos::installedDataDir();
    // Yields a file: URL made of the folder, /resource/, the model and then /X3.png.
    return QStringLiteral("file:") + folder + QStringLiteral("/resource/") + model + QStringLiteral("/X3.png");
}

void VideoDevice::fillCascadeInfo(const UnitRecord& r)
{
    DeviceConfig* row = getDeviceConf();
    // The model comes from the unit's own row, so an entry without a row gets an empty model and
    // therefore no picture.
    const QByteArray model = row ? row->get(kModel).toString().toUtf8() : QByteArray();
    m_deviceTypeNum.store(r.deviceType);
    m_indexId.store(r.indexId);
    // No model, no picture (rather than a path into no folder).
    const QByteArray picture = model.isEmpty() ? QByteArray() : picturePath(QString::fromUtf8(model)).toUtf8();
    // Every identity field is written under one lock, so readers see a whole record.
    std::lock_guard<std::mutex> locker(m_identityMutex);
    m_identity.productName = r.productName;
    m_identity.uniqueId = r.uniqueId;
    m_identity.currentVersion = r.currentVersion;
    // latestVersion is only seeded from the current version here, never overwritten.
    if (m_identity.latestVersion.isEmpty())
        m_identity.latestVersion = r.currentVersion;
    m_identity.deviceModel = model;
    // The comparison must see the old serial, so the serial is assigned after it: a different unit
    // at this row gets a fresh picture, while an unchanged one keeps its current picture.
    if (m_identity.imagePath.isEmpty() || m_identity.serialNumber != r.serialNumber)
        m_identity.imagePath = picture;
    m_identity.serialNumber = r.serialNumber;
}

void VideoDevice::onGetDeviceInformation(const orvix::DeviceInformationSt* records, uint16_t count)
{
    // More units than the library keeps: no records, nothing to apply.
    if (!records && count > 0)
        return;
    // Fields are copied into owned byte arrays on this thread, because the posted step runs later
    // and captures only the copy.
    QVector<UnitRecord> copy;
    copy.reserve(count);
    // strnlen, bounded by the field's size, stops at the first zero or at the end of the array, so
    // a field that fills all its bytes is taken whole.
    auto field = [](const char* p, size_t n) { return QByteArray(p, int(strnlen(p, n))); };
    for (uint16_t i = 0; i < count; ++i) {
        const orvix::DeviceInformationSt& s = records[i];
        UnitRecord r;
        r.deviceType = s.deviceType;
        r.productName = field(s.productName, sizeof s.productName);
        r.currentVersion = field(s.currentVersion, sizeof s.currentVersion);
        r.serialNumber = field(s.serialNumber, sizeof s.serialNumber);
        r.uniqueId = field(s.uniqueId, sizeof s.uniqueId);
        r.indexId = s.indexId;
        copy.append(r);
    }
    // The cascade is rebuilt where it is read: on the device's own thread.
    onOwnThread([this, copy] { applyDeviceInformation(copy); });
}

void VideoDevice::applyDeviceInformation(const QVector<UnitRecord>& records)
{
    // A reply still in the queue when the device was disconnected.
    if (!acc())
        return;
    const int n = records.size();
    qInfo().noquote() << productNameForLog() << "onGetDeviceInfo count:" << n;
    // The top device's row supplies the model used to look up each unit's row, and the fallback
    // row for the main unit.
    DeviceConfig* ownRow = getDeviceConf();
    const QString topModel = ownRow ? ownRow->get(kModel).toString() : QString();
    const DeviceContextPtr ctx = context();
    DeviceInfoManager* infos = ctx->infos;

    // list mirrors m_cascades while it is edited, so positions stay aligned as entries are
    // replaced or appended.
    QList<AbstractDevice*> list = cascadeSnapshot();
    bool changed = false;
    // Entry i stands for record i, so every unit keeps the address of its
    // own record (0x02 << i) and a page's row addresses that unit. A record
    // without a serial number is no unit to upgrade or remember: its entry
    // only holds its place (no model row, nothing offered). The list ends at
    // the last record with a serial number.
    int pos = 0;
    const UnitRecord* first = nullptr;
    // Example: serial numbers in records 0 and 2 but empty in 1 and 3 make first point to record 0
    // and set pos to 3. Three entries are kept, entry 1 only as a placeholder, and record 3 gets
    // none.
    for (int i = 0; i < n; ++i) {
        if (records[i].serialNumber.isEmpty())
            continue;
        if (!first)
            first = &records[i];
        pos = i + 1;
    }
    // Collects unitBit(i) of each unit with a serial number; in the example above that is 0x02 |
    // 0x08 = 0x000A, which is sent with deviceReadyToUpgrade.
    uint16_t unitsPresent = 0;
    for (int i = 0; i < pos; ++i) {
        const UnitRecord& r = records[i];
        const bool hasSerial = !r.serialNumber.isEmpty();
        if (hasSerial)
            unitsPresent |= unitBit(i);
        // An existing entry is reused only if it is a VideoDevice; any other object in that slot,
        // or a missing slot, gets a new entry.
        auto* entry = qobject_cast<VideoDevice*>(i < list.size() ? list[i] : nullptr);
        if (!entry) {
            entry = new VideoDevice(nullptr);
            // The new entry shares this device's context, and with it the configuration and record
            // managers.
            entry->setContext(ctx);
            if (i < list.size()) {
                // The object in that slot is released (deferred on this thread), and the new entry
                // takes its place in both the local list and m_cascades.
                releaseEntries({list[i]});
                list[i] = entry;
                m_cascades->replace(i, entry);
            } else {
                list.append(entry);
                m_cascades->append(entry);
            }
            changed = true;
        }
        // The entry's brand follows the device's on every pass, whether or not the unit changed.
        entry->m_brand = m_brand;
        qInfo().noquote() << QString::asprintf("index:%d device_type:%03x sn:%s", i, r.deviceType,
                                               r.serialNumber.constData());
        // A unit that kept its row but changed its type or sub-index (the
        // chain re-cabled) is read again as well.
        const bool stale = entry->getSerialNumber().toUtf8() != r.serialNumber
            || entry->getCurrentVersion().toUtf8() != r.currentVersion || entry->getIndexId() != r.indexId
            || entry->getDeviceTypeNum() != r.deviceType;
        // An unchanged unit keeps its entry as it is and does not count as a change.
        if (!stale) {
            continue;
        }
        // A placeholder gets no row, no USB serial, no local record and update state 0;
        // fillCascadeInfo still stores its type, index and version.
        if (!hasSerial) {
            entry->setDeviceConf(nullptr);
            entry->setSerialNumberUsb("");
            entry->fillCascadeInfo(r);
            entry->setDeviceLocalInfo(nullptr);
            entry->setUpdateState(0);
            emit m_cascades->postUpdateStateChanged(i);
            changed = true;
            continue;
        }
        // The main unit is the first record with a serial number.
        const bool main = &r == first;
        DeviceConfig* row = findSubDeviceConfig(ctx->configs, topModel, r.deviceType, r.serialNumber, m_brand);
        // A unit of unknown model must not pass for the device itself (its
        // name, picture and firmware would be offered for it): only the
        // main unit and units of the main unit's own type take the
        // device's row; any other stays without one and shows its own name.
        if (!row && (main || r.deviceType == first->deviceType))
            row = ownRow;
        // The row is set before fillCascadeInfo, which reads the model and the picture from it.
        entry->setDeviceConf(row);
        entry->fillCascadeInfo(r);
        DeviceInfo* rec = nullptr;
        if (infos) {
            // The serial number is read as Latin-1 to key the record.
            const QString sn = QString::fromLatin1(r.serialNumber);
            // Finds the unit's record (a name the user gave stays) or makes
            // one, with model and version brought up to date, and stores it.
            rec = infos->createDeviceInfo(sn, QString(), entry->getDeviceModel(), entry->getCurrentVersion());
        }
        // When the device's own row asks for the USB serial, each unit refreshed here gets the
        // device's USB serial. It is taken under this device's lock and set on the entry after
        // that lock is released.
        if (ownRow && ownRow->get(QStringLiteral("sn_from_usb")).toInt() == 1) {
            QByteArray usb;
            {
                std::lock_guard<std::mutex> locker(m_identityMutex);
                usb = m_identity.serialNumberUsb;
            }
            entry->setSerialNumberUsb(usb.constData());
        }
        // Only the main unit triggers a time sync, and only when its own row asks for one.
        if (main && entry->getConfig(QStringLiteral("sync_system_time")).toInt() == 1)
            syncSystemTime();
        // The main unit's identity and local record are also this device's own, so the top-level
        // name, version and serial follow it.
        if (main) {
            entry->m_name = m_name;
            fillCascadeInfo(r);
            setDeviceLocalInfo(rec);
        }
        entry->setDeviceLocalInfo(rec);
        entry->setUpdateState(0);
        emit m_cascades->postUpdateStateChanged(i);
        changed = true;
    }

    // Entries past pos, including those left from a longer previous chain, are cut from the list;
    // they are released only after the models have been reset.
    QList<AbstractDevice*> surplus;
    if (list.size() > pos) {
        surplus = list.mid(pos);
        list = list.mid(0, pos);
        changed = true;
    }
    // When nothing changed, only chainReported is emitted: there is no reset, no sync and no
    // firmware signal.
    if (!changed) {
        emit m_cascades->chainReported();
        return;
    }

    if (first) {
        // The sync callback is copied under m_cbMutex and called unlocked, so it may itself
        // replace callbacks without deadlocking on the non-recursive mutex.
        InfoSyncCB sync;
        {
            std::lock_guard<std::mutex> locker(m_cbMutex);
            sync = m_syncFunc;
        }
        if (sync) {
            // Without a row, the product falls back to the main record's name; the current version
            // is passed twice.
            const QString product
                = ownRow ? ownRow->get(QStringLiteral("product")).toString() : QString::fromLatin1(first->productName);
            const QString version = QString::fromLatin1(first->currentVersion);
            sync(getSerialNumber(), product, topModel, version, version);
        }
    }

    m_cascades->reset(list);  // emits deviceReset
    // Released after the reset, so views have dropped the rows before the entries are deleted.
    releaseEntries(surplus);
    emit m_cascades->chainReported();
    emit postCascadesChanged();
    emit sigDeviceInfoUpdate(this);
    // The firmware signal carries the top model, the row's brand and its customer flag, or empty
    // values when there is no row.
    if (ownRow)
        emit deviceReadyToGetFirm(topModel, QStringLiteral("0"), ownRow->get(QStringLiteral("brand")).toString(),
                                  ownRow->get(QStringLiteral("update_customer")).toInt() != 0);
    else
        emit deviceReadyToGetFirm(QString(), QStringLiteral("0"), QString(), false);
    // The mask counts only units with a serial number, not placeholders.
    emit deviceReadyToUpgrade(getSerialNumber(), int(unitsPresent));
}

void VideoDevice::syncSystemTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Local time written with its own UTC offset in ISO 8601 form, so the device gets both the
    // wall-clock time and the offset.
    const QString text = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    // The body is {"systemTime":{"dateTime":text}}, sent compact to address 0x02, which is
    // unitBit(0), the first position.
    const QJsonObject body{{QStringLiteral("systemTime"), QJsonObject{{QStringLiteral("dateTime"), text}}}};
    const QString json = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    const int r = setConfigJson(json, 0x02);
    if (r < 0)
        qWarning() << "System time synchronization failed:" << r;
}

// ---------------------------------------------------------------------------
// Firmware upgrade

bool VideoDevice::upgradeAddresses(int position, AbstractDevice* entry) const
{
    // dst 0x4000 marks a sub-index upgrade, as setUpgradeTarget stores it for ultra. An entry is
    // addressed when its index is in 0..127 and is set in the stored mask.
    const int dst = m_upgradeDst.load();
    if (dst == 0x4000) {
        const int idx = entry->getIndexId();
        return idx >= 0 && idx <= 127 && !(idx & 0x0D000000) && video::maskHasIndex(m_upgradeSubIndexMask, idx);
    }
    // A processor's control unit (JGY47) is flashed at an address of its
    // own, whatever its row: that bit names no row then.
    if (dst == kControlUnitAddress && hasControlUnit())
        return entry && entry->getConfig(kModel).toString() == kControlUnitModel;
    // Otherwise position bits apply: with dst 0x000A, position 0 (0x02) and position 2 (0x08) are
    // addressed, but position 1 (0x04) is not.
    return (unitBit(position) & dst) != 0;
}

bool VideoDevice::hasControlUnit() const
{
    // Scans the whole snapshot for a unit whose row model is the control-unit model, skipping null
    // slots.
    for (AbstractDevice* e : cascadeSnapshot())
        if (e && e->getConfig(kModel).toString() == kControlUnitModel)
            return true;
    return false;
}

AbstractDevice* VideoDevice::addressedEntry(int dst, QString* why) const
{
    // A processor's control unit answers at an address of its own.
    if (dst == kControlUnitAddress && hasControlUnit()) {
        for (AbstractDevice* e : cascadeSnapshot())
            if (e && e->getConfig(kModel).toString() == kControlUnitModel)
                return e;
    }
    // Every bit must name a row a unit answers at: a bit beyond the chain,
    // or of a row without a unit, would be sent to no unit (or taken by
    // one that joins there later).
    const QList<AbstractDevice*> list = cascadeSnapshot();
    AbstractDevice* first = nullptr;
    // Bit b stands for row b - 1: dst 0x0006 needs units with serial numbers at rows 0 and 1, and
    // returns row 0's entry. Bit 0 maps to row -1 and so always fails.
    for (int bit = 0; bit < 16; ++bit) {
        if (!(dst & (1 << bit)))
            continue;
        const int row = bit - 1;
        AbstractDevice* e = row >= 0 && row < list.size() ? list[row] : nullptr;
        if (!e || e->getSerialNumber().isEmpty()) {
            if (why)
                *why = QStringLiteral("destination 0x%1 names no unit: no unit answers at 0x%2")
                           .arg(dst, 4, 16, QLatin1Char('0'))
                           .arg(1 << bit, 4, 16, QLatin1Char('0'));
            return nullptr;
        }
        if (!first)
            first = e;
    }
    // A dst with no bits set returns null without giving a reason.
    return first;
}

AbstractDevice* VideoDevice::firstSubIndexEntry() const
{
    // Picks the first entry in list order whose index is in the stored mask; that unit's row
    // supplies the sub-index upgrade's settings.
    for (AbstractDevice* e : cascadeSnapshot()) {
        const int idx = e->getIndexId();
        if (idx >= 0 && idx <= 127 && !(idx & 0x0D000000) && video::maskHasIndex(m_upgradeSubIndexMask, idx))
            return e;
    }
    return nullptr;
}

void VideoDevice::showUpgradeFailed()
{
    // Marks the device and every unit the current target addresses as failed, and zeroes their
    // progress; emitting upgradeEnded is left to callers.
    setUpdateState(orvix::UPGRADE_FAILED);
    const QList<AbstractDevice*> list = cascadeSnapshot();
    for (int i = 0; i < list.size(); ++i) {
        if (!upgradeAddresses(i, list[i]))
            continue;
        list[i]->setUpdateState(orvix::UPGRADE_FAILED);
        list[i]->setUpdateProgress(0);
        emit m_cascades->postUpdateStateChanged(i);
    }
    emit postUpdateStateChanged(orvix::UPGRADE_FAILED);
}

void VideoDevice::reportUpgradeFailed(const QString& reason)
{
    // Adds the ending signal, with code -1 and the given reason, to the failure display.
    showUpgradeFailed();
    emit upgradeEnded(-1, reason);
}

void VideoDevice::markUpgradeFailed(int dst, const QString& unitMask, bool ultra)
{
    // An upgrade that never reached the library: its units are the owner's.
    if (!m_upgrading.load())
        setUpgradeTarget(dst, unitMask, ultra);
    // While an upgrade runs, the running target stays in place, and it is what gets marked.
    showUpgradeFailed();
}

void VideoDevice::setUpgradeTarget(int dst, const QString& unitMask, bool ultra)
{
    // ultra replaces the position destination with 0x4000, which upgradeAddresses reads as
    // sub-index mode.
    m_upgradeDst.store(ultra ? 0x4000 : dst);
    // An empty or unparsable mask text keeps the previous mask.
    if (ultra && !unitMask.isEmpty()) {
        if (const auto mask = video::parseSubIndexMask(unitMask.toLatin1()))
            m_upgradeSubIndexMask = *mask;
    }
}

AbstractDevice* VideoDevice::ultraEntry(const QString& unitMask, QString* why) const
{
    video::SubIndexMask mask = m_upgradeSubIndexMask;  // an empty text keeps the last mask
    if (!unitMask.isEmpty()) {
        const auto parsed = video::parseSubIndexMask(unitMask.toLatin1());
        if (!parsed) {
            *why = QStringLiteral("the unit mask holds characters other than 0 and 1");
            return nullptr;
        }
        mask = *parsed;
    }
    // Same test as firstSubIndexEntry, but against the mask given here instead of the stored one.
    for (AbstractDevice* e : cascadeSnapshot()) {
        const int idx = e->getIndexId();
        if (idx >= 0 && idx <= 127 && !(idx & 0x0D000000) && video::maskHasIndex(mask, idx))
            return e;
    }
    *why = QStringLiteral("no unit matches the mask");
    return nullptr;
}

QString VideoDevice::flashRefusal(int dst, const QString& unitMask, bool ultra)
{
    // Returns an empty string when the upgrade may start and the reason otherwise; the connection
    // is checked first.
    if (!acc())
        return QStringLiteral("the device is not connected");
    if (ultra) {
        QString why;
        // ultraEntry fills why only when the text is not a mask or no unit matches it.
        ultraEntry(unitMask, &why);
        return why;
    }
    // 0x4000 is accepted only in the ultra form, which is checked above.
    if (dst == 0x4000)
        return QStringLiteral("0x4000 names sub-index units, not cascade positions");
    // Destination 0 would flash whatever the last upgrade addressed.
    if (dst <= 0 || dst > 0xFFFF)
        return QStringLiteral("the destination names no unit");
    QString why;
    // Every bit must name a row holding a unit with a serial number, unless dst addresses a
    // present control unit.
    if (!addressedEntry(dst, &why))
        return why;
    return QString();
}

QString video::firmwareFileProblem(const QString& path, uint strategyId)
{
    // The same check the library's programs make before they touch a device.
    const auto strategy = static_cast<orvix::UpdateStrategy>(int(strategyId << 20));
    const orvix::FirmwareFileReport r = orvix::checkFirmwareFileReport(QFile::encodeName(path).constData(), strategy);
    return QString::fromStdString(orvix::firmwareFileProblem(r));
}

AbstractDevice::FileCheck VideoDevice::firmwareFileCheck(int dst, const QString& unitMask, bool ultra)
{
    // The unit whose row names the strategy, as the start picks it; read
    // here, as the unit list is the GUI thread's.
    AbstractDevice* entry = nullptr;
    QString why;
    if (ultra) {
        entry = ultraEntry(unitMask, &why);
    } else {
        // Mirrors startLocalUpgrade: destination 0x02 reads row 0's settings, and any other
        // destination reads row 1's.
        if (addressedEntry(dst, &why))
            entry = getCascade(dst == 0x02 ? 0 : 1);
    }
    // Without an entry, the checker reports the refusal for any file.
    if (!entry)
        return [why](const QString&) { return why; };
    const uint strategy = entry->getConfig(QStringLiteral("fwUpdateStrategyId")).toUInt();
    // The returned checker captures only the strategy id, so it can run later without touching the
    // unit list.
    return [strategy](const QString& file) { return video::firmwareFileProblem(file, strategy); };
}

int VideoDevice::flashFirmware(const QString& file, int dst, const QString& unitMask, bool ultra)
{
    // One upgrade at a time per device; the flag is cleared when the end is reported or a start
    // fails.
    if (m_upgrading.load()) {
        qWarning() << "VideoDevice: an upgrade is already running on" << getSerialNumber();
        return -1;
    }
    const QString why = flashRefusal(dst, unitMask, ultra);
    if (!why.isEmpty()) {
        qWarning().noquote() << "VideoDevice: upgrade of" << getSerialNumber() << "not started:" << why;
        return -1;
    }
    // The target is stored before the start, so progress and state reports mark the right units.
    setUpgradeTarget(dst, unitMask, ultra);
    return ultra ? startLocalUpgradeUltra(file) : startLocalUpgrade(file);
}

int VideoDevice::startLocalUpgrade(const QString& path)
{
    const int dst = m_upgradeDst.load();
    // The strategy and packet interval come from row 0's entry for destination 0x02, and from row
    // 1's for any other destination.
    AbstractDevice* entry = getCascade(dst == 0x02 ? 0 : 1);
    DeviceAccessorPtr a = acc();
    if (!entry || !a)
        return -1;
    const uint id = entry->getConfig(QStringLiteral("fwUpdateStrategyId")).toUInt();
    // The interval keeps only its low 16 bits, the width the library setter takes.
    const uint interval = entry->getConfig(QStringLiteral("updatePacketInterval")).toUInt() & 0xFFFFu;
    // The device is reset, then the strategy, destination, interval and the disabled sub-index
    // mode are set, all before the start call.
    a->resetDevice();
    a->setUpgradeStrategy(static_cast<orvix::UpdateStrategy>(int(id << 20)));
    a->setUpgradeDeviceDst(uint16_t(dst));
    a->setUpdatePacketInterval(uint16_t(interval));
    a->setUpgradeUltraDstEnabled(orvix::STATE_DISABLE);
    // Set before starting, so a failure the library reports during the start finds the flag and
    // ends the upgrade only once.
    m_upgrading.store(true);
    const int r = a->startFirmwareUpgrade(QFile::encodeName(path).constData());
    if (r != 0) {
        // A start the library ended itself has already been reported.
        if (m_upgrading.exchange(false)) {
            qWarning() << "VideoDevice::startUpgrade: the library refused" << path << "with" << r;
            showUpgradeFailed();
        }
        return r;
    }
    // Only a started position upgrade queues the serial overwrite; the sub-index path does not.
    queueSerialNumberOverwrite();
    return 0;
}

int VideoDevice::startLocalUpgradeUltra(const QString& path)
{
    // Settings come from the first entry that is in the stored sub-index mask.
    AbstractDevice* entry = firstSubIndexEntry();
    DeviceAccessorPtr a = acc();
    if (!entry || !a)
        return -1;
    const uint id = entry->getConfig(QStringLiteral("fwUpdateStrategyId")).toUInt();
    const uint interval = entry->getConfig(QStringLiteral("updatePacketInterval")).toUInt() & 0xFFFFu;
    a->resetDevice();
    a->setUpgradeStrategy(static_cast<orvix::UpdateStrategy>(int(id << 20)));
    a->setUpgradeDeviceDst(0x4000);
    a->setUpdatePacketInterval(uint16_t(interval));
    // The stored mask's bytes go to the library, and sub-index addressing is then enabled.
    a->setUpgradeDeviceUltraDst(m_upgradeSubIndexMask.data(), int(m_upgradeSubIndexMask.size()));
    a->setUpgradeUltraDstEnabled(orvix::STATE_ENABLE);
    m_upgrading.store(true);
    const int r = a->startFirmwareUpgrade(QFile::encodeName(path).constData());
    // As in startLocalUpgrade, only a start that the library has not already ended is logged and
    // shown as failed here.
    if (r != 0 && m_upgrading.exchange(false)) {
        qWarning() << "VideoDevice::startUpgradeUltra: the library refused" << path << "with" << r;
        showUpgradeFailed();
    }
    return r;
}

void VideoDevice::queueSerialNumberOverwrite()
{
    // Skipped when the row's overwrite_sn value counts as zero (absent, blank or 0), or when the
    // context has no task hook.
    const QVariant v = getConfig(QStringLiteral("overwrite_sn"));
    if (isZeroValue(v))
        return;
    if (auto add = context()->addOverwriteSerialNumberTask)
        add(this, getSerialNumber(), v.toString());
}

void VideoDevice::onDfuProgressUpdate(uint16_t percent)
{
    // The device's own progress is set on the calling thread; the entries belong to the device's
    // thread and are updated there.
    setUpdateProgress(percent);
    onOwnThread([this, percent] { applyDfuProgress(percent); });
}

void VideoDevice::applyDfuProgress(int percent)
{
    // In sub-index mode each entry's index is logged at debug level while the addressed entries
    // are found.
    const bool subIndex = m_upgradeDst.load() == 0x4000;
    const QList<AbstractDevice*> list = cascadeSnapshot();
    for (int i = 0; i < list.size(); ++i) {
        if (subIndex)
            qDebug() << "subindex" << list[i]->getIndexId();
        if (!upgradeAddresses(i, list[i]))
            continue;
        list[i]->setUpdateProgress(percent);
        emit m_cascades->postUpdateProgressChanged(i);
    }
    // Entries show progress even after the upgrade flag has been cleared; the upgradeProgress
    // signal is emitted only while an upgrade runs.
    if (m_upgrading.load())
        emit upgradeProgress(percent);
}

QString video::upgradeFailure(const orvix::UpgradeEnd& end)
{
    // Maps an upgrade end record to a readable reason: success gives an empty string, and an
    // absent or unlisted cause gives the generic text below.
    switch (end.cause) {
    case orvix::UPGRADE_END_SUCCESS:
        return QString();
    case orvix::UPGRADE_END_REFUSED:
        // A null or empty step reads as "request"; the unit and code print as zero-padded hex of 4
        // and 8 digits.
        return QStringLiteral("the device refused the upgrade (unit 0x%1 answered the %2 with code 0x%3)")
            .arg(end.unit, 4, 16, QLatin1Char('0'))
            .arg(QString::fromLatin1(end.step && *end.step ? end.step : "request"))
            .arg(end.code, 8, 16, QLatin1Char('0'));
    // silentMs rounds to the nearest second: 30400 gives 30 and 30600 gives 31, and anything below
    // 500 ms still says 1.
    case orvix::UPGRADE_END_SILENT:
        // Whole seconds, rounded: the limit is 30 s or more.
        return QStringLiteral("the device stopped answering (no answer for %1 s)")
            .arg(qMax(1, (end.silentMs + 500) / 1000));
    case orvix::UPGRADE_END_WRITE_FAILED:
        return QStringLiteral("the firmware could not be sent to the device");
    case orvix::UPGRADE_END_DEVICE_LOST:
        return QStringLiteral("device disconnected");
    case orvix::UPGRADE_END_NOT_STARTED:
        return QStringLiteral("the upgrade could not start: %1")
            .arg(QString::fromLatin1(end.step && *end.step ? end.step : "refused"));
    case orvix::UPGRADE_END_NONE:
        break;
    }
    return QStringLiteral("the upgrade failed for a reason the device did not give");
}

void VideoDevice::onDfuStateUpdate(orvix::UpgradeState state)
{
    // Asked here, on the library's thread, before a next upgrade can replace it.
    QString failure;
    // The end record is read now, on the library's thread, while this accessor is current; without
    // an accessor, the reason is a disconnect.
    if (state == orvix::UPGRADE_FAILED) {
        const DeviceAccessorPtr a = acc();
        failure = a ? video::upgradeFailure(orvix::upgradeEnd(a.get())) : QStringLiteral("device disconnected");
    }
    onOwnThread([this, state, failure] { applyDfuState(state, failure); });
}

void VideoDevice::applyDfuState(int state, const QString& failure)
{
    // A report of an upgrade that has ended since (the device went away
    // while it waited to be handled): the device is not upgrading.
    if (state == orvix::UPGRADE_TRANSFERRING && (!acc() || !m_upgrading.load()))
        return;
    // Every report that is kept sets the device's own update state. The device state follows it:
    // Updating while transferring, and Online or Offline at the end, depending on whether an
    // accessor is still held.
    setUpdateState(state);
    bool ended = false;
    if (state == orvix::UPGRADE_TRANSFERRING) {
        setDeviceState(Updating);
    } else if (state == orvix::UPGRADE_SUCCESS || state == orvix::UPGRADE_FAILED) {
        setDeviceState(acc() ? Online : Offline);
        // Once per upgrade: a start already reported as refused stays so.
        ended = m_upgrading.exchange(false);
    }
    emit postUpdateStateChanged(state);
    const QList<AbstractDevice*> list = cascadeSnapshot();
    for (int i = 0; i < list.size(); ++i) {
        if (!upgradeAddresses(i, list[i]))
            continue;
        list[i]->setUpdateState(state);
        // A finished upgrade, whether it succeeded or failed, resets unit progress to 0.
        if (state == orvix::UPGRADE_SUCCESS || state == orvix::UPGRADE_FAILED)
            list[i]->setUpdateProgress(0);
        emit m_cascades->postUpdateStateChanged(i);
    }
    // After the units show it, so the owner records what they show.
    if (ended)
        emit upgradeEnded(state == orvix::UPGRADE_SUCCESS ? 0 : -1, failure);
}

// ---------------------------------------------------------------------------
// Reply callbacks (on the accessor's queue worker)

void VideoDevice::onGetAudioMuteState(bool muted, uint16_t src)
{
    // Runs on the library's thread; the entries are touched only on the device's thread.
    onOwnThread([this, muted, src] { applyMuteReply(muted, src); });
}

void VideoDevice::applyMuteReply(bool muted, uint16_t src)
{
    const QList<AbstractDevice*> list = cascadeSnapshot();
    for (int i = 0; i < list.size(); ++i) {
        // The first entry whose position bit is in src takes the state, and only that one: src
        // 0x000C updates entry 1, not entry 2.
        if (unitBit(i) & src) {
            list[i]->setMuteState(muted ? 1 : 0);
            emit m_cascades->muteStateChanged(i);
            return;
        }
    }
}

void VideoDevice::onGetConfigJson(const uint8_t* json, uint16_t length, uint16_t src)
{
    // Copied under m_cbMutex and called unlocked with the raw bytes, before the text is decoded
    // and emitted.
    CfgCB cb;
    {
        std::lock_guard<std::mutex> locker(m_cbMutex);
        cb = m_cfgCB;
    }
    if (cb)
        cb(src, json, length);
    const QString text = decode(json, length);
    qInfo().noquote() << "VideoDevice::onGetConfigJson" << productNameForLog() << "src:" << src
                      << " data:" << vyrnos::maskConfigJsonSecrets(text);
    // Emitted from the library's thread; receivers on other threads get it queued through Qt's
    // automatic connection.
    emit sigGetConfigJson(text, int(src));
}

void VideoDevice::onGetConfigJsonBySn(const uint8_t* json, uint16_t length)
{
    const QString text = decode(json, length);
    qInfo().noquote() << "ongetConfigJsonBySn" << vyrnos::maskConfigJsonSecrets(text);
    emit sigGetConfigJsonBySn(text);
}

void VideoDevice::onGetExternalDeviceInfo(const uint8_t* data, uint16_t length)
{
    const QString text = decode(data, length);
    qInfo().noquote() << "onGetExternalDeviceInfo" << vyrnos::maskConfigJsonSecrets(text);
    emit sigGetExternalDeviceInfo(text);
}

void VideoDevice::onAudioInputDetect(const uint8_t* data, uint16_t length)
{
    const QString text = decode(data, length);
    qInfo().noquote() << "VideoDevice::onAudioInputDetect"
                      << " data:" << text;
    emit sigAudioInputDetect(text);
}

void VideoDevice::onAudioBeamReport(uint8_t deviceType, uint8_t deviceIndex, uint8_t beamIndex, uint8_t isSpeech)
{
    qInfo() << "VideoDevice::onAudioBeamReport"
            << " device type:" << deviceType << "device index:" << deviceIndex << "beam index:" << beamIndex
            << "is speech:" << isSpeech;
    emit sigAudioBeamReport(deviceType, deviceIndex, beamIndex, isSpeech);
}

// Levels are widened by degree(), so a negative level arrives as a negative int.
void VideoDevice::onGetReverbrationSuppressionLevel(orvix::DegreeLevel level)
{
    emit sigGetReverberationSuppressionLevel(degree(level));
}

void VideoDevice::onGetBatteryCap(uint8_t level)
{
    emit sigDevicePowerChanged(int(level));
}

void VideoDevice::onGetConfigJsonSubIndex(const uint8_t* json, uint16_t length, uint16_t src)
{
    // Decoded as UTF-8 within the reply's byte count, with src widened to int unchanged.
    emit sigConfigJsonSubIndex(decode(json, length), int(src));
}

void VideoDevice::onGetNoiseSuppressionLevel(orvix::DegreeLevel level)
{
    emit sigGetNoiseSuppressionLevel(degree(level));
}
void VideoDevice::onGetEchoCancellationLevel(orvix::DegreeLevel level)
{
    emit sigGetEchoCancellationLevel(degree(level));
}
void VideoDevice::onGetVideoMode(orvix::VideoMode mode)
{
    emit sigGetVideoMode(int(mode));
}
void VideoDevice::onGetUacState(orvix::EnableState state)
{
    emit sigGetUacState(int(state));
}
void VideoDevice::onGetVideoTrackMode(orvix::VideoTrackMode mode)
{
    emit sigGetVideoTrackMode(int(mode));
}
void VideoDevice::onGetMirrorState(orvix::EnableState state)
{
    emit sigGetMirrorState(int(state));
}
void VideoDevice::onGetSpeakerTrackDelay(int delay)
{
    emit sigGetSpeakerTrackDelay(delay);
}
void VideoDevice::onGetSplitScreenNumber(int number)
{
    emit sigGetSplitScreenNumber(number);
}
void VideoDevice::onGetPowerLineFreq(orvix::PowerlineFreqType freq)
{
    emit sigGetPowerLineFreq(int(freq));
}
void VideoDevice::onGetFlipState(orvix::EnableState state)
{
    emit sigGetFlipState(int(state));
}
void VideoDevice::onGetDefaultConfigJson(const uint8_t* json, uint16_t length, uint16_t src)
{
    emit sigGetDefaultConfigJson(decode(json, length), int(src));
}
void VideoDevice::onSetConfigJson(int result, uint16_t src)
{
    emit sigSetConfigJson(result, int(src));
}
void VideoDevice::onGetUsbSpeedMode(int mode)
{
    emit sigGetUsbSpeedMode(mode);
}
void VideoDevice::onGetMuteLightEnhancement(int level)
{
    emit sigGetMuteLightEnhancement(level);
}
void VideoDevice::onGetPrivacyEnable(orvix::EnableState state)
{
    emit sigGetPrivacyEnable(int(state));
}
void VideoDevice::onGetOsdMirrorState(orvix::EnableState state)
{
    emit sigGetOsdMirrorState(int(state));
}
void VideoDevice::onGetWdrState(orvix::EnableState state)
{
    emit sigGetWdrState(int(state));
}
void VideoDevice::onSetManualFocusPosition(orvix::EnableState state)
{
    emit sigSetManualFocusPosition(int(state));
}
void VideoDevice::onGetManualFocusPosition(int position)
{
    emit sigGetManualFocusPosition(position);
}
void VideoDevice::onGetExternalSpeakerConfigJson(const uint8_t* json, uint16_t length, uint16_t src)
{
    emit sigGetExternalSpeakerConfigJson(decode(json, length), int(src));
}
void VideoDevice::onGetImageStyle(int style)
{
    emit sigGetImageStyle(style);
}
void VideoDevice::onGetFbfParam(const uint8_t* data, uint16_t length, uint16_t src)
{
    emit sigGetFbfParam(decode(data, length), int(src));
}
void VideoDevice::onSetFbfParamState(orvix::UpgradeState state, uint16_t dst)
{
    emit sigSetFbfParamState(int(state), int(dst));
}
void VideoDevice::onSetConfigJsonBySn(int result)
{
    emit sigSetConfigJsonBySn(result);
}
void VideoDevice::onGetSightAngle(int v)
{
    emit sigGetSightAngle(v);
}
void VideoDevice::onSetSightAngle(orvix::EnableState r)
{
    emit sigSetSightAngle(int(r));
}
void VideoDevice::onGetAllChannelScanState(int v)
{
    emit sigGetAllChannelScanState(v);
}
void VideoDevice::onSetAllChannelScanState(orvix::EnableState r)
{
    emit sigSetAllChannelScanState(int(r));
}
void VideoDevice::onGetVerticalScreenMode(int v)
{
    emit sigGetVerticalScreenMode(v);
}
void VideoDevice::onSetVerticalScreenMode(orvix::EnableState r)
{
    emit sigSetVerticalScreenMode(int(r));
}
void VideoDevice::onGetAutoFocusState(int v)
{
    emit sigGetAutoFocusState(v);
}
void VideoDevice::onSetAutoFocusState(orvix::EnableState r)
{
    emit sigSetAutoFocusState(int(r));
}
void VideoDevice::onGetStartupPosition(int v)
{
    emit sigGetStartupPosition(v);
}
void VideoDevice::onSetStartupPosition(orvix::EnableState r)
{
    emit sigSetStartupPosition(int(r));
}
void VideoDevice::onGetFrameRateSwitch(int v)
{
    emit sigGetFrameRateSwitch(v);
}
void VideoDevice::onSetFrameRateSwitch(orvix::EnableState r)
{
    emit sigSetFrameRateSwitch(int(r));
}
void VideoDevice::onGetComboKey(int v)
{
    emit sigGetComboKey(v);
}
void VideoDevice::onSetComboKey(orvix::EnableState r)
{
    emit sigSetComboKey(int(r));
}
void VideoDevice::onGetHumanDetectionBlind(int v)
{
    emit sigGetHumanDetectionBlind(v);
}
void VideoDevice::onSetHumanDetectionBlind(orvix::EnableState r)
{
    emit sigSetHumanDetectionBlind(int(r));
}
void VideoDevice::onGetAutoShutDown(int v)
{
    emit sigGetAutoShutDown(v);
}
void VideoDevice::onSetAutoShutDown(orvix::EnableState r)
{
    emit sigSetAutoShutDown(int(r));
}
void VideoDevice::onGetTipsStatus(int v)
{
    emit sigGetTipsStatus(v);
}
void VideoDevice::onSetTipsStatus(orvix::EnableState r)
{
    emit sigSetTipsStatus(int(r));
}
void VideoDevice::onGetPromptToneVolume(int v)
{
    emit sigGetPromptToneVolume(v);
}
void VideoDevice::onSetPromptToneVolume(int r)
{
    emit sigSetPromptToneVolume(r);
}
void VideoDevice::onGetDefaultVolume(int v)
{
    emit sigGetDefaultVolume(v);
}
void VideoDevice::onGetWatermark(orvix::EnableState v)
{
    emit sigGetWatermark(int(v));
}
void VideoDevice::onGetPiPMode(orvix::EnableState v)
{
    emit sigGetPiPMode(int(v));
}
void VideoDevice::onSetDefaultVolume(orvix::EnableState r)
{
    emit sigSetDefaultVolume(int(r));
}
// The unsigned 32-bit value is passed on as uint, unchanged.
void VideoDevice::ongetAudioEqParam(uint32_t v)
{
    emit sigGetAudioEqParam(uint(v));
}
void VideoDevice::onSetAudioEqParam(orvix::EnableState r)
{
    emit sigSetAudioEqParam(int(r));
}
void VideoDevice::onSetAudioEqMode(orvix::EnableState r)
{
    emit sigSetAudioEqMode(int(r));
}
void VideoDevice::ongetAudioEqMode(uint32_t v)
{
    emit sigGetAudioEqMode(uint(v));
}
void VideoDevice::onGetRtspStreamUrl(const uint8_t* text, uint16_t length)
{
    emit sigGetRtspStreamUrl(decode(text, length));
}
void VideoDevice::onGetIPConfig(uint32_t count)
{
    emit sigGetIPConfig(int(count));
}
void VideoDevice::onGetDHCPState(uint8_t index, orvix::EnableState state)
{
    emit sigGetDHCPState(int(index), int(state));
}
// The address is widened to uint and emitted as the library gave it.
void VideoDevice::onGetIPAddress(uint8_t index, uint32_t address)
{
    emit sigGetIPAddress(int(index), uint(address));
}
void VideoDevice::onGetNetMask(uint8_t index, uint32_t mask)
{
    emit sigGetNetMask(int(index), uint(mask));
}
void VideoDevice::onGetGateway(uint8_t index, uint32_t address)
{
    emit sigGetGateway(int(index), uint(address));
}
// The 64-bit value is emitted as qulonglong, so no bits are lost.
void VideoDevice::onGetMacAddress(uint8_t index, uint64_t mac)
{
    emit sigGetMacAddress(int(index), qulonglong(mac));
}
void VideoDevice::onGetViscaUdpPort(uint32_t port)
{
    emit sigGetViscaUdpPort(int(port));
}
void VideoDevice::onGetPositionNumberJson(const uint8_t* json, uint16_t length, uint16_t src)
{
    emit sigGetPositionNumberJson(decode(json, length), int(src));
}
