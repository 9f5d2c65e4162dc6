// Firmware model of the orvix command catalogue: setters store per unit and
// acknowledge, getters answer what is stored, configuration JSON is kept per
// unit and per sub-index, device information per family and unit.
//
// Scenario keys (device level, or per entry of "units"):
//   "settings": {"videoMode": 1, ...}   initial values of the settings below
//   "config", "subindex_config", "external_speaker", "position_number": JSON
// Device level only: "battery", "external_device_info", "audio_format"
//   {"type","sample_rate","channels","bit_width"}, "record_frames" (data frames
//   sent after a recording starts), "test_results" {"sd","wifi","bluetooth",
//   "flash"}, "beam" [4 bytes], "input_detect" (text), "ip_config".
#include "orvix_sim_catalogue.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace devsim {
namespace {

using json = nlohmann::json;
using Unit = OrvixSimDevice::Unit;

// Address of unit 0, the main unit: the header gives unit i the address 0x02 << i. Information,
// audio, network and factory replies are sent from it whatever the request's dst was.
constexpr uint16_t kMain = 0x0002;
// A request with this dst is a broadcast: addressed() then returns every unit, not only the units
// whose address bit is set.
constexpr uint16_t kAll = 0xFFFF;
// The dst of the unsolicited frames sent by the audio handler and the report helpers at the end of
// this file.
constexpr uint16_t kHost = 0x0001;

// Big-endian, most significant byte first: 0x0102012C becomes 01 02 01 2C.
std::vector<uint8_t> be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
std::vector<uint8_t> be16(uint16_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}
// The raw characters of the text, with no length prefix and no terminating zero; JSON replies are
// sent this way.
std::vector<uint8_t> bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}
// Reads four bytes starting at p, so the caller must have checked that they exist: 00 00 01 2C
// gives 300.
uint32_t readBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Acknowledgement of a setter: a 4-byte status, 0 when taken.
const std::vector<uint8_t> kAck = be32(0);
// Status 1: sent for a payload that is too short, JSON that cannot be used, or a tag or serial
// that is not known.
const std::vector<uint8_t> kNak = be32(1);

// Units a request addresses: every unit for a broadcast, the units whose bit
// is set otherwise (the main unit when none matches).
std::vector<Unit*> addressed(OrvixSimDevice& d, uint16_t dst)
{
    // Matches by bit, so one dst can name several units: with three units at 0x02, 0x04 and 0x08,
    // a dst of 0x0006 picks units 0 and 1.
    std::vector<Unit*> out;
    for (auto& u : d.units())
        if (dst == kAll || (u.address & dst))
            out.push_back(&u);
    // A dst that matches no unit, such as 0x0100 in a two-unit cascade, is answered by the main
    // unit, so a request always gets at least one reply. front() needs at least one unit.
    if (out.empty())
        out.push_back(&d.units().front());
    return out;
}

// Needs a non-empty unit list, like addressed().
Unit& mainUnit(OrvixSimDevice& d)
{
    return d.units().front();
}

// operator[] adds the key when it is missing. install() sets it to an object for every unit before
// any handler can run.
json& settingsOf(Unit& u)
{
    return u.state["settings"];
}

// One stored setting with its getter and setter.
struct Setting
{
    // Wire commands of the setter and the getter. A get of 0 means the setting has no getter.
    uint16_t set;
    uint16_t get;
    const char* key;
    int width;       // 1 or 4 bytes on the wire
    // A broadcast setting is stored in every unit and read back from every unit, whatever dst the
    // request carries.
    bool broadcast;  // addressed to every unit
};

// Each row becomes one setter handler and, when get is non-zero, one getter handler. The value is
// kept in the unit's "settings" under the key.
const Setting kSettings[] = {
    {0x004F, 0x004E, "noiseSuppression", 1, true},
    {0x0052, 0x0051, "reverberationSuppression", 1, true},
    {0x0054, 0x0053, "echoCancellation", 1, true},
    {0x0062, 0x0061, "muteLightEnhancement", 1, true},
    {0x006D, 0x006E, "hidCallState", 1, true},
    {0x006F, 0x0070, "usbSpeedMode", 1, false},
    {0x0040, 0x0041, "powerLineFreq", 1, false},
    {0x0021, 0x0022, "videoMode", 4, false},
    {0x0031, 0x0032, "videoTrackMode", 4, false},
    {0x002B, 0x002C, "uacState", 4, false},
    {0x0033, 0x0034, "mirrorState", 4, false},
    {0x0035, 0x0036, "speakerTrackDelay", 4, false},
    {0x0037, 0x0038, "splitScreenNumber", 4, false},
    {0x004C, 0x004D, "flipState", 4, false},
    {0x020D, 0x020E, "watermark", 4, false},
    {0x0134, 0x0135, "pipMode", 4, false},
    {0x0048, 0x0049, "osdMirrorState", 4, false},
    {0x0073, 0x0074, "privacyEnable", 4, false},
    {0x0046, 0x0047, "wdrState", 4, false},
    {0x015F, 0x0160, "manualFocusPosition", 4, false},
    {0x0132, 0x0133, "imageStyle", 4, false},
    {0x0144, 0x0145, "verticalScreenMode", 4, false},
    {0x0146, 0x0147, "autoFocusState", 4, false},
    {0x011B, 0x011C, "startupPosition", 4, false},
    {0x0202, 0x0203, "frameRateSwitch", 4, false},
    {0x020F, 0x0210, "comboKey", 4, false},
    {0x0214, 0x0215, "humanDetectionBlind", 4, false},
    {0x0205, 0x0206, "autoShutDown", 4, false},
    {0x014A, 0x0149, "dereverationAlgParam", 4, false},
    {0x0216, 0x0217, "promptToneVolume", 4, false},
    {0x0207, 0x0208, "defaultVolume", 4, false},
    {0x020A, 0x0209, "audioEqParam", 4, false},
    {0x020B, 0x020C, "audioEqMode", 4, false},
    {0x0193, 0x0192, "allChannelScanState", 4, false},
    {0x0191, 0x0190, "sightAngle", 4, false},
    {0x017A, 0x0179, "tipsStatus", 4, false},
    {0x0124, 0x0125, "viscaUdpPort", 4, false},
    // Setters whose value nothing reads back.
    {0x0024, 0, "micUsed", 4, false},
    {0x010E, 0, "lensCenter", 4, false},
};

