// One upgrade life cycle for every device kind: the same event gives the
// same visible result (device state, the card's result, requestEnded
// count, the room service's answer) whatever kind the device is. Devices
// arrive through the facade's hot-plug handler; each kind is a scripted
// back-end that reports the way its real one does (units addressed by
// destination, a whole system, a single chip, a chip that cannot flash).
#include "abstractdevice.h"
#include "cloud/deviceupdatemanager.h"
#include "cloud/messagehandler.h"
#include "cloud/sessionmanager.h"
#include "cloud/upgradecoordinator.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicelist.h"
#include "devicemanager.h"
#include "container_builder.h"
#include "facadefixture.h"
#include "video/videodevice.h"
#include "vyrnos.h"

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <random>

namespace {

// Every line logged while it lives (and passed on as before).
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        s_previous = m_previous;
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    bool contains(const QString& text) const
    {
        QMutexLocker lock(&s_lock);
        for (const QString& l : s_lines)
            if (l.contains(text))
                return true;
        return false;
    }
    QString all() const
    {
        QMutexLocker lock(&s_lock);
        return s_lines.join('\n');
    }
    // The first line holding every part, or empty.
    QString find(const QStringList& parts) const
    {
        QMutexLocker lock(&s_lock);
        for (const QString& l : s_lines) {
            bool all = true;
            for (const QString& p : parts)
                all = all && l.contains(p);
            if (all)
                return l;
        }
        return QString();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        {
            QMutexLocker lock(&s_lock);
            s_lines.append(msg);
        }
        if (s_previous)
            s_previous(type, ctx, msg);
    }
    QtMessageHandler m_previous = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_lock;
    static inline QStringList s_lines;
};

enum class Kind { Protocol, OutsideSdk, CaptureChip, BluetoothChip };

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Protocol:
        return "protocol";
    case Kind::OutsideSdk:
        return "outside-SDK";
    case Kind::CaptureChip:
        return "capture chip";
    case Kind::BluetoothChip:
        return "Bluetooth chip";
    }
    return "?";
}

// The kind as a test name.
std::string kindTestName(const ::testing::TestParamInfo<Kind>& info)
{
    switch (info.param) {
    case Kind::Protocol:
        return "Protocol";
    case Kind::OutsideSdk:
        return "OutsideSdk";
    case Kind::CaptureChip:
        return "CaptureChip";
    case Kind::BluetoothChip:
        return "BluetoothChip";
    }
    return "Unknown";
}

// A unit of a scripted system: what the list models read.
class TableUnit : public AbstractDevice
{
public:
    explicit TableUnit(QString sn) : m_sn(std::move(sn)) {}
    QString getSerialNumber() override { return m_sn; }
    QString getCurrentVersion() override { return version; }
    QString version;
    int getUpdateState() override { return m_updateState; }
    void setUpdateState(int s) override { m_updateState = s; }
    int getUpdateProgress() override { return m_progress; }
    void setUpdateProgress(int p) override { m_progress = p; }

private:
    QString m_sn;
    int m_updateState = 0;
    int m_progress = 0;
};

// A back-end as the upgrade owner sees it: flashes what it is handed and
// reports progress and one end, from the GUI thread as the real ones do.
class TableDevice : public AbstractDevice
{
public:
    static Kind nextKind;

    explicit TableDevice(QObject* parent)
        : AbstractDevice(parent), m_kind(nextKind), m_units(std::make_shared<DeviceList>())
    {
    }
    ~TableDevice() override { releaseUnits(); }

    Kind kind() const { return m_kind; }
    int flashes = 0;
    int flashResult = 0;
    // Information requests, and the version they bring: the one the device
    // runs (the new one once a flash succeeded).
    int infoRequests = 0;
    QString shownVersion = QStringLiteral("1.0.0");
    QString flashedVersion = QStringLiteral("2.0.0");
    bool runsFlashed = false;
    QString getCurrentVersion() override { return shownVersion; }
    int getDeviceInfo() override
    {
        ++infoRequests;
        if (runsFlashed)
            shownVersion = flashedVersion;
        return 0;
    }

    void setPath(const char* s) override { m_path = QString::fromUtf8(s); }
    QString getPath() override { return m_path; }
    void setSerialNumberUsb(const char* s) override { m_sn = QString::fromUtf8(s); }
    QString getSerialNumber() override { return m_sn; }
    QString getProductName() override { return QStringLiteral("Table %1").arg(kindName(m_kind)); }
    int getState() override { return m_state; }
    void setState(int s) override
    {
        if (s == m_state)
            return;
        m_state = s;
        emit stateChanged();
    }
    int getUpdateState() override { return m_updateState; }
    void setUpdateState(int s) override { m_updateState = s; }
    DeviceListPtr getCascades() override { return m_units; }
    int getCount() override { return m_units->size(); }

    int connect(int, int, wchar_t*) override
    {
        // Units come back fresh, as after a replug.
        m_units->reset(makeUnits());
        m_connected = true;
        emit postCascadesChanged();
        // Its information (units and versions) follows the open, later on
        // a slow device.
        if (!slowInfo)
            emit sigDeviceInfoUpdate(this);
        return 0;
    }
    // A slow device's information arrives now (units report shownVersion).
    void sayInfo()
    {
        for (AbstractDevice* u : m_units->snapshot())
            if (auto* unit = dynamic_cast<TableUnit*>(u))
                unit->version = unitVersion.value(unit->getSerialNumber(), shownVersion);
        emit sigDeviceInfoUpdate(this);
    }
    // The chain the device reports (serial numbers, in their rows; empty:
    // its three units <sn>0..2) and the version each unit reports when it
    // is not shownVersion.
    QStringList unitNames;
    QHash<QString, QString> unitVersion;
    // The chain re-cabled while the device stays plugged: it reports its
    // new units at once.
    void recable(const QStringList& names)
    {
        unitNames = names;
        const QList<AbstractDevice*> old = m_units->snapshot();
        m_units->reset(makeUnits());
        for (AbstractDevice* u : old)
            if (u != this)
                delete u;
        emit postCascadesChanged();
        emit sigDeviceInfoUpdate(this);
    }
    // The destination the last flash was handed.
    int flashedDst = 0;
    bool slowInfo = false;
    int disconnect() override
    {
        m_connected = false;
        if (m_flashing) {
            // Cut off: the back-end's one end.
            m_flashing = false;
            showUnits(4);
            emit upgradeEnded(-1, QStringLiteral("device disconnected"));
        }
        releaseUnits();
        return 0;
    }

    bool flashSupported() override { return m_kind != Kind::BluetoothChip; }
    // The kinds that can restart their device; the chips cannot.
    bool rebootSupported() override { return m_kind == Kind::Protocol || m_kind == Kind::OutsideSdk; }
    int reboots = 0;
    int reboot() override
    {
        if (!rebootSupported())
            return -1;
        ++reboots;
        return 0;
    }
    bool addressesUnitsByRow() override { return m_kind == Kind::Protocol; }
    QString flashRefusal(int dst, const QString&, bool) override
    {
        if (!m_connected)
            return QStringLiteral("the device is not connected");
        // Only units addressed by position need a destination, and only
        // the positions of its three units.
        if (m_kind == Kind::Protocol && dst <= 0)
            return QStringLiteral("the destination names no unit");
        if (m_kind == Kind::Protocol && (dst & ~0x0E) != 0)
            return QStringLiteral("no unit at that position");
        return QString();
    }
    // The protocol kind checks a file as its back-end does (every model of
    // the table sends container blocks 1 and 0); the others take any file.
    FileCheck firmwareFileCheck(int, const QString&, bool) override
    {
        const bool protocol = m_kind == Kind::Protocol;
        if (auto gate = hold) {
            // Held open until the test lets it go, as a large file would be.
            return [gate, protocol](const QString& file) {
                if (!gate->held.exchange(true)) {
                    gate->entered.release();
                    gate->release.acquire();
                }
                return protocol ? video::firmwareFileProblem(file, 7) : QString();
            };
        }
        if (!protocol)
            return {};
        return [](const QString& file) { return video::firmwareFileProblem(file, 7); };
    }
    // Set, the file checks wait for it.
    struct Gate
    {
        QSemaphore entered, release;
        std::atomic_bool held{false};  // only the first check waits
    };
    std::shared_ptr<Gate> hold;
    int flashFirmware(const QString&, int dst, const QString&, bool) override
    {
        ++flashes;
        flashedDst = dst;
        if (flashResult != 0)
            return flashResult;
        m_dst = dst;
        m_flashing = true;
        return 0;
    }
    void markUpgradeFailed(int dst, const QString&, bool) override
    {
        m_dst = dst;
        showUnits(4);
    }

    void progress(int percent) { emit upgradeProgress(percent); }
    void end(bool ok, const QString& reason = QString())
    {
        m_flashing = false;
        runsFlashed = runsFlashed || ok;
        showUnits(ok ? 3 : 4);
        emit upgradeEnded(ok ? 0 : -1, reason);
    }
    // The card's result of unit i: "success", "error" or "".
    QString card(int i = 0)
    {
        AbstractDevice* u = m_units->at(i);
        const int st = u ? u->getUpdateState() : -1;
        return st == 3 ? QStringLiteral("success") : st == 4 ? QStringLiteral("error") : QString();
    }

private:
    bool addressed(int i) const
    {
        if (m_kind != Kind::Protocol)
            return true;
        return (m_dst & (0x02 << i)) != 0;
    }
    void showUnits(int state)
    {
        const QList<AbstractDevice*> units = m_units->snapshot();
        for (int i = 0; i < units.size(); ++i)
            if (addressed(i))
                units[i]->setUpdateState(state);
        setUpdateState(state);
    }
    QList<AbstractDevice*> makeUnits()
    {
        QList<AbstractDevice*> units;
        if (m_kind == Kind::Protocol || m_kind == Kind::OutsideSdk) {
            QStringList names = unitNames;
            if (names.isEmpty())
                for (int i = 0; i < 3; ++i)
                    names.append(m_sn + QString::number(i));
            for (const QString& n : names) {
                auto* unit = new TableUnit(n);
                unit->version = unitVersion.value(n, shownVersion);
                units.append(unit);
            }
        } else {
            units.append(this);
        }
        return units;
    }
    void releaseUnits()
    {
        const QList<AbstractDevice*> units = m_units->snapshot();
        m_units->clear();
        for (AbstractDevice* u : units)
            if (u != this)
                delete u;
    }

