// The facade's services as the pages call them on VyrnosApp: configuration
// JSON of a simulated protocol device chosen by its list index (the reply
// logged with its secrets masked), removing offline devices, text files and
// pictures named by file URLs, auto-start, the clipboard.
#include "abstractdevice.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "facadefixture.h"
#include "video/videodevice.h"
#include "vyrnos.h"

#include <devsim/devsim.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Debug lines of the process, for the masking check.
QMutex g_logLock;
// Guarded by g_logLock, because Qt may call the message handler from any thread that logs.
QStringList g_log;
QtMessageHandler g_previous = nullptr;
// Records every message, but passes only non-debug ones to the previous handler. The debug lines,
// including the logged configuration reply, are kept out of the test output, while warnings still
// show.
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker locker(&g_logLock);
        g_log << msg;
    }
    if (g_previous && type != QtDebugMsg)
        g_previous(type, ctx, msg);
}

// Device table in CSV: a header and one camera row. Its model ZQ67 is the model the history
// records below use.
const char* const kTable
    = "productId,vendorId,brand,model,product,name,device_type,device_vendor_enum,overwrite_sn,delay_init,slug\n"
      "42156,1317,Ostravel,ZQ67,ZQ67,Camera ZQ67,Camera,0,0,0,zq67\n";

class FacadeServices : public FacadeFixture
{
protected:
    // Gives the fixture two system settings and the device table, and makes VideoDevice the kind
    // for devices without one of their own.
    void SetUp() override
    {
        prepare("('software_brand', 'Ostravel'), ('enable_room', '0')", kTable);
        DeviceKinds::setDefaultKind<VideoDevice>();
    }

    // Collects the serial of each stored device record. The callback's other four text arguments
    // are ignored.
    static QStringList historySerials(DatabaseManager* db)
    {
        QStringList out;
        db->enumerateDeviceRecords(
            [&](const QString& sn, const QString&, const QString&, const QString&, const QString&) { out << sn; });
        return out;
    }
};

TEST_F(FacadeServices, ConfigurationJsonByListIndex)
{
    auto v = makeFacade();
    // The history record adds an offline device next to the simulated camera, hence the count of 2
    // below.
    ASSERT_GE(v->getDatabaseManager()->replaceDeviceRecord("HIST-1", "Old", "ZQ67", "1.0", "1.1"), 0);
    devsim::Simulator::instance().add("orvix", simCamera("sim:cam:1", "OV24A4AC0007"));
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    ASSERT_EQ(dm->deviceCount(), 2);
    AbstractDevice* cam = dm->findByPath("sim:cam:1");
    ASSERT_TRUE(cam);
    const int online = dm->devices()->indexOf(cam);
    const int offline = dm->indexOfSerial("HIST-1");
    ASSERT_GE(offline, 0);
    // The configuration calls need an online device with an accessor. The loop below shows that
    // calls on a device without one do nothing.
    ASSERT_TRUE(waitFor([&] { return cam->getState() == 1 && cam->getDeviceAccessor(); }));

    // The spy shows the write reached the device before the test reads the configuration back.
    QSignalSpy written(cam, &AbstractDevice::sigSetConfigJson);
    const QString json = R"({"wifi":{"ssid":"Office","password":"hunter22"},"volume":7})";
    v->setConfigJson(online, json);
    ASSERT_TRUE(waitFor([&] { return written.count() >= 1; }));

    // The collector is installed only around the read, so the log holds the reply's logging. It is
    // removed again before any assertion can return early.
    g_previous = qInstallMessageHandler(collect);
    QSignalSpy replies(v.get(), &Vyrnos::getConfigJsonCB);
    v->getConfigJson(online);
    const bool replied = waitFor([&] { return replies.count() >= 1; });
    qInstallMessageHandler(g_previous);
    ASSERT_TRUE(replied);
    // The signal's argument is a QVariant holding the reply, so it is unwrapped once more before
    // toString().
    const QString text = replies.at(0).at(0).value<QVariant>().toString();
    // The simulated device answers with what was written.
    EXPECT_TRUE(text.contains("hunter22")) << text.toStdString();
    {
        QMutexLocker locker(&g_logLock);
        const QString all = g_log.join('\n');
        EXPECT_TRUE(all.contains("getConfigJsonCB")) << all.toStdString();
        // The reply holds the password, but the logged line must not.
        EXPECT_FALSE(all.contains("hunter22")) << all.toStdString();
    }

    // Indices without a device, and a device without an accessor: nothing.
    for (int idx : {-1, 2, 99, offline}) {
        v->setConfigJson(idx, json, 2);
        v->getConfigJson(idx, 2);
    }
    // After 300 ms the count is still the single earlier reply, so none of these calls answered.
    QTest::qWait(300);
    EXPECT_EQ(replies.count(), 1);
}

