// The bytes that reach a device are the ones its order checked: each order
// of a downloaded package is flashed from its own bytes, matched against its
// own MD5, and a file changed after the start changes nothing sent.
#include "abstractdevice.h"
#include "cloud/upgradecoordinator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

namespace {

QString md5Of(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

fake::Response package(const QByteArray& body, int delayMs)
{
    fake::Response r;
    r.body = body;
    r.contentType = "application/octet-stream";
    r.ranges = true;
    r.delayMs = delayMs;
    return r;
}

// A device that takes any file and keeps the bytes of the file it was
// handed, read when it is handed over and again when the flash ends.
class BytesDevice : public AbstractDevice
{
public:
    explicit BytesDevice(const QString& sn) : m_sn(sn) {}

    QString getSerialNumber() override { return m_sn; }
    int getState() override { return m_state; }
    void setState(int s) override
    {
        if (s == m_state)
            return;
        m_state = s;
        emit stateChanged();
    }
    bool flashSupported() override { return true; }
    int flashFirmware(const QString& file, int, const QString&, bool) override
    {
        handed = file;
        atStart = read(file);
        ++flashes;
        return 0;
    }
    void end()
    {
        atEnd = read(handed);
        emit upgradeEnded(0, QString());
    }

    QString handed;
    QByteArray atStart, atEnd;
    int flashes = 0;

private:
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QString m_sn;
    int m_state = AbstractDevice::Online;
};

class UpgradeBytesTest : public CloudFixture
{
protected:
    UpgradeCoordinator upgrades;
};

}  // namespace

// Two orders for packages whose addresses end in the same name, their
// downloads finishing together: each device gets its own package.
TEST_F(UpgradeBytesTest, TwoPackagesOfTheSameNameReachTheirOwnDevices)
{
    const QByteArray a(150000, 'A'), b(150000, 'B');
    cloud.origin.setRoute("/a/fw.bin", package(a, 300));
    cloud.origin.setRoute("/b/fw.bin", package(b, 300));
    auto s = makeSession();
    upgrades.setSessionManager(s.get());
    BytesDevice devA(QStringLiteral("SN-A")), devB(QStringLiteral("SN-B"));
    QSignalSpy finished(&upgrades, &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(upgrades.startUpgrade(&devA, cloud.origin.base() + "/a/fw.bin", 2, md5Of(a), QString(), false), 0);
    ASSERT_EQ(upgrades.startUpgrade(&devB, cloud.origin.base() + "/b/fw.bin", 2, md5Of(b), QString(), false), 0);
    ASSERT_TRUE(waitUntil([&] { return devA.flashes == 1 && devB.flashes == 1; }, 15000))
        << upgrades.outcome("SN-A").reason.toStdString() << " / " << upgrades.outcome("SN-B").reason.toStdString();
    EXPECT_TRUE(devA.atStart == a);
    EXPECT_TRUE(devB.atStart == b);
    devA.end();
    devB.end();
    EXPECT_TRUE(devA.atEnd == a);
    EXPECT_TRUE(devB.atEnd == b);
    EXPECT_EQ(finished.count(), 2);
}

// The order's own MD5 is checked on the bytes handed over, not only by the
// download that may have served another order.
TEST_F(UpgradeBytesTest, ADownloadedFileThatIsNotTheOrdersPackageIsNotFlashed)
{
    auto s = makeSession();
    upgrades.setSessionManager(s.get());
    BytesDevice dev(QStringLiteral("SN-1"));
    const QByteArray wanted("the package ordered"), other("another package");
    const QString url = QStringLiteral("https://cdn.example/fw/pkg.bin");
    ASSERT_EQ(upgrades.startUpgrade(&dev, url, 2, md5Of(wanted), QString(), false), 0);
    const QString served = dir.path() + QStringLiteral("/served.bin");
    QFile f(served);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(other);
    f.close();
    emit s->downLoadFirmFinish(url, served);
    ASSERT_TRUE(waitUntil([&] { return !upgrades.checksPending(); }));
    EXPECT_EQ(dev.flashes, 0);
    EXPECT_EQ(upgrades.outcome("SN-1").phase, UpgradeCoordinator::Phase::Failed);
    EXPECT_EQ(upgrades.outcome("SN-1").reason, QStringLiteral("the downloaded file does not match its MD5"));
}

// A local file replaced (or rewritten) once checked is not what the device
// reads: it reads the bytes that were checked, until its flash ends.
TEST_F(UpgradeBytesTest, AFileChangedAfterTheStartChangesNothingSent)
{
    BytesDevice dev(QStringLiteral("SN-2"));
    const QByteArray checked(70000, 'c');
    const QString path = dir.path() + QStringLiteral("/local.bin");
    for (const bool withMd5 : {false, true}) {
        SCOPED_TRACE(withMd5);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(checked);
        }
        ASSERT_EQ(upgrades.startUpgrade(&dev, path, 2, withMd5 ? md5Of(checked) : QString(), QString(), false), 0);
        ASSERT_TRUE(waitUntil([&] { return !dev.handed.isEmpty() && QFile::exists(dev.handed); }));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("replaced");
        }
        EXPECT_TRUE(dev.atStart == checked);
        dev.end();
        EXPECT_TRUE(dev.atEnd == checked);
        // The private copy goes with the upgrade.
        EXPECT_FALSE(QFile::exists(dev.handed));
    }
}