// Commands the firmware only acknowledges.
const uint16_t kAckOnly[] = {0x003F, 0x0155, 0x0025, 0x002D, 0x002E, 0x004A, 0x0066, 0x0067, 0x011F, 0x0120, 0x0121};

// Registers the table-driven setters and getters, the acknowledge-only commands and the reset of
// the audio levels. A command registered twice keeps whichever handler was set last.
void installSettings(OrvixSimDevice& d)
{
    for (const Setting& s : kSettings) {
        // s is captured by value, so each handler keeps its own row after the loop moves on.
        d.setHandler(s.set, [s](OrvixSimDevice& dev, const OrvixFrame& req) {
            // A 4-byte setting sent with 2 bytes is refused with kNak, and nothing is stored.
            if (req.payload.size() < static_cast<size_t>(s.width)) {
                dev.reply(req, kNak);
                return;
            }
            // A 1-byte setting uses only the first byte. A 4-byte setting reads big-endian, so 00
            // 00 01 2C stores 300. Any extra bytes are ignored.
            const uint32_t v = s.width == 1 ? req.payload[0] : readBe32(req.payload.data());
            {
                std::lock_guard<std::mutex> g(dev.stateMutex());
                // The whole loop runs under the state mutex, so a getter never sees the value
                // written to only some of the units.
                for (Unit* u : addressed(dev, s.broadcast ? kAll : req.dst))
                    settingsOf(*u)[s.key] = v;
            }
            dev.reply(req, kAck);
        });
        // Rows with get 0 get only a setter.
        if (!s.get)
            continue;
        // Sends one reply per addressed unit, each from that unit's address. A setting that was
        // never set reads as 0.
        d.setHandler(s.get, [s](OrvixSimDevice& dev, const OrvixFrame& req) {
            std::vector<std::pair<uint16_t, uint32_t>> answers;
            {
                std::lock_guard<std::mutex> g(dev.stateMutex());
                // Broadcast getters are answered by every unit.
                for (Unit* u : addressed(dev, s.broadcast ? kAll : req.dst))
                    answers.emplace_back(u->address, settingsOf(*u).value(s.key, 0u));
            }
            // The values are collected under the lock and the replies are sent after it is
            // released, so the state mutex is not held while sending.
            for (const auto& a : answers) {
                // A 1-byte setting keeps only the low byte. If a scenario gives a 1-byte setting
                // the value 300, it is answered as 0x2C.
                std::vector<uint8_t> p = s.width == 1 ? std::vector<uint8_t>{uint8_t(a.second)} : be32(a.second);
                dev.replyFrom(a.first, req, p);
            }
        });
    }
    // These commands change nothing and reply kAck from the addressed unit.
    for (uint16_t cmd : kAckOnly)
        d.setHandler(cmd, [](OrvixSimDevice& dev, const OrvixFrame& req) { dev.reply(req, kAck); });
    // Resetting the audio algorithms clears their levels.
    d.setHandler(0x0060, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        {
            // Clears the three levels on every unit, whatever dst the request carries.
            std::lock_guard<std::mutex> g(dev.stateMutex());
            for (auto& u : dev.units())
                for (const char* k : {"noiseSuppression", "reverberationSuppression", "echoCancellation"})
                    settingsOf(u)[k] = 0;
        }
        dev.reply(req, kAck);
    });
}

// ---- device information ----

std::vector<uint8_t> fixedText(const std::string& s, size_t n)
{
    // Zero-filled to n bytes, and at most n-1 characters are copied, so the field always ends in a
    // zero byte. "ABC" in 32 bytes gives 3 characters and 29 zeros. n must be at least 1.
    std::vector<uint8_t> out(n, 0);
    std::memcpy(out.data(), s.data(), std::min(s.size(), n - 1));
    return out;
}

// One length byte, then the text. Text longer than 255 bytes is cut at 255, and the length byte
// says 255.
void appendElement(std::vector<uint8_t>& p, const std::string& s)
{
    const size_t n = std::min<size_t>(s.size(), 255);
    p.push_back(uint8_t(n));
    p.insert(p.end(), s.begin(), s.begin() + static_cast<long>(n));
}

