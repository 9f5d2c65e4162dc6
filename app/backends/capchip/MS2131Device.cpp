#include "MS2131Device.h"

#include "MtWork.h"
#include "deviceconfig.h"
#include "devicelst.h"

#include "cloud/sessionmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

namespace {
QPointer<SessionManager> g_session;

QString text8(const QByteArray& b)
{
    // Latin-1 up to the first zero byte.
    return QString::fromLatin1(b.constData(), static_cast<int>(qstrnlen(b.constData(), b.size())));
}
}  // namespace

void MS2131Device::setSessionManager(SessionManager* session)
{
    g_session = session;
}

MS2131Device::MS2131Device(QObject* parent) : AbstractDevice(parent)
{
    createCascadeList();
    m_cascades->append(this);
    if (g_session)
        QObject::connect(g_session.data(), &SessionManager::downLoadFirmFinish, this, &MS2131Device::downLoadFirmFinish);
}

MS2131Device::~MS2131Device()
{
    if (m_workerThread) {
        m_workerThread->quit();
        m_workerThread->wait();
        delete m_workerThread;
        m_workerThread = nullptr;
    }
    m_cascades.reset();
}

QString MS2131Device::getProduct()
{
    return m_config ? m_config->get(QStringLiteral("product")).toString() : QString();
}

QString MS2131Device::getProductName()
{
    return m_config ? m_config->get(QStringLiteral("name")).toString() : QString();
}

QString MS2131Device::getDeviceType()
{
    return m_config ? m_config->get(QStringLiteral("device_type")).toString() : text8(m_deviceType);
}

QString MS2131Device::getSerialNumber() { return text8(m_serialNumber); }
QString MS2131Device::getSerialNumberUsb() { return text8(m_serialNumberUsb); }
QString MS2131Device::getCurrentVersion() { return text8(m_currentVersion); }
QString MS2131Device::getLatestVersion() { return text8(m_latestVersion); }
QString MS2131Device::getPath() { return text8(m_path); }
QString MS2131Device::getImagePath() { return text8(m_imagePath); }

QVariant MS2131Device::getConfig(QString key)
{
    return m_config ? m_config->get(key) : QVariant();
}

void MS2131Device::setState(int s)
{
    if (s == m_state)
        return;
    m_state = s;
    if (m_cascades)
        emit m_cascades->stateChanged(0);
    emit stateChanged();
}

void MS2131Device::enumerateDevices(devCB cb)
{
    if (!cb || !m_cascades)
        return;
    for (AbstractDevice* d : m_cascades->snapshot())
        cb(d);
}

void MS2131Device::createCascadeList()
{
    m_cascades = std::make_shared<DeviceLst>();
}

MtWork* MS2131Device::runningWorker()
{
    // The device that finds the worker without a running thread (the first
    // to connect, or any after the owner of the last thread was destroyed)
    // starts one and owns it: a request must never run on the GUI thread.
    if (QThread* started = MtWork::startProcessWorker()) {
        if (m_workerThread) {
            m_workerThread->quit();
            m_workerThread->wait();
            delete m_workerThread;
        }
        m_workerThread = started;
    }
    return MtWork::processWorker();
}

void MS2131Device::wireWorkerResults(MtWork* worker)
{
    // Made once per device object and kept across reconnects: a result that
    // is still on its way when the device reconnects must arrive once.
    if (m_workerWired)
        return;
    m_workerWired = true;
    QObject::connect(worker, &MtWork::sigGetMicrophoneGain, this, &MS2131Device::onWorkerGetGain);
    QObject::connect(worker, &MtWork::sigSetMicrophoneGain, this, &MS2131Device::onWorkerSetGain);
    QObject::connect(worker, &MtWork::sigGetMicrophoneState, this, &MS2131Device::onWorkerGetMicState);
    QObject::connect(worker, &MtWork::sigSetMicrophoneState, this, &MS2131Device::onWorkerSetMicState);
    QObject::connect(worker, &MtWork::sigGetHDMIState, this, &MS2131Device::onWorkerGetHdmiState);
    QObject::connect(worker, &MtWork::sigSetHDMIState, this, &MS2131Device::onWorkerSetHdmiState);
    QObject::connect(worker, &MtWork::sigGetDeviceInfo, this, &MS2131Device::onWorkerDeviceInfo);
    QObject::connect(worker, &MtWork::sigOTAResultUpdate, this, &MS2131Device::onOTAResult);
}

int MS2131Device::connect(int vid, int pid, wchar_t* serial_number)
{
    Q_UNUSED(vid) Q_UNUSED(pid) Q_UNUSED(serial_number)
    MtWork* worker = runningWorker();
    wireWorkerResults(worker);

    // A second connect without a disconnect between them adds nothing.
    disconnect();

    // Each request counts as outstanding before it is posted, so that its
    // result is relayed by the device that asked.
    auto post = [this](Request kind, auto slot) {
        return [this, kind, slot](auto... args) {
            MtWork* w = runningWorker();
            ++m_pending[kind];
            QMetaObject::invokeMethod(
                w, [w, slot, args...] { (w->*slot)(args...); }, Qt::QueuedConnection);
        };
    };
    m_ownConnections << QObject::connect(this, &MS2131Device::sigStartUpgrade, this, post(Ota, &MtWork::upgrade))
                     << QObject::connect(this, &MS2131Device::sigGetDeviceInfo, this,
                                         post(Info, &MtWork::getDeviceInfo))
                     << QObject::connect(this, &AbstractDevice::getMicrophoneGain, this,
                                         post(GetGain, &MtWork::getMicrophoneGain))
                     << QObject::connect(this, &AbstractDevice::setMicrophoneGain, this,
                                         post(SetGain, &MtWork::setMicrophoneGain))
                     << QObject::connect(this, &AbstractDevice::getMicrophoneState, this,
                                         post(GetMic, &MtWork::getMicrophoneState))
                     << QObject::connect(this, &AbstractDevice::setMicrophoneState, this,
                                         post(SetMic, &MtWork::setMicrophoneState))
                     << QObject::connect(this, &AbstractDevice::getHDMIState, this,
                                         post(GetHdmi, &MtWork::getHDMIState))
                     << QObject::connect(this, &AbstractDevice::setHDMIState, this,
                                         post(SetHdmi, &MtWork::setHDMIState));

    // Finding and selecting the chip is queued before the information
    // request, so the information is read from the selected chip.
    QMetaObject::invokeMethod(worker, &MtWork::connectChip, Qt::QueuedConnection);
    emit sigGetDeviceInfo();
    return 0;
}

