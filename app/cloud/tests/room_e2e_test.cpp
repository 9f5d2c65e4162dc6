// The room link end to end: a simulated protocol device behind liborvix, the
// fake cloud's room service and package origin, and the program's session,
// message handler, builder and device cloud service between them.
// The simulator's headers come before Qt's: they declare a member named emit.
#include "devsim/devsim.h"
#include "orvix_device.h"
#include "orvix_sim_upgrade.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include "cloud/devicecloudservice.h"
#include "cloud/messagebuilder.h"
#include "cloud/messagehandler.h"
#include "cloud/upgradecoordinator.h"
#include "container_builder.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicemanager.h"
#include "testsupport.h"
#include "video/videodevice.h"

namespace {

using devsim::OrvixSimDevice;
using nlohmann::json;
using namespace orvix::testsupport;

constexpr uint16_t kRebootCommand = 0x003F;

class RoomEndToEnd : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        devsim::Simulator::instance().clear();
        ASSERT_GT(configs.loadFrom(QStringLiteral(VYRNOS_DEVICES_CSV)), 0);

        host->cfg.insert(QStringLiteral("room_id"), QStringLiteral("room-1"));
        session = makeSession(false);

        // The context is shared with the device that plugHub creates. Device state changes go
        // through the manager's setStateByPtr, and the upgrade coordinator is given that same
        // function, so both paths report state the same way.
        auto c = std::make_shared<DeviceContext>();
        c->infos = &infos;
        c->configs = &configs;
        c->setDeviceState = [this](AbstractDevice* d, int st) { devices.setStateByPtr(d, st); };
        upgrades.setSessionManager(session.get());
        upgrades.setStateFunction(c->setDeviceState);
        c->upgrades = &upgrades;
        context = c;

        // The builder, handler and service all wrap the same DeviceManager. The handler is wired
        // to the session before the service is connected to the handler, so commands from the room
        // go from the session to the handler and then on to the service.
        builder = new MessageBuilder(&devices);
        handler = new MessageHandler(&devices);
        handler->setSessionManager(session.get());
        handler->setDeviceManager(&devices);
        handler->setMessageBuilder(builder);
        QObject::connect(session.get(), &SessionManager::textMessageReceived, handler,
                         &MessageHandler::webSocketMessage);

        service = new DeviceCloudService(&devices);
        service->setSessionManager(session.get());
        service->setDeviceManager(&devices);
        service->setMessageBuilder(builder);
        // Absent keys give an invalid QVariant rather than an empty string. room_id was inserted
        // before the session was made, and it comes back as the RoomId of each reported entry.
        service->setConfigReader(
            [this](const QString& k) { return host->cfg.contains(k) ? QVariant(host->cfg.value(k)) : QVariant(); });
        // The first callable records each CloudUpgrade order. The third hands one out for a serial
        // number; the other slots are left empty.
        service->setUpgradeQueue({[this](const QString& sn, int dst, const QString& url, const QString& md5) {
                                      orders.append({sn, dst, url, md5});
                                  },
                                  {},
                                  [this](const QString& sn, int* dst, QString* url, QString* md5, quint64*) {
                                      // Only the first order matching the serial is looked at.
                                      // Once it has been handed out it returns false on later
                                      // calls, so a second order for the same serial is never
                                      // handed out.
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
                                  {}});
        // The service's settle timer fires every 100 ms here.
        service->settleTimer()->setInterval(100);
        service->connectHandler(handler);
        ASSERT_TRUE(service->connectReports());
        // The device relays its own changes to the manager, as arrival wires it.
    }

    void TearDown() override
    {
        // The device is disconnected and deleted while the simulated hub still exists. The
        // simulator is cleared only after that, and the session is reset last.
        if (device) {
            device->disconnect();
            delete device;
        }
        devsim::Simulator::instance().clear();
        session.reset();
    }

