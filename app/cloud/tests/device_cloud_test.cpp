// Catalogue polling, the device-list report and remote commands, against the
// loopback fake cloud and listed test devices.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include "cloud/devicecloudservice.h"
#include "cloud/messagebuilder.h"
#include "cloud/messagehandler.h"
#include "devicemanager.h"
#include "roomdevice.h"
#include "testsupport.h"

namespace {

using Config = QMap<QString, QString>;

// A well-formed 32-digit hex digest for orders whose package is never downloaded in these tests.
const QString kTestMd5 = QStringLiteral("00112233445566778899aabbccddeeff");

// Absent keys read as a null QVariant, so a missing setting and one stored as an empty string stay
// distinguishable, as the empty-beta case needs.
DeviceCloudService::ConfigReader readerOf(const Config& cfg)
{
    return [cfg](const QString& key) { return cfg.contains(key) ? QVariant(cfg.value(key)) : QVariant(); };
}

TEST(Catalogue, ChannelTable)
{
    struct Case
    {
        const char* name;
        Config cfg;
        QVariantMap map;
    };
    const QVariantMap releaseOnly{{"limit", "3"}, {"state", "release"}};
    const QVariantMap noAlpha{{"limit", "6"}, {"filters[state][$ne]", "alpha"}};
    const QVariantMap noBeta{{"limit", "6"}, {"filters[state][$ne]", "beta"}};
    const QVariantMap all{{"limit", "6"}};
    // How the cases read: enable_alpha counts only when it is exactly 1; with neither channel on,
    // queries ask for release builds with limit 3, otherwise limit 6 with the channel that is off
    // excluded by a not-equal filter. A missing enable_beta follows the running software's state,
    // so beta software turns beta on, while an explicit 0 or empty value keeps it off.
    const Case cases[] = {
        {"nothing stored", {}, releaseOnly},
        {"beta off, alpha on", {{"enable_beta", "0"}, {"enable_alpha", "1"}}, noBeta},
        {"both on", {{"enable_beta", "1"}, {"enable_alpha", "1"}}, all},
        {"beta on", {{"enable_beta", "1"}}, noAlpha},
        {"no beta value, beta software", {{"soft_version_state", "beta"}}, noAlpha},
        {"beta 0, beta software", {{"enable_beta", "0"}, {"soft_version_state", "beta"}}, releaseOnly},
        {"empty beta, beta software", {{"enable_beta", ""}, {"soft_version_state", "beta"}}, releaseOnly},
        {"no beta value, release software", {{"soft_version_state", "release"}}, releaseOnly},
        {"alpha 2 is not on", {{"enable_alpha", "2"}}, releaseOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceCloudService::catalogueParams(readerOf(c.cfg)), c.map);
    }
}

// The upgrade queue as a plain list: merges and sorting belong to the queue's
// own tests.
struct ListQueue
{
    // One recorded order per queued command; repeated commands for a serial are kept as separate
    // entries.
    struct Order
    {
        QString sn;
        int dst;
        QString url, md5;
        // Set when the order is handed out; the order stays in orders, so tests can count
        // everything ever queued.
        bool started = false;
    };
    QList<Order> orders;
    int sorts = 0;
    // Hooks in positional order: add an order, sort (counted in sorts), take the next order for a
    // serial; the last two are left empty. The take hook looks only at the first order recorded
    // for the serial and hands it out once: later orders for that serial are never reached, and an
    // unknown serial gets false. Its last out-parameter is ignored.
    DeviceCloudService::UpgradeQueue hooks()
    {
        return {[this](const QString& sn, int dst, const QString& url, const QString& md5) {
                    orders.append({sn, dst, url, md5});
                },
                [this] { ++sorts; },
                [this](const QString& sn, int* dst, QString* url, QString* md5, quint64*) {
                    for (Order& o : orders)
                        if (o.sn == sn) {
                            if (o.started)
                                return false;
                            o.started = true;
                            *dst = o.dst;
                            *url = o.url;
                            *md5 = o.md5;
                            return true;
                        }
                    return false;
                },
                {},
                {}};
    }
};

class DeviceCloud : public CloudFixture
{
protected:
    // The config reader looks at cfg on every call, so a test can change cfg after SetUp and the
    // service sees it; enable_room starts on for the report tests.
    void SetUp() override
    {
        CloudFixture::SetUp();
        cfg = {{"enable_room", "1"}};
        session = makeSession(true);
        service.setSessionManager(session.get());
        service.setDeviceManager(&devices);
        service.setMessageBuilder(&builder);
        service.setConfigReader(
            [this](const QString& key) { return cfg.contains(key) ? QVariant(cfg.value(key)) : QVariant(); });
        service.setUpgradeQueue(queue.hooks());
        handler.setSessionManager(session.get());
        handler.setDeviceManager(&devices);
        handler.setMessageBuilder(&builder);
        // Handler results reach the service only through this connection, and the room's text
        // messages reach the handler only through the one below.
        service.connectHandler(&handler);
        QObject::connect(session.get(), &SessionManager::textMessageReceived, &handler,
                         &MessageHandler::webSocketMessage);
    }

