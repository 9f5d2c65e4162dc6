#include "capflash/capflash.h"

#include "chip.h"
#include "testing.h"
#include "textescape/textescape.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace capflash {
namespace {

constexpr uint32_t kSector = 4096;
constexpr uint32_t kVersionAddr = 0x00000B;
constexpr uint32_t kShortImageSector = 0x00F000;
constexpr uint32_t kSerialSector = 0x010000;
constexpr uint32_t kGainSector = 0x011000;
constexpr uint32_t kPiece = 61440;            // types 2 and 3 write and verify in these
constexpr uint32_t kType1Buffer = 0x10000;    // type 1 lengths are 16-bit
constexpr uint32_t kChipEraseFrom = 0x80000;  // images this long erase the whole flash
constexpr int kMaxErasePolls = 2499;
constexpr unsigned kPollMs = 100;
constexpr size_t kMaxChips = 255;
constexpr uint8_t kGainMarker[4] = {0x50, 0x06, 0x07, 0x50};
constexpr uint8_t kDefaultGain = 0xB4;

struct Record
{
    int present = 0;
    std::string path;
    int type = 0;
};

struct State
{
    std::mutex mu;  // callers may overlap (a reconnect during a worker call)
    std::array<Record, kMaxChips> table;
    size_t count = 0;
    int connected = 0;
    size_t selected = 0;
    // The chip a caller chose (SetChip, SetChipByPath), by its path: a new
    // search finds it wherever it is listed then. Empty: none chosen.
    std::string chosen;
    Chip chip;
    std::string openPath;  // path of the open handle, empty when none
    std::vector<uint8_t> verify = std::vector<uint8_t>(kPiece);
};

State& st()
{
    static State* s = new State();  // never destroyed: callers may outlive static teardown
    return *s;
}

// Reopens `path`, probes its type and sets the chip up; false unless a chip
// answered there.
bool openInitialised(State& s, const std::string& path)
{
    s.chip.port.close();
    s.chip.type = 0;
    s.openPath.clear();
    // The path may belong to another device by now: probe only what may be
    // a chip, and set up only one that tells the chip's identity.
    if (!hasChipShape(path) || !s.chip.port.open(path))
        return false;
    if (s.chip.probeIdentified() == 0) {
        s.chip.port.close();  // nothing more goes to it, not even a switch
        return false;
    }
    s.chip.initialise();
    s.openPath = path;
    return true;
}

// Nothing open and nothing selected: later calls reach no chip.
void deselect(State& s)
{
    s.chip.port.close();
    s.chip.type = 0;
    s.openPath.clear();
    s.selected = kMaxChips;
    s.chosen.clear();
}

// Erases the sectors the image covers, and no more: an image of 64 KiB ends
// where the serial number's sector begins. Stops at the first refused erase.
bool eraseImageSectors(State& s, uint32_t length)
{
    const uint32_t sectors = length / kSector + (length % kSector ? 1 : 0);
    for (uint32_t i = 0; i < sectors; ++i)
        if (!s.chip.eraseSector(i * kSector))
            return false;
    return true;
}

bool download1(State& s, const uint8_t* image, uint32_t length)
{
    std::vector<uint8_t> work(kType1Buffer, 0xFF);
    std::memcpy(work.data(), image, length);
    if (!eraseImageSectors(s, length))
        return false;
    for (uint32_t off = 0; off < length; off += kSector)
        if (!s.chip.flashWrite(off, work.data() + off, std::min(kSector, length - off)))
            return false;
    std::vector<uint8_t> back(kSector);
    for (uint32_t off = 0; off < length; off += kSector) {
        uint32_t n = std::min(kSector, length - off);
        if (!s.chip.flashRead(off, back.data(), n) || std::memcmp(back.data(), work.data() + off, n) != 0)
            return false;
    }
    s.chip.finalStep();
    return true;
}

bool download23(State& s, const uint8_t* image, uint32_t length)
{
    s.chip.finalStep();
    if (length >= kChipEraseFrom) {
        if (!s.chip.eraseAll())
            return false;
        bool busy = true;
        for (int poll = 0; poll < kMaxErasePolls && busy; ++poll) {
            sleepMs(kPollMs);
            if (!s.chip.eraseBusy(busy))
                return false;
        }
        if (busy)
            return false;
    } else {
        // A rejected erase ends the download: writing over unerased NOR flash
        // only garbles it.
        if (!eraseImageSectors(s, length))
            return false;
        if (!s.chip.eraseSector(kGainSector))
            return false;
        if (length < kPiece && !s.chip.eraseSector(kShortImageSector))
            return false;
    }
    const uint32_t whole = length / kPiece * kPiece;
    const uint32_t rest = length - whole;
    for (uint32_t off = 0; off < whole; off += kPiece)
        if (!s.chip.flashWrite(off, image + off, kPiece))
            return false;
    if (!s.chip.flashWrite(whole, image + whole, rest))
        return false;  // announced even when empty
    for (uint32_t off = 0; off < whole; off += kPiece)
        if (!s.chip.flashRead(off, s.verify.data(), kPiece) || std::memcmp(s.verify.data(), image + off, kPiece) != 0)
            return false;
    if (!s.chip.flashRead(whole, s.verify.data(), rest) || std::memcmp(s.verify.data(), image + whole, rest) != 0)
        return false;
    return true;
}

// Offset for the next gain entry: after the last slot holding anything, so an
// entry whose gain byte is 0xFF is never overwritten. kSector when full.
size_t nextGainSlot(const uint8_t* sector)
{
    size_t next = 4;
    for (size_t k = 4; k + 1 < kSector; k += 2)
        if (sector[k] != 0xFF || sector[k + 1] != 0xFF)
            next = k + 2;
    return next;
}

}  // namespace

