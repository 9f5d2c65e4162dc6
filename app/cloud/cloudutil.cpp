/*
 * Computes MD5 digests through OpenSSL's EVP interface, for buffers, files read in pieces and the
 * login password encoding, and overwrites secret bytes before dropping them. It also checks URLs
 * before they are fetched or opened: secure schemes pass, and plain ones pass only when the host
 * resolves to a loopback address, in which case the request is sent to that checked address. A
 * host resolver installed with setHostResolver, kept behind a mutex, replaces the system lookup
 * during these checks. Replies made by BoundedNetworkAccess are aborted once they exceed the byte
 * limit that setReplyLimit stored on the request.
 */
#include "cloud/cloudutil.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkReply>
#include <QDebug>

#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace cloud {

namespace {
QByteArray toHex(const unsigned char* digest, unsigned int len)
{
    return QByteArray(reinterpret_cast<const char*>(digest), int(len)).toHex();
}
}  // namespace

// The context is initialised for MD5 right away, so update can be called on a new object with no
// separate setup.
Md5Stream::Md5Stream() : m_ctx(EVP_MD_CTX_new())
{
    reset();
}

Md5Stream::~Md5Stream()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
}

void Md5Stream::reset()
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), EVP_md5(), nullptr);
}

void Md5Stream::update(const char* data, std::size_t len)
{
    if (len)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, len);
}

// For MD5, len comes back as 16, which gives 32 hex characters. After this call the context needs
// reset() before it can hash anything else.
QByteArray Md5Stream::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), digest, &len);
    return toHex(digest, len);
}

QByteArray md5Hex(const QByteArray& data)
{
    Md5Stream s;
    s.update(data.constData(), std::size_t(data.size()));
    return s.finishHex();
}

// The file is read in 1 MiB pieces so it is never held in memory whole. A read error returns the
// same empty string as a failed open.
QString fileMd5(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    Md5Stream s;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const qint64 n = f.read(buf.data(), qint64(buf.size()));
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        s.update(buf.data(), std::size_t(n));
    }
    return QString::fromLatin1(s.finishHex());
}

// The comparison ignores case, so an upper-case digest still matches toHex's lower-case output. An
// empty expected digest never matches.
bool fileMatchesMd5(const QString& path, const QString& md5)
{
    if (md5.isEmpty() || !QFile::exists(path))
        return false;
    const QString actual = fileMd5(path);
    return !actual.isEmpty() && actual.compare(md5, Qt::CaseInsensitive) == 0;
}

// Each of the three rounds hashes the 32-character hex text from the round before, not raw bytes.
// The final hex goes into a small JSON object with the seed, which is then base64-encoded, and
// every intermediate copy is wiped.
QByteArray encodeLoginPassword(const QByteArray& seed, const QByteArray& password)
{
    QByteArray h = password;
    for (int i = 0; i < 3; ++i) {
        QByteArray next = md5Hex(h);
        wipe(h);
        h = next;
    }
    QByteArray text = "{\"seed\":\"" + seed + "\",\"pwd\":\"" + h + "\"}";
    QByteArray out = text.toBase64();
    wipe(h);
    wipe(text);
    return out;
}

// Writing through a volatile pointer keeps the zeroing from being dropped as a dead store before
// clear().
void wipe(QByteArray& secret)
{
    if (!secret.isEmpty()) {
        // data() detaches, so only this copy is overwritten.
        volatile char* p = secret.data();
        for (int i = 0; i < secret.size(); ++i)
            p[i] = 0;
    }
    secret.clear();
}

namespace {

std::mutex g_resolverMutex;
HostResolver g_resolver;

// The resolver is copied under the lock and called outside it, so a slow lookup does not block
// setHostResolver. When no resolver is installed, QHostInfo does a blocking system lookup.
QList<QHostAddress> resolve(const QString& name)
{
    HostResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_resolverMutex);
        resolver = g_resolver;
    }
    if (resolver)
        return resolver(name);
    return QHostInfo::fromName(name).addresses();
}

// The loopback address a plain-text connection to url goes to; null when
// there is none. IPv4 first: local servers listen there most often.
QHostAddress loopbackTarget(const QUrl& url)
{
    // A host written as an address is never resolved: it is either loopback itself or refused.
    QHostAddress literal;
    if (literal.setAddress(url.host()))
        return literal.isLoopback() ? literal : QHostAddress();
    const QList<QHostAddress> addresses = resolve(url.host());
    QHostAddress six;
    for (const QHostAddress& a : addresses) {
        if (!a.isLoopback())
            continue;
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
        if (six.isNull())
            six = a;
    }
    return six;
}

// One kind of connection: its schemes and what a refusal says.
struct RouteRules
{
    const char* secure;        // taken as given
    const char* plain;         // only to the loopback
    const char* notAddress;    // no host, or not an address at all
    const char* plainRefused;  // the plain scheme beyond this computer
    const char* otherScheme;   // any other scheme
};

