// One row per top-level device of the device manager: the device list on
// the left of the main window (QML singleton DeviceListModel). Values are
// read from the device's getters and its configuration row when asked; the
// role numbers and names are what the pages bind to.
#pragma once

#include "devicemanager.h"
#include "devicerowsmodel.h"

#include <QPointer>

class DeviceListModel : public DeviceRowsModel
{
    Q_OBJECT
    Q_PROPERTY(DeviceManager* deviceManager READ deviceManager WRITE setDeviceManager)
public:
    enum Role {
        ProductRole = Qt::UserRole,  // 256
        ProductNameRole,             // 257
        DeviceTypeRole,              // 258
        SerialNumberRole,            // 259
        CurrentVersionRole,          // 260
        LatestVersionRole,           // 261
        UniqueIdRole,                // 262
        DeviceStateRole,             // 263
        // 264 has no name.
        DeviceModelRole = Qt::UserRole + 9,  // 265
        UpdateStateRole,                     // 266
        SettingTypeRole,                     // 267
        DevicePtrRole,                       // 268
        DeviceVendorEnumRole,                // 269
        DeviceCountRole,                     // 270
        UpgradeEnableRole,                   // 271
        SnHidingKeysRole,                    // 272
    };
    Q_ENUM(Role)

    explicit DeviceListModel(QObject* parent = nullptr);

    DeviceManager* deviceManager() const { return m_manager; }
    // Resets the model onto `manager`'s list (null: no rows).
    void setDeviceManager(DeviceManager* manager);

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // dataChanged for the row's name, type, serial number, update state and
    // version.
    Q_INVOKABLE void freshItem(int i);
    // The same for the row of that serial number; nothing when not listed.
    Q_INVOKABLE void freshItem(QString sn);

protected:
    QList<AbstractDevice*> sourceList() const override;

private:
    void onManagerDestroyed();

    QPointer<DeviceManager> m_manager;
};

// Publishes the two models to QML as the singletons SubDeviceListModel and
// DeviceListModel (modules SubDeviceListModel 1.0 and DeviceListModel 1.0),
// each a new model owned by the engine.
void registerDeviceListModels();
