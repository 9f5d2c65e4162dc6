// The top-level devices of the program: finds or creates the device object
// for an arriving USB interface, keeps online state by HID path, keeps
// offline devices listed until the user removes them, and answers lookups.
//
// Devices are created through DeviceKinds by the row's device_vendor_enum.
// The list is changed on the GUI thread only; state changes asked for on a
// library thread are queued to it.
#pragma once

#include "abstractdevice.h"
#include "devicelist.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

struct hid_device_info;
class DeviceConfig;

class DeviceManager : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit DeviceManager(QObject* parent = nullptr);
    ~DeviceManager() override;

    DeviceListPtr devices() const { return m_devices; }
    // What every device made from now on is given (the program's services).
    void setDeviceContext(DeviceContextPtr context) { m_context = std::move(context); }
    DeviceContextPtr deviceContext() const { return m_context; }

    // Called on the GUI thread (arrival); null when called elsewhere.
    // The device listed at `path` is taken only when it is the same USB
    // device: same vendor and product id (when known: vid/pid 0 is "not
    // known") and the same USB serial number. Another device at that path
    // goes offline and loses the path (nodes are re-used by the kernel);
    // then an offline listed device with that serial number (and the same
    // ids, when known), or a new one: a device present elsewhere (online, or
    // still opening) is another device sharing the USB serial. Once a device reports its own serial
    // number, an offline row under that number (its history record) goes.
    //
    // Neither a USB serial (devices share one, or have none) nor a path
    // (the kernel re-uses nodes) proves which device an offline row was: an
    // offline row that knows its device's serial number is handed over on
    // trial. When the device then reports another serial number, the row
    // gets its own device back (offline), and the arrival moves to the
    // offline row of the serial number it reported, or to a new one; while
    // it is still plugged, arrivalToRepeat(path) asks for its arrival to be
    // handed over again, so that it is opened as that row.
    AbstractDevice* getOrCreateDevice(const QString& path, DeviceConfig* config, const QString& usbSerial, int vid = 0,
                                      int pid = 0);
    void appendDevice(AbstractDevice* device);
    // Connects the device's sigDeviceInfoUpdate and opens its back-end.
    int connectDevice(AbstractDevice* device, const hid_device_info* info);
    int connectDevice(AbstractDevice* device, int vid, int pid, const wchar_t* serial);
    // connectDevice without waiting for the open: done(result) follows on
    // the GUI thread (AbstractDevice::connectAsync).
    void connectDeviceAsync(AbstractDevice* device, const hid_device_info* info, std::function<void(int)> done);
    void setStateByPath(const char* path, int state);
    void setStateByPtr(AbstractDevice* device, int state);
    int disconnectByPath(const char* path);
    AbstractDevice* findByPath(const char* path);
    // Unlists the offline devices; a device whose open is still running
    // (present at its path) is not offline.
    void removeDisconnected();
    // Offline and not present at a path: neither arriving nor connected.
    static bool isAbsent(AbstractDevice* d) { return d && absent(d); }
    // A device known from the history records, listed offline. Its class
    // follows `row` (the model's row) when given, else the default kind.
    AbstractDevice* addHistoryDevice(const QString& sn, const QString& name, const QString& model,
                                     const QString& current, const QString& latest, DeviceConfig* row = nullptr);
    void forEach(const std::function<void(AbstractDevice*)>& fn);
    int indexOfSerial(const QString& sn);
    // Whether dev was given an offline row on trial and has not yet said
    // its own serial number: it is not yet known to be that row's device.
    bool onTrial(AbstractDevice* dev) const { return m_trials.contains(dev); }
    // Whether dev is online, has reported its information since it was
    // last plugged (onDeviceInfoUpdate), and is not on trial: it is known
    // to be the device its row says. Only such a device is sent an order.
    bool hasSaidWhoItIs(AbstractDevice* dev) const;

    static int vendorEnumOf(DeviceConfig* config);
    // The USB ids the device last arrived with (0 when never seen plugged).
    static int usbVendorOf(AbstractDevice* device);
    static int usbProductOf(AbstractDevice* device);

public slots:
    int deviceCount();
    AbstractDevice* getDevice(int index);
    AbstractDevice* getDeviceBySerialNumber(QString sn);
    // Every device listed now, for pages that go over all of them; a page
    // keeps a device, never its position.
    QVariantList listedDevices() const;
    DeviceConfig* getDeviceConfig(int i);
    void onDeviceInfoUpdate(AbstractDevice* dev);

signals:
    void preDeviceAppend();
    void postDeviceAppended();
    void preDeviceInsert();
    void postDeviceInserted();
    void postDeviceStateChanged(int idx);
    void postCascadesChanged();
    void deviceStateChanged();
    void preDeviceRemove(int idx);
    void postDeviceRemoved();
    void preDeviceReset();
    void postDeviceReset();
    void sigDeviceReset();
    void sigDeviceInfoChanged(int idx);
    // The device plugged at `path` now has another row than the one it was
    // opened as: its arrival is to be handed over again (queued).
    void arrivalToRepeat(QString path);

private:
    bool onOwnerThread() const;
    // A new device of the row's class carrying over what `old` knew.
    AbstractDevice* recreate(AbstractDevice* old, DeviceConfig* config);
    bool sameUsbIds(AbstractDevice* d, int vid, int pid);
    bool sameUsbDevice(AbstractDevice* d, const QString& usbSerial, int vid, int pid);
    void noteUsbIds(AbstractDevice* d, int vid, int pid);
    // The device loses its path and goes offline (its node now belongs to another device).
    void retirePath(AbstractDevice* d);
    // Offline and not present at a path (not arrived, or gone since).
    static bool absent(AbstractDevice* d);
    static void setPresent(AbstractDevice* d, bool present);
    // Unlinks the offline rows that carry the serial number a connected
    // device now reports (what stood for it before it answered).
    void dropStandIns(AbstractDevice* dev);

    // What an offline row stood for when an arrival was given it on trial.
    struct Trial
    {
        QString serial, usbSerial, name, model, current, latest;
        DeviceConfig* config = nullptr;
        int vid = 0, pid = 0;
        // The arrival's own USB serial and ids.
        QString arrivalUsbSerial;
        int arrivalVid = 0, arrivalPid = 0;
        // When the arrival needed another class: the row's own object, unlisted.
        AbstractDevice* original = nullptr;
    };
    void startTrial(AbstractDevice* taken, AbstractDevice* row, const QString& usbSerial, int vid, int pid,
                    AbstractDevice* original = nullptr);
    // Whether a serial number a device reports says which device it is
    // (not empty, nor the value its model reports after losing its own).
    static bool namesDevice(AbstractDevice* dev, const QString& serial);
    // Ends the trial of `dev` once it reports its serial number: a device
    // that is not the row's own gives the row back.
    void settleTrial(AbstractDevice* dev);

    DeviceListPtr m_devices;
    DeviceContextPtr m_context;
    QHash<AbstractDevice*, Trial> m_trials;
};
