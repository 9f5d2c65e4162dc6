// VideoDevice end to end: liborvix on the device simulator, cascades of both
// protocol families, configuration-JSON round trips, unplugging, and desktop
// upgrades from a local container and from a verified download.
// The simulator's headers come before Qt's: they declare a member named emit.
#include "devsim/devsim.h"
#include "orvix_device.h"
#include "orvix_sim_catalogue.h"
#include "orvix_sim_upgrade.h"

#include "testsupport.h"

#include "cloud/sessionmanager.h"
#include "container_builder.h"
#include "fakecloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

using devsim::OrvixSimDevice;
using nlohmann::json;

// Builds the simulator's unit list, one JSON object per (type, serial, index) tuple. Each unit
// gets the product "Unit <serial>", version "1.0.0" and a stored configuration of {"volume":50}.
// For example {16, "OV25H0001", 0} becomes a unit of type 16 at index 0. That volume of 50 is what
// the configuration and default-document reads below expect to find.
json unitsJson(const std::vector<std::tuple<int, std::string, int>>& units)
{
    json out = json::array();
    for (const auto& [type, sn, index] : units)
        out.push_back({{"product", "Unit " + sn},
                       {"version", "1.0.0"},
                       {"serial", sn},
                       {"type", type},
                       {"index", index},
                       {"config", {{"volume", 50}}}});
    return out;
}

// Fixture for tests on the process-wide device simulator. It empties the simulator before and
// after each test, so units plugged by one test never answer another.
class VideoSimTest : public VideoFixture
{
protected:
    void SetUp() override
    {
        // Cleared before the base SetUp, so the services and devices installed there never see a
        // previous test's simulated nodes.
        devsim::Simulator::instance().clear();
        VideoFixture::SetUp();
    }
    void TearDown() override
    {
        devices.clear();  // accessors stop before the simulated devices go
        // Runs only after the accessors have been released above; VideoFixture::TearDown then
        // drops the shared context.
        devsim::Simulator::instance().clear();
        VideoFixture::TearDown();
    }

    // Adds one simulated node of the "orvix" kind at `path`. By default its USB serial is
    // "USB-<path>", the same form DevicesOpenSideBySide passes to connectAsync. The result is null
    // if the simulator did not create an OrvixSimDevice; the test then records a failure but keeps
    // going.
    std::shared_ptr<OrvixSimDevice> plug(const char* path, const char* family, int vid, int pid, json units,
                                         json extra = json::object())
    {
        json cfg = {{"kind", "orvix"},
                    {"path", path},
                    {"family", family},
                    {"vid", vid},
                    {"pid", pid},
                    {"serial", "USB-" + std::string(path)},
                    {"product", "Ostravel Test"},
                    {"units", units}};
        // update() replaces top-level keys, so an extra {"serial": ""} or {"serial": "SHARED"}
        // overrides the default "USB-<path>" rather than adding a second serial.
        cfg.update(extra);
        auto d = std::dynamic_pointer_cast<OrvixSimDevice>(devsim::Simulator::instance().add("orvix", cfg));
        EXPECT_TRUE(d);
        return d;
    }

    // A connected device of that model whose cascade has arrived.
    VideoDevice* open(const char* model, int vid, int pid, int expectUnits)
    {
        // Returns nullptr only when connect() fails. A device that connects but never reaches
        // `expectUnits` is still returned; the wait below records that as a non-fatal failure.
        auto d = std::make_unique<VideoDevice>();
        give(d.get());
        d->setDeviceConf(row(model));
        if (d->connect(vid, pid, nullptr) != 0)
            return nullptr;
        VideoDevice* raw = d.get();
        // Ownership moves into `devices`, so the device lives until TearDown or an explicit
        // devices.clear(), and the raw pointer stays valid until then.
        devices.push_back(std::move(d));
        // getCount() reaches `expectUnits` only after the information reply has been applied, so
        // this is the wait for the cascade to arrive; it allows up to 8 s.
        EXPECT_TRUE(waitUntil([&] { return raw->getCount() == expectUnits; }, 8000)) << raw->getCount();
        // Puts the device into state 1, the state the upgrade tests expect it to be back in after
        // an upgrade has ended.
        raw->setState(1);
        return raw;
    }

    // Devices opened through open() and some tests; cleared before the simulator is, as TearDown
    // requires.
    std::vector<std::unique_ptr<VideoDevice>> devices;
};

}  // namespace

TEST_F(VideoSimTest, ConnectListsTheUnitsOfBothFamilies)
{
    // Beta family: each unit type maps to its own model row, 16 to JGY47, 64 to JQ97 and 80 to
    // JQ37, as the checks below spell out.
    plug("sim:video:hub", "beta", 0x0525, 0xA4B7,
         unitsJson({{16, "OV25H0001", 0}, {64, "OV25M0002", 1}, {80, "OV25M0003", 2}}));
    plug("sim:video:cam", "alpha", 0x0626, 0xA6CB, unitsJson({{288, "OV24C0001", 0}, {546, "OV24C0002", 1}}));

    VideoDevice* hub = open("JTK477", 0x0525, 0xA4B7, 3);
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->getCascade(0)->getConfig("model").toString(), "JGY47");
    EXPECT_EQ(hub->getCascade(1)->getConfig("model").toString(), "JQ97");
    EXPECT_EQ(hub->getCascade(2)->getConfig("model").toString(), "JQ37");
    EXPECT_EQ(hub->getCascade(2)->getSerialNumber(), "OV25M0003");
    // The top-level device takes the serial number of unit 0 rather than the node's USB serial
    // "USB-sim:video:hub".
    EXPECT_EQ(hub->getSerialNumber(), "OV25H0001");

    // The first family reports its main unit only, without a type.
    VideoDevice* cam = open("QG87R", 0x0626, 0xA6CB, 1);
    ASSERT_TRUE(cam);
    // Only one unit arrives although two were plugged: the alpha family reports its main unit
    // alone.
    EXPECT_EQ(cam->getCascade(0)->getConfig("model").toString(), "QG87R");
    EXPECT_EQ(cam->getCascade(0)->getSerialNumber(), "OV24C0001");
    EXPECT_EQ(cam->getCascade(0)->getCurrentVersion(), "1.0.0");
    // The product name is not the record's "Unit OV24C0001", so it does not come from the unit
    // record.
    EXPECT_EQ(cam->getProductName(), "Camera QG87R");
}