namespace {

// Holds its first file check until released, so a test sees what happens
// while a large file would still be hashed.
class SlowCheckDevice : public BytesDevice
{
public:
    struct Gate
    {
        QSemaphore entered, release;
        std::atomic_bool held{false};
        QString checked;  // the last file checked, written before entered is released
    };
    using BytesDevice::BytesDevice;
    FileCheck firmwareFileCheck(int, const QString&, bool) override
    {
        auto gate = m_gate;
        return [gate](const QString& file) {
            gate->checked = file;
            if (gate->held.exchange(true))
                return QString();
            gate->entered.release();
            gate->release.acquire();
            return QString();
        };
    }
    bool checking() const { return m_gate->entered.available() > 0; }
    std::shared_ptr<Gate> gate() const { return m_gate; }

private:
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// Files left in a folder and those under it.
int filesIn(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int n = 0;
    for (; it.hasNext(); it.next())
        ++n;
    return n;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

}  // namespace

// The copy and the check run off the GUI thread: its timers fire while the
// check is held, nothing reaches the device, and the upgrade goes on once
// the check ends.
TEST_F(UpgradeBytesTest, TheEventLoopRunsWhileTheFileIsChecked)
{
    SlowCheckDevice dev(QStringLiteral("SN-3"));
    const QByteArray bytes(300000, 'f');
    const QString path = writeFile(dir.path() + QStringLiteral("/slow.bin"), bytes);
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(upgrades.startUpgrade(&dev, path, 2, md5Of(bytes), QString(), false), 0);
    ASSERT_TRUE(waitUntil([&] { return dev.checking(); }, 10000));
    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    ASSERT_TRUE(waitUntil([&] { return fired; }, 10000));
    EXPECT_TRUE(upgrades.checksPending());
    EXPECT_TRUE(upgrades.isRunning(&dev));
    EXPECT_EQ(dev.flashes, 0);
    EXPECT_EQ(fin.count(), 0);
    // A second start meanwhile is refused; the checked one stands.
    EXPECT_EQ(upgrades.startUpgrade(&dev, path, 4, QString(), QString(), false), UpgradeCoordinator::kBusy);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 4);

