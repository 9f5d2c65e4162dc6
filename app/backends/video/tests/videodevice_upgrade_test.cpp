// Desktop firmware upgrade against a recording accessor: what the library is
// told and in which order, how progress and state spread over the units, and
// that every refused or failed start is reported once.
#include "testsupport.h"

#include "container_builder.h"

#include "cloud/sessionmanager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

namespace {

class VideoUpgradeTest : public VideoFixture
{
protected:
    void SetUp() override
    {
        auto host = std::make_shared<FunctionSessionHost>();
        host->config = [](const QString&) { return QString(); };
        host->folder = [this] { return dir.path(); };
        host->open = [](const QUrl&) { return true; };
        sessionObj = std::make_unique<SessionManager>(host);
        // Downloads are answered by the tests themselves.
        QObject::disconnect(sessionObj.get(), &SessionManager::downLoadFirmStart, sessionObj.get(),
                            &SessionManager::fwDownloadSpeedTest);
        session = sessionObj.get();
        VideoFixture::SetUp();
        file = dir.filePath("fw.bin");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Blocks 0 to 4: a container for every strategy of the table.
        using namespace orvix::testsupport;
        const Bytes image = buildContainer({patternBytes(300, 1), patternBytes(300, 2), patternBytes(300, 3),
                                            patternBytes(300, 4), patternBytes(300, 5)});
        f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    }

    // A JTK477 with three units; unit types give the rows JGY47, JQ97, JQ37.
    std::unique_ptr<VideoDevice> device(int units = 3)
    {
        auto d = fakeDevice("JTK477");
        std::vector<orvix::DeviceInformationSt> recs;
        const uint16_t types[] = {16, 64, 80};
        for (int i = 0; i < units; ++i)
            recs.push_back(
                unitRecord(types[i % 3], QByteArray("SN").append(char('A' + i)).constData(), "1.0", 3 + 2 * i));
        deliverInfo(*d, recs);
        d->setState(1);
        fake->clear();
        stateChanges.clear();
        return d;
    }

    void state(VideoDevice& d, orvix::UpgradeState s)
    {
        std::thread w([&] { d.onDfuStateUpdate(s); });
        w.join();
        drainEvents();
    }
    void progress(VideoDevice& d, int p)
    {
        std::thread w([&] { d.onDfuProgressUpdate(uint16_t(p)); });
        w.join();
        drainEvents();
    }

    // A file is copied and checked on a worker after the start (or the
    // download) returns: what a test looks at next needs that over.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return !upgrades.checksPending(); }, 20000));
        drainEvents();
    }
    int start(AbstractDevice* d, const QString& f, int dst, const QString& md5)
    {
        const int rc = d->startUpgrade(f, dst, md5);
        settle();
        return rc;
    }
    int startUltra(AbstractDevice* d, const QString& f, const QString& mask)
    {
        const int rc = d->startUpgradeUltra(f, mask, QString());
        settle();
        return rc;
    }

    QTemporaryDir dir;
    std::unique_ptr<SessionManager> sessionObj;
    QString file;
};

const char* kMd5Of = "c0ad0dcd1bbcb8ba6d4a4bb3ef4ad0e9";  // not the file's

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString md5OfFile(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Md5).toHex());
}

// The file a recorded "startFirmwareUpgrade(<path>)" call was given.
QString flashedPath(const QString& call)
{
    const QString head = QStringLiteral("startFirmwareUpgrade(");
    if (!call.startsWith(head) || !call.endsWith(QLatin1Char(')')))
        return QString();
    return call.mid(head.size(), call.size() - head.size() - 1);
}

}  // namespace

