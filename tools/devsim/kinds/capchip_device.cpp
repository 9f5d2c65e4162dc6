/*
 * Simulates the "ms2131" capture chip and a "capchip_bystander" interface. The chip keeps a flash
 * array, a 64 KiB extended memory and a register file. A host sets a command report, command()
 * works it and fills reply_, and the next get of a command id returns that reply. Flash is written
 * and read through 0xF8/0xF7 commands (type 1) or through id-3 bulk reports inside a window that
 * 0xE7 opens. A chip erase leaves the chip busy for a number of 0xFD status polls. All of this
 * state sits under mu_, and scenario keys or setters switch on fault modes.
 */
#include "capchip_device.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace devsim {
namespace {

// A set shorter than this is zero-padded before command() sees it, and a longer one is cut to it.
constexpr size_t kCmdLen = 9;       // id + 8 bytes
// With the report id byte first, one bulk report is 4096 bytes, the largest a get returns.
constexpr size_t kBulkData = 4095;  // data bytes of one id-3 report
// This is the erase granule: flash_size must be a multiple of it, and 0xFB erases one aligned
// sector.
constexpr uint32_t kSector = 4096;

// Vendor page, one 8-byte feature report, no report ids.
const std::vector<uint8_t> kDescNoIds = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // vendor page, application
                                         0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  //
                                         0x95, 0x08, 0xB1, 0x02,                                // feature, 8 bytes
                                         0xC0};

// Vendor page, feature report 1 (8 bytes) and 3 (4095 bytes).
const std::vector<uint8_t> kDescIds
    = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,              //
       0x85, 0x01, 0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00,  // report id 1
       0x75, 0x08, 0x95, 0x08, 0xB1, 0x02,                    // feature, 8 bytes
       0x85, 0x03, 0x09, 0x03, 0x96, 0xFF, 0x0F, 0xB1, 0x02,  // report id 3: feature, 4095 bytes
       0xC0};

// Vendor page, input report 1 and feature report 1; answers no gets.
const std::vector<uint8_t> kDescVendor1
    = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x02, 0x15, 0x00, 0x26, 0xFF,
       0x00, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0x09, 0x03, 0x95, 0x08, 0xB1, 0x02, 0xC0};

// Boot keyboard: input and LED output reports only.
const std::vector<uint8_t> kDescKeyboard
    = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
       0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
       0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
       0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Takes only JSON integers from 0 to 255; a fraction, a text or a byte out of range throws.
uint8_t byteOf(const nlohmann::json& v, const char* what)
{
    if (!v.is_number_integer() || v.get<long>() < 0 || v.get<long>() > 255)
        throw std::runtime_error(std::string("ms2131: ") + what + " must hold bytes 0-255");
    return static_cast<uint8_t>(v.get<long>());
}

}  // namespace

