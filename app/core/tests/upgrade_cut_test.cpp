// An upgrade of one unit of a hub cut by an unplug part-way, through the
// program's own paths (hot-plug, device manager, protocol device, upgrade
// owner, facade) on the simulator: the notice and the kept record say how
// far it had come as the device last answered for it, never beyond what the
// device had taken and, once a block was under way, not 0.
// The simulator's headers come before Qt's: they declare a member named emit.
#include <devsim/devsim.h>
#include "orvix_device.h"
#include "orvix_sim_upgrade.h"

#include "abstractdevice.h"
#include "container_builder.h"
#include "databasemanager.h"
#include "devicekinds.h"
#include "devicemanager.h"
#include "facadefixture.h"
#include "video/videodevice.h"
#include "vyrnos.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QRegularExpression>
#include <QSignalSpy>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using devsim::OrvixSimDevice;
using orvix::testsupport::Bytes;

const char* const kHubPath = "sim:orvix:upgrade-hub";
const char* const kHubSerial = "OV25A4B70101";
const char* const kMicSerial = "OV25M2000111";  // the first JQ37, row 1
constexpr int kMicDst = 0x04;
// The slices of the hub's strategy: the one the cut struck is never answered.
constexpr size_t kSlice = 4096;

class UpgradeCut : public FacadeFixture
{
protected:
    void SetUp() override
    {
        QFile table(VYRNOS_DEVICES_CSV);
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        prepare("('software_brand', 'Ostravel'), ('enable_room', '0')", table.readAll().constData());
        DeviceKinds::setDefaultKind<VideoDevice>();
    }

    // The hub of the upgrade scenario, as the scenario describes it.
    static nlohmann::json scenarioHub()
    {
        std::ifstream in(VYRNOS_UPGRADE_SCENARIO);
        const nlohmann::json all = nlohmann::json::parse(in);
        for (const auto& d : all["devices"])
            if (d["path"] == kHubPath)
                return d;
        ADD_FAILURE() << "no hub in the scenario";
        return {};
    }

    static int percentIn(const QString& text)
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("interrupted at (\\d+) %")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// Cut points: the first block information, shares of the first block drawn
// by a seeded generator, and a block whole before its verdict, with blocks
// of drawn sizes; and the shape of the fake cloud's packages, whose first
// block is one slice: a cut anywhere in it strikes before the device has
// answered for a byte, and 0 % is then the truth. Each with the GUI thread
// free, and busy while the hub goes.
TEST_F(UpgradeCut, InterruptedUpgradeTellsTheProgressTheDeviceAcknowledged)
{
    struct Case
    {
        int cut;
        size_t first, second;  // the strategy sends block 1 (first), then block 0
    };
    std::mt19937 rng(20261216);
    std::vector<Case> cases;
    for (const int cut : {0, -1, -1, -1, 100}) {
        const size_t first = std::uniform_int_distribution<size_t>(30000, 60000)(rng);
        const size_t second = std::uniform_int_distribution<size_t>(10000, 30000)(rng);
        cases.push_back({cut < 0 ? std::uniform_int_distribution<int>(20, 90)(rng) : cut, first, second});
    }
    cases.push_back({50, 3000, 6000});
    for (size_t k = 0; k < 2 * cases.size(); ++k) {
        const Case& c = cases[k % cases.size()];
        const int cut = c.cut;
        const size_t first = c.first, second = c.second;
        const bool busy = k >= cases.size();
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " % of " << first << " + " << second << " bytes"
                                        << (busy ? ", the GUI thread busy" : ""));
        devsim::Simulator::instance().clear();
        QDir(tmp.path() + "/user").removeRecursively();
        const Bytes image = orvix::testsupport::buildContainer(
            {orvix::testsupport::patternBytes(second, uint32_t(cut) + 1), orvix::testsupport::patternBytes(first, 7)});
        const QString file = tmp.path() + "/fw.bin";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
        }

        auto v = makeFacade();
        v->init();
        DeviceManager* dm = v->getDeviceManager();
        auto sim = std::dynamic_pointer_cast<OrvixSimDevice>(devsim::Simulator::instance().add("orvix", scenarioHub()));
        ASSERT_TRUE(sim);
        AbstractDevice* hub = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                hub = dm->findByPath(kHubPath);
                return hub && hub->getState() == AbstractDevice::Online && hub->getCount() == 3;
            },
            15000));
        const auto model = devsim::orvixUpgradeModel(*sim);
        ASSERT_TRUE(model);
        model->cutAt(cut);

        QSignalSpy notice(v.get(), &Vyrnos::upgradeNotice);
        ASSERT_EQ(hub->startUpgrade(file, kMicDst), 0);
        if (busy) {
            // The GUI thread busy from the start of the flash until the
            // hub is gone: the progress and the unplug wait together.
            ASSERT_TRUE(waitFor([&] { return model->starts() > 0; }, 60000));
            QElapsedTimer t;
            t.start();
            while (devsim::Simulator::instance().find(kHubPath) && t.elapsed() < 60000)
                QThread::msleep(2);
        }
        ASSERT_TRUE(waitFor([&] { return !notice.isEmpty(); }, 60000)) << "no notice of the cut";
        EXPECT_FALSE(devsim::Simulator::instance().find(kHubPath)) << "the simulator unplugged the hub";

        // What the unit had taken when the hub went: its whole blocks and
        // the bytes of the block that was cut.
        size_t taken = 0;
        for (const auto& b : model->blocks())
            if (b.serial == kMicSerial && b.digestOk)
                taken += b.length;
        const devsim::OrvixCut at = model->lastCut();
        ASSERT_TRUE(at.happened);
        if (at.serial == kMicSerial)
            taken += at.taken;
        const size_t total = first + second;
        const int takenPercent = int(taken * 100 / total);
        // Everything but the slice the cut struck had been answered for.
        const size_t struck = at.taken == 0 ? 0 : at.taken - kSlice * ((at.taken - 1) / kSlice);
        const int answeredPercent = int((taken - struck) * 100 / total);

        const QString text = notice.first().at(1).toString();
        EXPECT_EQ(notice.first().at(0).toString(), kHubSerial);
        const int told = percentIn(text);
        DatabaseManager::InterruptedUpgrade kept;
        ASSERT_EQ(v->getDatabaseManager()->interruptedUpgrade(kHubSerial, &kept), 1);
        for (const int p : {told, kept.progress}) {
            EXPECT_GE(p, 0) << text.toStdString();
            EXPECT_LE(p, takenPercent) << "beyond what the device had taken: " << text.toStdString();
            EXPECT_GE(p, answeredPercent) << "less than the device had answered for: " << text.toStdString();
            EXPECT_LE(p, answeredPercent) << "a slice the device never answered for: " << text.toStdString();
            if (cut > 0 && first > kSlice) {
                EXPECT_GT(p, 0) << "the bytes the device answered for are not told: " << text.toStdString();
            }
        }
        EXPECT_EQ(told, kept.progress) << text.toStdString();
        v.reset();
    }
}

}  // namespace
