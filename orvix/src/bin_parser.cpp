/*
 * Loads a firmware image from a file or from memory into one owned buffer, inverts its bytes back
 * to plain form, reads the container head and block table, and checks each block against the
 * 32-character hex MD5 text stored in its table entry. The MD5 helpers wrap OpenSSL's EVP digest
 * calls and yield an all-zero digest when those calls fail. The expected order is: load, then
 * parseContent (or checkCorvanthHead), and only after that the block accessors and verification.
 * plain_ records whether the buffer is currently inverted, so readHead can be called repeatedly
 * without double-inverting the bytes.
 */
#include "bin_parser.h"
#include "thread/thread.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvix {

// ---- MD5 -------------------------------------------------------------------

MD5Context::MD5Context() : evp(EVP_MD_CTX_new()) {}

MD5Context::~MD5Context()
{
    // EVP_MD_CTX_free does nothing on null, so this is fine even if EVP_MD_CTX_new failed in the
    // constructor.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(evp));
}

void MD5Init(MD5Context* ctx)
{
    if (ctx && ctx->evp)
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx->evp), EVP_md5(), nullptr);
}

void MD5Update(MD5Context* ctx, const unsigned char* data, size_t len)
{
    // Null data or zero length adds nothing to the digest.
    if (ctx && ctx->evp && data && len)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx->evp), data, len);
}

void MD5Final(unsigned char digest[16], MD5Context* ctx)
{
    unsigned int n = 0;
    // Any failure, including a null context or one whose allocation failed, leaves an all-zero
    // digest, so the caller always gets 16 defined bytes.
    if (ctx && ctx->evp && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx->evp), digest, &n) == 1)
        return;
    std::memset(digest, 0, 16);
}

void md5_calc(unsigned char out[16], const unsigned char* data, size_t len)
{
    unsigned int n = 0;
    static const unsigned char empty = 0;
    // Null data is hashed as empty input through a one-byte dummy address, and len is then
    // ignored.
    if (EVP_Digest(data ? data : &empty, data ? len : 0, out, &n, EVP_md5(), nullptr) != 1)
        std::memset(out, 0, 16);
}

void md52str(const unsigned char digest[16], char* text)
{
    static const char hex[] = "0123456789abcdef";
    // text must hold 33 chars; each byte becomes two lowercase digits, high nibble first, e.g.
    // 0x3A gives "3a".
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    text[32] = '\0';
}

