// MS2131Device and MtWork against a fake capture-chip library: call order,
// the gain record, download results, routing of results and the worker
// thread's ownership of every library call.
#include "MS2131Device.h"
#include "MtWork.h"
#include "deviceconfig.h"
#include "devicelist.h"
#include "fakecapflash.h"
#include "test_support.h"

#include "cloud/sessionmanager.h"
#include "cloud/upgradecoordinator.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Each test gets a fresh FakeCapflash installed as the current library, with a 32-byte serial that
// has no zero byte, and an upgrade coordinator reached through a shared device context. Devices
// are made through newDevice and kept in devices, so TearDown can destroy them, and with them the
// worker's thread, before the fake is uninstalled. connected() sets the state and then calls
// connect, as arrival does, and waits for the first information update. Tests emit the device's
// request signals or call startUpgrade, wait on QSignalSpy counts with waitUntil, and then check
// the fake's recorded call names, record writes, flashed image and calling thread.
class MS2131DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new fake per test, so call names, writes and the image start empty; tests that loop
        // over cases replace it again for each case.
        fake = std::make_shared<FakeCapflash>();
        // The serial fills every one of the 32 bytes with no zero, so reading it back whole shows
        // that a full-width field is not cut short.
        fake->script([](FakeCapflash& f) {
            const std::string sn = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 bytes, no terminator
            f.serial.assign(sn.begin(), sn.end());
        });
        // Installed before any device exists, so the first connect and the worker both reach this
        // fake.
        CapflashLibrary::setCurrent(fake);
    }
    void TearDown() override
    {
        // A test that failed while a download was held must not leave the
        // worker waiting in it: its thread is stopped below.
        fake->release();
        devices.clear();  // stops the worker's thread before the fake goes
        // Uninstalled only after devices.clear(), so a call still running on the worker's thread
        // cannot find the library gone.
        CapflashLibrary::setCurrent(nullptr);
    }

    MS2131Device* newDevice()
    {
        // unique_ptr keeps every returned raw pointer valid when the vector reallocates, and lets
        // a test drop one device with erase or all of them with clear.
        devices.push_back(std::make_unique<MS2131Device>());
        // The context carries the fixture's UpgradeCoordinator, whose requestEnded signal the
        // upgrade tests watch.
        devices.back()->setContext(context);
        // The fake records this path as the selected chip; the connect test expects exactly this
        // one entry in fake->selected().
        devices.back()->setPath("sim:capchip:fake");
        return devices.back().get();
    }
    // A device connected as arrival does, with its information read.
    MS2131Device* connected()
    {
        MS2131Device* d = newDevice();
        // The spy exists before connect, so an update emitted from the worker's thread cannot
        // arrive unseen.
        QSignalSpy info(d, &AbstractDevice::sigDeviceInfoUpdate);
        d->setState(1);
        // connect returns 0 before the chip is read; the information arrives later through
        // sigDeviceInfoUpdate.
        EXPECT_EQ(d->connect(0x345F, 0x2131, nullptr), 0);
        // Waiting here makes call-order checks deterministic: connect, readVersion and readSerial
        // are already recorded when connected() returns.
        EXPECT_TRUE(waitUntil([&] { return info.count() == 1; }));
        return d;
    }
    QString firmwareFile(const QByteArray& bytes)
    {
        // One fixed name in the fixture's directory: a second call in the same test truncates and
        // overwrites it, and returns the same path with the newer bytes.
        const QString path = dir.path() + QStringLiteral("/fw.bin");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The QFile closes when the function returns, so the bytes are on disk before the caller
        // hands the path to startUpgrade.
        f.write(bytes);
        return path;
    }
    // Every library call came on one thread that is not this one.
    void expectAllOnWorker()
    {
        // ASSERT_FALSE returns only from this helper, so the calling test carries on after a
        // failure.
        const auto calls = fake->calls();
        ASSERT_FALSE(calls.empty());
        for (const auto& c : calls) {
            EXPECT_NE(c.thread, std::this_thread::get_id()) << c.name << " ran on the GUI thread";
            // Every call is compared with the first call's thread, so the library calls must also
            // share a single thread, not just avoid this one.
            EXPECT_EQ(c.thread, calls.front().thread) << c.name;
        }
    }

    std::shared_ptr<FakeCapflash> fake;
    UpgradeCoordinator upgrades;
    // Members initialize in declaration order, so upgrades already exists when this lambda takes
    // its address.
    DeviceContextPtr context = [this] {
        auto c = std::make_shared<DeviceContext>();
        c->upgrades = &upgrades;
        return c;
    }();
    std::vector<std::unique_ptr<MS2131Device>> devices;
    QTemporaryDir dir;
};

