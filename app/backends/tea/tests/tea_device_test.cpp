// TeaDevice over the real TeaWork and the SDK stand-in.
#include "TeaDevice.h"
#include "TeaWork.h"
#include "cloud/upgradecoordinator.h"
#include "deviceconfig.h"
#include "deviceinfo.h"
#include "devicelist.h"
#include "devicemanager.h"
#include "subdevicelistmodel.h"
#include "test_support.h"
#include "testsupport.h"  // fake cloud and its session host

#include <TeaInsideSdk/TeaInsideTestControl.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace TeaInsideSdk;

namespace {

const char* kSn0 = "JQ64S24052000031";  // speaker and microphone: the main unit
const char* kSn1 = "OV2A24061500012";   // JQ84S sold as JQ84SC
const char* kSn2 = "JR6724040800007";   // speaker only

const char* kSdkConfig = R"({
  "system": {"speaker_overall_volume": 0.6, "ai_ns_aggressiveness": 0.9, "traditional_ns_aggressiveness": 0.95},
  "units": [
    {"sn": "JQ64S24052000031", "product_name": "JQ64S", "zunfel_version": "1.2.7", "microphone": true,
     "speaker": true, "speaker_mute": true},
    {"sn": "OV2A24061500012", "product_name": "JQ84S", "zunfel_version": "1.2.7", "microphone": true,
     "microphone_delay_ms": 120},
    {"sn": "JR6724040800007", "product_name": "JRQ677", "zunfel_version": "1.2.5", "microphone": false,
     "speaker": true, "speaker_max_volume": 0.8}
  ],
  "ota": {"step_ms": 5, "result": 0, "reboot": false},
  "reboot": {"offline_ms": 20}
})";

// Rows by model; the GATE rows carry the serial-number date thresholds.
const char* kTable = "productId,vendorId,brand,model,product,name,device_type,device_vendor_enum,update_customer,"
                     "upgradeEnableBySnDate,slug\n"
                     "8197,10847,Ostravel,JQ84S,JQ84S,Microphone JQ84S,Microphone,1,0,0,jq84s\n"
                     "8460,10847,Ostravel,JQ84SC,JQ84SC,Microphone JQ84SC,Microphone,1,1,0,jq84sc\n"
                     "8462,10847,Ostravel,JQ64S,JQ64S,Microphone JQ64S,Microphone,1,0,0,jq64s\n"
                     "8464,10847,Ostravel,JRQ677,JRQ677,Speaker JRQ677,Speaker,1,0,,jrq677\n"
                     "9001,10847,Ostravel,GATEA,GATEA,Gate A,Microphone,1,0,AC9AA7,gatea\n"
                     "9002,10847,Ostravel,GATE0,GATE0,Gate 0,Microphone,1,0,0,gate0\n"
                     "9003,10847,Ostravel,GATEN,GATEN,Gate none,Microphone,1,0,,gaten\n"
                     "9004,10847,Ostravel,GATEX,GATEX,Gate bad,Microphone,1,0,ZZZZZZ,gatex\n"
                     "9005,10847,Ostravel,GATEE,GATEE,Gate E,Microphone,1,0,9E8990,gatee\n";

// Delivers pending deferred-delete events at once, so objects released with deleteLater() are
// destroyed without turning the event loop. The information test uses it to see a removed entry's
// QPointer go null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fills only sn, product_name and zunfel_version. The multi-argument arg() substitutes all three
// in one pass, so a '%' inside a serial number is not replaced again. For example, ("A1",
// "JRQ677", "2.0") gives {"sn": "A1", "product_name": "JRQ677", "zunfel_version": "2.0"}.
QString unitJson(const QString& sn, const QString& product, const QString& version)
{
    return QStringLiteral(R"({"sn": "%1", "product_name": "%2", "zunfel_version": "%3"})").arg(sn, product, version);
}

// Joins unit objects with commas inside the all_device_info array that onGetDeviceInformation
// reads. Two units give {"all_device_info": [u1,u2]}; an empty list gives an empty array.
QString infoJson(const QStringList& units)
{
    return QStringLiteral(R"({"all_device_info": [%1]})").arg(units.join(QLatin1Char(',')));
}

// What the list models see: the order of the notifications, and whether any
// entry they hold had died when they heard of a change.
struct Notes : QObject
{
    // Names of the notifications in arrival order. Tests clear it before a change and compare it
    // with kOneRound or with rounds added together.
    QStringList order;
    // Counts pointers found null at a reset that were taken at the previous reset, which would
    // mean an entry was freed before the models heard of the change.
    int deadSeen = 0;
    // A QPointer turns null when its entry is destroyed, so the reset handler can test it without
    // touching freed memory.
    QList<QPointer<AbstractDevice>> held;

    // Each call adds another set of connections, so watching one device twice records every
    // notification twice. Notes is the context object, so the connections end with it or with the
    // device. It must run before connect() for the first round to be recorded.
    void watch(TeaDevice* dev)
    {
        DeviceListPtr list = dev->getCascades();
        QObject::connect(list.get(), &DeviceList::deviceReset, this, [this, list] {
            // Runs before the snapshot is refreshed, so the pointers checked are the ones taken at
            // the previous reset.
            for (const auto& p : held)
                if (!p)
                    ++deadSeen;
            order << QStringLiteral("reset");
            held.clear();
            for (AbstractDevice* d : list->snapshot())
                held << d;
        });
        QObject::connect(dev, &AbstractDevice::postCascadesChanged, this,
                         [this] { order << QStringLiteral("cascades"); });
        QObject::connect(dev, &AbstractDevice::sigDeviceInfoUpdate, this, [this] { order << QStringLiteral("info"); });
        QObject::connect(dev, &AbstractDevice::deviceReadyToGetFirm, this, [this] { order << QStringLiteral("firm"); });
    }
};

// One change of units arrives as the list reset, the cascades change, the information update and
// then the ready-for-firmware signal. Tests compare whole lists, so an extra, missing or reordered
// notification fails them.
const QStringList kOneRound{"reset", "cascades", "info", "firm"};

class TeaDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The control outlives each test, so its units, scripted errors and call counts are
        // cleared before the configuration is written again.
        TeaInsideTestControl::instance().reset();
        writeFile("tea_sdk_config.json", kSdkConfig);
        writeFile("devices.csv", kTable);
        // Nine data rows follow the header: four model rows and five GATE rows.
        ASSERT_EQ(configs_.loadFrom(dir_.path() + "/devices.csv"), 9);
        // Later logHas() checks then see only this test's messages.
        clearLog();

        const QString folder = dir_.path();
        TeaWorkEnvironment env;
        env.applicationFolder = [folder] { return folder; };
        env.dataFolder = [folder] { return folder + "/data"; };
        TeaWork::setEnvironment(env);

        // Every device that makeDevice() builds shares this context. It points into the fixture's
        // members, so those must outlive the devices.
        auto c = std::make_shared<DeviceContext>();
        c->configs = &configs_;
        c->infos = &infos_;
        c->applicationFolder = [folder] { return folder; };
        // Reads settings_ when called, so a value changed before makeDevice() is what the new
        // device sees.
        c->setting = [this](const QString& key) { return settings_.value(key); };
        // With a 40 ms retry period, GarbageInformationIsAskedForAgain settles for 120 ms, three
        // periods, and still expects a single retry.
        c->infoRetryMs = 40;
        c->upgrades = &upgrades_;
        ctx_ = c;
        // GarbageInformationIsAskedForAgain is not the user here:
        // WatchdogRebootsOnceUnlessTheSystemDropsOff settles for 400 ms, which is five times this
        // 80 ms delay.
        settings_[TeaDevice::kRebootDelayKey] = QStringLiteral("80");
    }

    void TearDown() override
    {
        // The device goes first, while the worker, context and session it uses still exist. The
        // worker is shut down before the context and session are released.
        dev_.reset();
        TeaWork::shutdownProcessWorker();
        ctx_.reset();
        session_.reset();
    }

    void writeFile(const QString& name, const QByteArray& text)
    {
        // Truncate replaces whatever an earlier call wrote. A failed ASSERT here returns only from
        // this helper, not from the calling test.
        QFile f(dir_.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A top-level device as the arrival handler leaves it: row of the USB
    // interface, connected, online; returns once its units are listed.
    TeaDevice* connectDevice(int units = 3)
    {
        // Replaces, and so destroys, any device already held in dev_.
        dev_ = makeDevice();
        // The row of the USB interface. Once the units are listed, the device reports its main
        // unit's model instead, as the information test checks.
        dev_->setDeviceConf(configs_.getConfig(QStringLiteral("JQ84S"), QString()));
        // Watched before connect() so the first round is recorded.
        notes_.watch(dev_.get());
        dev_->connect(0x2A5F, 0x2005, nullptr);
        dev_->setState(1);
        // EXPECT rather than ASSERT: a timeout is reported with the count reached, and the caller
        // still gets the device. The default of three matches the units in kSdkConfig.
        EXPECT_TRUE(waitFor([&] { return dev_->getCount() == units; })) << dev_->getCount();
        return dev_.get();
    }

    // A TeaDevice built without this context, as at the end of the reboot-delay test, falls back
    // to its defaults.
    std::unique_ptr<TeaDevice> makeDevice()
    {
        auto d = std::make_unique<TeaDevice>();
        d->setContext(ctx_);
        return d;
    }

    // getCascade gives nullptr outside 0..count-1, and qobject_cast gives nullptr for a
    // non-TeaDevice. Callers dereference the result unchecked, so the index must be valid.
    TeaDevice* entry(int i) { return qobject_cast<TeaDevice*>(dev_->getCascade(i)); }

    // After the first round these are in kSdkConfig's order, main unit first.
    QStringList serials()
    {
        QStringList out;
        dev_->enumerateDevices([&](AbstractDevice* d) { out << d->getSerialNumber(); });
        return out;
    }

    // Each answer of the worker reaches the device before the test sees it.
    int infoAnswers() const { return infoAnswers_; }
    // Connected after connectDevice() has returned, so the first round's answer is not counted.
    // notes_ is the context, so the connection ends with the fixture.
    void countInfoAnswers()
    {
        QObject::connect(TeaWork::processWorker(), &TeaWork::sigonGetDeviceInfo, &notes_, [this] { ++infoAnswers_; });
    }

    QTemporaryDir dir_;
    DeviceConfigManager configs_;
    DeviceInfoManager infos_;
    QMap<QString, QString> settings_;
    std::unique_ptr<SessionManager> session_;
    UpgradeCoordinator upgrades_;
    DeviceContextPtr ctx_;
    Notes notes_;
    // Declared after the members its context points into, so it is destroyed before them even
    // without TearDown.
    std::unique_ptr<TeaDevice> dev_;
    int infoAnswers_ = 0;
};

// ---- requests ----

struct RequestCase
{
    const char* name;
    // The SDK call whose count must reach its previous value plus one after the request.
    const char* sdkOp;
    std::function<void(TeaDevice&)> call;
    // A normalized signature without the leading "2". The loop prepends it to get the SIGNAL()
    // form that QSignalSpy takes.
    const char* signal;  // "" for requests without an answer
    // Compared by sameArgs with the spy's first emission.
    QVariantList expected;
};

// Sizes must match first. Each pair is then compared by the expected value's type: floats within
// 1e-4, everything else as text.
bool sameArgs(const QVariantList& got, const QVariantList& want)
{
    if (got.size() != want.size())
        return false;
    for (int i = 0; i < got.size(); ++i) {
        const QVariant& g = got[i];
        const QVariant& w = want[i];
        // A float answer read as a double carries rounding noise. For example, 0.6f is about
        // 0.6000000238, which is 2.4e-8 from 0.6 and well inside the tolerance. An expected value
        // written as an int, such as 0, is compared as text instead.
        if (w.userType() == QMetaType::Double || w.userType() == QMetaType::Float) {
            if (std::fabs(g.toDouble() - w.toDouble()) > 1e-4)
                return false;
        } else if (g.toString() != w.toString()) {
            return false;
        }
    }
    return true;
}

TEST_F(TeaDeviceTest, EveryRequestReachesItsSdkCallAndItsAnswerTheRightSignal)
{
    TeaDevice* dev = connectDevice();
    auto& tc = TeaInsideTestControl::instance();
    tc.setEchoChanges(false);  // only the getters answer
    const QString s1 = kSn1, s2 = kSn2;
    // Created first: the log request gets this folder, and the file check after the loop looks
    // inside it.
    const QString logDir = dir_.path() + "/logs";
    ASSERT_TRUE(QDir().mkpath(logDir));

    // Order matters, because each "after set" case expects what its preceding set wrote. For
    // example, the first mode get answers 1, and the one after setTeaDeviceMode(0) answers 0.
    const RequestCase cases[] = {
        {"mode get", "GetDeviceMode", [](TeaDevice& d) { d.getTeaDeviceMode(); }, "sigTeaModeStateUpdate(int)", {1}},
        {"mode set", "SetDeviceMode", [](TeaDevice& d) { d.setTeaDeviceMode(0); }, "", {}},
        {"mode after set",
         "GetDeviceMode",
         [](TeaDevice& d) { d.getTeaDeviceMode(); },
         "sigTeaModeStateUpdate(int)",
         {0}},
        {"speaker mute get, own serial",
         "GetDeviceSpeakerMute",
         [](TeaDevice& d) { d.getTeaMuteState(1); },
         "sigTeaMuteStateUpdate(int,bool)",
         {1, true}},
        {"speaker mute set", "SetDeviceMute", [](TeaDevice& d) { d.setTeaMuteState(1, 0); }, "", {}},
        {"speaker mute after set",
         "GetDeviceSpeakerMute",
         [](TeaDevice& d) { d.getTeaMuteState(1); },
         "sigTeaMuteStateUpdate(int,bool)",
         {1, false}},
        {"microphone mute get", "GetDeviceMicrophoneOverallMute", [](TeaDevice& d) { d.getTeaMuteState(0); }, "", {}},
        {"device log", "GetDeviceLog", [logDir](TeaDevice& d) { d.getTeaDeviceLog(logDir); }, "", {}},
        {"overall volume get",
         "GetDeviceSpeakerOverallVolume",
         [](TeaDevice& d) { d.getTeaDeviceSpeakerOverallVolume(); },
         "sigTeaDeviceSpeakerOverallVolumeUpdate(float,int)",
         {0.6, 0}},
        {"overall volume set",
         "SetDeviceSpeakerOverallVolume",
         [](TeaDevice& d) { d.setTeaDeviceSpeakerOverallVolume(0.25f); },
         "",
         {}},
        {"overall volume after set",
         "GetDeviceSpeakerOverallVolume",
         [](TeaDevice& d) { d.getTeaDeviceSpeakerOverallVolume(); },
         "sigTeaDeviceSpeakerOverallVolumeUpdate(float,int)",
         {0.25, 0}},
        {"max volume get",
         "GetDeviceSpeakerMaxVolume",
         [s2](TeaDevice& d) { d.getTeaDeviceSpeakerMaxVolume(s2); },
         "sigTeaDeviceSpeakerMaxVolumeStateUpdate(QString,float,int)",
         {s2, 0.8, 0}},
        {"max volume set",
         "SetDeviceSpeakerMaxVolume",
         [s2](TeaDevice& d) { d.setTeaDeviceSpeakerMaxVolume(s2, 0.5f); },
         "",
         {}},
        {"max volume after set",
         "GetDeviceSpeakerMaxVolume",
         [s2](TeaDevice& d) { d.getTeaDeviceSpeakerMaxVolume(s2); },
         "sigTeaDeviceSpeakerMaxVolumeStateUpdate(QString,float,int)",
         {s2, 0.5, 0}},
        {"max volume of a unit without speaker",
         "GetDeviceSpeakerMaxVolume",
         [s1](TeaDevice& d) { d.getTeaDeviceSpeakerMaxVolume(s1); },
         "sigTeaDeviceSpeakerMaxVolumeStateUpdate(QString,float,int)",
         {s1, 0.0, kErrorNotSupported}},
        {"microphone delay get",
         "GetDeviceUserMicrophoneDelay",
         [s1](TeaDevice& d) { d.getTeaDeviceUserMicrophoneDelay(s1); },
         "sigTeaDevicePreprocessUserMicrophoneDelayUpdate(QString,int,int)",
         {s1, 120, 0}},
        {"microphone delay set",
         "SetDeviceUserMicrophoneDelay",
         [s1](TeaDevice& d) { d.setTeaDeviceUserMicrophoneDelay(s1, 300); },
         "",
         {}},
        {"microphone delay after set",
         "GetDeviceUserMicrophoneDelay",
         [s1](TeaDevice& d) { d.getTeaDeviceUserMicrophoneDelay(s1); },
         "sigTeaDevicePreprocessUserMicrophoneDelayUpdate(QString,int,int)",
         {s1, 300, 0}},
        {"EQ set",
         "SetDeviceSpeakerOverallEqMode",
         [](TeaDevice& d) { d.setTeaDeviceSpeakerOverallEqMode(1); },
         "",
         {}},
        {"EQ get",
         "GetDeviceSpeakerOverallEqMode",
         [](TeaDevice& d) { d.getTeaDeviceSpeakerOverallEqMode(); },
         "sigTeaDeviceSpeakerOverallEqModeStateUpdate(int,int)",
         {1, 0}},
        {"zooming set",
         "SetDevicePreprocessZoomingMode",
         [s1](TeaDevice& d) { d.setTeaDevicePreprocessZoomingMode(s1, 1); },
         "",
         {}},
        {"zooming get",
         "GetDevicePreprocessZoomingMode",
         [s1](TeaDevice& d) { d.getTeaDevicePreprocessZoomingMode(s1); },
         "sigTeaDevicePreprocessZoomingModeStateUpdate(QString,int,int)",
         {s1, 1, 0}},
        {"range set",
         "SetDevicePreprocessRangeMode",
         [s1](TeaDevice& d) { d.setTeaDevicePreprocessRangeMode(s1, 1); },
         "",
         {}},
        {"range get",
         "GetDevicePreprocessRangeMode",
         [s1](TeaDevice& d) { d.getTeaDevicePreprocessRangeMode(s1); },
         "sigTeaDevicePreprocessRangeModeStateUpdate(QString,int,int)",
         {s1, 1, 0}},
        {"traditional NS get",
         "GetDevicePreprocessOverallTraditionalNsAggressiveness",
         [](TeaDevice& d) { d.getTeaDevicePreprocessOverallTraditionalNsAggressiveness(); },
         "sigTeaDevicePreprocessTraditionalNsAggressivenessUpdate(float,int)",
         {0.95, 0}},
        {"traditional NS set",
         "SetDevicePreprocessOverallTraditionalNsAggressiveness",
         [](TeaDevice& d) { d.setTeaDevicePreprocessOverallTraditionalNsAggressiveness(0.5f); },
         "",
         {}},
        {"traditional NS after set",
         "GetDevicePreprocessOverallTraditionalNsAggressiveness",
         [](TeaDevice& d) { d.getTeaDevicePreprocessOverallTraditionalNsAggressiveness(); },
         "sigTeaDevicePreprocessTraditionalNsAggressivenessUpdate(float,int)",
         {0.5, 0}},
        {"AI NS set",
         "SetDevicePreprocessOverallAiNsAggressiveness",
         [](TeaDevice& d) { d.setTeaDevicePreprocessOverallAiNsAggressiveness(0.4f); },
         "",
         {}},
        {"AI NS get",
         "GetDevicePreprocessOverallAiNsAggressiveness",
         [](TeaDevice& d) { d.getTeaDevicePreprocessOverallAiNsAggressiveness(); },
         "sigTeaDevicePreprocessAiNsAggressivenessUpdate(float,int)",
         {0.4, 0}},
        {"working mode set",
         "SetDeviceOverallWorkingMode",
         [](TeaDevice& d) { d.setTeaDeviceOverallWorkingMode(1); },
         "",
         {}},
        {"working mode get",
         "GetDeviceOverallWorkingMode",
         [](TeaDevice& d) { d.getTeaDeviceOverallWorkingMode(); },
         "sigTeaDeviceOverallWorkingModeStateUpdate(int,int)",
         {1, 0}},
        {"orientation set",
         "SetDeviceOrientationMode",
         [s1](TeaDevice& d) { d.setTeaDeviceOrientationMode(s1, 2); },
         "",
         {}},
        {"orientation get",
         "GetDeviceOrientationMode",
         [s1](TeaDevice& d) { d.getTeaDeviceOrientationMode(s1); },
         "sigTeaDeviceOrientationModeStateUpdate(QString,int,int)",
         {s1, 2, 0}},
        {"orientation of an unknown unit",
         "GetDeviceOrientationMode",
         [](TeaDevice& d) { d.getTeaDeviceOrientationMode(QStringLiteral("NOPE")); },
         "sigTeaDeviceOrientationModeStateUpdate(QString,int,int)",
         {"NOPE", 0, kErrorDeviceNotFound}},
        {"device information", "GetAllDeviceInformation", [](TeaDevice& d) { d.getDeviceInfo(); }, "", {}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting from the current total lets the same SDK call appear in several cases.
        const int before = tc.callCount(c.sdkOp);
        std::unique_ptr<QSignalSpy> spy;
        // Setters and some getters have an empty signal and are checked only through the SDK call
        // count.
        if (*c.signal)
            spy = std::make_unique<QSignalSpy>(dev, QByteArray("2") + c.signal);
        c.call(*dev);
        // ASSERT ends the whole test at the first case whose request never reaches the SDK.
        ASSERT_TRUE(waitFor([&] { return tc.callCount(c.sdkOp) == before + 1; })) << c.sdkOp;
        if (spy) {
            ASSERT_TRUE(spy->isValid());
            ASSERT_TRUE(waitFor([&] { return spy->count() >= 1; }));
            // Only the first emission is compared. The failure message lists its arguments as
            // text.
            EXPECT_TRUE(sameArgs(spy->first(), c.expected))
                << QVariant(spy->first()).toStringList().join(',').toStdString();
        }
    }
    // The log file is named after the main unit's serial number, kSn0, and lands in the folder
    // given to getTeaDeviceLog.
    EXPECT_TRUE(QFile::exists(dir_.path() + "/logs/" + kSn0 + "_device.log"));

    // A scripted failure reaches the page as the err argument.
    tc.setError("GetDeviceSpeakerOverallVolume", kErrorTimeout);
    QSignalSpy volume(dev, &AbstractDevice::sigTeaDeviceSpeakerOverallVolumeUpdate);
    dev->getTeaDeviceSpeakerOverallVolume();
    ASSERT_TRUE(waitFor([&] { return volume.count() == 1; }));
    // The error is the second argument, after the volume.
    EXPECT_EQ(volume[0][1].toInt(), int(kErrorTimeout));

    // The reboot request is sent, and the slot says so.
    EXPECT_TRUE(dev->rebootSupported());
    // Returns 0 once the request is sent; the call count confirms it reached the SDK.
    EXPECT_EQ(dev->reboot(), 0);
    EXPECT_TRUE(waitFor([&] { return tc.callCount("RebootDevice") == 1; }));
}

TEST_F(TeaDeviceTest, RequestsAfterConnectRunAfterTheSdkStarted)
{
    // No configuration row and no online state: connect() alone is enough for requests to reach
    // the SDK.
    dev_ = makeDevice();
    dev_->connect(0, 0, nullptr);
    dev_->getTeaDeviceSpeakerOverallVolume();  // posted right behind the start-up
    QSignalSpy volume(dev_.get(), &AbstractDevice::sigTeaDeviceSpeakerOverallVolumeUpdate);
    ASSERT_TRUE(waitFor([&] { return volume.count() == 1; }));
    EXPECT_EQ(volume[0][1].toInt(), 0);
    // calls() lists every SDK call in order. If "Init" were missing, its iterator would be end(),
    // which is not less than any iterator, so the check fails.
    const auto calls = TeaInsideTestControl::instance().calls();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "Init"),
              std::find(calls.begin(), calls.end(), "GetDeviceSpeakerOverallVolume"));
}

