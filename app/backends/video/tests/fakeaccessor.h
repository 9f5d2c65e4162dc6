// A DeviceAccessorEx that records every call as "name(arg,arg)" and answers
// with a settable result, for what the simulator cannot show: argument
// conversions of the forwarding and refused upgrade starts. The overrides
// follow orvix.h one to one.
#pragma once

#include <orvix/orvix.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Every override funnels through record(), which appends one text entry to log and returns the
// result stored for that name. Calls that return void or a non-int value only leave an entry. log,
// results and cb share the single mutex mu, so calls made from other threads and reads from the
// test thread stay consistent.
class FakeAccessor : public orvix::DeviceAccessorEx
{
public:
    using DeviceInformationSt = orvix::DeviceInformationSt;
    using DegreeLevel = orvix::DegreeLevel;
    using EnableState = orvix::EnableState;
    using VideoMode = orvix::VideoMode;
    using VideoTrackMode = orvix::VideoTrackMode;
    using PowerlineFreqType = orvix::PowerlineFreqType;
    using TestTaskCommand = orvix::TestTaskCommand;
    using UpdateStrategy = orvix::UpdateStrategy;
    using orvix::DeviceAccessorEx::startAudioRecord;
    FakeAccessor() = default;
    // If a test points destroyed at its own bool, it can see when the owner of the accessor
    // deletes it; the bool must outlive the fake.
    ~FakeAccessor() override
    {
        if (destroyed)
            *destroyed = true;
    }

    // Returns a copy taken under the lock, in call order, for example "setQueueMode(true)"
    // followed by "setAudioMuteState(false,2)".
    QStringList calls() const
    {
        std::lock_guard<std::mutex> g(mu);
        return log;
    }
    // Only the call log is emptied; results, the registered delegate, syncConfigAnswer and onStart
    // are kept.
    void clear()
    {
        std::lock_guard<std::mutex> g(mu);
        log.clear();
    }
    // Result of one operation (0 unless set).
    void setResult(const char* name, int r)
    {
        std::lock_guard<std::mutex> g(mu);
        // Results are keyed by name only, so both startFirmwareUpgrade overloads share one result,
        // and so do both startAudioRecord overloads; setting a name again replaces its earlier
        // result.
        results[name] = r;
    }
    // Returns the delegate from the last registerCbDelegate, or null before any registration and
    // after unregisterCbDelegate, so a test can reach the delegate the code under test handed
    // over.
    orvix::EventCallbackDelegate* delegate() const
    {
        std::lock_guard<std::mutex> g(mu);
        return cb;
    }
    // Null by default, in which case the destructor writes nothing.
    bool* destroyed = nullptr;
    // What syncGetConfigJson answers (empty: as after a time-out).
    std::string syncConfigAnswer;
    // Runs inside startFirmwareUpgrade(path) before it returns, where the
    // library reports its first states on the calling thread.
    std::function<void()> onStart;

    // The pointer is only stored; the fake never deletes it.
    void registerCbDelegate(orvix::EventCallbackDelegate* d) override
    {
        {
            // The lock is released before record() runs, because record() locks the same
            // non-recursive mutex and would deadlock if mu were still held.
            std::lock_guard<std::mutex> g(mu);
            cb = d;
        }
        record("registerCbDelegate", {});
    }
    // cb is cleared whatever pointer is passed, so unregistering any delegate drops the current
    // one. The lock is again scoped apart from record().
    void unregisterCbDelegate(orvix::EventCallbackDelegate*) override
    {
        {
            std::lock_guard<std::mutex> g(mu);
            cb = nullptr;
        }
        record("unregisterCbDelegate", {});
    }
    // The bitmap is logged as lowercase two-digit hex per byte followed by the length. For
    // example, bytes 0x01 and 0xab with length 2 give "setUpgradeDeviceUltraDst(01ab,2)", and
    // length 0 gives "setUpgradeDeviceUltraDst(,0)".
    void setUpgradeDeviceUltraDst(const uint8_t* bitmap, int length) override
    {
        QString hex;
        for (int i = 0; i < length; ++i)
            hex += QString::asprintf("%02x", bitmap[i]);
        record("setUpgradeDeviceUltraDst", {hex, QString::number(length)});
    }
    // The call is recorded before onStart runs, so onStart already finds it in the log. The path
    // is decoded with the local 8-bit encoding, unlike the other strings, which are read as UTF-8.
    int startFirmwareUpgrade(const char* path) override
    {
        const int r = record("startFirmwareUpgrade", {QString::fromLocal8Bit(path)});
        // onStart runs on the calling thread before the result is returned, so anything it reports
        // reaches the code under test before that code sees the return value.
        if (onStart)
            onStart();
        return r;
    }

