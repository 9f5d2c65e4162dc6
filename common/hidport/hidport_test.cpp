#include "hidport/hidport.h"

#include <gtest/gtest.h>

using vyrnos::hidport::hasFeatureReport;
using vyrnos::hidport::outputReportLength;

namespace {
// Vendor page, report 5 with 63-byte input and output, report 9 a 16-byte feature.
const std::vector<uint8_t> kDesc = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // usage page, usage, collection
    0x85, 0x05, 0x75, 0x08, 0x95, 0x3F,        // id 5, size 8, count 63
    0x09, 0x01, 0x81, 0x02,                    // input
    0x09, 0x01, 0x91, 0x02,                    // output
    0x85, 0x09, 0x95, 0x10, 0x09, 0x01, 0xB1, 0x02,  // id 9, count 16, feature
    0xC0};
}  // namespace

TEST(ReportDescriptor, OutputLengthIncludesIdByte) {
    EXPECT_EQ(outputReportLength(kDesc, 5), 64);
    EXPECT_EQ(outputReportLength(kDesc, 9), 0);
    EXPECT_EQ(outputReportLength(kDesc, 1), 0);
}

TEST(ReportDescriptor, FeatureIds) {
    EXPECT_TRUE(hasFeatureReport(kDesc, 9));
    EXPECT_FALSE(hasFeatureReport(kDesc, 5));
}

TEST(ReportDescriptor, TruncatedDescriptorIsSafe) {
    for (size_t n = 0; n < kDesc.size(); ++n) {
        std::vector<uint8_t> cut(kDesc.begin(), kDesc.begin() + static_cast<long>(n));
        (void)outputReportLength(cut, 5);  // must not read past the end (ASan)
    }
    SUCCEED();
}
