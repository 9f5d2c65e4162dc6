/*
 * Simulates an HID device that speaks a framed protocol. Output reports carrying the device's
 * report id are added to a byte stream, which is scanned for FF A5 headers, checked by length and
 * CRC, logged, and passed to a handler chosen by command. Handlers answer through reply, replyFrom
 * or report. These encode a frame and split it into input reports, which go out either at once or
 * through a responder thread that applies delays and 1 ms frame pacing. The handler table starts
 * with the built-in 0x0110 handler plus every installer registered before construction. Scenario
 * faults drive host error paths. mu_ guards the log, handlers, faults and rx_; outMu_ guards the
 * paced queue and the held frame.
 */
#include "orvix_device.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace devsim {

namespace {

// Header layout: magic FF A5 in bytes 0-1, then big-endian version, dst, src, cmd, payload length
// and CRC in bytes 2-13.
constexpr size_t kHeader = 14;
// Keeps header plus payload within 16 bits, so at most 65521 payload bytes. encode truncates
// longer payloads, and the decoder skips any header that claims more.
constexpr size_t kMaxPayload = 0xFFFF - kHeader;

// As function-local statics, the list and its lock are built on first use, so registrations made
// during other files' static initialisation find them ready.
std::vector<std::function<void(OrvixSimDevice&)>>& installers()
{
    static std::vector<std::function<void(OrvixSimDevice&)>> v;
    return v;
}
std::mutex& installersLock()
{
    static std::mutex m;
    return m;
}

// Big-endian: 0x1234 is stored as 12 34.
void put16(std::vector<uint8_t>& v, size_t off, uint16_t x)
{
    v[off] = static_cast<uint8_t>(x >> 8);
    v[off + 1] = static_cast<uint8_t>(x);
}
uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Full-speed USB moves reports in 1 ms frames on a fixed grid: a report
// handed over at t goes out at the first frame boundary after t, so a host
// that is a little late within a frame loses nothing.
std::chrono::steady_clock::time_point usbFrameAfter(std::chrono::steady_clock::time_point t)
{
    // The grid counts from the first call. If t is 2.3 ms after the epoch, since/frame is 2 and
    // the result is 3 ms. If t is exactly 2 ms, the result is still 3 ms, because the boundary
    // must be strictly after t. A t before the epoch maps to the first boundary.
    static const auto epoch = std::chrono::steady_clock::now();
    const auto frame = std::chrono::milliseconds(1);
    const auto since = t - epoch;
    auto frames = since / frame + 1;
    if (since.count() < 0)
        frames = 1;
    return epoch + frames * frame;
}

// Falls back to def when the key is missing or its value is not a string.
std::string text(const nlohmann::json& j, const char* key, const std::string& def)
{
    auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? it->get<std::string>() : def;
}

}  // namespace