    // Binds the session to a room and waits for the link.
    void joinRoom(const QString& room = QStringLiteral("77"))
    {
        // The spy exists before reconnect so a quick connected signal is not missed; the wait also
        // needs the room server to see exactly one open client.
        QSignalSpy conn(session.get(), &SessionManager::connected);
        session->reconnect(room);
        ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && cloud.room.openClients() == 1; }));
    }

    Config cfg;
    DeviceManager devices;
    MessageBuilder builder;
    MessageHandler handler;
    ListQueue queue;
    std::unique_ptr<SessionManager> session;
    DeviceCloudService service;
};

TEST_F(DeviceCloud, OneQueryPerSlugInOrderWithoutTheEmptySlug)
{
    // Slugs across the tree: jtk477, jtk478 twice, an empty one, and zq67 on the offline camera.
    // Three queries are expected: the repeated slug is asked once, the empty one never, and the
    // offline device still counts.
    RoomDevice hub("H1", "JTK477", "Hub", "2.0", 1, "jtk477");
    RoomDevice micA("M1", "JTK478", "Mic", "1.0", 1, "jtk478");
    RoomDevice micB("M2", "JTK478", "Mic", "1.1", 1, "jtk478");
    RoomDevice bare("B1", "X1", "No slug", "1.0", 1, QString());
    hub.setUnits({&micA, &micB, &bare});
    RoomDevice cam("C1", "ZQ67", "Camera", "3.0", 0, "zq67");  // offline still counts
    devices.appendDevice(&cam);
    devices.appendDevice(&hub);
    for (const char* slug : {"jtk477", "jtk478", "zq67"})
        cloud.setCatalogue(slug, R"({"data":[]})");
    cfg.insert("enable_alpha", "1");
    cfg.insert("enable_beta", "0");

    QSignalSpy replies(session.get(), &SessionManager::getFirmVersionStrApiRep);
    service.getDeviceFirmwareStrApi();
    ASSERT_TRUE(waitUntil([&] { return replies.count() == 3; })) << replies.count() << " " << cloud.api.count();
    // The extra pause gives a fourth, unwanted query time to arrive before the queries are
    // counted.
    settle(100);
    const auto queries = cloud.catalogueQueries();
    ASSERT_EQ(queries.size(), 3);
    QList<QByteArray> slugs;
    for (const auto& q : queries) {
        slugs << q.first;
        // With alpha 1 and beta 0 the filter excludes beta; the fake records the raw query, whose
        // keys appear sorted and end with a trailing ampersand.
        EXPECT_EQ(q.second, QByteArray("filters[state][$ne]=beta&limit=6&"));
    }
    std::sort(slugs.begin(), slugs.end());  // replies may cross on the wire
    EXPECT_EQ(slugs, (QList<QByteArray>{"jtk477", "jtk478", "zq67"}));
}