    Kind m_kind;
    DeviceListPtr m_units;
    QString m_path, m_sn;
    int m_state = 0;
    int m_updateState = 0;
    int m_dst = 0;
    bool m_connected = false;
    bool m_flashing = false;
};
Kind TableDevice::nextKind = Kind::Protocol;

const char* const kTable
    = "productId,vendorId,brand,model,product,name,device_type,device_vendor_enum,overwrite_sn,delay_init,slug\n"
      "1,30583,Ostravel,TBL1,TBL1,Table,Camera,0,0,0,tbl1\n";

class UpgradeTable : public FacadeFixture, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override
    {
        prepare("('software_brand', 'Ostravel'), ('theme', 'light'), ('enable_room', '0')", kTable);
        TableDevice::nextKind = GetParam();
        DeviceKinds::setDefaultKind(&AbstractDevice::staticMetaObject,
                                    [](QObject* parent) -> AbstractDevice* { return new TableDevice(parent); });
        v = makeFacade();
        v->init();
        v->getMessageHandler()->setSendFunction([this](const QString& text) { answers << text; });
        QFile f(tmp.path() + "/fw.bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const orvix::testsupport::Bytes image = orvix::testsupport::buildContainer(
            {orvix::testsupport::patternBytes(700, 1), orvix::testsupport::patternBytes(500, 2)});
        f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
        file = f.fileName();
        plug();
    }
    void TearDown() override
    {
        v.reset();
        FacadeFixture::TearDown();
    }

    void plug()
    {
        hid_device_info info{};
        info.path = path.data();
        info.vendor_id = 30583;
        info.product_id = 1;
        info.serial_number = const_cast<wchar_t*>(L"TB-1");
        info.usage_page = 0xFF00;
        info.usage = 0x01;
        ASSERT_TRUE(v->onHidDeviceEvent(&info, true));
        dev = dynamic_cast<TableDevice*>(v->getDeviceManager()->findByPath(path.constData()));
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->getState(), 1);
        // What the device says of itself reaches the facade.
        QCoreApplication::processEvents();
    }
    void unplug()
    {
        hid_device_info info{};
        info.path = path.data();
        v->onHidDeviceEvent(&info, false);
    }
    // A second device of the same model.
    TableDevice* plugAnother(const char* at, const wchar_t* sn)
    {
        hid_device_info info{};
        info.path = const_cast<char*>(at);
        info.vendor_id = 30583;
        info.product_id = 1;
        info.serial_number = const_cast<wchar_t*>(sn);
        info.usage_page = 0xFF00;
        info.usage = 0x01;
        EXPECT_TRUE(v->onHidDeviceEvent(&info, true));
        return dynamic_cast<TableDevice*>(v->getDeviceManager()->findByPath(at));
    }
    // What the room service hears when it asks for the device's progress.
    QJsonObject askProgress(long long seq = 7)
    {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(
            QStringLiteral(R"({"Class":"Upgrade","Method":"CloudProgress","Seq":%1,"Param":{"SerialNumber":"TB-1"}})")
                .arg(seq));
        return answers.isEmpty() ? QJsonObject()
                                 : QJsonDocument::fromJson(answers.last().toUtf8()).object()["data"].toObject();
    }
    QJsonObject order(int dst, const QString& url, const QString& md5 = QString(32, 'a'))
    {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(
            QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":3,)"
                           R"("Param":{"Destination":%1,"Md5":"%2","SerialNumber":"TB-1","Url":"%3"}})")
                .arg(dst)
                .arg(md5, url));
        return answers.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(answers.last().toUtf8()).object();
    }
    bool flashes() const { return GetParam() != Kind::BluetoothChip; }
    // A local file is copied and checked on a worker after the start
    // returns: what a test looks at next needs that over.
    void settle()
    {
        ASSERT_TRUE(waitFor([this] { return !v->getUpgradeCoordinator()->checksPending(); }, 20000));
    }
    int start(AbstractDevice* d, const QString& f, int dst)
    {
        const int rc = d->startUpgrade(f, dst, QString());
        settle();
        return rc;
    }

    std::unique_ptr<Vyrnos> v;
    QByteArray path = "sim:table";
    TableDevice* dev = nullptr;
    QString file;
    QStringList answers;
};

}  // namespace

TEST_P(UpgradeTable, SecondStartIsRefusedAndTheRunningOneStands)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    const int first = start(dev, file, 0x02);
    EXPECT_NE(start(dev, file, 0x04), 0);
    if (!flashes()) {
        EXPECT_NE(first, 0);
        EXPECT_EQ(fin.count(), 2);
        EXPECT_EQ(dev->card(), "error");
        EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "failed");
        return;
    }
    ASSERT_EQ(first, 0);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x04);
    EXPECT_EQ(dev->card(), "") << "the running upgrade is not shown as failed";
    EXPECT_EQ(dev->getState(), 2);
    EXPECT_EQ(dev->flashes, 1);
    dev->progress(50);
    EXPECT_EQ(askProgress()["Param"].toObject()["schedule"].toInt(), 50);
    dev->end(true);
    ASSERT_EQ(fin.count(), 2);
    EXPECT_EQ(fin[1][1].toInt(), 0x02);
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(dev->card(), "success");
    const QJsonObject p = askProgress()["Param"].toObject();
    EXPECT_EQ(p["schedule"].toInt(), 100);
    EXPECT_EQ(p["state"].toString(), "success");
}

TEST_P(UpgradeTable, UnplugMidFlashIsAFailureShownAfterTheReturn)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    const int rc = start(dev, file, 0x02);
    if (flashes()) {
        ASSERT_EQ(rc, 0);
        dev->progress(20);
        unplug();
    }
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    const QJsonObject p = askProgress()["Param"].toObject();
    EXPECT_EQ(p["schedule"].toInt(), -1) << "never the 20 % the device last reported";
    EXPECT_EQ(p["state"].toString(), "failed");
    EXPECT_FALSE(v->upgradeRunning());
    plug();
    EXPECT_EQ(dev->card(), "error") << "kept after the device comes back";
    EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "failed");
    EXPECT_EQ(fin.count(), 1);
}

TEST_P(UpgradeTable, RefusedStartIsEndedOnceAndShownAsFailed)
{
    dev->flashResult = 5;
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    // A flashing kind is refused by the device after its file's check.
    const int rc = start(dev, file, 0x02);
    if (flashes())
        EXPECT_EQ(rc, 0);
    else
        EXPECT_NE(rc, 0);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(dev->card(), "error");
    EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "failed");
    EXPECT_FALSE(v->upgradeRunning());
}

TEST_P(UpgradeTable, SilenceAfterTheDataIsAFailureNotAHundredPercent)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    const int rc = start(dev, file, 0x02);
    if (flashes()) {
        ASSERT_EQ(rc, 0);
        dev->progress(100);
        EXPECT_LT(askProgress()["Param"].toObject()["schedule"].toInt(), 100) << "not done until the device says so";
        dev->end(false, QStringLiteral("the device stopped answering"));
    }
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(dev->card(), "error");
    const QJsonObject p = askProgress()["Param"].toObject();
    EXPECT_EQ(p["schedule"].toInt(), -1);
    EXPECT_EQ(p["state"].toString(), "failed");
}

TEST_P(UpgradeTable, RemoteDestinationZeroIsRefusedAndDeletesNothing)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    DeviceUpdateManager* queue = v->getDeviceUpdateManager();
    queue->addTask(std::make_shared<UpdateTask>("TB-1", 0x04, "https://fw.example/b.bin", QString(32, 'b')));
    const QJsonObject answer = order(0, "https://fw.example/a.bin");
    EXPECT_EQ(answer["msg"].toString(), "refused");
    EXPECT_EQ(answer["data"].toObject()["Param"].toObject()["Result"].toBool(true), false);
    EXPECT_FALSE(answer["data"].toObject()["Param"].toObject()["Reason"].toString().isEmpty());
    EXPECT_EQ(queue->count(), 1) << "the other order stays";
    EXPECT_EQ(fin.count(), 0);
    EXPECT_EQ(dev->flashes, 0);
    EXPECT_EQ(dev->card(), "");
    EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "idle");
}

// A package the verified download would never fetch (plain http to another
// computer) is refused when ordered, with the reason, not acknowledged and
// failed later.
TEST_P(UpgradeTable, RemoteOrderOverPlainHttpIsRefusedAtOnce)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    const QJsonObject answer = order(0x02, "http://fw.example/a.bin");
    EXPECT_EQ(answer["msg"].toString(), "refused");
    const QJsonObject param = answer["data"].toObject()["Param"].toObject();
    EXPECT_EQ(param["Result"].toBool(true), false);
    EXPECT_TRUE(param["Reason"].toString().contains("https")) << param["Reason"].toString().toStdString();
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
    v->startQueuedUpgrades();
    EXPECT_EQ(fin.count(), 0);
    EXPECT_EQ(dev->flashes, 0);
    EXPECT_EQ(dev->card(), "");
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "idle");
}

