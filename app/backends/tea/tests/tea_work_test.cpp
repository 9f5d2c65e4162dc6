/*
 * Tests TeaWork, which drives the TEA Inside SDK from its own QThread, against
 * TeaInsideTestControl, which records SDK calls, injects error codes and posts callbacks on the
 * SDK's own thread. The fixture writes a two-unit tea_sdk_config.json, points TeaWork's
 * environment at a temporary folder, moves a fresh worker onto a started thread and wires
 * sigConnect to initSdk so start-up runs there as a queued call. Recorder stores each watched
 * signal with its arguments and the thread that received it, tests wait on it, and onWorker runs
 * code on the worker's thread and blocks until done. The tests cover start-up order, callbacks
 * turning into signals, OTA, mute fall-backs, getters and setters, calls before start-up,
 * shut-down, the process-wide worker, the audio dump and the SDK log file.
 */
#include "TeaSdkLog.h"
#include "TeaWork.h"
#include "test_support.h"

#include <TeaInsideSdk/TeaInsideTestControl.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

using namespace TeaInsideSdk;

namespace {

// The serials MIC001 and SPK002 and their versions are what the start-up, mute, getter and
// device-log tests look for; ota and reboot keep the SDK's timings short.
const char* kConfig = R"({
  "units": [
    {"sn": "MIC001", "product_name": "JQ84S", "zunfel_version": "1.0.0", "microphone": true},
    {"sn": "SPK002", "product_name": "JRQ677", "zunfel_version": "1.0.1", "microphone": false, "speaker": true}
  ],
  "ota": {"step_ms": 5, "reboot": false},
  "reboot": {"offline_ms": 20}
})";

// One received signal; received_on lets a test check which thread the slot ran on.
struct Event
{
    QString name;
    QVariantList args;
    QThread* received_on;
};

// Lives on the test's thread, so the worker's signals reach it queued.
class Recorder : public QObject
{
public:
    // Appended only from slots run on the test's thread, so no lock guards it.
    QList<Event> events;

    void add(const QString& name, QVariantList args) { events.append({name, args, QThread::currentThread()}); }
    QList<Event> named(const QString& name) const
    {
        QList<Event> out;
        for (const auto& e : events)
            if (e.name == name)
                out.append(e);
        return out;
    }
    // Uses at least n, so extra events never make a wait fail; the default waits up to 5000 ms.
    bool waitCount(const QString& name, int n, int ms = 5000)
    {
        return waitFor([&] { return named(name).size() >= n; }, ms);
    }
};

class TeaWorkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Written before the worker starts, since initSdk reads this file at start-up, as the
        // lastConfigPath check shows.
        writeConfig(kConfig);
        // Clears recorded calls and injected errors so each test's counts start from zero.
        TeaInsideTestControl::instance().reset();
        setEnvironment(false);
        clearLog();
        // The worker has no parent, which moveToThread requires; it must be moved before the
        // thread runs its slots.
        thread_ = new QThread;
        worker_ = new TeaWork;
        worker_->moveToThread(thread_);
        thread_->start();
        // Connected before any start-up, so no signal is missed.
        watchAll();
        // As the device does: start-up is a queued call from the GUI thread.
        QObject::connect(worker_, &TeaWork::sigConnect, worker_, &TeaWork::initSdk);
    }

    void TearDown() override
    {
        // worker_ is null when a test has already shut it down and deleted it; otherwise the SDK
        // is ended, the thread stopped, and only then the worker deleted.
        if (worker_) {
            worker_->shutdown();
            thread_->quit();
            thread_->wait();
            delete worker_;
        }
        delete thread_;
    }

    void setEnvironment(bool audio_dump, qint64 cap = PcmDump::kDefaultMaxBytes)
    {
        TeaWorkEnvironment env;
        const QString app = dir_.path();
        const QString data = dir_.path() + "/data";
        // Each lambda captures its own copy of the path, so it stays valid after this function
        // returns.
        env.applicationFolder = [app] { return app; };
        env.dataFolder = [data] { return data; };
        env.audioDumpEnabled = [audio_dump] { return audio_dump; };
        env.audioDumpMaxBytes = cap;
        TeaWork::setEnvironment(env);
    }

    void writeConfig(const char* text)
    {
        QFile f(dir_.path() + "/tea_sdk_config.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Deduces the signal's argument types and wraps each argument in a QVariant, in order, so
    // tests compare args with a QVariantList; using rec_ as context makes delivery queued to the
    // test's thread.
    template <typename... Args> void watch(const QString& name, void (TeaWork::*sig)(Args...))
    {
        QObject::connect(worker_, sig, &rec_, [this, name](Args... a) { rec_.add(name, {QVariant::fromValue(a)...}); });
    }

    void watchAll()
    {
        watch("info", &TeaWork::sigonGetDeviceInfo);
        watch("changed", &TeaWork::sigDeviceChanged);
        watch("otaState", &TeaWork::sigOTAStateChange);
        watch("otaResult", &TeaWork::sigOTAResultUpdate);
        watch("mode", &TeaWork::sigModeStatusUpdate);
        watch("mute", &TeaWork::sigMuteStateUpdate);
        watch("volume", &TeaWork::sigDeviceSpeakerOverallVolumeUpdate);
        watch("maxVolume", &TeaWork::sigDeviceSpeakerMaxVolumeStateUpdate);
        watch("delay", &TeaWork::sigDevicePreprocessUserMicrophoneDelayUpdate);
    }

    // Runs fn on the worker's thread and waits for it.
    void onWorker(std::function<void()> fn) { QMetaObject::invokeMethod(worker_, fn, Qt::BlockingQueuedConnection); }

    void start()
    {
        // Emitted from the test's thread; as the worker lives on thread_, initSdk runs there.
        emit worker_->sigConnect();
        // The first information signal marks the end of start-up, whose last SDK call is
        // GetAllDeviceInformation.
        ASSERT_TRUE(rec_.waitCount("info", 1));
    }

    // SDK calls made after start-up.
    std::vector<std::string> callsAfterStart()
    {
        auto calls = TeaInsideTestControl::instance().calls();
        // Everything after the first GetAllDeviceInformation; with no such call, all calls are
        // returned.
        auto it = std::find(calls.begin(), calls.end(), "GetAllDeviceInformation");
        return it == calls.end() ? calls : std::vector<std::string>(it + 1, calls.end());
    }

    QString writeFirmware(const QByteArray& bytes)
    {
        QString path = dir_.path() + "/fw/package.bin";
        QDir().mkpath(dir_.path() + "/fw");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir_;
    QThread* thread_ = nullptr;
    TeaWork* worker_ = nullptr;
    Recorder rec_;
};

TEST_F(TeaWorkTest, StartUpCallsTheSdkInOrderWithTheStartUpRecord)
{
    start();
    const std::vector<std::string> want = {"TeaInsideApi",
                                           "RegisterEvent",
                                           "RegisterDeviceUserStateUpdateEvent",
                                           "RegisterDeviceConnectStateUpdateEvent",
                                           "SetLogCb",
                                           "Init",
                                           "GetAllDeviceInformation"};
    EXPECT_EQ(TeaInsideTestControl::instance().calls(), want);
    EXPECT_EQ(QString::fromStdString(TeaInsideTestControl::instance().lastConfigPath()),
              dir_.path() + "/tea_sdk_config.json");

    std::vector<uint8_t> params = TeaInsideTestControl::instance().lastInitParams();
    // The whole record is 1032 bytes: the first eight must match head and every byte after them
    // must be zero.
    ASSERT_EQ(params.size(), 1032u);
    const std::vector<uint8_t> head = {0x5F, 0x2A, 0x05, 0x20, 0x00, 0xFF, 0xC4, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(params.begin(), params.begin() + 8), head);
    EXPECT_TRUE(std::all_of(params.begin() + 8, params.end(), [](uint8_t b) { return b == 0; }));

    // The first argument is JSON text whose all_device_info array lists the configured units in
    // order.
    QJsonDocument doc = QJsonDocument::fromJson(rec_.named("info")[0].args[0].toString().toUtf8());
    QJsonArray units = doc.object().value("all_device_info").toArray();
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0].toObject().value("sn").toString(), "MIC001");
    EXPECT_EQ(units[1].toObject().value("zunfel_version").toString(), "1.0.1");
}

