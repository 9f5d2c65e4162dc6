// The facade: its construction and shut-down order, init on temporary
// databases with simulated devices, the hot-plug handler (filter, brand,
// model row, re-plug, delayed init, failed connections), the serial-number
// restore, the detector's path matching and the sysfs look-up of a device's
// video nodes.
#include "abstractdevice.h"
#include "cloud/deviceupdatemanager.h"
#include "cloud/messagehandler.h"
#include "cloud/sessionmanager.h"
#include "cloud/upgradecoordinator.h"
#include "configmanager.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicedetector.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "facadefixture.h"
#include "fakecloud.h"
#include "probedevice.h"
#include "vyrnos.h"

#include <devsim/devsim.h>
#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <vector>

#include <functional>

namespace {

// Two models of our own (vendor 0x7777) besides the protocol library's
// camera, whose ids the library needs to open it.
const char* const kTable
    = "productId,vendorId,brand,model,product,name,device_type,device_vendor_enum,overwrite_sn,delay_init,slug\n"
      "42156,1317,Ostravel,ZQ67,ZQ67,Camera ZQ67,Camera,0,0,0,zq67\n"
      "1,30583,Ostravel,PRB1,PRB1,Probe One,Camera,0,0,0,prb1\n"
      "2,30583,Pellicon,PRB2,PRB2,Probe Two,Camera,0,OV24A4AC0042,40,prb2\n"
      "2,30583,Quorisk,PRB2Q,PRB2,Probe Two Q,Camera,0,0,0,prb2q\n";

class FacadeTest : public FacadeFixture
{
protected:
    void SetUp() override
    {
        prepare("('software_brand', 'Ostravel'), ('theme', 'light'), ('enable_room', '0')", kTable);
        DeviceKinds::setDefaultKind<ProbeDevice>();
        ProbeDevice::forcedConnectResult() = 0;
    }

    static ProbeDevice* probe(AbstractDevice* d) { return qobject_cast<ProbeDevice*>(d); }

    // Room mode on, bound to room-5 of the fake cloud.
    void bindRoom(const fake::Cloud& cloud)
    {
        SQLite::Database sys((tmp.path() + "/sys/config.db").toStdString(), SQLite::OPEN_READWRITE);
        sys.exec("DELETE FROM config WHERE key = 'enable_room'");
        SQLite::Statement st(sys, "INSERT INTO config VALUES (?, ?)");
        QMap<QString, QString> cfg = cloud.config();
        cfg.insert("room_id", "room-5");
        for (auto it = cfg.cbegin(); it != cfg.cend(); ++it) {
            st.bind(1, it.key().toStdString());
            st.bind(2, it.value().toStdString());
            st.exec();
            st.reset();
        }
    }
};

// ---------------------------------------------------------------------------

TEST(FacadeOrder, ManagersAreBuiltAndReleasedInTheirFixedOrder)
{
    Vyrnos::clearLifecycleTrace();
    {
        Vyrnos v;
    }
    const QStringList expected{
        "+DeviceDetector",      "+SessionManager",      "+MessageBuilder",  "+MessageHandler",
        "+DeviceManager",       "+ConfigManager",       "+DatabaseManager", "+DeviceInfoManager",
        "+DeviceConfigManager", "+DeviceUpdateManager", "-DeviceManager",   "-DeviceUpdateManager",
        "-DeviceConfigManager", "-DeviceInfoManager",   "-DatabaseManager", "-ConfigManager",
        "-MessageHandler",      "-MessageBuilder",      "-SessionManager",  "-DeviceDetector"};
    EXPECT_EQ(Vyrnos::lifecycleTrace(), expected);
}

TEST(FacadeOrder, ParentsAndProperties)
{
    Vyrnos v;
    EXPECT_EQ(v.getDeviceManager()->parent(), &v);
    EXPECT_EQ(v.getDeviceInfoManager()->parent(), &v);
    EXPECT_EQ(v.getDeviceConfigManager()->parent(), &v);
    EXPECT_EQ(v.getDeviceUpdateManager()->parent(), &v);
    EXPECT_EQ(v.getConfigManager()->parent(), nullptr);
    EXPECT_EQ(v.getDatabaseManager()->parent(), nullptr);

    // Writing a property stores nothing and only notifies.
    QSignalSpy changed(&v, &Vyrnos::deviceManagerChanged);
    DeviceManager* before = v.getDeviceManager();
    EXPECT_TRUE(v.setProperty("deviceManager", QVariant::fromValue<DeviceManager*>(nullptr)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(v.property("deviceManager").value<DeviceManager*>(), before);
}

TEST(FacadeOrder, InstanceIsOneObjectAndNeverRebuiltAfterItsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Vyrnos* a = Vyrnos::instance();
            const bool same = a && Vyrnos::instance() == a && a->parent() == nullptr && a->parentItem() == nullptr;
            Vyrnos::release();
            const bool gone = Vyrnos::instance() == nullptr && Vyrnos::instance() == nullptr;
            std::exit(same && gone ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------

TEST_F(FacadeTest, InitListsHistoryAndPresentDevicesBeforeInitDone)
{
    auto v = makeFacade();
    DatabaseManager* db = v->getDatabaseManager();
    ASSERT_GE(db->setConfigData("theme", "dark"), 0);  // the user's value wins
    ASSERT_GE(db->replaceDeviceRecord("HIST-1", "Old Probe", "PRB1", "1.0", "1.1"), 0);
    devsim::Simulator::instance().add("orvix", simCamera("sim:cam:1", "OV24A4AC0007"));

    int listedAtInitDone = -1;
    int onlineAtInitDone = -1;
    QObject::connect(v.get(), &Vyrnos::initDone, [&] {
        DeviceManager* dm = v->getDeviceManager();
        listedAtInitDone = dm->deviceCount();
        onlineAtInitDone = 0;
        dm->forEach([&](AbstractDevice* d) { onlineAtInitDone += d->getState() == 1; });
    });
    v->init();

    EXPECT_EQ(listedAtInitDone, 2);
    EXPECT_EQ(onlineAtInitDone, 1);
    DeviceManager* dm = v->getDeviceManager();
    AbstractDevice* hist = dm->getDeviceBySerialNumber("HIST-1");
    ASSERT_TRUE(hist);
    EXPECT_EQ(hist->getState(), 0);
    ProbeDevice* cam = probe(dm->findByPath("sim:cam:1"));
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->hasAccessor());
    EXPECT_EQ(cam->getSerialNumberUsb(), "OV24A4AC0007");
    EXPECT_EQ(cam->brand(), "Ostravel");

    // Stored settings, system then user; later changes go to the user database.
    ConfigManager* cm = v->getConfigManager();
    EXPECT_EQ(cm->getConfig("theme").toString(), "dark");
    EXPECT_EQ(cm->getConfig("software_brand").toString(), "Ostravel");
    cm->setConfig("language_code", 59);
    QString stored;
    db->getConfigData("language_code", stored, true);
    EXPECT_EQ(stored, "59");
    EXPECT_STREQ(v->getDeviceConfigManager()->getBrand(), "Ostravel");

    // The hourly check is armed 2,000 ms after init, not before.
    EXPECT_FALSE(v->firmwareCheckTimer()->isActive());
    EXPECT_TRUE(waitFor([&] { return v->firmwareCheckTimer()->isActive(); }, 4000));
    EXPECT_EQ(v->firmwareCheckTimer()->interval(), 3600000);
}

// Room mode on: the link coming up reports the listed devices, room commands
// reach the devices through the facade and are acknowledged, and a catalogue
// pass asks once per slug.
TEST_F(FacadeTest, RoomLinkReportsDevicesAndCarriesRemoteCommands)
{
    fake::Cloud cloud;
    ASSERT_TRUE(cloud.start());
    cloud.setCatalogue("zq67", R"({"data":[]})");
    bindRoom(cloud);
    devsim::Simulator::instance().add("orvix", simCamera("sim:cam:room", "OV24A4AC0009"));
    auto v = makeFacade();
    v->init();
    ProbeDevice* cam = probe(v->getDeviceManager()->findByPath("sim:cam:room"));
    ASSERT_TRUE(cam);
    cam->setSerialNumber("CAM-9");

    // A state change after the link is up reports the device list again.
    ASSERT_TRUE(waitFor([&] { return cloud.room.openClients() == 1; }, 8000));
    EXPECT_EQ(cloud.room.paths(), QStringList{"/room-5"});
    cam->setState(1);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& n : cloud.room.notifications())
                if (n.contains(R"("DevSN":"CAM-9")") && n.contains(R"("RoomId":"room-5")"))
                    return true;
            return false;
        },
        8000))
        << cloud.room.notifications().join("\n").toStdString();

