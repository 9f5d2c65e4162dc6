// Firmware container reader and the MD5 helpers of the library.
//
// A container is stored with every byte inverted. After undoing that it holds
// the head word, a few header groups, a table of up to eight blocks (MD5 text,
// offset, length) and the block data anywhere after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvix {

// MD5 (RFC 1321) through OpenSSL's libcrypto; the context hides the EVP state.
struct MD5Context
{
    MD5Context();
    ~MD5Context();
    MD5Context(const MD5Context&) = delete;
    MD5Context& operator=(const MD5Context&) = delete;
    void* evp = nullptr;
};
void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const unsigned char* data, size_t len);
void MD5Final(unsigned char digest[16], MD5Context* ctx);

// 16-byte digest of len bytes.
void md5_calc(unsigned char out[16], const unsigned char* data, size_t len);
// 32 lowercase hex characters and a terminating zero (text needs 33 bytes).
void md52str(const unsigned char digest[16], char* text);
// First 32 hex characters of text into 16 bytes; out is left alone unless
// 32 <= len <= 63. Characters that are no hex digit count as 0.
void str2md5(const char* text, size_t len, unsigned char out[16]);

// The container's head word, header groups and block table: the one reader
// of these rules, for the loader (BinParser) and the file check
// (firmware_check.cpp), which reads the head from the file without loading it.
struct ContainerHead
{
    static constexpr int kMaxBlocks = 8;
    // The plain bytes that can hold the head: the head word, the groups
    // (they end before offset 30) and the largest table.
    static constexpr size_t kRoom = 29 + 8 + 44 * kMaxBlocks;

    enum Result {
        Ok,
        NoHead,      // not the head word (or fewer than 8 bytes)
        HeaderCut,   // the groups run past offset 29 or past the end
        GroupRange,  // a group byte outside its range
        Table,       // block count above eight, or the table runs past the end
        BlockCut,    // a block reaches past the end (badBlock)
    };
    struct Entry
    {
        size_t md5At = 0;  // offset of the block's 32-character digest text
        uint64_t offset = 0;
        uint64_t length = 0;
    };

    Result result = NoHead;
    size_t countAt = 0;  // offset of the block count, after the groups
    int count = 0;
    int badBlock = -1;
    Entry entries[kMaxBlocks];
};

// Reads the head of a container of `length` bytes from its first
// min(length, ContainerHead::kRoom) bytes, storage inversion undone.
ContainerHead readContainerHead(const unsigned char* plain, size_t n, uint64_t length);

class BinParser
{
public:
    static constexpr int kMaxBlocks = ContainerHead::kMaxBlocks;

    // Result codes besides the lengths of the loaders.
    enum : int {
        kErrOpen = -1,         // file cannot be opened / null data / bad head word or groups
        kErrGroupRange = -2,   // a header group byte outside its range
        kErrTable = -3,        // block count above eight, or the table runs past the image
        kErrBlockBounds = -4,  // a block reaches past the end of the image
        kErrNoMemory = -5,
    };

    BinParser() = default;
    BinParser(const BinParser&) = delete;
    BinParser& operator=(const BinParser&) = delete;

    // Whole image into the parser's buffer (kept and reused for smaller
    // images). Return the length, or a negative code.
    int loadLocalFile(const char* path);
    int loadMemBuffer(const char* data, size_t len);

    // Undoes the storage inversion, checks the head and reads the block table.
    // 0 on success, else a negative code (see above). Safe to call again on
    // the same image.
    int parseContent();

    // Head check on the loaded image: H (offset of the block count) or -1/-2.
    int checkCorvanthHead();
    // Inverts the whole image in place.
    void recoverData();

    const unsigned char* blockBuffer(int index) const;
    size_t blockLength(int index) const;
    const unsigned char* md5Buffer(int index) const;
    // Number of blocks the table declares (after a successful parseContent).
    int blockCount() const { return parsed_ ? count_ : 0; }
    // The block that made the last parseContent fail with kErrBlockBounds; -1 otherwise.
    int badBlock() const { return badBlock_; }

    // Recomputes the MD5 of a block and compares it with the table's digest.
    bool verifyBlock(int index) const;
    // True when every declared block matches its digest.
    bool verifyAll() const;

    const unsigned char* data() const { return buf_.get(); }
    size_t dataLength() const { return len_; }
    // True while the image holds the plain (inverted back) bytes.
    bool plain() const { return plain_; }

private:
    // The head of the stored bytes, read decoded; bytes that hold no
    // container are left as they were stored.
    ContainerHead readHead();
    bool reserve(size_t len);
    void resetTable();


    // Image memory: large images get huge pages where the system offers them,
    // which makes reading and checking a big container several times faster.
    struct Buffer
    {
        unsigned char* p = nullptr;
        size_t size = 0;
        bool mapped = false;
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { release(); }
        bool allocate(size_t n);
        void release();
        unsigned char* get() const { return p; }
        explicit operator bool() const { return p != nullptr; }
    };

    Buffer buf_;
    size_t cap_ = 0;
    size_t len_ = 0;
    int head_ = -1;
    int count_ = 0;
    int badBlock_ = -1;
    bool plain_ = false;
    bool parsed_ = false;
    ContainerHead::Entry slots_[kMaxBlocks];
};

}  // namespace orvix
