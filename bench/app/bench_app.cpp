// Figures of the desktop program's device arrival, in one run each:
//   app.arrival_ratio: from a simulated plug event to the device object being
//     online (the program's own kinds, facade and handler), divided by a bare
//     orvix Create of the same simulated device; medians of many.
//   app.startup_fleet_ratio: start-up to the first frame of the program with
//     16 simulated protocol devices present, divided by start-up with none;
//     medians of alternating runs.
#include "figures.h"

#include "abstractdevice.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicemanager.h"
#include "facadesupport.h"
#include "startup.h"
#include "vyrnos.h"

#include <devsim/devsim.h>
#include <orvix/orvix.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

bool pump(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

double arrivalRatio(const QString& tmp)
{
    auto& sim = devsim::Simulator::instance();
    const std::string path = "sim:bench:camera";
    const std::string serial = "OV24A4AC0777";
    const std::wstring wserial(serial.begin(), serial.end());

    vyrnos::registerDeviceKinds();
    auto facade = std::make_unique<Vyrnos>();
    vyrnos::installDeviceServices(facade.get());
    DatabaseManager* db = facade->getDatabaseManager();
    db->setSystemConfigPath(tmp + "/config.db");
    db->setUserDataDir(tmp + "/user");
    db->init();
    facade->getDeviceConfigManager()->loadFrom(VYRNOS_DEVICES_CSV);
    facade->init();
    DeviceManager* dm = facade->getDeviceManager();

    // The plug event is the simulator's notification (after it has built
    // the simulated hardware), as udev's is for a real device.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> plugAt{-1};
    const int token = sim.addPlugListener([&](const std::string& p, bool arrived) {
        if (arrived && p == path)
            plugAt = clock.nsecsElapsed();
    });

    // Online is the moment the program marks the device so (as the list
    // hears it), not when a poll of this loop notices.
    std::atomic<qint64> onlineAt{-1};
    QObject::connect(
        dm, &DeviceManager::postDeviceStateChanged, dm,
        [&](int) {
            AbstractDevice* d = dm->findByPath(path.c_str());
            if (d && d->getState() == 1 && onlineAt.load() < 0)
                onlineAt = clock.nsecsElapsed();
        },
        Qt::DirectConnection);

    std::vector<double> bare, arrival;
    const int rounds = 31;
    for (int i = 0; i < rounds + 2; ++i) {
        // Bare library open of the device, straight after its plug as the
        // program meets it (a simulated device still starting up opens
        // slower than one left to settle). The program's handling of this
        // plug is queued behind it on this thread.
        sim.add("orvix", simCamera(path, serial));
        QElapsedTimer t;
        t.start();
        std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(0x0525, 0xA4AC, wserial.c_str()));
        const double b = t.nsecsElapsed() / 1e3;
        const bool opened = a != nullptr;
        a.reset();
        pump([] { return false; }, 5);  // the program sees the plug too; let it settle
        dm->disconnectByPath(path.c_str());
        sim.remove(path);
        pump([&] { AbstractDevice* d = dm->findByPath(path.c_str()); return !d || d->getState() == 0; });

        // The program's arrival of the same device.
        plugAt = -1;
        onlineAt = -1;
        sim.add("orvix", simCamera(path, serial));
        const bool online = pump([&] { return onlineAt.load() >= 0; });
        const double p = (onlineAt.load() - plugAt.load()) / 1e3;
        sim.remove(path);
        pump([&] { AbstractDevice* d = dm->findByPath(path.c_str()); return d && d->getState() == 0; });
        if (i >= 2 && online && opened) {  // two uncounted warm-up rounds
            bare.push_back(b);
            arrival.push_back(p);
        }
    }
    sim.removePlugListener(token);
    facade.reset();
    std::fprintf(stderr, "arrival: bare Create median %.1f us, plug to online median %.1f us\n", median(bare),
                 median(arrival));
    return median(bare) > 0 ? median(arrival) / median(bare) : -1;
}

double timeToFirstFrame(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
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
    // Measured; the shut-down of the devices is not part of the figure.
    p.kill();
    p.waitForFinished(30000);
    return ms;
}

double startupFleetRatio(const QString& tmp)
{
    nlohmann::json fleet = {{"devices", nlohmann::json::array()}};
    for (int i = 0; i < 16; ++i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "OV24A4AC%04d", 100 + i);
        fleet["devices"].push_back(simCamera("sim:fleet:" + std::to_string(i), serial));
    }
    QFile f16(tmp + "/fleet16.json"), f0(tmp + "/fleet0.json");
    if (!f16.open(QIODevice::WriteOnly) || !f0.open(QIODevice::WriteOnly))
        return -1;
    f16.write(QByteArray::fromStdString(fleet.dump()));
    f0.write("{\"devices\": []}");
    f16.close();
    f0.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", tmp);
    env.insert("XDG_DATA_HOME", tmp + "/data");
    env.insert("XDG_CONFIG_HOME", tmp + "/config");
    env.insert("XDG_RUNTIME_DIR", tmp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VYRNOS_STARTUP_PROBE", "1");
    QProcessEnvironment with16 = env, with0 = env;
    with16.insert("VYRNOS_DEVSIM", tmp + "/fleet16.json");
    with0.insert("VYRNOS_DEVSIM", tmp + "/fleet0.json");

    const QString program = QCoreApplication::applicationDirPath() + "/Vyrnos";
    timeToFirstFrame(program, with0);  // creates the user's databases, warms caches
    timeToFirstFrame(program, with16);
    std::vector<double> a, b;
    for (int i = 0; i < 7; ++i) {
        const double x = timeToFirstFrame(program, with16);
        const double y = timeToFirstFrame(program, with0);
        if (x > 0 && y > 0) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    std::fprintf(stderr, "startup: 16 devices median %.1f ms, none median %.1f ms\n", median(a), median(b));
    return median(b) > 0 ? median(a) / median(b) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("VYRNOS_DEVSIM", "empty");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool text = !QCoreApplication::arguments().contains(QStringLiteral("--benchmark_format=json"));
    QTemporaryDir tmp;
    // --only=arrival or --only=fleet measures one figure.
    const QStringList args = QCoreApplication::arguments();
    const bool all = !args.contains("--only=arrival") && !args.contains("--only=fleet");
    bench::Figures figures;
    if (all || args.contains("--only=arrival"))
        figures.push_back({"app.arrival_ratio", arrivalRatio(tmp.path())});
    if (all || args.contains("--only=fleet"))
        figures.push_back({"app.startup_fleet_ratio", startupFleetRatio(tmp.path())});
    for (const auto& f : figures) {
        if (f.second < 0) {
            std::fprintf(stderr, "bench_app: %s could not be measured\n", f.first);
            return 1;
        }
    }
    bench::printFigures(figures, text, 2);
    return 0;
}
