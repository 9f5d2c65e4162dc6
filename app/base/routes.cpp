#include "routes.h"

#include <QHostInfo>

#include <mutex>

namespace routes {

namespace {

std::mutex g_resolverMutex;
HostResolver g_resolver;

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

}  // namespace routes