TEST_F(VideoUpgradeTest, PlainUpgradeConfiguresTheLibraryFromTheChosenUnit)
{
    auto d = device();
    row("JQ97")->set("fwUpdateStrategyId", 8);
    row("JQ97")->set("updatePacketInterval", 0x10005);
    EXPECT_EQ(start(d.get(), file, 0x08, QString()), 0);
    row("JQ97")->set("fwUpdateStrategyId", 7);
    row("JQ97")->set("updatePacketInterval", 10);
    ASSERT_FALSE(fake->calls().isEmpty());
    EXPECT_EQ(fake->calls().mid(0, fake->calls().size() - 1),
              (QStringList{"resetDevice()", QString("setUpgradeStrategy(%1)").arg(8 << 20), "setUpgradeDeviceDst(8)",
                           "setUpdatePacketInterval(5)", "setUpgradeUltraDstEnabled(0)"}));
    // The library is given the checked bytes: a private copy of the file.
    const QString flashed = flashedPath(fake->calls().last());
    ASSERT_FALSE(flashed.isEmpty()) << fake->calls().last().toStdString();
    EXPECT_TRUE(bytesOf(flashed) == bytesOf(file));
    EXPECT_TRUE(d->upgradeRunning());
    EXPECT_TRUE(overwriteTasks.isEmpty());  // the row's overwrite_sn is 0
}

TEST_F(VideoUpgradeTest, OnlyOneUnitMeansNoSecondPosition)
{
    auto d = device(1);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    EXPECT_EQ(start(d.get(), file, 0x08, QString()), -1);
    EXPECT_TRUE(fake->calls().isEmpty());
    ASSERT_EQ(fin.count(), 1);  // reported, so a queued task is not retried for ever
    EXPECT_EQ(fin[0][1].toInt(), 0x08);
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_FALSE(d->upgradeRunning());
}

TEST_F(VideoUpgradeTest, StateAndProgressReachTheAddressedUnits)
{
    auto d = device();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    QSignalSpy unitState(d->getCascades().get(), &DeviceList::postUpdateStateChanged);
    QSignalSpy unitProgress(d->getCascades().get(), &DeviceList::postUpdateProgressChanged);
    ASSERT_EQ(start(d.get(), file, 0x06, QString()), 0);
    state(*d, orvix::UPGRADE_TRANSFERRING);
    EXPECT_EQ(d->getState(), 2);
    progress(*d, 40);
    EXPECT_EQ(d->getUpdateProgress(), 40);
    EXPECT_EQ(d->getCascade(0)->getUpdateProgress(), 40);
    EXPECT_EQ(d->getCascade(1)->getUpdateProgress(), 40);
    EXPECT_EQ(d->getCascade(2)->getUpdateProgress(), 0);
    EXPECT_EQ(unitProgress.count(), 2);
    // A second start while this one runs is refused and sends nothing; each
    // refusal ends with its own destination, the running one is untouched.
    fake->clear();
    EXPECT_EQ(start(d.get(), file, 0x02, QString()), -1);
    EXPECT_EQ(startUltra(d.get(), file, "1"), -1);
    EXPECT_TRUE(fake->calls().isEmpty());
    ASSERT_EQ(fin.count(), 2);
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    EXPECT_EQ(fin[1][1].toInt(), 0x4000);
    EXPECT_EQ(d->getCascade(0)->getUpdateProgress(), 40);
    fin.clear();
    state(*d, orvix::UPGRADE_SUCCESS);
    EXPECT_EQ(d->getState(), 1);
    EXPECT_EQ(d->getUpdateState(), 3);
    EXPECT_EQ(d->getCascade(0)->getUpdateState(), 3);
    EXPECT_EQ(d->getCascade(1)->getUpdateProgress(), 0);
    EXPECT_EQ(d->getCascade(2)->getUpdateState(), 0);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][0].toString(), "SNA");
    EXPECT_EQ(fin[0][1].toInt(), 0x06);
    // A stray second final state is not a second upgrade.
    state(*d, orvix::UPGRADE_FAILED);
    EXPECT_EQ(fin.count(), 1);
}

