/*
 * Tests the simulated SDK through gtest. Each test writes a JSON configuration into its own temp
 * folder, builds a TeaInsideApi on it, registers one Recorder for every callback kind, and then
 * checks return codes, the device-information JSON and the exact order of callback lines. The
 * extern "C" devsim_tea_* functions act as the device simulator that the SDK finds in the process.
 * When g_sim_system is set during Init, its JSON describes the system instead of the file, and
 * g_bus_recorder records bus presence changes. SetUp resets TeaInsideTestControl so scripted
 * errors, added units and call counts never carry over between tests.
 */
#include <TeaInsideSdk/TeaInsideApi.h>
#include <TeaInsideSdk/TeaInsideTestControl.h>

#include "sim_config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace TeaInsideSdk;
namespace fs = std::filesystem;

namespace {

// Collects callbacks as text lines together with the thread they came on.
class Recorder : public TeaInsideEventCbDelegate,
                 public TeaInsideDeviceUserStateUpdateCbDelegate,
                 public TeaInsideDeviceConnectStateUpdateCbDelegate
{
public:
    // Set while the test thread is inside an API call; a callback on that same
    // thread meanwhile would be one delivered from inside the call. (The SDK
    // thread may legitimately deliver while the test makes its next call.)
    std::atomic<bool> in_call{false};
    // Compared in add only while in_call is set, so the test assigns it before raising in_call.
    std::thread::id caller;
    // Sticky: nothing in the Recorder clears it, so one callback delivered inside a call fails the
    // whole test.
    std::atomic<bool> called_inside_api{false};

    // The inside-call check runs before the lock. The line and its thread id are appended under
    // one lock so lines_ and threads_ stay index-aligned, and notify_all wakes any waitFor.
    void add(const std::string& line)
    {
        if (in_call && std::this_thread::get_id() == caller)
            called_inside_api = true;
        std::lock_guard<std::mutex> lock(m_);
        lines_.push_back(line);
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    // Counts all lines since the Recorder was built, not new ones. After two lines, waitFor(3)
    // waits for just one more. Returns false when ms elapse first.
    bool waitFor(size_t n, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return lines_.size() >= n; });
    }
    // Returns a copy taken under the lock, so the test can compare it while SDK-thread callbacks
    // keep arriving.
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_);
        return lines_;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_);
        return threads_;
    }

    void OnOtaStateUpdate(TeaInsideApi*, int p) override { add("ota " + std::to_string(p)); }
    void OnOtaResultUpdate(TeaInsideApi*, int r) override { add("result " + std::to_string(r)); }
    // std::to_string turns the bool into 0 or 1, so a muted type 0 reads "mute 0 1".
    void OnMuteStatusUpdate(TeaInsideApi*, int t, bool m) override
    {
        add("mute " + std::to_string(t) + " " + std::to_string(m));
    }
    void OnInsideDeviceReboot(TeaInsideApi*, const char* sn) override { add(std::string("reboot ") + sn); }
    // The sample bytes are ignored; only the rate and length are kept, e.g. "pcm 48000 96".
    void OnAudioPcmData(TeaInsideApi*, const AudioPcmFormat* f, const uint8_t*, uint32_t len) override
    {
        add("pcm " + std::to_string(f->sample_rate) + " " + std::to_string(len));
    }
    // The volume is scaled by 100 and truncated, so 0.25f becomes "volume 25 0".
    void OnDeviceSpeakerOverallVolumeUpdate(TeaInsideApi*, float v, int err) override
    {
        add("volume " + std::to_string(int(v * 100)) + " " + std::to_string(err));
    }
    void OnDeviceConnectStateUpdate(TeaInsideApi*, const char* sn, bool c) override
    {
        add(std::string("connect ") + sn + " " + std::to_string(c));
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::vector<std::thread::id> threads_;
};

