/*
 * Shares what the console example programs need: a time scale read once from the environment, a
 * process-wide counting semaphore, escaped whole-line output, and text for device records,
 * firmware checks, HID events and upgrade states. All output here goes through writeLocked under
 * one global mutex, so no line or block is split by another thread. The two callback classes print
 * each library event. Their upgrade-state handlers pass through finalState, which posts the
 * semaphore on success or failure so a program blocked in waitSem can go on.
 */
#include "console.h"

#include "textescape/textescape.h"

#include <chrono>
#include <cstdlib>
#include <cwchar>

namespace example {

double timeScale()
{
    // Computed once, on the first call, so the variable is read a single time and later changes
    // are ignored; "4" gives 4.0, while "0.5" (below 1) and "3x" (trailing text) both give 1.0.
    static const double scale = [] {
        const char* v = std::getenv("VYRNOS_TEST_TIME_SCALE");
        if (!v || !*v)
            return 1.0;
        char* end = nullptr;
        double d = std::strtod(v, &end);
        return (end && *end == '\0' && d >= 1.0) ? d : 1.0;
    }();
    return scale;
}

WaitSemaphore& WaitSemaphore::instance()
{
    static WaitSemaphore s;
    return s;
}

void WaitSemaphore::wait(int seconds)
{
    std::unique_lock<std::mutex> lk(mu_);
    // The count drops before any wait, so a post that came first is consumed without blocking:
    // post then wait takes it from 1 to 0 and returns. With nothing posted it goes from 0 to -1
    // and waits; seconds of 0 or less return at once but still consume.
    --count_;
    if (count_ < 0 && seconds > 0) {
        // One wait only: a signal or the time-out ends it, and the count is not restored.
        auto d = std::chrono::duration<double>(seconds / timeScale());
        // Scaled: 5 seconds with a scale of 4 waits at most 1.25 s, that is 1250000 microseconds.
        cv_.wait_for(lk, std::chrono::duration_cast<std::chrono::microseconds>(d));
    }
}

void WaitSemaphore::post()
{
    std::lock_guard<std::mutex> g(mu_);
    ++count_;
    // Only a count still at or below zero after the increment means a waiter drove it negative, so
    // only then is one waiter woken; -1 becomes 0 and wakes it.
    if (count_ <= 0)
        cv_.notify_one();
}

std::string utf8(const wchar_t* w)
{
    return vyrnos::textescape::utf8FromWide(w);
}

namespace {
// Taken by both writeLine and writeLines, so a single line never lands inside a block.
std::mutex g_outputMutex;

void writeLocked(FILE* stream, const std::string& line)
{
    // The escaped form is what gets written; the newline after it is added here, not taken from
    // the text.
    const std::string shown = vyrnos::textescape::escapeUtf8(line);
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fputc('\n', stream);
}
}  // namespace

void writeLine(FILE* stream, const std::string& line)
{
    std::lock_guard<std::mutex> g(g_outputMutex);
    writeLocked(stream, line);
    // Flushed on every call, and in writeLines once after the whole block, so output shows at once
    // even when stdout is a pipe.
    std::fflush(stream);
}

void writeLines(FILE* stream, const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> g(g_outputMutex);
    for (const std::string& line : lines)
        writeLocked(stream, line);
    std::fflush(stream);
}

std::string fieldText(const char* field, size_t size)
{
    size_t n = 0;
    // Stops at the first NUL or at size, whichever comes first, so a field that fills its array
    // with no terminator is read in bounds: size 4 holding "ab\0x" gives "ab", holding "abcd"
    // gives "abcd".
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

std::vector<std::string> deviceRecordLines(const orvix::DeviceInformationSt* records, uint16_t count,
                                           bool withHeader)
{
    std::vector<std::string> lines;
    auto line = [&](std::string s) { lines.push_back(std::move(s)); };
    if (withHeader)
        line("Async get device info as below:");
    // A null array still reports the count, so the caller learns how many units there were without
    // any records.
    if (!records) {
        line("device count: " + std::to_string(count) + " (too many units for one answer)");
        return lines;
    }
    // Each record becomes six lines: its index, then extra text, product name, serial number,
    // current version and unique id.
    for (uint16_t i = 0; i < count; ++i) {
        const auto& r = records[i];
        line("device id: " + std::to_string(i));
        line(fieldText(r.extraText, sizeof r.extraText));
        line(fieldText(r.productName, sizeof r.productName));
        line(fieldText(r.serialNumber, sizeof r.serialNumber));
        line(fieldText(r.currentVersion, sizeof r.currentVersion));
        line(fieldText(r.uniqueId, sizeof r.uniqueId));
    }
    return lines;
}

void printDeviceRecords(const orvix::DeviceInformationSt* records, uint16_t count, bool withHeader)
{
    writeLines(stdout, deviceRecordLines(records, count, withHeader));
}

const char* firmwareProblem(orvix::FirmwareFileCheck check)
{
    switch (check) {
    case orvix::FIRMWARE_FILE_OK:
        return "fine";
    case orvix::FIRMWARE_FILE_MISSING:
        return "missing";
    case orvix::FIRMWARE_FILE_UNREADABLE:
        return "unreadable";
    case orvix::FIRMWARE_FILE_NOT_CONTAINER:
        return "not a firmware container (for this strategy)";
    case orvix::FIRMWARE_FILE_DAMAGED:
        return "a damaged firmware container (a block does not match its digest)";
    case orvix::FIRMWARE_FILE_BAD_STRATEGY:
        return "not checked: unknown strategy";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast into the
    // enum.
    return "unusable";
}

const char* hidEventName(orvix::HIDEvent e)
{
    switch (e) {
    case orvix::DEVICE_MUTE:
        return "DEVICE_MUTE";
    case orvix::DEVICE_UNMUTE:
        return "DEVICE_UNMUTE";
    case orvix::DEVICE_ANSWER:
        return "DEVICE_ANSWER";
    case orvix::DEVICE_HANG_UP:
        return "DEVICE_HANG_UP";
    case orvix::DEVICE_VOL_DOWN:
        return "DEVICE_VOL_DOWN";
    case orvix::DEVICE_VOL_UP:
        return "DEVICE_VOL_UP";
    }
    return "UNKNOWN";
}

const char* dfuStateText(int state, bool longForm)
{
    // States 0 to 4 run from ready through transfer and verify to success or failure; only the
    // last two have a long form, and any other number gives an empty text.
    switch (state) {
    case 0:
        return "Data is ready, start to transfer";
    case 1:
        return "Data is transferring";
    case 2:
        return "Data is verifying";
    case 3:
        return longForm ? "Upgrade is success" : "Upgrade success";
    case 4:
        return longForm ? "Upgrade is Failed" : "Upgrade Failed";
    default:
        return "";
    }
}

namespace {
// On success (3) it first waits on the shared semaphore for up to 5 scaled seconds, then posts; on
// failure (4) it posts at once; any other state posts nothing.
void finalState(int state)
{
    if (state == 3) {
        waitSem(5);
        postSem();
    } else if (state == 4) {
        postSem();
    }
}
void printConfig(const uint8_t* json, uint16_t length, uint16_t src)
{
    // A null pointer gives an empty text whatever the length; otherwise exactly length bytes are
    // taken, so the JSON needs no terminating NUL.
    std::string text(json ? reinterpret_cast<const char*>(json) : "", json ? length : 0);
    writeLines(stdout, {"config json from src = " + std::to_string(src), " config json content = ", text});
}
}  // namespace

void CommonEventCbEx::onHumanInterfaceEvent(orvix::HIDEvent e)
{
    out() << "Hid on listen >  " << hidEventName(e);
}
void CommonEventCbEx::onResetDevice(orvix::ResultState)
{
    out() << "reset device successfully";
}
void CommonEventCbEx::onGetDeviceInformation(const orvix::DeviceInformationSt* r, uint16_t n)
{
    printDeviceRecords(r, n, true);
}
void CommonEventCbEx::onDfuStateUpdate(orvix::UpgradeState s)
{
    out() << "DfuStateUpdate > " << static_cast<int>(s) << " " << dfuStateText(s, false);
    // Stored before finalState posts the semaphore, so a thread woken by that post reads the state
    // that woke it.
    lastDfuState_.store(static_cast<int>(s));
    finalState(s);
}
void CommonEventCbEx::onDfuProgressUpdate(uint16_t p)
{
    out() << "DFU progress  = " << p;
}
void CommonEventCbEx::onGetConfigJson(const uint8_t* json, uint16_t length, uint16_t src)
{
    printConfig(json, length, src);
}

EventCbEx::~EventCbEx()
{
    if (record_)
        std::fclose(record_);
}
void EventCbEx::onHumanInterfaceEvent(orvix::HIDEvent e)
{
    out() << "Hid on listen >  " << hidEventName(e);
}
void EventCbEx::onResetDevice(orvix::ResultState)
{
    out() << "reset device successfully";
}
void EventCbEx::onGetDeviceInformation(const orvix::DeviceInformationSt* r, uint16_t n)
{
    // Unlike CommonEventCbEx, no header line comes before the records.
    printDeviceRecords(r, n, false);
}
void EventCbEx::onDfuStateUpdate(orvix::UpgradeState s)
{
    out() << "DfuStateUpdate > " << static_cast<int>(s) << " " << dfuStateText(s, true);
    finalState(s);
}
void EventCbEx::onDfuProgressUpdate(uint16_t p)
{
    out() << "DFU UPGRADE PROGRESS  = " << p;
}
void EventCbEx::onGetConfigJson(const uint8_t* json, uint16_t length, uint16_t src)
{
    printConfig(json, length, src);
}
void EventCbEx::onGetNoiseSuppressionLevel(orvix::DegreeLevel l)
{
    out() << "ANS LEVEL  = " << static_cast<int>(l);
}
void EventCbEx::onGetReverbrationSuppressionLevel(orvix::DegreeLevel l)
{
    out() << "Reverb LEVEL  = " << static_cast<int>(l);
}
void EventCbEx::onGetEchoCancellationLevel(orvix::DegreeLevel l)
{
    out() << "AEC LEVEL  = " << static_cast<int>(l);
}
void EventCbEx::onAudioRecordStart(bool started, const orvix::AudioFormat* f)
{
    out() << "Device Supported Record " << started;
    out() << "Device Record AudioFormat: ";
    if (!f)
        return;
    out() << "   Audio type: " << f->type;
    out() << "   Samplerate: " << f->sampleRate;
    out() << "  Channel num: " << f->channelNum;
    out() << "    Bit Width: " << f->bitWidth;
}
void EventCbEx::onAudioRecordData(const uint8_t* data, int length)
{
    // Opened lazily on the first chunk, truncating any earlier recording; if the open fails, every
    // later chunk tries again and logs again.
    if (!record_) {
        record_ = std::fopen("rec_file.pcm", "wb");
        out() << "Open File To Record Data.";
        if (!record_) {
            err() << "cannot open rec_file.pcm for writing";
            return;
        }
    }
    if (data && length > 0)
        std::fwrite(data, 1, static_cast<size_t>(length), record_);
}
void EventCbEx::onAudioRecordStopped(int result)
{
    // The file stays open here; only the destructor closes it.
    out() << "Stop Rec to Close File, result = " << result;
}
void EventCbEx::onSDCardTestState(orvix::TestTaskResult r)
{
    out() << "SDCARD TEST RESULT = " << static_cast<int>(r);
}
void EventCbEx::onWifiTestState(orvix::TestTaskResult r)
{
    out() << "WIFI TEST RESULT = " << static_cast<int>(r);
}
void EventCbEx::onBluetoothTestState(orvix::TestTaskResult r)
{
    out() << "BLE TEST RESULT = " << static_cast<int>(r);
}
void EventCbEx::onBadFlashBlockTestState(orvix::TestTaskResult r)
{
    out() << "BAD FB TEST RESULT = " << static_cast<int>(r);
}

}  // namespace example
