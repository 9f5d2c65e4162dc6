// cloud.download_ratio: throughput of a verified 64 MiB package download from
// a loopback origin, relative to a plain curl of the same file in the same run.
// cloud.large_answer_peak_mib, cloud.endless_answer_peak_mib: how far the
// program's memory rises (its peak over where it stood) while the catalogue
// service answers the change log with 600 MiB, and a catalogue query
// without end. cloud.gzip_answer_peak_mib: the same while a catalogue query
// is answered, unasked, with 4 MiB of gzip that unpack to 4 GiB.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cloud/sessionmanager.h"
#include "fakecloud.h"
#include "figures.h"

namespace {

constexpr int kSize = 64 * 1024 * 1024;
constexpr int kRounds = 7;

struct BenchHost : SessionHost
{
    QString folder;
    QMap<QString, QString> cfg;
    QString configValue(const QString& key) override { return cfg.value(key); }
    QString dataFolder() override { return folder; }
    bool openUrl(const QUrl&) override { return false; }
};

double timeOurs(SessionManager& s, const QString& url, const QString& md5, const QString& local)
{
    QFile::remove(local);
    QString result = QStringLiteral("<none>");
    QEventLoop loop;
    QObject::connect(&s, &SessionManager::downLoadFirmFinish, &loop, [&](QString, QString path) {
        result = path;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    emit s.downLoadFirmStart(url, md5);
    loop.exec();
    const double secs = t.nsecsElapsed() / 1e9;
    if (result != local) {
        std::fprintf(stderr, "bench_cloud: download failed\n");
        return -1;
    }
    return secs;
}

double timeCurl(const QString& url)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/bin/curl"),
            {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_cloud: curl failed\n");
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

qint64 statusBytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The peak of the process's memory over where it stood, while ask() runs
// until done() holds: the kernel's high-water mark, reset first.
double peakGrowthMiB(const std::function<void()>& ask, const std::function<bool()>& done)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 base = statusBytes("VmRSS:");
    qint64 peak = base;
    ask();
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000 && peak - base < 4LL * 1024 * 1024 * 1024) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        peak = std::max(peak, statusBytes("VmRSS:"));
    }
    if (!done())
        return -1;
    if (reset)
        peak = std::max(peak, statusBytes("VmHWM:"));
    return (peak - base) / (1024.0 * 1024.0);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool json = false;
    for (int i = 1; i < argc; ++i)
        json = json || std::strcmp(argv[i], "--benchmark_format=json") == 0;

    QByteArray body(kSize, Qt::Uninitialized);
    for (int i = 0; i < kSize; ++i)
        body[i] = char((i * 2654435761u) >> 24);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());

    // The origin serves from its own thread, as a real server would.
    QThread serverThread;
    auto* origin = new fake::HttpServer;
    fake::Response r;
    r.body = body;
    r.contentType = "application/octet-stream";
    r.ranges = true;
    origin->setRoute("/fw/big.bin", r);
    fake::Response large;
    large.zeros = 600LL * 1024 * 1024;
    origin->setRoute("/cms/vyrnos-windows", large);
    fake::Response endless;
    endless.endless = true;
    origin->setRoute("/cms/jtk477", endless);
    fake::Response packed;
    packed.zeros = 4LL * 1024 * 1024 * 1024;
    packed.gzip = fake::Response::Gzip::Always;
    origin->setRoute("/cms/packed", packed);
    origin->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, origin, &QObject::deleteLater);
    serverThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(origin, "listen", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, listening));
    if (!listening) {
        std::fprintf(stderr, "bench_cloud: cannot listen\n");
        return 1;
    }
    body.clear();
    const QString url = origin->base() + QStringLiteral("/fw/big.bin");

    QTemporaryDir dir;
    auto host = std::make_shared<BenchHost>();
    host->folder = dir.path();
    std::vector<double> ours, curl;
    {
        SessionManager session(host);
        session.init();
        // Each package is kept under its MD5.
        const QString local = dir.path() + QStringLiteral("/firmware/") + md5.toLower() + QStringLiteral(".bin");
        // Both sides fetch the same file from the same server. A first round
        // of each warms caches and connections and is not counted; the order
        // alternates so neither side always follows the other's disk writes.
        for (int i = -1; i < kRounds; ++i) {
            double o = 0, c = 0;
            if (i % 2 == 0) {
                o = timeOurs(session, url, md5, local);
                c = timeCurl(url);
            } else {
                c = timeCurl(url);
                o = timeOurs(session, url, md5, local);
            }
            if (o < 0 || c < 0)
                return 1;
            if (i >= 0) {
                ours.push_back(o);
                curl.push_back(c);
            }
        }
    }
    // The large answers.
    double largeMiB = -1, endlessMiB = -1, gzipMiB = -1;
    {
        host->cfg.insert(QStringLiteral("strapi_ota_url"), origin->base() + QStringLiteral("/cms/"));
        SessionManager session(host);
        session.init();
        bool changeLog = false, catalogue = false, packedAnswer = false;
        QObject::connect(&session, &SessionManager::changeLogRep, [&] { changeLog = true; });
        QObject::connect(&session, &SessionManager::getFirmVersionStrApiRep, [&](QString, QString url) {
            (url.contains(QLatin1String("packed")) ? packedAnswer : catalogue) = true;
        });
        largeMiB = peakGrowthMiB([&] { session.httpGetChangeLog(); }, [&] { return changeLog; });
        endlessMiB = peakGrowthMiB([&] { session.httpGetSoftVersionStrApi(QStringLiteral("jtk477")); },
                                   [&] { return catalogue; });
        gzipMiB = peakGrowthMiB([&] { session.httpGetSoftVersionStrApi(QStringLiteral("packed")); },
                                [&] { return packedAnswer; });
    }
    serverThread.quit();
    serverThread.wait();
    if (largeMiB < 0 || endlessMiB < 0 || gzipMiB < 0) {
        std::fprintf(stderr, "bench_cloud: a large answer was never given up\n");
        return 1;
    }

    // Best round of each: the least disturbed by other load on the machine.
    const double bestOurs = *std::min_element(ours.begin(), ours.end());
    const double bestCurl = *std::min_element(curl.begin(), curl.end());
    const double ratio = bestCurl / bestOurs;
    bench::printFigures({{"cloud.download_ratio", ratio},
                         {"cloud.large_answer_peak_mib", largeMiB},
                         {"cloud.endless_answer_peak_mib", endlessMiB},
                         {"cloud.gzip_answer_peak_mib", gzipMiB}},
                        !json);
    std::fprintf(stderr, "bench_cloud: best ours %.3f s, curl %.3f s; median ours %.3f s, curl %.3f s\n", bestOurs,
                 bestCurl, median(ours), median(curl));
    return 0;
}