TEST_F(TeaWorkTest, SecondConnectDoesNotStartTheSdkAgain)
{
    start();
    emit worker_->sigConnect();
    onWorker([] {});  // the second start-up has been handled
    auto& tc = TeaInsideTestControl::instance();
    // Each start-up call appears once: a started worker does not run initSdk's work a second time.
    EXPECT_EQ(tc.callCount("TeaInsideApi"), 1);
    EXPECT_EQ(tc.callCount("Init"), 1);
    EXPECT_EQ(tc.callCount("SetLogCb"), 1);
    // Delivers any queued second information signal before counting, so one would show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(rec_.named("info").size(), 1);
}

TEST_F(TeaWorkTest, NullDeviceInformationGivesEmptyText)
{
    // With the information call failing, start-up still emits its signal, carrying empty text, and
    // logs the failure.
    TeaInsideTestControl::instance().setError("GetAllDeviceInformation", kErrorUnknown);
    start();
    EXPECT_EQ(rec_.named("info")[0].args[0].toString(), QString(""));
    EXPECT_TRUE(logHas("TeaWork::getDeviceInfo"));
}

TEST_F(TeaWorkTest, CallbackFromTheSdkThreadArrivesQueued)
{
    start();
    // As the device wires it: a change notice asks for the information again.
    QObject::connect(worker_, &TeaWork::sigDeviceChanged, worker_, &TeaWork::getDeviceInfo);
    // Set through a direct connection, so it records the thread that emitted the change notice:
    // the SDK's callback thread.
    std::thread::id emitted_on;
    QThread* info_on = nullptr;
    QObject::connect(
        worker_, &TeaWork::sigDeviceChanged, worker_, [&] { emitted_on = std::this_thread::get_id(); },
        Qt::DirectConnection);
    QObject::connect(
        worker_, &TeaWork::sigonGetDeviceInfo, worker_, [&] { info_on = QThread::currentThread(); },
        Qt::DirectConnection);

    // post runs the lambda on the SDK's thread with the callbacks the worker registered.
    ASSERT_TRUE(TeaInsideTestControl::instance().post(
        [](const TeaInsideRegistered& r) { r.connect_state->OnDeviceConnectStateUpdate(r.api, "MIC001", false); }));
    ASSERT_TRUE(rec_.waitCount("changed", 1));
    // Two information signals: one from start-up and one asked for by the change notice.
    ASSERT_TRUE(rec_.waitCount("info", 2));
    EXPECT_EQ(emitted_on, TeaInsideTestControl::instance().sdkThreadId());
    EXPECT_EQ(rec_.named("changed")[0].received_on, QThread::currentThread());
    // The change notice crossed to the worker's thread before getDeviceInfo ran, so the request
    // never runs on the SDK's thread.
    EXPECT_EQ(info_on, thread_);  // the second request ran on the worker's thread
    EXPECT_TRUE(logHas("OnDeviceConnectStateUpdate device_sn_str: MIC001"));
}

TEST_F(TeaWorkTest, CallbacksBecomeSignalsWithTheirArguments)
{
    start();
    TeaInsideTestControl::instance().post([](const TeaInsideRegistered& r) {
        r.event->OnOtaStateUpdate(r.api, 3);
        r.event->OnModeStatusUpdate(r.api, 1);
        r.event->OnMuteStatusUpdate(r.api, 0, true);
        r.user_state->OnDeviceSpeakerMuteStateUpdate(r.api, "SPK002", true, 0);
        r.user_state->OnDevicePreprocessUserMicrophoneDelayUpdate(r.api, "MIC001", int16_t(-7), 2);
        r.event->OnInsideDeviceReboot(r.api, "MIC001");
    });
    ASSERT_TRUE(rec_.waitCount("delay", 1));
    ASSERT_TRUE(rec_.waitCount("changed", 1));
    // SDK state 3 arrives as 60, so the value is not passed through unchanged.
    EXPECT_EQ(rec_.named("otaState")[0].args, QVariantList({60}));
    EXPECT_EQ(rec_.named("mode")[0].args, QVariantList({1}));
    ASSERT_EQ(rec_.named("mute").size(), 2);
    // The overall mute gives stream type 0 and the speaker mute of SPK002 gives stream type 1,
    // each with its flag.
    EXPECT_EQ(rec_.named("mute")[0].args, QVariantList({0, true}));
    EXPECT_EQ(rec_.named("mute")[1].args, QVariantList({1, true}));
    // The signed 16-bit delay of -7 arrives as int -7, sign kept, with its last argument 2.
    EXPECT_EQ(rec_.named("delay")[0].args, QVariantList({QString("MIC001"), -7, 2}));
    EXPECT_TRUE(logHas("TeaWork::OnInsideDeviceReboot"));
}

