// Firmware container reader and MD5 helpers.
#include "bin_parser.h"
#include "container_builder.h"
#include "dfu_helper.h"
#include "orvix_sim_upgrade.h"

#include <orvix/orvix.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace orvix;
using namespace orvix::testsupport;

namespace {

std::vector<Bytes> threeBlocks()
{
    return {patternBytes(1000, 1), patternBytes(4097, 2), patternBytes(17, 3)};
}

// Hands the image bytes to loadMemBuffer as a char pointer plus size and returns its result, which
// the tests compare with the image size on success and with -1 on failure.
int load(BinParser& p, const Bytes& img)
{
    return p.loadMemBuffer(reinterpret_cast<const char*>(img.data()), img.size());
}

}  // namespace

// Both layouts, with a 7-byte gap, must give back every block's bytes and length, a stored digest
// equal to md5Hex of the block, and a passing verification.
TEST(ContainerTest, ValidContainerGivesEveryBlockAndDigest)
{
    const auto blocks = threeBlocks();
    for (bool reverse : {false, true}) {
        ContainerOptions o;
        o.reverseLayout = reverse;
        o.gap = 7;
        const Bytes img = buildContainer(blocks, o);
        BinParser p;
        ASSERT_EQ(load(p, img), int(img.size()));
        ASSERT_EQ(p.parseContent(), 0);
        EXPECT_EQ(p.blockCount(), 3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(p.blockLength(i), blocks[size_t(i)].size());
            EXPECT_EQ(0, std::memcmp(p.blockBuffer(i), blocks[size_t(i)].data(), blocks[size_t(i)].size()));
            // md5Buffer points at 32 hex characters inside the image with no terminator, so the
            // string is built with an explicit length of 32.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.md5Buffer(i)), 32), md5Hex(blocks[size_t(i)]));
            EXPECT_TRUE(p.verifyBlock(i));
        }
        EXPECT_TRUE(p.verifyAll());
        // A second parse of the same image must not invert it again.
        ASSERT_EQ(p.parseContent(), 0);
        EXPECT_TRUE(p.verifyAll());
    }
}

// With default options the header's last group ends at offset 17. The byte there is the block
// count, 1 here, and the first stored digest sits 8 bytes further on, at 25.
TEST(ContainerTest, SingleGroupPutsBlockCountAtSeventeen)
{
    const Bytes img = buildContainer({patternBytes(10, 9)});
    BinParser p;
    load(p, img);
    EXPECT_EQ(p.checkCorvanthHead(), 17);
    EXPECT_EQ(p.data()[17], 1);
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_EQ(p.md5Buffer(0) - p.data(), 25);
}

