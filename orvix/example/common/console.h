// Shared pieces of the console programs: the wait semaphore, whole-line
// output and the example callback classes.
#pragma once

#include <atomic>
#include <orvix/orvix.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace example {

// Divides every pause of the console programs; 1 unless the explicit test
// setting VYRNOS_TEST_TIME_SCALE asks for faster runs.
double timeScale();

// Process-wide counting semaphore. wait(s) with nothing posting is a pause of s seconds.
class WaitSemaphore
{
public:
    static WaitSemaphore& instance();
    void wait(int seconds);
    void post();

private:
    int count_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
};

inline void waitSem(int seconds)
{
    WaitSemaphore::instance().wait(seconds);
}
inline void postSem()
{
    WaitSemaphore::instance().post();
}

// UTF-8 of a wide text (serial numbers come from hidapi as wchar_t).
std::string utf8(const wchar_t* w);

// Writes one whole line to stdout or stderr; lines from different threads
// never interleave. Every line the programs print passes here and is escaped
// as the program's log escapes its lines (common/textescape): a device's
// serial number, product or version, a path or a file name can neither
// drive the terminal nor start a line of its own.
void writeLine(FILE* stream, const std::string& line);
// Several lines as one block, each escaped so.
void writeLines(FILE* stream, const std::vector<std::string>& lines);

// Builds a line with << and prints it whole when it goes out of scope.
class Line
{
public:
    explicit Line(FILE* stream = stdout) : stream_(stream) {}
    ~Line() { writeLine(stream_, os_.str()); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    template <typename T> Line& operator<<(const T& v)
    {
        os_ << v;
        return *this;
    }

private:
    FILE* stream_;
    std::ostringstream os_;
};

inline Line out()
{
    return Line(stdout);
}
inline Line err()
{
    return Line(stderr);
}

// A fixed-size text field of a device record, up to its first NUL.
std::string fieldText(const char* field, size_t size);

// "device id: N" and the five texts of each record, one per line; a null
// record array (more units than one reply carries) gives the count only.
std::vector<std::string> deviceRecordLines(const orvix::DeviceInformationSt* records, uint16_t count,
                                           bool withHeader);
// Prints that text as one block: lines of other threads never land inside it.
void printDeviceRecords(const orvix::DeviceInformationSt* records, uint16_t count, bool withHeader);

// What is wrong with a firmware file ("missing", ...), for messages.
const char* firmwareProblem(orvix::FirmwareFileCheck check);

const char* hidEventName(orvix::HIDEvent e);
const char* dfuStateText(int state, bool longForm);

class CommonEventCbEx : public orvix::EventCallbackDelegate
{
public:
    void onHumanInterfaceEvent(orvix::HIDEvent e) override;
    void onResetDevice(orvix::ResultState) override;
    void onGetDeviceInformation(const orvix::DeviceInformationSt* records, uint16_t count) override;
    void onDfuStateUpdate(orvix::UpgradeState state) override;
    void onDfuProgressUpdate(uint16_t percent) override;
    void onGetConfigJson(const uint8_t* json, uint16_t length, uint16_t src) override;

    // The last upgrade state reported (-1 before any), so the program can
    // say through its exit status whether the upgrade really succeeded.
    int lastDfuState() const { return lastDfuState_.load(); }

private:
    std::atomic<int> lastDfuState_{-1};
};

class EventCbEx : public orvix::EventCallbackDelegateEx
{
public:
    ~EventCbEx() override;
    void onHumanInterfaceEvent(orvix::HIDEvent e) override;
    void onResetDevice(orvix::ResultState) override;
    void onGetDeviceInformation(const orvix::DeviceInformationSt* records, uint16_t count) override;
    void onDfuStateUpdate(orvix::UpgradeState state) override;
    void onDfuProgressUpdate(uint16_t percent) override;
    void onGetConfigJson(const uint8_t* json, uint16_t length, uint16_t src) override;
    void onGetNoiseSuppressionLevel(orvix::DegreeLevel level) override;
    void onGetReverbrationSuppressionLevel(orvix::DegreeLevel level) override;
    void onGetEchoCancellationLevel(orvix::DegreeLevel level) override;
    void onAudioRecordStart(bool started, const orvix::AudioFormat* format) override;
    void onAudioRecordData(const uint8_t* data, int length) override;
    void onAudioRecordStopped(int result) override;
    void onSDCardTestState(orvix::TestTaskResult r) override;
    void onWifiTestState(orvix::TestTaskResult r) override;
    void onBluetoothTestState(orvix::TestTaskResult r) override;
    void onBadFlashBlockTestState(orvix::TestTaskResult r) override;

private:
    FILE* record_ = nullptr;
};

}  // namespace example