// Each byte is XORed into the high byte and then shifted out bit by bit with polynomial 0x1021.
// The starting value comes from the caller, and frames are checked with their CRC field set to
// zero.
uint16_t orvixSimCrc(const uint8_t* p, size_t n, uint16_t crc)
{
    // Bitwise CRC-16/XMODEM: deliberately not the library's table code.
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::vector<uint8_t> OrvixFrame::encode() const
{
    // Overlong payloads are cut down, and the length field reports the cut size, so the frame
    // stays consistent.
    size_t n = std::min(payload.size(), kMaxPayload);
    std::vector<uint8_t> v(kHeader + n, 0);
    v[0] = 0xFF;
    v[1] = 0xA5;
    put16(v, 2, version);
    put16(v, 4, dst);
    put16(v, 6, src);
    put16(v, 8, cmd);
    put16(v, 10, static_cast<uint16_t>(n));
    std::copy(payload.begin(), payload.begin() + static_cast<long>(n), v.begin() + kHeader);
    // The CRC covers the whole frame while bytes 12-13 are still zero. onWrite zeroes them the
    // same way before it checks.
    put16(v, 12, orvixSimCrc(v.data(), v.size()));
    return v;
}

// Returns a bool so the call can initialise a namespace-scope constant. The constructor copies the
// list, so an installer reaches only devices built after it registers.
bool registerOrvixSimHandlers(std::function<void(OrvixSimDevice&)> installer)
{
    std::lock_guard<std::mutex> g(installersLock());
    installers().push_back(std::move(installer));
    return true;
}

OrvixSimDevice::OrvixSimDevice(const DeviceIdentity& id, const nlohmann::json& cfg) : SimDevice(id), cfg_(cfg)
{
    // Alpha sends unnumbered reports (id 0, no id in the descriptor). Beta, the default, uses
    // report id 5.
    const std::string family = text(cfg, "family", "beta");
    if (family != "alpha" && family != "beta")
        throw std::runtime_error("orvix device: \"family\" must be \"alpha\" or \"beta\"");
    alpha_ = family == "alpha";
    reportId_ = alpha_ ? 0 : 5;
    // Every number of the scenario is range-checked as it is read.
    const std::string who = "'" + id.path + "' (kind 'orvix')";
    // Wraps scenarioNumber so that every error message names this device's path and kind.
    const auto number = [&who](const nlohmann::json& j, const char* key, long long def, long long min, long long max) {
        return static_cast<int>(scenarioNumber(j, key, def, min, max, who));
    };
    constexpr long long kCount = std::numeric_limits<int>::max();
    // The length includes the report-id byte, so each report carries reportLength_ - 1 protocol
    // bytes.
    reportLength_ = number(cfg, "report_length", 64, 2, 4096);
    // A descriptor of the scenario's own, as hex bytes (tests of hostile ones).
    if (cfg.contains("report_descriptor")) {
        const auto& hex = cfg["report_descriptor"];
        // At most 8192 hex characters, which is 4096 bytes. The even length ensures every byte has
        // two digits.
        if (!hex.is_string() || hex.get<std::string>().size() % 2 != 0 || hex.get<std::string>().size() > 8192)
            throw std::runtime_error("orvix device: \"report_descriptor\" must be hex bytes (at most 4096)");
        const std::string h = hex.get<std::string>();
        for (size_t i = 0; i < h.size(); i += 2) {
            const std::string byte = h.substr(i, 2);
            // Each pair is checked before it is parsed, because stoul would otherwise read a
            // prefix of a pair such as "1g" without complaint.
            if (byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                throw std::runtime_error("orvix device: \"report_descriptor\" must be hex bytes (at most 4096)");
            descriptorOverride_.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        }
    }

    // Unit i gets address 0x0002 << i: 0x0002, 0x0004, up to 0x8000 for unit 14. That is why there
    // are at most 15 units. Only the first unit inherits the top-level product and serial.
    auto unitFrom = [&](const nlohmann::json& u, size_t i) {
        Unit unit;
        unit.address = static_cast<uint16_t>(0x0002u << i);
        unit.deviceType = static_cast<uint16_t>(number(u, "type", 0, 0, 0xFFFF));
        unit.product = text(u, "product", i == 0 ? text(cfg, "product", "Simulated") : "Unit");
        unit.version = text(u, "version", "1.0.0");
        unit.serial = text(u, "serial", i == 0 ? text(cfg, "serial", "") : "");
        unit.uniqueId = text(u, "unique_id", "");
        unit.extraText = text(u, "extra", "");
        // Defaults to the unit's position in the list; -1 is allowed.
        unit.indexId = number(u, "index", static_cast<long long>(i), -1, 0xFFFF);
        if (u.contains("config"))
            unit.config = u["config"];
        return unit;
    };
    // A missing, non-array or empty "units" gives one default unit at 0x0002.
    if (cfg.contains("units") && cfg["units"].is_array() && !cfg["units"].empty()) {
        if (cfg["units"].size() > 15)
            throw std::runtime_error("orvix device: at most 15 units");
        for (size_t i = 0; i < cfg["units"].size(); ++i)
            units_.push_back(unitFrom(cfg["units"][i], i));
    } else {
        units_.push_back(unitFrom(nlohmann::json::object(), 0));
    }

    // Without "faults" the defaults stay in place. For each "after" count, -1 means off.
    if (cfg.contains("faults")) {
        const auto& f = cfg["faults"];
        faults_.replyDelayMs = number(f, "reply_delay_ms", 0, 0, 600000);
        faults_.silent = f.value("silent", false);
        faults_.badCrc = f.value("bad_crc", false);
        faults_.garbageBytes = number(f, "garbage_bytes", 0, 0, 65536);
        faults_.twoFramesPerReport = f.value("two_frames_per_report", false);
        faults_.writeErrorAfter = number(f, "write_error_after", -1, -1, kCount);
        faults_.zeroWriteAfter = number(f, "zero_write_after", -1, -1, kCount);
        faults_.readErrors = number(f, "read_errors", 0, 0, kCount);
        faults_.unplugAfterWrites = number(f, "unplug_after_writes", -1, -1, kCount);
        faults_.fullSpeedTiming = f.value("full_speed_timing", false);
    }

    // Built-in firmware: configuration JSON of a unit. Other files add the rest.
    setHandler(0x0110, [](OrvixSimDevice& d, const OrvixFrame& req) {
        std::string json;
        {
            std::lock_guard<std::mutex> g(d.stateMutex());
            Unit* u = d.unitByAddress(req.dst == 0xFFFF ? 0x0002 : req.dst);
            if (!u)
                return;
            json = u->config.dump();
        }
        d.reply(req, std::vector<uint8_t>(json.begin(), json.end()));
    });

    // The installers run on a copy, outside installersLock, so an installer may itself register
    // without deadlocking.
    std::vector<std::function<void(OrvixSimDevice&)>> copy;
    {
        std::lock_guard<std::mutex> g(installersLock());
        copy = installers();
    }
    for (auto& install : copy)
        install(*this);

    // Started last, once every member the loop reads has been set up.
    responder_ = vyrnos::Thread([this] { responderLoop(); });
}

// stopping_ is set and the thread notified under outMu_, so the loop cannot miss the wake. It
// exits before the members it uses are destroyed.
OrvixSimDevice::~OrvixSimDevice()
{
    {
        std::lock_guard<std::mutex> g(outMu_);
        stopping_ = true;
        outCv_.notify_all();
    }
    if (responder_.joinable())
        responder_.join();
}

std::vector<uint8_t> OrvixSimDevice::reportDescriptor() const
{
    // A scenario-supplied descriptor is returned unchanged.
    if (!descriptorOverride_.empty())
        return descriptorOverride_;
    // The Report Count is the report length minus the id byte. It is split little-endian for the
    // two-byte 0x96 item: a length of 64 gives 3F 00.
    const uint16_t count = static_cast<uint16_t>(reportLength_ - 1);
    const uint8_t lo = static_cast<uint8_t>(count), hi = static_cast<uint8_t>(count >> 8);
    std::vector<uint8_t> d = {0x06,
                              static_cast<uint8_t>(identity().usagePage),
                              static_cast<uint8_t>(identity().usagePage >> 8),
                              0x09,
                              static_cast<uint8_t>(identity().usage),
                              0xA1,
                              0x01,
                              0x15,
                              0x00,
                              0x26,
                              0xFF,
                              0x00,
                              0x75,
                              0x08};
    // Only beta numbers its reports, with 0x85 and the id.
    if (!alpha_)
        d.insert(d.end(), {0x85, reportId_});
    // One input (0x81 02) and one output (0x91 02) item, each of count bytes.
    d.insert(d.end(), {0x96, lo, hi, 0x09, 0x01, 0x81, 0x02, 0x96, lo, hi, 0x09, 0x01, 0x91, 0x02});
    if (!alpha_) {
        // Telephony: buttons (1), volume keys (2), indicators (3).
        d.insert(d.end(), {0x85, 0x01, 0x95, 0x01, 0x09, 0x02, 0x81, 0x02, 0x85, 0x02, 0x95, 0x01,
                           0x09, 0x03, 0x81, 0x02, 0x85, 0x03, 0x95, 0x01, 0x09, 0x04, 0x91, 0x02});
    }
    d.push_back(0xC0);
    return d;
}

// Registering a command that already has a handler replaces that handler.
void OrvixSimDevice::setHandler(uint16_t wireCmd, Handler handler)
{
    std::lock_guard<std::mutex> g(mu_);
    handlers_[wireCmd] = std::move(handler);
}

void OrvixSimDevice::removeHandler(uint16_t wireCmd)
{
    std::lock_guard<std::mutex> g(mu_);
    handlers_.erase(wireCmd);
}

OrvixSimDevice::Unit* OrvixSimDevice::unitByAddress(uint16_t address)
{
    for (auto& u : units_)
        if (u.address == address)
            return &u;
    return nullptr;
}

OrvixSimDevice::Faults OrvixSimDevice::faults() const
{
    std::lock_guard<std::mutex> g(mu_);
    return faults_;
}

void OrvixSimDevice::setFaults(const Faults& f)
{
    std::lock_guard<std::mutex> g(mu_);
    faults_ = f;
}

std::vector<OrvixFrame> OrvixSimDevice::requests() const
{
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
}

std::vector<std::vector<uint8_t>> OrvixSimDevice::outputReports() const
{
    std::lock_guard<std::mutex> g(mu_);
    return outputReports_;
}

size_t OrvixSimDevice::writeCount() const
{
    std::lock_guard<std::mutex> g(mu_);
    return writes_;
}

void OrvixSimDevice::clearLog()
{
    std::lock_guard<std::mutex> g(mu_);
    requests_.clear();
    outputReports_.clear();
}

// Waits until at least n frames have been logged since the last clearLog, and returns false on
// timeout.
bool OrvixSimDevice::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(mu_);
    return logCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

// Returns the full length when the report is taken, -1 on a null, empty or failed write, and 0
// under the zero-write fault.
int OrvixSimDevice::onWrite(const uint8_t* data, size_t len)
{
    if (!data || len == 0)
        return -1;
    bool unplug = false;
    std::vector<OrvixFrame> frames;
    std::chrono::steady_clock::time_point slot{};
    {
        std::lock_guard<std::mutex> g(mu_);
        ++writes_;
        // writes_ counts failed writes too. With writeErrorAfter 2, the third and every later
        // write fail.
        if (faults_.writeErrorAfter >= 0 && writes_ > static_cast<size_t>(faults_.writeErrorAfter))
            return -1;
        // Taken by nobody: the report is lost, the bytes before it stay.
        if (faults_.zeroWriteAfter >= 0 && writes_ > static_cast<size_t>(faults_.zeroWriteAfter))
            return 0;
        // Uses >= here, so with unplugAfterWrites 3 the third write is still decoded and answered,
        // and then the device is removed.
        if (faults_.unplugAfterWrites >= 0 && writes_ >= static_cast<size_t>(faults_.unplugAfterWrites))
            unplug = true;
        // Each paced write lands on its own 1 ms frame, at least 1 ms after the previous write's
        // slot.
        if (faults_.fullSpeedTiming) {
            auto now = std::chrono::steady_clock::now();
            nextWriteSlot_ = std::max(nextWriteSlot_ + std::chrono::milliseconds(1), usbFrameAfter(now));
            slot = nextWriteSlot_;
        }
        outputReports_.emplace_back(data, data + len);
        // Reports with another id are logged but never decoded.
        if (data[0] == reportId_) {
            // Report id 0 stays in front on writes (hidraw strips it on the wire).
            rx_.insert(rx_.end(), data + 1, data + len);
            // Decode every complete frame with our own reader.
            size_t i = 0;
            while (true) {
                // Skips bytes until the FF A5 magic is found.
                while (i + 1 < rx_.size() && !(rx_[i] == 0xFF && rx_[i + 1] == 0xA5))
                    ++i;
                // No magic pair is left in the buffer.
                if (i + 1 >= rx_.size()) {
                    // Keep a lone trailing FF: it may start the next frame.
                    if (i < rx_.size() && rx_[i] != 0xFF)
                        ++i;
                    break;
                }
                // A partial header stays in rx_ until later writes complete it.
                if (rx_.size() - i < kHeader)
                    break;
                const uint8_t* h = rx_.data() + i;
                size_t plen = get16(h + 10);
                // No valid frame can be this long, so the search moves past this magic.
                if (plen > kMaxPayload) {
                    i += 2;
                    continue;
                }
                if (rx_.size() - i < kHeader + plen)
                    break;
                std::vector<uint8_t> raw(h, h + kHeader + plen);
                uint16_t crc = get16(raw.data() + 12);
                raw[12] = raw[13] = 0;
                // A CRC mismatch means these bytes were not a real frame. The search resumes two
                // bytes on, so a frame hidden inside them can still be found.
                if (orvixSimCrc(raw.data(), raw.size()) != crc) {
                    i += 2;  // not a frame: hunt on
                    continue;
                }
                OrvixFrame f;
                f.version = get16(h + 2);
                f.dst = get16(h + 4);
                f.src = get16(h + 6);
                f.cmd = get16(h + 8);
                f.crc = crc;
                f.payload.assign(h + kHeader, h + kHeader + plen);
                frames.push_back(std::move(f));
                i += kHeader + plen;
            }
            // Consumed bytes are dropped. An incomplete frame stays for the next write.
            rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(i));
            for (const auto& f : frames)
                requests_.push_back(f);
            if (!frames.empty())
                logCv_.notify_all();
        }
    }
    // The sleep happens after mu_ is released, so other callers are not blocked.
    if (slot != std::chrono::steady_clock::time_point{})
        std::this_thread::sleep_until(slot);
    // Handlers run after mu_ is released, because reply paths call faults(), which locks mu_
    // again.
    for (const auto& f : frames)
        handleFrame(f);
    // The unplug happens after the handlers, so replies to this write are already queued or
    // delivered. The exchange also clears any pending unplug request.
    if (unplug || unplugSoon_.exchange(false))
        Simulator::instance().remove(identity().path);
    return static_cast<int>(len);
}

int OrvixSimDevice::readInput(int reader, uint8_t* buf, size_t len, int timeoutMs)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        // Each failed read uses up one count: with readErrors 2, the first two reads fail and
        // later reads proceed.
        if (faults_.readErrors > 0) {
            --faults_.readErrors;
            return -1;
        }
    }
    return SimDevice::readInput(reader, buf, len, timeoutMs);
}

