// orvix.upgrade_link_ratio: wall time of upgrading a 4 MiB container (one
// block, 4096-byte slices, each acknowledged) on a simulated device that
// paces reports like a full-speed USB link (one 64-byte report per
// millisecond and direction), divided by the least time the flow can take
// there: every report it must exchange, one millisecond each, since each
// step waits for the device's answer to the previous one.
//
// orvix.container_md5_ratio: throughput of loading a 64 MiB container from
// the page cache, undoing its encoding and verifying every block's MD5,
// divided by md5sum's throughput on the same file in the same run.
//
// Prints Google-Benchmark-shaped JSON with a "figures" object, which
// scripts/bench turns into "name: value" lines; --text prints them directly.
#include "figures.h"
#include "accessor_impl.h"
#include "bin_parser.h"
#include "container_builder.h"
#include "orvix_device.h"
#include "orvix_sim_upgrade.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

using namespace orvix;
using namespace orvix::testsupport;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Waiter : EventCallbackDelegate
{
    std::mutex mu;
    std::condition_variable cv;
    int last = -1;
    void onDfuStateUpdate(UpgradeState s) override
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

// Returns {ratio, measured seconds, least seconds, output reports}.
bool upgradeLinkRatio(size_t kImage, double* ratio, double* measured, double* least, double* outReports)
{
    constexpr size_t kSlice = 4096;
    constexpr int kReport = 64;
    const Bytes container = buildContainer({patternBytes(kImage, 1)});
    const std::string path = tempPath("orvix-bench-upgrade");
    if (!writeFile(path, container))
        return false;

    auto& sim = devsim::Simulator::instance();
    sim.clear();
    auto dev = std::dynamic_pointer_cast<devsim::OrvixSimDevice>(
        sim.add("orvix", {{"family", "beta"}, {"vid", 0x0525}, {"pid", 0xA4B7}, {"report_length", kReport}}));
    if (!dev)
        return false;
    std::unique_ptr<DeviceAccessorImpl> acc(createAccessor(dev->identity().path, PROTOCOL_BETA));
    if (!acc)
        return false;
    Waiter w;
    acc->registerCbDelegate(&w);
    acc->setUpgradeStrategy(Hesto);
    acc->setUpgradeDeviceDst(0x0002);
    auto f = dev->faults();
    f.fullSpeedTiming = true;
    dev->setFaults(f);
    dev->clearLog();

    const auto t0 = Clock::now();
    if (acc->startFirmwareUpgrade(path.c_str()) != 0)
        return false;
    const bool ok = w.wait(600);
    *measured = seconds(Clock::now() - t0);
    acc->unregisterCbDelegate(&w);
    std::remove(path.c_str());
    if (!ok)
        return false;

    // Reports the flow must exchange: each frame cut into reports of 63
    // bytes, and one answer report per frame except the slices' data.
    const size_t room = kReport - 1;
    auto reports = [&](size_t frameBytes) { return (frameBytes + room - 1) / room; };
    const size_t slices = (kImage + kSlice - 1) / kSlice;
    size_t out = reports(14) /* start */ + reports(14 + 32) /* block info */ + reports(14 + 4) /* stop */;
    for (size_t i = 0; i < slices; ++i)
        out += reports(14 + 4 + std::min(kSlice, kImage - i * kSlice));
    const size_t in = 1 /* start */ + 1 /* block info */ + slices + 1 /* stop */;
    *least = double(out + in) / 1000.0;
    *ratio = *measured / *least;
    *outReports = double(dev->outputReports().size());
    sim.clear();
    return true;
}

double runMd5sum(const std::string& path)
{
    const char* argv[] = {"/usr/bin/md5sum", path.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = seconds(Clock::now() - t0);
    posix_spawn_file_actions_destroy(&fa);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

bool containerMd5Ratio(double* ratio, double* oursMBs, double* md5sumMBs)
{
    // Eight blocks of 8 MiB: a 64 MiB container.
    std::vector<Bytes> blocks;
    for (uint32_t i = 0; i < 8; ++i)
        blocks.push_back(patternBytes(8u << 20, i + 1));
    const Bytes container = buildContainer(blocks);
    blocks.clear();
    const std::string path = tempPath("orvix-bench-container");
    if (!writeFile(path, container))
        return false;
    const double mib = double(container.size()) / (1 << 20);

    double best = 1e9, bestSum = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        BinParser p;
        if (p.loadLocalFile(path.c_str()) <= 0 || p.parseContent() != 0 || !p.verifyAll())
            return false;
        best = std::min(best, seconds(Clock::now() - t0));
        const double s = runMd5sum(path);
        if (s <= 0)
            return false;
        bestSum = std::min(bestSum, s);
    }
    std::remove(path.c_str());
    *oursMBs = mib / best;
    *md5sumMBs = mib / bestSum;
    *ratio = *oursMBs / *md5sumMBs;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool text = false;
    bool quick = false;
    size_t image = 4u << 20;  // --upgrade-kib N: a smaller image for quick looks
    bool container = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0)
            text = true;
        if (std::strcmp(argv[i], "--container-only") == 0)
            quick = true;
        if (std::strcmp(argv[i], "--upgrade-kib") == 0 && i + 1 < argc) {
            image = size_t(std::atol(argv[++i])) << 10;
            container = false;
        }
    }
    // The simulated device stands in for the hardware.
    setenv("VYRNOS_DEVSIM", "empty", 1);

    bench::Figures figures;
    double ratio = 0, ours = 0, sum = 0;
    if (container) {
        if (!containerMd5Ratio(&ratio, &ours, &sum)) {
            std::fprintf(stderr, "bench_orvix: container measurement failed\n");
            return 1;
        }
        figures.push_back({"orvix.container_md5_ratio", ratio});
        figures.push_back({"orvix.container_load_verify_mib_s", ours});
        figures.push_back({"orvix.md5sum_mib_s", sum});
    }

    if (!quick) {
        double linkRatio = 0, measured = 0, least = 0, outReports = 0;
        if (!upgradeLinkRatio(image, &linkRatio, &measured, &least, &outReports)) {
            std::fprintf(stderr, "bench_orvix: simulated upgrade failed\n");
            return 1;
        }
        figures.push_back({"orvix.upgrade_link_ratio", linkRatio});
        figures.push_back({"orvix.upgrade_4mib_s", measured});
        figures.push_back({"orvix.upgrade_least_s", least});
        figures.push_back({"orvix.upgrade_output_reports", outReports});
    }

    bench::printFigures(figures, text);
    return 0;
}
