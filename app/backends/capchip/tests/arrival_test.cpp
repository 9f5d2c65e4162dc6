// The facade's device arrival on the capture-and-Bluetooth scenario: the
// two chips become an MS2131Device and a BluetrumDevice, the other
// interfaces are left alone, and both devices work through the program's
// own managers (a remote upgrade through the queue and a verified download).
#include "BluetrumDevice.h"
#include "MS2131Device.h"
#include "bluetrum_device.h"
#include "capchip_device.h"
#include "fakecloud.h"
#include "test_support.h"

#include "cloud/deviceupdatemanager.h"
#include "cloud/sessionmanager.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "vyrnos.h"

#include <devsim/devsim.h>

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace {

// A firmware image of n bytes in a pattern of its own, for a remote upgrade.
QByteArray patterned(int n, int mul, int add)
{
    // Byte i is (i*mul+add) & 0xFF: with mul 13 and add 5 the image starts 5, 18, 31, so each test
    // flashes an image of its own.
    QByteArray image(n, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * mul + add) & 0xFF);
    return image;
}

// The image served by the origin, with ranges; its address.
QString serve(fake::HttpServer& origin, const QByteArray& image)
{
    fake::Response r;
    r.body = image;
    r.contentType = "application/octet-stream";
    // Range requests are allowed, so the download may fetch the image in parts.
    r.ranges = true;
    origin.setRoute("/fw/tvk47.bin", r);
    return origin.base() + QStringLiteral("/fw/tvk47.bin");
}

class CaptureArrival : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator and the kind registry are process-wide, so both are cleared before the
        // kinds for this suite are registered. The scenario is loaded before the facade starts, so
        // its devices are already present at init.
        auto& sim = devsim::Simulator::instance();
        sim.clear();
        DeviceKinds::clear();
        DeviceKinds::registerKind<MS2131Device>(3);
        DeviceKinds::registerKind<BluetrumDevice>(4);
        QDir().mkpath(tmp.path() + "/sys");
        QDir().mkpath(tmp.path() + "/user");
        SQLite::Database sys((tmp.path() + "/sys/config.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        sys.exec("CREATE TABLE config(key TEXT PRIMARY KEY, value TEXT)");
        // A minimal system configuration database, written before start points the database
        // manager at it.
        sys.exec("INSERT INTO config VALUES('theme', 'light'), ('enable_room', '0')");
        sim.loadScenarioFile(CAPTURE_BLUETOOTH_SCENARIO);
    }
    void TearDown() override
    {
        // The facade is destroyed before the simulator is cleared, so its devices go away while
        // the simulated chips still exist.
        facade.reset();
        devsim::Simulator::instance().clear();
        DeviceKinds::clear();
    }

    Vyrnos* start()
    {
        facade = std::make_unique<Vyrnos>();
        DatabaseManager* db = facade->getDatabaseManager();
        // Both paths are set before db->init reads them, and the device table is loaded before
        // facade->init.
        db->setSystemConfigPath(tmp.path() + "/sys/config.db");
        db->setUserDataDir(tmp.path() + "/user");
        db->init();
        facade->getDeviceConfigManager()->loadFrom(VYRNOS_DEVICES_CSV);
        facade->init();
        return facade.get();
    }

    QTemporaryDir tmp;
    std::unique_ptr<Vyrnos> facade;
};

