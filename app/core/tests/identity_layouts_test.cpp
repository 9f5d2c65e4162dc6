// Several devices of one model through the program's own paths (hot-plug,
// device manager, protocol device, simulator): without USB serial numbers,
// sharing one, or with USB serial numbers unlike their own. Each row is the
// device at its path, a write reaches that device only, unplugging one
// leaves the others working, and a restart lists each device once, its
// history record kept.
// The simulator's headers come before Qt's: they declare a member named emit.
#include <devsim/devsim.h>
#include "orvix_device.h"
#include "orvix_sim_catalogue.h"

#include "abstractdevice.h"
#include "databasemanager.h"
#include "deviceconfig.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "facadefixture.h"
#include "video/videodevice.h"
#include "vyrnos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QObject>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using devsim::OrvixSimDevice;
using nlohmann::json;

const char* const kTable
    = "productId,vendorId,brand,model,product,name,device_type,device_vendor_enum,overwrite_sn,delay_init,slug\n"
      "45062,1317,Ostravel,QG47,QG47,Camera QG47,Camera,0,0,0,qg47\n";

enum class Usb
{
    None,        // no USB serial number
    Shared,      // one USB serial number for all
    UnlikeUnit,  // each its own, unlike the unit's serial number
};

const char* name(Usb u)
{
    return u == Usb::None ? "no USB serial" : u == Usb::Shared ? "one shared USB serial" : "USB serial unlike unit's";
}

struct Cam
{
    std::string path, usb, unit, version;
};

json qg47(const Cam& c)
{
    return {{"kind", "orvix"},
            {"path", c.path},
            {"family", "beta"},
            {"vid", "0x0525"},
            {"pid", "0xB006"},
            {"serial", c.usb},
            {"manufacturer", "Ostravel"},
            {"product", "QG47"},
            {"report_length", 64},
            {"units", {{{"product", "QG47"}, {"version", c.version}, {"serial", c.unit}, {"type", 837}}}}};
}

class IdentityLayouts : public FacadeFixture
{
protected:
    void SetUp() override
    {
        prepare("('software_brand', 'Ostravel'), ('enable_room', '0')", kTable);
        DeviceKinds::setDefaultKind<VideoDevice>();
    }

    static devsim::Simulator& sim() { return devsim::Simulator::instance(); }

    static std::vector<Cam> layout(Usb usb, int n, int run)
    {
        std::vector<Cam> cams;
        for (int i = 0; i < n; ++i) {
            Cam c;
            c.path = "sim:qg47:" + std::to_string(run) + "-" + std::to_string(i);
            c.unit = "OV26B006" + std::to_string(7000 + 10 * run + i);
            c.usb = usb == Usb::None ? "" : usb == Usb::Shared ? "QG47-SHARED" : "USB" + std::to_string(300 + i);
            c.version = "1.0." + std::to_string(i);
            cams.push_back(c);
        }
        return cams;
    }

    static std::shared_ptr<OrvixSimDevice> simAt(const std::string& path)
    {
        return sim().findAs<OrvixSimDevice>(path);
    }
    static int flipOf(const std::string& path)
    {
        auto d = simAt(path);
        return d ? devsim::orvixsim::settings(*d, 0).value("flipState", -1) : -2;
    }

    // Every camera listed online at its path as itself.
    static bool allOnline(DeviceManager* dm, const std::vector<Cam>& cams)
    {
        for (const Cam& c : cams) {
            AbstractDevice* d = dm->findByPath(c.path.c_str());
            if (!d || d->getState() != AbstractDevice::Online || d->getSerialNumber() != QString::fromStdString(c.unit))
                return false;
        }
        return true;
    }

    static QStringList history(DatabaseManager* db)
    {
        QStringList out;
        db->enumerateDeviceRecords(
            [&](const QString& sn, const QString&, const QString&, const QString&, const QString&) { out << sn; });
        out.sort();
        return out;
    }
    static QStringList units(const std::vector<Cam>& cams, int except = -1)
    {
        QStringList out;
        for (int i = 0; i < int(cams.size()); ++i)
            if (i != except)
                out << QString::fromStdString(cams[size_t(i)].unit);
        out.sort();
        return out;
    }

