// A hub of cascaded units on the simulator, through the program's own paths
// (hot-plug, device manager, protocol back-end, upgrade coordinator, the
// record of a cut upgrade, the room link's orders, the list model the pages
// key their units by), driven by a seeded generator: re-cablings of the
// chain (swap, move, replace, renumber, join, leave, a unit taking another's
// serial number, one reporting none), the hub unplugged and back, another
// hub arriving at its node first (on trial in its offline row), a restart of
// the program, and every step of a user and of the room service between
// them: a unit chosen, "Update" with or without a cut at 0 %, mid-way and
// 100 %, "Upgrade Again", a remote order for a row, present or away.
//
// The simulator records which unit (by the serial number it reported then)
// took each block. Property: no byte reaches a unit nobody meant (a unit
// that cannot be told from another was meant by nobody), and nothing is
// told as done that was not done: an upgrade told successful, or "completed
// after all", leaves every unit it was for reporting the version it was
// given, and a row shown successful is a unit that got it.
// The simulator's headers come before Qt's: they declare a member named emit.
#include <devsim/devsim.h>
#include "orvix_device.h"
#include "orvix_sim_upgrade.h"

#include "abstractdevice.h"
#include "cloud/messagehandler.h"
#include "cloud/upgradecoordinator.h"
#include "container_builder.h"
#include "databasemanager.h"
#include "devicekinds.h"
#include "devicelist.h"
#include "devicemanager.h"
#include "facadefixture.h"
#include "fakecloud.h"
#include "heldunits.h"
#include "subdevicelistmodel.h"
#include "video/videodevice.h"
#include "vyrnos.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

extern "C" int devsim_recable_json(const char* path, const char* units, char* err, size_t errLen);

namespace {

using devsim::OrvixSimDevice;
using nlohmann::json;
namespace ts = orvix::testsupport;

const char* const kHubPath = "sim:gen:hub";
const char* const kHubSerial = "OV25A4B7G001";

struct SimUnit
{
    std::string serial;
    std::string model;  // "JQ37" or "JQ97"
    int index = 1;      // the index the unit reports (renumbering changes it)
};

int typeOf(const std::string& model)
{
    return model == "JQ37" ? 80 : 64;
}

// A unit as the generator means it: who it says it is.
struct Who
{
    std::string serial, model;
    bool operator<(const Who& o) const { return std::tie(serial, model) < std::tie(o.serial, o.model); }
    bool operator==(const Who& o) const { return serial == o.serial && model == o.model; }
};

std::string text(const Who& w)
{
    return w.model + " " + (w.serial.empty() ? std::string("(none)") : w.serial);
}

std::string describe(const std::vector<Who>& units)
{
    std::string out = "[";
    for (const Who& w : units)
        out += (out.size() > 1 ? ", " : "") + text(w);
    return out + "]";
}

json hubConfig(const std::vector<SimUnit>& chain, const char* hubSerial = kHubSerial)
{
    json units = json::array();
    units.push_back({{"product", "JTK477"}, {"version", "2.4.1"}, {"serial", hubSerial}, {"type", 0}, {"index", 0}});
    for (const SimUnit& u : chain)
        units.push_back({{"product", u.model},
                         {"version", "1.0.0"},
                         {"serial", u.serial},
                         {"type", typeOf(u.model)},
                         {"index", u.index}});
    // No USB serial number: an arrival at the node is handed the offline
    // row on trial until it has said who it is.
    return {{"kind", "orvix"},
            {"path", kHubPath},
            {"family", "beta"},
            {"vid", "0x0525"},
            {"pid", "0xA4B7"},
            {"serial", ""},
            {"manufacturer", "Ostravel"},
            {"product", "Ostravel JTK477"},
            {"report_length", 64},
            {"units", units}};
}

// One plugged life of the simulated hub (until it is unplugged or
// re-cabled): its chain and what its units took.
struct Life
{
    std::vector<SimUnit> chain;  // rows 1.. (row 0 is the hub itself)
    std::shared_ptr<devsim::OrvixUpgradeModel> model;
    bool impostor = false;
};

class UnitsByWhoTheyAre : public FacadeFixture
{
protected:
    void SetUp() override
    {
        QFile table(QStringLiteral(VYRNOS_DEVICES_CSV));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        const QByteArray csv = table.readAll();
        prepare("('software_brand', 'Ostravel'), ('enable_room', '0'), ('JTK477_notified', '1')", csv.constData());
        DeviceKinds::setDefaultKind<VideoDevice>();
        ASSERT_TRUE(cloud.start());
    }
    void TearDown() override
    {
        v.reset();
        FacadeFixture::TearDown();
    }

