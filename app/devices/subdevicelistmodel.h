// One row per unit of the cascade of the device selected in the device list
// (QML singleton SubDeviceListModel): the information cards, the update
// lists and the settings pages of cascaded systems. `index` selects the
// device by its position in the device manager. Role numbers and names are
// what the pages bind to.
#pragma once

#include "abstractdevice.h"
#include "devicelist.h"
#include "devicemanager.h"
#include "devicerowsmodel.h"
#include "unitkey.h"

#include <QPointer>

class SubDeviceListModel : public DeviceRowsModel
{
    Q_OBJECT
    Q_PROPERTY(int index READ getIndex WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(DeviceManager* deviceManager READ deviceManager WRITE setDeviceManager NOTIFY deviceManagerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ProductNameRole = Qt::UserRole,  // 256
        DeviceTypeRole,                  // 257
        SerialNumberRole,                // 258
        CurrentVersionRole,              // 259
        LatestVersionRole,               // 260
        UniqueIdRole,                    // 261
        ImagePathRole,                   // 262
        UpdateProgressRole,              // 263
        UpdateStateRole,                 // 264
        MuteStateRole,                   // 265
        DeviceModelRole,                 // 266
        DeviceStateRole,                 // 267
        UpdateFileBlockRole,             // 268
        SettingTypeRole,                 // 269
        DeviceVendorEnumRole,            // 270
        DeviceXRole,                     // 271
        DeviceYRole,                     // 272
        DeviceZRole,                     // 273
        RotationRole,                    // 274
        OrientationRole,                 // 275
        SpeakerHeightRole,               // 276
        SnHidingKeysRole,                // 277
        IndexIdRole,                     // 278
        SlugRole,                        // 279
        UnitKeyRole,                     // 280
    };
    Q_ENUM(Role)

    explicit SubDeviceListModel(QObject* parent = nullptr);

    int getIndex() const { return m_index; }
    // Selects the device at position `a` of the manager and shows its
    // cascade. The same index, or no manager: nothing. A position without a
    // device keeps the rows of the previous cascade under the new index.
    void setIndex(int a);
    DeviceManager* deviceManager() const { return m_manager; }
    void setDeviceManager(DeviceManager* manager);
    int count() const { return rows(); }
    DeviceListPtr cascades() const { return m_cascades; }

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // getConfig("model") of the unit; an empty text when there is none.
    Q_INVOKABLE QVariant getDeviceModel(int index);
    // Whether some unit's getConfig("model") equals `model` exactly.
    Q_INVOKABLE bool hasDeviceModel(QString model);
    // The configured model name of the unit (getConfig("name")).
    Q_INVOKABLE QVariant getProductName(int index);
    Q_INVOKABLE QVariant getDeviceConfig(int index, QString key);
    // dataChanged for the row's name, type, serial number, update state,
    // version and mute state.
    Q_INVOKABLE void freshItem(int i);
    // The same for every row of that serial number.
    Q_INVOKABLE void freshItem(QString sn);
    // The unit's mute state, announced as a change of its row.
    Q_INVOKABLE void setMuteState(int index, int mute);
    Q_INVOKABLE void setDeviceName(int index, QString name);
    // Renames every unit of that serial number.
    Q_INVOKABLE void setDeviceName(QString sn, QString name);
    // The key every page holds a unit by (unitkey.h); "" for no row.
    Q_INVOKABLE QString unitKey(int row) const;
    // The row of the unit held by that key now, -1 when it is not there or
    // cannot be told from another unit: the page lets its choice go.
    Q_INVOKABLE int rowOfKey(QString key) const;
    // The same keys for a chain a page read from the device itself: one
    // per entry of `units` ({sn, model}), in order.
    Q_INVOKABLE QStringList keysOf(QVariantList units) const;

signals:
    void indexChanged();
    void deviceManagerChanged();
    void countChanged();
    // A unit's mute state, or its online state, changed.
    void muteStateChanged();
    void stateChanged();
    // Every report of the chain (after the rows follow it), whether or not
    // its count changed, and the chain of another device taken: pages that
    // keep units find them again by their key (rowOfKey).
    void chainReported();

protected:
    QList<AbstractDevice*> sourceList() const override;
    void rowCountChanged() override { emit countChanged(); }

private:
    void takeCascades(DeviceListPtr list);
    QVector<unitkey::Unit> chain() const;

    int m_index = -1;
    DeviceListPtr m_cascades;
    QPointer<DeviceManager> m_manager;
};
