/*
 * Simulates HID devices behind C functions shaped like hidapi's. A single process-wide Simulator
 * holds SimDevice objects, each built by a factory registered for its kind, either from a JSON
 * scenario or by direct add calls. The scenario file is named by VYRNOS_DEVSIM and loaded when the
 * Simulator is first created. Each open handle attaches a reader and gets its own input queue;
 * pushInput copies every report to all queues, and readInput waits on a condition variable for a
 * report, an unplug or a timeout. Removing or clearing a device unplugs it, which empties its
 * queues and wakes waiting readers so that open handles fail with -1. Plug listeners hear of every
 * add and every removal.
 */
#include "devsim/devsim.h"
#include "outsidejson/outsidejson.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

namespace devsim {

SimDevice::SimDevice(DeviceIdentity id) : id_(std::move(id)) {}
SimDevice::~SimDevice() = default;

// Default for kinds that do not override it: feature reports are refused with -1, which the
// devsim_hid_*_feature_report functions pass straight back to the caller.
int SimDevice::onSendFeature(const uint8_t*, size_t)
{
    return -1;
}
int SimDevice::onGetFeature(uint8_t*, size_t)
{
    return -1;
}

// Takes the report by value so the last (or only) queue can move it in. The notify comes after the
// lock is released, so a woken reader does not at once block on mu_. With no reader attached, the
// report waits in input_.
void SimDevice::pushInput(std::vector<uint8_t> report)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        if (readers_.empty()) {
            input_.push_back(std::move(report));
        } else {
            // A copy for each reader but the last, which takes the report.
            auto last = std::prev(readers_.end());
            for (auto it = readers_.begin(); it != last; ++it)
                it->second.push_back(report);
            last->second.push_back(std::move(report));
        }
    }
    cv_.notify_all();
}

// Reader ids come from a counter that only grows, so an id freed by detachReader is never handed
// out again and a stale id finds no queue. For example, open, open, close the first, open again
// gives ids n, n+1, n+2.
int SimDevice::attachReader()
{
    std::lock_guard<std::mutex> g(mu_);
    const int id = nextReader_++;
    // operator[] creates the empty queue, and the size test below counts it. Size 1 therefore
    // means no other handle is open right now, which is also true when every earlier handle has
    // already been closed.
    auto& q = readers_[id];
    // Reports sent while no handle was open go to the first one opened.
    if (readers_.size() == 1)
        q.swap(input_);
    return id;
}

// Dropping the queue discards that handle's unread reports. Other readers' queues are untouched.
void SimDevice::detachReader(int reader)
{
    std::lock_guard<std::mutex> g(mu_);
    readers_.erase(reader);
}

// Returns the bytes copied, 0 on timeout, and -1 when the device is unplugged or the reader has no
// queue. A negative timeout waits without limit. A report longer than len is cut: a 4-byte report
// read with len 2 returns 2, and the other 2 bytes are lost.
int SimDevice::readInput(int reader, uint8_t* buf, size_t len, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(mu_);
    // The queue is looked up again on every wake because the reader may be detached while this
    // call waits.
    auto queue = [&]() -> std::deque<std::vector<uint8_t>>* {
        auto it = readers_.find(reader);
        return it == readers_.end() ? nullptr : &it->second;
    };
    // Also true when unplugged or when the queue is gone, so the wait ends and the check below
    // turns those cases into -1.
    auto ready = [&] {
        auto* q = queue();
        return !plugged_ || !q || !q->empty();
    };
    if (timeoutMs < 0)
        cv_.wait(lk, ready);
    else if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready))
        return 0;
    auto* q = queue();
    if (!plugged_ || !q)
        return -1;
    // Here the device is plugged and the queue exists, so the predicate guaranteed that the queue
    // is not empty.
    std::vector<uint8_t> r = std::move(q->front());
    q->pop_front();
    size_t n = std::min(len, r.size());
    if (n)
        std::memcpy(buf, r.data(), n);
    return static_cast<int>(n);
}

// Gives the largest backlog, either the unattached input_ or the fullest reader queue, so 0 means
// every open handle has read everything. For example, queues holding 1 and 3 reports give 3.
size_t SimDevice::pendingInput() const
{
    std::lock_guard<std::mutex> g(mu_);
    size_t n = input_.size();
    for (const auto& r : readers_)
        n = std::max(n, r.second.size());
    return n;
}

