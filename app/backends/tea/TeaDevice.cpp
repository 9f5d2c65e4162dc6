#include "TeaDevice.h"

#include "TeaWork.h"
#include "outsidejsonlog.h"
#include "secrets.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicelst.h"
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

QString text(const QByteArray& bytes) {
  // Up to the first zero byte; the SDK's texts are UTF-8.
  const int end = bytes.indexOf('\0');
  return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

QByteArray copy(const char* s) { return s ? QByteArray(s) : QByteArray(); }

void postWorkerShutdown() { TeaWork::shutdownProcessWorker(); }

}  // namespace

const char* const TeaDevice::kRebootDelayKey = "tea_reboot_watchdog_ms";

TeaDevice::TeaDevice(QObject* parent) : AbstractDevice(parent) {
  createCascadeList();
}

TeaDevice::~TeaDevice() {
  for (const auto& c : m_connections) QObject::disconnect(c);
  m_connections.clear();
  if (m_workerThread) {
    // Nothing can reach the worker once its thread stops: end the SDK first.
    TeaWork* w = TeaWork::processWorker();
    if (w && w->thread() == m_workerThread) w->shutdown();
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

void TeaDevice::setProduct(const char* str) { m_product = copy(str); }
void TeaDevice::setProductName(const char* str) { m_productName = copy(str); }
void TeaDevice::setDeviceType(const char* str) { m_deviceType = copy(str); }
void TeaDevice::setSerialNumber(const char* str) { m_serialNumber = copy(str); }
void TeaDevice::setSerialNumberUsb(const char* str) { m_serialNumberUsb = copy(str); }
void TeaDevice::setCurrentVersion(const char* str) { m_currentVersion = copy(str); }
void TeaDevice::setLatestVersion(const char* str) { m_latestVersion = copy(str); }
void TeaDevice::setUniqueId(const char* str) { m_uniqueId = copy(str); }
void TeaDevice::setPath(const char* str) { m_path = copy(str); }
void TeaDevice::setImagePath(const char* str) { m_imagePath = copy(str); }
void TeaDevice::setDeviceModel(const char* str) { m_deviceModel = copy(str); }
void TeaDevice::setDeviceX(QString strX) { m_deviceX = strX.toUtf8(); }
void TeaDevice::setDeviceY(QString strY) { m_deviceY = strY.toUtf8(); }
void TeaDevice::setDeviceZ(QString strZ) { m_deviceZ = strZ.toUtf8(); }
void TeaDevice::setRotation(QString rotation) { m_rotation = rotation.toUtf8(); }
void TeaDevice::setOrientation(QString orientation) { m_orientation = orientation.toUtf8(); }
void TeaDevice::setSpeakerHeight(QString speaker_height) { m_speakerHeight = speaker_height.toUtf8(); }

QString TeaDevice::getProduct() {
  if (m_record) {
    const QString name = m_record->get(QStringLiteral("device_name"));
    if (!name.isEmpty()) return name;
  }
  if (m_config) return m_config->get(QStringLiteral("product")).toString();
  return text(m_product);
}

QString TeaDevice::getProductName() {
  if (m_record) {
    const QString name = m_record->get(QStringLiteral("device_name"));
    if (!name.isEmpty()) return name;
  }
  if (m_config) return m_config->get(QStringLiteral("name")).toString();
  return text(m_productName);
}

QString TeaDevice::getDeviceType() {
  return m_config ? m_config->get(QStringLiteral("device_type")).toString() : text(m_deviceType);
}

QString TeaDevice::getDeviceModel() {
  return m_config ? m_config->get(QStringLiteral("model")).toString() : text(m_deviceModel);
}

QString TeaDevice::getSerialNumber() { return text(m_serialNumber); }
QString TeaDevice::getSerialNumberUsb() { return text(m_serialNumberUsb); }
QString TeaDevice::getCurrentVersion() { return text(m_currentVersion); }
QString TeaDevice::getLatestVersion() { return text(m_latestVersion); }
QString TeaDevice::getUniqueId() { return text(m_uniqueId); }
QString TeaDevice::getPath() { return text(m_path); }
QString TeaDevice::getImagePath() { return text(m_imagePath); }
QString TeaDevice::getDeviceX() { return text(m_deviceX); }
QString TeaDevice::getDeviceY() { return text(m_deviceY); }
QString TeaDevice::getDeviceZ() { return text(m_deviceZ); }
QString TeaDevice::getRotation() { return text(m_rotation); }
QString TeaDevice::getOrientation() { return text(m_orientation); }
QString TeaDevice::getSpeakerHeight() { return text(m_speakerHeight); }

QVariant TeaDevice::getConfig(QString key) { return m_config ? m_config->get(key) : QVariant(int(-1)); }

// ---- state and cascade ----

void TeaDevice::setState(int s) {
  // A unit refused by the date gate stays refused whatever state it is given,
  // until it goes offline.
  const int effective = (m_upgradeDisabled && s > 0) ? 4 : s;
  if (effective == m_state) return;
  const QList<AbstractDevice*> entries = m_cascades->snapshot();
  for (int i = 0; i < entries.size(); ++i) {
    entries[i]->setState(s);
    emit m_cascades->stateChanged(i);
  }
  m_state = effective;
  emit stateChanged();
}

void TeaDevice::setMuteState(int mute) {
  m_muteState = mute;
  emit muteStateChanged();
}

void TeaDevice::setUpdateState(int state) {
  if (state == m_updateState) return;
  m_updateState = state;
  emit updateStateChanged();
}

int TeaDevice::getCount() { return m_cascades->size(); }

AbstractDevice* TeaDevice::getCascade(int index) { return m_cascades->at(index); }

void TeaDevice::enumerateDevices(devCB cb) {
  if (!cb) return;
  for (AbstractDevice* d : m_cascades->snapshot()) cb(d);
}

void TeaDevice::setDeviceName(const char* name) {
  if (!m_record) return;
  m_record->set(QStringLiteral("device_name"), QString::fromUtf8(name ? name : ""));
  m_record->sync();
}

void TeaDevice::createCascadeList() {
  if (m_cascades) publishCascades({});
  m_cascades = std::make_shared<DeviceLst>();
}

void TeaDevice::publishCascades(const QList<AbstractDevice*>& next) {
  const QList<AbstractDevice*> old = m_cascades->snapshot();
  // deviceReset() reaches the models while every entry they knew still lives.
  m_cascades->reset(next);
  for (AbstractDevice* d : old)
    if (!next.contains(d)) d->deleteLater();
}

// ---- connection ----

int TeaDevice::connect(int vid, int pid, wchar_t* serial_number) {
  Q_UNUSED(vid)
  Q_UNUSED(pid)
  Q_UNUSED(serial_number)
  TeaWork* w = TeaWork::processWorker();
  const bool firstOfProcess = !w;
  if (!w) {
    w = TeaWork::createProcessWorker();
    if (m_workerThread) {
      m_workerThread->quit();
      m_workerThread->wait();
      delete m_workerThread;
    }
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
  for (const auto& c : m_connections) QObject::disconnect(c);
  m_connections.clear();
  auto& c = m_connections;

  c << QObject::connect(this, &TeaDevice::sigGetDeviceInfo, w, &TeaWork::getDeviceInfo);
  c << QObject::connect(this, &TeaDevice::sigStartUpgrade, w, &TeaWork::startDeviceOTA);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceMode, w, &TeaWork::setDeviceMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceMode, w, &TeaWork::getDeviceMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaMuteState, w, &TeaWork::getMuteState);
  c << QObject::connect(this, &TeaDevice::sigSetTeaMuteState, w, &TeaWork::setMuteState);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceLog, w, &TeaWork::getDeviceLog);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceSpeakerOverallVolume, w,
                        &TeaWork::setDeviceSpeakerOverallVolume);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceSpeakerOverallVolume, w,
                        &TeaWork::getDeviceSpeakerOverallVolume);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceSpeakerMaxVolume, w, &TeaWork::setDeviceSpeakerMaxVolume);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceSpeakerMaxVolume, w, &TeaWork::getDeviceSpeakerMaxVolume);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceUserMicrophoneDelay, w,
                        &TeaWork::setDeviceUserMicrophoneDelay);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceUserMicrophoneDelay, w,
                        &TeaWork::getDeviceUserMicrophoneDelay);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceSpeakerOverallEqMode, w,
                        &TeaWork::setDeviceSpeakerOverallEqMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceSpeakerOverallEqMode, w,
                        &TeaWork::getDeviceSpeakerOverallEqMode);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDevicePreprocessZoomingMode, w,
                        &TeaWork::setDevicePreprocessZoomingMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDevicePreprocessZoomingMode, w,
                        &TeaWork::getDevicePreprocessZoomingMode);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDevicePreprocessRangeMode, w,
                        &TeaWork::setDevicePreprocessRangeMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDevicePreprocessRangeMode, w,
                        &TeaWork::getDevicePreprocessRangeMode);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDevicePreprocessOverallTraditionalNsAggressiveness, w,
                        &TeaWork::setDevicePreprocessOverallTraditionalNsAggressiveness);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDevicePreprocessOverallTraditionalNsAggressiveness, w,
                        &TeaWork::getDevicePreprocessOverallTraditionalNsAggressiveness);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDevicePreprocessOverallAiNsAggressiveness, w,
                        &TeaWork::setDevicePreprocessOverallAiNsAggressiveness);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDevicePreprocessOverallAiNsAggressiveness, w,
                        &TeaWork::getDevicePreprocessOverallAiNsAggressiveness);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceOverallWorkingMode, w,
                        &TeaWork::setDeviceOverallWorkingMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceOverallWorkingMode, w,
                        &TeaWork::getDeviceOverallWorkingMode);
  c << QObject::connect(this, &TeaDevice::sigSetTeaDeviceOrientationMode, w, &TeaWork::setDeviceOrientationMode);
  c << QObject::connect(this, &TeaDevice::sigGetTeaDeviceOrientationMode, w, &TeaWork::getDeviceOrientationMode);
  c << QObject::connect(this, &TeaDevice::sigReboot, w, &TeaWork::rebootDevice);

  // An answer already queued when the device disconnects still arrives; the
  // link generation tells it to go.
  const int link = ++m_linkGeneration;
  c << QObject::connect(w, &TeaWork::sigonGetDeviceInfo, this, [this, link](QString info) {
    if (link == m_linkGeneration) onGetDeviceInformation(info);
  });
  c << QObject::connect(w, &TeaWork::sigOTAStateChange, this, [this, link](int progress) {
    if (link == m_linkGeneration) onTeaProgressUpdate(progress);
  });
  c << QObject::connect(w, &TeaWork::sigOTAResultUpdate, this, [this, link](int result) {
    if (link == m_linkGeneration) onTeaStateUpdate(result);
  });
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
  if (!firstOfProcess) getDeviceInfo();
  return 0;
}