TEST_F(MS2131DeviceTest, ConnectSearchesSelectsItsChipThenReadsWideVersionAndFullSerial)
{
    MS2131Device* d = connected();
    // Exactly these three calls in this order: no record read or write happens on connect.
    EXPECT_EQ(fake->names(), (std::vector<std::string>{"connect", "readVersion", "readSerial"}));
    EXPECT_EQ(fake->selected(), (std::vector<std::string>{"sim:capchip:fake"}));
    EXPECT_EQ(d->getCurrentVersion(), QStringLiteral("01020304"));
    EXPECT_EQ(d->getSerialNumber(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    // The image path is a file URL ending in the model's X3.png.
    EXPECT_TRUE(d->getImagePath().startsWith(QStringLiteral("file:")));
    EXPECT_TRUE(d->getImagePath().endsWith(QStringLiteral("/X3.png")));
    expectAllOnWorker();
}

TEST_F(MS2131DeviceTest, SerialStopsAtTerminatorOrErasedFlash)
{
    // A field prefix and the text expected from it; the prefix is copied into a zeroed 32-byte
    // buffer.
    struct Case
    {
        std::vector<uint8_t> bytes;
        QString text;
    };
    // The first case stops at the zero, the second at the first 0xFF, an all-0xFF field gives an
    // empty string, and a byte above 0x7F becomes one Latin-1 character, not part of a UTF-8
    // sequence.
    const std::vector<Case> cases = {
        {{'T', 'V', 'K', 0, 'X'}, QStringLiteral("TVK")},
        {{'T', 'V', 'K', 0xFF, 0xFF}, QStringLiteral("TVK")},
        {std::vector<uint8_t>(32, 0xFF), QString()},
        {{0xE9, 'a'},
         QString::fromLatin1("\xE9"
                             "a")},
    };
    for (const Case& c : cases) {
        // Zero padding means every case except the all-0xFF one has a terminator after its bytes.
        std::vector<uint8_t> buf(32, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), buf.begin());
        // serialFromFlash is called directly with the full 32-byte length; no device or worker is
        // involved.
        EXPECT_EQ(serialFromFlash(buf.data(), 32), c.text);
    }
}

TEST_F(MS2131DeviceTest, NoChipStillConnectsWithEmptyInformation)
{
    // No chip to select and nothing to read: the device must still finish connecting.
    fake->script([](FakeCapflash& f) {
        f.chips.clear();
        f.version.clear();
        f.serial.clear();
    });
    MS2131Device* d = connected();
    EXPECT_EQ(fake->names(), std::vector<std::string>{"connect"});  // nothing read from another chip
    EXPECT_TRUE(d->getSerialNumber().isEmpty());
    EXPECT_TRUE(d->getCurrentVersion().isEmpty());
}

TEST_F(MS2131DeviceTest, GainRecordIsReadModifiedAndWrittenWhole)
{
    struct Case
    {
        const char* what;
        // The two-byte record the fake returns when the gain record is read.
        std::array<uint8_t, 2> stored;
        // Emits one of the device's request signals.
        std::function<void(MS2131Device*)> request;
        // The single record expected among the fake's writes.
        std::array<uint8_t, 2> written;
        std::vector<std::string> tail;  // library calls after the read
    };
    // 300 is stored as 44, its value modulo 256, with the second byte kept; an HDMI change keeps
    // the first byte and sets the second to 1 or 0, so a stored 7 becomes 1.
    const std::vector<Case> cases = {
        {"gain 300 keeps 44",
         {{100, 1}},
         [](MS2131Device* d) { emit d->setMicrophoneGain(300); },
         {{44, 1}},
         {"readGain", "writeGain"}},
        {"HDMI on keeps the gain",
         {{100, 7}},
         [](MS2131Device* d) { emit d->setHDMIState(1); },
         {{100, 1}},
         {"readGain", "writeGain", "hdmi1"}},
        {"HDMI off",
         {{20, 1}},
         [](MS2131Device* d) { emit d->setHDMIState(0); },
         {{20, 0}},
         {"readGain", "writeGain", "hdmi0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake per case, so writes and names hold this case alone; the previous case's
        // devices were cleared at the end of the loop body.
        fake = std::make_shared<FakeCapflash>();
        // The stored record is captured by reference from the case being run.
        fake->script([&](FakeCapflash& f) { f.record = c.stored; });
        CapflashLibrary::setCurrent(fake);
        MS2131Device* d = connected();
        QSignalSpy setGain(d, &AbstractDevice::sigSetMicrophoneGain);
        QSignalSpy setHdmi(d, &AbstractDevice::sigSetHDMIState);
        c.request(d);
        // Exactly one result overall: a gain request answers on one spy and an HDMI request on the
        // other.
        ASSERT_TRUE(waitUntil([&] { return setGain.count() + setHdmi.count() == 1; }));
        EXPECT_EQ(fake->writes(), (std::vector<std::array<uint8_t, 2>>{c.written}));
        auto names = fake->names();
        names.erase(names.begin(), names.begin() + 3);  // connect and information
        EXPECT_EQ(names, c.tail);
        // Whichever spy fired carries the result, and the expected result is 1 in every case.
        const QList<QVariant> result = setGain.isEmpty() ? setHdmi.takeFirst() : setGain.takeFirst();
        EXPECT_EQ(result.at(0).toInt(), 1);
        // Stops the worker's thread before the next case installs its own fake.
        devices.clear();
    }
}

TEST_F(MS2131DeviceTest, SettersReportTheLibrarysResult)
{
    struct Case
    {
        const char* what;
        std::function<void(FakeCapflash&)> script;
        std::function<void(MS2131Device*)> request;
        int expected;
        bool written;
    };
    // Microphone requests never write a record. HDMI and gain requests write only after the record
    // was read, so an unreadable record gives 0 with no write, and a refused HDMI switch still
    // shows the earlier record write.
    const std::vector<Case> cases = {
        {"mic refused", [](FakeCapflash& f) { f.micResult = 0; },
         [](MS2131Device* d) { emit d->setMicrophoneState(1); }, 0, false},
        {"mic taken", [](FakeCapflash&) {}, [](MS2131Device* d) { emit d->setMicrophoneState(0); }, 1, false},
        {"hdmi switch refused", [](FakeCapflash& f) { f.hdmiResult = 0; },
         [](MS2131Device* d) { emit d->setHDMIState(1); }, 0, true},
        {"hdmi record not stored", [](FakeCapflash& f) { f.writeResult = 0; },
         [](MS2131Device* d) { emit d->setHDMIState(1); }, 0, true},
        {"hdmi record unreadable", [](FakeCapflash& f) { f.readOk = 0; },
         [](MS2131Device* d) { emit d->setHDMIState(1); }, 0, false},
        {"gain refused", [](FakeCapflash& f) { f.writeResult = 0; },
         [](MS2131Device* d) { emit d->setMicrophoneGain(5); }, 0, true},
        {"gain record unreadable", [](FakeCapflash& f) { f.readOk = 0; },
         [](MS2131Device* d) { emit d->setMicrophoneGain(5); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake = std::make_shared<FakeCapflash>();
        fake->script(c.script);
        CapflashLibrary::setCurrent(fake);
        MS2131Device* d = connected();
        QSignalSpy mic(d, &AbstractDevice::sigSetMicrophoneState);
        QSignalSpy hdmi(d, &AbstractDevice::sigSetHDMIState);
        QSignalSpy gain(d, &AbstractDevice::sigSetMicrophoneGain);
        c.request(d);
        ASSERT_TRUE(waitUntil([&] { return mic.count() + hdmi.count() + gain.count() == 1; }));
        // The one spy that fired, whichever request the case sent.
        QSignalSpy& got = !mic.isEmpty() ? mic : !hdmi.isEmpty() ? hdmi : gain;
        EXPECT_EQ(got.at(0).at(0).toInt(), c.expected);
        // written asks only whether any record write happened, not which bytes.
        EXPECT_EQ(!fake->writes().empty(), c.written);
        devices.clear();
    }
}

TEST_F(MS2131DeviceTest, GettersRelayTheChipsAnswers)
{
    fake->script([](FakeCapflash& f) {
        // The gain reported is the first byte of the record, 77 here.
        f.record = {{77, 1}};
        f.micStatus = 1;
        f.hdmiStatus = 0;
    });
    MS2131Device* d = connected();
    QSignalSpy gain(d, &AbstractDevice::sigGetMicrophoneGain);
    QSignalSpy mic(d, &AbstractDevice::sigGetMicrophoneState);
    QSignalSpy hdmi(d, &AbstractDevice::sigGetHDMIState);
    emit d->getMicrophoneGain();
    emit d->getMicrophoneState();
    emit d->getHDMIState();
    // Three requests are queued at once; the wait needs all three answers.
    ASSERT_TRUE(waitUntil([&] { return gain.count() && mic.count() && hdmi.count(); }));
    EXPECT_EQ(gain.at(0).at(0).toInt(), 77);
    EXPECT_EQ(mic.at(0).at(0).toInt(), 1);
    EXPECT_EQ(hdmi.at(0).at(0).toInt(), 0);
    expectAllOnWorker();
}

TEST_F(MS2131DeviceTest, DownloadResultTable)
{
    // Each pair is the library's download result and the value reported in
    // sigOTAResultUpdateCallback: only 106 reports 0; 107, 0 and 105 all report -1.
    const std::vector<std::pair<int, int>> table = {{106, 0}, {107, -1}, {0, -1}, {105, -1}};
    for (const auto& [library, reported] : table) {
        SCOPED_TRACE(library);
        // The init-capture copies the structured binding, which a lambda cannot capture directly
        // before C++20.
        fake->script([library = library](FakeCapflash& f) { f.downloadResult = library; });
        // Each row connects a new device to the same fake, so the fake's call list grows across
        // rows.
        MS2131Device* d = connected();
        QSignalSpy ota(d, &AbstractDevice::sigOTAResultUpdateCallback);
        QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
        // Flashing from when the checked file is handed over (after the start returns).
        QList<int> states;
        // Records the state after each change; the connection's context is d, so it goes when d is
        // destroyed.
        QObject::connect(d, &AbstractDevice::stateChanged, d, [&states, d] { states << d->getState(); });
        // 5000 bytes, so the image check below can tell the whole file reached the chip.
        EXPECT_EQ(d->startUpgrade(firmwareFile(QByteArray(5000, '\x5A')), 6, QString()), 0);
        ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }));
        // State 2 has to appear at some point between the start and the result.
        EXPECT_TRUE(states.contains(2));
        // The first argument is 3 in every row; the second carries the mapped result.
        EXPECT_EQ(ota.at(0).at(0).toInt(), 3);
        EXPECT_EQ(ota.at(0).at(1).toInt(), reported);
        // Back to state 1 afterwards whatever the library answered.
        EXPECT_EQ(d->getState(), 1);
        ASSERT_EQ(fin.count(), 1);
        // requestEnded carries the device's serial and the destination 6 passed to startUpgrade.
        EXPECT_EQ(fin.at(0).at(0).toString(), d->getSerialNumber());
        EXPECT_EQ(fin.at(0).at(1).toInt(), 6);
        // The whole file is handed to the library even when the download then fails.
        EXPECT_EQ(fake->image().size(), 5000u);
        devices.clear();
    }
}

TEST_F(MS2131DeviceTest, UnreadableOrEmptyFileFailsAndLeavesTheDeviceUsable)
{
    QTemporaryDir d2;
    const QString empty = d2.path() + QStringLiteral("/empty.bin");
    // Creates a zero-length file; the temporary QFile closes at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    // Four sources: an empty path, a missing file, a zero-length file and a directory.
    for (const QString& path : {QString(), d2.path() + QStringLiteral("/missing.bin"), empty, d2.path()}) {
        SCOPED_TRACE(path.toStdString());
        MS2131Device* d = connected();
        QSignalSpy ota(d, &AbstractDevice::sigOTAResultUpdateCallback);
        QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
        // Each start is either accepted or refused; -2 must never come back.
        EXPECT_NE(d->startUpgrade(path, 2, QString()), -2);
        // No file at all is refused before the chip; an empty one by the worker.
        ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }));
        // At most one OTA result: a source refused before the chip emits none, one refused on the
        // worker emits -1.
        EXPECT_LE(ota.count(), 1);
        if (ota.count() == 1) {
            EXPECT_EQ(ota.at(0).at(1).toInt(), -1);
        }
        // Every refusal ends with update state 4 while the device stays in state 1.
        EXPECT_EQ(d->getUpdateState(), 4);
        EXPECT_EQ(d->getState(), 1);
        // No source here ever reaches the library's download.
        EXPECT_FALSE(fake->called("download"));
        // Still usable afterwards.
        QSignalSpy gain(d, &AbstractDevice::sigGetMicrophoneGain);
        emit d->getMicrophoneGain();
        EXPECT_TRUE(waitUntil([&] { return gain.count() == 1; }));
        devices.clear();
    }
}

