#pragma once
// The program's client of the maker's cloud: account and room API over HTTP,
// the room WebSocket link, catalogue queries and verified package downloads.
#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "routes.h"
#include "cloud/sessionhost.h"

class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class QTimer;
class RoomSocket;
class DownloadTask;

class SessionManager : public QObject
{
    Q_OBJECT
    // False when no catalogue address is configured: no catalogue or change
    // log is asked for, and the pages say so. Known once init() has run.
    Q_PROPERTY(bool catalogueConfigured READ catalogueConfigured)
public:
    enum RequestKind {
        KindSeed = 1,
        KindLogin = 2,
        KindTeamList = 3,
        KindProjList = 4,
        KindCreateRoom = 5,
        KindRoomId = 6,
        KindFirmVersion = 7,
        KindRemoveRoom = 8,
        KindUnbinding = 9,
        KindChangeLog = 10,
        KindFirmVersionStrApi = 11,
    };

    explicit SessionManager(QObject* parent = nullptr);
    explicit SessionManager(std::shared_ptr<SessionHost> host, QObject* parent = nullptr);
    ~SessionManager() override;

    void setHost(std::shared_ptr<SessionHost> host);

    // Tuning, mainly for tests; the defaults are the program's.
    void setReconnectInterval(int ms);
    int reconnectInterval() const;
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    void setRaceTimeout(int ms) { m_raceTimeoutMs = ms; }
    void setDownloadTimeout(int ms) { m_downloadTimeoutMs = ms; }
    // How long the room link may take to connect (TCP, TLS and the
    // upgrade answer together) before the attempt ends and is retried.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // The size the catalogue gives for a package (in bytes; negative when
    // it gives none): its download stops beyond it.
    using SizeHint = std::function<qint64(const QString& url, const QString& md5)>;
    void setSizeHint(SizeHint hint) { m_sizeHint = std::move(hint); }
    // Nobody waits for the package of url any more (its device went): its
    // download stops and leaves nothing, and it ends with an empty path.
    void cancelDownload(const QString& url);
    // Removes what transfers cut off by a killed program left in the
    // download folders. Run by init.
    void removePartialDownloads();