int TeaDevice::disconnect() {
  if (m_waitingForReboot) {
    qInfo() << "device disconnected after upgrade success, skip manual reboot";
    m_waitingForReboot = false;
    ++m_rebootGeneration;
  }
  // Only what this device made: the manager's, the models' and the pages'
  // connections, and those of other devices, stay.
  for (const auto& c : m_connections) QObject::disconnect(c);
  m_connections.clear();
  ++m_linkGeneration;
  m_retryPending = false;
  if (m_upgrading) {
    // The result can no longer arrive.
    qWarning() << "TeaDevice: disconnected during an upgrade of" << getSerialNumber();
    finishUpgrade(kResultNotRun, QStringLiteral("device disconnected"));
  }
  publishCascades({});
  return 0;
}

// ---- requests through the worker ----

int TeaDevice::getDeviceInfo() {
  qInfo() << "TeaDevice::getDeviceInfo";
  emit sigGetDeviceInfo();
  return 0;
}

int TeaDevice::reboot() {
  emit sigReboot();
  return -1;
}

int TeaDevice::setTeaDeviceMode(int mode) {
  emit sigSetTeaDeviceMode(mode);
  return 0;
}
int TeaDevice::getTeaDeviceMode() {
  emit sigGetTeaDeviceMode();
  return 0;
}
int TeaDevice::getTeaMuteState(int stream_type) {
  emit sigGetTeaMuteState(getSerialNumber(), stream_type);
  return 0;
}
void TeaDevice::setTeaMuteState(int stream_type, int mute) {
  emit sigSetTeaMuteState(getSerialNumber(), stream_type, mute);
  emit muteStateChanged();
}
int TeaDevice::getTeaDeviceLog(QString path) {
  emit sigGetTeaDeviceLog(path);
  return 0;
}
int TeaDevice::setTeaDeviceSpeakerOverallVolume(float volume) {
  emit sigSetTeaDeviceSpeakerOverallVolume(volume);
  return 0;
}
float TeaDevice::getTeaDeviceSpeakerOverallVolume() {
  emit sigGetTeaDeviceSpeakerOverallVolume();
  return 0.0f;
}
int TeaDevice::setTeaDeviceSpeakerMaxVolume(QString device_sn_str, float volume) {
  emit sigSetTeaDeviceSpeakerMaxVolume(device_sn_str, volume);
  return 0;
}
float TeaDevice::getTeaDeviceSpeakerMaxVolume(QString device_sn_str) {
  emit sigGetTeaDeviceSpeakerMaxVolume(device_sn_str);
  return 0.0f;
}
int TeaDevice::setTeaDeviceUserMicrophoneDelay(QString device_sn_str, int volume) {
  emit sigSetTeaDeviceUserMicrophoneDelay(device_sn_str, volume);
  return 0;
}
int TeaDevice::getTeaDeviceUserMicrophoneDelay(QString device_sn_str) {
  emit sigGetTeaDeviceUserMicrophoneDelay(device_sn_str);
  return 0;
}
int TeaDevice::setTeaDeviceSpeakerOverallEqMode(int mode) {
  emit sigSetTeaDeviceSpeakerOverallEqMode(mode);
  return 0;
}
int TeaDevice::getTeaDeviceSpeakerOverallEqMode() {
  emit sigGetTeaDeviceSpeakerOverallEqMode();
  return 0;
}
int TeaDevice::setTeaDevicePreprocessZoomingMode(QString device_sn_str, int mode) {
  emit sigSetTeaDevicePreprocessZoomingMode(device_sn_str, mode);
  return 0;
}
int TeaDevice::getTeaDevicePreprocessZoomingMode(QString device_sn_str) {
  emit sigGetTeaDevicePreprocessZoomingMode(device_sn_str);
  return 0;
}
int TeaDevice::setTeaDevicePreprocessRangeMode(QString device_sn_str, int mode) {
  emit sigSetTeaDevicePreprocessRangeMode(device_sn_str, mode);
  return 0;
}
int TeaDevice::getTeaDevicePreprocessRangeMode(QString device_sn_str) {
  emit sigGetTeaDevicePreprocessRangeMode(device_sn_str);
  return 0;
}
int TeaDevice::setTeaDevicePreprocessOverallTraditionalNsAggressiveness(float aggr) {
  emit sigSetTeaDevicePreprocessOverallTraditionalNsAggressiveness(aggr);
  return 0;
}
float TeaDevice::getTeaDevicePreprocessOverallTraditionalNsAggressiveness() {
  emit sigGetTeaDevicePreprocessOverallTraditionalNsAggressiveness();
  return 0.0f;
}
int TeaDevice::setTeaDevicePreprocessOverallAiNsAggressiveness(float aggr) {
  emit sigSetTeaDevicePreprocessOverallAiNsAggressiveness(aggr);
  return 0;
}
float TeaDevice::getTeaDevicePreprocessOverallAiNsAggressiveness() {
  emit sigGetTeaDevicePreprocessOverallAiNsAggressiveness();
  return 0.0f;
}
int TeaDevice::setTeaDeviceOverallWorkingMode(int mode) {
  emit sigSetTeaDeviceOverallWorkingMode(mode);
  return 0;
}
int TeaDevice::getTeaDeviceOverallWorkingMode() {
  emit sigGetTeaDeviceOverallWorkingMode();
  return 0;
}
int TeaDevice::setTeaDeviceOrientationMode(QString device_sn_str, int mode) {
  emit sigSetTeaDeviceOrientationMode(device_sn_str, mode);
  return 0;
}
int TeaDevice::getTeaDeviceOrientationMode(QString device_sn_str) {
  emit sigGetTeaDeviceOrientationMode(device_sn_str);
  return 0;
}

