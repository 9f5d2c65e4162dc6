// Test support: writes firmware containers, valid or broken on purpose, from
// given blocks. Byte layout mirrors what the container reader expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvix::testsupport {

using Bytes = std::vector<uint8_t>;

// The one header group of an ordinary container: count 8, bytes E0..E7.
Bytes defaultHeaderGroups();

struct ContainerOptions
{
    // Head word; the reader looks at bytes 0, 1, 6 and 7 only.
    std::string head = "Corvanth";
    // Header groups after the head word (count byte, then that many bytes).
    Bytes groups = defaultHeaderGroups();
    // Block count written into the table; -1 means the number of blocks.
    // Extra entries beyond the given blocks point at offset 0, length 0.
    int declaredCount = -1;
    // Lay the block data out last block first (the table still lists them
    // in order).
    bool reverseLayout = false;
    // Filler bytes between consecutive blocks.
    size_t gap = 0;
    // Upper-case hex digits in the digest texts.
    bool upperCaseDigest = false;
    // Per-block overrides of the table entry.
    std::map<int, std::string> digestOverride;  // 32 characters
    std::map<int, uint32_t> offsetOverride;
    std::map<int, uint32_t> lengthOverride;
    // Cut the finished image to this many bytes (before inversion).
    size_t truncateTo = SIZE_MAX;
    // Store every byte inverted, as real containers are.
    bool invert = true;
};

// The container image (as stored on disk).
Bytes buildContainer(const std::vector<Bytes>& blocks, const ContainerOptions& opt = {});

enum class Breakage {
    TooManyBlocks,   // table declares nine blocks
    BlockPastEnd,    // block `which` reaches past the end of the image
    EmptyBlock,      // block `which` has length 0
    BadHead,         // head word does not match
    BadGroupRange,   // a header group byte outside its range
    GroupsTooLong,   // header groups run past their room
    TableTruncated,  // the image ends inside the block table
    WrongDigest,     // block `which` carries a digest that does not match
};
Bytes buildBrokenContainer(const std::vector<Bytes>& blocks, Breakage how, int which = 0);

// Deterministic pseudo-random bytes.
Bytes patternBytes(size_t n, uint32_t seed);

// Lowercase MD5 text of the bytes.
std::string md5Hex(const uint8_t* data, size_t len);
inline std::string md5Hex(const Bytes& b)
{
    return md5Hex(b.data(), b.size());
}

// Writes the bytes to path; false on error.
bool writeFile(const std::string& path, const Bytes& bytes);

// A fresh path under the system temporary folder (the file is not created).
std::string tempPath(const std::string& stem);

}  // namespace orvix::testsupport