TEST_P(UpgradeTable, SecondRemoteOrderForTheSameUnitsIsRefusedNotDropped)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    const int rc = start(dev, file, 0x02);
    const QJsonObject answer = order(0x02, "https://fw.example/other.bin");
    if (flashes()) {
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(answer["msg"].toString(), "refused");
        EXPECT_EQ(answer["data"].toObject()["Param"].toObject()["Result"].toBool(true), false);
        EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
        dev->end(true);
        EXPECT_EQ(fin.count(), 1);
        EXPECT_EQ(dev->card(), "success");
    } else {
        // A kind that cannot flash: the order could never run, so it is
        // refused at once with the reason, not taken and refused later.
        EXPECT_EQ(answer["msg"].toString(), "refused");
        EXPECT_EQ(answer["data"].toObject()["Param"].toObject()["Result"].toBool(true), false);
        EXPECT_TRUE(answer["data"].toObject()["Param"].toObject()["Reason"].toString().contains("cannot be upgraded"));
        EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
        v->startQueuedUpgrades();
        EXPECT_EQ(fin.count(), 1) << "only the local start's own end";
        EXPECT_EQ(dev->card(), "error");
    }
    EXPECT_EQ(dev->getState(), 1);
}

// The cases about a running upgrade, for the kinds that flash.
class RunningUpgradeTable : public UpgradeTable
{
};

// An order for other units is queued behind the running upgrade and is
// started once that one has ended (never acknowledged and left waiting).
TEST_P(RunningUpgradeTable, OrderForOtherUnitsWaitsForTheRunningUpgrade)
{
    ASSERT_EQ(start(dev, file, 0x02), 0);
    const QJsonObject answer = order(0x04, "https://fw.example/next.bin");
    EXPECT_EQ(answer["data"].toObject()["Param"].toObject()["Result"].toBool(false), true);
    DeviceUpdateManager* queue = v->getDeviceUpdateManager();
    ASSERT_EQ(queue->count(), 1);
    // While it runs the queue does not start it.
    v->updateSettleTimer()->stop();
    v->startQueuedUpgrades();
    EXPECT_FALSE(queue->getTask("TB-1")->started);
    dev->end(true);
    EXPECT_TRUE(v->updateSettleTimer()->isActive()) << "the waiting order is started next";
    EXPECT_FALSE(queue->getTask("TB-1")->started);
}

// An order that arrives while a local file is still being checked for the
// same device is not started (and refused as busy, and lost) when the queue
// runs: it waits, answers "queued", and starts once the running one ends.
TEST_P(RunningUpgradeTable, OrderArrivingDuringAFileCheckStartsAfterIt)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    dev->hold = std::make_shared<TableDevice::Gate>();
    const auto gate = dev->hold;
    ASSERT_EQ(dev->startUpgrade(file, 0x02, QString()), 0);
    ASSERT_TRUE(gate->entered.tryAcquire(1, 10000)) << "the check is held";
    const QString next = QStringLiteral("https://fw.example/next.bin");
    const QJsonObject answer = order(0x04, next);
    EXPECT_EQ(answer["code"].toInt(-1), 0);
    DeviceUpdateManager* queue = v->getDeviceUpdateManager();
    ASSERT_EQ(queue->count(), 1);
    // The settle delay ends while the check still runs.
    v->updateSettleTimer()->stop();
    v->startQueuedUpgrades();
    EXPECT_EQ(fin.count(), 0) << "not refused as busy";
    ASSERT_EQ(queue->count(), 1) << "the order waits";
    EXPECT_FALSE(queue->getTask("TB-1")->started);
    auto askOrder = [this, &next] {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(
            QStringLiteral(R"({"Class":"Upgrade","Method":"CloudProgress","Seq":5,)"
                           R"("Param":{"SerialNumber":"TB-1","Destination":4,"Url":"%1"}})")
                .arg(next));
        return answers.isEmpty()
            ? QString()
            : QJsonDocument::fromJson(answers.last().toUtf8()).object()["data"].toObject()["Param"].toObject()["state"].toString();
    };
    EXPECT_EQ(askOrder(), "queued");

    gate->release.release();
    settle();
    ASSERT_EQ(dev->flashes, 1) << "the checked file goes on";
    dev->end(true);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    EXPECT_TRUE(v->updateSettleTimer()->isActive()) << "the waiting order is started next";
    v->updateSettleTimer()->stop();
    v->startQueuedUpgrades();
    ASSERT_EQ(queue->count(), 1);
    EXPECT_TRUE(queue->getTask("TB-1")->started);
    int runDst = 0;
    QString runSource;
    ASSERT_TRUE(v->getUpgradeCoordinator()->runningFor("TB-1", &runDst, &runSource));
    EXPECT_EQ(runDst, 0x04);
    EXPECT_EQ(runSource, next);
    EXPECT_NE(askOrder(), "idle");
}

// The check of a local file is part of the upgrade: the device shows it as
// upgrading, and a Reboot meanwhile is refused instead of cutting what is
// flashed next. A second device under the same serial number, idle, does
// not make the order reach either.
TEST_P(RunningUpgradeTable, RebootDuringAFileCheckIsRefusedAndTheFlashGoesOn)
{
    auto reboot = [this] {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(
            R"({"Class":"System","Method":"Reboot","Seq":6,"Param":{"SerialNumber":"TB-1"}})");
        return answers.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(answers.last().toUtf8()).object();
    };
    auto reason = [](const QJsonObject& answer) {
        return answer["data"].toObject()["Param"].toObject()["Reason"].toString();
    };
    dev->hold = std::make_shared<TableDevice::Gate>();
    const auto gate = dev->hold;
    ASSERT_EQ(dev->startUpgrade(file, 0x02, QString()), 0);
    ASSERT_TRUE(gate->entered.tryAcquire(1, 10000)) << "the check is held";
    EXPECT_EQ(dev->getState(), int(AbstractDevice::Updating)) << "the check shows as upgrading";
    const QJsonObject during = reboot();
    EXPECT_EQ(during["msg"].toString(), "refused");
    EXPECT_EQ(reason(during), "the device is being upgraded");
    EXPECT_EQ(dev->reboots, 0);

    // Another device reporting the same serial number, idle.
    TableDevice* twin = plugAnother("sim:twin", L"TB-1");
    ASSERT_TRUE(twin);
    ASSERT_NE(twin, dev);
    ASSERT_EQ(twin->getState(), 1);
    const QJsonObject ambiguous = reboot();
    EXPECT_EQ(ambiguous["msg"].toString(), "refused");
    EXPECT_EQ(reason(ambiguous), "2 connected devices have this serial number");
    EXPECT_EQ(dev->reboots + twin->reboots, 0);

    gate->release.release();
    settle();
    EXPECT_EQ(dev->flashes, 1) << "the checked file is flashed";
    EXPECT_EQ(dev->getState(), int(AbstractDevice::Updating));
    dev->end(true);
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(dev->reboots + twin->reboots, 0);
}

// A kind that cannot restart its device is refused with that reason; one
// that can is restarted and the answer is a success.
TEST_P(UpgradeTable, RebootAnswerFollowsWhatTheKindCanDo)
{
    answers.clear();
    v->getMessageHandler()->webSocketMessage(
        R"({"Class":"System","Method":"Reboot","Seq":6,"Param":{"SerialNumber":"TB-1"}})");
    ASSERT_EQ(answers.size(), 1);
    const QJsonObject answer = QJsonDocument::fromJson(answers.last().toUtf8()).object();
    if (dev->rebootSupported()) {
        EXPECT_EQ(answer["msg"].toString(), "success");
        EXPECT_EQ(dev->reboots, 1);
    } else {
        EXPECT_EQ(answer["msg"].toString(), "refused");
        EXPECT_NE(answer["code"].toInt(0), 0);
        EXPECT_EQ(answer["data"].toObject()["Param"].toObject()["Reason"].toString(),
                  "this kind of device cannot be rebooted");
        EXPECT_EQ(dev->reboots, 0);
    }
}

// A device that reports itself ready while it flashes does not have its
// queued order refused and dropped: the order waits.
TEST_P(RunningUpgradeTable, ReadyAgainWhileFlashingKeepsTheQueuedOrder)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(start(dev, file, 0x02), 0);
    DeviceUpdateManager* queue = v->getDeviceUpdateManager();
    queue->addTask(std::make_shared<UpdateTask>("TB-1", 0x04, "https://fw.example/b.bin", QString(32, 'b')));
    dev->setState(1);  // what a back-end's own report may leave behind
    v->startUpgradeWhenReady(dev, "TB-1", 0x04);
    EXPECT_EQ(fin.count(), 0);
    ASSERT_EQ(queue->count(), 1);
    EXPECT_FALSE(queue->getTask("TB-1")->started);
}