CapchipDevice::CapchipDevice(DeviceIdentity id, const nlohmann::json& cfg)
    : SimDevice(std::move(id)), type_(2), ext_(0x10000, 0x00)
{
    // Every number of the scenario is range-checked as it is read.
    const std::string who = "'" + identity().path + "' (kind 'ms2131')";
    type_ = static_cast<int>(scenarioNumber(cfg, "chip_type", 2, 1, 3, who));
    // The lower bound of 0x12000 keeps the serial sector at 0x10000 and the gain-log sector at
    // 0x11000 inside flash, so the copies below cannot run past it.
    const long long size = scenarioNumber(cfg, "flash_size", 0x100000, 0x12000, 0x4000000, who);
    if (size % kSector)
        throw std::runtime_error("scenario device " + who + ": 'flash_size' " + std::to_string(size)
                                 + " is not a multiple of 4096");
    // Flash starts erased at 0xFF, so program() can only clear bits, as on a real part.
    flash_.assign(static_cast<size_t>(size), 0xFF);

    std::vector<uint8_t> ident = {0xA7, 0x13, 0x0A};
    if (cfg.contains("ident")) {
        const auto& j = cfg.at("ident");
        if (!j.is_array() || j.size() != 3)
            throw std::runtime_error("ms2131: \"ident\" must list three bytes");
        for (size_t i = 0; i < 3; ++i)
            ident[i] = byteOf(j[i], "\"ident\"");
    }
    // The three ident bytes sit in extended memory, where a 0xB5 read returns them.
    ext_[0xFF00] = ident[0];
    ext_[0xFF01] = ident[1];
    ext_[0xFF02] = ident[2];
    ext_[0xF01F] = 0xFF;
    regs_[0xB0] = 0x07;
    regs_[0xA0] = 0x00;

    if (cfg.contains("version")) {
        const auto& j = cfg.at("version");
        if (!j.is_array() || j.size() > 8)
            throw std::runtime_error("ms2131: \"version\" must list up to 8 bytes");
        // Version bytes go into flash from offset 0x0B, at most eight of them, so through 0x12.
        for (size_t i = 0; i < j.size(); ++i)
            flash_[0x0B + i] = byteOf(j[i], "\"version\"");
    }
    if (cfg.contains("flash_serial")) {
        std::string s = cfg.at("flash_serial").get<std::string>();
        if (s.size() > kSector)
            throw std::runtime_error("ms2131: \"flash_serial\" is longer than its sector");
        // A serial text of up to 4096 bytes is copied raw into the sector at 0x10000, with no
        // terminator added.
        std::copy(s.begin(), s.end(), flash_.begin() + 0x10000);
    }
    if (cfg.contains("gain_log")) {
        const auto& j = cfg.at("gain_log");
        // Up to (4096 - 4) / 2 = 2046 pairs fit after the 4-byte marker; 2046 pairs end exactly at
        // 0x12000.
        if (!j.is_array() || j.size() > (kSector - 4) / 2)
            throw std::runtime_error("ms2131: \"gain_log\" must list at most 2046 [gain, hdmi] pairs");
        const uint8_t marker[4] = {0x50, 0x06, 0x07, 0x50};
        std::copy(marker, marker + 4, flash_.begin() + 0x11000);
        size_t at = 0x11004;
        for (const auto& e : j) {
            if (!e.is_array() || e.size() != 2)
                throw std::runtime_error("ms2131: \"gain_log\" entries are pairs");
            flash_[at++] = byteOf(e[0], "\"gain_log\"");
            flash_[at++] = byteOf(e[1], "\"gain_log\"");
        }
    }
    erasePolls_ = static_cast<int>(scenarioNumber(cfg, "erase_polls", 3, 0, 1000000, who));
    // With no "value_f4" key the member's current value stays in place.
    valueF4_ = static_cast<uint32_t>(scenarioNumber(cfg, "value_f4", valueF4_, 0, 0xFFFFFFFFLL, who));
    rejectErase_ = cfg.value("reject_erase", false);
    eraseNeverFinishes_ = cfg.value("erase_never_finishes", false);
    // -1 turns the fault off; otherwise the byte at that address reads back with its lowest bit
    // flipped.
    badVerifyAt_ = scenarioNumber(cfg, "bad_verify_at", -1, -1, size - 1, who);
    failFlashReads_ = cfg.value("fail_flash_reads", false);
}

// Type 1 uses no report ids, so only id 0 is known to it; types 2 and 3 know ids 1 (commands) and
// 3 (bulk).
bool CapchipDevice::declared(uint8_t id) const
{
    if (type_ == 1)
        return id == 0;
    return id == 1 || id == 3;
}

std::vector<uint8_t> CapchipDevice::reportDescriptor() const
{
    // The descriptor matches declared(): type 1 gets the one without ids, and types 2 and 3 get
    // the one with ids 1 and 3.
    return type_ == 1 ? kDescNoIds : kDescIds;
}

int CapchipDevice::onWrite(const uint8_t*, size_t)
{
    return -1;
}  // no output reports

void CapchipDevice::log(bool set, const uint8_t* d, size_t n)
{
    reports_.push_back(Report{set, std::vector<uint8_t>(d, d + n)});
}

// Every host read path (0xF7 and id-3 gets) goes through here, so the bad-verify fault shows to
// the host, while flash() returns the true contents.
uint8_t CapchipDevice::readFlashByte(uint32_t a) const
{
    uint8_t v = flash_[a];
    if (badVerifyAt_ >= 0 && static_cast<int64_t>(a) == badVerifyAt_)
        v ^= 0x01;
    return v;
}

