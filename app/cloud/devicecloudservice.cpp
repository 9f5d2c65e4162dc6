/*
 * Carries the cloud work for the listed devices: catalogue queries per slug, version queries per
 * model, the device-list report on the room link, and the remote upgrade and reboot commands.
 * Setters wire in the session, device manager, message builder, config reader and upgrade queue,
 * and each entry point returns quietly when a piece it needs is absent; the QPointer members read
 * as null once their objects are deleted. Upgrade orders enter the queue through
 * queueRemoteUpgrade, and each one restarts the single-shot settle timer. Only when orders stop
 * arriving for the whole delay does startQueuedUpgrades sort the queue and hand each online,
 * identified device its first order. The slug and model passes first collect distinct keys, so
 * each key is asked about once.
 */
#include "cloud/devicecloudservice.h"

#include "abstractdevice.h"
#include "cloud/firmwarecatalogue.h"
#include "cloud/messagebuilder.h"
#include "cloud/messagehandler.h"
#include "cloud/sessionmanager.h"
#include "configmanager.h"
#include "devicelist.h"
#include "devicemanager.h"

#include <QDebug>
#include <QTimer>

#include <map>

namespace {

// Settle delay in milliseconds. Each new order restarts it, so a burst of orders is started
// together 2,000 ms after its last order.
constexpr int kSettleMs = 2000;

// The units of a device, itself first. The cascade is read from its
// GUI-thread list, which a library thread never changes in place; kinds
// without one enumerate themselves.
QList<AbstractDevice*> unitsOf(AbstractDevice* dev)
{
    QList<AbstractDevice*> units;
    if (!dev)
        return units;
    if (const DeviceListPtr cascade = dev->getCascades())
        units = cascade->snapshot();
    else
        dev->enumerateDevices([&units](AbstractDevice* u) { units.append(u); });
    // Either source may hold null entries. Dropping them lets callers use every unit without
    // checking it.
    units.removeAll(nullptr);
    return units;
}

}  // namespace

DeviceCloudService::DeviceCloudService(QObject* parent)
    : QObject(parent), m_settle(new QTimer(this)), m_catalogue(new FirmwareCatalogue(this))
{
    // Single shot, so a burst of orders produces one timeout and one pass over the queue.
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &DeviceCloudService::startQueuedUpgrades);
}

DeviceCloudService::~DeviceCloudService() = default;

void DeviceCloudService::setSessionManager(SessionManager* session)
{
    m_session = session;
    m_catalogue->attach(session);
    // A package's download stops at the size its catalogue entry gives.
    if (session) {
        // The size hint holds a guarded pointer, so once the catalogue is deleted it answers -1
        // instead of calling a dangling object.
        QPointer<FirmwareCatalogue> catalogue(m_catalogue);
        session->setSizeHint([catalogue](const QString& url, const QString& md5) -> qint64 {
            return catalogue ? catalogue->packageSizeLimit(url, md5) : -1;
        });
    }
}

void DeviceCloudService::setConfigReader(ConfigReader reader)
{
    // The catalogue gets its copy before the reader is moved into m_config. In the other order it
    // would receive the moved-from, empty function.
    m_catalogue->setConfigReader(reader);
    m_config = std::move(reader);
}
void DeviceCloudService::setDeviceManager(DeviceManager* devices)
{
    m_devices = devices;
}
void DeviceCloudService::setMessageBuilder(MessageBuilder* builder)
{
    m_builder = builder;
}

QVariant DeviceCloudService::config(const QString& key) const
{
    // With no reader every key reads as an invalid variant. Its toString() is empty, so switches
    // such as "enable_room" count as off.
    return m_config ? m_config(key) : QVariant();
}

void DeviceCloudService::connectHandler(MessageHandler* handler)
{
    // Direct: the action runs before the acknowledgement goes out.
    connect(handler, &MessageHandler::sigDeviceUpdate, this, &DeviceCloudService::queueRemoteUpgrade,
            Qt::DirectConnection);
    // A reboot is answered by what became of it.
    QPointer<DeviceCloudService> self(this);
    // The handler may outlive this service. It then answers every reboot as if no device had that
    // serial number.
    handler->setRebootAction([self](const QString& sn) {
        return self ? self->rebootDevice(sn) : QStringLiteral("no device with this serial number is here");
    });
}

