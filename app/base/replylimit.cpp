#include "replylimit.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace routes {

namespace {
constexpr QNetworkRequest::Attribute kLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 71);
constexpr QNetworkRequest::Attribute kDeadlineAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 72);
const char* const kCutProperty = "vyrnosReplyCut";
const char* const kOverdueProperty = "vyrnosReplyOverdue";

// Room above the limit for unread bytes: the transfer pauses once the next
// piece (a socket read, well below this) would not fit, and it must not
// pause before it has gone beyond the limit.
constexpr qint64 kReplyMargin = 1024 * 1024;

QString shownUrl(const QNetworkReply* reply)
{
    return reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Ends a reply the gate gives up, once, saying why.
void stop(QNetworkReply* reply, const char* property, qint64 value, const QString& why)
{
    if (reply->property(kCutProperty).isValid() || reply->property(kOverdueProperty).isValid() || reply->isFinished())
        return;
    reply->setProperty(property, value);
    qWarning().noquote() << "The answer from" << shownUrl(reply) << why;
    reply->abort();
}

void limitReply(QNetworkReply* reply, qint64 limit)
{
    // Unread bytes stop the transfer a little beyond the limit: enough to
    // know it goes beyond. A reader that takes the bytes as they come sets
    // a smaller buffer of its own, and the count received is watched too.
    const qint64 held = reply->readBufferSize();
    if (held == 0 || held > limit + kReplyMargin)
        reply->setReadBufferSize(limit + kReplyMargin);
    // The network thread learns the size only once the request has started,
    // which a request with a body does a turn of the event loop later: a
    // size set before then is lost there, the answer pours in as fast as it
    // comes, and that thread, busy reading, would not take a cut in time.
    // So the size (the reader's, if it set one since) is given again once
    // the request is under way, before its answer can arrive.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (!reply->isFinished())
                reply->setReadBufferSize(reply->readBufferSize());
        },
        Qt::QueuedConnection);
    const auto cut = [reply, limit](qint64 bytes) {
        stop(reply, kCutProperty, bytes,
             QStringLiteral("is cut: %1 bytes or more, where at most %2 are taken").arg(bytes).arg(limit));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, cut] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > limit) {
            cut(announced);
            return;
        }
        // None was asked for: a packed answer is no answer of this
        // program's (and could hold far more than it counts).
        const QByteArray packed = reply->rawHeader("Content-Encoding").trimmed();
        if (!packed.isEmpty() && packed.compare("identity", Qt::CaseInsensitive) != 0)
            stop(reply, kCutProperty, 0,
                 QStringLiteral("is refused: it comes packed (%1), which was not asked for")
                     .arg(QString::fromLatin1(packed.left(32))));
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

void limitTime(QNetworkReply* reply, int ms)
{
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, ms] {
        stop(reply, kOverdueProperty, ms, QStringLiteral("is given up: not whole after %1 ms").arg(ms));
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(ms);
}
}  // namespace

void setReplyLimit(QNetworkRequest& request, qint64 bytes)
{
    request.setAttribute(kLimitAttribute, bytes);
}

qint64 replyLimitOf(const QNetworkRequest& request)
{
    const QVariant v = request.attribute(kLimitAttribute);
    return v.isValid() ? v.toLongLong() : kDefaultReplyBytes;
}

qint64 replyCutAt(const QNetworkReply* reply)
{
    const QVariant v = reply ? reply->property(kCutProperty) : QVariant();
    return v.isValid() ? v.toLongLong() : -1;
}

void setReplyDeadline(QNetworkRequest& request, int ms)
{
    request.setAttribute(kDeadlineAttribute, ms);
}

int replyDeadlineOf(const QNetworkRequest& request)
{
    const QVariant v = request.attribute(kDeadlineAttribute);
    return v.isValid() ? v.toInt() : kDefaultReplyDeadlineMs;
}

int replyOverdue(const QNetworkReply* reply)
{
    const QVariant v = reply ? reply->property(kOverdueProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

BoundedNetworkAccess::BoundedNetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* BoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data)
{
    // Asking for no compression keeps the network layer from unpacking an
    // answer beyond any count (a few megabytes of gzip hold gigabytes).
    QNetworkRequest asked(request);
    asked.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, asked, data);
    if (reply) {
        limitReply(reply, replyLimitOf(request));
        limitTime(reply, replyDeadlineOf(request));
    }
    return reply;
}

}  // namespace routes
