// Checks a firmware file before any device is touched.
#include "bin_parser.h"
#include "dfu_helper.h"

#include <orvix/orvix.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace orvix {

namespace {

FirmwareFileReport report(FirmwareFileCheck check, FirmwareFileFault fault = FIRMWARE_FAULT_NONE, int block = -1)
{
    FirmwareFileReport r;
    r.check = check;
    r.fault = fault;
    r.block = block;
    return r;
}

constexpr size_t kChunk = 1u << 20;

// A container read from the file without loading it: the bytes at base ..
// base + len, inverted when invert is set, are its plain form. The file is
// one stored container (inverted); a container inside one of its blocks is
// stored in the block's plain bytes, so its plain form is the file's bytes.
struct View
{
    int fd = -1;
    uint64_t base = 0;
    uint64_t len = 0;
    bool invert = true;

    bool read(uint64_t at, size_t n, unsigned char* out) const
    {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, out + got, n - got, off_t(base + at + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        if (invert)
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<unsigned char>(~out[i]);
        return true;
    }
};

// A block of the table, with its digest text copied out of the head.
struct Entry
{
    char md5[32];
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct Table
{
    int count = 0;
    Entry entries[ContainerHead::kMaxBlocks];
};

enum class Parsed { Ok, NoHead, Header, Table, BlockCut, Unreadable };

// Head, header groups and block table of a container, read by the loader's
// own reader; *bad is the block that reaches past the end.
Parsed parse(const View& v, Table* t, int* bad)
{
    unsigned char b[ContainerHead::kRoom];
    const size_t n = size_t(std::min<uint64_t>(v.len, ContainerHead::kRoom));
    if (!v.read(0, n, b))
        return Parsed::Unreadable;
    const ContainerHead h = readContainerHead(b, n, v.len);
    switch (h.result) {
    case ContainerHead::Ok:
        break;
    case ContainerHead::NoHead:
        return Parsed::NoHead;
    case ContainerHead::HeaderCut:
    case ContainerHead::GroupRange:
        return Parsed::Header;
    case ContainerHead::Table:
        return Parsed::Table;
    case ContainerHead::BlockCut:
        *bad = h.badBlock;
        return Parsed::BlockCut;
    }
    t->count = h.count;
    for (int j = 0; j < h.count; ++j) {
        std::memcpy(t->entries[j].md5, b + h.entries[j].md5At, 32);
        t->entries[j].offset = h.entries[j].offset;
        t->entries[j].length = h.entries[j].length;
    }
    return Parsed::Ok;
}

// MD5 of a block's plain bytes, read piece by piece; false when unreadable.
bool digestOf(const View& v, const Entry& e, unsigned char out[16])
{
    std::unique_ptr<unsigned char[]> buf(new unsigned char[size_t(std::min<uint64_t>(e.length, kChunk)) + 1]);
    MD5Context ctx;
    MD5Init(&ctx);
    for (uint64_t at = 0; at < e.length;) {
        const size_t n = size_t(std::min<uint64_t>(e.length - at, kChunk));
        if (!v.read(e.offset + at, n, buf.get()))
            return false;
        MD5Update(&ctx, buf.get(), n);
        at += n;
    }
    MD5Final(out, &ctx);
    return true;
}

// The digest text as the device compares it: the same 32 hex digits.
bool textMatches(const char* text, const unsigned char digest[16])
{
    char hex[33];
    md52str(digest, hex);
    for (int i = 0; i < 32; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != hex[i])
            return false;
    return true;
}

// A container sent whole, as the device unpacks it: every block matches
// its digest text, and there is at least one.
FirmwareFileReport checkWhole(const View& v, FirmwareFileCheck damaged)
{
    Table t;
    int bad = -1;
    switch (parse(v, &t, &bad)) {
    case Parsed::Ok:
        break;
    case Parsed::NoHead:
        return report(FIRMWARE_FILE_OK);
    case Parsed::Header:
        return report(damaged, FIRMWARE_FAULT_HEADER);
    case Parsed::Table:
        return report(damaged, FIRMWARE_FAULT_TABLE);
    case Parsed::BlockCut:
        return report(damaged, FIRMWARE_FAULT_BLOCK_CUT, bad);
    case Parsed::Unreadable:
        return report(FIRMWARE_FILE_UNREADABLE);
    }
    if (t.count == 0)
        return report(damaged, FIRMWARE_FAULT_NO_BLOCKS);
    for (int j = 0; j < t.count; ++j) {
        unsigned char got[16];
        if (!digestOf(v, t.entries[j], got))
            return report(FIRMWARE_FILE_UNREADABLE);
        if (!textMatches(t.entries[j].md5, got))
            return report(damaged, FIRMWARE_FAULT_DIGEST, j);
    }
    return report(FIRMWARE_FILE_OK);
}

}  // namespace

FirmwareFileReport checkFirmwareFileReport(const char* path, UpdateStrategy strategy)
{
    if (!path || !*path)
        return report(FIRMWARE_FILE_MISSING);
    const StrategyRow* row = strategyRow(strategy);
    if (!row)
        return report(FIRMWARE_FILE_BAD_STRATEGY);
    struct stat st
    {
    };
    if (::stat(path, &st) != 0)
        return report(errno == ENOENT || errno == ENOTDIR ? FIRMWARE_FILE_MISSING : FIRMWARE_FILE_UNREADABLE);
    if (!S_ISREG(st.st_mode))
        return report(FIRMWARE_FILE_UNREADABLE);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return report(FIRMWARE_FILE_UNREADABLE);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return report(FIRMWARE_FILE_UNREADABLE);
    if (st.st_size == 0)
        return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_EMPTY);
    // The loader takes at most this much; larger is no firmware of ours.
    if (st.st_size > 0x7FFFFFFF)
        return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_HEAD);