// Builds the information payload for the beta family from every unit. The caller must hold the
// state mutex, because it reads the unit fields.
std::vector<uint8_t> betaInformation(OrvixSimDevice& d)
{
    // "no_units_in_information": firmware that answers with a count of 0.
    if (d.config().value("no_units_in_information", false))
        return be16(0);
    // A 16-bit unit count comes first, followed by one record per unit in the order of units().
    std::vector<uint8_t> p = be16(static_cast<uint16_t>(d.units().size()));
    for (const Unit& u : d.units()) {
        // Product, version and serial are always present. A unit with extra text and index id 3
        // gets the mask 0x01|0x04|0x08|0x02|0x20 = 0x2F.
        uint32_t mask = 0x01 | 0x04 | 0x08;  // product, version, serial
        if (!u.extraText.empty())
            mask |= 0x02;
        if (!u.uniqueId.empty())
            mask |= 0x10;
        if (u.indexId >= 0)
            mask |= 0x20;
        // Record layout: 16-bit device type, 32-bit mask, then the elements the mask names.
        auto t = be16(u.deviceType);
        p.insert(p.end(), t.begin(), t.end());
        auto m = be32(mask);
        p.insert(p.end(), m.begin(), m.end());
        // The extra text goes between product and version, so the element order differs from the
        // order of the mask bits.
        appendElement(p, u.product);
        if (mask & 0x02)
            appendElement(p, u.extraText);
        appendElement(p, u.version);
        appendElement(p, u.serial);
        if (mask & 0x10)
            appendElement(p, u.uniqueId);
        if (mask & 0x20) {
            // Host byte order, as the firmware writes it.
            const int32_t id = u.indexId;
            // Unlike the texts, the index is a length byte of 4 followed by the int32 in the
            // simulator's own byte order. On a little-endian host, index 3 is sent as 04 03 00 00
            // 00.
            p.push_back(4);
            const auto* b = reinterpret_cast<const uint8_t*>(&id);
            p.insert(p.end(), b, b + 4);
        }
    }
    return p;
}

// Each family gets a different information command: alpha answers only 0x0003, beta answers 0x0002
// and acknowledges 0x0001.
void installInformation(OrvixSimDevice& d)
{
    // The early return below means an alpha device gets neither 0x0002 nor 0x0001.
    if (d.alpha()) {
        d.setHandler(0x0003, [](OrvixSimDevice& dev, const OrvixFrame& req) {
            std::vector<uint8_t> p;
            {
                std::lock_guard<std::mutex> g(dev.stateMutex());
                const Unit& u = mainUnit(dev);
                // The reply is 96 bytes: three zero-padded 32-byte fields for the main unit. The
                // other units are not reported.
                for (const std::string* s : {&u.product, &u.version, &u.serial}) {
                    auto t = fixedText(*s, 32);
                    p.insert(p.end(), t.begin(), t.end());
                }
            }
            dev.replyFrom(kMain, req, p);
        });
        return;
    }
    // The payload is built under the state mutex and sent after the lock is released.
    d.setHandler(0x0002, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        std::vector<uint8_t> p;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            p = betaInformation(dev);
        }
        dev.replyFrom(kMain, req, p);
    });
    // Acknowledges from the main unit even for a request addressed to another unit.
    d.setHandler(0x0001, [](OrvixSimDevice& dev, const OrvixFrame& req) { dev.replyFrom(kMain, req, kAck); });
}

// ---- audio ----

void installAudio(OrvixSimDevice& d)
{
    // Answers with the audio format and then, if the scenario asks, sends data frames right after
    // the reply.
    d.setHandler(0x0063, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        const json f = dev.config().value("audio_format", json::object());
        // Without "audio_format" the device reports type 1, 16000 Hz, 1 channel and 16 bits.
        const uint32_t rate = f.value("sample_rate", 16000u);
        // An 8-byte payload: 1, type, the 32-bit rate in big-endian, channels, bit width. The
        // defaults give 01 01 00 00 3E 80 01 10.
        std::vector<uint8_t> p = {1, uint8_t(f.value("type", 1))};
        auto r = be32(rate);
        p.insert(p.end(), r.begin(), r.end());
        p.push_back(uint8_t(f.value("channels", 1)));
        p.push_back(uint8_t(f.value("bit_width", 16)));
        dev.replyFrom(kMain, req, p);
        // The frames are queued after the reply, so the host gets the format before any data.
        const int frames = dev.config().value("record_frames", 0);
        for (int i = 0; i < frames; ++i) {
            std::vector<uint8_t> data(32);
            // Frame i holds the bytes i, i+1, …, i+31, cut to 8 bits. Frame 2 runs from 0x02 to
            // 0x21, so each frame can be told apart.
            for (size_t k = 0; k < data.size(); ++k)
                data[k] = uint8_t(i + k);
            dev.report(0x0065, kHost, kMain, data);
        }
    });
    // Replies with a 16-bit zero status.
    d.setHandler(0x0064, [](OrvixSimDevice& dev, const OrvixFrame& req) { dev.replyFrom(kMain, req, be16(0)); });

    // The payload is not parsed as JSON. Only the exact text "mute":1, with no space, counts as
    // muted. Anything else, including text that is not valid JSON, stores 0.
    d.setHandler(0x0138, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        const std::string text(req.payload.begin(), req.payload.end());
        const bool mute = text.find("\"mute\":1") != std::string::npos;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            for (Unit* u : addressed(dev, req.dst))
                settingsOf(*u)["mute"] = mute ? 1 : 0;
        }
        dev.reply(req, kAck);
    });
    // Each addressed unit answers with its own stored flag, which is 0 if it was never set.
    d.setHandler(0x0139, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        std::vector<std::pair<uint16_t, int>> answers;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            for (Unit* u : addressed(dev, req.dst))
                answers.emplace_back(u->address, settingsOf(*u).value("mute", 0));
        }
        // The reply text has a space before the closing brace, for example {"mute":1 }.
        for (const auto& a : answers)
            dev.replyFrom(a.first, req, bytes("{\"mute\":" + std::to_string(a.second) + " }"));
    });

    // Only the main unit stores the flag, and a missing payload stores 0. The reply is the
    // scenario's "input_detect" text, not the stored flag.
    d.setHandler(0x0159, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            settingsOf(mainUnit(dev))["inputDetect"] = !req.payload.empty() && req.payload[0] ? 1 : 0;
        }
        dev.replyFrom(kMain, req, bytes(dev.config().value("input_detect", std::string("{\"line_in\":0}"))));
    });
    // Stores whether beam reports are on, then answers with the scenario's "beam" bytes.
    d.setHandler(0x0201, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            settingsOf(mainUnit(dev))["beamReport"] = !req.payload.empty() && req.payload[0] ? 1 : 0;
        }
        std::vector<uint8_t> beam = {0, 0, 0, 0};
        const json b = dev.config().value("beam", json::array());
        // Missing positions stay 0, so "beam": [5] gives 05 00 00 00. checkNumbers has already
        // limited each entry to 0..255.
        for (size_t i = 0; i < 4 && i < b.size(); ++i)
            beam[i] = b[i].get<uint8_t>();
        dev.replyFrom(kMain, req, beam);
    });
    // One byte. checkNumbers has limited the value to 0..255, and it defaults to 100.
    d.setHandler(0x0158, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        dev.reply(req, {uint8_t(dev.config().value("battery", 100))});
    });
    // Sent as the scenario text as it stands, "{}" by default. It is not parsed.
    d.setHandler(0x0166, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        dev.reply(req, bytes(dev.config().value("external_device_info", std::string("{}"))));
    });
}

