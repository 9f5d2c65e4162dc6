// Account and room API and catalogue queries against the fake cloud.
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <functional>
#include <mutex>

#include "testsupport.h"

namespace {

QByteArray md5hexRef(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex();
}

QByteArray expectedEncodedPassword(const QByteArray& seed, const QByteArray& password)
{
    QByteArray h = password;
    for (int i = 0; i < 3; ++i)
        h = md5hexRef(h);
    return ("{\"seed\":\"" + seed + "\",\"pwd\":\"" + h + "\"}").toBase64();
}

// The request as it must appear on the wire: request line first, body last
// and exactly Content-Length bytes long.
void expectWellFormed(const fake::RecordedRequest& r, const QByteArray& method, const QByteArray& target)
{
    EXPECT_TRUE(r.raw.startsWith(method + " " + target + " HTTP/1.1\r\n")) << r.raw.constData();
    EXPECT_TRUE(r.raw.endsWith("\r\n\r\n" + r.body));
    EXPECT_EQ(r.header("Content-Length").toInt(), r.body.size());
}

void expectApiHeaders(const fake::RecordedRequest& r)
{
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(r.header("User-Agent"), QByteArray("Vyrnos 1.0"));
}

using HttpTest = CloudFixture;

TEST_F(HttpTest, LoginSendsSeedRequestThenEncodedPasswordWithoutLineFeeds)
{
    auto s = makeSession();
    QSignalSpy seedSpy(s.get(), &SessionManager::getSeedRep);
    QSignalSpy loginSpy(s.get(), &SessionManager::loginRep);

    s->httpLoginStart(QStringLiteral("ann\n@example.com"), QStringLiteral("pa\nss\r wörd"));
    ASSERT_TRUE(waitUntil([&] { return loginSpy.count() == 1; }));

    const auto seedReqs = cloud.api.requestsFor("/userManagement/user/generateKey");
    ASSERT_EQ(seedReqs.size(), 1);
    expectWellFormed(seedReqs[0], "POST", "/userManagement/user/generateKey");
    expectApiHeaders(seedReqs[0]);
    EXPECT_TRUE(seedReqs[0].body.isEmpty());
    EXPECT_TRUE(seedReqs[0].hasHeader("token"));
    EXPECT_EQ(seedReqs[0].header("token"), QByteArray());

    const auto loginReqs = cloud.api.requestsFor("/userManagement/user/login");
    ASSERT_EQ(loginReqs.size(), 1);
    expectWellFormed(loginReqs[0], "POST", "/userManagement/user/login");
    expectApiHeaders(loginReqs[0]);
    // Line feeds removed, the carriage return kept, the password hashed as UTF-8.
    const QByteArray encoded = expectedEncodedPassword("s33d-42", QStringLiteral("pass\r wörd").toUtf8());
    EXPECT_EQ(loginReqs[0].body, "{\"password\":\"" + encoded + "\",\"recipient\":\"ann@example.com\"}");

    ASSERT_EQ(seedSpy.count(), 1);
    EXPECT_EQ(seedSpy[0][0].toString(), QStringLiteral(R"({"code":"0","data":"s33d-42","msg":"success"})"));
    EXPECT_EQ(loginSpy[0][0].toString(), QStringLiteral(R"({"code":"0","data":"tok-abc","msg":"success"})"));
    EXPECT_EQ(s->token(), QByteArray("tok-abc"));
    EXPECT_EQ(s->pendingRequestCount(), 0);
}

TEST_F(HttpTest, TokenHeaderIsAbsentThenEmptyThenTheLoginToken)
{
    struct Case
    {
        const char* name;
        const char* loginReply;  // nullptr: no login started
        bool present;
        QByteArray value;
    };
    const Case cases[] = {
        {"before any login", nullptr, false, {}},
        {"failed login", R"({"code":"1","data":"nope","msg":"bad password"})", true, ""},
        {"login reply not JSON", "<html>", true, ""},
        {"token not a text", R"({"code":"0","data":{"t":1},"msg":"x"})", true, ""},
        {"successful login", R"({"code":"0","data":"tok-77","msg":"ok"})", true, "tok-77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeSession();
        if (c.loginReply) {
            fake::Response r;
            r.body = c.loginReply;
            cloud.api.queueResponse("/userManagement/user/login", r);
            QSignalSpy loginSpy(s.get(), &SessionManager::loginRep);
            s->httpLoginStart(QStringLiteral("a@b.c"), QStringLiteral("pw"));
            ASSERT_TRUE(waitUntil([&] { return loginSpy.count() == 1; }));
        }
        cloud.api.clear();
        QSignalSpy roomSpy(s.get(), &SessionManager::getRoomIdRep);
        s->httpGetRoomId(QStringLiteral("CODE"));
        ASSERT_TRUE(waitUntil([&] { return roomSpy.count() == 1; }));
        const auto reqs = cloud.api.requestsFor("/projectManagement/room/getWsUrlByToken");
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs[0].hasHeader("token"), c.present);
        EXPECT_EQ(reqs[0].header("token"), c.value);
    }
}

TEST_F(HttpTest, BadSeedRepliesEndTheLoginSilently)
{
    const char* replies[] = {
        "not json",
        R"({"code":0,"data":"seed"})",
        R"({"code":"1","data":"seed"})",
        R"({"code":"0","data":17})",
        R"({"data":"seed"})",
        R"(["code","0"])",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        cloud.api.clear();
        fake::Response r;
        r.body = reply;
        cloud.api.queueResponse("/userManagement/user/generateKey", r);
        auto s = makeSession();
        QSignalSpy seedSpy(s.get(), &SessionManager::getSeedRep);
        QSignalSpy loginSpy(s.get(), &SessionManager::loginRep);
        s->httpLoginStart(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        ASSERT_TRUE(waitUntil([&] { return seedSpy.count() == 1; }));
        settle(100);
        EXPECT_EQ(loginSpy.count(), 0);
        EXPECT_TRUE(cloud.api.requestsFor("/userManagement/user/login").isEmpty());
        EXPECT_EQ(s->pendingRequestCount(), 0);
    }
}

TEST_F(HttpTest, ASeedReplyPostsOneLoginPerLoginStart)
{
    auto s = makeSession();
    QSignalSpy seedSpy(s.get(), &SessionManager::getSeedRep);
    QSignalSpy loginSpy(s.get(), &SessionManager::loginRep);
    s->httpLoginStart(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return loginSpy.count() == 1; }));
    // The password was used and forgotten: a further seed reply logs nobody in.
    s->httpGetSeed();
    ASSERT_TRUE(waitUntil([&] { return seedSpy.count() == 2; }));
    settle(100);
    EXPECT_EQ(cloud.api.requestsFor("/userManagement/user/login").size(), 1);
    EXPECT_EQ(loginSpy.count(), 1);
}

