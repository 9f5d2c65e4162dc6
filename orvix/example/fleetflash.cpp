/*
 * Implements a two-command tool over the orvix library. The upgrade command parses vid, pid and a
 * strategy id and lists matching HID interfaces. It then copies the firmware into a private
 * folder, has the library check it before and after copying, and upgrades every device on a thread
 * of its own. Each thread opens its device by path, resets it, learns its unit count to pick a
 * destination mask, starts the upgrade and polls until success, failure, stall or time limit. The
 * getdeviceinfo command opens every matching interface of any vendor, asks each for its records,
 * waits up to one scaled second and prints each answer as one block.
 */
#include "fleetflash.h"

#include "common/console.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvix;
using example::err;
using example::out;
using example::utf8;

namespace fleetflash {

// Takes progress, state and pause as functions, so the loop runs the same on a device or on fakes.
// Time is counted in steps, not measured: with stepSeconds 5 and limitSeconds 20 there are at most
// four polls, and a limit of 0 or less returns TimedOut without one.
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
        // A stall is progress unchanged and below 100 on stallPolls polls in a row; any change
        // resets the run. With stallPolls 3, a first read of 40 and 40 on every poll, the third
        // poll marks it stalled. Progress held at 100 never stalls, so it waits for a final state
        // or the limit.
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
        // Checked after the state, so a device that reaches a final state on the same poll that
        // would count as stalled is reported by its state.
        if (stalled) {
            if (stalledAt)
                *stalledAt = now;
            return PollResult::Stalled;
        }
    }
    return PollResult::TimedOut;
}

// Sets one bit per unit starting at bit 1, so 3 units give 2+4+8 = 14. Zero units are treated as
// one (2), and 15 or more are capped at 0xFFFE.
uint16_t destinationFor(uint16_t units)
{
    if (units == 0)
        return 2;
    uint32_t dst = 0;
    for (uint16_t i = 0; i < units && i < 15; ++i)
        dst += 2u << i;
    return static_cast<uint16_t>(dst);
}

