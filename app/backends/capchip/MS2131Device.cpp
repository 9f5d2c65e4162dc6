#include "MS2131Device.h"

#include "MtWork.h"
#include "deviceconfig.h"
#include "devicelist.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <deque>
#include <mutex>

// Answers of the worker on their way to one device. The worker posts under
// the mutex and only while the device lives; the device empties it on its
// own thread.
struct MS2131Device::ResultBox
{
    std::mutex mutex;
    MS2131Device* target = nullptr;
    std::deque<Answer> answers;
};

MS2131Device::MS2131Device(QObject* parent) : ModelRowDevice(parent), m_box(std::make_shared<ResultBox>())
{
    m_box->target = this;
    createCascadeList();
    m_cascades->append(this);
}

MS2131Device::~MS2131Device()
{
    {
        std::lock_guard<std::mutex> lock(m_box->mutex);
        m_box->target = nullptr;
    }
    // Requests still queued wait for the next device that starts the worker.
    MtWork::stopProcessThread(m_workerThread);
    m_workerThread = nullptr;
    m_cascades.reset();
}

void MS2131Device::enumerateDevices(devCB cb)
{
    if (!cb || !m_cascades)
        return;
    for (AbstractDevice* d : m_cascades->snapshot())
        cb(d);
}

MtWork* MS2131Device::runningWorker()
{
    // The device that finds the worker without a running thread (the first
    // to connect, or any after the owner of the last thread was destroyed)
    // starts one and owns it: a request must never run on the GUI thread.
    if (QThread* started = MtWork::startProcessWorker()) {
        MtWork::stopProcessThread(m_workerThread);
        m_workerThread = started;
    }
    return MtWork::processWorker();
}

void MS2131Device::request(std::function<Answer(MtWork*)> work, Answer unavailable)
{
    // The path as it is when asked: a request never follows the device elsewhere.
    const QString path = getPath();
    post([work, unavailable, path](MtWork* w) { return w->selectChip(path) ? work(w) : unavailable; });
}

void MS2131Device::requestChip(std::function<Answer(MtWork*)> work, std::function<Answer(const QString&)> refused)
{
    const QString path = getPath();
    const QString serial = getSerialNumber();
    post([work, refused, path, serial](MtWork* w) {
        QString why;
        return w->selectChip(path, serial, &why) ? work(w) : refused(why);
    });
}

void MS2131Device::post(std::function<Answer(MtWork*)> work)
{
    MtWork* worker = runningWorker();
    std::shared_ptr<ResultBox> box = m_box;
    worker->post([worker, box, work] {
        Answer answer = work(worker);
        if (!answer)
            return;
        std::lock_guard<std::mutex> lock(box->mutex);
        if (!box->target)
            return;
        box->answers.push_back(std::move(answer));
        QMetaObject::invokeMethod(box->target, "drainWorkerResults", Qt::QueuedConnection);
    });
}

void MS2131Device::drainWorkerResults()
{
    std::deque<Answer> ready;
    {
        std::lock_guard<std::mutex> lock(m_box->mutex);
        ready.swap(m_box->answers);
    }
    for (Answer& answer : ready)
        answer(this);
}

