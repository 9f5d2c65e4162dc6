/*
 * Turns device hot-plug into callbacks: PlugEventSource listens either to udev's hidraw add and
 * remove events or, when VYRNOS_DEVSIM is set, to the device simulator's plug listener found by
 * symbol lookup. Both paths collect events into batches, and deliverAll hands each batch to the
 * callback between two batch-hook calls. DeviceDetector is that callback's user: an arrival
 * re-enumerates HID devices limited to the arrived path, and a departure passes a zeroed
 * hid_device_info carrying only the path. usbChildIds separately walks sysfs to list the
 * video4linux nodes of the USB device whose serial matches.
 */
#include "devicedetector.h"

#include <orvix/orvix.h>

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QVector>

#include <dlfcn.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The simulator's hot-plug entry points, present once the HID seam has
// loaded it (VYRNOS_DEVSIM).
using PlugCb = void (*)(void* ctx, const char* path, int arrived);
using AddListenerFn = int (*)(PlugCb, void*);
using RemoveListenerFn = void (*)(int);

// Receives the simulator's plug notifications on the GUI thread. Those that
// come before it runs are handed over together, as udev's are.
class SimRelay : public QObject
{
public:
    // Set by startSimulator to the owning Impl's deliverAll; run on the relay's thread with the
    // whole pending batch.
    std::function<void(const PlugEventSource::Events&)> fn;
    PlugEventSource::Events pending;  // under g_relayLock
};

// Listener ids to their receivers. The simulator may call a listener after
// it was removed (it calls copies outside its lock), so a callback looks its
// receiver up here and finds nothing once stop() has run.
// A plain mutex, so that ThreadSanitizer sees the hand-over.
std::mutex g_relayLock;
QHash<quintptr, SimRelay*> g_relays;
// Ids start at 1 and only grow, so a removed id is never handed out again and 0 can stand for no
// relay.
quintptr g_nextRelay = 1;

void simulatorPlugged(void* ctx, const char* path, int arrived)
{
    // A null path becomes an empty name; the conversion is done before the lock is taken.
    const QString name = QString::fromUtf8(path ? path : "");
    std::lock_guard<std::mutex> lock(g_relayLock);
    SimRelay* relay = g_relays.value(reinterpret_cast<quintptr>(ctx));
    if (!relay)
        return;
    // The listener runs on whichever thread plugged the device; the handler
    // belongs to the relay's (GUI) thread. Events still queued when the relay
    // is deleted are dropped with it.
    const bool first = relay->pending.isEmpty();
    // Only the event that finds the list empty queues a hand-over: three events arriving before
    // the GUI thread runs give one call carrying all three.
    relay->pending.append({name, arrived != 0});
    if (!first)
        return;  // the hand-over already queued takes this one too
    QMetaObject::invokeMethod(
        relay,
        [relay] {
            PlugEventSource::Events events;
            {
                std::lock_guard<std::mutex> lock(g_relayLock);
                // Swapping empties pending under the lock, so the next notification sees it empty
                // and queues a fresh hand-over.
                events.swap(relay->pending);
            }
            // The handler runs after the lock is released, so it never holds g_relayLock.
            if (relay->fn && !events.isEmpty())
                relay->fn(events);
        },
        Qt::QueuedConnection);
}

}  // namespace

struct PlugEventSource::Impl
{
    Callback cb;
    BatchHook batchHook;
    // Stays "none" until a start succeeds; listening() and a repeated start() read it.
    QString source = QStringLiteral("none");
    bool started = false;

    udev* u = nullptr;
    udev_monitor* mon = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    RemoveListenerFn removeListener = nullptr;
    int simToken = -1;
    quintptr relayId = 0;
    std::unique_ptr<SimRelay> relay;

    // Empty batches are not delivered at all; otherwise the hook sees (true, n) before the n
    // callbacks in order and (false, n) after them.
    void deliverAll(const Events& events)
    {
        if (events.isEmpty())
            return;
        if (batchHook)
            batchHook(true, events.size());
        for (const auto& e : events)
            if (cb)
                cb(e.first, e.second);
        if (batchHook)
            batchHook(false, events.size());
    }

    void readUdev()
    {
        // Every event already waiting is handed over as one batch.
        Events events;
        // Reads until no device is returned, so everything queued on the socket forms one batch.
        while (udev_device* dev = udev_monitor_receive_device(mon)) {
            const char* action = udev_device_get_action(dev);
            const char* node = udev_device_get_devnode(dev);
            if (action && node) {
                const bool add = std::strcmp(action, "add") == 0;
                const bool remove = std::strcmp(action, "remove") == 0;
                // Other actions, and events without a devnode, are dropped.
                if (add || remove)
                    events.append({QString::fromUtf8(node), add});
            }
            udev_device_unref(dev);
        }
        deliverAll(events);
    }

