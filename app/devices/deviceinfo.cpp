/*
 * Keeps device records as string maps keyed by "serial_number", "device_name", "device_model" and
 * "version". Each DeviceInfo guards its own map with a read-write lock, while DeviceInfoManager
 * guards its record list and sync function with a separate mutex. Lookups scan the list for the
 * first record whose serial matches. A new record copies the manager's sync function at that
 * moment, so a later setSyncFunction leaves earlier records with the old one.
 */
#include "deviceinfo.h"

namespace {
const QString kSerial = QStringLiteral("serial_number");
const QString kName = QStringLiteral("device_name");
const QString kModel = QStringLiteral("device_model");
const QString kVersion = QStringLiteral("version");
}  // namespace

QString DeviceInfo::get(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(key);
}

void DeviceInfo::set(const QString& key, const QString& value)
{
    QWriteLocker locker(&m_lock);
    m_values.insert(key, value);
}

QHash<QString, QString> DeviceInfo::values() const
{
    QReadLocker locker(&m_lock);
    return m_values;
}

// Swapping under one write lock moves the whole map out at once, leaving the record empty.
QHash<QString, QString> DeviceInfo::takeValues()
{
    QWriteLocker locker(&m_lock);
    QHash<QString, QString> out;
    out.swap(m_values);
    return out;
}

void DeviceInfo::setValues(QHash<QString, QString> values)
{
    QWriteLocker locker(&m_lock);
    m_values = std::move(values);
}

void DeviceInfo::sync()
{
    if (m_sync)
        m_sync(*this);
}

DeviceInfoManager::DeviceInfoManager(QObject* parent) : QObject(parent) {}

// Every record is deleted here, so pointers handed out by this manager are invalid afterwards.
DeviceInfoManager::~DeviceInfoManager()
{
    qDeleteAll(m_records);
}

int DeviceInfoManager::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_records.size();
}

// The caller must hold m_mutex. Each get() also takes the record's read lock. An empty serial
// matches a record whose serial is empty.
DeviceInfo* DeviceInfoManager::findLocked(const QString& sn) const
{
    for (DeviceInfo* r : m_records)
        if (r->get(kSerial) == sn)
            return r;
    return nullptr;
}

// The function is copied under the mutex so that it can be called after the lock is released.
SyncFun DeviceInfoManager::syncFunction() const
{
    QMutexLocker locker(&m_mutex);
    return m_sync;
}

DeviceInfo* DeviceInfoManager::getDeviceInfo(QString serial_number)
{
    QMutexLocker locker(&m_mutex);
    return findLocked(serial_number);
}

// An existing record is returned untouched. A new one gets the four keys with only the serial
// filled, and nothing is synced.
DeviceInfo* DeviceInfoManager::createDeviceInfo(QString& serial_number)
{
    QMutexLocker locker(&m_mutex);
    if (DeviceInfo* existing = findLocked(serial_number))
        return existing;
    auto* r = new DeviceInfo(m_sync);
    r->setValues({{kVersion, QString()}, {kSerial, serial_number}, {kName, QString()}, {kModel, QString()}});
    m_records.append(r);
    return r;
}

DeviceInfo* DeviceInfoManager::createDeviceInfo(QString sn, QString dev_name, QString dev_model, QString cur_ver)
{
    DeviceInfo* r = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        r = findLocked(sn);
        if (!r) {
            r = new DeviceInfo(m_sync);
            r->setValues({{kVersion, cur_ver}, {kSerial, sn}, {kName, dev_name}, {kModel, dev_model}});
            m_records.append(r);
        } else {
            // A reply from the device refreshes model and version; the name
            // the user gave stays.
            if (!dev_model.isEmpty())
                r->set(kModel, dev_model);
            if (!cur_ver.isEmpty())
                r->set(kVersion, cur_ver);
            if (r->get(kName).isEmpty() && !dev_name.isEmpty())
                r->set(kName, dev_name);
        }
    }
    // The call runs after the mutex is released, so a sync function that calls back into the
    // manager does not deadlock on the non-recursive QMutex.
    if (SyncFun fn = syncFunction())
        fn(*r);
    return r;
}

void DeviceInfoManager::loadDeviceInfo(DeviceInfo& inf)
{
    // The values are taken before the manager's mutex is locked. An existing record with that
    // serial has its whole map replaced, but it keeps its own sync function.
    QHash<QString, QString> values = inf.takeValues();
    QMutexLocker locker(&m_mutex);
    if (DeviceInfo* existing = findLocked(values.value(kSerial))) {
        existing->setValues(std::move(values));
        return;
    }
    auto* r = new DeviceInfo(m_sync);
    r->setValues(std::move(values));
    m_records.append(r);
}

void DeviceInfoManager::setSyncFunction(SyncFun func)
{
    QMutexLocker locker(&m_mutex);
    m_sync = std::move(func);
}

void DeviceInfoManager::sync(DeviceInfo& inf)
{
    if (SyncFun fn = syncFunction())
        fn(inf);
}

// Nothing is stored when no record has that serial number.
void DeviceInfoManager::sync(QString serial_number)
{
    DeviceInfo* r = getDeviceInfo(serial_number);
    if (r)
        sync(*r);
}
