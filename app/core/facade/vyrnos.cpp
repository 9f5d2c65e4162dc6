#include "vyrnos.h"

#include "abstractdevice.h"
#include "cloud/devicecloudservice.h"
#include "cloud/deviceupdatemanager.h"
#include "cloud/firmwarecatalogue.h"
#include "cloud/messagebuilder.h"
#include "cloud/messagehandler.h"
#include "cloud/sessionhost.h"
#include "cloud/sessionmanager.h"
#include "cloud/upgradecoordinator.h"
#include "configmanager.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicedetector.h"
#include "deviceinfo.h"
#include "devicemanager.h"
#include "heldunits.h"
#include "logging.h"
#include "logtext.h"
#include "paths.h"
#include "sim/simcamera.h"
#include "simcontrol.h"
#include "startup.h"

#include <hidapi/hidapi.h>

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<Vyrnos*> g_instance{nullptr};
std::atomic<bool> g_destroyed{false};
std::mutex g_instanceLock;

QMutex g_traceLock;
QStringList g_trace;

void trace(const QString& what)
{
    QMutexLocker lock(&g_traceLock);
    g_trace.append(what);
}

// hidapi's wide texts; a missing one prints as "(null)".
QString wide(const wchar_t* s)
{
    return s ? QString::fromWCharArray(s) : QStringLiteral("(null)");
}

const char* orNull(const char* s)
{
    return s ? s : "(null)";
}

void logDetectedEvent(unsigned short usagePage, unsigned short usage, bool arrived, const char* path)
{
    qInfo().noquote() << QString::asprintf("DectectedEvent: device[ usage_page:%04x,usage:%04X %s path:%s]", usagePage,
                                           usage, arrived ? "in" : "out", path);
}

const char* const kWiredProperty = "_vyrnos_wired";

}  // namespace

Vyrnos::Vyrnos(QQuickItem* parent) : QQuickItem(parent)
{
    {
        // The first facade is the process-wide one (tests build their own).
        Vyrnos* expected = nullptr;
        g_instance.compare_exchange_strong(expected, this);
    }
    m_firmwareCheckTimer = std::make_unique<QTimer>();

    m_deviceDetector = std::make_shared<DeviceDetector>();
    trace(QStringLiteral("+DeviceDetector"));
    m_sessionManager = std::make_shared<SessionManager>();
    trace(QStringLiteral("+SessionManager"));
    m_messageBuilder = std::make_shared<MessageBuilder>();
    trace(QStringLiteral("+MessageBuilder"));
    m_messageHandler = std::make_shared<MessageHandler>();
    trace(QStringLiteral("+MessageHandler"));
    m_deviceManager = std::make_shared<DeviceManager>(this);
    trace(QStringLiteral("+DeviceManager"));
    m_configManager = std::make_shared<ConfigManager>();
    trace(QStringLiteral("+ConfigManager"));
    m_databaseManager = std::make_shared<DatabaseManager>();
    trace(QStringLiteral("+DatabaseManager"));
    m_deviceInfoManager = std::make_shared<DeviceInfoManager>(this);
    trace(QStringLiteral("+DeviceInfoManager"));
    m_deviceConfigManager = std::make_shared<DeviceConfigManager>(this);
    trace(QStringLiteral("+DeviceConfigManager"));
    m_deviceUpdateManager = std::make_shared<DeviceUpdateManager>(this);
    trace(QStringLiteral("+DeviceUpdateManager"));
    m_cloud = std::make_unique<DeviceCloudService>();

    // Upgrades: one owner; device states through the device manager.
    m_upgrades = std::make_shared<UpgradeCoordinator>();
    DeviceManager* dm = m_deviceManager.get();
    m_upgrades->setStateFunction([dm](AbstractDevice* d, int state) { dm->setStateByPtr(d, state); });
    m_upgrades->setSessionManager(m_sessionManager.get());
    // A catalogue package's version, so a device back after a cut upgrade
    // can be seen to run it.
    QPointer<DeviceCloudService> cloudService(m_cloud.get());
    m_upgrades->setVersionOf([cloudService](const QString& source, const QString& md5) {
        return cloudService && cloudService->catalogue() ? cloudService->catalogue()->versionOf(source, md5)
                                                         : QString();
    });
    connect(m_upgrades.get(), &UpgradeCoordinator::runningChanged, this, &Vyrnos::refreshUpgradeRunning);
    connect(m_upgrades.get(), &UpgradeCoordinator::outcomeChanged, this, &Vyrnos::upgradeOutcomeChanged);
    connect(m_upgrades.get(), &UpgradeCoordinator::runningChanged, this, &Vyrnos::updatingDevicesChanged);
    connect(m_upgrades.get(), &UpgradeCoordinator::upgradeInterrupted, this, [this](QString sn, QString, int) {
        keepInterruptedUpgrade(sn);
        emit upgradeNotice(sn, upgradeInterruption(sn), false);
    });
    // An upgrade run again replaces the one that was cut short, once it
    // reaches the device: a start refused before that (a damaged file)
    // changed nothing, and the cut one is still to be finished.
    // Only an upgrade of the units the cut one was for replaces it: one of
    // the device's other units leaves them cut.
    connect(m_upgrades.get(), &UpgradeCoordinator::upgradeSending, this, [this](QString sn) {
        DatabaseManager::InterruptedUpgrade u;
        if (m_databaseManager && m_databaseManager->interruptedUpgrade(sn, &u) == 1 && !u.units.isEmpty()) {
            const HeldUnits running = m_upgrades->runningUnits(sn);
            for (const HeldUnit& h : heldunits::decode(u.units))
                if (!running.contains(h))
                    return;
        }
        m_toldInterrupted.removeAll(sn);
        if (m_databaseManager && m_databaseManager->removeInterruptedUpgrade(sn) > 0)
            emit upgradeSettled(sn, QString());
    });

    // What every device is handed: the managers, the settings, the upgrade owner.
    auto context = std::make_shared<DeviceContext>();
    context->infos = m_deviceInfoManager.get();
    context->configs = m_deviceConfigManager.get();
    context->upgrades = m_upgrades.get();
    context->setDeviceState = [dm](AbstractDevice* d, int state) { dm->setStateByPtr(d, state); };
    context->addOverwriteSerialNumberTask = [this](AbstractDevice* device, QString current, QString overwrite) {
        addOverwriteSerialNumberTask(device, current, overwrite);
    };
    context->applicationFolder = [] { return vyrnos::installedDataDir(); };
    ConfigManager* cm = m_configManager.get();
    context->setting = [cm](const QString& key) {
        const QVariant v = cm->getConfig(key);
        return v.isValid() ? v.toString() : QString();
    };
    m_deviceManager->setDeviceContext(context);

    // What the user must hear of later: a write the databases could not
    // store, a configured service address that is not used.
    connect(m_databaseManager.get(), &DatabaseManager::noticeAdded, this, &Vyrnos::noticesPending,
            Qt::QueuedConnection);
    connect(m_sessionManager.get(), &SessionManager::serviceRefused, this, [this](QString key, QString address) {
        m_sessionNotices.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("refused")},
                                            {QStringLiteral("key"), key},
                                            {QStringLiteral("path"), address}});
        emit noticesPending();
    });

    // The language page's choice switches the translation at once.
    connect(
        this, &Vyrnos::changeLang, this, [](int language) { vyrnos::setLanguage(language); }, Qt::DirectConnection);
}

