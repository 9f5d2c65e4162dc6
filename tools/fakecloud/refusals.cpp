/*
 * Sets up the screenshot tour's account and room answers on the fake cloud's API. Fixed routes
 * give team and group lists whose names carry markup, and queued one-off answers refuse the first
 * requests of each kind, with the words and codes marked up. marked builds the markup around a
 * word, refusal wraps two marked words as a JSON answer, and answer turns any object into a
 * compact body. Responses queued on one path are given in the order they are queued.
 */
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
    // Only the body is filled; every other Response field keeps its default.
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

}  // namespace

void serveMarkupRefusals(Cloud& cloud, const QString& markup)
{
    const auto marked = [&markup](const QString& word) {
        // For word "team1" and address M, this gives red bold text plus a picture at M/team1.png
        // and a stylesheet at M/team1.css.
        return QStringLiteral("<font color=\"red\" size=\"6\"><b>%1</b></font><img src=\"%2/%1.png\">"
                              "<link rel=\"stylesheet\" href=\"%2/%1.css\">")
            .arg(word, markup);
    };
    const auto refusal = [&marked](const QString& word) {
        // The code field is a marked word ending in "-code" rather than "0", which is what sets
        // these answers apart from the success answers above.
        return answer({{"code", marked(word + QStringLiteral("-code"))}, {"msg", marked(word)}});
    };
    // Two of each, as the tour picks the second group.
    QJsonArray teams;
    QJsonArray groups;
    for (int i = 1; i <= 2; ++i) {
        const QString n = QString::number(i);
        // Teams get codes T101 and T102 and groups P11 and P12, all with plain codes and only the
        // names marked.
        teams.append(QJsonObject{{"teamCode", "T10" + n}, {"teamName", marked("team" + n)}, {"userCode", "U7"}});
        groups.append(QJsonObject{{"code", "P1" + n}, {"name", marked("group" + n)}});
    }
    cloud.api.setRoute("/projectManagement/team/list", answer({{"code", "0"}, {"msg", "success"}, {"data", teams}}));
    cloud.api.setRoute("/projectManagement/project/list", answer({{"code", "0"}, {"msg", "success"}, {"data", groups}}));
    // The login dialog asks first, then the room wizard's account login.
    cloud.api.queueResponse("/userManagement/user/login", refusal(QStringLiteral("login")));
    // The second login refusal is queued after the first on the same path, so the login dialog
    // gets "login" and the later account login gets "account".
    cloud.api.queueResponse("/userManagement/user/login", refusal(QStringLiteral("account")));
    cloud.api.queueResponse("/projectManagement/room/getWsUrlByToken", refusal(QStringLiteral("room-code")));
    cloud.api.queueResponse("/projectManagement/room/add", refusal(QStringLiteral("creation")));
}

}  // namespace fake