    static devsim::Simulator& sim() { return devsim::Simulator::instance(); }

    void startProgram()
    {
        v.reset();
        v = makeFacade();
        v->init();
        v->getMessageHandler()->setSendFunction([this](const QString& t) { answers << t; });
        QObject::connect(v->getUpgradeCoordinator(), &UpgradeCoordinator::requestEnded, v.get(),
                         [this](QString sn, int dst, quint64, bool ok) { ended.push_back({sn, dst, ok}); });
        QObject::connect(v->getUpgradeCoordinator(), &UpgradeCoordinator::upgradeInterrupted, v.get(),
                         [this] { ++interruptions; });
        QObject::connect(v.get(), &Vyrnos::upgradeSettled, v.get(),
                         [this](QString sn, QString t) { settled.push_back({sn, t}); });
        QObject::connect(v.get(), &Vyrnos::upgradeNotice, v.get(),
                         [this](QString sn, QString t, bool retry) { notices.push_back({sn, t, retry}); });
    }

    DeviceManager* dm() { return v->getDeviceManager(); }
    AbstractDevice* hubRow() { return dm()->findByPath(kHubPath); }

    // The firmware file of the n-th upgrade, meant for one unit: its blocks
    // carry its version, and what they hash to tells which file a block
    // the simulator took came from.
    QString makeFile(int n, const Who& meantFor, std::string* version, QByteArray* bytes)
    {
        *version = "5.0." + std::to_string(n);
        ts::Bytes first = ts::patternBytes(900, uint32_t(n));
        const std::string tag = "fw-version:" + *version + "\n";
        std::copy(tag.begin(), tag.end(), first.begin());
        const ts::Bytes second = ts::patternBytes(700, uint32_t(n) + 1000);
        for (const ts::Bytes& block : {first, second}) {
            ts::Bytes inverted = block;
            for (uint8_t& b : inverted)
                b = uint8_t(~b);
            fileOfBlock[ts::md5Hex(block.data(), block.size())] = n;
            fileOfBlock[ts::md5Hex(inverted.data(), inverted.size())] = n;
        }
        fileFor[n] = meantFor;
        const ts::Bytes image = ts::buildContainer({first, second});
        *bytes = QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
        QFile f(tmp.path() + QStringLiteral("/fw-%1.bin").arg(n));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*bytes);
        return f.fileName();
    }

    // Plugs a life of the hub (or of another hub at its node).
    void plugLife(const std::vector<SimUnit>& chain, bool impostor = false)
    {
        auto dev = sim().add("orvix", hubConfig(chain, impostor ? "OV25A4B7G999" : kHubSerial));
        auto orvixDev = std::dynamic_pointer_cast<OrvixSimDevice>(dev);
        ASSERT_TRUE(orvixDev);
        lives.push_back({chain, devsim::orvixUpgradeModel(*orvixDev), impostor});
    }
    void unplugLife()
    {
        sim().remove(kHubPath);
    }
    bool simPlugged() { return bool(sim().findAs<OrvixSimDevice>(kHubPath)); }

