// MS2131Device end to end: the real capflash_64 on the simulated chip, and a
// verified download from a loopback origin.
#include "MS2131Device.h"
#include "BluetrumDevice.h"
#include "CapflashLibrary.h"
#include "bluetrum_device.h"
#include "capchip_device.h"
#include "fakecloud.h"
#include "test_support.h"

#include "cloud/sessionhost.h"
#include "cloud/sessionmanager.h"
#include "cloud/upgradecoordinator.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using nlohmann::json;

// One simulated ms2131 chip at sim:capchip:0, next to a bystander keyboard node. Tests end by
// checking that the keyboard got no feature reports, to show nothing the device does strays onto
// another interface.
class MS2131SimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set to null before the simulator is rebuilt, so no library object from an earlier test
        // stays current.
        CapflashLibrary::setCurrent(nullptr);
        devsim::Simulator::instance().clear();
        // The last gain_log entry, {30, 1}, is what the gain test reads back as 30. flash_serial
        // is the serial every connect must report.
        chip = std::dynamic_pointer_cast<devsim::CapchipDevice>(
            devsim::Simulator::instance().add("ms2131",
                                              json{{"path", "sim:capchip:0"},
                                                   {"vid", "0x345F"},
                                                   {"pid", "0x2131"},
                                                   {"product", "Tarvolo TVK47 HDMI Capture"},
                                                   {"chip_type", 3},
                                                   {"version", {1, 2, 3, 4, 0, 0, 0, 0}},
                                                   {"flash_serial", "TVK47A2600001"},
                                                   {"gain_log", {{20, 0}, {30, 1}}},
                                                   {"erase_polls", 2}}));
        keyboard = std::dynamic_pointer_cast<devsim::CapchipBystander>(devsim::Simulator::instance().add(
            "capchip_bystander", json{{"path", "sim:keyboard:0"}, {"descriptor", "keyboard"}}));
        // dynamic_pointer_cast yields null if add failed or returned another device type.
        ASSERT_TRUE(chip);
        ASSERT_TRUE(keyboard);
    }
    void TearDown() override
    {
        // The device goes first, so it is destroyed while the simulated chip at its path still
        // exists.
        device.reset();
        devsim::Simulator::instance().clear();
    }
    // Mirrors arrival: context, path and state are set before connect, and the helper waits for
    // the single info update, after which version and serial are available.
    void connectDevice()
    {
        device = std::make_unique<MS2131Device>();
        device->setContext(context);
        device->setPath("sim:capchip:0");
        // The spy is attached before connect so that an early emission is not missed.
        QSignalSpy info(device.get(), &AbstractDevice::sigDeviceInfoUpdate);
        device->setState(1);
        device->connect(0x345F, 0x2131, nullptr);
        // An ASSERT in a helper only leaves the helper, so the calling test goes on even if the
        // info update never came.
        ASSERT_TRUE(waitUntil([&] { return info.count() == 1; }));
    }

    std::shared_ptr<devsim::CapchipDevice> chip;
    std::shared_ptr<devsim::CapchipBystander> keyboard;
    UpgradeCoordinator upgrades;
    // upgrades is declared above context, so it is already constructed when its address is stored.
    DeviceContextPtr context = [this] {
        auto c = std::make_shared<DeviceContext>();
        c->upgrades = &upgrades;
        return c;
    }();
    std::unique_ptr<MS2131Device> device;
};