TEST_F(TeaDeviceTest, DisconnectDropsOnlyItsOwnConnections)
{
    TeaDevice* dev = connectDevice();
    // Another listener of the worker and another of the device.
    int workerSeen = 0, deviceSeen = 0;
    QObject other;
    // Counts every volume answer the shared worker emits, whichever device asked.
    QObject::connect(TeaWork::processWorker(), &TeaWork::sigDeviceSpeakerOverallVolumeUpdate, &other,
                     [&] { ++workerSeen; });
    // Counts only what dev forwards.
    QObject::connect(dev, &AbstractDevice::sigTeaDeviceSpeakerOverallVolumeUpdate, &other, [&] { ++deviceSeen; });
    // A second system of the same kind, connected too.
    TeaDevice second;
    // This second device uses the same process worker. It is connected but gets no row or state.
    second.connect(0, 0, nullptr);
    QSignalSpy secondVolume(&second, &AbstractDevice::sigTeaDeviceSpeakerOverallVolumeUpdate);

    // Disconnecting empties the unit list at once, without turning the event loop.
    dev->disconnect();
    EXPECT_EQ(dev->getCount(), 0);
    second.getTeaDeviceSpeakerOverallVolume();
    // The worker answered second's request and second forwarded it, while dev forwarded nothing.
    // So disconnect() cut only dev's own connections, not the worker's other listeners.
    ASSERT_TRUE(waitFor([&] { return secondVolume.count() == 1 && workerSeen == 1; }));
    EXPECT_EQ(deviceSeen, 0) << "the disconnected device forwards nothing";

    // The disconnected device reaches the worker again after a new connect.
    dev->connect(0, 0, nullptr);
    // After a new connect, dev forwards answers again.
    dev->getTeaDeviceSpeakerOverallVolume();
    ASSERT_TRUE(waitFor([&] { return deviceSeen == 1; }));
    // Disconnected before second goes out of scope.
    second.disconnect();
}