bool SimDevice::plugged() const
{
    std::lock_guard<std::mutex> g(mu_);
    return plugged_;
}

// Unplugging drops every queued report, attached and unattached, and the notify wakes blocked
// readers, which then return -1. Plugging back in restores none of them, and readers stay
// attached.
void SimDevice::setPlugged(bool plugged)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        plugged_ = plugged;
        if (!plugged) {
            input_.clear();
            for (auto& r : readers_)
                r.second.clear();
        }
    }
    cv_.notify_all();
}

namespace {
// Function-local statics are built on first use, so registerKind works even when called from
// static initializers in other files.
std::map<std::string, Factory>& kinds()
{
    static std::map<std::string, Factory> k;
    return k;
}
std::mutex& kindsLock()
{
    static std::mutex m;
    return m;
}

// Decodes UTF-8 by its lead byte: 0xF0 and up takes 3 continuation bytes, 0xE0 takes 2, 0xC0 takes
// 1, and the mask 0x3F>>extra keeps the lead's payload bits. For C3 A9: extra is 1, cp = 0xC3 &
// 0x1F = 0x03, then (0x03<<6)|(0xA9&0x3F) = 0xE9. Each code point becomes one wchar_t.
std::wstring widen(const std::string& s)
{
    std::wstring w;
    for (size_t i = 0; i < s.size();) {  // UTF-8 -> UTF-32
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            cp = c & (0x3F >> extra);
        for (size_t k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        w.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return w;
}

// A 16-bit id: a JSON number or a text in decimal or 0x hex, all of it.
// `who` names the device in errors, so a long scenario points at the culprit.
uint16_t readId(const nlohmann::json& cfg, const char* key, uint16_t def, const std::string& who)
{
    // An absent key gives the default; a present null still goes to parseId and is refused there.
    if (!cfg.contains(key))
        return def;
    const auto& v = cfg.at(key);
    const auto bad = [&](const std::string& what) {
        return std::runtime_error("scenario device " + who + ": '" + key + "' " + what
                                  + " (a number 0 to 65535, or a text like \"0x2E8A\")");
    };
    uint16_t id = 0;
    std::string why;
    if (!parseId(v, id, why))
        throw bad(why);
    return id;
}
}  // namespace

// Accepts a JSON integer from 0 to 65535, or a text of decimal digits, or "0x"/"0X" followed by
// hex digits. Anything else fills why and returns false, leaving id unchanged. For example,
// "0x2E8A" gives digits "2E8A", which is 11914.
bool parseId(const nlohmann::json& v, uint16_t& id, std::string& why)
{
    if (v.is_number_integer()) {
        const long long n = v.get<long long>();
        if (n < 0 || n > 0xFFFF) {
            why = std::to_string(n) + " is out of range";
            return false;
        }
        id = static_cast<uint16_t>(n);
        return true;
    }
    if (!v.is_string()) {
        why = "must be a whole number or a text";
        return false;
    }
    const std::string text = v.get<std::string>();
    // The size > 2 test sends a bare "0x" down the decimal path, where the 'x' fails the digit
    // check.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most 8 digits, so the conversion below cannot overflow.
    const bool ok = !digits.empty() && digits.size() <= 8 && std::all_of(digits.begin(), digits.end(), [&](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                   : std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!ok) {
        why = "\"" + text + "\" is not a number";
        return false;
    }
    const unsigned long n = std::stoul(digits, nullptr, hex ? 16 : 10);
    if (n > 0xFFFF) {
        why = "\"" + text + "\" is out of range";
        return false;
    }
    id = static_cast<uint16_t>(n);
    return true;
}

// Reads an optional whole number in [min, max]. A missing key, or a cfg that is not an object,
// gives def. Floats and non-numbers throw with a message naming the device and the key.
long long scenarioNumber(const nlohmann::json& cfg, const char* key, long long def, long long min, long long max,
                         const std::string& who)
{
    if (!cfg.is_object() || !cfg.contains(key))
        return def;
    const nlohmann::json& v = cfg.at(key);
    const auto bad = [&](const std::string& what) {
        return std::runtime_error("scenario device " + who + ": '" + key + "' " + what + " (a whole number from "
                                  + std::to_string(min) + " to " + std::to_string(max) + ")");
    };
    if (!v.is_number_integer())
        throw bad(v.is_number() ? v.dump() + " is not a whole number" : "must be a whole number");
    // Compared before any conversion: 2^32 + 66 is not 66.
    if (v.is_number_unsigned()) {
        const unsigned long long u = v.get<unsigned long long>();
        // Since u is at most max here, the cast to long long is exact. A negative max refuses
        // every unsigned value. For example, 4294967362 for "interface" (max 255) is refused, not
        // reduced.
        if (max < 0 || u > static_cast<unsigned long long>(max) || static_cast<long long>(u) < min)
            throw bad(std::to_string(u) + " is out of range");
        return static_cast<long long>(u);
    }
    const long long n = v.get<long long>();
    if (n < min || n > max)
        throw bad(std::to_string(n) + " is out of range");
    return n;
}

// A second registration of the same kind replaces the first. The constant true lets a call
// initialize a namespace-scope bool, as the tests do.
bool registerKind(const std::string& kind, Factory factory)
{
    std::lock_guard<std::mutex> g(kindsLock());
    kinds()[kind] = std::move(factory);
    return true;
}

Simulator& Simulator::instance()
{
    static Simulator* s = new Simulator();  // never destroyed: device threads may outlive main
    return *s;
}

// If the variable is unset, empty or "empty", the simulator starts with no devices. Load errors
// are printed and swallowed, and devices added before the failing entry stay.
Simulator::Simulator()
{
    const char* env = std::getenv("VYRNOS_DEVSIM");
    if (!env || !*env || std::strcmp(env, "empty") == 0)
        return;
    try {
        loadScenarioFile(env);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "device simulator: %s\n", e.what());
    }
}

// The outsidejson problem check runs on the raw text before any parse, and a non-empty answer
// refuses the file. Parse errors are rethrown as runtime_error naming the file.
void Simulator::loadScenarioFile(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot open scenario file '" + file + "'");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string why = vyrnos::outsidejson::problem(text);
    if (!why.empty())
        throw std::runtime_error("scenario file '" + file + "' refused: " + why);
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("scenario file '" + file + "' is not valid JSON: " + e.what());
    }
    loadScenario(j);
}

// Devices are added one by one in array order. A throw part-way leaves the earlier devices added.
void Simulator::loadScenario(const nlohmann::json& scenario)
{
    if (!scenario.is_object() || !scenario.contains("devices") || !scenario["devices"].is_array())
        throw std::runtime_error("scenario needs a \"devices\" array");
    for (const auto& d : scenario["devices"]) {
        if (!d.is_object() || !d.contains("kind") || !d["kind"].is_string())
            throw std::runtime_error("every scenario device needs a \"kind\" text");
        add(d["kind"].get<std::string>(), d);
    }
}

// The factory is copied out under kindsLock so it runs without that lock held. The duplicate-path
// check comes after the factory runs, so a duplicate still builds a device that is then dropped.
// notify runs after mu_ is released.
std::shared_ptr<SimDevice> Simulator::add(const std::string& kind, const nlohmann::json& cfg)
{
    Factory f;
    {
        std::lock_guard<std::mutex> g(kindsLock());
        auto it = kinds().find(kind);
        if (it == kinds().end())
            throw std::runtime_error("unknown simulated device kind '" + kind + "'");
        f = it->second;
    }
    DeviceIdentity id;
    {
        std::lock_guard<std::mutex> g(mu_);
        // The default argument is built before value() looks at cfg, so nextPath_ advances even
        // when cfg gives a path. Generated paths look like "sim:echo:<n>".
        id.path = cfg.value("path", "sim:" + kind + ":" + std::to_string(nextPath_++));
    }
    const std::string who = "'" + id.path + "' (kind '" + kind + "')";
    id.vid = readId(cfg, "vid", 0, who);
    id.pid = readId(cfg, "pid", 0, who);
    id.serial = widen(cfg.value("serial", std::string()));
    id.manufacturer = widen(cfg.value("manufacturer", std::string("Simulated")));
    id.product = widen(cfg.value("product", std::string()));
    id.release = readId(cfg, "release", 0x0100, who);
    id.usagePage = readId(cfg, "usage_page", 0xFF00, who);
    id.usage = readId(cfg, "usage", 0x0001, who);
    id.interfaceNumber = static_cast<int>(scenarioNumber(cfg, "interface", 0, -1, 255, who));
    // A factory may return null to refuse its configuration.
    std::shared_ptr<SimDevice> dev = f(id, cfg);
    if (!dev)
        throw std::runtime_error("simulated device kind '" + kind + "' refused its configuration");
    {
        std::lock_guard<std::mutex> g(mu_);
        for (const auto& d : devices_)
            if (d->identity().path == id.path)
                throw std::runtime_error("duplicate simulated path '" + id.path + "'");
        devices_.push_back(dev);
    }
    notify(id.path, true);
    return dev;
}

// Returns false for an unknown path. The device leaves the list first, so it cannot be reopened.
// Open handles still hold it, but every call on them fails once it is unplugged.
bool Simulator::remove(const std::string& path)
{
    std::shared_ptr<SimDevice> gone;
    {
        std::lock_guard<std::mutex> g(mu_);
        auto it
            = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->identity().path == path; });
        if (it == devices_.end())
            return false;
        gone = *it;
        devices_.erase(it);
    }
    gone->setPlugged(false);
    notify(path, false);
    return true;
}

