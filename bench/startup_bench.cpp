// app.startup_ratio: time from process start to the first frame of the
// program's main window (offscreen), divided by the same for the smallest
// Qt Quick window, measured alternately in one run (median of each).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double timeToFirstFrame(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, QStringList{});
    QByteArray out;
    double ms = -1;
    while (t.elapsed() < 30000) {
        if (!p.waitForReadyRead(30000))
            break;
        out += p.readAllStandardOutput();
        if (out.contains("first-frame")) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    p.waitForFinished(30000);
    return ms;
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
    const QString dir = QCoreApplication::applicationDirPath();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VYRNOS_STARTUP_PROBE", "1");

    const QString program = dir + "/Vyrnos";
    const QString reference = dir + "/startup_reference";
    // First starts create the user's databases and warm the caches.
    timeToFirstFrame(program, env);
    timeToFirstFrame(reference, env);
    std::vector<double> a, b;
    for (int i = 0; i < 21; ++i) {
        const double x = timeToFirstFrame(program, env);
        const double y = timeToFirstFrame(reference, env);
        if (x > 0 && y > 0) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    if (a.empty()) {
        std::fprintf(stderr, "startup bench: no first frame seen\n");
        return 1;
    }
    const double ratio = median(a) / median(b);
    if (QCoreApplication::arguments().contains(QStringLiteral("--benchmark_format=json")))
        std::printf("{\"benchmarks\": [], \"figures\": {\"app.startup_ratio\": %.4f}}\n", ratio);
    else
        std::printf("app.startup_ratio: %.2f\n", ratio);
    return 0;
}