TEST_F(FacadeServices, RemovingOfflineDevicesForgetsTheirHistory)
{
    auto v = makeFacade();
    DatabaseManager* db = v->getDatabaseManager();
    ASSERT_GE(db->replaceDeviceRecord("HIST-1", "Old", "ZQ67", "1.0", "1.1"), 0);
    ASSERT_GE(db->replaceDeviceRecord("HIST-2", "Older", "ZQ67", "1.0", "1.1"), 0);
    devsim::Simulator::instance().add("orvix", simCamera("sim:cam:1", "OV24A4AC0007"));
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    // Two history records plus one simulated camera.
    ASSERT_EQ(dm->deviceCount(), 3);
    AbstractDevice* cam = dm->findByPath("sim:cam:1");
    ASSERT_TRUE(cam);
    ASSERT_TRUE(waitFor([&] { return cam->getState() == 1; }));

    QSignalSpy reset(dm, &DeviceManager::postDeviceReset);
    v->remOfflineDevices();
    // Removal resets the list once. Only the online camera is left, at index 0, and both history
    // records are gone from the database.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(dm->deviceCount(), 1);
    EXPECT_EQ(dm->getDevice(0), cam);
    EXPECT_FALSE(historySerials(db).contains("HIST-1"));
    EXPECT_FALSE(historySerials(db).contains("HIST-2"));

    // Nothing offline: the list is still reset, nothing else changes.
    v->remOfflineDevices();
    // The second call emits the reset again even though nothing was removed.
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(dm->deviceCount(), 1);
}

TEST_F(FacadeServices, FilesAndPicturesByUrl)
{
    auto v = makeFacade();
    // The space, the ü and the # must all be encoded in the file URL, so the URL has to be decoded
    // back to exactly this path.
    const QString name = tmp.filePath(QString::fromUtf8("export ü #2.json"));
    const QString url = QUrl::fromLocalFile(name).toString();
    const QString cfg = QString::fromUtf8("{\"name\":\"Sala ñ\"}");
    EXPECT_TRUE(v->outputConfig(cfg, url));
    EXPECT_EQ(v->inputConfig(url), cfg);
    // inputConfig takes a plain path as well as a file URL. A missing file gives an empty string,
    // and outputConfig fails when the folder does not exist.
    EXPECT_EQ(v->inputConfig(name), cfg);
    EXPECT_EQ(v->inputConfig(tmp.filePath("missing.json")), QString());
    EXPECT_FALSE(v->outputConfig(cfg, tmp.filePath("no/such/dir/x.json")));

    QString local;
    // Called by name through the meta-object, as QML would call it.
    ASSERT_TRUE(QMetaObject::invokeMethod(v.get(), "urlToLocalPath", Q_RETURN_ARG(QString, local),
                                          Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(name)))));
    EXPECT_EQ(local, name);

    QImage square(1000, 1000, QImage::Format_RGB32);
    square.fill(Qt::white);
    const QString picture = tmp.filePath(QString::fromUtf8("bild ü.png"));
    ASSERT_TRUE(square.save(picture));
    const QString out = tmp.filePath("background.jpg");
    EXPECT_TRUE(v->convertAndCompressImage(QUrl::fromLocalFile(picture).toString(), out));
    // A 1000×1000 square comes out at 1920×1080, whatever the picture's proportions.
    EXPECT_EQ(QImage(out).size(), QSize(1920, 1080));
    ASSERT_EQ(v->getSupportedImageFilters().size(), 1);
}

TEST_F(FacadeServices, AutostartAndClipboard)
{
    auto v = makeFacade();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Points the autostart entry at tmp/xdg/autostart. The variable is restored afterwards; isNull
    // tells an unset variable from an empty one, so an unset one is unset again.
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/xdg").toUtf8());
    const QString entry = tmp.path() + "/xdg/autostart/" + QCoreApplication::applicationName() + ".desktop";
    EXPECT_FALSE(v->getAutoStartStatus());
    v->setAutoStartStatus(true);
    EXPECT_TRUE(v->getAutoStartStatus());
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The Exec line quotes the executable's path.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\""));
    f.close();
    v->setAutoStartStatus(false);
    EXPECT_FALSE(v->getAutoStartStatus());
    EXPECT_FALSE(QFile::exists(entry));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);

    EXPECT_EQ(v->localeLanguage(), int(QLocale::system().language()));
    v->copyToClipboard("OV24A4AC0007");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "OV24A4AC0007");
}