// Each case replaces the header groups after the 8-byte head word. A group is a count byte
// followed by that many bytes. In the accepted cases the counts add up to 8, and the result is 8
// plus the group bytes: 8 + (2+3+6) = 19, 8 + 9 = 17 and 8 + (1+1+9) = 19. The last two cases also
// have counts adding up to 8, but they hold a byte the walk rejects (0x1F, then 0xDF), and the
// walk gives -2.
TEST(ContainerTest, HeaderGroupsAreWalkedByTheirCounts)
{
    struct Case
    {
        Bytes groups;
        int head;
    };
    const std::vector<Case> cases = {
        {{1, 0x05, 2, 0x20, 0x3F, 5, 0x80, 0x81, 0x82, 0x83, 0x84}, 19},
        {{8, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7}, 17},
        {{0, 0, 8, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7}, 19},
        {{2, 0x1F, 0x20, 6, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, -2},
        {{8, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xDF}, -2},
    };
    for (const auto& c : cases) {
        ContainerOptions o;
        o.groups = c.groups;
        const Bytes img = buildContainer({patternBytes(5, 1)}, o);
        BinParser p;
        load(p, img);
        EXPECT_EQ(p.checkCorvanthHead(), c.head);
    }
}

// Images store the head word bitwise inverted, as inverted() shows below. When the head check
// fails, parseContent returns -1 and the loaded buffer must still equal the input byte for byte.
TEST(ContainerTest, WrongHeadWordLeavesTheStoredBytes)
{
    const Bytes img = buildBrokenContainer({patternBytes(64, 4)}, Breakage::BadHead);
    BinParser p;
    load(p, img);
    EXPECT_EQ(p.parseContent(), -1);
    ASSERT_EQ(p.dataLength(), img.size());
    EXPECT_EQ(0, std::memcmp(p.data(), img.data(), img.size()));
}

TEST(ContainerTest, OnlyFourLettersOfTheHeadWordCount)
{
    ContainerOptions o;
    // Only the middle four letters of the word are replaced, so keeping C, o, t and h is enough to
    // parse.
    o.head = "CoXXXXth";
    const Bytes img = buildContainer({patternBytes(64, 4)}, o);
    BinParser p;
    load(p, img);
    EXPECT_EQ(p.parseContent(), 0);
}

// Every kind of breakage has a fixed return code. "which" chooses the block the breakage targets:
// BlockPastEnd is tried on the first block and on the last. After any refusal the table is empty
// and the accessors give null or 0, so no partial result survives.
TEST(ContainerTest, BrokenContainersAreRefused)
{
    const auto blocks = threeBlocks();
    struct Case
    {
        Breakage how;
        int which;
        int code;
    };
    const std::vector<Case> cases = {
        {Breakage::TooManyBlocks, 0, BinParser::kErrTable},
        {Breakage::TableTruncated, 0, BinParser::kErrTable},
        {Breakage::BlockPastEnd, 0, BinParser::kErrBlockBounds},
        {Breakage::BlockPastEnd, 2, BinParser::kErrBlockBounds},
        {Breakage::BadHead, 0, -1},
        {Breakage::BadGroupRange, 0, -2},
        {Breakage::GroupsTooLong, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.how));
        const Bytes img = buildBrokenContainer(blocks, c.how, c.which);
        BinParser p;
        load(p, img);
        EXPECT_EQ(p.parseContent(), c.code);
        EXPECT_EQ(p.blockCount(), 0);
        EXPECT_EQ(p.blockBuffer(0), nullptr);
        EXPECT_EQ(p.blockLength(0), 0u);
    }
}

TEST(ContainerTest, OffsetsNearFourGigabytesDoNotWrap)
{
    ContainerOptions o;
    // An offset of 0xFFFFFFF0 plus a length of 0x20 is 0x100000010. In 32-bit arithmetic that
    // wraps to 0x10 and would look in bounds, so kErrBlockBounds shows the end is computed without
    // wrapping.
    o.offsetOverride[0] = 0xFFFFFFF0u;
    o.lengthOverride[0] = 0x20;
    const Bytes img = buildContainer({patternBytes(40, 1)}, o);
    BinParser p;
    load(p, img);
    EXPECT_EQ(p.parseContent(), BinParser::kErrBlockBounds);
}

TEST(ContainerTest, TinyImagesAreRefusedWithoutReadingPastThem)
{
    // Each prefix of a valid image is tried, covering cuts inside the 8-byte head word, at its
    // end, one byte into the groups, at the count offset 17 and just past it. Every prefix must
    // give a negative result.
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 17u, 20u}) {
        const Bytes img = buildContainer({patternBytes(100, 1)});
        Bytes cut(img.begin(), img.begin() + long(n));
        BinParser p;
        load(p, cut);
        EXPECT_LT(p.parseContent(), 0) << n;
    }
}

// A zero-length block is not an error for parseContent: the parse succeeds and reports a length of
// 0 for block 1.
TEST(ContainerTest, EmptyBlockIsParsedButHasNoBytes)
{
    const Bytes img = buildBrokenContainer(threeBlocks(), Breakage::EmptyBlock, 1);
    BinParser p;
    load(p, img);
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_EQ(p.blockLength(1), 0u);
}

