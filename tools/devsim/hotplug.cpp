// C entry points for plugging simulated devices while a program runs: the
// program finds them with dlsym once its HID seam has loaded the simulator,
// so it never links the simulator itself.
#include "devsim/devsim.h"
#include "outsidejson/outsidejson.h"

#include <cstdlib>
#include <cstring>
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

DEVSIM_EXPORT void devsim_free(char* p)
{
    std::free(p);
}

}  // extern "C"
