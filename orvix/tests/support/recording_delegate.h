// A delegate that writes every callback it receives as one line of text,
// e.g. "onGetVideoMode(1)" or "onGetConfigJson({\"a\":1},src=0x0004)", so
// that tests compare what arrived, in order, with one list of strings.
#pragma once

#include <orvix/orvix.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvix_test {

// Formats the low 16 bits as four upper-case hex digits, so 2 gives "0x0002" and 0x12345 gives
// "0x2345"; the eight-byte buffer holds "0x", four digits and the terminator.
inline std::string hex16(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
    return b;
}

// Takes exactly n bytes as text, embedded zero bytes included, so a test compares the payload byte
// for byte; a null pointer gives "<null>" whatever n is.
inline std::string textOf(const uint8_t* p, size_t n)
{
    return p ? std::string(reinterpret_cast<const char*>(p), n) : "<null>";
}

// Writes every field of one record in a fixed order inside brackets, with the type in the same hex
// form as the src values, so two records compare as text.
inline std::string recordText(const orvix::DeviceInformationSt& r)
{
    std::ostringstream o;
    o << "[type=" << hex16(r.deviceType) << ",name=" << r.productName << ",extra=" << r.extraText
      << ",ver=" << r.currentVersion << ",sn=" << r.serialNumber << ",uid=" << r.uniqueId << ",idx=" << r.indexId
      << "]";
    return o.str();
}