// Devices plugged together open side by side on a full-speed link; each goes
// online only once it is open, and every one ends online with its
// information read.
TEST_F(FacadeServices, DevicesPluggedTogetherAllEndOnlineWithTheirInformation)
{
    auto v = makeFacade();
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    auto& sim = devsim::Simulator::instance();
    // Counts devices that turn online without an accessor. A direct connection runs the lambda at
    // the moment of emission, so it sees the state the device had when the signal fired.
    int onlineWithoutAccessor = 0;
    QObject::connect(
        dm, &DeviceManager::postDeviceStateChanged, dm,
        [&](int i) {
            AbstractDevice* d = dm->getDevice(i);
            if (d && d->getState() == 1 && !d->getDeviceAccessor())
                ++onlineWithoutAccessor;
        },
        Qt::DirectConnection);
    constexpr int kDevices = 16;
    std::vector<std::string> serials;
    for (int i = 0; i < kDevices; ++i) {
        char sn[32];
        // Gives the serials OV24A4AC0500 to OV24A4AC0515.
        std::snprintf(sn, sizeof sn, "OV24A4AC%04d", 500 + i);
        serials.push_back(sn);
        nlohmann::json d = simCamera("sim:hub:" + std::to_string(i), sn);
        d["faults"] = {{"full_speed_timing", true}};
        sim.add("orvix", d);
    }
    // A device counts only if its path is found, it is online and its getCount() is exactly 1.
    auto allInformed = [&] {
        for (int i = 0; i < kDevices; ++i) {
            AbstractDevice* d = dm->findByPath(("sim:hub:" + std::to_string(i)).c_str());
            if (!d || d->getState() != 1 || d->getCount() != 1)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitFor(allInformed, 20000));
    EXPECT_EQ(onlineWithoutAccessor, 0);
    for (int i = 0; i < kDevices; ++i) {
        AbstractDevice* d = dm->findByPath(("sim:hub:" + std::to_string(i)).c_str());
        EXPECT_EQ(d->getSerialNumber().toStdString(), serials[size_t(i)]);
        // The version every simulated camera reports.
        EXPECT_EQ(d->getCurrentVersion(), "3.0.8");
    }
    // Exactly 16 entries: no device was listed twice.
    EXPECT_EQ(dm->deviceCount(), kDevices);
}

// A device unplugged while it opens stays offline, whichever comes first:
// the open, the unplug or the next plug.
TEST_F(FacadeServices, UnplugWhileOpeningLeavesTheDeviceOffline)
{
    auto v = makeFacade();
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    auto& sim = devsim::Simulator::instance();
    nlohmann::json cam = simCamera("sim:cam:quick", "OV24A4AC0321");
    cam["faults"] = {{"full_speed_timing", true}};
    // The same path is plugged and unplugged in five rounds.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        sim.add("orvix", cam);
        ASSERT_TRUE(waitFor([&] { return dm->findByPath("sim:cam:quick") != nullptr; }));
        // Unplugs as soon as the entry appears, so the device may still be opening.
        sim.remove("sim:cam:quick");
        // After the unplug the entry stays in the list and is found again, now offline.
        AbstractDevice* d = dm->findByPath("sim:cam:quick");
        ASSERT_TRUE(waitFor([&] { return d->getState() == 0; }));
        QTest::qWait(50);  // an open still under way ends meanwhile
        EXPECT_EQ(d->getState(), 0);
        EXPECT_FALSE(d->getDeviceAccessor());
    }
    // Plugged for good: online with its information.
    sim.add("orvix", cam);
    // Right after the plug the entry may not be found yet, hence the null check inside waitFor.
    AbstractDevice* d = dm->findByPath("sim:cam:quick");
    ASSERT_TRUE(waitFor([&] { return d && d->getState() == 1 && d->getCount() == 1; }, 10000));
    EXPECT_TRUE(d->getDeviceAccessor());
    // Every round reused the same entry rather than adding a new one.
    EXPECT_EQ(dm->deviceCount(), 1);
}

}  // namespace