// ---- configuration JSON ----

// Replies with one JSON document per addressed unit.
void answerJson(OrvixSimDevice& dev, const OrvixFrame& req, const char* key, bool defaults = false)
{
    // The JSON text is made under the lock and each unit's reply is sent after the lock is
    // released.
    std::vector<std::pair<uint16_t, std::string>> answers;
    {
        std::lock_guard<std::mutex> g(dev.stateMutex());
        for (Unit* u : addressed(dev, req.dst)) {
            // "config" reads the unit's config, or its default_config snapshot when defaults is
            // set. Any other key reads the unit's state, where operator[] turns a missing key into
            // null, which is sent as the text "null".
            const json& j
                = std::string(key) == "config" ? (defaults ? u->state["default_config"] : u->config) : u->state[key];
            answers.emplace_back(u->address, j.dump());
        }
    }
    for (const auto& a : answers)
        dev.replyFrom(a.first, req, bytes(a.second));
}

// Merges a JSON text into a document; false when the text is no JSON object.
bool mergeInto(json& doc, const uint8_t* p, size_t n)
{
    // Parses without exceptions: text that cannot be parsed comes back discarded instead of
    // throwing.
    const json patch = json::parse(p, p + n, nullptr, false);
    if (patch.is_discarded() || !patch.is_object())
        return false;
    if (!doc.is_object())
        doc = json::object();
    // JSON merge patch: a null in the patch deletes that key. With {"a":1,"b":2} and the patch
    // {"b":null,"c":3}, the result is {"a":1,"c":3}.
    doc.merge_patch(patch);
    return true;
}

// Each addressed unit merges the same payload and replies kAck or kNak on its own, so a multi-unit
// request gets several replies.
void storeJson(OrvixSimDevice& dev, const OrvixFrame& req, const char* key)
{
    std::vector<std::pair<uint16_t, bool>> results;
    {
        std::lock_guard<std::mutex> g(dev.stateMutex());
        for (Unit* u : addressed(dev, req.dst)) {
            json& doc = std::string(key) == "config" ? u->config : u->state[key];
            results.emplace_back(u->address, mergeInto(doc, req.payload.data(), req.payload.size()));
        }
    }
    for (const auto& r : results)
        dev.replyFrom(r.first, req, r.second ? kAck : kNak);
}

// Units named by a sub-index bitmap (after the three header words).
std::vector<Unit*> bySubIndex(OrvixSimDevice& dev, const std::vector<uint8_t>& payload)
{
    // The payload needs 38 bytes: 6 bytes of header words and a 32-byte bitmap of 256 bits. A
    // shorter payload selects no unit.
    std::vector<Unit*> out;
    if (payload.size() < 38)
        return out;
    // Bits are numbered from the least significant bit of each byte. Index 10 is bit 2 of bitmap
    // byte 1. Units with a negative index never match.
    const uint8_t* bitmap = payload.data() + 6;
    for (auto& u : dev.units())
        if (u.indexId >= 0 && u.indexId < 256 && (bitmap[u.indexId / 8] >> (u.indexId % 8) & 1))
            out.push_back(&u);
    return out;
}

Unit* bySerial(OrvixSimDevice& dev, const std::string& sn)
{
    for (auto& u : dev.units())
        if (!u.serial.empty() && u.serial == sn)
            return &u;
    return nullptr;
}