// Clears bits only. Example: a byte at 0xF0 programmed with 0x3C becomes 0x30. Addresses past the
// end are dropped.
void CapchipDevice::program(uint32_t a, uint8_t v)
{
    if (a < flash_.size())
        flash_[a] &= v;  // NOR: only 1 -> 0
}

// Each set with data is logged before the id check, so reports() and commandsSent() also show sets
// the chip refused.
int CapchipDevice::onSendFeature(const uint8_t* data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    if (!data || len < 1)
        return -1;
    log(true, data, len);
    uint8_t id = data[0];
    if (!declared(id))
        return -1;  // the chip stalls on a report it does not have
    if (id == 3) {
        // Bulk writes are refused while an erase is pending, as a command would be.
        if (busyPolls_ > 0 || (eraseNeverFinishes_ && chipErases_ > 0))
            return -1;
        // Example: with 10 bytes left in the window, a full 4096-byte report programs 10 bytes and
        // closes the window, yet the whole length is reported as taken.
        size_t n = std::min<size_t>({kBulkData, bulkLeft_, len - 1});
        for (size_t i = 0; i < n; ++i)
            program(bulkAddr_ + static_cast<uint32_t>(i), data[1 + i]);
        bulkAddr_ += static_cast<uint32_t>(n);
        bulkLeft_ -= static_cast<uint32_t>(n);
        return static_cast<int>(len);
    }
    uint8_t r[kCmdLen] = {};
    std::memcpy(r, data, std::min(len, kCmdLen));
    return command(r) ? static_cast<int>(len) : -1;
}