TEST_F(VideoSimTest, ScenarioCascadeListsItsUnitModels)
{
    // The scenario file plugs both nodes itself; nothing is plug()ged here, so the counts and
    // serials come from that file.
    devsim::Simulator::instance().loadScenarioFile(VYRNOS_SOURCE_DIR "/tools/devsim/scenarios/protocol_cascades.json");
    VideoDevice* hub = open("JTK477", 0x0525, 0xA4B7, 4);
    ASSERT_TRUE(hub);
    const QStringList models{"JGY47", "JQ97", "JQ37", "JT47P"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hub->getCascade(i)->getConfig("model").toString(), models[i]);
    EXPECT_EQ(hub->getCascade(3)->getSerialNumber(), "OV25T4700031");
    VideoDevice* cam = open("QG87R", 0x0626, 0xA6CB, 1);
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->getSerialNumber(), "OV24A6CB0007");
}

TEST_F(VideoSimTest, ConnectWithoutSuchDeviceFails)
{
    VideoDevice d;
    give(&d);
    // There is no node with product id 0x7777, so connect() fails with -1 and leaves no accessor
    // behind.
    EXPECT_EQ(d.connect(0x0525, 0x7777, nullptr), -1);
    EXPECT_FALSE(d.getDeviceAccessor());
}

// The open runs elsewhere; the result comes back on the device's thread with
// the accessor already taken, and the information reply is applied after it.
TEST_F(VideoSimTest, ConnectAsyncReportsOnTheDevicesThreadWithTheAccessorTaken)
{
    plug("sim:video:hub", "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25H0001", 0}, {64, "OV25M0002", 1}}));
    auto d = std::make_unique<VideoDevice>();
    give(d.get());
    d->setDeviceConf(row("JTK477"));
    std::vector<int> results;
    bool hadAccessor = false, onOwnThread = false;
    VideoDevice* raw = d.get();
    // The callback records every result it gets, plus two facts seen at the moment it runs:
    // whether the accessor was already set on the device, and which thread it ran on.
    d->connectAsync(0x0525, 0xA4B7, nullptr, [&](int rc) {
        results.push_back(rc);
        hadAccessor = raw->getDeviceAccessor() != nullptr;
        onOwnThread = QThread::currentThread() == raw->thread();
    });
    devices.push_back(std::move(d));
    // Waiting for two units means the information reply has been applied. That reply can only
    // follow a successful open, so the callback must already have run by this point.
    ASSERT_TRUE(waitUntil([&] { return raw->getCount() == 2; }, 8000)) << raw->getCount();
    // Exactly one result and it is 0, so the callback ran once.
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_TRUE(hadAccessor);
    EXPECT_TRUE(onOwnThread);
    EXPECT_EQ(raw->getSerialNumber(), "OV25H0001");

    // No such device: the failure comes back the same way.
    VideoDevice none;
    give(&none);
    // 1 is a sentinel meaning "callback not run yet", since the only results expected are 0 and
    // -1.
    int rc = 1;
    none.connectAsync(0x0525, 0x7777, nullptr, [&](int r) { rc = r; });
    ASSERT_TRUE(waitUntil([&] { return rc != 1; }));
    EXPECT_EQ(rc, -1);
    EXPECT_FALSE(none.getDeviceAccessor());
}

// A device unplugged while it opens (disconnect before the open ends) never
// takes the late accessor, reports nothing and hears none of its replies.
TEST_F(VideoSimTest, DisconnectWhileOpeningDropsTheOpen)
{
    plug("sim:video:hub", "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25H0001", 0}}));
    std::mutex m;
    std::condition_variable cv;
    bool release = false, entered = false;
    // Blocks the open inside the accessor factory until the test sets `release`, holding it for at
    // most 5 s. `entered` tells the test the open has started.
    factory = [&](int vid, int pid, const wchar_t* sn) -> orvix::DeviceAccessor* {
        std::unique_lock<std::mutex> g(m);
        entered = true;
        cv.notify_all();
        cv.wait_for(g, std::chrono::seconds(5), [&] { return release; });
        return orvix::DeviceAccessor::Create(vid, pid, sn);
    };
    installServices();
    VideoDevice d;
    give(&d);
    d.setDeviceConf(row("JTK477"));
    int calls = 0;
    d.connectAsync(0x0525, 0xA4B7, nullptr, [&](int) { ++calls; });
    {
        std::unique_lock<std::mutex> g(m);
        // The disconnect below must happen while the open is still running, so the test waits
        // until the factory has been entered.
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(5), [&] { return entered; }));
    }
    d.disconnect();
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    // Pumps events for 300 ms; the predicate never holds. Any late callback, accessor or
    // information reply would have been delivered by now.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(d.getDeviceAccessor());
    EXPECT_EQ(d.getCount(), 0);

    // Plugged again: the next open goes through.
    d.connectAsync(0x0525, 0xA4B7, nullptr, [&](int rc) { calls += rc == 0 ? 1 : 100; });
    ASSERT_TRUE(waitUntil([&] { return d.getCount() == 1; }, 8000));
    EXPECT_EQ(calls, 1);
    d.disconnect();
    factory = nullptr;
    // Drops the blocking factory and rebuilds the context, so nothing given this context
    // afterwards opens through a factory that points at this test's locals.
    installServices();
}

