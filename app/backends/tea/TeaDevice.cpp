/*
 * Drives a speaker-and-microphone system through a process-wide TeaWork that runs the SDK on its
 * own QThread, created by the first device to connect. Requests go to the worker as queued calls
 * through toWorker, and answers come back through connections made in connect; the three that feed
 * the device's own handlers check a link generation so answers queued before a disconnect are
 * dropped. Device information JSON rebuilds the cascade list of unit entries, each a child
 * TeaDevice with its model row, identity, date gate and stored record. An upgrade runs from
 * flashFirmware through progress updates to finishUpgrade, and a success arms a reboot watchdog.
 */
#include "TeaDevice.h"

#include "TeaWork.h"
#include "outsidejsonlog.h"
#include "secrets.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicelist.h"
#include "serialnumber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

namespace {

// Upgrade states the pages show (the shared UpgradeState values).
constexpr int kUpdateTransferring = 1;
constexpr int kUpdateSuccess = 3;
constexpr int kUpdateFailed = 4;
// Result reported for an upgrade that ended before the SDK could report one.
constexpr int kResultNotRun = -1;
// sigOTAResultUpdateCallback's back-end id for the outside SDK.
constexpr int kTeaBackend = 1;

// Registered with qAddPostRoutine, so the SDK is ended when the application object goes.
void postWorkerShutdown()
{
    TeaWork::shutdownProcessWorker();
}

}  // namespace

// The setting key read by rebootDelayMs().
const char* const TeaDevice::kRebootDelayKey = "tea_reboot_watchdog_ms";

TeaDevice::TeaDevice(QObject* parent) : IdentityDevice(parent)
{
    m_utf8Texts = true;
    // Created here, so m_cascades is never null in the methods below.
    createCascadeList();
}

TeaDevice::~TeaDevice()
{
    // Dropping the connections first keeps worker signals away from a device being destroyed.
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    // Only the device that created the worker's thread holds it.
    if (m_workerThread) {
        // Nothing can reach the worker once its thread stops: end the SDK first.
        TeaWork* w = TeaWork::processWorker();
        // Shut down only when the current worker lives on this device's thread.
        if (w && w->thread() == m_workerThread)
            w->shutdown();
        m_workerThread->quit();
        m_workerThread->wait();
        delete m_workerThread;
        m_workerThread = nullptr;
    }
    if (m_cascades) {
        // The models let go of the entries before they die with this object.
        const QList<AbstractDevice*> entries = m_cascades->snapshot();
        m_cascades->reset({});
        qDeleteAll(entries);
    }
}

// ---- identity ----

QString TeaDevice::getProduct()
{
    // A name stored in the record wins, then the model row's product, then the identity read from
    // the unit.
    if (m_record) {
        const QString name = m_record->get(QStringLiteral("device_name"));
        if (!name.isEmpty())
            return name;
    }
    if (m_modelRow)
        return m_modelRow->get(QStringLiteral("product")).toString();
    return read(&DeviceIdentity::product);
}

QString TeaDevice::getProductName()
{
    if (m_record) {
        const QString name = m_record->get(QStringLiteral("device_name"));
        if (!name.isEmpty())
            return name;
    }
    if (m_modelRow)
        return m_modelRow->get(QStringLiteral("name")).toString();
    return read(&DeviceIdentity::productName);
}

QString TeaDevice::getDeviceType()
{
    // With a model row, the row's answer is used even when it is empty.
    return m_modelRow ? m_modelRow->get(QStringLiteral("device_type")).toString() : read(&DeviceIdentity::deviceType);
}

QString TeaDevice::getDeviceModel()
{
    return m_modelRow ? m_modelRow->get(QStringLiteral("model")).toString() : read(&DeviceIdentity::deviceModel);
}

QVariant TeaDevice::getConfig(QString key)
{
    // Without a model row every key answers the int -1, which toString() renders as "-1".
    return m_modelRow ? m_modelRow->get(key) : QVariant(int(-1));
}

// ---- state and cascade ----

