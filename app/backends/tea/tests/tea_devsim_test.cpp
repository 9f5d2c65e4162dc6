// A TEA system on the simulated USB bus: the SDK stand-in takes its units from
// the system on the bus, and its restart takes the interface off the bus and
// puts it back, which the device handles as an unplug and a replug.
#include "TeaDevice.h"
#include "cloud/upgradecoordinator.h"
#include "TeaWork.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "test_support.h"

#include <TeaInsideSdk/TeaInsideTestControl.h>
#include <devsim/devsim.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace TeaInsideSdk;

extern "C" int devsim_tea_set_present(int present);

namespace {

const char* kPath = "sim:tea:test-room";

nlohmann::json scenario()
{
    return nlohmann::json::parse(R"({
    "devices": [{
      "kind": "tea", "path": "sim:tea:test-room", "serial": "SIMSYS1", "product": "Ostravel JQ84S",
      "sdk": {
        "system": {"microphone_overall_mute": true, "report_mute": true},
        "units": [
          {"sn": "SIMSYS1", "product_name": "JQ64S", "zunfel_version": "1.0", "speaker": true},
          {"sn": "SIMSYS2", "product_name": "JQ84S", "zunfel_version": "1.0"},
          {"sn": "SIMSYS3", "product_name": "JRQ677", "zunfel_version": "1.0", "speaker": true}
        ],
        "ota": {"step_ms": 5, "result": 0, "new_version": "2.0", "reboot": true},
        "reboot": {"offline_ms": 100}
      }
    }]
  })");
}

class TeaOnSimulatedBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        TeaInsideTestControl::instance().reset();
        clearLog();
        QFile table(dir_.path() + "/devices.csv");
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write("productId,vendorId,brand,model,product,name,device_type,device_vendor_enum\n"
                    "8197,10847,Ostravel,JQ84S,JQ84S,Microphone JQ84S,Microphone,1\n"
                    "8462,10847,Ostravel,JQ64S,JQ64S,Microphone JQ64S,Microphone,1\n");
        table.close();
        configs_.loadFrom(table.fileName());

        // No tea_sdk_config.json here: the units must come from the bus.
        const QString folder = dir_.path();
        TeaWorkEnvironment env;
        env.applicationFolder = [folder] { return folder; };
        env.dataFolder = [folder] { return folder + "/data"; };
        TeaWork::setEnvironment(env);
        auto c = std::make_shared<DeviceContext>();
        c->configs = &configs_;
        c->infos = &infos_;
        c->applicationFolder = [folder] { return folder; };
        c->setting
            = [](const QString& key) { return key == TeaDevice::kRebootDelayKey ? QStringLiteral("600") : QString(); };
        c->upgrades = &upgrades_;

        dev_ = std::make_unique<TeaDevice>();
        dev_->setContext(c);
        dev_->setDeviceConf(configs_.getConfig(QStringLiteral("JQ84S"), QString()));
        // What the arrival and removal handlers do, on the GUI thread (no
        // information request of their own: the device asks when it connects).
        listener_ = devsim::Simulator::instance().addPlugListener([this](const std::string& path, bool arrived) {
            QMetaObject::invokeMethod(
                &ctx_,
                [this, path, arrived] {
                    plugs_ << QString::fromStdString(path) + (arrived ? " in" : " out");
                    if (arrived) {
                        dev_->connect(0x2A5F, 0x2005, nullptr);
                        dev_->setState(1);
                    } else {
                        dev_->disconnect();
                        dev_->setState(0);
                    }
                },
                Qt::QueuedConnection);
        });
        devsim::Simulator::instance().loadScenario(scenario());
    }

    void TearDown() override
    {
        devsim::Simulator::instance().removePlugListener(listener_);
        devsim::Simulator::instance().clear();
        QCoreApplication::processEvents();
        dev_.reset();
        TeaWork::shutdownProcessWorker();
    }

    QTemporaryDir dir_;
    DeviceConfigManager configs_;
    DeviceInfoManager infos_;
    UpgradeCoordinator upgrades_;
    QObject ctx_;
    QStringList plugs_;
    std::unique_ptr<TeaDevice> dev_;
    int listener_ = 0;
};