    cloud.room.sendCommand(R"({"Class":"System","Method":"Reboot","Seq":3,"Param":{"SerialNumber":"CAM-9"}})");
    ASSERT_TRUE(waitFor([&] { return cloud.room.answers().size() == 1; }, 5000));
    EXPECT_EQ(cam->reboots.load(), 1);
    EXPECT_EQ(
        cloud.room.answers().at(0),
        R"({"code":0,"data":{"Class":"System","Method":"Reboot","Param":{"Result":true},"Seq":3},"msg":"success"})");

    // An upgrade order is queued and waits for the settle timer; a local path is refused.
    cloud.room.sendCommand(R"({"Method":"CloudUpgrade","Seq":4,"Param":{"Md5":"00112233445566778899aabbccddeeff",)"
                           R"("Url":"https://cdn.example/fw.bin","Destination":2,"SerialNumber":"CAM-9"}})");
    cloud.room.sendCommand(R"({"Method":"CloudUpgrade","Seq":5,"Param":{"Md5":"00112233445566778899aabbccddeeff",)"
                           R"("Url":"/tmp/fw.bin","Destination":2,"SerialNumber":"CAM-9"}})");
    // The refusal is answered too, with a non-zero code and its reason.
    ASSERT_TRUE(waitFor([&] { return cloud.room.answers().size() == 3; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(cloud.room.answers().size(), 3);
    EXPECT_EQ(
        cloud.room.answers().at(1),
        R"({"code":0,"data":{"Class":null,"Method":"CloudUpgrade","Param":{"Result":true},"Seq":4},"msg":"success"})");
    EXPECT_EQ(
        cloud.room.answers().at(2),
        R"({"code":1,"data":{"Class":null,"Method":"CloudUpgrade","Param":{"Reason":"the package address is not an http(s) address","Result":false},"Seq":5},"msg":"refused"})");
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 1);
    EXPECT_TRUE(v->updateSettleTimer()->isActive());

    v->getDeviceFirmwareStrApi();
    ASSERT_TRUE(waitFor([&] { return !cloud.catalogueQueries().isEmpty(); }, 5000));
    QTest::qWait(200);
    ASSERT_EQ(cloud.catalogueQueries().size(), 1);
    EXPECT_EQ(cloud.catalogueQueries().at(0).first, QByteArray("zq67"));

    // The version endpoint, for every listed model and for one cascade, as slots the pages can call.
    auto versionQueries = [&] { return cloud.api.requestsFor(fake::Cloud::kOtaPath).size(); };
    ASSERT_TRUE(QMetaObject::invokeMethod(v.get(), "getDeviceFirmwareVersion"));
    ASSERT_TRUE(waitFor([&] { return versionQueries() == 1; }, 5000));
    EXPECT_TRUE(cloud.api.requestsFor(fake::Cloud::kOtaPath).at(0).body.contains(R"("model":"ZQ67")"));
    ASSERT_TRUE(QMetaObject::invokeMethod(v.get(), "getCascadeFirmware", Q_ARG(AbstractDevice*, cam)));
    ASSERT_TRUE(waitFor([&] { return versionQueries() == 2; }, 5000));
}

// Orders for devices that are not here, each with a serial number of
// megabytes: every one is refused for its size over the link, none waits
// in the queue.
TEST_F(FacadeTest, OrdersWithOversizedMembersAreRefusedNotQueued)
{
    fake::Cloud cloud;
    ASSERT_TRUE(cloud.start());
    bindRoom(cloud);
    auto v = makeFacade();
    // The orders below keep this thread busy for long on a loaded machine:
    // sent before the program has read the upgrade answer, they would let
    // its connect time-out run out with the answer unread.
    QSignalSpy linked(v->getSessionManager(), &SessionManager::connected);
    v->init();
    ASSERT_TRUE(waitFor([&] { return cloud.room.openClients() == 1 && linked.count() == 1; }, 60000));
    constexpr int kOrders = 12;
    const QString serial(8 * 1024 * 1024, QLatin1Char('S'));
    for (int i = 0; i < kOrders; ++i)
        cloud.room.sendCommand(
            QStringLiteral(R"({"Method":"CloudUpgrade","Seq":%1,"Param":{"Md5":"00112233445566778899aabbccddeeff",)"
                           R"("Url":"https://cdn.example/fw.bin","Destination":2,"SerialNumber":"%2"}})")
                .arg(i)
                .arg(serial + QString::number(i)));
    // As long as answers keep coming: twelve messages of 8 MiB take their time
    // under the sanitizers or on a busy machine.
    for (int seen = 0; seen < kOrders; seen = cloud.room.answers().size())
        ASSERT_TRUE(waitFor([&] { return cloud.room.answers().size() > seen; }, 60000)) << seen;
    ASSERT_EQ(cloud.room.answers().size(), kOrders);
    for (int i = 0; i < kOrders; ++i)
        EXPECT_EQ(
            cloud.room.answers().at(i).toStdString(),
            QStringLiteral(
                R"({"code":1,"data":{"Class":null,"Method":"CloudUpgrade","Param":{"Reason":"\"SerialNumber\" is %1 bytes long, more than 384","Result":false},"Seq":%2},"msg":"refused"})")
                .arg(serial.size() + QString::number(i).size())
                .arg(i)
                .toStdString());
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
}

TEST(FacadeArrival, InterfaceFilterTable)
{
    struct Case
    {
        unsigned short usage, page, vid, pid;
        bool pass;
    } cases[] = {
        {0x82, 0x81, 0x1234, 0x5678, true},    {0x01, 0xFF00, 0x0525, 0xA4AC, true},
        {0x02, 0xFF00, 0x0525, 0xA4AC, false}, {0x01, 0xFF90, 0x1, 0x2, true},
        {0x05, 0x0B, 0x2A5F, 0x2005, true},    {0x05, 0x0B, 0x2A5F, 0x2006, false},
        {0x05, 0x0B, 0x2A60, 0x2005, false},   {0x01, 0x0B, 0x2A5F, 0x2005, false},
        {0x00, 0x00, 0x0, 0x0, false},         {0x82, 0xFF00, 0x0525, 0xA4AC, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vyrnos::isSupportedHidInterface(c.usage, c.page, c.vid, c.pid), c.pass)
            << std::hex << c.usage << " " << c.page << " " << c.vid << " " << c.pid;
}

TEST(FacadeArrival, BrandWordTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Ostravel Cam C3", "Ostravel"},
        {"room hub by PELLICON", "Pellicon"},
        // The list's order decides, not the string's.
        {"Tarvolo x Quorisk", "Quorisk"},
        {"SablentTarvolo", "Sablent"},
        {"Camera", ""},
        {"", ""},
    };
    for (const auto& [product, brand] : cases)
        EXPECT_EQ(Vyrnos::brandOfProductString(product), QString(brand)) << product;
}

namespace {
// A probe model's vendor interface at `path`, with the texts it points to.
struct ProbeInterface
{
    ProbeInterface(const char* p, unsigned short pid, const wchar_t* productText = L"",
                   const wchar_t* serialText = L"", const wchar_t* makerText = L"")
        : path(p), product(productText), serial(serialText), maker(makerText)
    {
        info.path = path.data();
        info.vendor_id = 0x7777;
        info.product_id = pid;
        info.usage_page = 0xFF00;
        info.usage = 0x01;
        if (!product.empty())
            info.product_string = product.data();
        if (!serial.empty())
            info.serial_number = serial.data();
        if (!maker.empty())
            info.manufacturer_string = maker.data();
    }
    QByteArray path;
    std::wstring product, serial, maker;
    hid_device_info info{};
};
}  // namespace

// What the user must hear of after start-up reaches the window's notices:
// a room link address that is not used (at init), a settings write that
// cannot be stored (when it fails); each once, announced by noticesPending.
TEST_F(FacadeTest, LaterNoticesReachTheWindowOnce)
{
    {
        SQLite::Database sys((tmp.path() + "/sys/config.db").toStdString(), SQLite::OPEN_READWRITE);
        sys.exec("DELETE FROM config WHERE key = 'enable_room'");
        sys.exec("INSERT INTO config VALUES ('enable_room', '1'), ('room_id', 'r1'), "
                 "('web_socket_url', 'ws://room.example/ws')");
    }
    auto v = makeFacade();
    QSignalSpy pending(v.get(), &Vyrnos::noticesPending);
    v->init();
    EXPECT_EQ(
        v->takeStartupNotices(),
        (QVariantList{QVariantMap{{"kind", "refused"}, {"key", "web_socket_url"}, {"path", "ws://room.example/ws"}}}));
    {
        SQLite::Database user((tmp.path() + "/user/config/config.db").toStdString(), SQLite::OPEN_READWRITE);
        user.exec("DROP TABLE config");
    }
    const int before = pending.count();
    v->getConfigManager()->setConfig("room_name", "A");
    v->getConfigManager()->setConfig("room_name", "B");
    ASSERT_TRUE(waitFor([&] { return pending.count() == before + 1; }));
    EXPECT_EQ(
        v->takeStartupNotices(),
        (QVariantList{QVariantMap{{"kind", "settings-unwritable"}, {"path", tmp.path() + "/user/config/config.db"}}}));
    QTest::qWait(50);
    EXPECT_EQ(pending.count(), before + 1);
    EXPECT_TRUE(v->takeStartupNotices().isEmpty());
}

TEST_F(FacadeTest, NoModelRowNoDevice)
{
    auto v = makeFacade();
    v->init();
    const int before = v->getDeviceManager()->deviceCount();
    ProbeInterface probe("sim:none", 0x0999);
    hid_device_info& info = probe.info;
    EXPECT_TRUE(v->onHidDeviceEvent(&info, true));  // passes the filter, but no model is known
    EXPECT_EQ(v->getDeviceManager()->deviceCount(), before);
    // A removal of a path nobody has changes nothing.
    EXPECT_FALSE(v->onHidDeviceEvent(&info, false));
    EXPECT_EQ(v->getDeviceManager()->deviceCount(), before);
}

TEST_F(FacadeTest, BrandPicksTheModelRow)
{
    auto v = makeFacade();
    v->init();
    ProbeInterface probe("sim:brand", 0x0002, L"QUORISK Probe");
    ProbeDevice::forcedConnectResult() = 1;  // nothing to open
    v->onHidDeviceEvent(&probe.info, true);
    AbstractDevice* d = v->getDeviceManager()->findByPath("sim:brand");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getDeviceConf()->get("model").toString(), "PRB2Q");
}