namespace {
std::mutex& clearHooksLock()
{
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& clearHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
}  // namespace

// Hooks are kept for the life of the process and run on every clear.
bool registerClearHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(clearHooksLock());
    clearHooks().push_back(std::move(hook));
    return true;
}

// The list is swapped out under mu_; unplugging, notifying and running hooks all happen with no
// lock held. This lets a listener or hook call back into the simulator, including
// registerClearHook, since the hooks are run from a copy.
void Simulator::clear()
{
    std::vector<std::shared_ptr<SimDevice>> all;
    {
        std::lock_guard<std::mutex> g(mu_);
        all.swap(devices_);
    }
    for (auto& d : all) {
        d->setPlugged(false);
        notify(d->identity().path, false);
    }
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> g(clearHooksLock());
        hooks = clearHooks();
    }
    for (auto& h : hooks)
        h();
}

std::shared_ptr<SimDevice> Simulator::find(const std::string& path) const
{
    std::lock_guard<std::mutex> g(mu_);
    for (const auto& d : devices_)
        if (d->identity().path == path)
            return d;
    return nullptr;
}

// Returns a copy of the pointer list, so callers iterate without holding mu_.
std::vector<std::shared_ptr<SimDevice>> Simulator::devices() const
{
    std::lock_guard<std::mutex> g(mu_);
    return devices_;
}