void TeaDevice::setState(int s)
{
    // A unit refused by the date gate stays refused whatever state it is given,
    // until it goes offline.
    const int effective = (m_upgradeDisabled && s > 0) ? 4 : s;
    // Compared after the date gate, so a refused unit given a positive state changes nothing.
    if (effective == m_state)
        return;
    // Entries receive the requested state, not the gated one; each applies its own gate in its own
    // setState.
    const QList<AbstractDevice*> entries = m_cascades->snapshot();
    for (int i = 0; i < entries.size(); ++i) {
        entries[i]->setState(s);
        emit m_cascades->stateChanged(i);
    }
    m_state = effective;
    emit stateChanged();
}

void TeaDevice::setMuteState(int mute)
{
    // Emits even when the value is unchanged.
    m_muteState = mute;
    emit muteStateChanged();
}

void TeaDevice::setUpdateState(int state)
{
    if (state == m_updateState)
        return;
    m_updateState = state;
    emit updateStateChanged();
}

int TeaDevice::getCount()
{
    return m_cascades->size();
}

AbstractDevice* TeaDevice::getCascade(int index)
{
    return m_cascades->at(index);
}

void TeaDevice::enumerateDevices(devCB cb)
{
    // An empty callback visits nothing.
    if (!cb)
        return;
    for (AbstractDevice* d : m_cascades->snapshot())
        cb(d);
}

void TeaDevice::setDeviceName(const char* name)
{
    // Without a stored record the name is dropped.
    if (!m_record)
        return;
    // A null name is stored as an empty string, and sync() writes the record out.
    m_record->set(QStringLiteral("device_name"), QString::fromUtf8(name ? name : ""));
    m_record->sync();
}

void TeaDevice::createCascadeList()
{
    // A second call publishes an empty list first, so the old entries are scheduled for deletion
    // before the list is replaced.
    if (m_cascades)
        publishCascades({});
    m_cascades = std::make_shared<DeviceList>();
}

void TeaDevice::publishCascades(const QList<AbstractDevice*>& next)
{
    const QList<AbstractDevice*> old = m_cascades->snapshot();
    // deviceReset() reaches the models while every entry they knew still lives.
    m_cascades->reset(next);
    // Only entries absent from the next list are deleted, and later through the event loop, so the
    // models never see a dead entry.
    for (AbstractDevice* d : old)
        if (!next.contains(d))
            d->deleteLater();
}

// ---- connection ----