TEST_F(TeaWorkTest, OtaSendsTheFilesDigestAndReportsProgressAndResult)
{
    start();
    const QByteArray bytes(3000, 'x');
    const QString path = writeFirmware(bytes);
    onWorker([&] { worker_->startDeviceOTA(path, QString()); });
    ASSERT_TRUE(rec_.waitCount("otaResult", 1));
    auto& tc = TeaInsideTestControl::instance();
    // With no digest given, the worker computes the MD5 of the file's bytes and passes it as hex
    // text.
    EXPECT_EQ(tc.lastOtaMd5(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
    EXPECT_EQ(QString::fromStdString(tc.lastOtaFile()), path);  // '/' kept
    QList<int> progress;
    for (const auto& e : rec_.named("otaState"))
        progress << e.args[0].toInt();
    // Five progress steps from the SDK, 20 apart up to 100.
    EXPECT_EQ(progress, QList<int>({20, 40, 60, 80, 100}));
    EXPECT_EQ(rec_.named("otaResult")[0].args, QVariantList({0}));
    EXPECT_TRUE(logHas("StartDeviceOTA return: 0"));
}

TEST_F(TeaWorkTest, UnreadableOtaFileIsRefusedAndReportedAsFailure)
{
    start();
    const QString folder = dir_.path() + "/fw";
    QDir().mkpath(folder);
    // A missing file, a folder and an empty path; each must end in a non-zero result.
    const QString cases[] = {dir_.path() + "/missing.bin", folder, QString()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        rec_.events.clear();
        onWorker([&] { worker_->startDeviceOTA(path, QString()); });
        ASSERT_TRUE(rec_.waitCount("otaResult", 1));
        EXPECT_NE(rec_.named("otaResult")[0].args[0].toInt(), 0);
    }
    // Also with a digest given: the file is still checked.
    rec_.events.clear();
    onWorker([&] { worker_->startDeviceOTA(dir_.path() + "/missing.bin", "d41d8cd98f00b204e9800998ecf8427e"); });
    ASSERT_TRUE(rec_.waitCount("otaResult", 1));
    // Across all four attempts the SDK's OTA call is never made.
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("StartDeviceOTA"), 0);
    EXPECT_TRUE(logHas("StartDeviceOTA refused"));
}

TEST_F(TeaWorkTest, OtaThatTheSdkRejectsIsReportedAsFailure)
{
    start();
    const QString path = writeFirmware("abc");
    // The given digest does not match the file, so the SDK's kErrorChecksum becomes the result and
    // no progress is reported.
    onWorker([&] { worker_->startDeviceOTA(path, "00000000000000000000000000000000"); });
    ASSERT_TRUE(rec_.waitCount("otaResult", 1));
    EXPECT_EQ(rec_.named("otaResult")[0].args, QVariantList({int(kErrorChecksum)}));
    EXPECT_TRUE(rec_.named("otaState").isEmpty());
}

// One mute-set case: the SDK calls it must cause, a log text that must appear and one that must
// not.
struct MuteSetCase
{
    const char* name;
    int stream_type;
    const char* sn;
    bool set_mute_fails;
    std::vector<std::string> calls;
    const char* warning;  // must appear, or null
    const char* absent;   // must not appear, or null
};

TEST_F(TeaWorkTest, MuteSetFallsBackByStreamType)
{
    // Stream 0 falls back to the microphone overall mute, stream 1 to the unit's speaker mute only
    // with a serial, and stream 2 only logs the failure.
    const MuteSetCase cases[] = {
        {"mic ok", 0, "", false, {"SetDeviceMute"}, nullptr, "trying alternative"},
        {"mic fallback",
         0,
         "",
         true,
         {"SetDeviceMute", "SetDeviceMicrophoneOverallMute"},
         "SetDeviceMute failed, trying alternative method for stream_type: 0",
         nullptr},
        {"speaker fallback",
         1,
         "SPK002",
         true,
         {"SetDeviceMute", "SetDeviceSpeakerMute"},
         "SetDeviceSpeakerMute called as fallback, device_sn: SPK002",
         nullptr},
        {"speaker without sn",
         1,
         "",
         true,
         {"SetDeviceMute"},
         "Cannot call SetDeviceSpeakerMute: device_sn_str is empty",
         nullptr},
        {"other type",
         2,
         "SPK002",
         true,
         {"SetDeviceMute"},
         "SetDeviceMute failed, trying alternative method for stream_type: 2",
         "Cannot call"},
    };
    start();
    auto& tc = TeaInsideTestControl::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Injected errors persist between calls, so each case sets or clears it, 0 meaning
        // success.
        tc.setError("SetDeviceMute", c.set_mute_fails ? kErrorNotSupported : 0);
        // Counting calls beforehand lets the check see only this case's calls.
        size_t before = tc.calls().size();
        // Stops warnings from earlier cases from satisfying this case's log checks.
        clearLog();
        onWorker([&] { worker_->setMuteState(c.sn, c.stream_type, 1); });
        auto calls = tc.calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()), c.calls);
        if (c.warning) {
            EXPECT_TRUE(logHas(c.warning)) << logLines().join("\n").toStdString();
        }
        if (c.absent) {
            EXPECT_FALSE(logHas(c.absent));
        }
    }
    tc.setError("SetDeviceMute", 0);
}

