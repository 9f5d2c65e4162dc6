/*
 * Stands in for a listed device in the room-link tests. Each getter returns a public field, so a
 * test can change what the device reports at any time. reboot and startUpgrade only count or
 * record their calls for later checks. enumerateDevices reports the device alone until setUnits
 * has built a cascade list, and after that walks the cascade.
 */
#pragma once
// A listed device for the room-link tests: fixed identity, a configuration
// row, a cascade list (itself first) and counters for the remote commands.
#include <QVariantMap>

#include <memory>

#include "abstractdevice.h"
#include "devicelist.h"

class RoomDevice : public AbstractDevice
{
    Q_OBJECT
public:
    RoomDevice(QString sn, QString model, QString name, QString version, int state = 1, QString slug = QString())
        : serial(std::move(sn)), model(std::move(model)), name(std::move(name)), version(std::move(version)),
          state(state)
    {
        cfg.insert(QStringLiteral("model"), this->model);
        cfg.insert(QStringLiteral("slug"), slug);
        cfg.insert(QStringLiteral("brand"), QStringLiteral("Ostravel"));
        cfg.insert(QStringLiteral("update_customer"), 0);
    }

    // Makes `units` this device's cascade (the device itself first).
    void setUnits(const QList<AbstractDevice*>& units)
    {
        // The list is made once and reset on later calls, so a pointer already handed out by
        // getCascades sees the new units.
        if (!cascade)
            cascade = std::make_shared<DeviceList>();
        QList<AbstractDevice*> all{this};
        all += units;
        cascade->reset(all);
    }

    QString serial, model, name, version;
    int state = 1;
    int progress = 0;
    QVariantMap cfg;
    DeviceListPtr cascade;
    int reboots = 0;
    bool canReboot = true;
    int rebootResult = 0;
    QStringList upgrades;  // "url|dst|md5" per startUpgrade

public slots:
    QString getSerialNumber() override { return serial; }
    QString getDeviceModel() override { return model; }
    QString getProductName() override { return name; }
    QString getCurrentVersion() override { return version; }
    int getState() override { return state; }
    int getUpdateProgress() override { return progress; }
    DeviceListPtr getCascades() override { return cascade; }
    // A single-unit kind reports itself.
    void enumerateDevices(devCB cb) override
    {
        if (!cascade) {
            cb(this);
            return;
        }
        for (AbstractDevice* u : cascade->snapshot())
            cb(u);
    }
    QVariant getConfig(QString key) override { return cfg.value(key); }
    bool rebootSupported() override { return canReboot; }
    // Counts every call and returns rebootResult whatever canReboot says, so a test chooses the
    // outcome directly.
    int reboot() override
    {
        ++reboots;
        return rebootResult;
    }
    int startUpgrade(QString path, ushort dst = 0, QString md5 = QString()) override
    {
        // One line per call: path "a.bin", dst 0 and no md5 give "a.bin|0|". It always returns 0.
        upgrades << QStringLiteral("%1|%2|%3").arg(path).arg(dst).arg(md5);
        return 0;
    }
};