// The program ends while a device flashes: the upgrade is cut short with
// the devices, after the services its handlers use are gone, so the facade
// hears nothing of it (with an order queued behind it, its handler would
// start the gone cloud service's timer).
TEST_P(RunningUpgradeTable, FacadeEndsWhileAnUpgradeRuns)
{
    QSignalSpy running(v.get(), &Vyrnos::upgradeRunningChanged);
    QSignalSpy outcome(v.get(), &Vyrnos::upgradeOutcomeChanged);
    QSignalSpy finished(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(30);
    ASSERT_EQ(order(0x04, "https://fw.example/next.bin")["data"].toObject()["Param"].toObject()["Result"].toBool(),
              true);
    ASSERT_EQ(running.count(), 1);
    const int outcomes = outcome.count();
    v.reset();
    dev = nullptr;
    ASSERT_EQ(finished.count(), 1) << "cut short with the device";
    EXPECT_EQ(finished[0][0].toString(), "TB-1");
    EXPECT_EQ(finished[0][3].toBool(), false);
    EXPECT_EQ(running.count(), 1) << "the facade, being destroyed, heard the end";
    EXPECT_EQ(outcome.count(), outcomes);
}

TEST_P(UpgradeTable, QuitRequestedWhileFlashingNamesTheDevice)
{
    QSignalSpy running(v.get(), &Vyrnos::upgradeRunningChanged);
    const int rc = start(dev, file, 0x02);
    if (!flashes()) {
        EXPECT_NE(rc, 0);
        EXPECT_FALSE(v->upgradeRunning());
        EXPECT_TRUE(v->updatingDeviceNames().isEmpty());
        return;
    }
    EXPECT_TRUE(v->upgradeRunning());
    EXPECT_EQ(v->updatingDeviceNames(), QStringList{dev->getProductName() + " (TB-1)"});
    dev->end(true);
    EXPECT_FALSE(v->upgradeRunning());
    EXPECT_TRUE(v->updatingDeviceNames().isEmpty());
    EXPECT_EQ(running.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeTable,
                         ::testing::Values(Kind::Protocol, Kind::OutsideSdk, Kind::CaptureChip, Kind::BluetoothChip),
                         kindTestName);
INSTANTIATE_TEST_SUITE_P(Kinds, RunningUpgradeTable,
                         ::testing::Values(Kind::Protocol, Kind::OutsideSdk, Kind::CaptureChip), kindTestName);

// The cases about a file of the protocol kind's own format.
class ProtocolUpgradeTable : public UpgradeTable
{
};
INSTANTIATE_TEST_SUITE_P(Kinds, ProtocolUpgradeTable, ::testing::Values(Kind::Protocol), kindTestName);

// The room service's Seq comes back as it was sent, wider than 32 bits too.
TEST_P(UpgradeTable, ProgressAnswerKeepsTheRoomServicesSeq)
{
    const QJsonObject a = askProgress(8589934597LL);
    EXPECT_EQ(qint64(a["Seq"].toDouble()), 8589934597LL);
}

// Files a device must not take: a container with a flipped byte, and one
// made for another model (without the blocks this model's strategy sends).
// For the protocol kind nothing reaches the device, and the card, the log
// and the room's answer say what was refused and why; kinds without a
// format to check flash it as they would any file.
TEST_P(UpgradeTable, DamagedOrWrongModelFileIsRefusedWithItsReason)
{
    using namespace orvix::testsupport;
    Bytes damaged = buildContainer({patternBytes(700, 1), patternBytes(500, 2)});
    damaged[damaged.size() - 10] ^= 0x01;  // a byte of block 1, laid out last
    struct Event
    {
        const char* name;
        Bytes bytes;
        const char* why;
    };
    const Event events[] = {
        {"damaged file", damaged, "damaged: block 1 does not match its digest"},
        {"wrong-model file", buildContainer({patternBytes(900, 3)}), "no block for this model's strategy (block 1)"},
    };
    for (const Event& e : events) {
        SCOPED_TRACE(e.name);
        const QString name = QString::fromLatin1(e.name).replace(' ', '-') + ".bin";
        QFile f(tmp.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(e.bytes.data()), qint64(e.bytes.size()));
        f.close();
        dev->flashes = 0;
        QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
        LogCapture log;
        const int rc = start(dev, f.fileName(), 0x02);
        if (GetParam() == Kind::Protocol) {
            EXPECT_EQ(rc, 0) << "the check ends it after the start";
            EXPECT_EQ(dev->flashes, 0) << "nothing reaches the device";
            ASSERT_EQ(fin.count(), 1);
            EXPECT_EQ(fin[0][1].toInt(), 0x02);
            EXPECT_EQ(dev->getState(), 1);
            EXPECT_EQ(dev->card(), "error");
            EXPECT_FALSE(v->upgradeRunning());
            const QString reason = v->upgradeFailureReason("TB-1");
            EXPECT_TRUE(reason.contains(e.why) && reason.contains(name)) << reason.toStdString();
            EXPECT_FALSE(log.find({"TB-1", name, e.why}).isEmpty()) << log.all().toStdString();
            // Logged as the refusal it is, never as an upgrade that started.
            EXPECT_TRUE(log.find({"TB-1", "(destination 0x2) started"}).isEmpty()) << log.all().toStdString();
            EXPECT_FALSE(log.find({"TB-1", "(destination 0x2) not started:", e.why}).isEmpty())
                << log.all().toStdString();
            const QJsonObject p = askProgress()["Param"].toObject();
            EXPECT_EQ(p["state"].toString(), "failed");
            EXPECT_EQ(p["schedule"].toInt(), -1);
            EXPECT_EQ(p["reason"].toString(), reason);
        } else if (flashes()) {
            // No format of its own to check: the file goes to the device.
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(dev->flashes, 1);
            dev->end(true);
            ASSERT_EQ(fin.count(), 1);
            EXPECT_EQ(dev->card(), "success");
        } else {
            EXPECT_NE(rc, 0);
            ASSERT_EQ(fin.count(), 1);
            EXPECT_EQ(dev->card(), "error");
            EXPECT_TRUE(v->upgradeFailureReason("TB-1").contains("cannot be upgraded"));
        }
    }
}

// The room service asks about one order (serial number, destination and,
// when several are queued, the package): a later order that fails does not
// answer for an earlier one that succeeded.
TEST_P(ProtocolUpgradeTable, ProgressAnswerFollowsTheOrderAskedAbout)
{
    using namespace orvix::testsupport;
    auto ask = [this](const QString& extra) {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(
            QStringLiteral(R"({"Class":"Upgrade","Method":"CloudProgress","Seq":9,"Param":{"SerialNumber":"TB-1"%1}})")
                .arg(extra));
        return answers.isEmpty()
            ? QJsonObject()
            : QJsonDocument::fromJson(answers.last().toUtf8()).object()["data"].toObject()["Param"].toObject();
    };
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(40);
    EXPECT_EQ(ask(R"(,"Destination":2)")["schedule"].toInt(), 40);
    dev->end(true);
    Bytes damaged = buildContainer({patternBytes(700, 1), patternBytes(500, 2)});
    damaged[damaged.size() - 10] ^= 0x01;
    QFile f(tmp.path() + "/later.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(damaged.data()), qint64(damaged.size()));
    f.close();
    EXPECT_EQ(start(dev, f.fileName(), 0x04), 0) << "the check ends it after the start";

    EXPECT_EQ(ask(R"(,"Destination":2)")["state"].toString(), "success");
    EXPECT_EQ(ask(R"(,"Destination":2)")["schedule"].toInt(), 100);
    EXPECT_EQ(ask(QStringLiteral(R"(,"Destination":2,"Url":"%1")").arg(file))["state"].toString(), "success");
    const QJsonObject later = ask(R"(,"Destination":4)");
    EXPECT_EQ(later["state"].toString(), "failed");
    EXPECT_TRUE(later["reason"].toString().contains("damaged")) << later["reason"].toString().toStdString();
    EXPECT_EQ(ask(R"(,"Destination":8)")["state"].toString(), "idle");
    // Without a destination: the device's latest.
    EXPECT_EQ(ask(QString())["state"].toString(), "failed");

    // A queued order that has not run yet is "queued", whatever ran before.
    v->getDeviceUpdateManager()->addTask(
        std::make_shared<UpdateTask>("TB-1", 0x02, "https://fw.example/next.bin", QString(32, 'c')));
    EXPECT_EQ(ask(R"(,"Destination":2,"Url":"https://fw.example/next.bin")")["state"].toString(), "queued");
    EXPECT_EQ(ask(QStringLiteral(R"(,"Destination":2,"Url":"%1")").arg(file))["state"].toString(), "success");
}

// A "Not started" attempt (a damaged file, refused by its check) leaves the
// record of the interrupted upgrade as it was: the band, the notice at the
// next start and "Upgrade Again" stay until an upgrade actually starts
// sending to the device.
TEST_P(ProtocolUpgradeTable, NotStartedAttemptKeepsTheInterruptedUpgrade)
{
    using namespace orvix::testsupport;
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(40);
    unplug();
    plug();
    ASSERT_EQ(v->interruptedUpgrade("TB-1").value("progress").toInt(), 40);
    Bytes damaged = buildContainer({patternBytes(700, 1), patternBytes(500, 2)});
    damaged[damaged.size() - 10] ^= 0x01;
    QFile f(tmp.path() + "/damaged.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(damaged.data()), qint64(damaged.size()));
    f.close();
    ASSERT_EQ(start(dev, f.fileName(), 0x02), 0);
    ASSERT_TRUE(v->upgradeNotStarted("TB-1"));
    EXPECT_EQ(dev->flashes, 1) << "only the first run reached the device";
    EXPECT_EQ(v->interruptedUpgrade("TB-1").value("progress").toInt(), 40) << "the band stays";
    DatabaseManager::InterruptedUpgrade kept;
    ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", &kept), 1);
    EXPECT_EQ(kept.source, file);

    // The next start still offers it.
    v.reset();
    dev = nullptr;
    v = makeFacade();
    v->init();
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    plug();
    ASSERT_EQ(notice.count(), 1);
    EXPECT_TRUE(notice[0][1].toString().contains("interrupted at 40 %")) << notice[0][1].toString().toStdString();
    // An upgrade that reaches the device replaces it.
    EXPECT_EQ(v->retryInterruptedUpgrade("TB-1"), 0);
    settle();
    EXPECT_EQ(dev->flashes, 1);
    EXPECT_TRUE(v->interruptedUpgrade("TB-1").isEmpty());
    dev->end(true);
}

// A flood of room orders: every order taken is kept until it runs (none is
// acknowledged and dropped), an order for a device that is not here is
// answered as queued rather than done, the queue stays within its bounds
// (per device and in all) and refuses beyond them with the reason, and a
// reboot for a device that is not here is refused with its reason.
TEST_P(ProtocolUpgradeTable, RoomOrderFloodIsBoundedAndAnsweredForWhatItIs)
{
    DeviceUpdateManager* queue = v->getDeviceUpdateManager();
    auto send = [this](const QString& text) {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(text);
        return answers.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(answers.last().toUtf8()).object();
    };
    auto upgrade = [&](const QString& sn, int dst, const QString& url) {
        return send(QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":3,)"
                                   R"("Param":{"Destination":%1,"Md5":"%2","SerialNumber":"%3","Url":"%4"}})")
                        .arg(dst)
                        .arg(QString(32, 'a'), sn, url));
    };
    // Serial numbers drawn with repeats; destinations of one to three units.
    std::mt19937 rng(57);
    int taken = 0, refused = 0;
    QSet<QString> takenKeys;
    for (int i = 0; i < 3000; ++i) {
        const QString sn = QStringLiteral("ABSENT-%1").arg(int(rng() % 400));
        const int dst = int((rng() % 7) + 1) << 1;
        const QString url = QStringLiteral("https://fw.example/p%1.bin").arg(int(rng() % 5));
        const QString refusal = queue->refusal(sn, dst, url);
        const QJsonObject a = upgrade(sn, dst, url);
        const QJsonObject param = a["data"].toObject()["Param"].toObject();
        ASSERT_LE(queue->count(), DeviceUpdateManager::kMaxTasks);
        ASSERT_LE(queue->tasksOf(sn).size(), DeviceUpdateManager::kMaxPerSerial);
        if (a["code"].toInt(-1) == 0) {
            ++taken;
            EXPECT_EQ(a["msg"].toString(), "queued") << "not done: the device is not here";
            EXPECT_EQ(param["State"].toString(), "queued");
            takenKeys.insert(sn + '|' + QString::number(dst) + '|' + url);
        } else {
            ++refused;
            EXPECT_EQ(param["Result"].toBool(true), false);
            EXPECT_FALSE(param["Reason"].toString().isEmpty());
            if (!refusal.isEmpty()) {
                EXPECT_EQ(param["Reason"].toString(), refusal);
            }
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0) << "the bounds were reached";
    EXPECT_LE(queue->count(), DeviceUpdateManager::kMaxTasks);
    // Nothing taken was lost: each order is held (alone, or merged into one
    // of the same package, or the same units' order already queued).
    for (const QString& key : takenKeys) {
        const QStringList k = key.split('|');
        bool held = false;
        for (const UpdateTask& t : queue->tasksOf(k[0]))
            held = held || (t.dst & k[1].toInt()) == k[1].toInt() || t.dst == k[1].toInt();
        EXPECT_TRUE(held) << key.toStdString();
    }
    // The device that is here gets its order as before.
    const QJsonObject here = upgrade("TB-1", 0x02, "https://fw.example/here.bin");
    EXPECT_EQ(here["code"].toInt(-1), 0);
    EXPECT_EQ(here["msg"].toString(), "success");

    // Reboots: refused, with the reason, for a device that is not here.
    const QJsonObject absent
        = send(R"({"Class":"System","Method":"Reboot","Seq":8,"Param":{"SerialNumber":"ABSENT-1"}})");
    EXPECT_NE(absent["code"].toInt(0), 0);
    EXPECT_EQ(absent["msg"].toString(), "refused");
    EXPECT_EQ(absent["data"].toObject()["Param"].toObject()["Result"].toBool(true), false);
    EXPECT_FALSE(absent["data"].toObject()["Param"].toObject()["Reason"].toString().isEmpty());
    const QJsonObject present = send(R"({"Class":"System","Method":"Reboot","Seq":9,"Param":{"SerialNumber":"TB-1"}})");
    EXPECT_EQ(present["code"].toInt(-1), 0);
    EXPECT_EQ(present["data"].toObject()["Param"].toObject()["Result"].toBool(false), true);
}

// Unplugged mid-flash: the user is told at once what was cut and how far
// it had come (the notice, the offline pages, the log), and the card says
// why it failed once the device is back.
TEST_P(RunningUpgradeTable, UnplugMidFlashIsToldAtOnceWithItsProgress)
{
    LogCapture log;
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(40);
    EXPECT_EQ(v->upgradeInterruption("TB-1"), "") << "nothing to say while it runs";
    unplug();
    // A unit of a chain is named before its device.
    const QString unit = GetParam() == Kind::Protocol ? QStringLiteral("TB-10 of ") : QString();
    const QString said = QStringLiteral("Upgrade of %1%2 TB-1 interrupted at 40 %: the device was disconnected")
                             .arg(unit, dev->getProductName());
    ASSERT_EQ(notice.count(), 1);
    EXPECT_EQ(notice[0][0].toString(), "TB-1");
    EXPECT_EQ(notice[0][1].toString(), said);
    EXPECT_FALSE(notice[0][2].toBool());
    EXPECT_EQ(v->upgradeInterruption("TB-1"), said) << "what the offline pages show";
    EXPECT_TRUE(log.contains(said)) << log.all().toStdString();
    plug();
    EXPECT_EQ(dev->card(), "error");
    EXPECT_EQ(v->upgradeFailureReason("TB-1"), "device disconnected") << "the card's \"(device disconnected)\"";
    // Back: the cut upgrade is offered again, as after "Quit anyway".
    ASSERT_EQ(notice.count(), 2);
    EXPECT_TRUE(notice[1][1].toString().contains("interrupted at 40 % when the device was disconnected"));
    EXPECT_TRUE(notice[1][2].toBool());
    // A new start clears what was said.
    ASSERT_EQ(start(dev, file, 0x02), 0);
    EXPECT_EQ(v->upgradeInterruption("TB-1"), "");
    dev->end(true);
}

// Which firmware went to which unit is in the log when it starts; a cut
// upgrade (unplugged, or abandoned at quit, at each phase) is told once,
// in one form.
TEST_P(RunningUpgradeTable, StartNamesItsFirmwareAndACutIsLoggedOnce)
{
    const auto linesOf = [](const LogCapture& log) {
        QStringList out;
        for (const QString& l : log.all().split('\n'))
            if (l.contains(QLatin1String("TB-1"))
                && (l.contains(QLatin1String("interrupted")) || l.contains(QLatin1String("ended:"))
                    || l.contains(QLatin1String("not started")) || l.contains(QLatin1String("abandoned"))))
                out << l;
        return out;
    };
    for (int cut = 0; cut < 4; ++cut) {
        SCOPED_TRACE(cut);
        LogCapture log;
        const bool inCheck = cut == 1 || cut == 3;
        std::shared_ptr<TableDevice::Gate> gate;
        if (inCheck) {
            dev->hold = std::make_shared<TableDevice::Gate>();
            gate = dev->hold;
            ASSERT_EQ(dev->startUpgrade(file, 0x02, QString()), 0);
            ASSERT_TRUE(gate->entered.tryAcquire(1, 10000));
        } else {
            ASSERT_EQ(start(dev, file, 0x02), 0);
            const QString started = log.find({"TB-1", "(destination 0x2", ") started:"});
            ASSERT_FALSE(started.isEmpty()) << log.all().toStdString();
            if (GetParam() == Kind::Protocol) {
                EXPECT_TRUE(started.contains(QLatin1String("TB-10"))) << "the unit it goes to: " << started.toStdString();
            }
            EXPECT_TRUE(started.contains(dev->getProductName())) << started.toStdString();
            EXPECT_TRUE(started.contains(QFileInfo(file).fileName())) << started.toStdString();
            EXPECT_TRUE(started.contains(QLatin1String("version"))) << started.toStdString();
            dev->progress(30);
        }
        if (cut < 2) {
            unplug();
        } else {
            EXPECT_EQ(v->abandonUpgrades(), 1);
            v.reset();
            dev = nullptr;
        }
        if (gate)
            gate->release.release();
        const QStringList told = linesOf(log);
        EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
        // Ready for the next round: the device back, idle.
        if (!v) {
            v = makeFacade();
            v->init();
            v->getMessageHandler()->setSendFunction([this](const QString& text) { answers << text; });
        }
        if (v->getUpgradeCoordinator()->checksPending())
            settle();
        plug();
    }
}

// Unplugged while the device verified what it was sent: a device that comes
// back reporting the version the cut upgrade was flashing is told as
// upgraded (card, notice, room service), and the record of the cut goes;
// one that comes back with another version is told as today.
TEST_P(RunningUpgradeTable, BackWithTheFlashedVersionIsToldAsUpgraded)
{
    for (const bool took : {true, false}) {
        SCOPED_TRACE(took ? "back with the new version" : "back with the old version");
        v->getUpgradeCoordinator()->setVersionOf(
            [this](const QString& source, const QString&) { return source == file ? QStringLiteral("2.0.0") : QString(); });
        dev->shownVersion = "1.0.0";
        ASSERT_EQ(start(dev, file, 0x02), 0);
        dev->progress(100);
        unplug();
        ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 1);
        QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
        QSignalSpy settled(v.get(), &Vyrnos::upgradeSettled);
        dev->shownVersion = took ? "2.0.0" : "1.0.0";
        plug();
        if (took) {
            // Told as news that settles what was said of the cut, with
            // nothing to upgrade again.
            EXPECT_EQ(notice.count(), 0);
            ASSERT_EQ(settled.count(), 1);
            EXPECT_TRUE(settled[0][1].toString().contains("completed")) << settled[0][1].toString().toStdString();
            EXPECT_TRUE(settled[0][1].toString().contains("2.0.0"));
            EXPECT_EQ(dev->card(), "success");
            EXPECT_EQ(v->upgradeFailureReason("TB-1"), "");
            EXPECT_EQ(v->upgradeInterruption("TB-1"), "");
            EXPECT_TRUE(v->interruptedUpgrade("TB-1").isEmpty());
            EXPECT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 0);
            EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "success");
        } else {
            ASSERT_EQ(notice.count(), 1);
            EXPECT_EQ(settled.count(), 0);
            EXPECT_TRUE(notice[0][1].toString().contains("interrupted at 100 %")) << notice[0][1].toString().toStdString();
            EXPECT_TRUE(notice[0][2].toBool());
            EXPECT_EQ(dev->card(), "error");
            EXPECT_EQ(v->upgradeFailureReason("TB-1"), "device disconnected");
            EXPECT_FALSE(v->interruptedUpgrade("TB-1").isEmpty());
        }
    }
}

// "Quit anyway": each abandoned upgrade is logged with its progress and kept
// in the device history; when the device next arrives the user is told
// and can start the same upgrade again.
TEST_P(RunningUpgradeTable, QuitAnywayIsLoggedKeptAndOfferedOnTheNextArrival)
{
    LogCapture log;
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(60);
    EXPECT_EQ(v->abandonUpgrades(), 1);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Upgrade of %1 TB-1 (destination 0x2) abandoned at 60 % as the program quits").arg(dev->getProductName())))
        << log.all().toStdString();
    DatabaseManager::InterruptedUpgrade kept;
    ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", &kept), 1);
    EXPECT_EQ(kept.progress, 60);
    EXPECT_EQ(kept.source, file);
    EXPECT_EQ(kept.dst, 0x02);
    // The program ends; the devices' own end is not taken for an unplug.
    v.reset();
    dev = nullptr;
    EXPECT_FALSE(log.contains("interrupted at")) << log.all().toStdString();

    v = makeFacade();
    v->init();
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    plug();
    ASSERT_EQ(notice.count(), 1);
    EXPECT_EQ(notice[0][0].toString(), "TB-1");
    EXPECT_TRUE(notice[0][1].toString().contains("interrupted at 60 %")) << notice[0][1].toString().toStdString();
    EXPECT_TRUE(notice[0][2].toBool()) << "the upgrade is offered again";
    unplug();
    plug();
    EXPECT_EQ(notice.count(), 1) << "told once";
    EXPECT_EQ(v->retryInterruptedUpgrade("TB-1"), 0);
    settle();
    EXPECT_EQ(dev->flashes, 1);
    EXPECT_EQ(dev->getState(), 2);
    EXPECT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 0) << "the new run replaces it";
    dev->end(true);
    EXPECT_EQ(dev->card(), "success");
}

// Unplugged mid-flash, like "Quit anyway": kept in the device history and
// offered again when the device is next seen, also after the program
// starts anew; the update page can read it until the next upgrade starts.
TEST_P(RunningUpgradeTable, UnplugMidFlashIsKeptAndOfferedAtTheNextStart)
{
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(40);
    EXPECT_TRUE(v->interruptedUpgrade("TB-1").isEmpty());
    unplug();
    DatabaseManager::InterruptedUpgrade kept;
    ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", &kept), 1);
    EXPECT_EQ(kept.progress, 40);
    EXPECT_EQ(kept.source, file);
    EXPECT_EQ(kept.dst, 0x02);
    EXPECT_EQ(kept.cause, "disconnected");
    v.reset();
    dev = nullptr;

    v = makeFacade();
    v->init();
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    plug();
    ASSERT_EQ(notice.count(), 1);
    EXPECT_TRUE(notice[0][1].toString().contains("interrupted at 40 % when the device was disconnected"))
        << notice[0][1].toString().toStdString();
    EXPECT_TRUE(notice[0][2].toBool()) << "the upgrade is offered again";
    const QVariantMap shown = v->interruptedUpgrade("TB-1");
    EXPECT_EQ(shown.value("progress").toInt(), 40);
    EXPECT_EQ(shown.value("cause").toString(), "disconnected");
    EXPECT_FALSE(shown.value("fileMissing").toBool());
    EXPECT_EQ(v->retryInterruptedUpgrade("TB-1"), 0);
    settle();
    EXPECT_EQ(dev->flashes, 1);
    EXPECT_TRUE(v->interruptedUpgrade("TB-1").isEmpty()) << "the page stops saying it once the next upgrade starts";
    dev->end(true);
}

// "Upgrade Again" after the file is gone: refused before anything is sent,
// naming the file and saying it is missing; the cut upgrade stays on
// record (another file can be picked for it).
TEST_P(RunningUpgradeTable, UpgradeAgainAfterTheFileIsGoneNamesTheFile)
{
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(30);
    EXPECT_EQ(v->abandonUpgrades(), 1);
    v.reset();
    dev = nullptr;
    ASSERT_TRUE(QFile::remove(file));

    v = makeFacade();
    v->init();
    plug();
    EXPECT_TRUE(v->interruptedUpgrade("TB-1").value("fileMissing").toBool());
    EXPECT_NE(v->retryInterruptedUpgrade("TB-1"), 0);
    EXPECT_EQ(dev->flashes, 0);
    const QString why = v->upgradeFailureReason("TB-1");
    EXPECT_TRUE(why.contains(file)) << why.toStdString();
    EXPECT_TRUE(why.contains("missing")) << why.toStdString();
    EXPECT_TRUE(v->upgradeNotStarted("TB-1"));
    EXPECT_FALSE(v->interruptedUpgrade("TB-1").isEmpty());
}

// "Not started" only when nothing reached the device.
TEST_P(RunningUpgradeTable, NotStartedOnlyWhenNothingReachedTheDevice)
{
    EXPECT_NE(start(dev, tmp.path() + "/absent-fw.bin", 0x02), 0);
    EXPECT_TRUE(v->upgradeNotStarted("TB-1"));
    ASSERT_EQ(start(dev, file, 0x02), 0);
    EXPECT_FALSE(v->upgradeNotStarted("TB-1")) << "running";
    dev->progress(20);
    dev->end(false, "the device stopped answering (no answer for 30 s)");
    EXPECT_FALSE(v->upgradeNotStarted("TB-1"));
    EXPECT_EQ(v->upgradeFailureReason("TB-1"), "the device stopped answering (no answer for 30 s)");
}

// A success shows the version the device reports without a replug, and the
// device is read again when it comes back from restarting into it.
TEST_P(RunningUpgradeTable, SuccessThenRestartShowsTheVersionTheDeviceReports)
{
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(100);
    const int before = dev->infoRequests;
    dev->end(true);
    EXPECT_GT(dev->infoRequests, before);
    EXPECT_EQ(dev->getCurrentVersion(), "2.0.0") << "read again after the success";
    EXPECT_EQ(dev->card(), "success");
    // The device restarts into its new firmware.
    const int afterSuccess = dev->infoRequests;
    dev->shownVersion = "1.0.0";
    unplug();
    plug();
    EXPECT_GT(dev->infoRequests, afterSuccess);
    EXPECT_EQ(dev->getCurrentVersion(), "2.0.0");
    EXPECT_EQ(dev->card(), "success");
}

// Two devices of one model are named by their serial numbers, and the list
// follows each upgrade that ends.
TEST_P(RunningUpgradeTable, QuitListNamesEachDeviceBySerialAndFollowsTheUpgrades)
{
    TableDevice* other = plugAnother("sim:table-2", L"TB-2");
    ASSERT_TRUE(other);
    QSignalSpy changed(v.get(), &Vyrnos::updatingDevicesChanged);
    ASSERT_EQ(start(dev, file, 0x02), 0);
    ASSERT_EQ(start(other, file, 0x02), 0);
    const QString name = dev->getProductName();
    EXPECT_EQ(v->updatingDeviceNames(), (QStringList{name + " (TB-1)", name + " (TB-2)"}));
    changed.clear();
    dev->end(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(v->updatingDeviceNames(), QStringList{name + " (TB-2)"});
    EXPECT_TRUE(v->upgradeRunning());
    other->end(false, "the device stopped answering");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(v->updatingDeviceNames().isEmpty());
    EXPECT_FALSE(v->upgradeRunning());
}

namespace {

// Events users and the room service interleave on one device's units.
enum class QueueEvent { Order, LocalUpgrade, MissingFile, Complete, Fail, Settle, Unplug };

}  // namespace

// Room orders interleaved with upgrades the user starts (or has refused)
// and with every kind of end of the same units: an order answered code 0
// is never dropped. Until it runs the room service hears "queued"; in the
// end each one has run.
TEST_P(RunningUpgradeTable, AcknowledgedOrdersSurviveInterleavedUpgradesAndEnds)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    f.close();
    const int dsts[] = {0x02, 0x04, 0x08, 0x06};
    const QString urls[] = {QStringLiteral("https://fw.example/p0.bin"), QStringLiteral("https://fw.example/p1.bin")};
    UpgradeCoordinator* owner = v->getUpgradeCoordinator();
    SessionManager* session = v->getSessionManager();
    // Packages arrive when the test says.
    QObject::disconnect(session, &SessionManager::downLoadFirmStart, session, nullptr);
    auto askOrder = [this](int dst, const QString& url) {
        answers.clear();
        v->getMessageHandler()->webSocketMessage(
            QStringLiteral(R"({"Class":"Upgrade","Method":"CloudProgress","Seq":5,)"
                           R"("Param":{"SerialNumber":"TB-1","Destination":%1,"Url":"%2"}})")
                .arg(dst)
                .arg(url));
        return answers.isEmpty()
            ? QString()
            : QJsonDocument::fromJson(answers.last().toUtf8()).object()["data"].toObject()["Param"].toObject()["state"].toString();
    };
    struct Acked
    {
        int dst;
        QString url;
        bool served = false;
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
        std::mt19937 rng(seed);
        QList<Acked> acked;
        QStringList trail;
        // A run of a queued order is seen while it runs.
        auto noteRunning = [&] {
            int runDst = 0;
            QString runSource;
            if (!owner->runningFor("TB-1", &runDst, &runSource))
                return;
            for (Acked& a : acked)
                if (!a.served && a.url == runSource && (a.dst & runDst) == a.dst)
                    a.served = true;
        };
        // The running upgrade reaches its end: its package arrives (or
        // not), then the device reports.
        auto complete = [&](bool ok) {
            int runDst = 0;
            QString runSource;
            if (!owner->runningFor("TB-1", &runDst, &runSource))
                return;
            if (dev->getState() == AbstractDevice::Downloading) {
                emit session->downLoadFirmFinish(runSource, ok ? file : QString());
                settle();
                if (!ok)
                    return;
            }
            if (owner->runningFor("TB-1", nullptr, nullptr))
                dev->end(ok, ok ? QString() : QStringLiteral("the device stopped answering"));
        };
        for (int step = 0; step < 60; ++step) {
            const auto e = QueueEvent(rng() % 7);
            const int dst = dsts[rng() % 4];
            const QString url = urls[rng() % 2];
            switch (e) {
            case QueueEvent::Order: {
                const QJsonObject a = order(dst, url, md5);
                trail << QStringLiteral("order %1 %2 -> %3").arg(dst).arg(url.right(6)).arg(a["msg"].toString());
                if (a["code"].toInt(-1) == 0)
                    acked.append({dst, url});
                break;
            }
            case QueueEvent::LocalUpgrade:
                trail << QStringLiteral("local %1 -> %2").arg(dst).arg(dev->startUpgrade(file, dst, QString()));
                settle();
                break;
            case QueueEvent::MissingFile:
                trail << QStringLiteral("missing file %1 -> %2")
                             .arg(dst)
                             .arg(dev->startUpgrade(tmp.path() + "/gone.bin", dst, QString()));
                break;
            case QueueEvent::Complete:
                trail << QStringLiteral("complete");
                complete(true);
                break;
            case QueueEvent::Fail:
                trail << QStringLiteral("fail");
                complete(false);
                break;
            case QueueEvent::Settle:
                trail << QStringLiteral("settle");
                v->updateSettleTimer()->stop();
                v->startQueuedUpgrades();
                settle();
                break;
            case QueueEvent::Unplug:
                trail << QStringLiteral("unplug");
                unplug();
                plug();
                break;
            }
            noteRunning();
            // An order taken and not yet run is still there.
            for (const Acked& a : acked) {
                if (!a.served) {
                    ASSERT_EQ(askOrder(a.dst, a.url), "queued")
                        << "order " << a.dst << " " << a.url.toStdString() << " after:\n"
                        << trail.join('\n').toStdString();
                }
            }
        }
        // Everything runs to its end.
        for (int round = 0; round < 200; ++round) {
            if (!owner->runningFor("TB-1", nullptr, nullptr)) {
                if (v->getDeviceUpdateManager()->count() == 0)
                    break;
                v->updateSettleTimer()->stop();
                v->startQueuedUpgrades();
                settle();
                noteRunning();
            }
            complete(true);
        }
        EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
        for (const Acked& a : acked)
            EXPECT_TRUE(a.served) << "order " << a.dst << " " << a.url.toStdString() << " was dropped after:\n"
                                  << trail.join('\n').toStdString();
        v->updateSettleTimer()->stop();
    }
}

// An order the device could never run (a position it has no unit at) is
// refused at once with the reason, like destination 0. A device back but
// whose units have not been reported yet: an order for a row of the chain
// it reported last is held by that unit and waits; one for a row that
// chain did not have names no known unit and is refused.
TEST_P(ProtocolUpgradeTable, OrderForAUnitTheDeviceLacksIsRefusedAtOnce)
{
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    for (const int dst : {0x10, 0x12, 0x8000}) {
        SCOPED_TRACE(dst);
        const QJsonObject answer = order(dst, "https://fw.example/a.bin");
        EXPECT_EQ(answer["code"].toInt(0), 1);
        EXPECT_EQ(answer["msg"].toString(), "refused");
        EXPECT_EQ(answer["data"].toObject()["Param"].toObject()["Reason"].toString(), "no unit at that position");
        EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
    }
    EXPECT_EQ(fin.count(), 0);
    EXPECT_EQ(order(0x04, "https://fw.example/a.bin")["msg"].toString(), "success");
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 1);

    unplug();
    dev->slowInfo = true;
    plug();
    EXPECT_EQ(order(0x08, "https://fw.example/b.bin")["data"].toObject()["Param"].toObject()["Result"].toBool(false),
              true)
        << "TB-12, its third unit when it last said";
    const QList<UpdateTask> queued = v->getDeviceUpdateManager()->tasksOf("TB-1");
    ASSERT_EQ(queued.size(), 2);
    ASSERT_EQ(queued[1].held.size(), 1);
    EXPECT_EQ(queued[1].held[0].sn, "TB-12");
    const QJsonObject answer = order(0x10, "https://fw.example/c.bin");
    EXPECT_EQ(answer["msg"].toString(), "refused");
    EXPECT_TRUE(answer["data"].toObject()["Param"].toObject()["Reason"].toString().contains("not yet said"))
        << answer["data"].toObject()["Param"].toObject()["Reason"].toString().toStdString();
}

namespace {

struct CutCase
{
    int progress;
    bool catalogue;
    bool slow;
    bool took;
};

std::string cutName(const CutCase& c)
{
    return QStringLiteral("cut at %1 %, %2, %3 device, back %4")
        .arg(c.progress)
        .arg(c.catalogue ? "catalogue package" : "local file")
        .arg(c.slow ? "slow" : "fast")
        .arg(c.took ? "with the new version" : "with the old version")
        .toStdString();
}

}  // namespace

// The upgrade cut by an unplug, at 0 %, mid-way and at 100 %, of a
// catalogue package and of a local file, the device back fast or slow,
// with the version it was flashing or the old one: nothing is decided or
// offered before the device has said its version; then the words, the card
// and the record say what became of it. A local file's version is not
// known: a device back with another version than before took it.
TEST_P(ProtocolUpgradeTable, CutUpgradeIsToldOnceTheDeviceHasSaidItsVersion)
{
    const QString url = QStringLiteral("https://fw.example/tbl1-2.0.0.bin");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    f.close();
    v->getUpgradeCoordinator()->setVersionOf(
        [url](const QString& source, const QString&) { return source == url ? QStringLiteral("2.0.0") : QString(); });
    // The package arrives when the test says.
    QObject::disconnect(v->getSessionManager(), &SessionManager::downLoadFirmStart, v->getSessionManager(), nullptr);
    const QString name = dev->getProductName();
    for (const int progress : {0, 50, 100})
        for (const bool catalogue : {true, false})
            for (const bool slow : {false, true})
                for (const bool took : {false, true}) {
                    const CutCase c{progress, catalogue, slow, took};
                    SCOPED_TRACE(cutName(c));
                    dev->slowInfo = false;
                    dev->shownVersion = "1.0.0";
                    unplug();
                    plug();
                    if (catalogue) {
                        ASSERT_EQ(dev->startUpgrade(url, 0x02, md5), 0);
                        emit v->getSessionManager()->downLoadFirmFinish(url, file);
                        settle();
                    } else {
                        ASSERT_EQ(start(dev, file, 0x02), 0);
                    }
                    ASSERT_EQ(dev->getState(), AbstractDevice::Updating);
                    dev->progress(progress);
                    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
                    QSignalSpy settled(v.get(), &Vyrnos::upgradeSettled);
                    unplug();
                    ASSERT_EQ(notice.count(), 1);
                    EXPECT_EQ(notice[0][1].toString(),
                              QStringLiteral("Upgrade of TB-10 of %1 TB-1 interrupted at %2 %: the device was "
                                             "disconnected")
                                  .arg(name)
                                  .arg(progress));
                    const QVariantMap kept = v->interruptedUpgrade("TB-1");
                    EXPECT_EQ(kept.value("progress").toInt(), progress);
                    EXPECT_EQ(kept.value("source").toString(), catalogue ? url : file);
                    EXPECT_EQ(kept.value("version").toString(), catalogue ? "2.0.0" : "");
                    EXPECT_EQ(kept.value("local").toBool(), !catalogue);
                    EXPECT_EQ(kept.value("fileUsable").toBool(), !catalogue);

                    dev->shownVersion = took ? "2.0.0" : "1.0.0";
                    dev->slowInfo = slow;
                    notice.clear();
                    plug();
                    if (slow) {
                        EXPECT_EQ(notice.count(), 0) << "nothing offered before the device has said its version";
                        EXPECT_EQ(settled.count(), 0);
                        EXPECT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 1);
                        dev->sayInfo();
                        QCoreApplication::processEvents();
                    }
                    // A local file names no version: a unit back with
                    // another one (its loader's, maybe) is no proof.
                    if (took && catalogue) {
                        EXPECT_EQ(notice.count(), 0) << "no question";
                        ASSERT_EQ(settled.count(), 1);
                        EXPECT_EQ(settled[0][1].toString(),
                                  QStringLiteral("The upgrade of TB-10 of %1 TB-1 was completed after all: the device "
                                                 "now reports version 2.0.0.")
                                      .arg(name));
                        EXPECT_EQ(dev->card(), "success");
                        EXPECT_EQ(v->upgradeFailureReason("TB-1"), "");
                        EXPECT_TRUE(v->interruptedUpgrade("TB-1").isEmpty());
                        EXPECT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 0);
                        EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "success");
                        continue;
                    }
                    ASSERT_EQ(notice.count(), 1);
                    EXPECT_EQ(notice[0][1].toString(),
                              QStringLiteral("The last upgrade of TB-10 of %1 TB-1 was interrupted at %2 % when the "
                                             "device was disconnected. Upgrade it again?")
                                  .arg(name)
                                  .arg(progress));
                    EXPECT_TRUE(notice[0][2].toBool());
                    EXPECT_EQ(settled.count(), 0);
                    EXPECT_EQ(dev->card(), "error");
                    EXPECT_EQ(v->upgradeFailureReason("TB-1"), "device disconnected");
                    EXPECT_EQ(v->interruptedUpgrade("TB-1").value("progress").toInt(), progress);
                    // The device restarts into the version after all: the
                    // question its answer settles is withdrawn (a local
                    // file's version is not known: it stays).
                    dev->shownVersion = "2.0.0";
                    dev->sayInfo();
                    QCoreApplication::processEvents();
                    if (!catalogue) {
                        EXPECT_EQ(settled.count(), 0);
                        EXPECT_FALSE(v->interruptedUpgrade("TB-1").isEmpty());
                        v->getDatabaseManager()->removeInterruptedUpgrade("TB-1");
                        continue;
                    }
                    ASSERT_EQ(settled.count(), 1);
                    EXPECT_TRUE(settled[0][1].toString().contains("now reports version 2.0.0"));
                    EXPECT_EQ(dev->card(), "success");
                    EXPECT_TRUE(v->interruptedUpgrade("TB-1").isEmpty());
                }
}