// ---- device information ----

QString TeaDevice::applicationFolder() const {
  if (const auto& folder = context()->applicationFolder) return folder();
  return QCoreApplication::applicationDirPath();
}

void TeaDevice::fillFrom(TeaDevice* d, const QString& sn, const QString& version) {
  d->m_serialNumber = sn.toUtf8();
  d->m_currentVersion = version.toUtf8();
  if (d->m_latestVersion.isEmpty()) d->m_latestVersion = d->m_currentVersion;
  const QString image = QStringLiteral("file:") + applicationFolder() + QStringLiteral("/resource/") +
                        d->getConfig(QStringLiteral("model")).toString() + QStringLiteral("/X3.png");
  d->setImagePath(image.toUtf8().constData());
}

void TeaDevice::applyDateGate(TeaDevice* entry, DeviceConfig* config) {
  bool disable = false;
  const QVariant threshold = config ? config->get(QStringLiteral("upgradeEnableBySnDate")) : QVariant();
  if (threshold.isValid() && threshold.toString() != QLatin1String("0")) {
    const SerialNumberInfo info = parseSerialNumber(entry->getSerialNumber());
    // Dates are "YY-MM-DD"; an invalid threshold decodes to "", before which
    // nothing sorts.
    if (info.valid && info.productionDate < decodeSerialDate(threshold.toString())) disable = true;
  }
  entry->setUpgradeDisabled(disable);
}

