// Every request's answer is cut as it arrives once it passes its limit:
// a service that answers without end, announces more than any answer of
// that kind holds, or packs gigabytes into a few megabytes of gzip, raises
// the program's memory by no more than the limit, and the requester hears
// of a failed (empty) answer. Every request ends by its deadline, however
// slowly its answer drips, and leaves its connection closed.
#include <QFile>
#include <QSignalSpy>

#include "outsidejson/outsidejson.h"
#include "replylimit.h"
#include "testsupport.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// What the test lets the program's own buffers, the allocator and the
// loopback service take beside the largest answer limit.
constexpr qint64 kSlack = 48 * kMiB;
// Well beyond anything the fixed program holds: the old one went on.
constexpr qint64 kGaveUp = 600 * kMiB;

// Waits for `answered` while watching memory: true once it came, or once
// memory rose past kGaveUp (the caller's growth check then tells how far).
bool answeredWatching(const QSignalSpy& answered, PeakMemory& memory)
{
    return waitUntil(
        [&] {
            memory.sample();
            return answered.count() > 0 || memory.growth() > kGaveUp;
        },
        30000);
}

struct Ask
{
    const char* name;
    QByteArray path;
    const char* signal;  // the answer's signal
    int bodyArg;         // where the answer's body is in it
    std::function<void(SessionManager&)> ask;
};

struct Attack
{
    const char* name;
    fake::Response response;
};

QList<Attack> attacks()
{
    fake::Response endless;
    endless.endless = true;
    fake::Response failing = endless;
    failing.status = 500;
    fake::Response announced;
    announced.zeros = 256 * kMiB;
    // A gibibyte of zeros is a megabyte of gzip: under every limit packed,
    // far beyond every one unpacked.
    fake::Response packed;
    packed.zeros = 1024 * kMiB;
    packed.gzip = fake::Response::Gzip::Always;
    fake::Response packedWhenAsked = packed;
    packedWhenAsked.gzip = fake::Response::Gzip::WhenAsked;
    return {{"an endless answer", endless},
            {"an endless error page", failing},
            {"256 MiB announced", announced},
            {"1 GiB as gzip, unasked", packed},
            {"1 GiB as gzip, when asked for it", packedWhenAsked}};
}

// An answer that never ends, one byte at a time.
fake::Response dripping(int everyMs)
{
    fake::Response r;
    r.endless = true;
    r.dripMs = everyMs;
    return r;
}

// Every kind of request the session makes to the account, version and
// catalogue services.
QList<Ask> asks()
{
    return {
        {"seed", "/userManagement/user/generateKey", SIGNAL(getSeedRep(QString)), 0,
         [](SessionManager& s) { s.httpGetSeed(); }},
        {"login", "/userManagement/user/login", SIGNAL(loginRep(QString)), 0,
         [](SessionManager& s) { s.httpLoginStart(QStringLiteral("ana@example.org"), QStringLiteral("pw")); }},
        {"team list", "/projectManagement/team/list", SIGNAL(getTeamListRep(QString)), 0,
         [](SessionManager& s) { s.httpGetTeamList(); }},
        {"project list", "/projectManagement/project/list", SIGNAL(getProjListRep(QString)), 0,
         [](SessionManager& s) { s.httpGetProjList(QStringLiteral("t"), QStringLiteral("u")); }},
        {"room creation", "/projectManagement/room/add", SIGNAL(createRoomRep(QString)), 0,
         [](SessionManager& s) { s.httpCreateRoom(QStringLiteral("Room"), QStringLiteral("p"), 4); }},
        {"room by code", "/projectManagement/room/getWsUrlByToken", SIGNAL(getRoomIdRep(QString)), 0,
         [](SessionManager& s) { s.httpGetRoomId(QStringLiteral("123456")); }},
        {"unbinding", "/projectManagement/room/unbinding", SIGNAL(unbindingRep(QString)), 0,
         [](SessionManager& s) { s.httpUnbinding(QStringLiteral("7")); }},
        {"version query", fake::Cloud::kOtaPath, SIGNAL(getFirmVersionRep(QString)), 0,
         [](SessionManager& s) {
             s.httpGetSoftVersion(QStringLiteral("JTK477"), QStringLiteral("1.0"), QStringLiteral("b"), true);
         }},
        {"catalogue query", QByteArray(fake::Cloud::kCatalogPath) + "jtk477",
         SIGNAL(getFirmVersionStrApiRep(QString, QString)), 0,
         [](SessionManager& s) {
             s.httpGetSoftVersionStrApi(QStringLiteral("jtk477"), {{"limit", "3"}});
         }},
        {"change log", QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-windows", SIGNAL(changeLogRep(QString)), 0,
         [](SessionManager& s) { s.httpGetChangeLog(); }},
        {"login code", "/userManagement/user/sendLoginCode", SIGNAL(loginCodeRep(int, QString)), 1,
         [](SessionManager& s) { s.httpSendLoginCode(QStringLiteral("ana@example.org"), 6); }},
        {"login with code", "/userManagement/user/login", SIGNAL(loginWithCodeRep(int, QString)), 1,
         [](SessionManager& s) { s.httpLoginWithCode(QStringLiteral("ana@example.org"), QStringLiteral("123456")); }},
        {"login check", "/userManagement/user/info", SIGNAL(loginCheckRep(int, QString)), 1,
         [](SessionManager& s) { s.httpLoginCheck(QStringLiteral("tok")); }},
    };
}