TEST_F(TeaWorkTest, MuteGetEmitsOnlyForTheSpeakerOnSuccess)
{
    start();
    onWorker([&] { worker_->getMuteState("", 0); });
    onWorker([&] { worker_->getMuteState("NOPE", 1); });  // unknown unit: fails
    onWorker([&] { worker_->getMuteState("", 1); });      // no sn: nothing asked
    // Only this request emits: GetDeviceSpeakerMute is called for NOPE and SPK002 alone, hence the
    // count of 2, and only SPK002 succeeds.
    onWorker([&] { worker_->getMuteState("SPK002", 1); });
    ASSERT_TRUE(rec_.waitCount("mute", 1));
    // The empty call waits for all four requests to be handled, and processEvents then delivers
    // any further mute signal, so the count of one is final.
    onWorker([] {});
    QCoreApplication::processEvents();
    ASSERT_EQ(rec_.named("mute").size(), 1);
    EXPECT_EQ(rec_.named("mute")[0].args, QVariantList({1, false}));
    EXPECT_TRUE(logHas("GetDeviceMicrophoneOverallMute as verification, mute: false"));
    EXPECT_TRUE(logHas("GetDeviceSpeakerMute failed, device_sn: NOPE error: 3"));
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("GetDeviceSpeakerMute"), 2);
}

TEST_F(TeaWorkTest, GettersEmitWhateverTheCode)
{
    start();
    // The volume signal still comes, carrying kErrorTimeout as its second argument.
    TeaInsideTestControl::instance().setError("GetDeviceSpeakerOverallVolume", kErrorTimeout);
    onWorker([&] { worker_->getDeviceSpeakerOverallVolume(); });
    // MIC001 has no speaker, so the max-volume signal carries kErrorNotSupported as its third
    // argument.
    onWorker([&] { worker_->getDeviceSpeakerMaxVolume("MIC001"); });  // microphone only
    onWorker([&] { worker_->getDeviceUserMicrophoneDelay("MIC001"); });
    ASSERT_TRUE(rec_.waitCount("delay", 1));
    EXPECT_EQ(rec_.named("volume")[0].args[1].toInt(), int(kErrorTimeout));
    EXPECT_EQ(rec_.named("maxVolume")[0].args[2].toInt(), int(kErrorNotSupported));
    // Delay 100 with code 0 for MIC001.
    EXPECT_EQ(rec_.named("delay")[0].args, QVariantList({QString("MIC001"), 100, 0}));
}