// Only block 2's stored digest is wrong, so block 0 still verifies and verifyAll fails because of
// the single bad block.
TEST(ContainerTest, WrongDigestFailsVerification)
{
    const Bytes img = buildBrokenContainer(threeBlocks(), Breakage::WrongDigest, 2);
    BinParser p;
    load(p, img);
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_TRUE(p.verifyBlock(0));
    EXPECT_FALSE(p.verifyBlock(2));
    EXPECT_FALSE(p.verifyAll());
}

// Every character of the 32-digit digest counts, the last ones included.
TEST(ContainerTest, DigestWrongInAnyOneCharacterFailsVerification)
{
    const auto blocks = threeBlocks();
    // The positions cover both ends of the 32-character text and the two characters around its
    // midpoint.
    for (size_t at : {0u, 15u, 16u, 30u, 31u}) {
        SCOPED_TRACE(at);
        ContainerOptions o;
        std::string d = md5Hex(blocks[1]);
        // A character that is '0' becomes '1' and any other becomes '0', so the altered digest
        // always differs from the true one.
        d[at] = d[at] == '0' ? '1' : '0';
        o.digestOverride[1] = d;
        BinParser p;
        load(p, buildContainer(blocks, o));
        ASSERT_EQ(p.parseContent(), 0);
        EXPECT_TRUE(p.verifyBlock(0));
        EXPECT_FALSE(p.verifyBlock(1));
        EXPECT_FALSE(p.verifyAll());
    }
}

// Digest text in capital hex letters must verify too, so the comparison ignores letter case, as
// str2md5 does below.
TEST(ContainerTest, UpperCaseDigestsVerifyToo)
{
    ContainerOptions o;
    o.upperCaseDigest = true;
    const Bytes img = buildContainer(threeBlocks(), o);
    BinParser p;
    load(p, img);
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_TRUE(p.verifyAll());
}

// With three blocks, index 3 is the first one past the table, 8 is well past it and -1 is
// negative. Each gives null or length 0.
TEST(ContainerTest, IndexOutsideTheTableGivesNothing)
{
    const Bytes img = buildContainer(threeBlocks());
    BinParser p;
    load(p, img);
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_EQ(p.blockBuffer(8), nullptr);
    EXPECT_EQ(p.blockBuffer(3), nullptr);
    EXPECT_EQ(p.blockBuffer(-1), nullptr);
    EXPECT_EQ(p.md5Buffer(8), nullptr);
    EXPECT_EQ(p.blockLength(-1), 0u);
    EXPECT_EQ(p.blockLength(8), 0u);
}

// A missing path, a null path and a null buffer with a nonzero size each give -1. The same parser
// then loads a large file and a small one, and dataLength must follow the second load. An empty
// file loads 0 bytes and does not parse.
TEST(ContainerTest, FileLoadingAndBufferReuse)
{
    BinParser p;
    EXPECT_EQ(p.loadLocalFile("/nonexistent/orvix-container"), -1);
    EXPECT_EQ(p.loadLocalFile(nullptr), -1);
    EXPECT_EQ(p.loadMemBuffer(nullptr, 4), -1);

    const Bytes big = buildContainer({patternBytes(5000, 7)});
    const Bytes small = buildContainer({patternBytes(10, 8)});
    const std::string a = tempPath("orvix-big");
    const std::string b = tempPath("orvix-small");
    const std::string empty = tempPath("orvix-empty");
    ASSERT_TRUE(writeFile(a, big));
    ASSERT_TRUE(writeFile(b, small));
    ASSERT_TRUE(writeFile(empty, {}));
    EXPECT_EQ(p.loadLocalFile(a.c_str()), int(big.size()));
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_TRUE(p.verifyAll());
    EXPECT_EQ(p.loadLocalFile(b.c_str()), int(small.size()));
    EXPECT_EQ(p.dataLength(), small.size());
    ASSERT_EQ(p.parseContent(), 0);
    EXPECT_EQ(p.blockLength(0), 10u);
    EXPECT_TRUE(p.verifyAll());
    EXPECT_EQ(p.loadLocalFile(empty.c_str()), 0);
    EXPECT_NE(p.parseContent(), 0);
    // A directory is no container.
    EXPECT_EQ(p.loadLocalFile("/tmp"), -1);
    std::remove(a.c_str());
    std::remove(b.c_str());
    std::remove(empty.c_str());
}