// A device whose own path has nothing to open (its node gone between arrival
// and open, or no protocol interface there) fails to open, and no other
// device of its model hears a frame: not one without a USB serial number,
// not one sharing its serial, not one with its very serial. Both the
// blocking and the pooled open.
TEST_F(VideoSimTest, NothingToOpenAtItsPathOpensNoOtherDevice)
{
    // One way of leaving nothing to open at the device's own path. Each case is run with both the
    // blocking and the pooled open.
    struct Case
    {
        const char* what;
        const char* serial;  // the siblings' and the device's USB serial number
        bool otherInterface;  // its path holds another interface, not the protocol one
    };
    const Case cases[] = {
        {"node gone, no serial", "", false},
        {"node gone, shared serial", "SHARED", false},
        {"another interface there, no serial", "", true},
        {"another interface there, shared serial", "SHARED", true},
    };
    // Four cases times two open styles makes eight runs, each on a freshly cleared simulator.
    for (const Case& c : cases) {
        for (bool pooled : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (pooled ? ", pooled open" : ", blocking open"));
            devsim::Simulator::instance().clear();
            std::vector<std::shared_ptr<OrvixSimDevice>> siblings;
            // Two siblings with the same vendor and product ids and the case's USB serial. These
            // are the nodes a fallback lookup by ids or serial would wrongly pick.
            for (int i = 0; i < 2; ++i) {
                const std::string path = "sim:video:sibling-" + std::to_string(i);
                siblings.push_back(plug(path.c_str(), "beta", 0x0525, 0xA4B7,
                                        unitsJson({{16, "OV25S100" + std::to_string(i), 0}}), {{"serial", c.serial}}));
            }
            const char* own = "sim:video:own";
            plug(own, "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25S1009", 0}}), {{"serial", c.serial}});
            // The node is plugged and then removed, so the path is known but nothing is there,
            // like a node that left between arrival and open.
            ASSERT_TRUE(devsim::Simulator::instance().remove(own));
            // Replugs the same path with a different usage page and usage, so a node exists there
            // but it is not the protocol interface.
            if (c.otherInterface)
                plug(own, "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25S1009", 0}}),
                     {{"serial", c.serial}, {"usage_page", 0xFF00}, {"usage", 1}});
            VideoDevice d;
            give(&d);
            d.setDeviceConf(row("JTK477"));
            // Ties the device to its own path. Compare the end of this test, where a device with
            // no path is found by its ids and serial instead.
            d.setPath(own);
            // Widens the serial byte by byte, which is enough for these ASCII serials. The empty
            // case gives an empty wide string, not a null pointer.
            const std::wstring serial(c.serial, c.serial + std::strlen(c.serial));
            int rc = 1;
            if (pooled) {
                d.connectAsync(0x0525, 0xA4B7, serial.c_str(), [&](int r) { rc = r; });
                ASSERT_TRUE(waitUntil([&] { return rc != 1; }));
            } else {
                // connect() takes a non-const wchar_t*, hence the cast; the string itself is only
                // read.
                rc = d.connect(0x0525, 0xA4B7, const_cast<wchar_t*>(serial.c_str()));
            }
            EXPECT_EQ(rc, -1);
            EXPECT_FALSE(d.getDeviceAccessor());
            // With no accessor the information request cannot be sent, so the call reports -1.
            EXPECT_EQ(d.getDeviceInfo(), -1);
            // Gives any frame that reached a sibling time to be counted before the counts are
            // checked.
            waitUntil([] { return false; }, 100);
            for (size_t i = 0; i < siblings.size(); ++i)
                EXPECT_EQ(siblings[i]->writeCount(), 0u) << "sibling " << i << " was opened in its place";
            // No information reply arrived, so no serial number was ever set.
            EXPECT_EQ(d.getSerialNumber(), "");
        }
    }
    // Known by no path (a device from the history), ids and serial still find it.
    devsim::Simulator::instance().clear();
    plug("sim:video:only", "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25S1010", 0}}), {{"serial", "ONLY"}});
    VideoDevice byIds;
    give(&byIds);
    byIds.setDeviceConf(row("JTK477"));
    // Here no setPath() was called, so the lookup falls back to the vendor id, product id and the
    // USB serial "ONLY".
    EXPECT_EQ(byIds.connect(0x0525, 0xA4B7, const_cast<wchar_t*>(L"ONLY")), 0);
    EXPECT_TRUE(waitUntil([&] { return byIds.getSerialNumber() == "OV25S1010"; }, 8000));
    byIds.disconnect();
}

// Devices plugged together open side by side: every open is under way
// before any of them ends.
TEST_F(VideoSimTest, DevicesOpenSideBySide)
{
    constexpr int kDevices = 4;
    std::mutex m;
    std::condition_variable cv;
    int inside = 0, most = 0;
    // Counts the opens running in the factory at the same moment and keeps the highest count in
    // `most`. Each open waits up to 5 s for all kDevices to be inside at once. Opens run one at a
    // time would each sit out the 5 s limit, so they could not all finish inside the 10 s wait
    // below.
    factory = [&](int vid, int pid, const wchar_t* sn) -> orvix::DeviceAccessor* {
        std::unique_lock<std::mutex> g(m);
        most = std::max(most, ++inside);
        cv.notify_all();
        cv.wait_for(g, std::chrono::seconds(5), [&] { return most == kDevices; });
        --inside;
        g.unlock();
        return orvix::DeviceAccessor::Create(vid, pid, sn);
    };
    installServices();
    std::vector<std::unique_ptr<VideoDevice>> opened;
    int done = 0;
    for (int i = 0; i < kDevices; ++i) {
        const std::string path = "sim:video:side-" + std::to_string(i);
        plug(path.c_str(), "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25S000" + std::to_string(i), 0}}));
        auto d = std::make_unique<VideoDevice>();
        give(d.get());
        d->setDeviceConf(row("JTK477"));
        // Matches the default USB serial plug() gives each node, so each device opens its own node
        // rather than the first one with these ids.
        const std::wstring serial = L"USB-" + std::wstring(path.begin(), path.end());
        // Counts successful opens only, so `done` reaches kDevices only if every open succeeded.
        d->connectAsync(0x0525, 0xA4B7, serial.c_str(), [&](int rc) { done += rc == 0; });
        opened.push_back(std::move(d));
    }
    ASSERT_TRUE(waitUntil([&] { return done == kDevices; }, 10000)) << done;
    // 4 here proves all four opens were under way together.
    EXPECT_EQ(most, kDevices);
    for (auto& d : opened)
        d->disconnect();
    opened.clear();
    factory = nullptr;
    installServices();
}