Vyrnos::~Vyrnos()
{
    m_overwriteSerialNumberTasks.clear();
    m_firmwareCheckTimer.reset();
    // Upgrades cut short by the devices' end below reach the facade no more
    // (their handlers use the cloud service, which goes first).
    if (m_upgrades)
        QObject::disconnect(m_upgrades.get(), nullptr, this, nullptr);
    // The cloud service's timers and report connections go before the managers it uses.
    m_cloud.reset();
    // No simulated plug may reach the managers from here on.
    m_simControl.reset();
    if (m_deviceDetector)
        m_deviceDetector->setCallback(nullptr);

    // Devices first: each disconnects and joins its library threads while the
    // table rows, the queue and the databases they use still exist.
    m_deviceManager.reset();
    trace(QStringLiteral("-DeviceManager"));
    m_upgrades.reset();
    m_deviceUpdateManager.reset();
    trace(QStringLiteral("-DeviceUpdateManager"));
    m_deviceConfigManager.reset();
    trace(QStringLiteral("-DeviceConfigManager"));
    m_deviceInfoManager.reset();
    trace(QStringLiteral("-DeviceInfoManager"));
    m_databaseManager.reset();
    trace(QStringLiteral("-DatabaseManager"));
    m_configManager.reset();
    trace(QStringLiteral("-ConfigManager"));
    m_messageHandler.reset();
    trace(QStringLiteral("-MessageHandler"));
    m_messageBuilder.reset();
    trace(QStringLiteral("-MessageBuilder"));
    m_sessionManager.reset();
    trace(QStringLiteral("-SessionManager"));
    m_deviceDetector.reset();
    trace(QStringLiteral("-DeviceDetector"));

    Vyrnos* self = this;
    if (g_instance.compare_exchange_strong(self, nullptr))
        g_destroyed = true;
}

Vyrnos* Vyrnos::instance()
{
    if (Vyrnos* v = g_instance.load())
        return v;
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (Vyrnos* v = g_instance.load())
        return v;
    if (g_destroyed)
        return nullptr;
    return new Vyrnos();  // registers itself
}

void Vyrnos::release()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance.load();
    g_destroyed = true;
}

QObject* Vyrnos::qmlInstance(QQmlEngine*, QJSEngine*)
{
    Vyrnos* v = instance();
    if (v)
        QQmlEngine::setObjectOwnership(v, QQmlEngine::CppOwnership);
    return v;
}

DeviceManager* Vyrnos::getDeviceManager() const
{
    return m_deviceManager.get();
}

SessionManager* Vyrnos::getSessionManager() const
{
    return m_sessionManager.get();
}
MessageBuilder* Vyrnos::getMessageBuilder() const
{
    return m_messageBuilder.get();
}
MessageHandler* Vyrnos::getMessageHandler() const
{
    return m_messageHandler.get();
}
DeviceCloudService* Vyrnos::getDeviceCloudService() const
{
    return m_cloud.get();
}
QTimer* Vyrnos::updateSettleTimer() const
{
    return m_cloud ? m_cloud->settleTimer() : nullptr;
}
ConfigManager* Vyrnos::getConfigManager() const
{
    return m_configManager.get();
}
DatabaseManager* Vyrnos::getDatabaseManager() const
{
    return m_databaseManager.get();
}
DeviceInfoManager* Vyrnos::getDeviceInfoManager() const
{
    return m_deviceInfoManager.get();
}
DeviceConfigManager* Vyrnos::getDeviceConfigManager() const
{
    return m_deviceConfigManager.get();
}
DeviceUpdateManager* Vyrnos::getDeviceUpdateManager() const
{
    return m_deviceUpdateManager.get();
}
DeviceDetector* Vyrnos::getDeviceDetector() const
{
    return m_deviceDetector.get();
}
UpgradeCoordinator* Vyrnos::getUpgradeCoordinator() const
{
    return m_upgrades.get();
}

QStringList Vyrnos::lifecycleTrace()
{
    QMutexLocker lock(&g_traceLock);
    return g_trace;
}

void Vyrnos::clearLifecycleTrace()
{
    QMutexLocker lock(&g_traceLock);
    g_trace.clear();
}

// ---------------------------------------------------------------------------

