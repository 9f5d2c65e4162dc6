// Figures of the desktop program's device arrival, in one run each:
//   app.arrival_ratio: from a simulated plug event to the device shown online
//     with its information read (the program's own kinds, facade and
//     handler), over a simulated full-speed link (one report per 1 ms frame),
//     divided by a bare orvix Create plus, straight after it, one raw
//     device-information round trip over the same link, both measured in
//     each round, each plug at a uniform phase of the link's frames; the
//     ratio of the two sides' means over the rounds, each without its
//     lowest and highest tenth. Goal: at most 1.1.
//   app.arrival_overhead_us: the same against a device that answers at
//     once, program minus bare: the program's own work per arrival.
//   app.arrival_burst_ratio: 16 devices plugged at once until all are online
//     with their information, divided by one device's arrival on the same
//     link measured just before; the ratio of their trimmed means over the
//     rounds, as above. Goal: at most 3.
//   Each ratio's _spread: the interquartile range of the ratio over the
//     rounds drawn again at random (bootstrap).
// (The start-up figures are bench_startup's.)
#include "figures.h"

#include "abstractdevice.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicedetector.h"
#include "devicemanager.h"
#include "facadesupport.h"
#include "startup.h"
#include "vyrnos.h"

#include <devsim/devsim.h>
#include <frame.h>
#include <hidport/hidport.h>
#include <orvix/orvix.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The value below which a share q of v lies (nearest rank).
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())));
    return v[i];
}

// The mean of v without its lowest and highest tenth: a link of 1 ms frames
// makes a side's time jump by a whole frame with the phase it starts at, so
// the median of a few rounds lands on one jump or the other; the mean weighs
// them as often as they come. The tails are a busy machine's, not the link's.
double trimmedMean(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t cut = v.size() / 10;
    double sum = 0;
    for (size_t i = cut; i < v.size() - cut; ++i)
        sum += v[i];
    return sum / double(v.size() - 2 * cut);
}

// The interquartile range of trimmedMean(a) / trimmedMean(b) over rounds drawn
// again at random with replacement (a[i] and b[i] are one round's): how far
// the figure would move with other rounds of the same machine.
double bootstrapSpread(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size())
        return -1;
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, a.size() - 1);
    std::vector<double> ratios, ra(a.size()), rb(b.size());
    for (int k = 0; k < 2000; ++k) {
        for (size_t i = 0; i < a.size(); ++i) {
            const size_t j = pick(random);
            ra[i] = a[j];
            rb[i] = b[j];
        }
        ratios.push_back(trimmedMean(ra) / trimmedMean(rb));
    }
    return quantile(ratios, 0.75) - quantile(ratios, 0.25);
}

// "median (p10-p90, n)" of v, for the log.
std::string spread(const std::vector<double>& v, const char* fmt = "%.2f")
{
    char m[32], lo[32], hi[32], out[128];
    std::snprintf(m, sizeof m, fmt, median(v));
    std::snprintf(lo, sizeof lo, fmt, quantile(v, 0.1));
    std::snprintf(hi, sizeof hi, fmt, quantile(v, 0.9));
    std::snprintf(out, sizeof out, "%s (p10 %s, p90 %s, n %zu)", m, lo, hi, v.size());
    return out;
}

// A device is plugged at any phase of the bus's 1 ms frames, and its probe
// waits for the next frame. Left alone, the phase is set by what ran just
// before (the previous round ends on a frame, then the same steps follow),
// so a side's time in one run sits a fixed part of a frame from its mean,
// and by a different part in the next run. A wait of a uniform share of one
// frame before each plug makes the phase uniform, whatever came before; the
// rounds take the frame's slices in a shuffled order, so that few rounds
// cover it evenly, and both sides of a round wait alike.
class FramePhases
{
public:
    explicit FramePhases(int rounds) : m_slices(static_cast<size_t>(std::max(1, rounds)))
    {
        for (size_t i = 0; i < m_slices.size(); ++i)
            m_slices[i] = int(i);
        std::shuffle(m_slices.begin(), m_slices.end(), m_random);
    }

    // The wait (µs) before round i's plugs.
    double waitUs(int round)
    {
        const size_t n = m_slices.size();
        const double slice = m_slices[static_cast<size_t>(round) % n];
        return 1000.0 * (slice + std::uniform_real_distribution<double>(0, 1)(m_random)) / double(n);
    }