    bool startUdev()
    {
        // udevd announces itself with its control socket; without it no
        // "udev" events ever come (containers, CI).
        if (::access("/run/udev/control", F_OK) != 0) {
            qInfo().noquote() << "Hot-plug: no udev daemon on this machine; devices present at start are listed, "
                                 "plugged devices are seen after a restart";
            return false;
        }
        u = udev_new();
        mon = u ? udev_monitor_new_from_netlink(u, "udev") : nullptr;
        // Only the hidraw subsystem is watched.
        if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0
            || udev_monitor_enable_receiving(mon) < 0) {
            qWarning().noquote() << "Hot-plug: cannot listen to udev events; devices present at start are listed, "
                                    "plugged devices are seen after a restart";
            // Releases whichever of the udev handle and the monitor were already made.
            stopUdev();
            return false;
        }
        // Fires whenever the monitor's socket is readable; readUdev then drains it.
        notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(mon), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { readUdev(); });
        source = QStringLiteral("udev");
        return true;
    }

    void stopUdev()
    {
        notifier.reset();
        if (mon)
            udev_monitor_unref(mon);
        if (u)
            udev_unref(u);
        mon = nullptr;
        u = nullptr;
    }

    bool startSimulator()
    {
        orvix::hid::init();  // loads the simulator
        // Looked up among the symbols already loaded, so both are found only after init has loaded
        // the simulator.
        auto add = reinterpret_cast<AddListenerFn>(dlsym(RTLD_DEFAULT, "devsim_add_plug_listener"));
        removeListener = reinterpret_cast<RemoveListenerFn>(dlsym(RTLD_DEFAULT, "devsim_remove_plug_listener"));
        if (!add || !removeListener) {
            qWarning().noquote() << "Hot-plug: the device simulator offers no plug notifications";
            return false;
        }
        relay = std::make_unique<SimRelay>();
        relay->fn = [this](const Events& events) { deliverAll(events); };
        {
            std::lock_guard<std::mutex> lock(g_relayLock);
            // The listener gets this id as its context, not the relay pointer, so a late call
            // resolves through g_relays.
            relayId = g_nextRelay++;
            g_relays.insert(relayId, relay.get());
        }
        simToken = add(&simulatorPlugged, reinterpret_cast<void*>(relayId));
        source = QStringLiteral("simulator");
        // source is set even when add fails; start() then puts it back to "none".
        return simToken >= 0;
    }

    void stopSimulator()
    {
        // Also runs when the simulator was never started: simToken -1 skips removal and relayId 0
        // matches no entry.
        if (simToken >= 0 && removeListener)
            removeListener(simToken);
        simToken = -1;
        {
            std::lock_guard<std::mutex> lock(g_relayLock);
            g_relays.remove(relayId);
        }
        relay.reset();  // drops events still queued to it
    }
};

PlugEventSource::PlugEventSource() : d(std::make_unique<Impl>()) {}

PlugEventSource::~PlugEventSource()
{
    // Both stop steps do nothing for a part never started, so destruction works in every state.
    stop();
}

void PlugEventSource::setCallback(Callback cb)
{
    d->cb = std::move(cb);
}

void PlugEventSource::setBatchHook(BatchHook hook)
{
    d->batchHook = std::move(hook);
}

bool PlugEventSource::start()
{
    // started is never cleared, so a later start() only reports the first attempt's result and
    // never restarts after stop().
    if (d->started)
        return d->source != QLatin1String("none");
    d->started = true;
    // Any non-empty value selects the simulator; if that fails there is no fallback to udev.
    const bool simulated = !qEnvironmentVariableIsEmpty("VYRNOS_DEVSIM");
    const bool ok = simulated ? d->startSimulator() : d->startUdev();
    if (!ok)
        d->source = QStringLiteral("none");
    qInfo().noquote() << "Hot-plug events from:" << d->source;
    return ok;
}

void PlugEventSource::stop()
{
    d->stopSimulator();
    d->stopUdev();
}

bool PlugEventSource::listening() const
{
    return d->source != QLatin1String("none");
}

QString PlugEventSource::source() const
{
    return d->source;
}

void PlugEventSource::deliver(const QString& name, bool arrived)
{
    // Lets a caller inject events, which take the same batch path as real ones.
    d->deliverAll({{name, arrived}});
}

void PlugEventSource::deliver(const Events& events)
{
    d->deliverAll(events);
}

// ---------------------------------------------------------------------------