    // A write to each row reaches that camera only, and each row hears its own answer.
    static void writeEach(DeviceManager* dm, const std::vector<Cam>& cams, int base, int skip = -1)
    {
        for (int k = 0; k < int(cams.size()); ++k) {
            if (k == skip)
                continue;
            AbstractDevice* row = dm->findByPath(cams[size_t(k)].path.c_str());
            ASSERT_TRUE(row);
            ASSERT_EQ(row->setFlipState(base + k), 0);
            ASSERT_TRUE(waitFor([&] { return flipOf(cams[size_t(k)].path) == base + k; }))
                << "write to row " << k << " did not reach its camera";
            for (int j = 0; j < int(cams.size()); ++j) {
                if (j != k && j != skip) {
                    EXPECT_NE(flipOf(cams[size_t(j)].path), base + k) << "write to row " << k << " reached " << j;
                }
            }
            // Answers are emitted on the device's library thread.
            std::mutex m;
            QList<int> answers;
            QObject context;
            QObject::connect(
                row, &AbstractDevice::sigGetFlipState, &context,
                [&](int state) {
                    std::lock_guard<std::mutex> g(m);
                    answers << state;
                },
                Qt::DirectConnection);
            ASSERT_EQ(row->getFlipState(), 0);
            auto heard = [&] {
                std::lock_guard<std::mutex> g(m);
                return answers;
            };
            ASSERT_TRUE(waitFor([&] { return !heard().isEmpty(); })) << k;
            EXPECT_EQ(heard().first(), base + k) << "row " << k << " heard another camera";
            QObject::disconnect(row, nullptr, &context, nullptr);
        }
    }
};

TEST_F(IdentityLayouts, EachDeviceOfOneModelIsItselfAndSurvivesARestartOnce)
{
    int run = 0;
    for (Usb usb : {Usb::None, Usb::Shared, Usb::UnlikeUnit}) {
        for (int n : {2, 3}) {
            {
                const bool reversed = n == 3;  // plugged last first
                SCOPED_TRACE(testing::Message() << name(usb) << ", " << n << " cameras"
                                                << (reversed ? ", plugged last first" : ""));
                QDir(tmp.path() + "/user").removeRecursively();
                const std::vector<Cam> cams = layout(usb, n, run++);
                {
                    auto v = makeFacade();
                    v->init();
                    DeviceManager* dm = v->getDeviceManager();
                    for (int i = 0; i < n; ++i)
                        sim().add("orvix", qg47(cams[size_t(reversed ? n - 1 - i : i)]));
                    ASSERT_TRUE(waitFor([&] { return allOnline(dm, cams); }, 15000));
                    EXPECT_EQ(dm->deviceCount(), n);
                    for (const Cam& c : cams) {
                        AbstractDevice* d = dm->findByPath(c.path.c_str());
                        EXPECT_EQ(d->getCurrentVersion(), QString::fromStdString(c.version));
                        EXPECT_EQ(d->getSerialNumberUsb(), QString::fromStdString(c.usb));
                    }
                    writeEach(dm, cams, 10);

                    // The first unplugged: its row goes offline, the others still work.
                    AbstractDevice* first = dm->findByPath(cams[0].path.c_str());
                    ASSERT_TRUE(sim().remove(cams[0].path));
                    ASSERT_TRUE(waitFor([&] { return first->getState() == AbstractDevice::Offline; }));
                    for (int i = 1; i < n; ++i)
                        EXPECT_EQ(dm->findByPath(cams[size_t(i)].path.c_str())->getState(), AbstractDevice::Online);
                    writeEach(dm, cams, 20, 0);
                    // Back at its path: the same row, online as itself.
                    sim().add("orvix", qg47(cams[0]));
                    ASSERT_TRUE(waitFor([&] { return allOnline(dm, cams); }, 15000));
                    EXPECT_EQ(dm->findByPath(cams[0].path.c_str()), first);
                    EXPECT_EQ(dm->deviceCount(), n);
                    EXPECT_EQ(history(v->getDatabaseManager()), units(cams));
                }
                // A restart with the cameras still plugged: each listed once,
                // under its history record.
                {
                    auto v = makeFacade();
                    v->init();
                    DeviceManager* dm = v->getDeviceManager();
                    ASSERT_TRUE(waitFor([&] { return allOnline(dm, cams) && dm->deviceCount() == n; }, 15000))
                        << dm->deviceCount() << " rows";
                    writeEach(dm, cams, 30);
                    // One unplugged and the offline rows removed: only its record goes.
                    ASSERT_TRUE(sim().remove(cams[0].path));
                    AbstractDevice* first = dm->findByPath(cams[0].path.c_str());
                    ASSERT_TRUE(waitFor([&] { return first->getState() == AbstractDevice::Offline; }));
                    v->remOfflineDevices();
                    EXPECT_EQ(dm->deviceCount(), n - 1);
                    EXPECT_EQ(history(v->getDatabaseManager()), units(cams, 0));
                }
                sim().clear();
            }
        }
    }
}