TEST_F(DeviceCloud, DeviceInformationQueriesOnlyThatDevicesCascade)
{
    RoomDevice hub("H1", "JTK477", "Hub", "2.0", 1, "jtk477");
    RoomDevice mic("M1", "JTK478", "Mic", "1.0", 1, "jtk478");
    hub.setUnits({&mic});
    RoomDevice cam("C1", "ZQ67", "Camera", "3.0", 1, "zq67");
    devices.appendDevice(&cam);
    devices.appendDevice(&hub);
    for (const char* slug : {"jtk477", "jtk478", "zq67"})
        cloud.setCatalogue(slug, R"({"data":[]})");
    QSignalSpy replies(session.get(), &SessionManager::getFirmVersionStrApiRep);
    // Only the hub and its unit are asked about, not the camera; cfg sets no channel, so the
    // parameters are the release-only ones.
    service.queryFirmwareOnDeviceInfo(&hub);
    ASSERT_TRUE(waitUntil([&] { return replies.count() == 2; }));
    settle(100);
    QList<QByteArray> slugs;
    for (const auto& q : cloud.catalogueQueries()) {
        slugs << q.first;
        EXPECT_EQ(q.second, QByteArray("limit=3&state=release&"));
    }
    std::sort(slugs.begin(), slugs.end());
    EXPECT_EQ(slugs, (QList<QByteArray>{"jtk477", "jtk478"}));
}

TEST_F(DeviceCloud, NoSlugsNoQuery)
{
    RoomDevice bare("B1", "X1", "No slug", "1.0", 1, QString());
    devices.appendDevice(&bare);
    service.getDeviceFirmwareStrApi();
    // There is nothing to wait for, so a fixed pause must pass without any catalogue request.
    settle(300);
    EXPECT_TRUE(cloud.catalogueQueries().isEmpty());
}

TEST_F(DeviceCloud, VersionPassAsksOncePerModelWithTheLaterDevice)
{
    // Two JTK478 devices and one ZQ67: the expected bodies show one request per model, and the
    // JTK478 one carries b's brand, b being both the later and the newer of the pair; the camera
    // has no customer setting, so its customer is empty.
    RoomDevice a("A1", "JTK478", "Mic", "1.0");
    RoomDevice b("A2", "JTK478", "Mic", "1.4");
    b.cfg["update_customer"] = 1;
    b.cfg["brand"] = "Pellicon";
    RoomDevice c("C1", "ZQ67", "Camera", "3.0");
    devices.appendDevice(&c);
    devices.appendDevice(&a);
    devices.appendDevice(&b);
    QSignalSpy replies(session.get(), &SessionManager::getFirmVersionRep);
    service.getDeviceFirmwareVersion();
    ASSERT_TRUE(waitUntil([&] { return replies.count() == 2; }));
    settle(100);
    QList<QByteArray> bodies;
    for (const auto& r : cloud.api.requestsFor(fake::Cloud::kOtaPath))
        bodies << r.body;
    // Sorted because the two requests may arrive in either order.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(
        bodies,
        (QList<QByteArray>{R"({"customer":"","model":"ZQ67","region":"zh","type":"device","version":"0"})",
                           R"({"customer":"Pellicon","model":"JTK478","region":"zh","type":"device","version":"0"})"}));
}

TEST_F(DeviceCloud, ReportGoesOutOnLinkUpStateAndCascadeChanges)
{
    RoomDevice hub("H1", "JTK477", "Hub", "2.0");
    devices.appendDevice(&hub);
    // Wiring succeeds because enable_room is 1; the reports travel over the room link, not the
    // API.
    ASSERT_TRUE(service.connectReports());
    joinRoom("room-9");
    // The first report goes out when the link comes up and names the device serial and the room id
    // given to joinRoom.
    ASSERT_TRUE(waitUntil([&] { return cloud.room.notifications().size() == 1; }));
    EXPECT_TRUE(cloud.room.notifications().at(0).contains(R"("DevSN":"H1")"));
    EXPECT_TRUE(cloud.room.notifications().at(0).contains(R"("RoomId":"room-9")"));
    // Each of the two signals yields one more report: 1 + 2 = 3.
    emit devices.deviceStateChanged();
    emit devices.postCascadesChanged();
    ASSERT_TRUE(waitUntil([&] { return cloud.room.notifications().size() == 3; }));
    settle(200);
    EXPECT_EQ(cloud.room.notifications().size(), 3);  // nothing periodic
    // The report names devices, never the session's token.
    for (const QString& n : cloud.room.notifications())
        EXPECT_FALSE(n.contains(QStringLiteral("tok-abc")));
}

TEST_F(DeviceCloud, WithoutRoomModeNoReportsAreWired)
{
    // With room mode off before wiring, connectReports refuses and even a state change sends
    // nothing.
    cfg.remove("enable_room");
    RoomDevice hub("H1", "JTK477", "Hub", "2.0");
    devices.appendDevice(&hub);
    EXPECT_FALSE(service.connectReports());
    joinRoom();
    emit devices.deviceStateChanged();
    settle(300);
    EXPECT_TRUE(cloud.room.notifications().isEmpty());
}