// Accepts only a whole number within min..max. "0x2442" is hex 9282; "0x" alone is too short for
// hex and then fails as decimal at the x; "0x-5" and " 5" fail on their first character.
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
    // errno catches overflow past long, end catches trailing text such as "12ab", and the range
    // check comes last.
    if (errno != 0 || !end || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

namespace {

// Both commands take only HID interfaces with this usage page and usage; a device's other
// interfaces are skipped.
constexpr uint16_t kUsagePage = 0x81;
constexpr uint16_t kUsage = 0x82;

// Receives one device's library callbacks, which may come from threads other than the caller's.
// Progress and state are atomics the poll loop reads; everything else is guarded by mu_. The first
// device-info answer fulfils the count promise.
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
        // Only the two final states end the pauses, and every pause after that returns at once
        // since ended_ stays true.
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
        // The predicate sends a spurious wake back to waiting and lets a state that arrived before
        // the pause end it at once; otherwise it lasts seconds divided by timeScale.
        endedCv_.wait_for(g, d, [this] { return ended_; });
    }
    void onGetDeviceInformation(const DeviceInformationSt* records, uint16_t count) override
    {
        std::vector<std::string> block = example::deviceRecordLines(records, count, true);
        {
            std::lock_guard<std::mutex> g(mu_);
            // A promise takes one value and a second set_value would throw, so only the first
            // count is set.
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
        example::writeLines(stdout, block);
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
    std::vector<std::string> records()
    {
        std::lock_guard<std::mutex> g(mu_);
        return records_;
    }

    uint16_t progress() const { return progress_; }
    int state() const { return state_; }
    // A promise gives its future only once, so this may be called at most once per callback.
    std::future<uint16_t> deviceCount() { return count_.get_future(); }

private:
    std::string serial_;
    std::atomic<uint16_t> progress_{0};
    std::atomic<int> state_{0};
    std::mutex mu_;
    bool countSet_ = false;
    bool printNow_ = true;
    std::vector<std::string> records_;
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

// The firmware as it was read once: copied into a folder of this run's own,
// checked there and sent from there to every device, so a file changed or
// swapped after the check changes nothing. Removed when the run ends.
class PrivateCopy
{
public:
    PrivateCopy() = default;
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;
    // The file goes first, since rmdir removes only an empty folder; when the file could not be
    // created file_ is empty and only the folder is removed.
    ~PrivateCopy()
    {
        if (!file_.empty())
            ::unlink(file_.c_str());
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }

    // Empty when copied, else why not, in the library's words where it has them.
    std::string make(const std::string& source, UpdateStrategy strategy)
    {
        // Without blocking: a FIFO in its place must not hold the program.
        const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (in < 0) {
            FirmwareFileReport r;
            // A missing file is told apart from every other open error, which counts as
            // unreadable.
            r.check = errno == ENOENT ? FIRMWARE_FILE_MISSING : FIRMWARE_FILE_UNREADABLE;
            return firmwareFileProblem(r);
        }
        // The copy is made only after the opened file passed its checks, and the descriptor is
        // closed either way.
        std::string why = checkOpened(in, strategy);
        if (why.empty())
            why = copyFrom(in);
        ::close(in);
        return why;
    }
    const std::string& path() const { return file_; }

private:
    // The library loads no more than this; nothing larger is copied.
    static constexpr long long kLargest = 0x7FFFFFFF;

    // The kind, the size and the library's check (the head first) of the
    // file as opened, before a byte of it is copied: a file no loader takes
    // is refused at once, however large.
    static std::string checkOpened(int in, UpdateStrategy strategy)
    {
        struct stat st
        {
        };
        // A FIFO, folder or device node is refused here as unreadable, before a byte is read.
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            FirmwareFileReport r;
            r.check = FIRMWARE_FILE_UNREADABLE;
            return firmwareFileProblem(r);
        }
        if (st.st_size > kLargest)
            return "larger than any firmware the library loads";
        // The file opened, not its name again: it may be replaced meanwhile.
        const std::string opened = "/proc/self/fd/" + std::to_string(in);
        // When that link cannot be read, as without /proc, this check is skipped and only the
        // check of the copy in upgradeCommand applies.
        if (::access(opened.c_str(), R_OK) == 0) {
            const FirmwareFileReport r = checkFirmwareFileReport(opened.c_str(), strategy);
            if (r.check != FIRMWARE_FILE_OK)
                return firmwareFileProblem(r);
        }
        return std::string();
    }

    std::string copyFrom(int in)
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp fills in the XXXXXX in place and creates an owner-only folder under a new name;
        // TMPDIR is used only when it is set and non-empty.
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fleetflash-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return "no private copy could be made in " + std::string(tmp && *tmp ? tmp : "/tmp");
        folder_ = folder;
        file_ = folder + "/firmware.bin";
        // O_EXCL with mode 0600 makes a new file that only the owner can read; a name already
        // present fails instead of being reused.
        const int out = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            file_.clear();
            return "no private copy could be made in " + folder_;
        }
        std::vector<char> buf(1 << 20);
        long long total = 0;
        std::string why;
        while (why.empty()) {
            const ssize_t n = ::read(in, buf.data(), buf.size());
            // A read cut short by a signal is retried rather than taken as a failure.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                FirmwareFileReport r;
                r.check = FIRMWARE_FILE_UNREADABLE;
                why = firmwareFileProblem(r);
                break;
            }
            if (n == 0)
                break;
            total += n;
            // The size is counted again while reading, so a file that grew after fstat is still
            // stopped: 0x7FFFFFFF bytes pass, one more fails.
            if (total > kLargest) {
                why = "larger than any firmware the library loads";
                break;
            }
            // write may take fewer bytes than asked, so the loop goes on from done until the whole
            // piece is out; a write of zero bytes ends the copy as a failure.
            for (ssize_t done = 0; done < n && why.empty();) {
                const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    why = "the private copy could not be written in " + folder_;
                else
                    done += w;
            }
        }
        // A close error counts only when nothing failed earlier, so the first reason is the one
        // given.
        if (::close(out) != 0 && why.empty())
            why = "the private copy could not be written in " + folder_;
        return why;
    }

    std::string folder_;
    std::string file_;
};