int MS2131Device::connect(int vid, int pid, wchar_t* serial_number)
{
    Q_UNUSED(vid)
    Q_UNUSED(pid)
    Q_UNUSED(serial_number)
    // A second connect without a disconnect between them adds nothing.
    disconnect();

    auto on = [this](auto signal, auto handler) { m_ownConnections << QObject::connect(this, signal, this, handler); };
    // Without its chip a request answers as a failed library call would.
    on(&AbstractDevice::getMicrophoneGain, [this] {
        request(
            [](MtWork* w) -> Answer {
                const int gain = w->readMicrophoneGain();
                return [gain](MS2131Device* d) { emit d->sigGetMicrophoneGain(gain); };
            },
            [](MS2131Device* d) { emit d->sigGetMicrophoneGain(0); });
    });
    on(&AbstractDevice::setMicrophoneGain, [this](int gain) {
        request(
            [gain](MtWork* w) -> Answer {
                const int result = w->writeMicrophoneGain(gain);
                return [result](MS2131Device* d) { emit d->sigSetMicrophoneGain(result); };
            },
            [](MS2131Device* d) { emit d->sigSetMicrophoneGain(0); });
    });
    on(&AbstractDevice::getMicrophoneState, [this] {
        request(
            [](MtWork* w) -> Answer {
                const int state = w->readMicrophoneState();
                return [state](MS2131Device* d) { emit d->sigGetMicrophoneState(state); };
            },
            [](MS2131Device* d) { emit d->sigGetMicrophoneState(0); });
    });
    on(&AbstractDevice::setMicrophoneState, [this](int state) {
        request(
            [state](MtWork* w) -> Answer {
                const int result = w->writeMicrophoneState(state);
                return [result](MS2131Device* d) { emit d->sigSetMicrophoneState(result); };
            },
            [](MS2131Device* d) { emit d->sigSetMicrophoneState(0); });
    });
    on(&AbstractDevice::getHDMIState, [this] {
        request(
            [](MtWork* w) -> Answer {
                const int state = w->readHdmiState();
                return [state](MS2131Device* d) { emit d->sigGetHDMIState(state); };
            },
            [](MS2131Device* d) { emit d->sigGetHDMIState(0); });
    });
    on(&AbstractDevice::setHDMIState, [this](int state) {
        request(
            [state](MtWork* w) -> Answer {
                const int result = w->writeHdmiState(state);
                return [result](MS2131Device* d) { emit d->sigSetHDMIState(result); };
            },
            [](MS2131Device* d) { emit d->sigSetHDMIState(0); });
    });

    // The search runs before the information request, so a unit that has
    // just arrived is among the chips its request selects from.
    post([](MtWork* w) -> Answer {
        w->findChips();
        return {};
    });
    requestDeviceInfo();
    return 0;
}

void MS2131Device::requestDeviceInfo()
{
    request(
        [](MtWork* w) -> Answer {
            const MtWork::DeviceInfo info = w->readDeviceInfo();
            return [info](MS2131Device* d) { d->onGetDeviceInformation(info.serialNumber, info.version); };
        },
        [](MS2131Device* d) { d->onGetDeviceInformation(QString(), QString()); });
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

void MS2131Device::showResult(int updateState)
{
    setUpdateProgress(0);
    setUpdateState(updateState);
    if (m_cascades)
        emit m_cascades->postUpdateStateChanged(0);
    emit postUpdateStateChanged(updateState);
}

void MS2131Device::finishUpgrade(int result, const QString& reason)
{
    if (!m_flashing)
        return;
    m_flashing = false;
    showResult(result == 0 ? 3 : 4);
    emit sigOTAResultUpdateCallback(3, result);
    QString why = reason;
    if (result != 0 && why.isEmpty())
        why = isConnected() ? QStringLiteral("the chip's flash failed (%1)").arg(result)
                            : QStringLiteral("device disconnected");
    emit upgradeEnded(result, result == 0 ? QString() : why);
}

void MS2131Device::onGetDeviceInformation(QString serialNumber, QString version)
{
    setCurrentVersion(version.toLocal8Bit().constData());
    setSerialNumber(serialNumber.toLocal8Bit().constData());
    refreshImagePath();
    if (m_cascades) {
        emit m_cascades->deviceReset();
        emit m_cascades->chainReported();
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

QString MS2131Device::flashRefusal(int, const QString&, bool)
{
    // One flash: any destination means the whole chip.
    if (!isConnected())
        return QStringLiteral("the device is not connected");
    return QString();
}

AbstractDevice::FileCheck MS2131Device::firmwareFileCheck(int, const QString&, bool)
{
    return [](const QString& file) -> QString {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("the file cannot be read");
        // An empty image would erase the firmware and write nothing back.
        if (info.size() <= 0)
            return QStringLiteral("not a firmware file: it is empty");
        if (info.size() > MtWork::kMaxImageBytes)
            return QStringLiteral("not a firmware file: %1 bytes is more than the chip's flash takes").arg(info.size());
        return QString();
    };
}

int MS2131Device::flashFirmware(const QString& file, int dst, const QString&, bool)
{
    // A second flash would queue behind the first on the worker.
    if (!isConnected() || m_flashing)
        return -1;
    m_upgradeDst = ushort(dst);
    m_flashing = true;
    requestChip(
        [file](MtWork* w) -> Answer {
            const int result = w->download(file);
            return [result](MS2131Device* d) { d->finishUpgrade(result); };
        },
        [](const QString& why) -> Answer {
            return [why](MS2131Device* d) {
                d->finishUpgrade(-1, d->isConnected() ? why : QStringLiteral("device disconnected"));
            };
        });
    return 0;
}