TEST_F(DeviceCloud, ThreeCommandsStartTheQueueOnceAfterTheLast)
{
    RoomDevice dev("S1", "JTK477", "Hub", "2.0");
    devices.appendDevice(&dev);
    QElapsedTimer clock;
    clock.start();
    qint64 lastCommand = 0;
    qint64 started = -1;
    // Records when the settle timer fires, to measure the delay after the last command.
    QObject::connect(service.settleTimer(), &QTimer::timeout, [&] { started = clock.elapsed(); });
    // Commands come at about 0, 500 and 1000 ms with destinations 2, 4 and 8 (2 << i). Each one
    // restarts the settle delay, so nothing starts during the burst; the one start that follows
    // uses the first order, because the list queue hands out only the first order recorded for S1.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            settle(500);
        service.queueRemoteUpgrade("S1", 2 << i, QStringLiteral("https://h/fw%1.bin").arg(i), kTestMd5);
        lastCommand = clock.elapsed();
        EXPECT_TRUE(dev.upgrades.isEmpty());
    }
    ASSERT_TRUE(waitUntil([&] { return !dev.upgrades.isEmpty(); }, 5000));
    settle(2500);
    EXPECT_EQ(dev.upgrades.size(), 1);  // one start for the burst
    EXPECT_EQ(dev.upgrades.at(0), QStringLiteral("https://h/fw0.bin|2|") + kTestMd5);
    EXPECT_EQ(queue.sorts, 1);
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(started - lastCommand, 1900);
    EXPECT_LE(started - lastCommand, 2600);
}

TEST_F(DeviceCloud, AnOfflineDevicesOrderWaitsForTheNextSettle)
{
    // A short settle delay keeps the test quick.
    service.settleTimer()->setInterval(50);
    RoomDevice off("S1", "JTK477", "Hub", "2.0", 0);
    RoomDevice on("S2", "JTK477", "Hub", "2.0", 1);
    devices.appendDevice(&off);
    devices.appendDevice(&on);
    service.queueRemoteUpgrade("S1", 2, "https://h/a.bin", kTestMd5);
    service.queueRemoteUpgrade("S2", 4, "https://h/b.bin", kTestMd5);
    // An order for a serial with no device is still accepted into the queue.
    service.queueRemoteUpgrade("S9", 4, "https://h/c.bin", kTestMd5);  // no such device
    ASSERT_TRUE(waitUntil([&] { return on.upgrades.size() == 1; }));
    settle(150);
    EXPECT_TRUE(off.upgrades.isEmpty());
    // Nothing is removed: the offline and unknown orders just stay unstarted for a later pass.
    EXPECT_EQ(queue.orders.size(), 3);  // nothing leaves the queue here

    // Bringing S1 online starts nothing by itself; the new command restarts the settle delay, and
    // that pass hands out S1's waiting order. The repeated S2 order is recorded, but the take hook
    // finds S2's first order already started and returns false.
    off.state = 1;
    service.queueRemoteUpgrade("S2", 4, "https://h/b.bin", kTestMd5);
    ASSERT_TRUE(waitUntil([&] { return off.upgrades.size() == 1; }));
    EXPECT_EQ(off.upgrades.at(0), QStringLiteral("https://h/a.bin|2|") + kTestMd5);
    EXPECT_EQ(on.upgrades.size(), 1);  // an order already handed out is not started again
}

