/*
 * Answers every TeaInsideApi call from unit and system state held in memory, loaded from a JSON
 * configuration or from a device simulator found in the process. Each API object owns a
 * TeaInsideApiImpl that holds this state under one mutex, and a Dispatcher thread that delivers
 * every callback, log line and audio block later, so no callback runs inside an API call. Public
 * methods go through begin() or unitOp(), which journal the call, apply scripted errors and check
 * initialisation before reading or writing state. Init starts the audio feed, state announcements
 * and an optional self-restart, while OTA and reboot run as timed chains of dispatcher tasks. A
 * process-wide journal and a list of live objects let TeaInsideTestControl inspect calls, script
 * failures and edit the units of the newest live object.
 */
#include <TeaInsideSdk/TeaInsideApi.h>
#include <TeaInsideSdk/TeaInsideTestControl.h>

#include "md5.h"
#include "sim_config.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <queue>
#include <thread>

namespace TeaInsideSdk {

namespace {

using Clock = std::chrono::steady_clock;

// Runs the SDK's callbacks on one thread of its own, each at its due time.
class Dispatcher
{
public:
    // thread_ is the last member, so it is built last and run() finds the mutex, queue and flags
    // already constructed.
    Dispatcher() : thread_([this] { run(); }) {}
    ~Dispatcher() { stop(); }

    // keep_on_stop: still delivered when stop() finds it pending (log lines).
    void post(std::function<void()> fn, int delay_ms, bool keep_on_stop)
    {
        // Posts made after stop() has begun are dropped silently, so a task that reschedules
        // itself ends its chain once shutdown starts. A negative delay counts as zero, and seq_
        // keeps tasks that are due at the same instant in posting order.
        std::lock_guard<std::mutex> lock(m_);
        if (stopping_)
            return;
        tasks_.push(
            Task{Clock::now() + std::chrono::milliseconds(std::max(0, delay_ms)), seq_++, keep_on_stop, std::move(fn)});
        // Waking run() lets a newly posted task that is due earlier than the current top replace
        // the deadline it was sleeping towards.
        cv_.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            // Once stopped_ is set, later calls return at once. Setting stopping_ under the lock
            // and notifying wakes run() whether it is waiting for work or for a due time.
            if (stopped_)
                return;
            stopping_ = true;
            cv_.notify_all();
        }
        // The join waits for run() to drain the queue, so every log line posted before stop() has
        // been delivered by the time stop() returns. stop() must not run on the dispatcher thread
        // itself, which is why UnInit checks onThread().
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = true;
    }

    bool waitIdle(int timeout_ms)
    {
        std::unique_lock<std::mutex> lock(m_);
        // Idle means nothing queued and no task executing. Delayed tasks count as pending, so an
        // announcement due in 300 ms keeps the wait going until it has run. A stopping dispatcher
        // counts as idle, and the result is false only when the timeout passes first.
        return idle_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [this] { return (tasks_.empty() && !running_) || stopping_; });
    }

    std::thread::id id() const { return thread_.get_id(); }
    // Lets UnInit detect that it was called from inside a callback.
    bool onThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Task
    {
        Clock::time_point due;
        uint64_t seq;
        bool keep_on_stop;
        std::function<void()> fn;
    };
    struct Later
    {
        // std::priority_queue puts the greatest element on top, so ordering by 'a is later than b'
        // places the earliest due task on top, with the lower seq winning a tie. Example: A (due
        // 10 ms, seq 7) and B (due 10 ms, seq 8) run A first, and C (due 5 ms, seq 9) runs before
        // both.
        bool operator()(const Task& a, const Task& b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            // Shutdown is checked before due times, so kept tasks still pending run at once, in
            // queue order, even when their due time lies in the future.
            if (stopping_) {
                // Deliver what must not be lost (log lines), drop pending events.
                while (!tasks_.empty()) {
                    Task t = tasks_.top();
                    tasks_.pop();
                    if (!t.keep_on_stop)
                        continue;
                    // The lock is released around each task so the task may post more work or take
                    // the Impl mutex without blocking on m_.
                    lock.unlock();
                    t.fn();
                    lock.lock();
                }
                idle_cv_.notify_all();
                return;
            }
            if (tasks_.empty()) {
                // Waiters in waitIdle are woken before sleeping on an empty queue.
                idle_cv_.notify_all();
                cv_.wait(lock);
                continue;
            }
            if (tasks_.top().due > Clock::now()) {
                // An early or spurious wake just loops back and rechecks the top, which a newer
                // post may have replaced.
                cv_.wait_until(lock, tasks_.top().due);
                continue;
            }
            Task t = tasks_.top();
            tasks_.pop();
            // running_ covers the window in which the task has left the queue but not yet
            // finished, which waitIdle would otherwise read as idle.
            running_ = true;
            lock.unlock();
            t.fn();
            lock.lock();
            running_ = false;
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable idle_cv_;
    std::priority_queue<Task, std::vector<Task>, Later> tasks_;
    uint64_t seq_ = 0;
    bool stopping_ = false;
    bool stopped_ = false;
    bool running_ = false;
    std::thread thread_;
};

// Process-wide record of calls and scripted behaviour, for the test hooks.
struct Journal
{
    std::mutex m;
    std::vector<std::string> calls;
    // Scripted error codes by operation name. They are checked before initialisation, so a
    // scripted failure wins over kErrorNotInitialized.
    std::map<std::string, int> errors;
    std::vector<uint8_t> last_params;
    std::string last_config;
    std::string last_ota_file;
    std::string last_ota_md5;
    bool echo = true;
};

Journal& journal()
{
    static Journal* j = new Journal;  // outlives every SDK object, even static ones
    return *j;
}

void record(const char* op)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    j.calls.emplace_back(op);
}

// Returns 0 when nothing is scripted for op. The name must match exactly, for example
// "SetDeviceMode".
int scriptedError(const char* op)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    auto it = j.errors.find(op);
    return it == j.errors.end() ? 0 : it->second;
}

bool echoEnabled()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    return j.echo;
}

bool inUnitRange(float v)
{
    // This is the closed range 0 to 1: 0.0 and 1.0 pass, while 1.01 and -0.01 fail.
    return v >= 0.0f && v <= 1.0f;
}  // false for NaN

std::string safeFileName(const std::string& sn)
{
    // Every character outside letters, digits, '-' and '_' becomes '_'. Example: "A1:B2/3" gives
    // "A1_B2_3", and an empty serial gives "unit".
    std::string out;
    for (char c : sn) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        out += ok ? c : '_';
    }
    return out.empty() ? std::string("unit") : out;
}

}  // namespace