int TeaDevice::connect(int vid, int pid, wchar_t* serial_number)
{
    Q_UNUSED(vid)
    Q_UNUSED(pid)
    Q_UNUSED(serial_number)
    TeaWork* w = TeaWork::processWorker();
    // Only the connect that creates the worker counts as the first of the process.
    const bool firstOfProcess = !w;
    if (!w) {
        w = TeaWork::createProcessWorker();
        // A thread left from an earlier worker of this device is stopped and freed first.
        if (m_workerThread) {
            m_workerThread->quit();
            m_workerThread->wait();
            delete m_workerThread;
        }
        // This device owns the thread; its destructor stops it and shuts the worker down.
        m_workerThread = new QThread;
        m_workerThread->setObjectName(QStringLiteral("TeaWork"));
        w->moveToThread(m_workerThread);
        m_workerThread->start(QThread::InheritPriority);
        // The worker's own pair, made once: start-up, and a device change asks
        // for the device information again.
        QObject::connect(w, &TeaWork::sigConnect, w, &TeaWork::initSdk);
        QObject::connect(w, &TeaWork::sigDeviceChanged, w, &TeaWork::getDeviceInfo);
        // Ends the SDK once the application object goes, after the devices.
        static bool routineAdded = false;
        if (!routineAdded && QCoreApplication::instance()) {
            qAddPostRoutine(postWorkerShutdown);
            routineAdded = true;
        }
    }

    // A second connect without a disconnect must not double every request.
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    auto& c = m_connections;
    // m_worker also marks the device as connected for toWorker and reboot.
    m_worker = w;

    // An answer already queued when the device disconnects still arrives; the
    // link generation tells it to go.
    const int link = ++m_linkGeneration;
    // Each lambda compares the generation it captured with the current one, which disconnect and a
    // later connect raise.
    c << QObject::connect(w, &TeaWork::sigonGetDeviceInfo, this, [this, link](QString info) {
        if (link == m_linkGeneration)
            onGetDeviceInformation(info);
    });
    c << QObject::connect(w, &TeaWork::sigOTAStateChange, this, [this, link](int progress) {
        if (link == m_linkGeneration)
            onTeaProgressUpdate(progress);
    });
    c << QObject::connect(w, &TeaWork::sigOTAResultUpdate, this, [this, link](int result) {
        if (link == m_linkGeneration)
            onTeaStateUpdate(result);
    });
    // The rest are forwarded straight to the device's own signals, with no generation check.
    c << QObject::connect(w, &TeaWork::sigModeStatusUpdate, this, &AbstractDevice::sigTeaModeStateUpdate);
    c << QObject::connect(w, &TeaWork::sigMuteStateUpdate, this, &AbstractDevice::sigTeaMuteStateUpdate);
    c << QObject::connect(w, &TeaWork::sigDeviceSpeakerOverallEqModeStateUpdate, this,
                          &AbstractDevice::sigTeaDeviceSpeakerOverallEqModeStateUpdate);
    c << QObject::connect(w, &TeaWork::sigDeviceSpeakerOverallVolumeUpdate, this,
                          &AbstractDevice::sigTeaDeviceSpeakerOverallVolumeUpdate);
    c << QObject::connect(w, &TeaWork::sigDeviceOrientationModeStateUpdate, this,
                          &AbstractDevice::sigTeaDeviceOrientationModeStateUpdate);
    c << QObject::connect(w, &TeaWork::sigDeviceSpeakerMaxVolumeStateUpdate, this,
                          &AbstractDevice::sigTeaDeviceSpeakerMaxVolumeStateUpdate);
    c << QObject::connect(w, &TeaWork::sigDevicePreprocessUserMicrophoneDelayUpdate, this,
                          &AbstractDevice::sigTeaDevicePreprocessUserMicrophoneDelayUpdate);
    c << QObject::connect(w, &TeaWork::sigDevicePreprocessZoomingModeStateUpdate, this,
                          &AbstractDevice::sigTeaDevicePreprocessZoomingModeStateUpdate);
    c << QObject::connect(w, &TeaWork::sigDevicePreprocessRangeModeStateUpdate, this,
                          &AbstractDevice::sigTeaDevicePreprocessRangeModeStateUpdate);
    c << QObject::connect(w, &TeaWork::sigDeviceExceptionUpdate, this, &AbstractDevice::sigTeaDeviceExceptionUpdate);
    c << QObject::connect(w, &TeaWork::sigDevicePreprocessAiNsAggressivenessUpdate, this,
                          &AbstractDevice::sigTeaDevicePreprocessAiNsAggressivenessUpdate);
    c << QObject::connect(w, &TeaWork::sigDevicePreprocessTraditionalNsAggressivenessUpdate, this,
                          &AbstractDevice::sigTeaDevicePreprocessTraditionalNsAggressivenessUpdate);
    c << QObject::connect(w, &TeaWork::sigDeviceOverallWorkingModeStateUpdate, this,
                          &AbstractDevice::sigTeaDeviceOverallWorkingModeStateUpdate);

    // Posted after the connections, so start-up runs before any later request.
    emit w->sigConnect();
    // Start-up reports the units only once per process; a system plugged in
    // again (or a second one) asks for them itself, since the SDK's own change
    // report may have come while the interface was still away.
    if (!firstOfProcess)
        getDeviceInfo();
    return 0;
}

