// An HDMI capture device built on the MS2131 chip, driven through the
// capflash_64 library. Every library call runs on the process-wide MtWork;
// the device posts requests to it and relays its results to the pages.
#pragma once

#include "modelrowdevice.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>

class MtWork;
class QThread;

class MS2131Device : public ModelRowDevice
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit MS2131Device(QObject* parent = nullptr);
    ~MS2131Device() override;

    // True while the device is connected to the worker.
    bool isConnected() const { return !m_ownConnections.isEmpty(); }

    // The chip's whole flash takes one local, verified file.
    bool flashSupported() override { return true; }
    QString flashRefusal(int dst, const QString& unitMask, bool ultra) override;
    int flashFirmware(const QString& file, int dst, const QString& unitMask, bool ultra) override;
    // The image has no digest or head of its own: only its size is checked.
    FileCheck firmwareFileCheck(int dst, const QString& unitMask, bool ultra) override;

public slots:
    void enumerateDevices(devCB cb) override;

    int connect(int vid, int pid, wchar_t* serial_number) override;
    int disconnect() override;

    void onStateUpdate(int state);
    void onGetDeviceInformation(QString serialNumber, QString version);

private slots:
    // Runs the worker's answers that arrived for this device, in order.
    void drainWorkerResults();

private:
    struct ResultBox;
    // What a request hands back: run on the device's thread; may be empty.
    using Answer = std::function<void(MS2131Device*)>;

    // The process-wide worker with a running thread.
    MtWork* runningWorker();
    // Runs `work` on the worker; its answer comes back to this device only,
    // once, unless the device is gone by then.
    void post(std::function<Answer(MtWork*)> work);
    // The same with this device's own chip (the one at its path) selected
    // first; when no chip answers there, `work` does not run, nothing
    // reaches any chip, and `unavailable` answers instead.
    void request(std::function<Answer(MtWork*)> work, Answer unavailable);
    // The upgrade's request: it carries the chip it is for (its serial
    // number, once the device has said it) and is refused, with why, when
    // another chip answers at the path.
    void requestChip(std::function<Answer(MtWork*)> work, std::function<Answer(const QString& why)> refused);
    void requestDeviceInfo();
    // Ends an upgrade: the result shown and reported to the upgrade owner.
    void finishUpgrade(int result, const QString& reason = QString());
    void showResult(int updateState);

    bool m_flashing = false;
    QThread* m_workerThread = nullptr;

    ushort m_upgradeDst = 0;
    std::shared_ptr<ResultBox> m_box;
    QList<QMetaObject::Connection> m_ownConnections;
};