// Each string's one-shot digest must print as the expected lowercase hex, convert back to the same
// 16 bytes, and equal the digest built by feeding one byte at a time.
TEST(Md5Test, DigestTextRoundTrip)
{
    struct Case
    {
        const char* in;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases) {
        unsigned char d[16];
        md5_calc(d, reinterpret_cast<const unsigned char*>(c.in), std::strlen(c.in));
        char text[33];
        // md52str writes 32 hex characters plus a terminator, so the buffer holds 33.
        md52str(d, text);
        EXPECT_STREQ(text, c.hex);
        unsigned char back[16] = {};
        str2md5(text, 32, back);
        EXPECT_EQ(0, std::memcmp(back, d, 16));

        // Incremental form gives the same digest.
        MD5Context ctx;
        MD5Init(&ctx);
        for (size_t i = 0; i < std::strlen(c.in); ++i)
            MD5Update(&ctx, reinterpret_cast<const unsigned char*>(c.in) + i, 1);
        unsigned char inc[16];
        MD5Final(inc, &ctx);
        EXPECT_EQ(0, std::memcmp(inc, d, 16));
    }
}

TEST(Md5Test, TextConversionRules)
{
    unsigned char out[16];
    std::memset(out, 0xAB, 16);
    // str2md5 leaves the output untouched when the length is not 32. The 0xAB prefill shows this
    // for a length of 16 here and a length of 64 below.
    str2md5("900150983cd24fb0d6963f7d28e17f72", 16, out);
    for (unsigned char c : out)
        EXPECT_EQ(c, 0xAB);
    str2md5(std::string(64, '1').c_str(), 64, out);
    for (unsigned char c : out)
        EXPECT_EQ(c, 0xAB);

    unsigned char lower[16], upper[16];
    str2md5("900150983cd24fb0d6963f7d28e17f72", 32, lower);
    str2md5("900150983CD24FB0D6963F7D28E17F72", 32, upper);
    EXPECT_EQ(0, std::memcmp(lower, upper, 16));
    // Each output byte comes from two characters in order: "90" gives 0x90 and the final "72"
    // gives 0x72.
    EXPECT_EQ(lower[0], 0x90);
    EXPECT_EQ(lower[15], 0x72);

    // Characters that are no hex digit count as zero.
    unsigned char odd[16];
    // "zz" gives 0x00 and "7g" gives 0x70, because the invalid 'g' counts as zero in the low
    // digit.
    str2md5("zz0150983cd24fb0d6963f7d28e17f7g", 32, odd);
    EXPECT_EQ(odd[0], 0x00);
    EXPECT_EQ(odd[15], 0x70);
}

TEST(ContainerTest, BigContainersAreVerifiedBlockByBlock)
{
    // Large enough to be checked on several threads.
    std::vector<Bytes> blocks;
    // Six blocks of 2 << 20 bytes each, 2 MiB apiece and 12 MiB in all.
    for (uint32_t i = 0; i < 6; ++i)
        blocks.push_back(patternBytes(2u << 20, i + 20));
    // -1 means an intact image. 0 and 5 break the first and the last block, so a bad digest is
    // caught at either end of the block list.
    for (int bad : {-1, 0, 5}) {
        SCOPED_TRACE(bad);
        const Bytes img = bad < 0 ? buildContainer(blocks) : buildBrokenContainer(blocks, Breakage::WrongDigest, bad);
        BinParser p;
        load(p, img);
        ASSERT_EQ(p.parseContent(), 0);
        EXPECT_EQ(p.verifyAll(), bad < 0);
    }
}