void OrvixSimDevice::handleFrame(const OrvixFrame& f)
{
    Handler h;
    {
        std::lock_guard<std::mutex> g(mu_);
        // With silent set, no handler runs; emit also drops anything sent while silent.
        if (faults_.silent)
            return;
        auto it = handlers_.find(f.cmd);
        if (it == handlers_.end())
            return;
        h = it->second;
    }
    // The handler is copied and called outside mu_, so it may change handlers or faults without
    // deadlocking.
    h(*this, f);
}

void OrvixSimDevice::reply(const OrvixFrame& request, const std::vector<uint8_t>& payload)
{
    // The answer comes from the addressed unit. A broadcast or unknown dst answers as the first
    // unit.
    uint16_t src = request.dst;
    if (!unitByAddress(src))
        src = units_.front().address;
    replyFrom(src, request, payload);
}

void OrvixSimDevice::replyFrom(uint16_t src, const OrvixFrame& request, const std::vector<uint8_t>& payload)
{
    // The reply command is the request command plus 0x80, sent back to the requester's src.
    report(static_cast<uint16_t>(request.cmd + 0x80), request.src, src, payload);
}

void OrvixSimDevice::report(uint16_t cmd, uint16_t dst, uint16_t src, const std::vector<uint8_t>& payload)
{
    OrvixFrame f;
    f.cmd = cmd;
    f.dst = dst;
    f.src = src;
    f.payload = payload;
    emit(f.encode());
}

