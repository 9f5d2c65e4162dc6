#include "fleetflash.h"
#include "container_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using fleetflash::PollResult;

namespace {

struct RunResult
{
    int status = -1;  // exit status as the shell sees it (0..255)
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts a program with extra environment entries, in `dir`, its streams
// going to dir/stdout.txt and dir/stderr.txt.
// `inChild` runs in the child before the program starts (limits).
pid_t startProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir,
                   const std::function<void()>& inChild = {})
{
    fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (inChild)
            inChild();
        int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        for (const auto& kv : env)
            putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

RunResult waitProgram(pid_t pid, const fs::path& dir)
{
    int st = 0;
    waitpid(pid, &st, 0);
    RunResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(dir / "stdout.txt");
    r.err = slurp(dir / "stderr.txt");
    return r;
}

// As waitProgram, but a program still running after `seconds` is killed
// (status 128 + 9): a hang shows as a failure, not as a stuck test.
RunResult waitProgramFor(pid_t pid, const fs::path& dir, int seconds)
{
    int st = 0;
    pid_t done = 0;
    for (int i = 0; i < seconds * 100 && (done = waitpid(pid, &st, WNOHANG)) == 0; ++i)
        usleep(10000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    RunResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(dir / "stdout.txt");
    r.err = slurp(dir / "stderr.txt");
    return r;
}

// Runs a program with extra environment entries, in `dir`, capturing both streams.
RunResult runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir,
                     const std::function<void()>& inChild = {})
{
    return waitProgram(startProgram(args, env, dir, inChild), dir);
}

struct TempDir
{
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/console_test.XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

const std::string kFleet = FLEETFLASH_BIN;
const std::string kExample = EXAMPLE_BIN;

}  // namespace

// ---- polling decision --------------------------------------------------

struct PollCase
{
    const char* name;
    std::function<uint16_t(int poll)> progress;  // poll 0 is the read before the first pause
    std::function<int(int poll)> state;
    PollResult expected;
    int expectedPolls;
};

TEST(FleetflashPoll, DecisionTable)
{
    auto seq = [](std::vector<int> v) {
        return [v](int poll) { return v[std::min<size_t>(static_cast<size_t>(poll), v.size() - 1)]; };
    };
    const PollCase cases[] = {
        {"success", [](int p) { return uint16_t(p * 40 > 100 ? 100 : p * 40); }, seq({1, 1, 1, 3}), PollResult::Success,
         3},
        {"failure", [](int p) { return uint16_t(p * 10); }, seq({1, 1, 4}), PollResult::Failed, 2},
        {"stalled after three unchanged polls", [](int p) { return uint16_t(p == 0 ? 0 : 30); }, seq({1}),
         PollResult::Stalled, 4},
        {"stalled at 0 when nothing ever moves", [](int) { return uint16_t(0); }, seq({1}), PollResult::Stalled, 3},
        {"slow but moving times out", [](int p) { return uint16_t(p); }, seq({1}), PollResult::TimedOut, 30},
        {"success seen at the last poll", [](int p) { return uint16_t(p); }, [](int p) { return p == 30 ? 3 : 1; },
         PollResult::Success, 30},
        {"failure seen at the last poll", [](int p) { return uint16_t(p); }, [](int p) { return p == 30 ? 4 : 1; },
         PollResult::Failed, 30},
        {"100% while verifying is no stall", [](int p) { return uint16_t(p == 0 ? 0 : 100); }, seq({2}),
         PollResult::TimedOut, 30},
    };
    for (const auto& c : cases) {
        int polls = 0;
        int waited = 0;
        auto result = fleetflash::pollUpgrade([&] { return c.progress(polls); }, [&] { return c.state(polls); },
                                              [&](int s) {
                                                  waited += s;
                                                  ++polls;
                                              });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(polls, c.expectedPolls) << c.name;
        EXPECT_EQ(waited, polls * 10) << c.name;
    }
}

TEST(FleetflashPoll, DestinationCoversEveryUnit)
{
    EXPECT_EQ(fleetflash::destinationFor(1), 2);
    EXPECT_EQ(fleetflash::destinationFor(2), 6);
    EXPECT_EQ(fleetflash::destinationFor(3), 14);
    EXPECT_EQ(fleetflash::destinationFor(0), 2);  // never an upgrade addressed to no unit
}

TEST(FleetflashArgs, NumbersParseStrictly)
{
    long v = 0;
    EXPECT_TRUE(fleetflash::parseNumber("6675", 0, 65535, v));
    EXPECT_EQ(v, 6675);
    for (const char* bad : {"", "abc", "12abc", "65536", "-1", "99999999999999999999", "0x", "0x-1", "0x 1", "0x+1",
                            "0xg", "0x10000", "0x1a13z", " 12", "+12", "x1a13", "1a13"})
        EXPECT_FALSE(fleetflash::parseNumber(bad, 0, 65535, v)) << bad;
    // Hex as the simulator and devsimctl print the ids.
    const std::pair<const char*, long> hex[]
        = {{"0x1a13", 0x1a13}, {"0X2442", 0x2442}, {"0xffff", 0xffff}, {"0x0", 0}, {"0x07", 7}, {"010", 10}};
    for (const auto& [text, want] : hex) {
        EXPECT_TRUE(fleetflash::parseNumber(text, 0, 65535, v)) << text;
        EXPECT_EQ(v, want) << text;
    }
}

// ---- the programs as subprocesses --------------------------------------

struct ExitCase
{
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
};

TEST(FleetflashProgram, UsageAndExitStatusTable)
{
    TempDir dir;
    const ExitCase cases[] = {
        {{}, 255, "      6: Kwilo    7: Bramel   8: Hesto   9: Pumrel", ""},
        {{"flash"}, 255, "  getdeviceinfo", "Unknown command: flash"},
        {{"upgrade", "1", "2"}, 255, " upgrade <vid> <pid> <UpdateStrategyId> <softwarePath>", ""},
        {{"upgrade", "abc", "2", "7", "fw.bin"},
         255,
         " upgrade <vid> <pid> <UpdateStrategyId> <softwarePath>",
         "decimal"},
        {{"upgrade", "0x1a13", "0x2442", "7", "good.bin"},
         253,
         "  VID:              6675",
         "No devices found with VID: 6675 and PID: 9282"},
        {{"--help"}, 0, "      6: Kwilo    7: Bramel   8: Hesto   9: Pumrel", ""},
        {{"-h"}, 0, "252 unusable firmware file", ""},
        {{"upgrade", "6675", "9282", "10", "fw.bin"}, 254, "  UpdateStrategyId: 10", "Invalid UpdateStrategyId: 10"},
        {{"upgrade", "6675", "9282", "0", "fw.bin"}, 254, "", "Invalid UpdateStrategyId: 0"},
        {{"upgrade", "6675", "9282", "7", "good.bin"},
         253,
         "  SoftwarePath:     good.bin",
         "No devices found with VID: 6675 and PID: 9282"},
        {{"getdeviceinfo"}, 253, "  Command:          getdeviceinfo", "No devices found"},
    };
    {
        auto image = orvix::testsupport::buildContainer(
            {orvix::testsupport::patternBytes(100, 1), orvix::testsupport::patternBytes(300, 2)});
        std::ofstream(dir.path / "good.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    for (const auto& c : cases) {
        std::vector<std::string> args{kFleet};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runProgram(args, {"VYRNOS_DEVSIM=empty", "VYRNOS_TEST_TIME_SCALE=50"}, dir.path);
        std::string label = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << label << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << label << "\n" << r.err;
    }
    // The unknown-command usage leaves out the strategy lines.
    RunResult r = runProgram({kFleet, "flash"}, {"VYRNOS_DEVSIM=empty"}, dir.path);
    EXPECT_EQ(r.out.find("Torvek"), std::string::npos);
}

TEST(FleetflashProgram, UsageNamesTheExitStatuses)
{
    TempDir dir;
    RunResult r = runProgram({kFleet}, {"VYRNOS_DEVSIM=empty"}, dir.path);
    EXPECT_NE(r.out.find("1 some device not upgraded"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("252 unusable firmware file"), std::string::npos) << r.out;
}

// Arguments are ignored: the example runs as without them. Only a request
// for help is answered, and it touches no device.
TEST(ExampleProgram, ArgumentsAreIgnored)
{
    TempDir dir;
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"upgrade", "fw.bin"}, {"-x"}, {"--"}, {"a", "b", "c", "d"}, {std::string(5000, 'A')}}) {
        std::vector<std::string> args{kExample};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = runProgram(args, {"VYRNOS_DEVSIM=empty"}, dir.path);
        EXPECT_EQ(r.status, 4) << extra[0];
        EXPECT_EQ(r.out, "Create device instance failed, EXITED.\n") << extra[0];
    }
    for (const char* help : {"--help", "-h"}) {
        RunResult r = runProgram({kExample, help}, {"VYRNOS_DEVSIM=empty"}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("other arguments are ignored"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Create device instance"), std::string::npos) << r.out;
    }
}

TEST(ExampleProgram, NoDeviceEndsCleanlyWithAFailureStatus)
{
    TempDir dir;
    RunResult r = runProgram({kExample}, {"VYRNOS_DEVSIM=empty"}, dir.path);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "Create device instance failed, EXITED.\n");
}

// ---- against simulated devices -----------------------------------------

namespace {

nlohmann::json betaDevice(const std::string& serial, const std::string& product, int units)
{
    nlohmann::json u = nlohmann::json::array();
    for (int i = 0; i < units; ++i)
        u.push_back({{"product", product + (i ? " unit" : "")},
                     {"version", "1.0." + std::to_string(i)},
                     {"serial", serial + "-" + std::to_string(i)},
                     {"index", i}});
    return {{"kind", "orvix"},    {"path", "sim:fleet:" + serial},
            {"family", "beta"},   {"vid", 6675},
            {"pid", 9282},        {"serial", serial},
            {"product", product}, {"units", u}};
}

fs::path writeFile(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

size_t count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(FleetflashProgram, GetDeviceInfoListsEveryDevice)
{
    TempDir dir;
    nlohmann::json scenario = {{"devices", {betaDevice("AAA1", "Room Bar", 1), betaDevice("BBB2", "Hub Four", 3)}}};
    fs::path sc = writeFile(dir.path, "scenario.json", scenario.dump());
    RunResult r
        = runProgram({kFleet, "getdeviceinfo"}, {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=2"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "Async get device info as below:"), 2u) << r.out;
    EXPECT_NE(r.out.find("Room Bar"), std::string::npos);
    EXPECT_NE(r.out.find("Hub Four unit"), std::string::npos);
    EXPECT_EQ(count(r.out, "device id: "), 4u) << r.out;
    EXPECT_NE(r.out.find("Device information retrieval completed."), std::string::npos);
}

TEST(FleetflashProgram, UpgradeCountsOnlyRealSuccesses)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    auto image = buildContainer({patternBytes(100, 1), patternBytes(3 * 4096 - 5, 2)});
    writeFile(dir.path, "fw.bin", std::string(image.begin(), image.end()));
    nlohmann::json failing = betaDevice("CCC3", "Mic Pod", 1);
    failing["upgrade"] = {{"refuse_at", 2}};
    nlohmann::json scenario
        = {{"devices", {betaDevice("AAA1", "Mic Pod", 1), failing, betaDevice("BBB2", "Mic Pod", 2)}}};
    fs::path sc = writeFile(dir.path, "scenario.json", scenario.dump());
    RunResult r = runProgram({kFleet, "upgrade", "6675", "9282", "7", "fw.bin"},
                             {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
    EXPECT_EQ(r.status, fleetflash::kExitSomeFailed) << r.out << r.err;  // one device failed
    EXPECT_NE(r.out.find("Starting multi-threaded upgrade for 3 devices..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Multi-threaded upgrade completed. 2 out of 3 devices upgraded successfully."),
              std::string::npos)
        << r.out << r.err;
    // The refusing device ends with the failure state, never as a success.
    EXPECT_NE(r.out.find("Device CCC3 upgrade state: 4 Upgrade Failed"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Device CCC3 upgrade state: 3"), std::string::npos);
    EXPECT_NE(r.out.find("Calculated upgrade dst: 6 for dev_count: 2"), std::string::npos) << r.out;
    // Every line is whole: each starts with a known prefix of this program.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        bool known = false;
        for (const char* p : {"Parameters", "  ", "Found device", "Starting", "Upgrading device", "Device ",
                              "Async get", "device id", "Calculated", "Firmware upgrade started", "Upgrade process",
                              "Multi-threaded", "Mic Pod", "1.0.", "AAA1", "BBB2", "CCC3", "reset", ""})
            known = known || line.rfind(p, 0) == 0;
        EXPECT_TRUE(known) << "interleaved line: '" << line << "'";
    }
}

// A device that refuses a step is reported as refusing, when it refuses:
// with the program's strategy and a package like the fake cloud's, the
// refused frames are the start, the first block's info, its one slice and
// the second block's info. A refusal taken for silence would show as a stall
// (the library's own time-out is far longer than the scaled polls).
TEST(FleetflashProgram, ARefusalIsReportedAsARefusalAtOnce)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    auto image = buildContainer({patternBytes(6000, 1), patternBytes(3000, 8)});
    writeFile(dir.path, "fw.bin", std::string(image.begin(), image.end()));
    for (int refuseAt : {1, 2, 3, 4}) {
        SCOPED_TRACE(refuseAt);
        nlohmann::json refusing = betaDevice("REF1", "Mic Pod", 2);
        refusing["upgrade"] = {{"refuse_at", refuseAt}};
        nlohmann::json scenario = {{"devices", {refusing, betaDevice("OKK2", "Mic Pod", 1)}}};
        fs::path sc = writeFile(dir.path, "scenario.json", scenario.dump());
        RunResult r = runProgram({kFleet, "upgrade", "6675", "9282", "7", "fw.bin"},
                                 {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
        EXPECT_EQ(r.status, fleetflash::kExitSomeFailed) << r.out << r.err;
        EXPECT_NE(r.out.find("1 out of 2 devices upgraded successfully."), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("Device REF1 upgrade state: 4 Upgrade Failed"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("orvix: sim:fleet:REF1: firmware upgrade refused by the device"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Upgrade failed for device: sim:fleet:REF1 (serial REF1): the device refused the upgrade "
                             "(unit 0x"),
                  std::string::npos)
            << r.err;
        // With several like devices, a reason line is tied to its device only
        // when it names it: every line on stderr does.
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line.find("sim:fleet:"), std::string::npos) << "a line naming no device: " << line;
        for (const char* silence : {"stopped answering", "Upgrade stalled", "timed out"})
            EXPECT_EQ(r.err.find(silence), std::string::npos) << silence << "\n" << r.err;
        EXPECT_NE(r.out.find("Device OKK2 upgrade state: 3 Upgrade success"), std::string::npos) << r.out;
    }
}

// The bytes checked are the bytes sent: a firmware file swapped for a
// damaged one after the check (here while the devices are being reset)
// changes nothing, and the run leaves no private copy behind.
TEST(FleetflashProgram, SendsTheBytesItChecked)
{
    TempDir dir;
    using orvix::testsupport::Breakage;
    using orvix::testsupport::buildBrokenContainer;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    const std::vector<orvix::testsupport::Bytes> blocks = {patternBytes(100, 1), patternBytes(2 * 4096 + 3, 2)};
    const auto good = buildContainer(blocks);
    const auto bad = buildBrokenContainer(blocks, Breakage::WrongDigest, 1);
    writeFile(dir.path, "fw.bin", std::string(good.begin(), good.end()));
    writeFile(dir.path, "swap.bin", std::string(bad.begin(), bad.end()));
    fs::create_directory(dir.path / "tmp");
    fs::path sc = writeFile(dir.path, "scenario.json",
                            nlohmann::json{{"devices", {betaDevice("SWP1", "Mic Pod", 1), betaDevice("SWP2", "Mic Pod", 2)}}}
                                .dump());
    // Time scale 2: each device waits a second after its reset, before it starts.
    const pid_t pid = startProgram({kFleet, "upgrade", "6675", "9282", "7", "fw.bin"},
                                   {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=2",
                                    "TMPDIR=" + (dir.path / "tmp").string()},
                                   dir.path);
    bool swapped = false;
    for (int i = 0; i < 2000 && !swapped; ++i) {
        if (slurp(dir.path / "stdout.txt").find("Upgrading device:") != std::string::npos) {
            fs::rename(dir.path / "swap.bin", dir.path / "fw.bin");
            swapped = true;
        } else {
            usleep(2000);
        }
    }
    RunResult r = waitProgram(pid, dir.path);
    ASSERT_TRUE(swapped) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 out of 2 devices upgraded successfully."), std::string::npos) << r.out << r.err;
    EXPECT_EQ(slurp(dir.path / "fw.bin"), std::string(bad.begin(), bad.end())) << "the file given is left as it is";
    EXPECT_TRUE(fs::is_empty(dir.path / "tmp")) << "the private copy is removed";
}

TEST(ExampleProgram, UpgradesTheExampleDevice)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    auto image = buildContainer({patternBytes(100, 1), patternBytes(4096 + 7, 2)});
    writeFile(dir.path, "firmware_ota.bin", std::string(image.begin(), image.end()));
    nlohmann::json dev = betaDevice("EX01", "Example Cam", 1);
    dev["vid"] = 0x1A13;
    dev["pid"] = 0x2442;
    fs::path sc = writeFile(dir.path, "scenario.json", nlohmann::json{{"devices", {dev}}}.dump());
    RunResult r = runProgram({kExample}, {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"DfuStateUpdate > 0 Data is ready, start to transfer", "DfuStateUpdate > 1 Data is transferring",
          "DfuStateUpdate > 2 Data is verifying", "DfuStateUpdate > 3 Upgrade success", "DFU progress  = 100"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // A container that cannot be loaded, or none at all: said before the
    // device is reset (its reset answer would print "reset device successfully").
    EXPECT_NE(r.out.find("reset device successfully"), std::string::npos) << r.out;
    for (const char* what : {"not a container", ""}) {
        SCOPED_TRACE(what);
        fs::remove(dir.path / "firmware_ota.bin");
        if (*what)
            writeFile(dir.path, "firmware_ota.bin", what);
        r = runProgram({kExample}, {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("prepare data for dfu failed! ret = 1"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(*what ? "is not a firmware container" : "is missing"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("reset device successfully"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("DfuStateUpdate"), std::string::npos) << r.out;
    }
}

// A device that refuses the upgrade part-way: the failure is the exit status.
TEST(ExampleProgram, RefusedUpgradeIsAFailureStatus)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    auto image = buildContainer({patternBytes(100, 1), patternBytes(3 * 4096 - 5, 2)});
    writeFile(dir.path, "firmware_ota.bin", std::string(image.begin(), image.end()));
    nlohmann::json dev = betaDevice("EX02", "Example Cam", 1);
    dev["vid"] = 0x1A13;
    dev["pid"] = 0x2442;
    dev["upgrade"] = {{"refuse_at", 2}};
    fs::path sc = writeFile(dir.path, "scenario.json", nlohmann::json{{"devices", {dev}}}.dump());
    RunResult r = runProgram({kExample}, {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=200"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("DfuStateUpdate > 3"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Upgrade did not succeed"), std::string::npos) << r.err;
}

// Devices sharing a serial number, and one without any, are each upgraded
// once: every thread opens its own device by path.
TEST(FleetflashProgram, DevicesSharingOrLackingASerialAreEachUpgraded)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    auto image = buildContainer({patternBytes(100, 1), patternBytes(4096 + 9, 2)});
    writeFile(dir.path, "fw.bin", std::string(image.begin(), image.end()));
    nlohmann::json a = betaDevice("DUP", "Mic Pod", 1), b = betaDevice("DUP", "Mic Pod", 2),
                   c = betaDevice("NONE", "Mic Pod", 1);
    a["path"] = "sim:fleet:A";
    b["path"] = "sim:fleet:B";
    c["path"] = "sim:fleet:C";
    c.erase("serial");
    c["no_units_in_information"] = true;  // answers with a unit count of 0
    fs::path sc = writeFile(dir.path, "scenario.json", nlohmann::json{{"devices", {a, b, c}}}.dump());
    RunResult r = runProgram({kFleet, "upgrade", "6675", "9282", "7", "fw.bin"},
                             {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Multi-threaded upgrade completed. 3 out of 3 devices upgraded successfully."),
              std::string::npos)
        << r.out << r.err;
    for (const char* p : {"sim:fleet:A", "sim:fleet:B", "sim:fleet:C"})
        EXPECT_EQ(count(r.out, std::string("Firmware upgrade started for: ") + p + "\n"), 1u) << p << "\n" << r.out;
    EXPECT_EQ(count(r.out, "upgrade state: 3 Upgrade success"), 3u) << r.out;
    EXPECT_NE(r.out.find("Calculated upgrade dst: 6 for dev_count: 2"), std::string::npos) << r.out;
    // A count of 0 does not address the upgrade to no unit.
    EXPECT_NE(r.err.find("Device reported no units, using default dst: 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Calculated upgrade dst: 0"), std::string::npos) << r.out;
}

// The firmware file is checked before any device is opened or reset, and
// the message says what is wrong with it.
TEST(FleetflashProgram, UnusableFirmwareStopsBeforeAnyDevice)
{
    TempDir dir;
    fs::path sc
        = writeFile(dir.path, "scenario.json", nlohmann::json{{"devices", {betaDevice("AAA1", "Mic Pod", 1)}}}.dump());
    writeFile(dir.path, "junk.bin", "this is no firmware container at all");
    fs::create_directory(dir.path / "folder.bin");
    using orvix::testsupport::Breakage;
    using orvix::testsupport::buildBrokenContainer;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    const auto keep = [&](const char* name, const orvix::testsupport::Bytes& b) {
        writeFile(dir.path, name, std::string(b.begin(), b.end()));
    };
    keep("cut.bin", buildBrokenContainer({patternBytes(300, 1), patternBytes(300, 2)}, Breakage::BlockPastEnd, 1));
    keep("one.bin", buildContainer({patternBytes(300, 1)}));
    keep("digest.bin", buildBrokenContainer({patternBytes(300, 1), patternBytes(300, 2)}, Breakage::WrongDigest, 0));
    // Each fault in the library's own words, not one sentence per result code.
    struct Case
    {
        const char* file;
        const char* says;
    };
    for (const Case& c : {Case{"absent.bin", "is not usable: there is no such file"},
                          Case{"folder.bin", "is not usable: the file cannot be read"},
                          Case{"junk.bin", "is not usable: not a firmware file"},
                          Case{"cut.bin", "is not usable: damaged: block 1 reaches past the end of the file"},
                          Case{"one.bin", "is not usable: no block for this model's strategy (block 1)"},
                          Case{"digest.bin", "is not usable: damaged: block 0 does not match its digest"}}) {
        SCOPED_TRACE(c.file);
        RunResult r = runProgram({kFleet, "upgrade", "6675", "9282", "7", c.file},
                                 {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
        EXPECT_EQ(r.status, 252) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("Firmware file ") + c.file + " " + c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Found device"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Upgrading device"), std::string::npos) << r.out;
    }
}

// getdeviceinfo names a device that does not answer, and prints each
// device's records as one block.
TEST(FleetflashProgram, GetDeviceInfoNamesSilentDevicesAndKeepsBlocksWhole)
{
    TempDir dir;
    nlohmann::json silent = betaDevice("SIL1", "Quiet", 1);
    silent["faults"] = {{"silent", true}};
    nlohmann::json scenario
        = {{"devices", {betaDevice("AAA1", "Room Bar", 3), silent, betaDevice("BBB2", "Hub Four", 3)}}};
    fs::path sc = writeFile(dir.path, "scenario.json", scenario.dump());
    RunResult r
        = runProgram({kFleet, "getdeviceinfo"}, {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=2"}, dir.path);
    EXPECT_EQ(r.status, fleetflash::kExitSomeFailed) << r.out << r.err;
    EXPECT_NE(r.err.find("no answer from sim:fleet:SIL1"), std::string::npos) << r.err;
    EXPECT_EQ(count(r.out, "Async get device info as below:"), 2u) << r.out;
    // After each header come that device's three records, six lines each.
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "Async get device info as below:")
            continue;
        ASSERT_LT(i + 18, lines.size()) << r.out;
        const std::string product = lines[i + 3];  // the first record's product name
        for (int unit = 0; unit < 3; ++unit) {
            EXPECT_EQ(lines[i + 1 + unit * 6], "device id: " + std::to_string(unit)) << r.out;
            EXPECT_EQ(lines[i + 3 + unit * 6].rfind(product, 0), 0u) << r.out;
        }
    }
    EXPECT_NE(r.out.find("Device information retrieval completed."), std::string::npos);
}

// ---- outside strings on the terminal ------------------------------------

namespace {

// What a hostile device sends in every string it has, each within the 63
// bytes of a record's field: terminal sequences (window title, clear screen,
// clipboard write), a carriage return, a right-to-left override, C1 CSI and
// whole lines forging the program's success.
const char* const kHostile[] = {
    "\r\x1b]0;owned\x07" "Device FORGED upgrade state: 3 SUCCESS",
    "\x1b[2J\x1b]52;c;aGk=\x07\xE2\x80\xAE" "detoor\nDevice FORGED upgrade state: 3",
    "\xC2\x9B" "31m\xE2\x80\xA8" "Device FORGED upgrade state: 3 SUCCESS\n",
};

nlohmann::json hostileDevice(int n, int vid, int pid)
{
    const std::string bad = kHostile[n % 3];
    nlohmann::json units = nlohmann::json::array();
    for (int i = 0; i < 2; ++i)
        units.push_back({{"product", kHostile[(n + i) % 3]},
                         {"version", kHostile[(n + i + 1) % 3]},
                         {"serial", kHostile[(n + i + 2) % 3]},
                         {"unique_id", bad},
                         {"extra", bad},
                         {"index", i}});
    return {{"kind", "orvix"}, {"path", "sim:" + std::to_string(n) + bad}, {"family", "beta"}, {"vid", vid},
            {"pid", pid},      {"serial", bad + std::to_string(n)},          {"product", bad},  {"units", units}};
}

// Nothing in the output drives a terminal, reorders a line or forges one:
// no control byte but the line ends, no C1, no direction or line marks, and
// no line the devices wrote themselves.
void expectNothingHostile(const std::string& what, const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        ASSERT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << what << ": byte " << int(b) << " at " << i << "\n"
                                                          << text;
        if (b == 0xC2 && i + 1 < text.size()) {
            ASSERT_GT(static_cast<unsigned char>(text[i + 1]), 0x9F) << what << ": C1 at " << i;
        }
        for (const char* mark : {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA",
                                 "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6",
                                 "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xD8\x9C"})
            ASSERT_NE(text.compare(i, 3, mark, std::char_traits<char>::length(mark)), 0)
                << what << ": a direction or line mark at " << i;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.rfind("Device FORGED", 0), 0u) << what << ": a forged line: " << line;
}

}  // namespace

// Both console programs against devices whose every string is hostile: the
// serial numbers hidapi lists, the paths, and each unit's product, version,
// serial, id and extra text; one device refuses its upgrade, so the library's
// own line naming it reaches stderr too.
TEST(ConsolePrograms, HostileDeviceStringsReachTheTerminalEscaped)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    auto image = buildContainer({patternBytes(100, 1), patternBytes(4096 + 7, 2)});
    writeFile(dir.path, "fw.bin", std::string(image.begin(), image.end()));
    writeFile(dir.path, "firmware_ota.bin", std::string(image.begin(), image.end()));
    // The example opens the first device of its fixed ids; fleetflash is given others.
    nlohmann::json refusing = hostileDevice(1, 6676, 9282);
    refusing["upgrade"] = {{"refuse_at", 2}};
    nlohmann::json example = hostileDevice(2, 0x1A13, 0x2442);
    example["upgrade"] = {{"refuse_at", 1}};
    const fs::path sc = writeFile(
        dir.path, "scenario.json", nlohmann::json{{"devices", {hostileDevice(0, 6676, 9282), refusing, example}}}.dump());
    const std::string devsim = "VYRNOS_DEVSIM=" + sc.string();
    struct Run
    {
        const char* name;
        std::vector<std::string> args;
        bool printsRecords;
    };
    for (const Run& run : {Run{"getdeviceinfo", {kFleet, "getdeviceinfo"}, true},
                           Run{"upgrade", {kFleet, "upgrade", "6676", "9282", "7", "fw.bin"}, true},
                           Run{"example", {kExample}, false}}) {
        SCOPED_TRACE(run.name);
        RunResult r = runProgram(run.args, {devsim, "VYRNOS_TEST_TIME_SCALE=20"}, dir.path);
        // The runs did reach the devices and printed what they said.
        const bool upgrades = run.args.size() != 2;
        EXPECT_EQ(r.out.find("\\x1b]0;owned\\x07Device FORGED") != std::string::npos, run.printsRecords) << r.out;
        EXPECT_EQ(r.err.find("refused by the device") != std::string::npos, upgrades) << r.out << "\n----\n" << r.err;
        expectNothingHostile("stdout", r.out);
        expectNothingHostile("stderr", r.err);
    }
}

// A file no loader takes is refused from its head and size, before any of it
// is copied: with the program's writes limited to 1 MiB, a copy of the
// largest file the library could load would end the program with SIGXFSZ.
TEST(FleetflashProgram, AFileThatIsNoFirmwareIsRefusedBeforeItIsCopied)
{
    TempDir dir;
    fs::create_directory(dir.path / "tmp");
    fs::path sc
        = writeFile(dir.path, "scenario.json", nlohmann::json{{"devices", {betaDevice("AAA1", "Mic Pod", 1)}}}.dump());
    using orvix::testsupport::buildBrokenContainer;
    using orvix::testsupport::Breakage;
    using orvix::testsupport::patternBytes;
    const auto damaged = buildBrokenContainer({patternBytes(300, 1), patternBytes(300, 2)}, Breakage::WrongDigest, 0);
    struct Case
    {
        const char* file;
        std::string head;
        const char* says;
    };
    for (const Case& c : {Case{"sparse.bin", "no firmware at all", "not a firmware file"},
                          Case{"damaged.bin", std::string(damaged.begin(), damaged.end()),
                               "damaged: block 0 does not match its digest"}}) {
        SCOPED_TRACE(c.file);
        writeFile(dir.path, c.file, c.head);
        // Sparse: the largest size the library loads, nearly all of it a hole.
        fs::resize_file(dir.path / c.file, 0x7FFFFFFF);
        RunResult r = runProgram({kFleet, "upgrade", "6675", "9282", "7", c.file},
                                 {"VYRNOS_DEVSIM=" + sc.string(), "VYRNOS_TEST_TIME_SCALE=20",
                                  "TMPDIR=" + (dir.path / "tmp").string()},
                                 dir.path, [] {
                                     const rlimit small{1 << 20, 1 << 20};
                                     setrlimit(RLIMIT_FSIZE, &small);
                                 });
        EXPECT_EQ(r.status, 252) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("Firmware file ") + c.file + " is not usable: " + c.says), std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));
        fs::remove(dir.path / c.file);
    }
}

// With no device to upgrade, nothing of the firmware file is read or copied:
// the devices are looked for first. With the program's writes limited to
// 1 MiB, a copy of this 4 MiB firmware would end it with SIGXFSZ.
TEST(FleetflashProgram, LooksForDevicesBeforeItReadsTheFirmware)
{
    TempDir dir;
    fs::create_directory(dir.path / "tmp");
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    const auto image = buildContainer({patternBytes(100, 1), patternBytes(4 * 1024 * 1024, 2)});
    writeFile(dir.path, "big.bin", std::string(image.begin(), image.end()));
    writeFile(dir.path, "junk.bin", "no firmware at all");
    for (const char* file : {"big.bin", "junk.bin", "absent.bin"}) {
        SCOPED_TRACE(file);
        RunResult r = runProgram({kFleet, "upgrade", "6675", "9282", "7", file},
                                 {"VYRNOS_DEVSIM=empty", "VYRNOS_TEST_TIME_SCALE=20",
                                  "TMPDIR=" + (dir.path / "tmp").string()},
                                 dir.path, [] {
                                     const rlimit small{1 << 20, 1 << 20};
                                     setrlimit(RLIMIT_FSIZE, &small);
                                 });
        EXPECT_EQ(r.status, 253) << r.out << r.err;
        EXPECT_NE(r.err.find("No devices found with VID: 6675 and PID: 9282"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Firmware file"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir.path / "tmp")) << "no private copy was begun";
    }
}

// The file checked is the file loaded: its name swapped for a FIFO after
// the check (while the device is being reset) neither holds the program nor
// changes what is sent.
TEST(ExampleProgram, LoadsTheFileItCheckedWithoutBlocking)
{
    TempDir dir;
    using orvix::testsupport::buildContainer;
    using orvix::testsupport::patternBytes;
    const auto image = buildContainer({patternBytes(100, 1), patternBytes(4096 + 7, 2)});
    writeFile(dir.path, "firmware_ota.bin", std::string(image.begin(), image.end()));
    ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    nlohmann::json dev = betaDevice("EX03", "Example Cam", 1);
    dev["vid"] = 0x1A13;
    dev["pid"] = 0x2442;
    fs::path sc = writeFile(dir.path, "scenario.json", nlohmann::json{{"devices", {dev}}}.dump());
    // Unscaled: two seconds pass between the reset and the start.
    const pid_t pid = startProgram({kExample}, {"VYRNOS_DEVSIM=" + sc.string()}, dir.path);
    bool swapped = false;
    for (int i = 0; i < 10000 && !swapped; ++i) {
        if (slurp(dir.path / "stdout.txt").find("reset device successfully") != std::string::npos) {
            fs::rename(dir.path / "fifo", dir.path / "firmware_ota.bin");
            swapped = true;
        } else {
            usleep(2000);
        }
    }
    RunResult r = waitProgramFor(pid, dir.path, 90);
    ASSERT_TRUE(swapped) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("DfuStateUpdate > 3 Upgrade success"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(fs::is_fifo(dir.path / "firmware_ota.bin"));
}