TEST_F(MS2131SimTest, ReadsVersionAndSerialFromTheChip)
{
    connectDevice();
    // The expected strings are the version and flash_serial given to the simulator in SetUp.
    EXPECT_EQ(device->getCurrentVersion(), QStringLiteral("01020304"));
    EXPECT_EQ(device->getSerialNumber(), QStringLiteral("TVK47A2600001"));
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

TEST_F(MS2131SimTest, GainAndHdmiAudioReachTheChipAndItsFlash)
{
    connectDevice();
    QSignalSpy gain(device.get(), &AbstractDevice::sigGetMicrophoneGain);
    QSignalSpy setGain(device.get(), &AbstractDevice::sigSetMicrophoneGain);
    QSignalSpy setHdmi(device.get(), &AbstractDevice::sigSetHDMIState);
    QSignalSpy hdmi(device.get(), &AbstractDevice::sigGetHDMIState);

    // Requests go in as emitted signals and answers come back as signals. waitUntil polls the spy
    // until the answer arrives or time runs out.
    emit device->getMicrophoneGain();
    ASSERT_TRUE(waitUntil([&] { return gain.count() == 1; }));
    EXPECT_EQ(gain.at(0).at(0).toInt(), 30);

    // 300 is out of a byte's range. The chip is expected to record 44, which is 300 - 256.
    emit device->setMicrophoneGain(300);
    ASSERT_TRUE(waitUntil([&] { return setGain.count() == 1; }));
    EXPECT_EQ(setGain.at(0).at(0).toInt(), 1);
    ASSERT_FALSE(chip->gainsSet().empty());
    EXPECT_EQ(chip->gainsSet().back(), 44);

    emit device->setHDMIState(1);
    ASSERT_TRUE(waitUntil([&] { return setHdmi.count() == 1; }));
    EXPECT_EQ(setHdmi.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(chip->hdmiAudioOn());
    emit device->getHDMIState();
    ASSERT_TRUE(waitUntil([&] { return hdmi.count() == 1; }));
    EXPECT_EQ(hdmi.at(0).at(0).toInt(), 1);

    // The newest entry of the flash log holds both settings.
    const std::vector<uint8_t> log = chip->flash(0x11000, 12);
    EXPECT_EQ(std::vector<uint8_t>(log.begin() + 8, log.begin() + 12), (std::vector<uint8_t>{44, 1, 44, 1}));
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

// Adds a local HTTP origin that serves a 20000-byte image with range support, and a session
// manager that keeps its files in a temporary directory, wired into the coordinator.
class MS2131DownloadTest : public MS2131SimTest
{
protected:
    void SetUp() override
    {
        MS2131SimTest::SetUp();
        ASSERT_TRUE(origin.listen());
        ASSERT_TRUE(dir.isValid());
        auto host = std::make_shared<FunctionSessionHost>();
        // Answers an empty string for every configuration key.
        host->config = [](const QString&) { return QString(); };
        host->folder = [this] { return dir.path(); };
        session = std::make_unique<SessionManager>(host);
        // The coordinator gets its session manager before any test starts an upgrade.
        upgrades.setSessionManager(session.get());
        image.resize(20000);
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i * 37 + 11) & 0xFF);
        fake::Response r;
        r.body = image;
        r.contentType = "application/octet-stream";
        r.ranges = true;
        origin.setRoute("/fw/tvk47.bin", r);
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the device and simulator go first, then the session
        // manager the coordinator points at.
        MS2131SimTest::TearDown();
        session.reset();
    }
    // Lower-case hex MD5 of the bytes, passed to startUpgrade as the expected checksum.
    QString md5(const QByteArray& b) const
    {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
    }

    fake::HttpServer origin;
    QTemporaryDir dir;
    std::unique_ptr<SessionManager> session;
    QByteArray image;
};

TEST_F(MS2131DownloadTest, VerifiedDownloadIsWrittenToFlash)
{
    connectDevice();
    QSignalSpy ota(device.get(), &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    QList<int> states;
    QObject::connect(device.get(), &AbstractDevice::stateChanged, device.get(), [&] { states << device->getState(); });
    device->startUpgrade(origin.base() + QStringLiteral("/fw/tvk47.bin"), 2, md5(image));
    // The upgrade downloads, checks and flashes, so this wait gets 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }, 20000));
    EXPECT_EQ(ota.at(0), (QList<QVariant>{3, 0}));
    // Every state the device passed through, in order, collected from stateChanged.
    EXPECT_EQ(states, (QList<int>{3, 2, 1}));
    ASSERT_EQ(fin.count(), 1);
    // requestEnded names the device by its serial number.
    EXPECT_EQ(fin.at(0).at(0).toString(), QStringLiteral("TVK47A2600001"));
    // The flash from address 0, for the image's length, must equal the served image byte for byte.
    const std::vector<uint8_t> flash = chip->flash(0, static_cast<size_t>(image.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(flash.data()), static_cast<int>(flash.size())), image);
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

// A request carries the chip it is for: another chip at the device's path
// (the node given again to a chip that has not said who it is) is not
// flashed, and the upgrade fails saying so.
TEST_F(MS2131DownloadTest, AnotherChipAtTheDevicesPathIsNeverFlashed)
{
    connectDevice();
    ASSERT_EQ(device->getSerialNumber(), QStringLiteral("TVK47A2600001"));
    // A different chip, with another serial, takes the same path after the device has read the
    // first one's serial.
    devsim::Simulator::instance().remove("sim:capchip:0");
    auto other = std::dynamic_pointer_cast<devsim::CapchipDevice>(
        devsim::Simulator::instance().add("ms2131", json{{"path", "sim:capchip:0"},
                                                         {"vid", "0x345F"},
                                                         {"pid", "0x2131"},
                                                         {"chip_type", 3},
                                                         {"flash_serial", "TVK47A2699999"}}));
    ASSERT_TRUE(other);
    // Snapshot of the new chip's flash, so any write by the upgrade shows.
    const std::vector<uint8_t> before = other->flash(0, static_cast<size_t>(image.size()));
    QSignalSpy ended(device.get(), &AbstractDevice::upgradeEnded);
    device->startUpgrade(origin.base() + QStringLiteral("/fw/tvk47.bin"), 2, md5(image));
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 20000));
    // A nonzero code and a message containing "another chip" are both required.
    EXPECT_NE(ended.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(ended.at(0).at(1).toString().contains("another chip")) << ended.at(0).at(1).toString().toStdString();
    EXPECT_TRUE(other->flash(0, static_cast<size_t>(image.size())) == before) << "the other chip was flashed";
}

TEST_F(MS2131DownloadTest, WrongChecksumNeverReachesTheChip)
{
    connectDevice();
    // Resets the chip's counters so the erase counts below cover only this upgrade.
    chip->clearReports();
    QSignalSpy ota(device.get(), &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    // The checksum is of other bytes, so it cannot match the served image.
    device->startUpgrade(origin.base() + QStringLiteral("/fw/tvk47.bin"), 2, md5("something else"));
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 20000));
    EXPECT_EQ(ota.count(), 0) << "the chip never ran";
    // Update state 4 is also what the no-chip test expects after a refused upgrade, and the device
    // is back in state 1.
    EXPECT_EQ(device->getUpdateState(), 4);
    EXPECT_EQ(device->getState(), 1);
    EXPECT_EQ(chip->sectorErases(), 0);
    EXPECT_EQ(chip->chipErases(), 0);
}

// The image has no digest of its own; an empty one would erase the
// firmware and write nothing back: refused by name before the chip is touched.
TEST_F(MS2131DownloadTest, EmptyLocalFileIsRefusedBeforeTheChip)
{
    connectDevice();
    chip->clearReports();
    const QString path = dir.filePath(QStringLiteral("empty.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QSignalSpy ota(device.get(), &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    // Refused by its check, after the start returns.
    EXPECT_EQ(device->startUpgrade(path, 2, QString()), 0);
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }));
    EXPECT_EQ(ota.count(), 0) << "the chip never ran";
    EXPECT_EQ(chip->sectorErases(), 0);
    EXPECT_EQ(chip->chipErases(), 0);
    // The coordinator keeps its outcome under the device's serial number.
    const UpgradeCoordinator::Outcome o = upgrades.outcome(device->getSerialNumber());
    EXPECT_EQ(o.phase, UpgradeCoordinator::Phase::Failed);
    EXPECT_TRUE(o.reason.contains("empty.bin") && o.reason.contains("it is empty")) << o.reason.toStdString();
}