TEST_F(TeaDeviceTest, AnswersQueuedBeforeADisconnectAreDropped)
{
    TeaDevice* dev = connectDevice();
    writeFile("fw.bin", "firmware");
    dev->startUpgrade(dir_.path() + "/fw.bin");  // in flight when the link goes
    // Handed over once its file is checked, on a worker.
    ASSERT_TRUE(waitFor([&] { return !upgrades_.checksPending(); }));
    // A second request whose answer is also dropped.
    dev->getDeviceInfo();
    // The worker has answered both once it runs this; the answers wait in our queue.
    QMetaObject::invokeMethod(
        TeaWork::processWorker(), [] {}, Qt::BlockingQueuedConnection);
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    // disconnect() itself emits the result for the upgrade in flight, so the count is already 1 on
    // return.
    dev->disconnect();
    EXPECT_EQ(result.count(), 1) << "the upgrade in flight ends with the link";
    // Lets the queued answers be delivered; afterwards neither may add units or a second result.
    settle(50);
    EXPECT_EQ(dev->getCount(), 0) << "no unit of an unplugged system comes back";
    EXPECT_EQ(result.count(), 1);
}

// ---- device information ----

TEST_F(TeaDeviceTest, InformationBuildsOneEntryPerUnitAndReportsChangesOnceInOrder)
{
    TeaDevice* dev = connectDevice();
    countInfoAnswers();
    auto& tc = TeaInsideTestControl::instance();

    // The first round, recorded because the notes were watching before connect().
    EXPECT_EQ(notes_.order, kOneRound);
    EXPECT_EQ(serials(), (QStringList{kSn0, kSn1, kSn2}));
    EXPECT_EQ(dev->getSerialNumber(), kSn0);
    EXPECT_NE(dev->getCascade(0), dev) << "entry 0 stands for the main unit";
    // Indices out of range give nullptr and are not clamped.
    EXPECT_EQ(dev->getCascade(-1), nullptr);
    EXPECT_EQ(dev->getCascade(3), nullptr);
    // zunfel_version becomes the current version. With nothing newer known, the latest version
    // equals it.
    EXPECT_EQ(entry(2)->getCurrentVersion(), "1.2.5");
    EXPECT_EQ(entry(2)->getLatestVersion(), "1.2.5");
    // The path is "file:" + application folder + "/resource/" + model + "/X3.png".
    EXPECT_EQ(entry(2)->getImagePath(), "file:" + dir_.path() + "/resource/JRQ677/X3.png");
    EXPECT_EQ(entry(0)->getDeviceModel(), "JQ64S");
    EXPECT_EQ(dev->getDeviceModel(), "JQ64S") << "the main unit's row is the device's";
    EXPECT_EQ(entry(1)->getState(), 1) << "a unit is as online as its system";

    // The same answer again changes nothing.
    dev->getDeviceInfo();
    // Once the answer is counted the device has handled it, so an unchanged order shows identical
    // information caused no notification.
    ASSERT_TRUE(waitFor([&] { return infoAnswers() == 1; }));
    EXPECT_EQ(notes_.order, kOneRound);

    // A unit leaves: one round, the models hear of it while the entry lives.
    QPointer<AbstractDevice> third = dev->getCascade(2);
    notes_.order.clear();
    // The device learns of the removal without any request from the test.
    ASSERT_TRUE(tc.removeUnit(kSn2));
    ASSERT_TRUE(waitFor([&] { return dev->getCount() == 2; }));
    EXPECT_EQ(notes_.order, kOneRound);
    // Zero means the entry was still alive when the models handled the reset.
    EXPECT_EQ(notes_.deadSeen, 0);
    flushDeletes();
    // Null once deferred deletes are delivered, so the removed entry is freed and not kept.
    EXPECT_TRUE(third.isNull()) << "a removed entry is freed";

    // All units leave.
    notes_.order.clear();
    // Removing the last units one by one gives one round each, including the round that empties
    // the list.
    ASSERT_TRUE(tc.removeUnit(kSn1));
    ASSERT_TRUE(waitFor([&] { return dev->getCount() == 1; }));
    ASSERT_TRUE(tc.removeUnit(kSn0));
    ASSERT_TRUE(waitFor([&] { return dev->getCount() == 0; }));
    // Two rounds concatenated: eight names.
    EXPECT_EQ(notes_.order, kOneRound + kOneRound);
    EXPECT_EQ(notes_.deadSeen, 0);
}

