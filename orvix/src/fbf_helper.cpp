/*
 * Holds the local file of a parameter-file transfer and the bitmasks of its replies. The file is
 * opened, then hashed and sized; each of those calls leaves the position at the start, so reads in
 * pieces begin at byte 0. Meanwhile isAllDevicesReady accumulates answering units against the
 * required mask until fbfEnd closes the file and zeroes all three masks.
 */
#include "fbf_helper.h"

#include "bin_parser.h"

namespace orvix {

FbfHelper::~FbfHelper()
{
    // Closing here means a helper dropped in mid-transfer does not keep its FILE open.
    fbfEnd();
}

int FbfHelper::loadLocalFile(const char* path)
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!path)
        return -1;
    file_ = std::fopen(path, "rbe");
    return file_ ? 0 : -1;
}

int FbfHelper::getFileMd5(char* text)
{
    if (!file_ || !text)
        return -1;
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        return -1;
    MD5Context ctx;
    MD5Init(&ctx);
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
        MD5Update(&ctx, buf, n);
    // The error flag is read before clearerr wipes it. The position is rewound even on failure, so
    // a later getCurrentBuffer still starts at byte 0.
    const bool bad = std::ferror(file_);
    unsigned char digest[16];
    MD5Final(digest, &ctx);
    std::clearerr(file_);
    std::fseek(file_, 0, SEEK_SET);
    if (bad)
        return -1;
    md52str(digest, text);
    return 0;
}

long long FbfHelper::getFileSize()
{
    if (!file_)
        return -1;
    if (std::fseek(file_, 0, SEEK_END) != 0)
        return -1;
    const long long size = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    return size;
}

int FbfHelper::getCurrentBuffer(unsigned char* buffer, size_t size)
{
    if (!file_ || !buffer)
        return -1;
    const size_t n = std::fread(buffer, 1, size, file_);
    // At end of file a short count is returned, and 0 with no error flag simply means nothing is
    // left.
    if (n == 0 && std::ferror(file_))
        return -1;
    return static_cast<int>(n);
}

bool FbfHelper::isAllDevicesReady(uint16_t src)
{
    // Only the units that must answer count, so a stray answer cannot block the transfer.
    answered_ = static_cast<uint16_t>(answered_ | (src & required_));
    return answered_ == required_;
}

void FbfHelper::fbfEnd()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    dst_ = 0;
    required_ = 0;
    answered_ = 0;
}

}  // namespace orvix