bool DeviceCloudService::connectReports()
{
    // A missing or non-"1" value connects nothing. The reports are wired only here, once, so a
    // later change of the setting has no effect until the next call.
    if (config(QStringLiteral("enable_room")).toString() != QLatin1String("1"))
        return false;
    if (m_devices) {
        connect(m_devices, &DeviceManager::postCascadesChanged, this, &DeviceCloudService::reportStatus,
                Qt::DirectConnection);
        connect(m_devices, &DeviceManager::deviceStateChanged, this, &DeviceCloudService::reportStatus,
                Qt::DirectConnection);
    }
    if (m_session)
        connect(m_session, &SessionManager::connected, this, &DeviceCloudService::reportStatus, Qt::DirectConnection);
    return true;
}

QVariantMap DeviceCloudService::catalogueParams(const ConfigReader& config)
{
    // With no reader every value is invalid. For example, alpha off and beta off gives limit "3"
    // with state "release".
    const auto value = [&](const char* key) { return config ? config(QLatin1String(key)) : QVariant(); };
    const bool betaAdmitted = ConfigManager::betaAdmitted(config);
    const bool alphaAdmitted = value("enable_alpha").toString() == QLatin1String("1");
    QVariantMap map;
    // Both channels admitted: six entries and no state filter. With only one channel admitted, the
    // other channel's state is excluded through the $ne filter.
    if (alphaAdmitted && betaAdmitted) {
        map.insert(QStringLiteral("limit"), QStringLiteral("6"));
    } else if (alphaAdmitted) {
        map.insert(QStringLiteral("limit"), QStringLiteral("6"));
        map.insert(QStringLiteral("filters[state][$ne]"), QStringLiteral("beta"));
    } else if (betaAdmitted) {
        map.insert(QStringLiteral("limit"), QStringLiteral("6"));
        map.insert(QStringLiteral("filters[state][$ne]"), QStringLiteral("alpha"));
    } else {
        map.insert(QStringLiteral("limit"), QStringLiteral("3"));
        map.insert(QStringLiteral("state"), QStringLiteral("release"));
    }
    return map;
}

void DeviceCloudService::getDeviceFirmwareStrApi()
{
    // A set, so a slug shared by several devices or cascade units is queried only once per pass.
    std::set<QString> slugs;
    if (m_devices)
        m_devices->forEach([&](AbstractDevice* dev) { getCascadeFirmwareStrApi(dev, &slugs); });
    callGetFirmwareStrApi(slugs);
}

void DeviceCloudService::getCascadeFirmwareStrApi(AbstractDevice* device, std::set<QString>* ptr_slugs)
{
    std::set<QString> own;
    // With no set handed in, the slugs go into a local set and are queried here. With a set, they
    // are only added, and the caller queries the whole set.
    std::set<QString>& slugs = ptr_slugs ? *ptr_slugs : own;
    for (AbstractDevice* unit : unitsOf(device))
        slugs.insert(unit->getSlug());
    if (!ptr_slugs)
        callGetFirmwareStrApi(own);
}

void DeviceCloudService::callGetFirmwareStrApi(std::set<QString>& slugs)
{
    qInfo().noquote() << "enble_beta:" << config(QStringLiteral("enable_beta")).toString()
                      << "enble_alpha:" << config(QStringLiteral("enable_alpha")).toString();
    // The parameters are built, and the channels logged, even when there is no session to send
    // them through.
    const QVariantMap map = catalogueParams(m_config);
    if (!m_session)
        return;
    for (const QString& slug : slugs) {
        // A unit without a slug would ask the catalogue for everything and
        // be offered another model's firmware.
        if (slug.isEmpty())
            continue;
        m_session->httpGetSoftVersionStrApi(slug, map);
    }
}

void DeviceCloudService::addModel(std::map<QString, ModelRecord>& models, AbstractDevice* unit)
{
    ModelRecord r;
    // A missing "update_customer" reads as 0, which queryModels passes on as false.
    r.updateCustomer = unit->getConfig(QStringLiteral("update_customer")).toInt();
    r.brand = unit->getConfig(QStringLiteral("brand")).toString();
    r.model = unit->getConfig(QStringLiteral("model")).toString();
    r.current = unit->getCurrentVersion();
    models[r.model] = r;  // a later unit of the same model replaces the earlier
}

void DeviceCloudService::queryModels(const std::map<QString, ModelRecord>& models)
{
    if (!m_session)
        return;
    for (const auto& entry : models) {
        const ModelRecord& r = entry.second;
        m_session->httpGetSoftVersion(r.model, r.current, r.brand, r.updateCustomer != 0, true);
    }
}

