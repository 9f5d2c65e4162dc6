/*
 * Presents the device manager's top-level devices as flat rows for QML. Rows come from a snapshot
 * of the manager's DeviceList. Each manager signal is forwarded to a base-class row call: a
 * pre-signal starts an insert, removal or reset, and its post-signal calls finish(). Each data()
 * call reads the device's getters or configuration row at that moment, so no row values are cached
 * here.
 */
#include "devicelistmodel.h"

#include "abstractdevice.h"
#include "subdevicelistmodel.h"

#include <QQmlEngine>

DeviceListModel::DeviceListModel(QObject* parent) : DeviceRowsModel(parent)
{
    registerDeviceMetaTypes();
}

QList<AbstractDevice*> DeviceListModel::sourceList() const
{
    return m_manager ? m_manager->devices()->snapshot() : QList<AbstractDevice*>();
}

// The reset opened here is closed by finish() at the end, so views see one reset covering the
// switch, even when `manager` is null.
void DeviceListModel::setDeviceManager(DeviceManager* manager)
{
    startReset();
    // This drops every connection from the old manager to this model, including the destroyed
    // handler.
    if (m_manager)
        QObject::disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (manager) {
        DeviceManager* m = manager;
        // Appends open an insert at the current row count, the end of the list. Inserts from
        // preDeviceInsert always open at row 0.
        QObject::connect(m, &DeviceManager::preDeviceAppend, this, [this] { startInsert(rows()); });
        QObject::connect(m, &DeviceManager::postDeviceAppended, this, [this] { finish(); });
        QObject::connect(m, &DeviceManager::preDeviceInsert, this, [this] { startInsert(0); });
        QObject::connect(m, &DeviceManager::postDeviceInserted, this, [this] { finish(); });
        QObject::connect(m, &DeviceManager::preDeviceRemove, this, [this](int idx) { startRemove(idx); });
        QObject::connect(m, &DeviceManager::postDeviceRemoved, this, [this] { finish(); });
        // A state change refreshes only the state and type roles of that row.
        QObject::connect(m, &DeviceManager::postDeviceStateChanged, this, [this](int i) {
            rowChanged(i, {DeviceStateRole, DeviceTypeRole});
        });
        QObject::connect(m, &DeviceManager::sigDeviceInfoChanged, this, [this](int idx) { freshItem(idx); });
        QObject::connect(m, &DeviceManager::preDeviceReset, this, [this] { startReset(); });
        QObject::connect(m, &DeviceManager::postDeviceReset, this, [this] { finish(); });
        // This resets the rows directly, without the start and finish pair.
        QObject::connect(m, &DeviceManager::sigDeviceReset, this, [this] { resetRows(); });
        // The facade releases the manager before the QML engine releases
        // this model: its devices go with it.
        QObject::connect(m, &QObject::destroyed, this, [this] { onManagerDestroyed(); });
    }
    finish();
}

void DeviceListModel::onManagerDestroyed()
{
    // Once the pointer is cleared, sourceList() is empty, so the reset leaves no row pointing at
    // devices that are being destroyed.
    m_manager.clear();
    resetRows();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    // Rows are flat: indexes with a parent, and every index without a manager, give no data.
    if (!index.isValid() || index.parent().isValid() || !m_manager)
        return {};
    AbstractDevice* d = deviceAt(index.row());
    if (!d)
        return {};
    switch (role) {
    case ProductRole:
        return d->getProduct();
    case ProductNameRole:
        return d->getProductName();
    case DeviceTypeRole:
        return d->getDeviceType();
    case SerialNumberRole:
        return d->getSerialNumber();
    case CurrentVersionRole:
        return d->getCurrentVersion();
    case LatestVersionRole:
        return d->getLatestVersion();
    case UniqueIdRole:
        return d->getUniqueId();
    case DeviceStateRole:
        return d->getState();
    case DeviceModelRole:
        // This reads the configuration's "model" value, not the device's own model text.
        return d->getConfig(QStringLiteral("model"));
    case UpdateStateRole:
        return d->getUpdateState();
    case SettingTypeRole: {
        // A cascade's first unit decides which settings the system offers.
        AbstractDevice* first = d->getCascade(0);
        // A device with no first cascade unit answers from its own configuration.
        return (first ? first : d)->getConfig(QStringLiteral("settingsEnable"));
    }
    case DevicePtrRole:
        return QVariant::fromValue(d);
    case DeviceVendorEnumRole:
        return d->getConfig(QStringLiteral("device_vendor_enum"));
    case DeviceCountRole:
        return d->getCount();
    case UpgradeEnableRole:
        return d->getConfig(QStringLiteral("upgradeEnable"));
    case SnHidingKeysRole:
        // The key spelling is the one the configuration row uses.
        return d->getConfig(QStringLiteral("sn_hidding_keys"));
    default:
        return {};
    }
}

// Every valid row is editable, in addition to the base class's flags.
Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return DeviceRowsModel::flags(index) | Qt::ItemIsEditable;
}

// Role 264 has no name here, so QML cannot read it.
QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {
        {ProductRole, "product"},
        {ProductNameRole, "product_name"},
        {DeviceTypeRole, "device_type"},
        {SerialNumberRole, "serial_number"},
        {CurrentVersionRole, "current_version"},
        {LatestVersionRole, "latest_version"},
        {UniqueIdRole, "unique_id"},
        {DeviceStateRole, "device_state"},
        {DeviceModelRole, "device_model"},
        {UpdateStateRole, "update_state"},
        {SettingTypeRole, "setting_type"},
        {DevicePtrRole, "device_ptr"},
        {DeviceVendorEnumRole, "device_vendor_enum"},
        {DeviceCountRole, "device_count"},
        {UpgradeEnableRole, "upgrade_enable"},
        {SnHidingKeysRole, "sn_hidding_keys"},
    };
}

// Latest version, unique id and state are not part of this refresh.
void DeviceListModel::freshItem(int i)
{
    rowChanged(i, {ProductNameRole, DeviceTypeRole, SerialNumberRole, UpdateStateRole, CurrentVersionRole});
}

void DeviceListModel::freshItem(QString sn)
{
    // Without a manager there is no row to refresh.
    if (!m_manager)
        return;
    const int i = m_manager->indexOfSerial(sn);
    if (i >= 0)
        freshItem(i);
}

// Both singletons are registered in the Vyrnos 1.0 module. Each provider makes a new model with no
// parent. The DeviceListModel has no rows until its deviceManager property is set.
void registerDeviceListModels()
{
    qmlRegisterSingletonType<SubDeviceListModel>(
        "Vyrnos", 1, 0, "SubDeviceListModel",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new SubDeviceListModel(); });
    qmlRegisterSingletonType<DeviceListModel>(
        "Vyrnos", 1, 0, "DeviceListModel", [](QQmlEngine*, QJSEngine*) -> QObject* { return new DeviceListModel(); });
}