using ReplyLimitTest = CloudFixture;

TEST_F(ReplyLimitTest, EveryRequestKindIsCutWhileItsAnswerArrives)
{
    const QByteArray okSeed = R"({"code":"0","data":"seed-1"})";
    auto s = makeSession();
    for (const Ask& a : asks()) {
        for (const Attack& attack : attacks()) {
            SCOPED_TRACE(std::string(a.name) + ", " + attack.name);
            cloud.api.resetAnswers();
            fake::Response seed;
            seed.body = okSeed;
            if (qstrcmp(a.name, "login") == 0)
                cloud.api.setRoute("/userManagement/user/generateKey", seed);
            cloud.api.setRoute(a.path, attack.response);
            QSignalSpy answered(s.get(), a.signal);
            const qint64 streamedBefore = cloud.api.streamed();
            PeakMemory memory;
            a.ask(*s);
            const bool done = answeredWatching(answered, memory);
            const qint64 grew = memory.growth();
            ASSERT_TRUE(done) << "no answer";
            ASSERT_LE(grew, routes::kDefaultReplyBytes + kSlack) << grew / kMiB << " MiB";
            ASSERT_EQ(answered.count(), 1);
            EXPECT_TRUE(answered[0][a.bodyArg].toString().isEmpty()) << "a cut answer is not handed on";
            EXPECT_LT(cloud.api.streamed() - streamedBefore, routes::kDefaultReplyBytes + 16 * kMiB)
                << "the transfer stopped near the limit";
            ASSERT_TRUE(waitUntil([&] { return cloud.api.streaming() == 0; }, 10000)) << "the transfer was closed";
        }
    }
    // Within its limit an answer still arrives whole.
    cloud.api.resetAnswers();
    fake::Response changes;
    changes.body = R"({"data":[{"id":1,"notes":")" + QByteArray(4 * 1024 * 1024, 'n') + R"("}]})";
    cloud.api.setRoute(QByteArray(fake::Cloud::kCatalogPath) + "vyrnos-windows", changes);
    QSignalSpy changeLog(s.get(), &SessionManager::changeLogRep);
    s->httpGetChangeLog();
    ASSERT_TRUE(waitUntil([&] { return changeLog.count() == 1; }, 15000));
    EXPECT_EQ(changeLog[0][0].toString().size(), changes.body.size());
}

// The mirror race's probes and the package download pass the same gate.
TEST_F(ReplyLimitTest, ProbesAndDownloadsHoldLittleOfAnEndlessAnswer)
{
    auto s = makeSession();
    s->setRaceTimeout(1500);
    s->setSizeHint([](const QString&, const QString&) -> qint64 { return 3 * kMiB; });
    for (const Attack& attack : attacks()) {
        SCOPED_TRACE(attack.name);
        cloud.origin.resetAnswers();
        cloud.origin.setFallback(attack.response);
        // A probe that fails: the race falls back to the origin.
        {
            QSignalSpy done(s.get(), &SessionManager::generalSpeedTestDone);
            PeakMemory memory;
            s->generalNetworkSpeedTest(cloud.origin.base() + QStringLiteral("/fw/probe.bin"));
            const bool answered = answeredWatching(done, memory);
            const qint64 grew = memory.growth();
            ASSERT_TRUE(answered);
            EXPECT_LE(grew, kSlack) << grew / kMiB << " MiB";
        }
        // The package: stopped at the size the catalogue gives.
        {
            QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
            PeakMemory memory;
            s->downLoadFirm(cloud.origin.base() + QStringLiteral("/fw/pkg.bin"), QString(32, QLatin1Char('a')),
                            QStringLiteral("firmware"));
            const bool answered = answeredWatching(done, memory);
            const qint64 grew = memory.growth();
            ASSERT_TRUE(answered);
            EXPECT_LE(grew, kSlack) << grew / kMiB << " MiB";
            ASSERT_EQ(done.count(), 1);
            EXPECT_EQ(done[0][1].toString(), QString());
        }
        ASSERT_TRUE(waitUntil([&] { return cloud.origin.streaming() == 0; }, 15000)) << "the transfers were closed";
    }
}

