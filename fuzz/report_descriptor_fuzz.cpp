// libFuzzer target for HID report descriptors: the sizes the parser gives
// never wrap, and the output length stays within what hidraw allows.
#include "hidport/hidport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hp = vyrnos::hidport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> desc(data, data + size);
    for (const hp::ReportInfo& r : hp::parseReportDescriptor(desc)) {
        const int n = hp::outputReportLength(desc, r.id);
        if (n != hp::kReportOutOfRange && (n < 0 || n > hp::kMaxReportLength))
            std::abort();
        if (r.outputBits > 0 && n == 0)
            std::abort();
    }
    (void)hp::hasFeatureReport(desc, 0);
    return 0;
}