int TeaDevice::disconnect()
{
    // A pending reboot watchdog is cancelled by raising its generation.
    if (m_waitingForReboot) {
        qInfo() << "device disconnected after upgrade success, skip manual reboot";
        m_waitingForReboot = false;
        ++m_rebootGeneration;
    }
    // Only what this device made: the manager's, the models' and the pages'
    // connections, and those of other devices, stay.
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_worker = nullptr;
    // Answers already queued under the old generation are dropped on arrival.
    ++m_linkGeneration;
    // A scheduled retry finds this flag cleared and does nothing.
    m_retryPending = false;
    // A running upgrade ends as failed with -1 and the given reason.
    if (m_upgrading) {
        // The result can no longer arrive.
        qWarning() << "TeaDevice: disconnected during an upgrade of" << getSerialNumber();
        finishUpgrade(kResultNotRun, QStringLiteral("device disconnected"));
    }
    // The unit entries go with the connection.
    publishCascades({});
    return 0;
}

// ---- requests through the worker ----

void TeaDevice::toWorker(std::function<void(TeaWork*)> call)
{
    // Without a worker the request is dropped; callers still return their usual value.
    TeaWork* w = m_worker.data();
    if (!w)
        return;
    // Queued, so the call runs on the worker's thread in posting order.
    QMetaObject::invokeMethod(
        w, [w, call = std::move(call)] { call(w); }, Qt::QueuedConnection);
}

int TeaDevice::getDeviceInfo()
{
    qInfo() << "TeaDevice::getDeviceInfo";
    toWorker([](TeaWork* w) { w->getDeviceInfo(); });
    return 0;
}

int TeaDevice::reboot()
{
    // Sent once the worker has it; without one (never connected) nothing is.
    if (!m_worker)
        return -1;
    toWorker([](TeaWork* w) { w->rebootDevice(); });
    return 0;
}