// A device online at one path is never taken for another arriving with its
// USB serial number; an offline one is (it was plugged elsewhere).
TEST_F(IdentityLayouts, AUsbSerialMatchesOnlyAnOfflineDevice)
{
    auto v = makeFacade();
    v->init();
    DeviceManager* dm = v->getDeviceManager();
    Cam a{"sim:qg47:a", "SAME", "OV26B0068001", "1.0.0"};
    Cam b{"sim:qg47:b", "SAME", "OV26B0068002", "1.0.0"};
    sim().add("orvix", qg47(a));
    ASSERT_TRUE(waitFor([&] { return allOnline(dm, {a}); }));
    AbstractDevice* rowA = dm->findByPath(a.path.c_str());
    sim().add("orvix", qg47(b));
    ASSERT_TRUE(waitFor([&] { return allOnline(dm, {a, b}); }));
    EXPECT_EQ(dm->deviceCount(), 2);
    EXPECT_EQ(dm->findByPath(a.path.c_str()), rowA);

    // Unplugged and plugged elsewhere: the offline row is taken again.
    ASSERT_TRUE(sim().remove(a.path));
    ASSERT_TRUE(waitFor([&] { return rowA->getState() == AbstractDevice::Offline; }));
    Cam moved = a;
    moved.path = "sim:qg47:a2";
    sim().add("orvix", qg47(moved));
    ASSERT_TRUE(waitFor([&] { return allOnline(dm, {moved, b}); }));
    EXPECT_EQ(dm->findByPath(moved.path.c_str()), rowA);
    EXPECT_EQ(dm->deviceCount(), 2);
}

// Cameras of one model plugged and unplugged in generated orders over fewer
// nodes than cameras (so a node is re-used by another camera): without USB
// serial numbers, sharing one, and a mix. After every step, once the program
// has settled: each camera that answered is listed exactly once under its
// serial number, online at its node while plugged and offline otherwise,
// until offline rows are removed; and a row that showed one camera never
// shows another.
TEST_F(IdentityLayouts, GeneratedPlugOrdersKeepEveryOfflineRowItsOwn)
{
    struct Layout
    {
        const char* what;
        std::vector<std::string> usb;
    };
    const Layout layouts[] = {
        {"no USB serial", {"", "", ""}},
        {"one shared USB serial", {"QG47-SHARED", "QG47-SHARED", "QG47-SHARED"}},
        {"mixed", {"", "QG47-SHARED", "QG47-SHARED"}},
    };
    const std::vector<std::string> nodes{"sim:qg47:n0", "sim:qg47:n1"};
    std::mt19937 rng(1216);
    for (const Layout& layout : layouts) {
        for (int run = 0; run < 2; ++run) {
            sim().clear();
            QDir(tmp.path() + "/user").removeRecursively();
            auto v = makeFacade();
            v->init();
            DeviceManager* dm = v->getDeviceManager();
            std::vector<Cam> cams;
            std::vector<int> at;         // node index, or -1
            std::vector<bool> answered;  // listed under its serial number until removed
            for (size_t i = 0; i < layout.usb.size(); ++i) {
                cams.push_back({"", layout.usb[i], "OV26B006" + std::to_string(8100 + 10 * run + int(i)), "2.0.0"});
                at.push_back(-1);
                answered.push_back(false);
            }
            QHash<AbstractDevice*, QString> shown;
            std::string trail;
            auto listed = [&](const Cam& c, QString* why) {
                const QString unit = QString::fromStdString(c.unit);
                int count = 0;
                AbstractDevice* row = nullptr;
                for (AbstractDevice* d : dm->devices()->snapshot())
                    if (d->getSerialNumber() == unit)
                        ++count, row = d;
                if (count != 1) {
                    *why = QString("%1 is listed %2 times").arg(unit).arg(count);
                    return static_cast<AbstractDevice*>(nullptr);
                }
                return row;
            };
            auto settled = [&](QString* why) {
                for (size_t i = 0; i < cams.size(); ++i) {
                    if (!answered[i] && at[i] < 0)
                        continue;
                    AbstractDevice* row = listed(cams[i], why);
                    if (!row)
                        return false;
                    const bool plugged = at[i] >= 0;
                    if (row->getState() != (plugged ? AbstractDevice::Online : AbstractDevice::Offline)) {
                        *why = QString::fromStdString(cams[i].unit) + " has state " + QString::number(row->getState());
                        return false;
                    }
                    if (plugged && dm->findByPath(nodes[size_t(at[i])].c_str()) != row) {
                        *why = QString::fromStdString(cams[i].unit) + " is not the row at its node";
                        return false;
                    }
                }
                return true;
            };
            for (int step = 0; step < 12; ++step) {
                const int i = int(rng() % cams.size());
                if (at[size_t(i)] < 0) {
                    std::vector<int> free;
                    for (int n = 0; n < int(nodes.size()); ++n)
                        if (std::find(at.begin(), at.end(), n) == at.end())
                            free.push_back(n);
                    if (free.empty())
                        continue;
                    at[size_t(i)] = free[rng() % free.size()];
                    Cam c = cams[size_t(i)];
                    c.path = nodes[size_t(at[size_t(i)])];
                    trail += "+" + std::to_string(i) + "@" + std::to_string(at[size_t(i)]) + " ";
                    sim().add("orvix", qg47(c));
                    answered[size_t(i)] = true;
                } else if (rng() % 5) {
                    trail += "-" + std::to_string(i) + " ";
                    ASSERT_TRUE(sim().remove(nodes[size_t(at[size_t(i)])]));
                    at[size_t(i)] = -1;
                } else {
                    trail += "x ";
                    QString why;
                    ASSERT_TRUE(waitFor([&] { return settled(&why); }, 15000)) << why.toStdString();
                    v->remOfflineDevices();
                    for (size_t k = 0; k < cams.size(); ++k)
                        if (at[k] < 0)
                            answered[k] = false;
                    shown.clear();
                }
                SCOPED_TRACE(testing::Message() << layout.what << ", run " << run << ": " << trail);
                QString why;
                ASSERT_TRUE(waitFor([&] { return settled(&why); }, 15000)) << why.toStdString();
                for (AbstractDevice* d : dm->devices()->snapshot()) {
                    const QString sn = d->getSerialNumber();
                    if (sn.isEmpty())
                        continue;
                    if (shown.contains(d)) {
                        ASSERT_EQ(shown.value(d), sn) << "a row of " << shown.value(d).toStdString() << " became "
                                                      << sn.toStdString();
                    }
                    shown.insert(d, sn);
                }
            }
            sim().clear();
        }
    }
}

