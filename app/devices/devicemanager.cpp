#include "devicemanager.h"

#include "deviceconfig.h"
#include "devicekinds.h"

#include <QDebug>
#include <QThread>

#include <hidapi/hidapi.h>

DeviceManager::DeviceManager(QObject* parent) : QObject(parent), m_devices(std::make_shared<DeviceList>())
{
    registerDeviceMetaTypes();
    m_devices->moveToThread(thread());
}

DeviceManager::~DeviceManager()
{
    // The list goes first; the devices, children of the manager, after it.
    m_devices.reset();
}

bool DeviceManager::onOwnerThread() const
{
    return QThread::currentThread() == thread();
}

int DeviceManager::vendorEnumOf(DeviceConfig* config)
{
    return config ? config->get(QStringLiteral("device_vendor_enum")).toInt() : 0;
}

int DeviceManager::deviceCount()
{
    return m_devices->size();
}

AbstractDevice* DeviceManager::getDevice(int index)
{
    return m_devices->at(index);
}

AbstractDevice* DeviceManager::getDeviceBySerialNumber(QString sn)
{
    for (AbstractDevice* d : m_devices->snapshot())
        if (d->getSerialNumber() == sn)
            return d;
    return nullptr;
}

QVariantList DeviceManager::listedDevices() const
{
    QVariantList out;
    for (AbstractDevice* d : m_devices->snapshot())
        out.append(QVariant::fromValue<QObject*>(d));
    return out;
}

DeviceConfig* DeviceManager::getDeviceConfig(int i)
{
    AbstractDevice* d = m_devices->at(i);
    return d ? d->getDeviceConf() : nullptr;
}

AbstractDevice* DeviceManager::recreate(AbstractDevice* old, DeviceConfig* config)
{
    AbstractDevice* dev = DeviceKinds::create(vendorEnumOf(config), this, m_context);
    dev->setSerialNumber(old->getSerialNumber().toUtf8().constData());
    dev->setSerialNumberUsb(old->getSerialNumberUsb().toUtf8().constData());
    dev->setProductName(old->getProductName().toUtf8().constData());
    dev->setDeviceModel(old->getDeviceModel().toUtf8().constData());
    dev->setCurrentVersion(old->getCurrentVersion().toUtf8().constData());
    dev->setLatestVersion(old->getLatestVersion().toUtf8().constData());
    return dev;
}

namespace {
const char* const kUsbVendor = "_vyrnos_usb_vid";
const char* const kUsbProduct = "_vyrnos_usb_pid";
// Set from an arrival until the device goes offline: a device still opening
// is offline by state but present at its path.
const char* const kPresent = "_vyrnos_present";
}  // namespace

bool DeviceManager::absent(AbstractDevice* d)
{
    return d->getState() == AbstractDevice::Offline && !d->property(kPresent).toBool();
}

void DeviceManager::setPresent(AbstractDevice* d, bool present)
{
    if (d)
        d->setProperty(kPresent, present);
}

int DeviceManager::usbVendorOf(AbstractDevice* device)
{
    return device ? device->property(kUsbVendor).toInt() : 0;
}

int DeviceManager::usbProductOf(AbstractDevice* device)
{
    return device ? device->property(kUsbProduct).toInt() : 0;
}

void DeviceManager::noteUsbIds(AbstractDevice* d, int vid, int pid)
{
    if (!d || (vid == 0 && pid == 0))
        return;
    d->setProperty(kUsbVendor, vid);
    d->setProperty(kUsbProduct, pid);
}

bool DeviceManager::sameUsbIds(AbstractDevice* d, int vid, int pid)
{
    const int knownVid = usbVendorOf(d);
    const int knownPid = usbProductOf(d);
    return !(vid || pid) || !(knownVid || knownPid) || (knownVid == vid && knownPid == pid);
}

bool DeviceManager::sameUsbDevice(AbstractDevice* d, const QString& usbSerial, int vid, int pid)
{
    if (!sameUsbIds(d, vid, pid))
        return false;
    const QString known = d->getSerialNumberUsb();
    if (known.isEmpty() && usbSerial.isEmpty())
        return true;
    return known == usbSerial || (!usbSerial.isEmpty() && d->getSerialNumber() == usbSerial);
}

void DeviceManager::retirePath(AbstractDevice* d)
{
    qInfo().noquote() << "Another device arrived at" << d->getPath() << "- the device listed there"
                      << d->getSerialNumber() << "goes offline";
    d->disconnect();
    d->setPath("");
    setPresent(d, false);
    const int i = m_devices->indexOf(d);
    d->setState(AbstractDevice::Offline);
    if (i >= 0)
        emit postDeviceStateChanged(i);
}