namespace {

struct HexTable
{
    unsigned char v[256];
    HexTable()
    {
        // Every non-hex character maps to 0, so malformed text decodes silently, e.g. "zz" gives
        // 0x00.
        std::memset(v, 0, sizeof v);
        for (int c = '0'; c <= '9'; ++c)
            v[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            v[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            v[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
const HexTable kHex;

// Inverts n bytes in place, eight at a time where it can.
void invertBytes(unsigned char* p, size_t n)
{
    // Whole 64-bit words first, through memcpy so no unaligned access occurs, then the tail; n =
    // 19 gives two words and three single bytes.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w = ~w;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i)
        p[i] = static_cast<unsigned char>(~p[i]);
}

uint32_t be32(const unsigned char* p)
{
    // Big-endian read: bytes 00 00 01 02 give 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

void str2md5(const char* text, size_t len, unsigned char out[16])
{
    // Only 32..63 chars are accepted, and only the first 32 are read; outside that range out is
    // left untouched.
    if (!text || len < 32 || len > 63)
        return;
    for (int i = 0; i < 16; ++i) {
        unsigned char hi = kHex.v[static_cast<unsigned char>(text[2 * i])];
        unsigned char lo = kHex.v[static_cast<unsigned char>(text[2 * i + 1])];
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
}

// ---- BinParser ---------------------------------------------------------------

bool BinParser::Buffer::allocate(size_t n)
{
    // The old storage is freed first. A zero size becomes one byte, so an empty image still has a
    // non-null buffer and passes the !buf_ checks.
    release();
    if (n == 0)
        n = 1;
    constexpr size_t kHuge = 2u << 20;
    // From 2 MiB up the memory is mapped anonymously; if mmap fails it falls back to new.
    if (n >= kHuge) {
        void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            ::madvise(m, n, MADV_HUGEPAGE);  // a hint; fine when refused
            p = static_cast<unsigned char*>(m);
            size = n;
            mapped = true;
            return true;
        }
    }
    p = new (std::nothrow) unsigned char[n];
    size = p ? n : 0;
    mapped = false;
    return p != nullptr;
}

void BinParser::Buffer::release()
{
    // Safe to repeat; the mapped flag picks munmap or delete[] to match how the memory was
    // obtained.
    if (!p)
        return;
    if (mapped)
        ::munmap(p, size);
    else
        delete[] p;
    p = nullptr;
    size = 0;
    mapped = false;
}

bool BinParser::reserve(size_t len)
{
    // An existing buffer that is large enough is reused without shrinking; otherwise cap_ and len_
    // are cleared first, so a failed allocation leaves an empty parser.
    if (len <= cap_ && buf_)
        return true;
    cap_ = 0;
    len_ = 0;
    if (!buf_.allocate(len))
        return false;
    cap_ = len;
    return true;
}

void BinParser::resetTable()
{
    head_ = -1;
    count_ = 0;
    badBlock_ = -1;
    plain_ = false;
    parsed_ = false;
    for (auto& s : slots_)
        s = ContainerHead::Entry{};
}

int BinParser::loadLocalFile(const char* path)
{
    if (!path)
        return kErrOpen;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kErrOpen;
    struct stat st
    {
    };
    // Only regular files are loaded; a failed fstat also gives kErrOpen.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return kErrOpen;
    }
    // The result is an int; images beyond that cannot be reported.
    if (st.st_size > 0x7FFFFFFF) {
        ::close(fd);
        return kErrNoMemory;
    }
    const size_t want = static_cast<size_t>(st.st_size);
    if (!reserve(want)) {
        ::close(fd);
        return kErrNoMemory;
    }
    // The table is cleared before reading, so a failed read also drops the earlier parse.
    resetTable();
    size_t got = 0;
    // Reads are retried after EINTR; an early end of file leaves got short, which gives kErrOpen
    // with len_ 0.
    while (got < want) {
        ssize_t r = ::read(fd, buf_.get() + got, want - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    if (got != want) {
        len_ = 0;
        return kErrOpen;
    }
    len_ = want;
    return static_cast<int>(len_);
}

int BinParser::loadMemBuffer(const char* data, size_t len)
{
    if (!data)
        return kErrOpen;
    // Same limit as files so the returned length fits an int; an empty input returns 0 with a
    // valid buffer.
    if (len > 0x7FFFFFFF)
        return kErrNoMemory;
    if (!reserve(len))
        return kErrNoMemory;
    resetTable();
    if (len)
        std::memcpy(buf_.get(), data, len);
    len_ = len;
    return static_cast<int>(len_);
}

void BinParser::recoverData()
{
    if (!buf_)
        return;
    // Inversion is its own inverse, so two calls restore the stored bytes and plain_ follows each
    // toggle.
    invertBytes(buf_.get(), len_);
    plain_ = !plain_;
}

ContainerHead readContainerHead(const unsigned char* b, size_t n, uint64_t length)
{
    ContainerHead h;
    // Clipping n to length keeps every header read inside the loaded data.
    n = size_t(std::min<uint64_t>(n, length));
    if (n < 8 || b[0] != 'C' || b[1] != 'o' || b[6] != 't' || b[7] != 'h') {
        h.result = ContainerHead::NoHead;
        return h;
    }
    // Groups of c bytes, each byte in 32(c-1) .. 32c-1, until they hold eight.
    size_t p = 8;
    int sum = 0;
    // For example, b[8]=2 needs two bytes in 32..63, then p=11 and sum=2. A zero group byte adds
    // nothing and only advances p, so repeated zeros end in HeaderCut once p reaches 30. A sum
    // past eight, such as 7 then 2, also ends the loop.
    while (sum < 8) {
        if (p >= 30 || p >= n) {
            h.result = ContainerHead::HeaderCut;
            return h;
        }
        const size_t c = b[p];
        if (p + 1 + c >= 30 || p + 1 + c > n) {
            h.result = ContainerHead::HeaderCut;
            return h;
        }
        for (size_t k = p + 1; k <= p + c; ++k)
            if (size_t(b[k]) / 32 != c - 1) {
                h.result = ContainerHead::GroupRange;
                return h;
            }
        p += 1 + c;
        sum += int(c);
    }
    h.countAt = p;
    // The count, 7 bytes, then 44 per block: digest text (32), offset and
    // length (big-endian) and 4 bytes unused. p < 30, so all within kRoom.
    const int count = p < n ? b[p] : 0;
    // The table needs p+8+44*count bytes: count 3 at p=11 needs 151.
    if (p >= length || count > ContainerHead::kMaxBlocks || p + 8 + 44u * unsigned(count) > length) {
        h.result = ContainerHead::Table;
        return h;
    }
    for (int j = 0; j < count; ++j) {
        const size_t e = p + 8 + 44u * unsigned(j);
        ContainerHead::Entry& x = h.entries[j];
        x.md5At = e;
        x.offset = be32(b + e + 32);
        x.length = be32(b + e + 36);
        // Each block must end within the loaded length; the first one that does not is reported by
        // its index.
        if (x.offset + x.length > length) {
            h.badBlock = j;
            h.result = ContainerHead::BlockCut;
            return h;
        }
    }
    h.count = count;
    h.result = ContainerHead::Ok;
    return h;
}

ContainerHead BinParser::readHead()
{
    // If no head is found, the bytes are inverted back and plain_ returns to false; any other
    // result leaves them plain.
    if (!plain_)
        recoverData();
    const ContainerHead h = readContainerHead(buf_.get(), std::min(len_, ContainerHead::kRoom), len_);
    if (h.result == ContainerHead::NoHead)
        recoverData();  // not a container: the bytes stay as stored
    return h;
}

int BinParser::checkCorvanthHead()
{
    if (!buf_)
        return -1;
    const ContainerHead h = readHead();
    // Table and BlockCut still report the count position, because the group checks passed.
    switch (h.result) {
    case ContainerHead::NoHead:
        return -1;
    case ContainerHead::HeaderCut:
        return -1;
    case ContainerHead::GroupRange:
        return -2;
    default:
        return static_cast<int>(h.countAt);
    }
}

int BinParser::parseContent()
{
    // The earlier table is cleared first, so a failure leaves no usable blocks. head_ then holds
    // -1, -2 or the count position.
    parsed_ = false;
    count_ = 0;
    badBlock_ = -1;
    for (auto& s : slots_)
        s = ContainerHead::Entry{};
    if (!buf_)
        return kErrOpen;
    const ContainerHead h = readHead();
    switch (h.result) {
    case ContainerHead::NoHead:
        head_ = -1;
        return kErrOpen;
    case ContainerHead::HeaderCut:
        head_ = -1;
        return kErrOpen;
    case ContainerHead::GroupRange:
        head_ = -2;
        return kErrGroupRange;
    case ContainerHead::Table:
        head_ = static_cast<int>(h.countAt);
        return kErrTable;
    case ContainerHead::BlockCut:
        head_ = static_cast<int>(h.countAt);
        badBlock_ = h.badBlock;
        return kErrBlockBounds;
    case ContainerHead::Ok:
        break;
    }
    head_ = static_cast<int>(h.countAt);
    for (int j = 0; j < h.count; ++j)
        slots_[j] = h.entries[j];
    count_ = h.count;
    parsed_ = true;
    return 0;
}

const unsigned char* BinParser::blockBuffer(int index) const
{
    // Each accessor gives null or 0 unless the last parseContent succeeded and index is below
    // count_.
    if (index < 0 || index >= kMaxBlocks || !parsed_ || index >= count_)
        return nullptr;
    return buf_.get() + slots_[index].offset;
}

size_t BinParser::blockLength(int index) const
{
    if (index < 0 || index >= kMaxBlocks || !parsed_ || index >= count_)
        return 0;
    return slots_[index].length;
}

const unsigned char* BinParser::md5Buffer(int index) const
{
    if (index < 0 || index >= kMaxBlocks || !parsed_ || index >= count_)
        return nullptr;
    return buf_.get() + slots_[index].md5At;
}

bool BinParser::verifyBlock(int index) const
{
    const unsigned char* text = md5Buffer(index);
    if (!text)
        return false;
    unsigned char want[16];
    unsigned char got[16];
    std::memset(want, 0, sizeof want);
    str2md5(reinterpret_cast<const char*>(text), 32, want);
    md5_calc(got, blockBuffer(index), blockLength(index));
    return std::memcmp(want, got, 16) == 0;
}

bool BinParser::verifyAll() const
{
    if (!parsed_)
        return false;
    // Blocks are independent: big containers are checked on several cores.
    size_t total = 0;
    for (int i = 0; i < count_; ++i)
        total += slots_[i].length;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Parallel work starts at 8 MiB in total: with 4 cores and ten 1 MiB blocks, 4 workers run,
    // the caller being one of them.
    const int workers = total >= (8u << 20) ? static_cast<int>(std::min<unsigned>(cores, unsigned(count_))) : 1;
    if (workers <= 1) {
        for (int i = 0; i < count_; ++i)
            if (!verifyBlock(i))
                return false;
        return true;
    }
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        // Indices are claimed atomically; after a failure ok stops further claims, though blocks
        // already started still finish.
        for (int i = next++; i < count_ && ok; i = next++)
            if (!verifyBlock(i))
                ok = false;
    };
    std::vector<vyrnos::Thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back(std::function<void()>(work));
    work();
    // All threads are joined before returning, because the lambda holds next and ok by reference.
    for (auto& t : pool)
        t.join();
    return ok;
}

}  // namespace orvix