// Tokens only grow, so removing one listener never affects another's token.
int Simulator::addPlugListener(PlugListener listener)
{
    std::lock_guard<std::mutex> g(mu_);
    int token = nextToken_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

void Simulator::removePlugListener(int token)
{
    std::lock_guard<std::mutex> g(mu_);
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [&](const auto& p) { return p.first == token; }),
        listeners_.end());
}

// Listeners are copied under mu_ and called outside it, so a listener may add or remove listeners.
// One removed at the same moment may still get this call.
void Simulator::notify(const std::string& path, bool arrived)
{
    std::vector<PlugListener> copy;
    {
        std::lock_guard<std::mutex> g(mu_);
        for (const auto& p : listeners_)
            copy.push_back(p.second);
    }
    for (auto& l : copy)
        l(path, arrived);
}

}  // namespace devsim

// ---- hidapi-shaped surface -------------------------------------------------

struct hid_device_
{
    // Shared ownership keeps the device alive for an open handle after remove or clear.
    std::shared_ptr<devsim::SimDevice> dev;
    int reader = 0;  // this handle's queue of input reports
    // Set by reads and writes from different threads: a pointer to a literal.
    std::atomic<const wchar_t*> error{L"Success"};
};

namespace {
// calloc zeroes the buffer, which supplies the terminator. Returns null if allocation fails; the
// result is released with free.
wchar_t* dupw(const std::wstring& s)
{
    auto* p = static_cast<wchar_t*>(std::calloc(s.size() + 1, sizeof(wchar_t)));
    if (p)
        std::wmemcpy(p, s.c_str(), s.size());
    return p;
}
bool alive(hid_device* h)
{
    return h && h->dev && h->dev->plugged();
}
}  // namespace