TEST_F(CaptureArrival, BothChipsAreListedAndWorkThroughTheProgram)
{
    Vyrnos* v = start();
    DeviceManager* dm = v->getDeviceManager();
    auto& sim = devsim::Simulator::instance();
    auto chip = sim.findAs<devsim::CapchipDevice>("sim:capchip:0");
    auto vendor = sim.findAs<devsim::BluetrumSimDevice>("sim:bluetrum:vendor");
    auto consumer = sim.findAs<devsim::BluetrumSimDevice>("sim:bluetrum:consumer");
    auto keyboard = sim.findAs<devsim::CapchipBystander>("sim:keyboard:0");

    // The version arrives only through the capture device's information request, so this wait also
    // covers the first round trip through the worker.
    ASSERT_TRUE(waitUntil([&] {
        AbstractDevice* d = dm->findByPath("sim:capchip:0");
        return d && d->getState() == 1 && d->getCurrentVersion() == QStringLiteral("01020304");
    }));
    auto* capture = qobject_cast<MS2131Device*>(dm->findByPath("sim:capchip:0"));
    auto* bt = qobject_cast<BluetrumDevice*>(dm->findByPath("sim:bluetrum:vendor"));
    ASSERT_TRUE(capture);
    ASSERT_TRUE(bt);
    // Two: the consumer interface and the keyboard are not listed as devices.
    EXPECT_EQ(dm->deviceCount(), 2);
    EXPECT_EQ(capture->getSerialNumber(), QStringLiteral("TVK47A2600001"));
    EXPECT_EQ(capture->getProductName(), QStringLiteral("HDMI Capture TVK47"));
    EXPECT_EQ(bt->getProductName(), QStringLiteral("Speakerphone BTS10"));
    EXPECT_EQ(bt->getState(), 1);

    // Gain and HDMI audio.
    QSignalSpy gain(capture, &AbstractDevice::sigSetMicrophoneGain);
    QSignalSpy hdmi(capture, &AbstractDevice::sigSetHDMIState);
    // 300 is outside one byte: the worker keeps 300 & 0xFF = 44, which is why the chip's last gain
    // is expected to be 44. Both set signals report the library's result, 1 here.
    emit capture->setMicrophoneGain(300);
    emit capture->setHDMIState(1);
    ASSERT_TRUE(waitUntil([&] { return gain.count() == 1 && hdmi.count() == 1; }));
    EXPECT_EQ(gain.at(0).at(0).toInt(), 1);
    EXPECT_EQ(hdmi.at(0).at(0).toInt(), 1);
    ASSERT_FALSE(chip->gainsSet().empty());
    EXPECT_EQ(chip->gainsSet().back(), 44);
    EXPECT_TRUE(chip->hdmiAudioOn());

    // The Bluetooth chip's reset.
    EXPECT_EQ(bt->setBTRestore(), 2);
    // Exactly one reset reached the vendor interface.
    EXPECT_EQ(vendor->resets(), 1);

    // A remote upgrade: queued, started when the device is ready, downloaded
    // and verified, flashed, and then out of the queue.
    fake::HttpServer origin;
    ASSERT_TRUE(origin.listen());
    const QByteArray image = patterned(12000, 13, 5);
    const QString url = serve(origin, image);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
    // The task carries the serial number, the destination 2, the address and the image's MD5.
    v->getDeviceUpdateManager()->addTask(std::make_shared<UpdateTask>(QStringLiteral("TVK47A2600001"), 2, url, md5));
    QSignalSpy ota(capture, &AbstractDevice::sigOTAResultUpdateCallback);
    emit capture->deviceReadyToUpgrade(QStringLiteral("TVK47A2600001"), 2);
    // Up to 30 seconds: download, verification and flashing all run before the callback.
    ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }, 30000));
    // finishUpgrade emits 3 and the download's result, and 0 is a download that returned success.
    EXPECT_EQ(ota.at(0), (QList<QVariant>{3, 0}));
    EXPECT_EQ(capture->getState(), 1);
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
    // The chip's flash from offset 0, as long as the image, must equal the image byte for byte.
    const std::vector<uint8_t> flash = chip->flash(0, static_cast<size_t>(image.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(flash.data()), static_cast<int>(flash.size())), image);

    // Nothing else was written to.
    EXPECT_TRUE(consumer->writes().empty());
    // The other interfaces received neither writes nor features during any of the steps above.
    EXPECT_TRUE(consumer->featuresSent().empty());
    EXPECT_TRUE(vendor->featuresSent().empty());
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