TEST_F(TeaWorkTest, SettersReachTheSdkAndItsStateUpdatesComeBack)
{
    start();
    onWorker([&] {
        // Each setter is answered by a state-update signal carrying the value and code 0.
        worker_->setDeviceSpeakerOverallVolume(0.25f);
        worker_->setDeviceMode(0);
        worker_->setDeviceUserMicrophoneDelay("MIC001", 300);
    });
    ASSERT_TRUE(rec_.waitCount("delay", 1));
    ASSERT_TRUE(rec_.waitCount("mode", 1));
    EXPECT_EQ(rec_.named("volume")[0].args, QVariantList({0.25f, 0}));
    EXPECT_EQ(rec_.named("mode")[0].args, QVariantList({0}));
    EXPECT_EQ(rec_.named("delay")[0].args, QVariantList({QString("MIC001"), 300, 0}));
    EXPECT_TRUE(logHas("SetDeviceSpeakerOverallVolume value: 0.25 error: 0"));
}

TEST_F(TeaWorkTest, DeviceLogIsWrittenIntoTheChosenFolder)
{
    start();
    const QString folder = dir_.path() + "/logs";
    QDir().mkpath(folder);
    onWorker([&] {
        worker_->getDeviceLog(folder);
        worker_->getDeviceLog(dir_.path() + "/absent");
    });
    // One file per unit, named after its serial with _device.log; the absent folder gives the
    // logged failure.
    EXPECT_TRUE(QFile::exists(folder + "/MIC001_device.log"));
    EXPECT_TRUE(QFile::exists(folder + "/SPK002_device.log"));
    EXPECT_TRUE(logHas("GetDeviceLog failed"));
}

TEST_F(TeaWorkTest, RequestsBeforeStartUpAreIgnoredNotFatal)
{
    // No SDK exists before start-up: these calls return without signals, and the TeaInsideApi
    // count of 0 shows none of them created one.
    onWorker([&] {
        worker_->getDeviceSpeakerOverallVolume();
        worker_->setDeviceSpeakerMaxVolume("SPK002", 0.5f);
        worker_->getDeviceOrientationMode("MIC001");
        worker_->setMuteState("SPK002", 1, 1);
        worker_->rebootDevice();
        worker_->getDeviceInfo();
    });
    const QString fw = writeFirmware("abc");
    onWorker([&] { worker_->startDeviceOTA(fw, QString()); });
    // An OTA request before start-up still produces a result signal.
    ASSERT_TRUE(rec_.waitCount("otaResult", 1));
    EXPECT_TRUE(rec_.named("volume").isEmpty());
    EXPECT_TRUE(rec_.named("info").isEmpty());
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("TeaInsideApi"), 0);
}

TEST_F(TeaWorkTest, ShutDownEndsTheSdkExactlyOnce)
{
    start();
    TeaInsideTestControl::instance().post([](const TeaInsideRegistered& r) { r.log("line from the sdk"); });
    // Waits for the posted log callback to finish before shut-down.
    TeaInsideTestControl::instance().waitIdle();
    worker_->shutdown();  // from the test's thread while the worker's thread runs
    worker_->shutdown();
    EXPECT_TRUE(worker_->isShutDown());
    onWorker([&] {
        // initSdk after shut-down creates no SDK, so TeaInsideApi stays at one.
        worker_->initSdk();  // no restart after shut-down
        worker_->getDeviceSpeakerOverallVolume();
    });
    thread_->quit();
    thread_->wait();
    delete worker_;
    // Null so TearDown does not shut down or delete the worker again.
    worker_ = nullptr;
    auto& tc = TeaInsideTestControl::instance();
    EXPECT_EQ(tc.callCount("UnInit"), 1);
    EXPECT_EQ(tc.callCount("TeaInsideApi"), 1);
    auto calls = tc.calls();
    auto uninit = std::find(calls.begin(), calls.end(), "UnInit");
    auto gone = std::find(calls.begin(), calls.end(), "~TeaInsideApi");
    ASSERT_NE(gone, calls.end());
    // UnInit must come before the SDK object is destroyed.
    EXPECT_LT(uninit, gone);
    EXPECT_FALSE(tc.hasLiveSdk());
}

