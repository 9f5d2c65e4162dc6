#include "cloud/speedtester.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "cloud/cloudutil.h"
#include "replylimit.h"
#include "routes.h"

namespace {
constexpr qint64 kProbeBuffer = 64 * 1024;

bool isSuccess(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    const int code = status.toInt();
    return code >= 200 && code < 300;
}
}  // namespace

SpeedTester::SpeedTester(const QStringList& bases, const QString& path, int timeoutMs, QObject* parent)
    : QObject(parent), m_bases(bases), m_path(path), m_timeoutMs(timeoutMs)
{
}

void SpeedTester::start()
{
    // Created here so they belong to the tester's thread.
    m_nam = new routes::BoundedNetworkAccess(this);
    connect(m_nam, &QNetworkAccessManager::finished, this, &SpeedTester::onTestFinished);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_found)
            qWarning() << "SpeedTester: no source answered in time, using the origin";
        finishWith(m_bases.value(0));
    });
    m_timer->start(m_timeoutMs);

    for (const QString& base : qAsConst(m_bases)) {
        // Probes obey the rule every request does: resolved here, on the
        // race's thread, and sent where the check says.
        const routes::Route route = routes::fetchRoute(QUrl(base + m_path, QUrl::TolerantMode));
        if (!route.ok()) {
            qWarning().noquote() << "SpeedTester: source"
                                 << QUrl(base).toDisplayString(QUrl::RemoveUserInfo) << "refused:" << route.problem;
            if (++m_failed >= m_bases.size())
                finishWith(m_bases.value(0));
            continue;
        }
        QNetworkRequest req = routes::routedRequest(route);
        req.setRawHeader("Range", "bytes=0-99");
        req.setTransferTimeout(m_timeoutMs);
        routes::setReplyDeadline(req, m_timeoutMs);
        // A source that ignores the range announces the whole package, which
        // is no reason to refuse it; what waits unread stays small.
        routes::setReplyLimit(req, cloud::kMaxPackageBytes);
        QNetworkReply* reply = m_nam->get(req);
        reply->setReadBufferSize(kProbeBuffer);
        reply->setProperty("url", base);
        // A source that ignores the range would send the whole package before
        // finishing; its status line is enough to decide.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onMetaData(reply); });
    }
    if (m_bases.isEmpty())
        finishWith(QString());
}

void SpeedTester::onMetaData(QNetworkReply* reply)
{
    if (!m_found && reply->error() == QNetworkReply::NoError && isSuccess(reply))
        finishWith(reply->property("url").toString());
}

void SpeedTester::onTestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (m_found)
        return;
    if (reply->error() == QNetworkReply::NoError && isSuccess(reply)) {
        finishWith(reply->property("url").toString());
        return;
    }
    qInfo() << "SpeedTester: probe failed" << reply->property("url").toString() << reply->errorString();
    if (++m_failed >= m_bases.size())
        finishWith(m_bases.value(0));
}

void SpeedTester::finishWith(const QString& base)
{
    if (m_found)
        return;
    m_found = true;
    if (m_timer)
        m_timer->stop();
    // The losers are of no further use.
    if (m_nam) {
        const auto replies = m_nam->findChildren<QNetworkReply*>();
        for (QNetworkReply* r : replies)
            if (!r->isFinished())
                r->abort();
    }
    emit fastestUrlFound(base);
}