int TeaDevice::setTeaDeviceMode(int mode)
{
    toWorker([mode](TeaWork* w) { w->setDeviceMode(mode); });
    return 0;
}
int TeaDevice::getTeaDeviceMode()
{
    toWorker([](TeaWork* w) { w->getDeviceMode(); });
    return 0;
}
int TeaDevice::getTeaMuteState(int stream_type)
{
    // The serial is captured now, on the calling thread.
    toWorker([sn = getSerialNumber(), stream_type](TeaWork* w) { w->getMuteState(sn, stream_type); });
    return 0;
}
void TeaDevice::setTeaMuteState(int stream_type, int mute)
{
    toWorker([sn = getSerialNumber(), stream_type, mute](TeaWork* w) { w->setMuteState(sn, stream_type, mute); });
    // Emitted at once, before the worker has run the request; m_muteState is not changed here.
    emit muteStateChanged();
}
int TeaDevice::getTeaDeviceLog(QString path)
{
    toWorker([path](TeaWork* w) { w->getDeviceLog(path); });
    return 0;
}
int TeaDevice::setTeaDeviceSpeakerOverallVolume(float volume)
{
    toWorker([volume](TeaWork* w) { w->setDeviceSpeakerOverallVolume(volume); });
    return 0;
}
float TeaDevice::getTeaDeviceSpeakerOverallVolume()
{
    toWorker([](TeaWork* w) { w->getDeviceSpeakerOverallVolume(); });
    // The value arrives later through the worker's signal; 0 is only a placeholder.
    return 0.0f;
}
int TeaDevice::setTeaDeviceSpeakerMaxVolume(QString device_sn_str, float volume)
{
    toWorker([device_sn_str, volume](TeaWork* w) { w->setDeviceSpeakerMaxVolume(device_sn_str, volume); });
    return 0;
}
float TeaDevice::getTeaDeviceSpeakerMaxVolume(QString device_sn_str)
{
    toWorker([device_sn_str](TeaWork* w) { w->getDeviceSpeakerMaxVolume(device_sn_str); });
    return 0.0f;
}
int TeaDevice::setTeaDeviceUserMicrophoneDelay(QString device_sn_str, int volume)
{
    toWorker([device_sn_str, volume](TeaWork* w) { w->setDeviceUserMicrophoneDelay(device_sn_str, volume); });
    return 0;
}
int TeaDevice::getTeaDeviceUserMicrophoneDelay(QString device_sn_str)
{
    toWorker([device_sn_str](TeaWork* w) { w->getDeviceUserMicrophoneDelay(device_sn_str); });
    return 0;
}
int TeaDevice::setTeaDeviceSpeakerOverallEqMode(int mode)
{
    toWorker([mode](TeaWork* w) { w->setDeviceSpeakerOverallEqMode(mode); });
    return 0;
}
int TeaDevice::getTeaDeviceSpeakerOverallEqMode()
{
    toWorker([](TeaWork* w) { w->getDeviceSpeakerOverallEqMode(); });
    return 0;
}
int TeaDevice::setTeaDevicePreprocessZoomingMode(QString device_sn_str, int mode)
{
    toWorker([device_sn_str, mode](TeaWork* w) { w->setDevicePreprocessZoomingMode(device_sn_str, mode); });
    return 0;
}
int TeaDevice::getTeaDevicePreprocessZoomingMode(QString device_sn_str)
{
    toWorker([device_sn_str](TeaWork* w) { w->getDevicePreprocessZoomingMode(device_sn_str); });
    return 0;
}
int TeaDevice::setTeaDevicePreprocessRangeMode(QString device_sn_str, int mode)
{
    toWorker([device_sn_str, mode](TeaWork* w) { w->setDevicePreprocessRangeMode(device_sn_str, mode); });
    return 0;
}
int TeaDevice::getTeaDevicePreprocessRangeMode(QString device_sn_str)
{
    toWorker([device_sn_str](TeaWork* w) { w->getDevicePreprocessRangeMode(device_sn_str); });
    return 0;
}
int TeaDevice::setTeaDevicePreprocessOverallTraditionalNsAggressiveness(float aggr)
{
    toWorker([aggr](TeaWork* w) { w->setDevicePreprocessOverallTraditionalNsAggressiveness(aggr); });
    return 0;
}
float TeaDevice::getTeaDevicePreprocessOverallTraditionalNsAggressiveness()
{
    toWorker([](TeaWork* w) { w->getDevicePreprocessOverallTraditionalNsAggressiveness(); });
    return 0.0f;
}
int TeaDevice::setTeaDevicePreprocessOverallAiNsAggressiveness(float aggr)
{
    toWorker([aggr](TeaWork* w) { w->setDevicePreprocessOverallAiNsAggressiveness(aggr); });
    return 0;
}
float TeaDevice::getTeaDevicePreprocessOverallAiNsAggressiveness()
{
    toWorker([](TeaWork* w) { w->getDevicePreprocessOverallAiNsAggressiveness(); });
    return 0.0f;
}
int TeaDevice::setTeaDeviceOverallWorkingMode(int mode)
{
    toWorker([mode](TeaWork* w) { w->setDeviceOverallWorkingMode(mode); });
    return 0;
}
int TeaDevice::getTeaDeviceOverallWorkingMode()
{
    toWorker([](TeaWork* w) { w->getDeviceOverallWorkingMode(); });
    return 0;
}
int TeaDevice::setTeaDeviceOrientationMode(QString device_sn_str, int mode)
{
    toWorker([device_sn_str, mode](TeaWork* w) { w->setDeviceOrientationMode(device_sn_str, mode); });
    return 0;
}
int TeaDevice::getTeaDeviceOrientationMode(QString device_sn_str)
{
    toWorker([device_sn_str](TeaWork* w) { w->getDeviceOrientationMode(device_sn_str); });
    return 0;
}

// ---- device information ----

QString TeaDevice::applicationFolder() const
{
    // A folder supplied by the context overrides the executable's directory.
    if (const auto& folder = context()->applicationFolder)
        return folder();
    return QCoreApplication::applicationDirPath();
}

void TeaDevice::fillFrom(TeaDevice* d, const QString& sn, const QString& version)
{
    {
        // Identity fields are written under m_identityMutex, released before setImagePath.
        std::lock_guard<std::mutex> lock(d->m_identityMutex);
        d->m_identity.serialNumber = sn.toUtf8();
        d->m_identity.currentVersion = version.toUtf8();
        // An unknown latest version starts equal to the current one.
        if (d->m_identity.latestVersion.isEmpty())
            d->m_identity.latestVersion = d->m_identity.currentVersion;
    }
    // For application folder F and model M, the path is "file:" + F + "/resource/" + M +
    // "/X3.png".
    const QString image = QStringLiteral("file:") + applicationFolder() + QStringLiteral("/resource/")
        + d->getConfig(QStringLiteral("model")).toString() + QStringLiteral("/X3.png");
    d->setImagePath(image.toUtf8().constData());
}

