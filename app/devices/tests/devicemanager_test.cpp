// Device collections: find or create, states, removal, the class chosen by
// the model row, list notifications and the base class's defaults.
#include "abstractdevice.h"
#include "deviceconfig.h"
#include "devicecontext.h"
#include "deviceinfo.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "fakedevice.h"
#include "serialnumber.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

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
    mgr.setStateByPath("/p/off", 0);  // unplugged (or its open failed)
    QPointer<AbstractDevice> guard(off);
    mgr.removeDisconnected();
    EXPECT_EQ(mgr.deviceCount(), 1);
    EXPECT_EQ(mgr.getDevice(0), on);
    EXPECT_FALSE(guard.isNull());
    // Its next arrival makes a new object.
    EXPECT_NE(mgr.getOrCreateDevice("/p/off", &protocolRow, ""), off);
}

// Generated interleavings of plugs, opens that end (or fail), unplugs and
// "Remove offline devices", with and without USB serials and over rows
// known from history (as right after start-up): a device whose open is
// still running is not offline, so it stays listed at its node, goes
// online when its open ends and goes offline at its unplug.
TEST_F(Registry, RemovingOfflineDevicesKeepsEveryDeviceStillOpening)
{
    enum Phase { Unplugged, Opening, Open };
    struct Device
    {
        QString usb;
        int node = -1;
        Phase phase = Unplugged;
        AbstractDevice* row = nullptr;  // what its arrival was given
    };
    const QStringList nodes{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3"};
    std::mt19937 rng(3103);
    for (int run = 0; run < 300; ++run) {
        DeviceManager mgr;
        std::vector<Device> bus;
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i)
            bus.push_back({rng() % 2 ? QString("USB%1").arg(i) : QString()});
        // Rows from the history records, as start-up lists them.
        for (int i = 0; i < n; ++i)
            if (rng() % 2 && !bus[size_t(i)].usb.isEmpty())
                mgr.addHistoryDevice(bus[size_t(i)].usb, "Camera", "M", "1", "1");
        std::string trail;
        for (int step = 0; step < 30; ++step) {
            Device& d = bus[rng() % bus.size()];
            const int what = int(rng() % 6);
            if (what <= 1 && d.phase == Unplugged) {
                std::vector<int> free;
                for (int k = 0; k < nodes.size(); ++k)
                    if (std::none_of(bus.begin(), bus.end(), [k](const Device& o) { return o.node == k; }))
                        free.push_back(k);
                if (free.empty())
                    continue;
                d.node = free[rng() % free.size()];
                d.row = mgr.getOrCreateDevice(nodes[d.node], &protocolRow, d.usb, 0x0525, 0xB006);
                ASSERT_TRUE(d.row);
                mgr.connectDevice(d.row, 0x0525, 0xB006, nullptr);
                d.phase = Opening;
                trail += "+" + std::to_string(d.node) + " ";
            } else if (what == 2 && d.phase == Opening) {
                // The open ends: online, or offline when it failed.
                const bool ok = rng() % 5 != 0;
                mgr.setStateByPtr(d.row, ok ? 1 : 0);
                d.phase = ok ? Open : Unplugged;
                trail += std::string(ok ? "open" : "fail") + std::to_string(d.node) + " ";
                if (!ok)
                    d.node = -1;
            } else if (what == 3 && d.phase != Unplugged) {
                const QByteArray node = nodes[d.node].toUtf8();
                mgr.disconnectByPath(node.constData());
                mgr.setStateByPath(node.constData(), 0);
                trail += "-" + std::to_string(d.node) + " ";
                EXPECT_EQ(d.row->getState(), 0) << "the unplug reaches it";
                d.node = -1;
                d.phase = Unplugged;
            } else if (what >= 4) {
                mgr.removeDisconnected();
                trail += "x ";
            }
            SCOPED_TRACE(testing::Message() << "run " << run << ": " << trail);
            const QList<AbstractDevice*> rows = mgr.devices()->snapshot();
            for (const Device& o : bus) {
                if (o.phase == Unplugged)
                    continue;
                EXPECT_TRUE(rows.contains(o.row)) << "a plugged device lost its row";
                EXPECT_EQ(mgr.findByPath(nodes[o.node].toUtf8().constData()), o.row);
                EXPECT_EQ(o.row->getState(), o.phase == Open ? 1 : 0);
            }
            if (HasFailure())
                return;
        }
    }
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

// Plug and unplug orders generated over small buses of one model: devices
// without a USB serial number, sharing one, with their own unlike their
// unit's, and a mix; fewer nodes than devices, so nodes are re-used; a
// device's information applied before its unplug but heard after it; and
// offline rows removed now and then. The arrival handler's steps are run as
// the facade runs them (find or create, connect, online; the information
// heard; an arrival handed over again when the manager asks). After every
// settled step: each device that ever answered and was not removed has
// exactly one row, under its serial number, online at its node exactly while
// plugged; and a row that showed one device never shows another.
TEST_F(Registry, GeneratedPlugOrdersKeepEveryOfflineRowItsOwn)
{
    struct Device
    {
        QString unit, usb;
        int node = -1;          // plugged at node, or -1
        bool answered = false;  // listed under its serial number until removed
    };
    struct Layout
    {
        const char* what;
        std::vector<QString> usb;
    };
    const Layout layouts[] = {
        {"no USB serial", {"", "", "", ""}},
        {"one shared USB serial", {"S", "S", "S", "S"}},
        {"USB serials unlike the units'", {"U0", "U1", "U2", "U3"}},
        {"mixed", {"", "S", "S", "U3"}},
    };
    const QStringList nodes{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"};
    std::mt19937 rng(1215);
    for (const Layout& layout : layouts) {
        for (int run = 0; run < 400; ++run) {
            DeviceManager mgr;
            std::vector<Device> bus;
            for (size_t i = 0; i < layout.usb.size(); ++i)
                bus.push_back({QString("OV26UNIT%1").arg(i), layout.usb[i]});
            QStringList repeats;
            QObject::connect(&mgr, &DeviceManager::arrivalToRepeat, [&](const QString& p) { repeats << p; });
            // Information applied on the device's thread, heard later on the GUI thread.
            std::vector<std::pair<AbstractDevice*, int>> unheard;
            QHash<AbstractDevice*, QString> shown;
            std::string trail;

            auto plugAt = [&](int i, bool hearLater) {
                Device& d = bus[size_t(i)];
                const QString node = nodes[d.node];
                AbstractDevice* dev = mgr.getOrCreateDevice(node, &protocolRow, d.usb, 0x0525, 0xB006);
                ASSERT_TRUE(dev);
                mgr.connectDevice(dev, 0x0525, 0xB006, nullptr);
                mgr.setStateByPtr(dev, 1);
                fake(dev)->serial = d.unit;  // what it reports
                fake(dev)->productName = "Camera " + d.unit;
                if (hearLater)
                    unheard.push_back({dev, i});
                else
                    emit dev->sigDeviceInfoUpdate(dev);
            };
            // Heard late, the information may have been overwritten by a later
            // arrival's on the same object: the program never heard that device.
            auto hear = [&] {
                for (const auto& [dev, i] : unheard) {
                    if (dev->getSerialNumber() == bus[size_t(i)].unit)
                        bus[size_t(i)].answered = true;
                    emit dev->sigDeviceInfoUpdate(dev);
                }
                unheard.clear();
            };
            auto settle = [&] {
                while (!repeats.isEmpty()) {
                    const QString node = repeats.takeFirst();
                    for (int i = 0; i < int(bus.size()); ++i)
                        if (bus[size_t(i)].node >= 0 && nodes[bus[size_t(i)].node] == node)
                            plugAt(i, false);
                }
            };

            for (int step = 0; step < 40; ++step) {
                const int what = int(rng() % 10);
                const int i = int(rng() % bus.size());
                Device& d = bus[size_t(i)];
                if (what < 5 && d.node < 0) {
                    std::vector<int> free;
                    for (int n = 0; n < nodes.size(); ++n)
                        if (std::none_of(bus.begin(), bus.end(), [n](const Device& o) { return o.node == n; }))
                            free.push_back(n);
                    if (free.empty())
                        continue;
                    d.node = free[rng() % free.size()];
                    const bool later = rng() % 4 == 0;
                    trail += "+" + std::to_string(i) + "@" + std::to_string(d.node) + (later ? "~ " : " ");
                    plugAt(i, later);
                    if (!later)
                        d.answered = true;
                } else if (what < 9 && d.node >= 0) {
                    trail += "-" + std::to_string(i) + " ";
                    const QByteArray node = nodes[d.node].toUtf8();
                    d.node = -1;
                    mgr.disconnectByPath(node.constData());
                    mgr.setStateByPath(node.constData(), 0);
                } else if (what == 9) {
                    trail += "x ";
                    hear();
                    mgr.removeDisconnected();
                    for (Device& o : bus)
                        if (o.node < 0)
                            o.answered = false;
                    shown.clear();
                }
                if (rng() % 3 == 0) {
                    trail += "! ";
                    hear();
                }
                settle();
                if (!unheard.empty())
                    continue;

                SCOPED_TRACE(testing::Message() << layout.what << ", run " << run << ": " << trail);
                const QList<AbstractDevice*> rows = mgr.devices()->snapshot();
                for (const Device& o : bus) {
                    if (!o.answered)
                        continue;
                    int count = 0;
                    AbstractDevice* row = nullptr;
                    for (AbstractDevice* r : rows)
                        if (r->getSerialNumber() == o.unit)
                            ++count, row = r;
                    ASSERT_EQ(count, 1) << o.unit.toStdString() << " is listed " << count << " times";
                    if (o.node >= 0) {
                        EXPECT_EQ(row->getState(), 1) << o.unit.toStdString();
                        EXPECT_EQ(row->getPath(), nodes[o.node]) << o.unit.toStdString();
                        EXPECT_EQ(mgr.findByPath(nodes[o.node].toUtf8().constData()), row) << o.unit.toStdString();
                    } else {
                        EXPECT_EQ(row->getState(), 0) << o.unit.toStdString();
                    }
                }
                for (AbstractDevice* r : rows) {
                    const QString sn = r->getSerialNumber();
                    if (sn.isEmpty())
                        continue;
                    if (shown.contains(r)) {
                        ASSERT_EQ(shown.value(r), sn) << "a row of " << shown.value(r).toStdString() << " became "
                                                      << sn.toStdString();
                    }
                    shown.insert(r, sn);
                    EXPECT_EQ(fake(r)->productName, "Camera " + sn) << "the row shows another device's name";
                }
                if (HasFatalFailure() || HasFailure())
                    return;
            }
        }
    }
}

// Two devices of one model without a USB serial, either or both named by
// the user, unplugged and plugged back in every order at either node: a row
// handed back to its own device shows that device's name, never the
// arrival's, and renaming a row renames its own device only.
TEST_F(Registry, AHandedBackRowKeepsItsOwnNameRecord)
{
    const QStringList nodes{"/dev/hidraw0", "/dev/hidraw1"};
    const QString units[] = {"OV26ALPHA001", "OV26BRAVO002"};
    struct Naming
    {
        const char* a;
        const char* b;
    };
    const Naming namings[] = {{"Alpha Room", ""}, {"", "Bravo Room"}, {"Alpha Room", "Bravo Room"}};
    // Which device comes back first, at which node, and whether the other follows.
    for (const Naming& naming : namings) {
        for (int order = 0; order < 8; ++order) {
            DeviceInfoManager infos;
            auto ctx = std::make_shared<DeviceContext>();
            ctx->infos = &infos;
            DeviceManager mgr;
            mgr.setDeviceContext(ctx);
            QStringList repeats;
            QObject::connect(&mgr, &DeviceManager::arrivalToRepeat, [&](const QString& p) { repeats << p; });
            int at[2] = {-1, -1};  // node of each device, -1 unplugged
            const QString given[] = {QString::fromUtf8(naming.a), QString::fromUtf8(naming.b)};
            auto plug = [&](int i) {
                AbstractDevice* dev = mgr.getOrCreateDevice(nodes[at[i]], &protocolRow, QString(), 0x0525, 0xB006);
                ASSERT_TRUE(dev);
                mgr.connectDevice(dev, 0x0525, 0xB006, nullptr);
                mgr.setStateByPtr(dev, 1);
                fake(dev)->serial = units[i];
                fake(dev)->productName = "Camera " + units[i];
                // What the device kind does once the device has answered.
                QString sn = units[i];
                dev->setDeviceLocalInfo(infos.createDeviceInfo(sn, QString(), "M", "1"));
                emit dev->sigDeviceInfoUpdate(dev);
            };
            auto settle = [&] {
                while (!repeats.isEmpty()) {
                    const QString node = repeats.takeFirst();
                    for (int i = 0; i < 2; ++i)
                        if (at[i] >= 0 && nodes[at[i]] == node)
                            plug(i);
                }
            };
            auto unplug = [&](int i) {
                const QByteArray node = nodes[at[i]].toUtf8();
                mgr.disconnectByPath(node.constData());
                mgr.setStateByPath(node.constData(), 0);
                at[i] = -1;
            };
            // Both known, named as the user named them, then unplugged.
            for (int i = 0; i < 2; ++i) {
                at[i] = i;
                plug(i);
                settle();
                if (!given[i].isEmpty())
                    mgr.findByPath(nodes[i].toUtf8().constData())->setDeviceName(given[i].toUtf8().constData());
            }
            unplug(0);
            unplug(1);
            const int first = order & 1;
            const int node = (order >> 1) & 1;
            const bool both = (order >> 2) & 1;
            at[first] = node;
            plug(first);
            settle();
            if (both) {
                at[1 - first] = 1 - node;
                plug(1 - first);
                settle();
            }
            SCOPED_TRACE(testing::Message() << naming.a << "/" << naming.b << ", device " << first << " back at node "
                                            << node << (both ? ", then the other" : ""));
            auto expected = [&](const QString& sn) {
                for (int i = 0; i < 2; ++i)
                    if (units[i] == sn)
                        return given[i].isEmpty() ? "Camera " + sn : given[i];
                return QString();
            };
            for (AbstractDevice* r : mgr.devices()->snapshot())
                EXPECT_EQ(r->getProductName(), expected(r->getSerialNumber()))
                    << "the row of " << r->getSerialNumber().toStdString();
            // A rename reaches the row's own device only.
            for (AbstractDevice* r : mgr.devices()->snapshot()) {
                const QString sn = r->getSerialNumber();
                r->setDeviceName(("Renamed " + sn).toUtf8().constData());
                for (int i = 0; i < 2; ++i) {
                    DeviceInfo* rec = infos.getDeviceInfo(units[i]);
                    ASSERT_TRUE(rec);
                    if (units[i] == sn) {
                        EXPECT_EQ(rec->get("device_name"), "Renamed " + sn);
                    } else {
                        EXPECT_FALSE(rec->get("device_name").startsWith("Renamed " + sn))
                            << "renaming the row of " << sn.toStdString() << " renamed " << units[i].toStdString();
                    }
                }
            }
            if (HasFailure())
                return;
        }
    }
}

// An offline row handed on trial to an arrival that turns out to be another
// device: the row gets its owner back, offline and as it was; the arrival
// moves to its own offline row at the same node, which is handed over again.
TEST_F(Registry, AnArrivalThatIsAnotherDeviceGivesTheRowBack)
{
    DeviceManager mgr;
    QStringList repeats;
    QObject::connect(&mgr, &DeviceManager::arrivalToRepeat, [&](const QString& p) { repeats << p; });
    auto arrive = [&](const char* node, const char* usb, const char* unit) {
        AbstractDevice* d = mgr.getOrCreateDevice(node, &protocolRow, usb, 1, 2);
        mgr.connectDevice(d, 1, 2, nullptr);
        mgr.setStateByPtr(d, 1);
        fake(d)->serial = unit;
        fake(d)->current = QString(unit) + "-fw";
        emit d->sigDeviceInfoUpdate(d);
        return d;
    };
    // Two hubs without a USB serial number, both unplugged.
    AbstractDevice* a = arrive("/n/0", "", "HUB-A");
    AbstractDevice* b = arrive("/n/1", "", "HUB-B");
    for (const char* n : {"/n/0", "/n/1"}) {
        mgr.disconnectByPath(n);
        mgr.setStateByPath(n, 0);
    }
    // Hub A at B's old node: B's row is given on trial, and given back.
    QSignalSpy info(&mgr, &DeviceManager::sigDeviceInfoChanged);
    EXPECT_EQ(arrive("/n/1", "", "HUB-A"), b);
    EXPECT_EQ(b->getSerialNumber(), "HUB-B");
    EXPECT_EQ(b->getCurrentVersion(), "HUB-B-fw");
    EXPECT_EQ(b->getState(), 0);
    EXPECT_TRUE(b->getPath().isEmpty());
    EXPECT_GE(fake(b)->disconnects, 2);
    EXPECT_EQ(repeats, QStringList{"/n/1"});
    EXPECT_EQ(a->getPath(), "/n/1");
    EXPECT_EQ(mgr.deviceCount(), 2);
    // Handed over again, the arrival is hub A's own row.
    EXPECT_EQ(arrive("/n/1", "", "HUB-A"), a);
    EXPECT_EQ(a->getState(), 1);
    EXPECT_EQ(b->getState(), 0);
    EXPECT_EQ(repeats.size(), 1);
    EXPECT_EQ(mgr.deviceCount(), 2);

    // Two cameras sharing a USB serial, both unplugged; a third with it: it
    // gets a row of its own and the others keep theirs.
    DeviceManager shared;
    QStringList again;
    QObject::connect(&shared, &DeviceManager::arrivalToRepeat, [&](const QString& p) { again << p; });
    auto cam = [&](const char* node, const char* unit) {
        AbstractDevice* d = shared.getOrCreateDevice(node, &protocolRow, "S", 1, 2);
        shared.setStateByPtr(d, 1);
        shared.connectDevice(d, 1, 2, nullptr);
        fake(d)->serial = unit;
        emit d->sigDeviceInfoUpdate(d);
        return d;
    };
    AbstractDevice* c1 = cam("/c/1", "CAM-1");
    AbstractDevice* c2 = cam("/c/2", "CAM-2");
    for (const char* n : {"/c/1", "/c/2"})
        shared.setStateByPath(n, 0);
    AbstractDevice* given = cam("/c/3", "CAM-3");
    EXPECT_TRUE(given == c1 || given == c2);
    EXPECT_EQ(c1->getSerialNumber(), "CAM-1");
    EXPECT_EQ(c2->getSerialNumber(), "CAM-2");
    ASSERT_EQ(shared.deviceCount(), 3);
    AbstractDevice* c3 = shared.getDevice(2);
    EXPECT_EQ(c3->getSerialNumber(), "CAM-3");
    EXPECT_EQ(c3->getSerialNumberUsb(), "S");
    EXPECT_EQ(c3->getPath(), "/c/3");
    EXPECT_EQ(again, QStringList{"/c/3"});
    EXPECT_EQ(cam("/c/3", "CAM-3"), c3);
    // The second camera back elsewhere: given the first offline row on
    // trial, then handed over again as its own.
    again.clear();
    EXPECT_EQ(cam("/c/4", "CAM-2"), c1);
    EXPECT_EQ(again, QStringList{"/c/4"});
    EXPECT_EQ(cam("/c/4", "CAM-2"), c2);
    EXPECT_EQ(c2->getState(), 1);
    EXPECT_EQ(c1->getSerialNumber(), "CAM-1");
    EXPECT_EQ(c1->getState(), 0);
    EXPECT_EQ(shared.deviceCount(), 3);
}

// A device whose upgrade runs is never closed or moved when a row it was
// listed beside is handed back: arrival Y is given X's offline row on
// trial, X arrives elsewhere and gets a row of its own and its upgrade
// starts; Y then says who it is. X keeps its row, its path and its link.
TEST_F(Registry, AHandBackNeverClosesADeviceBeingUpgraded)
{
    struct Owner : UpgradeOwner
    {
        int startUpgrade(AbstractDevice*, const QString&, int, const QString&, const QString&, bool) override
        {
            return -1;
        }
        bool upgrading(const AbstractDevice* dev) const override { return running.contains(dev); }
        QList<const AbstractDevice*> running;
    } owner;
    for (const bool upgrading : {false, true}) {
        SCOPED_TRACE(upgrading ? "X upgrading" : "X idle");
        DeviceManager mgr;
        auto ctx = std::make_shared<DeviceContext>();
        ctx->upgrades = &owner;
        mgr.setDeviceContext(ctx);
        auto plug = [&](const char* node) {
            AbstractDevice* d = mgr.getOrCreateDevice(node, &protocolRow, "S", 1, 2);
            mgr.setStateByPtr(d, 1);
            mgr.connectDevice(d, 1, 2, nullptr);
            return d;
        };
        auto say = [&](AbstractDevice* d, const char* unit) {
            fake(d)->serial = unit;
            emit d->sigDeviceInfoUpdate(d);
        };
        AbstractDevice* row = plug("/c/1");
        say(row, "CAM-X");
        mgr.setStateByPath("/c/1", 0);
        // Y at another node is given X's row on trial and has not answered yet.
        ASSERT_EQ(plug("/c/2"), row);
        // X arrives elsewhere: a row of its own, and it says who it is.
        AbstractDevice* x = plug("/c/3");
        ASSERT_NE(x, row);
        say(x, "CAM-X");
        owner.running.clear();
        if (upgrading)
            owner.running.append(x);
        const int closed = fake(x)->disconnects;
        say(row, "CAM-Y");
        if (upgrading) {
            EXPECT_EQ(fake(x)->disconnects, closed) << "the flash would be cut";
            EXPECT_EQ(x->getPath(), "/c/3");
            EXPECT_EQ(x->getState(), 1);
            EXPECT_GE(mgr.devices()->indexOf(x), 0) << "still listed";
        } else {
            EXPECT_GT(fake(x)->disconnects, closed) << "an idle device moves back to its row";
        }
    }
}

// A history row whose arrival needed another class is replaced by a new
// object on trial: when the arrival is another device, the row's own object
// goes back to its place as it was, and the arrival keeps the new object.
TEST_F(Registry, ARowReplacedForAnotherClassComesBackWhenTheArrivalIsAnotherDevice)
{
    DeviceManager mgr;
    QStringList repeats;
    QObject::connect(&mgr, &DeviceManager::arrivalToRepeat, [&](const QString& p) { repeats << p; });
    AbstractDevice* other = mgr.addHistoryDevice("SN7", "Cam", "JTK477", "1.0", "1.1");
    AbstractDevice* hist = mgr.addHistoryDevice("SN6", "Desk", "JQ84S", "2.0", "2.1");
    AbstractDevice* now = mgr.getOrCreateDevice("/p/6", &chipRow, "SN6", 1, 2);
    ASSERT_NE(now, hist);
    ASSERT_EQ(mgr.getDevice(1), now);
    mgr.connectDevice(now, 1, 2, nullptr);
    mgr.setStateByPtr(now, 1);
    fake(now)->serial = "SN9";  // another device carrying that USB serial
    QSignalSpy reset(&mgr, &DeviceManager::postDeviceReset);
    emit now->sigDeviceInfoUpdate(now);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(mgr.deviceCount(), 3);
    EXPECT_EQ(mgr.getDevice(0), other);
    EXPECT_EQ(mgr.getDevice(1), hist);
    EXPECT_EQ(mgr.getDevice(2), now);
    EXPECT_EQ(hist->getSerialNumber(), "SN6");
    EXPECT_EQ(hist->getProductName(), "Desk");
    EXPECT_EQ(hist->getState(), 0);
    EXPECT_EQ(now->getState(), 1);
    EXPECT_EQ(now->getPath(), "/p/6");
    EXPECT_TRUE(repeats.isEmpty());  // the arrival's object is already open
}

// A model that loses its serial number in an upgrade comes back reporting
// the row's stand-in value (or none that reads as a serial number): that is
// not another device, and the row stays its own until it is written back.
TEST_F(Registry, ASerialNumberLostInAnUpgradeIsNoOtherDevice)
{
    DeviceConfig lossy;
    lossy.set("device_vendor_enum", 0);
    lossy.set("overwrite_sn", "0123456789ABCDEF01");
    DeviceManager mgr;
    QStringList repeats;
    QObject::connect(&mgr, &DeviceManager::arrivalToRepeat, [&](const QString& p) { repeats << p; });
    const QString own = "XXEA25AC9AA7000001";
    ASSERT_TRUE(parseSerialNumber(own).valid);
    AbstractDevice* d = mgr.getOrCreateDevice("/u/0", &lossy, "", 1, 2);
    mgr.connectDevice(d, 1, 2, nullptr);
    mgr.setStateByPtr(d, 1);
    fake(d)->serial = own;
    emit d->sigDeviceInfoUpdate(d);
    mgr.setStateByPath("/u/0", 0);
    for (const char* reported : {"0123456789ABCDEF01", "garbage"}) {
        SCOPED_TRACE(reported);
        EXPECT_EQ(mgr.getOrCreateDevice("/u/0", &lossy, "", 1, 2), d);
        mgr.setStateByPtr(d, 1);
        fake(d)->serial = reported;
        emit d->sigDeviceInfoUpdate(d);
        EXPECT_EQ(d->getState(), 1);
        EXPECT_EQ(d->getPath(), "/u/0");
        EXPECT_TRUE(repeats.isEmpty());
        // Written back: the row's own device.
        fake(d)->serial = own;
        emit d->sigDeviceInfoUpdate(d);
        EXPECT_EQ(d->getState(), 1);
        EXPECT_EQ(mgr.deviceCount(), 1);
        mgr.setStateByPath("/u/0", 0);
    }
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