// The check programs run before they touch a device: the same loading and
// block lookup as an upgrade start, plus each block's digest.
TEST(FirmwareFileCheckTest, SaysWhatIsWrong)
{
    // checkFirmwareFile loads the file and looks up the blocks the strategy sends, and it checks
    // only those blocks' digests. That is why "damaged" can still pass for a strategy that does
    // not send block 1.
    const auto blocks = threeBlocks();
    const std::string good = tempPath("fw-good"), damaged = tempPath("fw-damaged"), junk = tempPath("fw-junk"),
                      empty = tempPath("fw-empty"), folder = tempPath("fw-folder");
    ASSERT_TRUE(writeFile(good, buildContainer(blocks)));
    ASSERT_TRUE(writeFile(damaged, buildBrokenContainer(blocks, Breakage::WrongDigest, 1)));
    ASSERT_TRUE(writeFile(junk, Bytes(500, 0x42)));
    ASSERT_TRUE(writeFile(empty, Bytes()));
    // A directory at the path opens but cannot be read as a file, which gives
    // FIRMWARE_FILE_UNREADABLE rather than FIRMWARE_FILE_MISSING.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct Case
    {
        std::string path;
        UpdateStrategy strategy;
        FirmwareFileCheck expected;
    };
    const Case cases[] = {
        {good, Kwilo, FIRMWARE_FILE_OK},               // blocks 2, 1, 0
        {good, Quensal, FIRMWARE_FILE_NOT_CONTAINER},  // needs block 4
        {damaged, Kwilo, FIRMWARE_FILE_DAMAGED},
        {damaged, Hesto, FIRMWARE_FILE_OK},  // block 0 only: intact
        {junk, Bramel, FIRMWARE_FILE_NOT_CONTAINER},
        {junk, Torvek, FIRMWARE_FILE_OK},  // whole-file strategies send any bytes
        {empty, Torvek, FIRMWARE_FILE_NOT_CONTAINER},
        {tempPath("fw-absent"), Bramel, FIRMWARE_FILE_MISSING},
        {"", Bramel, FIRMWARE_FILE_MISSING},
        {folder, Bramel, FIRMWARE_FILE_UNREADABLE},
        {good, static_cast<UpdateStrategy>(10 << 20), FIRMWARE_FILE_BAD_STRATEGY},
    };
    for (const auto& c : cases) {
        // Strategies are small ids shifted left by 20 bits, so shifting back gives a readable id
        // for the trace. The value 10 << 20 is the one answered with FIRMWARE_FILE_BAD_STRATEGY.
        SCOPED_TRACE(c.path + " " + std::to_string(c.strategy >> 20));
        EXPECT_EQ(checkFirmwareFile(c.path.c_str(), c.strategy), c.expected);
    }
    // A null path is reported the same way as an empty one.
    EXPECT_EQ(checkFirmwareFile(nullptr, Bramel), FIRMWARE_FILE_MISSING);
    for (const auto& f : {good, damaged, junk, empty})
        std::remove(f.c_str());
    ::rmdir(folder.c_str());
}

