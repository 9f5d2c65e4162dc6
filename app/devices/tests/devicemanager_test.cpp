// Device collections: find or create, states, removal, the class chosen by
// the model row, list notifications and the base class's defaults.
#include "abstractdevice.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "fakedevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <thread>

namespace {

class Registry : public ::testing::Test
{
protected:
    DeviceConfig protocolRow, sdkRow, chipRow, otherRow;
    void SetUp() override
    {
        DeviceKinds::clear();
        DeviceKinds::setDefaultKind<ProtocolKind>();
        DeviceKinds::registerKind<SdkKind>(1);
        DeviceKinds::registerKind<ChipKind>(3);
        protocolRow.set("device_vendor_enum", 0);
        sdkRow.set("device_vendor_enum", 1);
        chipRow.set("device_vendor_enum", 3);
        otherRow.set("device_vendor_enum", 7);
    }
    void TearDown() override { DeviceKinds::clear(); }
    static FakeDevice* fake(AbstractDevice* d) { return qobject_cast<FakeDevice*>(d); }
};

TEST_F(Registry, ClassFollowsTheRowsVendorEnum)
{
    DeviceManager mgr;
    struct Case
    {
        DeviceConfig* row;
        const QMetaObject* meta;
    };
    DeviceConfig twoRow;
    twoRow.set("device_vendor_enum", 2);
    const Case cases[] = {{&protocolRow, &ProtocolKind::staticMetaObject}, {&sdkRow, &SdkKind::staticMetaObject},
                          {&chipRow, &ChipKind::staticMetaObject},         {&twoRow, &ProtocolKind::staticMetaObject},
                          {&otherRow, &ProtocolKind::staticMetaObject},    {nullptr, &ProtocolKind::staticMetaObject}};
    int n = 0;
    for (const Case& c : cases) {
        AbstractDevice* d = mgr.getOrCreateDevice(QString("/dev/hidraw%1").arg(n++), c.row, QString());
        EXPECT_EQ(d->metaObject(), c.meta);
        EXPECT_EQ(d->parent(), &mgr);
        EXPECT_EQ(d->getDeviceConf(), c.row);
    }
    EXPECT_EQ(mgr.deviceCount(), n);
}

TEST_F(Registry, FindOrCreateByPathThenSerial)
{
    DeviceManager mgr;
    QSignalSpy appended(&mgr, &DeviceManager::postDeviceAppended);
    AbstractDevice* a = mgr.getOrCreateDevice("/p/1", &protocolRow, "SN1");
    EXPECT_EQ(fake(a)->serialUsb, "SN1");
    EXPECT_EQ(appended.count(), 1);

    // Same path: the same object, row untouched.
    EXPECT_EQ(mgr.getOrCreateDevice("/p/1", &otherRow, "SN1"), a);
    EXPECT_EQ(a->getDeviceConf(), &protocolRow);

    // Another path with the serial of a device present elsewhere: another
    // device sharing the USB serial.
    fake(a)->serial = "SN1";
    AbstractDevice* twin = mgr.getOrCreateDevice("/p/9", &otherRow, "SN1");
    EXPECT_NE(twin, a);
    EXPECT_EQ(a->getPath(), "/p/1");
    EXPECT_EQ(appended.count(), 2);
    mgr.setStateByPath("/p/9", 0);  // the twin leaves

    // Once gone from its path, the device is taken over at another path.
    mgr.setStateByPath("/p/1", 0);
    EXPECT_EQ(mgr.getOrCreateDevice("/p/2", &otherRow, "SN1"), a);
    EXPECT_EQ(a->getPath(), "/p/2");
    EXPECT_EQ(a->getDeviceConf(), &otherRow);
    EXPECT_EQ(appended.count(), 2);

    // An empty USB serial matches by path only.
    AbstractDevice* b = mgr.getOrCreateDevice("/p/3", &protocolRow, QString());
    EXPECT_NE(b, a);
    EXPECT_EQ(mgr.deviceCount(), 3);
}

// A path is re-used by the next device: the listed device there is taken
// only when it is the same USB device, otherwise it goes offline and loses
// the path, and the newcomer is found by serial number or made anew.
TEST_F(Registry, APathMatchCountsOnlyForTheSameUsbDevice)
{
    struct Case
    {
        const char* what;
        int vid, pid;
        const char* serial;
        bool same;
    };
    const Case cases[] = {
        {"same ids and serial", 0x0525, 0xA4AC, "SN1", true},
        {"another product id", 0x0525, 0xA4AD, "SN1", false},
        {"another vendor id", 0x7777, 0xA4AC, "SN1", false},
        {"another serial", 0x0525, 0xA4AC, "SN2", false},
        {"no serial where the device had one", 0x0525, 0xA4AC, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceManager mgr;
        QSignalSpy states(&mgr, &DeviceManager::postDeviceStateChanged);
        AbstractDevice* a = mgr.getOrCreateDevice("/dev/hidraw0", &protocolRow, "SN1", 0x0525, 0xA4AC);
        mgr.setStateByPath("/dev/hidraw0", 1);  // its removal was never seen
        AbstractDevice* b = mgr.getOrCreateDevice("/dev/hidraw0", &otherRow, c.serial, c.vid, c.pid);
        if (c.same) {
            EXPECT_EQ(b, a);
            EXPECT_EQ(mgr.deviceCount(), 1);
            continue;
        }
        EXPECT_NE(b, a);
        EXPECT_EQ(mgr.deviceCount(), 2);
        EXPECT_EQ(mgr.findByPath("/dev/hidraw0"), b);
        EXPECT_EQ(b->getDeviceConf(), &otherRow);
        EXPECT_EQ(a->getState(), 0);
        EXPECT_EQ(fake(a)->disconnects, 1);
        EXPECT_TRUE(a->getPath().isEmpty());
        EXPECT_EQ(a->getDeviceConf(), &protocolRow);
        EXPECT_EQ(states.count(), 2);  // online, then offline

        // The first device elsewhere takes its own object back.
        EXPECT_EQ(mgr.getOrCreateDevice("/dev/hidraw1", &protocolRow, "SN1", 0x0525, 0xA4AC), a);
        EXPECT_EQ(mgr.findByPath("/dev/hidraw0"), b);
        EXPECT_EQ(mgr.deviceCount(), 2);
    }

    // Without a serial number on either side, the ids decide.
    DeviceManager mgr;
    AbstractDevice* a = mgr.getOrCreateDevice("/p/n", &protocolRow, "", 1, 2);
    EXPECT_EQ(mgr.getOrCreateDevice("/p/n", &protocolRow, "", 1, 2), a);
    EXPECT_NE(mgr.getOrCreateDevice("/p/n", &protocolRow, "", 1, 3), a);
}

TEST_F(Registry, LookupsAndBounds)
{
    DeviceManager mgr;
    EXPECT_EQ(mgr.getDevice(-1), nullptr);
    EXPECT_EQ(mgr.getDevice(0), nullptr);
    AbstractDevice* a = mgr.getOrCreateDevice("/p/a", &protocolRow, "A");
    fake(a)->serial = "A-SN";
    EXPECT_EQ(mgr.getDevice(0), a);
    EXPECT_EQ(mgr.getDevice(1), nullptr);
    EXPECT_EQ(mgr.getDeviceBySerialNumber("A-SN"), a);
    EXPECT_EQ(mgr.indexOfSerial("A-SN"), 0);
    EXPECT_EQ(mgr.indexOfSerial("zzz"), -1);
    EXPECT_EQ(mgr.findByPath("/p/a"), a);
    EXPECT_EQ(mgr.findByPath("/p/none"), nullptr);
    EXPECT_EQ(mgr.getDeviceConfig(0), &protocolRow);
    EXPECT_EQ(mgr.getDeviceConfig(5), nullptr);
    EXPECT_EQ(mgr.disconnectByPath("/p/none"), -1);
    EXPECT_EQ(mgr.disconnectByPath("/p/a"), 0);
    EXPECT_EQ(fake(a)->disconnects, 1);
}

TEST_F(Registry, StatesByPathAndPointer)
{
    DeviceManager mgr;
    QSignalSpy changed(&mgr, &DeviceManager::postDeviceStateChanged);
    mgr.getOrCreateDevice("/p/a", &protocolRow, "");
    AbstractDevice* b = mgr.getOrCreateDevice("/p/b", &protocolRow, "");
    mgr.setStateByPath("/p/b", 1);
    EXPECT_EQ(b->getState(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    mgr.setStateByPath("/p/unknown", 1);
    EXPECT_EQ(changed.count(), 1);

    ProtocolKind cascadeUnit;  // not listed
    mgr.setStateByPtr(&cascadeUnit, 2);
    EXPECT_EQ(cascadeUnit.state, 0);
    EXPECT_EQ(changed.count(), 1);
}

// A device destroyed with the manager that reports its state on the way out
// (an upgrade cut short at quit) must not reach the list, already gone.
class ReportsOnDestruction : public ProtocolKind
{
public:
    DeviceManager* mgr = nullptr;
    int* stateAtEnd = nullptr;
    ~ReportsOnDestruction() override
    {
        mgr->setStateByPtr(this, 5);
        mgr->setStateByPath("/p/a", 5);
        *stateAtEnd = state;
    }
};

TEST_F(Registry, ADeviceReportingWhileTheManagerIsDestroyedIsIgnored)
{
    auto* mgr = new DeviceManager;
    auto* dev = new ReportsOnDestruction;
    int stateAtEnd = -1;
    dev->mgr = mgr;
    dev->stateAtEnd = &stateAtEnd;
    dev->setPath("/p/a");
    dev->setParent(mgr);
    mgr->appendDevice(dev);
    // Kept alive here, so a manager still reaching its list past its own
    // end (a use after free otherwise) shows as the device's state changing.
    const DeviceListPtr list = mgr->devices();
    delete mgr;
    EXPECT_EQ(stateAtEnd, 0) << "a report reached the list while the manager was destroyed";
}

TEST_F(Registry, StateChangeFromALibraryThreadIsQueuedToTheGuiThread)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    DeviceManager mgr;
    AbstractDevice* a = mgr.getOrCreateDevice("/p/a", &protocolRow, "");
    QThread* seenOn = nullptr;
    QObject::connect(&mgr, &DeviceManager::postDeviceStateChanged, [&] { seenOn = QThread::currentThread(); });
    std::thread lib([&] {
        mgr.setStateByPtr(a, 2);
        mgr.appendDevice(new ProtocolKind(nullptr));
        EXPECT_EQ(mgr.getOrCreateDevice("/p/x", &protocolRow, ""), nullptr);  // refused off the GUI thread
    });
    lib.join();
    EXPECT_EQ(a->getState(), 0);  // nothing changed yet: it waits in the event queue
    EXPECT_EQ(mgr.deviceCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(a->getState(), 2);
    EXPECT_EQ(seenOn, QThread::currentThread());
    EXPECT_EQ(mgr.deviceCount(), 2);
    delete mgr.getDevice(1);
}

TEST_F(Registry, RemovingOfflineDevicesUnlinksWithoutDestroying)
{
    DeviceManager mgr;
    QSignalSpy pre(&mgr, &DeviceManager::preDeviceReset), post(&mgr, &DeviceManager::postDeviceReset);
    mgr.removeDisconnected();
    EXPECT_EQ(pre.count(), 1);
    EXPECT_EQ(post.count(), 1);

    AbstractDevice* off = mgr.getOrCreateDevice("/p/off", &protocolRow, "");
    AbstractDevice* on = mgr.getOrCreateDevice("/p/on", &protocolRow, "");
    mgr.setStateByPtr(on, 1);
    QPointer<AbstractDevice> guard(off);
    mgr.removeDisconnected();
    EXPECT_EQ(mgr.deviceCount(), 1);
    EXPECT_EQ(mgr.getDevice(0), on);
    EXPECT_FALSE(guard.isNull());
    // Its next arrival makes a new object.
    EXPECT_NE(mgr.getOrCreateDevice("/p/off", &protocolRow, ""), off);
}

TEST_F(Registry, HistoryDeviceTakesItsRowsClassAndIsRecreatedWhenAnArrivalNamesAnother)
{
    DeviceManager mgr;
    AbstractDevice* hist = mgr.addHistoryDevice("SN5", "Desk", "JQ84S", "1.0", "1.1", &sdkRow);
    EXPECT_EQ(hist->metaObject(), &SdkKind::staticMetaObject);
    EXPECT_EQ(hist->getDeviceConf(), nullptr);
    EXPECT_EQ(fake(hist)->serialUsb, "SN5");
    EXPECT_EQ(hist->getState(), 0);

    // Same class on arrival: the object is reused.
    EXPECT_EQ(mgr.getOrCreateDevice("/p/5", &sdkRow, "SN5"), hist);

    AbstractDevice* old = mgr.addHistoryDevice("SN6", "Cam", "JTK477", "2.0", "2.0");  // no row: default class
    EXPECT_EQ(old->metaObject(), &ProtocolKind::staticMetaObject);
    QSignalSpy reset(&mgr, &DeviceManager::postDeviceReset);
    AbstractDevice* now = mgr.getOrCreateDevice("/p/6", &chipRow, "SN6");
    ASSERT_NE(now, old);
    EXPECT_EQ(now->metaObject(), &ChipKind::staticMetaObject);
    EXPECT_EQ(mgr.getDevice(1), now);  // same position
    EXPECT_EQ(mgr.deviceCount(), 2);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(now->getSerialNumber(), "SN6");
    EXPECT_EQ(now->getProductName(), "Cam");
    EXPECT_EQ(now->getPath(), "/p/6");
    EXPECT_EQ(now->getDeviceConf(), &chipRow);
    EXPECT_EQ(old->parent(), &mgr);  // not destroyed while others may hold it
}

TEST_F(Registry, ConnectDeviceRelaysInformationUpdates)
{
    DeviceManager mgr;
    AbstractDevice* a = mgr.getOrCreateDevice("/p/a", &protocolRow, "");
    AbstractDevice* b = mgr.getOrCreateDevice("/p/b", &protocolRow, "");
    EXPECT_EQ(mgr.connectDevice(b, 0x0525, 0xA4B7, nullptr), 0);  // a null serial is fine
    EXPECT_EQ(fake(b)->connects, 1);
    QSignalSpy info(&mgr, &DeviceManager::sigDeviceInfoChanged);
    emit b->sigDeviceInfoUpdate(b);
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toInt(), 1);
    emit a->sigDeviceInfoUpdate(a);  // not connected through the manager
    EXPECT_EQ(info.count(), 1);
    int visited = 0;
    mgr.forEach([&](AbstractDevice*) { ++visited; });
    EXPECT_EQ(visited, 2);
}

// Every re-plug connects the device again; its information updates must
// still reach the list once each.
TEST_F(Registry, RepeatedConnectsRelayEachUpdateOnce)
{
    DeviceManager mgr;
    AbstractDevice* d = mgr.getOrCreateDevice("/p/r", &protocolRow, "SNR");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mgr.connectDevice(d, 0x0525, 0xA4B7, L"SNR"), 0);
    EXPECT_EQ(fake(d)->connects, 3);
    QSignalSpy info(&mgr, &DeviceManager::sigDeviceInfoChanged);
    emit d->sigDeviceInfoUpdate(d);
    EXPECT_EQ(info.count(), 1);
    emit d->sigDeviceInfoUpdate(d);
    EXPECT_EQ(info.count(), 2);
}

TEST(DeviceList, ChangesAreAnnounced)
{
    DeviceList list;
    QSignalSpy reset(&list, &DeviceList::deviceReset);
    AbstractDevice a, b;
    list.append(&a);
    list.append(&b);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), &a);
    EXPECT_EQ(list.at(2), nullptr);
    list.reset({&b});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(list.at(0), &b);
    list.clear();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_TRUE(list.isEmpty());
}

