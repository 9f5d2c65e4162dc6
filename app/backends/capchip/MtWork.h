// The one object of the process that calls the capture-chip library. The
// library keeps one chip in global state and takes no lock, so every call,
// finding and selecting the chip included, runs here, on the worker's own
// thread, one request at a time in the order posted. Requests arrive as
// queued slot calls; results leave as signals.
#pragma once

#include <QObject>
#include <QString>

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
    // started, which the caller owns and stops, or null when the worker was
    // already running. Call on the application's thread.
    static QThread* startProcessWorker();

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
    // 0 when the firmware was written and verified, -1 otherwise.
    void sigOTAResultUpdate(int result);
    // Number of chips found by a connect request.
    void sigChipConnected(int found);

public slots:
    void upgrade(QString file_path, QString md5);
    void getDeviceInfo();
    void getMicrophoneGain();
    void setMicrophoneGain(int gain);
    void getMicrophoneState();
    void setMicrophoneState(int state);
    void getHDMIState();
    void setHDMIState(int state);
    // Finds the chips and selects chip 0.
    void connectChip();

private:
    // Reads the gain record (byte 0 microphone gain, byte 1 HDMI audio); the
    // library's read status.
    int readRecord(uint8_t record[2]);
};

// Text of a serial number as stored in flash: Latin-1 up to the first zero
// or erased (0xFF) byte, at most `size` bytes.
QString serialFromFlash(const uint8_t* bytes, int size);