AbstractDevice* DeviceManager::getOrCreateDevice(const QString& path, DeviceConfig* config, const QString& usbSerial,
                                                 int vid, int pid)
{
    if (!onOwnerThread()) {
        qWarning() << "DeviceManager::getOrCreateDevice called off the GUI thread; refused";
        return nullptr;
    }
    const QList<AbstractDevice*> list = m_devices->snapshot();
    // The device at this path, when it is the same USB device.
    if (!path.isEmpty()) {
        for (AbstractDevice* d : list) {
            if (d->getPath() != path)
                continue;
            if (sameUsbDevice(d, usbSerial, vid, pid)) {
                noteUsbIds(d, vid, pid);
                setPresent(d, true);
                return d;
            }
            retirePath(d);
        }
    }

    AbstractDevice* found = nullptr;
    if (!usbSerial.isEmpty()) {
        for (AbstractDevice* d : list) {
            // Another product with the same serial number is another device;
            // so is a device present elsewhere (devices may share a USB serial).
            if (!absent(d))
                continue;
            if ((d->getSerialNumber() == usbSerial || d->getSerialNumberUsb() == usbSerial)
                && sameUsbIds(d, vid, pid)) {
                found = d;
                break;
            }
        }
    }

    const QByteArray pathUtf8 = path.toUtf8();
    if (found) {
        // A device known under another path (or from history) takes over that
        // object, unless the row names another class: then a new object of
        // that class replaces it in the list.
        if (config && DeviceKinds::kindFor(vendorEnumOf(config)) != found->metaObject()) {
            AbstractDevice* dev = recreate(found, config);
            dev->setPath(pathUtf8.constData());
            dev->setDeviceConf(config);
            noteUsbIds(dev, vid, pid);
            setPresent(dev, true);
            found->disconnect();
            emit preDeviceReset();
            m_devices->replace(m_devices->indexOf(found), dev);
            emit postDeviceReset();
            return dev;
        }
        found->setPath(pathUtf8.constData());
        found->setDeviceConf(config);
        noteUsbIds(found, vid, pid);
        setPresent(found, true);
        return found;
    }

    AbstractDevice* dev = DeviceKinds::create(vendorEnumOf(config), this, m_context);
    dev->setPath(pathUtf8.constData());
    dev->setDeviceConf(config);
    dev->setSerialNumberUsb(usbSerial.toUtf8().constData());
    noteUsbIds(dev, vid, pid);
    setPresent(dev, true);
    appendDevice(dev);
    return dev;
}

void DeviceManager::appendDevice(AbstractDevice* device)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, device] { appendDevice(device); }, Qt::QueuedConnection);
        return;
    }
    emit preDeviceAppend();
    m_devices->append(device);
    emit postDeviceAppended();
}

int DeviceManager::connectDevice(AbstractDevice* device, const hid_device_info* info)
{
    if (!info)
        return connectDevice(device, 0, 0, nullptr);
    return connectDevice(device, info->vendor_id, info->product_id, info->serial_number);
}

int DeviceManager::connectDevice(AbstractDevice* device, int vid, int pid, const wchar_t* serial)
{
    if (!device)
        return -1;
    // Once per device: a device is connected again on every re-plug.
    QObject::connect(device, &AbstractDevice::sigDeviceInfoUpdate, this, &DeviceManager::onDeviceInfoUpdate,
                     Qt::UniqueConnection);
    // A null serial from the enumeration counts as empty.
    static wchar_t empty[1] = {0};
    return device->connect(vid, pid, serial ? const_cast<wchar_t*>(serial) : empty);
}

void DeviceManager::connectDeviceAsync(AbstractDevice* device, const hid_device_info* info,
                                       std::function<void(int)> done)
{
    if (!device) {
        if (done)
            done(-1);
        return;
    }
    QObject::connect(device, &AbstractDevice::sigDeviceInfoUpdate, this, &DeviceManager::onDeviceInfoUpdate,
                     Qt::UniqueConnection);
    static wchar_t empty[1] = {0};
    const wchar_t* serial = info && info->serial_number ? info->serial_number : empty;
    device->connectAsync(info ? info->vendor_id : 0, info ? info->product_id : 0, serial, std::move(done));
}