void TeaDevice::setUpgradeDisabled(bool disabled) {
  if (disabled == m_upgradeDisabled) return;
  m_upgradeDisabled = disabled;
  if (disabled) {
    setState(Disabled);
  } else if (m_state == Disabled) {
    auto* top = qobject_cast<TeaDevice*>(parent());
    setState(top ? top->m_state : Online);
  }
}

void TeaDevice::onGetDeviceInformation(QString info) {
  qInfo().noquote() << QStringLiteral("onGetDeviceInformation: ") + vyrnos::maskConfigJsonSecrets(info);
  const QByteArray utf8 = info.toUtf8();
  if (!vyrnos::acceptOutsideJson(utf8, "the audio SDK's device information")) return;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError) {
    qInfo().noquote() << "onGetDeviceInformation err:" << error.errorString();
    // One retry pending at a time, however many bad answers come.
    if (!m_retryPending) {
      m_retryPending = true;
      QTimer::singleShot(context()->infoRetryMs, this, [this] {
        if (!m_retryPending) return;
        m_retryPending = false;
        getDeviceInfo();
      });
    }
    return;
  }
  if (!doc.isObject() || !doc.object().contains(QStringLiteral("all_device_info"))) return;
  const QJsonValue all = doc.object().value(QStringLiteral("all_device_info"));
  if (!all.isArray()) {
    qWarning() << "onGetDeviceInformation: \"all_device_info\" is not an array, ignored";
    return;
  }
  // Units without a serial number cannot be told apart: they are left out.
  QList<QJsonObject> units;
  for (const QJsonValue& v : all.toArray()) {
    const QJsonObject o = v.toObject();
    if (!v.isObject() || !o.value(QStringLiteral("sn")).isString() || o.value(QStringLiteral("sn")).toString().isEmpty()) {
      qWarning().noquote() << "onGetDeviceInformation: unit without a serial number ignored:"
                           << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
      continue;
    }
    units.append(o);
  }
  const int n = units.size();
  auto sn = [&](int i) { return units[i].value(QStringLiteral("sn")).toString(); };
  auto version = [&](int i) { return units[i].value(QStringLiteral("zunfel_version")).toString(); };

  if (n > 0) fillFrom(this, sn(0), version(0));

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
    if (entry->getSerialNumber() == unitSn && entry->getCurrentVersion() == unitVersion) continue;

    QString model = units[i].value(QStringLiteral("product_name")).toString();
    if (model == QLatin1String("JQ84S") && unitSn.startsWith(QLatin1String("OV2A"))) model = QStringLiteral("JQ84SC");
    DeviceConfig* row = configs ? configs->getConfig(model, QString()) : nullptr;
    DeviceConfig* effective = row ? row : m_config;
    entry->setDeviceConf(effective);
    if (i == 0) setDeviceConf(effective);

    fillFrom(entry, unitSn, unitVersion);
    applyDateGate(entry, effective);

    if (infos) {
      DeviceInfo* record = infos->getDeviceInfo(unitSn);
      if (!record) record = infos->createDeviceInfo(unitSn, QString(), entry->getDeviceModel(), unitVersion);
      entry->setDeviceLocalInfo(record);
      if (i == 0) m_record = record;
    }
    changed = true;
  }

  if (!changed) return;
  if (m_syncFunc) {
    // The history keeps the name the user gave; the product-name member is
    // empty for these systems and would wipe it.
    const QString name = m_productName.isEmpty() ? getProductName() : text(m_productName);
    m_syncFunc(getSerialNumber(), name, getConfig(QStringLiteral("model")).toString(), getCurrentVersion(),
               getCurrentVersion());
  }
  publishCascades(next);
  emit postCascadesChanged();
  emit sigDeviceInfoUpdate(this);
  emit deviceReadyToGetFirm(getConfig(QStringLiteral("model")).toString(), QStringLiteral("0"),
                            getConfig(QStringLiteral("brand")).toString(),
                            getConfig(QStringLiteral("update_customer")).toInt() != 0);
}