// Runs one command report; false when the chip refuses it (a failed set).
bool CapchipDevice::command(const uint8_t* r)
{
    auto refuse = [] { return false; };
    const uint8_t id = r[0];
    // reply_ is rebuilt for each command, so a later get returns only the answer to the most
    // recent command set.
    std::memset(reply_.data(), 0, reply_.size());
    reply_[0] = id;
    reply_[1] = r[1];
    // busy is taken before the poll count goes down. With erase_polls 3, a chip erase makes the
    // next three 0xFD polls answer 1 and the fourth answer 0.
    const bool busy = busyPolls_ > 0 || (eraseNeverFinishes_ && chipErases_ > 0);
    switch (r[1]) {
    case 0xB5: {  // read extended memory
        // The address is big-endian in r[2] and r[3], and ext_ holds all 65536 addresses, so it is
        // always in range.
        uint16_t a = static_cast<uint16_t>(r[2] << 8 | r[3]);
        uint8_t v = ext_[a];
        // A type 1 chip reads zeros from extended memory until a 0xFC 01 01 mode switch.
        if (type_ == 1 && !modeSwitched_)
            v = 0;
        // Type 2 echoes only the low address byte before the value; the other types echo both
        // address bytes.
        if (type_ == 2) {
            reply_[2] = r[3];
            reply_[3] = v;
        } else {
            reply_[2] = r[2];
            reply_[3] = r[3];
            reply_[4] = v;
        }
        break;
    }
    case 0xB6:
        ext_[static_cast<uint16_t>(r[2] << 8 | r[3])] = r[4];
        break;
    case 0xC5:
        // The register reply has the same shapes: type 2 gives the value at once, and the other
        // types echo the register number first.
        if (type_ == 2) {
            reply_[2] = regs_[r[2]];
        } else {
            reply_[2] = r[2];
            reply_[3] = regs_[r[2]];
        }
        break;
    case 0xC6:
        regs_[r[2]] = r[3];
        break;
    case 0xFB: {  // erase one sector
        // The 24-bit address is rounded down to its sector. Example: 0x012345 erases 0x012000 to
        // 0x012FFF.
        uint32_t a = static_cast<uint32_t>(r[2]) << 16 | static_cast<uint32_t>(r[3]) << 8 | r[4];
        a -= a % kSector;
        if (rejectErase_ || busy || a >= flash_.size())
            return refuse();
        std::fill(flash_.begin() + a, flash_.begin() + a + kSector, 0xFF);
        ++sectorErases_;
        break;
    }
    case 0xFF:  // erase the whole flash
        // Only report id 1 with FF in r[2] erases the whole chip, so a type 1 chip, which has only
        // id 0, never can.
        if (id != 1 || r[2] != 0xFF || rejectErase_ || busy)
            return refuse();
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        ++chipErases_;
        // In never-finish mode the counter stays 0, and busy holds through the chipErases_ check
        // instead.
        busyPolls_ = eraseNeverFinishes_ ? 0 : erasePolls_;
        break;
    case 0xFD:  // erase status
        ++statusPolls_;
        reply_[2] = busy ? 1 : 0;
        if (busyPolls_ > 0)
            --busyPolls_;
        break;
    case 0xF8: {  // type 1 flash write: header, then 6 data bytes a report
        if (busy)
            return refuse();
        // r[2] = 1 is the header, with a 24-bit address in r[3..5] and a byte count in r[6..7];
        // any other r[2] carries data in r[3..8]. Example: a count of 10 takes 6 bytes, then 4.
        if (r[2] == 1) {
            f8Addr_ = static_cast<uint32_t>(r[3]) << 16 | static_cast<uint32_t>(r[4]) << 8 | r[5];
            f8Left_ = static_cast<uint32_t>(r[6] << 8 | r[7]);
        } else {
            uint32_t n = std::min<uint32_t>(6, f8Left_);
            for (uint32_t i = 0; i < n; ++i)
                program(f8Addr_ + i, r[3 + i]);
            f8Addr_ += n;
            f8Left_ -= n;
        }
        break;
    }
    case 0xF7: {  // type 1 flash read: header, then one request per 8 bytes
        // The read header is accepted and does nothing. Each request then reads 8 bytes from the
        // address plus the offset in r[6..7], and those bytes overwrite the echoed command byte in
        // reply_[1].
        if (r[2] == 1)
            break;
        if (failFlashReads_)
            return refuse();
        uint32_t a = static_cast<uint32_t>(r[3]) << 16 | static_cast<uint32_t>(r[4]) << 8 | r[5];
        a += static_cast<uint32_t>(r[6] << 8 | r[7]);
        for (uint32_t i = 0; i < 8; ++i)
            reply_[1 + i] = a + i < flash_.size() ? readFlashByte(a + i) : 0xFF;
        break;
    }
    case 0xE7:  // open the bulk window for id-3 reports
        // A 32-bit address and a 16-bit count; the count is cut at the end of flash, and an
        // address past the end opens an empty window.
        bulkAddr_ = static_cast<uint32_t>(r[2]) << 24 | static_cast<uint32_t>(r[3]) << 16
            | static_cast<uint32_t>(r[4]) << 8 | r[5];
        bulkLeft_ = static_cast<uint32_t>(r[6] << 8 | r[7]);
        if (bulkAddr_ >= flash_.size())
            bulkLeft_ = 0;
        else
            bulkLeft_ = std::min<uint32_t>(bulkLeft_, static_cast<uint32_t>(flash_.size()) - bulkAddr_);
        break;
    case 0xF4:
        // Only id 1 may ask; the 32-bit value is answered big-endian in reply_[2..5].
        if (id != 1)
            return refuse();
        reply_[2] = static_cast<uint8_t>(valueF4_ >> 24);
        reply_[3] = static_cast<uint8_t>(valueF4_ >> 16);
        reply_[4] = static_cast<uint8_t>(valueF4_ >> 8);
        reply_[5] = static_cast<uint8_t>(valueF4_);
        break;
    case 0xFC:
        if (r[2] == 0x01 && r[3] == 0x01)
            modeSwitched_ = true;
        break;
    case 0x40:
        // Gain values are only recorded for gainsSet(); they change no other state.
        gains_.push_back(r[2]);
        break;
    case 0x42:
        mic_ = r[2] != 0;
        reply_[2] = r[2];
        break;
    case 0x43:
        hdmi_ = r[2] != 0;
        reply_[2] = r[2];
        break;
    case 0x44:
        // The 0x44 and 0x45 queries put their answer where the command echo sits, in reply_[1].
        reply_[1] = hdmi_ ? 1 : 0;
        break;
    case 0x45:
        reply_[1] = mic_ ? 1 : 0;
        break;
    // Unknown commands are taken, and their reply is only the echo.
    default:
        break;
    }
    return true;
}