class TeaInsideApiImpl
{
public:
    TeaInsideApiImpl(TeaInsideApi* api, const char* config_path) : api_(api)
    {
        // A null path is kept as an empty string, both for the journal and for loading.
        config_path_ = config_path ? config_path : "";
        {
            Journal& j = journal();
            std::lock_guard<std::mutex> lock(j.m);
            j.last_config = config_path_;
        }
        // Under the device simulator the system on its bus describes the units,
        // and the simulator's bus follows the system's restarts.
        using SimConfigFn = const char* (*)();
        // dlsym with RTLD_DEFAULT searches the images already loaded in the process, so the
        // simulator is used only when one of them exports devsim_tea_sdk_config. A null text from
        // it falls back to the configuration file.
        auto simConfig = reinterpret_cast<SimConfigFn>(dlsym(RTLD_DEFAULT, "devsim_tea_sdk_config"));
        const char* simText = simConfig ? simConfig() : nullptr;
        if (simText) {
            config_source_ = "the device simulator's system";
            // A configuration error is not reported here. config_ok_ and config_error_ are kept
            // for Init, which then fails with kErrorConfig and logs config_source_ with the error.
            config_ok_ = parseSimConfig(simText, &config_, &config_error_);
            // bus_ stays null when the simulator does not export devsim_tea_set_present, which
            // turns setOnBus and watchBus into no-ops.
            bus_ = reinterpret_cast<BusFn>(dlsym(RTLD_DEFAULT, "devsim_tea_set_present"));
        } else {
            config_source_ = config_path_;
            config_ok_ = loadSimConfig(config_path_, &config_, &config_error_);
        }
    }

    // Takes the system's USB interface off the simulated bus or back; nothing
    // outside the simulator.
    void setOnBus(bool present)
    {
        // Passes 1 or 0; the return value is ignored.
        if (bus_)
            bus_(present ? 1 : 0);
    }

    // The announcement of announceStateLocked, delivered later on the SDK thread.
    void announceLaterLocked(int delay_ms = 0)
    {
        // The list is built now under the caller's lock, so the callbacks report the values of
        // this moment even if the state changes before delivery.
        std::vector<std::function<void(const TeaInsideRegistered&)>> announce;
        announceStateLocked(&announce);
        later(
            [announce](const TeaInsideRegistered& r) {
                for (const auto& fn : announce)
                    fn(r);
            },
            delay_ms);
    }

    // Under the simulator: someone else unplugging the system's interface
    // takes every unit away, plugging it back returns them, and the system
    // then tells its state, as after a restart.
    using WatchCb = void (*)(void* ctx, int present);
    using WatchFn = int (*)(WatchCb cb, void* ctx);
    using UnwatchFn = void (*)(int token);
    void watchBus()
    {
        // Runs only under the simulator and only once, since a positive token means a watch is
        // active. The unwatch function is looked up here so that unwatchBus can use it.
        if (!bus_ || watch_token_ > 0)
            return;
        auto watch = reinterpret_cast<WatchFn>(dlsym(RTLD_DEFAULT, "devsim_tea_watch"));
        unwatch_ = reinterpret_cast<UnwatchFn>(dlsym(RTLD_DEFAULT, "devsim_tea_unwatch"));
        if (watch)
            watch_token_ = watch(&TeaInsideApiImpl::onBusChange, this);
    }
    void unwatchBus()
    {
        // Clearing the token makes a second call harmless; both the destructor and UnInit call
        // this.
        if (watch_token_ > 0 && unwatch_)
            unwatch_(watch_token_);
        watch_token_ = 0;
    }
    // ctx is the Impl handed to devsim_tea_watch, so the watch must end before the Impl is
    // deleted, which the destructor does before it deletes.
    static void onBusChange(void* ctx, int present) { static_cast<TeaInsideApiImpl*>(ctx)->replugged(present != 0); }
    void replugged(bool present)
    {
        std::lock_guard<std::mutex> lock(m_);
        // Changes are ignored before Init, after UnInit, and while a restart runs, because
        // rebootSequenceLocked itself moves the units and the bus during a restart.
        if (!initialized_ || rebooting_)
            return;
        std::vector<std::string> sns;
        for (auto& u : config_.units) {
            // Unplugging marks each connected unit as unplugged, and plugging back returns only
            // the units so marked, so a unit taken offline separately stays offline. Example: with
            // A connected and B disconnected, an unplug reports only A, and the replug brings back
            // only A.
            if (present ? u.unplugged : u.connected) {
                u.connected = present;
                u.unplugged = !present;
                sns.push_back(u.sn);
            }
        }
        // The log line and the connect callbacks go through the dispatcher, so nothing is
        // delivered while m_ is held here.
        log(std::string("the system's USB interface was ") + (present ? "plugged back" : "unplugged"));
        later([sns, present](const TeaInsideRegistered& r) {
            for (const auto& sn : sns)
                if (r.connect_state)
                    r.connect_state->OnDeviceConnectStateUpdate(r.api, sn.c_str(), present);
        });
        // Once back, after it has had time to enumerate, as after a restart.
        if (present)
            announceLaterLocked(kReplugAnnounceMs);
    }
    // Delay in milliseconds between a replug and the state announcement that follows it.
    static constexpr int kReplugAnnounceMs = 300;

    // After a restart the system tells what it is: mute states of the
    // microphones and of the main speaker unit.
    void announceStateLocked(std::vector<std::function<void(const TeaInsideRegistered&)>>* out)
    {
        // The microphone mute is always announced. The speaker mute goes out only for the first
        // connected unit with a speaker, in config_ order, because of the break below; with no
        // such unit only the microphone state is sent.
        const bool micMute = config_.system.microphone_overall_mute;
        out->push_back([micMute](const TeaInsideRegistered& r) {
            if (r.event)
                r.event->OnMuteStatusUpdate(r.api, kAvStreamMicrophone, micMute);
        });
        for (const auto& u : config_.units) {
            if (!u.connected || !u.speaker)
                continue;
            const std::string sn = u.sn;
            const bool mute = u.speaker_mute;
            out->push_back([sn, mute](const TeaInsideRegistered& r) {
                if (r.user_state)
                    r.user_state->OnDeviceSpeakerMuteStateUpdate(r.api, sn.c_str(), mute, kErrorSuccess);
            });
            break;
        }
    }

    using Fn = std::function<void(const TeaInsideRegistered&)>;

    // Registrations are read at delivery time, so a delegate registered after a callback was
    // posted still receives it, and a slot cleared with null does not.
    TeaInsideRegistered snapshot()
    {
        std::lock_guard<std::mutex> lock(m_);
        return reg_;
    }

    // Every callback goes through the dispatcher, so none runs inside an API call.
    void later(Fn fn, int delay_ms = 0)
    {
        // keep_on_stop is false, so callbacks still pending when the dispatcher stops are dropped.
        // The task captures this, and it relies on the dispatcher being stopped before the Impl is
        // deleted.
        disp_.post([this, fn = std::move(fn)] { fn(snapshot()); }, delay_ms, false);
    }

