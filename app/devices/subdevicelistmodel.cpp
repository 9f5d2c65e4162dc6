/*
 * Exposes the cascaded units of one device as list rows with named roles for QML pages. setIndex
 * looks up a device in the DeviceManager by position and hands its cascade list to takeCascades,
 * which turns that list's signals into row inserts, removals, resets and per-role changes. data
 * reads each role straight from the AbstractDevice at that row; setData writes the settable ones
 * back and announces only that role. Unit keys are computed on demand from a chain of (serial
 * number, model) pairs built from the current rows, so pages can find a unit again after the chain
 * changes.
 */
#include "subdevicelistmodel.h"

SubDeviceListModel::SubDeviceListModel(QObject* parent) : DeviceRowsModel(parent)
{
    registerDeviceMetaTypes();
}

QList<AbstractDevice*> SubDeviceListModel::sourceList() const
{
    // Without a cascade list the source is an empty list, not an error.
    return m_cascades ? m_cascades->snapshot() : QList<AbstractDevice*>();
}

void SubDeviceListModel::setDeviceManager(DeviceManager* manager)
{
    // Only the pointer is stored: the rows are not rebuilt here, and the new manager is first used
    // by the next setIndex with a different index.
    if (manager == m_manager)
        return;
    m_manager = manager;
    emit deviceManagerChanged();
}

void SubDeviceListModel::setIndex(int a)
{
    // With no manager the index is not stored either, so setting the same index again once a
    // manager arrives still loads it.
    if (a == m_index || !m_manager)
        return;
    // startReset and finish bracket the whole swap so views drop the old rows at once;
    // takeCascades runs between them, so the new list is in place when the reset ends.
    startReset();
    m_index = a;
    if (AbstractDevice* dev = m_manager->getDevice(a))
        takeCascades(dev->getCascades());
    finish();
    emit indexChanged();
    // chainReported is also sent on every device switch, so pages holding a unit key look it up
    // again in the new chain.
    emit chainReported();
}

void SubDeviceListModel::takeCascades(DeviceListPtr list)
{
    // Dropping every connection from the old list to this model stops its late signals from
    // touching the new rows; its connections to other receivers stay.
    if (m_cascades)
        QObject::disconnect(m_cascades.get(), nullptr, this, nullptr);
    m_cascades = std::move(list);
    DeviceList* l = m_cascades.get();
    // A null list leaves the model with an empty source and no connections.
    if (!l)
        return;
    // Back-ends emit these on their own threads; with the model as context
    // they arrive queued on the GUI thread, and the rows are checked against
    // the list as it is then.
    QObject::connect(l, &DeviceList::preDeviceAppend, this, [this](int pos) { startInsert(pos); });
    QObject::connect(l, &DeviceList::postDeviceAppended, this, [this] { finish(); });
    QObject::connect(l, &DeviceList::deviceReset, this, [this] { resetRows(); });
    QObject::connect(l, &DeviceList::preDeviceRemove, this, [this](int idx) { startRemove(idx); });
    QObject::connect(l, &DeviceList::postDeviceRemoved, this, [this] { finish(); });
    QObject::connect(l, &DeviceList::muteStateChanged, this, [this](int i) {
        rowChanged(i, {MuteStateRole});
        emit muteStateChanged();
    });
    QObject::connect(l, &DeviceList::stateChanged, this, [this](int i) {
        rowChanged(i, {DeviceStateRole});
        emit stateChanged();
    });
    QObject::connect(l, &DeviceList::postUpdateProgressChanged, this,
                     [this](int i) { rowChanged(i, {UpdateProgressRole}); });
    QObject::connect(l, &DeviceList::postUpdateStateChanged, this, [this](int i) { freshItem(i); });
    // Units rewritten in place change no count: the report itself says
    // the chain was looked at, once the rows follow the list.
    QObject::connect(l, &DeviceList::chainReported, this, [this] {
        // The rows are brought in line with the list before keys are announced, so rowOfKey
        // answers against the reported chain.
        resync();
        // A unit rewritten in place, or one joining or leaving among its
        // equals, changes the keys of rows that did not move.
        if (rows() > 0)
            emit dataChanged(index(0, 0), index(rows() - 1, 0),
                             {UnitKeyRole, SerialNumberRole, DeviceModelRole, IndexIdRole});
        // Forwarded after dataChanged, so a handler that calls unitKey or rowOfKey already reads
        // the new keys.
        emit chainReported();
    });
    // A change queued to the list before these connections existed had its
    // announcement sent to nobody: look at the list again once it has run.
    QMetaObject::invokeMethod(
        this,
        [this, l] {
            // The pointer check skips the resync when another list was taken before this queued
            // call ran, so it only runs for the list still held.
            if (m_cascades.get() == l)
                resync();
        },
        Qt::QueuedConnection);
}

