#include "cloud/sessionmanager.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <utility>

#include "cloud/cloudutil.h"
#include "logtext.h"
#include "replylimit.h"
#include "routes.h"
#include "cloud/downloadtask.h"
#include "cloud/roomsocket.h"
#include "cloud/speedtester.h"
#include "cloud/updater.h"
#include "outsidejson/outsidejson.h"
#include "outsidejsonlog.h"
#include "secrets.h"

using json = nlohmann::json;

namespace {

const QByteArray kSeedPath = "/userManagement/user/generateKey";
const QByteArray kLoginPath = "/userManagement/user/login";
const QByteArray kTeamListPath = "/projectManagement/team/list";
const QByteArray kProjListPath = "/projectManagement/project/list";
const QByteArray kRoomAddPath = "/projectManagement/room/add";
const QByteArray kRoomIdPath = "/projectManagement/room/getWsUrlByToken";
const QByteArray kUnbindingPath = "/projectManagement/room/unbinding";
const QByteArray kUserAgent = "Vyrnos 1.0";
// Every package is kept as <its MD5> and this.
const char* const kPackageExtension = ".bin";
const QString kChangeLogSlug = QStringLiteral("vyrnos-windows");
// The most an answer may bring, by what it answers: the account and room
// service's answers are short records; catalogue, version and change-log
// answers carry release notes, up to the outside-JSON limit. Beyond, the
// answer is cut as it arrives.
constexpr qint64 kAccountReplyBytes = 1024 * 1024;
constexpr qint64 kCatalogueReplyBytes = vyrnos::outsidejson::kMaxBytes;
// A package's whole transfer may take its silence bound and the time its
// size takes at a floor rate, two hours at most: a source that sends a byte
// now and then holds no download, and no connection, for longer.
constexpr qint64 kFloorBytesPerSecond = 64 * 1024;
constexpr qint64 kMaxDownloadMs = 2LL * 3600 * 1000;
// How long one turn of the event loop hands on room messages before the
// rest wait for the next turn.
constexpr qint64 kSliceNs = 8 * 1000 * 1000;
// The most the link may have brought and not handed on yet, in bytes held
// (a message keeps its characters and a record of its own, so that empty
// ones count too) and in messages: beyond either the link is not read from
// until the handler has caught up to half of both, and what the service
// sends waits on its side.
constexpr qint64 kInboxBytes = 4 * qint64(vyrnos::outsidejson::kMaxBytes);
constexpr int kInboxMessages = 10000;
constexpr qint64 kMessageKeepBytes = 64;

qint64 inboxCost(const QString& msg)
{
    return kMessageKeepBytes + 2 * qint64(msg.size());
}

// Account name and password of the last login start, kept for the whole run
// like the rest of the login state; the password is wiped once used.
QByteArray& accountName()
{
    static QByteArray value;
    return value;
}

QByteArray& loginPassword()
{
    static QByteArray value;
    return value;
}

// Set by a login start, cleared once its seed reply has been used, so a seed
// reply without a login start never posts a login.
bool& loginArmed()
{
    static bool value = false;
    return value;
}

void forgetPassword()
{
    cloud::wipe(loginPassword());
    loginArmed() = false;
}

// Compact JSON with members in ascending byte order of their names (the
// library's object map is ordered that way); non-ASCII stays UTF-8.
QByteArray compact(const json& j)
{
    return QByteArray::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// "data" of a reply envelope whose "code" is the string "0".
bool envelopeData(const QString& body, std::string& data)
{
    try {
        const json j = json::parse(body.toUtf8().toStdString());
        if (!j.is_object())
            return false;
        const auto code = j.find("code");
        if (code == j.end() || !code->is_string() || code->get<std::string>() != "0")
            return false;
        const auto d = j.find("data");
        if (d == j.end() || !d->is_string())
            return false;
        data = d->get<std::string>();
        return true;
    } catch (const std::exception& e) {
        qDebug() << "SessionManager: reply is not usable JSON:" << e.what();
        return false;
    }
}

// What the account and room service said when it refused a request: the
// "code" that is not the string "0" and the "msg"; empty when it did not
// refuse (or said nothing readable).
QString serviceRefusal(const QString& body)
{
    try {
        const json j = json::parse(body.toUtf8().toStdString());
        if (!j.is_object())
            return QString();
        const auto code = j.find("code");
        if (code != j.end() && code->is_string() && code->get<std::string>() == "0")
            return QString();
        const auto msg = j.find("msg");
        const QString said = msg != j.end() && msg->is_string() ? QString::fromStdString(msg->get<std::string>())
                                                                 : QStringLiteral("no message");
        const QString shown = code == j.end() ? QStringLiteral("none")
                                              : QString::fromStdString(code->dump(-1, ' ', false,
                                                                                  json::error_handler_t::replace));
        return QStringLiteral("code %1, %2").arg(vyrnos::outsideValue(shown, 64), vyrnos::outsideValue(said));
    } catch (const std::exception&) {
        return QString();
    }
}

QString safeUrl(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Replies go to the debug log, cut to their start: catalogue answers run to
// many kilobytes.
QString replyExcerpt(const QString& body)
{
    constexpr int kMax = 300;
    if (body.size() <= kMax)
        return body;
    return body.left(kMax) + QStringLiteral("... (%1 characters)").arg(body.size());
}

// Package addresses may carry signed queries; logs name the file only.
QString packageUrl(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Scheme, host and port of an address: what the race calls its base.
QString originBase(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

int downloadDeadlineMs(int silenceMs, qint64 bytes)
{
    return int(qMin(qint64(silenceMs) + qMax<qint64>(0, bytes) / kFloorBytesPerSecond * 1000, kMaxDownloadMs));
}

const char* const kAskedProperty = "vyrnosAskedUrl";

QUrl askedUrl(const QNetworkReply* reply)
{
    const QVariant asked = reply->property(kAskedProperty);
    return asked.isValid() ? asked.toUrl() : reply->url();
}

}  // namespace

SessionManager::SessionManager(QObject* parent) : SessionManager(nullptr, parent) {}

SessionManager::SessionManager(std::shared_ptr<SessionHost> host, QObject* parent)
    : QObject(parent), m_host(host ? std::move(host) : makeDefaultSessionHost()), m_reconnectTimer(new QTimer(this)),
      m_inboxTimer(new QTimer(this))
{
    m_reconnectTimer->setInterval(10000);
    m_inboxTimer->setSingleShot(true);
    m_inboxTimer->setInterval(0);
    connect(m_inboxTimer, &QTimer::timeout, this, &SessionManager::handOnMessages);
    m_hashPool.setMaxThreadCount(2);

    connect(m_reconnectTimer, &QTimer::timeout, this, [this] { reconnect(); });
    connect(this, &SessionManager::getSeedRep, this, &SessionManager::httpLoginFinal);
    connect(this, &SessionManager::fwDownloadSpeedTestDone, this, &SessionManager::downLoadFirmFastestUrl);
    connect(this, &SessionManager::downLoadFirmStart, this, &SessionManager::fwDownloadSpeedTest);
}

SessionManager::~SessionManager()
{
    // No socket or network event may reach a half-destroyed object.
    if (m_socket)
        m_socket->disconnect(this);
    if (m_nam)
        m_nam->disconnect(this);
    if (m_socket)
        m_socket->abort();
    delete m_socket;
    m_hashPool.waitForDone();
    for (const QPointer<QThread>& t : qAsConst(m_raceThreads)) {
        if (t) {
            t->quit();
            t->wait();
        }
    }
    m_downloads.clear();
    m_pending.clear();
}

void SessionManager::setHost(std::shared_ptr<SessionHost> host)
{
    m_host = host ? std::move(host) : makeDefaultSessionHost();
}

void SessionManager::setReconnectInterval(int ms)
{
    m_reconnectTimer->setInterval(ms);
}

int SessionManager::reconnectInterval() const
{
    return m_reconnectTimer->interval();
}

// ---------------------------------------------------------------- set-up

// Made on first use: building it loads the network bearer plugins and asks
// D-Bus about connections, which start-up need not wait for.
QNetworkAccessManager* SessionManager::nam()
{
    if (!m_nam) {
        logSslSupport();
        m_nam = std::make_shared<routes::BoundedNetworkAccess>();
        connect(m_nam.get(), &QNetworkAccessManager::finished, this, &SessionManager::onHttpResponse);
    }
    return m_nam.get();
}

// A socket for the connection about to be opened (start-up without a room
// makes none). The one before it is aborted first, which reports its end as
// ever; nothing of it (its close code, a message half received, what it
// brought and was not handed on) carries over to the new connection.
RoomSocket* SessionManager::socket()
{
    if (RoomSocket* old = std::exchange(m_socket, nullptr)) {
        old->abort();
        old->disconnect(this);
        old->deleteLater();
    }
    dropInbox("a new connection is opened");
    m_socket = new RoomSocket;
    m_connection = Connection();
    m_socket->setConnectTimeout(m_connectTimeoutMs);
    connect(m_socket, &RoomSocket::connected, this, &SessionManager::onConnected);
    connect(m_socket, &RoomSocket::disconnected, this, &SessionManager::onDisconnected);
    connect(m_socket, &RoomSocket::textMessageReceived, this, &SessionManager::onSocketText);
    return m_socket;
}

// Once, when the network is first used (asking loads the TLS library).
void SessionManager::logSslSupport()
{
    if (m_sslLogged)
        return;
    m_sslLogged = true;
    qInfo() << "supportsSsl:" << QSslSocket::supportsSsl() << QSslSocket::sslLibraryVersionString();
}

void SessionManager::init()
{
    // Certificates are checked as usual: the cloud is reached over TLS with
    // peer verification left on.
    if (m_host->configValue(QStringLiteral("enable_room")) == QLatin1String("1")) {
        m_wsBase = m_host->configValue(QStringLiteral("web_socket_url"));
        m_roomId = m_host->configValue(QStringLiteral("room_id"));
        m_apiBase = m_host->configValue(QStringLiteral("http_client_url"));
    }
    reconnect();
    m_otaUrl = m_host->configValue(QStringLiteral("http_ota_url")).trimmed();
    m_strapiBase = m_host->configValue(QStringLiteral("strapi_ota_url")).trimmed();
    m_mirrors = m_host->configValue(QStringLiteral("ota_mirror_urls"));
    removePartialDownloads();
    // An address that is not configured is never asked (a request to an
    // empty address only fails with an unknown protocol): said once, here.
    if (m_otaUrl.isEmpty() && m_strapiBase.isEmpty())
        qInfo().noquote() << "No update service is configured (strapi_ota_url, http_ota_url): no catalogue or"
                             " version queries are sent; firmware is upgraded from local files";
    else if (m_strapiBase.isEmpty())
        qInfo().noquote() << "No catalogue service is configured (strapi_ota_url): no catalogue queries are sent";
    else if (m_otaUrl.isEmpty())
        qInfo().noquote() << "No firmware version service is configured (http_ota_url): no version queries are sent";
}

// ---------------------------------------------------------------- HTTP API

QNetworkReply* SessionManager::httpRequest(QByteArray path, QByteArray data)
{
    return postApi(path, data, path == kLoginPath || path == kRoomIdPath);
}

QNetworkReply* SessionManager::postApi(const QByteArray& path, const QByteArray& data, bool secret)
{
    if (m_apiBase.isEmpty()) {
        qDebug() << "SessionManager: no account service configured (http_client_url), not sent:" << path;
        return nullptr;
    }
    const QUrl url(m_apiBase + QString::fromUtf8(path));
    // The login body and the token header never travel in clear text.
    const routes::Route route = serviceRoute("http_client_url", m_apiBase, url);
    if (!route.ok())
        return nullptr;
    // Login credentials and room provision codes stay out of the log.
    qInfo().noquote() << "SessionManager::httpRequest" << safeUrl(url) << "args:"
                      << (secret ? QStringLiteral("<not logged>")
                                 : vyrnos::maskConfigJsonSecrets(QString::fromUtf8(data)));
    QNetworkRequest req = routes::routedRequest(route);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    req.setRawHeader("User-Agent", kUserAgent);
    if (m_token)
        req.setRawHeader("token", m_token->isNull() ? QByteArray("") : *m_token);
    req.setTransferTimeout(m_requestTimeoutMs);
    routes::setReplyDeadline(req, m_requestTimeoutMs);
    routes::setReplyLimit(req, kAccountReplyBytes);
    return remember(nam()->post(req, data), url);
}

QNetworkReply* SessionManager::remember(QNetworkReply* reply, const QUrl& url)
{
    // A reply to a name pinned to its loopback address names the address:
    // answers and logs keep the one asked for.
    reply->setProperty(kAskedProperty, url);
    return reply;
}

void SessionManager::issue(int kind, QNetworkReply* reply)
{
    if (reply)
        m_pending.insert(reply, kind);
}

void SessionManager::httpGetSeed()
{
    QNetworkReply* reply = postApi(kSeedPath, QByteArray(), false);
    // No seed will come: the password is not kept waiting for one.
    if (!reply)
        forgetPassword();
    issue(KindSeed, reply);
}

void SessionManager::httpLoginStart(QString username, QString password)
{
    username.remove(QLatin1Char('\n'));
    password.remove(QLatin1Char('\n'));
    forgetPassword();
    accountName() = username.toUtf8();
    loginPassword() = password.toUtf8();
    loginArmed() = true;
    password.fill(QChar(0));
    m_token = QByteArray("");
    httpGetSeed();
}

void SessionManager::httpLoginFinal(QString seed)
{
    if (!loginArmed())
        return;
    std::string seedText;
    if (!envelopeData(seed, seedText)) {
        forgetPassword();
        return;
    }
    QByteArray encoded = cloud::encodeLoginPassword(QByteArray::fromStdString(seedText), loginPassword());
    forgetPassword();
    json body = {{"password", encoded.toStdString()}, {"recipient", accountName().toStdString()}};
    QByteArray data = compact(body);
    cloud::wipe(encoded);
    issue(KindLogin, postApi(kLoginPath, data, true));
    cloud::wipe(data);
}

void SessionManager::onHttpLogin(QString result)
{
    std::string token;
    if (envelopeData(result, token))
        m_token = QByteArray::fromStdString(token);
}

void SessionManager::httpGetTeamList()
{
    json body = {{"email", accountName().toStdString()}};
    issue(KindTeamList, postApi(kTeamListPath, compact(body), false));
}

void SessionManager::httpGetProjList(QString team_code, QString user_code)
{
    json body = {{"teamCode", utf8(team_code)}, {"userCode", utf8(user_code)}};
    issue(KindProjList, postApi(kProjListPath, compact(body), false));
}

void SessionManager::httpCreateRoom(QString name, QString projectid, int seats)
{
    json body = {{"projectCode", utf8(projectid)}, {"roomName", utf8(name)}, {"seats", seats}};
    const QByteArray data = compact(body);
    issue(KindCreateRoom, postApi(kRoomAddPath, data, false));
}

void SessionManager::httpGetRoomId(QString roomCode)
{
    json body = {{"randomCode", utf8(roomCode)}};
    issue(KindRoomId, postApi(kRoomIdPath, compact(body), true));
}

void SessionManager::httpUnbinding(QString roomid)
{
    bool ok = false;
    qlonglong id = roomid.toLongLong(&ok, 10);
    if (!ok)
        id = 0;
    json body = {{"id", id}};
    issue(KindUnbinding, postApi(kUnbindingPath, compact(body), false));
    detachLink();
}

void SessionManager::onHttpResponse(QNetworkReply* reply)
{
    // Account requests answer through their own finished handler.
    if (m_accountReplies.remove(reply))
        return;
    const auto it = m_pending.constFind(reply);
    const bool ours = it != m_pending.constEnd();
    // Cut as it arrived (said then): it reaches its requester as an empty
    // (failed) answer, as one beyond the limits always has.
    if (ours && routes::replyCutAt(reply) >= 0) {
        const int kind = it.value();
        m_pending.remove(reply);
        reply->deleteLater();
        dispatch(kind, QString(), reply);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int overdue = routes::replyOverdue(reply);
        const QString why
            = overdue >= 0 ? QStringLiteral("no whole answer within %1 ms").arg(overdue) : reply->errorString();
        if (ours)
            qCritical() << "SessionManager::onHttpResponse" << safeUrl(askedUrl(reply)) << "error:" << why;
        else  // a package download; its error text would repeat a signed query
            qCritical() << "SessionManager::onHttpResponse" << packageUrl(reply->url())
                        << "error:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        if (ours) {
            if (it.value() == KindSeed)
                forgetPassword();
            m_pending.remove(reply);
            reply->deleteLater();
        }
        return;
    }
    // Anything else is a package download, which handles its own reply.
    if (!ours)
        return;
    const int kind = it.value();
    m_pending.remove(reply);
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    // An answer beyond the limits reaches its requester as an empty (failed) one.
    const QString source = QStringLiteral("the cloud answer from ") + safeUrl(askedUrl(reply));
    const bool usable = vyrnos::acceptOutsideJson(bytes, source.toUtf8().constData());
    const QString body = usable ? QString::fromUtf8(bytes) : QString();
    dispatch(kind, body, reply);
    // The login reply carries the token. A debug line's text is built even
    // where debug output is dropped: the answer (up to the reply limit) is
    // masked only when the line is written.
    if (usable && QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug().noquote() << "SessionManager::onHttpResponse" << safeUrl(askedUrl(reply)) << "rep:"
                           << (kind == KindLogin ? QStringLiteral("<not logged>")
                                                 : replyExcerpt(vyrnos::maskConfigJsonSecrets(body)));
}

void SessionManager::dispatch(int kind, const QString& body, QNetworkReply* reply)
{
    // A login or room request the service refused is logged as refused
    // (the pages show it; without this the log would hold only the request).
    static const QHash<int, const char*> refusable{{KindSeed, "login"},
                                                   {KindLogin, "login"},
                                                   {KindCreateRoom, "room creation"},
                                                   {KindRoomId, "joining the room"},
                                                   {KindUnbinding, "leaving the room"}};
    if (refusable.contains(kind) && !body.isEmpty()) {
        const QString why = serviceRefusal(body);
        if (!why.isEmpty())
            qWarning().noquote() << "SessionManager:" << refusable.value(kind) << "refused by the service:" << why;
    }
    switch (kind) {
    case KindSeed:
        emit getSeedRep(body);
        break;
    case KindLogin:
        onHttpLogin(body);
        emit loginRep(body);
        break;
    case KindTeamList:
        emit getTeamListRep(body);
        break;
    case KindProjList:
        emit getProjListRep(body);
        break;
    case KindCreateRoom:
        emit createRoomRep(body);
        break;
    case KindRoomId:
        emit getRoomIdRep(body);
        break;
    case KindFirmVersion:
        emit getFirmVersionRep(body);
        break;
    case KindRemoveRoom:
        emit removeRoomRep(body);
        break;
    case KindUnbinding:
        emit unbindingRep(body);
        break;
    case KindChangeLog:
        emit changeLogRep(body);
        break;
    case KindFirmVersionStrApi:
        emit getFirmVersionStrApiRep(body, askedUrl(reply).toString());
        break;
    default:
        qWarning() << "SessionManager: reply of unknown kind" << kind;
        break;
    }
}

// ---------------------------------------------------------------- catalogue

void SessionManager::httpGetSoftVersion(QString device_model, QString current_version, QString brand, bool with_brand,
                                        bool get_all)
{
    if (m_otaUrl.isEmpty()) {
        qDebug() << "SessionManager: no version service configured, not asked for" << device_model;
        return;
    }
    json body = {{"customer", with_brand ? utf8(brand) : std::string()},
                 {"model", utf8(device_model)},
                 {"region", "zh"},
                 {"type", "device"},
                 {"version", get_all ? std::string("0") : utf8(current_version)}};
    const QByteArray data = compact(body);
    const QUrl url(m_otaUrl);
    const routes::Route route = serviceRoute("http_ota_url", m_otaUrl, url);
    if (!route.ok())
        return;
    qInfo().noquote() << "SessionManager::httpGetSoftVersion" << safeUrl(url)
                      << vyrnos::maskConfigJsonSecrets(QString::fromUtf8(data));
    QNetworkRequest req = routes::routedRequest(route);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    req.setRawHeader("User-Agent", kUserAgent);
    req.setTransferTimeout(m_requestTimeoutMs);
    routes::setReplyDeadline(req, m_requestTimeoutMs);
    routes::setReplyLimit(req, kCatalogueReplyBytes);
    issue(KindFirmVersion, remember(nam()->post(req, data), url));
}

void SessionManager::httpGetSoftVersionStrApi(QString slug, QVariantMap map)
{
    if (m_strapiBase.isEmpty()) {
        qDebug() << "SessionManager: no catalogue service configured, not asked for" << slug;
        return;
    }
    QString query;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Values are percent-encoded so '&', '=', '#' or '+' in them cannot
        // change the query's meaning.
        query += it.key() + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString()))
            + QLatin1Char('&');
    }
    QString address = m_strapiBase + slug;
    if (!query.isEmpty())
        address += QLatin1Char('?') + query;
    const QUrl url(address, QUrl::TolerantMode);
    const routes::Route route = serviceRoute("strapi_ota_url", m_strapiBase, url);
    if (!route.ok())
        return;
    qInfo() << "SessionManager::httpGetSoftVersionStrApi" << safeUrl(url);
    QNetworkRequest req = routes::routedRequest(route);
    req.setTransferTimeout(m_requestTimeoutMs);
    routes::setReplyDeadline(req, m_requestTimeoutMs);
    routes::setReplyLimit(req, kCatalogueReplyBytes);
    issue(KindFirmVersionStrApi, remember(nam()->get(req), url));
}

void SessionManager::httpGetChangeLog()
{
    if (m_strapiBase.isEmpty()) {
        qDebug() << "SessionManager: no catalogue service configured, no change log asked for";
        return;
    }
    const QUrl url(m_strapiBase + kChangeLogSlug, QUrl::TolerantMode);
    const routes::Route route = serviceRoute("strapi_ota_url", m_strapiBase, url);
    if (!route.ok())
        return;
    QNetworkRequest req = routes::routedRequest(route);
    req.setRawHeader("User-Agent", kUserAgent);
    req.setTransferTimeout(m_requestTimeoutMs);
    routes::setReplyDeadline(req, m_requestTimeoutMs);
    routes::setReplyLimit(req, kCatalogueReplyBytes);
    issue(KindChangeLog, remember(nam()->get(req), url));
}

// ---------------------------------------------------------------- account login

routes::Route SessionManager::accountRoute(const QString& path)
{
    QString base = m_host ? m_host->configValue(QStringLiteral("http_client_url")).trimmed() : QString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty()) {
        routes::Route none;
        none.problem = QStringLiteral("not configured");
        return none;
    }
    return serviceRoute("http_client_url", base, QUrl(base + path));
}