DeviceDetector::DeviceDetector()
{
    m_source.setCallback([this](const QString& name, bool arrived) { onDeviceChange(name, arrived); });
}

DeviceDetector::~DeviceDetector()
{
    m_source.stop();
}

void DeviceDetector::setCallback(Callback cb)
{
    m_callback = std::move(cb);
}

bool DeviceDetector::startMonitoring()
{
    return m_source.start();
}

void DeviceDetector::setEnumeration(Enumerate enumerate, FreeEnumeration release)
{
    m_enumerate = std::move(enumerate);
    // Without a releaser the enumeration is not freed.
    m_free = release ? std::move(release) : [](hid_device_info*) {};
}

void DeviceDetector::onDeviceChange(const QString& name, bool arrived)
{
    const QByteArray path = name.toUtf8();
    if (arrived) {
        // An arrival is resolved by a full enumeration filtered to the arrived path.
        enumerateDevices(path.constData());
        return;
    }
    if (!m_callback)
        return;
    hid_device_info info;
    std::memset(&info, 0, sizeof info);
    // owned keeps the path bytes alive for the callback only; info must not be kept after it
    // returns.
    QByteArray owned = path;
    info.path = owned.data();
    m_callback(&info, false);
}

void DeviceDetector::enumerateDevices(const char* path)
{
    qInfo().noquote() << "DeviceDetector::enumerateDevices"
                      << "begin";
    // The injected enumerator replaces the library's; the matching free is chosen below.
    hid_device_info* all = m_enumerate ? m_enumerate() : orvix::hid::enumerate(0, 0);
    QSet<QByteArray> taken;
    // Stops early if no callback is set. A path the callback accepted once (returned true) skips
    // later entries with the same path; with a null path every device is offered.
    for (hid_device_info* cur = all; cur && m_callback; cur = cur->next) {
        const QByteArray curPath(cur->path ? cur->path : "");
        // Exact match: "/dev/hidraw1" is not "/dev/hidraw10".
        if (path && curPath != path)
            continue;
        if (taken.contains(curPath))
            continue;
        if (m_callback(cur, true))
            taken.insert(curPath);
    }
    // Each list is freed by the releaser of whoever made it.
    if (m_enumerate)
        m_free(all);
    else
        orvix::hid::freeEnumeration(all);
    qInfo().noquote() << "DeviceDetector::enumerateDevices"
                      << "end";
}

// ---------------------------------------------------------------------------

namespace {

QString readLine(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Returns the whole file trimmed, not just its first line; an unreadable file gives an empty
    // string.
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The devnode a sysfs class entry announces (DEVNAME in its uevent).
QString devnodeOf(const QString& classEntry, const QString& name)
{
    const QString uevent = readLine(classEntry + QStringLiteral("/uevent"));
    for (const QString& line : uevent.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("DEVNAME=")))
            return QStringLiteral("/dev/") + line.mid(8);
    }
    // Without a DEVNAME line the entry's own name is assumed as the node.
    return QStringLiteral("/dev/") + name;
}

int trailingNumber(const QString& s)
{
    int i = s.size();
    while (i > 0 && s.at(i - 1).isDigit())
        --i;
    // "video12" gives 12; a name ending in no digit gives -1.
    return i < s.size() ? s.mid(i).toInt() : -1;
}

}  // namespace

QStringList usbChildIds(const QString& serial, const QString& sysRoot)
{
    QStringList out;
    if (serial.isEmpty())
        return out;
    const QString classDir = sysRoot + QStringLiteral("/class/video4linux");
    QStringList names = QDir(classDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Numeric order puts video2 before video10; names without a number come first, and ties fall
    // back to text order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int na = trailingNumber(a), nb = trailingNumber(b);
        return na != nb ? na < nb : a < b;
    });
    // Both sides are canonical, so the startsWith test below compares resolved paths.
    const QString root = QFileInfo(sysRoot).canonicalFilePath();
    for (const QString& name : names) {
        const QString entry = classDir + QLatin1Char('/') + name;
        QString dir = QFileInfo(entry).canonicalFilePath();
        // Walk up to the USB device (the directory with idVendor) the node belongs to.
        while (!dir.isEmpty() && dir.startsWith(root) && dir.size() > root.size()) {
            if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) {
                if (readLine(dir + QStringLiteral("/serial")) == serial)
                    out.append(devnodeOf(entry, name));
                // The nearest directory with idVendor decides: the walk stops there whether or not
                // its serial matched.
                break;
            }
            // Moves to the parent directory; the loop ends on reaching the root.
            dir = QFileInfo(dir).path();
        }
    }
    return out;
}