// The control unit of a processor's cascade (JGY47) has an address of its
// own, 0x400, whatever its row: its card shows the progress and the end,
// and no unit at the row that bit would otherwise name does.
TEST_F(VideoUpgradeTest, ControlUnitAddressReachesTheJgy47Row)
{
    for (const orvix::UpgradeState end : {orvix::UPGRADE_FAILED, orvix::UPGRADE_SUCCESS}) {
        auto d = device();
        ASSERT_EQ(d->getCascade(0)->getConfig("model").toString(), "JGY47");
        ASSERT_EQ(start(d.get(), file, 0x400, QString()), 0);
        state(*d, orvix::UPGRADE_TRANSFERRING);
        progress(*d, 40);
        EXPECT_EQ(d->getCascade(0)->getUpdateProgress(), 40);
        EXPECT_EQ(d->getCascade(1)->getUpdateProgress(), 0);
        EXPECT_EQ(d->getCascade(2)->getUpdateProgress(), 0);
        state(*d, end);
        EXPECT_EQ(d->getCascade(0)->getUpdateState(), int(end)) << "end " << int(end);
        EXPECT_EQ(d->getCascade(1)->getUpdateState(), 0);
        EXPECT_EQ(d->getCascade(2)->getUpdateState(), 0);
    }
}

TEST_F(VideoUpgradeTest, RefusedStartIsReportedOnceAndQueuesNoRestore)
{
    auto d = device();
    row("JTK477")->set("overwrite_sn", "OV0000000000");
    fake->setResult("startFirmwareUpgrade", 1);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    // Refused by the library after the file's check: ended, not started.
    EXPECT_EQ(start(d.get(), file, 0x02, QString()), 0);
    EXPECT_EQ(fin.count(), 1);
    EXPECT_TRUE(upgrades.outcome("SNA").notStarted);
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_EQ(d->getState(), 1);
    EXPECT_TRUE(overwriteTasks.isEmpty());
    EXPECT_FALSE(d->upgradeRunning());

    // Accepted: the restore task follows the start.
    fake->setResult("startFirmwareUpgrade", 0);
    EXPECT_EQ(start(d.get(), file, 0x02, QString()), 0);
    EXPECT_EQ(overwriteTasks, QStringList{"SNA->OV0000000000"});
    row("JTK477")->set("overwrite_sn", 0);
}

TEST_F(VideoUpgradeTest, LibraryEndingTheStartItselfIsNotReportedTwice)
{
    auto d = device();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    // The library reports "data ready" and then "failed" on the calling
    // thread before it returns its refusal.
    fake->setResult("startFirmwareUpgrade", -1);
    fake->onStart = [&] {
        d->onDfuStateUpdate(orvix::UPGRADE_DATA_READY);
        d->onDfuStateUpdate(orvix::UPGRADE_FAILED);
    };
    EXPECT_EQ(start(d.get(), file, 0x02, QString()), 0);  // the check passed; the refusal comes after
    drainEvents();
    EXPECT_EQ(fin.count(), 1);
    EXPECT_EQ(d->getUpdateState(), 4);
}

TEST_F(VideoUpgradeTest, LocalFileIsCheckedAgainstAGivenMd5)
{
    auto d = device();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    EXPECT_EQ(start(d.get(), file, 0x02, QString::fromLatin1(kMd5Of)), 0);
    EXPECT_TRUE(fake->calls().isEmpty());
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(upgrades.outcome("SNA").phase, UpgradeCoordinator::Phase::Failed);
    EXPECT_EQ(upgrades.outcome("SNA").reason, "the file does not match its MD5");
    EXPECT_TRUE(upgrades.outcome("SNA").notStarted);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(start(d.get(), file, 0x02, md5.toUpper()), 0);
    EXPECT_TRUE(fake->calls().last().startsWith("startFirmwareUpgrade("));
}

TEST_F(VideoUpgradeTest, SubIndexUpgradeAddressesUnitsByIndexId)
{
    auto d = device();  // index ids 3, 5, 7
    d->getCascade(2)->setUpdateProgress(0);
    QString mask5 = QString(128, '0');
    mask5[127 - 5] = '1';
    ASSERT_EQ(startUltra(d.get(), file, mask5), 0);
    const QStringList calls = fake->calls();
    ASSERT_EQ(calls.size(), 7) << calls.join(' ').toStdString();
    EXPECT_EQ(calls[2], "setUpgradeDeviceDst(16384)");
    EXPECT_EQ(calls[4], "setUpgradeDeviceUltraDst(20000000000000000000000000000000,16)");
    EXPECT_EQ(calls[5], "setUpgradeUltraDstEnabled(1)");
    progress(*d, 55);
    EXPECT_EQ(d->getCascade(0)->getUpdateProgress(), 0);
    EXPECT_EQ(d->getCascade(1)->getUpdateProgress(), 55);
    EXPECT_EQ(d->getCascade(2)->getUpdateProgress(), 0);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    state(*d, orvix::UPGRADE_SUCCESS);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x4000);

    // A mask naming no unit (and -1 index ids never match) is refused.
    fake->clear();
    EXPECT_EQ(startUltra(d.get(), file, "1"), -1);
    EXPECT_EQ(startUltra(d.get(), file, "12"), -1);
    EXPECT_TRUE(fake->calls().isEmpty());
}

