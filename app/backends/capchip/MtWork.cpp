/*
 * Holds the process-wide capture-chip worker: one MtWork, created lazily by startProcessWorker,
 * and a QThread running serve, which takes posted closures one at a time from m_requests under
 * m_mutex and runs each with the lock released. stopProcessThread sets m_stop and waits until
 * serve clears m_serving, so a later startProcessWorker can give the same worker a new thread
 * while the requests left in the queue stay for it. The chip operations call the library on
 * whichever thread runs them; selectChip picks the chip at a path, optionally checking its serial,
 * before the operations that act on the chip selected last. The slots wrap the same operations in
 * post and answer through signals.
 */
#include "MtWork.h"

#include "CapflashLibrary.h"

#include <capflash/capflash.h>

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <cstring>

namespace {
// Created on the first startProcessWorker call and deleted only by the static Reaper when the
// process exits.
MtWork* g_worker = nullptr;
// A QPointer, so it reads null once stopProcessThread deletes the thread; startProcessWorker then
// sees no running thread and starts another.
QPointer<QThread> g_thread;
}  // namespace

// Reads up to `size` bytes: with 'A', 'B', 0xFF the result is "AB", and with no 0x00 or 0xFF in
// the buffer all 32 bytes become text.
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
    // The function-local static Reaper is built on this first pass and destroyed during static
    // destruction, which is when the worker is deleted.
    if (!g_worker) {
        g_worker = new MtWork;
        // Released after main returns; by then its thread has stopped.
        static struct Reaper
        {
            ~Reaper()
            {
                delete g_worker;
                g_worker = nullptr;
            }
        } reaper;
    }
    // Null tells the caller it owns no thread, so only the device that started the running thread
    // ever stops it.
    if (g_thread && g_thread->isRunning())
        return nullptr;
    MtWork* worker = g_worker;
    {
        // Reset under the mutex before the thread starts: a leftover m_stop from the last stop
        // would make the new serve return at once, and m_serving must already be true for a stop
        // that comes right after this call to wait.
        std::lock_guard<std::mutex> lock(worker->m_mutex);
        worker->m_stop = false;
        worker->m_serving = true;
    }
    QThread* thread = QThread::create([worker] { worker->serve(); });
    thread->setObjectName(QStringLiteral("MtWork"));
    g_thread = thread;
    thread->start(QThread::InheritPriority);
    return thread;
}

void MtWork::stopProcessThread(QThread* thread)
{
    // A device that never started a thread passes null here, and nothing is stopped.
    if (!thread)
        return;
    if (g_worker) {
        // Waiting under the worker's own mutex (not only QThread::wait)
        // orders everything the thread did before whatever follows here.
        std::unique_lock<std::mutex> lock(g_worker->m_mutex);
        g_worker->m_stop = true;
        g_worker->m_wake.notify_all();
        // serve checks m_stop only between requests, so this wait also lets the request being
        // served run to its end before the thread is joined.
        g_worker->m_stopped.wait(lock, [] { return !g_worker->m_serving; });
    }
    // After wait and delete, g_thread turns null through its QPointer.
    thread->wait();
    delete thread;
}

void MtWork::post(std::function<void()> request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    // Notifying after the lock is released lets serve take the mutex as soon as it wakes.
    m_wake.notify_one();
}

void MtWork::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate covers spurious wakeups. m_stop wins over a non-empty queue, so the
        // remaining requests stay in m_requests for the next thread.
        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
        if (m_stop) {
            m_serving = false;
            m_stopped.notify_all();
            return;
        }
        std::function<void()> request = std::move(m_requests.front());
        m_requests.pop_front();
        // Released while the request runs, so other threads, and the request itself, can post
        // without blocking on m_mutex.
        lock.unlock();
        request();
        lock.lock();
    }
}

int MtWork::findChips()
{
    // The library's own search; the count is only logged and returned.
    const int found = CapflashLibrary::current()->deviceConnect();
    qInfo() << "MS2131_upg_DeviceConnect return:" << found;
    return found;
}

bool MtWork::selectChip(const QString& path)
{
    // Never a chip chosen by position: with two units that is another unit's.
    const QByteArray p = path.toUtf8();
    // The library reports 1 when a chip answers at that path.
    if (CapflashLibrary::current()->setChipByPath(p.constData()) == 1)
        return true;
    qInfo() << "no capture chip answers at" << path;
    return false;
}

bool MtWork::selectChip(const QString& path, const QString& serial, QString* why)
{
    if (!selectChip(path)) {
        if (why)
            *why = QStringLiteral("no capture chip answers at the device's path");
        return false;
    }
    // An empty serial accepts whichever chip answers, e.g. for a device whose serial number has
    // not been read yet.
    if (serial.isEmpty())
        return true;
    uint8_t stored[32];
    // Zeroed so that bytes the library does not fill stop serialFromFlash.
    std::memset(stored, 0, sizeof stored);
    CapflashLibrary::current()->readSerialNumber(32, stored);
    const QString there = serialFromFlash(stored, 32);
    if (there == serial)
        return true;
    // Nothing more reaches a chip that is not the request's.
    CapflashLibrary::current()->setChipByPath("");
    if (why)
        *why = QStringLiteral("the capture chip at the device's path is another chip (serial number \"%1\", not \"%2\")")
                   .arg(there, serial);
    qInfo().noquote() << "capture chip request for" << serial << "refused:" << (why ? *why : QString());
    return false;
}