// A request of its own (not one of the kinds dispatched by onHttpResponse):
// its answer goes to `answer` with the status, whatever the status is. A
// null body makes it a GET. Neither body nor answer reaches the log.
void SessionManager::accountCall(const routes::Route& route, const QByteArray& body, const QByteArray& token,
                                 int timeoutMs, void (SessionManager::*answer)(int, QString))
{
    qInfo().noquote() << "SessionManager: account request" << safeUrl(route.url);
    QNetworkRequest req = routes::routedRequest(route);
    req.setRawHeader("User-Agent", kUserAgent);
    if (!body.isNull())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!token.isNull())
        req.setRawHeader("token", token);
    req.setTransferTimeout(timeoutMs);
    routes::setReplyDeadline(req, timeoutMs);
    routes::setReplyLimit(req, kAccountReplyBytes);
    QNetworkReply* reply = body.isNull() ? nam()->get(req) : nam()->post(req, body);
    m_accountReplies.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        reply->deleteLater();
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Not whole in time counts as no answer, whatever status came first.
        const int status = code.isValid() && routes::replyOverdue(reply) < 0 ? code.toInt() : 0;
        // A cut answer is not used, whatever of it arrived.
        const bool cut = routes::replyCutAt(reply) >= 0;
        const QByteArray bytes = status && !cut ? reply->readAll() : QByteArray();
        const bool usable
            = !cut && (bytes.isEmpty() || vyrnos::acceptOutsideJson(bytes, "the account service's answer"));
        emit(this->*answer)(status, usable ? QString::fromUtf8(bytes) : QString());
    });
}