void DeviceManager::setStateByPath(const char* path, int state)
{
    const QString p = QString::fromUtf8(path ? path : "");
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, p, state] { setStateByPath(p.toUtf8().constData(), state); }, Qt::QueuedConnection);
        return;
    }
    if (!m_devices)
        return;
    const QList<AbstractDevice*> list = m_devices->snapshot();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i]->getPath() == p) {
            if (state == AbstractDevice::Offline)
                setPresent(list[i], false);
            list[i]->setState(state);
            emit postDeviceStateChanged(i);
            return;
        }
    }
}

void DeviceManager::setStateByPtr(AbstractDevice* device, int state)
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this, device, state] { setStateByPtr(device, state); }, Qt::QueuedConnection);
        return;
    }
    // A device that reports while the manager is being destroyed (an
    // upgrade cut short at quit) finds the list already gone.
    if (!m_devices)
        return;
    const int i = m_devices->indexOf(device);
    if (i < 0)
        return;
    if (state == AbstractDevice::Offline)
        setPresent(device, false);
    device->setState(state);
    emit postDeviceStateChanged(i);
}

AbstractDevice* DeviceManager::findByPath(const char* path)
{
    const QString p = QString::fromUtf8(path ? path : "");
    for (AbstractDevice* d : m_devices->snapshot())
        if (d->getPath() == p)
            return d;
    return nullptr;
}

int DeviceManager::disconnectByPath(const char* path)
{
    AbstractDevice* d = findByPath(path);
    return d ? d->disconnect() : -1;
}

void DeviceManager::removeDisconnected()
{
    if (!onOwnerThread()) {
        QMetaObject::invokeMethod(
            this, [this] { removeDisconnected(); }, Qt::QueuedConnection);
        return;
    }
    emit preDeviceReset();
    // Unlinked devices stay children of the manager, so pointers held
    // elsewhere stay valid.
    m_devices->retain([](AbstractDevice* d) { return d->getState() != AbstractDevice::Offline; });
    emit postDeviceReset();
}

AbstractDevice* DeviceManager::addHistoryDevice(const QString& sn, const QString& name, const QString& model,
                                                const QString& current, const QString& latest, DeviceConfig* row)
{
    AbstractDevice* dev = DeviceKinds::create(vendorEnumOf(row), this, m_context);
    if (!onOwnerThread())
        dev->moveToThread(thread());
    dev->setSerialNumber(sn.toUtf8().constData());
    dev->setSerialNumberUsb(sn.toUtf8().constData());
    dev->setProductName(name.toUtf8().constData());
    dev->setDeviceModel(model.toUtf8().constData());
    // Its kind from the table's row, so a remembered device is drawn as
    // what it is before it comes back.
    if (row)
        dev->setDeviceType(row->get(QStringLiteral("device_type")).toString().toUtf8().constData());
    dev->setCurrentVersion(current.toUtf8().constData());
    dev->setLatestVersion(latest.toUtf8().constData());
    appendDevice(dev);
    return dev;
}

void DeviceManager::forEach(const std::function<void(AbstractDevice*)>& fn)
{
    if (!fn)
        return;
    for (AbstractDevice* d : m_devices->snapshot())
        fn(d);
}

int DeviceManager::indexOfSerial(const QString& sn)
{
    const QList<AbstractDevice*> list = m_devices->snapshot();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->getSerialNumber() == sn)
            return i;
    return -1;
}

void DeviceManager::onDeviceInfoUpdate(AbstractDevice* dev)
{
    dropStandIns(dev);
    const int i = m_devices->indexOf(dev);
    if (i >= 0)
        emit sigDeviceInfoChanged(i);
}

void DeviceManager::dropStandIns(AbstractDevice* dev)
{
    if (!onOwnerThread() || !dev || !m_devices || !m_devices->contains(dev))
        return;
    if (dev->getState() == AbstractDevice::Offline)
        return;
    const QString sn = dev->getSerialNumber();
    if (sn.isEmpty())
        return;
    // The device is known by its own serial number only once it answers; an
    // offline row under that number (its history record, or an earlier
    // arrival it could not be matched to by USB serial) stood for this very
    // device and goes, so it is listed once.
    auto standIn = [dev, &sn](AbstractDevice* d) { return d != dev && absent(d) && d->getSerialNumber() == sn; };
    bool any = false;
    for (AbstractDevice* d : m_devices->snapshot())
        any = any || standIn(d);
    if (!any)
        return;
    qInfo().noquote() << "The device" << sn << "at" << dev->getPath() << "replaces its offline row";
    emit preDeviceReset();
    m_devices->retain([&standIn](AbstractDevice* d) { return !standIn(d); });
    emit postDeviceReset();
}