QVariant SubDeviceListModel::data(const QModelIndex& index, int role) const
{
    // Only top-level rows exist; a child index, or a row with no device, gives an invalid
    // QVariant.
    if (!index.isValid() || index.parent().isValid())
        return {};
    AbstractDevice* d = deviceAt(index.row());
    if (!d)
        return {};
    switch (role) {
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
    case ImagePathRole:
        return d->getImagePath();
    case UpdateProgressRole:
        return d->getUpdateProgress();
    case UpdateStateRole:
        return d->getUpdateState();
    case MuteStateRole:
        return d->getMuteState();
    case DeviceModelRole:
        // DeviceModelRole and the other getConfig roles read the unit's configuration row by key,
        // which is why setData refuses them.
        return d->getConfig(QStringLiteral("model"));
    case DeviceStateRole:
        return d->getState();
    case UpdateFileBlockRole:
        return d->getConfig(QStringLiteral("update_file_path"));
    case SettingTypeRole:
        return d->getConfig(QStringLiteral("settingsEnable"));
    case DeviceVendorEnumRole:
        return d->getConfig(QStringLiteral("device_vendor_enum"));
    case DeviceXRole:
        return d->getDeviceX();
    case DeviceYRole:
        return d->getDeviceY();
    case DeviceZRole:
        return d->getDeviceZ();
    case RotationRole:
        return d->getRotation();
    case OrientationRole:
        return d->getOrientation();
    case SpeakerHeightRole:
        return d->getSpeakerHeight();
    case SnHidingKeysRole:
        return d->getConfig(QStringLiteral("sn_hidding_keys"));
    case IndexIdRole:
        return d->getIndexId();
    case SlugRole:
        return d->getSlug();
    case UnitKeyRole:
        // The key is computed from the whole chain on each read, so this role costs a pass over
        // every row.
        return unitKey(index.row());
    default:
        return {};
    }
}

bool SubDeviceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !m_cascades || rows() == 0 || index.row() >= rows())
        return false;
    AbstractDevice* d = deviceAt(index.row());
    if (!d)
        return false;
    if (role < ProductNameRole || role > IndexIdRole)
        return true;
    // Text roles are passed as UTF-8 C strings; the byte array lives until the function returns,
    // so each setter gets a valid pointer.
    const QByteArray text = value.toString().toUtf8();
    switch (role) {
    case ProductNameRole:
        d->setProductName(text.constData());
        break;
    case DeviceTypeRole:
        d->setDeviceType(text.constData());
        break;
    case SerialNumberRole:
        d->setSerialNumber(text.constData());
        break;
    case CurrentVersionRole:
        d->setCurrentVersion(text.constData());
        break;
    case LatestVersionRole:
        d->setLatestVersion(text.constData());
        break;
    case UniqueIdRole:
        d->setUniqueId(text.constData());
        break;
    case ImagePathRole:
        d->setImagePath(text.constData());
        break;
    case UpdateProgressRole:
        d->setUpdateProgress(value.toInt());
        break;
    case UpdateStateRole:
        d->setUpdateState(value.toInt());
        break;
    case MuteStateRole:
        d->setMuteState(value.toInt());
        break;
    case DeviceStateRole:
        d->setState(value.toInt());
        break;
    case DeviceXRole:
        d->setDeviceX(value.toString());
        break;
    case DeviceYRole:
        d->setDeviceY(value.toString());
        break;
    case DeviceZRole:
        d->setDeviceZ(value.toString());
        break;
    case RotationRole:
        d->setRotation(value.toString());
        break;
    case OrientationRole:
        d->setOrientation(value.toString());
        break;
    case SpeakerHeightRole:
        d->setSpeakerHeight(value.toString());
        break;
    default:
        // Read from the configuration row: not settable.
        return false;
    }
    // Only the written role is announced: writing MuteStateRole on row 2 sends dataChanged for row
    // 2 with role 265. Unlike setMuteState, no muteStateChanged signal is sent.
    rowChanged(index.row(), {role});
    return true;
}

QHash<int, QByteArray> SubDeviceListModel::roleNames() const
{
    // These strings are the property names QML delegates bind to; renaming one breaks every page
    // that uses it. sn_hidding_keys matches the configuration key that data reads.
    return {
        {ProductNameRole, "product_name"},
        {DeviceTypeRole, "device_type"},
        {SerialNumberRole, "serial_number"},
        {CurrentVersionRole, "current_version"},
        {LatestVersionRole, "latest_version"},
        {UniqueIdRole, "unique_id"},
        {ImagePathRole, "image_path"},
        {UpdateProgressRole, "update_progress"},
        {UpdateStateRole, "update_state"},
        {MuteStateRole, "mute_state"},
        {DeviceModelRole, "device_model"},
        {DeviceStateRole, "device_state"},
        {UpdateFileBlockRole, "update_file_block"},
        {SettingTypeRole, "setting_type"},
        {DeviceVendorEnumRole, "device_vendor_enum"},
        {DeviceXRole, "deviceX"},
        {DeviceYRole, "deviceY"},
        {DeviceZRole, "deviceZ"},
        {RotationRole, "rotation"},
        {OrientationRole, "orientation"},
        {SpeakerHeightRole, "speaker_height"},
        {SnHidingKeysRole, "sn_hidding_keys"},
        {IndexIdRole, "index_id"},
        {SlugRole, "slug"},
        {UnitKeyRole, "unit_key"},
    };
}

