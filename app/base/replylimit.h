#pragma once
// How much of an answer the program takes: every reply's body passes one
// gate, whoever asked (the session, downloads, speed tests).
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include "outsidejson/outsidejson.h"

class QNetworkReply;

namespace routes {

// Every request asks for its answer as it is (no compression), so the
// bytes counted are the bytes held: the network layer unpacks nothing. An
// answer that comes packed all the same is refused as soon as it says so
// (cut at 0 bytes).
//
// A reply that announces more than its limit, or brings more, is aborted as
// the bytes arrive, never held whole first; no more than the limit and a
// mebibyte wait unread in it. It then ends through finished as a failed
// reply, and replyCutAt tells why. The limit travels with the request
// (setReplyLimit); a request without one gets the outside-JSON limit.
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

}  // namespace routes
