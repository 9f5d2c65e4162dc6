// Simulated device of the orvix protocol: reassembles request frames from
// output reports with its own decoder, answers through per-command handlers
// (the firmware model, extended by other files) and frames replies into input
// reports, with fault knobs and a full-speed USB timing model.
//
// Scenario entry (kind "orvix"), besides the common keys:
//   "family": "alpha" (unnumbered reports) | "beta" (report id 5, default)
//   "report_length": bytes per report including the id byte (default 64)
//   "usage_page" / "usage": default 0x81 / 0x82, the protocol interface
//   "units": [{"product", "version", "serial", "unique_id", "extra", "type",
//              "index", "config": {...}}]   unit i answers from 0x02 << i
//   "faults": {"reply_delay_ms", "silent", "bad_crc", "garbage_bytes",
//              "two_frames_per_report", "write_error_after", "zero_write_after",
//              "read_errors", "unplug_after_writes", "full_speed_timing"}
//   "report_descriptor": hex bytes replacing the descriptor made from the above
#pragma once

#include "devsim/devsim.h"
#include "thread/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

// One decoded request (or any frame), fields in host order.
struct DEVSIM_EXPORT OrvixFrame
{
    uint16_t version = 1;
    uint16_t dst = 0;
    uint16_t src = 0;
    uint16_t cmd = 0;
    uint16_t crc = 0;
    std::vector<uint8_t> payload;

    // Encodes with a correct CRC. Payloads above 65521 bytes are cut.
    std::vector<uint8_t> encode() const;
};

// The simulator's own frame codec (kept apart from the library's on purpose).
DEVSIM_EXPORT uint16_t orvixSimCrc(const uint8_t* p, size_t n, uint16_t crc = 0);

class DEVSIM_EXPORT OrvixSimDevice : public SimDevice
{
public:
    using Handler = std::function<void(OrvixSimDevice&, const OrvixFrame& request)>;

    struct Unit
    {
        uint16_t address = 0x0002;  // 0x02 << index
        uint16_t deviceType = 0;
        std::string product;
        std::string version;
        std::string serial;
        std::string uniqueId;
        std::string extraText;
        int indexId = -1;
        nlohmann::json config = nlohmann::json::object();  // configuration JSON of the unit
        nlohmann::json state = nlohmann::json::object();   // free per-unit state of handlers
    };

    struct Faults
    {
        int replyDelayMs = 0;             // every reply waits this long
        bool silent = false;              // no reply at all
        bool badCrc = false;              // replies carry a wrong CRC
        int garbageBytes = 0;             // bytes of garbage before each reply's magic
        bool twoFramesPerReport = false;  // replies are packed two per input report
        int writeErrorAfter = -1;         // writes after this many succeed fail (-1 never)
        int zeroWriteAfter = -1;          // writes after this many take 0 bytes (-1 never)
        int readErrors = 0;               // the next n reads fail
        int unplugAfterWrites = -1;       // unplugged on this write (-1 never)
        bool fullSpeedTiming = false;     // one report per 1 ms per direction
    };

    OrvixSimDevice(const DeviceIdentity& id, const nlohmann::json& cfg);
    ~OrvixSimDevice() override;

    int onWrite(const uint8_t* data, size_t len) override;
    int readInput(int reader, uint8_t* buf, size_t len, int timeoutMs) override;
    std::vector<uint8_t> reportDescriptor() const override;

    // Extension point: the firmware model of one wire command (a request's cmd).
    void setHandler(uint16_t wireCmd, Handler handler);
    void removeHandler(uint16_t wireCmd);

    // Answers a request: cmd + 0x80, dst = the request's src, src = the
    // addressed unit (the main unit for broadcasts).
    void reply(const OrvixFrame& request, const std::vector<uint8_t>& payload);
    void replyFrom(uint16_t src, const OrvixFrame& request, const std::vector<uint8_t>& payload);
    // An unsolicited frame (report, audio data ...).
    void report(uint16_t cmd, uint16_t dst, uint16_t src, const std::vector<uint8_t>& payload);
    // Sends these frames as one contiguous stream cut into input reports
    // (so several frames may share a report). Bytes go out as given.
    void sendStream(const std::vector<uint8_t>& bytes);
    // One raw input report as hidraw delivers it (telephony reports 1 and 2).
    void injectInputReport(std::vector<uint8_t> report);

    bool alpha() const { return alpha_; }
    uint8_t reportId() const { return reportId_; }
    int reportLength() const { return reportLength_; }

    // Units of the cascade; index 0 is the main unit.
    std::vector<Unit>& units() { return units_; }
    Unit* unitByAddress(uint16_t address);
    std::mutex& stateMutex() { return stateMu_; }

    Faults faults() const;
    void setFaults(const Faults& f);
    // Asked by a handler: the device is unplugged once the frame it handles
    // is done (a cut at a chosen point of a flow).
    void unplugSoon() { unplugSoon_ = true; }

    // What the host sent, for tests.
    std::vector<OrvixFrame> requests() const;
    std::vector<std::vector<uint8_t>> outputReports() const;
    size_t writeCount() const;
    void clearLog();
    // Waits until at least n requests arrived; false on time-out.
    bool waitForRequests(size_t n, int timeoutMs) const;

    const nlohmann::json& config() const { return cfg_; }

private:
    void handleFrame(const OrvixFrame& f);
    void decode();
    void emit(std::vector<uint8_t> frameBytes);
    void pushReports(const std::vector<uint8_t>& stream);
    void responderLoop();

    nlohmann::json cfg_;
    bool alpha_ = false;
    uint8_t reportId_ = 5;
    int reportLength_ = 64;
    std::vector<uint8_t> descriptorOverride_;
    std::vector<Unit> units_;
    std::atomic_bool unplugSoon_{false};

    std::mutex stateMu_;  // for handlers' unit state

    mutable std::mutex mu_;
    mutable std::condition_variable logCv_;
    std::map<uint16_t, Handler> handlers_;
    Faults faults_;
    std::vector<uint8_t> rx_;  // host -> device bytes not yet decoded
    std::vector<OrvixFrame> requests_;
    std::vector<std::vector<uint8_t>> outputReports_;
    size_t writes_ = 0;
    std::chrono::steady_clock::time_point nextWriteSlot_{};

    // Delayed and paced replies.
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> report;
    };
    std::mutex outMu_;
    std::condition_variable outCv_;
    std::deque<Pending> out_;
    std::vector<uint8_t> held_;  // a reply waiting for a second one (two per report)
    std::chrono::steady_clock::time_point heldSince_{};
    std::chrono::steady_clock::time_point nextReadSlot_{};
    bool stopping_ = false;
    vyrnos::Thread responder_;  // one per device: a small stack, as hardware costs none
};

// Runs `installer` on every OrvixSimDevice when it is built (static
// registration from other files, e.g. the catalogue's firmware model).
DEVSIM_EXPORT bool registerOrvixSimHandlers(std::function<void(OrvixSimDevice&)> installer);

}  // namespace devsim