extern "C" {

// Forces the Simulator to be built, so the scenario from the environment loads here rather than on
// the first enumerate.
int devsim_hid_init(void)
{
    devsim::Simulator::instance();
    return 0;
}

// A vid or pid of 0 matches any value. The tail pointer keeps Simulator order, and a failed
// allocation ends the list early with what was built. For example, (0x1234, 0) filters on vid
// alone.
hid_device_info* devsim_hid_enumerate(unsigned short vid, unsigned short pid)
{
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    for (const auto& d : devsim::Simulator::instance().devices()) {
        const auto& id = d->identity();
        if ((vid && id.vid != vid) || (pid && id.pid != pid))
            continue;
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        if (!info)
            break;
        info->path = strdup(id.path.c_str());
        info->vendor_id = id.vid;
        info->product_id = id.pid;
        info->serial_number = dupw(id.serial);
        info->release_number = id.release;
        info->manufacturer_string = dupw(id.manufacturer);
        info->product_string = dupw(id.product);
        info->usage_page = id.usagePage;
        info->usage = id.usage;
        info->interface_number = id.interfaceNumber;
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void devsim_hid_free_enumeration(hid_device_info* devs)
{
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

// Opening fails for an unknown path, an unplugged device or a device whose openRefused is true.
// The reader is attached before onOpen, so a report pushed from onOpen reaches this handle.
hid_device* devsim_hid_open_path(const char* path)
{
    if (!path)
        return nullptr;
    auto dev = devsim::Simulator::instance().find(path);
    if (!dev || !dev->plugged() || dev->openRefused())
        return nullptr;
    auto* h = new hid_device_{dev};
    h->reader = dev->attachReader();
    dev->onOpen();
    return h;
}

// The error text is set only on disconnect; onWrite's result is returned as is.
int devsim_hid_write(hid_device* h, const unsigned char* data, size_t length)
{
    if (!alive(h)) {
        if (h)
            h->error = L"device disconnected";
        return -1;
    }
    return h->dev->onWrite(data, length);
}

// Skips the alive check: readInput tests plugged_ under its own lock and reports an unplug as -1,
// even one that happens while it waits.
int devsim_hid_read_timeout(hid_device* h, unsigned char* data, size_t length, int ms)
{
    if (!h || !h->dev)
        return -1;
    int r = h->dev->readInput(h->reader, data, length, ms);
    if (r < 0)
        h->error = L"device disconnected";
    return r;
}

int devsim_hid_send_feature_report(hid_device* h, const unsigned char* data, size_t length)
{
    if (!alive(h))
        return -1;
    return h->dev->onSendFeature(data, length);
}

int devsim_hid_get_feature_report(hid_device* h, unsigned char* data, size_t length)
{
    if (!alive(h))
        return -1;
    return h->dev->onGetFeature(data, length);
}

// Deleting the handle drops its reference, so a removed device is destroyed once nothing else
// holds it.
void devsim_hid_close(hid_device* h)
{
    if (!h)
        return;
    if (h->dev) {
        h->dev->onClose();
        h->dev->detachReader(h->reader);
    }
    delete h;
}

// A null handle gets a fixed text.
const wchar_t* devsim_hid_error(hid_device* h)
{
    return h ? h->error.load() : L"simulated HID error";
}

const char* devsim_hid_version_str(void)
{
    return "devsim";
}

// A null path is looked up as "". Copies at most len bytes and returns the count copied, not the
// full descriptor size. Plugged state is not checked.
int devsim_hid_report_descriptor(const char* path, unsigned char* buf, size_t len)
{
    auto dev = devsim::Simulator::instance().find(path ? path : "");
    if (!dev)
        return -1;
    auto d = dev->reportDescriptor();
    size_t n = std::min(len, d.size());
    if (n)
        std::memcpy(buf, d.data(), n);
    return static_cast<int>(n);
}

}  // extern "C"