TEST_F(MS2131DeviceTest, OneResultPerRequestAfterTwoReconnects)
{
    MS2131Device* d = connected();
    for (int i = 0; i < 2; ++i) {
        // The first disconnect returns 1; the disconnect test shows a second one returns 0.
        EXPECT_EQ(d->disconnect(), 1);
        QSignalSpy info(d, &AbstractDevice::sigDeviceInfoUpdate);
        // Zero vendor and product ids still connect this device.
        EXPECT_EQ(d->connect(0, 0, nullptr), 0);
        ASSERT_TRUE(waitUntil([&] { return info.count() == 1; }));
        // The pause would show a second information update from connections left over by an
        // earlier connect.
        settle(50);
        EXPECT_EQ(info.count(), 1);
    }
    QSignalSpy gain(d, &AbstractDevice::sigGetMicrophoneGain);
    QSignalSpy hdmi(d, &AbstractDevice::sigSetHDMIState);
    QSignalSpy ota(d, &AbstractDevice::sigOTAResultUpdateCallback);
    emit d->getMicrophoneGain();
    emit d->setHDMIState(1);
    // A two-byte firmware file; its download result is the fake's default.
    d->startUpgrade(firmwareFile("fw"), 0, QString());
    ASSERT_TRUE(waitUntil([&] { return gain.count() && hdmi.count() && ota.count(); }));
    // Any duplicate answer from a doubled connection would arrive during this pause.
    settle(100);
    EXPECT_EQ(gain.count(), 1);
    EXPECT_EQ(hdmi.count(), 1);
    EXPECT_EQ(ota.count(), 1);
    // The HDMI request writes one record; duplicated connections would make it two.
    EXPECT_EQ(fake->writes().size(), 1u);
}