// The report behind the check says what is wrong and where, in words the
// program shows; a container sent whole has its blocks checked as well.
TEST(FirmwareFileCheckTest, ReportNamesTheFaultAndTheBlock)
{
    const std::vector<Bytes> blocks = {patternBytes(1000, 1), patternBytes(4097, 2), patternBytes(300, 3)};
    Bytes flipped = buildContainer(blocks);
    // One stored byte of block 2 flipped: the last block is laid out last.
    flipped[flipped.size() - 10] ^= 0x01;
    ContainerOptions cut;
    // Cutting one byte off the full image leaves the last block one byte short, which is reported
    // as FIRMWARE_FAULT_BLOCK_CUT on block 2.
    cut.truncateTo = buildContainer(blocks).size() - 1;
    struct File
    {
        const char* name;
        Bytes bytes;
    };
    const File files[] = {
        {"good", buildContainer(blocks)},
        {"flipped", flipped},
        {"cut", buildContainer(blocks, cut)},
        {"table-cut", buildBrokenContainer(blocks, Breakage::TableTruncated)},
        {"junk", Bytes(500, 0x42)},
        {"empty", Bytes()},
    };
    // Maps each file name to its temporary path so the cases below can refer to files by name.
    std::map<std::string, std::string> path;
    for (const File& f : files) {
        path[f.name] = tempPath(std::string("fw-report-") + f.name);
        ASSERT_TRUE(writeFile(path[f.name], f.bytes));
    }
    struct Case
    {
        const char* file;
        UpdateStrategy strategy;
        FirmwareFileCheck check;
        FirmwareFileFault fault;
        int block;
        const char* words;
    };
    const Case cases[] = {
        {"good", Kwilo, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},
        {"good", Telvu, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},
        {"flipped", Kwilo, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_DIGEST, 2,
         "damaged: block 2 does not match its digest"},
        {"flipped", Torvek, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_DIGEST, 2,
         "damaged: block 2 does not match its digest"},
        {"flipped", Wexol, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_DIGEST, 2,
         "damaged: block 2 does not match its digest"},
        {"flipped", Bramel, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},  // sends blocks 1 and 0 only
        {"good", Quensal, FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_BLOCK, 4,
         "no block for this model's strategy (block 4)"},
        {"cut", Kwilo, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_BLOCK_CUT, 2,
         "damaged: block 2 reaches past the end of the file"},
        {"cut", Torvek, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_BLOCK_CUT, 2,
         "damaged: block 2 reaches past the end of the file"},
        {"table-cut", Hesto, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_TABLE, -1,
         "damaged: its block table is cut short or invalid"},
        {"junk", Bramel, FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_HEAD, -1, "not a firmware file"},
        {"junk", Torvek, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},
        {"empty", Torvek, FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_EMPTY, -1, "not a firmware file: it is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.strategy >> 20));
        const FirmwareFileReport r = checkFirmwareFileReport(path[c.file].c_str(), c.strategy);
        EXPECT_EQ(r.check, c.check);
        EXPECT_EQ(r.fault, c.fault);
        // block is -1 when the fault concerns no single block, as with an intact file, a bad table
        // or junk.
        EXPECT_EQ(r.block, c.block);
        EXPECT_EQ(firmwareFileProblem(r), c.words);
        // The plain check must agree with the check field of the report for every case.
        EXPECT_EQ(checkFirmwareFile(path[c.file].c_str(), c.strategy), c.check);
    }
    // A path that does not exist still yields a report whose words say so.
    EXPECT_EQ(firmwareFileProblem(checkFirmwareFileReport(tempPath("fw-report-absent").c_str(), Bramel)),
              "there is no such file");
    for (const auto& p : path)
        std::remove(p.second.c_str());
}

namespace {

ContainerOptions withGroups(Bytes groups)
{
    ContainerOptions o;
    o.groups = std::move(groups);
    return o;
}

// Flips every bit of every byte, giving the stored form of the head word.
Bytes inverted(Bytes b)
{
    for (auto& x : b)
        x = uint8_t(~x);
    return b;
}

}  // namespace

// A file whose head word matches is a container whatever the strategy, and
// damaged when its header, its table or a container block inside is; a
// container sent whole must hold a block.
TEST(FirmwareFileCheckTest, MalformedAndNestedContainersAreDamaged)
{
    const Bytes a = patternBytes(300, 1), b = patternBytes(200, 2), c = patternBytes(90, 3);
    ContainerOptions wrongInner;
    // Block 0 of the inner container gets a digest of 32 '0' characters, so the outer container
    // still verifies while the inner one does not.
    wrongInner.digestOverride[0] = std::string(32, '0');
    // Only the inverted head word, with no groups or table after it, must be reported as a
    // malformed header.
    const Bytes bareHead = inverted(Bytes{'C', 'o', 'r', 'v', 'a', 'n', 't', 'h'});
    Bytes longGroups = inverted(Bytes{'C', 'o', 'r', 'v', 'a', 'n', 't', 'h'});
    longGroups.resize(longGroups.size() + 40, 0xFF);  // groups of count 0 until past offset 28
    struct File
    {
        const char* name;
        Bytes bytes;
    };
    // Each inner container is block 1 of an outer container, between blocks c and b. The outer
    // digests cover the inner bytes, so any fault found must come from checking the inner
    // container.
    const File files[] = {
        {"inner-wrong", buildContainer({c, buildContainer({a}, wrongInner), b})},
        {"inner-cut", buildContainer({c, buildBrokenContainer({a}, Breakage::BlockPastEnd, 0), b})},
        {"inner-empty", buildContainer({c, buildContainer({}), b})},
        {"inner-good", buildContainer({c, buildContainer({a, b}), b})},
        {"group-range", buildContainer({a, b, c}, withGroups({2, 0x1F, 0x20, 6, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}))},
        {"groups-long", longGroups},
        {"bare-head", bareHead},
        {"no-blocks", buildContainer({})},
    };
    struct Case
    {
        const char* file;
        UpdateStrategy strategy;
        FirmwareFileCheck check;
        FirmwareFileFault fault;
        int block;
        const char* words;
    };
    const char* const innerWords = "damaged: block 1 holds a firmware container that is damaged";
    // The Hesto strategy reads block 0 only, so it passes files whose damage lies in block 1. A
    // container with no blocks at all is damaged when sent whole, but for Hesto it simply lacks
    // block 0.
    const Case cases[] = {
        {"inner-wrong", Kwilo, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_INNER, 1, innerWords},
        {"inner-wrong", Bramel, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_INNER, 1, innerWords},
        {"inner-wrong", Hesto, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},  // block 0 only
        {"inner-cut", Kwilo, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_INNER, 1, innerWords},
        {"inner-empty", Bramel, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_INNER, 1, innerWords},
        {"inner-good", Kwilo, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},
        {"inner-good", Torvek, FIRMWARE_FILE_OK, FIRMWARE_FAULT_NONE, -1, ""},
        {"group-range", Torvek, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_HEADER, -1, "damaged: its header is malformed"},
        {"group-range", Kwilo, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_HEADER, -1, "damaged: its header is malformed"},
        {"groups-long", Telvu, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_HEADER, -1, "damaged: its header is malformed"},
        {"bare-head", Wexol, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_HEADER, -1, "damaged: its header is malformed"},
        {"bare-head", Hesto, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_HEADER, -1, "damaged: its header is malformed"},
        {"no-blocks", Torvek, FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_NO_BLOCKS, -1, "damaged: it holds no blocks"},
        {"no-blocks", Hesto, FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_BLOCK, 0,
         "no block for this model's strategy (block 0)"},
    };
    std::map<std::string, std::string> path;
    for (const File& f : files) {
        path[f.name] = tempPath(std::string("fw-malformed-") + f.name);
        ASSERT_TRUE(writeFile(path[f.name], f.bytes));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.strategy >> 20));
        const FirmwareFileReport r = checkFirmwareFileReport(path[c.file].c_str(), c.strategy);
        EXPECT_EQ(r.check, c.check);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.block, c.block);
        EXPECT_EQ(firmwareFileProblem(r), c.words);
    }
    for (const auto& p : path)
        std::remove(p.second.c_str());
}

