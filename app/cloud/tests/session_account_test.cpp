// The login page's and the start-up check's requests to the account service:
// what goes on the wire, and that every outcome comes back with its status.
#include <QJsonDocument>
#include <QSignalSpy>

#include "testsupport.h"

namespace {

using AccountTest = CloudFixture;

QVariantMap bodyOf(const fake::RecordedRequest& r)
{
    return QJsonDocument::fromJson(r.body).toVariant().toMap();
}

}  // namespace

TEST_F(AccountTest, LoginCodeThenLoginWithIt)
{
    auto s = makeSession();
    QSignalSpy code(s.get(), &SessionManager::loginCodeRep);
    QSignalSpy login(s.get(), &SessionManager::loginWithCodeRep);
    fake::Response sent;
    sent.body = R"({"code":"0"})";
    cloud.api.setRoute("/userManagement/user/sendLoginCode", sent);
    ASSERT_TRUE(s->httpSendLoginCode("ana@example.org", 63));
    ASSERT_TRUE(waitUntil([&] { return code.count() == 1; }));
    EXPECT_EQ(code[0][0].toInt(), 200);
    const auto reqs = cloud.api.requestsFor("/userManagement/user/sendLoginCode");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, QByteArray("POST"));
    EXPECT_EQ(reqs[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(bodyOf(reqs[0]),
              (QVariantMap{{"source", 63}, {"type", 0}, {"recipient", "ana@example.org"}, {"language", "en"}}));

    fake::Response refused;
    refused.status = 401;
    refused.body = R"({"code":"1","msg":"wrong code"})";
    cloud.api.queueResponse("/userManagement/user/login", refused);
    ASSERT_TRUE(s->httpLoginWithCode("ana@example.org", "123456"));
    ASSERT_TRUE(waitUntil([&] { return login.count() == 1; }));
    // A refusal arrives with its status and body: the page says why.
    EXPECT_EQ(login[0][0].toInt(), 401);
    EXPECT_EQ(login[0][1].toString(), QString::fromUtf8(refused.body));
    const auto logins = cloud.api.requestsFor("/userManagement/user/login");
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(bodyOf(logins[0]), (QVariantMap{{"code", "123456"}, {"recipient", "ana@example.org"}}));
}

// Not https (nor plain http on this computer): nothing is sent.
TEST_F(AccountTest, OnlyAnAcceptableAddressIsAsked)
{
    for (const char* address : {"", "http://example.org", "http://127.0.0.1.evil.example", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(address);
        host->cfg.insert("http_client_url", QString::fromLatin1(address));
        auto s = makeSession(false);
        EXPECT_FALSE(s->httpSendLoginCode("ana@example.org", 6));
        EXPECT_FALSE(s->httpLoginWithCode("ana@example.org", "123456"));
        EXPECT_FALSE(s->httpLoginCheck("tok"));
    }
    settle(100);
    EXPECT_EQ(cloud.api.count(), 0);
}

TEST_F(AccountTest, LoginCheck)
{
    host->cfg.insert("http_client_url", cloud.api.base() + "/");
    auto s = makeSession(false);
    QSignalSpy check(s.get(), &SessionManager::loginCheckRep);
    fake::Response info;
    info.body = R"({"code":"401"})";
    cloud.api.setRoute("/userManagement/user/info", info);
    // With a token: it goes in the header of a POST to the user information.
    ASSERT_TRUE(s->httpLoginCheck("tok-1"));
    ASSERT_TRUE(waitUntil([&] { return check.count() == 1; }));
    EXPECT_EQ(check[0][0].toInt(), 200);
    EXPECT_EQ(check[0][1].toString(), QStringLiteral(R"({"code":"401"})"));
    const auto reqs = cloud.api.requestsFor("/userManagement/user/info");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, QByteArray("POST"));
    EXPECT_EQ(reqs[0].header("token"), QByteArray("tok-1"));

    // Without one: whether the service answers at all (any status).
    cloud.api.clear();
    fake::Response missing;
    missing.status = 404;
    cloud.api.setFallback(missing);
    ASSERT_TRUE(s->httpLoginCheck(QString()));
    ASSERT_TRUE(waitUntil([&] { return check.count() == 2; }));
    EXPECT_EQ(check[1][0].toInt(), 404);
    ASSERT_EQ(cloud.api.requests().size(), 1);
    EXPECT_EQ(cloud.api.requests()[0].method, QByteArray("GET"));
    EXPECT_FALSE(cloud.api.requests()[0].hasHeader("token"));

    // No answer within 3000 ms: status 0.
    fake::Response silent;
    silent.delayMs = -1;
    cloud.api.queueResponse("/userManagement/user/info", silent);
    ASSERT_TRUE(s->httpLoginCheck("tok-2"));
    ASSERT_TRUE(waitUntil([&] { return check.count() == 3; }, 8000));
    EXPECT_EQ(check[2][0].toInt(), 0);
}