void Vyrnos::init()
{
    if (m_initialised) {
        qWarning() << "Vyrnos::init called again; ignored";
        return;
    }
    m_initialised = true;
    DatabaseManager* db = m_databaseManager.get();

    // 1. Settings changed from now on go to the per-user database.
    m_configManager->setChangeCallback(
        [db](const QString& key, const QString& value) { db->setConfigData(key, value); });

    // 2. The software brand and the per-model table.
    QString brand;
    db->getConfigData(QStringLiteral("software_brand"), brand, false);
    m_deviceConfigManager->setBrand(brand.toUtf8().constData());
    m_deviceConfigManager->loadConfig();
    qInfo() << "DeviceConfigManager::loadConfig" << m_deviceConfigManager->rows().size() << "models";

    // 3. Stored settings, history devices and device-information records.
    ConfigManager* cm = m_configManager.get();
    db->enumerateConfigData([cm](const QString& key, const QString& value) { cm->setConfigSilently(key, value); });
    DeviceManager* dm = m_deviceManager.get();
    DeviceConfigManager* dcm = m_deviceConfigManager.get();
    db->enumerateDeviceRecords([dm, dcm](const QString& sn, const QString& name, const QString& model,
                                         const QString& current, const QString& latest) {
        dm->addHistoryDevice(sn, name, model, current, latest, model.isEmpty() ? nullptr : dcm->getConfig(model));
    });
    // The database writes only what it does not hold already.
    m_deviceInfoManager->setSyncFunction([db](DeviceInfo& info) { db->insertDeviceInfo(info.values()); });
    DeviceInfoManager* im = m_deviceInfoManager.get();
    db->enumerateDeviceInfoRecords([im](const QHash<QString, QString>& row) {
        DeviceInfo info;
        info.setValues(row);
        im->loadDeviceInfo(info);
    });

    // 4. Hot-plug events (udev, or the simulator under VYRNOS_DEVSIM).
    m_deviceDetector->startMonitoring();
    if (m_deviceDetector->eventSource()->source() == QLatin1String("simulator")) {
        m_simControl = std::make_unique<SimControlServer>(m_deviceManager.get());
        m_simControl->listen();
    }

    // 5. Every arrival and removal goes to the hot-plug handler. Devices
    // that arrive together (a hub) all start their opens before the first
    // of their arrival blocks is written: each line is a flushed write, and
    // sixteen blocks kept the last device waiting for milliseconds.
    m_deviceDetector->setCallback(
        [this](const hid_device_info* info, bool arrived) { return onHidDeviceEvent(info, arrived); });
    // A device given another device's offline row on arrival is handed over
    // again once that row is its owner's again (DeviceManager).
    connect(
        m_deviceManager.get(), &DeviceManager::arrivalToRepeat, this,
        [this](const QString& path) {
            if (m_deviceDetector)
                m_deviceDetector->enumerateDevices(path.toUtf8().constData());
        },
        Qt::QueuedConnection);
    m_deviceDetector->eventSource()->setBatchHook([this](bool begin, int events) {
        if (events < 2)
            return;
        if (begin) {
            vyrnos::holdMessages();
            m_inBatch = true;
            return;
        }
        // The blocks are made only now: made between two opens, each held
        // the next device's open back by its fifteen lines' formatting.
        m_inBatch = false;
        const QVector<std::function<void()>> lines = std::exchange(m_arrivalLines, {});
        for (const auto& write : lines)
            write();
        vyrnos::releaseMessages();
    });

    // The remote-control layer and the cloud side of the listed devices.
    SessionManager* session = m_sessionManager.get();
    m_messageHandler->setSessionManager(session);
    m_messageHandler->setDeviceManager(dm);
    m_messageHandler->setMessageBuilder(m_messageBuilder.get());
    m_cloud->setSessionManager(session);
    m_cloud->setDeviceManager(dm);
    m_cloud->setMessageBuilder(m_messageBuilder.get());
    m_cloud->setConfigReader([cm](const QString& key) { return cm->getConfig(key); });
    // The chain a device last reported as itself (once the manager has
    // heard who it is, and on every report after): a room order that comes
    // while it is away names rows of that chain.
    connect(dm, &DeviceManager::sigDeviceInfoChanged, this, [this, dm](int i) { rememberChain(dm->devices()->at(i)); });
    DeviceUpdateManager* queue = m_deviceUpdateManager.get();
    DeviceCloudService::UpgradeQueue q;
    // Whether a serial number's device is plugged and online: its orders
    // are never kept out by a flood of orders for devices that are not.
    auto here = [dm](const QString& sn) {
        AbstractDevice* d = dm->getDeviceBySerialNumber(sn);
        return d && d->getState() == AbstractDevice::Online;
    };
    q.add = [this, dm, queue, here](const QString& sn, int dst, const QString& url, const QString& md5) {
        auto task = std::make_shared<UpdateTask>(sn, dst, url, md5);
        // The room named rows of the chain it was told of: the order is for
        // the units in them, held by who they are until it starts.
        task->held = unitsOrdered(dm->getDeviceBySerialNumber(sn), sn, dst);
        queue->addTask(task, here(sn));
    };
    q.sort = [queue] { queue->sort(); };
    UpgradeCoordinator* owner = m_upgrades.get();
    q.take = [queue, owner](const QString& sn, int* dst, QString* url, QString* md5, quint64* order) {
        // A device whose upgrade runs, or whose file is still being checked,
        // keeps its order waiting: it would be refused as busy and dropped.
        // The end of the running one starts the queue again.
        if (owner->runningFor(sn, nullptr, nullptr))
            return false;
        const UpdateTaskPtr task = queue->getTask(sn, 0);
        if (!task)
            return false;
        const UpdateTask t = queue->copyOf(task);
        // An upgrade already handed to the device is not started again.
        if (t.started)
            return false;
        queue->markStarted(task);
        *dst = t.dst;
        *url = t.url;
        *md5 = t.md5;
        *order = t.order;
        return true;
    };
    q.start = [owner, queue](AbstractDevice* d, quint64 order, int dst, const QString& url, const QString& md5) {
        owner->startOrder(d, order, url, dst, md5, queue->heldOf(order));
    };
    q.identified = [this](AbstractDevice* d) { return identified(d); };
    m_cloud->setUpgradeQueue(q);

    // An order is queued to run after the current one, or refused with a
    // reason; never acknowledged and dropped.
    UpgradeCoordinator* upgrades = m_upgrades.get();
    m_messageHandler->setOrderCheck(
        [this, queue, upgrades, here](const QString& sn, int dst, const QString& url, const QString& md5) -> QString {
            // An order its device could never run is refused now, not
            // acknowledged and refused when it starts; a device whose
            // units have not been reported yet cannot tell.
            AbstractDevice* d = m_deviceManager ? m_deviceManager->getDeviceBySerialNumber(sn) : nullptr;
            // A kind that cannot flash is known without the device.
            if (d && !d->flashSupported())
                return UpgradeCoordinator::targetRefusal(d, dst, QString(), false);
            if (d && here(sn) && identified(d)) {
                const QString why = UpgradeCoordinator::targetRefusal(d, dst, QString(), false);
                if (!why.isEmpty())
                    return why;
            }
            // Rows of a chain: the units in them are what the order is for.
            // A device away, or not yet sure to be itself, whose chain the
            // program never heard cannot say who they are: the order is not
            // kept as rows for whatever unit sits there on its return.
            const bool cascadeRows = (dst & 0x3FC) != 0 && (dst & ~0x3FE) == 0;
            if (cascadeRows && !sureOf(d) && (!d || d->addressesUnitsByRow()) && unitsOrdered(d, sn, dst).isEmpty())
                return d && d->getState() != AbstractDevice::Offline
                    ? QStringLiteral("the device has not yet said which units it has, and the units in those rows "
                                     "are not known: order again once it has")
                    : QStringLiteral("the device is not connected and the units in those rows are not known: "
                                     "order again once it is back");
            int runDst = 0;
            QString runSource;
            if (upgrades->runningFor(sn, &runDst, &runSource) && runDst == dst && runSource != url)
                return QStringLiteral("another package is being flashed to these units");
            // Only this device's orders are looked at, however many others wait.
            for (const UpdateTask& t : queue->tasksOf(sn))
                if (t.dst == dst && (t.url != url || t.md5 != md5))
                    return QStringLiteral("another package for these units is queued");
            // Bounded, per device and in all: beyond, refused with the reason.
            return queue->refusal(sn, dst, url, here(sn));
        });
    // The room service hears the progress of the order it asks about.
    m_messageHandler->setProgressSource([queue, upgrades](const QString& sn, int dst, const QString& url) {
        MessageHandler::Progress p;
        // An order named by the question that waits in the queue has not run yet.
        const bool named = dst >= 0 || !url.isEmpty();
        for (const UpdateTask& t : named ? queue->tasksOf(sn) : QList<UpdateTask>()) {
            // An order merged into another of the same package waits with it.
            if (!t.started && (dst < 0 || t.dst == dst || (dst > 0 && (t.dst & dst) == dst))
                && (url.isEmpty() || t.url == url)) {
                p.state = QStringLiteral("queued");
                return p;
            }
        }
        const UpgradeCoordinator::Progress o = upgrades->progressOf(sn, dst, url);
        p.schedule = o.schedule;
        p.state = o.state;
        p.reason = o.reason;
        return p;
    });
    // Every end of a request removes its own order (none for a start of
    // the user's) and nothing else; the device's next queued order starts
    // once its upgrade has ended.
    DeviceCloudService* cloud = m_cloud.get();
    connect(upgrades, &UpgradeCoordinator::requestEnded, this,
            [this, queue, cloud](QString sn, int, quint64 order, bool ok) {
                queue->removeOrder(order);
                if (queue->getTask(sn) && cloud->settleTimer())
                    cloud->settleTimer()->start();
                // An upgrade started again from a notice: its failure is
                // told too, not only on the device's page.
                const auto retried = m_retried.find(sn);
                if (order != 0 || retried == m_retried.end())
                    return;
                const QString label = retried.value();
                m_retried.erase(retried);
                if (ok)
                    return;
                emit upgradeNotice(sn, tr("The upgrade of %1, started again, failed: %2.").arg(label, upgradeFailureReason(sn)),
                                   false);
                emit retriedUpgradeFailed(sn);
            });

    // 7. Room status reports, only when room mode is on at start.
    m_cloud->connectReports();

    // 8. Room-link commands to the message handler.
    connect(session, &SessionManager::textMessageReceived, m_messageHandler.get(), &MessageHandler::webSocketMessage);

    // 9-10. Remote upgrades settle for 2,000 ms, then the queue starts;
    // remote reboots go straight to the devices.
    m_cloud->connectHandler(m_messageHandler.get());

    // 11. Devices already present, each through the hot-plug handler.
    m_deviceDetector->enumerateDevices(nullptr);

    // 12. Cloud settings and the room link.
    auto host = std::make_shared<FunctionSessionHost>();
    host->config = [cm](const QString& key) {
        const QVariant v = cm->getConfig(key);
        return v.isValid() ? v.toString() : QString();
    };
    host->folder = [] { return vyrnos::userDataDir(); };
    m_sessionManager->setHost(host);
    m_sessionManager->init();

    // 13-14. The hourly catalogue check, first armed 2,000 ms from now.
    connect(m_firmwareCheckTimer.get(), &QTimer::timeout, this, &Vyrnos::getDeviceFirmwareStrApi);
    QTimer::singleShot(2000, this, [this] {
        if (m_firmwareCheckTimer)
            m_firmwareCheckTimer->start(3600000);
    });

    // 15.
    emit initDone();
}

