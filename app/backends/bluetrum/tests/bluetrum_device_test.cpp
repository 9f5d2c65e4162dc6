// BluetrumDevice on the simulated bus: which interface it opens, the reset
// bytes, its state signal and what its disconnect leaves alone.
#include "BluetrumDevice.h"
#include "HidInterfaceTable.h"
#include "bluetrum_device.h"
#include "deviceconfig.h"
#include "devicelist.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using devsim::BluetrumSimDevice;
using nlohmann::json;

// Every test reaches one simulator through instance(), so the fixture clears it before and after
// each test to keep one test's chips out of another's enumeration.
devsim::Simulator& sim()
{
    return devsim::Simulator::instance();
}

class BluetrumTest : public ::testing::Test
{
protected:
    void SetUp() override { sim().clear(); }
    void TearDown() override { sim().clear(); }

    std::shared_ptr<BluetrumSimDevice> add(const std::string& path, json collections, const std::string& serial = "",
                                           uint16_t pid = 0x4155)
    {
        json cfg{{"path", path}, {"vid", 0x4C4A}, {"pid", pid}, {"serial", serial}, {"collections", collections}};
        return std::dynamic_pointer_cast<BluetrumSimDevice>(sim().add("bluetrum", cfg));
    }
    // connect takes a non-const wchar_t*; the cast only fits that signature, as connect just
    // copies the text into a std::wstring.
    static wchar_t* wide(const wchar_t* s) { return const_cast<wchar_t*>(s); }
};

// Each pair is usage page, usage. kVendor matches BluetrumDevice::kUsagePage and kUsage;
// kOtherVendor has the same page but another usage, so no look-up accepts it.
const json kVendor = json::array({json::array({0xFF90, 0x01})});
const json kConsumer = json::array({json::array({0x0C, 0x01})});
const json kOtherVendor = json::array({json::array({0xFF90, 0x02})});

TEST_F(BluetrumTest, CollectionsOfADescriptor)
{
    using C = std::vector<std::pair<uint16_t, uint16_t>>;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> desc;
        C expected;
    };
    // The truncated case ends on an item whose size bits call for two data bytes with one left, so
    // the walk breaks at the size check and keeps the collection already closed; the empty
    // descriptor yields no collections.
    const std::vector<Case> cases = {
        {"two top-level collections", BluetrumSimDevice::describe({{0x0C, 0x01}, {0xFF90, 0x01}}),
         C{{0x0C, 0x01}, {0xFF90, 0x01}}},
        {"nested collection is not top-level",
         {0x06, 0x90, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x05, 0xA1, 0x02, 0xC0, 0xC0},
         C{{0xFF90, 0x01}}},
        {"extended usage names its page", {0x0B, 0x01, 0x00, 0x90, 0xFF, 0xA1, 0x01, 0xC0}, C{{0xFF90, 0x01}}},
        {"push and pop keep the page",
         {0x05, 0x01, 0xA4, 0x06, 0x00, 0xFF, 0xB4, 0x09, 0x06, 0xA1, 0x01, 0xC0},
         C{{0x01, 0x06}}},
        {"truncated", {0x06, 0x90, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0x06, 0x0C}, C{{0xFF90, 0x01}}},
        {"empty", {}, C{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(topLevelCollections(c.desc), c.expected);
    }
}

// The simulator reads collections given as hex text or numbers and throws a runtime_error naming
// the device path for bad input.
TEST_F(BluetrumTest, SimulatedChipReadsItsCollectionsAndRefusesBadOnes)
{
    auto dev = std::dynamic_pointer_cast<BluetrumSimDevice>(
        sim().add("bluetrum", json{{"path", "sim:bt:ok"}, {"collections", {{"0xFF90", "1"}, {12, "0x0001"}}}}));
    ASSERT_TRUE(dev);
    // Collections keep their configured order, and the identity's usage page is that of the first
    // one.
    EXPECT_EQ(dev->collections(), (std::vector<BluetrumSimDevice::Collection>{{0xFF90, 1}, {0x0C, 1}}));
    EXPECT_EQ(dev->identity().usagePage, 0xFF90);
    // The rejected configurations are non-hex text, a usage page above 16 bits, an empty list and
    // a pair with one member.
    for (const json& bad : {json{{"collections", {{"0xZZ", 1}}}}, json{{"collections", {{70000, 1}}}},
                            json{{"collections", json::array()}}, json{{"collections", {{1}}}}}) {
        json cfg = bad;
        cfg["path"] = "sim:bt:bad";
        try {
            sim().add("bluetrum", cfg);
            ADD_FAILURE() << cfg.dump();
        } catch (const std::runtime_error& e) {
            // The error must name the path so a bad scenario entry can be found.
            EXPECT_NE(std::string(e.what()).find("sim:bt:bad"), std::string::npos) << e.what();
        }
    }
}

// sim:bt:0 gives two entries, consumer first as in its descriptor, and sim:bt:1 one; the chip with
// pid 0x9999 is enumerated under other ids, which makes three.
TEST_F(BluetrumTest, InterfaceTableListsEveryCollection)
{
    add("sim:bt:0", json::array({json::array({0x0C, 0x01}), json::array({0xFF90, 0x01})}), "SN1");
    add("sim:bt:1", kConsumer, "SN1");
    add("sim:other:0", kVendor, "SN1", 0x9999);  // another product
    const auto table = hidInterfaceTable(0x4C4A, 0x4155);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].path, "sim:bt:0");
    EXPECT_EQ(table[0].usagePage, 0x0C);
    EXPECT_EQ(table[1].path, "sim:bt:0");
    EXPECT_EQ(table[1].usagePage, 0xFF90);
    EXPECT_EQ(table[2].path, "sim:bt:1");
}

