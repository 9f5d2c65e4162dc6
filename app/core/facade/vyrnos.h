// The facade of the desktop program: the one object that owns every manager,
// wires them together in init(), runs the periodic work and is the QML
// singleton VyrnosApp. Devices and managers reach each other through it.
#pragma once

#include "heldunits.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>

#include <QHash>

#include <functional>
#include <memory>
#include <mutex>

struct hid_device_info;
class AbstractDevice;
class ConfigManager;
class DatabaseManager;
class DeviceConfig;
class DeviceConfigManager;
class DeviceDetector;
class DeviceInfoManager;
class DeviceManager;
class DeviceCloudService;
class DeviceUpdateManager;
class MessageBuilder;
class MessageHandler;
class QQmlEngine;
class QJSEngine;
class QTimer;
class SessionManager;
class SimControlServer;
class UpgradeCoordinator;

// Derives from QQuickItem only: the QML gives it a parent item, and so a
// window. (A second QQmlParserStatus base would leave it abstract.)
class Vyrnos : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(DeviceManager* deviceManager READ getDeviceManager WRITE setDeviceManager NOTIFY deviceManagerChanged)
    Q_PROPERTY(
        SessionManager* sessionmanager READ getSessionManager WRITE setSessionmanager NOTIFY sessionManagerChanged)
    Q_PROPERTY(ConfigManager* configmanager READ getConfigManager WRITE setConfigmanager NOTIFY configmanagerChanged)
    Q_PROPERTY(DeviceConfigManager* deviceconfigmanager READ getDeviceConfigManager WRITE setDeviceconfigmanager NOTIFY
                   deviceconfigmanagerChanged)
    // True while any device's firmware upgrade (or its download) runs.
    Q_PROPERTY(bool upgradeRunning READ upgradeRunning NOTIFY upgradeRunningChanged)

public:
    // Builds the managers in their fixed order. The first facade becomes the
    // process-wide instance.
    explicit Vyrnos(QQuickItem* parent = nullptr);
    ~Vyrnos() override;

    // The process-wide facade, created on the first call. Once it has been
    // destroyed, null: late callers (library threads at shut-down) return.
    static Vyrnos* instance();
    // Deletes the process-wide facade (start-up calls it after the QML engine).
    static void release();
    // QML singleton factory for VyrnosApp: the instance, owned by the program.
    static QObject* qmlInstance(QQmlEngine* engine, QJSEngine* scriptEngine);

    DeviceManager* getDeviceManager() const;
    SessionManager* getSessionManager() const;
    MessageBuilder* getMessageBuilder() const;
    MessageHandler* getMessageHandler() const;
    ConfigManager* getConfigManager() const;
    DatabaseManager* getDatabaseManager() const;
    DeviceInfoManager* getDeviceInfoManager() const;
    DeviceConfigManager* getDeviceConfigManager() const;
    DeviceUpdateManager* getDeviceUpdateManager() const;
    DeviceDetector* getDeviceDetector() const;
    DeviceCloudService* getDeviceCloudService() const;
    // The one owner of firmware upgrades (every device kind's).
    UpgradeCoordinator* getUpgradeCoordinator() const;
    bool initialised() const { return m_initialised; }
    bool upgradeRunning() const;
    // The names of the devices whose upgrade runs, in the order they started (the quit prompt names them).
    Q_INVOKABLE QStringList updatingDeviceNames() const;
    // Why the last upgrade of device sn failed ("" when it did not): the
    // update page keeps showing it until the user starts again.
    Q_INVOKABLE QString upgradeFailureReason(QString sn) const;
    // Whether that failure came before anything reached the device (a
    // refused request or file): the card says "Not started".
    Q_INVOKABLE bool upgradeNotStarted(QString sn) const;
    // What the offline pages say of device sn when its last upgrade was cut
    // by an unplug ("" otherwise).
    Q_INVOKABLE QString upgradeInterruption(QString sn) const;
    // "Quit anyway": each running upgrade is logged with its progress and
    // kept in the device history. Returns how many there were.
    Q_INVOKABLE int abandonUpgrades();
    // Starts again the upgrade of sn that quitting or an unplug cut short (0 started).
    Q_INVOKABLE int retryInterruptedUpgrade(QString sn);
    // The cut upgrade of sn on record, for the update page, until the next
    // upgrade of sn starts: {progress, cause ("quit", "disconnected"),
    // source, md5, version (a catalogue package's), dst, ultra, unitMask,
    // local, fileMissing (a local file no longer there), fileUsable (it is
    // there and readable)}; empty when none.
    Q_INVOKABLE QVariantMap interruptedUpgrade(QString sn);
    // The upgrade of sn that runs now: {source, dst}; empty when none.
    Q_INVOKABLE QVariantMap runningUpgrade(QString sn) const;

    // The names of the managers in the order they were built and released
    // (tests pin the order with it).
    static QStringList lifecycleTrace();
    static void clearLifecycleTrace();

    // The hot-plug handler: every interface the detector reports. Returns
    // true when the interface passed the filter.
    bool onHidDeviceEvent(const hid_device_info* info, bool arrived);
    void openArrivedDevice(AbstractDevice* dev, const hid_device_info* info, DeviceConfig* row, const QString& serial,
                           const QString& path);
    static bool isSupportedHidInterface(unsigned short usage, unsigned short usagePage, unsigned short vid,
                                        unsigned short pid);
    // The first brand word the product string holds (any letter case), or empty.
    static QString brandOfProductString(const QString& product);

    // The delayed initialisation of an arrival (the model's delay_init).
    void applyOverwriteSerialNumber(const QString& sn, DeviceConfig* row, AbstractDevice* arrived);
    // The pending restores: (serial number to restore, serial number reported meanwhile).
    QList<QPair<QString, QString>> overwriteSerialNumberTasks() const;
    // A restore for the device about to lose its serial number: paired with
    // that device when it comes back, never with another of its model.
    void addOverwriteSerialNumberTask(AbstractDevice* device, QString current_sn, QString overwrite_sn);

    // Upgrade-ready handler: starts the device's queued remote upgrade.
    void startUpgradeWhenReady(AbstractDevice* dev, const QString& sn, int dst);
    // Stores the five texts in the device history (device library thread).
    void storeDeviceRecord(const QString& sn, const QString& name, const QString& model, const QString& current,
                           const QString& latest);

    QTimer* firmwareCheckTimer() const { return m_firmwareCheckTimer.get(); }
    // The settle timer of remote upgrades (the cloud service's).
    QTimer* updateSettleTimer() const;

    // The configuration-JSON callback getConfigJson installs on a device:
    // runs on the device library's thread and only emits getConfigJsonCB.
    void forwardConfigJsonReply(uint16_t src, const uint8_t* data, uint16_t len);