// Cascades whose units at generated positions report no serial number:
// every unit keeps the row, and so the address (0x02 << record), of its own
// record; a write and a read addressed to a row reach that unit alone (the
// simulator answers by record); the upgrade mask names exactly the units
// with a serial number.
TEST_F(VideoSimTest, EmptySerialUnitsLeaveEveryOtherUnitItsOwnAddress)
{
    std::vector<std::vector<bool>> layouts;  // true: the record has a serial number
    // Runs bits 1 to 15, which gives every four-record pattern except all-empty. For example bits
    // = 5 gives present = {1,0,1,0}, shown in the trace as "U_U_".
    for (int bits = 1; bits < 16; ++bits) {   // every layout of four records
        std::vector<bool> l;
        for (int i = 0; i < 4; ++i)
            l.push_back((bits >> i) & 1);
        layouts.push_back(l);
    }
    // A fixed seed keeps the random layouts the same on every run.
    uint32_t seed = 59;
    for (int k = 0; k < 6; ++k) {  // and longer ones, gaps anywhere
        std::vector<bool> l;
        for (int i = 0; i < 9; ++i) {
            // Each record is present when (seed >> 16) % 3 is not 0, which happens for roughly two
            // records in three.
            seed = seed * 1103515245u + 12345u;
            l.push_back((seed >> 16) % 3 != 0);
        }
        // Forces record k present, so no random layout is entirely empty.
        l[size_t(k)] = true;
        layouts.push_back(l);
    }
    int caseNo = 0;
    for (const std::vector<bool>& present : layouts) {
        std::string text;
        for (bool p : present)
            text += p ? 'U' : '_';
        SCOPED_TRACE(text);
        devsim::Simulator::instance().clear();
        // Each case gets its own path, so a device from the previous case cannot be confused with
        // this one.
        const std::string path = "sim:video:gaps-" + std::to_string(caseNo++);
        std::vector<std::tuple<int, std::string, int>> units;
        // `last` is the highest record with a serial. Empty records after it are not expected to
        // make units; empty records before it are. For "U_U_", last is 2 and the count is 3.
        int last = -1;
        for (size_t i = 0; i < present.size(); ++i) {
            // Record 0 gets type 16 and every later record type 80; the serial is "OV25G" followed
            // by 100+i, or empty. The index id equals the record position.
            units.emplace_back(i == 0 ? 16 : 80, present[i] ? "OV25G" + std::to_string(100 + i) : "", int(i));
            if (present[i])
                last = int(i);
        }
        auto sim = plug(path.c_str(), "beta", 0x0525, 0xA4B7, unitsJson(units));
        auto d = std::make_unique<VideoDevice>();
        give(d.get());
        d->setDeviceConf(row("JTK477"));
        d->setPath(path.c_str());
        // The spy records the arguments of deviceReadyToUpgrade. The second argument is the mask
        // that is compared with the serial-bearing units below.
        QSignalSpy ready(d.get(), &AbstractDevice::deviceReadyToUpgrade);
        ASSERT_EQ(d->connect(0x0525, 0xA4B7, nullptr), 0);
        ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }, 8000));
        d->setState(1);
        ASSERT_EQ(d->getCount(), last + 1);

        // Replies are emitted on the accessor's worker: collected under a lock.
        std::mutex m;
        int acks = 0;
        QList<QPair<QString, int>> reads;
        // Direct connections, so the lambdas run on the accessor's worker thread when the reply is
        // emitted. Every access to acks and reads must therefore hold `m`.
        QObject::connect(
            d.get(), &AbstractDevice::sigSetConfigJson, d.get(),
            [&](int, int) {
                std::lock_guard<std::mutex> g(m);
                ++acks;
            },
            Qt::DirectConnection);
        QObject::connect(
            d.get(), &AbstractDevice::sigGetConfigJson, d.get(),
            [&](QVariant text, int src) {
                std::lock_guard<std::mutex> g(m);
                reads.append({text.toString(), src});
            },
            Qt::DirectConnection);
        // Runs f under `m`, so the waits below can read the counters that the worker thread
        // writes.
        auto locked = [&](const std::function<bool()>& f) {
            std::lock_guard<std::mutex> g(m);
            return f();
        };
        int mask = 0;
        int writes = 0;
        for (int i = 0; i <= last; ++i) {
            AbstractDevice* unit = d->getCascade(i);
            ASSERT_TRUE(unit);
            // An empty record still holds a unit slot, but that unit has no serial and no slug. It
            // gets no write and no bit in the mask.
            if (!present[size_t(i)]) {
                EXPECT_EQ(unit->getSerialNumber(), "") << i;
                EXPECT_EQ(unit->getSlug(), "") << i;  // nothing to ask the catalogue for
                continue;
            }
            // For "U_U_" the expected mask is unitBit(0) | unitBit(2).
            mask |= video::unitBit(i);
            EXPECT_EQ(unit->getSerialNumber(), QString("OV25G%1").arg(100 + i)) << i;
            EXPECT_EQ(unit->getConfig("model").toString(), i == 0 ? "JGY47" : "JQ37") << i;
            // Each write carries a distinct value, 500+i, so the simulator's stored documents show
            // which record each write reached.
            ASSERT_EQ(d->setConfigJson(QString("{\"mark\":%1}").arg(500 + i), video::unitBit(i)), 0);
            ++writes;
        }
        EXPECT_EQ(ready[0][1].toInt(), mask);
        // Waits until every write has been acknowledged, before the simulator's records are
        // inspected.
        ASSERT_TRUE(waitUntil([&] { return locked([&] { return acks == writes; }); }, 8000));
        // Checks every record, including empty ones after `last`, so a write that reached the
        // wrong record shows up either as a missing mark or as an unexpected one.
        for (size_t i = 0; i < present.size(); ++i) {
            const json cfg = devsim::orvixsim::configJson(*sim, i);
            if (present[i])
                EXPECT_EQ(cfg.value("mark", -1), int(500 + i)) << "record " << i << ": " << cfg.dump();
            else
                EXPECT_FALSE(cfg.contains("mark")) << "record " << i << " was written: " << cfg.dump();
        }
        // Reads come back from the unit asked, with what was written to it.
        for (int i = 0; i <= last; ++i) {
            if (!present[size_t(i)])
                continue;
            // Clears earlier replies under the lock before each request, so a size of 1 means the
            // reply to this unit's read.
            locked([&] {
                reads.clear();
                return true;
            });
            ASSERT_EQ(d->getConfigJson(video::unitBit(i)), 0);
            ASSERT_TRUE(waitUntil([&] { return locked([&] { return reads.size() == 1; }); }, 8000)) << i;
            QPair<QString, int> r;
            locked([&] {
                r = reads.first();
                return true;
            });
            // The reply must name the bit of the unit that was asked, not that of some other unit.
            EXPECT_EQ(r.second, video::unitBit(i));
            EXPECT_TRUE(r.first.contains(QString("\"mark\":%1").arg(500 + i))) << r.first.toStdString();
        }
        d->disconnect();
        // Drops the direct connections before the loop body ends. The lambdas use m, acks and
        // reads, and those locals are destroyed before `d`, so a late reply must not reach them.
        QObject::disconnect(d.get(), nullptr, d.get(), nullptr);
    }
}