TEST_F(VideoUpgradeTest, PlainDestination0x4000IsRefused)
{
    auto d = device();
    EXPECT_EQ(start(d.get(), file, 0x4000, QString()), -1);
    EXPECT_TRUE(fake->calls().isEmpty());
}

TEST_F(VideoUpgradeTest, RemoteSourceWaitsForItsDownload)
{
    auto d = device();
    QSignalSpy asked(session, &SessionManager::downLoadFirmStart);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    const QString url = "http://cdn.example/fw/jtk.bin";
    const QString md5 = md5OfFile(file);
    EXPECT_EQ(d->startUpgrade(url, 0x02, md5), 0);
    EXPECT_EQ(d->getState(), 3);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][0].toString(), url);
    EXPECT_EQ(asked[0][1].toString(), md5);
    EXPECT_EQ(asked[0][2].toString(), "firmware");
    EXPECT_TRUE(fake->calls().isEmpty());
    EXPECT_EQ(start(d.get(), file, 0x02, QString()), -1);  // busy while downloading

    emit session->downLoadFirmFinish("http://cdn.example/other.bin", file);
    drainEvents();
    EXPECT_TRUE(fake->calls().isEmpty());
    EXPECT_EQ(d->getState(), 3);

    emit session->downLoadFirmFinish(url, file);
    settle();
    ASSERT_FALSE(fake->calls().isEmpty());
    EXPECT_TRUE(bytesOf(flashedPath(fake->calls().last())) == bytesOf(file)) << fake->calls().last().toStdString();
    ASSERT_EQ(fin.count(), 1) << "only the refused second start has ended";
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
}

TEST_F(VideoUpgradeTest, FailedDownloadIsReportedAndFreesTheDevice)
{
    auto d = device();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    const QString url = "http://cdn.example/fw/jtk.bin";
    ASSERT_EQ(d->startUpgrade(url, 0x04, "abc"), 0);
    emit session->downLoadFirmFinish(url, QString());
    settle();
    EXPECT_TRUE(fake->calls().isEmpty());
    EXPECT_EQ(d->getState(), 1);
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_EQ(d->getCascade(1)->getUpdateState(), 4);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x04);
    EXPECT_FALSE(d->upgradeRunning());
}

TEST_F(VideoUpgradeTest, DeviceWithoutAccessorIsNeverLeftDownloading)
{
    VideoDevice d;
    give(&d);
    d.setDeviceConf(row("JTK477"));
    QSignalSpy asked(session, &SessionManager::downLoadFirmStart);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    EXPECT_EQ(d.startUpgrade("http://cdn.example/fw.bin", 0x02, "abc"), -1);
    EXPECT_EQ(d.getState(), 0);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(fin.count(), 1);
    EXPECT_EQ(start(&d, file, 0x02, QString()), -1);
    EXPECT_EQ(d.getState(), 0);
}

TEST_F(VideoUpgradeTest, DisconnectDuringAnUpgradeReportsTheFailure)
{
    auto d = device();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(start(d.get(), file, 0x02, QString()), 0);
    state(*d, orvix::UPGRADE_TRANSFERRING);
    d->disconnect();
    EXPECT_EQ(fin.count(), 1);
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_FALSE(d->upgradeRunning());
}