const RouteRules kFetch{"https", "http", "not a web address",
                        "plain http is used only on this computer; the service must be reached over https",
                        "only https addresses are fetched"};
const RouteRules kLink{"wss", "ws", "not a WebSocket address",
                       "plain ws is used only on this computer; the room service must be reached over wss",
                       "only wss addresses are opened"};

// An empty problem means the URL may be used. The scheme is lower-cased first, so "HTTPS" passes
// like "https".
Route route(const QUrl& url, const RouteRules& rules)
{
    Route r;
    r.url = url;
    if (!url.isValid() || url.host().isEmpty()) {
        r.problem = QString::fromLatin1(rules.notAddress);
        return r;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(rules.secure))
        return r;
    if (scheme != QLatin1String(rules.plain)) {
        r.problem = QString::fromLatin1(rules.otherScheme);
        return r;
    }
    const QHostAddress target = loopbackTarget(url);
    if (target.isNull()) {
        r.problem = QString::fromLatin1(rules.plainRefused);
        return r;
    }
    QHostAddress literal;
    // A host given as an address is already the checked target, so the URL is left unchanged and
    // no Host header is set.
    if (literal.setAddress(url.host()))
        return r;
    // Connect to the address checked, not to the name again.
    r.host = url.host(QUrl::FullyEncoded).toUtf8();
    if (url.port() != -1)
        r.host += ':' + QByteArray::number(url.port());
    r.url.setHost(target.toString());
    return r;
}

}  // namespace

void setHostResolver(HostResolver resolver)
{
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

Route fetchRoute(const QUrl& url)
{
    return route(url, kFetch);
}

Route linkRoute(const QUrl& url)
{
    return route(url, kLink);
}

QNetworkRequest routedRequest(const Route& route)
{
    QNetworkRequest req(route.url);
    if (!route.host.isEmpty())
        req.setRawHeader("Host", route.host);
    return req;
}

namespace {
// The limit travels on the request as an attribute in the user range, so createRequest can read it
// back later.
constexpr QNetworkRequest::Attribute kLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 71);
const char* const kCutProperty = "vyrnosReplyCut";

// Room above the limit for unread bytes: the transfer pauses once the next
// piece (a socket read, well below this) would not fit, and it must not
// pause before it has gone beyond the limit.
constexpr qint64 kReplyMargin = 1024 * 1024;

// Three watches cover the announced Content-Length, the bytes held unread and the bytes received.
// The first one to exceed the limit records its count in the property and aborts the reply, and
// later calls return early because the property is already set.
void limitReply(QNetworkReply* reply, qint64 limit)
{
    // Unread bytes stop the transfer a little beyond the limit: enough to
    // know it goes beyond. A reader that takes the bytes as they come sets
    // a smaller buffer of its own, and the count received is watched too.
    const qint64 held = reply->readBufferSize();
    // In Qt, a buffer size of 0 means unlimited. With a 10 MiB limit, for example, the buffer is
    // set to 11 MiB.
    if (held == 0 || held > limit + kReplyMargin)
        reply->setReadBufferSize(limit + kReplyMargin);
    const auto cut = [reply, limit](qint64 bytes) {
        if (reply->property(kCutProperty).isValid() || reply->isFinished())
            return;
        reply->setProperty(kCutProperty, bytes);
        qWarning().noquote()
            << "The answer from"
            << reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
            << QStringLiteral("is cut: %1 bytes or more, where at most %2 are taken").arg(bytes).arg(limit);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, cut] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > limit)
            cut(announced);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, cut] {
        if (reply->bytesAvailable() > limit)
            cut(reply->bytesAvailable());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [limit, cut](qint64 received, qint64) {
        if (received > limit)
            cut(received);
    });
}
}  // namespace

void setReplyLimit(QNetworkRequest& request, qint64 bytes)
{
    request.setAttribute(kLimitAttribute, bytes);
}

qint64 replyLimitOf(const QNetworkRequest& request)
{
    const QVariant v = request.attribute(kLimitAttribute);
    // A request with no limit set gets kDefaultReplyBytes.
    return v.isValid() ? v.toLongLong() : kDefaultReplyBytes;
}

qint64 replyCutAt(const QNetworkReply* reply)
{
    const QVariant v = reply ? reply->property(kCutProperty) : QVariant();
    // Returns -1 for a null reply or for one that was never cut.
    return v.isValid() ? v.toLongLong() : -1;
}

BoundedNetworkAccess::BoundedNetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

// Every reply this manager creates is limited, whatever the operation.
QNetworkReply* BoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data)
{
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    if (reply)
        limitReply(reply, replyLimitOf(request));
    return reply;
}

QString fetchUrlProblem(const QUrl& url)
{
    return fetchRoute(url).problem;
}

QString linkUrlProblem(const QUrl& url)
{
    return linkRoute(url).problem;
}

bool isTrustedFetchUrl(const QUrl& url)
{
    return fetchUrlProblem(url).isEmpty();
}

}  // namespace cloud
