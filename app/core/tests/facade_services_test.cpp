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

#include <functional>

namespace {

// Debug lines of the process, for the masking check.
QMutex g_logLock;
QStringList g_log;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker locker(&g_logLock);
        g_log << msg;
    }
    if (g_previous && type != QtDebugMsg)
        g_previous(type, ctx, msg);
}

const char* const kTable =
    "productId,vendorId,brand,model,product,name,device_type,device_vendor_enum,overwrite_sn,delay_init,slug\n"
    "42156,1317,Ostravel,ZQ67,ZQ67,Camera ZQ67,Camera,0,0,0,zq67\n";

class FacadeServices : public FacadeFixture
{
protected:
    void SetUp() override
    {
        prepare("('software_brand', 'Ostravel'), ('enable_room', '0')", kTable);
        DeviceKinds::setDefaultKind<VideoDevice>();
    }

    static QStringList historySerials(DatabaseManager* db)
    {
        QStringList out;
        db->enumerateDeviceRecords([&](const QString& sn, const QString&, const QString&, const QString&,
                                 const QString&) { out << sn; });
        return out;
    }
};

TEST_F(FacadeServices, ConfigurationJsonByListIndex)
{
    auto v = makeFacade();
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
    ASSERT_TRUE(waitFor([&] { return cam->getState() == 1 && cam->getDeviceAccessor(); }));

    QSignalSpy written(cam, &AbstractDevice::sigSetConfigJson);
    const QString json = R"({"wifi":{"ssid":"Office","password":"hunter22"},"volume":7})";
    v->setConfigJson(online, json);
    ASSERT_TRUE(waitFor([&] { return written.count() >= 1; }));

    g_previous = qInstallMessageHandler(collect);
    QSignalSpy replies(v.get(), &Vyrnos::getConfigJsonCB);
    v->getConfigJson(online);
    const bool replied = waitFor([&] { return replies.count() >= 1; });
    qInstallMessageHandler(g_previous);
    ASSERT_TRUE(replied);
    const QString text = replies.at(0).at(0).value<QVariant>().toString();
    // The simulated device answers with what was written.
    EXPECT_TRUE(text.contains("hunter22")) << text.toStdString();
    {
        QMutexLocker locker(&g_logLock);
        const QString all = g_log.join('\n');
        EXPECT_TRUE(all.contains("getConfigJsonCB")) << all.toStdString();
        EXPECT_FALSE(all.contains("hunter22")) << all.toStdString();
    }

    // Indices without a device, and a device without an accessor: nothing.
    for (int idx : {-1, 2, 99, offline}) {
        v->setConfigJson(idx, json, 2);
        v->getConfigJson(idx, 2);
    }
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
    ASSERT_EQ(dm->deviceCount(), 3);
    AbstractDevice* cam = dm->findByPath("sim:cam:1");
    ASSERT_TRUE(cam);
    ASSERT_TRUE(waitFor([&] { return cam->getState() == 1; }));

    QSignalSpy reset(dm, &DeviceManager::postDeviceReset);
    v->remOfflineDevices();
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(dm->deviceCount(), 1);
    EXPECT_EQ(dm->getDevice(0), cam);
    EXPECT_FALSE(historySerials(db).contains("HIST-1"));
    EXPECT_FALSE(historySerials(db).contains("HIST-2"));

    // Nothing offline: the list is still reset, nothing else changes.
    v->remOfflineDevices();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(dm->deviceCount(), 1);
}

TEST_F(FacadeServices, FilesAndPicturesByUrl)
{
    auto v = makeFacade();
    const QString name = tmp.filePath(QString::fromUtf8("export ü #2.json"));
    const QString url = QUrl::fromLocalFile(name).toString();
    const QString cfg = QString::fromUtf8("{\"name\":\"Sala ñ\"}");
    EXPECT_TRUE(v->outputConfig(cfg, url));
    EXPECT_EQ(v->inputConfig(url), cfg);
    EXPECT_EQ(v->inputConfig(name), cfg);
    EXPECT_EQ(v->inputConfig(tmp.filePath("missing.json")), QString());
    EXPECT_FALSE(v->outputConfig(cfg, tmp.filePath("no/such/dir/x.json")));

    QString local;
    ASSERT_TRUE(QMetaObject::invokeMethod(v.get(), "urlToLocalPath", Q_RETURN_ARG(QString, local),
                                          Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(name)))));
    EXPECT_EQ(local, name);

    QImage square(1000, 1000, QImage::Format_RGB32);
    square.fill(Qt::white);
    const QString picture = tmp.filePath(QString::fromUtf8("bild ü.png"));
    ASSERT_TRUE(square.save(picture));
    const QString out = tmp.filePath("background.jpg");
    EXPECT_TRUE(v->convertAndCompressImage(QUrl::fromLocalFile(picture).toString(), out));
    EXPECT_EQ(QImage(out).size(), QSize(1920, 1080));
    ASSERT_EQ(v->getSupportedImageFilters().size(), 1);
}

TEST_F(FacadeServices, AutostartAndClipboard)
{
    auto v = makeFacade();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/xdg").toUtf8());
    const QString entry = tmp.path() + "/xdg/autostart/" + QCoreApplication::applicationName() + ".desktop";
    EXPECT_FALSE(v->getAutoStartStatus());
    v->setAutoStartStatus(true);
    EXPECT_TRUE(v->getAutoStartStatus());
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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

}  // namespace