    dev.gate()->release.release();
    ASSERT_TRUE(waitUntil([&] { return dev.flashes == 1; }, 10000));
    EXPECT_EQ(dev.handed, dev.gate()->checked) << "the checked copy is the one handed over";
    EXPECT_TRUE(dev.atStart == bytes);
    EXPECT_EQ(dev.getState(), int(AbstractDevice::Updating));
    dev.end();
    ASSERT_EQ(fin.count(), 2);
    EXPECT_EQ(fin[1][1].toInt(), 2);
    EXPECT_EQ(upgrades.outcome("SN-3").phase, UpgradeCoordinator::Phase::Succeeded);
}

// The device goes away (unplugged, or its object deleted) while its file is
// checked: the request ends at once and once, and the check's late result
// hands nothing over and leaves no copy behind.
TEST_F(UpgradeBytesTest, ADeviceGoneWhileItsFileIsCheckedEndsCleanly)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "unplugged");
        auto dev = std::make_unique<SlowCheckDevice>(QStringLiteral("SN-4"));
        const auto gate = dev->gate();
        const QString path = writeFile(dir.path() + QStringLiteral("/gone.bin"), QByteArray(200000, 'g'));
        QSignalSpy finished(&upgrades, &UpgradeCoordinator::requestEnded);
        ASSERT_EQ(upgrades.startUpgrade(dev.get(), path, 2, QString(), QString(), false), 0);
        ASSERT_TRUE(waitUntil([&] { return dev->checking(); }, 10000));
        ASSERT_FALSE(gate->checked.isEmpty());
        if (deleted) {
            dev.reset();
        } else {
            dev->setState(AbstractDevice::Offline);
            ASSERT_EQ(finished.count(), 1);
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished[0][3].toBool());
        EXPECT_EQ(upgrades.outcome("SN-4").reason, QStringLiteral("device disconnected"));
        EXPECT_TRUE(upgrades.runningDevices().isEmpty());

        gate->release.release();
        ASSERT_TRUE(waitUntil([&] { return !upgrades.checksPending(); }, 10000));
        EXPECT_EQ(filesIn(upgrades.privateFolder()), 0) << "no late copy is left";
        EXPECT_EQ(finished.count(), 1);
        if (dev) {
            EXPECT_EQ(dev->flashes, 0);
            EXPECT_EQ(finished.count(), 1);
        }
    }
}