// ---------------------------------------------------------------------------

bool Vyrnos::isSupportedHidInterface(unsigned short usage, unsigned short usagePage, unsigned short vid,
                                     unsigned short pid)
{
    struct Row
    {
        unsigned short usage, page;
        int vid, pid;  // -1: any
    };
    static const Row rows[] = {
        {0x82, 0x81, -1, -1},
        {0x01, 0xFF00, -1, -1},
        {0x01, 0xFF90, -1, -1},
        {0x05, 0x0B, 0x2A5F, 0x2005},
    };
    for (const Row& r : rows) {
        if (r.usage == usage && r.page == usagePage && (r.vid < 0 || r.vid == vid) && (r.pid < 0 || r.pid == pid))
            return true;
    }
    return false;
}

QString Vyrnos::brandOfProductString(const QString& product)
{
    static const QStringList words{QStringLiteral("Ostravel"), QStringLiteral("Pellicon"), QStringLiteral("Quorisk"),
                                   QStringLiteral("Sablent"), QStringLiteral("Tarvolo")};
    for (const QString& w : words)
        if (product.contains(w, Qt::CaseInsensitive))
            return w;
    return QString();
}

bool Vyrnos::onHidDeviceEvent(const hid_device_info* info, bool arrived)
{
    if (!info)
        return false;
    auto logDetected
        = [info, arrived] { logDetectedEvent(info->usage_page, info->usage, arrived, orNull(info->path)); };
    const QString path = QString::fromUtf8(info->path ? info->path : "");

    if (!arrived) {
        logDetected();
        m_deviceManager->disconnectByPath(info->path);
        m_deviceManager->setStateByPath(info->path, AbstractDevice::Offline);
        return false;
    }

    // 1. Only the interfaces the program drives.
    if (!isSupportedHidInterface(info->usage, info->usage_page, info->vendor_id, info->product_id)) {
        logDetected();
        return false;
    }

    // The open waits on the link, so it starts before the arrival is logged
    // (the lines keep their order): each line costs a file write and a flush.
    const QString product = info->product_string ? QString::fromWCharArray(info->product_string) : QString();
    const QString brand = brandOfProductString(product);
    DeviceConfig* row = m_deviceConfigManager->getConfig(info->product_id, info->vendor_id, brand);
    const QString serial = info->serial_number ? QString::fromWCharArray(info->serial_number) : QString();
    AbstractDevice* dev
        = row ? m_deviceManager->getOrCreateDevice(path, row, serial, info->vendor_id, info->product_id) : nullptr;
    if (dev)
        openArrivedDevice(dev, info, row, serial, path);

    // What the block needs of the interface: the enumeration that holds it
    // is gone when a batch's blocks are written.
    struct Interface
    {
        QString path, serial, manufacturer, product;
        unsigned short vid, pid, release, usagePage, usage;
        int interfaceNumber;
    };
    const Interface i{QString::fromUtf8(orNull(info->path)),
                      wide(info->serial_number),
                      wide(info->manufacturer_string),
                      wide(info->product_string),
                      info->vendor_id,
                      info->product_id,
                      info->release_number,
                      info->usage_page,
                      info->usage,
                      info->interface_number};
    const bool known = row != nullptr;
    auto block = [i, known, brand, serial, path] {
        logDetectedEvent(i.usagePage, i.usage, true, i.path.toUtf8().constData());
        // 2.
        qInfo().noquote() << "=== Device Info ===";
        qInfo().noquote() << "Path: " + i.path;
        qInfo().noquote() << QString::asprintf("Vendor ID: 0x%04X", i.vid);
        qInfo().noquote() << QString::asprintf("Product ID: 0x%04X", i.pid);
        qInfo().noquote() << "Serial Number: " + i.serial;
        qInfo().noquote() << "Release Number: " + QString::number(i.release);
        qInfo().noquote() << "Manufacturer String: " + i.manufacturer;
        qInfo().noquote() << "Product String: " + i.product;
        qInfo().noquote() << "Usage Page: " + QString::number(i.usagePage);
        qInfo().noquote() << "Usage: " + QString::number(i.usage);
        qInfo().noquote() << "Interface Number: " + QString::number(i.interfaceNumber);
        qInfo().noquote() << "==================";
        qInfo().noquote() << "Device passed filter check: vendor_id=0x" + QString::number(i.vid, 16).toUpper()
                + ", product_id=0x" + QString::number(i.pid, 16).toUpper();

        // 3. Brand word.
        if (!brand.isEmpty())
            qInfo().noquote() << "Matched brand in product string:" << brand;

        // 4. The model's row.
        if (!known)
            return;

        // 5.
        qInfo().noquote() << "Found device configuration for vendor_id=" + QString::number(i.vid, 16)
                + ", product_id=" + QString::number(i.pid, 16);
        qInfo().noquote() << "Device serial number:" << serial;

        // 6.
        qInfo().noquote() << "Device replacement completed for path:" << path;
    };
    if (m_inBatch)
        m_arrivalLines.append(std::move(block));
    else
        block();
    return true;
}