    // Plugs a three-unit hub and lists it, as arrival does.
    void plugHub()
    {
        // There are three units with indexes 0, 1 and 2. The first has type 16, the others type
        // 64, and each starts with volume 50.
        json units = json::array();
        int i = 0;
        for (const char* sn : {"OV25H0001", "OV25M0002", "OV25M0003"})
            units.push_back({{"product", std::string("Unit ") + sn},
                             {"version", "1.0.0"},
                             {"serial", sn},
                             {"type", i == 0 ? 16 : 64},
                             {"index", i++},
                             {"config", {{"volume", 50}}}});
        // The simulator's add result is cast to OrvixSimDevice. A failed cast leaves sim null,
        // which the next assertion catches. The vid and pid here must match the ones passed to
        // connect below.
        sim = std::dynamic_pointer_cast<OrvixSimDevice>(devsim::Simulator::instance().add("orvix",
                                                                                          {{"kind", "orvix"},
                                                                                           {"path", "sim:room:hub"},
                                                                                           {"family", "beta"},
                                                                                           {"vid", 0x0525},
                                                                                           {"pid", 0xA4B7},
                                                                                           {"serial", "USB-HUB"},
                                                                                           {"product", "Ostravel Test"},
                                                                                           {"units", units}}));
        ASSERT_TRUE(sim);
        device = new VideoDevice;
        device->setContext(context);
        // The device config is looked up by the pair "JTK477" and "Ostravel" in the CSV loaded in
        // SetUp.
        device->setDeviceConf(configs.getConfig(QStringLiteral("JTK477"), QStringLiteral("Ostravel")));
        QObject::connect(device, &AbstractDevice::stateChanged, &devices, &DeviceManager::deviceStateChanged);
        QObject::connect(device, &AbstractDevice::postCascadesChanged, &devices, &DeviceManager::postCascadesChanged);
        // The device is listed with the manager before connect is called.
        devices.appendDevice(device);
        ASSERT_EQ(device->connect(0x0525, 0xA4B7, nullptr), 0);
        // Up to 8 s are allowed for all three simulated units to be counted.
        ASSERT_TRUE(waitUntil([&] { return device->getCount() == 3; }, 8000));
        // State 1 is set by hand, as arrival would set it. The first test expects this value as
        // DeviceState in the report.
        devices.setStateByPtr(device, 1);
    }

    QJsonObject lastNotification() const
    {
        const QStringList n = cloud.room.notifications();
        // With no notification yet this returns an empty object, so chained lookups such as
        // ["notify"]["Param"] give empty values instead of failing. Only the latest notification
        // is parsed.
        return n.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(n.last().toUtf8()).object();
    }

    // Each order is stored as received. started is set when the queue's fetch callable hands it
    // out.
    struct Order
    {
        QString sn;
        int dst;
        QString url, md5;
        bool started = false;
    };
    QList<Order> orders;
    DeviceConfigManager configs;
    DeviceInfoManager infos;
    DeviceManager devices;
    UpgradeCoordinator upgrades;
    DeviceContextPtr context;
    std::unique_ptr<SessionManager> session;
    MessageBuilder* builder = nullptr;
    MessageHandler* handler = nullptr;
    DeviceCloudService* service = nullptr;
    VideoDevice* device = nullptr;
    std::shared_ptr<OrvixSimDevice> sim;
};