bool SessionManager::httpSendLoginCode(QString recipient, int source)
{
    const routes::Route route = accountRoute(QStringLiteral("/userManagement/user/sendLoginCode"));
    if (!route.ok())
        return false;
    json body = {{"source", source}, {"type", 0}, {"recipient", utf8(recipient)}, {"language", "en"}};
    accountCall(route, compact(body), QByteArray(), m_requestTimeoutMs, &SessionManager::loginCodeRep);
    return true;
}

bool SessionManager::httpLoginWithCode(QString recipient, QString code)
{
    const routes::Route route = accountRoute(QString::fromLatin1(kLoginPath));
    if (!route.ok())
        return false;
    json body = {{"code", utf8(code)}, {"recipient", utf8(recipient)}};
    QByteArray data = compact(body);
    accountCall(route, data, QByteArray(), m_requestTimeoutMs, &SessionManager::loginWithCodeRep);
    cloud::wipe(data);
    return true;
}

bool SessionManager::httpLoginCheck(QString token)
{
    const bool verify = !token.isEmpty();
    const routes::Route route = accountRoute(verify ? QStringLiteral("/userManagement/user/info") : QString());
    if (!route.ok())
        return false;
    accountCall(route, verify ? QByteArray("") : QByteArray(), verify ? token.toUtf8() : QByteArray(), 3000,
                &SessionManager::loginCheckRep);
    return true;
}