TEST_F(TeaDeviceTest, GarbageInformationIsAskedForAgain)
{
    TeaDevice* dev = connectDevice();
    auto& tc = TeaInsideTestControl::instance();
    tc.setError("GetAllDeviceInformation", kErrorUnknown);  // null text
    clearLog();
    dev->getDeviceInfo();
    // The error path logs this prefix; waiting for it shows the failed answer was handled.
    ASSERT_TRUE(waitFor([&] { return logHas("onGetDeviceInformation err: "); }));
    EXPECT_EQ(dev->getCount(), 3) << "a bad answer changes nothing";
    // The calls made so far, so the wait below needs a later one.
    const int asked = tc.callCount("GetAllDeviceInformation");
    // Clears the scripted error, so later requests answer normally.
    tc.setError("GetAllDeviceInformation", 0);
    ASSERT_TRUE(tc.addUnit(unitJson("JQ84S24061500044", "JQ84S", "1.0.0").toStdString()));
    // Needs both a further information request and the fourth unit, so the bad answer must not
    // stop the device from asking again.
    ASSERT_TRUE(waitFor([&] { return tc.callCount("GetAllDeviceInformation") > asked && dev->getCount() == 4; }));

    // Not JSON at all, through the same slot.
    clearLog();
    const int before = tc.callCount("GetAllDeviceInformation");
    // Calls the slot directly, twice in a row, with a truncated document and then with text that
    // is not JSON.
    dev->onGetDeviceInformation(QStringLiteral("{\"all_device_info\": [garbage"));
    dev->onGetDeviceInformation(QStringLiteral("<html>"));
    // Exactly one new request follows both answers.
    ASSERT_TRUE(waitFor([&] { return tc.callCount("GetAllDeviceInformation") == before + 1; }));
    // 120 ms is three retry periods of 40 ms. With no second request in that time, the retries for
    // both bad answers came down to one.
    settle(120);
    EXPECT_EQ(tc.callCount("GetAllDeviceInformation"), before + 1) << "one retry, however many bad answers";
}

TEST_F(TeaDeviceTest, MalformedUnitsAndDocumentsAreIgnored)
{
    // Never connected: the slot is called directly and runs synchronously, so results are read
    // right after.
    dev_ = makeDevice();
    notes_.watch(dev_.get());
    // None of the three documents carries an all_device_info array: one has another key, one is a
    // top-level array, and one has an object in place of the array. None causes any notification.
    dev_->onGetDeviceInformation(QStringLiteral(R"({"other": []})"));
    dev_->onGetDeviceInformation(QStringLiteral(R"([1, 2])"));
    dev_->onGetDeviceInformation(QStringLiteral(R"({"all_device_info": {"sn": "X"}})"));
    EXPECT_TRUE(notes_.order.isEmpty());
    // Inside the array, items that are not objects, that lack "sn" or that have a non-string "sn"
    // are skipped. Only GOOD1 becomes an entry.
    dev_->onGetDeviceInformation(QStringLiteral(
        R"({"all_device_info": [7, {"product_name": "JRQ677"}, {"sn": 5}, {"sn": "GOOD1", "product_name": "JRQ677"}]})"));
    EXPECT_EQ(serials(), QStringList{"GOOD1"});
    // A unit without zunfel_version gets an empty current version.
    EXPECT_EQ(entry(0)->getCurrentVersion(), "");
}

TEST_F(TeaDeviceTest, JQ84SWithTheUpperCaseSerialPrefixTakesTheJQ84SCRow)
{
    connectDevice();
    // Same product name as kSn1 but a lower-case prefix. Added after the existing units, it
    // becomes entry 3.
    ASSERT_TRUE(TeaInsideTestControl::instance().addUnit(unitJson("ov2a24061500099", "JQ84S", "1.2.7").toStdString()));
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 4; }));
    // kSn1, at entry 1, takes the JQ84SC row with its product name and image folder. The
    // lower-case unit keeps the JQ84S row.
    EXPECT_EQ(entry(1)->getDeviceModel(), "JQ84SC");
    EXPECT_EQ(entry(1)->getProductName(), "Microphone JQ84SC");
    EXPECT_EQ(entry(1)->getImagePath(), "file:" + dir_.path() + "/resource/JQ84SC/X3.png");
    EXPECT_EQ(entry(3)->getDeviceModel(), "JQ84S");
}

TEST_F(TeaDeviceTest, TextsOfTheSdkAreDecodedAsUtf8)
{
    connectDevice();
    // Non-ASCII characters given as their UTF-8 bytes.
    const QString sn = QString::fromUtf8("SPK-\xc3\x9f\xe2\x82\xac");
    // Sent to the control as UTF-8 bytes, so the serial number must come back through the SDK text
    // as the same QString.
    ASSERT_TRUE(TeaInsideTestControl::instance().addUnit(unitJson(sn, "JRQ677", "2.0").toUtf8().toStdString()));
    ASSERT_TRUE(waitFor([&] { return dev_->getCount() == 4; }));
    EXPECT_EQ(entry(3)->getSerialNumber(), sn);
}

TEST_F(TeaDeviceTest, NameTheUserGaveSurvivesReplugAndVersionChange)
{
    // A stored record for kSn0 with a name the user chose and an older version.
    DeviceInfo stored;
    stored.setValues(
        {{"serial_number", kSn0}, {"device_name", "Board room"}, {"device_model", "JQ64S"}, {"version", "1.0.0"}});
    infos_.loadDeviceInfo(stored);
    QStringList syncedNames;
    dev_ = makeDevice();
    // Records the second argument, the name, of each sync.
    dev_->setSyncFunc([&](QString, QString name, QString, QString, QString) { syncedNames << name; });
    // Feeds one-unit information for kSn0 with the given version straight into the slot.
    const auto report
        = [&](const QString& version) { dev_->onGetDeviceInformation(infoJson({unitJson(kSn0, "JQ64S", version)})); };
    report("1.2.7");
    dev_->disconnect();  // unplugged
    report("1.2.7");     // back
    report("1.3.0");     // upgraded
    // All three reports sync the stored name, not the product name, both after a replug and after
    // a version change.
    EXPECT_EQ(syncedNames, (QStringList{"Board room", "Board room", "Board room"}));
    EXPECT_EQ(dev_->getProductName(), "Board room");
    EXPECT_EQ(infos_.getDeviceInfo(kSn0)->get("device_name"), "Board room");

    // Renaming goes to the record.
    dev_->setDeviceName("Lab");
    // The new name is what the device reports afterwards.
    EXPECT_EQ(dev_->getProduct(), "Lab");
}