// logLine takes no context pointer, so lines go into a global guarded by g_log_m. SetUp clears it
// for each test.
std::mutex g_log_m;
std::vector<std::string> g_log;
void logLine(const char* line)
{
    std::lock_guard<std::mutex> lock(g_log_m);
    g_log.emplace_back(line);
}
// Substring match over every log line gathered since SetUp.
bool logContains(const std::string& part)
{
    std::lock_guard<std::mutex> lock(g_log_m);
    for (const auto& l : g_log)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// The second serial contains '/' for the log-file test. The 5 ms OTA step and 30 ms offline time
// keep the timed tests short.
const char* kConfig = R"({
  "units": [
    {"sn": "MIC001", "product_name": "JQ84S", "zunfel_version": "1.0.0", "microphone": true},
    {"sn": "SPK/002", "product_name": "JRQ677", "zunfel_version": "1.0.1", "microphone": false, "speaker": true,
     "log": ["boot", "ready"]}
  ],
  "ota": {"step_ms": 5, "new_version": "2.0.0"},
  "reboot": {"offline_ms": 30}
})";

// The device simulator's side of the coupling, as the SDK finds it in the
// process: a system on the simulated bus and its presence on the bus.
std::atomic<const char*> g_sim_system{nullptr};
// Set only by the simulator restart test; devsim_tea_set_present reports through it as "bus N".
std::atomic<Recorder*> g_bus_recorder{nullptr};

}  // namespace

// Tests set g_sim_system just before start() and clear it right after, so only that Init sees the
// simulator's system.
extern "C" __attribute__((visibility("default"))) const char* devsim_tea_sdk_config(void)
{
    return g_sim_system.load();
}
// Records nothing when no recorder is set, and returns 0 either way.
extern "C" __attribute__((visibility("default"))) int devsim_tea_set_present(int present)
{
    if (Recorder* r = g_bus_recorder.load())
        r->add("bus " + std::to_string(present));
    return 0;
}
// Someone else plugging the system: the test calls the watcher itself.
namespace {
// Holds the single watcher the SDK registered; g_watch_m serialises registration, removal and
// replug.
std::mutex g_watch_m;
void (*g_watch_cb)(void*, int) = nullptr;
void* g_watch_ctx = nullptr;
// Calls the watcher under the lock with 0 for unplugged or 1 for plugged back. Once the watcher is
// removed, this does nothing.
void replug(int present)
{
    std::lock_guard<std::mutex> lock(g_watch_m);
    if (g_watch_cb)
        g_watch_cb(g_watch_ctx, present);
}
}  // namespace
// A second registration replaces the first. The fixed token 7 is what devsim_tea_unwatch checks
// for.
extern "C" __attribute__((visibility("default"))) int devsim_tea_watch(void (*cb)(void*, int), void* ctx)
{
    std::lock_guard<std::mutex> lock(g_watch_m);
    g_watch_cb = cb;
    g_watch_ctx = ctx;
    return 7;
}
// Any token other than 7 is ignored. The context pointer is left as it was.
extern "C" __attribute__((visibility("default"))) void devsim_tea_unwatch(int token)
{
    std::lock_guard<std::mutex> lock(g_watch_m);
    if (token == 7)
        g_watch_cb = nullptr;
}