// "Upgrade Again" starts the record's own upgrade (its package, units and
// MD5), once the device has said what it is.
TEST_P(ProtocolUpgradeTable, UpgradeAgainStartsWhatTheRecordHolds)
{
    ASSERT_EQ(start(dev, file, 0x04), 0);
    dev->progress(70);
    unplug();
    dev->slowInfo = true;
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    plug();
    EXPECT_EQ(notice.count(), 0);
    dev->sayInfo();
    QCoreApplication::processEvents();
    ASSERT_EQ(notice.count(), 1);
    ASSERT_TRUE(notice[0][2].toBool());
    ASSERT_EQ(v->retryInterruptedUpgrade("TB-1"), 0);
    settle();
    int runDst = 0;
    QString runSource;
    ASSERT_TRUE(v->getUpgradeCoordinator()->runningFor("TB-1", &runDst, &runSource));
    EXPECT_EQ(runDst, 0x04);
    EXPECT_EQ(runSource, file);
    EXPECT_EQ(v->runningUpgrade("TB-1").value("source").toString(), file);
    dev->end(true);
}

// A cut upgrade is for units, not rows. Generated returns of the chain
// (units swapped, moved, gone, replaced, doubled, without a serial number,
// each back with the version it was given or another): the record is
// "completed after all" only when the very unit it was for is back, alone
// with its serial number, reporting the version it was given; "Upgrade
// Again" reaches that unit where it is now, or is refused naming it, and
// nothing reaches another unit.
TEST_P(ProtocolUpgradeTable, CutUnitIsJudgedAndOfferedAgainByWhoItIs)
{
    std::mt19937 rng(20261216);
    const QStringList base{"TB-10", "TB-11", "TB-12"};
    for (int round = 0; round < 40; ++round) {
        const int target = int(rng() % 3);
        const bool named = rng() % 4 != 0;  // the package's version is known
        const QString given = QStringLiteral("2.0.0");
        v->getUpgradeCoordinator()->setVersionOf(
            [this, named, given](const QString& source, const QString&) { return named && source == file ? given : QString(); });
        // The chain the device comes back with.
        QStringList back = base;
        std::shuffle(back.begin(), back.end(), rng);
        const int change = int(rng() % 6);
        const QString cut = base[target];
        switch (change) {
        case 1:
            back.removeAll(cut);  // the unit left
            break;
        case 2:
            back[back.indexOf(cut)] = QStringLiteral("TB-19");  // replaced by another
            break;
        case 3:
            back.insert(int(rng() % (back.size() + 1)), cut);  // a second unit with its serial number
            break;
        case 4:
            back[back.indexOf(cut)] = QString();  // it reports no serial number
            break;
        case 5:
            back.removeAt(int(rng() % back.size()));  // one unit left, maybe another
            break;
        default:
            break;  // only moved
        }
        QHash<QString, QString> versions;
        for (const QString& u : back)
            versions.insert(u, rng() % 2 ? given : QStringLiteral("1.0.0"));
        const std::string what = QStringLiteral("round %1: cut %2 (%3); back as [%4]")
                                     .arg(round)
                                     .arg(cut, named ? "version named" : "no version")
                                     .arg(back.join(", "))
                                     .toStdString();
        SCOPED_TRACE(what);

        dev->unitNames = base;
        dev->unitVersion.clear();
        dev->shownVersion = "1.0.0";
        unplug();
        plug();
        ASSERT_EQ(start(dev, file, 0x02 << target), 0);
        ASSERT_EQ(dev->flashedDst, 0x02 << target);
        dev->progress(int(rng() % 101));
        unplug();
        ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 1);

        // What the user needs, written apart from the program's rule.
        const int copies = int(back.count(cut));
        const bool present = !cut.isEmpty() && copies == 1;
        const int row = present ? int(back.indexOf(cut)) : -1;
        const bool took = present && named && versions.value(cut) == given;

        dev->unitNames = back;
        dev->unitVersion = versions;
        QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
        QSignalSpy settled(v.get(), &Vyrnos::upgradeSettled);
        const int flashesBefore = dev->flashes;
        plug();
        if (took) {
            EXPECT_EQ(notice.count(), 0);
            ASSERT_EQ(settled.count(), 1);
            EXPECT_TRUE(settled[0][1].toString().contains(cut)) << settled[0][1].toString().toStdString();
            EXPECT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 0);
            EXPECT_EQ(askProgress()["Param"].toObject()["state"].toString(), "success");
            continue;
        }
        EXPECT_EQ(settled.count(), 0) << "nothing is told as done";
        ASSERT_EQ(notice.count(), 1);
        EXPECT_TRUE(notice[0][1].toString().contains(cut)) << "the notice names the unit";
        EXPECT_EQ(notice[0][2].toBool(), present) << "offered again only where the unit can be reached";
        ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 1);
        EXPECT_EQ(v->interruptedUpgrade("TB-1").value("dst").toInt(), present ? 0x02 << row : 0);

        const int rc = v->retryInterruptedUpgrade("TB-1");
        settle();
        if (present) {
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(dev->flashes, flashesBefore + 1);
            EXPECT_EQ(dev->flashedDst, 0x02 << row) << "the cut unit where it is now";
            dev->end(false);
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(dev->flashes, flashesBefore) << "nothing is sent";
            EXPECT_TRUE(v->upgradeFailureReason("TB-1").contains(cut.isEmpty() ? QStringLiteral("TB-1") : cut))
                << v->upgradeFailureReason("TB-1").toStdString();
            EXPECT_EQ(v->getDatabaseManager()->interruptedUpgrade("TB-1", nullptr), 1) << "the record stays";
        }
        v->getDatabaseManager()->removeInterruptedUpgrade("TB-1");
    }
}