// The two arrivals the program once got wrong: a hub without a USB serial
// number plugged back at the node of another one, and a third camera with
// the USB serial number two offline ones share. The newcomer gets a row of
// its own; the offline rows stay as they were, their objects their owners'.
TEST_F(IdentityLayouts, AnotherCameraAtAnOfflineRowsNodeOrSerialGetsItsOwnRow)
{
    for (Usb usb : {Usb::None, Usb::Shared}) {
        SCOPED_TRACE(name(usb));
        sim().clear();
        QDir(tmp.path() + "/user").removeRecursively();
        auto v = makeFacade();
        v->init();
        DeviceManager* dm = v->getDeviceManager();
        std::vector<Cam> cams = layout(usb, 3, usb == Usb::None ? 40 : 41);
        for (int i = 0; i < 2; ++i)
            sim().add("orvix", qg47(cams[size_t(i)]));
        ASSERT_TRUE(waitFor([&] { return allOnline(dm, {cams[0], cams[1]}); }, 15000));
        AbstractDevice* first = dm->findByPath(cams[0].path.c_str());
        AbstractDevice* second = dm->findByPath(cams[1].path.c_str());
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(sim().remove(cams[size_t(i)].path));
        ASSERT_TRUE(waitFor([&] {
            return first->getState() == AbstractDevice::Offline && second->getState() == AbstractDevice::Offline;
        }));
        // Without a serial: the first camera at the second's node; sharing
        // one: the third camera at the second's node.
        Cam comer = usb == Usb::None ? cams[0] : cams[2];
        comer.path = cams[1].path;
        sim().add("orvix", qg47(comer));
        ASSERT_TRUE(waitFor([&] { return allOnline(dm, {comer}); }, 15000));
        AbstractDevice* row = dm->findByPath(comer.path.c_str());
        EXPECT_EQ(row == first, usb == Usb::None) << "the first camera is back in its own row";
        EXPECT_NE(row, second);
        EXPECT_EQ(second->getSerialNumber(), QString::fromStdString(cams[1].unit));
        EXPECT_EQ(second->getCurrentVersion(), QString::fromStdString(cams[1].version));
        EXPECT_EQ(second->getState(), AbstractDevice::Offline);
        EXPECT_EQ(first->getSerialNumber(), QString::fromStdString(cams[0].unit));
        EXPECT_TRUE(dm->devices()->contains(first));
        EXPECT_TRUE(dm->devices()->contains(second));
        EXPECT_EQ(dm->deviceCount(), usb == Usb::None ? 2 : 3);
        // A write to the row reaches the camera plugged there.
        writeEach(dm, {comer}, 40);
    }
}

}  // namespace