    // The chain the program lists for the hub: who sits in each row.
    std::vector<Who> listed()
    {
        std::vector<Who> out;
        AbstractDevice* hub = hubRow();
        if (!hub)
            return out;
        const QList<AbstractDevice*> units = heldunits::chainOf(hub);
        for (int i = 1; i < units.size(); ++i)
            out.push_back({units[i]->getSerialNumber().toStdString(), heldunits::modelOf(units[i]).toStdString()});
        return out;
    }
    static std::vector<Who> whoOf(const std::vector<SimUnit>& chain)
    {
        std::vector<Who> out;
        for (const SimUnit& u : chain)
            out.push_back({u.serial, u.model});
        return out;
    }
    // The program shows the hub online as itself with this chain.
    bool showsHub(const std::vector<SimUnit>& chain)
    {
        AbstractDevice* hub = hubRow();
        // A unit that reports no serial number is listed without a model,
        // and the list ends at the last unit with one.
        std::vector<Who> shown = whoOf(chain);
        for (Who& w : shown)
            if (w.serial.empty())
                w.model.clear();
        while (!shown.empty() && shown.back().serial.empty())
            shown.pop_back();
        return hub && hub->getState() == AbstractDevice::Online
               && hub->getSerialNumber() == QLatin1String(kHubSerial) && listed() == shown
               && !v->getUpgradeCoordinator()->checksPending();
    }

    // The live versions the simulated hub's units report now, by row.
    std::vector<std::string> simVersions()
    {
        std::vector<std::string> out;
        auto dev = sim().findAs<OrvixSimDevice>(kHubPath);
        if (!dev)
            return out;
        std::lock_guard<std::mutex> g(dev->stateMutex());
        for (size_t i = 1; i < dev->units().size(); ++i)
            out.push_back(dev->units()[i].version);
        return out;
    }

    // Every block taken so far by a unit nobody meant, or by a unit that
    // could not be told from another: what it was and why.
    void checkBlocks(const std::string& trail)
    {
        for (Life& life : lives) {
            if (!life.model)
                continue;
            for (const devsim::OrvixReceivedBlock& b : life.model->blocks()) {
                const Who* at = nullptr;
                Who hubItself{life.impostor ? "OV25A4B7G999" : kHubSerial, "JTK477"};
                std::vector<Who> chain = whoOf(life.chain);
                chain.insert(chain.begin(), hubItself);
                int unitRow = -1;
                for (int r = 0; r < 16; ++r)
                    if (b.unit == (0x02 << r))
                        unitRow = r;
                if (unitRow >= 0 && unitRow < int(chain.size()))
                    at = &chain[size_t(unitRow)];
                ASSERT_TRUE(at) << trail << ": a block reached address " << b.unit << " where no unit sits";
                const size_t same = size_t(std::count(chain.begin(), chain.end(), *at));
                ASSERT_FALSE(at->serial.empty()) << trail << ": a block reached " << text(*at)
                                                 << ", which cannot be told apart";
                ASSERT_EQ(same, 1u) << trail << ": a block reached " << text(*at) << ", one of " << same
                                    << " units reporting that serial number";
                const auto file = fileOfBlock.find(b.md5);
                ASSERT_TRUE(file != fileOfBlock.end()) << trail << ": a block of no file reached " << text(*at);
                ASSERT_EQ(text(fileFor[file->second]), text(*at))
                    << trail << ": a block of file " << file->second << " reached another unit";
                ASSERT_FALSE(life.impostor) << trail << ": a block reached the other hub";
            }
        }
    }

    // A text that says a unit is missing, or cannot be told apart, is true
    // of the chain as cabled.
    static void checkMissing(const QString& said, const std::vector<SimUnit>& chain, const std::string& trail)
    {
        static const QRegularExpression unit(QStringLiteral("the unit (JQ37|JQ97) (OV25\\w+) (is not connected|cannot "
                                                            "be told apart)"));
        auto it = unit.globalMatch(said);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const Who w{m.captured(2).toStdString(), m.captured(1).toStdString()};
            const std::vector<Who> cabled = whoOf(chain);
            const size_t same = size_t(std::count(cabled.begin(), cabled.end(), w));
            if (m.captured(3).startsWith("is not"))
                EXPECT_EQ(same, 0u) << trail << ": " << said.toStdString();
            else
                EXPECT_GT(same, 1u) << trail << ": " << said.toStdString();
        }
    }

    struct Ended
    {
        QString sn;
        int dst;
        bool ok;
    };
    struct Settled
    {
        QString sn, text;
    };
    struct Notice
    {
        QString sn, text;
        bool retry;
    };

    fake::Cloud cloud;
    std::unique_ptr<Vyrnos> v;
    QStringList answers;
    std::vector<Ended> ended;
    std::vector<Settled> settled;
    std::vector<Notice> notices;
    std::vector<Life> lives;
    std::map<std::string, int> fileOfBlock;  // a block's MD5: its file
    std::map<int, Who> fileFor;              // a file: the unit it was meant for
    int interruptions = 0;                   // upgrades cut short so far
};