TEST_F(HttpTest, RoomCreationKeepsNonAsciiNamesAsUtf8InKeyOrder)
{
    auto s = makeSession();
    QSignalSpy spy(s.get(), &SessionManager::createRoomRep);
    const QString name = QStringLiteral("Salle \u00c9t\u00e9 \u4f1a\u8bae\u5ba4 \"7\"");
    s->httpCreateRoom(name, QStringLiteral("P-7"), 12);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    const auto reqs = cloud.api.requestsFor("/projectManagement/room/add");
    ASSERT_EQ(reqs.size(), 1);
    expectWellFormed(reqs[0], "POST", "/projectManagement/room/add");
    expectApiHeaders(reqs[0]);
    EXPECT_FALSE(reqs[0].hasHeader("token"));
    EXPECT_EQ(reqs[0].body,
              QByteArray("{\"projectCode\":\"P-7\",\"roomName\":\"")
                  + QStringLiteral("Salle \u00c9t\u00e9 \u4f1a\u8bae\u5ba4 \\\"7\\\"").toUtf8() + "\",\"seats\":12}");
}

TEST_F(HttpTest, RequestBodiesOfEveryAccountAndRoomOperation)
{
    auto s = makeSession();
    // The account name of the last login start is what the team list asks for.
    s->httpLoginStart(QStringLiteral("team@x.org"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return s->token() == "tok-abc"; }));

    struct Case
    {
        std::function<void()> call;
        QByteArray path;
        QByteArray body;
    };
    const Case cases[] = {
        {[&] { s->httpGetTeamList(); }, "/projectManagement/team/list", R"({"email":"team@x.org"})"},
        {[&] { s->httpGetProjList(QStringLiteral("T1"), QStringLiteral("U9")); }, "/projectManagement/project/list",
         R"({"teamCode":"T1","userCode":"U9"})"},
        {[&] { s->httpGetRoomId(QStringLiteral("abcDEF123")); }, "/projectManagement/room/getWsUrlByToken",
         R"({"randomCode":"abcDEF123"})"},
        {[&] { s->httpUnbinding(QStringLiteral("17")); }, "/projectManagement/room/unbinding", R"({"id":17})"},
        {[&] { s->httpUnbinding(QStringLiteral("room-17")); }, "/projectManagement/room/unbinding", R"({"id":0})"},
        {[&] { s->httpUnbinding(QStringLiteral("")); }, "/projectManagement/room/unbinding", R"({"id":0})"},
        {[&] { s->httpUnbinding(QStringLiteral("12x")); }, "/projectManagement/room/unbinding", R"({"id":0})"},
        {[&] { s->httpGetSeed(); }, "/userManagement/user/generateKey", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData());
        cloud.api.clear();
        c.call();
        ASSERT_TRUE(waitUntil([&] { return cloud.api.count() == 1; }));
        const auto r = cloud.api.requests().at(0);
        expectWellFormed(r, "POST", c.path);
        expectApiHeaders(r);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("token"), QByteArray("tok-abc"));
    }
    ASSERT_TRUE(waitUntil([&] { return s->pendingRequestCount() == 0; }));
}