// One byte every 200 ms resets any time-out that waits for silence; the
// deadline counts the whole answer. Each request ends by it, its
// connection closed and nothing left pending; the account service's
// callers hear "no answer" (status 0).
TEST_F(ReplyLimitTest, EveryRequestKindEndsByItsDeadlineWhileItsAnswerDrips)
{
    auto s = makeSession();
    s->setRequestTimeout(1000);
    for (const Ask& a : asks()) {
        SCOPED_TRACE(a.name);
        cloud.api.resetAnswers();
        if (qstrcmp(a.name, "login") == 0) {
            fake::Response seed;
            seed.body = R"({"code":"0","data":"seed-1"})";
            cloud.api.setRoute("/userManagement/user/generateKey", seed);
        }
        cloud.api.setRoute(a.path, dripping(200));
        QSignalSpy answered(s.get(), a.signal);
        const int asked = cloud.api.requestsFor(a.path).size();
        a.ask(*s);
        // The service has it and drips its answer.
        ASSERT_TRUE(waitUntil([&] { return cloud.api.requestsFor(a.path).size() == asked + 1; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return cloud.api.streaming() == 0 && s->pendingRequestCount() == 0; }, 30000))
            << "the request was given up and its connection closed";
        if (a.bodyArg == 1) {
            ASSERT_TRUE(waitUntil([&] { return answered.count() == 1; }, 5000));
            EXPECT_EQ(answered[0][0].toInt(), 0) << "not answered in time";
            EXPECT_TRUE(answered[0][1].toString().isEmpty());
        } else {
            // A failed request is not answered.
            EXPECT_EQ(answered.count(), 0);
        }
    }
}

// Six catalogue queries answered a byte at a time take every connection
// to the service; they end by their deadline, and a later query, which
// waited for a connection, is sent and answered.
TEST_F(ReplyLimitTest, DrippingAnswersKeepNoLaterQueryWaiting)
{
    auto s = makeSession();
    s->setRequestTimeout(4000);
    const QByteArray slow = QByteArray(fake::Cloud::kCatalogPath) + "slow";
    cloud.api.setRoute(slow, dripping(100));
    const QByteArray entries = R"({"data":[{"id":1,"attributes":{"version":"2.0"}}]})";
    cloud.setCatalogue("jtk477", entries);
    QSignalSpy answers(s.get(), &SessionManager::getFirmVersionStrApiRep);
    for (int i = 0; i < 6; ++i)
        s->httpGetSoftVersionStrApi(QStringLiteral("slow"));
    // (On a machine too busy to send them all within their deadline, those
    // sent end by it all the same.)
    ASSERT_TRUE(
        waitUntil([&] { return cloud.api.requestsFor(slow).size() == 6 || s->pendingRequestCount() < 6; }, 20000));
    // The later query may wait for as long as the test does: only the six
    // ending frees it a connection.
    s->setRequestTimeout(120000);
    s->httpGetSoftVersionStrApi(QStringLiteral("jtk477"));
    const auto answeredWhole = [&] {
        for (const QList<QVariant>& a : answers)
            if (a[1].toString().contains(QLatin1String("jtk477")))
                return a[0].toString() == QString::fromUtf8(entries);
        return false;
    };
    ASSERT_TRUE(waitUntil(answeredWhole, 30000)) << "the later query was answered";
    EXPECT_EQ(cloud.api.requestsFor(QByteArray(fake::Cloud::kCatalogPath) + "jtk477").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return cloud.api.streaming() == 0 && s->pendingRequestCount() == 0; }, 30000));
}

// A package whose source drips ends by its deadline, as a failed download,
// its connection closed.
TEST_F(ReplyLimitTest, ADownloadWhoseSourceDripsEndsByItsDeadline)
{
    auto s = makeSession();
    s->setDownloadTimeout(1000);
    // At five bytes a second the package would take hours.
    s->setSizeHint([](const QString&, const QString&) -> qint64 { return 64 * 1024; });
    cloud.origin.setFallback(dripping(200));
    QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
    s->downLoadFirm(cloud.origin.base() + QStringLiteral("/fw/pkg.bin"), QString(32, QLatin1Char('a')),
                    QStringLiteral("firmware"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 30000)) << "the download ended";
    EXPECT_EQ(cloud.origin.requestsFor("/fw/pkg.bin").size(), 1);
    EXPECT_EQ(done[0][1].toString(), QString());
    ASSERT_TRUE(waitUntil([&] { return cloud.origin.streaming() == 0; }, 30000)) << "its connection was closed";
    EXPECT_EQ(s->runningDownloadCount(), 0);
}

}  // namespace
