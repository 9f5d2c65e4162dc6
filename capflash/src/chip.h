// Feature-report command layer of the capture chip.
#pragma once

#include <hidapi/hidapi.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace capflash {

// Pauses of the probe and the erase poll; tests swap in a fake.
using SleepFn = void (*)(unsigned ms);
void setSleep(SleepFn fn);  // nullptr: really sleep
void sleepMs(unsigned ms);

constexpr size_t kCmdLen = 9;      // report id + command + 7 arguments
constexpr size_t kBulkLen = 4096;  // id-3 report: id + 4095 data bytes
constexpr size_t kBulkData = kBulkLen - 1;

// True when a report descriptor has the chip's feature reports: an 8-byte
// report without id (type 1), or report 1 of 8 bytes with the 4095-byte bulk
// report 3 (types 2 and 3).
bool hasChipReports(const std::vector<uint8_t>& desc);

// True when the interface may be a chip's: a vendor-defined usage page and
// the chip's reports, whatever its USB ids (capture units carry their
// maker's). Only such an interface is probed; the extended-memory identity
// then decides. Nothing is sent to any other interface.
bool hasChipShape(const hid_device_info& info);

// The same for an interface known by its path only (it may have changed
// hands since it was found).
bool hasChipShape(const std::string& path);

// One open HID interface. Like the Windows host stack, it refuses a feature
// report whose id the interface's descriptor does not declare, so such a
// report never reaches the device.
class Port
{
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return dev_ != nullptr; }
    bool declares(uint8_t id) const { return featureIds_[id]; }

    bool setFeature(const uint8_t* data, size_t len);
    // data[0] is the report id; the rest is cleared before the read.
    bool getFeature(uint8_t* data, size_t len);

private:
    hid_device* dev_ = nullptr;
    bool featureIds_[256] = {};
};

// The open chip: its port and its probed type (0 none, 1, 2 or 3).
class Chip
{
public:
    Port port;
    int type = 0;

    // Report id of the register, extended-memory and sector-erase commands.
    uint8_t cmdId() const { return type == 2 || type == 3 ? 1 : 0; }

    bool send(uint8_t id, std::initializer_list<uint8_t> bytes);
    bool reply(uint8_t id, uint8_t (&out)[kCmdLen]);

    bool readExt(uint16_t addr, uint8_t& value);
    bool writeExt(uint16_t addr, uint8_t value);
    bool readReg(uint8_t reg, uint8_t& value);
    bool writeReg(uint8_t reg, uint8_t value);
    bool eraseSector(uint32_t addr);
    bool eraseAll();
    bool eraseBusy(bool& busy);
    bool flashWrite(uint32_t addr, const uint8_t* data, size_t n);  // n < 65536
    bool flashRead(uint32_t addr, uint8_t* out, size_t n);          // n < 65536

    // Register and extended-memory set-up run on every open.
    void initialise();
    // Set-up again, then the 32-bit value of command 0xF4 (0 on failure).
    uint32_t finalStep();

    // Which chip type answers on the open port (0 when none).
    int probe();
    // The probe, then the chip's identity in extended memory: sets and
    // returns the type, 0 when the interface is not a chip.
    int probeIdentified();

private:
    bool flashWrite1(uint32_t addr, const uint8_t* data, size_t n);
    bool flashRead1(uint32_t addr, uint8_t* out, size_t n);
    bool bulkWrite(uint32_t addr, const uint8_t* data, size_t n);
    bool bulkRead(uint32_t addr, uint8_t* out, size_t n);
};

// Paths of every accepted chip, in enumeration order (at most `limit`).
std::vector<std::string> findChips(size_t limit);

}  // namespace capflash