TEST_F(HttpTest, FailedRepliesEmitNothingAndLeaveNoPendingEntry)
{
    struct Case
    {
        const char* name;
        fake::Response r;
    };
    fake::Response e500;
    e500.status = 500;
    e500.body = R"({"code":"0","data":{},"msg":"x"})";
    fake::Response e404;
    e404.status = 404;
    fake::Response dropped;
    dropped.drop = true;
    fake::Response silent;
    silent.delayMs = -1;
    const Case cases[]
        = {{"HTTP 500", e500}, {"HTTP 404", e404}, {"connection dropped", dropped}, {"never answered", silent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeSession();
        s->setRequestTimeout(500);
        // A standing answer: the network layer may resend after a dropped connection.
        cloud.api.setRoute("/projectManagement/team/list", c.r);
        QSignalSpy spy(s.get(), &SessionManager::getTeamListRep);
        s->httpGetTeamList();
        EXPECT_EQ(s->pendingRequestCount(), 1);
        ASSERT_TRUE(waitUntil([&] { return s->pendingRequestCount() == 0; }));
        settle(50);
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(HttpTest, StartingLeavesCertificateChecksOn)
{
    const auto before = QSslConfiguration::defaultConfiguration().peerVerifyMode();
    auto s = makeSession();
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), before);
    EXPECT_NE(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::VerifyNone);
}

TEST_F(HttpTest, RequestsWithoutRoomModeFailQuietly)
{
    host->cfg.remove(QStringLiteral("enable_room"));
    auto s = makeSession();
    QSignalSpy spy(s.get(), &SessionManager::getTeamListRep);
    s->httpGetTeamList();
    ASSERT_TRUE(waitUntil([&] { return s->pendingRequestCount() == 0; }));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(cloud.api.count(), 0);
}

QStringList g_logged;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_logged << msg;
}

