#pragma once
// Commands arriving over the room link: each text is parsed, dispatched by
// its "Method" to an action (which may emit a command for the facade) and
// then to a response (the acknowledgement or the progress answer). A
// malformed command ends the handling silently (logged at debug level): no
// signal after that point and no answer. A well-formed upgrade order that
// is refused, and a message with a member beyond its bound, is answered
// with a non-zero "code" and its reason.
#include <QHash>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <vector>

class DeviceManager;
class MessageBuilder;
class RefusalLog;
class SessionManager;

class MessageHandler : public QObject
{
    Q_OBJECT
public:
    using Handler = void (MessageHandler::*)(const nlohmann::json& cmd);

    explicit MessageHandler(QObject* parent = nullptr);
    ~MessageHandler() override;

    // Where answers go and where devices are looked up. The facade hands in
    // its managers; tests may give a send function of their own.
    void setSessionManager(SessionManager* session);
    void setSendFunction(std::function<void(const QString&)> send);
    void setDeviceManager(DeviceManager* devices) { m_devices = devices; }
    void setMessageBuilder(MessageBuilder* builder) { m_builder = builder; }
    // Whether an upgrade order can be taken: empty when it can, else why
    // not (the order is then answered as refused, with that reason).
    using OrderCheck = std::function<QString(const QString& sn, int dst, const QString& url, const QString& md5)>;
    void setOrderCheck(OrderCheck check) { m_orderCheck = std::move(check); }
    // Carries out a reboot order: empty when the device was restarted, else
    // why not (the order is then answered as refused, with that reason).
    // Without one every reboot order is refused.
    using RebootAction = std::function<QString(const QString& sn)>;
    void setRebootAction(RebootAction action) { m_reboot = std::move(action); }
    // The progress of the upgrade asked about: the order of sn to dst (-1
    // when the question names none) from url (empty when it names none),
    // its schedule, state and, for a failure, why. Without one the device's
    // own progress is answered.
    struct Progress
    {
        int schedule = 0;
        QString state;
        QString reason;
    };
    using ProgressSource = std::function<Progress(const QString& sn, int dst, const QString& url)>;
    void setProgressSource(ProgressSource source) { m_progress = std::move(source); }

    // Every member of a room message that is read, with its bound, checked
    // when the message is read and before anything is done with it: a text
    // by its UTF-8 length, a member copied back as it came ("Class", "Seq")
    // by its compact JSON length. method null: a member of every message.
    // A message with a member beyond its bound is refused with the reason.
    struct FieldBound
    {
        const char* method;
        const char* name;
        bool inParam;
        bool copied;
        int maxBytes;
    };
    static const std::vector<FieldBound>& fieldBounds();
    // Why the member is beyond its bound; empty when it is not (or is
    // absent, or not the type read: that is the action's to refuse).
    static QString fieldProblem(const nlohmann::json& cmd, const FieldBound& field);

    // The checks a remote upgrade order passes before it is queued: an
    // http(s) package address with a host, a 32-digit hexadecimal MD5, a
    // destination that fits 16 bits and a serial number. Empty when it
    // passes, else why not.
    static QString upgradeOrderProblem(const QString& url, const QString& md5, long long dst);

    // Refused orders and messages are logged folded (RefusalLog): the first
    // of a kind and reason at once, the rest as one count per period.
    void setRefusalLogPeriod(int ms);

public slots:
    void webSocketMessage(QString rep);

signals:
    void sigDeviceUpdate(QString sn, int dst, QString url, QString md5);

private:
    void onReboot(const nlohmann::json& cmd);
    void onKeepAlive(const nlohmann::json& cmd);
    void onCloudUpgrade(const nlohmann::json& cmd);
    void onCloudProgress(const nlohmann::json& cmd);
    void replySuccess(const nlohmann::json& cmd);
    void replyOrder(const nlohmann::json& cmd);
    void replyCloudProgress(const nlohmann::json& cmd);
    // The refusal of cmd with m_refusal as its reason.
    void replyRefused(const nlohmann::json& cmd);
    void send(const QString& text);
    void logRefusal(const QString& kind, const QString& line);

    QHash<QString, Handler> m_actions;
    QHash<QString, Handler> m_responses;
    std::function<void(const QString&)> m_send;
    DeviceManager* m_devices = nullptr;
    MessageBuilder* m_builder = nullptr;
    OrderCheck m_orderCheck;
    RebootAction m_reboot;
    ProgressSource m_progress;
    // Why the command being handled was refused (empty: taken).
    QString m_refusal;
    // The order taken waits for its device (absent or offline).
    bool m_queuedOnly = false;
    RefusalLog* m_refusalLog;
};