// ---- upgrade ----

QString TeaDevice::flashRefusal(int, const QString&, bool) {
  // The SDK upgrades the whole system: any destination means all of it.
  if (m_connections.isEmpty()) return QStringLiteral("the device is not connected");
  return QString();
}

int TeaDevice::flashFirmware(const QString& file, int dst, const QString&, bool) {
  if (m_connections.isEmpty()) {
    qWarning().noquote() << "TeaDevice: upgrade refused, not connected:" << getSerialNumber();
    return -1;
  }
  // The SDK answers a second start with "busy"; it must never get one.
  if (m_upgrading) return -1;
  m_upgradeDst = ushort(dst);
  m_upgrading = true;
  // The owner verified the file already.
  emit sigStartUpgrade(file, QString());
  return 0;
}

void TeaDevice::markUpgradeFailed(int, const QString&, bool) {
  if (!m_upgrading) showResult(kUpdateFailed);
}

void TeaDevice::onTeaProgressUpdate(int progress) {
  // The whole system is being written: the device shows it too.
  if (progress != 0) setState(Updating);
  setUpdateProgress(progress);
  setUpdateState(kUpdateTransferring);
  const QList<AbstractDevice*> entries = m_cascades->snapshot();
  for (int i = 0; i < entries.size(); ++i) {
    if (progress != 0) entries[i]->setState(Updating);
    entries[i]->setUpdateProgress(progress);
    entries[i]->setUpdateState(kUpdateTransferring);
    emit m_cascades->stateChanged(i);
    emit m_cascades->postUpdateProgressChanged(i);
  }
  if (m_upgrading) emit upgradeProgress(progress);
}