// The coordinator goes (the program quits) while a check is held: it does
// not wait for the check, and nothing is handed over or left behind
// afterwards, whether the check ends as it goes or later.
TEST_F(UpgradeBytesTest, TheCoordinatorGoneWhileAFileIsCheckedEndsCleanly)
{
    for (const bool endsFirst : {true, false}) {
        SCOPED_TRACE(endsFirst ? "the check ends as it goes" : "the check ends later");
        SlowCheckDevice dev(QStringLiteral("SN-5"));
        const auto gate = dev.gate();
        const QString path = writeFile(dir.path() + QStringLiteral("/quit.bin"), QByteArray(200000, 'q'));
        auto owner = std::make_unique<UpgradeCoordinator>();
        ASSERT_EQ(owner->startUpgrade(&dev, path, 2, QString(), QString(), false), 0);
        ASSERT_TRUE(waitUntil([&] { return dev.checking(); }, 10000));
        const QString folder = owner->privateFolder();
        if (endsFirst)
            gate->release.release();
        owner.reset();  // returns with the check still held
        if (!endsFirst)
            gate->release.release();
        ASSERT_TRUE(waitUntil([&] { return UpgradeCoordinator::checkWorkers() == 0; }, 10000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(dev.flashes, 0);
        EXPECT_EQ(filesIn(folder), 0);
    }
}

// The file is opened once, without blocking, and its kind taken from the
// opened file: a FIFO in place of the file (swapped in after the start's
// own look, or handed over as a download) is refused and holds no worker.
TEST_F(UpgradeBytesTest, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking)
{
    auto s = makeSession();
    upgrades.setSessionManager(s.get());
    BytesDevice dev(QStringLiteral("SN-6"));
    const QString fifo = dir.path() + QStringLiteral("/fifo.bin");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString url = QStringLiteral("https://cdn.example/fw/pkg.bin");
    ASSERT_EQ(upgrades.startUpgrade(&dev, url, 2, QString(32, 'a'), QString(), false), 0);
    emit s->downLoadFirmFinish(url, fifo);
    const bool ended = waitUntil([&] { return !upgrades.checksPending(); }, 5000);
    if (!ended) {
        // Lets a worker blocked in open go, so the run can end.
        const int w = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close(w);
    }
    ASSERT_TRUE(ended) << "the worker waited on the FIFO";
    EXPECT_EQ(dev.flashes, 0);
    EXPECT_EQ(upgrades.outcome("SN-6").phase, UpgradeCoordinator::Phase::Failed);
    EXPECT_TRUE(upgrades.outcome("SN-6").reason.contains("not a regular file"))
        << upgrades.outcome("SN-6").reason.toStdString();
    EXPECT_TRUE(upgrades.outcome("SN-6").notStarted);
}

namespace {

// Records every check and refuses what does not start with the head word
// "FW" (a back-end refuses a file from its head).
class HeadCheckDevice : public BytesDevice
{
public:
    using BytesDevice::BytesDevice;
    FileCheck firmwareFileCheck(int, const QString&, bool) override
    {
        auto seen = m_seen;
        return [seen](const QString& file) {
            QFile f(file);
            const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(2) : QByteArray();
            {
                std::lock_guard<std::mutex> lock(seen->lock);
                seen->files.append(file);
                seen->sizes.append(QFileInfo(file).size());
            }
            return head == "FW" ? QString() : QStringLiteral("not a firmware file");
        };
    }
    struct Seen
    {
        std::mutex lock;
        QStringList files;
        QList<qint64> sizes;
    };
    std::shared_ptr<Seen> seen() const { return m_seen; }

private:
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
};

}  // namespace

// The size and the head are read before any copy is made: a sparse file
// larger than any loader takes is refused from its size, one with a head
// the back-end refuses from its head, and neither is copied.
TEST_F(UpgradeBytesTest, TheSizeAndTheHeadAreReadBeforeTheCopy)
{
    struct Case
    {
        const char* name;
        qint64 size;
        const char* why;
        int checks;
    };
    const Case cases[] = {
        {"3 GiB sparse", 3LL << 30, "too large", 0},
        {"1 GiB sparse without a head", 1LL << 30, "not a firmware file", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadCheckDevice dev(QStringLiteral("SN-7"));
        const QString path = dir.path() + QStringLiteral("/sparse.bin");
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(c.size));
        }
        ASSERT_EQ(upgrades.startUpgrade(&dev, path, 2, QString(), QString(), false), 0);
        ASSERT_TRUE(waitUntil([&] { return !upgrades.checksPending(); }, 10000));
        const UpgradeCoordinator::Outcome o = upgrades.outcome("SN-7");
        EXPECT_EQ(o.phase, UpgradeCoordinator::Phase::Failed);
        EXPECT_TRUE(o.notStarted);
        EXPECT_TRUE(o.reason.contains(c.why)) << o.reason.toStdString();
        EXPECT_EQ(dev.flashes, 0);
        const auto seen = dev.seen();
        std::lock_guard<std::mutex> lock(seen->lock);
        EXPECT_EQ(seen->files.size(), c.checks);
        for (int i = 0; i < seen->files.size(); ++i) {
            EXPECT_EQ(seen->sizes[i], c.size) << "the file itself is checked";
            EXPECT_FALSE(seen->files[i].startsWith(upgrades.privateFolder())) << "not a copy";
        }
        EXPECT_EQ(filesIn(upgrades.privateFolder()), 0);
        QFile::remove(path);
    }
}

// A file that passes is copied under a name of our own (its MD5), checked
// again as copied, and that copy is what the device is handed.
TEST_F(UpgradeBytesTest, TheCopyHandedOverIsNamedByItsMd5)
{
    HeadCheckDevice dev(QStringLiteral("SN-8"));
    const QByteArray bytes = QByteArray("FW") + QByteArray(5000, 'x');
    const QString path = writeFile(dir.path() + QStringLiteral("/%0A[critical] FORGED.bin"), bytes);
    ASSERT_EQ(upgrades.startUpgrade(&dev, path, 2, QString(), QString(), false), 0);
    ASSERT_TRUE(waitUntil([&] { return dev.flashes == 1; }, 10000)) << upgrades.outcome("SN-8").reason.toStdString();
    EXPECT_EQ(QFileInfo(dev.handed).fileName(), md5Of(bytes) + ".bin");
    EXPECT_TRUE(dev.atStart == bytes);
    const auto seen = dev.seen();
    std::lock_guard<std::mutex> lock(seen->lock);
    ASSERT_EQ(seen->files.size(), 2);
    EXPECT_EQ(seen->files.last(), dev.handed);
    dev.end();
}