void DeviceCloudService::getDeviceFirmwareVersion()
{
    // Keyed by model, so each model is queried once with the record of its last unit.
    std::map<QString, ModelRecord> models;
    if (m_devices)
        m_devices->forEach([&](AbstractDevice* dev) {
            if (dev)
                addModel(models, dev);
        });
    queryModels(models);
}

void DeviceCloudService::getCascadeFirmware(AbstractDevice* device)
{
    std::map<QString, ModelRecord> models;
    for (AbstractDevice* unit : unitsOf(device))
        addModel(models, unit);
    queryModels(models);
}

void DeviceCloudService::queryFirmwareOnDeviceInfo(AbstractDevice* device)
{
    getCascadeFirmwareStrApi(device, nullptr);
}

void DeviceCloudService::reportStatus()
{
    if (!m_session || !m_builder || !m_devices)
        return;
    // The report always covers the whole device list, whichever device or cascade changed.
    const QString text = m_builder->buildDeviceListNotify(m_devices->devices(), m_session->getCurrentRoomID());
    m_session->sendMessage(text);
}

void DeviceCloudService::queueRemoteUpgrade(QString sn, int dst, QString url, QString md5)
{
    // Without an add function the order is dropped, yet the timer still restarts.
    if (m_queue.add)
        m_queue.add(sn, dst, url, md5);
    m_settle->start();  // a running timer starts its delay again
}

void DeviceCloudService::startQueuedUpgrades()
{
    // take is the only queue function that is required; sort, start and identified are each
    // optional.
    if (!m_devices || !m_queue.take)
        return;
    if (m_queue.sort)
        m_queue.sort();
    m_devices->forEach([&](AbstractDevice* dev) {
        // An offline device keeps its order for the next settle timeout.
        if (!dev || dev->getState() != AbstractDevice::Online)
            return;
        // A device on trial in an absent device's row shows that device's
        // serial number until it says its own: the order waits for it.
        if (m_queue.identified && !m_queue.identified(dev))
            return;
        int dst = 0;
        QString url, md5;
        quint64 order = 0;
        const QString sn = dev->getSerialNumber();
        if (!m_queue.take(sn, &dst, &url, &md5, &order))
            return;
        // This check rejects the value before the ushort cast. Without it, 0x10000 would silently
        // become destination 0 and -1 would become 0xFFFF.
        if (dst < 0 || dst > 0xFFFF) {
            qWarning() << "DeviceCloudService: queued upgrade for" << sn << "has no 16-bit destination:" << dst;
            return;
        }
        qInfo() << "DeviceCloudService: starting remote upgrade of" << sn << "destination" << dst;
        // Starting through the queue ties the upgrade to its order number, so the upgrade's end
        // removes that task.
        if (m_queue.start)
            m_queue.start(dev, order, dst, url, md5);
        else
            dev->startUpgrade(url, ushort(dst), md5);
    });
}

QString DeviceCloudService::rebootDevice(QString sn)
{
    if (!m_devices)
        return QStringLiteral("no device with this serial number is here");
    // Offline rows may share the number with the device connected now;
    // two connected devices under one number cannot be told apart, so
    // neither is restarted on a guess.
    int listed = 0;
    QList<AbstractDevice*> connected;
    m_devices->forEach([&](AbstractDevice* dev) {
        if (!dev || dev->getSerialNumber() != sn)
            return;
        ++listed;
        if (dev->getState() != AbstractDevice::Offline)
            connected.append(dev);
    });
    if (listed == 0)
        return QStringLiteral("no device with this serial number is here");
    if (connected.isEmpty())
        return QStringLiteral("the device is not connected");
    if (connected.size() > 1)
        return QStringLiteral("%1 connected devices have this serial number").arg(connected.size());
    AbstractDevice* dev = connected.first();
    const int state = dev->getState();
    // A device being flashed or downloading is not restarted mid-upgrade.
    if (state == AbstractDevice::Updating || state == AbstractDevice::Downloading)
        return QStringLiteral("the device is being upgraded");
    if (!dev->rebootSupported())
        return QStringLiteral("this kind of device cannot be rebooted");
    // Any non-zero return from the device is reported with its code, for example "the device did
    // not take the reboot (3)".
    const int rc = dev->reboot();
    if (rc != 0)
        return QStringLiteral("the device did not take the reboot (%1)").arg(rc);
    return QString();
}