TEST_F(DeviceCloud, RebootReachesTheOneConnectedDeviceOfItsSerial)
{
    // Three devices, two of them sharing the serial DUP; b is offline at first.
    RoomDevice a("DUP", "JTK477", "Hub", "2.0");
    RoomDevice b("DUP", "ZQ67", "Camera", "3.0", 0);
    RoomDevice c("OTHER", "ZQ67", "Camera", "3.0");
    devices.appendDevice(&a);
    devices.appendDevice(&b);
    devices.appendDevice(&c);
    joinRoom();
    // The offline row under the same number is not the device connected now.
    cloud.room.sendCommand(R"({"Method":"Reboot","Seq":4,"Class":"System","Param":{"SerialNumber":"DUP"}})");
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() == 1; }));
    EXPECT_EQ(a.reboots, 1);
    EXPECT_EQ(b.reboots, 0);
    EXPECT_EQ(c.reboots, 0);
    EXPECT_EQ(
        cloud.room.answers().at(0),
        R"({"code":0,"data":{"Class":"System","Method":"Reboot","Param":{"Result":true},"Seq":4},"msg":"success"})");

    // An unknown serial reboots nothing and is refused.
    cloud.room.sendCommand(R"({"Method":"Reboot","Seq":5,"Param":{"SerialNumber":"NONE"}})");
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() == 2; }));
    EXPECT_EQ(a.reboots + b.reboots + c.reboots, 1);
    EXPECT_TRUE(cloud.room.answers().at(1).contains(R"("msg":"refused")"));

    // Two connected devices under one number: neither is restarted.
    b.state = 1;
    cloud.room.sendCommand(R"({"Method":"Reboot","Seq":6,"Param":{"SerialNumber":"DUP"}})");
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() == 3; }));
    EXPECT_EQ(a.reboots + b.reboots + c.reboots, 1);
    EXPECT_TRUE(cloud.room.answers().at(2).contains(R"("Reason":"2 connected devices have this serial number")"))
        << cloud.room.answers().at(2).toStdString();
}

// The room service orders an upgrade over the link: the order is
// acknowledged, queued, started after the settle delay with the package
// address the fake cloud serves, and progress questions are answered.
TEST_F(DeviceCloud, RoomCommandUpgradesAndProgressIsAnswered)
{
    // A 100 ms settle delay so the upgrade starts soon after the command.
    service.settleTimer()->setInterval(100);
    RoomDevice dev("S1", "JTK477", "Hub", "2.0");
    devices.appendDevice(&dev);
    const QByteArray package(4096, 'f');
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex());
    // The origin serves the package over loopback http, which the command's address check accepts.
    const QString url = cloud.servePackage("/fw/jtk477-2.1.bin", package);
    joinRoom();
    cloud.room.sendCommand(
        QStringLiteral(
            R"({"Method":"CloudUpgrade","Seq":21,"Class":"Upgrade","Param":{"Md5":"%1","Url":"%2","Destination":2,"SerialNumber":"S1"}})")
            .arg(md5, url));
    ASSERT_TRUE(waitUntil([&] { return !dev.upgrades.isEmpty(); }));
    EXPECT_EQ(dev.upgrades.at(0), url + "|2|" + md5);
    // The order is acknowledged once; starting the upgrade adds no second answer.
    ASSERT_EQ(cloud.room.answers().size(), 1);
    EXPECT_EQ(
        cloud.room.answers().at(0),
        R"({"code":0,"data":{"Class":"Upgrade","Method":"CloudUpgrade","Param":{"Result":true},"Seq":21},"msg":"success"})");

    // Progress is read from the device when the question arrives.
    dev.progress = 37;
    cloud.room.sendCommand(R"({"Method":"CloudProgress","Seq":22,"Class":"Upgrade","Param":{"SerialNumber":"S1"}})");
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() == 2; }));
    EXPECT_EQ(
        cloud.room.answers().at(1),
        R"({"data":{"Class":"Upgrade","Method":"CloudProgress","Param":{"schedule":37,"serialNumber":"S1"},"Seq":22}})");

    // A local path is refused: not queued, and answered as refused with
    // a non-zero code, so the room service neither waits nor takes it for
    // a success.
    cloud.room.sendCommand(
        QStringLiteral(
            R"({"Method":"CloudUpgrade","Seq":23,"Param":{"Md5":"%1","Url":"/tmp/evil.bin","Destination":2,"SerialNumber":"S1"}})")
            .arg(kTestMd5));
    // The answer's Class is null because this command carried no Class.
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() == 3; }));
    EXPECT_EQ(
        cloud.room.answers().at(2),
        R"({"code":1,"data":{"Class":null,"Method":"CloudUpgrade","Param":{"Reason":"the package address is not an http(s) address","Result":false},"Seq":23},"msg":"refused"})");
    // After waiting past the settle delay, the refused order still has not reached the queue or
    // the device.
    settle(200);
    EXPECT_EQ(queue.orders.size(), 1);
    EXPECT_EQ(dev.upgrades.size(), 1);
}

}  // namespace