// A get on an undeclared id is logged with its id byte alone and refused.
int CapchipDevice::onGetFeature(uint8_t* data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    if (!data || len < 1)
        return -1;
    uint8_t id = data[0];
    if (!declared(id)) {
        log(false, data, 1);
        return -1;
    }
    if (id == 3) {
        if (failFlashReads_) {
            log(false, data, 1);
            return -1;
        }
        // Reads advance the same window as bulk writes, and any bytes past the window come back as
        // zeros.
        size_t n = std::min<size_t>({kBulkData, bulkLeft_, len - 1});
        std::memset(data + 1, 0, len - 1);
        for (size_t i = 0; i < n; ++i)
            data[1 + i] = readFlashByte(bulkAddr_ + static_cast<uint32_t>(i));
        bulkAddr_ += static_cast<uint32_t>(n);
        bulkLeft_ -= static_cast<uint32_t>(n);
        // Example: a 5000-byte buffer gets 4096 bytes back, the id plus one bulk block.
        size_t out = std::min<size_t>(len, kBulkData + 1);
        log(false, data, out);
        return static_cast<int>(out);
    }
    // A command get returns the last reply cut to the buffer, with byte 0 set to the id asked for.
    size_t n = std::min(len, kCmdLen);
    std::memcpy(data, reply_.data(), n);
    data[0] = id;
    log(false, data, n);
    return static_cast<int>(n);
}

std::vector<CapchipDevice::Report> CapchipDevice::reports() const
{
    std::lock_guard<std::mutex> g(mu_);
    return reports_;
}

void CapchipDevice::clearReports()
{
    std::lock_guard<std::mutex> g(mu_);
    reports_.clear();
}

// Lists the command byte of each logged set except bulk id-3 reports, in order sent, including
// sets the chip refused.
std::vector<uint8_t> CapchipDevice::commandsSent() const
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<uint8_t> out;
    for (const auto& r : reports_)
        if (r.set && r.bytes.size() >= 2 && r.bytes[0] != 3)
            out.push_back(r.bytes[1]);
    return out;
}

// Clamped to the end of flash: an address past it gives an empty vector, and a long length is
// shortened.
std::vector<uint8_t> CapchipDevice::flash(uint32_t addr, size_t len) const
{
    std::lock_guard<std::mutex> g(mu_);
    if (addr >= flash_.size())
        return {};
    len = std::min(len, flash_.size() - addr);
    return std::vector<uint8_t>(flash_.begin() + addr, flash_.begin() + addr + static_cast<long>(len));
}

// Overwrites bytes directly, unlike program(), so bits can go back to 1; bytes past the end are
// dropped.
void CapchipDevice::setFlash(uint32_t addr, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> g(mu_);
    for (size_t i = 0; i < bytes.size() && addr + i < flash_.size(); ++i)
        flash_[addr + i] = bytes[i];
}

// flash_ is sized only in the constructor, so its size is read without the lock.
size_t CapchipDevice::flashSize() const
{
    return flash_.size();
}

uint8_t CapchipDevice::reg(uint8_t r) const
{
    std::lock_guard<std::mutex> g(mu_);
    return regs_[r];
}
void CapchipDevice::setReg(uint8_t r, uint8_t v)
{
    std::lock_guard<std::mutex> g(mu_);
    regs_[r] = v;
}
uint8_t CapchipDevice::ext(uint16_t addr) const
{
    std::lock_guard<std::mutex> g(mu_);
    return ext_[addr];
}
void CapchipDevice::setExt(uint16_t addr, uint8_t v)
{
    std::lock_guard<std::mutex> g(mu_);
    ext_[addr] = v;
}
bool CapchipDevice::micOn() const
{
    std::lock_guard<std::mutex> g(mu_);
    return mic_;
}
bool CapchipDevice::hdmiAudioOn() const
{
    std::lock_guard<std::mutex> g(mu_);
    return hdmi_;
}
std::vector<uint8_t> CapchipDevice::gainsSet() const
{
    std::lock_guard<std::mutex> g(mu_);
    return gains_;
}
int CapchipDevice::statusPolls() const
{
    std::lock_guard<std::mutex> g(mu_);
    return statusPolls_;
}
int CapchipDevice::sectorErases() const
{
    std::lock_guard<std::mutex> g(mu_);
    return sectorErases_;
}
int CapchipDevice::chipErases() const
{
    std::lock_guard<std::mutex> g(mu_);
    return chipErases_;
}
bool CapchipDevice::modeSwitched() const
{
    std::lock_guard<std::mutex> g(mu_);
    return modeSwitched_;
}
void CapchipDevice::setRejectErase(bool on)
{
    std::lock_guard<std::mutex> g(mu_);
    rejectErase_ = on;
}
void CapchipDevice::setEraseNeverFinishes(bool on)
{
    std::lock_guard<std::mutex> g(mu_);
    eraseNeverFinishes_ = on;
}
void CapchipDevice::setBadVerifyAt(int64_t addr)
{
    std::lock_guard<std::mutex> g(mu_);
    badVerifyAt_ = addr;
}
void CapchipDevice::setFailFlashReads(bool on)
{
    std::lock_guard<std::mutex> g(mu_);
    failFlashReads_ = on;
}