TEST_F(TeaOnSimulatedBus, UnitsComeFromTheSystemOnTheBus)
{
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 3; }));
    QStringList sns;
    dev_->enumerateDevices([&](AbstractDevice* d) { sns << d->getSerialNumber(); });
    EXPECT_EQ(sns, (QStringList{"SIMSYS1", "SIMSYS2", "SIMSYS3"}));
    EXPECT_EQ(dev_->getState(), 1);
    const auto found = devsim::Simulator::instance().find(kPath);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identity().vid, 0x2A5F);
    EXPECT_EQ(found->identity().pid, 0x2005);
    EXPECT_EQ(found->identity().usagePage, 0x0B);
    EXPECT_EQ(found->identity().usage, 0x05);
}

TEST_F(TeaOnSimulatedBus, RestartAfterAnUpgradeUnplugsAndReplugsTheSystem)
{
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 3; }));
    QFile fw(dir_.path() + "/fw.bin");
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
    fw.write("firmware of the units");
    fw.close();
    QSignalSpy result(dev_.get(), &AbstractDevice::sigOTAResultUpdateCallback);
    plugs_.clear();
    ASSERT_EQ(dev_->startUpgrade(fw.fileName()), 0);
    ASSERT_TRUE(waitFor([&] { return result.count() == 1; }));
    EXPECT_EQ(result[0][1].toInt(), 0);

    // The system restarts by itself: off the bus, back with its new version.
    ASSERT_TRUE(waitFor([&] {
        return plugs_.size() == 2 && dev_->getCount() == 3 && dev_->getCascade(2)
            && dev_->getCascade(2)->getCurrentVersion() == "2.0";
    }));
    EXPECT_EQ(plugs_, (QStringList{QString(kPath) + " out", QString(kPath) + " in"}));
    // Each unit, made anew on its return, shows the version it reports now
    // and still the result of the upgrade.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dev_->getCascade(i)->getCurrentVersion(), "2.0") << "unit " << i;
        EXPECT_EQ(dev_->getCascade(i)->getUpdateState(), 3) << "unit " << i;
    }
    EXPECT_EQ(upgrades_.outcome(dev_->getSerialNumber()).phase, UpgradeCoordinator::Phase::Succeeded);
    EXPECT_TRUE(logHas("device disconnected after upgrade success, skip manual reboot"));
    EXPECT_EQ(dev_->getState(), 1);
    // Past the watchdog's delay nothing reboots the system a second time.
    QDeadlineTimer past(800);
    waitFor([&] { return past.hasExpired(); }, 2000);
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("RebootDevice"), 0);
    EXPECT_TRUE(devsim::Simulator::instance().find(kPath));
}

TEST_F(TeaOnSimulatedBus, ASystemUnpluggedByHandStaysUnpluggedThroughARestart)
{
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 3; }));
    plugs_.clear();
    dev_->reboot();
    ASSERT_TRUE(waitFor([&] { return plugs_.size() == 2; }));  // the restart's own out and in
    ASSERT_TRUE(devsim::Simulator::instance().remove(kPath));  // then someone pulls the cable
    ASSERT_TRUE(waitFor([&] { return plugs_.size() == 3 && dev_->getCount() == 0; }));
    EXPECT_EQ(devsim_tea_set_present(1), 0);
    EXPECT_FALSE(devsim::Simulator::instance().find(kPath));
}

// Someone pulls the cable and plugs it back: the units leave and return, and
// a system that reports its mute tells it to the page that asks.
TEST_F(TeaOnSimulatedBus, AReplugByHandBringsTheUnitsBack)
{
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 3; }));
    ASSERT_TRUE(devsim::Simulator::instance().remove(kPath));
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 0; }));
    devsim::Simulator::instance().add("tea", scenario()["devices"][0]);
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 3 && dev_->getState() == 1; }));
    // The SDK's reports come on its own thread, in their own time.
    EXPECT_TRUE(waitFor([] { return logHas("OnDeviceConnectStateUpdate device_sn_str: SIMSYS2  connect: false"); }));
    EXPECT_TRUE(waitFor([] { return logHas("OnDeviceConnectStateUpdate device_sn_str: SIMSYS2  connect: true"); }));
    QSignalSpy mute(dev_.get(), &AbstractDevice::sigTeaMuteStateUpdate);
    dev_->getTeaMuteState(0);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& m : mute)
            if (m[0].toInt() == 0 && m[1].toBool())
                return true;
        return false;
    }));
}

}  // namespace