    const View file{fd, 0, uint64_t(st.st_size), true};
    // Any bytes can be sent whole; bytes that start with the head word are
    // a container, which the device unpacks once it is in.
    if (row->wholeFile)
        return checkWhole(file, FIRMWARE_FILE_DAMAGED);

    Table t;
    int bad = -1;
    switch (parse(file, &t, &bad)) {
    case Parsed::Ok:
        break;
    case Parsed::NoHead:
        return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_HEAD);
    case Parsed::Header:
        return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_HEADER);
    case Parsed::Table:
        return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_TABLE);
    case Parsed::BlockCut:
        return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_BLOCK_CUT, bad);
    case Parsed::Unreadable:
        return report(FIRMWARE_FILE_UNREADABLE);
    }
    // The blocks the strategy sends, in its order.
    for (int i = 0; i < row->blockCount; ++i) {
        const int b = row->blocks[i];
        if (b >= t.count || t.entries[b].length == 0)
            return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_BLOCK, b);
    }
    for (int i = 0; i < row->blockCount; ++i) {
        const int b = row->blocks[i];
        const Entry& e = t.entries[b];
        // The engine sends the digest the loader makes of the text.
        unsigned char want[16] = {};
        unsigned char got[16];
        str2md5(e.md5, 32, want);
        if (!digestOf(file, e, got))
            return report(FIRMWARE_FILE_UNREADABLE);
        if (std::memcmp(want, got, 16) != 0)
            return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_DIGEST, b);
        // A block that is itself a container is unpacked by the device.
        const View inner{fd, e.offset, e.length, false};
        const FirmwareFileReport r = checkWhole(inner, FIRMWARE_FILE_DAMAGED);
        if (r.check == FIRMWARE_FILE_UNREADABLE)
            return r;
        if (r.check != FIRMWARE_FILE_OK)
            return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_INNER, b);
    }
    return report(FIRMWARE_FILE_OK);
}

FirmwareFileCheck checkFirmwareFile(const char* path, UpdateStrategy strategy)
{
    return checkFirmwareFileReport(path, strategy).check;
}

std::string firmwareFileProblem(const FirmwareFileReport& r)
{
    const std::string block = std::to_string(r.block);
    switch (r.fault) {
    case FIRMWARE_FAULT_NONE:
        break;
    case FIRMWARE_FAULT_EMPTY:
        return "not a firmware file: it is empty";
    case FIRMWARE_FAULT_NO_HEAD:
        return "not a firmware file";
    case FIRMWARE_FAULT_TABLE:
        return "damaged: its block table is cut short or invalid";
    case FIRMWARE_FAULT_BLOCK_CUT:
        return "damaged: block " + block + " reaches past the end of the file";
    case FIRMWARE_FAULT_NO_BLOCK:
        return "no block for this model's strategy (block " + block + ")";
    case FIRMWARE_FAULT_DIGEST:
        return "damaged: block " + block + " does not match its digest";
    case FIRMWARE_FAULT_HEADER:
        return "damaged: its header is malformed";
    case FIRMWARE_FAULT_NO_BLOCKS:
        return "damaged: it holds no blocks";
    case FIRMWARE_FAULT_INNER:
        return "damaged: block " + block + " holds a firmware container that is damaged";
    }
    switch (r.check) {
    case FIRMWARE_FILE_OK:
        return {};
    case FIRMWARE_FILE_MISSING:
        return "there is no such file";
    case FIRMWARE_FILE_UNREADABLE:
        return "the file cannot be read";
    case FIRMWARE_FILE_NOT_CONTAINER:
        return "not a firmware file";
    case FIRMWARE_FILE_DAMAGED:
        return "damaged";
    case FIRMWARE_FILE_BAD_STRATEGY:
        return "the model's upgrade strategy is unknown";
    }
    return "not usable";
}

}  // namespace orvix