namespace testing {
void reset()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    s.chip.port.close();
    s.chip.type = 0;
    s.openPath.clear();
    s.table = {};
    s.count = 0;
    s.connected = 0;
    s.selected = 0;
    s.chosen.clear();
}

int openChipType()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    return s.chip.type;
}
}  // namespace testing

}  // namespace capflash

using capflash::st;
using capflash::State;
using namespace capflash;

extern "C" {

CAPFLASH_API int MS2131_upg_DeviceConnect(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    std::vector<std::string> found = findChips(kMaxChips);
    s.count = found.size();
    for (size_t i = 0; i < kMaxChips; ++i) {
        s.table[i].present = i < found.size() ? 1 : 0;
        s.table[i].path = i < found.size() ? found[i] : std::string();
        s.table[i].type = 0;
    }
    if (found.empty()) {
        s.connected = 0;
        s.selected = kMaxChips;
        return 0;
    }
    // The chosen chip is kept by its path: a caller that chose a chip
    // reaches that chip after a new search too, wherever the search lists
    // it, and no other. Gone, nothing is selected (every call fails until
    // a chip is chosen again) and stderr says so. With none chosen, the
    // first is selected. The selected chip is the one opened, so calls and
    // downloads meet the same chip; opened without a probe, its type is
    // unknown until SetChip or a download.
    if (!s.chosen.empty()) {
        const auto at = std::find(found.begin(), found.end(), s.chosen);
        if (at == found.end()) {
            const std::string line = "capflash: the chosen capture chip at " + s.chosen
                + " is not found any more; no chip is selected\n";
            const std::string escaped = vyrnos::textescape::escapeUtf8(line.substr(0, line.size() - 1)) + "\n";
            std::fwrite(escaped.data(), 1, escaped.size(), stderr);
            std::fflush(stderr);
            deselect(s);
            s.connected = 1;
            return static_cast<int>(found.size());
        }
        s.selected = static_cast<size_t>(at - found.begin());
    } else {
        s.selected = 0;
    }
    s.chip.port.close();
    s.chip.type = 0;
    s.openPath.clear();
    s.chip.port.open(found[s.selected]);
    s.connected = 1;
    return static_cast<int>(found.size());
}

CAPFLASH_API int MS2131_upg_SetChip(uint8_t index)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (index >= s.count)
        return 0;
    s.selected = index;
    s.chosen = s.table[index].path;
    return openInitialised(s, s.table[index].path) ? 1 : 0;
}

CAPFLASH_API int MS2131_upg_SetChipByPath(const char* path)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    const std::string wanted = path ? path : "";
    size_t index = kMaxChips;
    for (size_t i = 0; i < s.count && !wanted.empty(); ++i)
        if (s.table[i].path == wanted) {
            index = i;
            break;
        }
    if (index == kMaxChips) {
        deselect(s);
        return 0;
    }
    if (s.selected == index && s.chip.port.isOpen() && s.chip.type != 0 && s.openPath == wanted) {
        s.chosen = wanted;
        return 1;
    }
    s.selected = index;
    s.chosen = wanted;
    if (!openInitialised(s, wanted)) {
        deselect(s);
        return 0;
    }
    return 1;
}

CAPFLASH_API int MS2131_upg_DownLoad_Firmware(uint8_t* image, uint32_t length)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (!image || length == 0 || s.selected >= s.count)
        return MS2131_DOWNLOAD_FAILED;
    Record& rec = s.table[s.selected];
    if (!openInitialised(s, rec.path))
        return MS2131_DOWNLOAD_FAILED;
    rec.type = s.chip.type;
    // Refuse before erasing anything: a chip of unknown type cannot be
    // written, and a type 1 chip takes at most its 64 KiB buffer.
    if (s.chip.type == 0)
        return MS2131_DOWNLOAD_FAILED;
    if (s.chip.type == 1) {
        if (length > kType1Buffer)
            return MS2131_DOWNLOAD_FAILED;
        return download1(s, image, length) ? MS2131_DOWNLOAD_OK : MS2131_DOWNLOAD_FAILED;
    }
    return download23(s, image, length) ? MS2131_DOWNLOAD_OK : MS2131_DOWNLOAD_FAILED;
}