TEST_F(VideoSimTest, ConfigurationJsonRoundTripInEveryForm)
{
    // The second unit has index id 5. This is the unit the sub-index mask "100000" picks out
    // below.
    json units = unitsJson({{16, "OV25H0001", 0}, {64, "OV25M0002", 5}});
    auto sim = plug("sim:video:json", "beta", 0x0525, 0xA4B7, units);
    VideoDevice* d = open("JTK477", 0x0525, 0xA4B7, 2);
    ASSERT_TRUE(d);

    // Whole document by destination: the unit at position 1 answers from 0x04.
    Catcher set;
    set.watch(d, &AbstractDevice::sigSetConfigJson);
    Catcher got;
    got.watch(d, &AbstractDevice::sigGetConfigJson);
    // The name contains non-ASCII UTF-8 characters, so the round trip also checks the text
    // encoding.
    const QString name = QString::fromUtf8("{\"name\":\"Salle \xc3\xa9t\xc3\xa9\"}");
    ASSERT_EQ(d->setConfigJson(name, 0x04), 0);
    ASSERT_TRUE(waitUntil([&] { return set.count() == 1; }));
    // The first argument is the result code (0) and the second the destination the reply came
    // from.
    EXPECT_EQ(set[0][0].toInt(), 0);
    EXPECT_EQ(set[0][1].toInt(), 0x04);
    ASSERT_EQ(d->getConfigJson(0x04), 0);
    ASSERT_TRUE(waitUntil([&] { return got.count() == 1; }));
    EXPECT_EQ(got[0][1].toInt(), 0x04);
    const QJsonObject doc = QJsonDocument::fromJson(got[0][0].toString().toUtf8()).object();
    EXPECT_EQ(doc.value("name").toString(), QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9"));
    // The read shows the volume of 50 stored at plug time next to the new name, so the write did
    // not replace the unit's stored document.
    EXPECT_EQ(doc.value("volume").toInt(), 50);

    // By serial number.
    Catcher setSn;
    setSn.watch(d, &AbstractDevice::sigSetConfigJsonBySn);
    Catcher getSn;
    getSn.watch(d, &AbstractDevice::sigGetConfigJsonBySn);
    // The "sn" key inside the document picks the unit; no destination bit is passed.
    ASSERT_EQ(d->setConfigJsonBySn(QStringLiteral("{\"sn\":\"OV25M0002\",\"gain\":9}")), 0);
    ASSERT_TRUE(waitUntil([&] { return setSn.count() == 1; }));
    ASSERT_EQ(d->getConfigJsonBySn(QStringLiteral("OV25M0002")), 0);
    ASSERT_TRUE(waitUntil([&] { return getSn.count() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(getSn[0][0].toString().toUtf8()).object().value("gain").toInt(), 9);
    // The record form of the hybrid pages: arrays of {"sn", ...}; a record
    // naming an unknown unit makes the whole write fail.
    ASSERT_EQ(d->setConfigJsonBySn(QStringLiteral("[{\"sn\":\"OV25M0002\",\"mic_mute\":true}]")), 0);
    ASSERT_TRUE(waitUntil([&] { return setSn.count() == 2; }));
    EXPECT_EQ(setSn[1][0].toInt(), 0);
    // One record names a unit that does not exist. The call is still accepted (0), but the result
    // reported in the signal below is non-zero.
    ASSERT_EQ(d->setConfigJsonBySn(QStringLiteral("[{\"sn\":\"OV25M0002\",\"gain\":1},{\"sn\":\"NOPE\",\"gain\":2}]")),
              0);
    ASSERT_TRUE(waitUntil([&] { return setSn.count() == 3; }));
    EXPECT_NE(setSn[2][0].toInt(), 0);
    ASSERT_EQ(d->getConfigJsonBySn(QStringLiteral("[{\"sn\":\"OV25M0002\",\"product_name\":\"X\"},{\"sn\":\"NOPE\"}]")),
              0);
    ASSERT_TRUE(waitUntil([&] { return getSn.count() == 2; }));
    const QJsonArray recs = QJsonDocument::fromJson(getSn[1][0].toString().toUtf8()).array();
    ASSERT_EQ(recs.size(), 1);
    EXPECT_EQ(recs[0].toObject().value("sn").toString(), QStringLiteral("OV25M0002"));
    // Gain is still 9: the failed mixed write of gain 1 did not change OV25M0002.
    EXPECT_EQ(recs[0].toObject().value("gain").toInt(), 9);
    // The mute flag comes from the earlier successful record write.
    EXPECT_TRUE(recs[0].toObject().value("mic_mute").toBool());

    // By sub-index: the unit with index id 5.
    Catcher sub;
    sub.watch(d, &AbstractDevice::sigConfigJsonSubIndex);
    // Bit string read from the right: the '1' sits at position 5, which selects index id 5, the
    // second unit.
    const QString mask5 = QStringLiteral("100000");
    ASSERT_EQ(d->setConfigJsonSubIndex(QStringLiteral("{\"beam\":3}"), mask5), 0);
    // Waits on the document the simulator stores for record 1, the unit with index id 5.
    ASSERT_TRUE(waitUntil([&] { return devsim::orvixsim::subIndexJson(*sim, 1).value("beam", 0) == 3; }));
    ASSERT_EQ(d->getConfigJsonSubIndex(mask5), 0);
    ASSERT_TRUE(waitUntil([&] { return sub.count() == 1; }));
    const QJsonObject subDoc = QJsonDocument::fromJson(sub[0][0].toString().toUtf8()).object();
    EXPECT_EQ(subDoc.value("beam").toInt(), 3);
    EXPECT_EQ(subDoc.value("subindex").toInt(), 5);
    // The reply comes from 0x04, the destination of the unit at position 1.
    EXPECT_EQ(sub[0][1].toInt(), 0x04);

    // Default document.
    Catcher def;
    def.watch(d, &AbstractDevice::sigGetDefaultConfigJson);
    ASSERT_EQ(d->getDefaultConfigJson(0x02), 0);
    ASSERT_TRUE(waitUntil([&] { return def.count() == 1; }));
    // The default document carries the volume of 50 set at plug time.
    EXPECT_EQ(QJsonDocument::fromJson(def[0][0].toString().toUtf8()).object().value("volume").toInt(), 50);

    // External speaker.
    Catcher ext;
    ext.watch(d, &AbstractDevice::sigGetExternalSpeakerConfigJson);
    ASSERT_EQ(d->setExternalSpeakerConfigJson(QStringLiteral("{\"delay\":12}"), 0x02), 0);
    ASSERT_EQ(d->getExternalSpeakerConfigJson(0x02), 0);
    ASSERT_TRUE(waitUntil([&] { return ext.count() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(ext[0][0].toString().toUtf8()).object().value("delay").toInt(), 12);
    EXPECT_EQ(ext[0][1].toInt(), 0x02);
}

TEST_F(VideoSimTest, MuteRoundTripUpdatesTheUnit)
{
    plug("sim:video:mute", "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25H0001", 0}, {64, "OV25M0002", 1}}));
    VideoDevice* d = open("JTK477", 0x0525, 0xA4B7, 2);
    ASSERT_TRUE(d);
    // Only the unit at destination 0x04 is muted off. The read that follows refreshes the cached
    // state.
    ASSERT_EQ(d->setAudioMuteState(0, 0x04), 0);
    ASSERT_EQ(d->getAudioMuteState(0x04), 0);
    EXPECT_TRUE(waitUntil([&] { return d->getCascade(1)->getMuteState() == 0; }));
    // Unit 0 keeps its mute state of 1, so the write reached only the addressed unit.
    EXPECT_EQ(d->getCascade(0)->getMuteState(), 1);
}

TEST_F(VideoSimTest, SixteenAndSixtyFourUnitCascades)
{
    // The simulated firmware keeps 15 units; larger cascades answer the
    // information request with records made up here.
    for (int n : {16, 64}) {
        const std::string path = "sim:video:big" + std::to_string(n);
        auto sim = plug(path.c_str(), "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25H0000", 0}}));
        // Replaces the simulator's answer to command 0x0002 with n records built here.
        sim->setHandler(0x0002, [n](OrvixSimDevice& dev, const devsim::OrvixFrame& req) {
            // Appends one length-prefixed element: one length byte, then the bytes themselves.
            auto element = [](std::vector<uint8_t>& p, const std::string& s) {
                p.push_back(uint8_t(s.size()));
                p.insert(p.end(), s.begin(), s.end());
            };
            // Record count as two bytes, high byte first. For n = 16 that is {0x00, 0x10}; for 64
            // it is {0x00, 0x40}.
            std::vector<uint8_t> p = {uint8_t(n >> 8), uint8_t(n)};
            for (int i = 0; i < n; ++i) {
                p.insert(p.end(), {0x00, 0x40, 0x00, 0x00, 0x00, 0x2D});  // type 64; product, version, serial, index
                element(p, "Mic");
                element(p, "1.0.0");
                element(p, QString("OV25M%1").arg(i, 4, 10, QChar('0')).toStdString());
                const int32_t id = i;
                p.push_back(4);
                // The index id is written as four bytes in host byte order, after a length byte of
                // 4.
                p.insert(p.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
            }
            dev.replyFrom(0x0002, req, p);
        });
        // emplace_back returns the stored pointer, so the device is owned by `devices` before
        // give() sets its context.
        VideoDevice* d = give(devices.emplace_back(std::make_unique<VideoDevice>()).get());
        Catcher ready;
        ready.watch(d, &AbstractDevice::deviceReadyToUpgrade);
        d->setDeviceConf(row("JTK477"));
        ASSERT_EQ(d->connect(0x0525, 0xA4B7, nullptr), 0);
        ASSERT_TRUE(waitUntil([&] { return d->getCount() == n; }, 8000)) << n << " " << d->getCount();
        // zero-pads i to four digits; for n = 16 the last serial is "OV25M0015".
        EXPECT_EQ(d->getCascade(n - 1)->getSerialNumber(), QString("OV25M%1").arg(n - 1, 4, 10, QChar('0')));
        EXPECT_EQ(d->getCascade(n - 1)->getIndexId(), n - 1);
        // The type-64 records map to the JQ97 row.
        EXPECT_EQ(d->getCascade(n - 1)->getConfig("model").toString(), "JQ97");
        ASSERT_EQ(ready.count(), 1);
        EXPECT_EQ(ready[0][1].toInt(), 0xFFFE);  // every unit a destination can name
        devices.clear();
        // Devices are released before the simulator is cleared, the same order TearDown keeps, so
        // the 64-unit pass starts from nothing.
        devsim::Simulator::instance().clear();
    }
}