namespace {

class TeaSdkTest : public ::testing::Test
{
protected:
    // The folder name carries the process id and the test name so concurrent runs and tests never
    // share files. remove_all drops leftovers from an earlier run.
    void SetUp() override
    {
        TeaInsideTestControl::instance().reset();
        dir_ = fs::temp_directory_path()
            / ("teasdk_test_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeConfig(kConfig);
        std::lock_guard<std::mutex> lock(g_log_m);
        g_log.clear();
    }
    // The API is destroyed before its folder is removed.
    void TearDown() override
    {
        api_.reset();
        fs::remove_all(dir_);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // Init reads it.
    void writeConfig(const std::string& text) { std::ofstream(dir_ / "tea_sdk_config.json") << text; }
    // Delegates and the log callback are registered before Init so events raised right after Init
    // are caught. EXPECT is used because an ASSERT cannot return from a function returning a
    // reference.
    TeaInsideApi& start()
    {
        api_ = std::make_unique<TeaInsideApi>((dir_ / "tea_sdk_config.json").string().c_str());
        api_->RegisterEvent(&rec_);
        api_->RegisterDeviceUserStateUpdateEvent(&rec_);
        api_->RegisterDeviceConnectStateUpdateEvent(&rec_);
        api_->SetLogCb(&logLine);
        TEASdkParams params{};
        EXPECT_EQ(api_->Init(&params), kErrorSuccess);
        return *api_;
    }
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // A null result gives a null JSON value. Indexing that by key yields null, whose size is 0 and
    // which reads as empty.
    nlohmann::json info()
    {
        const char* text = api_->GetAllDeviceInformation();
        return text ? nlohmann::json::parse(text) : nlohmann::json();
    }

    fs::path dir_;
    Recorder rec_;
    std::unique_ptr<TeaInsideApi> api_;
};

// in_call spans both calls, so a callback fired inside either one sets called_inside_api. Both
// events must then arrive in call order on the SDK's thread.
TEST_F(TeaSdkTest, CallbacksComeOnTheSdkThreadNeverInsideACall)
{
    TeaInsideApi& api = start();
    rec_.caller = std::this_thread::get_id();
    rec_.in_call = true;
    ASSERT_EQ(api.SetDeviceSpeakerOverallVolume(0.25f), kErrorSuccess);
    ASSERT_EQ(api.SetDeviceMute(kAvStreamMicrophone, true), kErrorSuccess);
    rec_.in_call = false;
    ASSERT_TRUE(rec_.waitFor(2));
    EXPECT_FALSE(rec_.called_inside_api);
    EXPECT_EQ(rec_.lines(), (std::vector<std::string>{"volume 25 0", "mute 0 1"}));
    for (auto id : rec_.threads()) {
        EXPECT_EQ(id, TeaInsideTestControl::instance().sdkThreadId());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(TeaSdkTest, DeviceInformationListsConnectedUnits)
{
    start();
    nlohmann::json j = info();
    ASSERT_EQ(j["all_device_info"].size(), 2u);
    EXPECT_EQ(j["all_device_info"][0]["sn"], "MIC001");
    EXPECT_EQ(j["all_device_info"][0]["zunfel_version"], "1.0.0");
    EXPECT_EQ(j["all_device_info"][1]["product_name"], "JRQ677");
}

// Each broken file must fail Init with kErrorConfig and leave the API uninitialised. The expected
// log text names the offending member path, such as units[0].product_name.
TEST_F(TeaSdkTest, UnusableConfigurationFailsInitAndIsLogged)
{
    struct Case
    {
        const char* text;
        const char* log_part;
    } cases[] = {
        {"{ \"units\": [", "parse error"},
        {R"({"units": [{"sn": "A", "zunfel_version": "1"}]})", "units[0].product_name"},
        {R"({"units": [{"sn": "A", "product_name": "X", "zunfel_version": "1"},
                     {"sn": "A", "product_name": "Y", "zunfel_version": "1"}]})",
         "appears twice"},
        {R"({"system": {"speaker_overall_volume": 3}})", "system.speaker_overall_volume"},
        {R"({"errors": {"SetDeviceMute": "x"}})", "errors.SetDeviceMute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeConfig(c.text);
        TeaInsideApi api((dir_ / "tea_sdk_config.json").string().c_str());
        api.SetLogCb(&logLine);
        TEASdkParams params{};
        EXPECT_EQ(api.Init(&params), kErrorConfig);
        EXPECT_EQ(api.GetAllDeviceInformation(), nullptr);
        bool mute = false;
        EXPECT_EQ(api.GetDeviceMicrophoneOverallMute(mute), kErrorNotInitialized);
        api.UnInit();  // delivers pending log lines
        EXPECT_TRUE(logContains(c.log_part));
    }
    // A missing file is also a configuration error, not a file-not-found one.
    TeaInsideApi missing((dir_ / "absent.json").string().c_str());
    TEASdkParams params{};
    EXPECT_EQ(missing.Init(&params), kErrorConfig);
}

// Checks run in this order: unknown serial, null serial, unit lacking the feature, value out of
// range. Orientation 9 lies outside the accepted modes.
TEST_F(TeaSdkTest, PerUnitRequestsCheckTheUnit)
{
    TeaInsideApi& api = start();
    float v = 0;
    int delay = 0;
    EXPECT_EQ(api.GetDeviceSpeakerMaxVolume("NOPE", v), kErrorDeviceNotFound);
    EXPECT_EQ(api.GetDeviceSpeakerMaxVolume(nullptr, v), kErrorInvalidParam);
    EXPECT_EQ(api.GetDeviceSpeakerMaxVolume("MIC001", v), kErrorNotSupported);
    EXPECT_EQ(api.SetDeviceSpeakerMaxVolume("SPK/002", 1.5f), kErrorInvalidParam);
    EXPECT_EQ(api.SetDeviceSpeakerMaxVolume("SPK/002", 0.4f), kErrorSuccess);
    EXPECT_EQ(api.GetDeviceSpeakerMaxVolume("SPK/002", v), kErrorSuccess);
    EXPECT_FLOAT_EQ(v, 0.4f);
    EXPECT_EQ(api.SetDeviceUserMicrophoneDelay("MIC001", 250), kErrorSuccess);
    EXPECT_EQ(api.GetDeviceUserMicrophoneDelay("MIC001", delay), kErrorSuccess);
    EXPECT_EQ(delay, 250);
    EXPECT_EQ(api.SetDeviceOrientationMode("MIC001", static_cast<DeviceOrientationMode>(9)), kErrorInvalidParam);
}

// setError with 0 removes the override, so the real result comes back.
TEST_F(TeaSdkTest, ScriptedErrorsOverrideResults)
{
    TeaInsideApi& api = start();
    TeaInsideTestControl::instance().setError("SetDeviceMute", kErrorNotSupported);
    EXPECT_EQ(api.SetDeviceMute(kAvStreamSpeaker, true), kErrorNotSupported);
    TeaInsideTestControl::instance().setError("GetAllDeviceInformation", kErrorUnknown);
    EXPECT_EQ(api.GetAllDeviceInformation(), nullptr);
    TeaInsideTestControl::instance().setError("SetDeviceMute", 0);
    EXPECT_EQ(api.SetDeviceMute(kAvStreamSpeaker, true), kErrorSuccess);
}

// The missing file is reported before the digest is checked. A well-formed wrong digest gives
// kErrorChecksum, and a 3-character one gives kErrorInvalidParam.
TEST_F(TeaSdkTest, OtaChecksThePackageThenReportsProgressResultAndRestart)
{
    TeaInsideApi& api = start();
    std::string fw = writeFile("fw.bin", "firmware bytes");
    const char* good = "1b1e2e8c3c4a8a4b6d4d72f2a58e5bba";  // not the digest
    EXPECT_EQ(api.StartDeviceOTA((dir_ / "absent.bin").string().c_str(), good), kErrorFileNotFound);
    EXPECT_EQ(api.StartDeviceOTA(fw.c_str(), good), kErrorChecksum);
    EXPECT_EQ(api.StartDeviceOTA(fw.c_str(), "abc"), kErrorInvalidParam);
    // md5 of "firmware bytes", upper case accepted
    FILE* p = popen(("md5sum " + fw).c_str(), "r");
    ASSERT_NE(p, nullptr);
    // 33 zeroed bytes leave room for the 32 hex characters plus a terminator.
    char digest[33] = {};
    ASSERT_EQ(fread(digest, 1, 32, p), 32u);
    pclose(p);
    std::string upper = digest;
    for (auto& c : upper)
        c = static_cast<char>(toupper(c));
    ASSERT_EQ(api.StartDeviceOTA(fw.c_str(), upper.c_str()), kErrorSuccess);
    // Starting again while an upgrade runs gives kErrorBusy, even with the correct lower-case
    // digest.
    EXPECT_EQ(api.StartDeviceOTA(fw.c_str(), digest), kErrorBusy);
    // Five progress steps (kSimOtaSteps), then the result, then the first unit's reboot, then both
    // units leaving and returning in unit order.
    std::vector<std::string> want = {"ota 1",
                                     "ota 2",
                                     "ota 3",
                                     "ota 4",
                                     "ota 5",
                                     "result 0",
                                     "reboot MIC001",
                                     "connect MIC001 0",
                                     "connect SPK/002 0",
                                     "connect MIC001 1",
                                     "connect SPK/002 1"};
    ASSERT_TRUE(rec_.waitFor(want.size()));
    std::vector<std::string> got = rec_.lines();
    // Lines after the expected ones are cut off, so only this prefix is compared.
    got.resize(want.size());
    EXPECT_EQ(got, want);
    EXPECT_EQ(info()["all_device_info"][0]["zunfel_version"], "2.0.0");
}

// After the reboot and the two departures, the units are absent, so a per-unit read gives
// kErrorDeviceNotFound. The later two returns bring them back.
TEST_F(TeaSdkTest, RebootTakesUnitsAwayAndBack)
{
    TeaInsideApi& api = start();
    ASSERT_EQ(api.RebootDevice(), kErrorSuccess);
    ASSERT_TRUE(rec_.waitFor(3));
    EXPECT_TRUE(info()["all_device_info"].empty());
    bool mute = false;
    EXPECT_EQ(api.GetDeviceSpeakerMute("SPK/002", mute), kErrorDeviceNotFound);
    ASSERT_TRUE(rec_.waitFor(5));
    EXPECT_EQ(info()["all_device_info"].size(), 2u);
}

TEST_F(TeaSdkTest, UnderTheSimulatorTheBusSystemDescribesTheUnitsAndFollowsRestarts)
{
    const std::string system = R"({
    "system": {"microphone_overall_mute": true},
    "units": [
      {"sn": "SIM1", "product_name": "JQ64S", "zunfel_version": "3.0", "speaker": true, "speaker_mute": true},
      {"sn": "SIM2", "product_name": "JQ84S", "zunfel_version": "3.0"},
      {"sn": "SIM3", "product_name": "JRQ677", "zunfel_version": "3.1", "speaker": true}
    ],
    "reboot": {"offline_ms": 20}
  })";
    // The JSON string lives until the end of the test, so its c_str() stays valid while the SDK
    // reads it during Init.
    g_sim_system = system.c_str();
    g_bus_recorder = &rec_;
    TeaInsideApi& api = start();
    g_sim_system = nullptr;
    EXPECT_EQ(info()["all_device_info"].size(), 3u) << "the file's two units are not used";
    ASSERT_EQ(api.RebootDevice(), kErrorSuccess);
    // reboot, bus off, 3 leave, 3 return, microphone mute, bus on
    ASSERT_TRUE(rec_.waitFor(10));
    g_bus_recorder = nullptr;
    const std::vector<std::string> want{"reboot SIM1",    "bus 0",          "connect SIM1 0", "connect SIM2 0",
                                        "connect SIM3 0", "connect SIM1 1", "connect SIM2 1", "connect SIM3 1",
                                        "mute 0 1",       "bus 1"};
    EXPECT_EQ(rec_.lines(), want);
    EXPECT_TRUE(logContains("configured by the device simulator's system"));
}

// With report_mute, one "mute 0 1" comes after Init and another after the read.
TEST_F(TeaSdkTest, ASystemThatReportsMuteDoesSoAfterInitAndWhenAsked)
{
    writeConfig(R"({"system": {"microphone_overall_mute": true, "report_mute": true},
                  "units": [{"sn": "MIC001", "product_name": "JQ84S", "zunfel_version": "1.0.0"},
                            {"sn": "SPK002", "product_name": "JRQ677", "zunfel_version": "1.0.0",
                             "microphone": false, "speaker": true, "speaker_mute": true}]})");
    TeaInsideApi& api = start();
    ASSERT_TRUE(rec_.waitFor(1));
    bool mute = false;
    ASSERT_EQ(api.GetDeviceMicrophoneOverallMute(mute), kErrorSuccess);
    EXPECT_TRUE(mute);
    ASSERT_TRUE(rec_.waitFor(2));
    // The pause gives any extra, unexpected callback time to show up before the lines are
    // compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The speaker mute goes to the user-state delegate, which this recorder lacks.
    EXPECT_EQ(rec_.lines(), (std::vector<std::string>{"mute 0 1", "mute 0 1"}));
}