// ---- bystander ---------------------------------------------------------------

CapchipBystander::CapchipBystander(DeviceIdentity id, std::string descriptor, bool answersGets)
    : SimDevice(std::move(id)), descriptor_(std::move(descriptor)), answersGets_(answersGets)
{
    // Any other descriptor name throws, so a scenario never gets a default it did not ask for.
    if (descriptor_ != "keyboard" && descriptor_ != "vendor0" && descriptor_ != "vendor1")
        throw std::runtime_error("capchip_bystander: \"descriptor\" must be keyboard, vendor0 or vendor1");
}

int CapchipBystander::onWrite(const uint8_t*, size_t len)
{
    return static_cast<int>(len);
}

int CapchipBystander::onSendFeature(const uint8_t* data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    sent_.emplace_back(data, data + len);
    // Every set is recorded, but a keyboard refuses it because its descriptor has no feature
    // reports.
    return descriptor_ == "keyboard" ? -1 : static_cast<int>(len);
}

int CapchipBystander::onGetFeature(uint8_t* data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    ++gets_;
    if (!answersGets_ || descriptor_ == "keyboard" || !data || len < 1)
        return -1;
    // Echoes the last report it was sent, as many vendor devices do.
    std::vector<uint8_t> last = sent_.empty() ? std::vector<uint8_t>(len, 0) : sent_.back();
    // The echo is padded with zeros or cut to the buffer length. Byte 0 keeps the caller's id.
    // Example: a 9-byte last set with a 4-byte buffer copies its bytes 1 to 3.
    last.resize(len, 0);
    std::copy(last.begin() + 1, last.end(), data + 1);
    return static_cast<int>(len);
}

std::vector<uint8_t> CapchipBystander::reportDescriptor() const
{
    if (descriptor_ == "vendor0")
        return kDescNoIds;
    if (descriptor_ == "vendor1")
        return kDescVendor1;
    return kDescKeyboard;
}

std::vector<std::vector<uint8_t>> CapchipBystander::featuresSent() const
{
    std::lock_guard<std::mutex> g(mu_);
    return sent_;
}

int CapchipBystander::featureGets() const
{
    std::lock_guard<std::mutex> g(mu_);
    return gets_;
}

namespace {
// Any other scenario keys are passed to the CapchipDevice constructor, which checks them.
const bool registeredChip = registerKind("ms2131", [](const DeviceIdentity& id, const nlohmann::json& cfg) {
    DeviceIdentity ident = id;
    // The chip's own USB ids unless the scenario says otherwise.
    if (!cfg.contains("vid"))
        ident.vid = 0x345F;
    if (!cfg.contains("pid"))
        ident.pid = 0x2131;
    return std::make_shared<CapchipDevice>(ident, cfg);
});
const bool registeredBystander
    = registerKind("capchip_bystander", [](const DeviceIdentity& id, const nlohmann::json& cfg) {
          // Defaults to a keyboard that refuses every feature get.
          return std::make_shared<CapchipBystander>(id, cfg.value("descriptor", std::string("keyboard")),
                                                    cfg.value("answers_gets", false));
      });
}  // namespace

}  // namespace devsim