    void log(std::string line)
    {
        // Posted as a kept task, so lines still pending at shutdown reach the callback. The
        // callback is looked up at delivery, so it can be set after the line was logged but before
        // it is delivered.
        disp_.post(
            [this, line = std::move(line)] {
                TeaLogCallback cb = snapshot().log;
                if (cb)
                    cb(line.c_str());
            },
            0, true);
    }

    // Common prologue: journal, scripted failure, initialised.
    ErrorCode begin(const char* op)
    {
        // The order decides which error wins. The call is journaled even when it fails, a scripted
        // code beats kErrorNotInitialized, and a code from the configuration's errors table,
        // consulted only once initialised, comes last. A zero entry in that table means no error.
        record(op);
        if (int e = scriptedError(op))
            return static_cast<ErrorCode>(e);
        std::lock_guard<std::mutex> lock(m_);
        if (!initialized_)
            return kErrorNotInitialized;
        auto it = config_.errors.find(op);
        if (it != config_.errors.end() && it->second != 0)
            return static_cast<ErrorCode>(it->second);
        return kErrorSuccess;
    }

    // Caller holds m_.
    SimUnit* unitLocked(const char* sn, ErrorCode* err)
    {
        // A null or empty serial number is a parameter error. An unknown serial and a known but
        // disconnected unit both give kErrorDeviceNotFound, and err is written only on failure.
        if (!sn || !*sn) {
            *err = kErrorInvalidParam;
            return nullptr;
        }
        for (auto& u : config_.units) {
            if (u.sn == sn && u.connected)
                return &u;
        }
        *err = kErrorDeviceNotFound;
        return nullptr;
    }

    bool anyConnectedLocked() const
    {
        return std::any_of(config_.units.begin(), config_.units.end(), [](const SimUnit& u) { return u.connected; });
    }

    // Overall setters need a connected system and no upgrade or restart running.
    ErrorCode systemReadyLocked(bool for_write) const
    {
        // Reads only need some connected unit; writes also fail with kErrorBusy during an upgrade
        // or a restart. Once a restart's first step has run, every unit is disconnected, so a
        // getter then gets kErrorDeviceNotFound.
        if (!anyConnectedLocked())
            return kErrorDeviceNotFound;
        if (for_write && (ota_running_ || rebooting_))
            return kErrorBusy;
        return kErrorSuccess;
    }

    void echo(Fn fn)
    {
        // The echo switch is read when the change is made, not when the callback is delivered.
        if (echoEnabled())
            later(std::move(fn));
    }

    void startAudioLocked()
    {
        // A non-positive interval or a zero block size turns the audio feed off. Otherwise the
        // first block goes out one interval after Init.
        if (config_.audio.interval_ms <= 0 || config_.audio.block_bytes == 0)
            return;
        audioTick();
    }

    void audioTick()
    {
        // Each tick reposts itself after delivering its block, which forms a chain one interval
        // apart. The chain ends when initialized_ is false, after UnInit or in the destructor, or
        // when the stopping dispatcher refuses the next post.
        disp_.post(
            [this] {
                TeaInsideRegistered r = snapshot();
                AudioPcmFormat fmt{};
                std::vector<uint8_t> block;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    if (!initialized_)
                        return;
                    fmt.sample_rate = config_.audio.sample_rate;
                    fmt.channels = config_.audio.channels;
                    fmt.bits_per_sample = config_.audio.bits_per_sample;
                    // The sequence starts at 0 for this object and rises by one per block.
                    fmt.sequence = pcm_sequence_++;
                    block.assign(config_.audio.block_bytes, 0);
                    // Byte i holds (sequence + i) modulo 256. Example: sequence 3 with 4 bytes
                    // gives 3,4,5,6, and sequence 255 gives 255,0,1,2.
                    for (size_t i = 0; i < block.size(); ++i)
                        block[i] = static_cast<uint8_t>((fmt.sequence + i) & 0xff);
                }
                // Delivered outside m_; the data points into a local vector and is valid only
                // during the call.
                if (r.event)
                    r.event->OnAudioPcmData(r.api, &fmt, block.data(), static_cast<uint32_t>(block.size()));
                audioTick();
            },
            config_.audio.interval_ms, false);
    }

    // Units leave the bus, then come back; runs its steps on the SDK thread.
    void rebootSequenceLocked(int delay_ms)
    {
        // rebooting_ is set at once, so writes get kErrorBusy and replugged ignores bus changes
        // until the second step clears it.
        rebooting_ = true;
        std::vector<std::string> sns;
        for (auto& u : config_.units)
            if (u.connected)
                sns.push_back(u.sn);
        // The reboot callback names the first connected unit in config_ order, or an empty string
        // when no unit is connected.
        std::string main_sn = sns.empty() ? std::string() : sns.front();
        // First step, after delay_ms: it marks these units disconnected under m_, raises
        // OnInsideDeviceReboot, takes the interface off the bus outside m_, and then sends one
        // disconnect callback per unit.
        later(
            [this, sns, main_sn](const TeaInsideRegistered& r) {
                {
                    std::lock_guard<std::mutex> lock(m_);
                    for (auto& u : config_.units)
                        if (std::find(sns.begin(), sns.end(), u.sn) != sns.end())
                            u.connected = false;
                }
                if (r.event)
                    r.event->OnInsideDeviceReboot(r.api, main_sn.c_str());
                setOnBus(false);
                for (const auto& sn : sns)
                    if (r.connect_state)
                        r.connect_state->OnDeviceConnectStateUpdate(r.api, sn.c_str(), false);
            },
            delay_ms);
        // Second step, reboot_offline_ms later: it reconnects exactly the serial numbers taken
        // down in the first step. Example: delay 200 with reboot_offline_ms 1000 drops the units
        // at 200 ms and brings them back at 1200 ms.
        later(
            [this, sns](const TeaInsideRegistered& r) {
                std::vector<std::function<void(const TeaInsideRegistered&)>> announce;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    for (auto& u : config_.units)
                        if (std::find(sns.begin(), sns.end(), u.sn) != sns.end())
                            u.connected = true;
                    rebooting_ = false;
                    // The announcement is built under m_ from the restored state and runs after
                    // the connect callbacks, so clients see the units return before their mute
                    // states arrive.
                    announceStateLocked(&announce);
                }
                for (const auto& sn : sns)
                    if (r.connect_state)
                        r.connect_state->OnDeviceConnectStateUpdate(r.api, sn.c_str(), true);
                for (const auto& fn : announce)
                    fn(r);
                // Back on the bus once the units answer again.
                setOnBus(true);
            },
            delay_ms + config_.reboot_offline_ms);
    }

    using BusFn = int (*)(int);

    // Token returned by devsim_tea_watch; 0 means no watch is active.
    int watch_token_ = 0;
    UnwatchFn unwatch_ = nullptr;
    TeaInsideApi* api_;
    std::string config_path_;
    std::string config_source_;
    BusFn bus_ = nullptr;
    // Set once in the constructor together with config_error_, and read by Init.
    bool config_ok_ = false;
    std::string config_error_;

    std::mutex m_;  // guards everything below
    // Unit list and system values; API calls, the dispatcher's steps and the test hooks all change
    // it.
    SimConfig config_;
    TeaInsideRegistered reg_;
    bool initialized_ = false;
    // Set by UnInit and never cleared, so the object cannot be initialised again and registrations
    // are refused from then on.
    bool uninitialized_ = false;
    bool ota_running_ = false;
    bool rebooting_ = false;
    uint32_t pcm_sequence_ = 0;
    // Holds the text that GetAllDeviceInformation returns. Each call overwrites it, which
    // invalidates the previous pointer.
    std::string info_json_;

    Dispatcher disp_;  // last member: its thread stops before the state above goes
};

