// The program's start-up, from process start to the first frame of its main
// window (offscreen), each figure from alternating pairs of starts (pairs.h:
// median of the pairs' ratios, spread their interquartile range):
//   app.startup_ratio: the program against the smallest Qt Quick window.
//   app.startup_fleet_ratio: with 16 simulated protocol devices present
//     against none.
//   app.startup_history_ratio: with 1,000 offline devices in the device
//     history against none; app.startup_history_10k_over_1k: what 10,000 rows
//     add to start-up divided by what 1,000 add (10 for a linear cost), from
//     rounds of three starts (none, 1,000, 10,000): the ratio of the median
//     costs.
#include "facadesupport.h"
#include "figures.h"
#include "pairs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Milliseconds to the first frame, or -1. The program is killed once measured:
// its shut-down is not part of the figure.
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
    while (t.elapsed() < 60000) {
        if (!p.waitForReadyRead(60000))
            break;
        out += p.readAllStandardOutput();
        if (out.contains("first-frame")) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(30000);
    return ms;
}

// A user's own folders under `dir`, offscreen, with the start-up probe on.
QProcessEnvironment userEnv(const QString& dir)
{
    QDir().mkpath(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir);
    env.insert("XDG_DATA_HOME", dir + "/data");
    env.insert("XDG_CONFIG_HOME", dir + "/config");
    env.insert("XDG_RUNTIME_DIR", dir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VYRNOS_STARTUP_PROBE", "1");
    return env;
}

QString program()
{
    return QCoreApplication::applicationDirPath() + "/Vyrnos";
}

// Both sides started once (databases created, caches warm), then paired.
bench::PairedFigure pairedStarts(const char* name, const QString& a, const QProcessEnvironment& envA, const QString& b,
                                 const QProcessEnvironment& envB, const bench::PairPlan& plan)
{
    timeToFirstFrame(a, envA);
    timeToFirstFrame(b, envB);
    return bench::pairedFigure(
        name,
        [&] {
            const double x = timeToFirstFrame(a, envA);
            const double y = timeToFirstFrame(b, envB);
            return x > 0 && y > 0 ? x / y : -1;
        },
        plan);
}

bench::PairedFigure startupRatio(const QString& tmp)
{
    const QProcessEnvironment env = userEnv(tmp + "/plain");
    return pairedStarts("app.startup_ratio", program(), env,
                        QCoreApplication::applicationDirPath() + "/startup_reference", env, {21, 61});
}

bench::PairedFigure startupFleetRatio(const QString& tmp)
{
    nlohmann::json fleet = {{"devices", nlohmann::json::array()}};
    for (int i = 0; i < 16; ++i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "OV24A4AC%04d", 100 + i);
        fleet["devices"].push_back(simCamera("sim:fleet:" + std::to_string(i), serial));
    }
    QFile f16(tmp + "/fleet16.json"), f0(tmp + "/fleet0.json");
    if (!f16.open(QIODevice::WriteOnly) || !f0.open(QIODevice::WriteOnly))
        return {};
    f16.write(QByteArray::fromStdString(fleet.dump()));
    f0.write("{\"devices\": []}");
    f16.close();
    f0.close();
    const QProcessEnvironment env = userEnv(tmp + "/fleet");
    QProcessEnvironment with16 = env, with0 = env;
    with16.insert("VYRNOS_DEVSIM", tmp + "/fleet16.json");
    with0.insert("VYRNOS_DEVSIM", tmp + "/fleet0.json");
    return pairedStarts("app.startup_fleet_ratio", program(), with16, program(), with0, {15, 41});
}

