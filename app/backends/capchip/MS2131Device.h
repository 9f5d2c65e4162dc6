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
class SessionManager;

class MS2131Device : public ModelRowDevice
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit MS2131Device(QObject* parent = nullptr);
    ~MS2131Device() override;

    // The source of verified firmware downloads for devices made from now on
    // (the program's session manager); null: HTTP upgrades fail at once.
    static void setSessionManager(SessionManager* session);

    // True while the device is connected to the worker.
    bool isConnected() const { return !m_ownConnections.isEmpty(); }

signals:
    void sigGetDeviceInfo();
    void sigStartUpgrade(QString file_path, QString md5);

public slots:
    int getState() override { return m_state; }
    void setState(int s) override;
    int getCount() override { return 1; }
    DeviceLstPtr getCascades() override { return m_cascades; }
    void enumerateDevices(devCB cb) override;
    void createCascadeList() override;

    int connect(int vid, int pid, wchar_t* serial_number) override;
    int disconnect() override;
    int startUpgrade(QString file_path, ushort dst = 0, QString md5 = QString()) override;

    void onStateUpdate(int state);
    void onGetDeviceInformation(QString serialNumber, QString version);
    void downLoadFirmFinish(QString url, QString path);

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
    void request(std::function<Answer(MtWork*)> work);
    // Ends an upgrade: state back to online, the pages and the upgrade queue told.
    void finishUpgrade(int result);

    QString m_firmwareUrl;
    int m_state = 0;
    QThread* m_workerThread = nullptr;
    DeviceLstPtr m_cascades;

    ushort m_upgradeDst = 0;
    std::shared_ptr<ResultBox> m_box;
    QList<QMetaObject::Connection> m_ownConnections;
};