TEST_F(MS2131DownloadTest, ChipThatFailsVerificationReportsFailure)
{
    connectDevice();
    // Verification fails on the chip, and the result must be {3, -1} rather than the {3, 0} of a
    // good flash.
    chip->setBadVerifyAt(100);
    QSignalSpy ota(device.get(), &AbstractDevice::sigOTAResultUpdateCallback);
    device->startUpgrade(origin.base() + QStringLiteral("/fw/tvk47.bin"), 2, md5(image));
    ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }, 20000));
    EXPECT_EQ(ota.at(0), (QList<QVariant>{3, -1}));
    EXPECT_EQ(device->getState(), 1);
}

}  // namespace

namespace {

// Two capture units in one scenario, each driven through the real library by
// its own MS2131Device.
class TwoCaptureUnits : public ::testing::Test
{
protected:
    // Two chips and the keyboard come from a scenario file and are looked up by path. Each test
    // makes its own MS2131Device objects through connectAt.
    void SetUp() override
    {
        CapflashLibrary::setCurrent(nullptr);
        auto& sim = devsim::Simulator::instance();
        sim.clear();
        sim.loadScenarioFile(CAPTURE_TWO_SCENARIO);
        chips[0] = sim.findAs<devsim::CapchipDevice>("sim:capchip:0");
        chips[1] = sim.findAs<devsim::CapchipDevice>("sim:capchip:1");
        keyboard = sim.findAs<devsim::CapchipBystander>("sim:keyboard:0");
        // findAs gives null for a missing path or another type, and any of the three being null
        // fails setup.
        ASSERT_TRUE(chips[0] && chips[1] && keyboard);
    }
    void TearDown() override
    {
        // Devices are destroyed before the simulator is cleared, as in the single-unit fixture.
        devices.clear();
        devsim::Simulator::instance().clear();
    }
    // A device at `path`, connected as arrival does, with its information read.
    MS2131Device* connectAt(const char* path)
    {
        devices.push_back(std::make_unique<MS2131Device>());
        MS2131Device* d = devices.back().get();
        d->setContext(context);
        d->setPath(path);
        QSignalSpy info(d, &AbstractDevice::sigDeviceInfoUpdate);
        d->setState(1);
        d->connect(0x345F, 0x2131, nullptr);
        EXPECT_TRUE(waitUntil([&] { return info.count() == 1; }));
        return d;
    }
    // Reads a 4096-byte region from 0x11000, compared as a whole before and after each step.
    std::vector<uint8_t> gainLog(int unit) const { return chips[unit]->flash(0x11000, 4096); }