void installConfig(OrvixSimDevice& d)
{
    d.setHandler(0x010F, [](OrvixSimDevice& dev, const OrvixFrame& req) { storeJson(dev, req, "config"); });
    d.setHandler(0x0110, [](OrvixSimDevice& dev, const OrvixFrame& req) { answerJson(dev, req, "config"); });
    // Resets config to the default_config snapshot that install() took when the device was built.
    d.setHandler(0x013A, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            for (Unit* u : addressed(dev, req.dst))
                u->config = u->state["default_config"];
        }
        dev.reply(req, kAck);
    });
    d.setHandler(0x013B, [](OrvixSimDevice& dev, const OrvixFrame& req) { answerJson(dev, req, "config", true); });
    d.setHandler(0x0162, [](OrvixSimDevice& dev, const OrvixFrame& req) { answerJson(dev, req, "external_speaker"); });
    d.setHandler(0x0163, [](OrvixSimDevice& dev, const OrvixFrame& req) { storeJson(dev, req, "external_speaker"); });
    d.setHandler(0x017C, [](OrvixSimDevice& dev, const OrvixFrame& req) { answerJson(dev, req, "position_number"); });
    d.setHandler(0x017D, [](OrvixSimDevice& dev, const OrvixFrame& req) { storeJson(dev, req, "position_number"); });

    // Answers from each unit whose index bit is set. Every answer carries that unit's "subindex"
    // number, which overrides any stored key of the same name. When no unit matches, nothing is
    // sent.
    d.setHandler(0x0164, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        std::vector<std::pair<uint16_t, std::string>> answers;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            for (Unit* u : bySubIndex(dev, req.payload)) {
                json j = u->state["subindex_config"];
                j["subindex"] = u->indexId;
                answers.emplace_back(u->address, j.dump());
            }
        }
        for (const auto& a : answers)
            dev.replyFrom(a.first, req, bytes(a.second));
    });
    // The JSON patch follows the 38-byte header and bitmap, and the same patch is merged into
    // every selected unit.
    d.setHandler(0x0165, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        // A short payload selects no unit, so ok stays false and the reply is kNak. A long payload
        // whose bitmap selects no unit is acknowledged.
        bool ok = req.payload.size() >= 38;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            // mergeInto is called before "&& ok", so every selected unit is still merged after one
            // merge has failed. Only one reply is sent, from the main unit.
            for (Unit* u : bySubIndex(dev, req.payload))
                ok = mergeInto(u->state["subindex_config"], req.payload.data() + 38, req.payload.size() - 38) && ok;
        }
        dev.replyFrom(kMain, req, ok ? kAck : kNak);
    });

    // By serial number. Writes: {"sn": "...", ...settings}, or an array of
    // such records (every named unit must exist, else nothing is stored).
    // Reads: the bare serial answers that unit's object; an array of
    // {"sn", ...} answers an array with one record per known unit.
    d.setHandler(0x0186, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        // Both checks run before anything is written, so a batch in which any serial is unknown
        // stores nothing and replies kNak.
        bool ok = false;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            json patch = json::parse(req.payload.begin(), req.payload.end(), nullptr, false);
            // A single object is wrapped, so it goes through the same loop as an array with one
            // record.
            json records = patch.is_array() ? patch : json::array({patch});
            std::vector<std::pair<Unit*, json>> writes;
            // An empty array, or text that does not parse, is refused.
            ok = !patch.is_discarded() && !records.empty();
            for (json& r : records) {
                Unit* u = r.is_object() && r.contains("sn") && r["sn"].is_string()
                    ? bySerial(dev, r["sn"].get<std::string>())
                    : nullptr;
                if (!u) {
                    ok = false;
                    break;
                }
                // The serial is removed before the merge, so "sn" is never stored in the config.
                r.erase("sn");
                writes.emplace_back(u, r);
            }
            // Applied only when every record named a known unit.
            if (ok) {
                for (auto& w : writes) {
                    if (!w.first->config.is_object())
                        w.first->config = json::object();
                    w.first->config.merge_patch(w.second);
                }
            }
        }
        dev.replyFrom(kMain, req, ok ? kAck : kNak);
    });
    // Unknown serials give "{}" for a single serial and are left out of an array answer, so
    // [{"sn":"A"},{"sn":"X"}] with only A known returns a one-element array.
    d.setHandler(0x0187, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        std::string text = "{}";
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            const std::string payload(req.payload.begin(), req.payload.end());
            // The result is used only to tell an array request apart. A bare serial such as SN1
            // does not parse and takes the single-serial path.
            json asked = json::parse(payload, nullptr, false);
            auto recordOf = [&](const std::string& sn, json* out) {
                Unit* u = bySerial(dev, sn);
                if (!u)
                    return false;
                *out = u->config.is_object() ? u->config : json::object();
                (*out)["sn"] = sn;
                return true;
            };
            if (asked.is_array()) {
                json answer = json::array();
                for (const json& a : asked) {
                    json rec;
                    if (a.is_object() && a.contains("sn") && a["sn"].is_string()
                        && recordOf(a["sn"].get<std::string>(), &rec))
                        answer.push_back(rec);
                }
                text = answer.dump();
            } else {
                json rec;
                // The whole payload is the serial. Quotes are not stripped, so "\"SN1\"" looks for
                // a serial that includes the quotes.
                if (recordOf(payload, &rec))
                    text = rec.dump();
            }
        }
        dev.replyFrom(kMain, req, bytes(text));
    });
}

