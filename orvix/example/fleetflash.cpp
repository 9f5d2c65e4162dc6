#include "fleetflash.h"

#include "common/console.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace orvix;
using example::err;
using example::out;
using example::utf8;

namespace fleetflash {

PollResult pollUpgrade(const std::function<uint16_t()>& progress, const std::function<int()>& state,
                       const std::function<void(int)>& wait, const PollTiming& timing, uint16_t* stalledAt)
{
    int elapsed = 0;
    int stalls = 0;
    uint16_t last = progress();
    while (elapsed < timing.limitSeconds) {
        wait(timing.stepSeconds);
        elapsed += timing.stepSeconds;
        uint16_t now = progress();
        bool stalled = false;
        if (now == last && now < 100) {
            if (++stalls >= timing.stallPolls)
                stalled = true;
        } else {
            last = now;
            stalls = 0;
        }
        // The state is read on every poll, the last one included: a success
        // seen at the limit is still a success.
        int s = state();
        if (s == UPGRADE_SUCCESS)
            return PollResult::Success;
        if (s == UPGRADE_FAILED)
            return PollResult::Failed;
        if (stalled) {
            if (stalledAt)
                *stalledAt = now;
            return PollResult::Stalled;
        }
    }
    return PollResult::TimedOut;
}

uint16_t destinationFor(uint16_t units)
{
    if (units == 0)
        return 2;
    uint32_t dst = 0;
    for (uint16_t i = 0; i < units && i < 15; ++i)
        dst += 2u << i;
    return static_cast<uint16_t>(dst);
}

bool parseNumber(const std::string& text, long min, long max, long& value)
{
    // Decimal, or hex with "0x" as the simulator and devsimctl print ids.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty())
        return false;
    // strtol would take a sign or white space after the prefix, and "0x" itself.
    const unsigned char first = static_cast<unsigned char>(digits[0]);
    if (hex ? !std::isxdigit(first) : !(std::isdigit(first) || first == '-'))
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || !end || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

namespace {

constexpr uint16_t kUsagePage = 0x81;
constexpr uint16_t kUsage = 0x82;

class UpgradeProgressCallback : public EventCallbackDelegate
{
public:
    explicit UpgradeProgressCallback(std::string serial) : serial_(std::move(serial)) {}

    void onDfuProgressUpdate(uint16_t percent) override
    {
        progress_ = percent;
        out() << "Device " << serial_ << " upgrade progress: " << percent << "%";
    }
    void onDfuStateUpdate(UpgradeState s) override
    {
        state_ = s;
        out() << "Device " << serial_ << " upgrade state: " << static_cast<int>(s) << " "
              << example::dfuStateText(s, false);
        if (s == UPGRADE_SUCCESS || s == UPGRADE_FAILED) {
            std::lock_guard<std::mutex> g(mu_);
            ended_ = true;
            endedCv_.notify_all();
        }
    }
    // A poll's pause, cut short by the final state: a refusal or a success
    // is reported when it comes, not at the next poll.
    void pause(int seconds)
    {
        auto d = std::chrono::duration<double>(seconds / example::timeScale());
        std::unique_lock<std::mutex> g(mu_);
        endedCv_.wait_for(g, d, [this] { return ended_; });
    }
    void onGetDeviceInformation(const DeviceInformationSt* records, uint16_t count) override
    {
        std::string block = example::deviceRecordsText(records, count, true);
        {
            std::lock_guard<std::mutex> g(mu_);
            if (!countSet_) {
                countSet_ = true;
                count_.set_value(count);
            }
            if (!printNow_) {
                // Kept for the caller, which prints each device's block whole.
                if (records_.empty())
                    records_ = block;
                return;
            }
        }
        example::writeLine(stdout, block);
    }
    // Keep the records instead of printing them as they come.
    void keepRecords()
    {
        std::lock_guard<std::mutex> g(mu_);
        printNow_ = false;
    }
    bool answered()
    {
        std::lock_guard<std::mutex> g(mu_);
        return countSet_;
    }
    std::string records()
    {
        std::lock_guard<std::mutex> g(mu_);
        return records_;
    }

    uint16_t progress() const { return progress_; }
    int state() const { return state_; }
    std::future<uint16_t> deviceCount() { return count_.get_future(); }

private:
    std::string serial_;
    std::atomic<uint16_t> progress_{0};
    std::atomic<int> state_{0};
    std::mutex mu_;
    bool countSet_ = false;
    bool printNow_ = true;
    std::string records_;
    std::promise<uint16_t> count_;
    bool ended_ = false;
    std::condition_variable endedCv_;
};

void printUsage(const std::string& prog, bool withStrategies)
{
    out() << "Usage: " << prog << " <command> [parameters]";
    out() << "Commands: ";
    out() << "  upgrade <vid> <pid> <UpdateStrategyId> <softwarePath>";
    if (withStrategies) {
        out() << "    vid and pid in decimal or hex (0x2442)";
        out() << "    UpdateStrategyId values: ";
        out() << "      1: Torvek   2: Quensal  3: Mirtax  4: Telvu   5: Wexol";
        out() << "      6: Kwilo    7: Bramel   8: Hesto   9: Pumrel";
    }
    out() << "  getdeviceinfo";
    if (withStrategies) {
        out() << "Exit status: 0 every device done, 1 some device not upgraded (or not answering),";
        out() << "  255 usage, 254 unknown UpdateStrategyId, 253 no device found, 252 unusable firmware file";
    }
}

std::string serialOf(const std::string& path, int vid, int pid, bool& found)
{
    found = false;
    std::string serial = "Unknown";
    hid_device_info* devs = orvix::hid::enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    for (hid_device_info* d = devs; d; d = d->next) {
        if (d->path && path == d->path) {
            found = true;
            if (d->serial_number && *d->serial_number)
                serial = utf8(d->serial_number);
            break;
        }
    }
    orvix::hid::freeEnumeration(devs);
    return serial;
}

bool upgradeDevice(const std::string& path, int vid, int pid, UpdateStrategy strategy, const std::string& software)
{
    out() << "Upgrading device: " << path;
    bool found = false;
    std::string serial = serialOf(path, vid, pid, found);
    if (!found)
        err() << "Failed to get serial number for device: " << path;
    out() << "Device serial number: " << serial;

    // By path: devices may share a serial number, or have none.
    std::unique_ptr<DeviceAccessor> accessor(DeviceAccessor::CreateByPath(vid, pid, path.c_str()));
    if (!accessor) {
        err() << "Failed to create DeviceAccessor";
        return false;
    }
    auto callback = std::make_unique<UpgradeProgressCallback>(serial);
    auto release = [&] {
        accessor->unregisterCbDelegate(callback.get());
        accessor.reset();  // joins the library threads before the callback goes
        callback.reset();
    };
    accessor->registerCbDelegate(callback.get());
    accessor->resetDevice();
    example::waitSem(2);
    accessor->setUpgradeStrategy(strategy);

    auto count = callback->deviceCount();
    accessor->getDeviceInfo();
    uint16_t dst = 2;
    auto budget = std::chrono::duration<double>(5.0 / example::timeScale());
    if (count.wait_for(budget) != std::future_status::ready) {
        err() << "Timeout waiting for device info, using default dst: " << 2;
    } else {
        uint16_t units = count.get();
        dst = destinationFor(units);
        if (units == 0)
            err() << "Device reported no units, using default dst: " << dst;
        else
            out() << "Calculated upgrade dst: " << dst << " for dev_count: " << units;
    }

    accessor->setUpgradeDeviceDst(dst);
    int ret = accessor->startFirmwareUpgrade(software.c_str());
    if (ret != 0) {
        err() << "Failed to start firmware upgrade for: " << path << ", ret = " << ret;
        release();
        return false;
    }
    out() << "Firmware upgrade started for: " << path;

    uint16_t stalledAt = 0;
    auto* cb = callback.get();
    PollResult r = pollUpgrade([cb] { return cb->progress(); }, [cb] { return cb->state(); },
                               [cb](int seconds) { cb->pause(seconds); }, PollTiming{}, &stalledAt);
    if (r == PollResult::Failed)
        err() << "Upgrade failed for device: " << path;
    else if (r == PollResult::Stalled)
        err() << "Upgrade stalled at " << stalledAt << "% for device: " << path;
    else if (r == PollResult::TimedOut)
        err() << "Upgrade timed out for device: " << path;
    release();
    out() << "Upgrade process completed for: " << path;
    return r == PollResult::Success;
}

int upgradeCommand(const std::vector<std::string>& args)
{
    const std::string& prog = args[0];
    if (args.size() != 6) {
        out() << "Usage: " << prog << " upgrade <vid> <pid> <UpdateStrategyId> <softwarePath>";
        return -1;
    }
    long vid = 0, pid = 0, id = 0;
    if (!parseNumber(args[2], 0, 0xFFFF, vid) || !parseNumber(args[3], 0, 0xFFFF, pid)
        || !parseNumber(args[4], -2147483647L, 2147483647L, id)) {
        err() << "vid, pid and UpdateStrategyId must be numbers, decimal or 0x-prefixed hex (vid and pid 0-65535)";
        out() << "Usage: " << prog << " upgrade <vid> <pid> <UpdateStrategyId> <softwarePath>";
        return -1;
    }
    const std::string& software = args[5];
    out() << "Parameters: ";
    out() << "  Command:          " << args[1];
    out() << "  PID:              " << pid;
    out() << "  VID:              " << vid;
    out() << "  UpdateStrategyId: " << id;
    out() << "  SoftwarePath:     " << software;
    if (id < 1 || id > 9) {
        err() << "Invalid UpdateStrategyId: " << id;
        return -2;
    }
    auto strategy = static_cast<UpdateStrategy>(id << 20);
    // Before any device is opened or reset.
    // The library's own words: a result code alone cannot say which block or why.
    const FirmwareFileReport check = checkFirmwareFileReport(software.c_str(), strategy);
    if (check.check != FIRMWARE_FILE_OK) {
        err() << "Firmware file " << software << " is not usable: " << firmwareFileProblem(check);
        return kExitBadFirmware;
    }

    std::vector<std::string> paths;
    hid_device_info* devs = orvix::hid::enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    for (hid_device_info* d = devs; d; d = d->next) {
        if (d->usage_page != kUsagePage || d->usage != kUsage || !d->path)
            continue;
        paths.emplace_back(d->path);
        out() << "Found device: " << d->path;
        out() << "  Serial Number: "
              << ((d->serial_number && *d->serial_number) ? utf8(d->serial_number) : std::string("Unknown"));
    }
    orvix::hid::freeEnumeration(devs);
    if (paths.empty()) {
        err() << "No devices found with VID: " << vid << " and PID: " << pid;
        return -3;
    }

    out() << "Starting multi-threaded upgrade for " << paths.size() << " devices...";
    std::vector<char> results(paths.size(), 0);
    std::vector<std::thread> threads;
    threads.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i]
                = upgradeDevice(paths[i], static_cast<int>(vid), static_cast<int>(pid), strategy, software) ? 1 : 0;
        });
    }
    for (auto& t : threads)
        t.join();
    size_t ok = 0;
    for (char r : results)
        ok += r ? 1 : 0;
    out() << "Multi-threaded upgrade completed. " << ok << " out of " << paths.size()
          << " devices upgraded successfully.";
    return ok == paths.size() ? 0 : kExitSomeFailed;
}

