#pragma once

#include "identitydevice.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class DeviceConfigManager;
class DeviceInfoManager;
class QThread;
class TeaWork;

// A system of units behind the TEA SDK. The top-level device lives on the GUI
// thread and never calls the SDK: each request is posted to the
// process-wide TeaWork, which handles it on its own thread; answers come back as the
// worker's signals. One further TeaDevice per unit (its cascade list) serves
// the list models and pages as a plain data holder.
class TeaDevice : public IdentityDevice
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TeaDevice(QObject* parent = nullptr);
    ~TeaDevice() override;

    // The configuration key of the reboot watchdog's delay (ms), and its default.
    static const char* const kRebootDelayKey;
    static constexpr int kDefaultRebootDelayMs = 5000;
    // The watchdog's delay: the setting when it holds a count of ms, else the default.
    int rebootDelayMs() const;

    // Identity: the model row and the device record come first (the rest is
    // IdentityDevice's).
    QString getProduct() override;
    QString getProductName() override;
    QString getDeviceType() override;
    QString getDeviceModel() override;
    int getIndexId() override { return -1; }

    int getState() override { return m_state; }
    void setState(int s) override;
    int getMuteState() override { return m_muteState; }
    void setMuteState(int mute) override;
    int getUpdateProgress() override { return m_updateProgress; }
    void setUpdateProgress(int p) override { m_updateProgress = p; }
    int getUpdateState() override { return m_updateState; }
    void setUpdateState(int state) override;
    void setCount(int) override {}
    int getCount() override;
    DeviceListPtr getCascades() override { return m_cascades; }
    AbstractDevice* getCascade(int index) override;
    void enumerateDevices(devCB cb) override;
    void setSyncFunc(InfoSyncCB cb) override { m_syncFunc = std::move(cb); }
    void setDeviceLocalInfo(DeviceInfo* record) override { m_record = record; }
    void setDeviceName(const char* name) override;
    void createCascadeList() override;

    int connect(int vid, int pid, wchar_t* serial_number) override;
    int disconnect() override;
    bool rebootSupported() override { return true; }
    int reboot() override;
    int getDeviceInfo() override;

    // Requests through the worker; values come back as the sigTea... signals.
    int setTeaDeviceMode(int mode) override;
    int getTeaDeviceMode() override;
    int getTeaMuteState(int stream_type) override;
    void setTeaMuteState(int stream_type, int mute) override;
    int getTeaDeviceLog(QString path) override;
    int setTeaDeviceSpeakerOverallVolume(float volume) override;
    float getTeaDeviceSpeakerOverallVolume() override;
    int setTeaDeviceSpeakerMaxVolume(QString device_sn_str, float volume) override;
    float getTeaDeviceSpeakerMaxVolume(QString device_sn_str) override;
    int setTeaDeviceUserMicrophoneDelay(QString device_sn_str, int volume) override;
    int getTeaDeviceUserMicrophoneDelay(QString device_sn_str) override;
    int setTeaDeviceSpeakerOverallEqMode(int mode) override;
    int getTeaDeviceSpeakerOverallEqMode() override;
    int setTeaDevicePreprocessZoomingMode(QString device_sn_str, int mode) override;
    int getTeaDevicePreprocessZoomingMode(QString device_sn_str) override;
    int setTeaDevicePreprocessRangeMode(QString device_sn_str, int mode) override;
    int getTeaDevicePreprocessRangeMode(QString device_sn_str) override;
    int setTeaDevicePreprocessOverallTraditionalNsAggressiveness(float aggr) override;
    float getTeaDevicePreprocessOverallTraditionalNsAggressiveness() override;
    int setTeaDevicePreprocessOverallAiNsAggressiveness(float aggr) override;
    float getTeaDevicePreprocessOverallAiNsAggressiveness() override;
    int setTeaDeviceOverallWorkingMode(int mode) override;
    int getTeaDeviceOverallWorkingMode() override;
    int setTeaDeviceOrientationMode(QString device_sn_str, int mode) override;
    int getTeaDeviceOrientationMode(QString device_sn_str) override;

    // Handlers of the worker's signals (GUI thread).
    void onGetDeviceInformation(QString info);
    void onTeaProgressUpdate(int progress);
    void onTeaStateUpdate(int result);

    // The whole system flashes one local, verified file (the upgrade owner's side).
    bool flashSupported() override { return true; }
    QString flashRefusal(int dst, const QString& unitMask, bool ultra) override;
    int flashFirmware(const QString& file, int dst, const QString& unitMask, bool ultra) override;
    void markUpgradeFailed(int dst, const QString& unitMask, bool ultra) override;

    // Whether the serial-number date gate refuses upgrades for this unit.
    bool upgradeDisabled() const { return m_upgradeDisabled; }
    bool waitingForReboot() const { return m_waitingForReboot; }
    // The thread this device started for the process-wide worker, if any.
    QThread* workerThread() const { return m_workerThread; }

public slots:
    QVariant getConfig(QString key) override;

private:
    // Runs `call` on the SDK worker's thread, after the requests before it;
    // nothing while the device is not connected.
    void toWorker(std::function<void(TeaWork*)> call);
    void fillFrom(TeaDevice* d, const QString& sn, const QString& version);
    void applyDateGate(TeaDevice* entry, DeviceConfig* config);
    void setUpgradeDisabled(bool disabled);
    void rebootWatchdog(int generation);
    // Ends an upgrade: units and the device back to usable, result reported.
    void finishUpgrade(int result, const QString& reason = QString());
    void showResult(int updateState);
    // Publishes `next` as the cascade list, then frees the entries it dropped.
    void publishCascades(const QList<AbstractDevice*>& next);
    QString applicationFolder() const;

    int m_muteState = 0;
    int m_updateProgress = 0;
    int m_updateState = 0;
    int m_rebootGeneration = 0;
    bool m_waitingForReboot = false;
    bool m_upgradeDisabled = false;
    bool m_upgrading = false;
    bool m_retryPending = false;
    int m_linkGeneration = 0;
    ushort m_upgradeDst = 0;
    QThread* m_workerThread = nullptr;
    // The worker this device's requests go to while connected.
    QPointer<TeaWork> m_worker;
    DeviceInfo* m_record = nullptr;
    DeviceListPtr m_cascades;
    InfoSyncCB m_syncFunc;
    int m_state = 0;
    // The connections this device made; disconnect() drops exactly these.
    QList<QMetaObject::Connection> m_connections;
};