namespace {

// SDK objects alive now, newest last; the test hooks act on the newest.
std::mutex& liveMutex()
{
    // The mutex and the list are allocated on the heap and never freed, so SDK objects destroyed
    // during static destruction can still remove themselves.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::vector<TeaInsideApiImpl*>& liveList()
{
    static auto* v = new std::vector<TeaInsideApiImpl*>;
    return *v;
}

}  // namespace

// The constructor is journaled before the Impl exists. The object joins the live list only after
// its configuration is loaded and its dispatcher runs, and test hooks can act on it from then on.
TeaInsideApi::TeaInsideApi(const char* config_path) : impl_(nullptr)
{
    record("TeaInsideApi");
    impl_ = new TeaInsideApiImpl(this, config_path);
    std::lock_guard<std::mutex> lock(liveMutex());
    liveList().push_back(impl_);
}

// Shuts down without calling UnInit, so the journal shows only ~TeaInsideApi. Leaving the live
// list first keeps test hooks away, since they hold liveMutex while they use an Impl. Ending the
// watch stops replugged calls, clearing initialized_ ends the audio chain, and stopping the
// dispatcher delivers pending log lines before the delete.
TeaInsideApi::~TeaInsideApi()
{
    record("~TeaInsideApi");
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        auto& v = liveList();
        v.erase(std::remove(v.begin(), v.end(), impl_), v.end());
    }
    impl_->unwatchBus();
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        impl_->initialized_ = false;
    }
    impl_->disp_.stop();
    delete impl_;
}