// kConfig leaves report_mute false, so neither Init nor the read produces a mute line.
TEST_F(TeaSdkTest, ASystemThatDoesNotReportMuteStaysQuiet)
{
    TeaInsideApi& api = start();
    bool mute = true;
    ASSERT_EQ(api.GetDeviceMicrophoneOverallMute(mute), kErrorSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(rec_.lines().empty());
}

TEST_F(TeaSdkTest, UnderTheSimulatorAReplugTakesTheUnitsAwayAndBack)
{
    const std::string system = R"({
    "system": {"microphone_overall_mute": true},
    "units": [
      {"sn": "SIM1", "product_name": "JQ84S", "zunfel_version": "3.0"},
      {"sn": "SIM2", "product_name": "JQ84S", "zunfel_version": "3.0", "connected": false}
    ]
  })";
    g_sim_system = system.c_str();
    start();
    g_sim_system = nullptr;
    // SIM2 was configured as disconnected, so only SIM1 produces a departure line.
    replug(0);
    ASSERT_TRUE(rec_.waitFor(1));
    EXPECT_TRUE(info()["all_device_info"].empty());
    replug(1);
    // Three lines: SIM1 leaving, SIM1 returning, and the mute report that follows the replug.
    ASSERT_TRUE(rec_.waitFor(3, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The unit that was never connected stays away.
    EXPECT_EQ(rec_.lines(), (std::vector<std::string>{"connect SIM1 0", "connect SIM1 1", "mute 0 1"}));
    EXPECT_EQ(info()["all_device_info"].size(), 1u);
    EXPECT_TRUE(logContains("plugged back"));
    // UnInit removes the watcher, so the later replug reaches nobody and the line count stays at
    // 3.
    api_->UnInit();
    replug(0);  // no longer watched: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rec_.lines().size(), 3u);
}

// The restart comes 30 ms after Init with no API call, which callCount("RebootDevice") == 0
// confirms. The mute line shows 0 because microphone_overall_mute defaults to false.
TEST_F(TeaSdkTest, SystemConfiguredToRestartBySelfDoesSoOnceAfterInit)
{
    writeConfig(R"({"units": [{"sn": "MIC001", "product_name": "JQ84S", "zunfel_version": "1.0.0"}],
                  "reboot": {"offline_ms": 20, "after_init_ms": 30}})");
    start();
    ASSERT_TRUE(rec_.waitFor(4));  // reboot, leave, return, microphone mute
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::vector<std::string> want{"reboot MIC001", "connect MIC001 0", "connect MIC001 1", "mute 0 0"};
    EXPECT_EQ(rec_.lines(), want);
    EXPECT_EQ(TeaInsideTestControl::instance().callCount("RebootDevice"), 0);
    EXPECT_TRUE(logContains("the system restarts by itself"));
}

