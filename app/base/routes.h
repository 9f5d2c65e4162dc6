#pragma once
// Where the program may connect: the one rule for its requests and the
// room link.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>

namespace routes {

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

// Why such an address is refused, for the log; empty when it is not.
QString fetchUrlProblem(const QUrl& url);
bool isTrustedFetchUrl(const QUrl& url);
QString linkUrlProblem(const QUrl& url);

// How names are resolved for the loopback check: the system's resolver
// unless another is handed in (tests); a null one restores the system's.
using HostResolver = std::function<QList<QHostAddress>(const QString& name)>;
void setHostResolver(HostResolver resolver);

}  // namespace routes
