/*
 * Builds, for one vendor and product id pair, a list with one entry per top-level collection of
 * each HID interface, and offers two look-ups over it. hidInterfaceTable enumerates through
 * hidport, reads each interface's report descriptor and passes it to topLevelCollections; when
 * that finds no collection, the entry keeps the usage the enumeration reports. findInterface picks
 * by usage and an optional serial, findInterfaceAt by usage at one exact path. Both return
 * pointers into the table they are given, so that vector must outlive the pointer and stay
 * unmodified while it is used.
 */
#include "HidInterfaceTable.h"

#include "hidport/hidport.h"

#include <set>

// Walks the short items, tracking the current usage page (saved and restored by Push and Pop) and
// the local usages seen since the last main item. Each Collection at depth 0 records the first of
// those usages, or the page with usage 0 when there is none; nested collections only change the
// depth.
std::vector<std::pair<uint16_t, uint16_t>> topLevelCollections(const std::vector<uint8_t>& d)
{
    std::vector<std::pair<uint16_t, uint16_t>> out;
    uint32_t page = 0;
    std::vector<uint32_t> pageStack;  // Push / Pop of the global state
    std::vector<uint32_t> usages;     // local usages since the last main item
    int depth = 0;
    size_t i = 0;
    while (i < d.size()) {
        const uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i + 1 >= d.size())
                break;
            // A long item is skipped whole: prefix, size byte, tag byte and data, so a size byte
            // of 3 moves i on by 6.
            i += 3 + d[i + 1];
            continue;
        }
        static const size_t kSizes[4] = {0, 1, 2, 4};
        const size_t size = kSizes[prefix & 0x03];
        // A short item whose data runs past the end stops the walk, so collections closed before
        // it are still returned.
        if (i + 1 + size > d.size())
            break;  // truncated descriptor: keep what was complete
        uint32_t value = 0;
        for (size_t b = 0; b < size; ++b)
            value |= static_cast<uint32_t>(d[i + 1 + b]) << (8 * b);
        const uint8_t tag = prefix & 0xFC;
        switch (tag) {
        case 0x04:  // Usage Page
            page = value;
            break;
        case 0xA4:  // Push
            pageStack.push_back(page);
            break;
        case 0xB4:  // Pop
            if (!pageStack.empty()) {
                page = pageStack.back();
                pageStack.pop_back();
            }
            break;
        case 0x08:  // Usage (4 bytes: page in the high half)
            usages.push_back(size == 4 ? value : ((page & 0xFFFF) << 16) | (value & 0xFFFF));
            break;
        case 0xA0:  // Collection
            if (depth == 0) {
                const uint32_t u = usages.empty() ? ((page & 0xFFFF) << 16) : usages.front();
                out.emplace_back(static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF));
            }
            ++depth;
            usages.clear();
            break;
        case 0xC0:  // End Collection
            // An unmatched End Collection leaves the depth at 0 rather than going negative.
            if (depth > 0)
                --depth;
            usages.clear();
            break;
        case 0x80:  // Input
        case 0x90:  // Output
        case 0xB0:  // Feature
            usages.clear();
            break;
        default:
            break;
        }
        i += 1 + size;
    }
    return out;
}

std::vector<HidInterfaceEntry> hidInterfaceTable(uint16_t vid, uint16_t pid)
{
    std::vector<HidInterfaceEntry> table;
    namespace hp = vyrnos::hidport;
    hid_device_info* head = hp::enumerate(vid, pid);
    std::set<std::string> described;
    for (hid_device_info* info = head; info; info = info->next) {
        if (!info->path)
            continue;
        HidInterfaceEntry base;
        base.path = info->path;
        base.serial = info->serial_number ? info->serial_number : L"";
        base.interfaceNumber = info->interface_number;
        const auto collections = topLevelCollections(hp::reportDescriptor(info->path));
        if (collections.empty()) {
            base.usagePage = info->usage_page;
            base.usage = info->usage;
            table.push_back(base);
            continue;
        }
        // An enumeration that already lists each collection repeats the path.
        if (!described.insert(base.path).second)
            continue;
        for (const auto& [page, usage] : collections) {
            HidInterfaceEntry e = base;
            e.usagePage = page;
            e.usage = usage;
            table.push_back(e);
        }
    }
    // The entries hold their own std::string and std::wstring copies, so freeing the enumeration
    // here leaves the table intact.
    hp::freeEnumeration(head);
    return table;
}

// Entries are tried in table order, so the first interface listed wins; an empty serial accepts
// entries of any serial, including none.
const HidInterfaceEntry* findInterface(const std::vector<HidInterfaceEntry>& table, uint16_t usagePage, uint16_t usage,
                                       const std::wstring& serial)
{
    for (const HidInterfaceEntry& e : table) {
        if (e.usagePage != usagePage || e.usage != usage)
            continue;
        if (!serial.empty() && e.serial != serial)
            continue;
        return &e;
    }
    return nullptr;
}

// The path must equal the entry's path character for character; no other form of the same path
// matches.
const HidInterfaceEntry* findInterfaceAt(const std::vector<HidInterfaceEntry>& table, uint16_t usagePage,
                                         uint16_t usage, const std::string& path)
{
    for (const HidInterfaceEntry& e : table)
        if (e.path == path && e.usagePage == usagePage && e.usage == usage)
            return &e;
    return nullptr;
}