void OrvixSimDevice::emit(std::vector<uint8_t> bytes)
{
    // Uses a snapshot, so a setFaults call during emit affects only later frames.
    Faults f = faults();
    if (f.silent)
        return;
    // Flips bits in a CRC byte before any junk is added in front, so the frame no longer checks.
    if (f.badCrc && bytes.size() >= kHeader)
        bytes[12] ^= 0x5A;
    // Junk goes in front of the frame: even positions hold (0x13 + i) truncated to a byte and odd
    // positions hold 0xA5, giving 13 A5 15 A5 ... The host must resynchronise past it.
    if (f.garbageBytes > 0) {
        std::vector<uint8_t> junk;
        for (int i = 0; i < f.garbageBytes; ++i)
            junk.push_back(static_cast<uint8_t>(i % 2 ? 0xA5 : 0x13 + i));
        bytes.insert(bytes.begin(), junk.begin(), junk.end());
    }
    auto now = std::chrono::steady_clock::now();
    // The first frame is held. The second is appended to it and both go out as one stream, so two
    // frames share reports. The responder flushes a held frame that gets no partner after 50 ms.
    if (f.twoFramesPerReport) {
        std::lock_guard<std::mutex> g(outMu_);
        if (held_.empty()) {
            held_ = std::move(bytes);
            heldSince_ = now;
            outCv_.notify_all();
            return;
        }
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        bytes.swap(held_);
        held_.clear();
    }
    // Without delay or pacing, the reports reach the input queue before emit returns.
    if (f.replyDelayMs <= 0 && !f.fullSpeedTiming) {
        sendStream(bytes);
        return;
    }
    // Paced or delayed: the responder thread delivers the reports.
    std::lock_guard<std::mutex> g(outMu_);
    // Every report of this frame shares one due time. Under full-speed timing, each report instead
    // takes the next free frame slot, at least 1 ms after the previous one.
    auto due = now + std::chrono::milliseconds(std::max(0, f.replyDelayMs));
    const size_t room = static_cast<size_t>(reportLength_ - 1);
    for (size_t off = 0; off < bytes.size(); off += room) {
        std::vector<uint8_t> r;
        if (!alpha_)
            r.push_back(reportId_);
        size_t n = std::min(room, bytes.size() - off);
        r.insert(r.end(), bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off + n));
        // Pads to the report length. Beta with length 64 carries 63 bytes plus the id, so a
        // 100-byte frame becomes two reports, the second holding 37 bytes and zero padding.
        r.resize(alpha_ ? room : room + 1, 0);
        if (f.fullSpeedTiming) {
            nextReadSlot_ = std::max(nextReadSlot_ + std::chrono::milliseconds(1), usbFrameAfter(due));
            out_.push_back({nextReadSlot_, std::move(r)});
        } else {
            out_.push_back({due, std::move(r)});
        }
    }
    outCv_.notify_all();
}