void TeaDevice::applyDateGate(TeaDevice* entry, DeviceConfig* config)
{
    bool disable = false;
    // No threshold, or the text "0", leaves the unit enabled.
    const QVariant threshold = config ? config->get(QStringLiteral("upgradeEnableBySnDate")) : QVariant();
    if (threshold.isValid() && threshold.toString() != QLatin1String("0")) {
        const SerialNumberInfo info = parseSerialNumber(entry->getSerialNumber());
        // Dates are "YY-MM-DD"; an invalid threshold decodes to "", before which
        // nothing sorts.
        if (info.valid && info.productionDate < decodeSerialDate(threshold.toString()))
            disable = true;
    }
    // Called every time, so a later row with no threshold re-enables the unit.
    entry->setUpgradeDisabled(disable);
}

void TeaDevice::setUpgradeDisabled(bool disabled)
{
    if (disabled == m_upgradeDisabled)
        return;
    m_upgradeDisabled = disabled;
    if (disabled) {
        // setState maps a positive state to 4 while the gate is set.
        setState(Disabled);
    } else if (m_state == Disabled) {
        // Entries are parented to their system, so a re-enabled entry takes the system's state;
        // without one it goes Online.
        auto* top = qobject_cast<TeaDevice*>(parent());
        setState(top ? top->m_state : Online);
    }
}

