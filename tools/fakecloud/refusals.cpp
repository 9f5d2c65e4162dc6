#include "refusals.h"

#include "fakecloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fake {

namespace {

Response answer(const QJsonObject& body)
{
    Response r;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

}  // namespace

void serveMarkupRefusals(Cloud& cloud, const QString& markup)
{
    const auto marked = [&markup](const QString& word) {
        return QStringLiteral("<font color=\"red\" size=\"6\"><b>%1</b></font><img src=\"%2/%1.png\">"
                              "<link rel=\"stylesheet\" href=\"%2/%1.css\">")
            .arg(word, markup);
    };
    const auto refusal = [&marked](const QString& word) {
        return answer({{"code", marked(word + QStringLiteral("-code"))}, {"msg", marked(word)}});
    };
    cloud.api.setRoute("/projectManagement/team/list",
                       answer({{"code", "0"},
                               {"msg", "success"},
                               {"data", QJsonArray{QJsonObject{{"teamCode", "T100"},
                                                               {"teamName", marked(QStringLiteral("team"))},
                                                               {"userCode", "U7"}}}}}));
    cloud.api.setRoute("/projectManagement/project/list",
                       answer({{"code", "0"},
                               {"msg", "success"},
                               {"data", QJsonArray{QJsonObject{{"code", "P11"}, {"name", marked(QStringLiteral("group"))}}}}}));
    // The login dialog asks first, then the room wizard's account login.
    cloud.api.queueResponse("/userManagement/user/login", refusal(QStringLiteral("login")));
    cloud.api.queueResponse("/userManagement/user/login", refusal(QStringLiteral("account")));
    cloud.api.queueResponse("/projectManagement/room/getWsUrlByToken", refusal(QStringLiteral("room-code")));
    cloud.api.queueResponse("/projectManagement/room/add", refusal(QStringLiteral("creation")));
}

}  // namespace fake
