// device.upgrade_overhead_ratio: wall time of a desktop upgrade of one
// simulated device through the program's upgrade owner and VideoDevice
// (checks, reset, configuration, start, states and progress handed to the
// GUI thread, the owner's end: requestEnded), divided by the
// wall time of the same container sent by liborvix alone with the same
// strategy and destination. Both run on the simulator's full-speed timing
// model (one 64-byte report per millisecond and direction), alternately,
// several rounds in one run; the best round of each side counts.
//
// Prints Google-Benchmark-shaped JSON with a "figures" object, which
// scripts/bench turns into "name: value" lines; --text prints them directly.
// The simulator's headers come before Qt's: they declare a member named emit.
#include "devsim/devsim.h"
#include "orvix_device.h"

#include "figures.h"
#include "container_builder.h"
#include "cloud/upgradecoordinator.h"
#include "video/videodevice.h"

#include "deviceconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace orvix::testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVid = 0x0525, kPid = 0xA4B7;

std::shared_ptr<devsim::OrvixSimDevice> plug()
{
    auto& sim = devsim::Simulator::instance();
    sim.clear();
    return std::dynamic_pointer_cast<devsim::OrvixSimDevice>(
        sim.add("orvix",
                {{"family", "beta"},
                 {"vid", kVid},
                 {"pid", kPid},
                 {"report_length", 64},
                 {"units", {{{"product", "Hub"}, {"version", "1.0"}, {"serial", "BENCH0001"}, {"type", 1}}}}}));
}

void fullSpeed(devsim::OrvixSimDevice& d)
{
    auto f = d.faults();
    f.fullSpeedTiming = true;
    d.setFaults(f);
}

struct Waiter : orvix::EventCallbackDelegate
{
    std::mutex mu;
    std::condition_variable cv;
    int last = -1;
    void onDfuStateUpdate(orvix::UpgradeState s) override
    {
        std::lock_guard<std::mutex> g(mu);
        last = s;
        cv.notify_all();
    }
    bool wait(int seconds)
    {
        std::unique_lock<std::mutex> g(mu);
        return cv.wait_for(g, std::chrono::seconds(seconds), [&] { return last == 3 || last == 4; }) && last == 3;
    }
};

// liborvix alone: the strategy and destination the desktop device uses.
double orvixAlone(const std::string& path)
{
    auto dev = plug();
    std::unique_ptr<orvix::DeviceAccessor> acc(orvix::DeviceAccessor::Create(kVid, kPid, nullptr));
    if (!dev || !acc)
        return -1;
    Waiter w;
    acc->registerCbDelegate(&w);
    acc->setQueueMode(true);
    acc->setUpgradeStrategy(orvix::Hesto);
    acc->setUpgradeDeviceDst(0x0002);
    acc->setUpdatePacketInterval(0);
    acc->setUpgradeUltraDstEnabled(orvix::STATE_DISABLE);
    fullSpeed(*dev);
    const auto t0 = Clock::now();
    if (acc->startFirmwareUpgrade(path.c_str()) != 0)
        return -1;
    const bool ok = w.wait(600);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    acc->unregisterCbDelegate(&w);
    acc.reset();
    devsim::Simulator::instance().clear();
    return ok ? s : -1;
}

// The desktop program's path: VideoDevice on the GUI thread.
double desktop(const QString& path, DeviceConfig* row)
{
    auto dev = plug();
    if (!dev)
        return -1;
    // The program's path: the owner of upgrades hands the device the file.
    UpgradeCoordinator upgrades;
    auto context = std::make_shared<DeviceContext>();
    context->upgrades = &upgrades;
    auto d = std::make_unique<VideoDevice>();
    d->setContext(context);
    d->setDeviceConf(row);
    if (d->connect(kVid, kPid, nullptr) != 0)
        return -1;
    QElapsedTimer wait;
    wait.start();
    while (d->getCount() < 1 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (d->getCount() < 1)
        return -1;
    d->setState(1);
    fullSpeed(*dev);
    QEventLoop loop;
    int result = -1;
    QObject::connect(&upgrades, &UpgradeCoordinator::requestEnded, &loop, [&] {
        result = d->getUpdateState();
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const auto t0 = Clock::now();
    if (d->startUpgrade(path, 0x02, QString()) != 0)
        return -1;
    loop.exec();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    d.reset();
    devsim::Simulator::instance().clear();
    return result == 3 ? s : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool text = false;
    size_t image = 256u << 10;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0)
            text = true;
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc)
            image = size_t(std::atol(argv[++i])) << 10;
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    // The simulated device stands in for the hardware.
    setenv("VYRNOS_DEVSIM", "empty", 1);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // One block for strategy 8, no pause between slices.
    const Bytes container = buildContainer({patternBytes(image, 1)});
    const std::string path = tempPath("video-bench-upgrade");
    if (!writeFile(path, container)) {
        std::fprintf(stderr, "bench_video: cannot write the container\n");
        return 1;
    }
    DeviceConfig row;
    row.set("model", "BENCH");
    row.set("fwUpdateStrategyId", 8);
    row.set("updatePacketInterval", 0);
    row.set("overwrite_sn", 0);

    double bestDesktop = 1e9, bestAlone = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const double alone = orvixAlone(path);
        const double ours = desktop(QString::fromStdString(path), &row);
        if (alone <= 0 || ours <= 0) {
            std::fprintf(stderr, "bench_video: a simulated upgrade failed (round %d: %.3f / %.3f)\n", r, alone, ours);
            std::remove(path.c_str());
            return 1;
        }
        std::fprintf(stderr, "bench_video: round %d orvix %.3f s, desktop %.3f s\n", r, alone, ours);
        bestAlone = std::min(bestAlone, alone);
        bestDesktop = std::min(bestDesktop, ours);
    }
    std::remove(path.c_str());

    bench::printFigures({{"device.upgrade_overhead_ratio", bestDesktop / bestAlone},
                         {"device.upgrade_desktop_s", bestDesktop},
                         {"device.upgrade_orvix_alone_s", bestAlone}},
                        text);
    return 0;
}