void TeaDevice::onGetDeviceInformation(QString info)
{
    // Logged with secrets masked.
    qInfo().noquote() << QStringLiteral("onGetDeviceInformation: ") + vyrnos::maskConfigJsonSecrets(info);
    const QByteArray utf8 = info.toUtf8();
    // Input refused by acceptOutsideJson is ignored.
    if (!vyrnos::acceptOutsideJson(utf8, "the audio SDK's device information"))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        qInfo().noquote() << "onGetDeviceInformation err:" << error.errorString();
        // One retry pending at a time, however many bad answers come.
        if (!m_retryPending) {
            m_retryPending = true;
            // The retry waits context()->infoRetryMs and is tied to this object's lifetime.
            QTimer::singleShot(context()->infoRetryMs, this, [this] {
                if (!m_retryPending)
                    return;
                m_retryPending = false;
                getDeviceInfo();
            });
        }
        return;
    }
    // Valid JSON without all_device_info is ignored, with no retry.
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("all_device_info")))
        return;
    const QJsonValue all = doc.object().value(QStringLiteral("all_device_info"));
    if (!all.isArray()) {
        qWarning() << "onGetDeviceInformation: \"all_device_info\" is not an array, ignored";
        return;
    }
    // Units without a serial number cannot be told apart: they are left out.
    QList<QJsonObject> units;
    for (const QJsonValue& v : all.toArray()) {
        // toObject() on a non-object gives an empty object, so the isObject check is still needed.
        const QJsonObject o = v.toObject();
        if (!v.isObject() || !o.value(QStringLiteral("sn")).isString()
            || o.value(QStringLiteral("sn")).toString().isEmpty()) {
            qWarning().noquote() << "onGetDeviceInformation: unit without a serial number ignored:"
                                 << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
            continue;
        }
        units.append(o);
    }
    const int n = units.size();
    auto sn = [&](int i) { return units[i].value(QStringLiteral("sn")).toString(); };
    auto version = [&](int i) { return units[i].value(QStringLiteral("zunfel_version")).toString(); };

    // The first unit also fills the system's own identity.
    if (n > 0)
        fillFrom(this, sn(0), version(0));

    // Existing entries are reused by index: with three entries and two units the list is cut to
    // two and counts as changed.
    QList<AbstractDevice*> next = m_cascades->snapshot();
    bool changed = false;
    if (next.size() > n) {
        next = next.mid(0, n);
        changed = true;
    }

    const DeviceContextPtr ctx = context();
    DeviceConfigManager* configs = ctx->configs;
    DeviceInfoManager* infos = ctx->infos;
    for (int i = 0; i < n; ++i) {
        // A missing entry, or one that is not a TeaDevice, is replaced by a new one.
        auto* entry = i < next.size() ? qobject_cast<TeaDevice*>(next[i]) : nullptr;
        if (!entry) {
            entry = new TeaDevice(this);
            // A new unit is as online as the system it belongs to.
            entry->m_state = m_state;
            if (i < next.size())
                next[i] = entry;
            else
                next.append(entry);
            changed = true;
        }
        entry->m_brand = m_brand;
        const QString unitSn = sn(i);
        const QString unitVersion = version(i);
        // Same serial and version means the entry keeps its config, identity, gate and record
        // unchanged.
        if (entry->getSerialNumber() == unitSn && entry->getCurrentVersion() == unitVersion)
            continue;

        QString model = units[i].value(QStringLiteral("product_name")).toString();
        // A JQ84S whose serial starts with OV2A takes the JQ84SC row.
        if (model == QLatin1String("JQ84S") && unitSn.startsWith(QLatin1String("OV2A")))
            model = QStringLiteral("JQ84SC");
        DeviceConfig* row = configs ? configs->getConfig(model, QString()) : nullptr;
        // Without its own row the unit uses the system's model row.
        DeviceConfig* effective = row ? row : m_modelRow;
        entry->setDeviceConf(effective);
        // The first unit's row also becomes the system's.
        if (i == 0)
            setDeviceConf(effective);

        fillFrom(entry, unitSn, unitVersion);
        applyDateGate(entry, effective);

        if (infos) {
            DeviceInfo* record = infos->getDeviceInfo(unitSn);
            // A serial seen for the first time gets a new record.
            if (!record)
                record = infos->createDeviceInfo(unitSn, QString(), entry->getDeviceModel(), unitVersion);
            entry->setDeviceLocalInfo(record);
            if (i == 0)
                m_record = record;
        }
        changed = true;
    }

    if (!changed) {
        // Listeners get chainReported even when nothing changed.
        emit m_cascades->chainReported();
        return;
    }
    if (m_syncFunc) {
        // The history keeps the name the user gave; the product-name member is
        // empty for these systems and would wipe it.
        const QString own = read(&DeviceIdentity::productName);
        const QString name = own.isEmpty() ? getProductName() : own;
        m_syncFunc(getSerialNumber(), name, getConfig(QStringLiteral("model")).toString(), getCurrentVersion(),
                   getCurrentVersion());
    }
    // Published before the signals, so listeners see the new list.
    publishCascades(next);
    emit m_cascades->chainReported();
    emit postCascadesChanged();
    emit sigDeviceInfoUpdate(this);
    // Asks for firmware by model with "0", the brand and whether update_customer is nonzero.
    emit deviceReadyToGetFirm(getConfig(QStringLiteral("model")).toString(), QStringLiteral("0"),
                              getConfig(QStringLiteral("brand")).toString(),
                              getConfig(QStringLiteral("update_customer")).toInt() != 0);
}

// ---- upgrade ----

QString TeaDevice::flashRefusal(int, const QString&, bool)
{
    // The SDK upgrades the whole system: any destination means all of it.
    if (m_connections.isEmpty())
        return QStringLiteral("the device is not connected");
    // An empty string means accepted; destination and the other arguments play no part.
    return QString();
}

int TeaDevice::flashFirmware(const QString& file, int dst, const QString&, bool)
{
    // The same test flashRefusal makes, since no connections means not connected.
    if (m_connections.isEmpty()) {
        qWarning().noquote() << "TeaDevice: upgrade refused, not connected:" << getSerialNumber();
        return -1;
    }
    // The SDK answers a second start with "busy"; it must never get one.
    if (m_upgrading)
        return -1;
    // The destination is kept as a ushort.
    m_upgradeDst = ushort(dst);
    // Set before posting, so a second start is refused at once.
    m_upgrading = true;
    // The owner verified the file already.
    toWorker([file](TeaWork* w) { w->startDeviceOTA(file, QString()); });
    return 0;
}