    std::shared_ptr<devsim::CapchipDevice> chips[2];
    std::shared_ptr<devsim::CapchipBystander> keyboard;
    UpgradeCoordinator upgrades;
    DeviceContextPtr context = [this] {
        auto c = std::make_shared<DeviceContext>();
        c->upgrades = &upgrades;
        return c;
    }();
    std::vector<std::unique_ptr<MS2131Device>> devices;
    QTemporaryDir dir;
};

// Each unit shows its own serial number and version, whichever arrived first;
// writes to one, in a generated order, reach that one's chip and flash only.
TEST_F(TwoCaptureUnits, EachDeviceDrivesTheChipAtItsOwnPath)
{
    const QString serials[2] = {QStringLiteral("TVK47A2600001"), QStringLiteral("TVK47A2600002")};
    const QString versions[2] = {QStringLiteral("01020304"), QStringLiteral("01020500")};
    // A fixed seed makes the generated order the same on every run.
    std::mt19937 rng(563);
    // Unit 1 arrives first in the first round and unit 0 in the second.
    for (int firstArrival : {1, 0}) {
        SCOPED_TRACE("first arrival: unit " + std::to_string(firstArrival));
        // Destroys the previous round's devices before reconnecting.
        devices.clear();
        MS2131Device* dev[2] = {};
        // dev is indexed by unit, not by arrival, so dev[u] is always checked against serials[u]
        // and versions[u].
        dev[firstArrival] = connectAt(firstArrival == 0 ? "sim:capchip:0" : "sim:capchip:1");
        dev[1 - firstArrival] = connectAt(firstArrival == 0 ? "sim:capchip:1" : "sim:capchip:0");
        for (int u = 0; u < 2; ++u) {
            EXPECT_EQ(dev[u]->getSerialNumber(), serials[u]) << "unit " << u;
            EXPECT_EQ(dev[u]->getCurrentVersion(), versions[u]) << "unit " << u;
        }

        for (int step = 0; step < 10; ++step) {
            // Each step picks a unit, then either a gain write and read-back or an HDMI switch,
            // with further draws for the value.
            const int u = static_cast<int>(rng() % 2);
            const int other = 1 - u;
            SCOPED_TRACE("step " + std::to_string(step) + " unit " + std::to_string(u));
            // The other unit's gain region, count of gains set and HDMI state are captured before
            // the step and must be unchanged after it.
            const std::vector<uint8_t> otherLog = gainLog(other);
            const size_t otherGains = chips[other]->gainsSet().size();
            const bool otherHdmi = chips[other]->hdmiAudioOn();
            if (rng() % 2) {
                // Gains are drawn from 0 to 99, so each read-back is expected to equal the value
                // written.
                const int gain = static_cast<int>(rng() % 100);
                QSignalSpy done(dev[u], &AbstractDevice::sigSetMicrophoneGain);
                emit dev[u]->setMicrophoneGain(gain);
                ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
                EXPECT_EQ(done.at(0).at(0).toInt(), 1);
                QSignalSpy read(dev[u], &AbstractDevice::sigGetMicrophoneGain);
                emit dev[u]->getMicrophoneGain();
                ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
                EXPECT_EQ(read.at(0).at(0).toInt(), gain);
                ASSERT_FALSE(chips[u]->gainsSet().empty());
                EXPECT_EQ(chips[u]->gainsSet().back(), gain);
            } else {
                const int on = static_cast<int>(rng() % 2);
                QSignalSpy done(dev[u], &AbstractDevice::sigSetHDMIState);
                emit dev[u]->setHDMIState(on);
                ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
                EXPECT_EQ(chips[u]->hdmiAudioOn(), on == 1);
            }
            EXPECT_TRUE(gainLog(other) == otherLog) << "the other unit's record changed";
            EXPECT_EQ(chips[other]->gainsSet().size(), otherGains);
            EXPECT_EQ(chips[other]->hdmiAudioOn(), otherHdmi);
        }
    }
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

// An upgrade of either unit flashes that unit only, whichever the other did last.
TEST_F(TwoCaptureUnits, UpgradeFlashesOnlyTheUnitUpgraded)
{
    // Both units are connected once, then upgraded in turn, unit 1 first.
    MS2131Device* dev[2] = {connectAt("sim:capchip:0"), connectAt("sim:capchip:1")};
    for (int u : {1, 0}) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const int other = 1 - u;
        // The other unit is the one selected last.
        QSignalSpy gain(dev[other], &AbstractDevice::sigGetMicrophoneGain);
        emit dev[other]->getMicrophoneGain();
        ASSERT_TRUE(waitUntil([&] { return gain.count() == 1; }));
        // The first 0x20000 bytes and the erase count of the other unit are kept for comparison
        // after the upgrade.
        const std::vector<uint8_t> otherFlash = chips[other]->flash(0, 0x20000);
        const int otherErases = chips[other]->sectorErases();

        const QString path = dir.path() + QStringLiteral("/unit%1.bin").arg(u);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 6000 bytes for unit 0 and 7000 for unit 1, with a pattern offset by u, so the two images
        // differ in length and content.
        QByteArray image(6000 + 1000 * u, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i * 11 + u) & 0xFF);
        f.write(image);
        f.close();
        QSignalSpy ota(dev[u], &AbstractDevice::sigOTAResultUpdateCallback);
        // A local file is started with an empty checksum, and the start must answer 0.
        ASSERT_EQ(dev[u]->startUpgrade(path, 2, QString()), 0);
        ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }, 20000));
        EXPECT_EQ(ota.at(0), (QList<QVariant>{3, 0}));
        const std::vector<uint8_t> flashed = chips[u]->flash(0, static_cast<size_t>(image.size()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(flashed.data()), int(flashed.size())), image);
        EXPECT_TRUE(chips[other]->flash(0, 0x20000) == otherFlash) << "the other unit was flashed";
        EXPECT_EQ(chips[other]->sectorErases(), otherErases);
    }
}