TEST_F(MS2131DeviceTest, ResultsGoToTheDeviceThatAsked)
{
    MS2131Device* a = connected();
    // Both devices share one fake and one worker.
    MS2131Device* b = connected();
    QSignalSpy gainA(a, &AbstractDevice::sigGetMicrophoneGain);
    QSignalSpy gainB(b, &AbstractDevice::sigGetMicrophoneGain);
    QSignalSpy otaA(a, &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy otaB(b, &AbstractDevice::sigOTAResultUpdateCallback);
    emit a->getMicrophoneGain();
    // b's upgrade runs while a's gain request is pending.
    b->startUpgrade(firmwareFile("fw"), 0, QString());
    ASSERT_TRUE(waitUntil([&] { return gainA.count() && otaB.count(); }));
    settle(50);
    // The other device sees neither answer, and a's state is untouched by b's upgrade.
    EXPECT_EQ(gainB.count(), 0);
    EXPECT_EQ(otaA.count(), 0);
    EXPECT_EQ(a->getState(), 1);
}

TEST_F(MS2131DeviceTest, GainRequestDuringDownloadWaitsOnTheWorker)
{
    MS2131Device* d = connected();
    // Holds the next download so the worker blocks inside it until release().
    fake->holdDownloads();
    d->startUpgrade(firmwareFile(QByteArray(1000, '\1')), 0, QString());
    // Waits until the worker is inside the download, so later requests queue behind it.
    ASSERT_TRUE(waitUntil([&] { return fake->downloading(); }));
    QSignalSpy gain(d, &AbstractDevice::sigGetMicrophoneGain);
    emit d->getMicrophoneGain();
    // A later capture device arriving meanwhile does not touch the chip either.
    MS2131Device* other = newDevice();
    // This connect arrives while the worker is blocked; it must add no library call.
    other->connect(0, 0, nullptr);
    // 150 ms with the worker blocked: nothing queued may run meanwhile.
    settle(150);
    EXPECT_EQ(gain.count(), 0);
    EXPECT_FALSE(fake->called("readGain"));
    // The last recorded call is still the download: the new device's connect touched nothing.
    EXPECT_EQ(fake->names().back(), "download");
    // The device stays in state 2 while the download is held.
    EXPECT_EQ(d->getState(), 2);

    // Releasing lets the download finish, and the queued gain request runs after it.
    fake->release();
    ASSERT_TRUE(waitUntil([&] { return gain.count() == 1; }));
    const auto names = fake->names();
    const auto download = std::find(names.begin(), names.end(), "download");
    const auto read = std::find(names.begin(), names.end(), "readGain");
    // The download's index must come before the gain read's index.
    EXPECT_LT(download - names.begin(), read - names.begin());
    EXPECT_EQ(d->getState(), 1);
    expectAllOnWorker();
}

TEST_F(MS2131DeviceTest, RequestsAfterTheThreadOwnerIsGoneStillRunOffTheGuiThread)
{
    connected();
    MS2131Device* b = connected();
    // Destroys the device that started the worker's thread; b must still get its answer.
    devices.erase(devices.begin());  // the device that started the worker's thread
    QSignalSpy gain(b, &AbstractDevice::sigGetMicrophoneGain);
    emit b->getMicrophoneGain();
    ASSERT_TRUE(waitUntil([&] { return gain.count() == 1; }));
    // Checks only that no call ran on this thread; unlike expectAllOnWorker it does not require
    // all calls to share one thread.
    for (const auto& c : fake->calls())
        EXPECT_NE(c.thread, std::this_thread::get_id()) << c.name << " ran on the GUI thread";
}

TEST_F(MS2131DeviceTest, DisconnectDropsOnlyItsOwnConnections)
{
    MS2131Device* d = connected();
    int stateChanges = 0;
    int infoUpdates = 0;
    // Stands for an outside listener whose connections the device's disconnect must leave alone.
    QObject receiver;
    QObject::connect(d, &AbstractDevice::stateChanged, &receiver, [&] { ++stateChanges; });
    QObject::connect(d, &AbstractDevice::sigDeviceInfoUpdate, &receiver, [&] { ++infoUpdates; });
    EXPECT_EQ(d->disconnect(), 1);
    // A second disconnect finds nothing left and returns 0.
    EXPECT_EQ(d->disconnect(), 0);
    // State changes still reach the outside connection after the disconnect.
    d->setState(0);
    EXPECT_EQ(stateChanges, 1);
    // Requests of a disconnected device reach no chip.
    const size_t calls = fake->calls().size();
    emit d->getMicrophoneGain();
    settle(50);
    EXPECT_EQ(fake->calls().size(), calls);
    // Replugged: the others' connections still work.
    d->setState(1);
    // An information update through the outside connection shows it survived both disconnects.
    d->connect(0, 0, nullptr);
    ASSERT_TRUE(waitUntil([&] { return infoUpdates == 1; }));
    // Counts setState(0) and setState(1).
    EXPECT_EQ(stateChanges, 2);
}

TEST_F(MS2131DeviceTest, UpgradeOfDisconnectedDeviceFailsAtOnce)
{
    // Never connected, so startUpgrade has no chip to reach.
    MS2131Device* d = newDevice();
    QSignalSpy ota(d, &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    // Refused at once with -1, yet requestEnded still fires once for the request.
    EXPECT_EQ(d->startUpgrade(firmwareFile("fw"), 2, QString()), -1);
    EXPECT_EQ(ota.count(), 0) << "the chip never ran";
    EXPECT_EQ(fin.count(), 1);
    EXPECT_EQ(d->getState(), 0);
    EXPECT_EQ(d->getUpdateState(), 4);
}

TEST_F(MS2131DeviceTest, HttpSourceWaitsForItsDownload)
{
    // A real SessionManager; its finish signal is emitted by hand below.
    SessionManager session;
    // The download itself is the session's business; here only its answer counts.
    QObject::disconnect(&session, &SessionManager::downLoadFirmStart, &session, &SessionManager::fwDownloadSpeedTest);
    // The coordinator takes HTTP sources through this session.
    upgrades.setSessionManager(&session);
    QSignalSpy start(&session, &SessionManager::downLoadFirmStart);
    MS2131Device* d = connected();
    const QString url = QStringLiteral("http://example.invalid/fw/tvk47.bin");

    // A failed download.
    QSignalSpy ota(d, &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    // An HTTP source is accepted with 0, and the device waits in state 3 for the download.
    EXPECT_EQ(d->startUpgrade(url, 6, QStringLiteral("abc")), 0);
    EXPECT_EQ(d->getState(), 3);
    ASSERT_EQ(start.count(), 1);
    // The download start carries the address, the checksum and the kind "firmware".
    EXPECT_EQ(start.at(0), (QList<QVariant>{url, QStringLiteral("abc"), QStringLiteral("firmware")}));
    // A finish for another address leaves the waiting device alone.
    emit session.downLoadFirmFinish(QStringLiteral("http://example.invalid/other.bin"), QStringLiteral("/tmp/x"));
    EXPECT_EQ(d->getState(), 3);
    // An empty local path counts as a failed download: the request ends without the chip.
    emit session.downLoadFirmFinish(url, QString());
    EXPECT_EQ(ota.count(), 0) << "the chip never ran";
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin.at(0).at(1).toInt(), 6);
    EXPECT_EQ(d->getState(), 1);
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_FALSE(fake->called("download"));

    // A verified download goes on to the chip with the task's destination.
    // (the owner checks the order's MD5 on the bytes it hands over)
    d->startUpgrade(url, 6, QString::fromLatin1(QCryptographicHash::hash("image", QCryptographicHash::Md5).toHex()));
    // The copy and its check run on a worker first.
    QList<int> states;
    QObject::connect(d, &AbstractDevice::stateChanged, d, [&states, d] { states << d->getState(); });
    // Writes the verified bytes to the fixture's single fw.bin and reports that path.
    emit session.downLoadFirmFinish(url, firmwareFile("image"));
    ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }));
    EXPECT_TRUE(states.contains(2));
    EXPECT_EQ(ota.at(0).at(1).toInt(), 0);
    ASSERT_EQ(fin.count(), 2);
    EXPECT_EQ(fin.at(1).at(1).toInt(), 6);
    // After a successful flash the update state is 3.
    EXPECT_EQ(d->getUpdateState(), 3);
    // The flashed image equals the downloaded file byte for byte.
    EXPECT_EQ(fake->image(), (std::vector<uint8_t>{'i', 'm', 'a', 'g', 'e'}));
    // A second finish of the same address is not run again.
    emit session.downLoadFirmFinish(url, firmwareFile("image"));
    settle(50);
    // Neither a second OTA result nor a second requestEnded follows the repeated finish.
    EXPECT_EQ(ota.count(), 1);
    EXPECT_EQ(fin.count(), 2);
}