int deviceInfoCommand(const std::vector<std::string>& args)
{
    out() << "Parameters: ";
    out() << "  Command:          " << args[1];
    struct Open
    {
        std::string path;
        std::unique_ptr<DeviceAccessor> accessor;
        std::unique_ptr<UpgradeProgressCallback> callback;
    };
    std::vector<Open> open;
    auto closeAll = [&] {
        for (auto& o : open) {
            o.accessor->unregisterCbDelegate(o.callback.get());
            o.accessor.reset();
        }
        open.clear();
    };
    std::vector<std::pair<std::string, std::pair<int, int>>> found;
    hid_device_info* devs = orvix::hid::enumerate(0, 0);
    for (hid_device_info* d = devs; d; d = d->next) {
        if (d->usage_page != kUsagePage || d->usage != kUsage || !d->path)
            continue;
        found.push_back({d->path, {d->vendor_id, d->product_id}});
    }
    orvix::hid::freeEnumeration(devs);
    if (found.empty()) {
        err() << "No devices found";
        return -3;
    }
    for (const auto& [path, ids] : found) {
        // By path: devices may share a serial number, or have none.
        std::unique_ptr<DeviceAccessor> accessor(DeviceAccessor::CreateByPath(ids.first, ids.second, path.c_str()));
        if (!accessor) {
            err() << "Failed to create DeviceAccessor for " << path;
            closeAll();
            return -1;
        }
        auto cb = std::make_unique<UpgradeProgressCallback>(std::string());
        cb->keepRecords();
        accessor->registerCbDelegate(cb.get());
        accessor->getDeviceInfo();
        open.push_back(Open{path, std::move(accessor), std::move(cb)});
    }
    // Up to one second for all answers.
    const auto until = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(1.0 / example::timeScale()));
    auto allAnswered = [&] {
        for (auto& o : open)
            if (!o.callback->answered())
                return false;
        return true;
    };
    while (!allAnswered() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Each device's records as one block, in enumeration order.
    int status = 0;
    for (auto& o : open) {
        o.accessor->unregisterCbDelegate(o.callback.get());
        if (o.callback->answered()) {
            example::writeLine(stdout, o.callback->records());
        } else {
            err() << "no answer from " << o.path;
            status = kExitSomeFailed;
        }
    }
    out() << "Device information retrieval completed.";
    closeAll();
    return status;
}

}  // namespace

int run(const std::vector<std::string>& args)
{
    std::string prog = args.empty() ? "fleetflash" : args[0];
    if (args.size() < 2) {
        printUsage(prog, true);
        return -1;
    }
    std::vector<std::string> a = args;
    a[0] = prog;
    if (a[1] == "-h" || a[1] == "--help") {
        printUsage(prog, true);
        return 0;
    }
    if (a[1] == "upgrade")
        return upgradeCommand(a);
    if (a[1] == "getdeviceinfo")
        return deviceInfoCommand(a);
    err() << "Unknown command: " << a[1];
    printUsage(prog, false);
    return -1;
}

}  // namespace fleetflash