// The default install names no service: nothing is asked of any address,
// no request fails with an unknown protocol, and the log says so once.
TEST_F(HttpTest, NoServiceConfiguredSendsNothingAndSaysSoOnce)
{
    struct Case
    {
        const char* name;
        QStringList removed;
        const char* said;  // the one line of init(), or nullptr
        bool catalogue;
    };
    const Case cases[] = {
        {"nothing configured",
         {"strapi_ota_url", "http_ota_url", "http_client_url", "enable_room"},
         "No update service is configured",
         false},
        {"no catalogue", {"strapi_ota_url"}, "No catalogue service is configured", false},
        {"no version endpoint", {"http_ota_url"}, "No firmware version service is configured", true},
        {"everything", {}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->cfg = cloud.config();
        for (const QString& k : c.removed)
            host->cfg.remove(k);
        cloud.api.clear();
        g_logged.clear();
        QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        auto s = makeSession();
        for (int i = 0; i < 2; ++i) {
            s->httpGetSoftVersionStrApi(QStringLiteral("jq37"), {{"limit", "1"}});
            s->httpGetChangeLog();
            s->httpGetSoftVersion(QStringLiteral("JQ37"), QStringLiteral("1.0"), QString(), false);
            s->httpGetTeamList();
        }
        const int inFlight = s->pendingRequestCount();  // nothing has finished yet
        settle(300);
        qInstallMessageHandler(previous);
        EXPECT_EQ(s->catalogueConfigured(), c.catalogue);
        const QStringList noService = g_logged.filter(QStringLiteral("service is configured"));
        if (c.said) {
            ASSERT_EQ(noService.size(), 1) << g_logged.join('\n').toStdString();
            EXPECT_TRUE(noService[0].startsWith(QLatin1String(c.said))) << noService[0].toStdString();
        } else {
            EXPECT_TRUE(noService.isEmpty()) << noService.join('\n').toStdString();
        }
        EXPECT_TRUE(g_logged.filter(QStringLiteral("is unknown")).isEmpty()) << g_logged.join('\n').toStdString();
        const int catalogue
            = cloud.api.requestsFor("/cms/api/jq37").size() + cloud.api.requestsFor("/cms/api/vyrnos-windows").size();
        EXPECT_EQ(catalogue, c.catalogue ? 4 : 0);
        const bool versions = !c.removed.contains(QStringLiteral("http_ota_url"));
        EXPECT_EQ(cloud.api.requestsFor(fake::Cloud::kOtaPath).size(), versions ? 2 : 0);
        const bool api = !c.removed.contains(QStringLiteral("http_client_url"));
        EXPECT_EQ(cloud.api.requestsFor("/projectManagement/team/list").size(), api ? 2 : 0);
        EXPECT_EQ(inFlight, (c.catalogue ? 4 : 0) + (versions ? 2 : 0) + (api ? 2 : 0));
    }
}

// Replies reach the debug log only, cut to their start.
TEST_F(HttpTest, RepliesAreLoggedAtDebugLevelAndCut)
{
    const QString big = QStringLiteral("{\"code\":\"0\",\"data\":\"") + QString(5000, QLatin1Char('x')) + "\"}";
    fake::Response r;
    r.body = big.toUtf8();
    cloud.api.queueResponse("/projectManagement/team/list", r);
    struct Seen
    {
        QtMsgType type;
        QString text;
    };
    static QList<Seen> seen;
    seen.clear();
    QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
              seen.append({type, msg});
          });
    auto s = makeSession();
    QSignalSpy spy(s.get(), &SessionManager::getTeamListRep);
    s->httpGetTeamList();
    const bool answered = waitUntil([&] { return spy.count() == 1; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(answered);
    EXPECT_EQ(spy[0][0].toString(), big);  // the page still gets all of it
    int replies = 0;
    for (const Seen& m : seen) {
        if (!m.text.contains(QLatin1String("rep:")))
            continue;
        ++replies;
        EXPECT_EQ(m.type, QtDebugMsg);
        EXPECT_LT(m.text.size(), 600) << m.text.left(200).toStdString();
        EXPECT_TRUE(m.text.contains(QLatin1String("(5022 characters)"))) << m.text.right(100).toStdString();
    }
    EXPECT_EQ(replies, 1);
}

TEST_F(HttpTest, RepliesFinishingInReverseOrderAreAnsweredSeparately)
{
    auto s = makeSession();
    fake::Response slow;
    slow.body = R"({"code":"0","data":"first","msg":""})";
    slow.delayMs = 400;
    fake::Response quick;
    quick.body = R"({"code":"0","data":"second","msg":""})";
    cloud.api.queueResponse("/projectManagement/project/list", slow);
    cloud.api.queueResponse("/projectManagement/project/list", quick);
    QSignalSpy spy(s.get(), &SessionManager::getProjListRep);
    s->httpGetProjList(QStringLiteral("T"), QStringLiteral("U1"));
    ASSERT_TRUE(waitUntil([&] { return cloud.api.count() == 1; }));
    s->httpGetProjList(QStringLiteral("T"), QStringLiteral("U2"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy[0][0].toString(), QString::fromLatin1(quick.body));
    EXPECT_EQ(spy[1][0].toString(), QString::fromLatin1(slow.body));
    EXPECT_EQ(s->pendingRequestCount(), 0);
}

TEST_F(HttpTest, RepliesReachOnlyTheSignalOfTheirKind)
{
    auto s = makeSession();
    QSignalSpy team(s.get(), &SessionManager::getTeamListRep);
    QSignalSpy proj(s.get(), &SessionManager::getProjListRep);
    QSignalSpy room(s.get(), &SessionManager::createRoomRep);
    QSignalSpy roomId(s.get(), &SessionManager::getRoomIdRep);
    QSignalSpy unbind(s.get(), &SessionManager::unbindingRep);
    s->httpGetTeamList();
    s->httpCreateRoom(QStringLiteral("r"), QStringLiteral("p"), 1);
    s->httpUnbinding(QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return s->pendingRequestCount() == 0; }));
    EXPECT_EQ(team.count(), 1);
    EXPECT_EQ(room.count(), 1);
    EXPECT_EQ(unbind.count(), 1);
    EXPECT_EQ(proj.count(), 0);
    EXPECT_EQ(roomId.count(), 0);
}

