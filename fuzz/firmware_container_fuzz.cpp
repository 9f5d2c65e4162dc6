// libFuzzer target for the firmware container: head, block table and block
// digests of any image.
#include "bin_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvix::BinParser p;
    if (p.loadMemBuffer(reinterpret_cast<const char*>(data), size) < 0)
        return 0;
    if (p.parseContent() != 0)
        return 0;
    const int n = p.blockCount();
    if (n < 0 || n > orvix::BinParser::kMaxBlocks)
        std::abort();
    for (int i = 0; i < n; ++i) {
        const unsigned char* b = p.blockBuffer(i);
        const size_t len = p.blockLength(i);
        if (len && (!b || b < p.data() || b + len > p.data() + p.dataLength()))
            std::abort();
    }
    (void)p.verifyAll();
    return 0;
}