void OrvixSimDevice::sendStream(const std::vector<uint8_t>& bytes)
{
    // Input reports are the report length; unnumbered ones lack the id byte.
    const size_t room = static_cast<size_t>(reportLength_ - 1);
    for (size_t off = 0; off < bytes.size(); off += room) {
        std::vector<uint8_t> r;
        if (!alpha_)
            r.push_back(reportId_);
        size_t n = std::min(room, bytes.size() - off);
        r.insert(r.end(), bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off + n));
        r.resize(alpha_ ? room : room + 1, 0);
        pushInput(std::move(r));
    }
}

// Goes straight to the input queue, with no framing, faults or pacing.
void OrvixSimDevice::injectInputReport(std::vector<uint8_t> report)
{
    pushInput(std::move(report));
}

void OrvixSimDevice::responderLoop()
{
    // The lock is held except while sending, so emit can keep queueing while pushInput runs.
    std::unique_lock<std::mutex> g(outMu_);
    while (!stopping_) {
        auto now = std::chrono::steady_clock::now();
        // A held reply that found no partner goes out alone after 50 ms.
        if (!held_.empty() && now - heldSince_ >= std::chrono::milliseconds(50)) {
            std::vector<uint8_t> lone;
            lone.swap(held_);
            g.unlock();
            sendStream(lone);
            g.lock();
            continue;
        }
        // Reports leave strictly in queue order, since only the front's due time is checked.
        if (!out_.empty() && out_.front().due <= now) {
            auto r = std::move(out_.front().report);
            out_.pop_front();
            g.unlock();
            pushInput(std::move(r));
            g.lock();
            continue;
        }
        // Wakes at least every 100 ms, and sooner for the next due report or held-frame flush.
        auto wake = now + std::chrono::milliseconds(100);
        if (!out_.empty())
            wake = std::min(wake, out_.front().due);
        if (!held_.empty())
            wake = std::min(wake, heldSince_ + std::chrono::milliseconds(50));
        outCv_.wait_until(g, wake);
    }
}

namespace {
// The registration runs during static initialisation because its result initialises this constant.
const bool registered = registerKind("orvix", [](const DeviceIdentity& id, const nlohmann::json& cfg) {
    DeviceIdentity ident = id;
    // The protocol interface: usage page 0x81, usage 0x82, unless the scenario says otherwise.
    if (!cfg.contains("usage_page"))
        ident.usagePage = 0x81;
    if (!cfg.contains("usage"))
        ident.usage = 0x82;
    return std::make_shared<OrvixSimDevice>(ident, cfg);
});
}  // namespace

}  // namespace devsim