void Vyrnos::openArrivedDevice(AbstractDevice* dev, const hid_device_info* info, DeviceConfig* row,
                               const QString& serial, const QString& path)
{
    // 7.
    dev->setBrandAndNameByProductString(info->product_string);
    // The facade that wired the device: it outlives its devices (they go
    // first in its destructor).
    dev->setSyncFunc([this](QString sn, QString name, QString model, QString current, QString latest) {
        storeDeviceRecord(sn, name, model, current, latest);
    });
    wireDevice(dev);

    const int delay = row->get(QStringLiteral("delay_init")).toInt();
    if (delay > 0) {
        QPointer<AbstractDevice> held(dev);
        QTimer::singleShot(delay, this, [this, serial, row, held] { delayedDeviceInit(serial, row, held); });
    }

    // Devices plugged together open side by side and each goes online here,
    // on this thread, once it is open (its information requested). The
    // object, not the path, is marked: another device may hold the path by
    // then.
    DeviceManager* dm = m_deviceManager.get();
    QPointer<AbstractDevice> held(dev);
    dm->connectDeviceAsync(dev, info, [this, dm, held, path](int rc) {
        if (!held)
            return;
        if (rc == 0) {
            dm->setStateByPtr(held, AbstractDevice::Online);
            tellInterruptedUpgrade(held);
        } else {
            // A device that could not be opened stays offline.
            qWarning().noquote() << "Device connection failed for path:" << path << "result" << rc;
            dm->setStateByPtr(held, AbstractDevice::Offline);
        }
    });
}

void Vyrnos::wireDevice(AbstractDevice* dev)
{
    // Once per device object: a re-plug reuses the object and its connections.
    if (dev->property(kWiredProperty).toBool())
        return;
    dev->setProperty(kWiredProperty, true);

    connect(dev, &AbstractDevice::postCascadesChanged, m_deviceManager.get(), &DeviceManager::postCascadesChanged);
    connect(dev, &AbstractDevice::stateChanged, m_deviceManager.get(), &DeviceManager::deviceStateChanged);
    connect(
        dev, &AbstractDevice::deviceReadyToUpgrade, dev,
        [this, dev](QString sn, int dst) { startUpgradeWhenReady(dev, sn, dst); }, Qt::DirectConnection);
    connect(
        dev, &AbstractDevice::sigDeviceInfoUpdate, m_sessionManager.get(),
        [this](AbstractDevice* d) { queryFirmwareOnDeviceInfo(d); }, Qt::QueuedConnection);
    // What became of a cut upgrade is decided on the device's information
    // (its units and their versions; some devices know their serial number
    // only from it), never on its arrival alone.
    connect(
        dev, &AbstractDevice::sigDeviceInfoUpdate, this,
        [this, dev] {
            // A report of a connection that has ended since, delivered late.
            if (dev->getState() == AbstractDevice::Offline)
                return;
            m_infoArrived.insert(dev);
            tellInterruptedUpgrade(dev);
            // Back, whatever its kind: its queued orders start (after the
            // settle time that lets orders sent together merge).
            if (identified(dev) && m_deviceUpdateManager && m_deviceUpdateManager->getTask(dev->getSerialNumber())
                && updateSettleTimer())
                updateSettleTimer()->start();
        },
        Qt::QueuedConnection);
    connect(dev, &AbstractDevice::stateChanged, this, [this, dev] {
        if (dev->getState() == AbstractDevice::Offline)
            m_infoArrived.remove(dev);
        else
            rememberChain(dev);  // a device that said who it is before it went online
    });
    connect(dev, &AbstractDevice::postCascadesChanged, this, [this, dev] { rememberChain(dev); });
    connect(dev, &QObject::destroyed, this, [this, dev] { m_infoArrived.remove(dev); });
}

bool Vyrnos::sureOf(AbstractDevice* dev) const
{
    // An upgrade runs only on a device that has said who it is.
    return dev && dev->getState() != AbstractDevice::Offline
        && (identified(dev) || (m_upgrades && m_upgrades->isRunning(dev)));
}

HeldUnits Vyrnos::unitsOrdered(AbstractDevice* dev, const QString& sn, int dst) const
{
    if (sureOf(dev))
        return heldunits::addressed(dev, dst);
    if (!dev || dev->addressesUnitsByRow())
        return heldunits::addressedIn(m_lastChains.value(sn), dst);
    return {};
}

void Vyrnos::rememberChain(AbstractDevice* dev)
{
    if (!dev || dev->getState() == AbstractDevice::Offline || !identified(dev))
        return;
    const HeldUnits chain = heldunits::unitsOf(dev);
    if (!chain.isEmpty())
        m_lastChains.insert(dev->getSerialNumber(), chain);
}

bool Vyrnos::identified(AbstractDevice* dev) const
{
    return m_deviceManager && m_deviceManager->hasSaidWhoItIs(dev);
}

void Vyrnos::startUpgradeWhenReady(AbstractDevice* dev, const QString& sn, int dst)
{
    if (!dev)
        return;
    // A library thread reports it: whether an upgrade runs is known here.
    if (QThread::currentThread() != thread()) {
        QPointer<AbstractDevice> held(dev);
        QMetaObject::invokeMethod(
            this,
            [this, held, sn, dst] {
                if (held)
                    startUpgradeWhenReady(held.data(), sn, dst);
            },
            Qt::QueuedConnection);
        return;
    }
    // Only the order's own device, once it has said who it is: a device
    // on trial in another's row shows that one's serial number until then.
    if (!identified(dev) || dev->getSerialNumber() != sn)
        return;
    const UpdateTaskPtr task = m_deviceUpdateManager->getTask(sn, dst);
    if (!task)
        return;
    // A device reports itself ready again while it flashes (or while its
    // file is checked): the order waits for the running upgrade instead of
    // being refused and dropped.
    if (m_upgrades && m_upgrades->isRunning(dev))
        return;
    const UpdateTask t = m_deviceUpdateManager->copyOf(task);
    if (t.started)
        return;
    m_deviceUpdateManager->markStarted(task);
    if (m_upgrades)
        m_upgrades->startOrder(dev, t.order, t.url, t.dst, t.md5, t.held);
    else
        dev->startUpgrade(t.url, static_cast<ushort>(t.dst), t.md5);
}

