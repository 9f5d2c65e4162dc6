#pragma once
// What the program does with the cloud for its listed devices: catalogue
// passes per slug (hourly, when the update page asks, when a device's
// information arrives), version-endpoint passes per model, the device-list
// report on the room link, and the remote commands (upgrade orders settle
// 2,000 ms before the queue starts; reboot). The facade owns one and routes
// its timers and signals here. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <set>

class AbstractDevice;
class DeviceManager;
class FirmwareCatalogue;
class MessageBuilder;
class MessageHandler;
class QTimer;
class SessionManager;

class DeviceCloudService : public QObject
{
    Q_OBJECT
public:
    // A configuration value; an invalid variant when the key is not stored.
    using ConfigReader = std::function<QVariant(const QString& key)>;

    // The upgrade queue as this service uses it.
    struct UpgradeQueue
    {
        std::function<void(const QString& sn, int dst, const QString& url, const QString& md5)> add;
        std::function<void()> sort;
        // Hands out the device's first queued order unless it was handed out
        // before (a running upgrade is never started again); false when
        // there is nothing to start. *order names it to start.
        std::function<bool(const QString& sn, int* dst, QString* url, QString* md5, quint64* order)> take;
        // Starts the order taken, so that its end removes it; without one
        // the device's own start.
        std::function<void(AbstractDevice* dev, quint64 order, int dst, const QString& url, const QString& md5)> start;
        // Whether the device has said who it is (only then does it get an
        // order); without one, any online device.
        std::function<bool(AbstractDevice* dev)> identified;
    };

    explicit DeviceCloudService(QObject* parent = nullptr);
    ~DeviceCloudService() override;

    void setSessionManager(SessionManager* session);
    void setDeviceManager(DeviceManager* devices);
    void setMessageBuilder(MessageBuilder* builder);
    void setConfigReader(ConfigReader reader);
    void setUpgradeQueue(UpgradeQueue queue) { m_queue = std::move(queue); }

    // Remote commands of the handler: upgrade orders and reboots.
    void connectHandler(MessageHandler* handler);
    // The status report on link-up, device state and cascade changes; made
    // only when "enable_room" is "1" (so switching it on needs a restart).
    bool connectReports();

    // The catalogue parameters for the configured release channels.
    static QVariantMap catalogueParams(const ConfigReader& config);

    // The catalogue the pages bind to, filled from the session's answers.
    FirmwareCatalogue* catalogue() const { return m_catalogue; }

    // The settle timer (single shot, 2,000 ms by default).
    QTimer* settleTimer() const { return m_settle; }

public slots:
    void getDeviceFirmwareStrApi();
    void getCascadeFirmwareStrApi(AbstractDevice* device, std::set<QString>* ptr_slugs);
    void getCascadeFirmwareStrApi(AbstractDevice* device) { getCascadeFirmwareStrApi(device, nullptr); }
    void callGetFirmwareStrApi(std::set<QString>& slugs);
    void getDeviceFirmwareVersion();
    void getCascadeFirmware(AbstractDevice* device);
    // A device's information changed: one catalogue pass for it and its cascade.
    void queryFirmwareOnDeviceInfo(AbstractDevice* device);

    void reportStatus();
    void queueRemoteUpgrade(QString sn, int dst, QString url, QString md5);
    void startQueuedUpgrades();
    // Reboots the one connected device listed under sn: empty when the
    // restart was sent, else why not (no such device, more than one, being
    // upgraded, a kind that cannot restart, the device's refusal).
    QString rebootDevice(QString sn);

private:
    struct ModelRecord
    {
        int updateCustomer = 0;
        QString brand;
        QString current;
        QString model;
    };
    QVariant config(const QString& key) const;
    void addModel(std::map<QString, ModelRecord>& models, AbstractDevice* unit);
    void queryModels(const std::map<QString, ModelRecord>& models);

    QPointer<SessionManager> m_session;
    QPointer<DeviceManager> m_devices;
    QPointer<MessageBuilder> m_builder;
    ConfigReader m_config;
    UpgradeQueue m_queue;
    QTimer* m_settle;
    FirmwareCatalogue* m_catalogue;
};
