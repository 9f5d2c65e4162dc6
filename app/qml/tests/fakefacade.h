// The facade as the QML tests see it (QML singleton VyrnosApp): the same
// properties, signals and slots, over a real DeviceManager and
// ConfigManager; every slot call is recorded, nothing reaches a device,
// the disk or the clipboard unless the test set it up.
#pragma once

#include "configmanager.h"
#include "devicemanager.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

class FakeFacade : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(DeviceManager* deviceManager READ deviceManager WRITE setDeviceManager NOTIFY deviceManagerChanged)
    Q_PROPERTY(QObject* sessionmanager READ sessionmanager WRITE setSessionmanager NOTIFY sessionManagerChanged)
    Q_PROPERTY(ConfigManager* configmanager READ configmanager WRITE setConfigmanager NOTIFY configmanagerChanged)
    Q_PROPERTY(QObject* deviceconfigmanager READ deviceconfigmanager WRITE setDeviceconfigmanager NOTIFY
                   deviceconfigmanagerChanged)
    // A listed device is updating or downloading (as the facade derives it).
    Q_PROPERTY(bool upgradeRunning READ upgradeRunning NOTIFY upgradeRunningChanged)
    // Test side: what the facade was asked to do.
    Q_PROPERTY(QVariantList calls READ calls NOTIFY called)
    Q_PROPERTY(bool autoStart MEMBER m_autoStart)
    Q_PROPERTY(QString clipboard MEMBER m_clipboard)
    // Serial number -> the V4L2 node ids getDeviceUsbPathBySN answers.
    Q_PROPERTY(QVariantMap usbPaths MEMBER m_usbPaths)
    // What convertAndCompressImage answers.
    Q_PROPERTY(bool convertResult MEMBER m_convertResult)
    // What takeStartupNotices hands out (once).
    Q_PROPERTY(QVariantList startupNotices MEMBER m_startupNotices)
    // Serial number -> what upgradeInterruption answers.
    Q_PROPERTY(QVariantMap interruptions MEMBER m_interruptions)
    // Serial number -> what upgradeFailureReason answers, and those whose
    // failure came before anything was started.
    Q_PROPERTY(QVariantMap failureReasons MEMBER m_failureReasons)
    Q_PROPERTY(QStringList notStarted MEMBER m_notStarted)
    // Serial number -> what interruptedUpgrade answers (a map).
    Q_PROPERTY(QVariantMap interruptedRecords MEMBER m_interruptedRecords)
    // What retryInterruptedUpgrade answers.
    Q_PROPERTY(int retryResult MEMBER m_retryResult)
    // Serial number -> what runningUpgrade answers (a map).
    Q_PROPERTY(QVariantMap runningUpgrades MEMBER m_runningUpgrades)

public:
    FakeFacade(DeviceManager* devices, ConfigManager* config, QQuickItem* parent = nullptr);

    DeviceManager* deviceManager() const { return m_devices; }
    void setDeviceManager(DeviceManager*) { emit deviceManagerChanged(); }
    // None unless a test hands in its own stand-in of the session.
    QObject* sessionmanager() const { return m_session; }
    void setSessionmanager(QObject* s)
    {
        m_session = s;
        emit sessionManagerChanged();
    }
    ConfigManager* configmanager() const { return m_config; }
    void setConfigmanager(ConfigManager*) { emit configmanagerChanged(); }
    QObject* deviceconfigmanager() const { return nullptr; }
    void setDeviceconfigmanager(QObject*) { emit deviceconfigmanagerChanged(); }
    QVariantList calls() const { return m_calls; }
    bool upgradeRunning() const { return !updatingDeviceNames().isEmpty(); }
    Q_INVOKABLE QStringList updatingDeviceNames() const;
    // The harness swaps in a fresh store between tests.
    void replaceConfig(ConfigManager* config)
    {
        m_config = config;
        emit configmanagerChanged();
    }

public slots:
    void init();
    void setConfigJson(int dev_idx, QVariant str_json, int dst = 2);
    void getConfigJson(int dev_idx, int dst = 2);
    QStringList getDeviceUsbPathBySN(QString sn);
    bool outputConfig(QString cfg, QString path);
    QString inputConfig(QString path);
    bool fileExists(QString path);
    bool getAutoStartStatus();
    void setAutoStartStatus(bool isStart);
    int localeLanguage();
    void remOfflineDevices();
    void addOverwriteSerialNumberTask(QString current_sn, QString overwrite_sn);
    void copyToClipboard(QString text);
    bool convertAndCompressImage(QString inputPath, QString outputPath);
    QString urlToLocalPath(QVariant url);
    QStringList getSupportedImageFilters();
    void getDeviceFirmwareStrApi();
    QVariantList takeStartupNotices();
    QString upgradeInterruption(QString sn) const { return m_interruptions.value(sn).toString(); }
    QString upgradeFailureReason(QString sn) const { return m_failureReasons.value(sn).toString(); }
    bool upgradeNotStarted(QString sn) const { return m_notStarted.contains(sn); }
    QVariantMap interruptedUpgrade(QString sn) const { return m_interruptedRecords.value(sn).toMap(); }
    QVariantMap runningUpgrade(QString sn) const { return m_runningUpgrades.value(sn).toMap(); }
    int abandonUpgrades();
    int retryInterruptedUpgrade(QString sn);

    // Test side.
    int callCount(const QString& name) const;
    QVariantList lastArgs(const QString& name) const;
    void clearCalls();

signals:
    void deviceManagerChanged();
    void sessionManagerChanged();
    void configmanagerChanged();
    void getConfigJsonCB(QVariant str);
    void deviceconfigmanagerChanged();
    void sigOutputConfig(QString cfg, QString path);
    void changeLang(int lang);
    void initDone();
    void upgradeRunningChanged();
    // Tests emit it after adding to startupNotices, as the facade does when
    // notices come after start-up.
    void noticesPending();
    void updatingDevicesChanged();
    void upgradeOutcomeChanged(QString sn);
    void upgradeNotice(QString sn, QString text, bool offerRetry);
    void upgradeSettled(QString sn, QString text);
    void called(const QString& name, const QVariantList& args);

private:
    void record(const QString& name, const QVariantList& args);

    DeviceManager* m_devices;
    ConfigManager* m_config;
    QVariantList m_calls;
    bool m_autoStart = false;
    QString m_clipboard;
    QVariantMap m_usbPaths;
    bool m_convertResult = false;
    QVariantList m_startupNotices;
    QPointer<QObject> m_session;
    bool m_upgradeRunning = false;
    QStringList m_updating;
    QVariantMap m_interruptions;
    QVariantMap m_failureReasons;
    QStringList m_notStarted;
    QVariantMap m_interruptedRecords;
    int m_retryResult = 0;
    QVariantMap m_runningUpgrades;
};
