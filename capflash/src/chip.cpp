/*
 * Drives the capture chip through HID feature reports. Interfaces are first screened by their
 * report descriptor. Port then opens one, and Chip probes and identifies it before findChips
 * returns its path. Port keeps the set of feature report ids the descriptor declares and refuses
 * any other id, and every Chip command goes through that check. Chip builds each command as a
 * 9-byte report on id 0 or 1, as cmdId picks from the probed type, and reads the answer with a get
 * on the same id. Flash data moves in small steps for type 1 and in 4095-byte id-3 reports for
 * types 2 and 3, so type must be set before the type-dependent calls can succeed.
 */
#include "chip.h"

#include "hidport/hidport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace capflash {
namespace hp = vyrnos::hidport;

namespace {
// Null means sleepMs really sleeps. The hook is atomic so it can be set and read from different
// threads without a data race.
std::atomic<SleepFn> g_sleep{nullptr};

// Byte of v starting at bit shift, truncated to 8 bits: b(0x123456, 8) is 0x34.
uint8_t b(uint32_t v, int shift)
{
    return static_cast<uint8_t>(v >> shift);
}
}  // namespace

void setSleep(SleepFn fn)
{
    g_sleep.store(fn);
}

void sleepMs(unsigned ms)
{
    if (SleepFn fn = g_sleep.load())
        return fn(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool hasChipReports(const std::vector<uint8_t>& desc)
{
    // Feature-report size in bits for each report id; an id the descriptor lacks stays 0. Slot 0
    // holds the report without an id.
    uint32_t bits[256] = {};
    for (const auto& r : hp::parseReportDescriptor(desc))
        bits[r.id] = r.featureBits;
    // kCmdLen - 1 leaves out the report id byte: 8 bytes, or 64 bits.
    const bool type1 = bits[0] >= 8 * (kCmdLen - 1);
    const bool type23 = bits[1] >= 8 * (kCmdLen - 1) && bits[3] >= 8 * kBulkData;
    return type1 || type23;
}

bool hasChipShape(const hid_device_info& info)
{
    if (!info.path)
        return false;
    if (info.usage_page < 0xFF00)
        return false;  // vendor-defined pages only
    return hasChipReports(hp::reportDescriptor(info.path));
}

bool hasChipShape(const std::string& path)
{
    bool found = false;
    hid_device_info* head = hp::enumerate(0, 0);
    // Stops at the first entry with this path, so the interface is judged by the descriptor it has
    // now.
    for (hid_device_info* d = head; d && !found; d = d->next)
        if (d->path && path == d->path)
            found = hasChipShape(*d);
    hp::freeEnumeration(head);
    return found;
}

// ---- Port ---------------------------------------------------------------------

Port::~Port()
{
    close();
}

bool Port::open(const std::string& path)
{
    close();
    // Cleared first, so ids from an interface opened earlier never carry over; an empty descriptor
    // leaves every id refused.
    std::fill(std::begin(featureIds_), std::end(featureIds_), false);
    for (const auto& r : hp::parseReportDescriptor(hp::reportDescriptor(path.c_str())))
        if (r.featureBits > 0)
            featureIds_[r.id] = true;
    dev_ = hp::openPath(path.c_str());
    return dev_ != nullptr;
}

void Port::close()
{
    if (dev_)
        hp::close(dev_);
    dev_ = nullptr;
}

bool Port::setFeature(const uint8_t* data, size_t len)
{
    // data[0] is the report id; an id the descriptor did not declare is refused here and nothing
    // is sent.
    if (!dev_ || len == 0 || !featureIds_[data[0]])
        return false;
    return hp::sendFeatureReport(dev_, data, len) > 0;
}

bool Port::getFeature(uint8_t* data, size_t len)
{
    if (!dev_ || len == 0 || !featureIds_[data[0]])
        return false;
    // Zeroes everything after the id, so a short answer leaves no stale bytes behind.
    std::memset(data + 1, 0, len - 1);
    return hp::getFeatureReport(dev_, data, len) > 0;
}

// ---- Chip commands --------------------------------------------------------------

bool Chip::send(uint8_t id, std::initializer_list<uint8_t> bytes)
{
    // Unlisted bytes stay zero; a command byte plus up to 7 arguments fits, and any further bytes
    // are dropped.
    uint8_t r[kCmdLen] = {id};
    size_t i = 1;
    for (uint8_t v : bytes)
        if (i < kCmdLen)
            r[i++] = v;
    return port.setFeature(r, sizeof r);
}

bool Chip::reply(uint8_t id, uint8_t (&out)[kCmdLen])
{
    out[0] = id;
    return port.getFeature(out, kCmdLen);
}

bool Chip::readExt(uint16_t addr, uint8_t& value)
{
    // A failed read leaves 0xFF, which initialise takes care never to write back.
    value = 0xFF;
    if (type == 0)
        return false;
    uint8_t r[kCmdLen];
    if (!send(cmdId(), {0xB5, b(addr, 8), b(addr, 0)}) || !reply(cmdId(), r))
        return false;
    // Type 2 puts the value one byte earlier in its reply than types 1 and 3.
    value = r[type == 2 ? 3 : 4];
    return true;
}

bool Chip::writeExt(uint16_t addr, uint8_t value)
{
    return send(cmdId(), {0xB6, b(addr, 8), b(addr, 0), value});
}

bool Chip::readReg(uint8_t reg, uint8_t& value)
{
    value = 0xFF;
    if (type == 0)
        return false;
    uint8_t r[kCmdLen];
    if (!send(cmdId(), {0xC5, reg}) || !reply(cmdId(), r))
        return false;
    value = r[type == 2 ? 2 : 3];
    return true;
}

bool Chip::writeReg(uint8_t reg, uint8_t value)
{
    return send(cmdId(), {0xC6, reg, value});
}

bool Chip::eraseSector(uint32_t addr)
{
    return send(cmdId(), {0xFB, b(addr, 16), b(addr, 8), b(addr, 0)});
}

bool Chip::eraseAll()
{
    // Whole-chip erase and its busy poll always use report id 1, so a port that does not declare
    // id 1 refuses them.
    return send(1, {0xFF, 0xFF});
}

bool Chip::eraseBusy(bool& busy)
{
    uint8_t r[kCmdLen];
    if (!send(1, {0xFD, 0xFD}) || !reply(1, r))
        return false;
    busy = r[2] != 0;
    return true;
}

bool Chip::flashWrite(uint32_t addr, const uint8_t* data, size_t n)
{
    // The length goes out as two bytes, so n must stay under 65536. An n of 0 with a null pointer
    // is allowed.
    if (n >= 0x10000 || (n && !data))
        return false;
    if (type == 1)
        return flashWrite1(addr, data, n);
    if (type == 2 || type == 3)
        return bulkWrite(addr, data, n);
    return false;
}

bool Chip::flashRead(uint32_t addr, uint8_t* out, size_t n)
{
    if (n >= 0x10000 || (n && !out))
        return false;
    if (type == 1)
        return flashRead1(addr, out, n);
    if (type == 2 || type == 3)
        return bulkRead(addr, out, n);
    return false;
}

bool Chip::flashWrite1(uint32_t addr, const uint8_t* data, size_t n)
{
    // A header with the address and length comes first. The data then follows in 6-byte pieces
    // after the bytes 0, 0xF8, 0, so 13 bytes take three reports (6, 6, 1).
    if (!send(0, {0xF8, 1, b(addr, 16), b(addr, 8), b(addr, 0), b(n, 8), b(n, 0)}))
        return false;
    for (size_t off = 0; off < n; off += 6) {
        uint8_t r[kCmdLen] = {0, 0xF8, 0};
        std::memcpy(r + 3, data + off, std::min<size_t>(6, n - off));
        if (!port.setFeature(r, sizeof r))
            return false;
    }
    return true;
}

bool Chip::flashRead1(uint32_t addr, uint8_t* out, size_t n)
{
    if (!send(0, {0xF7, 1, b(addr, 16), b(addr, 8), b(addr, 0), b(n, 8), b(n, 0)}))
        return false;
    // Each 8-byte piece is requested by its offset and answered from r[1]. Only the bytes still
    // wanted are copied: 12 bytes take the pieces at 0 and 8, copying 8 and then 4.
    for (size_t off = 0; off < n; off += 8) {
        uint8_t r[kCmdLen];
        if (!send(0, {0xF7, 0, b(addr, 16), b(addr, 8), b(addr, 0), b(off, 8), b(off, 0)}) || !reply(0, r))
            return false;
        std::memcpy(out + off, r + 1, std::min<size_t>(8, n - off));
    }
    return true;
}

bool Chip::bulkWrite(uint32_t addr, const uint8_t* data, size_t n)
{
    // Write and read send the same 0xE7 header with a 32-bit address. When n is 0 the header is
    // still sent, with no data after it.
    if (!send(1, {0xE7, b(addr, 24), b(addr, 16), b(addr, 8), b(addr, 0), b(n, 8), b(n, 0)}))
        return false;
    std::vector<uint8_t> r(kBulkLen);
    r[0] = 3;
    // For 8192 bytes the pieces are 4095, 4095 and 2.
    for (size_t off = 0; off < n; off += kBulkData) {
        size_t k = std::min(kBulkData, n - off);
        std::memcpy(r.data() + 1, data + off, k);
        std::fill(r.begin() + 1 + static_cast<long>(k), r.end(), 0);  // the last one holds the rest at its start
        if (!port.setFeature(r.data(), r.size()))
            return false;
    }
    return true;
}

bool Chip::bulkRead(uint32_t addr, uint8_t* out, size_t n)
{
    if (!send(1, {0xE7, b(addr, 24), b(addr, 16), b(addr, 8), b(addr, 0), b(n, 8), b(n, 0)}))
        return false;
    std::vector<uint8_t> r(kBulkLen);
    for (size_t off = 0; off < n; off += kBulkData) {
        // The id is set before every get, because getFeature reads data[0] to choose the report.
        r[0] = 3;
        if (!port.getFeature(r.data(), r.size()))
            return false;
        std::memcpy(out + off, r.data() + 1, std::min(kBulkData, n - off));
    }
    return true;
}

void Chip::initialise()
{
    // Read-modify-write only on a good read: a failed read gives 0xFF, which
    // must not end up in the register.
    uint8_t v;
    if (readReg(0xB0, v))
        writeReg(0xB0, v & 0xFB);
    if (readReg(0xA0, v))
        writeReg(0xA0, v | 0x04);
    writeReg(0xC7, 0xD1);
    writeReg(0xC8, 0xC0);
    writeReg(0xCA, 0x00);
    if (readExt(0xF01F, v))
        writeExt(0xF01F, static_cast<uint8_t>((v & 0x6F) | 0x10));
}

uint32_t Chip::finalStep()
{
    // No set-up is sent to a chip that has not been probed.
    if (type == 0)
        return 0;
    initialise();
    uint8_t r[kCmdLen];
    if (!send(1, {0xF4}) || !reply(1, r))
        return 0;
    // Big-endian value from reply bytes 2 to 5.
    return static_cast<uint32_t>(r[2]) << 24 | static_cast<uint32_t>(r[3]) << 16 | static_cast<uint32_t>(r[4]) << 8
        | r[5];
}

int Chip::probe()
{
    uint8_t r[kCmdLen];
    // Type 1 is tried first on id 0. A port without id 0 refuses this send, and the probe moves on
    // to id 1.
    if (send(0, {0xB5, 0xFF, 0x01})) {
        // FC 01 01 changes the chip's state: it only goes to an interface
        // that answered the read above.
        if (!reply(0, r))
            return 0;
        if (!send(0, {0xFC, 0x01, 0x01}))
            return 0;
        // Goes through sleepMs so a test hook can record the pause instead of sleeping.
        sleepMs(100);
        if (!send(0, {0xB5, 0xFF, 0x01}) || !reply(0, r))
            return 0;
        // After the switch, a type 1 chip reports 0x13 in r[4].
        return r[4] == 0x13 ? 1 : 0;
    }
    if (!send(1, {0xB5, 0xFF, 0x01}) || !reply(1, r))
        return 0;
    // Type 3 echoes the command in the first four bytes of its reply. Any other answer counts as
    // type 2.
    return r[0] == 0x01 && r[1] == 0xB5 && r[2] == 0xFF && r[3] == 0x01 ? 3 : 2;
}

int Chip::probeIdentified()
{
    // Set first, because readExt picks its report id and reply byte from the type. The identity
    // bytes at 0xFF00 to 0xFF02 must then match.
    type = probe();
    uint8_t id0, id1, id2;
    if (type != 0 && readExt(0xFF00, id0) && readExt(0xFF01, id1) && readExt(0xFF02, id2)
        && (id0 == 0xA7 || id0 == 0xB7 || id0 == 0xC7) && id1 == 0x13 && id2 == 0x0A)
        return type;
    // Reset so that type-dependent calls fail on a rejected interface.
    type = 0;
    return 0;
}

std::vector<std::string> findChips(size_t limit)
{
    std::vector<std::string> paths;
    // hidraw lists an interface once per top-level collection: keep each path once.
    hid_device_info* head = hp::enumerate(0, 0);
    for (hid_device_info* d = head; d; d = d->next)
        if (hasChipShape(*d) && std::find(paths.begin(), paths.end(), d->path) == paths.end())
            paths.emplace_back(d->path);
    hp::freeEnumeration(head);

    std::vector<std::string> chips;
    for (const auto& path : paths) {
        // The limit counts accepted chips, not probed paths.
        if (chips.size() >= limit)
            break;
        // Each probe uses its own Chip, whose Port closes when it goes out of scope.
        Chip c;
        if (!c.port.open(path))
            continue;
        if (c.probeIdentified() != 0)
            chips.push_back(path);
    }
    return chips;
}

}  // namespace capflash
