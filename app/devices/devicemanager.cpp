#include "devicemanager.h"

#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicekinds.h"
#include "serialnumber.h"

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
    // The list goes first; the devices, children of the manager, after it,
    // but still inside this body: one that reports as it dies (an upgrade cut
    // short at quit) must find a manager, not a QObject half torn down.
    m_devices.reset();
    qDeleteAll(findChildren<AbstractDevice*>(QString(), Qt::FindDirectChildrenOnly));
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
// Set when the device reported its information since it was last plugged.
const char* const kHeard = "_vyrnos_heard";
}  // namespace

bool DeviceManager::absent(AbstractDevice* d)
{
    return d->getState() == AbstractDevice::Offline && !d->property(kPresent).toBool();
}

void DeviceManager::setPresent(AbstractDevice* d, bool present)
{
    if (d)
        d->setProperty(kPresent, present);
    // Gone: what it said of itself is heard again on its next arrival.
    if (d && !present)
        d->setProperty(kHeard, false);
}

bool DeviceManager::hasSaidWhoItIs(AbstractDevice* dev) const
{
    return dev && dev->getState() == AbstractDevice::Online && dev->property(kHeard).toBool()
        && !m_trials.contains(dev);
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
                if (absent(d))
                    startTrial(d, d, usbSerial, vid, pid);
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
            startTrial(dev, found, usbSerial, vid, pid, found);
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
        startTrial(found, found, usbSerial, vid, pid);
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
    // An arriving device is offline until its open ends; it is kept, or
    // its open would end in no row and its unplug would reach nothing.
    m_devices->retain([](AbstractDevice* d) { return !absent(d); });
    for (auto it = m_trials.begin(); it != m_trials.end();)
        it = m_devices->contains(it.key()) ? std::next(it) : m_trials.erase(it);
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
    if (onOwnerThread()) {
        if (dev)
            dev->setProperty(kHeard, true);
        settleTrial(dev);
    }
    dropStandIns(dev);
    const int i = m_devices->indexOf(dev);
    if (i >= 0)
        emit sigDeviceInfoChanged(i);
}