routes::Route SessionManager::serviceRoute(const char* key, const QString& base, const QUrl& url)
{
    routes::Route route = routes::fetchRoute(url);
    if (!route.ok())
        refuseService(key, base, route.problem);
    return route;
}

void SessionManager::refuseService(const char* key, const QString& base, const QString& why)
{
    // Said once per configured address, not at every query.
    QString address = base.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const QString said = QLatin1String(key) + QLatin1Char(' ') + address;
    if (m_refusedServices.contains(said))
        return;
    m_refusedServices.insert(said);
    const QString shown = safeUrl(QUrl(base, QUrl::TolerantMode));
    qWarning().noquote() << "SessionManager: the configured service" << key << "=" << shown << "is refused:" << why;
    emit serviceRefused(QString::fromLatin1(key), shown, why);
}

// ---------------------------------------------------------------- room link

void SessionManager::reconnect(QString room_id)
{
    if (!room_id.isEmpty()) {
        m_roomId = room_id;
        m_linkDetached = false;
    }
    if (m_roomId.isEmpty() || m_linkDetached)
        return;
    // The id is one path segment: '/', '?', '#' and the like are escaped so
    // that it can never change the path or add a query.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(m_roomId));
    const QUrl url(m_wsBase + QLatin1Char('/') + segment, QUrl::StrictMode);
    // Orders on the link name the firmware to flash: whoever could read or
    // change it in transit would choose it. Nothing is retried either.
    const routes::Route route = routes::linkRoute(url);
    if (!route.ok()) {
        m_reconnectTimer->stop();
        refuseService("web_socket_url", m_wsBase, route.problem);
        return;
    }
    logSslSupport();
    // The socket writes its own Host line (from the address opened), so
    // none is added: a second one would make the handshake malformed.
    socket()->open(route.url);
}