// The units an upgrade is for are turned into a destination when the file
// is handed over, against the chain as the device reports it then: a unit
// that moved while its file was checked is followed, one that left is sent
// nothing and named.
TEST_P(ProtocolUpgradeTable, UnitsAreAddressedWhereTheyAreWhenTheFileIsSent)
{
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "the unit left" : "the units swapped");
        dev->unitNames.clear();
        unplug();
        plug();
        dev->hold = std::make_shared<TableDevice::Gate>();
        const auto gate = dev->hold;
        const int flashesBefore = dev->flashes;
        ASSERT_EQ(dev->startUpgrade(file, 0x02, QString()), 0);  // TB-10
        ASSERT_TRUE(gate->entered.tryAcquire(1, 10000));
        dev->recable(left ? QStringList{"TB-11", "TB-12"} : QStringList{"TB-11", "TB-10", "TB-12"});
        QCoreApplication::processEvents();
        gate->release.release();
        settle();
        dev->hold.reset();
        if (!left) {
            ASSERT_EQ(dev->flashes, flashesBefore + 1);
            EXPECT_EQ(dev->flashedDst, 0x04);
            dev->end(true);
            EXPECT_EQ(dev->card(0), "") << "TB-11 was not upgraded";
            EXPECT_EQ(dev->card(1), "success");
        } else {
            EXPECT_EQ(dev->flashes, flashesBefore) << "nothing reaches TB-11, now in its row";
            EXPECT_TRUE(v->upgradeFailureReason("TB-1").contains("TB-10"));
            EXPECT_EQ(dev->card(0), "");
        }
    }
}