TEST_F(CaptureArrival, ReplugKeepsOneObjectEachAndOneInformationReadPerArrival)
{
    Vyrnos* v = start();
    DeviceManager* dm = v->getDeviceManager();
    auto& sim = devsim::Simulator::instance();
    ASSERT_TRUE(waitUntil([&] {
        AbstractDevice* d = dm->findByPath("sim:capchip:0");
        return d && !d->getSerialNumber().isEmpty();
    }));
    auto* capture = qobject_cast<MS2131Device*>(dm->findByPath("sim:capchip:0"));
    auto* bt = qobject_cast<BluetrumDevice*>(dm->findByPath("sim:bluetrum:vendor"));
    ASSERT_TRUE(capture && bt);
    // Spies are made after the first information arrived, so they count only what the replugs
    // cause.
    QSignalSpy infos(dm, &DeviceManager::sigDeviceInfoChanged);
    QSignalSpy states(dm, &DeviceManager::deviceStateChanged);

    // The original entries for the capture chip (devices[0]) and the vendor interface (devices[2])
    // are read back from the scenario, so each replug adds the same devices again.
    const nlohmann::json chipCfg = [] {
        std::ifstream in(CAPTURE_BLUETOOTH_SCENARIO);
        return nlohmann::json::parse(in).at("devices").at(0);
    }();
    const nlohmann::json vendorCfg = [] {
        std::ifstream in(CAPTURE_BLUETOOTH_SCENARIO);
        return nlohmann::json::parse(in).at("devices").at(2);
    }();
    for (int round = 0; round < 2; ++round) {
        sim.remove("sim:capchip:0");
        sim.remove("sim:bluetrum:vendor");
        // Both devices must reach state 0 before they are added back, so each round is a full
        // removal and arrival.
        ASSERT_TRUE(waitUntil([&] { return capture->getState() == 0 && bt->getState() == 0; }));
        EXPECT_FALSE(bt->isOpen());
        sim.add("ms2131", chipCfg);
        sim.add("bluetrum", vendorCfg);
        ASSERT_TRUE(waitUntil([&] { return capture->getState() == 1 && bt->getState() == 1; }));
        // The manager hands back the same objects after a replug, not new ones.
        EXPECT_EQ(dm->findByPath("sim:capchip:0"), capture);
        EXPECT_EQ(dm->findByPath("sim:bluetrum:vendor"), bt);
        EXPECT_TRUE(bt->isOpen());
    }
    ASSERT_TRUE(waitUntil([&] { return infos.count() >= 2; }));
    // A short pause after the wait, so any late duplicate signal would be counted.
    settle(200);
    // One information update per arrival of the capture chip, seen once by the
    // manager; each state change seen once.
    EXPECT_EQ(infos.count(), 2);
    // Eight: 2 rounds × 2 devices × 2 changes (to 0 on removal, back to 1 on arrival).
    EXPECT_EQ(states.count(), 8);
    EXPECT_EQ(dm->deviceCount(), 2);
}

