#pragma once
// Helpers shared by the cloud client: compact JSON bodies, login password
// encoding and MD5 of files and texts.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>

#include "outsidejson/outsidejson.h"

namespace cloud {

// The largest package fetched or flashed: the most any device loader
// accepts (the protocol library loads a file of at most 2^31 - 1 bytes;
// other kinds' own checks take less).
constexpr qint64 kMaxPackageBytes = 0x7FFFFFFF;

// Lower-case hexadecimal MD5 of the bytes.
QByteArray md5Hex(const QByteArray& data);

// Incremental MD5, so large files are hashed in chunks as they arrive.
class Md5Stream
{
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void reset();
    void update(const char* data, std::size_t len);
    // Lower-case hex digest; the stream must be reset before further use.
    QByteArray finishHex();

private:
    void* m_ctx;
};

// Lower-case hex MD5 of the whole file, read in chunks; empty when the file
// cannot be read.
QString fileMd5(const QString& path);
// True when the file exists and its MD5 equals md5, ignoring case.
bool fileMatchesMd5(const QString& path, const QString& md5);

// The login's password encoding: three MD5 passes over the hex text, then
// Base64 of {"seed":"<seed>","pwd":"<hash>"} written exactly like that.
QByteArray encodeLoginPassword(const QByteArray& seed, const QByteArray& password);

// Where a request or the room link actually connects. Secure schemes go
// to the address as given (certificates are checked as usual). Plain ones
// (http, ws) go only to this computer's loopback: a loopback literal, or a
// name resolved here, once, and connected to by the loopback address it
// gave (requests keep the name in their Host header). A hosts file or DNS answer
// that sends the name elsewhere can then never carry clear text off the
// machine, whatever the name is spelled.
struct Route
{
    QUrl url;          // the address to connect to
    QByteArray host;   // Host header for a name pinned to its address; else empty
    QString problem;   // why the address is refused; empty when it is not
    bool ok() const { return problem.isEmpty(); }
};
// For requests: https, or plain http to the loopback.
Route fetchRoute(const QUrl& url);
// For the room link: wss, or plain ws to the loopback.
Route linkRoute(const QUrl& url);
// The request that connects where the route says.
QNetworkRequest routedRequest(const Route& route);

// Every reply's body passes one gate: a reply that announces more than its
// limit, or brings more, is aborted as the bytes arrive, never held whole
// first; no more than the limit and a mebibyte wait unread in it. It then
// ends through finished as a failed reply, and replyCutAt tells why. The
// limit travels with the request (setReplyLimit); a request without one
// gets the outside-JSON limit.
constexpr qint64 kDefaultReplyBytes = qint64(vyrnos::outsidejson::kMaxBytes);
void setReplyLimit(QNetworkRequest& request, qint64 bytes);
qint64 replyLimitOf(const QNetworkRequest& request);
// The size at which the reply was cut (announced or received); -1 when
// it was not.
qint64 replyCutAt(const QNetworkReply* reply);

// The program's network access: every reply it makes passes the gate with
// its request's limit.
class BoundedNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedNetworkAccess(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;
};

// Why such an address is refused, for the log; empty when it is not.
QString fetchUrlProblem(const QUrl& url);
bool isTrustedFetchUrl(const QUrl& url);
QString linkUrlProblem(const QUrl& url);

// How names are resolved for the loopback check: the system's resolver
// unless another is handed in (tests); a null one restores the system's.
using HostResolver = std::function<QList<QHostAddress>(const QString& name)>;
void setHostResolver(HostResolver resolver);

// Overwrites the bytes before releasing them, so a password does not linger.
void wipe(QByteArray& secret);

}  // namespace cloud