TEST_F(RoomEndToEnd, PluggedDeviceIsReportedUpgradedFromTheCloudAndRebooted)
{
    plugHub();
    session->init();  // joins the room: the link coming up sends a report
    // The wait ends when the latest report lists one entry whose own DeviceList holds two items.
    // On a timeout, every notification received so far is printed.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray list = lastNotification()["notify"].toObject()["Param"].toObject()["DeviceList"].toArray();
            return list.size() == 1 && list[0].toObject()["DeviceList"].toArray().size() == 2;
        },
        8000))
        << cloud.room.notifications().join("\n").toStdString();
    const QJsonObject entry
        = lastNotification()["notify"].toObject()["Param"].toObject()["DeviceList"].toArray()[0].toObject();
    EXPECT_EQ(entry["DevSN"].toString(), "OV25H0001");
    EXPECT_EQ(entry["RoomId"].toString(), "room-1");
    EXPECT_EQ(entry["DeviceState"].toInt(), 1);

    // The room orders unit 0x02 upgraded from a package the cloud serves.
    const Bytes image = buildContainer({patternBytes(6000, 1), patternBytes(5000, 2)});
    fake::Response file;
    file.body = QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
    file.contentType = "application/octet-stream";
    file.ranges = true;
    cloud.origin.setRoute("/fw/jtk477.bin", file);
    const QString url = cloud.origin.base() + "/fw/jtk477.bin";
    // The spy records requestEnded. Argument 1 is compared with the destination unit, 0x02.
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    cloud.room.sendCommand(
        QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":5,)"
                       R"("Param":{"Destination":2,"Md5":"%1","SerialNumber":"OV25H0001","Url":"%2"}})")
            .arg(QString::fromStdString(md5Hex(image)), url));
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() == 1; }));
    // This is an exact string comparison. Any change in key order, spacing or message text in the
    // answer breaks it.
    EXPECT_EQ(
        cloud.room.answers().at(0),
        R"({"code":0,"data":{"Class":"Upgrade","Method":"CloudUpgrade","Param":{"Result":true},"Seq":5},"msg":"success"})");

    // Progress questions are answered while the package is fetched and flashed.
    int asked = 0;
    // Each poll that has not yet seen requestEnded sends one CloudProgress question, with Seq 100,
    // 101 and so on. It then settles 50 ms so the answers can be processed, within a 30 s limit.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (fin.count() == 1)
                return true;
            cloud.room.sendCommand(
                QStringLiteral(
                    R"({"Class":"Upgrade","Method":"CloudProgress","Seq":%1,"Param":{"SerialNumber":"OV25H0001"}})")
                    .arg(100 + asked++));
            settle(50);
            return false;
        },
        30000));
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    // After a finished upgrade the device is expected to report update state 3.
    EXPECT_EQ(device->getUpdateState(), 3);
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() >= 2; }));
    // Every answer after the first must answer a progress question. The answer carries
    // serialNumber in lower case, while the question sends SerialNumber.
    for (const QString& a : cloud.room.answers().mid(1)) {
        const QJsonObject data = QJsonDocument::fromJson(a.toUtf8()).object()["data"].toObject();
        EXPECT_EQ(data["Method"].toString(), "CloudProgress");
        EXPECT_EQ(data["Param"].toObject()["serialNumber"].toString(), "OV25H0001");
        EXPECT_GE(data["Seq"].toInt(), 100);
    }
    // The package was fetched from the cloud and every block reached unit 0x02 intact.
    EXPECT_EQ(cloud.origin.requestsFor("/fw/jtk477.bin").isEmpty(), false);
    int good = 0;
    // Every block the simulated upgrade model recorded must target unit 0x02. Both blocks must
    // pass their digest check, which gives good == 2.
    for (const auto& b : devsim::orvixUpgradeModel(*sim)->blocks()) {
        EXPECT_EQ(b.unit, 0x02);
        good += b.digestOk ? 1 : 0;
    }
    EXPECT_EQ(good, 2);

    // A remote reboot reaches the device.
    const size_t before = sim->requests().size();
    cloud.room.sendCommand(R"({"Class":"System","Method":"Reboot","Seq":6,"Param":{"SerialNumber":"OV25H0001"}})");
    ASSERT_TRUE(waitUntil([&] {
        const auto reqs = sim->requests();
        for (size_t i = before; i < reqs.size(); ++i)
            if (reqs[i].cmd == kRebootCommand)
                return true;
        return false;
    }));
}

}  // namespace

namespace {

// The room's progress question for one order, answered as the program does.
void answerPerOrder(MessageHandler* handler, UpgradeCoordinator* upgrades)
{
    // Progress questions go to the coordinator's progressOf, keyed by serial, destination and url.
    // Only schedule, state and reason are copied into the handler's answer.
    handler->setProgressSource([upgrades](const QString& sn, int dst, const QString& url) {
        const UpgradeCoordinator::Progress o = upgrades->progressOf(sn, dst, url);
        MessageHandler::Progress p;
        p.schedule = o.schedule;
        p.state = o.state;
        p.reason = o.reason;
        return p;
    });
}

}  // namespace