void TeaDevice::markUpgradeFailed(int, const QString&, bool)
{
    // A failure reported while an upgrade runs leaves the running one's display alone.
    if (!m_upgrading)
        showResult(kUpdateFailed);
}

void TeaDevice::onTeaProgressUpdate(int progress)
{
    // The whole system is being written: the device shows it too.
    if (progress != 0)
        setState(Updating);
    setUpdateProgress(progress);
    setUpdateState(kUpdateTransferring);
    const QList<AbstractDevice*> entries = m_cascades->snapshot();
    for (int i = 0; i < entries.size(); ++i) {
        if (progress != 0)
            entries[i]->setState(Updating);
        entries[i]->setUpdateProgress(progress);
        entries[i]->setUpdateState(kUpdateTransferring);
        emit m_cascades->stateChanged(i);
        emit m_cascades->postUpdateProgressChanged(i);
    }
    // Only an upgrade handed over through flashFirmware reports progress to its owner.
    if (m_upgrading)
        emit upgradeProgress(progress);
}

void TeaDevice::onTeaStateUpdate(int result)
{
    qInfo() << "onTeaStateUpdate" << result;
    // A success arms the watchdog; a disconnect before it fires cancels it through
    // m_rebootGeneration.
    if (result == 0) {
        m_waitingForReboot = true;
        const int generation = ++m_rebootGeneration;
        QTimer::singleShot(rebootDelayMs(), this, [this, generation] { rebootWatchdog(generation); });
    }
    finishUpgrade(result);
}

void TeaDevice::showResult(int updateState)
{
    const QList<AbstractDevice*> entries = m_cascades->snapshot();
    for (int i = 0; i < entries.size(); ++i) {
        entries[i]->setUpdateProgress(0);
        entries[i]->setState(Online);
        entries[i]->setUpdateState(updateState);
        emit m_cascades->stateChanged(i);
        emit m_cascades->postUpdateProgressChanged(i);
        emit m_cascades->postUpdateStateChanged(i);
    }
    // Set directly, without a progress signal.
    m_updateProgress = 0;
    setUpdateState(updateState);
    // Only an Updating or Downloading system goes back Online.
    if (m_state == Updating || m_state == Downloading)
        setState(Online);
    emit postUpdateStateChanged(updateState);
}

void TeaDevice::finishUpgrade(int result, const QString& reason)
{
    // Only an upgrade the owner handed over has an end to report.
    const bool handedOver = m_upgrading;
    m_upgrading = false;
    // Result 0 shows success; any other value shows failure.
    showResult(result == 0 ? kUpdateSuccess : kUpdateFailed);
    // Emitted even for an upgrade the owner did not hand over.
    emit sigOTAResultUpdateCallback(kTeaBackend, result);
    if (!handedOver)
        return;
    // With result 5 and no reason, the text is "the system reported error 5".
    emit upgradeEnded(result,
                      result == 0
                          ? QString()
                          : (reason.isEmpty() ? QStringLiteral("the system reported error %1").arg(result) : reason));
}

int TeaDevice::rebootDelayMs() const
{
    if (const auto& setting = context()->setting) {
        bool ok = false;
        const int ms = setting(QString::fromLatin1(kRebootDelayKey)).toInt(&ok);
        // A setting that is not a number, or negative, falls back to the default; "0" fires the
        // watchdog on the next event loop turn.
        if (ok && ms >= 0)
            return ms;
    }
    return kDefaultRebootDelayMs;
}

void TeaDevice::rebootWatchdog(int generation)
{
    // A disconnect or a newer success makes an older watchdog do nothing.
    if (!m_waitingForReboot || generation != m_rebootGeneration)
        return;
    qInfo() << "device did not reboot after upgrade success, reboot manually";
    m_waitingForReboot = false;
    // reboot() sends nothing when the device has no worker.
    reboot();
}