public slots:
    void init();

    // Services for the pages (vyrnos_services.cpp). Devices are chosen by
    // their position in the device list; only connected devices of the
    // protocol library are reached. Paths may be file URLs.
    void setConfigJson(int dev_idx, QVariant str_json, int dst);
    void setConfigJson(int dev_idx, QVariant str_json);
    // The text arrives through getConfigJsonCB (and the device's own signal).
    void getConfigJson(int dev_idx, int dst);
    void getConfigJson(int dev_idx);
    QStringList getDeviceUsbPathBySN(QString sn);
    // Replaces the file only when all of cfg is written (UTF-8).
    bool outputConfig(QString cfg, QString path);
    // The whole text of the file, or empty.
    QString inputConfig(QString path);
    // Whether a readable file is there (installation data the pages need).
    bool fileExists(QString path);
    bool getAutoStartStatus();
    void setAutoStartStatus(bool isStart);
    int localeLanguage();
    // Forgets every offline device: its history record and its row.
    void remOfflineDevices();
    void addOverwriteSerialNumberTask(QString current_sn, QString overwrite_sn);
    void copyToClipboard(QString text);
    // A 1920x1080 JPEG of at most 400 KiB; a failure keeps the previous file.
    bool convertAndCompressImage(QString inputPath, QString outputPath);
    QStringList getSupportedImageFilters();
    // A file dialog's URL as a local path (percent-decoding included).
    QString urlToLocalPath(QVariant url);
    // What the user has to be told about the databases and the cloud
    // settings, each notice once: [{kind, path}] with kind "settings" or
    // "records" (a damaged database kept aside at path), "locked",
    // "settings-unwritable" or "records-unwritable" (nothing can be stored
    // at path), or "refused" (the service address path of the setting `key`
    // is not used). Start-up takes them first; noticesPending says that
    // more have come.
    QVariantList takeStartupNotices();

    // Firmware catalogue polling and room status.
    void getDeviceFirmwareStrApi();
    void getCascadeFirmwareStrApi(AbstractDevice* device);
    // Version-endpoint queries: one per distinct model of the listed devices,
    // or of one device's cascade.
    void getDeviceFirmwareVersion();
    void getCascadeFirmware(AbstractDevice* device);
    void reportStatus();
    // Remote upgrade: queued, started 2,000 ms after the last command.
    void queueRemoteUpgrade(QString sn, int dst, QString url, QString md5);
    void startQueuedUpgrades();
    void rebootDevice(QString sn);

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
    void upgradeOutcomeChanged(QString sn);
    // Notices came after start-up: takeStartupNotices hands them out.
    void noticesPending();
    // The devices being upgraded changed (one started or ended).
    void updatingDevicesChanged();
    // Said to the user at once: an upgrade cut by an unplug, or, on a
    // device's arrival, one cut by quitting (offerRetry: it can start again).
    void upgradeNotice(QString sn, QString text, bool offerRetry);
    // What was said of sn's cut upgrade is settled (the device came back
    // with the version it was flashing, or a new upgrade reached it): its
    // notices are withdrawn; text, when not empty, says how (news, not a
    // warning).
    void upgradeSettled(QString sn, QString text);
    // An upgrade started again by "Upgrade Again" failed (its notice names
    // the units): the device's update page is the place to show it.
    void retriedUpgradeFailed(QString sn);

