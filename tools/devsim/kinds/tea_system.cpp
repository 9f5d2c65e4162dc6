// Kind "tea": a system of outside-SDK units as the USB bus sees it, one
// telephony HID interface. The units behind it are simulated by our TEA SDK
// stand-in, which takes their description from this device's "sdk" member
// (the tea_sdk_config.json format) and, while the system restarts, takes the
// interface off the bus and puts it back, as a real system does.
//
// Keys: "sdk" (object, required); the identity defaults to vid 0x2A5F,
// pid 0x2005, usage page 0x0B, usage 0x05 (the interface the program keeps).
#include <devsim/devsim.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace devsim {
namespace {

class TeaSystemDevice : public SimDevice
{
public:
    using SimDevice::SimDevice;
    // Telephony output reports (lights): taken and ignored.
    int onWrite(const uint8_t*, size_t len) override { return static_cast<int>(len); }
};

// The system on the bus: one per simulator (the SDK drives one system).
struct TeaBus
{
    std::mutex mu;
    std::string path;
    nlohmann::json cfg;  // as added, with its path, to put it back the same
    std::string sdk;
    bool offBySdk = false;     // taken off by a restart, to be put back
    bool sdkChanging = false;  // the SDK itself is taking it off or back
    // Who hears of the system being unplugged or plugged by someone else
    // (the SDK stand-in): token -> callback. Held while they run, so an
    // unwatch waits for a running one.
    std::mutex watchMu;
    std::map<int, std::pair<void (*)(void*, int), void*>> watchers;
    int nextToken = 1;
    int listenerToken = 0;
};

TeaBus& bus()
{
    static TeaBus* b = new TeaBus;  // SDK threads may call in after main
    return *b;
}

const bool registered = registerKind("tea", [](const DeviceIdentity& given, const nlohmann::json& cfg) {
    if (!cfg.contains("sdk") || !cfg["sdk"].is_object())
        throw std::runtime_error("a \"tea\" device needs an \"sdk\" object (the units behind it)");
    DeviceIdentity id = given;
    if (!cfg.contains("vid"))
        id.vid = 0x2A5F;
    if (!cfg.contains("pid"))
        id.pid = 0x2005;
    if (!cfg.contains("usage_page"))
        id.usagePage = 0x000B;
    if (!cfg.contains("usage"))
        id.usage = 0x0005;
    TeaBus& b = bus();
    std::lock_guard<std::mutex> g(b.mu);
    b.path = id.path;
    b.cfg = cfg;
    b.cfg["path"] = id.path;
    b.sdk = cfg["sdk"].dump();
    b.offBySdk = false;
    return std::make_shared<TeaSystemDevice>(id);
});

}  // namespace
}  // namespace devsim

// Looked up by the SDK stand-in in the running process (the simulator is
// loaded with global symbols); absent when the simulator is not in use.
extern "C" {

// The "sdk" member of the system on the bus, as JSON text; null without one.
DEVSIM_EXPORT const char* devsim_tea_sdk_config(void)
{
    devsim::TeaBus& b = devsim::bus();
    std::lock_guard<std::mutex> g(b.mu);
    return b.path.empty() ? nullptr : b.sdk.c_str();
}

// Calls cb(ctx, present) when the system's interface leaves or returns by
// someone else's hand (devsimctl, a test), not by the SDK's own restarts.
// Returns a token for devsim_tea_unwatch, or -1.
DEVSIM_EXPORT int devsim_tea_watch(void (*cb)(void*, int), void* ctx)
{
    if (!cb)
        return -1;
    devsim::TeaBus& b = devsim::bus();
    int token;
    bool listen = false;
    {
        std::lock_guard<std::mutex> w(b.watchMu);
        token = b.nextToken++;
        b.watchers[token] = {cb, ctx};
        listen = b.listenerToken == 0;
        if (listen)
            b.listenerToken = -1;
    }
    if (listen) {
        const int t = devsim::Simulator::instance().addPlugListener([](const std::string& path, bool arrived) {
            devsim::TeaBus& bb = devsim::bus();
            {
                std::lock_guard<std::mutex> g(bb.mu);
                if (path != bb.path || bb.sdkChanging)
                    return;
            }
            std::lock_guard<std::mutex> w(bb.watchMu);
            for (const auto& kv : bb.watchers)
                kv.second.first(kv.second.second, arrived ? 1 : 0);
        });
        std::lock_guard<std::mutex> w(b.watchMu);
        b.listenerToken = t;
    }
    return token;
}

DEVSIM_EXPORT void devsim_tea_unwatch(int token)
{
    devsim::TeaBus& b = devsim::bus();
    std::lock_guard<std::mutex> w(b.watchMu);
    b.watchers.erase(token);
}

// Takes the system's interface off the bus (0) or puts it back (1), with the
// plug notifications a real restart gives. 0 done, -1 no system.
DEVSIM_EXPORT int devsim_tea_set_present(int present)
{
    devsim::TeaBus& b = devsim::bus();
    std::unique_lock<std::mutex> g(b.mu);
    if (b.path.empty())
        return -1;
    const std::string path = b.path;
    const nlohmann::json cfg = b.cfg;
    if (!present) {
        b.sdkChanging = true;
        g.unlock();
        // A system someone else unplugged stays unplugged.
        const bool removed = devsim::Simulator::instance().remove(path);
        g.lock();
        b.sdkChanging = false;
        b.offBySdk = removed;
        return removed ? 0 : -1;
    }
    if (!b.offBySdk)
        return 0;
    b.offBySdk = false;
    b.sdkChanging = true;
    g.unlock();
    int rc = 0;
    try {
        devsim::Simulator::instance().add("tea", cfg);
    } catch (const std::exception&) {
        rc = -1;
    }
    g.lock();
    b.sdkChanging = false;
    return rc;
}

}  // extern "C"