// Registration works before Init and after a failed Init and is refused only after UnInit; a null
// delegate clears the slot. Scripted errors apply here, but kErrorNotInitialized never does before
// Init.
#define TEA_REGISTER(method, type, field)                                                                              \
    ErrorCode TeaInsideApi::method(type* delegate)                                                                     \
    {                                                                                                                  \
        record(#method);                                                                                               \
        if (int e = scriptedError(#method))                                                                            \
            return static_cast<ErrorCode>(e);                                                                          \
        std::lock_guard<std::mutex> lock(impl_->m_);                                                                   \
        if (impl_->uninitialized_)                                                                                     \
            return kErrorNotInitialized;                                                                               \
        impl_->reg_.field = delegate;                                                                                  \
        return kErrorSuccess;                                                                                          \
    }

TEA_REGISTER(RegisterEvent, TeaInsideEventCbDelegate, event)
TEA_REGISTER(RegisterDeviceExceptionEvent, TeaInsideDeviceExceptionCbDelegate, exception)
TEA_REGISTER(RegisterDeviceUserStateUpdateEvent, TeaInsideDeviceUserStateUpdateCbDelegate, user_state)
TEA_REGISTER(RegisterDeviceConnectStateUpdateEvent, TeaInsideDeviceConnectStateUpdateCbDelegate, connect_state)
TEA_REGISTER(RegisterDevicePortAttachStateUpdateEvent, TeaInsideDevicePortAttachStateUpdateCbDelegate, port_attach)
TEA_REGISTER(RegisterDevicePreprocessStateUpdateEvent, TeaInsideDevicePreprocessStateUpdateCbDelegate, preprocess)
#undef TEA_REGISTER

// The stand-in has no hot-plug or third-party devices to report.
ErrorCode TeaInsideApi::RegisterDeviceHotplugEvent(TeaInsideDeviceHotplugEventCbDelegate*)
{
    // Journaled and accepted, but nothing is stored and no scripted error applies, so these
    // delegates are never called.
    record("RegisterDeviceHotplugEvent");
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::Register3rdDeviceEvent(TeaInside3rdDeviceEventCbDelegate*)
{
    record("Register3rdDeviceEvent");
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::SetLogCb(TeaLogCallback cb)
{
    // Accepted at any time, even after UnInit, and scripted errors do not apply.
    record("SetLogCb");
    std::lock_guard<std::mutex> lock(impl_->m_);
    impl_->reg_.log = cb;
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::Init(TEASdkParams* params)
{
    record("Init");
    // The record's bytes are journaled before the scripted-error check, so tests see them even
    // when Init is scripted to fail. A null record leaves the previous bytes in place.
    if (params) {
        Journal& j = journal();
        std::lock_guard<std::mutex> lock(j.m);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(params);
        j.last_params.assign(p, p + sizeof(TEASdkParams));
    }
    if (int e = scriptedError("Init"))
        return static_cast<ErrorCode>(e);
    if (!params)
        return kErrorInvalidParam;
    char head[160];
    // Example: hid_vid_pid 0x56781234 logs vid 0x1234 and pid 0x5678. hid_usage is split the same
    // way, with the usage page in the low half.
    std::snprintf(head, sizeof head, "Init: hid vid 0x%04x pid 0x%04x usage page 0x%04x usage 0x%04x",
                  params->hid_vid_pid & 0xffff, params->hid_vid_pid >> 16, params->hid_usage & 0xffff,
                  params->hid_usage >> 16);
    impl_->log(head);
    // Non-zero reserved bytes only produce a log line; Init still proceeds.
    if (std::any_of(std::begin(params->reserved), std::end(params->reserved), [](uint8_t b) { return b != 0; }))
        impl_->log("Init: reserved bytes are not zero, ignored");
    if (!impl_->config_ok_) {
        impl_->log("Init failed: configuration " + impl_->config_source_ + ": " + impl_->config_error_);
        return kErrorConfig;
    }
    // Outside the state lock: the simulator calls back with its own lock held.
    impl_->watchBus();
    std::lock_guard<std::mutex> lock(impl_->m_);
    // After UnInit the object cannot be initialised again. A second Init on an initialised object
    // succeeds without restarting audio or announcements.
    if (impl_->uninitialized_)
        return kErrorNotInitialized;
    if (impl_->initialized_) {
        impl_->log("Init: already initialised");
        return kErrorSuccess;
    }
    impl_->initialized_ = true;
    impl_->log("Init ok: " + std::to_string(impl_->config_.units.size()) + " unit(s) configured by "
               + impl_->config_source_);
    // The audio feed starts only after initialized_ is set, because each tick stops as soon as it
    // finds the flag false.
    impl_->startAudioLocked();
    if (impl_->config_.system.report_mute)
        impl_->announceLaterLocked();
    if (impl_->config_.reboot_after_init_ms > 0) {
        // A system that restarts by itself, as after a power dip.
        TeaInsideApiImpl* impl = impl_;
        // The restart runs once, reboot_after_init_ms after Init. It rechecks under m_ because
        // UnInit or another restart may have come during the delay.
        impl->later(
            [impl](const TeaInsideRegistered&) {
                std::lock_guard<std::mutex> relock(impl->m_);
                if (!impl->initialized_ || impl->rebooting_)
                    return;
                impl->log("the system restarts by itself");
                impl->rebootSequenceLocked(0);
            },
            impl->config_.reboot_after_init_ms);
    }
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::UnInit()
{
    record("UnInit");
    if (impl_->disp_.onThread())
        return kErrorBusy;  // cannot stop the thread from inside a callback
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        if (impl_->uninitialized_)
            return kErrorNotInitialized;
        // The flags change before the dispatcher stops, so begin() then answers
        // kErrorNotInitialized and the audio tick ends. A second UnInit returns
        // kErrorNotInitialized, while UnInit without a prior Init succeeds once.
        impl_->uninitialized_ = true;
        impl_->initialized_ = false;
    }
    // This line is posted before stop() as a kept task, so the log callback still receives it
    // during shutdown.
    impl_->log("UnInit");
    impl_->unwatchBus();
    impl_->disp_.stop();
    return kErrorSuccess;
}

const char* TeaInsideApi::GetAllDeviceInformation()
{
    // A failed prologue, scripted or not initialised, returns null. With no connected units the
    // result is {"all_device_info":[]}, and the keys of each entry come out in alphabetical order
    // because nlohmann::json objects are sorted maps by default.
    if (impl_->begin("GetAllDeviceInformation") != kErrorSuccess)
        return nullptr;
    std::lock_guard<std::mutex> lock(impl_->m_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& u : impl_->config_.units) {
        if (!u.connected)
            continue;
        list.push_back({{"sn", u.sn},
                        {"product_name", u.product_name},
                        {"zunfel_version", u.zunfel_version},
                        {"product_type", u.product_type}});
    }
    impl_->info_json_ = nlohmann::json{{"all_device_info", list}}.dump();
    return impl_->info_json_.c_str();
}

DeviceOperationMode TeaInsideApi::GetDeviceMode()
{
    // Unlike the other calls it skips begin(): it works before Init and after UnInit, ignores
    // scripted errors and needs no connected unit.
    record("GetDeviceMode");
    std::lock_guard<std::mutex> lock(impl_->m_);
    return static_cast<DeviceOperationMode>(impl_->config_.system.device_mode);
}

ErrorCode TeaInsideApi::SetDeviceMode(DeviceOperationMode mode)
{
    if (ErrorCode e = impl_->begin("SetDeviceMode"))
        return e;
    // Validation follows the prologue, so before Init an out-of-range mode gives
    // kErrorNotInitialized rather than kErrorInvalidParam.
    if (mode != kOperationModeMusic && mode != kOperationModeConference)
        return kErrorInvalidParam;
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        if (ErrorCode e = impl_->systemReadyLocked(true))
            return e;
        impl_->config_.system.device_mode = mode;
    }
    impl_->echo([mode](const TeaInsideRegistered& r) {
        if (r.event)
            r.event->OnModeStatusUpdate(r.api, mode);
    });
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::SetDeviceMute(AvStreamType stream_type, bool mute)
{
    if (ErrorCode e = impl_->begin("SetDeviceMute"))
        return e;
    if (stream_type != kAvStreamMicrophone && stream_type != kAvStreamSpeaker)
        return kErrorInvalidParam;
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        if (ErrorCode e = impl_->systemReadyLocked(true))
            return e;
        // The speaker path mutes every connected unit that has a speaker at once. It raises one
        // OnMuteStatusUpdate, not per-unit speaker callbacks.
        if (stream_type == kAvStreamMicrophone) {
            impl_->config_.system.microphone_overall_mute = mute;
        } else {
            for (auto& u : impl_->config_.units)
                if (u.connected && u.speaker)
                    u.speaker_mute = mute;
        }
    }
    impl_->echo([stream_type, mute](const TeaInsideRegistered& r) {
        if (r.event)
            r.event->OnMuteStatusUpdate(r.api, stream_type, mute);
    });
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::SetDeviceMicrophoneOverallMute(bool mute)
{
    if (ErrorCode e = impl_->begin("SetDeviceMicrophoneOverallMute"))
        return e;
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        if (ErrorCode e = impl_->systemReadyLocked(true))
            return e;
        impl_->config_.system.microphone_overall_mute = mute;
    }
    impl_->echo([mute](const TeaInsideRegistered& r) {
        if (r.user_state)
            r.user_state->OnDeviceMicrophoneOverallMuteStateUpdate(r.api, mute, kErrorSuccess);
    });
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::GetDeviceMicrophoneOverallMute(bool& mute)
{
    if (ErrorCode e = impl_->begin("GetDeviceMicrophoneOverallMute"))
        return e;
    std::lock_guard<std::mutex> lock(impl_->m_);
    if (ErrorCode e = impl_->systemReadyLocked(false))
        return e;
    mute = impl_->config_.system.microphone_overall_mute;
    // With report_mute the getter also raises OnMuteStatusUpdate with the value it read, whether
    // or not echoes are switched on.
    if (impl_->config_.system.report_mute) {
        const bool m = mute;
        impl_->later([m](const TeaInsideRegistered& r) {
            if (r.event)
                r.event->OnMuteStatusUpdate(r.api, kAvStreamMicrophone, m);
        });
    }
    return kErrorSuccess;
}

// Per-unit setters and getters share their shape: find the connected unit,
// check that it has the control, then read or write one field.
template <typename Check, typename Apply>
static ErrorCode unitOp(TeaInsideApiImpl* impl, const char* op, const char* sn, bool write, Check has, Apply apply)
{
    // Checks run in this order: prologue, unit lookup, control, then busy. A write to a unit
    // without the control during an upgrade therefore returns kErrorNotSupported, not kErrorBusy.
    // apply runs with m_ held, so it must not call back into the API.
    if (ErrorCode e = impl->begin(op))
        return e;
    std::lock_guard<std::mutex> lock(impl->m_);
    ErrorCode err = kErrorSuccess;
    SimUnit* u = impl->unitLocked(sn, &err);
    if (!u)
        return err;
    if (!has(*u))
        return kErrorNotSupported;
    if (write && (impl->ota_running_ || impl->rebooting_))
        return kErrorBusy;
    return apply(*u);
}

static bool hasSpeaker(const SimUnit& u)
{
    return u.speaker;
}
static bool hasMicrophone(const SimUnit& u)
{
    return u.microphone;
}

ErrorCode TeaInsideApi::SetDeviceSpeakerMute(const char* sn, bool mute)
{
    ErrorCode e = unitOp(impl_, "SetDeviceSpeakerMute", sn, true, hasSpeaker, [&](SimUnit& u) {
        u.speaker_mute = mute;
        return kErrorSuccess;
    });
    if (e == kErrorSuccess) {
        // sn is non-null here because unitOp succeeded. It is copied because the callback runs
        // later and the caller's pointer need not live that long.
        std::string s = sn;
        impl_->echo([s, mute](const TeaInsideRegistered& r) {
            if (r.user_state)
                r.user_state->OnDeviceSpeakerMuteStateUpdate(r.api, s.c_str(), mute, kErrorSuccess);
        });
    }
    return e;
}

ErrorCode TeaInsideApi::GetDeviceSpeakerMute(const char* sn, bool& mute)
{
    return unitOp(impl_, "GetDeviceSpeakerMute", sn, false, hasSpeaker, [&](SimUnit& u) {
        mute = u.speaker_mute;
        return kErrorSuccess;
    });
}

ErrorCode TeaInsideApi::GetDeviceLog(const char* path)
{
    if (ErrorCode e = impl_->begin("GetDeviceLog"))
        return e;
    // Path checks follow the prologue. A path that exists but is not a directory gives
    // kErrorFileNotFound.
    if (!path || !*path)
        return kErrorInvalidParam;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return kErrorFileNotFound;
    std::vector<std::pair<std::string, std::vector<std::string>>> logs;
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        if (ErrorCode e = impl_->systemReadyLocked(false))
            return e;
        // Lines are copied under m_ and files are written after releasing it, so disk writes do
        // not hold up other calls. Each file starts with "unit <sn> <product_name> firmware
        // <zunfel_version>" followed by the unit's configured log lines.
        for (const auto& u : impl_->config_.units) {
            if (!u.connected)
                continue;
            std::vector<std::string> lines = u.log;
            lines.insert(lines.begin(), "unit " + u.sn + " " + u.product_name + " firmware " + u.zunfel_version);
            logs.emplace_back(u.sn, lines);
        }
    }
    for (const auto& [sn, lines] : logs) {
        // Example: serial "A1:B2" is written to A1_B2_device.log, and an existing file of that
        // name is truncated.
        std::filesystem::path file = std::filesystem::path(path) / (safeFileName(sn) + "_device.log");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& l : lines)
            out << l << '\n';
        out.close();
        // The stream is checked after close so that a failed flush counts. The first failure ends
        // the loop with kErrorIo, and files already written stay.
        if (!out) {
            impl_->log("GetDeviceLog: cannot write " + file.string());
            return kErrorIo;
        }
    }
    impl_->log("GetDeviceLog: " + std::to_string(logs.size()) + " file(s) written to " + path);
    return kErrorSuccess;
}

// The range check comes before the prologue and journals the call itself, so an out-of-range mode
// fails with kErrorInvalidParam even before Init and ignores scripted errors. maxv is the enum's
// last value, so orientation accepts 0..2 and rejects 3.
#define TEA_UNIT_MODE(Name, Type, field, has, maxv, callback)                                                          \
    ErrorCode TeaInsideApi::Set##Name(const char* sn, Type mode)                                                       \
    {                                                                                                                  \
        if (static_cast<int>(mode) < 0 || static_cast<int>(mode) > (maxv)) {                                           \
            record("Set" #Name);                                                                                       \
            return kErrorInvalidParam;                                                                                 \
        }                                                                                                              \
        ErrorCode e = unitOp(impl_, "Set" #Name, sn, true, has, [&](SimUnit& u) {                                      \
            u.field = mode;                                                                                            \
            return kErrorSuccess;                                                                                      \
        });                                                                                                            \
        if (e == kErrorSuccess) {                                                                                      \
            std::string s = sn;                                                                                        \
            int m = mode;                                                                                              \
            impl_->echo([s, m](const TeaInsideRegistered& r) {                                                         \
                if (r.user_state)                                                                                      \
                    r.user_state->callback(r.api, s.c_str(), m, kErrorSuccess);                                        \
            });                                                                                                        \
        }                                                                                                              \
        return e;                                                                                                      \
    }                                                                                                                  \
    ErrorCode TeaInsideApi::Get##Name(const char* sn, Type& mode)                                                      \
    {                                                                                                                  \
        return unitOp(impl_, "Get" #Name, sn, false, has, [&](SimUnit& u) {                                            \
            mode = static_cast<Type>(u.field);                                                                         \
            return kErrorSuccess;                                                                                      \
        });                                                                                                            \
    }

// Orientation applies to every unit; zooming and range need a unit with a microphone.
TEA_UNIT_MODE(
    DeviceOrientationMode, DeviceOrientationMode, orientation_mode, [](const SimUnit&) { return true; },
    kOrientationWall, OnDeviceOrientationModeStateUpdate)
TEA_UNIT_MODE(DevicePreprocessZoomingMode, DevicePreprocessZoomingMode, zooming_mode, hasMicrophone, kZoomingAuto,
              OnDevicePreprocessZoomingModeStateUpdate)
TEA_UNIT_MODE(DevicePreprocessRangeMode, DevicePreprocessRangeMode, range_mode, hasMicrophone, kRangeNearField,
              OnDevicePreprocessRangeModeStateUpdate)
#undef TEA_UNIT_MODE

ErrorCode TeaInsideApi::SetDeviceSpeakerMaxVolume(const char* sn, float volume)
{
    // Checked before the prologue, like the mode setters, so 1.5 fails with kErrorInvalidParam
    // even before Init.
    if (!inUnitRange(volume)) {
        record("SetDeviceSpeakerMaxVolume");
        return kErrorInvalidParam;
    }
    ErrorCode e = unitOp(impl_, "SetDeviceSpeakerMaxVolume", sn, true, hasSpeaker, [&](SimUnit& u) {
        u.speaker_max_volume = volume;
        return kErrorSuccess;
    });
    if (e == kErrorSuccess) {
        std::string s = sn;
        impl_->echo([s, volume](const TeaInsideRegistered& r) {
            if (r.user_state)
                r.user_state->OnDeviceSpeakerMaxVolumeStateUpdate(r.api, s.c_str(), volume, kErrorSuccess);
        });
    }
    return e;
}

ErrorCode TeaInsideApi::GetDeviceSpeakerMaxVolume(const char* sn, float& volume)
{
    return unitOp(impl_, "GetDeviceSpeakerMaxVolume", sn, false, hasSpeaker, [&](SimUnit& u) {
        volume = u.speaker_max_volume;
        return kErrorSuccess;
    });
}

ErrorCode TeaInsideApi::SetDeviceUserMicrophoneDelay(const char* sn, int delay_ms)
{
    // Both ends of the range are inclusive. The echo passes the delay to the callback as int16_t.
    if (delay_ms < 0 || delay_ms > kSimMaxMicrophoneDelayMs) {
        record("SetDeviceUserMicrophoneDelay");
        return kErrorInvalidParam;
    }
    ErrorCode e = unitOp(impl_, "SetDeviceUserMicrophoneDelay", sn, true, hasMicrophone, [&](SimUnit& u) {
        u.microphone_delay_ms = delay_ms;
        return kErrorSuccess;
    });
    if (e == kErrorSuccess) {
        std::string s = sn;
        impl_->echo([s, delay_ms](const TeaInsideRegistered& r) {
            if (r.user_state)
                r.user_state->OnDevicePreprocessUserMicrophoneDelayUpdate(
                    r.api, s.c_str(), static_cast<int16_t>(delay_ms), kErrorSuccess);
        });
    }
    return e;
}

ErrorCode TeaInsideApi::GetDeviceUserMicrophoneDelay(const char* sn, int& delay_ms)
{
    return unitOp(impl_, "GetDeviceUserMicrophoneDelay", sn, false, hasMicrophone, [&](SimUnit& u) {
        delay_ms = u.microphone_delay_ms;
        return kErrorSuccess;
    });
}

// Overall (system-wide) values.
#define TEA_OVERALL(Name, Type, field, valid, echo_call)                                                               \
    ErrorCode TeaInsideApi::Set##Name(Type value)                                                                      \
    {                                                                                                                  \
        if (ErrorCode e = impl_->begin("Set" #Name))                                                                   \
            return e;                                                                                                  \
        if (!(valid))                                                                                                  \
            return kErrorInvalidParam;                                                                                 \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(impl_->m_);                                                               \
            if (ErrorCode e = impl_->systemReadyLocked(true))                                                          \
                return e;                                                                                              \
            impl_->config_.system.field = value;                                                                       \
        }                                                                                                              \
        impl_->echo([value](const TeaInsideRegistered& r) {                                                            \
            if (r.user_state)                                                                                          \
                r.user_state->echo_call(r.api, value, kErrorSuccess);                                                  \
        });                                                                                                            \
        return kErrorSuccess;                                                                                          \
    }                                                                                                                  \
    ErrorCode TeaInsideApi::Get##Name(Type& value)                                                                     \
    {                                                                                                                  \
        if (ErrorCode e = impl_->begin("Get" #Name))                                                                   \
            return e;                                                                                                  \
        std::lock_guard<std::mutex> lock(impl_->m_);                                                                   \
        if (ErrorCode e = impl_->systemReadyLocked(false))                                                             \
            return e;                                                                                                  \
        value = static_cast<Type>(impl_->config_.system.field);                                                        \
        return kErrorSuccess;                                                                                          \
    }

// Unlike the per-unit setters, validation here follows the prologue, so before Init a bad value
// gives kErrorNotInitialized. The echo reports the new value to the user-state delegate, and
// getters cast the stored field back to Type.
TEA_OVERALL(DeviceOverallWorkingMode, DeviceWorkingMode, working_mode,
            value == kWorkingModeNormal || value == kWorkingModePrivacy, OnDeviceOverallWorkingModeStateUpdate)
TEA_OVERALL(DeviceSpeakerOverallEqMode, DeviceSpeakerEqMode, speaker_eq_mode,
            value == kSpeakerEqConference || value == kSpeakerEqMusic, OnDeviceSpeakerOverallEqModeStateUpdate)
TEA_OVERALL(DeviceSpeakerOverallVolume, float, speaker_overall_volume, inUnitRange(value),
            OnDeviceSpeakerOverallVolumeUpdate)
TEA_OVERALL(DevicePreprocessOverallAiNsAggressiveness, float, ai_ns_aggressiveness, inUnitRange(value),
            OnDevicePreprocessAiNsAggressivenessUpdate)
TEA_OVERALL(DevicePreprocessOverallTraditionalNsAggressiveness, float, traditional_ns_aggressiveness,
            inUnitRange(value), OnDevicePreprocessTraditionalNsAggressivenessUpdate)
#undef TEA_OVERALL

ErrorCode TeaInsideApi::StartDeviceOTA(const char* file, const char* md5)
{
    {
        Journal& j = journal();
        std::lock_guard<std::mutex> lock(j.m);
        // The arguments are journaled before the prologue and any check, so tests see them even
        // when the call fails; null becomes an empty string.
        j.last_ota_file = file ? file : "";
        j.last_ota_md5 = md5 ? md5 : "";
    }
    if (ErrorCode e = impl_->begin("StartDeviceOTA"))
        return e;
    // Only the length of md5 is checked here. A 32-character string that is not hex simply fails
    // the digest compare below with kErrorChecksum.
    if (!file || !*file || !md5 || std::strlen(md5) != 32)
        return kErrorInvalidParam;
    {
        std::lock_guard<std::mutex> lock(impl_->m_);
        if (ErrorCode e = impl_->systemReadyLocked(true))
            return e;
    }
    // The package is hashed without m_ held, so other calls can run meanwhile. That is why
    // readiness is checked again afterwards, since an upgrade or a restart may have started in
    // between.
    std::string digest;
    if (!md5OfFile(file, &digest)) {
        impl_->log(std::string("StartDeviceOTA: cannot read ") + file);
        return kErrorFileNotFound;
    }
    std::string given = md5;
    // The given digest is lowercased before it is compared with the computed one.
    std::transform(given.begin(), given.end(), given.begin(), [](unsigned char c) { return std::tolower(c); });
    if (given != digest) {
        impl_->log("StartDeviceOTA: checksum mismatch, expected " + given + " got " + digest);
        return kErrorChecksum;
    }
    std::lock_guard<std::mutex> lock(impl_->m_);
    if (ErrorCode e = impl_->systemReadyLocked(true))
        return e;
    impl_->ota_running_ = true;
    // ota is copied, so configuration changes made during the upgrade do not alter its timing or
    // result.
    const SimOta ota = impl_->config_.ota;
    impl_->log(std::string("StartDeviceOTA: upgrading from ") + file);
    // Progress steps 1..kSimOtaSteps arrive step_ms apart, and the result arrives one step after
    // the last. With step_ms 200, step 1 comes at 200 ms, step 2 at 400 ms, and the result at
    // 200*(kSimOtaSteps+1) ms.
    for (int step = 1; step <= kSimOtaSteps; ++step) {
        impl_->later(
            [step](const TeaInsideRegistered& r) {
                if (r.event)
                    r.event->OnOtaStateUpdate(r.api, step);
            },
            ota.step_ms * step);
    }
    TeaInsideApiImpl* impl = impl_;
    // The result step clears ota_running_. On result 0 only, it gives every connected unit the new
    // version when one is configured and, if configured, starts a restart one step later. The log
    // line and the callback go out after m_ is released.
    impl_->later(
        [impl, ota](const TeaInsideRegistered& r) {
            {
                std::lock_guard<std::mutex> lock(impl->m_);
                impl->ota_running_ = false;
                if (ota.result == 0 && !ota.new_version.empty()) {
                    for (auto& u : impl->config_.units)
                        if (u.connected)
                            u.zunfel_version = ota.new_version;
                }
                if (ota.result == 0 && ota.reboot)
                    impl->rebootSequenceLocked(ota.step_ms);
            }
            impl->log("StartDeviceOTA: result " + std::to_string(ota.result));
            if (r.event)
                r.event->OnOtaResultUpdate(r.api, ota.result);
        },
        ota.step_ms * (kSimOtaSteps + 1));
    return kErrorSuccess;
}

ErrorCode TeaInsideApi::RebootDevice()
{
    if (ErrorCode e = impl_->begin("RebootDevice"))
        return e;
    std::lock_guard<std::mutex> lock(impl_->m_);
    if (ErrorCode e = impl_->systemReadyLocked(true))
        return e;
    impl_->log("RebootDevice");
    // The restart's first step runs as soon as the dispatcher reaches it; the call returns success
    // before any unit leaves.
    impl_->rebootSequenceLocked(0);
    return kErrorSuccess;
}

// ---- test hooks ----

TeaInsideTestControl& TeaInsideTestControl::instance()
{
    // Allocated once and never freed, like the journal.
    static TeaInsideTestControl* c = new TeaInsideTestControl;
    return *c;
}

void TeaInsideTestControl::reset()
{
    // Only the journal is reset; units, registrations and the state of live SDK objects stay as
    // they are.
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    j.calls.clear();
    j.errors.clear();
    j.last_params.clear();
    j.last_config.clear();
    j.last_ota_file.clear();
    j.last_ota_md5.clear();
    j.echo = true;
}

std::vector<std::string> TeaInsideTestControl::calls() const
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    return j.calls;
}

int TeaInsideTestControl::callCount(const std::string& op) const
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    // Counts exact name matches, for example "Init" but not "UnInit".
    return static_cast<int>(std::count(j.calls.begin(), j.calls.end(), op));
}

std::vector<uint8_t> TeaInsideTestControl::lastInitParams() const
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    return j.last_params;
}

std::string TeaInsideTestControl::lastConfigPath() const
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    return j.last_config;
}

std::string TeaInsideTestControl::lastOtaFile() const
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    return j.last_ota_file;
}

std::string TeaInsideTestControl::lastOtaMd5() const
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    return j.last_ota_md5;
}

