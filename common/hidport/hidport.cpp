/*
 * Sends every HID call through a table of function pointers that is chosen once. The table holds
 * either hidapi's functions with a sysfs reader for report descriptors, or the simulator's entry
 * points loaded with dlopen when VYRNOS_DEVSIM is non-empty. The first call to any public function
 * builds the table and runs its init under the global lock. Enumerate, free, open and close also
 * take that lock, while reads, writes, feature reports, error and version calls go straight
 * through. The second half parses report descriptors into per-id bit totals, from which the output
 * report length and the presence of a feature report are worked out.
 */
#include "hidport.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace vyrnos::hidport {
namespace {

// Every pointer is filled from a single source, either hidapi or the simulator, so one process
// never mixes real and simulated calls.
struct Api
{
    int (*init)();
    hid_device_info* (*enumerate)(unsigned short, unsigned short);
    void (*free_enumeration)(hid_device_info*);
    hid_device* (*open_path)(const char*);
    int (*write)(hid_device*, const unsigned char*, size_t);
    int (*read_timeout)(hid_device*, unsigned char*, size_t, int);
    int (*send_feature_report)(hid_device*, const unsigned char*, size_t);
    int (*get_feature_report)(hid_device*, unsigned char*, size_t);
    void (*close)(hid_device*);
    const wchar_t* (*error)(hid_device*);
    const char* (*version_str)();
    int (*report_descriptor)(const char*, unsigned char*, size_t);
    bool simulated;
};

// Works only from the last path component: "/dev/hidraw3" gives node "hidraw3". A file longer than
// len is cut to len bytes without any error, and an empty file returns 0.
int sysfsReportDescriptor(const char* path, unsigned char* buf, size_t len)
{
    // "/dev/hidrawN" -> "/sys/class/hidraw/hidrawN/device/report_descriptor"
    std::string p(path ? path : "");
    auto slash = p.rfind('/');
    std::string node = slash == std::string::npos ? p : p.substr(slash + 1);
    // rfind at position 0 is a prefix test, so a node not starting with "hidraw" has no sysfs
    // descriptor and returns -1.
    if (node.rfind("hidraw", 0) != 0)
        return -1;
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return -1;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t n = bytes.size() < len ? bytes.size() : len;
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), buf);
    return static_cast<int>(n);
}

Api realApi()
{
    return Api{hid_init,  hid_enumerate,    hid_free_enumeration,    hid_open_path,
               hid_write, hid_read_timeout, hid_send_feature_report, hid_get_feature_report,
               hid_close, hid_error,        hid_version_str,         sysfsReportDescriptor,
               false};
}

// Yields false when the symbol is absent, which stops the chain of binds in simApi at the first
// missing entry point.
template <typename F> bool bind(void* lib, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

Api simApi()
{
    const char* explicitLib = std::getenv("VYRNOS_DEVSIM_LIB");
    const char* libName = explicitLib && *explicitLib ? explicitLib : "libvyrnos_devsim.so";
    void* lib = dlopen(libName, RTLD_NOW | RTLD_GLOBAL);
    // The search beside this module is tried only for the default name; a library named in
    // VYRNOS_DEVSIM_LIB is loaded exactly as given.
    if (!lib && !(explicitLib && *explicitLib)) {
        // Beside the module that holds this code: sanitizer runtimes intercept
        // dlopen, so the caller's $ORIGIN run path is not searched then.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&realApi), &info) && info.dli_fname) {
            std::string dir(info.dli_fname);
            // The trailing slash is kept. If dli_fname has no slash, find_last_of gives npos, npos
            // + 1 wraps to 0, and dir is empty, so the plain name is tried again.
            dir = dir.substr(0, dir.find_last_of('/') + 1);
            lib = dlopen((dir + libName).c_str(), RTLD_NOW | RTLD_GLOBAL);
        }
    }
    if (!lib) {
        // Never fall back to real hardware when a simulation was asked for;
        // a missing simulator is a set-up matter, not a crash.
        std::fprintf(stderr, "VYRNOS_DEVSIM is set but the device simulator (%s) cannot be loaded: %s\n", libName,
                     dlerror());
        std::fflush(stderr);
        // _Exit runs no atexit handlers or static destructors and does not flush streams, hence
        // the explicit fflush above.
        std::_Exit(kSimulatorMissingExit);
    }
    Api a{};
    // The && chain stops at the first missing symbol. The partly filled table is never returned,
    // because the failure path exits.
    bool ok = bind(lib, "devsim_hid_init", a.init) && bind(lib, "devsim_hid_enumerate", a.enumerate)
        && bind(lib, "devsim_hid_free_enumeration", a.free_enumeration)
        && bind(lib, "devsim_hid_open_path", a.open_path) && bind(lib, "devsim_hid_write", a.write)
        && bind(lib, "devsim_hid_read_timeout", a.read_timeout)
        && bind(lib, "devsim_hid_send_feature_report", a.send_feature_report)
        && bind(lib, "devsim_hid_get_feature_report", a.get_feature_report) && bind(lib, "devsim_hid_close", a.close)
        && bind(lib, "devsim_hid_error", a.error) && bind(lib, "devsim_hid_version_str", a.version_str)
        && bind(lib, "devsim_hid_report_descriptor", a.report_descriptor);
    if (!ok) {
        std::fprintf(stderr, "the device simulator library (%s) lacks a HID entry point\n", libName);
        std::fflush(stderr);
        std::_Exit(kSimulatorMissingExit);
    }
    a.simulated = true;
    return a;
}

