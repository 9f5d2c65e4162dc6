/*
 * Builds container images for tests: an 8-byte head, the group bytes, a count byte padded to 8
 * bytes, a table of 44-byte entries, then the block data. Each entry holds a 32-character hex md5,
 * a big-endian offset and length, and 4 zero bytes. ContainerOptions can bend each part (head
 * text, declared count, block order, gaps, digests, offsets, lengths, truncation and byte
 * inversion), and buildBrokenContainer maps each Breakage to one such option set. Seeded byte
 * patterns, md5 strings and temporary files support the same tests.
 */
#include "container_builder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace orvix::testsupport {

namespace {

// Writes v big-endian, most significant byte first; the caller must have room for 4 bytes at at.
void putBe32(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

}  // namespace

Bytes defaultHeaderGroups()
{
    Bytes g(9);
    // A count byte of 8, followed by the eight values 0xE0 to 0xE7.
    g[0] = 8;
    for (int i = 0; i < 8; ++i)
        g[size_t(i) + 1] = uint8_t(0xE0 + i);
    return g;
}

std::string md5Hex(const uint8_t* data, size_t len)
{
    unsigned char d[16];
    unsigned int n = 0;
    static const uint8_t none = 0;
    // A null pointer is hashed as empty input through a one-byte dummy, which gives the
    // empty-input digest.
    EVP_Digest(data ? data : &none, data ? len : 0, d, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    // Lowercase hex, two characters per byte, 32 in all.
    std::string s;
    for (unsigned char c : d) {
        s.push_back(hex[c >> 4]);
        s.push_back(hex[c & 15]);
    }
    return s;
}

Bytes buildContainer(const std::vector<Bytes>& blocks, const ContainerOptions& opt)
{
    Bytes img(8, 0);
    // A head shorter than 8 characters leaves zero bytes; a longer one is cut at 8.
    for (size_t i = 0; i < 8 && i < opt.head.size(); ++i)
        img[i] = uint8_t(opt.head[i]);
    img.insert(img.end(), opt.groups.begin(), opt.groups.end());
    const size_t h = img.size();
    // A negative declaredCount means the real block count. entries takes the larger of the two, so
    // extra declared entries still get table rows.
    const int declared = opt.declaredCount >= 0 ? opt.declaredCount : int(blocks.size());
    const int entries = std::max<int>(declared, int(blocks.size()));
    img.push_back(uint8_t(declared));
    // Reserves the count byte, 7 zero bytes and 44 bytes per entry, e.g. two entries end the table
    // at h + 96.
    img.resize(h + 8 + 44 * size_t(entries), 0);

    // Block data after the table.
    std::vector<uint32_t> offsets(blocks.size(), 0);
    std::vector<size_t> order(blocks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = opt.reverseLayout ? order.size() - 1 - i : i;
    for (size_t k = 0; k < order.size(); ++k) {
        // 0x5A gap bytes go between blocks, never before the first one.
        if (k && opt.gap)
            img.insert(img.end(), opt.gap, uint8_t(0x5A));
        const size_t i = order[k];
        offsets[i] = uint32_t(img.size());
        img.insert(img.end(), blocks[i].begin(), blocks[i].end());
    }

    for (int j = 0; j < entries; ++j) {
        const size_t e = h + 8 + 44 * size_t(j);
        std::string digest;
        uint32_t off = 0, len = 0;
        if (j < int(blocks.size())) {
            digest = md5Hex(blocks[size_t(j)]);
            off = offsets[size_t(j)];
            len = uint32_t(blocks[size_t(j)].size());
        } else {
            // Rows past the real blocks get the empty-input digest with offset and length 0.
            digest = md5Hex(nullptr, 0);
        }
        if (opt.upperCaseDigest)
            for (auto& c : digest)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        if (auto it = opt.digestOverride.find(j); it != opt.digestOverride.end())
            digest = it->second;
        if (auto it = opt.offsetOverride.find(j); it != opt.offsetOverride.end())
            off = it->second;
        if (auto it = opt.lengthOverride.find(j); it != opt.lengthOverride.end())
            len = it->second;
        // An override of another length is padded with '0' or cut to 32 characters.
        digest.resize(32, '0');
        for (size_t c = 0; c < 32; ++c)
            img[e + c] = uint8_t(digest[c]);
        putBe32(img, e + 32, off);
        putBe32(img, e + 36, len);
    }

    // Only ever shrinks the image.
    if (opt.truncateTo < img.size())
        img.resize(opt.truncateTo);
    // Runs after the table is filled, so digests, offsets and lengths are inverted too.
    if (opt.invert)
        for (auto& b : img)
            b = uint8_t(~b);
    return img;
}

Bytes buildBrokenContainer(const std::vector<Bytes>& blocks, Breakage how, int which)
{
    ContainerOptions o;
    switch (how) {
    case Breakage::TooManyBlocks:
        o.declaredCount = 9;
        break;
    case Breakage::BlockPastEnd: {
        // Length one past the bytes that follow the block.
        const Bytes plain = buildContainer(blocks, [] {
            ContainerOptions p;
            p.invert = false;
            return p;
        }());
        // Uses the default groups still held in o, matching the plain build.
        const size_t h = 8 + o.groups.size();
        const size_t e = h + 8 + 44 * size_t(which) + 32;
        const uint32_t off = (uint32_t(plain[e]) << 24) | (uint32_t(plain[e + 1]) << 16) | (uint32_t(plain[e + 2]) << 8)
            | uint32_t(plain[e + 3]);
        // For example, a block at offset 200 in a 300-byte image gets length 101, one more than
        // the bytes that remain.
        o.lengthOverride[which] = uint32_t(plain.size() - off + 1);
        break;
    }
    case Breakage::EmptyBlock:
        o.lengthOverride[which] = 0;
        break;
    case Breakage::BadHead:
        o.head = "Xorvanth";
        break;
    case Breakage::BadGroupRange:
        o.groups = {2, 0x1F, 0x20, 6, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        break;
    case Breakage::GroupsTooLong:
        // Empty groups push the real one past the room the head allows.
        o.groups = Bytes(22, 0);
        o.groups.insert(o.groups.end(), {8, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7});
        break;
    case Breakage::TableTruncated: {
        // Cuts the image 10 bytes short of the table's end, so the last entry is incomplete.
        o.truncateTo = 8 + o.groups.size() + 8 + 44 * blocks.size() - 10;
        break;
    }
    case Breakage::WrongDigest: {
        std::string d = md5Hex(blocks.at(size_t(which)));
        // '0' becomes '1' and any other character becomes '0', so the digest always differs from
        // the real one.
        d[0] = d[0] == '0' ? '1' : '0';
        o.digestOverride[which] = d;
        break;
    }
    }
    return buildContainer(blocks, o);
}

Bytes patternBytes(size_t n, uint32_t seed)
{
    Bytes b(n);
    // xorshift over a state derived from seed, so the same seed always gives the same bytes.
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = uint8_t(x);
    }
    return b;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector skips fwrite. The result is true only if every byte was written and fclose
    // succeeded.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string tempPath(const std::string& stem)
{
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    std::string d = dir && *dir ? dir : "/tmp";
    // The pid separates concurrent processes and the counter separates calls within one process.
    // Only the path is built; no file is created.
    return d + "/" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace orvix::testsupport