void Vyrnos::storeDeviceRecord(const QString& sn, const QString& name, const QString& model, const QString& current,
                               const QString& latest)
{
    if (m_databaseManager)
        m_databaseManager->replaceDeviceRecord(sn, name, model, current, latest);
}

void Vyrnos::queryFirmwareOnDeviceInfo(AbstractDevice* dev)
{
    m_cloud->queryFirmwareOnDeviceInfo(dev);
}

void Vyrnos::delayedDeviceInit(const QString& sn, DeviceConfig* row, QPointer<AbstractDevice> dev)
{
    applyOverwriteSerialNumber(sn, row, dev.data());
}

void Vyrnos::applyOverwriteSerialNumber(const QString& sn, DeviceConfig* row, AbstractDevice* arrived)
{
    AbstractDevice* dev = m_deviceManager->getDeviceBySerialNumber(sn);
    if (!dev)
        return;
    dev->getDeviceInfo();
    if (!row || row->get(QStringLiteral("overwrite_sn")).toString() == QLatin1String("0"))
        return;
    // The number is written into the device that arrived.
    AbstractDevice* self = arrived ? arrived : dev;
    const QString arrivedSn = arrived ? arrived->getSerialNumber() : QString();
    // Every device of a model reports the same number after such an
    // upgrade: a restore is paired with the device it was made for (the
    // object its arrival was given), never with another of its model.
    for (int i = 0; i < m_overwriteSerialNumberTasks.size(); ++i) {
        const SerialRestore task = m_overwriteSerialNumberTasks.at(i);
        if (task.forDevice && (!arrived || task.device.data() != arrived))
            continue;
        if (task.current == self->getSerialNumber()) {
            m_overwriteSerialNumberTasks.removeAt(i);
            return;
        }
        if (!arrivedSn.isEmpty() && task.overwrite == arrivedSn) {
            self->overWriteSerialNumber(task.current);
            m_overwriteSerialNumberTasks.removeAt(i);
            return;
        }
    }
    // No pair names this device: its serial number is left as it is rather
    // than guessed from another unit's task.
    if (!m_overwriteSerialNumberTasks.isEmpty())
        qInfo().noquote() << "No serial-number restore task for" << self->getSerialNumber();
}

// ---------------------------------------------------------------------------

QStringList Vyrnos::getDeviceUsbPathBySN(QString sn)
{
    // Under the simulator no sysfs node exists: the scenario's cameras name
    // their device by serial number and answer with the path they open by.
    const QByteArray scenario = qgetenv("VYRNOS_DEVSIM");
    if (!scenario.isEmpty()) {
        QStringList out;
        for (const std::string& path :
             vyrnos::camera::sim::cameraPathsForSerial(scenario.toStdString(), sn.toStdString()))
            out.append(QString::fromStdString(path));
        return out;
    }
    return usbChildIds(sn);
}

void Vyrnos::addOverwriteSerialNumberTask(QString current_sn, QString overwrite_sn)
{
    m_overwriteSerialNumberTasks.append({current_sn, overwrite_sn, nullptr, false});
}

void Vyrnos::addOverwriteSerialNumberTask(AbstractDevice* device, QString current_sn, QString overwrite_sn)
{
    m_overwriteSerialNumberTasks.append({current_sn, overwrite_sn, device, device != nullptr});
}

QList<QPair<QString, QString>> Vyrnos::overwriteSerialNumberTasks() const
{
    QList<QPair<QString, QString>> out;
    for (const SerialRestore& t : m_overwriteSerialNumberTasks)
        out.append(qMakePair(t.current, t.overwrite));
    return out;
}

// ---------------------------------------------------------------------------
// Catalogue polling, room status and remote commands: the cloud service's.

void Vyrnos::getDeviceFirmwareStrApi()
{
    m_cloud->getDeviceFirmwareStrApi();
}

void Vyrnos::getCascadeFirmwareStrApi(AbstractDevice* device)
{
    m_cloud->getCascadeFirmwareStrApi(device);
}

void Vyrnos::getDeviceFirmwareVersion()
{
    m_cloud->getDeviceFirmwareVersion();
}

void Vyrnos::getCascadeFirmware(AbstractDevice* device)
{
    m_cloud->getCascadeFirmware(device);
}

void Vyrnos::reportStatus()
{
    m_cloud->reportStatus();
}

void Vyrnos::queueRemoteUpgrade(QString sn, int dst, QString url, QString md5)
{
    m_cloud->queueRemoteUpgrade(sn, dst, url, md5);
}

void Vyrnos::startQueuedUpgrades()
{
    m_cloud->startQueuedUpgrades();
}

void Vyrnos::rebootDevice(QString sn)
{
    const QString why = m_cloud->rebootDevice(sn);
    if (!why.isEmpty())
        qWarning().noquote() << "Reboot of" << vyrnos::outsideValue(sn) << "refused:" << why;
}

// ---------------------------------------------------------------------------
// Running upgrades, for the quit prompt and the hand-over to the updater.

QStringList Vyrnos::updatingDeviceNames() const
{
    QStringList names;
    if (!m_upgrades)
        return names;
    for (AbstractDevice* dev : m_upgrades->runningDevices()) {
        // Two devices of one model read alike: the serial number tells them apart.
        QString name = dev->getProductName();
        if (name.isEmpty())
            name = dev->getDeviceModel();
        const QString sn = dev->getSerialNumber();
        if (name.isEmpty())
            names.append(sn);
        else
            names.append(sn.isEmpty() ? name : name + QStringLiteral(" (") + sn + QLatin1Char(')'));
    }
    return names;
}

QString Vyrnos::upgradeFailureReason(QString sn) const
{
    if (!m_upgrades)
        return QString();
    const UpgradeCoordinator::Outcome o = m_upgrades->outcome(sn);
    return o.phase == UpgradeCoordinator::Phase::Failed ? o.reason : QString();
}

bool Vyrnos::upgradeRunning() const
{
    return m_upgradeRunning;
}

void Vyrnos::refreshUpgradeRunning()
{
    const bool running = !updatingDeviceNames().isEmpty();
    if (running == m_upgradeRunning)
        return;
    m_upgradeRunning = running;
    emit upgradeRunningChanged();
}