std::mutex& globalLock()
{
    // A function-local static exists before its first use, so api() can lock it however static
    // initialisation is ordered.
    static std::mutex m;
    return m;
}

const Api& api()
{
    // The lambda runs once even if several threads call first, since the others wait for it. The
    // value returned by init is ignored.
    static const Api a = [] {
        const char* sim = std::getenv("VYRNOS_DEVSIM");
        Api chosen = (sim && *sim) ? simApi() : realApi();
        std::lock_guard<std::mutex> g(globalLock());
        chosen.init();
        return chosen;
    }();
    return a;
}

}  // namespace

int init()
{
    // Only forces the table to be built, so it returns 0 whatever the backend's init returned.
    api();
    return 0;
}

hid_device_info* enumerate(unsigned short vid, unsigned short pid)
{
    const Api& a = api();
    std::lock_guard<std::mutex> g(globalLock());
    return a.enumerate(vid, pid);
}

void freeEnumeration(hid_device_info* devs)
{
    const Api& a = api();
    std::lock_guard<std::mutex> g(globalLock());
    a.free_enumeration(devs);
}

hid_device* openPath(const char* path)
{
    const Api& a = api();
    std::lock_guard<std::mutex> g(globalLock());
    return a.open_path(path);
}

int write(hid_device* dev, const unsigned char* data, size_t length)
{
    // No lock here, matching the header: per-device transfers bypass the serialisation used for
    // enumerate and open.
    return api().write(dev, data, length);
}

int readTimeout(hid_device* dev, unsigned char* data, size_t length, int ms)
{
    return api().read_timeout(dev, data, length, ms);
}

int sendFeatureReport(hid_device* dev, const unsigned char* data, size_t length)
{
    return api().send_feature_report(dev, data, length);
}

int getFeatureReport(hid_device* dev, unsigned char* data, size_t length)
{
    return api().get_feature_report(dev, data, length);
}

void close(hid_device* dev)
{
    const Api& a = api();
    std::lock_guard<std::mutex> g(globalLock());
    a.close(dev);
}

const wchar_t* error(hid_device* dev)
{
    return api().error(dev);
}

const char* versionStr()
{
    return api().version_str();
}