// An empty path is an invalid parameter, while a nonexistent folder is kErrorFileNotFound. Each
// unit's log lines are written one per line into <sn>_device.log.
TEST_F(TeaSdkTest, DeviceLogWritesOneFilePerUnitIntoTheFolder)
{
    TeaInsideApi& api = start();
    EXPECT_EQ(api.GetDeviceLog((dir_ / "absent").string().c_str()), kErrorFileNotFound);
    EXPECT_EQ(api.GetDeviceLog(""), kErrorInvalidParam);
    fs::create_directories(dir_ / "logs");
    ASSERT_EQ(api.GetDeviceLog((dir_ / "logs").string().c_str()), kErrorSuccess);
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "MIC001_device.log"));
    std::ifstream in(dir_ / "logs" / "SPK_002_device.log");  // '/' never leaves the folder
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("boot\nready\n"), std::string::npos);
}

// The reboot is still pending when UnInit returns, yet no callback may follow it. A second UnInit
// reports kErrorNotInitialized.
TEST_F(TeaSdkTest, UnInitStopsCallbacksAndLaterCalls)
{
    TeaInsideApi& api = start();
    ASSERT_EQ(api.RebootDevice(), kErrorSuccess);
    EXPECT_EQ(api.UnInit(), kErrorSuccess);
    size_t seen = rec_.lines().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(rec_.lines().size(), seen);
    EXPECT_EQ(api.UnInit(), kErrorNotInitialized);
    EXPECT_EQ(api.RebootDevice(), kErrorNotInitialized);
    EXPECT_EQ(api.GetAllDeviceInformation(), nullptr);
    EXPECT_TRUE(logContains("UnInit"));
}