// ---- network ----

// An interface nothing was set on yet reads as an empty object (a null
// would throw on the first get).
json& netOf(OrvixSimDevice& dev, uint8_t index)
{
    // Interfaces are kept in the main unit's state under their index as decimal text, so interface
    // 3 is net["3"].
    json& n = mainUnit(dev).state["net"][std::to_string(index)];
    if (!n.is_object())
        n = json::object();
    return n;
}

// The address fields of an interface with their setter and getter: kept as
// the bytes that came in (address words as they lie in memory, the MAC as sent).
struct NetField
{
    uint16_t set, get;
    const char* key;
    size_t size;
};
// The sizes set how many bytes each setter takes after the interface byte and how many each getter
// returns.
const NetField kNetFields[] = {
    {0x0106, 0x0107, "ip", 4}, {0x0108, 0x0109, "mask", 4}, {0x010A, 0x010B, "gateway", 4}, {0x010C, 0x010D, "mac", 6}};

void installNetwork(OrvixSimDevice& d)
{
    // The 32-bit "ip_config" value from the scenario, 1 by default.
    d.setHandler(0x0103, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        dev.replyFrom(kMain, req, be32(dev.config().value("ip_config", 1u)));
    });
    // The payload is the interface byte followed by the DHCP state, which is stored as a number.
    d.setHandler(0x0104, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        if (req.payload.size() < 2)
            return dev.replyFrom(kMain, req, kNak);
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            netOf(dev, req.payload[0])["dhcp"] = req.payload[1];
        }
        dev.replyFrom(kMain, req, kAck);
    });
    d.setHandler(0x0105, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        // An empty request gets no reply at all.
        if (req.payload.empty())
            return;
        uint8_t state;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            state = netOf(dev, req.payload[0]).value("dhcp", uint8_t(0));
        }
        dev.replyFrom(kMain, req, {req.payload[0], state});
    });
    for (const NetField& f : kNetFields) {
        d.setHandler(f.set, [f](OrvixSimDevice& dev, const OrvixFrame& req) {
            // An ip setter needs 5 bytes: the interface and 4 address bytes. Bytes beyond that are
            // ignored.
            if (req.payload.size() < 1 + f.size)
                return dev.replyFrom(kMain, req, kNak);
            {
                std::lock_guard<std::mutex> g(dev.stateMutex());
                // Stored as a JSON array of numbers, the same form checkedNet accepts from a
                // scenario.
                netOf(dev, req.payload[0])[f.key] = std::vector<uint8_t>(
                    req.payload.begin() + 1, req.payload.begin() + 1 + static_cast<long>(f.size));
            }
            dev.replyFrom(kMain, req, kAck);
        });
        d.setHandler(f.get, [f](OrvixSimDevice& dev, const OrvixFrame& req) {
            if (req.payload.empty())
                return;
            // The reply repeats the interface byte before the value, so an ip reply is 5 bytes.
            std::vector<uint8_t> p = {req.payload[0]};
            {
                std::lock_guard<std::mutex> g(dev.stateMutex());
                const json& n = netOf(dev, req.payload[0]);
                // A field that was never set reads as zeros. resize pads or cuts the stored array
                // to the field size.
                std::vector<uint8_t> v = n.value(f.key, std::vector<uint8_t>(f.size, 0));
                v.resize(f.size);
                p.insert(p.end(), v.begin(), v.end());
            }
            dev.replyFrom(kMain, req, p);
        });
    }
    // Texts: RTSP address and WiFi SSID (the SSID setter answers with the SSID).
    d.setHandler(0x013C, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            settingsOf(mainUnit(dev))["rtspUrl"] = std::string(req.payload.begin(), req.payload.end());
        }
        dev.replyFrom(kMain, req, kAck);
    });
    d.setHandler(0x013D, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        std::string url;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            url = settingsOf(mainUnit(dev)).value("rtspUrl", std::string());
        }
        dev.replyFrom(kMain, req, bytes(url));
    });
    // The setter replies with the SSID it received, not with a status.
    d.setHandler(0xFF36, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        const std::string ssid(req.payload.begin(), req.payload.end());
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            settingsOf(mainUnit(dev))["wifiSsid"] = ssid;
        }
        dev.replyFrom(kMain, req, bytes(ssid));
    });
    d.setHandler(0x0167, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        std::string ssid;
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            ssid = settingsOf(mainUnit(dev)).value("wifiSsid", std::string());
        }
        dev.replyFrom(kMain, req, bytes(ssid));
    });
}

// ---- factory tests and provisioning ----