// A device whose path holds no chip (the unit has gone, or the path is some
// other interface's) reaches no chip at all: not the other unit's either.
TEST_F(TwoCaptureUnits, DeviceWithoutAChipAtItsPathReachesNoChip)
{
    connectAt("sim:capchip:0");
    // A path that is another interface's, a path with no device, and an empty path.
    for (const char* path : {"sim:keyboard:0", "sim:capchip:gone", ""}) {
        SCOPED_TRACE(path);
        MS2131Device* lost = connectAt(path);
        // No serial number is read when no chip answers at the path.
        EXPECT_TRUE(lost->getSerialNumber().isEmpty());
        // Both chips' reports are cleared, so any access by this device would show up.
        chips[0]->clearReports();
        chips[1]->clearReports();
        QSignalSpy gain(lost, &AbstractDevice::sigSetMicrophoneGain);
        QSignalSpy hdmi(lost, &AbstractDevice::sigSetHDMIState);
        QSignalSpy mic(lost, &AbstractDevice::sigSetMicrophoneState);
        QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
        emit lost->setMicrophoneGain(50);
        emit lost->setHDMIState(1);
        emit lost->setMicrophoneState(1);
        const QString file = dir.path() + QStringLiteral("/fw.bin");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, '\x42'));
        f.close();
        lost->startUpgrade(file, 2, QString());
        // All three settings and the upgrade must finish before their answers are checked.
        ASSERT_TRUE(waitUntil([&] { return gain.count() && hdmi.count() && mic.count() && fin.count(); }, 20000));
        // Each setting answers 0, and the upgrade ends in update state 4.
        EXPECT_EQ(gain.at(0).at(0).toInt(), 0);
        EXPECT_EQ(hdmi.at(0).at(0).toInt(), 0);
        EXPECT_EQ(mic.at(0).at(0).toInt(), 0);
        EXPECT_EQ(lost->getUpdateState(), 4);
        EXPECT_TRUE(chips[0]->reports().empty());
        EXPECT_TRUE(chips[1]->reports().empty());
    }
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

