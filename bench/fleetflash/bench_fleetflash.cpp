// fleetflash.parallel_ratio: wall time of one fleet upgrade of 16 simulated
// devices over the same upgrade of 1 device (same container, full-speed USB
// timing model on). Near 1 means the devices really are upgraded in parallel.
// Prints Google-Benchmark-shaped JSON with a "figures" object for scripts/bench.
#include "container_builder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Writes a scenario of `devices` simulated devices, runs the fleetflash binary on it in a child
// process, and returns the wall seconds, or -1 when the child fails.
double runFleet(const fs::path& dir, int devices)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < devices; ++i) {
        // Serials run FF1000, FF1001 and on, so each simulated device is distinct.
        std::string serial = "FF" + std::to_string(1000 + i);
        list.push_back({{"kind", "orvix"},
                        {"path", "sim:bench:" + serial},
                        {"family", "beta"},
                        {"vid", 6675},
                        {"pid", 9282},
                        {"serial", serial},
                        {"product", "Bench Pod"},
                        {"units", {{{"product", "Bench Pod"}, {"serial", serial}, {"version", "1.0"}}}},
                        {"faults", {{"full_speed_timing", true}}}});
    }
    fs::path scenario = dir / ("fleet" + std::to_string(devices) + ".json");
    // Named by device count (fleet1.json, fleet16.json), so the two runs keep separate scenarios.
    std::ofstream(scenario) << nlohmann::json{{"devices", list}}.dump();

    // Timed from before the fork, so both runs include process start-up alike.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // The child's output goes to /dev/null so only the figures JSON reaches stdout.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The relative "fw.bin" passed below resolves inside the temporary folder.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("VYRNOS_DEVSIM", scenario.c_str(), 1);
        setenv("VYRNOS_TEST_TIME_SCALE", "100", 1);
        // execl returns only on failure, and the 127 exit then counts as a failed run.
        execl(FLEETFLASH_BIN, FLEETFLASH_BIN, "upgrade", "6675", "9282", "7", "fw.bin", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A signal or a non-zero exit yields -1, which main rejects through its <= 0 check.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/bench_fleetflash.XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    // A container of two pattern payloads, 100 bytes and 64 KiB.
    auto image = buildContainer({patternBytes(100, 1), patternBytes(64 * 1024, 2)});
    std::ofstream(dir / "fw.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    double one = runFleet(dir, 1);
    double sixteen = runFleet(dir, 16);
    // The folder is removed before the results are checked, so a failed run leaves nothing behind.
    fs::remove_all(dir);
    if (one <= 0 || sixteen <= 0) {
        std::fprintf(stderr, "bench_fleetflash: an upgrade run failed\n");
        return 1;
    }
    // A ratio of sixteen over one, for example 1.5 s over 1.2 s, gives 1.25.
    std::printf("{\"benchmarks\": [], \"figures\": {\"fleetflash.parallel_ratio\": %.3f, "
                "\"fleetflash.one_device_s\": %.3f, \"fleetflash.sixteen_devices_s\": %.3f}}\n",
                sixteen / one, one, sixteen);
    return 0;
}