// A second start while the chip is written is refused at once; it is not
// queued behind the first on the worker, and the first's result stands.
TEST_F(MS2131DeviceTest, SecondStartWhileFlashingIsRefused)
{
    MS2131Device* d = connected();
    // The first download is held so the second start comes while the chip is written.
    fake->holdDownloads();
    QSignalSpy ota(d, &AbstractDevice::sigOTAResultUpdateCallback);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(d->startUpgrade(firmwareFile(QByteArray(1000, '\1')), 6, QString()), 0);
    ASSERT_TRUE(waitUntil([&] { return fake->downloading(); }));
    // The second start is refused at once with -1.
    EXPECT_EQ(d->startUpgrade(firmwareFile("second"), 2, QString()), -1);
    ASSERT_EQ(fin.count(), 1);
    // The refused request ends with its own destination 2.
    EXPECT_EQ(fin.at(0).at(1).toInt(), 2);
    EXPECT_EQ(d->getState(), 2);
    // The refusal does not mark the running upgrade as failed.
    EXPECT_NE(d->getUpdateState(), 4);
    fake->release();
    ASSERT_TRUE(waitUntil([&] { return ota.count() == 1; }));
    settle(100);
    EXPECT_EQ(ota.count(), 1);
    ASSERT_EQ(fin.count(), 2);
    // The first request still ends afterwards with its own destination 6.
    EXPECT_EQ(fin.at(1).at(1).toInt(), 6);
    EXPECT_EQ(d->getState(), 1);
    const auto names = fake->names();
    // Exactly one download ran.
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string("download")), 1);
}

