// A whole session through the shared library as the desktop program links it.
#include "capflash/capflash.h"
#include "capchip_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one type 3 chip beside a keyboard-shaped bystander, calling the exported functions in the
// order a desktop session uses them.
TEST(CapflashLibrary, SessionWithAType3Chip)
{
    auto& sim = devsim::Simulator::instance();
    sim.clear();
    auto chip = std::dynamic_pointer_cast<devsim::CapchipDevice>(
        sim.add("ms2131", {{"chip_type", 3}, {"version", {100, 1, 2, 3}}, {"flash_serial", "TVK47-0001"}}));
    ASSERT_TRUE(chip);
    sim.add("capchip_bystander", {{"descriptor", "keyboard"}});

    ASSERT_EQ(MS2131_upg_DeviceConnect(), 1);
    ASSERT_EQ(MS2131_upg_SetChip(0), 1);

    wchar_t version[9] = {};
    ASSERT_EQ(MS2131_ReadVersion(8, version), 1);
    // Each version byte becomes two digits and the text is cut at 8 characters, so 100, 1, 2, 3
    // gives 10001020.
    EXPECT_EQ(std::wstring(version), L"10001020");
    uint8_t serial[32] = {};
    EXPECT_EQ(MS2131_ReadSerialNumber(32, serial), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 10), "TVK47-0001");

    uint8_t gain[2] = {};
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(gain), 1);
    // 0xB4 is the gain read back before any gain has been written.
    EXPECT_EQ(gain[0], 0xB4);
    uint8_t set[2] = {44, 1};
    EXPECT_EQ(MS2131_WriteMICGain(set), 1);
    EXPECT_EQ(MS2131_upg_read_MIC_Gain(gain), 1);
    EXPECT_EQ(gain[0], 44);
    EXPECT_EQ(gain[1], 1);
    EXPECT_EQ(MS2131_HDMI_Audio_ON(1), 1);
    EXPECT_EQ(MS2131_Get_HDMI_Audio_status(), 1);

    // 70000 bytes is more than the 16-bit length of a single bulk command, so the download has to
    // split the image.
    std::vector<uint8_t> image(70000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + 7);
    ASSERT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), static_cast<uint32_t>(image.size())), MS2131_DOWNLOAD_OK);
    EXPECT_EQ(chip->flash(0, image.size()), image);
    // An empty image is refused.
    EXPECT_EQ(MS2131_upg_DownLoad_Firmware(image.data(), 0), MS2131_DOWNLOAD_FAILED);
    sim.clear();
}

}  // namespace