int MS2131Device::disconnect()
{
    // Only what this device made itself: the manager's, the models' and the
    // pages' connections stay for the next arrival.
    bool removed = false;
    for (const QMetaObject::Connection& c : qAsConst(m_ownConnections))
        removed = QObject::disconnect(c) || removed;
    m_ownConnections.clear();
    return removed ? 1 : 0;
}

bool MS2131Device::take(Request kind)
{
    if (m_pending[kind] <= 0)
        return false;
    --m_pending[kind];
    return true;
}

void MS2131Device::onWorkerDeviceInfo(QString serialNumber, QString version)
{
    if (take(Info))
        onGetDeviceInformation(serialNumber, version);
}

void MS2131Device::onWorkerGetGain(int gain)
{
    if (take(GetGain))
        emit sigGetMicrophoneGain(gain);
}

void MS2131Device::onWorkerSetGain(int result)
{
    if (take(SetGain))
        emit sigSetMicrophoneGain(result);
}

void MS2131Device::onWorkerGetMicState(int state)
{
    if (take(GetMic))
        emit sigGetMicrophoneState(state);
}

void MS2131Device::onWorkerSetMicState(int result)
{
    if (take(SetMic))
        emit sigSetMicrophoneState(result);
}

void MS2131Device::onWorkerGetHdmiState(int state)
{
    if (take(GetHdmi))
        emit sigGetHDMIState(state);
}

void MS2131Device::onWorkerSetHdmiState(int result)
{
    if (take(SetHdmi))
        emit sigSetHDMIState(result);
}

void MS2131Device::onOTAResult(int result)
{
    if (take(Ota))
        finishUpgrade(result);
}

void MS2131Device::finishUpgrade(int result)
{
    // A device unplugged meanwhile goes back offline, not online.
    setState(isConnected() ? 1 : 0);
    emit sigOTAResultUpdateCallback(3, result);
    emit deviceUpdateFin(getSerialNumber(), m_upgradeDst);
}

void MS2131Device::refreshImagePath()
{
    const QString path = QStringLiteral("file:") + QCoreApplication::applicationDirPath() +
                         QStringLiteral("/resource/") + getConfig(QStringLiteral("model")).toString() +
                         QStringLiteral("/X3.png");
    setImagePath(path.toUtf8().constData());
}

void MS2131Device::onGetDeviceInformation(QString serialNumber, QString version)
{
    setCurrentVersion(version.toLocal8Bit().constData());
    setSerialNumber(serialNumber.toLocal8Bit().constData());
    refreshImagePath();
    if (m_cascades) {
        emit m_cascades->deviceReset();
    }
    emit postCascadesChanged();
    emit sigDeviceInfoUpdate(this);
}

void MS2131Device::onStateUpdate(int state)
{
    qInfo() << "MS2131Device::onStateUpdate" << state;
    if (!m_cascades || m_cascades->isEmpty())
        return;
    if (AbstractDevice* d = m_cascades->at(0))
        d->setUpdateProgress(0);
    setState(state);
    emit m_cascades->stateChanged(0);
    emit m_cascades->postUpdateProgressChanged(0);
}

int MS2131Device::startUpgrade(QString file_path, ushort dst, QString md5)
{
    m_upgradeDst = dst;
    if (file_path.startsWith(QLatin1String("http"))) {
        m_firmwareUrl = file_path;
        setState(3);
        if (!g_session) {
            qInfo() << "MS2131Device::startUpgrade: no download service for" << file_path;
            m_firmwareUrl.clear();
            finishUpgrade(-1);
            return 0;
        }
        emit g_session->downLoadFirmStart(file_path, md5, QStringLiteral("firmware"));
        return 0;
    }
    setState(2);
    if (!isConnected()) {
        // Nobody would serve the request: the device is not connected.
        qInfo() << "MS2131Device::startUpgrade: device not connected," << file_path << "not written";
        finishUpgrade(-1);
        return 0;
    }
    emit sigStartUpgrade(file_path, md5);
    return 0;
}

void MS2131Device::downLoadFirmFinish(QString url, QString path)
{
    if (m_firmwareUrl.isEmpty() || url != m_firmwareUrl)
        return;
    m_firmwareUrl.clear();
    if (path.isEmpty()) {
        qInfo() << "MS2131Device: download of" << url << "failed";
        finishUpgrade(-1);
        return;
    }
    const ushort dst = m_upgradeDst;
    startUpgrade(path, dst, QString());
}