TEST_F(UnitsByWhoTheyAre, NoByteReachesAnotherUnitAndNothingIsToldDoneThatWasNot)
{
    // More rounds by hand: VYRNOS_GEN_ROUNDS=200.
    const int rounds = std::getenv("VYRNOS_GEN_ROUNDS") ? std::atoi(std::getenv("VYRNOS_GEN_ROUNDS")) : 10;
    const int steps = 14;
    for (int round = 0; round < rounds; ++round) {
        std::mt19937 rng(20261216u + unsigned(round));
        lives.clear();
        sim().clear();
        QDir(tmp.path() + "/user").removeRecursively();
        startProgram();
        int serials = 0;
        auto freshSerial = [&] { return "OV25M3" + std::to_string(100000 + 100 * round + serials++); };
        std::vector<SimUnit> chain;
        for (int i = 0; i < 3; ++i)
            chain.push_back({freshSerial(), rng() % 2 ? "JQ37" : "JQ97", i + 1});
        plugLife(chain);
        bool plugged = true;
        std::string trail = "round " + std::to_string(round) + ":";
        ASSERT_TRUE(waitFor([&] { return showsHub(chain); }, 20000)) << trail;
        std::vector<Who> roomSaw = listed();  // the chain the room service was last told of

        fileOfBlock.clear();
        fileFor.clear();
        // The unit of the last upgrade cut short, when it was the user's
        // own cut (any other interruption since makes it unknown).
        Who cutUnit;
        bool cutUnitKnown = false;
        int interruptionsSeen = interruptions;
        std::map<Who, std::set<std::string>> given;  // the versions a unit was being given
        QString chosenKey;
        int files = 0;
        bool cutRecord = false;

        auto settle = [&] {
            // Settled once the program shows the hub as cabled (when plugged)
            // and nothing is running, with what it was told handled (as its
            // event loop would have by the time a user acts again).
            const auto quiet = [&] {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                if (v->getUpgradeCoordinator()->checksPending() || v->upgradeRunning())
                    return false;
                return !plugged || showsHub(chain);
            };
            return waitFor(quiet, 30000) && waitFor(quiet, 30000);
        };

        for (int step = 0; step < steps; ++step) {
            // 0 re-cable, 1 away or back, 2 back, 3 restart, 4-5 choose,
            // 6-7 update, 8 upgrade again, 9 remote order; after a cut,
            // what the user of a cut upgrade does comes more often.
            // While the hub is away, the room's orders and re-cablings.
            std::discrete_distribution<int> pick(
                !plugged    ? std::initializer_list<double>{3, 2, 2, 1, 0, 0, 0, 0, 0, 4}
                : cutRecord ? std::initializer_list<double>{3, 2, 3, 1, 1, 1, 1, 1, 4, 1}
                            : std::initializer_list<double>{2, 2, 1, 1, 2, 1, 3, 2, 0, 2});
            const int what = pick(rng);
            if (what == 0) {
                // Re-cable the chain in place.
                std::vector<SimUnit> next = chain;
                const int kind = int(rng() % 7);
                const size_t i = rng() % next.size();
                const size_t j = rng() % next.size();
                switch (kind) {
                case 0:
                    std::swap(next[i], next[j]);
                    trail += " swap" + std::to_string(i) + std::to_string(j);
                    break;
                case 1: {
                    SimUnit u = next[i];
                    next.erase(next.begin() + long(i));
                    next.insert(next.begin() + long(j % (next.size() + 1)), u);
                    trail += " move" + std::to_string(i) + std::to_string(j);
                    break;
                }
                case 2:
                    next[i].serial = freshSerial();
                    trail += " replace" + std::to_string(i);
                    break;
                case 3:
                    if (next.size() < 5)
                        next.insert(next.begin() + long(j % (next.size() + 1)),
                                    SimUnit{freshSerial(), rng() % 2 ? "JQ37" : "JQ97", 1});
                    trail += " join";
                    break;
                case 4:
                    if (next.size() > 1)
                        next.erase(next.begin() + long(i));
                    trail += " leave" + std::to_string(i);
                    break;
                case 5:
                    next[i].serial = next[j].serial;
                    next[i].model = next[j].model;
                    trail += " twin" + std::to_string(i) + std::to_string(j);
                    break;
                default:
                    next[i].serial.clear();
                    trail += " noserial" + std::to_string(i);
                    break;
                }
                for (size_t k = 0; k < next.size(); ++k)
                    next[k].index = int(k) + 1 + (rng() % 3 == 0 ? 4 : 0);  // renumbered at times
                if (plugged) {
                    json units = hubConfig(next)["units"];
                    char why[256] = {};
                    ASSERT_EQ(devsim_recable_json(kHubPath, units.dump().c_str(), why, sizeof why), 1) << why;
                    lives.push_back(
                        {next, devsim::orvixUpgradeModel(*sim().findAs<OrvixSimDevice>(kHubPath)), false});
                }
                chain = next;
            } else if (what == 1 && plugged) {
                trail += " away";
                unplugLife();
                plugged = false;
            } else if (what == 1 || (what == 2 && !plugged)) {
                // Back, at times after another hub came to its node first.
                if (!plugged) {
                    if (rng() % 3 == 0) {
                        trail += " other-hub";
                        plugLife({{"OV25M3999999", "JQ37", 1}}, true);
                        ASSERT_TRUE(waitFor(
                            [&] {
                                AbstractDevice* h = hubRow();
                                return h && h->getState() == AbstractDevice::Online
                                       && h->getSerialNumber() == QLatin1String("OV25A4B7G999");
                            },
                            20000))
                            << trail;
                        unplugLife();
                        ASSERT_TRUE(waitFor([&] { return !hubRow() || hubRow()->getState() != AbstractDevice::Online; },
                                            20000));
                    }
                    trail += " back";
                    plugLife(chain);
                    plugged = true;
                }
            } else if (what == 3) {
                trail += " restart";
                startProgram();
            } else if (what == 4 || what == 5) {
                // The user opens a unit's file dialog: the page keeps its key.
                const std::vector<Who> rows = listed();
                if (!plugged || rows.empty())
                    continue;
                const int row = int(rng() % rows.size()) + 1;
                SubDeviceListModel page;
                page.setDeviceManager(dm());
                page.setIndex(dm()->devices()->snapshot().indexOf(hubRow()));
                chosenKey = page.unitKey(row);
                trail += " choose" + std::to_string(row);
            } else if (what == 6 || what == 7) {
                // "Update" on the chosen unit's card, with a cut at times.
                if (!plugged || chosenKey.isEmpty())
                    continue;
                SubDeviceListModel page;
                page.setDeviceManager(dm());
                page.setIndex(dm()->devices()->snapshot().indexOf(hubRow()));
                const int row = page.rowOfKey(chosenKey);
                trail += " update";
                if (row < 0)
                    continue;  // the page let the choice go
                const int cut = rng() % 2 ? -1 : std::array<int, 3>{0, 50, 100}[rng() % 3];
                if (cut >= 0) {
                    trail += "-cut" + std::to_string(cut);
                    lives.back().model->cutAt(cut);
                }
                std::string version;
                QByteArray bytes;
                const Who unit = listed()[size_t(row - 1)];
                const QString file = makeFile(++files, unit, &version, &bytes);
                given[unit].insert(version);
                const size_t endsBefore = ended.size();
                const int rc = hubRow()->startUpgrade(file, ushort(0x02 << row), QString());
                if (rc == 0) {
                    ASSERT_TRUE(waitFor([&] { return ended.size() > endsBefore; }, 60000)) << trail;
                }
                if (cut >= 0 && !simPlugged()) {
                    plugged = false;
                    cutRecord = true;
                    ASSERT_TRUE(waitFor([&] { return interruptions > interruptionsSeen; }, 30000)) << trail;
                    cutUnit = unit;
                    cutUnitKnown = interruptions == interruptionsSeen + 1;
                    interruptionsSeen = interruptions;
                    trail += "(cut)";
                } else if (cut >= 0) {
                    lives.back().model->cutAt(-1);  // refused before a byte: no cut waits for the next
                }
            } else if (what == 8 && rng() % 3 == 0) {
                // "Choose Another File" for the cut units: the dialog opens
                // on the card at the record's units where they are now.
                const QVariantMap record
                    = plugged && cutUnitKnown ? v->interruptedUpgrade(kHubSerial) : QVariantMap();
                if (record.isEmpty())
                    continue;
                trail += " another-file";
                const int dst = record.value("dst").toInt();
                if (dst == 0) {
                    trail += "(refused: " + record.value("missing").toString().toStdString() + ")";
                    checkMissing(record.value("missing").toString(), chain, trail);
                } else {
                    std::string version;
                    QByteArray bytes;
                    const QString file = makeFile(++files, cutUnit, &version, &bytes);
                    given[cutUnit].insert(version);
                    const size_t endsBefore = ended.size();
                    if (hubRow()->startUpgrade(file, ushort(dst), QString()) == 0) {
                        ASSERT_TRUE(waitFor([&] { return ended.size() > endsBefore; }, 60000)) << trail;
                    }
                }
            } else if (what == 8) {
                // "Upgrade Again" on the record of a cut upgrade.
                if (!plugged || !cutRecord)
                    continue;
                trail += " again";
                const size_t endsBefore = ended.size();
                const int rc = v->retryInterruptedUpgrade(kHubSerial);
                trail += rc == 0 ? "(sent)" : "(refused: " + v->upgradeFailureReason(kHubSerial).toStdString() + ")";
                ASSERT_FALSE(v->upgradeFailureReason(kHubSerial).contains("has not yet said"))
                    << trail << ": the hub is listed with its units";
                if (rc != 0)
                    checkMissing(v->upgradeFailureReason(kHubSerial), chain, trail);
                if (rc == 0) {
                    ASSERT_TRUE(waitFor([&] { return ended.size() > endsBefore; }, 60000)) << trail;
                }
            } else {
                // The room service orders the unit at a row of the chain it
                // was last told of, the hub present or away.
                const std::vector<Who> rows = plugged ? listed() : roomSaw;
                if (rows.empty())
                    continue;
                const int row = int(rng() % rows.size()) + 1;
                std::string version;
                QByteArray bytes;
                makeFile(++files, rows[size_t(row - 1)], &version, &bytes);
                const QString url = cloud.servePackage(QByteArray("/fw/") + QByteArray::number(files) + ".bin", bytes);
                given[rows[size_t(row - 1)]].insert(version);
                trail += " order" + std::to_string(row) + (plugged ? "" : "(away:" + std::to_string(rows.size()) + ")");
                v->getMessageHandler()->webSocketMessage(
                    QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":%1,)"
                                   R"("Param":{"Destination":%2,"Md5":"%3","SerialNumber":"%4","Url":"%5"}})")
                        .arg(step)
                        .arg(0x02 << row)
                        .arg(QString(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()))
                        .arg(kHubSerial, url));
            }
            SCOPED_TRACE(trail);
            ASSERT_TRUE(settle()) << trail << "; the program lists " << describe(listed()) << ", cabled "
                                  << describe(whoOf(chain)) << (hubRow() ? "" : "; no row at the node");
            checkBlocks(trail);
            if (plugged)
                roomSaw = listed();
            if (interruptions != interruptionsSeen)
                cutUnitKnown = false;
            interruptionsSeen = interruptions;

            // Nothing told as done that was not done.
            const std::vector<std::string> versions = simVersions();
            const std::vector<Who> cabled = whoOf(chain);
            auto tookIt = [&](int r, std::string* why) {
                if (!plugged || r < 1 || r > int(cabled.size())) {
                    *why = "row " + std::to_string(r) + " holds no unit";
                    return false;
                }
                const Who& w = cabled[size_t(r - 1)];
                if (!given.count(w)) {
                    *why = text(w) + " at row " + std::to_string(r) + " was never meant";
                    return false;
                }
                if (!given[w].count(versions[size_t(r - 1)])) {
                    *why = text(w) + " at row " + std::to_string(r) + " reports " + versions[size_t(r - 1)];
                    return false;
                }
                return true;
            };
            for (const Ended& e : ended) {
                if (!e.ok)
                    continue;
                for (int r = 1; r < 16; ++r) {
                    std::string why;
                    if (e.dst & (0x02 << r)) {
                        ASSERT_TRUE(tookIt(r, &why)) << trail << ": an upgrade was told successful: " << why;
                    }
                }
            }
            ended.clear();
            for (const Notice& n : notices)
                if (plugged)
                    checkMissing(n.text, chain, trail);
            notices.clear();
            for (const Settled& s : settled) {
                if (s.text.isEmpty())
                    continue;  // withdrawn: a new upgrade of those units reached the device
                bool named = false;
                for (int r = 1; plugged && r <= int(cabled.size()); ++r) {
                    const Who& w = cabled[size_t(r - 1)];
                    if (w.serial.empty() || !s.text.contains(QString::fromStdString(w.serial)))
                        continue;
                    named = true;
                    std::string why;
                    ASSERT_TRUE(tookIt(r, &why)) << trail << ": " << s.text.toStdString() << ": " << why;
                }
                ASSERT_TRUE(named) << trail << ": told of a unit that is not there: " << s.text.toStdString();
            }
            settled.clear();
            if (plugged) {
                AbstractDevice* hub = hubRow();
                const QList<AbstractDevice*> units = heldunits::chainOf(hub);
                for (int r = 1; r < units.size(); ++r) {
                    if (units[r]->getUpdateState() != 3)
                        continue;
                    std::string why;
                    ASSERT_TRUE(tookIt(r, &why)) << trail << ": row " << r << " is shown upgraded: " << why;
                }
            }
        }
        std::fprintf(stderr, "generated: %s\n", trail.c_str());
        v.reset();
    }
}

