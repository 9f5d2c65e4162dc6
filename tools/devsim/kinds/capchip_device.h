// Simulated HDMI capture chip (kind "ms2131") that speaks vendor feature
// reports, plus a bystander HID interface (kind "capchip_bystander") that only
// records what it is sent, for checking that the flasher leaves others alone.
#pragma once

#include "devsim/devsim.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

// Chip types differ in their report ids and reply layouts:
//   1: no report ids (id 0); register value at reply byte 3, ext. memory at 4;
//      only answers ext. memory reads after the mode switch FC 01 01.
//   2: ids 1 (commands) and 3 (bulk); replies drop the echoed arguments.
//   3: ids 1 and 3; replies echo the request, values as type 1.
// Flash is NOR: erase sets bytes to 0xFF, writes can only clear bits.
//
// The interface carries the chip's USB ids 0x345F / 0x2131 unless the
// scenario gives "vid" / "pid".
// Scenario keys: "chip_type" (1-3, default 2), "ident" [ff00, ff01, ff02]
// (default [0xA7, 0x13, 0x0A]), "flash_size" (default 1 MiB), "version"
// (bytes stored at 0x0B), "flash_serial" (text stored at 0x10000),
// "gain_log" ([[gain, hdmi], ...] formatted at 0x11000), "erase_polls" (busy
// polls of a whole-flash erase, default 3), "value_f4" (reply of 0xF4),
// and the faults "reject_erase", "erase_never_finishes", "bad_verify_at"
// (flash address that reads back with bit 0 flipped), "fail_flash_reads".
class DEVSIM_EXPORT CapchipDevice : public SimDevice
{
public:
    CapchipDevice(DeviceIdentity id, const nlohmann::json& cfg);

    int onWrite(const uint8_t* data, size_t len) override;
    int onSendFeature(const uint8_t* data, size_t len) override;
    int onGetFeature(uint8_t* data, size_t len) override;
    std::vector<uint8_t> reportDescriptor() const override;

    int chipType() const { return type_; }

    // One set or get of a feature report as the chip saw it.
    struct Report
    {
        bool set = false;
        std::vector<uint8_t> bytes;  // as sent (set) or as returned (get)
    };
    std::vector<Report> reports() const;
    void clearReports();
    // Commands (byte 1) of every set report of ids 0 and 1, in order.
    std::vector<uint8_t> commandsSent() const;

    std::vector<uint8_t> flash(uint32_t addr, size_t len) const;
    void setFlash(uint32_t addr, const std::vector<uint8_t>& bytes);  // raw, no NOR rule
    size_t flashSize() const;

    uint8_t reg(uint8_t r) const;
    void setReg(uint8_t r, uint8_t v);
    uint8_t ext(uint16_t addr) const;
    void setExt(uint16_t addr, uint8_t v);

    bool micOn() const;
    bool hdmiAudioOn() const;
    std::vector<uint8_t> gainsSet() const;  // argument of every 0x40 command
    int statusPolls() const;                // 0xFD polls answered
    int sectorErases() const;
    int chipErases() const;
    bool modeSwitched() const;  // FC 01 01 seen (type 1)

    // Fault knobs, also settable from the scenario.
    void setRejectErase(bool on);
    void setEraseNeverFinishes(bool on);
    void setBadVerifyAt(int64_t addr);  // -1: off
    void setFailFlashReads(bool on);

private:
    bool declared(uint8_t id) const;
    bool command(const uint8_t* r);  // r: 9 bytes, mu_ held
    void log(bool set, const uint8_t* d, size_t n);
    uint8_t readFlashByte(uint32_t a) const;
    void program(uint32_t a, uint8_t v);

    mutable std::mutex mu_;
    int type_;
    std::vector<uint8_t> flash_;
    std::array<uint8_t, 256> regs_{};
    std::vector<uint8_t> ext_;
    std::array<uint8_t, 9> reply_{};
    std::vector<Report> reports_;

    // Type 1 flash transfer in progress.
    uint32_t f8Addr_ = 0;
    uint32_t f8Left_ = 0;
    // Types 2 and 3 bulk window opened by 0xE7.
    uint32_t bulkAddr_ = 0;
    uint32_t bulkLeft_ = 0;

    bool modeSwitched_ = false;
    bool mic_ = false;
    bool hdmi_ = false;
    std::vector<uint8_t> gains_;
    int busyPolls_ = 0;  // remaining polls of a whole-flash erase
    int erasePolls_ = 3;
    int statusPolls_ = 0;
    int sectorErases_ = 0;
    int chipErases_ = 0;
    uint32_t valueF4_ = 0x21310100;

    bool rejectErase_ = false;
    bool eraseNeverFinishes_ = false;
    int64_t badVerifyAt_ = -1;
    bool failFlashReads_ = false;
};

// Any other HID interface: a keyboard (no feature reports at all), or a
// vendor device declaring feature report 0 or 1 that never answers a get.
// Scenario keys "descriptor": "keyboard" (default), "vendor0" or "vendor1";
// "answers_gets": true makes it answer every get with the last report set.
class DEVSIM_EXPORT CapchipBystander : public SimDevice
{
public:
    CapchipBystander(DeviceIdentity id, std::string descriptor, bool answersGets = false);

    int onWrite(const uint8_t* data, size_t len) override;
    int onSendFeature(const uint8_t* data, size_t len) override;
    int onGetFeature(uint8_t* data, size_t len) override;
    std::vector<uint8_t> reportDescriptor() const override;

    std::vector<std::vector<uint8_t>> featuresSent() const;
    int featureGets() const;

private:
    std::string descriptor_;
    bool answersGets_;
    mutable std::mutex mu_;
    std::vector<std::vector<uint8_t>> sent_;
    int gets_ = 0;
};

}  // namespace devsim