// An order starts only on its own device once that has said who it is;
// the return of a device of any kind starts its queued orders.
TEST_P(RunningUpgradeTable, QueuedOrderWaitsUntilItsDeviceHasSaidWhoItIs)
{
    DeviceUpdateManager* queue = v->getDeviceUpdateManager();
    unplug();
    dev->slowInfo = true;
    // Ordered while the device is away.
    ASSERT_TRUE(order(0x02, "https://fw.example/a.bin")["data"].toObject()["Param"].toObject()["Result"].toBool(false));
    ASSERT_EQ(queue->count(), 1);
    QSignalSpy asked(v->getSessionManager(), &SessionManager::downLoadFirmStart);
    plug();
    v->updateSettleTimer()->stop();
    v->startQueuedUpgrades();
    EXPECT_FALSE(queue->getTask("TB-1")->started) << "not before the device has said who it is";
    EXPECT_EQ(asked.count(), 0);
    dev->sayInfo();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitFor([&] { return asked.count() > 0; }, 30000)) << "its return starts the order";
}

// "Upgrade Again" that fails again is told at once, naming the unit, and
// the device's page is asked for (not only shown when the user opens it).
TEST_P(RunningUpgradeTable, UpgradeAgainThatFailsIsToldNamingTheUnit)
{
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(30);
    unplug();
    plug();
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    QSignalSpy failed(v.get(), &Vyrnos::retriedUpgradeFailed);
    ASSERT_EQ(v->retryInterruptedUpgrade("TB-1"), 0);
    settle();
    dev->end(false, QStringLiteral("the device refused the upgrade"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "TB-1");
    ASSERT_EQ(notice.count(), 1);
    const QString text = notice[0][1].toString();
    EXPECT_TRUE(text.contains("the device refused the upgrade")) << text.toStdString();
    EXPECT_TRUE(text.contains(GetParam() == Kind::Protocol ? QStringLiteral("TB-10 of ") : QStringLiteral("TB-1")))
        << text.toStdString();
    EXPECT_FALSE(notice[0][2].toBool());
    // A success says nothing more.
    unplug();
    plug();
}

// A cut upgrade whose local file is known to be gone is not offered again:
// the notice says why.
TEST_P(RunningUpgradeTable, UpgradeAgainIsNotOfferedForAFileKnownToBeGone)
{
    ASSERT_EQ(start(dev, file, 0x02), 0);
    dev->progress(30);
    unplug();
    ASSERT_TRUE(QFile::remove(file));
    QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
    plug();
    ASSERT_EQ(notice.count(), 1);
    EXPECT_FALSE(notice[0][2].toBool()) << notice[0][1].toString().toStdString();
    EXPECT_TRUE(notice[0][1].toString().contains(file)) << notice[0][1].toString().toStdString();
}