void TeaInsideTestControl::setError(const std::string& op, int code)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    if (code == 0)
        j.errors.erase(op);
    else
        j.errors[op] = code;
}

void TeaInsideTestControl::setEchoChanges(bool on)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.m);
    j.echo = on;
}

bool TeaInsideTestControl::hasLiveSdk() const
{
    std::lock_guard<std::mutex> lock(liveMutex());
    return !liveList().empty();
}

std::thread::id TeaInsideTestControl::sdkThreadId() const
{
    std::lock_guard<std::mutex> lock(liveMutex());
    // Returns a default-constructed id when no SDK object is alive.
    return liveList().empty() ? std::thread::id() : liveList().back()->disp_.id();
}

bool TeaInsideTestControl::post(std::function<void(const TeaInsideRegistered&)> fn, int delay_ms)
{
    // liveMutex stays held while the task is posted. The destructor first leaves the live list
    // under the same mutex, so it cannot free the Impl in between. Posting is refused before Init
    // and after UnInit.
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveList().empty())
        return false;
    TeaInsideApiImpl* impl = liveList().back();
    {
        std::lock_guard<std::mutex> l(impl->m_);
        if (!impl->initialized_)
            return false;
    }
    impl->later(std::move(fn), delay_ms);
    return true;
}

bool TeaInsideTestControl::waitIdle(int timeout_ms)
{
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveList().empty())
        return true;
    // Returns true at once when no object is alive. Otherwise it waits up to timeout_ms while
    // holding liveMutex, so destroying that SDK object blocks until the wait ends.
    return liveList().back()->disp_.waitIdle(timeout_ms);
}

