#include "MtWork.h"

#include "CapflashLibrary.h"

#include <capflash/capflash.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <cstring>

namespace {
MtWork* g_worker = nullptr;
QPointer<QThread> g_thread;
}  // namespace

QString serialFromFlash(const uint8_t* bytes, int size)
{
    int n = 0;
    while (n < size && bytes[n] != 0x00 && bytes[n] != 0xFF)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes), n);
}

MtWork::MtWork() : QObject(nullptr) {}

MtWork::~MtWork() = default;

MtWork* MtWork::processWorker()
{
    return g_worker;
}

QThread* MtWork::startProcessWorker()
{
    if (!g_worker) {
        g_worker = new MtWork;
        // Released after main returns; by then its thread has stopped.
        static struct Reaper {
            ~Reaper()
            {
                delete g_worker;
                g_worker = nullptr;
            }
        } reaper;
    }
    if (g_thread && g_thread->isRunning())
        return nullptr;

    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("MtWork"));
    MtWork* worker = g_worker;
    // When the thread stops (its owner is gone), requests still queued are
    // dropped rather than run on another thread, and the worker goes back to
    // the application's thread so that a later connect can start it again.
    QObject::connect(
        thread, &QThread::finished, worker,
        [worker] {
            QCoreApplication::removePostedEvents(worker);
            QCoreApplication* app = QCoreApplication::instance();
            if (app)
                worker->moveToThread(app->thread());
        },
        Qt::DirectConnection);
    worker->moveToThread(thread);
    g_thread = thread;
    thread->start(QThread::InheritPriority);
    return thread;
}

void MtWork::connectChip()
{
    auto lib = CapflashLibrary::current();
    const int found = lib->deviceConnect();
    qInfo() << "MS2131_upg_DeviceConnect return:" << found;
    const int selected = found > 0 ? lib->setChip(0) : 0;
    if (found > 0 && selected != 1)
        qInfo() << "MS2131_upg_SetChip(0) failed:" << selected;
    emit sigChipConnected(found);
}

void MtWork::getDeviceInfo()
{
    auto lib = CapflashLibrary::current();
    wchar_t version[9];
    std::memset(version, 0, sizeof version);
    lib->readVersion(8, version);
    version[8] = 0;
    const QString versionText = QString::fromWCharArray(version);
    qInfo() << "MS2131_ReadVersion:" << versionText;

    uint8_t serial[32];
    std::memset(serial, 0, sizeof serial);
    lib->readSerialNumber(32, serial);
    const QString serialText = serialFromFlash(serial, 32);
    qInfo() << "MS2131_ReadSerialNumber:" << serialText;

    emit sigGetDeviceInfo(serialText, versionText);
}

int MtWork::readRecord(uint8_t record[2])
{
    record[0] = record[1] = 0;
    const int ok = CapflashLibrary::current()->readMicGain(record);
    qInfo().nospace() << "MS2131_upg_read_MIC_Gain gain:" << record[0] << " hdmi: " << record[1];
    if (ok != 1)
        qInfo() << "MS2131_upg_read_MIC_Gain failed:" << ok;
    return ok;
}

void MtWork::getMicrophoneGain()
{
    uint8_t record[2];
    readRecord(record);
    emit sigGetMicrophoneGain(record[0]);
}

void MtWork::setMicrophoneGain(int gain)
{
    uint8_t record[2];
    // Without the stored record the other byte is unknown: writing a guess
    // would switch HDMI audio behind the user's back.
    if (readRecord(record) != 1) {
        qInfo() << "MS2131_WriteMICGain skipped: the gain record could not be read";
        emit sigSetMicrophoneGain(0);
        return;
    }
    record[0] = static_cast<uint8_t>(gain & 0xFF);
    const int result = CapflashLibrary::current()->writeMicGain(record);
    qInfo() << "MS2131_WriteMICGain gain:" << record[0] << "return:" << result;
    emit sigSetMicrophoneGain(result);
}

void MtWork::getMicrophoneState()
{
    const int state = CapflashLibrary::current()->getMicStatus();
    qInfo() << "MS2131_Get_MIC_status state:" << state;
    emit sigGetMicrophoneState(state);
}

void MtWork::setMicrophoneState(int state)
{
    const int result = CapflashLibrary::current()->micOnControl(static_cast<uint8_t>(state));
    qInfo() << "MS2131_upg_MIC_ON_Control state:" << state << "return:" << result;
    emit sigSetMicrophoneState(result);
}

void MtWork::getHDMIState()
{
    const int state = CapflashLibrary::current()->getHdmiAudioStatus();
    qInfo() << "MS2131_Get_HDMI_Audio_status state:" << state;
    emit sigGetHDMIState(state);
}

void MtWork::setHDMIState(int state)
{
    auto lib = CapflashLibrary::current();
    uint8_t record[2];
    int stored = 0;
    // The setting is kept in flash beside the microphone gain; without the
    // stored record the gain is unknown and is not overwritten.
    if (readRecord(record) == 1) {
        record[1] = static_cast<uint8_t>(state & 0xFF);
        stored = lib->writeMicGain(record);
        qInfo().nospace() << "MS2131_WriteMICGain gain:" << record[0] << " hdmi: " << record[1]
                          << " return: " << stored;
    } else {
        qInfo() << "MS2131_WriteMICGain skipped: the gain record could not be read";
    }
    const int switched = lib->hdmiAudioOn(static_cast<uint8_t>(state));
    qInfo() << "MS2131_HDMI_Audio_ON state:" << state << "return:" << switched;
    emit sigSetHDMIState(stored == 1 && switched == 1 ? 1 : 0);
}

void MtWork::upgrade(QString file_path, QString md5)
{
    Q_UNUSED(md5)
    QFile file(file_path);
    if (file_path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qInfo() << "startUpgrade can't open file" << file_path;
        emit sigOTAResultUpdate(-1);
        return;
    }
    const qint64 size = file.size();
    // An empty image would erase the firmware and write nothing back.
    if (size <= 0 || size > kMaxImageBytes) {
        qInfo() << "startUpgrade refused file" << file_path << "of" << size << "bytes";
        emit sigOTAResultUpdate(-1);
        return;
    }
    QByteArray image = file.readAll();
    if (image.size() != size) {
        qInfo() << "startUpgrade read" << image.size() << "of" << size << "bytes from" << file_path;
        emit sigOTAResultUpdate(-1);
        return;
    }
    const int result = CapflashLibrary::current()->downloadFirmware(reinterpret_cast<uint8_t*>(image.data()),
                                                                    static_cast<uint32_t>(image.size()));
    emit sigOTAResultUpdate(result == MS2131_DOWNLOAD_OK ? 0 : -1);
    qInfo() << "MS2131_upg_DownLoad_Firmware return:" << result;
}