// A write that must land before the program ends: once the call returns
// the device holds it, even when the device is released right after and
// answers slowly.
TEST_F(VideoSimTest, WriteAndWaitHasArrivedWhenItReturns)
{
    // Every reply comes 300 ms late, so a write that did not wait for its reply would not be
    // stored yet when disconnect() returns.
    auto sim = plug("sim:video:restore", "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25H0001", 0}}),
                    {{"faults", {{"reply_delay_ms", 300}}}});
    VideoDevice* d = open("JTK477", 0x0525, 0xA4B7, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->setConfigJsonAndWait(QStringLiteral(R"({"ai":{"aiDryRun":1},"image":{"sensorMode":1}})"), 0x02), 0);
    EXPECT_EQ(d->disconnect(), 0);
    // Reads the stored document straight from the simulated unit. The shared pointer keeps the
    // node alive after the device has let go of it.
    const json& cfg = sim->units()[0].config;
    ASSERT_TRUE(cfg.contains("ai")) << cfg.dump();
    EXPECT_EQ(cfg["ai"]["aiDryRun"], 1);
    EXPECT_EQ(cfg["image"]["sensorMode"], 1);
}

TEST_F(VideoSimTest, UnplugMidRequestIsNoticedWithinABound)
{
    // Replies are delayed by 3 s, so the read below is still outstanding when the node is removed.
    auto sim = plug("sim:video:unplug", "beta", 0x0525, 0xA4B7, unitsJson({{16, "OV25H0001", 0}}),
                    {{"faults", {{"silent", false}, {"reply_delay_ms", 3000}}}});
    // The information reply is late too: wait for it.
    VideoDevice* d = nullptr;
    {
        auto dev = std::make_unique<VideoDevice>();
        give(dev.get());
        dev->setDeviceConf(row("JTK477"));
        // Uses connect() rather than open(): the late information reply would hold up open()'s
        // wait on the unit count.
        ASSERT_EQ(dev->connect(0x0525, 0xA4B7, nullptr), 0);
        d = dev.get();
        devices.push_back(std::move(dev));
    }
    Catcher got;
    got.watch(d, &AbstractDevice::sigGetConfigJson);
    ASSERT_EQ(d->getConfigJson(0x02), 0);
    devsim::Simulator::instance().remove("sim:video:unplug");
    QElapsedTimer t;
    t.start();
    // The library notices the lost device and refuses further requests.
    EXPECT_TRUE(waitUntil([&] { return d->getConfigJson(0x02) < 0; }, 5000));
    EXPECT_LT(t.elapsed(), 5000);
    // The outstanding read never delivers a reply.
    EXPECT_EQ(got.count(), 0);
    EXPECT_EQ(d->disconnect(), 0);  // and it can be released at once
    EXPECT_LT(t.elapsed(), 7000);
}