TEST(DeviceBase, NeutralDefaults)
{
    AbstractDevice d;
    EXPECT_EQ(d.getFlipState(), -1);
    EXPECT_EQ(d.setConfigJson("{}"), -1);
    EXPECT_EQ(d.startUpgrade("x"), -1);
    EXPECT_EQ(d.getMuteState(), -1);
    EXPECT_EQ(d.getState(), 0);
    EXPECT_EQ(d.getCount(), 0);
    EXPECT_EQ(d.getUpdateState(), 0);
    EXPECT_EQ(d.getUpdateProgress(), 0);
    EXPECT_EQ(d.connect(1, 2, nullptr), 0);
    EXPECT_EQ(d.disconnect(), 0);
    EXPECT_EQ(d.getSerialNumber(), QString());
    EXPECT_EQ(d.getConfig("slug"), QVariant(-1));
    EXPECT_EQ(d.getSlug(), "");  // no model row, no slug (not the "-1" every key answers)
    EXPECT_EQ(d.getCascade(0), nullptr);
    EXPECT_EQ(d.getConfigs(), nullptr);
    EXPECT_EQ(d.getCascades(), nullptr);
    EXPECT_FLOAT_EQ(d.getTeaDeviceSpeakerOverallVolume(), -1.0f);
    EXPECT_EQ(d.getIndexId(), -1);
    DeviceConfig row;
    d.setDeviceConf(&row);
    EXPECT_EQ(d.getDeviceConf(), &row);
    bool called = false;
    d.enumerateDevices([&](AbstractDevice*) { called = true; });
    EXPECT_FALSE(called);
}

