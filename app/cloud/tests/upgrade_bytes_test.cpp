// The bytes that reach a device are the ones its order checked: each order
// of a downloaded package is flashed from its own bytes, matched against its
// own MD5, and a file changed after the start changes nothing sent.
#include "abstractdevice.h"
#include "cloud/upgradecoordinator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>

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
    QSignalSpy finished(&upgrades, &UpgradeCoordinator::upgradeFinished);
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
    EXPECT_EQ(dev.flashes, 0);
    EXPECT_EQ(upgrades.outcome("SN-1").phase, UpgradeCoordinator::Phase::Failed);
    EXPECT_EQ(upgrades.outcome("SN-1").reason, QStringLiteral("the downloaded file does not match its MD5"));
}

// A local file replaced (or rewritten) after the start is not what the device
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