CAPFLASH_API int MS2131_upg_MIC_ON_Control(uint8_t on)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    uint8_t r[kCmdLen];
    if (!s.chip.send(1, {0x42, on}))
        return 0;
    s.chip.reply(1, r);
    return 1;
}

CAPFLASH_API int MS2131_HDMI_Audio_ON(uint8_t on)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    uint8_t r[kCmdLen];
    if (!s.chip.send(1, {0x43, on}))
        return 0;
    s.chip.reply(1, r);
    return 1;
}

CAPFLASH_API int MS2131_Get_MIC_status(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    uint8_t r[kCmdLen];
    if (!s.chip.send(1, {0x45}) || !s.chip.reply(1, r))
        return 0;
    return r[1];
}

CAPFLASH_API int MS2131_Get_HDMI_Audio_status(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    uint8_t r[kCmdLen];
    if (!s.chip.send(1, {0x44}) || !s.chip.reply(1, r))
        return 0;
    return r[1];
}

CAPFLASH_API int MS2131_ReadVersion(uint8_t, wchar_t* text)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (!text)
        return 0;
    uint8_t v[8];
    if (!s.chip.flashRead(kVersionAddr, v, sizeof v))
        return 0;
    std::string digits;
    for (int i = 0; i < 4; ++i) {
        if (v[i] < 10)
            digits += '0';
        digits += std::to_string(v[i]);
    }
    for (size_t i = 0; i < 8; ++i)
        text[i] = static_cast<wchar_t>(digits[i]);
    text[8] = L'\0';
    return 1;
}

CAPFLASH_API int MS2131_ReadSerialNumber(uint8_t count, uint8_t* out)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (count && !out)
        return 0;
    std::vector<uint8_t> buf(count);
    if (!s.chip.flashRead(kSerialSector, buf.data(), count))
        return 0;
    if (count)
        std::memcpy(out, buf.data(), count);
    return count;
}

CAPFLASH_API int MS2131_WriteSerialNumber(uint8_t count, uint8_t* in)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (count && !in)
        return 0;
    std::vector<uint8_t> sector(kSector);
    if (!s.chip.flashRead(kSerialSector, sector.data(), kSector))
        return 0;  // keep the rest of the sector
    if (count)
        std::memcpy(sector.data(), in, count);
    if (!s.chip.eraseSector(kSerialSector))
        return 0;
    if (!s.chip.flashWrite(kSerialSector, sector.data(), kSector))
        return 0;
    return count;
}

CAPFLASH_API int MS2131_WriteMICGain(uint8_t* gain)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (!gain)
        return 0;
    bool stored = false;
    std::vector<uint8_t> sector(kSector);
    if (s.chip.flashRead(kGainSector, sector.data(), kSector)) {
        bool erased = true;
        size_t slot = std::memcmp(sector.data(), kGainMarker, 4) == 0 ? nextGainSlot(sector.data()) : kSector;
        if (slot + 1 >= kSector) {  // no log yet, or a full one: start it afresh
            erased = s.chip.eraseSector(kGainSector);
            std::fill(sector.begin(), sector.end(), 0xFF);
            slot = 4;
        }
        if (erased) {
            std::memcpy(sector.data(), kGainMarker, 4);
            sector[slot] = gain[0];
            sector[slot + 1] = gain[1];
            stored = s.chip.flashWrite(kGainSector, sector.data(), kSector);
        }
    }
    // The gain is applied even when the log could not keep it.
    bool applied = s.chip.send(1, {0x40, gain[0], 0x00});
    return stored && applied ? 1 : 0;
}

CAPFLASH_API int MS2131_upg_read_MIC_Gain(uint8_t* gain)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.mu);
    if (!gain)
        return 0;
    std::vector<uint8_t> sector(kSector);
    if (!s.chip.flashRead(kGainSector, sector.data(), kSector))
        return 0;
    if (std::memcmp(sector.data(), kGainMarker, 4) != 0) {
        gain[0] = kDefaultGain;
        return 1;
    }
    for (size_t k = kSector - 1; k > 4; k -= 2) {
        if (sector[k] == 0xFF)
            continue;
        gain[0] = sector[k - 1];
        gain[1] = sector[k];
        break;
    }
    return 1;
}

}  // extern "C"