void installFactory(OrvixSimDevice& d)
{
    // The payload is a 32-bit test number and a 32-bit result, both big-endian, and trailing bytes
    // are ignored. The result is stored under the number in decimal, so test 7 goes to
    // testResults["7"].
    d.setHandler(0x0026, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        if (req.payload.size() < 8)
            return dev.replyFrom(kMain, req, kNak);
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            settingsOf(mainUnit(dev))["testResults"][std::to_string(readBe32(req.payload.data()))]
                = readBe32(req.payload.data() + 4);
        }
        dev.replyFrom(kMain, req, kAck);
    });
    d.setHandler(0x0027, [](OrvixSimDevice& dev, const OrvixFrame& req) { dev.replyFrom(kMain, req, kAck); });
    // Identity records by tag, kept as the bytes that came in.
    d.setHandler(0x0028, [](OrvixSimDevice& dev, const OrvixFrame& req) {
        // A 4-byte big-endian tag comes first. Only the two tags below are stored, and any other
        // tag is refused.
        if (req.payload.size() < 4)
            return dev.replyFrom(kMain, req, kNak);
        const uint32_t tag = readBe32(req.payload.data());
        const char* key = tag == 0xFBCA0003 ? "serialRecord" : tag == 0xFBCA0004 ? "hardwareRecord" : nullptr;
        if (!key)
            return dev.replyFrom(kMain, req, kNak);
        {
            std::lock_guard<std::mutex> g(dev.stateMutex());
            // Stores every byte after the tag, even none, and a later write replaces it.
            settingsOf(mainUnit(dev))[key] = std::vector<uint8_t>(req.payload.begin() + 4, req.payload.end());
        }
        dev.replyFrom(kMain, req, kAck);
    });
    d.setHandler(0x0029, [](OrvixSimDevice& dev, const OrvixFrame& req) { dev.replyFrom(kMain, req, kAck); });
    // Each of the four tests answers from the scenario's "test_results" under its own key.
    struct Test
    {
        uint16_t cmd;
        const char* key;
    };
    for (Test t : {Test{0x0140, "sd"}, Test{0x0141, "wifi"}, Test{0x0142, "bluetooth"}, Test{0x0143, "flash"}}) {
        d.setHandler(t.cmd, [t](OrvixSimDevice& dev, const OrvixFrame& req) {
            const json r = dev.config().value("test_results", json::object());
            // A missing result reads as 1. The cast keeps the low 32 bits, so a scenario value of
            // -1 is sent as FF FF FF FF.
            dev.replyFrom(kMain, req, be32(static_cast<uint32_t>(r.value(t.key, 1LL))));
        });
    }
}

// The network interfaces' starting state a scenario may give:
// {"0": {"dhcp": 0, "ip": [192, 168, 10, 21], "mask": [...], "gateway": [...], "mac": [6 bytes]}},
// the octets in order, as a setter sends them.
json checkedNet(const json& net, const std::string& path)
{
    // Throws at once, so the first problem found stops the check and makes the scenario fail to
    // load.
    auto fail
        = [&](const std::string& what) { throw std::runtime_error("orvix device '" + path + "': \"net\"" + what); };
    if (!net.is_object())
        fail(" must be an object of interfaces");
    for (auto it = net.begin(); it != net.end(); ++it) {
        const std::string& index = it.key();
        // The key must be 1 to 3 decimal digits, which lets stoi parse it safely, and at most 255.
        // "256", "-1" and "" are refused.
        if (index.empty() || index.size() > 3 || index.find_first_not_of("0123456789") != std::string::npos
            || std::stoi(index) > 255)
            fail(": interface \"" + index + "\" is not 0..255");
        if (!it->is_object())
            fail("." + index + " must be an object");
        for (auto f = it->begin(); f != it->end(); ++f) {
            const std::string where = "." + index + "." + f.key();
            if (f.key() == "dhcp") {
                // dhcp may only be 0 or 1.
                if (!f->is_number_integer() || f->get<int>() < 0 || f->get<int>() > 1)
                    fail(where + " must be 0 or 1");
                continue;
            }
            // Every other key must name a field of kNetFields, so the table is also the list of
            // allowed names.
            const auto field = std::find_if(std::begin(kNetFields), std::end(kNetFields),
                                            [&](const NetField& nf) { return f.key() == nf.key; });
            if (field == std::end(kNetFields))
                fail(where + " is not a network field (dhcp, ip, mask, gateway, mac)");
            const size_t size = field->size;
            // An exact length: ip must have 4 entries, mac 6, and each entry must be 0..255.
            if (!f->is_array() || f->size() != size)
                fail(where + " must be " + std::to_string(size) + " bytes");
            for (const json& b : *f)
                if (!b.is_number_integer() || b.get<int>() < 0 || b.get<int>() > 255)
                    fail(where + " must be " + std::to_string(size) + " bytes");
        }
    }
    // Returned unchanged when every check passes.
    return net;
}

// The numbers the handlers read from the scenario when asked, checked when
// the device is made: a scenario with one that does not fit is refused.
void checkNumbers(const json& cfg, const std::string& path)
{
    // Every error message names the device path and kind.
    const std::string who = "'" + path + "' (kind 'orvix')";
    // A missing section counts as empty. A section that is not an object is refused.
    const auto object = [&](const char* key) {
        const auto it = cfg.find(key);
        if (it == cfg.end())
            return json::object();
        if (!it->is_object())
            throw std::runtime_error("scenario device " + who + ": '" + key + "' must be an object");
        return *it;
    };
    const json format = object("audio_format");
    // Each bound follows the width the handler sends: sample_rate up to 32 bits unsigned, the
    // other format fields one byte.
    scenarioNumber(format, "sample_rate", 0, 0, 0xFFFFFFFFLL, who);
    for (const char* key : {"type", "channels", "bit_width"})
        scenarioNumber(format, key, 0, 0, 255, who);
    scenarioNumber(cfg, "record_frames", 0, 0, 100000, who);
    scenarioNumber(cfg, "battery", 0, 0, 255, who);
    scenarioNumber(cfg, "ip_config", 0, 0, 0xFFFFFFFFLL, who);
    // A result is 32 bits, written signed or not (-1 is 0xFFFFFFFF).
    const json results = object("test_results");
    // The range covers both signed and unsigned 32-bit values, the same values the cast in the
    // test handler sends.
    for (const char* key : {"sd", "wifi", "bluetooth", "flash"})
        scenarioNumber(results, key, 0, -0x80000000LL, 0xFFFFFFFFLL, who);
    // At most 4 entries, the size of the beam reply.
    if (cfg.contains("beam")) {
        const json& beam = cfg["beam"];
        if (!beam.is_array() || beam.size() > 4)
            throw std::runtime_error("scenario device " + who + ": 'beam' must list up to 4 bytes");
        // Each entry is wrapped in a one-key object, so the same number check applies to each one.
        for (std::size_t i = 0; i < beam.size(); ++i)
            scenarioNumber(json{{"beam", beam[i]}}, "beam", 0, 0, 255, who);
    }
}