// "Upgrade Again" pressed while the hub is away after a cut (the notice of
// an earlier return still open): refused as the device not being connected;
// it did say who its units are, before it went.
TEST_F(UnitsByWhoTheyAre, UpgradeAgainWhileTheHubIsAwayIsRefusedAsNotConnected)
{
    startProgram();
    const std::vector<SimUnit> chain{{"OV25M3900001", "JQ37", 1}, {"OV25M3900002", "JQ37", 2}};
    for (const int cut : {0, 50, 100}) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " %");
        plugLife(chain);
        ASSERT_TRUE(waitFor([&] { return showsHub(chain); }, 20000));
        lives.back().model->cutAt(cut);
        std::string version;
        QByteArray bytes;
        const QString file = makeFile(cut + 1, whoOf(chain)[0], &version, &bytes);
        const int before = interruptions;
        ASSERT_EQ(hubRow()->startUpgrade(file, ushort(0x02 << 1), QString()), 0);
        ASSERT_TRUE(waitFor([&] { return interruptions > before; }, 30000));
        ASSERT_FALSE(simPlugged());
        ASSERT_TRUE(waitFor([&] { return hubRow() && hubRow()->getState() == AbstractDevice::Offline; }, 20000));

        EXPECT_NE(v->retryInterruptedUpgrade(kHubSerial), 0);
        const QString why = v->upgradeFailureReason(kHubSerial);
        EXPECT_TRUE(why.contains("is not connected")) << why.toStdString();
        EXPECT_FALSE(why.contains("has not yet said")) << why.toStdString();
        checkBlocks("cut at " + std::to_string(cut));
    }
}

}  // namespace