    int pendingRequestCount() const { return m_pending.size(); }
    int runningDownloadCount() const { return m_downloads.size(); }
    bool hasToken() const { return m_token.has_value(); }
    bool catalogueConfigured() const { return !m_strapiBase.isEmpty(); }
    QByteArray token() const { return m_token.value_or(QByteArray()); }

signals:
    void textMessageReceived(QString msg);
    void connected();
    void disconnected();
    void response(QString msg, QString type);
    void getSeedRep(QString result);
    void getTeamListRep(QString result);
    void getProjListRep(QString result);
    void createRoomRep(QString result);
    void getRoomIdRep(QString result);
    void getFirmVersionRep(QString result);
    void getFirmVersionStrApiRep(QString result, QString url);
    void loginRep(QString result);
    void removeRoomRep(QString result);
    void unbindingRep(QString result);
    void changeLogRep(QString result);
    void downLoadFirmStart(QString url, QString md5, QString tail = QStringLiteral("firmware"));
    void fwDownloadSpeedTestDone(QString url, QString fastestUrl, QString md5, QString tail);
    void generalSpeedTestDone(QString url, QString fastestUrl);
    void downLoadFirmFinish(QString url, QString path);
    // The account service's answers to the login page and the start-up
    // check: the HTTP status (0 when the service was not reached or did not
    // answer in time) and the body ("" beyond the outside-JSON limits).
    void loginCodeRep(int status, QString body);
    void loginWithCodeRep(int status, QString body);
    void loginCheckRep(int status, QString body);
    // A configured service address is not used (plain http or ws beyond
    // this computer, not a web address): once per setting and address,
    // with the setting's key, the address and why.
    void serviceRefused(QString key, QString address, QString why);

public slots:
    void sendMessage(QString msg);
    void httpLoginStart(QString username, QString password);
    void httpLoginFinal(QString seed);
    void httpGetTeamList();
    void httpGetSeed();
    void httpGetProjList(QString team_code, QString user_code);
    void httpCreateRoom(QString name, QString projectid, int seats);
    void httpGetRoomId(QString roomCode);
    void httpDisconnectRoom();
    void reconnect(QString room_id = QString());
    void httpUnbinding(QString roomid);
    void httpGetChangeLog();
    // The e-mailed login code and the login with it, at the account service
    // as configured now (http_client_url). False, and nothing sent, when the
    // address is not https (or plain http on this computer).
    bool httpSendLoginCode(QString recipient, int source);
    bool httpLoginWithCode(QString recipient, QString code);
    // The start-up check: with a token, whether the service still takes it;
    // without, whether the service answers at all. Gives up after 3,000 ms.
    bool httpLoginCheck(QString token);
    void init();
    QString getCurrentRoomID();
    void httpGetSoftVersion(QString device_model, QString current_version, QString brand, bool with_brand,
                            bool get_all = true);
    void httpGetSoftVersionStrApi(QString slug, QVariantMap map = QVariantMap());
    void downLoadFirm(QString url, QString md5, QString tail);
    void downLoadFirmFastestUrl(QString url, QString fastestUrl, QString md5, QString tail);
    void fwDownloadSpeedTest(QString url, QString md5, QString tail);
    void generalNetworkSpeedTest(QString url);
    void onDownLoadFirmFinish(QString url, QString path);
    void onConnected();
    void onHttpLogin(QString result);
    void onDisconnected();
    QNetworkReply* httpRequest(QByteArray path, QByteArray data = QByteArray());
    void onHttpResponse(QNetworkReply* reply);
    void onWebSocketError(QAbstractSocket::SocketError error);

private:
    QNetworkReply* postApi(const QByteArray& path, const QByteArray& data, bool secret);
    void issue(int kind, QNetworkReply* reply);
    void dispatch(int kind, const QString& body, QNetworkReply* reply);
    void detachLink();
    void onSocketText(const QString& msg);
    void handOnMessages();
    // What the link brought and was not handed on is dropped with its
    // connection: the orders belong to the link they came on.
    void dropInbox(const char* why);
    QStringList raceList(const QUrl& url) const;
    void startRace(const QUrl& url, std::function<void(QString base)> onWinner);
    QString localFileFor(const QString& url, const QString& md5, const QString& tail) const;
    void finishEarly(const QString& url, const QString& why);
    void whenLocalCopyChecked(const QString& path, const QString& md5, std::function<void(bool matches)> then);
    bool onOwnThread(const char* slot, std::function<void()> call);
    routes::Route accountRoute(const QString& path);
    void accountCall(const routes::Route& route, const QByteArray& body, const QByteArray& token, int timeoutMs,
                     void (SessionManager::*answer)(int, QString));
    QNetworkReply* remember(QNetworkReply* reply, const QUrl& url);
    QNetworkAccessManager* nam();
    RoomSocket* socket();
    void logSslSupport();
    // Where a request to a configured service goes; a refused one is said
    // once.
    routes::Route serviceRoute(const char* key, const QString& base, const QUrl& url);
    // Logs and emits serviceRefused once per setting and address.
    void refuseService(const char* key, const QString& base, const QString& why);

    std::shared_ptr<SessionHost> m_host;
    QString m_apiBase;
    QString m_otaUrl;
    QString m_wsBase;
    QString m_strapiBase;
    QString m_mirrors;
    std::optional<QByteArray> m_token;
    QString m_roomId;
    QHash<QNetworkReply*, int> m_pending;
    // The room link's socket, a new one for every connection; owned.
    RoomSocket* m_socket = nullptr;
    std::shared_ptr<QNetworkAccessManager> m_nam;
    bool m_sslLogged = false;
    QTimer* m_reconnectTimer = nullptr;
    QMap<QString, std::shared_ptr<DownloadTask>> m_downloads;
    // Requests given up while their race ran: no transfer follows.
    QSet<QString> m_cancelled;
    SizeHint m_sizeHint;

    bool m_linkDetached = false;
    // What belongs to one connection of the link, opened or open: every
    // open starts it afresh, with a socket of its own.
    struct Connection
    {
        bool up = false;
        // Not read from while too much of it waits to be handed on.
        bool paused = false;
    };
    Connection m_connection;
    // Messages of the link not handed on yet: a flood goes on in slices,
    // one per turn of the event loop, so the window keeps answering.
    QQueue<QString> m_inbox;
    // What they hold, in bytes with each message's own keep.
    qint64 m_inboxBytes = 0;
    int m_connectTimeoutMs = 30000;
    QTimer* m_inboxTimer = nullptr;
    int m_requestTimeoutMs = 30000;
    int m_raceTimeoutMs = 10000;
    int m_downloadTimeoutMs = 30000;
    QList<QPointer<QThread>> m_raceThreads;
    QThreadPool m_hashPool;
    QSet<QString> m_refusedServices;
    QSet<QNetworkReply*> m_accountReplies;
};