// Runs once per device when it is built. It checks the scenario, sets up each unit's state, and
// then registers every handler of this file.
void install(OrvixSimDevice& d)
{
    // Validation runs first, so a bad scenario throws before any state is changed or any handler
    // is registered.
    checkNumbers(d.config(), d.identity().path);
    {
        std::lock_guard<std::mutex> g(d.stateMutex());
        const json& cfg = d.config();
        // Network state belongs to the main unit only.
        if (cfg.contains("net"))
            mainUnit(d).state["net"] = checkedNet(cfg["net"], d.identity().path);
        const json units = cfg.value("units", json::array());
        for (size_t i = 0; i < d.units().size(); ++i) {
            Unit& u = d.units()[i];
            // Units beyond the "units" array start with no per-unit settings or documents.
            const json uc = i < units.size() ? units[i] : json::object();
            // Device-level settings apply to unit 0 only, and the unit's own settings are merged
            // over them. {"videoMode":1} at device level and {"videoMode":2} in units[0] give unit
            // 0 videoMode 2.
            json settings = i == 0 ? cfg.value("settings", json::object()) : json::object();
            settings.merge_patch(uc.value("settings", json::object()));
            // The getters answer settings as 8 or 32 bits, signed or not.
            for (auto it = settings.begin(); it != settings.end(); ++it)
                if (it->is_number())
                    scenarioNumber(settings, it.key().c_str(), 0, -0x80000000LL, 0xFFFFFFFFLL,
                                   "'" + d.identity().path + "' (kind 'orvix', unit " + std::to_string(i) + " settings)");
            // This replaces any settings already in the state.
            u.state["settings"] = settings;
            if (!u.config.is_object())
                u.config = json::object();
            // A snapshot of the config as it stands now, read back by 0x013B and restored by
            // 0x013A.
            u.state["default_config"] = u.config;
            for (const char* k : {"subindex_config", "external_speaker", "position_number"})
                u.state[k] = uc.value(k, json::object());
        }
    }
    installSettings(d);
    installInformation(d);
    installAudio(d);
    installConfig(d);
    installNetwork(d);
    installFactory(d);
}

// Registers install() during static initialization, so every OrvixSimDevice gets this firmware
// model. The variable exists only to run the call.
const bool registered = registerOrvixSimHandlers(install);

// Returns a copy taken under the state mutex, so a test can read it while handlers run. An
// out-of-range unit gives null, and a missing key gives an empty object.
json unitField(OrvixSimDevice& d, size_t unit, const char* key)
{
    std::lock_guard<std::mutex> g(d.stateMutex());
    if (unit >= d.units().size())
        return json();
    Unit& u = d.units()[unit];
    if (std::string(key) == "config")
        return u.config;
    return u.state.value(key, json::object());
}

}  // namespace

namespace orvixsim {

// Unsolicited, using the reply form of the beam command (0x0201 + 0x80 = 0x0281), with the four
// bytes in this order.
void reportBeam(OrvixSimDevice& d, uint8_t deviceType, uint8_t deviceIndex, uint8_t beamIndex, uint8_t speech,
                uint16_t src)
{
    d.report(0x0201 + 0x80, kHost, src, {deviceType, deviceIndex, beamIndex, speech});
}

// Sent with the reply form of 0x002A, which is 0x00AA, and the value as 32-bit big-endian.
void reportGyro(OrvixSimDevice& d, uint32_t value, uint16_t src)
{
    d.report(0x002A + 0x80, kHost, src, be32(value));
}

// Sent with the reply form of 0x0159, which is 0x01D9, and the text as raw bytes.
void reportInputDetect(OrvixSimDevice& d, const std::string& data, uint16_t src)
{
    d.report(0x0159 + 0x80, kHost, src, bytes(data));
}

// Uses the same command and destination as the frames sent after a recording starts.
void reportAudioData(OrvixSimDevice& d, const std::vector<uint8_t>& data, uint16_t src)
{
    d.report(0x0065, kHost, src, data);
}

// The settings, config and sub-index helpers each return a copy through unitField.
json settings(OrvixSimDevice& d, size_t unit)
{
    return unitField(d, unit, "settings");
}
json configJson(OrvixSimDevice& d, size_t unit)
{
    return unitField(d, unit, "config");
}
json subIndexJson(OrvixSimDevice& d, size_t unit)
{
    return unitField(d, unit, "subindex_config");
}

}  // namespace orvixsim
}  // namespace devsim
