// C entry points for plugging simulated devices while a program runs: the
// program finds them with dlsym once its HID seam has loaded the simulator,
// so it never links the simulator itself.
#include "devsim/devsim.h"
#include "orvix_device.h"
#include "orvix_sim_upgrade.h"
#include "outsidejson/outsidejson.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

void copyError(char* err, size_t errLen, const std::string& text)
{
    if (!err || errLen == 0)
        return;
    std::strncpy(err, text.c_str(), errLen - 1);
    err[errLen - 1] = '\0';
}

char* dupString(const std::string& s)
{
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

std::string narrow(const std::wstring& w)
{
    std::string out;
    for (wchar_t c : w)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

extern "C" {

typedef void (*devsim_plug_cb)(void* ctx, const char* path, int arrived);

DEVSIM_EXPORT int devsim_add_plug_listener(devsim_plug_cb cb, void* ctx)
{
    if (!cb)
        return -1;
    return devsim::Simulator::instance().addPlugListener(
        [cb, ctx](const std::string& path, bool arrived) { cb(ctx, path.c_str(), arrived ? 1 : 0); });
}

DEVSIM_EXPORT void devsim_remove_plug_listener(int token)
{
    devsim::Simulator::instance().removePlugListener(token);
}

// Plugs one device ({"kind": ..., ...}) or every device of a scenario
// ({"devices": [...]}). Returns how many were plugged, or -1 with the reason
// in err.
DEVSIM_EXPORT int devsim_plug_json(const char* json, char* err, size_t errLen)
{
    try {
        const std::string why = vyrnos::outsidejson::problem(json ? std::string(json) : std::string());
        if (!why.empty())
            throw std::runtime_error("the device description is refused: " + why);
        const nlohmann::json doc = nlohmann::json::parse(json ? json : "");
        if (!doc.is_object())
            throw std::runtime_error("a device must be a JSON object");
        std::vector<nlohmann::json> devices;
        if (doc.contains("devices")) {
            if (!doc["devices"].is_array())
                throw std::runtime_error("\"devices\" must be an array");
            for (const auto& d : doc["devices"])
                devices.push_back(d);
        } else {
            devices.push_back(doc);
        }
        int n = 0;
        for (const auto& d : devices) {
            if (!d.is_object() || !d.contains("kind") || !d["kind"].is_string())
                throw std::runtime_error("device " + std::to_string(n) + ": missing \"kind\"");
            if (d.contains("path") && d["path"].is_string()
                && devsim::Simulator::instance().find(d["path"].get<std::string>()))
                throw std::runtime_error("device " + std::to_string(n) + ": path '" + d["path"].get<std::string>()
                                         + "' is already plugged");
            devsim::Simulator::instance().add(d["kind"].get<std::string>(), d);
            ++n;
        }
        return n;
    } catch (const std::exception& e) {
        copyError(err, errLen, e.what());
        return -1;
    }
}

DEVSIM_EXPORT int devsim_unplug(const char* path)
{
    return devsim::Simulator::instance().remove(path ? path : "") ? 1 : 0;
}

// {"devices": [{"path", "vid", "pid", "serial", "product"}]}; free with devsim_free.
DEVSIM_EXPORT char* devsim_list_json(void)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& d : devsim::Simulator::instance().devices()) {
        const auto& id = d->identity();
        list.push_back({{"path", id.path},
                        {"vid", id.vid},
                        {"pid", id.pid},
                        {"serial", narrow(id.serial)},
                        {"product", narrow(id.product)}});
    }
    return dupString(nlohmann::json{{"devices", list}}.dump());
}

// The units of the protocol device at path as it reports them now
// ({"units": [...]}, each unit as a scenario gives it, with the version it
// runs: the one an upgrade installed, if any), so that re-cabling with them
// keeps what is installed; null when no such device is plugged. Free with
// devsim_free.
DEVSIM_EXPORT char* devsim_units_json(const char* path)
{
    const auto dev = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>(path ? path : "");
    if (!dev)
        return nullptr;
    const nlohmann::json& cfg = dev->config();
    nlohmann::json units = cfg.contains("units") && cfg["units"].is_array() ? cfg["units"] : nlohmann::json::array();
    {
        // Unit i of the chain is row i of the scenario's list.
        std::lock_guard<std::mutex> g(dev->stateMutex());
        const auto& now = dev->units();
        for (size_t i = 0; i < units.size() && i < now.size(); ++i)
            if (units[i].is_object())
                units[i]["version"] = now[i].version;
    }
    return dupString(nlohmann::json{{"units", units}}.dump());
}

// Re-cables the protocol device at path: its chain becomes `units` (a JSON
// array of units as a scenario gives them: swapped, moved, replaced,
// renumbered), and the device re-enumerates at the same path as a hub
// does, with everything else of its description kept (the versions its
// units were upgraded to follow their serial numbers). 1 done, 0 with the
// reason in err.
DEVSIM_EXPORT int devsim_recable_json(const char* path, const char* units, char* err, size_t errLen)
{
    try {
        const std::string at = path ? path : "";
        const auto dev = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>(at);
        if (!dev)
            throw std::runtime_error("no protocol device is plugged at '" + at + "'");
        const std::string why = vyrnos::outsidejson::problem(units ? std::string(units) : std::string());
        if (!why.empty())
            throw std::runtime_error("the units are refused: " + why);
        const nlohmann::json list = nlohmann::json::parse(units ? units : "");
        if (!list.is_array() || list.empty())
            throw std::runtime_error("the units must be a JSON array of at least one unit");
        nlohmann::json cfg = dev->config();
        cfg["units"] = list;
        cfg["path"] = at;
        cfg["kind"] = "orvix";
        const nlohmann::json before = dev->config();
        devsim::Simulator::instance().remove(at);
        try {
            devsim::Simulator::instance().add("orvix", cfg);
        } catch (const std::exception&) {
            // A refused chain: the device comes back as it was.
            nlohmann::json again = before;
            again["path"] = at;
            devsim::Simulator::instance().add("orvix", again);
            throw;
        }
        return 1;
    } catch (const std::exception& e) {
        copyError(err, errLen, e.what());
        return 0;
    }
}

// The next upgrade of the protocol device at path is cut (the device
// unplugged) once a block has taken `percent` % of its bytes (0: at its
// first block info; 100: a block whole, before its verdict). 1 armed, 0
// when no such device is plugged.
DEVSIM_EXPORT int devsim_cut_upgrade_at(const char* path, int percent)
{
    const auto dev = devsim::Simulator::instance().findAs<devsim::OrvixSimDevice>(path ? path : "");
    const auto model = dev ? devsim::orvixUpgradeModel(*dev) : nullptr;
    if (!model)
        return 0;
    model->cutAt(percent);
    return 1;
}

DEVSIM_EXPORT void devsim_free(char* p)
{
    std::free(p);
}

}  // extern "C"