namespace {

QString labelOf(const QString& name, const QString& sn)
{
    return name.isEmpty() ? sn : name + QLatin1Char(' ') + sn;
}

// "JQ37 A1, JQ37 A2 of Hub H1": the units, then the device; the device
// alone when it is its own unit.
QString labelOf(const QString& name, const QString& sn, const HeldUnits& units)
{
    if (units.isEmpty())
        return labelOf(name, sn);
    QStringList names;
    for (const HeldUnit& u : units)
        names.append(heldunits::label(u));
    return names.join(QStringLiteral(", ")) + QStringLiteral(" of ") + labelOf(name, sn);
}

}  // namespace

QString Vyrnos::upgradeInterruption(QString sn) const
{
    if (!m_upgrades)
        return QString();
    const UpgradeCoordinator::Outcome o = m_upgrades->outcome(sn);
    if (!o.interrupted || o.phase != UpgradeCoordinator::Phase::Failed)
        return QString();
    UpgradeCoordinator::Abandoned cut;
    const HeldUnits units = m_upgrades->interruptedRun(sn, &cut) ? cut.units : HeldUnits();
    return tr("Upgrade of %1 interrupted at %2 %: the device was disconnected")
        .arg(labelOf(o.name, sn, units))
        .arg(o.progress);
}

bool Vyrnos::upgradeNotStarted(QString sn) const
{
    if (!m_upgrades)
        return false;
    const UpgradeCoordinator::Outcome o = m_upgrades->outcome(sn);
    return o.phase == UpgradeCoordinator::Phase::Failed && o.notStarted;
}

namespace {
// A local firmware file no longer there: starting its upgrade again is
// not offered.
bool fileGone(const QString& source)
{
    return !source.startsWith(QLatin1String("http")) && !source.isEmpty() && !QFileInfo::exists(source);
}

// The cloud layer cannot include the database's header: its record of an
// abandoned run is copied over here.
DatabaseManager::InterruptedUpgrade interruptedRecord(const UpgradeCoordinator::Abandoned& a)
{
    DatabaseManager::InterruptedUpgrade u;
    u.sn = a.sn;
    u.name = a.name;
    u.progress = a.progress;
    u.dst = a.dst;
    u.source = a.source;
    u.md5 = a.md5;
    u.unitMask = a.unitMask;
    u.ultra = a.ultra;
    u.version = a.version;
    u.before = a.before;
    u.units = heldunits::encode(a.units);
    return u;
}
}  // namespace

void Vyrnos::keepInterruptedUpgrade(const QString& sn)
{
    // Kept like a quit: offered again when the device is next seen, also
    // after the program starts anew.
    UpgradeCoordinator::Abandoned a;
    if (!m_upgrades || !m_upgrades->interruptedRun(sn, &a))
        return;
    DatabaseManager::InterruptedUpgrade u = interruptedRecord(a);
    u.cause = QString::fromLatin1(DatabaseManager::InterruptedUpgrade::kDisconnected);
    m_toldInterrupted.removeAll(sn);
    if (!m_databaseManager || m_databaseManager->recordInterruptedUpgrade(u) < 0)
        qWarning().noquote() << "The interrupted upgrade of" << sn << "could not be kept in the device history";
}

QVariantMap Vyrnos::interruptedUpgrade(QString sn)
{
    DatabaseManager::InterruptedUpgrade u;
    if (sn.isEmpty() || !m_databaseManager || m_databaseManager->interruptedUpgrade(sn, &u) != 1)
        return {};
    const bool local = !u.source.startsWith(QLatin1String("http"));
    const QFileInfo file(u.source);
    // Its units by who they are, and where they are now: "dst" is the
    // destination that reaches them on the chain as last reported (0 when
    // one is missing; "missing" then says which).
    const HeldUnits held = heldunits::decode(u.units);
    QVariantList units;
    for (const HeldUnit& h : held)
        units.append(QVariantMap{{QStringLiteral("sn"), h.sn},
                                 {QStringLiteral("model"), h.model},
                                 {QStringLiteral("before"), h.version}});
    int dst = u.dst;
    QString missing;
    if (!held.isEmpty()) {
        AbstractDevice* dev = m_deviceManager ? m_deviceManager->getDeviceBySerialNumber(sn) : nullptr;
        dst = dev && dev->getState() != AbstractDevice::Offline && infoArrived(dev)
            ? heldunits::destinationOf(dev, held, &missing)
            : 0;
        if (dst == 0 && missing.isEmpty())
            missing = tr("the device %1 is not connected").arg(labelOf(u.name, sn));
    }
    return {{QStringLiteral("progress"), u.progress},
            {QStringLiteral("units"), units},
            {QStringLiteral("recordedDst"), u.dst},
            {QStringLiteral("missing"), missing},
            {QStringLiteral("cause"), u.cause},
            {QStringLiteral("source"), u.source},
            {QStringLiteral("md5"), u.md5},
            {QStringLiteral("version"), u.version},
            {QStringLiteral("dst"), dst},
            {QStringLiteral("ultra"), u.ultra},
            {QStringLiteral("unitMask"), u.unitMask},
            {QStringLiteral("local"), local},
            {QStringLiteral("fileMissing"), local && !file.exists()},
            {QStringLiteral("fileUsable"), local && file.isFile() && file.isReadable()}};
}

QVariantMap Vyrnos::runningUpgrade(QString sn) const
{
    int dst = 0;
    QString source;
    if (sn.isEmpty() || !m_upgrades || !m_upgrades->runningFor(sn, &dst, &source))
        return {};
    return {{QStringLiteral("source"), source}, {QStringLiteral("dst"), dst}};
}

int Vyrnos::abandonUpgrades()
{
    if (!m_upgrades)
        return 0;
    const QList<UpgradeCoordinator::Abandoned> left = m_upgrades->abandonAll();
    for (const UpgradeCoordinator::Abandoned& a : left) {
        const DatabaseManager::InterruptedUpgrade u = interruptedRecord(a);
        if (!m_databaseManager || m_databaseManager->recordInterruptedUpgrade(u) < 0)
            qWarning().noquote() << "The interrupted upgrade of" << a.sn << "could not be kept in the device history";
    }
    return left.size();
}

