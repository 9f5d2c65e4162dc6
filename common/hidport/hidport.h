// Thin seam over hidapi: every HID call of the libraries goes through here, so
// that VYRNOS_DEVSIM can swap in the device simulator without touching callers.
#pragma once

#include <hidapi/hidapi.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyrnos::hidport {

// hidapi's global state is not thread-safe: init runs once and enumerate/open
// are serialised here. Reads, writes and feature reports go straight through.
int init();
hid_device_info* enumerate(unsigned short vid, unsigned short pid);
void freeEnumeration(hid_device_info* devs);
hid_device* openPath(const char* path);
int write(hid_device* dev, const unsigned char* data, size_t length);
int readTimeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
int sendFeatureReport(hid_device* dev, const unsigned char* data, size_t length);
int getFeatureReport(hid_device* dev, unsigned char* data, size_t length);
void close(hid_device* dev);
const wchar_t* error(hid_device* dev);
const char* versionStr();

// The raw report descriptor of the interface at `path` (sysfs on hidraw, the
// simulator's own otherwise); empty when it cannot be read.
std::vector<uint8_t> reportDescriptor(const char* path);

// Exit status of a program asked for the simulator (VYRNOS_DEVSIM) when the
// simulator library cannot be loaded: it says so on stderr and ends.
constexpr int kSimulatorMissingExit = 69;

// True when the simulator named by VYRNOS_DEVSIM is in use.
bool simulated();

// Main items of a report descriptor, by report id.
struct ReportInfo
{
    uint8_t id = 0;
    uint32_t inputBits = 0;
    uint32_t outputBits = 0;
    uint32_t featureBits = 0;
};

// Parses the descriptor into per-report-id sizes (without the id byte).
std::vector<ReportInfo> parseReportDescriptor(const std::vector<uint8_t>& desc);

// The longest report hidraw passes, id byte included.
constexpr int kMaxReportLength = 4096;
// outputReportLength of a report longer than that.
constexpr int kReportOutOfRange = -1;

// Bytes of an output report of `reportId` including the id byte, 0 if the
// descriptor declares none, kReportOutOfRange beyond kMaxReportLength.
int outputReportLength(const std::vector<uint8_t>& desc, uint8_t reportId);

// True when the descriptor declares a feature report with this id.
bool hasFeatureReport(const std::vector<uint8_t>& desc, uint8_t reportId);

}  // namespace vyrnos::hidport
