// orvix.sync_roundtrip_ratio: median round trip of syncGetConfigJson through
// the whole stack (frame, HID write, receive thread, queue worker, dispatch,
// hand-over to the waiting caller) over a simulated full-speed USB link (one
// report per 1 ms frame each way), divided by the raw round trip over the
// same link (write the same request report, read the answer report, on the
// caller's thread). Goal: at most 1.1.
//
// orvix.sync_overhead_us: the software cost alone, the same two round trips
// against a device that answers at once: full stack minus raw, in µs.
//
// orvix.queued_throughput_ratio: requests per second written by the send
// thread in queue mode to a device that takes one report per millisecond
// (full-speed interrupt endpoint), divided by that limit (1000 per second).
//
// Prints Google-Benchmark-shaped JSON with a "figures" object, which
// scripts/bench turns into "name: value" lines; --text prints them directly.
#include "figures.h"
#include "accessor_impl.h"
#include "hidport/hidport.h"
#include "orvix_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace orvix;
using Clock = std::chrono::steady_clock;
namespace hp = vyrnos::hidport;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

nlohmann::json hub(const std::string& path, bool paced)
{
    nlohmann::json cfg = {{"path", path},     {"vid", 0x0525},       {"pid", 0xA4B7},
                          {"family", "beta"}, {"report_length", 64}, {"units", {{{"config", {{"volume", 60}}}}}}};
    if (paced)
        cfg["faults"] = {{"full_speed_timing", true}};
    return cfg;
}

// Median raw and full-stack round trips (µs) against one kind of link.
bool roundTrips(bool paced, int rounds, double* raw, double* full)
{
    auto& sim = devsim::Simulator::instance();
    const std::string rawPath = paced ? "sim:bench:raw-paced" : "sim:bench:raw";
    const std::string fullPath = paced ? "sim:bench:full-paced" : "sim:bench:full";

    // Raw: the request report written and the answer report read directly.
    sim.add("orvix", hub(rawPath, paced));
    hid_device* h = hp::openPath(rawPath.c_str());
    if (!h)
        return false;
    auto req = MessageBuilder::pack(0xC0110, 0x0002, nullptr, 0);
    std::vector<uint8_t> report(64, 0);
    report[0] = 5;
    std::memcpy(report.data() + 1, req->data(), req->length());
    uint8_t in[4096];
    std::vector<double> rawTimes;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (hp::write(h, report.data(), report.size()) != 64)
            return false;
        if (hp::readTimeout(h, in, sizeof in, 1000) <= 0)
            return false;
        rawTimes.push_back(micros(Clock::now() - t0));
    }
    hp::close(h);

    // Full stack.
    sim.add("orvix", hub(fullPath, paced));
    std::unique_ptr<DeviceAccessorImpl> a(createAccessor(fullPath, PROTOCOL_BETA));
    if (!a)
        return false;
    std::vector<double> fullTimes;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (a->syncGetConfigJson(0x0002).empty())
            return false;
        fullTimes.push_back(micros(Clock::now() - t0));
    }
    a.reset();
    sim.clear();
    *raw = median(rawTimes);
    *full = median(fullTimes);
    return true;
}

bool queuedThroughputRatio(double* ratio, double* perSecond)
{
    auto& sim = devsim::Simulator::instance();
    auto dev = std::dynamic_pointer_cast<devsim::OrvixSimDevice>(sim.add("orvix", hub("sim:bench:paced", true)));
    std::unique_ptr<DeviceAccessorImpl> a(createAccessor("sim:bench:paced", PROTOCOL_BETA));
    if (!dev || !a)
        return false;
    dev->removeHandler(0x0110);  // only the host-to-device direction is measured
    a->setQueueMode(true);
    const size_t n = 2000;
    const uint8_t value[4] = {0, 0, 0, 60};
    dev->clearLog();
    auto t0 = Clock::now();
    for (size_t i = 0; i < n; ++i)
        if (a->sendFrame(0xC0022, 0x0002, value, sizeof value) != 0)
            return false;
    if (!dev->waitForRequests(n, 30000))
        return false;
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    a.reset();
    sim.clear();
    *perSecond = n / secs;
    *ratio = *perSecond / 1000.0;  // one report per millisecond, one report per request
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    setenv("VYRNOS_DEVSIM", "empty", 1);  // the simulated device stands in for the hardware

    bench::Figures figures;
    double ratio = 0, full = 0, raw = 0, fullNow = 0, rawNow = 0, perSecond = 0;
    if (!roundTrips(true, 500, &raw, &full) || !roundTrips(false, 3000, &rawNow, &fullNow)) {
        std::fprintf(stderr, "bench_orvix_engine: synchronous round trips failed\n");
        return 1;
    }
    figures.push_back({"orvix.sync_roundtrip_ratio", raw > 0 ? full / raw : 0});
    figures.push_back({"orvix.sync_roundtrip_us", full});
    figures.push_back({"orvix.sim_raw_roundtrip_us", raw});
    figures.push_back({"orvix.sync_overhead_us", fullNow - rawNow});
    if (!queuedThroughputRatio(&ratio, &perSecond)) {
        std::fprintf(stderr, "bench_orvix_engine: queued requests failed\n");
        return 1;
    }
    figures.push_back({"orvix.queued_throughput_ratio", ratio});
    figures.push_back({"orvix.queued_requests_per_s", perSecond});

    bench::printFigures(figures, text);
    return 0;
}