// addUnit rejects a non-string serial and a duplicate serial. Adding a unit emits a connect 1
// line, and removing one emits a connect 0 line.
TEST_F(TeaSdkTest, TestControlAddsAndRemovesUnits)
{
    start();
    auto& tc = TeaInsideTestControl::instance();
    EXPECT_FALSE(tc.addUnit("{\"sn\": 5}"));
    ASSERT_TRUE(tc.addUnit(R"({"sn": "NEW1", "product_name": "JQ64T", "zunfel_version": "3"})"));
    EXPECT_FALSE(tc.addUnit(R"({"sn": "NEW1", "product_name": "JQ64T", "zunfel_version": "3"})"));
    ASSERT_TRUE(rec_.waitFor(1));
    EXPECT_EQ(info()["all_device_info"].size(), 3u);
    ASSERT_TRUE(tc.removeUnit("MIC001"));
    ASSERT_TRUE(rec_.waitFor(2));
    EXPECT_EQ(rec_.lines(), (std::vector<std::string>{"connect NEW1 1", "connect MIC001 0"}));
    EXPECT_EQ(info()["all_device_info"].size(), 2u);
}

// At a 5 ms interval, blocks arrive repeatedly. Only the first is checked for the configured rate
// and block size.
TEST_F(TeaSdkTest, AudioIsHandedOverWhenConfigured)
{
    writeConfig(R"({"units": [{"sn": "M", "product_name": "JQ84S", "zunfel_version": "1"}],
                  "audio": {"interval_ms": 5, "sample_rate": 48000, "block_bytes": 96}})");
    start();
    ASSERT_TRUE(rec_.waitFor(2));
    EXPECT_EQ(rec_.lines()[0], "pcm 48000 96");
}

// The size and member offsets are pinned so any change to the record's layout fails here.
TEST(TeaSdkParamsLayout, IsTheFixedStartUpRecord)
{
    EXPECT_EQ(sizeof(TEASdkParams), 1032u);
    EXPECT_EQ(offsetof(TEASdkParams, hid_usage), 4u);
    EXPECT_EQ(offsetof(TEASdkParams, reserved), 8u);
}

}  // namespace