    // Waits precisely: a sleep would overshoot by about as much as it waits.
    static void wait(double us)
    {
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < qint64(us * 1e3)) {
        }
    }

private:
    std::vector<int> m_slices;
    std::mt19937 m_random{std::random_device{}()};
};

// Runs this thread's events until done() or ms have passed. The thread
// sleeps while no event is there, as the program's GUI thread does: a loop
// that spun instead would get every hand-over to it for free, and would hold
// its CPU from the threads that share it (a device's receive thread waited
// there for the end of a time slice, about 2.5 ms).
bool pump(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        const qint64 left = ms - t.elapsed();
        if (left <= 0)
            return false;
        if (!deadline.isActive())
            deadline.start(int(left));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A simulated camera on a full-speed link: one report per 1 ms frame each way.
nlohmann::json pacedCamera(const std::string& path, const std::string& serial)
{
    nlohmann::json d = simCamera(path, serial);
    d["faults"] = {{"full_speed_timing", true}};
    return d;
}

// One device-information request written and its answer read straight on
// the HID node, frame by frame, on this thread (µs; -1 on failure).
double rawInfoRoundTrip(const std::string& path)
{
    namespace hp = vyrnos::hidport;
    hid_device* h = hp::openPath(path.c_str());
    if (!h)
        return -1;
    int reportLength = hp::outputReportLength(hp::reportDescriptor(path.c_str()), 0);
    if (reportLength < 2)
        reportLength = 65;
    const orvix::MessagePtr request = orvix::MessageBuilder::pack(0xA0003, 0x0002, nullptr, 0);
    orvix::MessageParser parser;
    std::vector<uint8_t> report(static_cast<size_t>(reportLength));
    uint8_t in[4096];
    QElapsedTimer t;
    t.start();
    bool ok = true;
    for (size_t off = 0; ok && off < request->length(); off += report.size() - 1) {
        std::fill(report.begin(), report.end(), 0);
        const size_t chunk = std::min(request->length() - off, report.size() - 1);
        std::memcpy(report.data() + 1, request->data() + off, chunk);
        ok = hp::write(h, report.data(), report.size()) > 0;
    }
    int state = orvix::MessageParser::kHunting;
    while (ok && state != orvix::MessageParser::kComplete) {
        const int n = hp::readTimeout(h, in, sizeof in, 1000);
        if (n <= 0) {
            ok = false;
            break;
        }
        state = parser.parseReport(in, static_cast<size_t>(n), orvix::MessageParser::Clock::now(),
                                   [](orvix::MessagePtr) { return false; });
    }
    const double us = t.nsecsElapsed() / 1e3;
    hp::close(h);
    return ok ? us : -1;
}

struct ArrivalFigures
{
    double ratio = -1, ratioSpread = -1, overheadUs = -1, burstRatio = -1, burstRatioSpread = -1;
};

// The program on the facade, with the device kinds of the program.
struct Program
{
    std::unique_ptr<Vyrnos> facade;
    DeviceManager* dm = nullptr;
    // While set, the program's hot-plug handler does not hear the simulator:
    // the bare library's device is the bare side's alone.
    bool deaf = false;
    int unheardRemovals = 0;

    explicit Program(const QString& tmp)
    {
        vyrnos::registerDeviceKinds();
        facade = std::make_unique<Vyrnos>();
        vyrnos::installDeviceServices(facade.get());
        DatabaseManager* db = facade->getDatabaseManager();
        db->setSystemConfigPath(tmp + "/config.db");
        db->setUserDataDir(tmp + "/user");
        db->init();
        facade->getDeviceConfigManager()->loadFrom(VYRNOS_DEVICES_CSV);
        facade->init();
        dm = facade->getDeviceManager();
        Vyrnos* v = facade.get();
        facade->getDeviceDetector()->setCallback([this, v](const hid_device_info* info, bool arrived) {
            if (!deaf)
                return v->onHidDeviceEvent(info, arrived);
            if (!arrived)
                ++unheardRemovals;
            return false;
        });
    }
};

// From the simulator's plug notification (after it has built the simulated
// hardware, as udev's comes for a real device) until every plugged device is
// online with its information handled on the GUI thread (as the list hears
// it, not when a poll of this loop notices). Returns µs, -1 on time-out.
double plugUntilReady(Program& p, const std::vector<std::pair<std::string, std::string>>& devices, bool paced,
                      double waitUs = 0)
{
    auto& sim = devsim::Simulator::instance();
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> plugAt{-1};
    std::set<std::string> paths;
    for (const auto& d : devices)
        paths.insert(d.first);
    // Devices plugged together are counted from the last plug: the simulator
    // builds them one after the other on this thread, which handles none of
    // them before the last is there.
    const int token = sim.addPlugListener([&](const std::string& path, bool arrived) {
        if (arrived && paths.count(path))
            plugAt = clock.nsecsElapsed();
    });
    std::set<AbstractDevice*> online, informed;
    qint64 readyAt = -1;
    auto check = [&] {
        if (online.size() == devices.size() && informed.size() == devices.size() && readyAt < 0)
            readyAt = clock.nsecsElapsed();
    };
    auto isOurs = [&](AbstractDevice* d) { return d && paths.count(d->getPath().toStdString()); };
    QMetaObject::Connection c1 = QObject::connect(
        p.dm, &DeviceManager::postDeviceStateChanged, p.dm,
        [&](int i) {
            AbstractDevice* d = p.dm->getDevice(i);
            if (isOurs(d) && d->getState() == 1)
                online.insert(d);
            check();
        },
        Qt::DirectConnection);
    QMetaObject::Connection c2 = QObject::connect(
        p.dm, &DeviceManager::sigDeviceInfoChanged, p.dm,
        [&](int i) {
            AbstractDevice* d = p.dm->getDevice(i);
            if (isOurs(d) && online.count(d))
                informed.insert(d);
            check();
        },
        Qt::DirectConnection);
    FramePhases::wait(waitUs);
    for (const auto& d : devices)
        sim.add("orvix", paced ? pacedCamera(d.first, d.second) : simCamera(d.first, d.second));
    const bool ready = pump([&] { return readyAt >= 0; });
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    sim.removePlugListener(token);
    const double us = ready ? (readyAt - plugAt.load()) / 1e3 : -1;
    // Unplugged again, and settled, before the next round.
    for (const auto& d : devices)
        sim.remove(d.first);
    pump([&] {
        for (const auto& d : devices) {
            AbstractDevice* x = p.dm->findByPath(d.first.c_str());
            if (x && x->getState() != 0)
                return false;
        }
        return true;
    });
    pump([] { return false; }, 20);
    return us;
}

// The arrival as a user meets it, over the full-speed link, against a bare
// Create plus one raw device-information round trip over the same link; the
// program's own work per arrival against a device that answers at once; and
// 16 devices plugged at once against one.
ArrivalFigures arrivalFigures(const QString& tmp)
{
    auto& sim = devsim::Simulator::instance();
    const std::string path = "sim:bench:camera";
    const std::string serial = "OV24A4AC0777";
    const std::wstring wserial(serial.begin(), serial.end());
    Program program(tmp);

    // The bare library: Create straight after a plug, then the raw round trip.
    // The program does not hear this device: its own open would take the
    // link's frames from the bare side, and one still running would take
    // them from the program's next measured arrival.
    auto bareOnce = [&](bool paced, double waitUs, double* create, double* info) {
        program.deaf = true;
        program.unheardRemovals = 0;
        FramePhases::wait(waitUs);
        sim.add("orvix", paced ? pacedCamera(path, serial) : simCamera(path, serial));
        QElapsedTimer t;
        t.start();
        std::unique_ptr<orvix::DeviceAccessor> a(orvix::DeviceAccessor::Create(0x0525, 0xA4AC, wserial.c_str()));
        *create = t.nsecsElapsed() / 1e3;
        const bool opened = a != nullptr;
        // Straight after the open, on a handle of its own while the accessor
        // is still open: on the link the request follows the open's probe,
        // as it does in the program. The accessor's reader gets its own copy
        // of the reply (every open handle does) and has nobody to tell.
        *info = opened ? rawInfoRoundTrip(path) : -1;
        a.reset();
        sim.remove(path);
        // Both plug events have reached the handler (in order) before it
        // hears again.
        pump([&] { return program.unheardRemovals > 0; });
        program.deaf = false;
        return opened && *info > 0;
    };

    // Each round measures the two sides back to back and keeps their ratio,
    // so a change of the machine's load between rounds cancels out.
    std::vector<double> bare, arrival, bareNow, arrivalNow, ratios, overheads;
    const int rounds = 41;
    FramePhases phases(rounds);
    for (int i = 0; i < rounds + 2; ++i) {
        const double waitUs = phases.waitUs(i);
        double create = 0, info = 0;
        const bool okPaced = bareOnce(true, waitUs, &create, &info);
        const double b = create + info;
        const double p = plugUntilReady(program, {{path, serial}}, true, waitUs);
        const bool okNow = bareOnce(false, 0, &create, &info);
        const double bNow = create + info;
        const double pNow = plugUntilReady(program, {{path, serial}}, false);
        if (i >= 2 && okPaced && okNow && p > 0 && pNow > 0) {  // two uncounted warm-up rounds
            bare.push_back(b);
            arrival.push_back(p);
            bareNow.push_back(bNow);
            arrivalNow.push_back(pNow);
            ratios.push_back(p / b);
            overheads.push_back(pNow - bNow);
        }
    }

    std::vector<std::pair<std::string, std::string>> hub;
    for (int i = 0; i < 16; ++i) {
        char sn[32];
        std::snprintf(sn, sizeof sn, "OV24A4AC%04d", 800 + i);
        hub.push_back({"sim:bench:hub-" + std::to_string(i), sn});
    }
    // A burst against one arrival measured just before it; rounds are cheap,
    // and a busy machine's worst rounds must not decide the trimmed mean.
    std::vector<double> burst, single, burstRatios;
    FramePhases burstPhases(30);
    for (int i = 0; i < 31; ++i) {
        const double waitUs = burstPhases.waitUs(i);
        const double one = plugUntilReady(program, {{path, serial}}, true, waitUs);
        const double us = plugUntilReady(program, hub, true, waitUs);
        if (i >= 1 && us > 0 && one > 0) {
            burst.push_back(us);
            single.push_back(one);
            burstRatios.push_back(us / one);
        }
    }
    program.facade.reset();

    ArrivalFigures f;
    std::fprintf(stderr,
                 "arrival (full-speed link, us): bare Create + raw information %s; plug to online with "
                 "information %s\n",
                 spread(bare, "%.0f").c_str(), spread(arrival, "%.0f").c_str());
    std::fprintf(stderr, "arrival ratio per round: %s; of the trimmed means: %.3f\n", spread(ratios).c_str(),
                 trimmedMean(arrival) / trimmedMean(bare));
    std::fprintf(stderr, "arrival (instant device, us): bare %s; program %s; program minus bare %s\n",
                 spread(bareNow, "%.0f").c_str(), spread(arrivalNow, "%.0f").c_str(),
                 spread(overheads, "%.0f").c_str());
    std::fprintf(stderr, "16 at once (us): %s against one %s; ratio per round %s\n", spread(burst, "%.0f").c_str(),
                 spread(single, "%.0f").c_str(), spread(burstRatios).c_str());
    if (!ratios.empty()) {
        f.ratio = trimmedMean(arrival) / trimmedMean(bare);
        f.ratioSpread = bootstrapSpread(arrival, bare);
    }
    if (!overheads.empty())
        f.overheadUs = std::max(0.0, median(overheads));
    if (!burstRatios.empty()) {
        f.burstRatio = trimmedMean(burst) / trimmedMean(single);
        f.burstRatioSpread = bootstrapSpread(burst, single);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("VYRNOS_DEVSIM", "empty");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool text = !QCoreApplication::arguments().contains(QStringLiteral("--benchmark_format=json"));
    QTemporaryDir tmp;
    bench::Figures figures;
    {
        const ArrivalFigures f = arrivalFigures(tmp.path());
        figures.push_back({"app.arrival_ratio", f.ratio});
        figures.push_back({"app.arrival_ratio_spread", f.ratioSpread});
        figures.push_back({"app.arrival_overhead_us", f.overheadUs});
        figures.push_back({"app.arrival_burst_ratio", f.burstRatio});
        figures.push_back({"app.arrival_burst_ratio_spread", f.burstRatioSpread});
    }
    for (const auto& f : figures) {
        if (f.second < 0) {
            std::fprintf(stderr, "bench_app: %s could not be measured\n", f.first);
            return 1;
        }
    }
    bench::printFigures(figures, text, 2);
    return 0;
}