namespace {
// Info lines logged on this thread while it lives.
struct ArrivalLog
{
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtInfoMsg && QThread::currentThread() == QCoreApplication::instance()->thread())
            lines() << text;
    }
    ArrivalLog()
    {
        lines().clear();
        previous = qInstallMessageHandler(record);
    }
    ~ArrivalLog() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};
}  // namespace

// The arrival's lines keep their order although the open now starts first;
// an interface the program does not drive, and a removal, log one line.
TEST_F(FacadeTest, ArrivalIsLoggedLineByLineInItsOrder)
{
    auto v = makeFacade();
    v->init();
    ProbeInterface probe("sim:logged", 0x0002, L"QUORISK Probe", L"SN42", L"Quorisk Ltd");
    hid_device_info& info = probe.info;
    ProbeDevice::forcedConnectResult() = 1;  // nothing to open
    {
        ArrivalLog log;
        v->onHidDeviceEvent(&info, true);
        const QStringList want{
            "DectectedEvent: device[ usage_page:ff00,usage:0001 in path:sim:logged]",
            "=== Device Info ===",
            "Path: sim:logged",
            "Vendor ID: 0x7777",
            "Product ID: 0x0002",
            "Serial Number: SN42",
            "Release Number: 0",
            "Manufacturer String: Quorisk Ltd",
            "Product String: QUORISK Probe",
            "Usage Page: 65280",
            "Usage: 1",
            "Interface Number: 0",
            "==================",
            "Device passed filter check: vendor_id=0x7777, product_id=0x2",
            "Matched brand in product string: Quorisk",
            "Found device configuration for vendor_id=7777, product_id=2",
            "Device serial number: SN42",
            "Device replacement completed for path: sim:logged",
        };
        QStringList got;
        for (const QString& line : ArrivalLog::lines())
            if (line.startsWith("DectectedEvent") || want.contains(line) || line.startsWith("Device ")
                || line.startsWith("Matched") || line.startsWith("Found"))
                got << line;
        EXPECT_EQ(got.join("\n").toStdString(), want.join("\n").toStdString());
    }
    for (bool arrived : {true, false}) {
        ArrivalLog log;
        info.usage = arrived ? 0x02 : 0x01;  // an arrival on another interface, or the removal
        v->onHidDeviceEvent(&info, arrived);
        ASSERT_FALSE(ArrivalLog::lines().isEmpty());
        EXPECT_EQ(ArrivalLog::lines().first(),
                  QString("DectectedEvent: device[ usage_page:ff00,usage:%1 %2 path:sim:logged]")
                      .arg(arrived ? "0002" : "0001", arrived ? "in" : "out"));
        EXPECT_FALSE(ArrivalLog::lines().contains("=== Device Info ==="));
    }
}

