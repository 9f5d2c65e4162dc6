// Hot-plug detection: which HID interfaces arrive and leave, identified
// among hidapi's enumeration (through orvix's pass-through, so the simulator
// answers under VYRNOS_DEVSIM).
//
// On Linux the events come from a libudev monitor on the hidraw subsystem,
// whose descriptor sits in a QSocketNotifier on the GUI thread; under
// VYRNOS_DEVSIM the simulator's plug notifications take its place. A machine
// without udev events (containers, CI) logs that once; the initial scan still
// lists what is present.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

struct hid_device_info;
class QObject;

// The event source: udev, the simulator, or none.
class PlugEventSource
{
public:
    // (devnode or simulator path, arrived)
    using Callback = std::function<void(const QString& name, bool arrived)>;
    using Events = QVector<QPair<QString, bool>>;
    // Events that come together (a hub's devices, what udev had queued) are
    // handed to the callback one after the other, between hook(true, n) and
    // hook(false, n).
    using BatchHook = std::function<void(bool begin, int events)>;

    PlugEventSource();
    ~PlugEventSource();

    void setCallback(Callback cb);
    void setBatchHook(BatchHook hook);
    // Starts listening on the calling thread (the GUI thread); once only.
    // False when no event source is available (logged once).
    bool start();
    void stop();
    bool listening() const;
    // Which source start() chose: "udev", "simulator" or "none".
    QString source() const;

    // Hands events to the callback as if the source had reported them.
    void deliver(const QString& name, bool arrived);
    void deliver(const Events& events);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class DeviceDetector
{
public:
    // Returns true when the interface was taken (it passed the program's
    // filter); later entries of the same path are then not reported.
    using Callback = std::function<bool(const hid_device_info* info, bool arrived)>;

    DeviceDetector();
    ~DeviceDetector();

    void setCallback(Callback cb);
    PlugEventSource* eventSource() { return &m_source; }

    // Starts the hot-plug event source (udev, or the simulator).
    bool startMonitoring();

    // Reports present interfaces as arrivals. With a path, only the entries
    // whose path equals it exactly; with null, every entry. hidapi lists one
    // entry per usage pair under one path: per path, entries are reported in
    // order until one is taken, and none after it.
    void enumerateDevices(const char* path);

    // The event source's callback: an arrival is looked up in the enumeration, a
    // removal reported with a record that holds only the path.
    void onDeviceChange(const QString& name, bool arrived);

    // Replaces hidapi's enumeration (tests); empty functions restore it.
    using Enumerate = std::function<hid_device_info*()>;
    using FreeEnumeration = std::function<void(hid_device_info*)>;
    void setEnumeration(Enumerate enumerate, FreeEnumeration release);

private:
    Callback m_callback;
    Enumerate m_enumerate;
    FreeEnumeration m_free;
    PlugEventSource m_source;
};

// Device nodes of the video4linux children of the USB device whose serial
// number is `serial` (compared exactly), e.g. "/dev/video0", in the form the
// camera layer opens. `sysRoot` is "/sys" on a running system (tests pass a
// tree of their own). Empty when nothing matches.
QStringList usbChildIds(const QString& serial, const QString& sysRoot = QStringLiteral("/sys"));