// ---------------------------------------------------------------------------
// Desktop upgrades on the simulator

namespace {

using namespace orvix::testsupport;

// Adds a temporary directory holding a two-block firmware container and a three-unit hub whose
// simulated upgrade records can be inspected.
class VideoSimUpgradeTest : public VideoSimTest
{
protected:
    void SetUp() override
    {
        VideoSimTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        // Strategy 7 of the unit rows takes blocks 1 and 0 of the container.
        image = buildContainer({patternBytes(6000, 1), patternBytes(5000, 2)});
        container = tmp.filePath("fw.bin");
        ASSERT_TRUE(writeFile(container.toStdString(), image));
    }

    VideoDevice* hub(const char* path = "sim:video:up")
    {
        sim = plug(path, "beta", 0x0525, 0xA4B7,
                   unitsJson({{16, "OV25H0001", 0}, {64, "OV25M0002", 1}, {80, "OV25M0003", 2}}));
        // Units 0 to 2 answer at destinations 0x02, 0x04 and 0x08, as the upgrade masks below use
        // them.
        return open("JTK477", 0x0525, 0xA4B7, 3);
    }

    // Units (destination bits) that took in every block of the container intact.
    QList<int> unitsUpgraded() const
    {
        // Counts, per destination bit, the blocks that arrived with a good digest. A unit counts
        // as upgraded only when both blocks of the container did.
        QMap<int, int> good;
        for (const auto& b : devsim::orvixUpgradeModel(*sim)->blocks())
            if (b.digestOk)
                ++good[b.unit];
        QList<int> out;
        // QMap iterates in key order, so the list comes out sorted, for example {0x04, 0x08}.
        for (auto it = good.begin(); it != good.end(); ++it)
            if (it.value() == 2)
                out << it.key();
        return out;
    }

    QTemporaryDir tmp;
    Bytes image;
    QString container;
    std::shared_ptr<OrvixSimDevice> sim;
};

}  // namespace

TEST_F(VideoSimUpgradeTest, WholeDeviceFromALocalContainer)
{
    VideoDevice* d = hub();
    ASSERT_TRUE(d);
    Catcher fin;
    fin.watch(&upgrades, &UpgradeCoordinator::requestEnded);
    Catcher unitProgress;
    unitProgress.watch(d->getCascades().get(), &DeviceList::postUpdateProgressChanged);
    // 0x0E is 0x02 | 0x04 | 0x08, every unit. The container's MD5 is passed along with it.
    ASSERT_EQ(d->startUpgrade(container, 0x0E, QString::fromStdString(md5Hex(image))), 0);
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 30000));
    // The ended request reports the device's serial and the mask that was asked for.
    EXPECT_EQ(fin[0][0].toString(), "OV25H0001");
    EXPECT_EQ(fin[0][1].toInt(), 0x0E);
    EXPECT_EQ(d->getUpdateState(), 3);
    // The device returns to state 1 once the upgrade has ended.
    EXPECT_EQ(d->getState(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->getCascade(i)->getUpdateState(), 3) << i;
    EXPECT_GT(unitProgress.count(), 0);
    EXPECT_EQ(unitsUpgraded(), (QList<int>{0x02, 0x04, 0x08}));
}

TEST_F(VideoSimUpgradeTest, TwoSelectedUnitsFromALocalContainer)
{
    VideoDevice* d = hub();
    ASSERT_TRUE(d);
    Catcher fin;
    fin.watch(&upgrades, &UpgradeCoordinator::requestEnded);
    // Mask 0x0C selects units 1 and 2 only, with an empty digest string.
    ASSERT_EQ(d->startUpgrade(container, 0x0C, QString()), 0);
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 30000));
    EXPECT_EQ(d->getUpdateState(), 3);
    // Unit 0 is left at update state 0, untouched.
    EXPECT_EQ(d->getCascade(0)->getUpdateState(), 0);
    EXPECT_EQ(d->getCascade(1)->getUpdateState(), 3);
    EXPECT_EQ(d->getCascade(2)->getUpdateState(), 3);
    EXPECT_EQ(unitsUpgraded(), (QList<int>{0x04, 0x08}));

    // The same two units by their index ids.
    devsim::orvixUpgradeModel(*sim)->clear();
    // A 128-character mask read from the right: positions 1 and 2 select index ids 1 and 2, the
    // same two units as 0x0C.
    QString mask(128, '0');
    mask[127 - 1] = '1';
    mask[127 - 2] = '1';
    ASSERT_EQ(d->startUpgradeUltra(container, mask, QString()), 0);
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 2; }, 30000));
    // The request reports 0x4000 as its mask, not the unit bits 0x0C.
    EXPECT_EQ(fin[1][1].toInt(), 0x4000);
    EXPECT_EQ(d->getUpdateState(), 3);
    for (const auto& b : devsim::orvixUpgradeModel(*sim)->blocks())
        EXPECT_TRUE(b.subIndexHeader);
    EXPECT_EQ(d->getCascade(0)->getUpdateProgress(), 0);
}

TEST_F(VideoSimUpgradeTest, UnplugMidUpgradeEndsInAReportedFailure)
{
    VideoDevice* d = hub("sim:video:gone");
    ASSERT_TRUE(d);
    // Slow slices, so the transfer is still running when the cable goes.
    row("JGY47")->set("updatePacketInterval", 200);
    Catcher fin;
    fin.watch(&upgrades, &UpgradeCoordinator::requestEnded);
    const int r = d->startUpgrade(container, 0x02, QString());
    ASSERT_EQ(r, 0);
    // The interval is read when the checked file is handed over.
    ASSERT_TRUE(waitUntil([&] { return d->getState() == 2; }, 10000));
    row("JGY47")->set("updatePacketInterval", 10);
    // Removed while slices are still being sent at the slow interval.
    devsim::Simulator::instance().remove("sim:video:gone");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 10000));
    // The failure must be reported within 10 s of the removal.
    EXPECT_LT(t.elapsed(), 10000);
    // Update state 4 on both the device and unit 0 marks the failed upgrade.
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_EQ(d->getCascade(0)->getUpdateState(), 4);
    EXPECT_FALSE(d->upgradeRunning());
}