std::vector<uint8_t> reportDescriptor(const char* path)
{
    // The result of the sysfs reader is capped at 4096 bytes. Both -1 (unreadable) and 0 (empty)
    // end up as an empty vector.
    std::vector<uint8_t> buf(4096);
    int n = api().report_descriptor(path, buf.data(), buf.size());
    if (n <= 0)
        return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

bool simulated()
{
    return api().simulated;
}

namespace {
// acc + size * count without wrapping: a sum past 32 bits stays at the top.
uint32_t addBits(uint32_t acc, uint32_t size, uint32_t count)
{
    // Widening to 64 bits keeps the product exact. For example, 0x80000000 plus 2^31 × 1 gives
    // 2^32, which is clamped to UINT32_MAX instead of wrapping to 0.
    const uint64_t sum = uint64_t(acc) + uint64_t(size) * uint64_t(count);
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}
}  // namespace

std::vector<ReportInfo> parseReportDescriptor(const std::vector<uint8_t>& d)
{
    std::vector<ReportInfo> out;
    uint32_t reportSize = 0, reportCount = 0;
    uint8_t reportId = 0;
    struct Saved
    {
        uint32_t size, count;
        uint8_t id;
    };
    std::vector<Saved> stack;
    // Finds or appends the record for an id. The reference is used only before the next call,
    // because push_back can move the elements.
    auto entry = [&](uint8_t id) -> ReportInfo& {
        for (auto& r : out)
            if (r.id == id)
                return r;
        out.push_back(ReportInfo{id, 0, 0, 0});
        return out.back();
    };
    size_t i = 0;
    while (i < d.size()) {
        uint8_t prefix = d[i];
        // A long item is 0xFE, a data length byte, a tag byte, then the data, so it spans 3 +
        // length bytes.
        if (prefix == 0xFE) {  // long item: skip it whole
            if (i + 2 >= d.size())
                break;
            i += 3 + d[i + 1];
            continue;
        }
        // A size code of 3 means four data bytes, not three.
        size_t sz = prefix & 0x03;
        if (sz == 3)
            sz = 4;
        // An item whose data would run past the end stops parsing. Only whole items before it
        // count, and data is never read beyond d.size().
        if (i + 1 + sz > d.size())
            break;  // truncated item
        uint32_t value = 0;
        // Item data is little-endian: bytes 0xFF 0x0F give 0x0FFF.
        for (size_t k = 0; k < sz; ++k)
            value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
        // Clearing the two size bits leaves the tag and type, so 0x75 and 0x77 both count as
        // Report Size.
        uint8_t tag = prefix & 0xFC;
        switch (tag) {
        case 0x74:
            reportSize = value;
            break;  // Report Size
        case 0x94:
            reportCount = value;
            break;  // Report Count
        case 0x84:
            reportId = static_cast<uint8_t>(value);
            // Registers the id even with no main items yet, which is why the length and feature
            // checks also test the bit totals. Main items before any Report ID count under id 0.
            entry(reportId);
            break;  // Report ID
        case 0xA4:
            stack.push_back({reportSize, reportCount, reportId});
            break;  // Push
        case 0xB4:  // Pop
            // A Pop with nothing pushed leaves the global state unchanged.
            if (!stack.empty()) {
                reportSize = stack.back().size;
                reportCount = stack.back().count;
                reportId = stack.back().id;
                stack.pop_back();
            }
            break;
        case 0x80: {  // Input
            auto& r = entry(reportId);
            r.inputBits = addBits(r.inputBits, reportSize, reportCount);
            break;
        }
        case 0x90: {  // Output
            auto& r = entry(reportId);
            r.outputBits = addBits(r.outputBits, reportSize, reportCount);
            break;
        }
        case 0xB0: {  // Feature
            auto& r = entry(reportId);
            r.featureBits = addBits(r.featureBits, reportSize, reportCount);
            break;
        }
        default:
            break;
        }
        i += 1 + sz;
    }
    return out;
}

int outputReportLength(const std::vector<uint8_t>& desc, uint8_t reportId)
{
    for (const auto& r : parseReportDescriptor(desc))
        if (r.id == reportId && r.outputBits > 0) {
            // Whole bytes plus one for the id: 8 × 63 = 504 bits gives 63 + 1 = 64. 8 × 4096 bits
            // gives 4097, which is past kMaxReportLength.
            const uint64_t bytes = (uint64_t(r.outputBits) + 7) / 8 + 1;
            return bytes > uint64_t(kMaxReportLength) ? kReportOutOfRange : static_cast<int>(bytes);
        }
    return 0;
}

bool hasFeatureReport(const std::vector<uint8_t>& desc, uint8_t reportId)
{
    for (const auto& r : parseReportDescriptor(desc))
        if (r.id == reportId && r.featureBits > 0)
            return true;
    return false;
}

}  // namespace vyrnos::hidport