TEST_F(MS2131DeviceTest, WorkerSlotsAnswerThroughItsSignals)
{
    // Starts the worker and its thread without any device; the thread is returned for stopping.
    QThread* thread = MtWork::startProcessWorker();
    MtWork* worker = MtWork::processWorker();
    ASSERT_TRUE(worker);
    QObject receiver;
    QList<int> gains;
    QList<int> hdmi;
    // receiver is the context, so the lambdas run on this thread.
    QObject::connect(worker, &MtWork::sigGetMicrophoneGain, &receiver, [&](int g) { gains << g; });
    QObject::connect(worker, &MtWork::sigSetHDMIState, &receiver, [&](int r) { hdmi << r; });
    // The HDMI set keeps the gain byte 90 and sets the second byte, so the write is {90, 1}.
    fake->script([](FakeCapflash& f) { f.record = {{90, 0}}; });
    // Called straight from this thread, yet expectAllOnWorker below requires the library calls to
    // land on the worker's thread.
    worker->getMicrophoneGain();
    worker->setHDMIState(1);
    EXPECT_TRUE(waitUntil([&] { return gains.size() == 1 && hdmi.size() == 1; }));
    EXPECT_EQ(gains, QList<int>{90});
    EXPECT_EQ(hdmi, QList<int>{1});
    EXPECT_EQ(fake->writes(), (std::vector<std::array<uint8_t, 2>>{{{90, 1}}}));
    expectAllOnWorker();
    // Stops the thread before TearDown uninstalls the fake.
    MtWork::stopProcessThread(thread);
    worker->disconnect(&receiver);
}

