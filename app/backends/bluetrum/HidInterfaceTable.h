// The HID interfaces of one vendor and product id, one entry per top-level
// collection of each interface's report descriptor: an interface that
// carries a vendor collection beside, say, a consumer-control one is listed
// under both usages, whichever of them the enumeration reports.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HidInterfaceEntry
{
    std::string path;
    std::wstring serial;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int interfaceNumber = -1;
};

// Usage page and usage of each top-level collection, in descriptor order.
std::vector<std::pair<uint16_t, uint16_t>> topLevelCollections(const std::vector<uint8_t>& descriptor);

// Every top-level collection of every interface of vid:pid. An interface
// whose descriptor cannot be read is listed with the usage the enumeration
// reports.
std::vector<HidInterfaceEntry> hidInterfaceTable(uint16_t vid, uint16_t pid);

// The first entry with that usage; with a non-empty serial, only entries of
// exactly that serial count. Null when none matches.
const HidInterfaceEntry* findInterface(const std::vector<HidInterfaceEntry>& table, uint16_t usagePage, uint16_t usage,
                                       const std::wstring& serial);

// The entry with that usage at exactly `path`; null when the interface at
// that path carries no such collection (or is not listed).
const HidInterfaceEntry* findInterfaceAt(const std::vector<HidInterfaceEntry>& table, uint16_t usagePage,
                                         uint16_t usage, const std::string& path);