void TeaDevice::onTeaStateUpdate(int result) {
  qInfo() << "onTeaStateUpdate" << result;
  if (result == 0) {
    m_waitingForReboot = true;
    const int generation = ++m_rebootGeneration;
    QTimer::singleShot(rebootDelayMs(), this, [this, generation] { rebootWatchdog(generation); });
  }
  finishUpgrade(result);
}

void TeaDevice::showResult(int updateState) {
  const QList<AbstractDevice*> entries = m_cascades->snapshot();
  for (int i = 0; i < entries.size(); ++i) {
    entries[i]->setUpdateProgress(0);
    entries[i]->setState(Online);
    entries[i]->setUpdateState(updateState);
    emit m_cascades->stateChanged(i);
    emit m_cascades->postUpdateProgressChanged(i);
    emit m_cascades->postUpdateStateChanged(i);
  }
  m_updateProgress = 0;
  setUpdateState(updateState);
  if (m_state == Updating || m_state == Downloading) setState(Online);
  emit postUpdateStateChanged(updateState);
}

void TeaDevice::finishUpgrade(int result, const QString& reason) {
  // Only an upgrade the owner handed over has an end to report.
  const bool handedOver = m_upgrading;
  m_upgrading = false;
  showResult(result == 0 ? kUpdateSuccess : kUpdateFailed);
  emit sigOTAResultUpdateCallback(kTeaBackend, result);
  if (!handedOver) return;
  emit upgradeEnded(result, result == 0 ? QString()
                                        : (reason.isEmpty() ? QStringLiteral("the system reported error %1").arg(result)
                                                            : reason));
}

int TeaDevice::rebootDelayMs() const {
  if (const auto& setting = context()->setting) {
    bool ok = false;
    const int ms = setting(QString::fromLatin1(kRebootDelayKey)).toInt(&ok);
    if (ok && ms >= 0) return ms;
  }
  return kDefaultRebootDelayMs;
}

void TeaDevice::rebootWatchdog(int generation) {
  if (!m_waitingForReboot || generation != m_rebootGeneration) return;
  qInfo() << "device did not reboot after upgrade success, reboot manually";
  m_waitingForReboot = false;
  reboot();
}