// How an upgrade ended, in words.
std::string endText(const UpgradeEnd& end)
{
    char b[160];
    switch (end.cause) {
    case UPGRADE_END_SUCCESS:
        return "success";
    case UPGRADE_END_REFUSED:
        // snprintf cuts the text at 159 characters; an empty or missing step reads "request".
        std::snprintf(b, sizeof b, "the device refused the upgrade (unit 0x%04x answered the %s with code 0x%08x)",
                      static_cast<unsigned>(end.unit), end.step && *end.step ? end.step : "request",
                      static_cast<unsigned>(end.code));
        return b;
    case UPGRADE_END_SILENT:
        return "the device stopped answering (no answer for " + std::to_string(end.silentMs) + " ms)";
    case UPGRADE_END_WRITE_FAILED:
        return "the firmware could not be sent to the device";
    case UPGRADE_END_DEVICE_LOST:
        return "device disconnected";
    case UPGRADE_END_NOT_STARTED:
        return std::string("the upgrade could not start: ") + (end.step && *end.step ? end.step : "refused");
    case UPGRADE_END_NONE:
        break;
    }
    return "the library gave no reason";
}

// Lists the devices with this vid and pid again and matches the path. found stays false when the
// path is no longer listed, and the serial stays "Unknown" when missing or empty.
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

// Runs on its own thread per device, in this order: register the callback, reset, pause, set the
// strategy, ask for the unit count, set the destination, start, then poll. release runs on every
// exit after the accessor was made.
bool upgradeDevice(const std::string& path, int vid, int pid, UpdateStrategy strategy, const std::string& software)
{
    out() << "Upgrading device: " << path;
    bool found = false;
    std::string serial = serialOf(path, vid, pid, found);
    if (!found)
        err() << "Failed to get serial number for device: " << path;
    out() << "Device serial number: " << serial;
    // Every reason line says which device it is about: like devices may
    // share a serial number, so the path comes first.
    const std::string who = path + " (serial " + serial + ")";

    // By path: devices may share a serial number, or have none.
    std::unique_ptr<DeviceAccessor> accessor(DeviceAccessor::CreateByPath(vid, pid, path.c_str()));
    if (!accessor) {
        err() << "Failed to create DeviceAccessor for device: " << who;
        return false;
    }
    auto callback = std::make_unique<UpgradeProgressCallback>(serial);
    // Shared by both exits, so the callback is never freed while still registered.
    auto release = [&] {
        accessor->unregisterCbDelegate(callback.get());
        accessor.reset();  // joins the library threads before the callback goes
        callback.reset();
    };
    accessor->registerCbDelegate(callback.get());
    accessor->resetDevice();
    // Nothing in this file posts the semaphore, so this is a pause of 2 seconds divided by
    // timeScale after the reset.
    example::waitSem(2);
    accessor->setUpgradeStrategy(strategy);

    auto count = callback->deviceCount();
    accessor->getDeviceInfo();
    uint16_t dst = 2;
    auto budget = std::chrono::duration<double>(5.0 / example::timeScale());
    // The answer gets 5 scaled seconds; without it the destination falls back to 2, the value
    // destinationFor gives for one unit.
    if (count.wait_for(budget) != std::future_status::ready) {
        err() << "Timeout waiting for device info, using default dst: " << 2 << " for device: " << who;
    } else {
        uint16_t units = count.get();
        dst = destinationFor(units);
        if (units == 0)
            err() << "Device reported no units, using default dst: " << dst << " for device: " << who;
        else
            out() << "Calculated upgrade dst: " << dst << " for dev_count: " << units;
    }

    accessor->setUpgradeDeviceDst(dst);
    // A nonzero result means the upgrade never began; the library's recorded end says why.
    int ret = accessor->startFirmwareUpgrade(software.c_str());
    if (ret != 0) {
        err() << "Failed to start firmware upgrade for: " << who << ", ret = " << ret << ": "
              << endText(upgradeEnd(accessor.get()));
        release();
        return false;
    }
    out() << "Firmware upgrade started for: " << path;

    uint16_t stalledAt = 0;
    auto* cb = callback.get();
    // The lambdas hold a raw pointer, and release runs only after pollUpgrade has returned.
    PollResult r = pollUpgrade([cb] { return cb->progress(); }, [cb] { return cb->state(); },
                               [cb](int seconds) { cb->pause(seconds); }, PollTiming{}, &stalledAt);
    if (r == PollResult::Failed)
        err() << "Upgrade failed for device: " << who << ": " << endText(upgradeEnd(accessor.get()));
    else if (r == PollResult::Stalled)
        err() << "Upgrade stalled at " << stalledAt << "% for device: " << who;
    else if (r == PollResult::TimedOut)
        err() << "Upgrade timed out for device: " << who;
    release();
    out() << "Upgrade process completed for: " << path;
    // Failed, Stalled and TimedOut all count as not upgraded.
    return r == PollResult::Success;
}