// Devices handed over together (a hub) all start their opens before the
// first of their arrival blocks is written; the blocks keep their order.
TEST_F(FacadeTest, DevicesArrivingTogetherOpenBeforeTheirLinesAreWritten)
{
    auto v = makeFacade();
    v->init();
    ProbeDevice::forcedConnectResult() = 1;  // nothing to open
    ProbeInterface a("sim:together:a", 0x0002, L"QUORISK Probe", L"SN51", L"Quorisk Ltd");
    ProbeInterface b("sim:together:b", 0x0002, L"QUORISK Probe", L"SN52", L"Quorisk Ltd");
    a.info.next = &b.info;
    DeviceDetector* det = v->getDeviceDetector();
    det->setEnumeration([&] { return &a.info; }, [](hid_device_info*) {});
    // Each arrival line with the number of opens started when it was written.
    static DeviceManager* dm;
    static QStringList seen;
    dm = v->getDeviceManager();
    seen.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
              if (!text.startsWith("DectectedEvent"))
                  return;
              int opens = 0;
              for (const char* path : {"sim:together:a", "sim:together:b"})
                  if (auto* d = qobject_cast<ProbeDevice*>(dm->findByPath(path)))
                      opens += d->connects.load();
              seen << QString::number(opens) + " " + text.section("path:", 1);
          });
    det->eventSource()->deliver({{"sim:together:a", true}, {"sim:together:b", true}});
    const QStringList together = seen;
    seen.clear();
    det->eventSource()->deliver("sim:together:a", false);
    det->eventSource()->deliver("sim:together:a", true);  // alone: its open, then its lines
    qInstallMessageHandler(previous);
    det->setEnumeration({}, {});
    EXPECT_EQ(together.join(" | ").toStdString(), "2 sim:together:a] | 2 sim:together:b]");
    EXPECT_EQ(seen.join(" | ").toStdString(), "2 sim:together:a] | 3 sim:together:a]");
}

TEST_F(FacadeTest, ReplugReusesTheObjectWithItsConnectionsMadeOnce)
{
    auto v = makeFacade();
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    auto& sim = devsim::Simulator::instance();

    sim.add("orvix", simCamera("sim:cam:7", "OV24A4AC0007"));
    ASSERT_TRUE(waitFor([&] { return dm->findByPath("sim:cam:7") && dm->findByPath("sim:cam:7")->getState() == 1; }));
    ProbeDevice* dev = probe(dm->findByPath("sim:cam:7"));
    ASSERT_TRUE(dev);

    for (int round = 0; round < 2; ++round) {
        sim.remove("sim:cam:7");
        ASSERT_TRUE(waitFor([&] { return dev->getState() == 0; }));
        EXPECT_FALSE(dev->hasAccessor());
        EXPECT_EQ(dm->deviceCount(), 1);  // stays listed, offline
        sim.add("orvix", simCamera("sim:cam:7", "OV24A4AC0007"));
        ASSERT_TRUE(waitFor([&] { return dev->getState() == 1; }));
        EXPECT_EQ(probe(dm->findByPath("sim:cam:7")), dev);
    }
    EXPECT_EQ(dev->connects.load(), 3);
    EXPECT_TRUE(dev->hasAccessor());

    QSignalSpy cascades(dm, &DeviceManager::postCascadesChanged);
    QSignalSpy states(dm, &DeviceManager::deviceStateChanged);
    QSignalSpy infos(dm, &DeviceManager::sigDeviceInfoChanged);
    emit dev->postCascadesChanged();
    emit dev->stateChanged();
    emit dev->sigDeviceInfoUpdate(dev);
    QCoreApplication::processEvents();
    EXPECT_EQ(cascades.count(), 1);
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(infos.count(), 1);

    // The end of another request of the same units leaves a queued order;
    // the order's own end removes it.
    auto task = std::make_shared<UpdateTask>("OV24A4AC0007", 2, "u", "m");
    v->getDeviceUpdateManager()->addTask(task);
    emit v->getUpgradeCoordinator()->requestEnded("OV24A4AC0007", 2, 0, true);
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 1);
    emit v->getUpgradeCoordinator()->requestEnded("OV24A4AC0007", 2, task->order, true);
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0);
}