// A remote order for a damaged container: its whole-file MD5 is right, so
// the download passes, but a block inside no longer matches its digest.
// Nothing reaches the device, and the room hears "failed" with the reason.
TEST_F(RoomEndToEnd, DamagedContainerOrderedRemotelyIsRefusedBeforeTheDevice)
{
    plugHub();
    answerPerOrder(handler, &upgrades);
    session->init();
    ASSERT_TRUE(waitUntil([&] { return !cloud.room.notifications().isEmpty(); }, 8000));

    Bytes image = buildContainer({patternBytes(6000, 1), patternBytes(5000, 2)});
    // The MD5 below is computed after this flip. The whole-file check therefore matches, and only
    // the per-block digest of block 1 detects the change.
    image[image.size() - 100] ^= 0x01;  // a byte of block 1, laid out last
    fake::Response file;
    file.body = QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
    file.contentType = "application/octet-stream";
    file.ranges = true;
    cloud.origin.setRoute("/fw/damaged.bin", file);
    const QString url = cloud.origin.base() + "/fw/damaged.bin";
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    cloud.room.sendCommand(
        QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":5,)"
                       R"("Param":{"Destination":2,"Md5":"%1","SerialNumber":"OV25H0001","Url":"%2"}})")
            .arg(QString::fromStdString(md5Hex(image)), url));
    // Nothing is flashed, so requestEnded is awaited without progress polling.
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 30000));
    EXPECT_EQ(fin[0][1].toInt(), 0x02);
    EXPECT_FALSE(cloud.origin.requestsFor("/fw/damaged.bin").isEmpty()) << "the package was fetched";
    // The model counts no upgrade starts and records no blocks. This shows the container was
    // rejected after download and before any device command.
    EXPECT_EQ(devsim::orvixUpgradeModel(*sim)->starts(), 0) << "no upgrade was started on the device";
    EXPECT_TRUE(devsim::orvixUpgradeModel(*sim)->blocks().empty());
    // The device keeps state 1 and reports update state 4 after the refused order.
    EXPECT_EQ(device->getState(), 1);
    EXPECT_EQ(device->getUpdateState(), 4);

    // The answer count is taken first, so the wait below sees only the answer to this question.
    const int before = cloud.room.answers().size();
    // Destination and Url are included so the per-order progress source can find this order.
    cloud.room.sendCommand(QStringLiteral(R"({"Class":"Upgrade","Method":"CloudProgress","Seq":11,)"
                                          R"("Param":{"Destination":2,"SerialNumber":"OV25H0001","Url":"%1"}})")
                               .arg(url));
    ASSERT_TRUE(waitUntil([&] { return cloud.room.answers().size() > before; }));
    const QJsonObject p
        = QJsonDocument::fromJson(cloud.room.answers().last().toUtf8()).object()["data"].toObject()["Param"].toObject();
    EXPECT_EQ(p["state"].toString(), "failed");
    // For the refused order, schedule -1 goes with state "failed". The reason names both the
    // damaged block and the package file.
    EXPECT_EQ(p["schedule"].toInt(), -1);
    EXPECT_TRUE(p["reason"].toString().contains("damaged: block 1 does not match its digest"))
        << p["reason"].toString().toStdString();
    EXPECT_TRUE(p["reason"].toString().contains("damaged.bin")) << p["reason"].toString().toStdString();
}

// While the data goes out the room hears it move, not only 0 and then the end.
TEST_F(RoomEndToEnd, ProgressMovesWhileTheDataGoesOut)
{
    plugHub();
    answerPerOrder(handler, &upgrades);
    session->init();
    ASSERT_TRUE(waitUntil([&] { return !cloud.room.notifications().isEmpty(); }, 8000));
    // The blocks are 48000 and 24000 bytes, larger than in the other tests, so flashing spans many
    // polls.
    const Bytes image = buildContainer({patternBytes(48000, 1), patternBytes(24000, 2)});
    fake::Response file;
    file.body = QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
    file.contentType = "application/octet-stream";
    file.ranges = true;
    cloud.origin.setRoute("/fw/big.bin", file);
    const QString url = cloud.origin.base() + "/fw/big.bin";
    QSignalSpy fin(&upgrades, &UpgradeCoordinator::requestEnded);
    cloud.room.sendCommand(
        QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":5,)"
                       R"("Param":{"Destination":2,"Md5":"%1","SerialNumber":"OV25H0001","Url":"%2"}})")
            .arg(QString::fromStdString(md5Hex(image)), url));
    int asked = 0;
    // The polling works as in the first test, with 20 ms settles and a 60 s limit.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (fin.count() == 1)
                return true;
            cloud.room.sendCommand(QStringLiteral(R"({"Class":"Upgrade","Method":"CloudProgress","Seq":%1,)"
                                                  R"("Param":{"Destination":2,"SerialNumber":"OV25H0001"}})")
                                       .arg(100 + asked++));
            settle(20);
            return false;
        },
        60000));
    EXPECT_EQ(device->getUpdateState(), 3);
    // This lets the answers to the last questions arrive before they are scanned.
    settle(100);
    QList<int> between;
    for (const QString& a : cloud.room.answers()) {
        const QJsonObject p = QJsonDocument::fromJson(a.toUtf8()).object()["data"].toObject()["Param"].toObject();
        // Answers without a schedule, such as the reply to the CloudUpgrade order, are skipped.
        if (!p.contains("schedule"))
            continue;
        const int s = p["schedule"].toInt();
        // Only distinct values strictly between 0 and 100 while "updating" count. For example,
        // schedules 0, 0, 35, 35, 70, 100 give {35, 70}, which passes. Answers of only 0 and 100
        // give an empty list, which fails.
        if (p["state"].toString() == "updating" && s > 0 && s < 100 && !between.contains(s))
            between.append(s);
    }
    EXPECT_GE(between.size(), 2) << "progress seen while flashing: " << between.size();
}