// Returns -1 for usage errors, -2 for a strategy id outside 1 to 9 and -3 when no device matches,
// which printUsage lists as exit status 255, 254 and 253.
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
    // Strategy ids map to the enum by a shift of 20 bits: id 3 becomes 3 << 20 = 0x300000.
    auto strategy = static_cast<UpdateStrategy>(id << 20);
    // The devices are looked for first: copying and checking a large file
    // takes minutes, and with nothing to upgrade it would be for nothing.
    // Listing opens nothing; what was found is told once the file passed.
    std::vector<std::string> paths;
    std::vector<std::string> serials;
    hid_device_info* devs = orvix::hid::enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    for (hid_device_info* d = devs; d; d = d->next) {
        if (d->usage_page != kUsagePage || d->usage != kUsage || !d->path)
            continue;
        paths.emplace_back(d->path);
        serials.push_back((d->serial_number && *d->serial_number) ? utf8(d->serial_number) : std::string("Unknown"));
    }
    orvix::hid::freeEnumeration(devs);
    if (paths.empty()) {
        err() << "No devices found with VID: " << vid << " and PID: " << pid;
        return -3;
    }

    // Before any device is opened or reset. The bytes checked are the bytes
    // sent: the file is checked as opened, then read once into a private
    // copy, which is checked again and sent.
    PrivateCopy firmware;
    // make returns an empty text on success, else the reason.
    const std::string unreadable = firmware.make(software, strategy);
    if (!unreadable.empty()) {
        err() << "Firmware file " << software << " is not usable: " << unreadable;
        return kExitBadFirmware;
    }
    // The library's own words: a result code alone cannot say which block or why.
    const FirmwareFileReport check = checkFirmwareFileReport(firmware.path().c_str(), strategy);
    if (check.check != FIRMWARE_FILE_OK) {
        err() << "Firmware file " << software << " is not usable: " << firmwareFileProblem(check);
        return kExitBadFirmware;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        out() << "Found device: " << paths[i];
        out() << "  Serial Number: " << serials[i];
    }

    out() << "Starting multi-threaded upgrade for " << paths.size() << " devices...";
    // This is char rather than bool because std::vector<bool> packs bits, and threads writing
    // neighbouring entries would then share a byte.
    std::vector<char> results(paths.size(), 0);
    std::vector<std::thread> threads;
    threads.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        // The threads take paths, results and firmware by reference; all are joined below before
        // any of these goes away, and every thread sends the same private copy.
        threads.emplace_back([&, i] {
            results[i]
                = upgradeDevice(paths[i], static_cast<int>(vid), static_cast<int>(pid), strategy, firmware.path())
                ? 1
                : 0;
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

// Unlike upgrade, enumerates every vendor and product, then keeps only the interfaces that match
// usage page and usage.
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
    // Each accessor is unregistered and reset before clear frees the callbacks, so no callback is
    // freed while an accessor could still call it.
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
        // Set before registering, so even the earliest answer is kept rather than printed at once.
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
    // Checked every 5 ms; the loop leaves early once every device answered, else at the scaled
    // one-second deadline.
    while (!allAnswered() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Each device's records as one block, in enumeration order.
    int status = 0;
    for (auto& o : open) {
        o.accessor->unregisterCbDelegate(o.callback.get());
        if (o.callback->answered()) {
            example::writeLines(stdout, o.callback->records());
        } else {
            err() << "no answer from " << o.path;
            // One silent device sets the failure status, but the others' records are still
            // printed.
            status = kExitSomeFailed;
        }
    }
    out() << "Device information retrieval completed.";
    closeAll();
    return status;
}

}  // namespace

// Empty args still get the name fleetflash. Fewer than two entries print the full usage and fail,
// -h or --help prints it and succeeds, and an unknown command prints the shorter usage.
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
