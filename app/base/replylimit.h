#pragma once
// How much of an answer the program takes, and for how long: every reply
// passes one gate, whoever asked (the session, downloads, speed tests).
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

// A reply not ended within its deadline, counted from the request on, is
// aborted however its bytes come (a service sending one byte now and then
// keeps no answer, and no connection, waiting longer). It then ends
// through finished as a failed reply, and replyOverdue tells why. The
// deadline travels with the request (setReplyDeadline); a request without
// one gets the default.
constexpr int kDefaultReplyDeadlineMs = 30000;
void setReplyDeadline(QNetworkRequest& request, int ms);
int replyDeadlineOf(const QNetworkRequest& request);
// The deadline the reply missed, in milliseconds; -1 when it did not.
int replyOverdue(const QNetworkReply* reply);

// The program's network access: every reply it makes passes the gate with
// its request's limit and deadline.
class BoundedNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedNetworkAccess(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;
};

}  // namespace routes