// The library's "transferring" report still waiting for the device's
// thread when the device goes: handled after the unplug, it does not show
// the device (or its units) upgrading again.
TEST_F(VideoUpgradeTest, TransferReportHandledAfterTheUnplugShowsNoUpgrade)
{
    auto d = device();
    ASSERT_EQ(start(d.get(), file, 0x02, QString()), 0);
    state(*d, orvix::UPGRADE_TRANSFERRING);
    ASSERT_EQ(d->getState(), 2);
    std::thread late([&] { d->onDfuStateUpdate(orvix::UPGRADE_TRANSFERRING); });
    late.join();  // queued to the device's thread, not handled yet
    d->disconnect();
    drainEvents();
    EXPECT_NE(d->getState(), 2) << "shown upgrading while it is gone";
    EXPECT_EQ(d->getUpdateState(), 4);
    for (AbstractDevice* unit : d->getCascades()->snapshot())
        EXPECT_NE(unit->getUpdateState(), int(orvix::UPGRADE_TRANSFERRING));
}

// A sub-index order whose mask names no unit is refused before anything is
// fetched: the download would end in a refusal anyway.
TEST_F(VideoUpgradeTest, SubIndexMaskNamingNoUnitIsRefusedBeforeTheDownload)
{
    auto d = device();  // index ids 3, 5, 7
    QSignalSpy asked(session, &SessionManager::downLoadFirmStart);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    QString mask9 = QString(128, '0');
    mask9[127 - 9] = '1';
    EXPECT_EQ(d->startUpgradeUltra("http://cdn.example/fw/jt47p.bin", mask9, "abc"), -1);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(d->getState(), 1);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x4000);
    EXPECT_EQ(upgrades.outcome("SNA").phase, UpgradeCoordinator::Phase::Failed);
}

// Destination 0 names no unit of a protocol device: refused, not "the last one".
TEST_F(VideoUpgradeTest, DestinationZeroIsRefusedAndFlashesNothing)
{
    auto d = device();
    ASSERT_EQ(start(d.get(), file, 0x04, QString()), 0);
    state(*d, orvix::UPGRADE_SUCCESS);
    fake->clear();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    EXPECT_EQ(start(d.get(), file, 0, QString()), -1);
    EXPECT_TRUE(fake->calls().isEmpty());
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0);
}

// Unplugged mid-flash: reported once as failed (device disconnected), and
// the units show it again when the device comes back, until a new start.
TEST_F(VideoUpgradeTest, UnplugMidFlashIsShownAfterTheDeviceReturns)
{
    auto d = device();
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(start(d.get(), file, 0x02, QString()), 0);
    state(*d, orvix::UPGRADE_TRANSFERRING);
    progress(*d, 20);
    d->disconnect();
    drainEvents();
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    const auto o = upgrades.outcome("SNA");
    EXPECT_EQ(o.phase, UpgradeCoordinator::Phase::Failed);
    EXPECT_EQ(o.reason, "device disconnected");
    int schedule = 0;
    QString st;
    upgrades.progressAnswer("SNA", &schedule, &st);
    EXPECT_EQ(schedule, -1);
    EXPECT_EQ(st, "failed");
    EXPECT_FALSE(upgrades.isRunning(d.get()));

    // Back: fresh units, and the one that was cut off shows the failure.
    static wchar_t sn[] = L"SIM";
    ASSERT_EQ(d->connect(0x0525, 0xA4B7, sn), 0);
    deliverInfo(*d,
                {unitRecord(16, "SNA", "1.0", 3), unitRecord(64, "SNB", "1.0", 5), unitRecord(80, "SNC", "1.0", 7)});
    ASSERT_EQ(d->getCount(), 3);
    EXPECT_EQ(d->getCascade(0)->getUpdateState(), 4);
    EXPECT_EQ(d->getCascade(1)->getUpdateState(), 0);
    EXPECT_EQ(fin.count(), 1);

    // A new start clears it.
    d->setState(1);
    ASSERT_EQ(start(d.get(), file, 0x02, QString()), 0);
    EXPECT_EQ(upgrades.outcome("SNA").phase, UpgradeCoordinator::Phase::Flashing);
}

