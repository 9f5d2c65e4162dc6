// Mirror race and verified downloads against the fake origin and mirrors.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <thread>

#include <sys/stat.h>

#include "cloud/downloadtask.h"
#include "cloud/updater.h"
#include "testsupport.h"

namespace {

// Fills size bytes with (i*31 + seed) mod 256, so different seeds give packages of the same length
// with different bytes and MD5s. For seed 7 the first three bytes are 7, 38 and 69.
QByteArray payload(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xff);
    return b;
}

// Gives lower-case hex, the form localName builds file names from. Tests upper-case it where case
// must not matter.
QString md5Of(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

// A good answer served with range support, so a 100-byte probe gets part of it and a fetch gets
// the whole. delayMs holds the answer back, and the delays decide which source wins a race.
fake::Response file(const QByteArray& body, int delayMs = 0)
{
    fake::Response r;
    r.body = body;
    r.contentType = "application/octet-stream";
    r.ranges = true;
    r.delayMs = delayMs;
    return r;
}

// An error answer whose body is the word failure. BadTransfersLeaveNoFile expects no file even
// when the MD5 asked for matches this body.
fake::Response failing(int status = 500)
{
    fake::Response r;
    r.status = status;
    r.body = "failure";
    r.contentType = "text/plain";
    return r;
}

// Requests that asked for the probe range, and those that fetched the file.
int probes(const fake::HttpServer& s)
{
    int n = 0;
    // Only the exact range bytes=0-99 counts as a probe. Any other Range, or none, counts as a
    // fetch.
    for (const auto& r : s.requests())
        n += r.header("Range") == "bytes=0-99";
    return n;
}

int fetches(const fake::HttpServer& s)
{
    // Whatever is not a probe is a fetch: 2 requests, one of them a probe, leave 1 fetch.
    return s.count() - probes(s);
}

// Fixture for package downloads. kPath is the route every source serves and content is a
// 300000-byte package. The helpers build the expected local path under the fixture's temporary
// folder, point the session at mirrors through its configuration, and run one request end to end.
class DownloadTest : public CloudFixture
{
protected:
    const QByteArray kPath = "/fw/pkg_2.bin";
    QByteArray content = payload(300000, 7);

    // The origin's address for the package, with an optional query such as a signature appended.
    QString originUrl(const QByteArray& suffix = QByteArray()) const { return cloud.origin.base() + kPath + suffix; }
    // Where a package of these bytes is kept: named by its MD5 alone.
    QString localName(const QByteArray& bytes) const { return md5Of(bytes) + QStringLiteral(".bin"); }
    QString localPath(const QString& tail = QStringLiteral("firmware")) const { return localPathOf(content, tail); }
    // Builds the data folder, then the folder word given with the request, then the MD5 name, for
    // example <dir>/firmware/<md5>.bin.
    QString localPathOf(const QByteArray& bytes, const QString& tail = QStringLiteral("firmware")) const
    {
        return dir.path() + QLatin1Char('/') + tail + QLatin1Char('/') + localName(bytes);
    }
    void setMirrors(const QStringList& bases)
    {
        // Mirrors are configured as one string of bases joined by '|'. An empty list gives an
        // empty string.
        host->cfg[QStringLiteral("ota_mirror_urls")] = bases.join(QLatin1Char('|'));
    }
    int totalRequests() const
    {
        // Sums requests across every fake server. Tests use it to prove a case sent nothing at
        // all.
        return cloud.origin.count() + cloud.mirrorA.count() + cloud.mirrorB.count() + cloud.api.count();
    }
    QStringList filesUnder(const QString& tail) const
    {
        // Lists plain, hidden and system files but no folders, so a hidden leftover temporary file
        // is still counted.
        return QDir(dir.path() + QLatin1Char('/') + tail).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Runs one request through the public entry and returns the reported path.
    QString request(SessionManager& s, const QString& url, const QString& md5,
                    const QString& tail = QStringLiteral("firmware"))
    {
        // The spy exists before the start signal, so even an answer that comes at once is caught.
        QSignalSpy done(&s, &SessionManager::downLoadFirmFinish);
        // The request goes in through the session's start signal, which starts the race and then
        // the download.
        emit s.downLoadFirmStart(url, md5, tail);
        EXPECT_TRUE(waitUntil([&] { return done.count() >= 1; }, 15000));
        // On timeout this returns a marker that no real path equals, so the caller's comparison
        // fails with a readable value.
        if (done.isEmpty())
            return QStringLiteral("<no answer>");
        // Each finish names the address it answers, which is how overlapping requests are told
        // apart.
        EXPECT_EQ(done[0][0].toString(), url);
        return done[0][1].toString();
    }
};

TEST_F(DownloadTest, WithoutMirrorsOneProbeGoesToTheOriginAndTheFileIsVerified)
{
    cloud.origin.setRoute(kPath, file(content));
    auto s = makeSession();
    QSignalSpy raced(s.get(), &SessionManager::fwDownloadSpeedTestDone);
    const QString url = originUrl("?sig=abc&x=1");
    // An upper-case MD5 must still match the lower-case one the file is named by.
    const QString path = request(*s, url, md5Of(content).toUpper());
    EXPECT_EQ(path, localPath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);

    // With no mirrors the race still probes the origin once and then fetches once.
    EXPECT_EQ(probes(cloud.origin), 1);
    EXPECT_EQ(fetches(cloud.origin), 1);
    // The probe asks for the path alone; the package is fetched with the
    // whole address, its signed query included.
    for (const auto& r : cloud.origin.requests())
        EXPECT_EQ(r.target, r.header("Range") == "bytes=0-99" ? kPath : kPath + "?sig=abc&x=1");
    ASSERT_EQ(raced.count(), 1);
    // The winner is reported as the full address, query included.
    EXPECT_EQ(raced[0][1].toString(), cloud.origin.base() + kPath + "?sig=abc&x=1");
    // Only the final file remains, with no temporary file beside it.
    EXPECT_EQ(filesUnder(QStringLiteral("firmware")), QStringList{localName(content)});
    // No transfer is counted as running once its finish has been reported.
    EXPECT_EQ(s->runningDownloadCount(), 0);
}

TEST_F(DownloadTest, RacePicksTheFastestGoodSourceAndNeverAFailingOne)
{
    struct Case
    {
        const char* name;
        // Routes for the origin and mirrors A and B. winner is the server expected to be reported
        // and fetched from.
        fake::Response origin, a, b;
        const fake::HttpServer* winner;
    };
    // Probes and downloads are answered alike; the delays order the probes.
    const Case cases[] = {
        {"mirror B fastest good", file(content, 600), failing(), file(content, 100), &cloud.mirrorB},
        {"failing mirror answers first", file(content, 250), failing(503), file(content, 900), &cloud.origin},
        {"every source fails: the origin", failing(), failing(), failing(404), &cloud.origin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty request logs and no firmware folder, so counts and files
        // belong to that case alone.
        cloud.origin.clear();
        cloud.mirrorA.clear();
        cloud.mirrorB.clear();
        QDir(dir.path() + QStringLiteral("/firmware")).removeRecursively();
        cloud.origin.setRoute(kPath, c.origin);
        cloud.mirrorA.setRoute(kPath, c.a);
        cloud.mirrorB.setRoute(kPath, c.b);
        setMirrors({cloud.mirrorA.base(), cloud.mirrorB.base()});
        auto s = makeSession();
        QSignalSpy raced(s.get(), &SessionManager::fwDownloadSpeedTestDone);
        const QString path = request(*s, originUrl(), md5Of(content));

        EXPECT_EQ(probes(cloud.origin), 1);
        EXPECT_EQ(probes(cloud.mirrorA), 1);
        EXPECT_EQ(probes(cloud.mirrorB), 1);
        ASSERT_EQ(raced.count(), 1);
        // Here the winner's address is kPath with no query, because originUrl() is called without
        // one.
        EXPECT_EQ(raced[0][1].toString(), c.winner->base() + kPath);
        EXPECT_EQ(fetches(*c.winner), 1);
        // Exactly one fetch in all: the losing sources get only their probe.
        EXPECT_EQ(fetches(cloud.origin) + fetches(cloud.mirrorA) + fetches(cloud.mirrorB), 1);
        // Mirror A fails in every case. In the second case its 503 answers at once, yet it still
        // loses to the origin at 250 ms.
        EXPECT_EQ(fetches(cloud.mirrorA), 0);
        // When the origin fails too, as in the last case, the package comes from nowhere and the
        // path is empty.
        if (c.origin.status == 200) {
            EXPECT_EQ(path, localPath());
        } else {
            EXPECT_EQ(path, QString());
        }
    }
}

TEST_F(DownloadTest, RaceGivesUpAfterItsOwnTimeoutAndFallsBackToTheOrigin)
{
    fake::Response silent;
    silent.delayMs = -1;
    cloud.origin.setRoute(kPath, silent);
    cloud.mirrorA.setRoute(kPath, silent);
    setMirrors({cloud.mirrorA.base()});
    auto s = makeSession();
    // Race and download each give up after 300 ms, well inside the 15 s that request waits.
    s->setRaceTimeout(300);
    s->setDownloadTimeout(300);
    QSignalSpy raced(s.get(), &SessionManager::fwDownloadSpeedTestDone);
    EXPECT_EQ(request(*s, originUrl(), md5Of(content)), QString());
    ASSERT_EQ(raced.count(), 1);
    // With no source answering in time, the origin's address is reported as the winner.
    EXPECT_EQ(raced[0][1].toString(), originUrl());
    EXPECT_FALSE(QFile::exists(localPath()));
    // The timed-out fetch leaves neither the final file nor a temporary one.
    EXPECT_TRUE(filesUnder(QStringLiteral("firmware")).isEmpty());
}

TEST_F(DownloadTest, BadTransfersLeaveNoFile)
{
    struct Case
    {
        const char* name;
        fake::Response r;
        QString md5;
    };
    fake::Response dropped = file(content);
    const Case cases[] = {
        {"wrong MD5", file(payload(300000, 8)), md5Of(content)},
        {"HTTP 404", failing(404), md5Of(content)},
        {"expected MD5 empty", file(content), QString()},
        {"error page whose MD5 was expected", failing(500), md5Of("failure")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.origin.clear();
        // Each case fails in its own way: bytes that do not match the MD5, an HTTP error, no MD5
        // to check against, and an error page whose body matches the MD5 given, which still must
        // not become a package.
        cloud.origin.setRoute(kPath, c.r);
        auto s = makeSession();
        EXPECT_EQ(request(*s, originUrl(), c.md5), QString());
        // localPath is named after content's MD5, the expected package, so it must never appear.
        EXPECT_FALSE(QFile::exists(localPath()));
        EXPECT_TRUE(filesUnder(QStringLiteral("firmware")).isEmpty())
            << filesUnder(QStringLiteral("firmware")).join(' ').toStdString();
        EXPECT_EQ(s->runningDownloadCount(), 0);
    }
}

TEST_F(DownloadTest, AVerifiedLocalCopyFinishesWithoutNetworkTraffic)
{
    // The package is placed under its MD5 name before the session exists, so the session finds a
    // copy that already verifies.
    QDir().mkpath(dir.path() + QStringLiteral("/firmware"));
    QFile f(localPath(QStringLiteral("firmware")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // A mirror is configured to show that the local copy skips the race as well as the fetch.
    setMirrors({cloud.mirrorA.base()});
    auto s = makeSession();
    EXPECT_EQ(request(*s, originUrl(), md5Of(content).toUpper(), QStringLiteral("firmware")),
              localPath(QStringLiteral("firmware")));
    // The direct download entry short-cuts as well.
    QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
    // downLoadFirm is called directly, without going through the race entry.
    s->downLoadFirm(originUrl(), md5Of(content), QStringLiteral("firmware"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(done[0][1].toString(), localPath(QStringLiteral("firmware")));
    // A short wait lets any late request arrive before the check that none was made.
    settle(100);
    EXPECT_EQ(totalRequests(), 0);
}

TEST_F(DownloadTest, AStaleLocalCopyIsReplacedByAVerifiedDownload)
{
    QDir().mkpath(dir.path() + QStringLiteral("/firmware"));
    QFile f(localPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Same name as the package but other bytes, so its MD5 check fails and a download replaces it.
    f.write("old package");
    f.close();
    cloud.origin.setRoute(kPath, file(content));
    auto s = makeSession();
    EXPECT_EQ(request(*s, originUrl(), md5Of(content)), localPath());
    // f still names the final path, and reopening it shows the downloaded bytes.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
}

TEST_F(DownloadTest, AReplacedPackageKeepsItsAccessRightsAndANewOneFollowsTheUmask)
{
    // umask can only be read by setting it, so it is set to 022 and at once restored to the value
    // it returned.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct Case
    {
        const char* name;
        int oldMode;  // -1: no earlier copy
        mode_t expected;
    };
    // A new file gets 0666 minus the umask bits, so umask 022 gives 0644. A replaced file keeps
    // its earlier copy's 0640.
    const Case cases[] = {
        {"no earlier copy", -1, 0666 & ~mask},
        {"earlier copy readable by its group only", 0640, 0640},
    };
    cloud.origin.setRoute(kPath, file(content));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path() + QStringLiteral("/firmware")).removeRecursively();
        if (c.oldMode >= 0) {
            QDir().mkpath(dir.path() + QStringLiteral("/firmware"));
            QFile f(localPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old package");
            f.close();
            // The mode is set after writing, so the umask cannot narrow it.
            ASSERT_EQ(::chmod(QFile::encodeName(localPath()).constData(), mode_t(c.oldMode)), 0);
        }
        auto s = makeSession();
        EXPECT_EQ(request(*s, originUrl(), md5Of(content)), localPath());
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(localPath()).constData(), &st), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // of st_mode.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        // Replacing the file leaves no second file behind, old or temporary.
        EXPECT_EQ(filesUnder(QStringLiteral("firmware")), QStringList{localName(content)});
    }
}

TEST_F(DownloadTest, ALinkAtTheFinalNameIsReplacedNotWrittenThrough)
{
    const QString outside = dir.path() + QStringLiteral("/outside.bin");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    QDir().mkpath(dir.path() + QStringLiteral("/firmware"));
    // The final name is a symbolic link to a file outside the firmware folder.
    ASSERT_TRUE(QFile::link(outside, localPath()));
    cloud.origin.setRoute(kPath, file(content));
    auto s = makeSession();
    EXPECT_EQ(request(*s, originUrl(), md5Of(content)), localPath());
    // The link itself has been replaced by a regular file.
    EXPECT_FALSE(QFileInfo(localPath()).isSymLink());
    QFile got(localPath());
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), content);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The link's target still holds its own bytes, so nothing was written through the link.
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST_F(DownloadTest, RequestsThatCannotStartAreAnsweredWithAnEmptyPath)
{
    cloud.origin.setRoute(kPath, file(content));
    struct Case
    {
        const char* name;
        QString url;
        QString tail;
        bool noFolder;
    };
    const QString base = cloud.origin.base();
    // Refused before any request are: addresses with no usable file name, including ones ending in
    // a dot segment written plainly or percent-encoded; plain http anywhere but the local origin;
    // and folder words that leave the data folder.
    const Case cases[] = {
        {"no data folder", originUrl(), QStringLiteral("firmware"), true},
        {"empty address", QString(), QStringLiteral("firmware"), false},
        {"not an address", QStringLiteral("pkg.bin"), QStringLiteral("firmware"), false},
        {"not http", QStringLiteral("ftp://127.0.0.1/fw/pkg.bin"), QStringLiteral("firmware"), false},
        {"plain http elsewhere", QStringLiteral("http://cdn.example/fw/pkg.bin"), QStringLiteral("firmware"), false},
        {"no file name", base + QStringLiteral("/"), QStringLiteral("firmware"), false},
        {"no path", base, QStringLiteral("firmware"), false},
        {"dot dot", base + QStringLiteral("/fw/.."), QStringLiteral("firmware"), false},
        {"encoded dot dot", base + QStringLiteral("/fw/%2E%2E"), QStringLiteral("firmware"), false},
        {"dot", base + QStringLiteral("/fw/."), QStringLiteral("firmware"), false},
        {"folder word climbing out", originUrl(), QStringLiteral(".."), false},
        {"folder word with a slash", originUrl(), QStringLiteral("../x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // host is shared across iterations, so every case sets the data folder again.
        host->folder = c.noFolder ? QString() : dir.path();
        auto s = makeSession();
        EXPECT_EQ(request(*s, c.url, md5Of(content), c.tail), QString());
    }
    // No case reached any server, not even with a probe.
    EXPECT_EQ(totalRequests(), 0);
    // Nothing was created in the data folder, not even the firmware folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Two packages whose addresses end in the same name, finishing together:
// each order's file holds its own package, before and after the other's
// arrives.
TEST_F(DownloadTest, PackagesWithTheSameFileNameGetFilesOfTheirOwn)
{
    // Same size but different seeds, so both addresses end in the same name while their bytes and
    // MD5s differ.
    const QByteArray a = payload(200000, 1), b = payload(200000, 2);
    cloud.origin.setRoute("/a/fw.bin", file(a, 200));
    cloud.origin.setRoute("/b/fw.bin", file(b, 200));
    auto s = makeSession();
    QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
    const QString urlA = cloud.origin.base() + "/a/fw.bin", urlB = cloud.origin.base() + "/b/fw.bin";
    QMap<QString, QByteArray> seen;
    // Reads each file at the moment its finish is delivered, before the other download can touch
    // it.
    QObject::connect(s.get(), &SessionManager::downLoadFirmFinish, s.get(), [&](QString url, QString path) {
        QFile f(path);
        seen[url] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    });
    // The two requests start back to back and each answer is held 200 ms, so the transfers
    // overlap.
    emit s->downLoadFirmStart(urlA, md5Of(a), QStringLiteral("firmware"));
    emit s->downLoadFirmStart(urlB, md5Of(b), QStringLiteral("firmware"));
    ASSERT_TRUE(waitUntil([&] { return done.count() >= 2; }, 15000));
    ASSERT_EQ(done.count(), 2);
    QMap<QString, QString> paths;
    for (const auto& d : done)
        paths[d[0].toString()] = d[1].toString();
    ASSERT_FALSE(paths[urlA].isEmpty());
    ASSERT_FALSE(paths[urlB].isEmpty());
    // Different MD5s must give different paths.
    EXPECT_NE(paths[urlA], paths[urlB]);
    EXPECT_TRUE(seen[urlA] == a);
    EXPECT_TRUE(seen[urlB] == b);
    for (const QString& url : {urlA, urlB}) {
        QFile f(paths[url]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == (url == urlA ? a : b)) << url.toStdString();
    }
}

// A signed address keeps its query on the way to the origin; a mirror, which
// may belong to someone else, never sees it: not in its probe, not in its
// fetch, whichever source wins.
TEST_F(DownloadTest, SignedQueriesGoToTheOriginOnlyNeverToAMirror)
{
    // A query carrying a signature. Only the origin's fetch may carry it.
    const QByteArray query = "?X-Signature=abc&Expires=99";
    struct Case
    {
        const char* name;
        int originDelay;
        int mirrorDelay;
        bool mirrorWins;
    };
    // The 1500 ms delay makes the other source win the race.
    for (const Case& c : {Case{"origin first", 0, 1500, false}, Case{"mirror first", 1500, 0, true}}) {
        SCOPED_TRACE(c.name);
        cloud.origin.clear();
        cloud.mirrorA.clear();
        QDir(dir.path() + QStringLiteral("/firmware")).removeRecursively();
        cloud.origin.setRoute(kPath, file(content, c.originDelay));
        cloud.mirrorA.setRoute(kPath, file(content, c.mirrorDelay));
        setMirrors({cloud.mirrorA.base()});
        auto s = makeSession();
        QSignalSpy raced(s.get(), &SessionManager::fwDownloadSpeedTestDone);
        const QString url = originUrl(query);
        EXPECT_EQ(request(*s, url, md5Of(content)), localPath());
        ASSERT_EQ(raced.count(), 1);
        EXPECT_EQ(raced[0][1].toString(), c.mirrorWins ? cloud.mirrorA.base() + kPath : url);

        // Every request to the mirror, probe or fetch, carries the bare path and no query.
        for (const auto& r : cloud.mirrorA.requests()) {
            EXPECT_EQ(r.target, kPath) << r.raw.constData();
            EXPECT_TRUE(r.query.isEmpty());
        }
        const fake::HttpServer& winner = c.mirrorWins ? cloud.mirrorA : cloud.origin;
        EXPECT_EQ(fetches(winner), 1);
        // The losing source gets only its probe.
        EXPECT_EQ(fetches(c.mirrorWins ? cloud.origin : cloud.mirrorA), 0);
        // The origin's probe uses the bare path, and its fetch uses the path with the query.
        for (const auto& r : cloud.origin.requests())
            EXPECT_EQ(r.target, r.header("Range") == "bytes=0-99" ? kPath : kPath + query);
    }
}

// Mirrors reached over plain http elsewhere than this computer are not raced.
TEST_F(DownloadTest, MirrorsOverPlainHttpElsewhereAreSkipped)
{
    cloud.origin.setRoute(kPath, file(content));
    // Neither the plain http mirror off this computer nor the ftp one is raced, so the origin wins
    // alone.
    setMirrors({QStringLiteral("http://mirror.example"), QStringLiteral("ftp://mirror.example")});
    auto s = makeSession();
    QSignalSpy raced(s.get(), &SessionManager::fwDownloadSpeedTestDone);
    EXPECT_EQ(request(*s, originUrl(), md5Of(content)), localPath());
    ASSERT_EQ(raced.count(), 1);
    EXPECT_EQ(raced[0][1].toString(), originUrl());
}

// The updater is kept under our own name, whatever the catalogue calls its
// file, so the hand-over finds it.
TEST_F(DownloadTest, TheUpdaterIsKeptUnderItsOwnName)
{
    // The catalogue's own file name, which the local file must not take.
    const QByteArray path = "/files/Vyrnos_Updater-2.4.1.bin";
    const QByteArray program = "#!/bin/sh\nexit 0\n";
    cloud.origin.setRoute(path, file(program));
    auto s = makeSession();
    // The folder word updater picks the updater's fixed name instead of the MD5 name.
    const QString got = request(*s, cloud.origin.base() + path + "?sig=1", md5Of(program), QStringLiteral("updater"));
    EXPECT_EQ(got, dir.path() + QStringLiteral("/updater/") + QLatin1String(Updater::kUpdaterName));
    // And the hand-over takes it.
    Updater u;
    u.setDataFolder(dir.path());
    int quits = 0;
    u.setQuitFunction([&] { ++quits; });
    // The downloaded path is handed to an Updater on the same data folder. updateNowStrapi is
    // expected to succeed and call the quit function once.
    u.onPackageDownloaded(cloud.origin.base() + path, got);
    EXPECT_TRUE(u.updateNowStrapi());
    EXPECT_EQ(quits, 1);
}

TEST_F(DownloadTest, UnwritableDestinationsEndWithAnEmptyPathAndNoLeftovers)
{
    cloud.origin.setRoute(kPath, file(content));
    struct Case
    {
        const char* name;
        // Sets up the obstacle before the session is made.
        std::function<void()> prepare;
        QStringList leftOver;
    };
    const QString folder = dir.path() + QStringLiteral("/firmware");
    const Case cases[] = {
        {"download folder is a file",
         [&] {
             // A file sits where the firmware folder should be, so that folder cannot be made.
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         {}},
        {"final name is a folder",
         [&] { ASSERT_TRUE(QDir().mkpath(localPath() + QStringLiteral("/inner"))); },
         {localName(content)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whichever shape the previous case left, a file or a folder.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        c.prepare();
        auto s = makeSession();
        EXPECT_EQ(request(*s, originUrl(), md5Of(content)), QString());
        // leftOver lists what may remain: nothing, or the blocking folder itself. No temporary
        // file remains either way.
        EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), c.leftOver);
        EXPECT_EQ(s->runningDownloadCount(), 0);
    }
}

TEST_F(DownloadTest, ALargePackageArrivesIntact)
{
    // 20 MiB plus 123 bytes, 20971643 bytes in all, an uneven size.
    const QByteArray big = payload(20 * 1024 * 1024 + 123, 3);
    cloud.origin.setRoute(kPath, file(big));
    auto s = makeSession();
    EXPECT_EQ(request(*s, originUrl(), md5Of(big)), localPathOf(big));
    QFile f(localPathOf(big));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), big.size());
    EXPECT_TRUE(f.readAll() == big);
}

TEST_F(DownloadTest, RequestsFromOtherThreadsAreCarriedOutOnTheSessionThread)
{
    cloud.origin.setRoute(kPath, file(content));
    auto s = makeSession();
    QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
    QThread* finishThread = nullptr;
    // DirectConnection records the thread the finish is emitted on, not a thread a queued call
    // would run on.
    QObject::connect(
        s.get(), &SessionManager::downLoadFirmFinish, s.get(),
        [&](QString, QString) { finishThread = QThread::currentThread(); }, Qt::DirectConnection);
    const QString url = originUrl();
    const QString md5 = md5Of(content);
    SessionManager* raw = s.get();
    // The race entry is called from a plain std::thread that is joined before waiting, so the
    // finish has to come from the session's own thread.
    std::thread worker([raw, url, md5] { raw->fwDownloadSpeedTest(url, md5, QStringLiteral("firmware")); });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(done[0][1].toString(), localPath());
    // The finish came from the thread running the test's event loop.
    EXPECT_EQ(finishThread, QThread::currentThread());
}

TEST_F(DownloadTest, ASecondRequestJoinsTheRunningDownload)
{
    cloud.origin.setRoute(kPath, file(content, 200));
    auto s = makeSession();
    QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
    // Two identical requests back to back while the 200 ms answer is held.
    s->downLoadFirm(originUrl(), md5Of(content), QStringLiteral("firmware"));
    s->downLoadFirm(originUrl(), md5Of(content), QStringLiteral("firmware"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    settle(300);
    // Still one finish after a further 300 ms: the second request got no answer of its own.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][1].toString(), localPath());
    // One request in all: downLoadFirm skips the race, so there is no probe, just a single fetch.
    EXPECT_EQ(cloud.origin.count(), 1);

    // Later requests for the verified package finish from the local copy.
    EXPECT_EQ(request(*s, originUrl(), md5Of(content)), localPath());
    // The later request goes through the race, yet sends nothing: the local copy is found before
    // any probe.
    EXPECT_EQ(cloud.origin.count(), 1);
}

TEST_F(DownloadTest, OpeningTheFastestCopyHandsItsAddressToTheDesktop)
{
    // The origin is held 500 ms while the mirror answers at once, so the mirror wins.
    cloud.origin.setRoute(kPath, file(content, 500));
    cloud.mirrorA.setRoute(kPath, file(content));
    setMirrors({cloud.mirrorA.base()});
    auto s = makeSession();
    QSignalSpy done(s.get(), &SessionManager::generalSpeedTestDone);
    s->generalNetworkSpeedTest(originUrl("?q=1"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(done[0][0].toString(), originUrl("?q=1"));
    // The signal pairs the address asked for with the winner's address, which has no query.
    EXPECT_EQ(done[0][1].toString(), cloud.mirrorA.base() + kPath);
    // The winning address is handed to the host to open, once.
    ASSERT_EQ(host->opened.size(), 1);
    EXPECT_EQ(host->opened[0].toString(), cloud.mirrorA.base() + kPath);
    settle(100);
    // The mirror was only probed: the session downloads nothing itself here.
    EXPECT_EQ(fetches(cloud.mirrorA), 0);
}

TEST_F(DownloadTest, DestroyingTheSessionDuringARaceAndATransferIsClean)
{
    fake::Response slowFile = file(content, 2000);
    cloud.origin.setRoute(kPath, slowFile);
    {
        auto s = makeSession();
        // One race and one direct download of another address, both held for 2 s.
        emit s->downLoadFirmStart(originUrl(), md5Of(content));
        s->downLoadFirm(originUrl("?other"), md5Of(content), QStringLiteral("firmware"));
        // Waiting for two requests means both are in flight when the block ends and the session is
        // destroyed.
        ASSERT_TRUE(waitUntil([&] { return cloud.origin.count() == 2; }));
    }
    settle(100);
    // No temporary file outlives the session.
    EXPECT_TRUE(filesUnder(QStringLiteral("firmware")).isEmpty());
}

}  // namespace

// A package's file is named by its MD5 and ".bin", whatever the address
// ends in: a name that would forge log lines, reach another folder or hide
// is never a file name.
TEST_F(DownloadTest, PackagesAreNamedByTheirMd5NeverByTheirAddress)
{
    // Last parts holding encoded line breaks and escape codes, encoded slashes, a leading dot, or
    // shell characters.
    const char* const paths[] = {
        "/fw/%0A[2026-01-01]%20[critical]%20FORGED%1B[31m.bin",
        "/fw/..%2F..%2Fescape.bin",
        "/fw/.hidden",
        "/fw/pkg.bin;rm%20-rf",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // path[5] seeds the body with a different character for each address, so each case gets
        // its own MD5 and file.
        const QByteArray body = payload(4000, char(path[5]));
        // A fallback answers whatever path is asked for.
        cloud.origin.setFallback(file(body));
        auto s = makeSession();
        const QString got = request(*s, cloud.origin.base() + QString::fromLatin1(path), md5Of(body));
        EXPECT_EQ(got, localPathOf(body));
    }
    // Every name left is 32 lower-case hex digits followed by .bin.
    for (const QString& name : filesUnder(QStringLiteral("firmware")))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.bin$")).match(name).hasMatch())
            << name.toStdString();
}

// An address that streams zeros without end: the download stops at the
// largest package a loader takes or, smaller, at the size the catalogue
// gives for it; it stops when nobody waits for it any more; and it leaves
// no file behind, nor does one cut off by a killed program after the next
// start.
TEST_F(DownloadTest, ADownloadThatNeverEndsIsStoppedAndLeavesNothing)
{
    fake::Response endless;
    endless.endless = true;
    endless.contentType = "application/octet-stream";
    cloud.origin.setRoute(kPath, endless);
    const QString url = originUrl();
    const QString md5 = md5Of(content);

    // The catalogue's size for this package.
    {
        auto s = makeSession();
        // The size hint gives 3 MiB only for this address and MD5, and -1 for anything else.
        s->setSizeHint([&](const QString& u, const QString& m) -> qint64 {
            return u == url && m == md5 ? 3 * 1024 * 1024 : -1;
        });
        EXPECT_EQ(request(*s, url, md5), QString());
        EXPECT_TRUE(filesUnder(QStringLiteral("firmware")).isEmpty());
        EXPECT_TRUE(waitUntil([&] { return cloud.origin.streaming() == 0; }, 10000)) << "the transfer was closed";
        EXPECT_LT(cloud.origin.streamed(), 64LL * 1024 * 1024) << "stopped near the size given";
    }

    // Nobody waits for it: stopped at once, with an empty path.
    {
        auto s = makeSession();
        QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
        // streamed is cumulative across the blocks, so progress is measured from this point.
        const qint64 before = cloud.origin.streamed();
        emit s->downLoadFirmStart(url, md5, QStringLiteral("firmware"));
        ASSERT_TRUE(waitUntil([&] { return s->runningDownloadCount() == 1; }, 15000));
        const qint64 fetching = qMax(before, cloud.origin.streamed());
        // More than 1 MiB past that point, so the temporary file exists and holds data.
        ASSERT_TRUE(waitUntil([&] { return cloud.origin.streamed() > fetching + 1024 * 1024; }, 15000));
        EXPECT_FALSE(filesUnder(QStringLiteral("firmware")).isEmpty()) << "the transfer writes its temporary file";
        // What a program killed now would leave.
        QDir().mkpath(dir.path() + QStringLiteral("/killed"));
        // Copies of the live temporary files stand for what a killed program would leave.
        for (const QString& f : filesUnder(QStringLiteral("firmware")))
            ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/firmware/") + f,
                                    dir.path() + QStringLiteral("/killed/") + f))
                << f.toStdString();
        // Cancelling has to finish the request at once with an empty path and remove its file.
        s->cancelDownload(url);
        EXPECT_EQ(s->runningDownloadCount(), 0);
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done[0][1].toString(), QString());
        EXPECT_TRUE(filesUnder(QStringLiteral("firmware")).isEmpty());
        EXPECT_TRUE(waitUntil([&] { return cloud.origin.streaming() == 0; }, 10000)) << "the transfer was closed";
        const qint64 stopped = cloud.origin.streamed();
        // Runs the event loop for 300 ms. The result is ignored.
        waitUntil([] { return false; }, 300);
        // 8 MiB is the slack allowed after the stream closed.
        EXPECT_LT(cloud.origin.streamed() - stopped, 8LL * 1024 * 1024) << "nothing more is fetched";
    }

    // Cut off by a killed program: the folder as it was while the transfer
    // ran is what a kill leaves. The next start removes the temporary file
    // the transfer made, and keeps the packages it verified and every file
    // of the user's, however much its name looks like a transfer's.
    {
        QDir().mkpath(dir.path() + QStringLiteral("/updater"));
        QStringList left;
        // Puts the copied leftovers back and keeps the names containing .bin.part. Exactly one is
        // expected, the transfer's temporary file.
        for (const QString& f : QDir(dir.path() + QStringLiteral("/killed")).entryList(QDir::Files | QDir::Hidden)) {
            ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/killed/") + f,
                                    dir.path() + QStringLiteral("/firmware/") + f));
            if (f.contains(QStringLiteral(".bin.part")))
                left << dir.path() + QStringLiteral("/firmware/") + f;
        }
        ASSERT_EQ(left.size(), 1) << "the transfer's temporary file";
        // A verified package under its MD5 name must survive start-up.
        const QString kept = localPathOf(content);
        QFile k(kept);
        ASSERT_TRUE(k.open(QIODevice::WriteOnly));
        k.write(content);
        k.close();
        const QString updater = dir.path() + QStringLiteral("/updater/") + QLatin1String(Updater::kUpdaterName);
        // User files named close to a transfer's: an unrelated name, the MD5 with another suffix,
        // a .bin.part name the record does not list, and the updater's name with and without a
        // part ending.
        const QStringList users = {dir.path() + QStringLiteral("/firmware/QG47_fw.bin"),
                                   dir.path() + QStringLiteral("/firmware/") + md5 + QStringLiteral("-notes.backup"),
                                   dir.path() + QStringLiteral("/firmware/") + md5 + QStringLiteral(".bin.partAb3dEf"),
                                   updater,
                                   updater + QStringLiteral(".partQ1w2E3")};
        for (const QString& path : users) {
            QFile own(path);
            ASSERT_TRUE(own.open(QIODevice::WriteOnly)) << path.toStdString();
            own.write("mine");
        }
        // Making the session runs the start-up clean-up.
        auto s = makeSession();
        for (const QString& l : left)
            EXPECT_FALSE(QFile::exists(l)) << l.toStdString();
        EXPECT_TRUE(QFile::exists(kept));
        for (const QString& path : users)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // The record file is gone once clean-up has run.
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/firmware/") + QLatin1String(DownloadTask::kRecordName)))
            << "nothing is left to remove";
    }
}

// Start-up removes only the temporary files a transfer made and recorded;
// whatever else the user keeps in the download folders stays, however
// close its name comes to one, and so does a recorded name no transfer
// makes there (a record changed by hand).
TEST_F(DownloadTest, StartUpRemovesOnlyTheTransfersOwnTemporaryFiles)
{
    const QString md5 = md5Of(content);
    const QString updaterName = QLatin1String(Updater::kUpdaterName);
    struct Case
    {
        QString tail;
        QString name;
        bool recorded;
        bool removed;
    };
    // A file is removed only when it is recorded and also has a transfer's temporary shape for its
    // own folder. Under firmware that is the lower-case MD5, .bin.part and six letters or digits.
    // Under updater it is the updater's name, .part and six. Five characters, a hyphen, an extra
    // suffix or an upper-case MD5 all fail.
    const Case cases[] = {
        {"firmware", md5 + ".bin.partAb3dEf", true, true},
        {"updater", updaterName + ".partQ1w2E3", true, true},
        {"firmware", md5 + ".bin.partZz9yX8", false, false},  // the same shape, never recorded
        {"updater", updaterName + ".partR4t5Y6", false, false},
        {"firmware", md5 + "-notes.backup", false, false},
        {"firmware", md5 + "-pkg_2.bin.x7Yz1Q", false, false},
        {"firmware", "QG47.part1.bin", false, false},
        {"firmware", "notes.parts.txt", false, false},
        {"firmware", "QG47_fw.bin", true, false},              // recorded, but no name a transfer makes
        {"firmware", md5 + "-notes.backup.x", true, false},
        {"firmware", "QG47.bin.partAb3dEf", true, false},      // not a name we give a package
        {"firmware", md5 + ".bin.partAb3dE", true, false},     // one letter short
        {"firmware", md5 + ".bin.partAb3dEf.txt", true, false},
        {"firmware", md5 + ".bin.partAb-dEf", true, false},
        {"firmware", md5.toUpper() + ".bin.partAb3dEf", true, false},
        {"firmware", updaterName + ".partQ1w2E4", true, false},  // the updater's name belongs in its own folder
        {"updater", md5 + ".bin.partAb3dEg", true, false},
        {"updater", "release.part2.txt", true, false},
        {"updater", updaterName + ".part", true, false},
    };
    // Names are grouped per folder and written as that folder's record once all the files exist.
    QMap<QString, QStringList> records;
    for (const Case& c : cases) {
        QDir().mkpath(dir.path() + '/' + c.tail);
        QFile f(dir.path() + '/' + c.tail + '/' + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
        f.write("kept?");
        if (c.recorded)
            records[c.tail] << c.name;
    }
    // A recorded name that leads out of its folder reaches nothing.
    const QString outside = dir.path() + QStringLiteral("/") + md5 + QStringLiteral(".bin.partAb3dEf");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Listed in the updater folder's record but pointing one level up, at a file shaped like a
        // temporary name.
        records[QStringLiteral("updater")] << QStringLiteral("../") + md5 + QStringLiteral(".bin.partAb3dEf");
    }
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        ASSERT_TRUE(DownloadTask::writeRecord(dir.path() + '/' + it.key(), it.value()));
    // Creating the session runs the clean-up checked below.
    auto s = makeSession();
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(dir.path() + '/' + c.tail + '/' + c.name), !c.removed)
            << c.tail.toStdString() << '/' << c.name.toStdString();
    EXPECT_TRUE(QFile::exists(outside));
}

// Without a size from the catalogue, the most a loader takes: a package
// announced larger is not fetched at all.
TEST_F(DownloadTest, APackageAnnouncedLargerThanAnyLoaderTakesIsNotFetched)
{
    // Announces 4 GiB and sends a little: refused from the announcement.
    cloud.origin.setFallback(fake::Response());
    auto s = makeSession();
    // A raw server that answers every request with a Content-Length of 4294967296 bytes, 4 GiB,
    // and then sends only 1000 bytes.
    QTcpServer liar;
    ASSERT_TRUE(liar.listen(QHostAddress::LocalHost));
    QObject::connect(&liar, &QTcpServer::newConnection, &liar, [&] {
        while (QTcpSocket* c = liar.nextPendingConnection()) {
            QObject::connect(c, &QTcpSocket::readyRead, c, [c] {
                c->readAll();
                c->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 4294967296\r\n\r\n");
                c->write(QByteArray(1000, '\0'));
            });
        }
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/fw/huge.bin").arg(liar.serverPort());
    s->downLoadFirm(url, md5Of(content), QStringLiteral("firmware"));
    // The spy is made after the call, so the finish is expected later, not during the call.
    QSignalSpy done(s.get(), &SessionManager::downLoadFirmFinish);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 15000));
    EXPECT_EQ(done[0][1].toString(), QString());
    EXPECT_TRUE(filesUnder(QStringLiteral("firmware")).isEmpty());
}
