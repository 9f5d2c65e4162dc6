// The one object of the process that calls the capture-chip library. The
// library keeps one chip in global state and takes no lock, so every call,
// finding and selecting the chip included, runs on the worker's own thread,
// one request at a time in the order posted.
//
// Requests are closures queued under a plain mutex (post); the slots below
// post themselves the same way and answer through the signals, for callers
// that wire signals to them (they work on the chip selected last). The
// capture device posts closures that first select the chip at its own path
// and hand each result back to the device that asked.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

class MtWork : public QObject
{
    Q_OBJECT
public:
    MtWork();
    ~MtWork() override;

    // The process-wide worker, null until the first capture device connects.
    static MtWork* processWorker();
    // Creates the worker when there is none and gives it a running thread
    // when it has none (its last thread was stopped). Returns the thread it
    // started, which the caller owns and ends with stopProcessThread, or null
    // when the worker was already running. Call on the application's thread.
    static QThread* startProcessWorker();
    // Ends `thread` (one returned above): the request being served finishes,
    // later ones wait for the next thread. Then deletes it.
    static void stopProcessThread(QThread* thread);

    // Runs `request` on the worker's thread after every request posted before.
    void post(std::function<void()> request);

    // The operations, on the calling thread (the worker's, through post).
    struct DeviceInfo
    {
        QString serialNumber;
        QString version;
    };
    // Searches the chips again (a unit arrived); returns how many.
    int findChips();
    // Selects the chip at a device's HID path, true when it answers there.
    // Otherwise nothing is selected and the operations below reach no chip.
    bool selectChip(const QString& path);
    // The same, and the chip there must be the one with serial number
    // `serial` (any when empty): another chip at that path (a node the
    // kernel gave again) is not selected, and why says which it is.
    bool selectChip(const QString& path, const QString& serial, QString* why);
    // On the chip selected last.
    DeviceInfo readDeviceInfo();
    int readMicrophoneGain();
    int writeMicrophoneGain(int gain);
    int readMicrophoneState();
    int writeMicrophoneState(int state);
    int readHdmiState();
    int writeHdmiState(int state);
    // 0 when the file was written and verified, -1 otherwise.
    int download(const QString& file_path);

    // Largest firmware file the worker reads, far above any chip's flash.
    static constexpr qint64 kMaxImageBytes = 256LL * 1024 * 1024;

signals:
    void sigGetDeviceInfo(QString serialNumber, QString version);
    void sigGetMicrophoneGain(int gain);
    void sigSetMicrophoneGain(int result);
    void sigGetMicrophoneState(int state);
    void sigSetMicrophoneState(int result);
    void sigGetHDMIState(int state);
    void sigSetHDMIState(int result);
    void sigOTAResultUpdate(int result);

public slots:
    void upgrade(QString file_path, QString md5);
    void getDeviceInfo();
    void getMicrophoneGain();
    void setMicrophoneGain(int gain);
    void getMicrophoneState();
    void setMicrophoneState(int state);
    void getHDMIState();
    void setHDMIState(int state);

private:
    void serve();
    // Reads the gain record (byte 0 microphone gain, byte 1 HDMI audio); the
    // library's read status.
    int readRecord(uint8_t record[2]);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_stopped;
    std::deque<std::function<void()>> m_requests;
    bool m_stop = false;
    bool m_serving = false;
};

// Text of a serial number as stored in flash: Latin-1 up to the first zero
// or erased (0xFF) byte, at most `size` bytes.
QString serialFromFlash(const uint8_t* bytes, int size);