bool fillHistory(const QString& dir, int rows)
{
    // The first start made the databases; find the history under the data folder.
    QString file;
    QDirIterator it(dir + "/data", {"device_history_record.db"}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        file = it.next();
    if (file.isEmpty())
        return false;
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tr(db);
    db.exec("DELETE FROM device_history_record");
    SQLite::Statement st(db, "INSERT INTO device_history_record VALUES (?, ?, ?, ?, ?)");
    static const char* const models[] = {"ZQ67", "QG47", "JQ67", "ZQ64"};
    for (int i = 0; i < rows; ++i) {
        char sn[32];
        std::snprintf(sn, sizeof sn, "OV24HIST%06d", i);
        st.bind(1, sn);
        st.bind(2, std::string("Device ") + std::to_string(i));
        st.bind(3, models[i % 4]);
        st.bind(4, "1.0.0");
        st.bind(5, "1.0.1");
        st.exec();
        st.reset();
    }
    tr.commit();
    return true;
}

// Rounds of three starts (none, 1,000 and 10,000 offline devices in the
// history) give both history figures; false if a history could not be made.
bool startupHistory(const QString& tmp, bench::PairedFigure* ratio, bench::PairedFigure* growth)
{
    const int counts[] = {0, 1000, 10000};
    QProcessEnvironment envs[3];
    for (int k = 0; k < 3; ++k) {
        const QString dir = tmp + "/history" + QString::number(counts[k]);
        envs[k] = userEnv(dir);
        envs[k].insert("VYRNOS_DEVSIM", "empty");
        timeToFirstFrame(program(), envs[k]);  // creates the databases
        if (!fillHistory(dir, counts[k]))
            return false;
        timeToFirstFrame(program(), envs[k]);  // warms caches
    }
    // Per-round costs of the two histories over the empty one. Their own
    // ratio per round divides by a few milliseconds of noise, so the figure
    // is the ratio of the median costs; the spread stays the rounds' IQR.
    std::vector<double> growths, cost1k, cost10k;
    *ratio = bench::pairedFigure("app.startup_history_ratio",
                                 [&] {
                                     double t[3];
                                     for (int k = 0; k < 3; ++k)
                                         t[k] = timeToFirstFrame(program(), envs[k]);
                                     if (t[0] <= 0 || t[1] <= 0 || t[2] <= 0)
                                         return -1.0;
                                     // A cost below the noise of a start is no cost: count it as 1 ms.
                                     growths.push_back((t[2] - t[0]) / std::max(1.0, t[1] - t[0]));
                                     cost1k.push_back(t[1] - t[0]);
                                     cost10k.push_back(t[2] - t[0]);
                                     return t[1] / t[0];
                                 },
                                 {11, 31});
    *growth = bench::summarize(growths);
    // A cost below the noise of a start is no cost: count it as 1 ms.
    growth->value = bench::median(cost10k) / std::max(1.0, bench::median(cost1k));
    std::fprintf(stderr,
                 "app.startup_history_10k_over_1k: %.3f (median costs %.1f / %.1f ms), rounds' ratios p25 %.3f, p75 %.3f "
                 "over %zu rounds\n",
                 growth->value, bench::median(cost10k), bench::median(cost1k), bench::quantile(growths, 0.25),
                 bench::quantile(growths, 0.75), growth->pairs);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool text = !args.contains(QStringLiteral("--benchmark_format=json"));
    // --only=startup, --only=fleet or --only=history measures one figure.
    const bool all = !std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith("--only="); });
    QTemporaryDir tmp;
    bench::Figures figures;
    auto add = [&](const char* name, const char* spreadName, const bench::PairedFigure& f) {
        figures.push_back({name, f.value});
        figures.push_back({spreadName, f.spread});
    };
    if (all || args.contains("--only=startup"))
        add("app.startup_ratio", "app.startup_ratio_spread", startupRatio(tmp.path()));
    if (all || args.contains("--only=fleet"))
        add("app.startup_fleet_ratio", "app.startup_fleet_ratio_spread", startupFleetRatio(tmp.path()));
    if (all || args.contains("--only=history")) {
        bench::PairedFigure ratio, growth;
        startupHistory(tmp.path(), &ratio, &growth);
        add("app.startup_history_ratio", "app.startup_history_ratio_spread", ratio);
        add("app.startup_history_10k_over_1k", "app.startup_history_10k_over_1k_spread", growth);
    }
    for (const auto& f : figures) {
        if (f.second < 0) {
            std::fprintf(stderr, "bench_startup: %s could not be measured\n", f.first);
            return 1;
        }
    }
    bench::printFigures(figures, text, 2);
    return 0;
}
