// Device simulator: stands in for USB HID hardware in tests and by hand.
// Selected by VYRNOS_DEVSIM=<scenario.json> (or "empty" for a bare simulator that
// tests fill themselves); the libraries load it through their HID seam.
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define DEVSIM_EXPORT __attribute__((visibility("default")))

namespace devsim {

struct DEVSIM_EXPORT DeviceIdentity
{
    std::string path;
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::wstring serial;
    std::wstring manufacturer;
    std::wstring product;
    uint16_t release = 0x0100;
    uint16_t usagePage = 0xFF00;
    uint16_t usage = 0x0001;
    int interfaceNumber = 0;
};

// One simulated HID interface. Kinds derive from it and model the firmware.
class DEVSIM_EXPORT SimDevice
{
public:
    explicit SimDevice(DeviceIdentity id);
    virtual ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const DeviceIdentity& identity() const { return id_; }

    // Host -> device. Return what hidapi would: bytes taken, or -1.
    virtual int onWrite(const uint8_t* data, size_t len) = 0;
    virtual int onSendFeature(const uint8_t* data, size_t len);
    virtual int onGetFeature(uint8_t* data, size_t len);
    virtual std::vector<uint8_t> reportDescriptor() const { return {}; }
    virtual void onOpen() {}
    virtual void onClose() {}

    // Device -> host: one input report, as hidraw delivers it: a copy to
    // every open handle. With none open it waits for the next one.
    void pushInput(std::vector<uint8_t> report);
    // A handle's own queue of input reports, from open to close.
    int attachReader();
    void detachReader(int reader);
    // Blocks up to timeoutMs (-1: for ever); 0 on time-out, -1 once unplugged.
    virtual int readInput(int reader, uint8_t* buf, size_t len, int timeoutMs);
    size_t pendingInput() const;

    bool plugged() const;
    void setPlugged(bool plugged);
    // Refuse every open while set (a device held by another program).
    void setOpenRefused(bool refused) { openRefused_ = refused; }
    bool openRefused() const { return openRefused_; }

private:
    DeviceIdentity id_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::vector<uint8_t>> input_;  // reports no handle has seen yet
    std::map<int, std::deque<std::vector<uint8_t>>> readers_;
    int nextReader_ = 1;
    bool plugged_ = true;
    bool openRefused_ = false;
};

// A 16-bit id as scenarios write it: a JSON number 0 to 65535, or a text of
// decimal digits or 0x hex digits, all of it. False with `why` set (what is
// wrong with the value) when it is none of these. For the simulator's kinds.
bool parseId(const nlohmann::json& v, uint16_t& id, std::string& why);

// A whole number a scenario gives for `key` of the object `cfg`, or `def`
// when it gives none. Anything else (a fraction, a text, a number outside
// min..max) throws a runtime_error naming `who` and the key: a scenario is
// refused, never read with its number cut to fit.
long long scenarioNumber(const nlohmann::json& cfg, const char* key, long long def, long long min, long long max,
                         const std::string& who);

using Factory = std::function<std::shared_ptr<SimDevice>(const DeviceIdentity&, const nlohmann::json& cfg)>;

// Device kinds register themselves at load time, e.g. with a static
// `const bool registered = devsim::registerKind("orvix", ...)`.
DEVSIM_EXPORT bool registerKind(const std::string& kind, Factory factory);

// Runs `hook` whenever Simulator::clear() empties the bus: what a kind keeps
// across plugs (a device's installed firmware) lasts until then.
DEVSIM_EXPORT bool registerClearHook(std::function<void()> hook);

class DEVSIM_EXPORT Simulator
{
public:
    static Simulator& instance();

    // Scenario: {"devices": [{"kind": "...", "path": "...", "vid": n, "pid": n,
    //   "serial": "...", "manufacturer": "...", "product": "...", ...kind keys}]}
    // Throws std::runtime_error with a readable message on a bad scenario.
    void loadScenarioFile(const std::string& file);
    void loadScenario(const nlohmann::json& scenario);

    // Plugs a device in; the path is made up when the config gives none.
    std::shared_ptr<SimDevice> add(const std::string& kind, const nlohmann::json& cfg);
    // Unplugs it: open handles fail from now on. False if no such path.
    bool remove(const std::string& path);
    void clear();

    std::shared_ptr<SimDevice> find(const std::string& path) const;
    std::vector<std::shared_ptr<SimDevice>> devices() const;

    template <typename T> std::shared_ptr<T> findAs(const std::string& path) const
    {
        return std::dynamic_pointer_cast<T>(find(path));
    }

    // Hot-plug notifications (path, arrived) for the program's detector.
    using PlugListener = std::function<void(const std::string& path, bool arrived)>;
    int addPlugListener(PlugListener listener);
    void removePlugListener(int token);

private:
    Simulator();
    void notify(const std::string& path, bool arrived);

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<SimDevice>> devices_;
    std::vector<std::pair<int, PlugListener>> listeners_;
    int nextToken_ = 1;
    int nextPath_ = 0;
};

}  // namespace devsim

// hidapi-shaped entry points the libraries' HID seam binds to.
extern "C" {
struct hid_device_info;
typedef struct hid_device_ hid_device;
DEVSIM_EXPORT int devsim_hid_init(void);
DEVSIM_EXPORT struct hid_device_info* devsim_hid_enumerate(unsigned short vid, unsigned short pid);
DEVSIM_EXPORT void devsim_hid_free_enumeration(struct hid_device_info* devs);
DEVSIM_EXPORT hid_device* devsim_hid_open_path(const char* path);
DEVSIM_EXPORT int devsim_hid_write(hid_device* dev, const unsigned char* data, size_t length);
DEVSIM_EXPORT int devsim_hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int ms);
DEVSIM_EXPORT int devsim_hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length);
DEVSIM_EXPORT int devsim_hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length);
DEVSIM_EXPORT void devsim_hid_close(hid_device* dev);
DEVSIM_EXPORT const wchar_t* devsim_hid_error(hid_device* dev);
DEVSIM_EXPORT const char* devsim_hid_version_str(void);
DEVSIM_EXPORT int devsim_hid_report_descriptor(const char* path, unsigned char* buf, size_t len);
}
