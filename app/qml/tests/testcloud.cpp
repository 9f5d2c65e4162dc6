/*
 * Wraps a loopback fake cloud and a SessionManager that points at it. Tests set answers per
 * request path: standing routes through answer(), queued one-time replies through answerOnce() and
 * silenceOnce(). They read back what was sent through bodies() and count(), keyed by the same
 * UTF-8 path. renewSession() swaps in a fresh manager and returns the cloud to its defaults with
 * an empty request record, then emits sessionChanged so QML bindings pick up the new session
 * object.
 */
#include "testcloud.h"

#include "cloud/sessionhost.h"
#include "cloud/sessionmanager.h"

#include <QQmlEngine>

TestCloud::TestCloud(QObject* parent) : QObject(parent) {}

TestCloud::~TestCloud() = default;

bool TestCloud::start()
{
    return m_cloud.start();
}

QObject* TestCloud::session() const
{
    return m_session.get();
}

void TestCloud::renewSession(std::function<QString(const QString&)> config)
{
    // The host reads configuration through the caller's function, and every open of a URL reports
    // success without doing anything.
    auto host = std::make_shared<FunctionSessionHost>();
    host->config = std::move(config);
    host->open = [](const QUrl&) { return true; };
    auto next = std::make_unique<SessionManager>(host);
    // The unique_ptr owns the manager, so the QML engine must never delete it even after
    // JavaScript has held a reference.
    QQmlEngine::setObjectOwnership(next.get(), QQmlEngine::CppOwnership);
    next->init();
    // The old session goes after its successor is in place (QML may still
    // hold it until the bindings move on).
    if (m_session)
        m_session.release()->deleteLater();
    m_session = std::move(next);
    // Answers set by earlier tests are dropped before the defaults are served again, and the
    // recorded requests, including any made during init(), are cleared so counts start at zero.
    m_cloud.api.resetAnswers();
    m_cloud.serveDefaults();
    m_cloud.api.clear();
    emit sessionChanged();
}

namespace {
fake::Response response(const QString& body, int status)
{
    fake::Response r;
    r.status = status;
    r.body = body.toUtf8();
    return r;
}
}  // namespace

void TestCloud::answer(const QString& path, const QString& body, int status)
{
    m_cloud.api.setRoute(path.toUtf8(), response(body, status));
}

void TestCloud::answerOnce(const QString& path, const QString& body, int status)
{
    m_cloud.api.queueResponse(path.toUtf8(), response(body, status));
}

void TestCloud::silenceOnce(const QString& path)
{
    fake::Response r;
    // A delay of -1 makes the fake hold this one request unanswered, ahead of any standing route
    // for the path.
    r.delayMs = -1;
    m_cloud.api.queueResponse(path.toUtf8(), r);
}

QStringList TestCloud::bodies(const QString& path) const
{
    QStringList out;
    for (const fake::RecordedRequest& r : m_cloud.api.requestsFor(path.toUtf8()))
        out << QString::fromUtf8(r.body);
    return out;
}

int TestCloud::count(const QString& path) const
{
    return m_cloud.api.requestsFor(path.toUtf8()).size();
}

QStringList TestCloud::roomLinks() const
{
    return m_cloud.room.paths();
}

int TestCloud::openLinks() const
{
    return m_cloud.room.openClients();
}

void TestCloud::clear()
{
    m_cloud.api.clear();
}