// No case sets a path on the device, so connect looks up by serial through findInterface; an empty
// serial takes the first vendor entry of any serial.
TEST_F(BluetrumTest, ConnectOpensTheVendorInterface)
{
    struct Dev
    {
        std::string path;
        json collections;
        std::string serial;
    };
    struct Case
    {
        const char* what;
        std::vector<Dev> devs;
        const wchar_t* serial;
        std::string opened;  // empty: none
    };
    const json both = json::array({json::array({0x0C, 0x01}), json::array({0xFF90, 0x01})});
    const std::vector<Case> cases = {
        {"two usages on one id pair", {{"sim:a", kConsumer, "S"}, {"sim:b", kVendor, "S"}}, L"", "sim:b"},
        {"other usage of the vendor page", {{"sim:a", kOtherVendor, "S"}, {"sim:b", kVendor, "S"}}, L"S", "sim:b"},
        {"vendor collection second in its descriptor", {{"sim:a", both, "S"}}, L"S", "sim:a"},
        {"first of two matching", {{"sim:a", kVendor, "S"}, {"sim:b", kVendor, "S"}}, L"", "sim:a"},
        {"serial filter passes over another serial", {{"sim:a", kVendor, "X"}, {"sim:b", kVendor, "S"}}, L"S", "sim:b"},
        {"serial filter passes over a missing serial",
         {{"sim:a", kVendor, ""}, {"sim:b", kVendor, "S"}},
         L"S",
         "sim:b"},
        {"no serial given takes the first", {{"sim:a", kVendor, "X"}, {"sim:b", kVendor, "S"}}, L"", "sim:a"},
        {"none of the right usage", {{"sim:a", kConsumer, "S"}}, L"", ""},
        {"none of the right serial", {{"sim:a", kVendor, "X"}}, L"S", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().clear();
        for (const Dev& d : c.devs)
            add(d.path, d.collections, d.serial);
        // A fresh device each case, so no handle from the previous case is left open.
        BluetrumDevice dev;
        const int r = dev.connect(0x4C4A, 0x4155, wide(c.serial));
        EXPECT_EQ(r, c.opened.empty() ? -1 : 0);
        EXPECT_EQ(dev.openedPath().toStdString(), c.opened);
        // setBTRestore returns the bytes written, 2 for the reset, or -1 when nothing was opened.
        EXPECT_EQ(dev.setBTRestore(), c.opened.empty() ? -1 : 2);
        for (const auto& s : sim().devices()) {
            auto bt = std::dynamic_pointer_cast<BluetrumSimDevice>(s);
            // Only the chip that was opened may count a reset; every other chip of the case must
            // stay at 0.
            EXPECT_EQ(bt->resets(), s->identity().path == c.opened ? 1 : 0) << s->identity().path;
        }
    }
}

// Chips of one model, with no serial, one shared serial or their own, in
// every order: each device opens the chip at its own path, its reset
// reaches that chip only, and unplugging one leaves the others working.
TEST_F(BluetrumTest, EachDeviceOpensTheChipAtItsOwnPath)
{
    // Two to four chips, three serial layouts and each chip unplugged once: 6 + 9 + 12 = 27 runs.
    const json both = json::array({json::array({0x0C, 0x01}), json::array({0xFF90, 0x01})});
    for (int n = 2; n <= 4; ++n) {
        for (int serials = 0; serials < 3; ++serials) {  // none, one shared, each its own
            for (int gone = 0; gone < n; ++gone) {
                SCOPED_TRACE(testing::Message() << n << " chips, serial layout " << serials << ", unplugged " << gone);
                sim().clear();
                std::vector<std::shared_ptr<BluetrumSimDevice>> chips;
                std::vector<std::string> serialOf;
                for (int i = 0; i < n; ++i) {
                    const std::string serial = serials == 0 ? "" : serials == 1 ? "SHARED" : "BT" + std::to_string(i);
                    // Every other chip also carries a consumer collection before its vendor one.
                    chips.push_back(add("sim:bt:" + std::to_string(i), i % 2 ? both : kVendor, serial));
                    serialOf.push_back(serial);
                }
                std::vector<std::unique_ptr<BluetrumDevice>> devs;
                // Plugged in reverse order: the last chip's device opens first.
                for (int i = n - 1; i >= 0; --i) {
                    auto d = std::make_unique<BluetrumDevice>();
                    // With a path set, connect uses findInterfaceAt and ignores the serial, which
                    // is why shared or empty serials still open the right chip.
                    d->setPath(("sim:bt:" + std::to_string(i)).c_str());
                    const std::wstring serial(serialOf[size_t(i)].begin(), serialOf[size_t(i)].end());
                    ASSERT_EQ(d->connect(0x4C4A, 0x4155, const_cast<wchar_t*>(serial.c_str())), 0);
                    EXPECT_EQ(d->openedPath().toStdString(), "sim:bt:" + std::to_string(i));
                    // Inserting at the front undoes the reverse loop, so devs[k] ends up as the
                    // device of chip k.
                    devs.insert(devs.begin(), std::move(d));
                }
                for (int k = 0; k < n; ++k) {
                    // Resetting devices 0 to k in turn leaves one reset on chips 0 to k and none
                    // on the chips after them.
                    ASSERT_EQ(devs[size_t(k)]->setBTRestore(), 2);
                    for (int i = 0; i < n; ++i)
                        EXPECT_EQ(chips[size_t(i)]->resets(), i <= k ? 1 : 0) << "reset of device " << k;
                }
                // One chip unplugged: its device fails, every other one still reaches its own.
                ASSERT_TRUE(sim().remove("sim:bt:" + std::to_string(gone)));
                // The other devices keep their open handles through the removal; only the
                // unplugged one loses its chip.
                for (int k = 0; k < n; ++k) {
                    if (k == gone)
                        continue;
                    EXPECT_EQ(devs[size_t(k)]->setBTRestore(), 2);
                    // Two resets: one from the first round and one now.
                    EXPECT_EQ(chips[size_t(k)]->resets(), 2) << k;
                }
                // Plugged again at its path: the device reopens that chip, not another.
                auto back = add("sim:bt:" + std::to_string(gone), kVendor, serialOf[size_t(gone)]);
                // A null serial becomes an empty string in connect, and the path set earlier still
                // selects the re-added chip; that chip is a new simulated object, so it counts one
                // reset, not two.
                ASSERT_EQ(devs[size_t(gone)]->connect(0x4C4A, 0x4155, nullptr), 0);
                EXPECT_EQ(devs[size_t(gone)]->setBTRestore(), 2);
                EXPECT_EQ(back->resets(), 1);
            }
        }
    }
}

// A device with no vendor collection at its own path (the chip gone since it
// arrived, or another interface there) opens nothing, not another chip of
// its model: not one without a serial, nor one sharing or having its serial.
TEST_F(BluetrumTest, NothingToOpenAtItsPathOpensNoOtherChip)
{
    // The device has a path set, while another vendor chip with the same or an empty serial sits
    // elsewhere; findInterfaceAt finds nothing at the device's own path, so the other chip must
    // stay untouched.
    struct Case
    {
        const char* what;
        const char* serial;
        bool consumerThere;  // the path holds a consumer interface only
    };
    const Case cases[] = {
        {"gone, same serial", "S", false},
        {"gone, no serial", "", false},
        {"consumer interface there, same serial", "S", true},
        {"consumer interface there, no serial", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().clear();
        // The other chip has the device's serial, or also none, so a look-up by serial would have
        // found it.
        auto other = add("sim:bt:other", kVendor, c.serial);
        if (c.consumerThere)
            add("sim:bt:own", kConsumer, c.serial);
        BluetrumDevice dev;
        dev.setPath("sim:bt:own");
        const std::wstring serial(c.serial, c.serial + std::strlen(c.serial));
        EXPECT_EQ(dev.connect(0x4C4A, 0x4155, const_cast<wchar_t*>(serial.c_str())), -1);
        EXPECT_EQ(dev.setBTRestore(), -1);
        EXPECT_EQ(other->resets(), 0);
        EXPECT_TRUE(dev.openedPath().isEmpty());
    }
}

// The reset goes out as a single write of exactly these two bytes.
TEST_F(BluetrumTest, RestoreSendsExactly5543)
{
    auto chip = add("sim:bt:0", kVendor);
    BluetrumDevice dev;
    ASSERT_EQ(dev.connect(0x4C4A, 0x4155, nullptr), 0);
    EXPECT_EQ(dev.setBTRestore(), 2);
    EXPECT_EQ(chip->writes(), (std::vector<std::vector<uint8_t>>{{0x55, 0x43}}));
}

// A refused write makes setBTRestore pass the negative result back; a refused open fails connect
// after the interface was found, and leaves no handle to reset through.
TEST_F(BluetrumTest, FailedWriteAndOpenAreReported)
{
    auto chip = add("sim:bt:0", kVendor);
    chip->setRefuseWrites(true);
    BluetrumDevice dev;
    ASSERT_EQ(dev.connect(0x4C4A, 0x4155, nullptr), 0);
    EXPECT_EQ(dev.setBTRestore(), -1);

    chip->setOpenRefused(true);
    BluetrumDevice refused;
    EXPECT_EQ(refused.connect(0x4C4A, 0x4155, nullptr), -1);
    EXPECT_EQ(refused.setBTRestore(), -1);
}

// Setting the same state twice emits stateChanged once; the cascade list relays that one change
// with argument 0.
TEST_F(BluetrumTest, OneStateSignalForTwoEqualStates)
{
    BluetrumDevice dev;
    QSignalSpy changed(&dev, &AbstractDevice::stateChanged);
    QSignalSpy listChanged(dev.getCascades().get(), &DeviceList::stateChanged);
    dev.setState(2);
    dev.setState(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(listChanged.at(0).at(0).toInt(), 0);
    EXPECT_EQ(dev.getState(), 2);
}

// disconnect returns 1 when it closed a handle and 0 when nothing was open; the connections made
// to the device's signals stay in place across the replug.
TEST_F(BluetrumTest, OthersConnectionsSurviveAReplug)
{
    auto chip = add("sim:bt:0", kVendor);
    BluetrumDevice dev;
    int stateChanges = 0;
    int infoUpdates = 0;
    QObject manager;
    QObject::connect(&dev, &AbstractDevice::stateChanged, &manager, [&] { ++stateChanges; });
    QObject::connect(&dev, &AbstractDevice::sigDeviceInfoUpdate, &manager, [&] { ++infoUpdates; });

    ASSERT_EQ(dev.connect(0x4C4A, 0x4155, nullptr), 0);
    dev.setState(1);
    EXPECT_EQ(dev.disconnect(), 1);
    EXPECT_EQ(chip->closes(), 1);
    EXPECT_EQ(dev.setBTRestore(), -1);
    dev.setState(0);
    EXPECT_EQ(dev.disconnect(), 0);

    ASSERT_EQ(dev.connect(0x4C4A, 0x4155, nullptr), 0);
    dev.setState(1);
    dev.onGetDeviceInformation(QString(), QString());
    // Three state changes: 1, then 0, then 1 again; the repeated setState calls in between never
    // repeat a value.
    EXPECT_EQ(stateChanges, 3);
    EXPECT_EQ(infoUpdates, 1);
    EXPECT_EQ(dev.setBTRestore(), 2);
    // The chip was opened once per connect, so a reset after the second arrival goes through the
    // new handle.
    EXPECT_EQ(chip->opens(), 2);
}

// A second connect closes the first handle before opening again, and the destructor closes the one
// left.
TEST_F(BluetrumTest, DestructorAndReconnectCloseTheHandle)
{
    auto chip = add("sim:bt:0", kVendor);
    {
        BluetrumDevice dev;
        ASSERT_EQ(dev.connect(0x4C4A, 0x4155, nullptr), 0);
        ASSERT_EQ(dev.connect(0x4C4A, 0x4155, nullptr), 0);  // arrival again without removal
        EXPECT_EQ(chip->opens(), 2);
        EXPECT_EQ(chip->closes(), 1);
    }
    EXPECT_EQ(chip->closes(), 2);
}

// Without a model row getSerialNumber gives the serial read from the device; a row with
// sn_from_usb set to 1 switches it to the USB descriptor's serial.
TEST_F(BluetrumTest, IdentityComesFromTheRow)
{
    BluetrumDevice dev;
    dev.setSerialNumber("FROMDEVICE");
    dev.setSerialNumberUsb("FROMUSB");
    EXPECT_FALSE(dev.getConfig(QStringLiteral("model")).isValid());
    EXPECT_EQ(dev.getSerialNumber(), QStringLiteral("FROMDEVICE"));
    EXPECT_EQ(dev.getCount(), 1);
    EXPECT_EQ(dev.getCascades()->at(0), &dev);
    // No upgrade owner here: the upgrade is refused, nothing started, never "done".
    EXPECT_EQ(dev.startUpgrade(QStringLiteral("/tmp/fw.bin")), -1);

    DeviceConfig row;
    row.set(QStringLiteral("model"), QStringLiteral("BTS10"));
    row.set(QStringLiteral("name"), QStringLiteral("Speakerphone BTS10"));
    row.set(QStringLiteral("product"), QStringLiteral("BTS10"));
    row.set(QStringLiteral("device_type"), QStringLiteral("Speakerphone"));
    row.set(QStringLiteral("sn_from_usb"), 1);
    dev.setDeviceConf(&row);
    EXPECT_EQ(dev.getDeviceConf(), &row);
    EXPECT_EQ(dev.getSerialNumber(), QStringLiteral("FROMUSB"));
    EXPECT_EQ(dev.getProductName(), QStringLiteral("Speakerphone BTS10"));
    EXPECT_EQ(dev.getDeviceType(), QStringLiteral("Speakerphone"));
    dev.connect(0x4C4A, 0x4155, nullptr);
    // connect refreshes the image path, which now follows the model of the row just set.
    EXPECT_TRUE(dev.getImagePath().endsWith(QStringLiteral("/resource/BTS10/X3.png")));
}

}  // namespace

// The application object exists before any test runs and lives until all of them finish.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