void DeviceManager::dropStandIns(AbstractDevice* dev)
{
    if (!onOwnerThread() || !dev || !m_devices || !m_devices->contains(dev) || m_trials.contains(dev))
        return;
    const QString sn = dev->getSerialNumber();
    if (sn.isEmpty())
        return;
    // The device is known by its own serial number only once it answers; an
    // offline row under that number (its history record, or an earlier
    // arrival it could not be matched to by USB serial) stood for this very
    // device, so it is listed once. A row whose own arrival has not
    // answered yet holds another device.
    auto standIn = [this, dev, &sn](AbstractDevice* d) {
        return d != dev && absent(d) && !m_trials.contains(d) && d->getSerialNumber() == sn;
    };
    if (absent(dev)) {
        // Unplugged before it was heard: the row it is listed in already
        // stays (an offline one with what it told).
        AbstractDevice* other = nullptr;
        for (AbstractDevice* d : m_devices->snapshot()) {
            if (d != dev && !m_trials.contains(d) && d->getSerialNumber() == sn) {
                other = d;
                break;
            }
        }
        if (!other)
            return;
        qInfo().noquote() << "The device" << sn << "left before it was heard; it stays listed in its other row";
        if (absent(other)) {
            other->setProductName(dev->getProductName().toUtf8().constData());
            other->setDeviceModel(dev->getDeviceModel().toUtf8().constData());
            other->setCurrentVersion(dev->getCurrentVersion().toUtf8().constData());
            other->setLatestVersion(dev->getLatestVersion().toUtf8().constData());
        }
        emit preDeviceReset();
        m_devices->retain([dev](AbstractDevice* d) { return d != dev; });
        emit postDeviceReset();
        return;
    }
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

void DeviceManager::startTrial(AbstractDevice* taken, AbstractDevice* row, const QString& usbSerial, int vid, int pid,
                               AbstractDevice* original)
{
    // Taken again before its last arrival answered: the row is still what
    // it was before that arrival.
    auto held = m_trials.find(taken);
    if (held != m_trials.end() && !original) {
        held->arrivalUsbSerial = usbSerial;
        held->arrivalVid = vid;
        held->arrivalPid = pid;
        return;
    }
    // A row that never learnt its device's serial number has nothing to lose.
    if (row->getSerialNumber().isEmpty()) {
        m_trials.remove(taken);
        return;
    }
    Trial t;
    t.serial = row->getSerialNumber();
    t.usbSerial = row->getSerialNumberUsb();
    t.name = row->getProductName();
    t.model = row->getDeviceModel();
    t.current = row->getCurrentVersion();
    t.latest = row->getLatestVersion();
    t.config = row->getDeviceConf();
    t.vid = usbVendorOf(row);
    t.pid = usbProductOf(row);
    t.arrivalUsbSerial = usbSerial;
    t.arrivalVid = vid;
    t.arrivalPid = pid;
    t.original = original;
    m_trials.insert(taken, t);
}

bool DeviceManager::namesDevice(AbstractDevice* dev, const QString& serial)
{
    if (serial.isEmpty())
        return false;
    // A model that loses its serial number in an upgrade reports a stand-in
    // (the row's value, or no serial number at all) until it is written back.
    DeviceConfig* row = dev->getDeviceConf();
    const QVariant lost = row ? row->get(QStringLiteral("overwrite_sn")) : QVariant();
    if (lost.isValid() && lost.toString() != QLatin1String("0"))
        return serial != lost.toString() && parseSerialNumber(serial).valid;
    return true;
}

void DeviceManager::settleTrial(AbstractDevice* dev)
{
    auto it = m_trials.find(dev);
    if (it == m_trials.end())
        return;
    const QString reported = dev->getSerialNumber();
    if (!namesDevice(dev, reported))
        return;
    const Trial t = it.value();
    m_trials.erase(it);
    const int i = m_devices->indexOf(dev);
    if (reported == t.serial || i < 0)
        return;
    const QString path = dev->getPath();
    const bool plugged = dev->property(kPresent).toBool();
    qInfo().noquote() << "The device at" << path << "reports" << reported << "- not" << t.serial
                      << "whose offline row it was given; that row stays with" << t.serial;
    // Rows whose own arrival has not answered yet are left to it.
    auto settled = [this](AbstractDevice* d) { return !m_trials.contains(d); };

    // The arrival's own row: the offline one under the serial number it
    // reported (or, once unplugged, the row it is listed in since), else the
    // object made for it (another class), else a new one.
    AbstractDevice* own = nullptr;
    AbstractDevice* listed = nullptr;
    for (AbstractDevice* d : m_devices->snapshot()) {
        if (d == dev || !settled(d) || d->getSerialNumber() != reported || !sameUsbIds(d, t.arrivalVid, t.arrivalPid))
            continue;
        if (absent(d)) {
            own = d;
            break;
        }
        if (!listed)
            listed = d;
    }
    const bool ownListed = !own && listed && !plugged;
    if (ownListed)
        own = listed;
    const bool keepDev = !own && t.original;  // already the arrival's, and open
    const bool made = !own && !t.original;
    if (made)
        own = recreate(dev, dev->getDeviceConf());
    if (keepDev)
        own = dev;
    if (own != dev && !ownListed) {
        own->setDeviceConf(dev->getDeviceConf());
        own->setSerialNumberUsb(t.arrivalUsbSerial.toUtf8().constData());
        noteUsbIds(own, t.arrivalVid, t.arrivalPid);
    }

    // The row gets its own device back, offline and as it was.
    AbstractDevice* row = t.original ? t.original : dev;
    emit preDeviceReset();
    if (own != dev) {
        dev->disconnect();
        dev->setPath("");
        setPresent(dev, false);
        dev->setState(AbstractDevice::Offline);
    }
    if (t.original) {
        m_devices->replace(i, t.original);
        if (keepDev)
            m_devices->append(dev);
    } else {
        dev->setSerialNumber(t.serial.toUtf8().constData());
        dev->setSerialNumberUsb(t.usbSerial.toUtf8().constData());
        dev->setProductName(t.name.toUtf8().constData());
        dev->setDeviceModel(t.model.toUtf8().constData());
        dev->setCurrentVersion(t.current.toUtf8().constData());
        dev->setLatestVersion(t.latest.toUtf8().constData());
        dev->setDeviceConf(t.config);
        dev->setProperty(kUsbVendor, t.vid);
        dev->setProperty(kUsbProduct, t.pid);
        // The arrival gave the object its own name record: the row shows,
        // and a rename writes, its own device's record again.
        dev->setDeviceLocalInfo(m_context && m_context->infos ? m_context->infos->getDeviceInfo(t.serial) : nullptr);
    }
    if (made)
        m_devices->append(own);

    // While it was on trial, the row's own device may have come and got
    // another row: the row takes it back (a plugged one is handed over
    // again), and that other row goes.
    QStringList again;
    const UpgradeOwner* upgrades = m_context ? m_context->upgrades : nullptr;
    for (AbstractDevice* d : m_devices->snapshot()) {
        if (d == row || !settled(d) || d->getSerialNumber() != t.serial)
            continue;
        // One that is being upgraded is neither closed nor moved: the flash
        // would be cut. The row stays offline beside it until the device
        // reports itself again after its upgrade (its stand-in then goes).
        if (!absent(d) && upgrades && upgrades->upgrading(d)) {
            qInfo().noquote() << "The device" << t.serial << "at" << d->getPath()
                              << "is being upgraded: it keeps its row, its offline row stays beside it";
            continue;
        }
        if (!absent(d)) {
            const QString at = d->getPath();
            d->disconnect();
            d->setPath("");
            setPresent(d, false);
            d->setState(AbstractDevice::Offline);
            row->setPath(at.toUtf8().constData());
            row->setDeviceConf(d->getDeviceConf());
            row->setSerialNumberUsb(d->getSerialNumberUsb().toUtf8().constData());
            noteUsbIds(row, usbVendorOf(d), usbProductOf(d));
            setPresent(row, true);
            again << at;
        }
        m_devices->retain([d](AbstractDevice* x) { return x != d; });
    }
    emit postDeviceReset();

    if (own != dev && plugged && !ownListed) {
        own->setPath(path.toUtf8().constData());
        setPresent(own, true);
        again << path;
    }
    for (const QString& at : again)
        emit arrivalToRepeat(at);
}