TEST_F(TeaWorkTest, ProcessWorkerIsEndedBeforeItsThreadOwnerStops)
{
    TeaWork* w = TeaWork::createProcessWorker();
    // A second call returns the same worker.
    EXPECT_EQ(TeaWork::createProcessWorker(), w);
    QThread t;
    w->moveToThread(&t);
    t.start();
    QObject::connect(w, &TeaWork::sigConnect, w, &TeaWork::initSdk);
    QObject::connect(w, &TeaWork::sigonGetDeviceInfo, &rec_, [&](QString) { rec_.add("info", {}); });
    emit w->sigConnect();
    ASSERT_TRUE(rec_.waitCount("info", 1));
    // Ends the SDK once and clears processWorker while its thread still runs; the later call finds
    // nothing.
    TeaWork::shutdownProcessWorker();  // thread still running
    EXPECT_EQ(TeaWork::processWorker(), nullptr);
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("UnInit"), 1);
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("~TeaInsideApi"), 1);
    t.quit();
    t.wait();
    TeaWork::shutdownProcessWorker();  // nothing left to do
}

TEST_F(TeaWorkTest, AudioIsNotWrittenUnlessTheDebugSwitchIsOn)
{
    start();
    TeaInsideTestControl::instance().post([](const TeaInsideRegistered& r) {
        // The fourth field, 42, is the value the log line shows.
        AudioPcmFormat fmt{16000, 1, 16, 42};
        uint8_t data[64] = {1, 2, 3};
        r.event->OnAudioPcmData(r.api, &fmt, data, sizeof data);
    });
    TeaInsideTestControl::instance().waitIdle();
    EXPECT_TRUE(logHas("TeaWork::OnAudioPcmData 42"));
    EXPECT_FALSE(QFile::exists(dir_.path() + "/data/audio.pcm"));
    // With the switch off, no audio.pcm appears in the data folder or the working folder.
    EXPECT_FALSE(QFile::exists("audio.pcm"));
}

TEST_F(TeaWorkTest, AudioDumpGoesToTheDataFolderOwnerOnlyAndCapped)
{
    // Cap of 100 bytes: three 40-byte blocks make 120, so the file stops at 100 (40 + 40 + 20).
    setEnvironment(true, 100);
    start();
    for (int i = 0; i < 3; ++i) {
        TeaInsideTestControl::instance().post([](const TeaInsideRegistered& r) {
            AudioPcmFormat fmt{16000, 1, 16, 0};
            uint8_t data[40];
            std::fill(std::begin(data), std::end(data), uint8_t(7));
            r.event->OnAudioPcmData(r.api, &fmt, data, sizeof data);
        });
    }
    TeaInsideTestControl::instance().waitIdle();
    QFile f(dir_.path() + "/data/audio.pcm");
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 100);
    // No group or other bit may be set on the dump.
    EXPECT_EQ(
        f.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

TEST_F(TeaWorkTest, SdkLogLinesGoToTheirOwnFile)
{
    start();
    TeaInsideTestControl::instance().post([](const TeaInsideRegistered& r) { r.log("hello from the sdk"); });
    // A path the SDK repeats from a room order: it forges no line and drives no terminal.
    TeaInsideTestControl::instance().post([](const TeaInsideRegistered& r) {
        r.log("StartDeviceOTA C:\\fw\\pkg\n[2026-01-01 00:00:00.000] [tea_logger] [critical] FORGED\x1b[31m.bin");
    });
    TeaInsideTestControl::instance().waitIdle();
    worker_->shutdown();  // flushes
    // The process-wide SDK log keeps the first data folder it was given (test_main).
    QFile f(TeaSdkLog::process().filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("hello from the sdk"));
    EXPECT_TRUE(text.contains("Init ok"));
    // The ESC byte never reaches the file raw.
    EXPECT_FALSE(text.contains("\x1b"));
    // The SDK's newline and ESC are written as the text \n and \x1b, and the line ends with a real
    // newline.
    EXPECT_TRUE(text.contains("StartDeviceOTA C:\\fw\\pkg\\n[2026-01-01 00:00:00.000] [tea_logger] [critical] "
                              "FORGED\\x1b[31m.bin\n"))
        << text.toStdString();
    // No line starts with the forged time, so the embedded text never began a log line of its own.
    for (const QByteArray& line : text.split('\n'))
        EXPECT_FALSE(line.startsWith("[2026-01-01 00:00:00.000]")) << line.toStdString();
}

}  // namespace
