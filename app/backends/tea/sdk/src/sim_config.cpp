/*
 * Turns JSON text into a SimConfig or a single SimUnit, checking types, required keys and value
 * ranges along the way. The public parse functions first ask outsidejson::problem about the text,
 * then hand the parsed nlohmann tree to readConfig or readUnit, which fill default-initialised
 * structs through the take helpers and check them with range and object. Any failed check throws
 * BadConfig with a dotted path such as units[1].sn, and the public functions turn every exception
 * into an error text and a false return.
 */
#include "sim_config.h"

#include "outsidejson/outsidejson.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

namespace TeaInsideSdk {

namespace {

using nlohmann::json;

// A distinct type for validation failures; the public functions catch std::exception, so it is
// reported the same way as JSON syntax errors.
struct BadConfig : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Prefixes the message with the JSON path, e.g. fail("system.device_mode", "x") throws
// "system.device_mode: x". It always throws.
void fail(const std::string& where, const std::string& what)
{
    throw BadConfig(where + ": " + what);
}

// Each specialization leaves *out untouched when the key is absent, so the struct's default stays,
// and throws when the key holds the wrong JSON type.
template <typename T> void take(const json& obj, const char* key, const std::string& where, T* out);

template <> void take<bool>(const json& obj, const char* key, const std::string& where, bool* out)
{
    auto it = obj.find(key);
    if (it == obj.end())
        return;
    if (!it->is_boolean())
        fail(where + "." + key, "must be true or false");
    *out = it->get<bool>();
}

template <> void take<int>(const json& obj, const char* key, const std::string& where, int* out)
{
    auto it = obj.find(key);
    if (it == obj.end())
        return;
    // is_number_integer holds for signed and unsigned integers but not for a value such as 1.5.
    if (!it->is_number_integer())
        fail(where + "." + key, "must be an integer");
    *out = it->get<int>();
}

template <> void take<uint32_t>(const json& obj, const char* key, const std::string& where, uint32_t* out)
{
    auto it = obj.find(key);
    if (it == obj.end())
        return;
    // is_number_unsigned rejects negative integers and any number with a fraction.
    if (!it->is_number_unsigned())
        fail(where + "." + key, "must be a non-negative integer");
    *out = it->get<uint32_t>();
}

template <> void take<float>(const json& obj, const char* key, const std::string& where, float* out)
{
    auto it = obj.find(key);
    if (it == obj.end())
        return;
    // is_number accepts integers too, so 1 and 1.0 both become 1.0f.
    if (!it->is_number())
        fail(where + "." + key, "must be a number");
    *out = it->get<float>();
}

template <> void take<std::string>(const json& obj, const char* key, const std::string& where, std::string* out)
{
    auto it = obj.find(key);
    if (it == obj.end())
        return;
    if (!it->is_string())
        fail(where + "." + key, "must be a text");
    *out = it->get<std::string>();
}

void range(const std::string& where, double v, double lo, double hi)
{
    // Both bounds are inclusive, and a NaN also fails this negated test. Bounds print through
    // std::to_string, so range("w", 2, 0, 1) throws "w: out of range 0.000000 to 1.000000".
    if (!(v >= lo && v <= hi))
        fail(where, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
}

const json& object(const json& v, const std::string& where)
{
    if (!v.is_object())
        fail(where, "must be an object");
    // Returns its argument so a caller can check and bind in one step, as readConfig does for each
    // section.
    return v;
}

SimUnit readUnit(const json& v, const std::string& where)
{
    object(v, where);
    SimUnit u;
    // take skips absent keys, so the three required keys are checked here first; a missing or
    // non-text value fails before any field is read.
    for (const char* key : {"sn", "product_name", "zunfel_version"}) {
        auto it = v.find(key);
        if (it == v.end() || !it->is_string())
            fail(where + "." + key, "required text");
    }
    take(v, "sn", where, &u.sn);
    // An empty serial passes the check above, so it is refused here; readConfig also relies on sn
    // for its duplicate test.
    if (u.sn.empty())
        fail(where + ".sn", "must not be empty");
    take(v, "product_name", where, &u.product_name);
    take(v, "zunfel_version", where, &u.zunfel_version);
    take(v, "product_type", where, &u.product_type);
    take(v, "connected", where, &u.connected);
    take(v, "microphone", where, &u.microphone);
    take(v, "speaker", where, &u.speaker);
    take(v, "speaker_mute", where, &u.speaker_mute);
    take(v, "speaker_max_volume", where, &u.speaker_max_volume);
    // Each range check runs whether or not the key was present, so it also applies to the struct's
    // default value.
    range(where + ".speaker_max_volume", u.speaker_max_volume, 0, 1);
    take(v, "microphone_delay_ms", where, &u.microphone_delay_ms);
    range(where + ".microphone_delay_ms", u.microphone_delay_ms, 0, kSimMaxMicrophoneDelayMs);
    take(v, "zooming_mode", where, &u.zooming_mode);
    range(where + ".zooming_mode", u.zooming_mode, 0, 1);
    take(v, "range_mode", where, &u.range_mode);
    range(where + ".range_mode", u.range_mode, 0, 1);
    take(v, "orientation_mode", where, &u.orientation_mode);
    // orientation_mode allows 0 to 2, while the two modes above allow only 0 or 1.
    range(where + ".orientation_mode", u.orientation_mode, 0, 2);
    // Optional; when present, every entry must be text, and one bad entry fails the whole unit.
    auto log = v.find("log");
    if (log != v.end()) {
        if (!log->is_array())
            fail(where + ".log", "must be an array of texts");
        for (const auto& line : *log) {
            if (!line.is_string())
                fail(where + ".log", "must be an array of texts");
            u.log.push_back(line.get<std::string>());
        }
    }
    return u;
}

SimConfig readConfig(const json& root)
{
    // Every top-level section is optional; absent sections keep SimConfig's defaults.
    object(root, "config");
    SimConfig c;
    auto sys = root.find("system");
    if (sys != root.end()) {
        const json& s = object(*sys, "system");
        take(s, "device_mode", "system", &c.system.device_mode);
        range("system.device_mode", c.system.device_mode, 0, 1);
        take(s, "working_mode", "system", &c.system.working_mode);
        range("system.working_mode", c.system.working_mode, 0, 1);
        take(s, "speaker_eq_mode", "system", &c.system.speaker_eq_mode);
        range("system.speaker_eq_mode", c.system.speaker_eq_mode, 0, 1);
        take(s, "speaker_overall_volume", "system", &c.system.speaker_overall_volume);
        range("system.speaker_overall_volume", c.system.speaker_overall_volume, 0, 1);
        take(s, "microphone_overall_mute", "system", &c.system.microphone_overall_mute);
        take(s, "report_mute", "system", &c.system.report_mute);
        take(s, "ai_ns_aggressiveness", "system", &c.system.ai_ns_aggressiveness);
        range("system.ai_ns_aggressiveness", c.system.ai_ns_aggressiveness, 0, 1);
        take(s, "traditional_ns_aggressiveness", "system", &c.system.traditional_ns_aggressiveness);
        range("system.traditional_ns_aggressiveness", c.system.traditional_ns_aggressiveness, 0, 1);
    }
    auto units = root.find("units");
    if (units != root.end()) {
        if (!units->is_array())
            fail("units", "must be an array");
        // Serial numbers must be unique across units: if units[0] and units[1] both have sn "A",
        // the second fails as units[1].sn.
        std::set<std::string> seen;
        for (size_t i = 0; i < units->size(); ++i) {
            std::string where = "units[" + std::to_string(i) + "]";
            SimUnit u = readUnit((*units)[i], where);
            if (!seen.insert(u.sn).second)
                fail(where + ".sn", "serial number \"" + u.sn + "\" appears twice");
            c.units.push_back(u);
        }
    }
    auto ota = root.find("ota");
    if (ota != root.end()) {
        const json& o = object(*ota, "ota");
        take(o, "step_ms", "ota", &c.ota.step_ms);
        range("ota.step_ms", c.ota.step_ms, 0, 600000);
        take(o, "result", "ota", &c.ota.result);
        take(o, "new_version", "ota", &c.ota.new_version);
        take(o, "reboot", "ota", &c.ota.reboot);
    }
    auto reboot = root.find("reboot");
    if (reboot != root.end()) {
        const json& r = object(*reboot, "reboot");
        take(r, "offline_ms", "reboot", &c.reboot_offline_ms);
        range("reboot.offline_ms", c.reboot_offline_ms, 0, 600000);
        take(r, "after_init_ms", "reboot", &c.reboot_after_init_ms);
        range("reboot.after_init_ms", c.reboot_after_init_ms, 0, 3600000);
    }
    auto audio = root.find("audio");
    if (audio != root.end()) {
        const json& a = object(*audio, "audio");
        take(a, "interval_ms", "audio", &c.audio.interval_ms);
        range("audio.interval_ms", c.audio.interval_ms, 0, 600000);
        take(a, "sample_rate", "audio", &c.audio.sample_rate);
        take(a, "channels", "audio", &c.audio.channels);
        take(a, "bits_per_sample", "audio", &c.audio.bits_per_sample);
        take(a, "block_bytes", "audio", &c.audio.block_bytes);
        range("audio.block_bytes", c.audio.block_bytes, 0, 1 << 20);
    }
    auto errors = root.find("errors");
    if (errors != root.end()) {
        const json& e = object(*errors, "errors");
        // Every key under errors is copied as it stands, and its value must be an integer; an
        // empty object adds no entries.
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (!it->is_number_integer())
                fail("errors." + it.key(), "must be an integer error code");
            c.errors[it.key()] = it->get<int>();
        }
    }
    return c;
}

}  // namespace

bool parseSimConfig(const std::string& text, SimConfig* out, std::string* error)
{
    try {
        // Text that outsidejson::problem objects to is refused before parsing, with that reason
        // following "refused: ".
        const std::string why = vyrnos::outsidejson::problem(text);
        if (!why.empty())
            throw std::runtime_error("refused: " + why);
        *out = readConfig(json::parse(text));
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

bool parseSimUnit(const std::string& text, SimUnit* out, std::string* error)
{
    try {
        const std::string why = vyrnos::outsidejson::problem(text);
        if (!why.empty())
            throw std::runtime_error("refused: " + why);
        *out = readUnit(json::parse(text), "unit");
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

bool loadSimConfig(const std::string& path, SimConfig* out, std::string* error)
{
    // Opened in binary mode and read whole through rdbuf, so the bytes reach the parser unchanged;
    // a file that cannot be opened yields a fixed message without calling the parser.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open the file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSimConfig(text.str(), out, error);
}

}  // namespace TeaInsideSdk
