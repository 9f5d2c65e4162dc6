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

// Head word, header groups (they end by offset 29) and the largest table.
constexpr size_t kHeadRoom = 29 + 8 + 44 * BinParser::kMaxBlocks;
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

struct Entry
{
    char md5[32];
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct Table
{
    int count = 0;
    Entry entries[BinParser::kMaxBlocks];
};

bool isHead(const unsigned char* plain, size_t n)
{
    return n >= 8 && plain[0] == 'C' && plain[1] == 'o' && plain[6] == 't' && plain[7] == 'h';
}

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

enum class Parsed { Ok, NoHead, Header, Table, BlockCut, Unreadable };

// Head, header groups and block table of a container, the way the loader
// reads them; *bad is the block that reaches past the end.
Parsed parse(const View& v, Table* t, int* bad)
{
    unsigned char b[kHeadRoom];
    const size_t n = size_t(std::min<uint64_t>(v.len, kHeadRoom));
    if (!v.read(0, n, b))
        return Parsed::Unreadable;
    if (!isHead(b, n))
        return Parsed::NoHead;
    size_t p = 8;
    int sum = 0;
    while (sum < 8) {
        if (p >= 30 || p >= n)
            return Parsed::Header;
        const size_t c = b[p];
        if (p + 1 + c >= 30 || p + 1 + c > n)
            return Parsed::Header;
        // Every byte of a group of c lies in 32(c-1) .. 32c-1.
        for (size_t k = p + 1; k <= p + c; ++k)
            if (size_t(b[k]) / 32 != c - 1)
                return Parsed::Header;
        p += 1 + c;
        sum += int(c);
    }
    if (p >= v.len)
        return Parsed::Table;
    const int count = b[p];
    if (count > BinParser::kMaxBlocks || p + 8 + 44u * unsigned(count) > v.len)
        return Parsed::Table;
    t->count = count;
    for (int j = 0; j < count; ++j) {
        const unsigned char* e = b + p + 8 + 44 * j;
        Entry& x = t->entries[j];
        std::memcpy(x.md5, e, 32);
        x.offset = be32(e + 32);
        x.length = be32(e + 36);
        if (x.offset + x.length > v.len) {
            *bad = j;
            return Parsed::BlockCut;
        }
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