// Two capture units through the program: each row shows its own chip's
// serial number and version; a gain set on the second and its upgrade
// through the queue reach the second chip only.
TEST_F(CaptureArrival, TwoCaptureUnitsAreEachThemselves)
{
    // SetUp's scenario is dropped and the two-unit scenario loaded before start, so the facade
    // sees both capture chips from its first search.
    auto& sim = devsim::Simulator::instance();
    sim.clear();
    sim.loadScenarioFile(CAPTURE_TWO_SCENARIO);
    auto chip0 = sim.findAs<devsim::CapchipDevice>("sim:capchip:0");
    auto chip1 = sim.findAs<devsim::CapchipDevice>("sim:capchip:1");
    auto keyboard = sim.findAs<devsim::CapchipBystander>("sim:keyboard:0");
    ASSERT_TRUE(chip0 && chip1 && keyboard);
    Vyrnos* v = start();
    DeviceManager* dm = v->getDeviceManager();
    ASSERT_TRUE(waitUntil([&] {
        AbstractDevice* a = dm->findByPath("sim:capchip:0");
        AbstractDevice* b = dm->findByPath("sim:capchip:1");
        // Both versions must be in, since each comes from a separate information request on the
        // shared worker.
        return a && b && a->getState() == 1 && b->getState() == 1 && !a->getCurrentVersion().isEmpty()
            && !b->getCurrentVersion().isEmpty();
    }));
    AbstractDevice* first = dm->findByPath("sim:capchip:0");
    AbstractDevice* second = dm->findByPath("sim:capchip:1");
    EXPECT_EQ(dm->deviceCount(), 2);
    EXPECT_EQ(first->getSerialNumber(), QStringLiteral("TVK47A2600001"));
    EXPECT_EQ(first->getCurrentVersion(), QStringLiteral("01020304"));
    EXPECT_EQ(second->getSerialNumber(), QStringLiteral("TVK47A2600002"));
    EXPECT_EQ(second->getCurrentVersion(), QStringLiteral("01020500"));

    // A gain set on the second row.
    const std::vector<uint8_t> firstLog = chip0->flash(0x11000, 4096);
    QSignalSpy gain(second, &AbstractDevice::sigSetMicrophoneGain);
    emit second->setMicrophoneGain(77);
    ASSERT_TRUE(waitUntil([&] { return gain.count() == 1; }));
    EXPECT_EQ(gain.at(0).at(0).toInt(), 1);
    ASSERT_FALSE(chip1->gainsSet().empty());
    EXPECT_EQ(chip1->gainsSet().back(), 77);
    // The first chip saw no gain write at all, and its 4096 bytes at 0x11000 are compared with the
    // copy taken before the write.
    EXPECT_TRUE(chip0->gainsSet().empty());
    EXPECT_TRUE(chip0->flash(0x11000, 4096) == firstLog) << "the first unit's record changed";

    // A remote upgrade of the second unit, through the queue.
    fake::HttpServer origin;
    ASSERT_TRUE(origin.listen());
    const QByteArray image = patterned(10000, 29, 3);
    const QString url = serve(origin, image);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
    // A copy of the first chip's first 0x20000 bytes, taken before the upgrade of the second.
    const std::vector<uint8_t> firstFlash = chip0->flash(0, 0x20000);
    v->getDeviceUpdateManager()->addTask(std::make_shared<UpdateTask>(QStringLiteral("TVK47A2600002"), 2, url, md5));
    QSignalSpy ota(second, &AbstractDevice::sigOTAResultUpdateCallback);
    emit second->deviceReadyToUpgrade(QStringLiteral("TVK47A2600002"), 2);
    ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }, 30000));
    EXPECT_EQ(ota.at(0), (QList<QVariant>{3, 0}));
    const std::vector<uint8_t> flash = chip1->flash(0, static_cast<size_t>(image.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(flash.data()), static_cast<int>(flash.size())), image);
    EXPECT_TRUE(chip0->flash(0, 0x20000) == firstFlash) << "the first unit was flashed";
    // Besides identical contents, no sector of the first chip was erased.
    EXPECT_EQ(chip0->sectorErases(), 0);
    EXPECT_TRUE(keyboard->featuresSent().empty());
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the QGuiApplication is built, so everything created later sees them; the socket
    // name carries the process id, so runs at the same time use different sockets.
    qputenv("VYRNOS_DEVSIM", "empty");
    qputenv("VYRNOS_DEVSIM_SOCKET",
            QByteArray("/tmp/vyrnos-capchip-test-") + QByteArray::number(qint64(getpid())) + ".sock");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A temporary data home, removed with `home` when main returns.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The application object exists before any test runs and lives until RUN_ALL_TESTS returns.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