// ---------------------------------------------------------------- catalogue

TEST_F(HttpTest, VersionQueryBodiesFollowBrandAndGetAll)
{
    struct Case
    {
        bool withBrand;
        bool getAll;
        QByteArray body;
    };
    const Case cases[] = {
        {true, true, R"({"customer":"Quorisk","model":"VX-1","region":"zh","type":"device","version":"0"})"},
        {false, true, R"({"customer":"","model":"VX-1","region":"zh","type":"device","version":"0"})"},
        {true, false, R"({"customer":"Quorisk","model":"VX-1","region":"zh","type":"device","version":"2.0.1"})"},
    };
    auto s = makeSession();
    s->httpLoginStart(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return !s->token().isEmpty(); }));
    for (const Case& c : cases) {
        cloud.api.clear();
        QSignalSpy spy(s.get(), &SessionManager::getFirmVersionRep);
        s->httpGetSoftVersion(QStringLiteral("VX-1"), QStringLiteral("2.0.1"), QStringLiteral("Quorisk"), c.withBrand,
                              c.getAll);
        ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
        const auto r = cloud.api.requests().at(0);
        expectWellFormed(r, "POST", fake::Cloud::kOtaPath);
        expectApiHeaders(r);
        EXPECT_EQ(r.body, c.body);
        EXPECT_FALSE(r.hasHeader("token"));
    }
}