TEST_F(FacadeTest, FailedConnectionLeavesTheDeviceOffline)
{
    auto v = makeFacade();
    v->init();
    ProbeDevice::forcedConnectResult() = -1;
    devsim::Simulator::instance().add("orvix", simCamera("sim:cam:bad", "OV24A4AC0666"));
    DeviceManager* dm = v->getDeviceManager();
    ASSERT_TRUE(waitFor([&] { return dm->findByPath("sim:cam:bad") != nullptr; }));
    ProbeDevice* dev = probe(dm->findByPath("sim:cam:bad"));
    ASSERT_TRUE(waitFor([&] { return dev->connects.load() == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(dev->getState(), 0);
}

TEST_F(FacadeTest, DelayedInitRunsOncePerArrivalOfAModelThatAsksForIt)
{
    auto v = makeFacade();
    v->init();
    ProbeDevice::forcedConnectResult() = 1;  // the probes have no firmware to open
    hid_device_info info{};
    QByteArray p1("sim:delay"), p2("sim:nodelay");
    std::wstring sn1 = L"D-1", sn2 = L"N-1", product = L"Pellicon Probe";
    info.vendor_id = 0x7777;
    info.usage_page = 0xFF00;
    info.usage = 0x01;
    info.product_string = product.data();

    info.path = p1.data();
    info.product_id = 0x0002;  // delay_init 40
    info.serial_number = sn1.data();
    v->onHidDeviceEvent(&info, true);
    info.path = p2.data();
    info.product_id = 0x0001;  // delay_init 0
    info.serial_number = sn2.data();
    v->onHidDeviceEvent(&info, true);

    DeviceManager* dm = v->getDeviceManager();
    ProbeDevice* delayed = probe(dm->findByPath("sim:delay"));
    ProbeDevice* plain = probe(dm->findByPath("sim:nodelay"));
    ASSERT_TRUE(delayed && plain);
    delayed->setSerialNumber("D-1");
    plain->setSerialNumber("N-1");
    EXPECT_EQ(delayed->infoRequests.load(), 0);
    ASSERT_TRUE(waitFor([&] { return delayed->infoRequests.load() == 1; }));

    // Out and in again: the delayed initialisation runs again.
    info.path = p1.data();
    info.product_id = 0x0002;
    info.serial_number = sn1.data();
    v->onHidDeviceEvent(&info, false);
    v->onHidDeviceEvent(&info, true);
    ASSERT_TRUE(waitFor([&] { return delayed->infoRequests.load() == 2; }));
    QTest::qWait(80);
    EXPECT_EQ(delayed->infoRequests.load(), 2);
    EXPECT_EQ(plain->infoRequests.load(), 0);
}

TEST_F(FacadeTest, SerialNumberIsRestoredOnlyOnAnExplicitPair)
{
    struct Case
    {
        const char* name;
        QList<QPair<QString, QString>> tasks;
        QString deviceSn;     // what the device reports now
        QString overwriteSn;  // the row's overwrite_sn
        QStringList written;
        int tasksLeft;
    };
    const Case cases[] = {
        {"came_back_unchanged", {{"OV24A4AC0042", "X"}}, "OV24A4AC0042", "X", {}, 0},
        {"pair_names_the_reported_serial", {{"OLD-1", "FACTORY"}}, "FACTORY", "FACTORY", {"OLD-1"}, 0},
        {"no_pair_no_guess", {{"OTHER-UNIT", "Y"}}, "GARBAGE", "Y2", {}, 1},
        {"row_without_restore", {{"OLD-1", "FACTORY"}}, "FACTORY", "0", {}, 1},
        {"second_pair_matches", {{"A-1", "Z"}, {"OLD-2", "FACTORY"}}, "FACTORY", "FACTORY", {"OLD-2"}, 1},
    };
    for (const Case& c : cases) {
        auto v = makeFacade();
        DeviceConfig row;
        row.set("overwrite_sn", c.overwriteSn);
        AbstractDevice* d = v->getDeviceManager()->getOrCreateDevice("sim:ow", &row, c.deviceSn);
        ProbeDevice* dev = probe(d);
        dev->setSerialNumber(c.deviceSn.toUtf8().constData());
        for (const auto& t : c.tasks)
            v->addOverwriteSerialNumberTask(t.first, t.second);
        v->applyOverwriteSerialNumber(c.deviceSn, &row, dev);
        EXPECT_EQ(dev->infoRequests.load(), 1) << c.name;
        EXPECT_EQ(dev->overwrites, c.written) << c.name;
        EXPECT_EQ(v->overwriteSerialNumberTasks().size(), c.tasksLeft) << c.name;
    }
}

// Two devices of one model were upgraded and both came back reporting the
// model's stand-in number: in every order of return, each gets its own
// serial number back, never the other's.
TEST_F(FacadeTest, SerialNumberRestoreIsPairedWithTheDeviceItself)
{
    const QStringList olds{"OV24A4AC0011", "OV24A4AC0022", "OV24A4AC0033"};
    std::vector<int> order{0, 1, 2};
    int rounds = 0;
    do {
        for (int queued = 2; queued <= 3; ++queued) {
            auto v = makeFacade();
            DeviceConfig row;
            row.set("overwrite_sn", "FACTORY");
            std::vector<ProbeDevice*> devs;
            for (int i = 0; i < queued; ++i) {
                ProbeDevice* d = probe(v->getDeviceManager()->getOrCreateDevice(QString("sim:ow%1").arg(i), &row,
                                                                                olds[i]));
                d->setSerialNumber(olds[i].toUtf8().constData());
                devs.push_back(d);
            }
            // Each queues its restore as its upgrade starts, in list order.
            for (ProbeDevice* d : devs)
                v->addOverwriteSerialNumberTask(d, d->getSerialNumber(), "FACTORY");
            for (ProbeDevice* d : devs)
                d->setSerialNumber("FACTORY");
            std::string trail;
            for (int i : order) {
                if (i >= queued)
                    continue;
                trail += std::to_string(i) + " ";
                v->applyOverwriteSerialNumber("FACTORY", &row, devs[size_t(i)]);
            }
            SCOPED_TRACE("returned in the order " + trail);
            for (int i = 0; i < queued; ++i)
                EXPECT_EQ(devs[size_t(i)]->overwrites, QStringList{olds[i]}) << "device " << i;
            EXPECT_TRUE(v->overwriteSerialNumberTasks().isEmpty());
            ++rounds;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(rounds, 12);
}

TEST_F(FacadeTest, UpgradeReadyStartsTheQueuedTaskOnlyWhenOnline)
{
    auto v = makeFacade();
    DeviceConfig row;
    AbstractDevice* d = v->getDeviceManager()->getOrCreateDevice("sim:up", &row, "UP-1");
    DeviceUpdateManager* q = v->getDeviceUpdateManager();
    q->addTask(std::make_shared<UpdateTask>("UP-1", 0x06, "/fw.bin", "md5"));

    ProbeDevice* dev = probe(d);
    dev->setState(0);
    v->startUpgradeWhenReady(dev, "UP-1", 0x02);
    EXPECT_FALSE(q->getTask("UP-1")->started);
    dev->setState(1);
    v->startUpgradeWhenReady(dev, "UP-1", 0x02);
    EXPECT_FALSE(q->getTask("UP-1")->started) << "not before the device has said who it is";
    dev->setSerialNumber("UP-1");
    v->getDeviceManager()->onDeviceInfoUpdate(dev);
    v->startUpgradeWhenReady(dev, "UP-1", 0x02);
    EXPECT_TRUE(q->getTask("UP-1")->started);
    // A merge never reaches an upgrade that has started.
    q->addTask(std::make_shared<UpdateTask>("UP-1", 0x08, "/fw.bin", "md5"));
    EXPECT_EQ(q->getTask("UP-1", 0x02)->dst, 0x06);
    EXPECT_EQ(q->count(), 2);
}

TEST_F(FacadeTest, RemoteUpgradesSettleThenStartOncePerTask)
{
    auto v = makeFacade();
    v->init();
    DeviceConfig row;
    ProbeDevice* dev = probe(v->getDeviceManager()->getOrCreateDevice("sim:remote", &row, "R-1"));
    dev->setSerialNumber("R-1");
    dev->setState(1);
    v->getDeviceManager()->onDeviceInfoUpdate(dev);  // it has said who it is
    // Orders come from the room link's message handler, wired by init.
    MessageHandler* handler = v->getMessageHandler();
    emit handler->sigDeviceUpdate("R-1", 0x02, "https://fw.example/a.bin", "m");
    emit handler->sigDeviceUpdate("R-1", 0x04, "https://fw.example/a.bin", "m");
    EXPECT_TRUE(v->updateSettleTimer()->isActive());
    EXPECT_EQ(v->updateSettleTimer()->interval(), 2000);
    ASSERT_EQ(v->getDeviceUpdateManager()->count(), 1);
    ASSERT_TRUE(waitFor([&] { return dev->upgradeDst == 0x06; }, 5000));
    EXPECT_EQ(dev->upgradeUrl, "https://fw.example/a.bin");
    EXPECT_TRUE(v->getDeviceUpdateManager()->getTask("R-1")->started);
    // A later settle does not flash the device again.
    dev->upgradeDst = -1;
    v->startQueuedUpgrades();
    EXPECT_EQ(dev->upgradeDst, -1);
    QStringList answers;
    handler->setSendFunction([&answers](const QString& t) { answers << t; });
    handler->webSocketMessage(R"({"Class":"System","Method":"Reboot","Seq":2,"Param":{"SerialNumber":"R-1"}})");
    EXPECT_EQ(dev->reboots.load(), 1);
    EXPECT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.value(0).contains(R"("msg":"success")")) << answers.value(0).toStdString();
}

// The quit prompt asks which devices are being upgraded: those whose
// upgrade the owner runs, not whatever state a device shows.
TEST_F(FacadeTest, RunningUpgradesAreNamedAndAnnounced)
{
    auto v = makeFacade();
    DeviceConfig row;
    ProbeDevice* a = probe(v->getDeviceManager()->getOrCreateDevice("sim:a", &row, "A-1"));
    a->setSerialNumber("A-1");
    a->setState(1);
    QSignalSpy changed(v.get(), &Vyrnos::upgradeRunningChanged);
    v->getDeviceManager()->setStateByPtr(a, 2);
    EXPECT_FALSE(v->upgradeRunning());
    EXPECT_TRUE(v->updatingDeviceNames().isEmpty());
    EXPECT_EQ(changed.count(), 0);
    // A kind that cannot flash is refused and never counts as running.
    v->getDeviceManager()->setStateByPtr(a, 1);
    QSignalSpy fin(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded);
    EXPECT_NE(v->getUpgradeCoordinator()->startUpgrade(a, "/fw.bin", 0x02, QString(), QString(), false), 0);
    EXPECT_EQ(fin.count(), 1);
    EXPECT_FALSE(v->property("upgradeRunning").toBool());
}

// Devices report their record on every start; what the history already
// holds is not written again (each write waits for the disk).
TEST_F(FacadeTest, UnchangedDeviceRecordsAreNotWrittenAgain)
{
    auto v = makeFacade();
    DatabaseManager* db = v->getDatabaseManager();
    ASSERT_GE(db->replaceDeviceRecord("KEEP-1", "Probe", "PRB1", "1.0", "1.1"), 0);
    v->init();
    auto stored = [&] {
        QStringList rows;
        db->enumerateDeviceRecords([&](const QString& sn, const QString& name, const QString&, const QString& cur,
                                       const QString&) { rows << sn + "/" + name + "/" + cur; });
        return rows;
    };
    // Behind the program's back, so that a write would show.
    {
        SQLite::Database raw((tmp.path() + "/user/device/device_history_record.db").toStdString(),
                             SQLite::OPEN_READWRITE);
        raw.exec("DELETE FROM device_history_record");
    }
    v->storeDeviceRecord("KEEP-1", "Probe", "PRB1", "1.0", "1.1");
    EXPECT_TRUE(stored().isEmpty());
    v->storeDeviceRecord("KEEP-1", "Probe", "PRB1", "1.2", "1.2");  // upgraded
    EXPECT_EQ(stored(), QStringList({"KEEP-1/Probe/1.2"}));
    v->storeDeviceRecord("NEW-1", "Other", "PRB1", "2.0", "2.0");
    EXPECT_EQ(stored().size(), 2);
}

// The kernel hands a freed node to the next device: a different device at
// a path a listed device had is a new arrival, and the old device keeps its
// identity (offline, then back under its serial number elsewhere).
TEST_F(FacadeTest, AReusedNodeGivesAnotherDeviceItsOwnObject)
{
    auto v = makeFacade();
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    auto& sim = devsim::Simulator::instance();
    auto probeAt = [](const std::string& path, const char* vid, const char* pid, const std::string& serial) {
        nlohmann::json d = simCamera(path, serial);
        d["vid"] = vid;
        d["pid"] = pid;
        d["product"] = "Ostravel Probe";
        return d;
    };
    auto online = [&](const char* path) {
        AbstractDevice* d = dm->findByPath(path);
        return d && d->getState() == 1;
    };

    sim.add("orvix", simCamera("sim:node:0", "OV24A4AC0067"));
    ASSERT_TRUE(waitFor([&] { return online("sim:node:0"); }));
    AbstractDevice* cam = dm->findByPath("sim:node:0");
    EXPECT_EQ(cam->getDeviceConf()->get("model").toString(), "ZQ67");
    sim.remove("sim:node:0");
    ASSERT_TRUE(waitFor([&] { return cam->getState() == 0; }));

    struct Case
    {
        const char* what;
        const char* vid;
        const char* pid;
        std::string serial;
        const char* model;
    };
    const Case cases[] = {
        {"another product", "0x7777", "0x0001", "PRB-0001", "PRB1"},
        {"the same product, another serial number", "0x0525", "0xA4AC", "OV24A4AC0068", "ZQ67"},
    };
    int listed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.add("orvix", probeAt("sim:node:0", c.vid, c.pid, c.serial));
        ASSERT_TRUE(waitFor([&] { return online("sim:node:0"); }));
        AbstractDevice* other = dm->findByPath("sim:node:0");
        EXPECT_NE(other, cam);
        EXPECT_EQ(other->getDeviceConf()->get("model").toString(), c.model);
        EXPECT_EQ(other->getSerialNumberUsb(), QString::fromStdString(c.serial));
        EXPECT_EQ(dm->deviceCount(), ++listed);
        EXPECT_EQ(cam->getState(), 0);
        EXPECT_EQ(cam->getDeviceConf()->get("model").toString(), "ZQ67");
        sim.remove("sim:node:0");
        ASSERT_TRUE(waitFor([&] { return other->getState() == 0; }));
    }

    // The same device back at that node is the same object.
    sim.add("orvix", probeAt("sim:node:0", "0x7777", "0x0001", "PRB-0001"));
    ASSERT_TRUE(waitFor([&] { return online("sim:node:0"); }));
    AbstractDevice* probeDev = dm->findByPath("sim:node:0");
    EXPECT_EQ(probeDev->getSerialNumberUsb(), "PRB-0001");
    EXPECT_EQ(dm->deviceCount(), listed);

    // The first camera plugged elsewhere finds its own object; the device
    // now at its old node stays listed and online.
    sim.add("orvix", simCamera("sim:node:1", "OV24A4AC0067"));
    ASSERT_TRUE(waitFor([&] { return online("sim:node:1"); }));
    EXPECT_EQ(dm->findByPath("sim:node:1"), cam);
    EXPECT_EQ(dm->findByPath("sim:node:0"), probeDev);
    EXPECT_EQ(probeDev->getState(), 1);
    EXPECT_EQ(dm->deviceCount(), listed);
}

// "Remove Offline Device" forgets the history records; the same device
// plugged again is recorded again, in this run and after a restart.
TEST_F(FacadeTest, RemovedOfflineDevicesAreRecordedAgainWhenTheyComeBack)
{
    auto stored = [](DatabaseManager* db) {
        QStringList rows;
        db->enumerateDeviceRecords(
            [&](const QString& sn, const QString&, const QString&, const QString&, const QString&) { rows << sn; });
        return rows;
    };
    {
        auto v = makeFacade();
        DatabaseManager* db = v->getDatabaseManager();
        ASSERT_GE(db->replaceDeviceRecord("GONE-1", "Probe", "PRB1", "1.0", "1.1"), 0);
        v->init();
        v->storeDeviceRecord("GONE-1", "Probe", "PRB1", "1.0", "1.1");  // what it reports on every start
        v->remOfflineDevices();
        EXPECT_TRUE(stored(db).isEmpty());
        EXPECT_EQ(v->getDeviceManager()->deviceCount(), 0);

        // Plugged again in the same run: its report is written again.
        v->storeDeviceRecord("GONE-1", "Probe", "PRB1", "1.0", "1.1");
        EXPECT_EQ(stored(db), QStringList{"GONE-1"});
        // And a report of what is stored is still not written twice.
        {
            SQLite::Database raw((tmp.path() + "/user/device/device_history_record.db").toStdString(),
                                 SQLite::OPEN_READWRITE);
            raw.exec("DELETE FROM device_history_record");
        }
        v->storeDeviceRecord("GONE-1", "Probe", "PRB1", "1.0", "1.1");
        EXPECT_TRUE(stored(db).isEmpty());
        v->storeDeviceRecord("GONE-1", "Probe", "PRB1", "1.0", "1.1");
        v->storeDeviceRecord("GONE-1", "Probe", "PRB1", "1.1", "1.1");
        EXPECT_EQ(stored(db), QStringList{"GONE-1"});
    }
    // After a restart it is listed offline again.
    auto v = makeFacade();
    v->init();
    AbstractDevice* d = v->getDeviceManager()->getDeviceBySerialNumber("GONE-1");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getState(), 0);
}

// Devices connected to simulated hardware when the facade goes: every
// device's library threads are joined before the databases are released
// (the sanitizer builds run this too).
TEST_F(FacadeTest, TeardownWithConnectedDevices)
{
    auto v = makeFacade();
    for (int i = 0; i < 4; ++i)
        devsim::Simulator::instance().add(
            "orvix", simCamera("sim:cam:t" + std::to_string(i), "OV24A4AC010" + std::to_string(i)));
    v->init();
    int online = 0;
    v->getDeviceManager()->forEach([&](AbstractDevice* d) { online += probe(d)->hasAccessor(); });
    EXPECT_EQ(online, 4);
    // Library threads store device records while the facade goes away.
    QPointer<DeviceManager> dm = v->getDeviceManager();
    v.reset();
    EXPECT_TRUE(dm.isNull());
}

// ---------------------------------------------------------------------------

struct EnumEntry
{
    std::string path;
    unsigned short page, usage;
};

class DetectorTest : public ::testing::Test
{
protected:
    std::vector<EnumEntry> entries;
    std::vector<hid_device_info> infos;
    QStringList reported;

    void install(DeviceDetector& det)
    {
        det.setEnumeration(
            [this] {
                infos.assign(entries.size(), hid_device_info{});
                for (size_t i = 0; i < entries.size(); ++i) {
                    infos[i].path = const_cast<char*>(entries[i].path.c_str());
                    infos[i].usage_page = entries[i].page;
                    infos[i].usage = entries[i].usage;
                    infos[i].next = i + 1 < entries.size() ? &infos[i + 1] : nullptr;
                }
                return infos.empty() ? nullptr : &infos[0];
            },
            [](hid_device_info*) {});
        det.setCallback([this](const hid_device_info* info, bool arrived) {
            reported << QString("%1 %2/%3 %4")
                            .arg(info->path)
                            .arg(info->usage_page, 0, 16)
                            .arg(info->usage, 0, 16)
                            .arg(arrived ? "in" : "out");
            return Vyrnos::isSupportedHidInterface(info->usage, info->usage_page, info->vendor_id, info->product_id);
        });
    }
};

TEST_F(DetectorTest, PathsMatchExactlyAndEachPathIsTakenOnce)
{
    entries = {{"/dev/hidraw10", 0xFF00, 0x01},
               {"/dev/hidraw1", 0x0C, 0x01},
               {"/dev/hidraw1", 0xFF00, 0x01},
               {"/dev/hidraw1", 0x81, 0x82},
               {"/dev/Hidraw1", 0xFF00, 0x01}};
    DeviceDetector det;
    install(det);

    det.onDeviceChange("/dev/hidraw1", true);
    EXPECT_EQ(reported, QStringList({"/dev/hidraw1 c/1 in", "/dev/hidraw1 ff00/1 in"}));

    reported.clear();
    det.enumerateDevices(nullptr);
    EXPECT_EQ(reported,
              QStringList({"/dev/hidraw10 ff00/1 in", "/dev/hidraw1 c/1 in", "/dev/hidraw1 ff00/1 in",
                           "/dev/Hidraw1 ff00/1 in"}));

    reported.clear();
    det.onDeviceChange("/dev/hidraw", true);  // a prefix of both is neither
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(DetectorTest, RemovalCarriesOnlyThePath)
{
    DeviceDetector det;
    const hid_device_info* seen = nullptr;
    hid_device_info copy{};
    QByteArray path;
    det.setCallback([&](const hid_device_info* info, bool arrived) {
        EXPECT_FALSE(arrived);
        seen = info;
        copy = *info;
        path = info->path;
        return false;
    });
    det.onDeviceChange("/dev/hidraw4", false);
    ASSERT_TRUE(seen);
    EXPECT_EQ(path, "/dev/hidraw4");
    EXPECT_EQ(copy.vendor_id, 0);
    EXPECT_EQ(copy.product_id, 0);
    EXPECT_EQ(copy.usage_page, 0);
    EXPECT_EQ(copy.usage, 0);
    EXPECT_EQ(copy.serial_number, nullptr);
}

// A small sysfs: two USB devices, each with video nodes, one without a serial.
TEST(UsbChildIds, VideoNodesOfTheUsbDeviceWithThatSerial)
{
    QTemporaryDir sys;
    const QString root = sys.path();
    auto mk = [&](const QString& dir, const QMap<QString, QString>& files) {
        QDir().mkpath(root + dir);
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(root + dir + "/" + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value().toUtf8());
        }
    };
    auto link = [&](const QString& target, const QString& name) {
        QDir().mkpath(root + "/class/video4linux");
        ASSERT_TRUE(QFile::link(root + target, root + "/class/video4linux/" + name));
    };
    const QString cam = "/devices/pci0000:00/usb1/1-2";
    mk(cam, {{"idVendor", "0525\n"}, {"serial", "OV24A4AC0007\n"}});
    mk(cam + "/1-2:1.0/video4linux/video0", {{"uevent", "MAJOR=81\nMINOR=0\nDEVNAME=video0\n"}});
    mk(cam + "/1-2:1.0/video4linux/video1", {{"uevent", "DEVNAME=video1\n"}});
    const QString other = "/devices/pci0000:00/usb1/1-3";
    mk(other, {{"idVendor", "0525\n"}, {"serial", "OV24A4AC00071\n"}});
    mk(other + "/1-3:1.0/video4linux/video10", {{"uevent", "DEVNAME=video10\n"}});
    const QString noSerial = "/devices/pci0000:00/usb1/1-4";
    mk(noSerial, {{"idVendor", "0525\n"}});
    mk(noSerial + "/1-4:1.0/video4linux/video2", {{"uevent", "DEVNAME=video2\n"}});
    link(cam + "/1-2:1.0/video4linux/video1", "video1");
    link(other + "/1-3:1.0/video4linux/video10", "video10");
    link(cam + "/1-2:1.0/video4linux/video0", "video0");
    link(noSerial + "/1-4:1.0/video4linux/video2", "video2");

    EXPECT_EQ(usbChildIds("OV24A4AC0007", root), QStringList({"/dev/video0", "/dev/video1"}));
    EXPECT_EQ(usbChildIds("OV24A4AC00071", root), QStringList({"/dev/video10"}));
    EXPECT_TRUE(usbChildIds("ov24a4ac0007", root).isEmpty());  // case matters
    EXPECT_TRUE(usbChildIds("A4AC0007", root).isEmpty());      // a tail is not the serial
    EXPECT_TRUE(usbChildIds("", root).isEmpty());
    EXPECT_TRUE(usbChildIds("OV24A4AC0007", root + "/nowhere").isEmpty());
}

// Under the simulator each device's cameras come from the scenario, matched
// by the exact serial number; without it the look-up is sysfs's.
TEST_F(FacadeTest, UsbPathsUnderTheSimulatorAreTheDevicesOwnCameras)
{
    nlohmann::json scenario = {{"devices", {simCamera("sim:a", "OV24A4AC0001"), simCamera("sim:b", "OV24A4AC0002")}},
                               {"cameras",
                                {{{"path", "/dev/video4"}, {"serial", "OV24A4AC0002"}},
                                 {{"path", "/dev/video0"}, {"serial", "OV24A4AC0001"}},
                                 {{"path", "/dev/video9"}}}}};
    const QString file = tmp.path() + "/scenario.json";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(scenario.dump()));
    f.close();

    auto v = makeFacade();
    const QByteArray saved = qgetenv("VYRNOS_DEVSIM");
    const bool had = qEnvironmentVariableIsSet("VYRNOS_DEVSIM");
    qputenv("VYRNOS_DEVSIM", file.toUtf8());
    EXPECT_EQ(v->getDeviceUsbPathBySN("OV24A4AC0001"), QStringList({"/dev/video0"}));
    EXPECT_EQ(v->getDeviceUsbPathBySN("OV24A4AC0002"), QStringList({"/dev/video4"}));
    EXPECT_TRUE(v->getDeviceUsbPathBySN("OV24A4AC000").isEmpty());  // a head is not the serial
    EXPECT_TRUE(v->getDeviceUsbPathBySN("").isEmpty());             // the unlinked camera is nobody's
    qputenv("VYRNOS_DEVSIM", QByteArray(tmp.path().toUtf8() + "/missing.json"));
    EXPECT_TRUE(v->getDeviceUsbPathBySN("OV24A4AC0001").isEmpty());
    qunsetenv("VYRNOS_DEVSIM");
    EXPECT_EQ(v->getDeviceUsbPathBySN("OV24A4AC0001"), usbChildIds("OV24A4AC0001"));
    if (had)
        qputenv("VYRNOS_DEVSIM", saved);
}

// The generated udev rule names every USB id the program drives itself and
// none of the outside SDK's.
TEST(UdevRule, GrantsEveryDrivenModelAndNothingElse)
{
    QFile rule(VYRNOS_UDEV_RULE);
    ASSERT_TRUE(rule.open(QIODevice::ReadOnly)) << VYRNOS_UDEV_RULE;
    QSet<QString> granted;
    const QRegularExpression line(R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", )re"
                                  R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re");
    for (const QByteArray& raw : rule.readAll().split('\n')) {
        const QString l = QString::fromUtf8(raw);
        if (l.isEmpty() || l.startsWith('#'))
            continue;
        const QRegularExpressionMatch m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        granted.insert(m.captured(1) + ":" + m.captured(2));
    }
    DeviceConfigManager table;
    ASSERT_GT(table.loadFrom(VYRNOS_DEVICES_CSV), 0);
    QSet<QString> driven, sdkOnly;
    for (DeviceConfig* row : table.rows()) {
        const QString id = QString("%1:%2")
                               .arg(row->get("vendorId").toInt(), 4, 16, QLatin1Char('0'))
                               .arg(row->get("productId").toInt(), 4, 16, QLatin1Char('0'));
        (row->get("device_vendor_enum").toInt() == 1 ? sdkOnly : driven).insert(id);
    }
    EXPECT_EQ(granted, driven);
    for (const QString& id : sdkOnly)
        EXPECT_TRUE(!granted.contains(id) || driven.contains(id)) << id.toStdString();
    EXPECT_TRUE(granted.contains("0525:a4ac"));
    EXPECT_TRUE(granted.contains("345f:2131"));  // the capture chip
}

}  // namespace

// The simulator's plug notifications that come before the handler runs are
// handed over together, in their order, as udev's queued events are.
TEST(PlugEventSourceTest, SimulatorEventsThatComeTogetherArriveAsOneBatch)
{
    PlugEventSource source;
    QStringList heard;
    source.setCallback([&](const QString& name, bool arrived) { heard << name + (arrived ? " in" : " out"); });
    source.setBatchHook([&](bool begin, int events) { heard << QString("%1 %2").arg(begin ? "[" : "]").arg(events); });
    ASSERT_TRUE(source.start());
    ASSERT_EQ(source.source(), "simulator");
    auto& sim = devsim::Simulator::instance();
    sim.add("orvix", simCamera("sim:batch:1", "OV24A4AC0901"));
    sim.add("orvix", simCamera("sim:batch:2", "OV24A4AC0902"));
    sim.remove("sim:batch:1");
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 5; }));
    sim.remove("sim:batch:2");
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 8; }));
    source.stop();
    EXPECT_EQ(heard.join(", ").toStdString(),
              "[ 3, sim:batch:1 in, sim:batch:2 in, sim:batch:1 out, ] 3, [ 1, sim:batch:2 out, ] 1");
}