void SessionManager::sendMessage(QString msg)
{
    // The socket belongs to our thread; reports from elsewhere are queued.
    if (!onOwnThread("sendMessage", [=] { sendMessage(msg); }))
        return;
    // An answer that cannot be sent is said, without its text.
    if (m_linkDetached || !m_socket || !m_socket->isOpen()) {
        qInfo().noquote() << "SessionManager: a message of" << msg.size()
                          << "characters was not sent: the room link is not open";
        return;
    }
    if (!m_socket->sendTextMessage(msg)) {
        qWarning().noquote() << "SessionManager: a message of" << msg.size()
                             << "characters was not sent: the room link ended";
        return;
    }
    qInfo().noquote() << "SessionManager::sendMessage" << vyrnos::maskConfigJsonSecrets(msg);
}

QString SessionManager::getCurrentRoomID()
{
    return m_roomId;
}

void SessionManager::httpDisconnectRoom()
{
    m_roomId.clear();
    detachLink();
}

void SessionManager::detachLink()
{
    // Leaving stops the retries and closes the link; the socket keeps its
    // connections, so a later bind in the same run gets its events again.
    m_linkDetached = true;
    m_reconnectTimer->stop();
    if (m_socket)
        m_socket->abort();
    // What the room sent and was not handed on yet is no longer ours.
    m_inbox.clear();
    m_inboxBytes = 0;
}