void Vyrnos::tellInterruptedUpgrade(AbstractDevice* dev)
{
    if (!dev || !m_databaseManager || dev->getState() != AbstractDevice::Online)
        return;
    // Nothing is decided or offered before the device has said what it
    // runs: its version and its units come with its information.
    if (!infoArrived(dev))
        return;
    const QString sn = dev->getSerialNumber();
    if (sn.isEmpty() || (m_upgrades && m_upgrades->isRunning(dev)))
        return;
    DatabaseManager::InterruptedUpgrade u;
    if (m_databaseManager->interruptedUpgrade(sn, &u) != 1)
        return;
    const HeldUnits held = heldunits::decode(u.units);
    const QString target = u.version.trimmed();
    if (!held.isEmpty()) {
        // Each unit judged by itself: the same unit (serial number and
        // model) reporting the version it was being given took it. A unit
        // that is not there, or another unit at its row, never counts; a
        // local file names no version, and a unit back in its loader
        // reports one of its own, so any other version is no proof.
        HeldUnits took, left;
        for (const HeldUnit& h : held) {
            AbstractDevice* unit = heldunits::unitAt(dev, heldunits::rowOf(dev, h, nullptr));
            if (unit && !target.isEmpty() && unit->getCurrentVersion().trimmed() == target)
                took.append(h);
            else
                left.append(h);
        }
        if (!took.isEmpty() && left.isEmpty()) {
            m_databaseManager->removeInterruptedUpgrade(sn);
            m_toldInterrupted.removeAll(sn);
            if (m_upgrades)
                m_upgrades->tookAfterAll(dev);
            qInfo().noquote() << "Device" << sn << "is back with version" << target << "on every unit its upgrade"
                              << "that was cut at" << u.progress << "% was for: it took";
            emit upgradeSettled(sn, tr("The upgrade of %1 was completed after all: the device now reports version %2.")
                                        .arg(labelOf(u.name, sn, took), target));
            return;
        }
        if (!took.isEmpty()) {
            // Those that took are settled; the record keeps the others.
            u.units = heldunits::encode(left);
            m_databaseManager->recordInterruptedUpgrade(u);
            qInfo().noquote() << "Device" << sn << "is back; of its cut upgrade" << took.size()
                              << "unit(s) report version" << target << "and" << left.size() << "do not";
        }
        if (m_toldInterrupted.contains(sn))
            return;
        m_toldInterrupted.append(sn);
        QString missing;
        heldunits::destinationOf(dev, left, &missing);
        const bool unplugged = u.cause == QLatin1String(DatabaseManager::InterruptedUpgrade::kDisconnected);
        QString text = unplugged ? tr("The last upgrade of %1 was interrupted at %2 % when the device was "
                                      "disconnected.")
                                       .arg(labelOf(u.name, sn, left))
                                       .arg(u.progress)
                                 : tr("The last upgrade of %1 was interrupted at %2 % when the program was quit.")
                                       .arg(labelOf(u.name, sn, left))
                                       .arg(u.progress);
        // Offered again only where its units can be reached, and its file
        // is still there.
        if (missing.isEmpty() && fileGone(u.source))
            missing = tr("its file %1 is gone (deleted or moved)").arg(u.source);
        const bool offer = missing.isEmpty();
        text += QLatin1Char(' ')
            + (offer ? tr("Upgrade it again?") : tr("It cannot be started again: %1.").arg(missing));
        qInfo().noquote() << "Device" << sn << "is back; its last upgrade was interrupted at" << u.progress
                          << (unplugged ? "% when the device was disconnected" : "% when the program was quit")
                          << (offer ? QString() : QStringLiteral("; ") + missing);
        emit upgradeNotice(sn, text, offer);
        return;
    }
    // A record of an earlier program keeps rows only: a catalogue package's
    // version on those rows is taken as done; a local file's is never known.
    const QString now = u.ultra ? QString() : UpgradeCoordinator::reportedVersion(dev, u.dst);
    const bool took = !now.isEmpty() && !target.isEmpty() && now == target;
    if (took) {
        m_databaseManager->removeInterruptedUpgrade(sn);
        m_toldInterrupted.removeAll(sn);
        if (m_upgrades)
            m_upgrades->tookAfterAll(dev);
        qInfo().noquote() << "Device" << sn << "is back with version" << now << "; its upgrade that was cut at"
                          << u.progress << "% took";
        emit upgradeSettled(sn, tr("The upgrade of %1 was completed after all: the device now reports version %2.")
                                    .arg(labelOf(u.name, sn), now));
        return;
    }
    if (m_toldInterrupted.contains(sn))
        return;
    m_toldInterrupted.append(sn);
    const bool unplugged = u.cause == QLatin1String(DatabaseManager::InterruptedUpgrade::kDisconnected);
    const bool gone = fileGone(u.source);
    QString text = unplugged ? tr("The last upgrade of %1 was interrupted at %2 % when the device was "
                                  "disconnected.")
                                   .arg(labelOf(u.name, sn))
                                   .arg(u.progress)
                             : tr("The last upgrade of %1 was interrupted at %2 % when the program was quit.")
                                   .arg(labelOf(u.name, sn))
                                   .arg(u.progress);
    text += QLatin1Char(' ')
        + (gone ? tr("It cannot be started again: %1.").arg(tr("its file %1 is gone (deleted or moved)").arg(u.source))
                : tr("Upgrade it again?"));
    qInfo().noquote() << "Device" << sn << "is back; its last upgrade was interrupted at" << u.progress
                      << (unplugged ? "% when the device was disconnected" : "% when the program was quit");
    emit upgradeNotice(sn, text, !gone);
}

int Vyrnos::retryInterruptedUpgrade(QString sn)
{
    DatabaseManager::InterruptedUpgrade u;
    if (!m_databaseManager || m_databaseManager->interruptedUpgrade(sn, &u) != 1)
        return -1;
    AbstractDevice* dev = m_deviceManager ? m_deviceManager->getDeviceBySerialNumber(sn) : nullptr;
    if (!dev)
        return -1;
    const HeldUnits held = heldunits::decode(u.units);
    // Its end is told, naming the units, wherever the user is by then.
    const auto told = [this, &sn, &u, &held](int rc) {
        if (rc == 0)
            m_retried.insert(sn, labelOf(u.name, sn, held));
        return rc;
    };
    if (u.ultra)
        return told(dev->startUpgradeUltra(u.source, u.unitMask, u.md5));
    if (held.isEmpty())
        return told(dev->startUpgrade(u.source, static_cast<ushort>(u.dst), u.md5));
    // The cut units where they are now; refused, naming the unit, where one
    // is gone or cannot be told apart, or before the device has said who
    // its units are.
    QString why;
    const int dst = dev->getState() == AbstractDevice::Online && infoArrived(dev)
        ? heldunits::destinationOf(dev, held, &why)
        : 0;
    if (dst == 0) {
        // Away, it did say its units before it went: that is not the reason.
        if (why.isEmpty() && dev->getState() == AbstractDevice::Offline)
            why = tr("the device %1 is not connected").arg(labelOf(u.name, sn));
        if (why.isEmpty())
            why = tr("the device %1 has not yet said which units it has").arg(labelOf(u.name, sn));
        if (m_upgrades)
            m_upgrades->refuseStart(dev, u.source, why);
        return -1;
    }
    return told(dev->startUpgrade(u.source, static_cast<ushort>(dst), u.md5));
}
