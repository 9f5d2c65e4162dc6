// Per-serial-number records of a device's name, model and firmware version,
// so that a name the user gave a device survives restarts.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <functional>

class DeviceInfo;
// Stores one record (the facade writes the device-information database).
using SyncFun = std::function<void(DeviceInfo&)>;

// One record; its values may be read and written from any thread.
class DeviceInfo
{
public:
    DeviceInfo() = default;
    explicit DeviceInfo(SyncFun fn) : m_sync(std::move(fn)) {}
    DeviceInfo(const DeviceInfo& other) : m_values(other.values()), m_sync(other.m_sync) {}
    DeviceInfo& operator=(const DeviceInfo& other)
    {
        if (this != &other) {
            QHash<QString, QString> v = other.values();
            QWriteLocker locker(&m_lock);
            m_values = std::move(v);
            m_sync = other.m_sync;
        }
        return *this;
    }

    // A key the record does not hold reads as empty (nothing is inserted).
    QString get(const QString& key) const;
    void set(const QString& key, const QString& value);
    QHash<QString, QString> values() const;
    // Moves the values out, leaving this record empty.
    QHash<QString, QString> takeValues();
    void setValues(QHash<QString, QString> values);
    // Stores the record through its sync function; nothing without one.
    void sync();

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, QString> m_values;
    SyncFun m_sync;
};

// Keeps every record of this run, one per serial number. The manager owns
// the records it hands out; callers never delete them.
class DeviceInfoManager : public QObject
{
    Q_OBJECT
public:
    explicit DeviceInfoManager(QObject* parent = nullptr);
    ~DeviceInfoManager() override;

    int count() const;

public slots:
    // The record of that serial number, or null.
    DeviceInfo* getDeviceInfo(QString serial_number);
    // The record of that serial number, made (empty, not stored) when missing.
    DeviceInfo* createDeviceInfo(QString& serial_number);
    // The record of that serial number with model and version brought up to
    // date; a name already given is kept. Stored through the sync function.
    DeviceInfo* createDeviceInfo(QString sn, QString dev_name, QString dev_model, QString cur_ver);
    // Takes a record read from the database (the argument is left empty).
    void loadDeviceInfo(DeviceInfo& inf);
    void setSyncFunction(SyncFun func);
    void sync(DeviceInfo& inf);
    void sync(QString serial_number);

private:
    DeviceInfo* findLocked(const QString& sn) const;
    SyncFun syncFunction() const;

    mutable QMutex m_mutex;
    SyncFun m_sync;
    QList<DeviceInfo*> m_records;
};