// ---- date gate ----

TEST_F(TeaDeviceTest, SerialNumberDateGateDisablesUnitsMadeBeforeTheModelsThreshold)
{
    struct Case
    {
        // Picks the row for the unit through its product_name.
        const char* model;
        const char* sn;
        // The expected upgradeDisabled(); a disabled unit must also read state 4.
        bool disabled;
    } cases[] = {
        {"GATEA", "xy1FABAC8995QWERTY", true},   // 24-01-0d before 24-12-1f
        {"GATEA", "xy1FABAC9AA7QWERTY", false},  // the same day
        {"GATEA", "xy1FABAD8995QWERTY", false},  // 25-01-0d
        {"GATEA", "JQ64S24052000031", false},    // not a parsable serial number
        {"GATE0", "xy1FABAC8995QWERTY", false},  // "0": no gate
        {"GATEN", "xy1FABAC8995QWERTY", false},  // absent
        {"GATEX", "xy1FABAC8995QWERTY", false},  // unreadable threshold: the row is kept, without a gate
        {"GATEE", "xy1FAB9D8995QWERTY", true},   // 15-01-0d before 16-01-08 ("9E8990" is no number)
        {"GATEE", "xy1FABAC8995QWERTY", false},  // 24-01-0d
        {"NOROW", "xy1FABAC8995QWERTY", true},   // no row: the device's own (GATEA)
    };
    // The device's own row is GATEA, the one the NOROW unit falls back to.
    dev_ = makeDevice();
    dev_->setDeviceConf(configs_.getConfig(QStringLiteral("GATEA"), QString()));
    // Online first, so ungated units start in state 1.
    dev_->setState(1);
    QStringList units;
    for (const Case& c : cases)
        units << unitJson(c.sn, c.model, "1.0");
    // Serial numbers repeat across cases: give each its own tail.
    for (int i = 0; i < units.size(); ++i)
        units[i].replace("QWERTY", QStringLiteral("QWERT%1").arg(i));
    units[3] = unitJson("JQ64S24052000031", "GATEA", "1.0");
    // Each serial number now has its own tail, so the ten cases give ten entries.
    dev_->onGetDeviceInformation(infoJson(units));
    // One entry per case, in the cases' order, which check() relies on.
    ASSERT_EQ(dev_->getCount(), int(std::size(cases)));

    auto check = [&](const char* when) {
        for (int i = 0; i < int(std::size(cases)); ++i) {
            SCOPED_TRACE(std::string(when) + " " + cases[i].model + " " + cases[i].sn);
            EXPECT_EQ(entry(i)->upgradeDisabled(), cases[i].disabled);
            if (cases[i].disabled) {
                EXPECT_EQ(entry(i)->getState(), 4);
            }
        }
    };
    check("after information");
    // Entry 1, the same-day case, is not gated and keeps online state 1.
    EXPECT_EQ(entry(1)->getState(), 1);

    // Progress, results and the system's own state changes keep the gate.
    dev_->onTeaProgressUpdate(40);
    check("during progress");
    EXPECT_EQ(entry(1)->getState(), 2);
    // This state update returns ungated entries to 1; gated ones still read 4.
    dev_->onTeaStateUpdate(4);
    check("after a result");
    EXPECT_EQ(entry(1)->getState(), 1);
    // Offline takes precedence over the gate: entry 0 is a gated unit, yet it reads 0.
    dev_->setState(0);
    EXPECT_EQ(entry(0)->getState(), 0) << "offline is offline";
    // Back online, the gate is applied again.
    dev_->setState(1);
    check("after a replug");
}

// ---- upgrade ----

