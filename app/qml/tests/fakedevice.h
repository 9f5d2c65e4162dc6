// A device for the QML tests: identity and configuration cells are plain
// properties the test sets; every other operation is recorded with its
// arguments and answers 0 (sent), or what the test scripted. Scripted
// replies are emitted queued, after the call returned, as a back-end does.
#pragma once

#include "abstractdevice.h"
#include "devicelist.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

class FakeDevice : public AbstractDevice
{
    Q_OBJECT
    Q_PROPERTY(QString product MEMBER m_product)
    Q_PROPERTY(QString productName MEMBER m_productName)
    Q_PROPERTY(QString deviceType MEMBER m_deviceType)
    Q_PROPERTY(QString serialNumber MEMBER m_serialNumber)
    Q_PROPERTY(QString currentVersion MEMBER m_currentVersion)
    Q_PROPERTY(QString latestVersion MEMBER m_latestVersion)
    Q_PROPERTY(QString uniqueId MEMBER m_uniqueId)
    Q_PROPERTY(QString imagePath MEMBER m_imagePath)
    Q_PROPERTY(int indexId MEMBER m_indexId)
    // Cells of the device's configuration row ("model", "settingsEnable", ...).
    Q_PROPERTY(QVariantMap config MEMBER m_config)
    // The model the device itself knows (a remembered device has no row):
    // getDeviceModel() when the row names none.
    Q_PROPERTY(QString ownModel MEMBER m_ownModel)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY called)

public:
    explicit FakeDevice(QObject* parent = nullptr);

    QVariantList calls() const { return m_calls; }

    // Hand-kept state.
    int getState() override { return m_state; }
    void setState(int state) override;
    int getCount() override { return m_count; }
    void setCount(int count) override;
    int getMuteState() override { return m_mute; }
    void setMuteState(int mute) override;
    int getUpdateState() override { return m_updateState; }
    void setUpdateState(int state) override;
    int getUpdateProgress() override { return m_progress; }
    void setUpdateProgress(int progress) override { m_progress = progress; }
    QString getProduct() override { return m_product; }
    QString getProductName() override { return m_productName; }
    QString getDeviceType() override { return m_deviceType; }
    QString getSerialNumber() override { return m_serialNumber; }
    QString getSerialNumberUsb() override { return m_serialNumber; }
    QString getCurrentVersion() override { return m_currentVersion; }
    QString getLatestVersion() override { return m_latestVersion; }
    QString getUniqueId() override { return m_uniqueId; }
    QString getImagePath() override { return m_imagePath; }
    QString getDeviceModel() override
    {
        const QString row = m_config.value(QStringLiteral("model")).toString();
        return row.isEmpty() ? m_ownModel : row;
    }
    QVariant getConfig(QString key) override;
    DeviceListPtr getCascades() override { return m_cascade; }
    AbstractDevice* getCascade(int index) override;
    int getIndexId() override { return m_indexId; }

    // Every other operation, recorded.
#include "fakedevice_overrides.inc"

public slots:
    // How many times an operation was called, and the arguments of its last call.
    int callCount(const QString& name) const;
    QVariantList lastArgs(const QString& name) const;
    void clearCalls();
    // When `name` is next called (and every time after), answer `result`
    // and emit `signal` with `args`, queued.
    void script(const QString& name, const QString& signal, const QVariantList& args, const QVariant& result = 0);
    // Makes an operation answer `result` without a reply.
    void scriptResult(const QString& name, const QVariant& result);
    // Emits a signal of the device queued, as an unsolicited report.
    bool emitQueued(const QString& signal, const QVariantList& args);
    // Adds a unit to the device's cascade (the device itself is unit 0).
    FakeDevice* addUnit(const QVariantMap& props);
    // Keeps the first `count` units (the device itself counts), as a cascade
    // that lost units does.
    void truncateUnits(int count);
    // A unit put at cascade row `at` (the units from there move down one
    // row), or the unit at row `at` gone, as a device information answer
    // brings them while a page is open.
    FakeDevice* insertUnit(int at, const QVariantMap& props);
    void removeUnit(int at);
    // The chain reported again as a processor does after re-cabling: the
    // unit objects from row 1 on are rewritten in place with `units`
    // (properties as addUnit's; made or dropped at the end only), the list
    // announced as reset and the report itself announced.
    void reportUnits(const QVariantList& units);
    // The unit at row `from` moved to row `to` (the same unit, rows between
    // shift), as units swapped between ports are reported.
    void moveUnit(int from, int to);

signals:
    void called(const QString& name, const QVariantList& args);

protected:
    QVariant record(const QString& name, const QVariantList& args);

private:
    struct Script
    {
        QString signal;
        QVariantList args;
        QVariant result;
    };
    QString m_product, m_productName, m_deviceType, m_serialNumber, m_currentVersion, m_latestVersion, m_uniqueId,
        m_imagePath, m_ownModel;
    int m_state = 1, m_count = 1, m_mute = 0, m_updateState = 0, m_progress = 0, m_indexId = 0;
    QVariantMap m_config;
    QVariantList m_calls;
    QHash<QString, Script> m_scripts;
    DeviceListPtr m_cascade;
};