MtWork::DeviceInfo MtWork::readDeviceInfo()
{
    auto lib = CapflashLibrary::current();
    // Nine slots for eight characters: index 8 is forced to 0, so fromWCharArray always finds a
    // terminator.
    wchar_t version[9];
    std::memset(version, 0, sizeof version);
    lib->readVersion(8, version);
    version[8] = 0;
    DeviceInfo info;
    info.version = QString::fromWCharArray(version);
    qInfo() << "MS2131_ReadVersion:" << info.version;

    uint8_t serial[32];
    std::memset(serial, 0, sizeof serial);
    lib->readSerialNumber(32, serial);
    info.serialNumber = serialFromFlash(serial, 32);
    qInfo() << "MS2131_ReadSerialNumber:" << info.serialNumber;
    return info;
}

int MtWork::readRecord(uint8_t record[2])
{
    // Zeroed first, so after a failed read readMicrophoneGain returns 0 and the callers that check
    // the status write nothing.
    record[0] = record[1] = 0;
    const int ok = CapflashLibrary::current()->readMicGain(record);
    qInfo().nospace() << "MS2131_upg_read_MIC_Gain gain:" << record[0] << " hdmi: " << record[1];
    if (ok != 1)
        qInfo() << "MS2131_upg_read_MIC_Gain failed:" << ok;
    return ok;
}

int MtWork::readMicrophoneGain()
{
    uint8_t record[2];
    readRecord(record);
    return record[0];
}

int MtWork::writeMicrophoneGain(int gain)
{
    uint8_t record[2];
    // Without the stored record the other byte is unknown: writing a guess
    // would switch HDMI audio behind the user's back.
    if (readRecord(record) != 1) {
        qInfo() << "MS2131_WriteMICGain skipped: the gain record could not be read";
        return 0;
    }
    // Only the low byte is kept: a gain of 300 (0x12C) is stored as 44.
    record[0] = static_cast<uint8_t>(gain & 0xFF);
    const int result = CapflashLibrary::current()->writeMicGain(record);
    qInfo() << "MS2131_WriteMICGain gain:" << record[0] << "return:" << result;
    return result;
}

int MtWork::readMicrophoneState()
{
    const int state = CapflashLibrary::current()->getMicStatus();
    qInfo() << "MS2131_Get_MIC_status state:" << state;
    return state;
}

int MtWork::writeMicrophoneState(int state)
{
    const int result = CapflashLibrary::current()->micOnControl(static_cast<uint8_t>(state));
    qInfo() << "MS2131_upg_MIC_ON_Control state:" << state << "return:" << result;
    return result;
}

int MtWork::readHdmiState()
{
    const int state = CapflashLibrary::current()->getHdmiAudioStatus();
    qInfo() << "MS2131_Get_HDMI_Audio_status state:" << state;
    return state;
}

int MtWork::writeHdmiState(int state)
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
    // The audio switch runs even when the record write was skipped. The result is 1 only when both
    // the record write and the switch returned 1; a skipped write reports 0.
    const int switched = lib->hdmiAudioOn(static_cast<uint8_t>(state));
    qInfo() << "MS2131_HDMI_Audio_ON state:" << state << "return:" << switched;
    return stored == 1 && switched == 1 ? 1 : 0;
}

int MtWork::download(const QString& file_path)
{
    QFile file(file_path);
    // An empty path is refused before any open is tried.
    if (file_path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qInfo() << "startUpgrade can't open file" << file_path;
        return -1;
    }
    const qint64 size = file.size();
    // An empty image would erase the firmware and write nothing back.
    if (size <= 0 || size > kMaxImageBytes) {
        qInfo() << "startUpgrade refused file" << file_path << "of" << size << "bytes";
        return -1;
    }
    QByteArray image = file.readAll();
    // A short read is refused rather than flashing a truncated image.
    if (image.size() != size) {
        qInfo() << "startUpgrade read" << image.size() << "of" << size << "bytes from" << file_path;
        return -1;
    }
    // The size is at most kMaxImageBytes here, so it fits in uint32_t.
    const int result = CapflashLibrary::current()->downloadFirmware(reinterpret_cast<uint8_t*>(image.data()),
                                                                    static_cast<uint32_t>(image.size()));
    qInfo() << "MS2131_upg_DownLoad_Firmware return:" << result;
    // Any status other than MS2131_DOWNLOAD_OK becomes -1.
    return result == MS2131_DOWNLOAD_OK ? 0 : -1;
}

// The slots: the same operations, answered through the signals.

void MtWork::upgrade(QString file_path, QString md5)
{
    Q_UNUSED(md5)
    post([this, file_path] { emit sigOTAResultUpdate(download(file_path)); });
}

void MtWork::getDeviceInfo()
{
    // These signals are emitted on the worker's thread, so receivers living on other threads get
    // them queued under Qt's default connection.
    post([this] {
        const DeviceInfo info = readDeviceInfo();
        emit sigGetDeviceInfo(info.serialNumber, info.version);
    });
}

void MtWork::getMicrophoneGain()
{
    post([this] { emit sigGetMicrophoneGain(readMicrophoneGain()); });
}

void MtWork::setMicrophoneGain(int gain)
{
    post([this, gain] { emit sigSetMicrophoneGain(writeMicrophoneGain(gain)); });
}

void MtWork::getMicrophoneState()
{
    post([this] { emit sigGetMicrophoneState(readMicrophoneState()); });
}

void MtWork::setMicrophoneState(int state)
{
    post([this, state] { emit sigSetMicrophoneState(writeMicrophoneState(state)); });
}

void MtWork::getHDMIState()
{
    post([this] { emit sigGetHDMIState(readHdmiState()); });
}

void MtWork::setHDMIState(int state)
{
    post([this, state] { emit sigSetHDMIState(writeHdmiState(state)); });
}