class TeaUpgradeTest : public TeaDeviceTest
{
protected:
    // Always the same path under fw/. WriteOnly truncates, so a later call replaces the earlier
    // bytes.
    QString writeFirmware(const QByteArray& bytes)
    {
        const QString path = dir_.path() + "/fw/tea_fw.bin";
        QDir().mkpath(dir_.path() + "/fw");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Progress per unit as the list models read it.
    QMap<int, QList<int>> progress;
    // Keyed by entry index. Each list holds the values read, in order.
    void watchProgress()
    {
        DeviceListPtr list = dev_->getCascades();
        // The signal carries the row index. The value is read from that entry at that moment, and
        // a row no longer present is skipped.
        QObject::connect(list.get(), &DeviceList::postUpdateProgressChanged, &notes_, [this, list](int i) {
            if (AbstractDevice* d = list->at(i))
                progress[i] << d->getUpdateProgress();
        });
    }
};

TEST_F(TeaUpgradeTest, FileUpgradeReportsProgressPerUnitThenAnHonestResult)
{
    TeaDevice* dev = connectDevice();
    watchProgress();
    QSignalSpy fin(&upgrades_, &UpgradeCoordinator::requestEnded);
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    QList<int> states;
    QObject::connect(dev, &AbstractDevice::stateChanged, &notes_, [&] { states << dev->getState(); });

    const QByteArray firmware(4096, 'f');
    // Returns 0 when accepted. The 0x06 passes through unchanged to requestEnded.
    EXPECT_EQ(dev->startUpgrade(writeFirmware(firmware), 0x06), 0);
    ASSERT_TRUE(waitFor([&] { return result.count() == 1; }));

    // Five SDK steps of 20, then 0 once the upgrade has ended, recorded for each of the three
    // units.
    const QList<int> expected{20, 40, 60, 80, 100, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(progress.value(i), expected) << "unit " << i;
    // The MD5 of the file handed to the SDK equals the digest of the bytes written.
    EXPECT_EQ(TeaInsideTestControl::instance().lastOtaMd5(),
              QCryptographicHash::hash(firmware, QCryptographicHash::Md5).toHex().toStdString());
    // The second argument, 0, is the result kSdkConfig scripts.
    EXPECT_EQ(result[0], (QVariantList{1, 0}));
    ASSERT_EQ(fin.count(), 1);
    // The first two arguments are the main unit's serial number and the flags given to
    // startUpgrade.
    EXPECT_EQ(fin[0].mid(0, 2), (QVariantList{kSn0, 0x06}));
    // The system goes to 2 while upgrading and back to 1, with no other transitions.
    EXPECT_EQ(states, (QList<int>{2, 1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry(i)->getState(), 1);
        // 3 after success: the value the restart test expects to survive a replug.
        EXPECT_EQ(entry(i)->getUpdateState(), 3);
    }
}

TEST_F(TeaUpgradeTest, RefusedPackageEndsTheUpgradeAsFailed)
{
    TeaDevice* dev = connectDevice();
    QSignalSpy fin(&upgrades_, &UpgradeCoordinator::requestEnded);
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    // A wrong digest is refused before the SDK sees the file (its check
    // ends the request after the start returns).
    EXPECT_EQ(dev->startUpgrade(writeFirmware("abc"), 0x02, QString(32, QLatin1Char('0'))), 0);
    // The refusal arrives after startUpgrade has returned.
    ASSERT_TRUE(waitFor([&] { return fin.count() == 1; }));
    EXPECT_EQ(result.count(), 0);
    EXPECT_EQ(fin.count(), 1);
    // The system is back at 1, and the unit reads 4, the value the download-failure test also
    // expects.
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(entry(0)->getUpdateState(), 4);
    // 150 ms is well beyond the 80 ms reboot delay.
    settle(150);
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("RebootDevice"), 0) << "no watchdog after a failure";
}

TEST_F(TeaUpgradeTest, WatchdogRebootsOnceUnlessTheSystemDropsOff)
{
    struct Case
    {
        const char* name;
        bool disconnectOnResult;
        int reboots;
    } cases[] = {{"result then disconnect", true, 0}, {"result alone", false, 1}};
    // Each case repeats the fixture's work inside one test. The control is reset, connectDevice()
    // replaces dev_, and at the end the device and worker are torn down as TearDown would.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeaInsideTestControl::instance().reset();
        TeaDevice* dev = connectDevice();
        clearLog();
        QObject ctx;
        // ctx is the context, so this handler is dropped at the end of each case, before c and dev
        // change.
        QObject::connect(dev, &AbstractDevice::sigOTAResultUpdateCallback, &ctx, [&](int, int r) {
            if (r == 0 && c.disconnectOnResult)
                dev->disconnect();  // the system restarts by itself
        });
        dev->startUpgrade(writeFirmware("firmware"));
        // The result has been handled once it is logged.
        ASSERT_TRUE(waitFor([&] { return logHas("onTeaStateUpdate"); }));
        // The device waits for a reboot only when no disconnect followed the result.
        EXPECT_TRUE(dev->waitingForReboot() != c.disconnectOnResult);
        settle(400);  // five times the watchdog's delay
        // Exactly one reboot, not one per watchdog period, or none when the system dropped off.
        EXPECT_EQ(TeaInsideTestControl::instance().callCount("RebootDevice"), c.reboots);
        EXPECT_EQ(logHas("device disconnected after upgrade success, skip manual reboot"), c.disconnectOnResult);
        EXPECT_EQ(logHas("device did not reboot after upgrade success, reboot manually"), !c.disconnectOnResult);
        // The wait has ended either way: at the reboot or at the disconnect.
        EXPECT_FALSE(dev->waitingForReboot());
        dev_.reset();
        // Shut down so the next case starts a new worker.
        TeaWork::shutdownProcessWorker();
    }
}

// The SDK answers a second start with "busy"; the owner never lets it get
// one: the second start is refused on its own, the first keeps going and
// its result stands.
TEST_F(TeaUpgradeTest, SecondStartIsRefusedAndTheRunningUpgradeStands)
{
    TeaDevice* dev = connectDevice();
    QSignalSpy fin(&upgrades_, &UpgradeCoordinator::requestEnded);
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    const QString fw = writeFirmware(QByteArray(4096, 'f'));
    ASSERT_EQ(dev->startUpgrade(fw, 0x06), 0);
    // Refused at once with a nonzero value, before the SDK sees it.
    EXPECT_NE(dev->startUpgrade(fw, 0x02), 0);
    // The refused request ends synchronously, reported with its own flags 0x02.
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0].mid(0, 2), (QVariantList{kSn0, 0x02}));
    // The refusal does not mark the units of the running upgrade as failed (4).
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(entry(i)->getUpdateState(), 4) << "unit " << i;
    EXPECT_TRUE(upgrades_.isRunning(dev));
    ASSERT_TRUE(waitFor([&] { return result.count() == 1; }));
    EXPECT_EQ(result[0][1].toInt(), 0);
    // The running upgrade's end follows with its own flags, 0x06.
    ASSERT_EQ(fin.count(), 2);
    EXPECT_EQ(fin[1].mid(0, 2), (QVariantList{kSn0, 0x06}));
    // The SDK received only one start.
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("StartDeviceOTA"), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entry(i)->getUpdateState(), 3) << "unit " << i;
}

// The system restarts after a successful upgrade: its units leave and come
// back with the versions they report now, and each still shows its result.
TEST_F(TeaUpgradeTest, ResultPerUnitIsKeptAcrossTheSystemsRestart)
{
    TeaDevice* dev = connectDevice();
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    ASSERT_EQ(dev->startUpgrade(writeFirmware("firmware"), 0x0E), 0);
    ASSERT_TRUE(waitFor([&] { return result.count() == 1; }));
    ASSERT_EQ(result[0][1].toInt(), 0);
    // Disconnect and reconnect play the restart; the entries go at once.
    dev->disconnect();
    EXPECT_EQ(dev->getCount(), 0);
    // The same ids and online state; the units return through a fresh information round.
    dev->connect(0x2A5F, 0x2005, nullptr);
    dev->setState(1);
    ASSERT_TRUE(waitFor([&] { return dev->getCount() == 3; }));
    // The new entries show 3 again, taken from what the coordinator recorded.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entry(i)->getUpdateState(), 3) << "unit " << i;
    EXPECT_EQ(upgrades_.outcome(kSn0).phase, UpgradeCoordinator::Phase::Succeeded);
    // The disconnect ended the wait for a reboot.
    EXPECT_FALSE(dev->waitingForReboot());
}

TEST_F(TeaUpgradeTest, RebootDelayIsASettingWithFiveSecondsByDefault)
{
    struct Case
    {
        const char* value;
        int ms;
    } cases[] = {{nullptr, 5000}, {"80", 80}, {"0", 0}, {"", 5000}, {"-3", 5000}, {"soon", 5000}};
    // Only a non-negative integer is taken: "0" gives 0, while empty, negative and non-numeric
    // text fall back to 5000, as does an absent key.
    for (const Case& c : cases) {
        // Set before makeDevice(), since the context's setting lambda reads settings_ when called.
        if (c.value)
            settings_[TeaDevice::kRebootDelayKey] = QString::fromLatin1(c.value);
        else
            settings_.remove(TeaDevice::kRebootDelayKey);
        // The device is destroyed at the end of this statement.
        EXPECT_EQ(makeDevice()->rebootDelayMs(), c.ms) << (c.value ? c.value : "(absent)");
    }
    // A device with no context at all.
    TeaDevice bare;
    EXPECT_EQ(bare.rebootDelayMs(), 5000) << "no configuration store";
}

class TeaDownloadTest : public TeaUpgradeTest
{
protected:
    void SetUp() override
    {
        // Base setup first, so the coordinator and folder exist before the session is attached.
        TeaUpgradeTest::SetUp();
        ASSERT_TRUE(cloud_.start());
        host_ = std::make_shared<TestHost>();
        // The session talks to this cloud. Its folder keeps the session's data, including the
        // verified package under firmware/.
        host_->cfg = cloud_.config();
        host_->folder = dir_.path() + "/userdata";
        session_ = std::make_unique<SessionManager>(host_);
        session_->init();
        // The coordinator downloads address-based upgrades through this session.
        upgrades_.setSessionManager(session_.get());
    }
    fake::Cloud cloud_;
    std::shared_ptr<TestHost> host_;
};

