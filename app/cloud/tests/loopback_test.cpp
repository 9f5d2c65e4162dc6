// Clear text (http, ws) goes only where the connection is made to this
// computer's loopback: a loopback literal, or a name connected to the
// loopback address it resolved to. A hosts file or DNS answer sending a name
// elsewhere is played by a resolver table.
#include <QSignalSpy>

#include <random>

#include "testsupport.h"

namespace {

using Addresses = QList<QHostAddress>;

// The loopback literals of both families, and kElsewhere, an address off the loopback that
// resolver tables hand back to play a name sent away from this computer.
const QHostAddress kLoop4(QStringLiteral("127.0.0.1"));
const QHostAddress kLoop6(QStringLiteral("::1"));
const QHostAddress kElsewhere(QStringLiteral("198.51.100.7"));

TEST(LoopbackRule, NamesArePinnedToTheLoopbackAddressTheyResolveTo)
{
    struct Case
    {
        const char* address;
        Addresses resolved;    // what "localhost" or "dev-box" resolve to
        // An empty string here means the route must be refused; the check below compares r.ok()
        // with whether this string has a first character.
        const char* connect;   // the address connected to; "" when refused
        const char* hostLine;  // the Host header kept; "" for none
    };
    const Case cases[] = {
        {"http://localhost:8080/api", {kLoop4, kLoop6}, "http://127.0.0.1:8080/api", "localhost:8080"},
        {"http://LocalHost/api?x=1", {kLoop6}, "http://[::1]/api?x=1", "localhost"},
        {"http://localhost:8080/api", {kElsewhere}, "", ""},
        {"http://localhost:8080/api", {}, "", ""},
        {"http://localhost:8080/api", {kElsewhere, kLoop6, QHostAddress(QStringLiteral("127.0.0.2"))},
         "http://127.0.0.2:8080/api", "localhost:8080"},
        {"http://dev-box:81/x", {QHostAddress(QStringLiteral("127.0.1.1"))}, "http://127.0.1.1:81/x", "dev-box:81"},
        {"http://dev-box:81/x", {QHostAddress(QStringLiteral("10.0.0.8"))}, "", ""},
        {"http://127.0.0.1:8080/api", {kElsewhere}, "http://127.0.0.1:8080/api", ""},
        {"http://[::1]/api", {kElsewhere}, "http://[::1]/api", ""},
        {"http://10.0.0.1/api", {kLoop4}, "", ""},
        // Secure addresses go as given: certificates decide, not the name.
        {"https://localhost/api", {kElsewhere}, "https://localhost/api", ""},
        {"https://dev-box/api", {}, "https://dev-box/api", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The resolver table lives for one iteration, so each case starts from its own answers.
        ResolveAs resolve({{QStringLiteral("localhost"), c.resolved}, {QStringLiteral("dev-box"), c.resolved}});
        // The URL is rebuilt from the case string for each call, so every routes function sees the
        // same input.
        const routes::Route r = routes::fetchRoute(QUrl(QString::fromLatin1(c.address)));
        // The route's problem text is printed when the expectation fails, to show why it was
        // refused.
        EXPECT_EQ(r.ok(), *c.connect != 0) << r.problem.toStdString();
        if (r.ok()) {
            EXPECT_EQ(r.url.toString(), QString::fromLatin1(c.connect));
            EXPECT_EQ(r.host, QByteArray(c.hostLine));
            // The request built from the route must carry the same Host value the route records.
            EXPECT_EQ(routes::routedRequest(r).rawHeader("Host"), QByteArray(c.hostLine));
        }
        // fetchUrlProblem must agree with fetchRoute: an empty problem exactly when the route is
        // allowed.
        EXPECT_EQ(routes::fetchUrlProblem(QUrl(QString::fromLatin1(c.address))).isEmpty(), r.ok());
        // For secure schemes the resolver must never be asked, whatever the table holds.
        if (QUrl(QString::fromLatin1(c.address)).scheme() == QLatin1String("https")) {
            EXPECT_TRUE(resolve.asked().isEmpty());
        }
    }
}

// Over generated spellings (schemes in any case, user information, literals
// of both families, names resolving anywhere): clear text is allowed exactly
// when the name or literal leads to a loopback address, and then the address
// connected to is a loopback literal; secure schemes are never resolved.
TEST(LoopbackRule, HoldsOverGeneratedAddressSpellings)
{
    // A fixed seed makes every run generate the same spellings, so a failure seen once can be
    // replayed; SCOPED_TRACE names the failing spelling.
    std::mt19937 rng(20240611u);
    // pick(n) draws uniformly from 0 to n-1.
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto octet = [&pick] { return QString::number(pick(256)); };
    // The mixed-case schemes check that the scheme is compared without regard to case; ftp and
    // file must be refused in both roles.
    const char* schemes[] = {"http", "HTTP", "Http", "https", "HTTPS", "ws", "WS", "wSs", "wss", "ftp", "file"};
    // User information that looks like a loopback host must not sway the decision, which rests on
    // the host alone.
    const char* userInfos[] = {"", "user@", "127.0.0.1@", "localhost:pw@", "[::1]@"};
    // Names that look like loopback names get no special treatment: only the resolver answer
    // chosen for them decides.
    const char* names[] = {"localhost", "LOCALHOST", "localhost.", "api.localhost", "127.0.0.1.evil.example",
                           "localhost.corp.example", "cloud.example", "xn--bcher-kva.example"};
    // Answers cover none, loopback only, elsewhere only, and mixed lists in both orders.
    const Addresses answers[] = {{},
                                 {kLoop4},
                                 {kLoop6},
                                 {kElsewhere},
                                 {QHostAddress(QStringLiteral("2001:db8::5"))},
                                 {kElsewhere, kLoop4},
                                 {kLoop6, kElsewhere},
                                 {QHostAddress(QStringLiteral("127.9.8.7"))}};
    int plainAllowed = 0, plainRefused = 0;
    for (int i = 0; i < 4000; ++i) {
        QString host;
        Addresses answer;
        // Branches 0 to 3 make literals and leave the answer empty; branches 4 and 5 make names,
        // so names come up in about a third of the spellings.
        switch (pick(6)) {
        case 0:
            host = QStringLiteral("127.%1.%2.%3").arg(octet(), octet(), octet());
            break;
        case 1:
            // The first octet runs from 1 to 126, so this branch never makes a 127 address.
            host = QStringLiteral("%1.%2.%3.%4").arg(1 + pick(126)).arg(octet(), octet(), octet());
            break;
        case 2:
            // Whether a mapped 127 address counts as loopback is judged below by the same
            // QHostAddress::isLoopback call, so the expectation follows it.
            host = pick(2) ? QStringLiteral("[::1]") : QStringLiteral("[::ffff:127.%1.%2.%3]").arg(octet(), octet(), octet());
            break;
        case 3:
            host = QStringLiteral("[2001:db8::%1]").arg(pick(0xffff), 0, 16);
            break;
        default: {
            if (pick(2)) {
                host = QString::fromLatin1(names[pick(int(std::size(names)))]);
            } else {
                // Random labels of 1 to 12 characters; the hyphen, index 36, is excluded only as
                // the first character, so some labels end with one and may make the URL invalid.
                const int len = 1 + pick(12);
                for (int k = 0; k < len; ++k)
                    host += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789-"[pick(k == 0 ? 36 : 37)]);
            }
            answer = answers[pick(int(std::size(answers)))];
            break;
        }
        }
        // The port is either absent or one of 1 to 65535.
        const QString port = pick(2) ? QStringLiteral(":%1").arg(1 + pick(65535)) : QString();
        const QString spelling = QString::fromLatin1(schemes[pick(int(std::size(schemes)))]) + QStringLiteral("://")
            + QString::fromLatin1(userInfos[pick(int(std::size(userInfos)))]) + host + port + QStringLiteral("/p")
            + QString::number(i);
        SCOPED_TRACE(spelling.toStdString());
        const QUrl url(spelling);
        // The table is keyed by the host as QUrl normalises it, which is the form the route code
        // is expected to look up.
        ResolveAs resolve({{url.host(), answer}});
        const QString scheme = url.scheme().toLower();
        QHostAddress literal;
        // QUrl::host() drops the brackets around IPv6 literals, so setAddress accepts them here.
        const bool isLiteral = literal.setAddress(url.host());
        const bool nameToLoopback
            = std::any_of(answer.begin(), answer.end(), [](const QHostAddress& a) { return a.isLoopback(); });
        // A literal decides by itself; a name leads to the loopback when any answer does, so
        // {kElsewhere, kLoop4} counts as loopback.
        const bool leadsToLoopback = isLiteral ? literal.isLoopback() : nameToLoopback;
        // Invalid URLs and empty hosts must be refused in both roles.
        const bool valid = url.isValid() && !url.host().isEmpty();

        // Each spelling is checked once as a fetch (http, https) and once as a link (ws, wss); a
        // scheme belonging to the other role, such as ws through fetchRoute, must be refused.
        for (const bool link : {false, true}) {
            const routes::Route r = link ? routes::linkRoute(url) : routes::fetchRoute(url);
            const QString secure = QLatin1String(link ? "wss" : "https");
            const QString plain = QLatin1String(link ? "ws" : "http");
            if (!valid || (scheme != secure && scheme != plain)) {
                EXPECT_FALSE(r.ok());
                continue;
            }
            // A secure scheme passes unchanged, with no Host override, whatever it resolves to.
            if (scheme == secure) {
                EXPECT_TRUE(r.ok());
                EXPECT_EQ(r.url, url);
                EXPECT_TRUE(r.host.isEmpty());
                continue;
            }
            // ASSERT ends the test at the first disagreement, so the counts below only ever
            // include spellings that agreed.
            ASSERT_EQ(r.ok(), leadsToLoopback) << r.problem.toStdString();
            (r.ok() ? plainAllowed : plainRefused)++;
            if (!r.ok())
                continue;
            // The one thing that matters: the connection is made to a loopback literal.
            QHostAddress target;
            // The connection target must itself be a literal, so that no later lookup can send it
            // elsewhere.
            ASSERT_TRUE(target.setAddress(r.url.host())) << r.url.toString().toStdString();
            EXPECT_TRUE(target.isLoopback());
            // Nothing else of the address changes.
            QUrl back = r.url;
            // Putting the original host back must give the original URL, which shows that scheme,
            // user information, port and path survive untouched.
            back.setHost(url.host());
            EXPECT_EQ(back, url);
            if (isLiteral) {
                EXPECT_TRUE(r.host.isEmpty());
            } else {
                // For a name, the target must come from the resolver's answer, and Host is the
                // encoded name plus the port text as written, for example "localhost:8080".
                EXPECT_TRUE(answer.contains(target));
                EXPECT_EQ(r.host, (url.host(QUrl::FullyEncoded) + port).toUtf8());
            }
        }
        // Secure schemes and literals must never reach the resolver in either role.
        if (scheme == QLatin1String("https") || scheme == QLatin1String("wss") || isLiteral) {
            EXPECT_TRUE(resolve.asked().isEmpty());
        }
    }
    // The generator reached both sides of the rule.
    EXPECT_GT(plainAllowed, 200);
    // These lower bounds show that the generator exercised both outcomes rather than only one.
    EXPECT_GT(plainRefused, 200);
}

// The program's own requests, through the session as the pages use it.
class LoopbackSession : public CloudFixture
{
protected:
    // The fake cloud's servers, named "localhost" instead of 127.0.0.1.
    static QString named(const QString& base)
    {
        QString b = base;
        return b.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    }
};

// A hosts file or search domain sending "localhost" elsewhere: no clear-text
// login request leaves (the fake cloud, on the real loopback, and the proxy
// that catches anything leaving both stay empty), and the user hears of it.
TEST_F(LoopbackSession, AccountRequestsGoOnlyToTheLoopbackTheNameResolvesTo)
{
    struct Case
    {
        const char* name;
        Addresses resolved;
        bool sent;
    };
    const Case cases[] = {
        {"localhost elsewhere", {kElsewhere}, false},
        {"localhost unknown", {}, false},
        {"localhost on the loopback", {kLoop4}, true},
        {"localhost elsewhere and on the loopback", {kElsewhere, kLoop4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResolveAs resolve({{QStringLiteral("localhost"), c.resolved}});
        // The fixture's cloud is shared across cases, so its record is cleared before each one.
        cloud.api.clear();
        const QString base = named(cloud.api.base());
        host->cfg[QStringLiteral("enable_room")] = QStringLiteral("1");
        host->cfg[QStringLiteral("room_id")] = QString();
        host->cfg[QStringLiteral("http_client_url")] = base;
        // The proxy forwards to mirrorB, which catches anything leaving, and it must stay empty in
        // every case.
        ProxyTo proxy(cloud.mirrorB.port());
        auto s = makeSession(false);
        QSignalSpy refused(s.get(), &SessionManager::serviceRefused);
        QSignalSpy codeRep(s.get(), &SessionManager::loginCodeRep);
        QSignalSpy seedRep(s.get(), &SessionManager::getSeedRep);
        s->init();
        // The return value reports whether the login-code request was actually sent.
        EXPECT_EQ(s->httpSendLoginCode(QStringLiteral("ann@example.com"), 6), c.sent);
        s->httpLoginStart(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        if (c.sent) {
            // Both replies must arrive: the login code and the key request started by
            // httpLoginStart.
            ASSERT_TRUE(waitUntil([&] { return codeRep.count() == 1 && seedRep.count() == 1; }));
            EXPECT_EQ(cloud.api.requestsFor("/userManagement/user/sendLoginCode").size(), 1);
            EXPECT_EQ(cloud.api.requestsFor("/userManagement/user/generateKey").size(), 1);
            for (const fake::RecordedRequest& r : cloud.api.requests())
                EXPECT_EQ(r.header("Host"), QStringLiteral("localhost:%1").arg(cloud.api.port()).toUtf8());
            EXPECT_EQ(refused.count(), 0);
        } else {
            // The wait gives any late request time to show up; the refusal must name the
            // configuration key at fault and leave nothing pending.
            settle(300);
            EXPECT_EQ(cloud.api.count(), 0);
            EXPECT_EQ(s->pendingRequestCount(), 0);
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused[0][0].toString(), QStringLiteral("http_client_url"));
        }
        EXPECT_EQ(cloud.mirrorB.count(), 0);
    }
}

TEST_F(LoopbackSession, RoomLinkOpensOnlyToTheLoopbackTheNameResolvesTo)
{
    // Both passes run in one fixture, so each session is reset and its link awaited closed before
    // the next pass.
    for (const bool loopback : {false, true}) {
        SCOPED_TRACE(loopback ? "on the loopback" : "elsewhere");
        ResolveAs resolve({{QStringLiteral("localhost"), {loopback ? kLoop4 : kElsewhere}}});
        host->cfg[QStringLiteral("enable_room")] = QStringLiteral("1");
        host->cfg[QStringLiteral("web_socket_url")] = named(cloud.room.base());
        host->cfg[QStringLiteral("room_id")] = QStringLiteral("42");
        ProxyTo proxy(cloud.mirrorB.port());
        auto s = makeSession(false);
        // With retries every 100 ms, the 400 ms wait below spans several intervals, yet exactly
        // one refusal and no link are expected.
        s->setReconnectInterval(100);
        QSignalSpy refused(s.get(), &SessionManager::serviceRefused);
        QSignalSpy conn(s.get(), &SessionManager::connected);
        s->init();
        if (loopback) {
            ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));
            // The link's path is the room id from the configuration.
            EXPECT_EQ(cloud.room.paths(), QStringList{QStringLiteral("/42")});
            EXPECT_EQ(refused.count(), 0);
        } else {
            settle(400);
            EXPECT_TRUE(cloud.room.paths().isEmpty());
            EXPECT_EQ(conn.count(), 0);
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused[0][0].toString(), QStringLiteral("web_socket_url"));
        }
        EXPECT_EQ(cloud.mirrorB.count(), 0);
        s.reset();
        ASSERT_TRUE(waitUntil([&] { return cloud.room.openClients() == 0; }));
    }
}

// The "open the fastest copy" race obeys the rule too: no probe in clear text
// to another host, nothing handed to the browser.
TEST_F(LoopbackSession, SpeedTestProbesOnlyWhereEveryRequestMay)
{
    const QByteArray path = "/fw/pkg.bin";
    fake::Response ok;
    ok.body = "0123456789";
    // Ranges let the speed probe ask for a slice rather than the whole body.
    ok.ranges = true;
    cloud.origin.setRoute(path, ok);
    {
        ResolveAs resolve({{QStringLiteral("localhost"), {kElsewhere}}});
        ProxyTo proxy(cloud.mirrorB.port());
        auto s = makeSession();
        QSignalSpy done(s.get(), &SessionManager::generalSpeedTestDone);
        s->generalNetworkSpeedTest(named(cloud.origin.base()) + QString::fromLatin1(path));
        // A plain-http host with no entry in the table must be refused just like the redirected
        // name.
        s->generalNetworkSpeedTest(QStringLiteral("http://cdn.example") + QString::fromLatin1(path));
        settle(500);
        EXPECT_EQ(done.count(), 0);
        // Nothing must be handed to the browser when every probe was refused.
        EXPECT_TRUE(host->opened.isEmpty());
        EXPECT_EQ(cloud.origin.count(), 0);
        EXPECT_EQ(cloud.mirrorB.count(), 0);
    }
    {
        // This block has no proxy; the origin itself records the one probe.
        ResolveAs resolve({{QStringLiteral("localhost"), {kLoop4}}});
        auto s = makeSession();
        QSignalSpy done(s.get(), &SessionManager::generalSpeedTestDone);
        const QString url = named(cloud.origin.base()) + QString::fromLatin1(path);
        s->generalNetworkSpeedTest(url);
        ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
        // The result reports the address as given, with the name kept.
        EXPECT_EQ(done[0][1].toString(), url);
        ASSERT_EQ(host->opened.size(), 1);
        // The browser gets the loopback-literal address, not the named one.
        EXPECT_EQ(host->opened[0].toString(), cloud.origin.base() + QString::fromLatin1(path));
        ASSERT_EQ(cloud.origin.count(), 1);
        EXPECT_EQ(cloud.origin.requests()[0].header("Host"), QStringLiteral("localhost:%1").arg(cloud.origin.port()).toUtf8());
    }
}

// Packages likewise: from a name sent elsewhere nothing is fetched and the
// request ends with an empty path; from one on the loopback it is fetched
// there, named in the Host header, and verified.
TEST_F(LoopbackSession, PackagesComeOnlyFromTheLoopbackTheNameResolvesTo)
{
    const QByteArray path = "/fw/pkg_3.bin";
    const QByteArray content(5000, 'p');
    fake::Response ok;
    ok.body = content;
    ok.contentType = "application/octet-stream";
    ok.ranges = true;
    cloud.origin.setRoute(path, ok);
    // The package is verified by this checksum and saved under the firmware folder as md5.bin.
    const QString md5 = QString::fromLatin1(cloud::md5Hex(content));
    const QString url = named(cloud.origin.base()) + QString::fromLatin1(path);
    for (const bool loopback : {false, true}) {
        SCOPED_TRACE(loopback ? "on the loopback" : "elsewhere");
        ResolveAs resolve({{QStringLiteral("localhost"), {loopback ? kLoop4 : kElsewhere}}});
        ProxyTo proxy(cloud.mirrorB.port());
        cloud.origin.clear();
        auto s = makeSession();
        QSignalSpy finished(s.get(), &SessionManager::downLoadFirmFinish);
        emit s->downLoadFirmStart(url, md5, QStringLiteral("firmware"));
        // The generous timeout allows for a full fetch and its verification.
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 15000));
        EXPECT_EQ(finished[0][0].toString(), url);
        if (loopback) {
            EXPECT_EQ(finished[0][1].toString(), dir.path() + QStringLiteral("/firmware/") + md5 + QStringLiteral(".bin"));
            ASSERT_EQ(cloud.origin.count(), 2);  // the probe and the fetch
            for (const fake::RecordedRequest& r : cloud.origin.requests())
                EXPECT_EQ(r.header("Host"), QStringLiteral("localhost:%1").arg(cloud.origin.port()).toUtf8());
        } else {
            // A refused package still finishes exactly once, with an empty path, so callers are
            // never left waiting.
            EXPECT_EQ(finished[0][1].toString(), QString());
            EXPECT_EQ(cloud.origin.count(), 0);
        }
        EXPECT_EQ(cloud.mirrorB.count(), 0);
    }
}

}  // namespace