TEST_F(HttpTest, CatalogueQueryBuildsTheQueryInKeyOrderAndEncodesValues)
{
    struct Case
    {
        QVariantMap map;
        QByteArray target;
    };
    const QByteArray base = QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-linux-quorisk";
    const Case cases[] = {
        {{}, base},
        {{{"state", "release"}, {"limit", "1"}, {"filters[version][$gt]", "1.2.3"}},
         base + "?filters[version][$gt]=1.2.3&limit=1&state=release&"},
        {{{"limit", 1}, {"filters[state][$ne]", "alpha"}}, base + "?filters[state][$ne]=alpha&limit=1&"},
        {{{"q", "a&b=c#d+e f"}}, base + "?q=a%26b%3Dc%23d%2Be%20f&"},
    };
    auto s = makeSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.constData());
        cloud.api.clear();
        fake::Response r;
        r.body = R"({"data":[]})";
        cloud.api.setRoute(base, r);
        QSignalSpy spy(s.get(), &SessionManager::getFirmVersionStrApiRep);
        s->httpGetSoftVersionStrApi(QStringLiteral("vyrnos-linux-quorisk"), c.map);
        ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
        const auto req = cloud.api.requests().at(0);
        expectWellFormed(req, "GET", c.target);
        EXPECT_EQ(spy[0][0].toString(), QStringLiteral(R"({"data":[]})"));
        // The listener takes the slug from the address it is handed.
        const QString url = spy[0][1].toString();
        EXPECT_EQ(url.section(QLatin1Char('/'), -1).section(QLatin1Char('?'), 0, 0),
                  QStringLiteral("vyrnos-linux-quorisk"));
    }
}

TEST_F(HttpTest, ChangeLogAsksForTheFixedSlug)
{
    auto s = makeSession();
    fake::Response r;
    r.body = R"({"data":[{"id":1}]})";
    cloud.api.setRoute(QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-windows", r);
    QSignalSpy spy(s.get(), &SessionManager::changeLogRep);
    s->httpGetChangeLog();
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    const auto req = cloud.api.requests().at(0);
    expectWellFormed(req, "GET", QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-windows");
    EXPECT_EQ(req.header("User-Agent"), QByteArray("Vyrnos 1.0"));
    EXPECT_EQ(spy[0][0].toString(), QString::fromLatin1(r.body));
}

// ---------------------------------------------------------------- secrets

std::mutex g_logMutex;
QStringList g_log;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.append(msg);
}

TEST_F(HttpTest, CredentialsTokenAndProvisionCodeNeverReachTheLog)
{
    const QString password = QStringLiteral("Secr3t-Passw0rd");
    const QString code = QStringLiteral("PROVISION0123456789abcdefghijklmnopqrstuvwxyzABCD");
    fake::Response login;
    login.body = R"({"code":"0","data":"tok-SECRET-TOKEN","msg":"ok"})";
    cloud.api.setRoute("/userManagement/user/login", login);
    g_log.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    {
        auto s = makeSession();
        QSignalSpy loginSpy(s.get(), &SessionManager::loginRep);
        s->httpLoginStart(QStringLiteral("a@b.c"), password);
        ASSERT_TRUE(waitUntil([&] { return loginSpy.count() == 1; }));
        QSignalSpy roomSpy(s.get(), &SessionManager::getRoomIdRep);
        s->httpGetRoomId(code);
        s->httpGetTeamList();
        ASSERT_TRUE(waitUntil([&] { return roomSpy.count() == 1 && s->pendingRequestCount() == 0; }));
    }
    qInstallMessageHandler(previous);
    const QByteArray encoded = expectedEncodedPassword("s33d-42", password.toUtf8());
    const QString all = g_log.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.contains(QStringLiteral("SessionManager::httpRequest")));
    EXPECT_FALSE(all.contains(password));
    EXPECT_FALSE(all.contains(QString::fromLatin1(encoded)));
    EXPECT_FALSE(all.contains(QStringLiteral("tok-SECRET-TOKEN")));
    EXPECT_FALSE(all.contains(code));
}