// The rule by property: over generated containers (nested ones included)
// with generated damage, a file the check passes for a strategy is one the
// simulated firmware takes, block by block as the engine sends it.
TEST(FirmwareFileCheckTest, WhatPassesTheCheckTheDeviceTakes)
{
    // The fixed seed makes every run draw the same 1500 rounds, so a failing round number can be
    // reproduced.
    std::mt19937 rng(20261215);
    // Returns a uniform integer from lo to hi, both ends included.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Makes n blocks, each 1 to maxLen bytes long and each with a fresh random second argument to
    // patternBytes.
    auto blocksOf = [&](int n, int maxLen) {
        std::vector<Bytes> v;
        for (int i = 0; i < n; ++i)
            v.push_back(patternBytes(size_t(pick(1, maxLen)), uint32_t(rng())));
        return v;
    };
    auto damage = [&](Bytes& b) {
        if (b.empty())
            return;
        // Of the five choices, 0 always changes one byte (the XOR value is 1 to 255) and 2 always
        // makes the image shorter. Choices 3 and 4 leave it intact, so some images marked damaged
        // are in fact whole.
        switch (pick(0, 4)) {
        case 0:  // one byte anywhere
            b[size_t(pick(0, int(b.size()) - 1))] ^= uint8_t(pick(1, 255));
            break;
        case 1:  // one byte of the head, groups or table
            // Limits the flipped byte to the first 121 bytes, where the head word, groups and
            // table lie.
            b[size_t(pick(0, std::min(int(b.size()) - 1, 120)))] ^= uint8_t(pick(1, 255));
            break;
        case 2:  // cut short
            b.resize(size_t(pick(0, int(b.size()) - 1)));
            break;
        default:
            break;
        }
    };
    const std::string path = tempPath("fw-property");
    int passed = 0, refused = 0;
    // 1500 rounds times 9 strategies makes 13500 checks, each counted as passed or refused.
    for (int round = 0; round < 1500; ++round) {
        std::vector<Bytes> blocks = blocksOf(pick(0, 5), 400);
        // Some blocks are containers themselves, some of them damaged.
        for (auto& blk : blocks)
            if (pick(0, 3) == 0) {
                blk = buildContainer(blocksOf(pick(0, 3), 120));
                if (pick(0, 1))
                    damage(blk);
            }
        Bytes img = buildContainer(blocks);
        // Roughly half of the outer images are damaged after building, on top of any damage in
        // nested blocks.
        const bool damaged = pick(0, 1) != 0;
        if (damaged)
            damage(img);
        ASSERT_TRUE(writeFile(path, img));
        for (int id = 1; id <= 9; ++id) {
            const auto strategy = static_cast<UpdateStrategy>(id << 20);
            const FirmwareFileReport r = checkFirmwareFileReport(path.c_str(), strategy);
            // Refused files are only counted. The rule only requires that files which pass are
            // ones the device takes.
            if (r.check != FIRMWARE_FILE_OK) {
                ++refused;
                continue;
            }
            ++passed;
            BinParser parser;
            // A file that passed must load with a positive size.
            ASSERT_GT(load(parser, img), 0);
            DfuHelper engine;
            // The engine must accept the same strategy on the same bytes that the check passed.
            ASSERT_EQ(engine.config(strategy, parser), DfuHelper::kOk) << "round " << round << " strategy " << id;
            for (int i = 0; i < engine.blockCount(); ++i) {
                const BlockSlot& s = engine.slot(i);
                // Each slot's data, length and digest go to the simulated device check, and an
                // empty string means the device accepts that block.
                EXPECT_EQ(devsim::orvixBlockProblem(s.data, s.length, s.digest), "")
                    << "round " << round << " strategy " << id << " slot " << i;
            }
        }
    }
    // Neither side of the rule is empty.
    EXPECT_GT(passed, 1000);
    // Both counts must exceed 1000 of the 13500 checks, so the generated files exercise both
    // outcomes.
    EXPECT_GT(refused, 1000);
    std::remove(path.c_str());
}
