// The facade's device arrival on the outside-SDK scenario: the system's
// telephony interface becomes a TeaDevice listing its units, a remote upgrade
// runs through the queue with a verified download, and the system's own
// restart takes it off the bus and brings it back with the new version.
#include "TeaDevice.h"
#include "TeaWork.h"
#include "fakecloud.h"
#include "test_support.h"

#include "cloud/deviceupdatemanager.h"
#include "cloud/sessionmanager.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "vyrnos.h"

#include <TeaInsideSdk/TeaInsideTestControl.h>
#include <devsim/devsim.h>

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <unistd.h>

using TeaInsideSdk::TeaInsideTestControl;

namespace {

const char* kPath = "sim:tea:meeting-room";
const char* kMainSn = "JQ64S24052000031";

class TeaArrival : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& sim = devsim::Simulator::instance();
        sim.clear();
        TeaInsideTestControl::instance().reset();
        DeviceKinds::clear();
        DeviceKinds::registerKind<TeaDevice>(1);
        QDir().mkpath(tmp.path() + "/sys");
        QDir().mkpath(tmp.path() + "/user");
        SQLite::Database sys((tmp.path() + "/sys/config.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        sys.exec("CREATE TABLE config(key TEXT PRIMARY KEY, value TEXT)");
        sys.exec("INSERT INTO config VALUES('theme', 'light'), ('enable_room', '0')");
        // No tea_sdk_config.json in the program's folder: the units come from the bus.
        const QString folder = tmp.path();
        TeaWorkEnvironment env;
        env.applicationFolder = [folder] { return folder; };
        env.dataFolder = [folder] { return folder + "/user"; };
        TeaWork::setEnvironment(env);
        sim.loadScenarioFile(TEA_SYSTEM_SCENARIO);
    }
    void TearDown() override
    {
        facade.reset();
        TeaWork::shutdownProcessWorker();
        devsim::Simulator::instance().clear();
        DeviceKinds::clear();
    }

    Vyrnos* start()
    {
        facade = std::make_unique<Vyrnos>();
        DatabaseManager* db = facade->getDatabaseManager();
        db->setSystemConfigPath(tmp.path() + "/sys/config.db");
        db->setUserDataDir(tmp.path() + "/user");
        db->init();
        facade->getDeviceConfigManager()->loadFrom(VYRNOS_DEVICES_CSV);
        Vyrnos* v = facade.get();
        // The facade's context, with the test's folder for the SDK's files.
        auto c = std::make_shared<DeviceContext>(*v->getDeviceManager()->deviceContext());
        c->applicationFolder = [this] { return tmp.path(); };
        v->getDeviceManager()->setDeviceContext(c);
        facade->init();
        return v;
    }

    QTemporaryDir tmp;
    std::unique_ptr<Vyrnos> facade;
};

TEST_F(TeaArrival, SystemIsListedWithItsUnitsAndUpgradedFromTheQueue)
{
    Vyrnos* v = start();
    DeviceManager* dm = v->getDeviceManager();
    ASSERT_TRUE(waitFor([&] {
        AbstractDevice* d = dm->findByPath(kPath);
        return d && d->getState() == 1 && d->getCount() == 3;
    }, 10000));
    auto* tea = qobject_cast<TeaDevice*>(dm->findByPath(kPath));
    ASSERT_TRUE(tea);
    EXPECT_EQ(dm->deviceCount(), 1);
    EXPECT_EQ(tea->getSerialNumber(), kMainSn);
    EXPECT_EQ(tea->brand(), "Ostravel");
    EXPECT_EQ(tea->getCascade(1)->getConfig("model").toString(), "JQ84SC");
    EXPECT_EQ(tea->getCascade(2)->getProductName(), "Speaker JRQ677");

    // A setting through the worker.
    QSignalSpy delay(tea, &AbstractDevice::sigTeaDevicePreprocessUserMicrophoneDelayUpdate);
    tea->setTeaDeviceUserMicrophoneDelay("OV2A24061500012", 250);
    tea->getTeaDeviceUserMicrophoneDelay("OV2A24061500012");
    ASSERT_TRUE(waitFor([&] { return !delay.isEmpty() && delay.last().at(1).toInt() == 250; }, 10000));

    // A remote upgrade: queued, started when the device is ready, downloaded
    // and verified, run by the SDK, and then out of the queue.
    fake::HttpServer origin;
    ASSERT_TRUE(origin.listen());
    const QByteArray image(30000, 'u');
    fake::Response r;
    r.body = image;
    r.contentType = "application/octet-stream";
    r.ranges = true;
    origin.setRoute("/fw/jq64s.bin", r);
    const QString url = origin.base() + QStringLiteral("/fw/jq64s.bin");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
    v->getDeviceUpdateManager()->addTask(std::make_shared<UpdateTask>(QString(kMainSn), 2, url, md5));
    QSignalSpy ota(tea, &AbstractDevice::sigOTAResultUpdateCallback);
    QList<int> states;
    QObject::connect(tea, &AbstractDevice::stateChanged, tea, [&] { states << tea->getState(); });
    emit tea->deviceReadyToUpgrade(QString(kMainSn), 2);
    ASSERT_TRUE(waitFor([&] { return ota.count() == 1; }, 30000));
    EXPECT_EQ(ota.at(0), (QList<QVariant>{1, 0}));
    EXPECT_EQ(v->getDeviceUpdateManager()->count(), 0) << "a finished upgrade leaves the queue";

    // The system restarts by itself: off the bus, then back with the new
    // version (which the read after the success may show before it goes).
    ASSERT_TRUE(waitFor(
        [&] {
            return states.contains(0) && tea->getState() == 1 && tea->getCount() == 3 &&
                   tea->getCurrentVersion() == "1.3.0";
        },
        15000));
    EXPECT_EQ(states.mid(0, 4), (QList<int>{3, 2, 1, 0}));
    EXPECT_EQ(dm->findByPath(kPath), tea) << "the same object comes back";
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("RebootDevice"), 0) << "no second restart";
    EXPECT_EQ(tea->getCascade(2)->getCurrentVersion(), "1.3.0");
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("VYRNOS_DEVSIM", "empty");
    qputenv("VYRNOS_DEVSIM_SOCKET",
            QByteArray("/tmp/vyrnos-tea-test-") + QByteArray::number(qint64(getpid())) + ".sock");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