// A catalogue service configured over plain http elsewhere than this
// computer is refused, said once in the log; nothing is sent to it.
TEST_F(HttpTest, CatalogueServicesOverPlainHttpElsewhereAreRefused)
{
    host->cfg[QStringLiteral("strapi_ota_url")] = QStringLiteral("http://catalogue.example/api/");
    host->cfg[QStringLiteral("http_ota_url")] = QStringLiteral("http://ota.example/versions");
    g_log.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    {
        auto s = makeSession();
        for (int i = 0; i < 2; ++i) {
            s->httpGetSoftVersionStrApi(QStringLiteral("vyrnos-updater-windows"));
            s->httpGetChangeLog();
            s->httpGetSoftVersion(QStringLiteral("JTK477"), QStringLiteral("1.0"), QString(), false);
        }
        EXPECT_EQ(s->pendingRequestCount(), 0);
    }
    qInstallMessageHandler(previous);
    const QStringList refused = g_log.filter(QStringLiteral("is refused"));
    ASSERT_EQ(refused.size(), 2) << g_log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].contains(QStringLiteral("strapi_ota_url")));
    EXPECT_TRUE(refused[0].contains(QStringLiteral("https")));
    EXPECT_TRUE(refused[1].contains(QStringLiteral("http_ota_url")));
}

// The account and room service obeys the download rule: configured over
// plain http to another host, not one request leaves (no seed, no login
// body, no token header), and the user hears of it once, by setting.
TEST_F(HttpTest, AccountServiceOverPlainHttpElsewhereIsNeverAsked)
{
    host->cfg[QStringLiteral("http_client_url")] = QStringLiteral("http://account.example/");
    ProxyTo proxy(cloud.api.port());
    auto s = makeSession(false);
    QSignalSpy refused(s.get(), &SessionManager::serviceRefused);
    s->init();
    s->httpLoginStart(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    s->httpGetSeed();
    s->httpGetTeamList();
    s->httpGetProjList(QStringLiteral("t"), QStringLiteral("u"));
    s->httpCreateRoom(QStringLiteral("Room"), QStringLiteral("p"), 4);
    s->httpGetRoomId(QStringLiteral("123456"));
    s->httpUnbinding(QStringLiteral("7"));
    EXPECT_FALSE(s->httpSendLoginCode(QStringLiteral("ann@example.com"), 6));
    EXPECT_FALSE(s->httpLoginWithCode(QStringLiteral("ann@example.com"), QStringLiteral("123456")));
    EXPECT_FALSE(s->httpLoginCheck(QStringLiteral("tok-abc")));
    EXPECT_EQ(s->pendingRequestCount(), 0);
    settle(300);
    EXPECT_EQ(cloud.api.count(), 0);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("http_client_url"));
    EXPECT_TRUE(refused[0][1].toString().startsWith(QStringLiteral("http://account.example")));
    EXPECT_TRUE(refused[0][2].toString().contains(QStringLiteral("https")));
}

// An answer nested beyond any real one reaches its requester as an empty
// (failed) answer, with one line naming where it came from.
TEST_F(HttpTest, AnswersBeyondTheJsonLimitsArriveEmpty)
{
    fake::Response deep;
    deep.body = "{\"data\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    const QByteArray path = QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-windows";
    cloud.api.setRoute(path, deep);
    g_log.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    auto s = makeSession();
    QSignalSpy spy(s.get(), &SessionManager::changeLogRep);
    s->httpGetChangeLog();
    const bool answered = waitUntil([&] { return spy.count() == 1; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(answered);
    EXPECT_EQ(spy[0][0].toString(), QString());
    const QStringList refused = g_log.filter(QStringLiteral("refused"));
    ASSERT_EQ(refused.size(), 1) << g_log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].contains(QStringLiteral("vyrnos-windows")));
    EXPECT_TRUE(refused[0].contains(QStringLiteral("deeper than 64")));
}