void SessionManager::onConnected()
{
    if (m_linkDetached)
        return;
    m_connection.up = true;
    m_reconnectTimer->stop();
    emit connected();
}

void SessionManager::onDisconnected()
{
    if (m_linkDetached)
        return;
    m_connection.up = false;
    // Every way a connection ends is said and retried after the interval.
    const auto* ended = qobject_cast<const RoomSocket*>(sender());
    if (ended && !ended->endReason().isEmpty())
        qWarning().noquote() << "SessionManager: the room link ended:" << ended->endReason()
                             << "- it is opened again in" << m_reconnectTimer->interval() << "ms";
    dropInbox("its connection ended");
    m_reconnectTimer->start();
    emit disconnected();
}

void SessionManager::dropInbox(const char* why)
{
    if (!m_inbox.isEmpty())
        qWarning().noquote() << "SessionManager:" << m_inbox.size()
                             << "messages of the room link were not handled:" << why;
    m_inbox.clear();
    m_inboxBytes = 0;
}

void SessionManager::onSocketText(const QString& msg)
{
    if (m_linkDetached)
        return;
    m_inbox.enqueue(msg);
    m_inboxBytes += inboxCost(msg);
    if (!m_inboxTimer->isActive())
        m_inboxTimer->start();
    if ((m_inboxBytes > kInboxBytes || m_inbox.size() > kInboxMessages) && m_socket && !m_connection.paused) {
        m_connection.paused = true;
        m_socket->setPaused(true);
    }
}

void SessionManager::handOnMessages()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_inbox.isEmpty() && !m_linkDetached) {
        const QString msg = m_inbox.dequeue();
        m_inboxBytes -= inboxCost(msg);
        emit textMessageReceived(msg);
        if (slice.nsecsElapsed() >= kSliceNs)
            break;
    }
    if (m_connection.paused && m_socket && m_inboxBytes <= kInboxBytes / 2 && m_inbox.size() <= kInboxMessages / 2) {
        m_connection.paused = false;
        m_socket->setPaused(false);
    }
    if (!m_inbox.isEmpty() && !m_linkDetached)
        m_inboxTimer->start();
}

void SessionManager::onWebSocketError(QAbstractSocket::SocketError error)
{
    qWarning() << "QAbstractSocket::SocketError code:" << int(error);
}

// ---------------------------------------------------------------- downloads

bool SessionManager::onOwnThread(const char* slot, std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return true;
    // Requests from device library threads are carried out on our thread.
    qDebug() << "SessionManager: queueing" << slot << "to its own thread";
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return false;
}

QStringList SessionManager::raceList(const QUrl& url) const
{
    QStringList list;
    for (const QString& mirror : m_mirrors.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString why = routes::fetchUrlProblem(QUrl(mirror, QUrl::TolerantMode));
        if (why.isEmpty())
            list.append(mirror);
        else
            qWarning().noquote() << "SessionManager: mirror" << safeUrl(QUrl(mirror))
                                 << "in ota_mirror_urls skipped:" << why;
    }
    list.prepend(originBase(url));
    return list;
}