QVariant SubDeviceListModel::getDeviceModel(int index)
{
    AbstractDevice* d = deviceAt(index);
    // An empty string rather than an invalid QVariant, so QML gets text even for a row that is out
    // of range.
    return d ? d->getConfig(QStringLiteral("model")) : QVariant(QString());
}

bool SubDeviceListModel::hasDeviceModel(QString model)
{
    // Wrapped once outside the loop; the scan stops at the first unit whose model compares equal.
    const QVariant wanted(model);
    for (int i = 0; i < rows(); ++i)
        if (AbstractDevice* d = deviceAt(i); d && d->getConfig(QStringLiteral("model")) == wanted)
            return true;
    return false;
}

QVariant SubDeviceListModel::getProductName(int index)
{
    AbstractDevice* d = deviceAt(index);
    // Reads the configuration's name column, not the unit's own product name that ProductNameRole
    // returns.
    return d ? d->getConfig(QStringLiteral("name")) : QVariant(QString());
}

QVariant SubDeviceListModel::getDeviceConfig(int index, QString key)
{
    AbstractDevice* d = deviceAt(index);
    return d ? d->getConfig(key) : QVariant(QString());
}

void SubDeviceListModel::freshItem(int i)
{
    rowChanged(i,
               {ProductNameRole, DeviceTypeRole, SerialNumberRole, UpdateStateRole, CurrentVersionRole, MuteStateRole});
}

void SubDeviceListModel::freshItem(QString sn)
{
    // Serial numbers need not be unique: every matching row is refreshed, not only the first.
    for (int i = 0; i < rows(); ++i)
        if (AbstractDevice* d = deviceAt(i); d && d->getSerialNumber() == sn)
            freshItem(i);
}

void SubDeviceListModel::setMuteState(int index, int mute)
{
    AbstractDevice* d = deviceAt(index);
    if (!d)
        return;
    d->setMuteState(mute);
    // The units store the value without a signal: announce the row, or views
    // of the mute state (the pages' mute icons) keep the old one.
    rowChanged(index, {MuteStateRole});
    emit muteStateChanged();
}

void SubDeviceListModel::setDeviceName(int index, QString name)
{
    if (AbstractDevice* d = deviceAt(index)) {
        // The temporary UTF-8 array lives until the end of this statement, so the pointer stays
        // valid for the call.
        d->setDeviceName(name.toUtf8().constData());
        freshItem(index);
    }
}

void SubDeviceListModel::setDeviceName(QString sn, QString name)
{
    // Converted once outside the loop; the same bytes serve every unit with that serial number.
    const QByteArray utf8 = name.toUtf8();
    for (int i = 0; i < rows(); ++i)
        if (AbstractDevice* d = deviceAt(i); d && d->getSerialNumber() == sn) {
            d->setDeviceName(utf8.constData());
            freshItem(i);
        }
}

QVector<unitkey::Unit> SubDeviceListModel::chain() const
{
    QVector<unitkey::Unit> chain;
    // One entry per row, rows without a device included, so entry i belongs to row i; that lets
    // unitKey index the key list by row.
    chain.reserve(rows());
    for (int i = 0; i < rows(); ++i) {
        AbstractDevice* d = deviceAt(i);
        // A unit without a configuration row reads its model as a number:
        // it has none.
        const QVariant model = d ? d->getConfig(QStringLiteral("model")) : QVariant();
        // A model that is not text becomes an empty string, the same rule keysOf applies, so keys
        // built from both sides compare.
        chain.append(
            {d ? d->getSerialNumber() : QString(), model.type() == QVariant::String ? model.toString() : QString()});
    }
    return chain;
}

QString SubDeviceListModel::unitKey(int row) const
{
    if (row < 0 || row >= rows())
        return {};
    // The range check comes first because at() on the key list asserts on a bad index; with three
    // rows, row 3 returns an empty string.
    return unitkey::keys(chain()).at(row);
}

int SubDeviceListModel::rowOfKey(QString key) const
{
    // Works on the chain as it is now, so a key taken before a chain report is looked up among the
    // new rows.
    return unitkey::rowOf(chain(), key);
}

QStringList SubDeviceListModel::keysOf(QVariantList units) const
{
    QVector<unitkey::Unit> chain;
    chain.reserve(units.size());
    for (const QVariant& v : units) {
        const QVariantMap u = v.toMap();
        const QVariant sn = u.value(QStringLiteral("sn"));
        const QVariant model = u.value(QStringLiteral("model"));
        // A missing or non-text sn or model becomes an empty string: {sn: "A1", model: 5} gives
        // the unit ("A1", "").
        chain.append({sn.type() == QVariant::String ? sn.toString() : QString(),
                      model.type() == QVariant::String ? model.toString() : QString()});
    }
    // One key per entry of units, in order; an entry that is not a map reads as an empty map, so
    // it counts as two empty strings.
    return unitkey::keys(chain);
}
