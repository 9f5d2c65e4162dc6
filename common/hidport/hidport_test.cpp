#include "hidport/hidport.h"

#include <gtest/gtest.h>

using vyrnos::hidport::hasFeatureReport;
using vyrnos::hidport::outputReportLength;

namespace {
// Vendor page, report 5 with 63-byte input and output, report 9 a 16-byte feature.
const std::vector<uint8_t> kDesc = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,        // usage page, usage, collection
                                    0x85, 0x05, 0x75, 0x08, 0x95, 0x3F,              // id 5, size 8, count 63
                                    0x09, 0x01, 0x81, 0x02,                          // input
                                    0x09, 0x01, 0x91, 0x02,                          // output
                                    0x85, 0x09, 0x95, 0x10, 0x09, 0x01, 0xB1, 0x02,  // id 9, count 16, feature
                                    0xC0};
}  // namespace

TEST(ReportDescriptor, OutputLengthIncludesIdByte)
{
    EXPECT_EQ(outputReportLength(kDesc, 5), 64);
    EXPECT_EQ(outputReportLength(kDesc, 9), 0);
    EXPECT_EQ(outputReportLength(kDesc, 1), 0);
}

TEST(ReportDescriptor, FeatureIds)
{
    EXPECT_TRUE(hasFeatureReport(kDesc, 9));
    EXPECT_FALSE(hasFeatureReport(kDesc, 5));
}

// A descriptor cut short counts only its whole items. The cut-off bytes stay
// in the vector's storage, so a parser reading past the end would find the
// output item there and report it.
TEST(ReportDescriptor, TruncatedDescriptorIsSafe)
{
    const size_t outputItemEnd = 21;   // 0x91 0x02 at offsets 19 and 20
    const size_t featureItemEnd = 29;  // 0xB1 0x02 at offsets 27 and 28
    for (size_t n = 0; n < kDesc.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cut = kDesc;
        cut.resize(n);
        ASSERT_GE(cut.capacity(), kDesc.size());
        EXPECT_EQ(outputReportLength(cut, 5), n >= outputItemEnd ? 64 : 0);
        EXPECT_EQ(hasFeatureReport(cut, 9), n >= featureItemEnd);
    }
}

// Report sizes from a hostile descriptor: the product of size and count, and
// their sum over several main items, neither wraps nor passes what hidraw
// allows (4096 bytes with the id).
TEST(ReportDescriptor, HostileLengthsAreCappedWithoutOverflow)
{
    using vyrnos::hidport::kMaxReportLength;
    using vyrnos::hidport::kReportOutOfRange;
    using vyrnos::hidport::parseReportDescriptor;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> desc;
        int length;
    };
    const Case cases[] = {
        // 14 bytes: size 0xFFFF, count 0x8000 -> 268,427,265 bytes once.
        {"size 65535 x count 32768",
         {0x06, 0x00, 0xFF, 0xA1, 0x01, 0x76, 0xFF, 0xFF, 0x96, 0x00, 0x80, 0x91, 0x02, 0xC0},
         kReportOutOfRange},
        // size 2^16 x count 2^16 = 2^32 bits wrapped to 0 once.
        {"product of 2^32 bits",
         {0x77, 0x00, 0x00, 0x01, 0x00, 0x97, 0x00, 0x00, 0x01, 0x00, 0x91, 0x02},
         kReportOutOfRange},
        // Two items of 2^31 bits each: their sum wrapped to 0 once.
        {"sum of 2^32 bits", {0x77, 0x00, 0x00, 0x00, 0x80, 0x95, 0x01, 0x91, 0x02, 0x91, 0x02}, kReportOutOfRange},
        {"4095 bytes and the id", {0x75, 0x08, 0x96, 0xFF, 0x0F, 0x91, 0x02}, kMaxReportLength},
        {"4096 bytes and the id", {0x75, 0x08, 0x96, 0x00, 0x10, 0x91, 0x02}, kReportOutOfRange},
        {"63 bytes and the id", {0x75, 0x08, 0x95, 0x3F, 0x91, 0x02}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outputReportLength(c.desc, 0), c.length);
    }
    // The sums saturate rather than wrap.
    const auto r = parseReportDescriptor(cases[2].desc);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].outputBits, UINT32_MAX);
}