// Turns each callback of the delegate base into one line; every line goes through add, under mu_,
// so lines from different callback threads keep the order in which they were appended and waiting
// tests wake on each new one.
template <typename Base> class Recording : public Base
{
public:
    void add(std::string line)
    {
        // The notify happens under the lock after the push, so a waiter that rechecks its
        // predicate always sees the new line.
        std::lock_guard<std::mutex> g(mu_);
        lines_.push_back(std::move(line));
        cv_.notify_all();
    }
    // Returns a copy, so a test can inspect it while callbacks keep arriving.
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return lines_;
    }
    // Also drops the stored records, so after a clear neither a wait nor records() can match
    // anything from before it.
    void clear()
    {
        std::lock_guard<std::mutex> g(mu_);
        lines_.clear();
        records_.clear();
    }
    // Waits until a line equal to `line` arrived; false on time-out.
    bool waitFor(const std::string& line, int timeoutMs = 2000)
    {
        std::unique_lock<std::mutex> g(mu_);
        // The predicate runs before any sleep and scans every line since the last clear, so a line
        // that arrived before the call counts at once; the result is the predicate's value when
        // the wait ends, which makes spurious wake-ups harmless.
        return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& l : lines_)
                if (l == line)
                    return true;
            return false;
        });
    }
    bool waitForCount(size_t n, int timeoutMs = 2000)
    {
        std::unique_lock<std::mutex> g(mu_);
        // Counts all lines since the last clear, not just new ones: after three lines,
        // waitForCount(3) returns true at once.
        return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return lines_.size() >= n; });
    }
    // The device-information records of the last such callback (copied).
    std::vector<orvix::DeviceInformationSt> records() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return records_;
    }

    void onHumanInterfaceEvent(orvix::HIDEvent e) override { add("onHumanInterfaceEvent(" + std::to_string(e) + ")"); }
    void onResetDevice(orvix::ResultState s) override { add("onResetDevice(" + std::to_string(s) + ")"); }
    // The line lists the count, then each record; a null array records the count and ",null", and
    // a count of 0 with a real array gives "onGetDeviceInformation(0)".
    void onGetDeviceInformation(const orvix::DeviceInformationSt* r, uint16_t count) override
    {
        std::string s = "onGetDeviceInformation(" + std::to_string(count);
        if (!r) {
            s += ",null)";
        } else {
            for (uint16_t i = 0; i < count; ++i)
                s += "," + recordText(r[i]);
            s += ")";
        }
        {
            // The records are stored before the line is added, so a test woken by the line already
            // sees them in records().
            std::lock_guard<std::mutex> g(mu_);
            // With a null array the range is empty, so the stored records are cleared rather than
            // kept from an earlier callback.
            records_.assign(r, r ? r + count : r);
        }
        add(s);
    }
    void onDfuStateUpdate(orvix::UpgradeState s) override { add("onDfuStateUpdate(" + std::to_string(s) + ")"); }
    void onDfuProgressUpdate(uint16_t p) override { add("onDfuProgressUpdate(" + std::to_string(p) + ")"); }
    void onGetNoiseSuppressionLevel(orvix::DegreeLevel v) override { value("onGetNoiseSuppressionLevel", v); }
    void onGetReverbrationSuppressionLevel(orvix::DegreeLevel v) override
    {
        value("onGetReverbrationSuppressionLevel", v);
    }
    void onGetEchoCancellationLevel(orvix::DegreeLevel v) override { value("onGetEchoCancellationLevel", v); }
    void onAudioRecordStart(bool started, const orvix::AudioFormat* f) override
    {
        std::ostringstream o;
        // The flag is streamed without boolalpha and so appears as 1 or 0; the format fields are
        // written only when a format is passed.
        o << "onAudioRecordStart(" << started;
        if (f)
            o << ",type=" << f->type << ",rate=" << f->sampleRate << ",ch=" << f->channelNum << ",bits=" << f->bitWidth;
        o << ")";
        add(o.str());
    }
    // Records only the length and the first and last bytes, e.g. three bytes 7, 8, 9 give
    // "onAudioRecordData(len=3,first=7,last=9)".
    void onAudioRecordData(const uint8_t* d, int n) override
    {
        std::ostringstream o;
        o << "onAudioRecordData(len=" << n;
        // d[n - 1] is read only when the data exists and n is positive, so an empty or null buffer
        // records the length alone.
        if (d && n > 0)
            o << ",first=" << int(d[0]) << ",last=" << int(d[n - 1]);
        o << ")";
        add(o.str());
    }
    void onAudioRecordStopped(int v) override { value("onAudioRecordStopped", v); }
    void onGetHidCallState(orvix::EnableState v) override { value("onGetHidCallState", v); }
    void onGetVideoMode(orvix::VideoMode v) override { value("onGetVideoMode", v); }
    void onGetUacState(orvix::EnableState v) override { value("onGetUacState", v); }
    void onGetVideoTrackMode(orvix::VideoTrackMode v) override { value("onGetVideoTrackMode", v); }
    void onGetMirrorState(orvix::EnableState v) override { value("onGetMirrorState", v); }
    void onGetSpeakerTrackDelay(int v) override { value("onGetSpeakerTrackDelay", v); }
    void onGetSplitScreenNumber(int v) override { value("onGetSplitScreenNumber", v); }
    void onGetPowerLineFreq(orvix::PowerlineFreqType v) override { value("onGetPowerLineFreq", v); }
    void onGetFlipState(orvix::EnableState v) override { value("onGetFlipState", v); }
    void onGetDefaultConfigJson(const uint8_t* j, uint16_t n, uint16_t src) override
    {
        text("onGetDefaultConfigJson", j, n, src);
    }
    void onGetConfigJson(const uint8_t* j, uint16_t n, uint16_t src) override { text("onGetConfigJson", j, n, src); }
    // The src goes through hex16, so unit 4 appears as "src=0x0004" in every line that carries a
    // source.
    void onSetConfigJson(int r, uint16_t src) override
    {
        add("onSetConfigJson(" + std::to_string(r) + ",src=" + hex16(src) + ")");
    }
    void onGetAudioMuteState(bool m, uint16_t src) override
    {
        // std::to_string of the bool gives "1" or "0".
        add("onGetAudioMuteState(" + std::to_string(m) + ",src=" + hex16(src) + ")");
    }
    void onGetDereverationAlgParam(int v) override { value("onGetDereverationAlgParam", v); }
    void onGetUsbSpeedMode(int v) override { value("onGetUsbSpeedMode", v); }
    void onGetMuteLightEnhancement(int v) override { value("onGetMuteLightEnhancement", v); }
    void onGetPrivacyEnable(orvix::EnableState v) override { value("onGetPrivacyEnable", v); }
    void onGetOsdMirrorState(orvix::EnableState v) override { value("onGetOsdMirrorState", v); }
    void onGetWdrState(orvix::EnableState v) override { value("onGetWdrState", v); }
    void onAudioInputDetect(const uint8_t* d, uint16_t n) override { text("onAudioInputDetect", d, n); }
    void onAudioBeamReport(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override
    {
        // The four bytes go through std::to_string, so they appear as numbers, not characters.
        add("onAudioBeamReport(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ","
            + std::to_string(d) + ")");
    }
    void onSetManualFocusPosition(orvix::EnableState v) override { value("onSetManualFocusPosition", v); }
    void onGetManualFocusPosition(int v) override { value("onGetManualFocusPosition", v); }
    // value casts to long long first, so the byte prints as a number.
    void onGetBatteryCap(uint8_t v) override { value("onGetBatteryCap", v); }
    void onGetExternalSpeakerConfigJson(const uint8_t* j, uint16_t n, uint16_t src) override
    {
        text("onGetExternalSpeakerConfigJson", j, n, src);
    }
    void onGetImageStyle(int v) override { value("onGetImageStyle", v); }
    void onGetConfigJsonSubIndex(const uint8_t* j, uint16_t n, uint16_t src) override
    {
        text("onGetConfigJsonSubIndex", j, n, src);
    }
    void onFbfParamError(const uint8_t* d, uint16_t n, uint16_t src) override { text("onFbfParamError", d, n, src); }
    void onGetFbfParam(const uint8_t* d, uint16_t n, uint16_t src) override { text("onGetFbfParam", d, n, src); }
    void onSetFbfParamState(orvix::UpgradeState s, uint16_t dst) override
    {
        add("onSetFbfParamState(" + std::to_string(s) + ",dst=" + hex16(dst) + ")");
    }
    void onGetExternalDeviceInfo(const uint8_t* d, uint16_t n) override { text("onGetExternalDeviceInfo", d, n); }
    void onGetConfigJsonBySn(const uint8_t* d, uint16_t n) override { text("onGetConfigJsonBySn", d, n); }
    void onSetConfigJsonBySn(int v) override { value("onSetConfigJsonBySn", v); }
    void onGetSightAngle(int v) override { value("onGetSightAngle", v); }
    void onSetSightAngle(orvix::EnableState v) override { value("onSetSightAngle", v); }
    void onGetAllChannelScanState(int v) override { value("onGetAllChannelScanState", v); }
    void onSetAllChannelScanState(orvix::EnableState v) override { value("onSetAllChannelScanState", v); }
    void onGetVerticalScreenMode(int v) override { value("onGetVerticalScreenMode", v); }
    void onSetVerticalScreenMode(orvix::EnableState v) override { value("onSetVerticalScreenMode", v); }
    void onGetAutoFocusState(int v) override { value("onGetAutoFocusState", v); }
    void onSetAutoFocusState(orvix::EnableState v) override { value("onSetAutoFocusState", v); }
    void onGetStartupPosition(int v) override { value("onGetStartupPosition", v); }
    void onSetStartupPosition(orvix::EnableState v) override { value("onSetStartupPosition", v); }
    void onGetFrameRateSwitch(int v) override { value("onGetFrameRateSwitch", v); }
    void onSetFrameRateSwitch(orvix::EnableState v) override { value("onSetFrameRateSwitch", v); }
    void onGetComboKey(int v) override { value("onGetComboKey", v); }
    void onSetComboKey(orvix::EnableState v) override { value("onSetComboKey", v); }
    void onGetHumanDetectionBlind(int v) override { value("onGetHumanDetectionBlind", v); }
    void onSetHumanDetectionBlind(orvix::EnableState v) override { value("onSetHumanDetectionBlind", v); }
    void onGetAutoShutDown(int v) override { value("onGetAutoShutDown", v); }
    void onSetAutoShutDown(orvix::EnableState v) override { value("onSetAutoShutDown", v); }
    void onGetTipsStatus(int v) override { value("onGetTipsStatus", v); }
    void onSetTipsStatus(orvix::EnableState v) override { value("onSetTipsStatus", v); }
    void onGetPromptToneVolume(int v) override { value("onGetPromptToneVolume", v); }
    void onSetPromptToneVolume(int v) override { value("onSetPromptToneVolume", v); }
    void onGetDefaultVolume(int v) override { value("onGetDefaultVolume", v); }
    void onGetWatermark(orvix::EnableState v) override { value("onGetWatermark", v); }
    void onGetPiPMode(orvix::EnableState v) override { value("onGetPiPMode", v); }
    void onSetDefaultVolume(orvix::EnableState v) override { value("onSetDefaultVolume", v); }
    // The recorded name follows the method's spelling, lowercase g included, and tests must match
    // it as written.
    void ongetAudioEqParam(uint32_t v) override { value("ongetAudioEqParam", v); }
    void onSetAudioEqParam(orvix::EnableState v) override { value("onSetAudioEqParam", v); }
    void onSetAudioEqMode(orvix::EnableState v) override { value("onSetAudioEqMode", v); }
    void ongetAudioEqMode(uint32_t v) override { value("ongetAudioEqMode", v); }
    void onGetRtspStreamUrl(const uint8_t* d, uint16_t n) override { text("onGetRtspStreamUrl", d, n); }
    void onGetIPConfig(uint32_t v) override { value("onGetIPConfig", v); }
    void onGetDHCPState(uint8_t i, orvix::EnableState s) override
    {
        // Index and state both appear as decimal integers.
        add("onGetDHCPState(" + std::to_string(i) + "," + std::to_string(s) + ")");
    }
    void onGetIPAddress(uint8_t i, uint32_t a) override { address("onGetIPAddress", i, a); }
    void onGetNetMask(uint8_t i, uint32_t a) override { address("onGetNetMask", i, a); }
    void onGetGateway(uint8_t i, uint32_t a) override { address("onGetGateway", i, a); }
    void onGetMacAddress(uint8_t i, uint64_t mac) override
    {
        char b[32];
        // At least twelve upper-case hex digits, zero-padded: 0x1A2B gives "0x000000001A2B"; a
        // larger value prints more digits rather than being cut.
        std::snprintf(b, sizeof b, "0x%012llX", static_cast<unsigned long long>(mac));
        add("onGetMacAddress(" + std::to_string(i) + "," + b + ")");
    }
    void onGetViscaUdpPort(uint32_t v) override { value("onGetViscaUdpPort", v); }
    void onGetPositionNumberJson(const uint8_t* j, uint16_t n, uint16_t src) override
    {
        text("onGetPositionNumberJson", j, n, src);
    }
    void onGetWifi(const uint8_t* d, uint16_t n) override { text("onGetWifi", d, n); }
    // No arguments, so the line is always exactly "onSetWifi()".
    void onSetWifi() override { add("onSetWifi()"); }

protected:
    // The cast to long long lets enums, bools, bytes and 32-bit unsigned values all print as plain
    // decimal integers; any uint32_t fits without a change of sign, so value 3 of an enum gives
    // "name(3)".
    template <typename T> void value(const char* name, T v)
    {
        add(std::string(name) + "(" + std::to_string(static_cast<long long>(v)) + ")");
    }
    void text(const char* name, const uint8_t* d, uint16_t n) { add(std::string(name) + "(" + textOf(d, n) + ")"); }
    // Same as the plain form, with the source appended in hex16 form, as in
    // "onGetConfigJson({\"a\":1},src=0x0004)".
    void text(const char* name, const uint8_t* d, uint16_t n, uint16_t src)
    {
        add(std::string(name) + "(" + textOf(d, n) + ",src=" + hex16(src) + ")");
    }
    void address(const char* name, uint8_t i, uint32_t a)
    {
        char b[16];
        // Always eight upper-case hex digits, with no dotted form: an address of 1 gives
        // "0x00000001".
        std::snprintf(b, sizeof b, "0x%08X", a);
        add(std::string(name) + "(" + std::to_string(i) + "," + b + ")");
    }

    // Mutable so that the const lines() and records() can lock it; it guards both vectors and is
    // the mutex cv_ waits with.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    // Every recorded line in arrival order since the last clear.
    std::vector<std::string> lines_;
    // Holds only the records of the latest device-information callback; each such callback
    // replaces them.
    std::vector<orvix::DeviceInformationSt> records_;
};

// The plain delegate and the extended one, both recording.
using RecordingDelegate = Recording<orvix::EventCallbackDelegate>;

// Records the extended delegate's further callbacks in the same line format as the base overrides.
class RecordingDelegateEx : public Recording<orvix::EventCallbackDelegateEx>
{
public:
    // The bool goes through value, so it is recorded as 1 or 0.
    void onGetGyroSlopeAngle(bool v) override { value("onGetGyroSlopeAngle", v); }
    void onSDCardTestState(orvix::TestTaskResult r) override { value("onSDCardTestState", r); }
    void onWifiTestState(orvix::TestTaskResult r) override { value("onWifiTestState", r); }
    void onBluetoothTestState(orvix::TestTaskResult r) override { value("onBluetoothTestState", r); }
    void onBadFlashBlockTestState(orvix::TestTaskResult r) override { value("onBadFlashBlockTestState", r); }
};

}  // namespace orvix_test