// Each end is told in its own words, as the owner records it for the card
// and the room service: a refusal with the unit's code, silence with how
// long, an unplug as a disconnection; never a failure the device did not
// report. The silent case waits out the library's 30 s limit.
TEST_F(VideoSimUpgradeTest, EachEndIsToldInItsOwnWords)
{
    // One way an upgrade can end. `upgrade` configures the simulator's upgrade behaviour, `unplug`
    // pulls the node during the transfer, and `says` lists the phrases the recorded reason must
    // contain.
    struct Case
    {
        const char* name;
        json upgrade;
        bool unplug;
        QStringList says;
    };
    const std::vector<Case> cases = {
        {"refused", {{"refuse_at", 3}}, false,
         {"the device refused the upgrade", "unit 0x0002", "slice", "code 0xffffeeee"}},
        {"silent", {{"silent_from", 4}}, false, {"the device stopped answering", "no answer for 3"}},
        {"unplugged", json::object(), true, {"device disconnected"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case plugs a fresh path, so a leftover device from the previous case cannot match.
        const std::string path = "sim:video:end" + std::to_string(n++);
        sim = plug(path.c_str(), "beta", 0x0525, 0xA4B7,
                   unitsJson({{16, "OV25H0001", 0}, {64, "OV25M0002", 1}, {80, "OV25M0003", 2}}),
                   {{"upgrade", c.upgrade}});
        VideoDevice* d = open("JTK477", 0x0525, 0xA4B7, 3);
        ASSERT_TRUE(d);
        if (c.unplug)
            row("JGY47")->set("updatePacketInterval", 200);
        Catcher fin;
        fin.watch(&upgrades, &UpgradeCoordinator::requestEnded);
        // Pulled right after the checked file is handed over, early in the transfer.
        bool pulled = false;
        // On the first upgradeSending the removal is queued to run later from the event loop, not
        // inside the coordinator's signal. `pulled` makes sure it is queued only once.
        if (c.unplug)
            QObject::connect(&upgrades, &UpgradeCoordinator::upgradeSending, d, [&pulled, d, path] {
                if (pulled)
                    return;
                pulled = true;
                QMetaObject::invokeMethod(
                    d, [path] { devsim::Simulator::instance().remove(path); }, Qt::QueuedConnection);
            });
        ASSERT_EQ(d->startUpgrade(container, 0x02, QString()), 0);
        // The interval is read when the checked file is handed over.
        ASSERT_TRUE(waitUntil([&] { return !upgrades.checksPending(); }, 10000));
        row("JGY47")->set("updatePacketInterval", 10);
        if (c.unplug) {
            ASSERT_TRUE(waitUntil([&] { return pulled; }, 10000));
        }
        // 60 s leaves room for the silent case, which must first wait out the 30 s limit.
        ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 60000));
        // The outcome is looked up by the device's serial, the same key requestEnded reported.
        const UpgradeCoordinator::Outcome o = upgrades.outcome(d->getSerialNumber());
        EXPECT_EQ(o.phase, UpgradeCoordinator::Phase::Failed);
        for (const QString& part : c.says)
            EXPECT_TRUE(o.reason.contains(part)) << o.reason.toStdString() << " lacks " << part.toStdString();
        EXPECT_FALSE(o.reason.contains("reported a failure")) << o.reason.toStdString();
        // The progress record must carry the same reason as the final outcome.
        EXPECT_EQ(upgrades.progressOf(d->getSerialNumber()).reason, o.reason);
        // Releases the device and the simulator, so the next case starts with neither.
        devices.clear();
        devsim::Simulator::instance().clear();
    }
}

TEST_F(VideoSimUpgradeTest, FromAVerifiedDownload)
{
    fake::Cloud cloud;
    ASSERT_TRUE(cloud.start());
    fake::Response file;
    file.body = QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
    file.contentType = "application/octet-stream";
    // Range requests are allowed on the file served at /fw/jtk477.bin.
    file.ranges = true;
    cloud.origin.setRoute("/fw/jtk477.bin", file);
    auto host = std::make_shared<FunctionSessionHost>();
    const QMap<QString, QString> cfg = cloud.config();
    // The session host reads its settings from the fake cloud's config map and returns an empty
    // string for any key that is missing.
    host->config = [cfg](const QString& k) { return cfg.contains(k) ? cfg.value(k) : QString(); };
    host->folder = [this] { return tmp.path(); };
    host->open = [](const QUrl&) { return true; };
    SessionManager sessionManager(host);
    sessionManager.init();
    // `session` must be set before installServices(), which hands it to the upgrade coordinator.
    session = &sessionManager;
    installServices();

    VideoDevice* d = hub();
    ASSERT_TRUE(d);
    Catcher fin;
    fin.watch(&upgrades, &UpgradeCoordinator::requestEnded);
    const QString url = cloud.origin.base() + "/fw/jtk477.bin";
    ASSERT_EQ(d->startUpgrade(url, 0x02, QString::fromStdString(md5Hex(image))), 0);
    // State 3 right after the call: the download has started and no slice has been sent yet.
    EXPECT_EQ(d->getState(), 3);
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 1; }, 30000));
    EXPECT_EQ(d->getUpdateState(), 3);
    // Only the main unit's destination, 0x02, was asked for, and only it took in both blocks.
    EXPECT_EQ(unitsUpgraded(), QList<int>{0x02});

    // A package that fails its check is reported, and nothing is sent.
    devsim::orvixUpgradeModel(*sim)->clear();
    // A path with no route set, checked against a digest of 32 'a' characters.
    ASSERT_EQ(d->startUpgrade(cloud.origin.base() + "/fw/other.bin", 0x02, QString(32, 'a')), 0);
    ASSERT_TRUE(waitUntil([&] { return fin.count() == 2; }, 30000));
    EXPECT_EQ(d->getUpdateState(), 4);
    EXPECT_EQ(d->getState(), 1);
    // No block reached the device, so nothing was sent after the failed check.
    EXPECT_TRUE(devsim::orvixUpgradeModel(*sim)->blocks().empty());
    devices.clear();
    // The coordinator is given a null session again before sessionManager, a local of this test,
    // is destroyed at its end.
    session = nullptr;
    installServices();
}
