// cloud.download_ratio: throughput of a verified 64 MiB package download from
// a loopback origin, relative to a plain curl of the same file in the same run.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cloud/sessionmanager.h"
#include "fakecloud.h"

namespace {

constexpr int kSize = 64 * 1024 * 1024;
constexpr int kRounds = 7;

struct BenchHost : SessionHost
{
    QString folder;
    QString configValue(const QString&) override { return QString(); }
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
    serverThread.quit();
    serverThread.wait();

    // Best round of each: the least disturbed by other load on the machine.
    const double bestOurs = *std::min_element(ours.begin(), ours.end());
    const double bestCurl = *std::min_element(curl.begin(), curl.end());
    const double ratio = bestCurl / bestOurs;
    if (json)
        std::printf("{\"benchmarks\": [], \"figures\": {\"cloud.download_ratio\": %.3f}}\n", ratio);
    else
        std::printf("cloud.download_ratio: %.3f\n", ratio);
    std::fprintf(stderr, "bench_cloud: best ours %.3f s, curl %.3f s; median ours %.3f s, curl %.3f s\n", bestOurs,
                 bestCurl, median(ours), median(curl));
    return 0;
}