TEST_F(MS2131DeviceTest, CascadeIsTheDeviceAlone)
{
    MS2131Device* d = newDevice();
    // A count of 1: the device is its own single cascade entry.
    EXPECT_EQ(d->getCount(), 1);
    int calls = 0;
    d->enumerateDevices([&](AbstractDevice* unit) {
        ++calls;
        EXPECT_EQ(unit, d);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d->getCascades()->size(), 1);
    // Without a config row, the model key is not valid.
    EXPECT_FALSE(d->getConfig(QStringLiteral("model")).isValid());

    DeviceConfig row;
    row.set(QStringLiteral("model"), QStringLiteral("TVK47"));
    row.set(QStringLiteral("name"), QStringLiteral("HDMI Capture TVK47"));
    // The row is a local that outlives every use in this test.
    d->setDeviceConf(&row);
    EXPECT_EQ(d->getConfig(QStringLiteral("model")).toString(), QStringLiteral("TVK47"));
    EXPECT_EQ(d->getProductName(), QStringLiteral("HDMI Capture TVK47"));
}

TEST_F(MS2131DeviceTest, EqualStateEmitsNothing)
{
    MS2131Device* d = newDevice();
    QSignalSpy changed(d, &AbstractDevice::stateChanged);
    QSignalSpy listChanged(d->getCascades().get(), &DeviceList::stateChanged);
    // The repeated equal state must emit nothing more on the device or on its cascade list.
    d->setState(2);
    d->setState(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(listChanged.count(), 1);
}

}  // namespace