// The shipped scenario: one capture chip, one Bluetooth chip (two
// interfaces), a keyboard. Both devices run; nothing else is written to.
TEST(CaptureBluetoothScenario, BothChipsRunAndTheBystanderIsLeftAlone)
{
    // A plain test with no fixture, so it clears the current library and the simulator itself and
    // clears the simulator again at the end.
    CapflashLibrary::setCurrent(nullptr);
    auto& sim = devsim::Simulator::instance();
    sim.clear();
    sim.loadScenarioFile(CAPTURE_BLUETOOTH_SCENARIO);
    auto chip = sim.findAs<devsim::CapchipDevice>("sim:capchip:0");
    auto vendor = sim.findAs<devsim::BluetrumSimDevice>("sim:bluetrum:vendor");
    auto consumer = sim.findAs<devsim::BluetrumSimDevice>("sim:bluetrum:consumer");
    auto keyboard = sim.findAs<devsim::CapchipBystander>("sim:keyboard:0");
    ASSERT_TRUE(chip && vendor && consumer && keyboard);

    {
        UpgradeCoordinator upgrades;
        auto context = std::make_shared<DeviceContext>();
        context->upgrades = &upgrades;
        MS2131Device capture;
        capture.setContext(context);
        capture.setPath("sim:capchip:0");
        QSignalSpy info(&capture, &AbstractDevice::sigDeviceInfoUpdate);
        capture.setState(1);
        capture.connect(0x345F, 0x2131, nullptr);
        ASSERT_TRUE(waitUntil([&] { return info.count() == 1; }));
        EXPECT_EQ(capture.getSerialNumber(), QStringLiteral("TVK47A2600001"));
        EXPECT_EQ(capture.getCurrentVersion(), QStringLiteral("01020304"));

        QSignalSpy gain(&capture, &AbstractDevice::sigSetMicrophoneGain);
        emit capture.setMicrophoneGain(60);
        ASSERT_TRUE(waitUntil([&] { return gain.count() == 1; }));
        ASSERT_FALSE(chip->gainsSet().empty());
        EXPECT_EQ(chip->gainsSet().back(), 60);

        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/tvk47.bin");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray image(9000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7);
        f.write(image);
        f.close();
        QSignalSpy ota(&capture, &AbstractDevice::sigOTAResultUpdateCallback);
        capture.startUpgrade(path, 2, QString());
        ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }, 20000));
        EXPECT_EQ(ota.at(0), (QList<QVariant>{3, 0}));
    }

    BluetrumDevice bt;
    // The serial is passed as a non-const wchar_t pointer, hence the const_cast on the literal.
    ASSERT_EQ(bt.connect(0x4C4A, 0x4155, const_cast<wchar_t*>(L"BTS10A2600042")), 0);
    // Of the Bluetooth chip's two interfaces, only the vendor one is opened.
    EXPECT_EQ(bt.openedPath(), QStringLiteral("sim:bluetrum:vendor"));
    // Restore answers 2 and resets the vendor interface exactly once.
    EXPECT_EQ(bt.setBTRestore(), 2);
    EXPECT_EQ(vendor->resets(), 1);

    // The consumer interface, the vendor interface's feature reports and the keyboard must all be
    // left untouched.
    EXPECT_TRUE(consumer->writes().empty());
    EXPECT_TRUE(consumer->featuresSent().empty());
    EXPECT_TRUE(vendor->featuresSent().empty());
    EXPECT_TRUE(keyboard->featuresSent().empty());
    sim.clear();
}

}  // namespace