bool TeaInsideTestControl::addUnit(const std::string& unit_json)
{
    SimUnit unit;
    std::string error;
    // Parsing happens before any lock is taken. The unit is appended after the existing ones, so
    // it comes last in announcements and device lists, and the live object need not be
    // initialised.
    if (!parseSimUnit(unit_json, &unit, &error))
        return false;
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveList().empty())
        return false;
    TeaInsideApiImpl* impl = liveList().back();
    std::lock_guard<std::mutex> l(impl->m_);
    for (const auto& u : impl->config_.units)
        if (u.sn == unit.sn)
            return false;
    impl->config_.units.push_back(unit);
    // A connect callback is raised only when the parsed unit is already connected.
    if (unit.connected) {
        impl->later([sn = unit.sn](const TeaInsideRegistered& r) {
            if (r.connect_state)
                r.connect_state->OnDeviceConnectStateUpdate(r.api, sn.c_str(), true);
        });
    }
    return true;
}

bool TeaInsideTestControl::removeUnit(const std::string& sn)
{
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveList().empty())
        return false;
    TeaInsideApiImpl* impl = liveList().back();
    std::lock_guard<std::mutex> l(impl->m_);
    auto& units = impl->config_.units;
    auto it = std::find_if(units.begin(), units.end(), [&](const SimUnit& u) { return u.sn == sn; });
    if (it == units.end())
        return false;
    bool was_connected = it->connected;
    units.erase(it);
    // A disconnect callback is raised only when the removed unit was connected.
    if (was_connected) {
        impl->later([sn](const TeaInsideRegistered& r) {
            if (r.connect_state)
                r.connect_state->OnDeviceConnectStateUpdate(r.api, sn.c_str(), false);
        });
    }
    return true;
}

bool TeaInsideTestControl::setUnitConnected(const std::string& sn, bool connected)
{
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveList().empty())
        return false;
    TeaInsideApiImpl* impl = liveList().back();
    std::lock_guard<std::mutex> l(impl->m_);
    for (auto& u : impl->config_.units) {
        if (u.sn != sn)
            continue;
        // Setting the current state again returns true with no callback, and an unknown serial
        // returns false. The unplugged flag that replugged uses is not touched.
        if (u.connected != connected) {
            u.connected = connected;
            impl->later([sn, connected](const TeaInsideRegistered& r) {
                if (r.connect_state)
                    r.connect_state->OnDeviceConnectStateUpdate(r.api, sn.c_str(), connected);
            });
        }
        return true;
    }
    return false;
}

}  // namespace TeaInsideSdk