TEST_F(TeaDownloadTest, DownloadedPackageIsVerifiedThenUpgradesTheSystem)
{
    const QByteArray firmware(50000, 'z');
    // Served with range support.
    cloud_.origin.setRoute("/fw/tea_fw.bin", [&] {
        fake::Response r;
        r.body = firmware;
        r.contentType = "application/octet-stream";
        r.ranges = true;
        return r;
    }());
    TeaDevice* dev = connectDevice();
    watchProgress();
    QSignalSpy fin(&upgrades_, &UpgradeCoordinator::requestEnded);
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(firmware, QCryptographicHash::Md5).toHex());
    // The MD5 given here is the one the downloaded bytes are checked against.
    EXPECT_EQ(dev->startUpgrade(cloud_.origin.base() + "/fw/tea_fw.bin", 0x0E, md5), 0);
    // State 3 is set before startUpgrade returns, for the system and its units alike.
    EXPECT_EQ(dev->getState(), 3);
    EXPECT_EQ(entry(2)->getState(), 3);
    // Up to 15 s for download, check and flashing.
    ASSERT_TRUE(waitFor([&] { return result.count() == 1; }, 15000));
    EXPECT_EQ(result[0][1].toInt(), 0);
    // The system is flashed from the owner's private copy of the verified
    // package (named by its MD5, never by its address), gone once the
    // upgrade has ended.
    const QString handed = QString::fromStdString(TeaInsideTestControl::instance().lastOtaFile());
    EXPECT_TRUE(handed.endsWith("/" + md5 + ".bin")) << handed.toStdString();
    EXPECT_FALSE(handed.startsWith(host_->folder)) << handed.toStdString();
    // The session's own copy stays after the upgrade, unlike the copy handed to the SDK.
    EXPECT_TRUE(QFile::exists(host_->folder + "/firmware/" + md5 + ".bin"));
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(handed); }, 5000));
    // The first value the list sees for unit 1 is the SDK's first step of 20.
    EXPECT_EQ(progress.value(1).first(), 20);
    ASSERT_EQ(fin.count(), 1);
    EXPECT_EQ(fin[0].mid(0, 2), (QVariantList{kSn0, 0x0E}));
    EXPECT_EQ(dev->getState(), 1) << "the device is free for the next queued upgrade";
}

TEST_F(TeaDownloadTest, FailedDownloadReportsFailureAndStartsNoUpgrade)
{
    // These bytes cannot match the 32-character digest given at start.
    cloud_.origin.setRoute("/fw/tea_fw.bin", [] {
        fake::Response r;
        r.body = "not the package";
        r.ranges = true;
        return r;
    }());
    TeaDevice* dev = connectDevice();
    QSignalSpy fin(&upgrades_, &UpgradeCoordinator::requestEnded);
    QSignalSpy result(dev, &AbstractDevice::sigOTAResultUpdateCallback);
    // Still returns 0; the failure ends the request later.
    EXPECT_EQ(dev->startUpgrade(cloud_.origin.base() + "/fw/tea_fw.bin", 0x02, QString(32, QLatin1Char('a'))), 0);
    ASSERT_TRUE(waitFor([&] { return fin.count() == 1; }, 15000));
    EXPECT_EQ(result.count(), 0) << "the SDK never ran";
    EXPECT_EQ(dev->getState(), 1);
    EXPECT_EQ(entry(0)->getState(), 1);
    // The unit reads 4 once the request has ended.
    EXPECT_EQ(entry(0)->getUpdateState(), 4);
    // After 50 ms more the SDK has still received no start.
    settle(50);
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("StartDeviceOTA"), 0);
}

// ---- replug while a list model reads ----

TEST_F(TeaDeviceTest, ReplugWhileAListModelReadsTheCascade)
{
    TeaDevice* dev = connectDevice();
    // Reads every row it holds as often as the event loop lets it, the way a
    // view asks its model for data; it re-reads the list on deviceReset().
    DeviceListPtr list = dev->getCascades();
    // Rows as a model would cache them; only deviceReset refreshes them.
    QList<AbstractDevice*> rows = list->snapshot();
    int reads = 0;
    QObject ctx;  // goes before the locals the handlers use
    QObject::connect(list.get(), &DeviceList::deviceReset, &ctx, [&] { rows = list->snapshot(); });
    QTimer reader;
    // With a zero interval this runs on every loop turn and touches every cached row, so a row
    // freed before the reset would be read here.
    QObject::connect(&reader, &QTimer::timeout, &ctx, [&] {
        for (AbstractDevice* d : rows) {
            reads += d->getSerialNumber().size() + d->getState();
        }
    });
    reader.start(0);
    auto& tc = TeaInsideTestControl::instance();
    // Five rounds, each a full replug and then one unit leaving and coming back.
    for (int round = 0; round < 5; ++round) {
        dev->disconnect();
        settle(5);
        dev->connect(0, 0, nullptr);  // asks for the units itself
        ASSERT_TRUE(waitFor([&] { return dev->getCount() == 3; }));
        // Takes kSn1 away without a request from the test.
        tc.setUnitConnected(kSn1, false);
        ASSERT_TRUE(waitFor([&] { return dev->getCount() == 2; }));
        tc.setUnitConnected(kSn1, true);
        ASSERT_TRUE(waitFor([&] { return dev->getCount() == 3; }));
    }
    reader.stop();
    // Shows the reader actually ran between the changes.
    EXPECT_GT(reads, 0);
    // No row was freed before the reset that removed it.
    EXPECT_EQ(notes_.deadSeen, 0);
}

TEST_F(TeaDeviceTest, ReplugWhileTheSubDeviceListModelReadsItsRows)
{
    DeviceManager manager;
    // The manager is the parent and frees the device. The model is declared later, so it is
    // destroyed first.
    auto* dev = new TeaDevice(&manager);
    dev->setDeviceConf(configs_.getConfig(QStringLiteral("JQ84S"), QString()));
    manager.appendDevice(dev);
    SubDeviceListModel model;
    model.setDeviceManager(&manager);
    // Shows the cascades of device 0, the one just appended.
    model.setIndex(0);
    // No context is set; connect and online state are enough for the units to appear.
    dev->connect(0, 0, nullptr);
    dev->setState(1);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));

    // A view reading every role of every row as fast as the loop turns.
    const QList<int> roles = model.roleNames().keys();
    int reads = 0;
    QObject ctx;
    QTimer view;
    // Counts values that are valid, so a row read as empty adds nothing.
    QObject::connect(&view, &QTimer::timeout, &ctx, [&] {
        for (int r = 0; r < model.rowCount(); ++r)
            for (int role : roles)
                reads += model.data(model.index(r), role).isValid();
    });
    view.start(0);
    auto& tc = TeaInsideTestControl::instance();
    for (int round = 0; round < 5; ++round) {
        // Both disconnect and offline state are needed before the model's row count falls to 0.
        dev->disconnect();
        dev->setState(0);
        ASSERT_TRUE(waitFor([&] { return model.rowCount() == 0; }));
        dev->connect(0, 0, nullptr);
        dev->setState(1);
        ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));
        tc.setUnitConnected(kSn2, false);
        ASSERT_TRUE(waitFor([&] { return model.rowCount() == 2; }));
        tc.setUnitConnected(kSn2, true);
        ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));
        // The returning unit takes row 2 again, after the other two.
        EXPECT_EQ(model.data(model.index(2), SubDeviceListModel::SerialNumberRole).toString(), kSn2);
    }
    view.stop();
    EXPECT_GT(reads, 0);
}

}  // namespace