// Cloud answers reach the log through the masker.
TEST_F(HttpTest, AnswersAreLoggedMasked)
{
    fake::Response r;
    r.body = R"({"data":[{"id":1,"attributes":{"url":"rtsp://admin:camPass9@10.1.1.1/live","password":"hunter22x"}}]})";
    const QByteArray path = QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-windows";
    cloud.api.setRoute(path, r);
    g_log.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    auto s = makeSession();
    QSignalSpy spy(s.get(), &SessionManager::changeLogRep);
    s->httpGetChangeLog();
    const bool answered = waitUntil([&] { return spy.count() == 1; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(answered);
    EXPECT_EQ(spy[0][0].toString(), QString::fromLatin1(r.body));
    const QString all = g_log.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("SessionManager::onHttpResponse")));
    EXPECT_FALSE(all.contains(QStringLiteral("camPass9")));
    EXPECT_FALSE(all.contains(QStringLiteral("hunter22x")));
}

// Each request, room creation included, is one log line without a line
// break; a login or room request the service refuses is logged as refused
// with what the service said, once; an accepted one is not.
TEST_F(HttpTest, RequestsAreOneLineEachAndRefusalsAreLogged)
{
    struct Case
    {
        const char* name;
        QByteArray path;
        std::function<void(SessionManager&)> ask;
        const char* body;  // what only its request line shows (null: a body kept out of the log)
        const char* what;  // the refusal's words
    };
    const Case cases[] = {
        {"login", "/userManagement/user/login",
         [](SessionManager& s) { s.httpLoginStart(QStringLiteral("a@b.c"), QStringLiteral("pw")); }, nullptr,
         "login"},
        {"room creation", "/projectManagement/room/add",
         [](SessionManager& s) { s.httpCreateRoom(QStringLiteral("Room"), QStringLiteral("p"), 4); },
         R"("roomName":"Room")", "room creation"},
        {"joining a room", "/projectManagement/room/getWsUrlByToken",
         [](SessionManager& s) { s.httpGetRoomId(QStringLiteral("ABCD")); }, nullptr, "joining the room"},
    };
    for (const Case& c : cases) {
        for (bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", refused" : ", accepted"));
            fake::Response r;
            r.body = refused ? QByteArray(R"({"code":"40017","data":null,"msg":"no such room or account"})")
                             : QByteArray(R"({"code":"0","data":"tok-1","msg":"ok"})");
            cloud.api.queueResponse(c.path, r);
            auto s = makeSession();
            g_logged.clear();
            QtMessageHandler previous = qInstallMessageHandler(recordMessage);
            c.ask(*s);
            const bool done = waitUntil([&] {
                return s->pendingRequestCount() == 0 && !cloud.api.requestsFor(c.path).isEmpty();
            });
            settle(50);
            qInstallMessageHandler(previous);
            ASSERT_TRUE(done);
            cloud.api.clear();
            const QStringList requests = g_logged.filter(QStringLiteral("SessionManager::httpRequest"));
            ASSERT_FALSE(requests.isEmpty()) << g_logged.join('\n').toStdString();
            for (const QString& line : g_logged)
                EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
            // The request is logged once, in one form.
            if (c.body) {
                EXPECT_EQ(g_logged.filter(QString::fromUtf8(c.body)).size(), 1) << g_logged.join('\n').toStdString();
            }
            const QStringList refusals = g_logged.filter(QStringLiteral("refused by the service"));
            if (!refused) {
                EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
                continue;
            }
            ASSERT_EQ(refusals.size(), 1) << g_logged.join('\n').toStdString();
            EXPECT_TRUE(refusals[0].contains(QLatin1String(c.what))) << refusals[0].toStdString();
            EXPECT_TRUE(refusals[0].contains(QLatin1String("40017"))) << refusals[0].toStdString();
            EXPECT_TRUE(refusals[0].contains(QLatin1String("no such room or account"))) << refusals[0].toStdString();
        }
    }
}

}  // namespace
