// libFuzzer target for the frame parser: the input is cut into reports by its
// first byte and fed as the receive path does; every frame that comes out
// must be whole, checked and within its stated length.
#include "frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t report = 1 + data[0] % 64;  // 1..64 bytes per report
    ++data;
    --size;
    orvix::MessageParser parser;
    auto t = orvix::MessageParser::Clock::time_point{} + std::chrono::seconds(1);
    for (size_t off = 0; off < size; off += report) {
        const size_t n = size - off < report ? size - off : report;
        // Every 7th report comes after a long pause, to drive the quiet-gap path.
        t += std::chrono::milliseconds((off / report) % 7 == 6 ? 1000 : 1);
        parser.parseReport(data + off, n, t, [](orvix::MessagePtr f) {
            if (!f || f->length() < orvix::ProtocolMessage::kHeaderSize)
                std::abort();
            if (f->len() != f->payloadSize())
                std::abort();
            if (!f->crcValid())
                std::abort();
            volatile uint32_t sink = f->u32be(f->payloadSize() > 4 ? f->payloadSize() - 4u : 0u);
            (void)sink;
            return true;
        });
    }
    return 0;
}