    // These void setters only leave a log entry; setResult has no effect on them.
    void setQueueMode(bool a0) override { record("setQueueMode", {arg(a0)}); }
    void setUpgradeStrategy(UpdateStrategy a0) override { record("setUpgradeStrategy", {arg(a0)}); }
    void setUpgradeDeviceDst(uint16_t a0) override { record("setUpgradeDeviceDst", {arg(a0)}); }
    void setUpdatePacketInterval(uint16_t a0) override { record("setUpdatePacketInterval", {arg(a0)}); }
    void setUpgradeUltraDstEnabled(EnableState a0) override { record("setUpgradeUltraDstEnabled", {arg(a0)}); }
    // The buffer is logged as text up to its first NUL byte, not limited by length; length goes
    // through the uint64_t formatter.
    int startFirmwareUpgrade(const char* buffer, uint64_t length) override
    {
        return record("startFirmwareUpgrade", {arg(buffer), arg(length)});
    }
    int resetDevice() override { return record("resetDevice", {}); }
    int getDeviceInfo() override { return record("getDeviceInfo", {}); }
    // The call always returns an empty list and ignores setResult.
    std::vector<DeviceInformationSt> syncGetDeviceInfo() override
    {
        record("syncGetDeviceInfo", {});
        return {};
    }
    // Enum arguments such as DegreeLevel and EnableState go through the template arg and are
    // logged as their numeric value, not by name.
    int setNoiseSuppressionLevel(DegreeLevel a0) override { return record("setNoiseSuppressionLevel", {arg(a0)}); }
    int getNoiseSuppressionLevel() override { return record("getNoiseSuppressionLevel", {}); }
    int setReverberationSuppressionLevel(DegreeLevel a0) override
    {
        return record("setReverberationSuppressionLevel", {arg(a0)});
    }
    int getReverberationSuppressionLevel() override { return record("getReverberationSuppressionLevel", {}); }
    int setEchoCancellationLevel(DegreeLevel a0) override { return record("setEchoCancellationLevel", {arg(a0)}); }
    int getEchoCancellationLevel() override { return record("getEchoCancellationLevel", {}); }
    int resetAudioAlgorithmParams() override { return record("resetAudioAlgorithmParams", {}); }
    // Both startAudioRecord overloads log the same name, so an entry shows only the argument
    // value, not which overload was called.
    int startAudioRecord(uint16_t a0) override { return record("startAudioRecord", {arg(a0)}); }
    int stopAudioRecord() override { return record("stopAudioRecord", {}); }
    int getHidCallState() override { return record("getHidCallState", {}); }
    int setHidCallState(EnableState a0) override { return record("setHidCallState", {arg(a0)}); }
    int setVideoMode(VideoMode a0) override { return record("setVideoMode", {arg(a0)}); }
    int getVideoMode() override { return record("getVideoMode", {}); }
    int setVideoTrackMode(VideoTrackMode a0) override { return record("setVideoTrackMode", {arg(a0)}); }
    int getVideoTrackMode() override { return record("getVideoTrackMode", {}); }
    int getUacState() override { return record("getUacState", {}); }
    int setUacState(EnableState a0) override { return record("setUacState", {arg(a0)}); }
    int setMirrorState(EnableState a0) override { return record("setMirrorState", {arg(a0)}); }
    int getMirrorState() override { return record("getMirrorState", {}); }
    int setSpeakerTrackDelay(uint32_t a0) override { return record("setSpeakerTrackDelay", {arg(a0)}); }
    int getSpeakerTrackDelay() override { return record("getSpeakerTrackDelay", {}); }
    int setSplitScreenNumber(uint32_t a0) override { return record("setSplitScreenNumber", {arg(a0)}); }
    int getSplitScreenNumber() override { return record("getSplitScreenNumber", {}); }
    int setPowerLineFreq(PowerlineFreqType a0) override { return record("setPowerLineFreq", {arg(a0)}); }
    int getPowerLineFreq() override { return record("getPowerLineFreq", {}); }
    int setFlipState(EnableState a0) override { return record("setFlipState", {arg(a0)}); }
    int getFlipState() override { return record("getFlipState", {}); }
    int setWatermark(EnableState a0) override { return record("setWatermark", {arg(a0)}); }
    int getWatermark() override { return record("getWatermark", {}); }
    int setPiPMode(EnableState a0) override { return record("setPiPMode", {arg(a0)}); }
    int getPiPMode() override { return record("getPiPMode", {}); }
    // json is logged as UTF-8 text up to its first NUL, while length and dst are logged as
    // numbers; a 5-byte json "{\"a\"}" with dst 3 gives "setConfigJson({\"a\"},5,3)".
    int setConfigJson(const char* json, uint64_t length, uint16_t dst) override
    {
        return record("setConfigJson", {arg(json), arg(length), arg(dst)});
    }
    int getConfigJson(uint16_t dst) override { return record("getConfigJson", {arg(dst)}); }
    // dst is logged but does not influence the answer. An empty syncConfigAnswer is returned as
    // is, and setResult does not affect this call.
    std::string syncGetConfigJson(uint16_t dst) override
    {
        record("syncGetConfigJson", {arg(dst)});
        return syncConfigAnswer;
    }
    int setDefaultConfigJson(uint16_t dst) override { return record("setDefaultConfigJson", {arg(dst)}); }
    int getDefaultConfigJson(uint16_t dst) override { return record("getDefaultConfigJson", {arg(dst)}); }
    // bool arguments are logged as "true" or "false", not 1 or 0.
    int setAudioMuteState(bool mute, uint16_t dst) override
    {
        return record("setAudioMuteState", {arg(mute), arg(dst)});
    }
    int getAudioMuteState(uint16_t dst) override { return record("getAudioMuteState", {arg(dst)}); }
    int getDereverationAlgParam() override { return record("getDereverationAlgParam", {}); }
    int setDereverationAlgParam(int a0) override { return record("setDereverationAlgParam", {arg(a0)}); }
    int reboot() override { return record("reboot", {}); }
    int getUsbSpeedMode() override { return record("getUsbSpeedMode", {}); }
    int setUsbSpeedMode(int a0) override { return record("setUsbSpeedMode", {arg(a0)}); }
    int getMuteLightEnhancement() override { return record("getMuteLightEnhancement", {}); }
    int setMuteLightEnhancement(int a0) override { return record("setMuteLightEnhancement", {arg(a0)}); }
    int getOsdMirrorState() override { return record("getOsdMirrorState", {}); }
    int setOsdMirrorState(EnableState a0) override { return record("setOsdMirrorState", {arg(a0)}); }
    int getPrivacyEnable() override { return record("getPrivacyEnable", {}); }
    int setPrivacyEnable(EnableState a0) override { return record("setPrivacyEnable", {arg(a0)}); }
    int getWdrState() override { return record("getWdrState", {}); }
    int setWdrState(EnableState a0) override { return record("setWdrState", {arg(a0)}); }
    int setRtspStreamUrl(const char* url, uint64_t length) override
    {
        return record("setRtspStreamUrl", {arg(url), arg(length)});
    }
    int getRtspStreamUrl() override { return record("getRtspStreamUrl", {}); }
    int getIPConfig() override { return record("getIPConfig", {}); }
    // uint8_t indexes go through the template arg and print as numbers, so index 1 shows as "1"
    // rather than as a character.
    int setDHCPState(uint8_t index, EnableState a1) override { return record("setDHCPState", {arg(index), arg(a1)}); }
    int getDHCPState(uint8_t index) override { return record("getDHCPState", {arg(index)}); }
    // Addresses are logged as one plain decimal number, with no dotted form.
    int setIPAddress(uint8_t index, uint32_t address) override
    {
        return record("setIPAddress", {arg(index), arg(address)});
    }
    int getIPAddress(uint8_t index) override { return record("getIPAddress", {arg(index)}); }
    int setNetmask(uint8_t index, uint32_t mask) override { return record("setNetmask", {arg(index), arg(mask)}); }
    int getNetmask(uint8_t index) override { return record("getNetmask", {arg(index)}); }
    int setGateway(uint8_t index, uint32_t address) override
    {
        return record("setGateway", {arg(index), arg(address)});
    }
    int getGateway(uint8_t index) override { return record("getGateway", {arg(index)}); }
    // mac uses the uint64_t formatter, so values above the signed 64-bit maximum still print as
    // positive numbers.
    int setMacAddress(uint8_t index, uint64_t mac) override { return record("setMacAddress", {arg(index), arg(mac)}); }
    int getMacAddress(uint8_t index) override { return record("getMacAddress", {arg(index)}); }
    int setViscaUdpPort(uint32_t port) override { return record("setViscaUdpPort", {arg(port)}); }
    int getViscaUdpPort() override { return record("getViscaUdpPort", {}); }
    int setManualFocusPosition(uint32_t a0) override { return record("setManualFocusPosition", {arg(a0)}); }
    int getManualFocusPosition() override { return record("getManualFocusPosition", {}); }
    int audioInputDetect(EnableState a0) override { return record("audioInputDetect", {arg(a0)}); }
    int audioBeamReport(EnableState a0) override { return record("audioBeamReport", {arg(a0)}); }
    int setBTRestore() override { return record("setBTRestore", {}); }
    int getBatteryCap() override { return record("getBatteryCap", {}); }
    int getExternalSpeakerConfigJson(uint16_t dst) override
    {
        return record("getExternalSpeakerConfigJson", {arg(dst)});
    }
    int setExternalSpeakerConfigJson(const char* json, uint64_t length, uint16_t dst) override
    {
        return record("setExternalSpeakerConfigJson", {arg(json), arg(length), arg(dst)});
    }
    int setImageStyle(uint32_t a0) override { return record("setImageStyle", {arg(a0)}); }
    int getImageStyle() override { return record("getImageStyle", {}); }
    // Only the presence of the mask is logged, as "<bytes>" or "<null>"; its contents are not
    // recorded, unlike the hex dump in setUpgradeDeviceUltraDst.
    int getConfigJsonSubIndex(const uint8_t* mask, uint64_t length) override
    {
        return record("getConfigJsonSubIndex", {arg(mask), arg(length)});
    }
    // Four arguments are logged in order: json text, json length, mask presence and mask length.
    int setConfigJsonSubIndex(const char* json, uint64_t length, const uint8_t* mask, uint64_t maskLength) override
    {
        return record("setConfigJsonSubIndex", {arg(json), arg(length), arg(mask), arg(maskLength)});
    }
    int getExternalDeviceInfo() override { return record("getExternalDeviceInfo", {}); }
    int getPositionNumberJson(uint16_t dst) override { return record("getPositionNumberJson", {arg(dst)}); }
    int setPositionNumberJson(const char* json, uint64_t length, uint16_t dst) override
    {
        return record("setPositionNumberJson", {arg(json), arg(length), arg(dst)});
    }
    // A null ssid shows as "<null>", and the int length prints as a signed number.
    int setNoltWifiSSID(const char* ssid, int length) override
    {
        return record("setNoltWifiSSID", {arg(ssid), arg(length)});
    }
    int getNoltWifiSSID() override { return record("getNoltWifiSSID", {}); }
    int setFbfParam(const char* path, uint16_t dst) override { return record("setFbfParam", {arg(path), arg(dst)}); }
    int getFbfParam(uint16_t dst) override { return record("getFbfParam", {arg(dst)}); }
    int setConfigJsonBySn(const char* text, uint64_t length) override
    {
        return record("setConfigJsonBySn", {arg(text), arg(length)});
    }
    int getConfigJsonBySn(const char* text, uint64_t length) override
    {
        return record("getConfigJsonBySn", {arg(text), arg(length)});
    }
    int getSightAngle() override { return record("getSightAngle", {}); }
    int setSightAngle(int a0) override { return record("setSightAngle", {arg(a0)}); }
    int getAllChannelScanState() override { return record("getAllChannelScanState", {}); }
    int setAllChannelScanState(EnableState a0) override { return record("setAllChannelScanState", {arg(a0)}); }
    int getVerticalScreenMode() override { return record("getVerticalScreenMode", {}); }
    int setVerticalScreenMode(EnableState a0) override { return record("setVerticalScreenMode", {arg(a0)}); }
    int getAutoFocusState() override { return record("getAutoFocusState", {}); }
    int setAutoFocusState(EnableState a0) override { return record("setAutoFocusState", {arg(a0)}); }
    int getStartupPosition() override { return record("getStartupPosition", {}); }
    int setStartupPosition(EnableState a0) override { return record("setStartupPosition", {arg(a0)}); }
    int getFrameRateSwitch() override { return record("getFrameRateSwitch", {}); }
    int setFrameRateSwitch(EnableState a0) override { return record("setFrameRateSwitch", {arg(a0)}); }
    int getComboKey() override { return record("getComboKey", {}); }
    int setComboKey(EnableState a0) override { return record("setComboKey", {arg(a0)}); }
    int getHumanDetectionBlind() override { return record("getHumanDetectionBlind", {}); }
    int setHumanDetectionBlind(EnableState a0) override { return record("setHumanDetectionBlind", {arg(a0)}); }
    int getAutoShutDown() override { return record("getAutoShutDown", {}); }
    int setAutoShutDown(int a0) override { return record("setAutoShutDown", {arg(a0)}); }
    int getTipsStatus() override { return record("getTipsStatus", {}); }
    int setTipsStatus(EnableState a0) override { return record("setTipsStatus", {arg(a0)}); }
    int getPromptToneVolume() override { return record("getPromptToneVolume", {}); }
    int setPromptToneVolume(int a0) override { return record("setPromptToneVolume", {arg(a0)}); }
    int getDefaultVolume() override { return record("getDefaultVolume", {}); }
    int setDefaultVolume(int a0) override { return record("setDefaultVolume", {arg(a0)}); }
    int getAudioEqParam() override { return record("getAudioEqParam", {}); }
    int setAudioEqParam(uint32_t a0) override { return record("setAudioEqParam", {arg(a0)}); }
    int setAudioEqMode(int a0) override { return record("setAudioEqMode", {arg(a0)}); }
    int getAudioEqMode() override { return record("getAudioEqMode", {}); }
    int setMuted(bool a0) override { return record("setMuted", {arg(a0)}); }
    int setOffHook(bool a0) override { return record("setOffHook", {arg(a0)}); }
    int setMicUsed(uint32_t a0) override { return record("setMicUsed", {arg(a0)}); }
    // This uint32_t overload shares its name and its setResult entry with the uint16_t overload
    // above.
    int startAudioRecord(uint32_t a0) override { return record("startAudioRecord", {arg(a0)}); }
    int setTestResult(uint32_t a0, uint32_t a1) override { return record("setTestResult", {arg(a0), arg(a1)}); }
    int getTestResult(uint32_t a0) override { return record("getTestResult", {arg(a0)}); }
    // The record is read as NUL-terminated UTF-8 text, so bytes after a zero byte do not appear in
    // the entry.
    int setEncryptedInfoHardwareId(const char* rec, uint32_t length) override
    {
        return record("setEncryptedInfoHardwareId", {arg(rec), arg(length)});
    }
    int setEncryptedInfoSerialNumber(const char* rec, uint32_t length) override
    {
        return record("setEncryptedInfoSerialNumber", {arg(rec), arg(length)});
    }
    int getEncryptedInfo(uint32_t a0) override { return record("getEncryptedInfo", {arg(a0)}); }
    int testAudioConsistency(TestTaskCommand a0) override { return record("testAudioConsistency", {arg(a0)}); }
    int testNetworkPort(TestTaskCommand a0) override { return record("testNetworkPort", {arg(a0)}); }
    // a0 is logged as text even though the call only reads an identifier, which keeps the entry
    // readable.
    int getDeviceUniqueId(const char* a0, uint32_t a1) override
    {
        return record("getDeviceUniqueId", {arg(a0), arg(a1)});
    }
    int setDeviceUniqueId() override { return record("setDeviceUniqueId", {}); }
    int setAFCalibration() override { return record("setAFCalibration", {}); }
    int getAFCalibrationResult() override { return record("getAFCalibrationResult", {}); }
    int getDDRCapacity() override { return record("getDDRCapacity", {}); }
    int setLensCenter(uint32_t a0) override { return record("setLensCenter", {arg(a0)}); }
    int getRS232TestResult() override { return record("getRS232TestResult", {}); }
    // TestTaskCommand values are logged numerically through the template arg.
    int testKey(TestTaskCommand a0) override { return record("testKey", {arg(a0)}); }
    int testLed(TestTaskCommand a0) override { return record("testLed", {arg(a0)}); }
    int testSDCardState() override { return record("testSDCardState", {}); }
    int testWIFIState(TestTaskCommand a0) override { return record("testWIFIState", {arg(a0)}); }
    int testBluetoothState(TestTaskCommand a0) override { return record("testBluetoothState", {arg(a0)}); }
    // Like every other int-returning override, this returns 0 unless a result was set for its
    // name.
    int testBadFlashBlock() override { return record("testBadFlashBlock", {}); }

private:
    // A null string is logged as "<null>" so that it is never read.
    static QString arg(const char* s) { return s ? QString::fromUtf8(s) : QStringLiteral("<null>"); }
    // Byte pointers never have their contents read here, because there is no length at this point.
    static QString arg(const uint8_t* p) { return p ? QStringLiteral("<bytes>") : QStringLiteral("<null>"); }
    // This overload exists so bools print as words; without it the template would print 1 or 0.
    static QString arg(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    // This is a separate overload because the template's cast to long long would turn
    // 18446744073709551615 into -1.
    static QString arg(uint64_t v) { return QString::number(static_cast<qulonglong>(v)); }
    // This covers the remaining integer types and enums; every uint32_t value, up to 4294967295,
    // fits in long long unchanged.
    template <typename T> static QString arg(T v) { return QString::number(static_cast<long long>(v)); }
    // The entry is built as name, then the arguments joined by commas, inside parentheses. For
    // example, record("setGateway", {"0", "42"}) appends "setGateway(0,42)", and no arguments give
    // "name()". The function returns the stored result, or 0 if none was set.
    int record(const char* name, std::initializer_list<QString> args)
    {
        std::lock_guard<std::mutex> g(mu);
        log.append(QString::fromLatin1(name) + QLatin1Char('(') + QStringList(args).join(QLatin1Char(','))
                   + QLatin1Char(')'));
        // find is used instead of operator[] so looking up an unset name does not add it to
        // results.
        auto it = results.find(name);
        return it == results.end() ? 0 : it->second;
    }

    // The mutex is mutable so the const calls() and delegate() can still lock it; it guards log,
    // results and cb.
    mutable std::mutex mu;
    QStringList log;
    std::map<std::string, int> results;
    // This is the only copy of the delegate pointer; it is null until registerCbDelegate runs.
    orvix::EventCallbackDelegate* cb = nullptr;
};