TEST(DeviceBase, BrandAndNameFromTheProductString)
{
    struct Case
    {
        const wchar_t* product;
        int result;
        const char* brand;
        const char* name;
    };
    const Case cases[] = {
        {L"Ostravel  Room Kit", 0, "Ostravel", "Kit"},
        {L"OSTRAVEL JTK477", 0, "OSTRAVEL", "JTK477"},
        {L"pellicon", -1, "", "pellicon"},
        {L"Generic Speaker", 0, "", "Speaker"},
        {L"  Quorisk   Cam  ", 0, "Quorisk", "Cam"},
        {nullptr, -1, "", ""},
        {L"", -1, "", ""},
    };
    for (const Case& c : cases) {
        AbstractDevice d;
        EXPECT_EQ(d.setBrandAndNameByProductString(c.product), c.result) << c.name;
        EXPECT_EQ(d.brand(), QString(c.brand)) << c.name;
        EXPECT_EQ(d.usbProductName(), QString(c.name));
    }
    AbstractDevice d;
    d.setBrandAndNameByProductString(L"Sablent Mic");
    d.setBrandAndNameByProductString(L"Other Mic");
    EXPECT_EQ(d.brand(), "Sablent");  // kept from the first call
}

TEST(DeviceBase, ShortenedSlotsReachTheFullOperation)
{
    ProtocolKind d;
    ASSERT_TRUE(QMetaObject::invokeMethod(&d, "startUpgrade", Q_ARG(QString, "fw.bin")));
    EXPECT_EQ(d.lastUpgradePath, "fw.bin");
    EXPECT_EQ(d.lastUpgradeDst, 0);
    EXPECT_EQ(d.lastUpgradeMd5, "");
    ASSERT_TRUE(QMetaObject::invokeMethod(&d, "startUpgrade", Q_ARG(QString, "a"), Q_ARG(ushort, 4)));
    EXPECT_EQ(d.lastUpgradeDst, 4);
    EXPECT_EQ(d.lastUpgradeMd5, "");
    ASSERT_TRUE(QMetaObject::invokeMethod(&d, "setConfigJson", Q_ARG(QVariant, QVariant("{}"))));
    EXPECT_EQ(d.lastJsonDst, 2);
}

}  // namespace