// Every file the owner hands the back-end passes the library's check first,
// local or downloaded (the download's MD5 covers the whole file, not the
// blocks inside): a refused file reaches neither the library nor the device,
// and the reason says what is wrong with it.
TEST_F(VideoUpgradeTest, DamagedOrWrongModelFileNeverReachesTheLibrary)
{
    using namespace orvix::testsupport;
    const std::vector<Bytes> blocks = {patternBytes(300, 1), patternBytes(300, 2), patternBytes(300, 3)};
    Bytes flipped = buildContainer(blocks);
    flipped[flipped.size() - 310] ^= 0x01;  // a byte of block 1 (the middle one)
    ContainerOptions cut;
    cut.truncateTo = buildContainer(blocks).size() - 50;
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* why;
    };
    const Case cases[] = {
        {"flipped", flipped, "damaged: block 1 does not match its digest"},
        {"truncated", buildContainer(blocks, cut), "damaged: block 2 reaches past the end of the file"},
        {"other-model", buildContainer({patternBytes(300, 9)}), "no block for this model's strategy (block 1)"},
        {"random", patternBytes(2000, 7), "not a firmware file"},
    };
    auto d = device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".bin");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(c.bytes.data()), qint64(c.bytes.size()));
        f.close();
        EXPECT_EQ(video::firmwareFileProblem(path, 7), c.why);

        // Local: refused by its check, before anything is sent.
        fake->clear();
        QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
        EXPECT_EQ(start(d.get(), path, 0x02, QString()), 0);
        EXPECT_TRUE(fake->calls().isEmpty()) << fake->calls().join(' ').toStdString();
        ASSERT_EQ(fin.count(), 1);
        EXPECT_EQ(d->getState(), 1);
        EXPECT_EQ(d->getCascade(0)->getUpdateState(), 4);
        auto o = upgrades.outcome("SNA");
        EXPECT_EQ(o.phase, UpgradeCoordinator::Phase::Failed);
        EXPECT_EQ(o.progress, 0);
        EXPECT_TRUE(o.reason.contains(c.why) && o.reason.contains(QString::fromLatin1(c.name) + ".bin"))
            << o.reason.toStdString();

        // Downloaded with a matching MD5: refused before the flash.
        const QString url = QStringLiteral("https://cdn.example/fw/%1.bin").arg(QString::fromLatin1(c.name));
        ASSERT_EQ(d->startUpgrade(url, 0x02, md5OfFile(path)), 0);
        emit session->downLoadFirmFinish(url, path);
        settle();
        EXPECT_TRUE(fake->calls().isEmpty()) << fake->calls().join(' ').toStdString();
        ASSERT_EQ(fin.count(), 2);
        EXPECT_EQ(d->getState(), 1);
        o = upgrades.outcome("SNA");
        EXPECT_EQ(o.phase, UpgradeCoordinator::Phase::Failed);
        EXPECT_TRUE(o.reason.contains(c.why)) << o.reason.toStdString();
        EXPECT_FALSE(upgrades.isRunning(d.get()));
    }
    // The same model's container goes through.
    EXPECT_EQ(start(d.get(), file, 0x02, QString()), 0);
    EXPECT_TRUE(fake->calls().last().startsWith("startFirmwareUpgrade("));
}

// A destination is refused at once, with the reason, unless every bit of
// it names a row a unit of the chain answers at (0x02 << row): a bit
// beyond the chain, bit 0x01, or the last bit of a two-unit chain's 16
// reach no unit, and nothing is sent.
TEST_F(VideoUpgradeTest, DestinationNamingARowWithoutAUnitIsRefused)
{
    auto d = device(2);
    struct Case
    {
        int dst;
        bool runs;
    };
    for (const Case c : {Case{0x01, false}, Case{0x08, false}, Case{0x10, false}, Case{0x20, false},
                         Case{0x8000, false}, Case{0x0A, false}, Case{0x02, true}, Case{0x04, true},
                         Case{0x06, true}}) {
        SCOPED_TRACE(c.dst);
        const QString why = d->flashRefusal(c.dst, QString(), false);
        EXPECT_EQ(why.isEmpty(), c.runs) << why.toStdString();
        if (!c.runs) {
            EXPECT_TRUE(why.contains(QStringLiteral("names no unit"))) << why.toStdString();
        }
    }
    fake->clear();
    EXPECT_EQ(start(d.get(), file, 0x10, QString()), -1);
    EXPECT_TRUE(fake->calls().isEmpty());
}