void SessionManager::startRace(const QUrl& url, std::function<void(QString)> onWinner)
{
    auto* tester = new SpeedTester(raceList(url), url.path(QUrl::FullyEncoded), m_raceTimeoutMs);
    auto* thread = new QThread;
    tester->moveToThread(thread);
    connect(thread, &QThread::started, tester, &SpeedTester::start);
    connect(thread, &QThread::finished, tester, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<QThread> guard(thread);
    connect(
        tester, &SpeedTester::fastestUrlFound, this,
        [this, guard, onWinner = std::move(onWinner)](QString base) {
            if (guard)
                guard->quit();
            m_raceThreads.removeAll(guard);
            m_raceThreads.removeAll(QPointer<QThread>());
            onWinner(base);
        },
        Qt::QueuedConnection);
    m_raceThreads.append(guard);
    thread->start();
}

QString SessionManager::localFileFor(const QString& url, const QString& md5, const QString& tail) const
{
    const QString folder = m_host->dataFolder();
    if (folder.isEmpty())
        return QString();
    if (tail.isEmpty() || tail == QLatin1String(".") || tail == QLatin1String("..") || tail.contains(QLatin1Char('/'))
        || tail.contains(QLatin1Char('\\')))
        return QString();
    // The updater's name on disk is ours, whatever the catalogue calls the file.
    if (tail == QLatin1String(Updater::kUpdaterFolder))
        return folder + QLatin1Char('/') + tail + QLatin1Char('/') + QLatin1String(Updater::kUpdaterName);
    // The name is the last segment of the path: a query never becomes part of it.
    const QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    // Each package gets a file of its own, named by us: two addresses ending
    // in the same name must never share one, and nothing of an address
    // (its name may hold anything) becomes a file name. The expected MD5
    // names it (an MD5 that is no digest never matches; the MD5 of the
    // address names its file then).
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    const QString key = hex.match(md5.trimmed()).hasMatch()
        ? md5.trimmed().toLower()
        : QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    return folder + QLatin1Char('/') + tail + QLatin1Char('/') + key + QLatin1String(kPackageExtension);
}

void SessionManager::finishEarly(const QString& url, const QString& why)
{
    qWarning() << "SessionManager: download of" << packageUrl(QUrl(url)) << "not started:" << why;
    // Queued, so a requester emitting from inside its own slot sees the answer
    // after it has returned.
    QMetaObject::invokeMethod(
        this, [this, url] { emit downLoadFirmFinish(url, QString()); }, Qt::QueuedConnection);
}

void SessionManager::whenLocalCopyChecked(const QString& path, const QString& md5, std::function<void(bool)> then)
{
    if (md5.isEmpty() || !QFileInfo::exists(path)) {
        then(false);
        return;
    }
    // Large packages are hashed off the GUI thread.
    auto cb = std::make_shared<std::function<void(bool)>>(std::move(then));
    m_hashPool.start([this, path, md5, cb] {
        const bool ok = cloud::fileMatchesMd5(path, md5);
        QMetaObject::invokeMethod(
            this, [cb, ok] { (*cb)(ok); }, Qt::QueuedConnection);
    });
}

void SessionManager::fwDownloadSpeedTest(QString url, QString md5, QString tail)
{
    if (!onOwnThread("fwDownloadSpeedTest", [=] { fwDownloadSpeedTest(url, md5, tail); }))
        return;
    m_cancelled.remove(url);
    const QUrl source(url);
    const QString why = routes::fetchUrlProblem(source);
    if (!why.isEmpty())
        return finishEarly(url, why);
    const QString local = localFileFor(url, md5, tail);
    if (local.isEmpty())
        return finishEarly(url, QStringLiteral("no local file name for it"));
    whenLocalCopyChecked(local, md5, [this, url, md5, tail, local, source](bool matches) {
        if (matches) {
            emit downLoadFirmFinish(url, local);
            return;
        }
        // The probes ask for the path alone. The origin is fetched at the
        // address as given; a mirror gets the path alone, as the query may
        // be a token signed for the origin only.
        const QString path = source.path(QUrl::FullyEncoded);
        const QString origin = originBase(source);
        startRace(source, [this, url, md5, tail, path, origin](QString base) {
            emit fwDownloadSpeedTestDone(url, base == origin ? url : base + path, md5, tail);
        });
    });
}

void SessionManager::generalNetworkSpeedTest(QString url)
{
    if (!onOwnThread("generalNetworkSpeedTest", [=] { generalNetworkSpeedTest(url); }))
        return;
    const QUrl source(url);
    const QString why = routes::fetchUrlProblem(source);
    if (!why.isEmpty()) {
        qWarning().noquote() << "SessionManager::generalNetworkSpeedTest:" << packageUrl(source) << "refused:" << why;
        return;
    }
    const QString path = source.path(QUrl::FullyEncoded);
    startRace(source, [this, url, path](QString base) {
        emit generalSpeedTestDone(url, base + path);
        // The browser is handed the address checked: plain http only to
        // the loopback address the name gave.
        const routes::Route route = routes::fetchRoute(QUrl(base + path, QUrl::TolerantMode));
        if (route.ok())
            m_host->openUrl(route.url);
        else
            qWarning().noquote() << "SessionManager::generalNetworkSpeedTest:" << packageUrl(route.url)
                                 << "refused:" << route.problem;
    });
}

void SessionManager::downLoadFirm(QString url, QString md5, QString tail)
{
    downLoadFirmFastestUrl(url, url, md5, tail);
}

void SessionManager::downLoadFirmFastestUrl(QString url, QString fastestUrl, QString md5, QString tail)
{
    if (!onOwnThread("downLoadFirmFastestUrl", [=] { downLoadFirmFastestUrl(url, fastestUrl, md5, tail); }))
        return;
    if (m_downloads.contains(url)) {
        qInfo() << "SessionManager: download already running for" << packageUrl(QUrl(url));
        return;
    }
    if (m_cancelled.remove(url))
        return;  // given up while its race ran (and told then)
    const QString local = localFileFor(url, md5, tail);
    if (local.isEmpty())
        return finishEarly(url, QStringLiteral("no local file name for it"));
    if (!QDir().mkpath(QFileInfo(local).absolutePath()))
        return finishEarly(url, QStringLiteral("cannot create the download folder"));
    const QUrl source(fastestUrl, QUrl::TolerantMode);
    const routes::Route route = routes::fetchRoute(source);
    if (!route.ok())
        return finishEarly(url, route.problem);

    // The task claims the address at once, so a second request joins it.
    auto task = std::make_shared<DownloadTask>(md5, url, local);
    m_downloads.insert(url, task);
    whenLocalCopyChecked(local, md5, [this, url, local, route, task](bool matches) {
        if (m_downloads.value(url) != task)
            return;
        if (matches) {
            m_downloads.remove(url);
            emit downLoadFirmFinish(url, local);
            return;
        }
        if (!task->open()) {
            m_downloads.remove(url);
            emit downLoadFirmFinish(url, QString());
            return;
        }
        // No package is larger than a loader takes, nor than the catalogue says.
        qint64 limit = cloud::kMaxPackageBytes;
        if (m_sizeHint) {
            const qint64 hinted = m_sizeHint(url, task->md5());
            if (hinted >= 0)
                limit = qMin(limit, hinted);
        }
        task->setLimit(limit);
        QNetworkRequest req = routes::routedRequest(route);
        req.setTransferTimeout(m_downloadTimeoutMs);
        routes::setReplyLimit(req, limit);
        routes::setReplyDeadline(req, downloadDeadlineMs(m_downloadTimeoutMs, limit));
        QNetworkReply* reply = nam()->get(req);
        task->attach(reply);
        // Queued: the task is released by the completion, never inside its
        // own slot.
        connect(task.get(), &DownloadTask::sigDownloadfinish, this, &SessionManager::onDownLoadFirmFinish,
                Qt::QueuedConnection);
    });
}

void SessionManager::cancelDownload(const QString& url)
{
    std::shared_ptr<DownloadTask> task = m_downloads.take(url);
    if (!task) {
        // Still racing, or checking a copy on disk: no transfer follows.
        m_cancelled.insert(url);
        return;
    }
    qInfo().noquote() << "SessionManager: download of" << packageUrl(QUrl(url)) << "stopped: no one waits for it";
    // Its reply is aborted and its temporary file removed with it.
    task->disconnect(this);
    task.reset();
    emit downLoadFirmFinish(url, QString());
}

void SessionManager::removePartialDownloads()
{
    const QString folder = m_host ? m_host->dataFolder() : QString();
    if (folder.isEmpty())
        return;
    // Only the temporary files our transfers made and recorded (the record
    // DownloadTask keeps in each folder): the folders may hold files the
    // user put there, however much their names look like ours. A recorded
    // name is still one a transfer makes there: the name of a package we
    // make there (the MD5 and ".bin", or the updater's own name) with the
    // partial mark.
    static const QRegularExpression package(QStringLiteral("^[0-9a-f]{32}\\.bin$"));
    const QString firmware = folder + QStringLiteral("/firmware");
    const QString updater = folder + QLatin1Char('/') + QLatin1String(Updater::kUpdaterFolder);
    for (const QString& dirPath : {firmware, updater}) {
        const QStringList recorded = DownloadTask::recordedPartials(dirPath);
        if (recorded.isEmpty())
            continue;
        QStringList kept;
        for (const QString& name : recorded) {
            const QString of = DownloadTask::packageOfPartial(name);
            const bool ours = !name.contains(QLatin1Char('/'))
                && (dirPath == firmware ? package.match(of).hasMatch() : of == QLatin1String(Updater::kUpdaterName));
            if (!ours)
                continue;
            // Gone, or no longer the file the transfer made.
            const QFileInfo f(dirPath + QLatin1Char('/') + name);
            if (!f.isFile() || f.isSymLink())
                continue;
            if (QFile::remove(f.absoluteFilePath()))
                qInfo().noquote() << "SessionManager: removed" << f.absoluteFilePath() << "left by an unfinished download";
            else
                kept << name;
        }
        if (!DownloadTask::writeRecord(dirPath, kept))
            qWarning().noquote() << "SessionManager: cannot update the record of unfinished downloads in" << dirPath;
    }
}

void SessionManager::onDownLoadFirmFinish(QString url, QString path)
{
    std::shared_ptr<DownloadTask> task = m_downloads.take(url);
    emit downLoadFirmFinish(url, path);
    Q_UNUSED(task);
}