private:
    // Property writes store nothing; they only notify.
    void setDeviceManager(DeviceManager*) { emit deviceManagerChanged(); }
    void setSessionmanager(SessionManager*) { emit sessionManagerChanged(); }
    void setConfigmanager(ConfigManager*) { emit configmanagerChanged(); }
    void setDeviceconfigmanager(DeviceConfigManager*) { emit deviceconfigmanagerChanged(); }

    void wireDevice(AbstractDevice* dev);
    void queryFirmwareOnDeviceInfo(AbstractDevice* dev);
    void delayedDeviceInit(const QString& sn, DeviceConfig* row, QPointer<AbstractDevice> dev);
    void tellInterruptedUpgrade(AbstractDevice* dev);
    void keepInterruptedUpgrade(const QString& sn);
    // Whether dev has reported its information (its units and versions)
    // since it last came online.
    bool infoArrived(const AbstractDevice* dev) const { return m_infoArrived.contains(dev); }
    // Whether dev has said who it is (DeviceManager::hasSaidWhoItIs): only
    // such a device is sent a queued order.
    bool identified(AbstractDevice* dev) const;
    // dev is present and known to be itself: it has said who it is, or its
    // upgrade runs.
    bool sureOf(AbstractDevice* dev) const;
    // The units a room order for rows dst of sn is for: in the chain its
    // device reports now when sure of it, else in the chain it last
    // reported as itself (none when that is not known).
    HeldUnits unitsOrdered(AbstractDevice* dev, const QString& sn, int dst) const;
    // Keeps dev's chain as it reports it now, once it has said who it is.
    void rememberChain(AbstractDevice* dev);

    std::unique_ptr<QTimer> m_firmwareCheckTimer;
    struct SerialRestore
    {
        QString current, overwrite;
        // The device it is for; a task added without one (the slot) has none.
        QPointer<AbstractDevice> device;
        bool forDevice = false;
    };
    QList<SerialRestore> m_overwriteSerialNumberTasks;

    // Built in this order; released in the order the destructor names.
    std::shared_ptr<DeviceDetector> m_deviceDetector;
    std::shared_ptr<SessionManager> m_sessionManager;
    std::shared_ptr<MessageBuilder> m_messageBuilder;
    std::shared_ptr<MessageHandler> m_messageHandler;
    std::shared_ptr<DeviceManager> m_deviceManager;
    std::shared_ptr<ConfigManager> m_configManager;
    std::shared_ptr<DatabaseManager> m_databaseManager;
    std::shared_ptr<DeviceInfoManager> m_deviceInfoManager;
    std::shared_ptr<DeviceConfigManager> m_deviceConfigManager;
    std::shared_ptr<DeviceUpdateManager> m_deviceUpdateManager;
    std::shared_ptr<UpgradeCoordinator> m_upgrades;
    // Catalogue polling, room status and remote commands for the listed devices.
    std::unique_ptr<DeviceCloudService> m_cloud;

    std::unique_ptr<SimControlServer> m_simControl;
    // The session's notices, until takeStartupNotices hands them out.
    QVariantList m_sessionNotices;
    bool m_initialised = false;
    bool m_upgradeRunning = false;
    void refreshUpgradeRunning();
    // Devices told this run that quitting cut their last upgrade.
    QStringList m_toldInterrupted;
    // Upgrades started again from a notice, by serial number: the label of
    // their units, until they end.
    QHash<QString, QString> m_retried;
    // Devices whose information arrived since they last came online.
    QSet<const AbstractDevice*> m_infoArrived;
    // Each device's chain as it last reported it, by serial number.
    QHash<QString, HeldUnits> m_lastChains;
    // While events handed over together are handled: the arrivals' log
    // blocks, written once every open of the batch has started.
    bool m_inBatch = false;
    QVector<std::function<void()>> m_arrivalLines;
};
