// The program's start-up, from process start to the first frame of its main
// window (offscreen), each figure from alternating pairs of starts (pairs.h:
// median of the pairs' ratios, spread their interquartile range):
//   app.startup_ratio: the program against the smallest Qt Quick window.
//   app.startup_fleet_ratio: with 16 simulated protocol devices present
//     against none.
//   app.startup_history_ratio: with 1,000 offline devices in the device
//     history against none; app.startup_history_10k_over_1k: what 10,000 rows
//     add to start-up divided by what 1,000 add (10 for a linear cost), the
//     ratio of the median costs over rounds of starts with none, 1,000 and
//     10,000 rows (startupHistory), its spread the interquartile range of a
//     bootstrap of that ratio over the rounds.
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
#include <cstdint>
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
                        QCoreApplication::applicationDirPath() + "/startup_reference", env, {21, 101});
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

// What 10,000 rows add to start-up divided by what 1,000 add. The 1,000-row
// cost is a few tens of milliseconds against a start's own noise of about as
// much, so it is what limits the figure: each round starts the empty and the
// 1,000-row histories twice and the 10,000-row one once, in an order that
// rotates from round to round (no history always follows the same one). A
// round's costs are its 1,000- and 10,000-row starts less its mean empty
// start; the figure is the ratio of the median costs. Rounds are added until
// the figure is known to within 0.05 (the standard error of a bootstrap over
// the rounds), or a cap; the spread is the bootstrap's interquartile range.
struct HistoryRound
{
    double t0[2], t1k[2], t10k;
    double cost1k() const { return (t1k[0] + t1k[1] - t0[0] - t0[1]) / 2; }
    double cost10k() const { return t10k - (t0[0] + t0[1]) / 2; }
};

double growthOf(const std::vector<const HistoryRound*>& rounds)
{
    std::vector<double> c1, c10;
    for (const HistoryRound* r : rounds) {
        c1.push_back(r->cost1k());
        c10.push_back(r->cost10k());
    }
    // A cost below the noise of a start is no cost: count it as 1 ms.
    return bench::median(c10) / std::max(1.0, bench::median(c1));
}

// The growth figure's bootstrap over the rounds (fixed seed): its replicates.
std::vector<double> bootstrapGrowth(const std::vector<HistoryRound>& rounds, int replicates = 400)
{
    std::vector<double> out;
    uint64_t x = 0x9e3779b97f4a7c15ull;
    std::vector<const HistoryRound*> pick(rounds.size());
    for (int b = 0; b < replicates; ++b) {
        for (auto& p : pick) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            p = &rounds[x % rounds.size()];
        }
        out.push_back(growthOf(pick));
    }
    return out;
}

// Both history figures; false if a history could not be made.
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
    // The starts of a round, by history: two empty, two 1,000-row, one 10,000-row.
    static const int kRound[5] = {0, 1, 2, 0, 1};
    const size_t minRounds = 25, maxRounds = 181;
    const double precision = 0.05;
    std::vector<HistoryRound> rounds;
    std::vector<double> ratios;  // 1,000 rows against none, start by start
    size_t failures = 0;
    while (rounds.size() < maxRounds && failures <= maxRounds / 4) {
        HistoryRound r{};
        int seen0 = 0, seen1k = 0;
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i) {
            const int k = kRound[(i + rounds.size() + failures) % 5];
            const double t = timeToFirstFrame(program(), envs[k]);
            ok = t > 0;
            if (k == 0)
                r.t0[seen0++] = t;
            else if (k == 1)
                r.t1k[seen1k++] = t;
            else
                r.t10k = t;
        }
        if (!ok) {
            ++failures;
            continue;
        }
        rounds.push_back(r);
        ratios.push_back(r.t1k[0] / r.t0[0]);
        ratios.push_back(r.t1k[1] / r.t0[1]);
        if (rounds.size() >= minRounds && rounds.size() % 4 == 1) {
            const std::vector<double> boot = bootstrapGrowth(rounds);
            if (bench::interquartileRange(boot) / 1.35 <= precision)
                break;
        }
    }
    if (rounds.empty())
        return false;
    *ratio = bench::summarize(ratios);
    std::vector<const HistoryRound*> all;
    std::vector<double> c1, c10;
    for (const HistoryRound& r : rounds) {
        all.push_back(&r);
        c1.push_back(r.cost1k());
        c10.push_back(r.cost10k());
    }
    const std::vector<double> boot = bootstrapGrowth(rounds);
    growth->value = growthOf(all);
    growth->spread = bench::interquartileRange(boot);
    growth->pairs = rounds.size();
    std::fprintf(stderr,
                 "app.startup_history_ratio: median %.3f, p25 %.3f, p75 %.3f over %zu starts of each (%zu rounds "
                 "failed)\n",
                 ratio->value, bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75), ratios.size(), failures);
    std::fprintf(stderr,
                 "app.startup_history_10k_over_1k: %.3f (median costs %.1f / %.1f ms; cost IQRs %.1f / %.1f ms), "
                 "bootstrap p25 %.3f, p75 %.3f over %zu rounds\n",
                 growth->value, bench::median(c10), bench::median(c1), bench::interquartileRange(c10),
                 bench::interquartileRange(c1), bench::quantile(boot, 0.25), bench::quantile(boot, 0.75),
                 rounds.size());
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
