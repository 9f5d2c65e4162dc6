// Public interface of the orvix device-protocol library.
//
// A caller gets a device object only from DeviceAccessor::Create; every other
// operation is a virtual call on it. Requests return a status at once (0 sent
// or queued, negative not sent); answers arrive later on the registered
// EventCallbackDelegate, on the accessor's own queue worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <hidapi/hidapi.h>

#define ORVIX_EXPORT __attribute__((visibility("default")))

namespace orvix {

// Protocol family of a device; also the base of reply command numbers.
enum ProtocolType : int32_t {
    PROTOCOL_ALPHA = 0xA0000,
    PROTOCOL_BETA = 0xB0000,
};

// Firmware upgrade strategy: strategy id shifted left by 20.
enum UpdateStrategy : int32_t {
    Torvek = 1 << 20,
    Quensal = 2 << 20,
    Mirtax = 3 << 20,
    Telvu = 4 << 20,
    Wexol = 5 << 20,
    Kwilo = 6 << 20,
    Bramel = 7 << 20,
    Hesto = 8 << 20,
    Pumrel = 9 << 20,
};

enum UpgradeState : int32_t {
    UPGRADE_DATA_READY = 0,
    UPGRADE_TRANSFERRING = 1,
    UPGRADE_VERIFYING = 2,
    UPGRADE_SUCCESS = 3,
    UPGRADE_FAILED = 4,
};

// How an upgrade ended, for a caller to say why (upgradeEnd).
enum UpgradeEndCause : int32_t {
    UPGRADE_END_NONE = 0,          // none has ended on this accessor
    UPGRADE_END_SUCCESS = 1,
    UPGRADE_END_REFUSED = 2,       // a unit answered a step with a refusal
    UPGRADE_END_SILENT = 3,        // the device stopped answering
    UPGRADE_END_WRITE_FAILED = 4,  // a frame could not be written to the device
    UPGRADE_END_DEVICE_LOST = 5,   // the device went away
    UPGRADE_END_NOT_STARTED = 6,   // the start was refused before anything was sent
};

struct UpgradeEnd
{
    UpgradeEndCause cause = UPGRADE_END_NONE;
    // Refused: the unit that answered, the step it answered ("start",
    // "block info", "slice", "data") and its answer. Not started: why, in
    // words ("there is no such file", "the strategy is not in the table", ...).
    uint16_t unit = 0;
    const char* step = "";
    uint32_t code = 0;
    // Silent: how long nothing had come, in milliseconds.
    int32_t silentMs = 0;
    // The last percentage reported before the end.
    int32_t progress = 0;
};

// What checkFirmwareFile found.
enum FirmwareFileCheck : int32_t {
    FIRMWARE_FILE_OK = 0,
    FIRMWARE_FILE_MISSING = 1,        // no such file
    FIRMWARE_FILE_UNREADABLE = 2,     // there, but it cannot be read (or is no regular file)
    FIRMWARE_FILE_NOT_CONTAINER = 3,  // not a firmware container, or one without the strategy's blocks
    FIRMWARE_FILE_DAMAGED = 4,        // a block does not match its digest
    FIRMWARE_FILE_BAD_STRATEGY = 5,   // the strategy is not in the table
};

// Where checkFirmwareFileReport found the fault.
enum FirmwareFileFault : int32_t {
    FIRMWARE_FAULT_NONE = 0,
    FIRMWARE_FAULT_EMPTY = 1,      // the file holds no bytes
    FIRMWARE_FAULT_NO_HEAD = 2,    // no container head (and the strategy needs blocks)
    FIRMWARE_FAULT_TABLE = 3,      // the block table is cut short or declares more than eight blocks
    FIRMWARE_FAULT_BLOCK_CUT = 4,  // a block reaches past the end of the file
    FIRMWARE_FAULT_NO_BLOCK = 5,   // the strategy names a block the container lacks or holds empty
    FIRMWARE_FAULT_DIGEST = 6,     // a block does not match its digest
    FIRMWARE_FAULT_HEADER = 7,     // the head word is there, the header groups after it are not
    FIRMWARE_FAULT_NO_BLOCKS = 8,  // a container sent whole that holds no block
    FIRMWARE_FAULT_INNER = 9,      // block `block` is itself a container, and a damaged one
};

struct FirmwareFileReport
{
    FirmwareFileCheck check = FIRMWARE_FILE_OK;
    FirmwareFileFault fault = FIRMWARE_FAULT_NONE;
    int32_t block = -1;  // the container block concerned, -1 when none
};

enum ResultState : int32_t {
    RESULT_SUCCESS = 0,
    RESULT_FAILURE = -1,
};

enum HIDEvent : int32_t {
    DEVICE_MUTE = 0,
    DEVICE_UNMUTE = 1,
    DEVICE_ANSWER = 2,
    DEVICE_HANG_UP = 3,
    DEVICE_VOL_DOWN = 4,
    DEVICE_VOL_UP = 5,
};

// Answer of a factory test: -1 from an answer of -1, 0 from 0, 1 otherwise.
enum TestTaskResult : int32_t {
    TEST_RESULT_ERROR = -1,
    TEST_RESULT_NONE = 0,
    TEST_RESULT_DONE = 1,
};

// Argument of the factory-test requests.
enum TestTaskCommand : int32_t {
    TEST_TASK_QUERY = -1,
    TEST_TASK_START = 1,
};

// The values of the enumerations below belong to the device firmware: the
// library passes them through unchanged, so any value of the type is valid.
enum EnableState : int32_t {
    STATE_DISABLE = 0,
    STATE_ENABLE = 1,
};

enum DegreeLevel : int32_t {
    DEGREE_OFF = 0,
    DEGREE_LOW = 1,
    DEGREE_MIDDLE = 2,
    DEGREE_HIGH = 3,
};

enum VideoMode : int32_t {
    VIDEO_MODE_0 = 0,
    VIDEO_MODE_1 = 1,
    VIDEO_MODE_2 = 2,
};

enum VideoTrackMode : int32_t {
    VIDEO_TRACK_OFF = 0,
    VIDEO_TRACK_1 = 1,
    VIDEO_TRACK_2 = 2,
};

enum PowerlineFreqType : int32_t {
    POWERLINE_FREQ_OFF = 0,
    POWERLINE_FREQ_50HZ = 1,
    POWERLINE_FREQ_60HZ = 2,
};

// One unit of a device cascade. Texts are NUL-terminated.
struct DeviceInformationSt
{
    uint16_t deviceType;
    char productName[64];
    char extraText[64];
    char currentVersion[64];
    char serialNumber[64];
    char uniqueId[64];
    int32_t indexId;
};

// Format of recorded audio.
struct AudioFormat
{
    int32_t type;
    int32_t sampleRate;
    int32_t channelNum;
    int32_t bitWidth;
};

// Callbacks of one accessor. Every callback has an empty default body.
// Pointers handed to callbacks are valid only during the call.
class ORVIX_EXPORT EventCallbackDelegate
{
public:
    EventCallbackDelegate() = default;
    EventCallbackDelegate(const EventCallbackDelegate&) = default;
    EventCallbackDelegate& operator=(const EventCallbackDelegate&) = default;
    virtual ~EventCallbackDelegate();

    virtual void onHumanInterfaceEvent(HIDEvent) {}
    virtual void onResetDevice(ResultState) {}
    virtual void onGetDeviceInformation(const DeviceInformationSt* /*records*/, uint16_t /*count*/) {}
    virtual void onDfuStateUpdate(UpgradeState) {}
    // The share of the image's bytes the device has answered for (a
    // sequence that answers no slice: the slices it took), 0 to 100.
    virtual void onDfuProgressUpdate(uint16_t /*percent*/) {}
    virtual void onGetNoiseSuppressionLevel(DegreeLevel) {}
    virtual void onGetReverbrationSuppressionLevel(DegreeLevel) {}
    virtual void onGetEchoCancellationLevel(DegreeLevel) {}
    virtual void onAudioRecordStart(bool /*started*/, const AudioFormat*) {}
    virtual void onAudioRecordData(const uint8_t* /*data*/, int /*length*/) {}
    virtual void onAudioRecordStopped(int) {}
    virtual void onGetHidCallState(EnableState) {}
    virtual void onGetVideoMode(VideoMode) {}
    virtual void onGetUacState(EnableState) {}
    virtual void onGetVideoTrackMode(VideoTrackMode) {}
    virtual void onGetMirrorState(EnableState) {}
    virtual void onGetSpeakerTrackDelay(int) {}
    virtual void onGetSplitScreenNumber(int) {}
    virtual void onGetPowerLineFreq(PowerlineFreqType) {}
    virtual void onGetFlipState(EnableState) {}
    virtual void onGetDefaultConfigJson(const uint8_t* /*json*/, uint16_t /*length*/, uint16_t /*src*/) {}
    virtual void onGetConfigJson(const uint8_t* /*json*/, uint16_t /*length*/, uint16_t /*src*/) {}
    virtual void onSetConfigJson(int /*result*/, uint16_t /*src*/) {}
    virtual void onGetAudioMuteState(bool /*muted*/, uint16_t /*src*/) {}
    virtual void onGetDereverationAlgParam(int) {}
    virtual void onGetUsbSpeedMode(int) {}
    virtual void onGetMuteLightEnhancement(int) {}
    virtual void onGetPrivacyEnable(EnableState) {}
    virtual void onGetOsdMirrorState(EnableState) {}
    virtual void onGetWdrState(EnableState) {}
    virtual void onAudioInputDetect(const uint8_t* /*data*/, uint16_t /*length*/) {}
    virtual void onAudioBeamReport(uint8_t, uint8_t, uint8_t, uint8_t) {}
    virtual void onSetManualFocusPosition(EnableState) {}
    virtual void onGetManualFocusPosition(int) {}
    virtual void onGetBatteryCap(uint8_t) {}
    virtual void onGetExternalSpeakerConfigJson(const uint8_t* /*json*/, uint16_t /*length*/, uint16_t /*src*/) {}
    virtual void onGetImageStyle(int) {}
    virtual void onGetConfigJsonSubIndex(const uint8_t* /*json*/, uint16_t /*length*/, uint16_t /*src*/) {}
    virtual void onFbfParamError(const uint8_t*, uint16_t, uint16_t) {}
    virtual void onGetFbfParam(const uint8_t* /*data*/, uint16_t /*length*/, uint16_t /*src*/) {}
    virtual void onSetFbfParamState(UpgradeState, uint16_t /*dst*/) {}
    virtual void onGetExternalDeviceInfo(const uint8_t* /*data*/, uint16_t /*length*/) {}
    virtual void onGetConfigJsonBySn(const uint8_t* /*json*/, uint16_t /*length*/) {}
    virtual void onSetConfigJsonBySn(int) {}
    virtual void onGetSightAngle(int) {}
    virtual void onSetSightAngle(EnableState) {}
    virtual void onGetAllChannelScanState(int) {}
    virtual void onSetAllChannelScanState(EnableState) {}
    virtual void onGetVerticalScreenMode(int) {}
    virtual void onSetVerticalScreenMode(EnableState) {}
    virtual void onGetAutoFocusState(int) {}
    virtual void onSetAutoFocusState(EnableState) {}
    virtual void onGetStartupPosition(int) {}
    virtual void onSetStartupPosition(EnableState) {}
    virtual void onGetFrameRateSwitch(int) {}
    virtual void onSetFrameRateSwitch(EnableState) {}
    virtual void onGetComboKey(int) {}
    virtual void onSetComboKey(EnableState) {}
    virtual void onGetHumanDetectionBlind(int) {}
    virtual void onSetHumanDetectionBlind(EnableState) {}
    virtual void onGetAutoShutDown(int) {}
    virtual void onSetAutoShutDown(EnableState) {}
    virtual void onGetTipsStatus(int) {}
    virtual void onSetTipsStatus(EnableState) {}
    virtual void onGetPromptToneVolume(int) {}
    virtual void onSetPromptToneVolume(int) {}
    virtual void onGetDefaultVolume(int) {}
    virtual void onGetWatermark(EnableState) {}
    virtual void onGetPiPMode(EnableState) {}
    virtual void onSetDefaultVolume(EnableState) {}
    virtual void ongetAudioEqParam(uint32_t) {}
    virtual void onSetAudioEqParam(EnableState) {}
    virtual void onSetAudioEqMode(EnableState) {}
    virtual void ongetAudioEqMode(uint32_t) {}
    virtual void onGetRtspStreamUrl(const uint8_t* /*text*/, uint16_t /*length*/) {}
    virtual void onGetIPConfig(uint32_t) {}
    virtual void onGetDHCPState(uint8_t /*index*/, EnableState) {}
    virtual void onGetIPAddress(uint8_t /*index*/, uint32_t /*address*/) {}
    virtual void onGetNetMask(uint8_t /*index*/, uint32_t /*mask*/) {}
    virtual void onGetGateway(uint8_t /*index*/, uint32_t /*address*/) {}
    virtual void onGetMacAddress(uint8_t /*index*/, uint64_t /*mac*/) {}
    virtual void onGetViscaUdpPort(uint32_t) {}
    virtual void onGetPositionNumberJson(const uint8_t* /*json*/, uint16_t /*length*/, uint16_t /*src*/) {}
    virtual void onGetWifi(const uint8_t* /*text*/, uint16_t /*length*/) {}
    virtual void onSetWifi() {}
};

// Adds the factory-test callbacks; delivered only to delegates of this type.
class ORVIX_EXPORT EventCallbackDelegateEx : public EventCallbackDelegate
{
public:
    EventCallbackDelegateEx() = default;
    EventCallbackDelegateEx(const EventCallbackDelegateEx&) = default;
    EventCallbackDelegateEx& operator=(const EventCallbackDelegateEx&) = default;
    ~EventCallbackDelegateEx() override;

    virtual void onRebootDevice(int) {}
    virtual void onSetUsedMics(uint32_t) {}
    virtual void onAudioRecord(bool) {}
    virtual void onSetTestResult(bool) {}
    virtual void onGetTestResult() {}
    virtual void onGetTestResult(bool) {}
    virtual void onSetEncryptedInfo(bool) {}
    virtual void onGetEncryptedInfo(bool) {}
    virtual void onGetGyroSlopeAngle(bool) {}
    virtual void onTestAudioConsistency(bool) {}
    virtual void onTestNetworkPort(bool) {}
    virtual void onGetDeviceUniqueId(bool) {}
    virtual void onSetDeviceUniqueId(bool) {}
    virtual void onGetAFCalibration(bool) {}
    virtual void onGetDDRCapacity() {}
    virtual void onGetDDRCapacity(bool) {}
    virtual void onSetAFCalibration(bool) {}
    virtual void onStartAudioTest(bool) {}
    virtual void onGetEncryptedInfoHwid() {}
    virtual void onGetEncryptedInfoSn() {}
    virtual void onStartAudioConsistencyTest() {}
    virtual void onStopAudioConsistencyTest() {}
    virtual void onStartNetworkPortTest() {}
    virtual void onStopNetworkPortTest() {}
    virtual void onGetDeviceUid() {}
    virtual void onGetAFCalibrationResult() {}
    virtual void onGetRS232TestResult() {}
    virtual void onDeviceKeyTest() {}
    virtual void onDeviceLedTest() {}
    virtual void onSDCardTestState(TestTaskResult) {}
    virtual void onWifiTestState(TestTaskResult) {}
    virtual void onBluetoothTestState(TestTaskResult) {}
    virtual void onBadFlashBlockTestState(TestTaskResult) {}
};

// One open device. Owned by the caller; `delete` stops and joins its threads.
// Arguments named dst address a unit: 0x02 the main unit, 0x02 << i the i-th
// cascaded unit, 0xFFFF all units.
class ORVIX_EXPORT DeviceAccessor
{
public:
    // Opens the device with this vendor id, product id and (when not null)
    // serial number. Null when there is none or it cannot be opened. The
    // result is always a DeviceAccessorEx.
    static DeviceAccessor* Create(int vid, int pid, const wchar_t* serial);
    // Opens the protocol interface at this HID path (as enumerated), which
    // must belong to this vendor and product id. Devices sharing a serial
    // number, or having none, are told apart this way. Null when the path is
    // not such an interface or cannot be opened.
    static DeviceAccessor* CreateByPath(int vid, int pid, const char* path);

    virtual ~DeviceAccessor();
    DeviceAccessor(const DeviceAccessor&) = delete;
    DeviceAccessor& operator=(const DeviceAccessor&) = delete;

    virtual void setQueueMode(bool /*on*/) {}
    virtual void registerCbDelegate(EventCallbackDelegate*) {}
    virtual void unregisterCbDelegate(EventCallbackDelegate*) {}
    virtual void setUpgradeStrategy(UpdateStrategy) {}
    virtual void setUpgradeDeviceDst(uint16_t /*dst*/) {}
    virtual void setUpdatePacketInterval(uint16_t /*ms*/) {}
    virtual void setUpgradeUltraDstEnabled(EnableState) {}
    virtual void setUpgradeDeviceUltraDst(const uint8_t* /*bitmap*/, int /*length*/) {}
    virtual int startFirmwareUpgrade(const char* buffer, uint64_t length) = 0;
    virtual int startFirmwareUpgrade(const char* path) = 0;
    virtual int resetDevice() = 0;
    virtual int getDeviceInfo() = 0;
    // Waits up to 2000 ms for the answer; empty on time-out or when the
    // request could not be sent.
    virtual std::vector<DeviceInformationSt> syncGetDeviceInfo() = 0;
    virtual int setNoiseSuppressionLevel(DegreeLevel) = 0;
    virtual int getNoiseSuppressionLevel() = 0;
    virtual int setReverberationSuppressionLevel(DegreeLevel) = 0;
    virtual int getReverberationSuppressionLevel() = 0;
    virtual int setEchoCancellationLevel(DegreeLevel) = 0;
    virtual int getEchoCancellationLevel() = 0;
    virtual int resetAudioAlgorithmParams() = 0;
    virtual int startAudioRecord(uint16_t) = 0;
    virtual int stopAudioRecord() = 0;
    virtual int getHidCallState() = 0;
    virtual int setHidCallState(EnableState) = 0;
    virtual int setVideoMode(VideoMode) = 0;
    virtual int getVideoMode() = 0;
    virtual int setVideoTrackMode(VideoTrackMode) = 0;
    virtual int getVideoTrackMode() = 0;
    virtual int getUacState() = 0;
    virtual int setUacState(EnableState) = 0;
    virtual int setMirrorState(EnableState) = 0;
    virtual int getMirrorState() = 0;
    virtual int setSpeakerTrackDelay(uint32_t) = 0;
    virtual int getSpeakerTrackDelay() = 0;
    virtual int setSplitScreenNumber(uint32_t) = 0;
    virtual int getSplitScreenNumber() = 0;
    virtual int setPowerLineFreq(PowerlineFreqType) = 0;
    virtual int getPowerLineFreq() = 0;
    virtual int setFlipState(EnableState) = 0;
    virtual int getFlipState() = 0;
    virtual int setWatermark(EnableState) = 0;
    virtual int getWatermark() = 0;
    virtual int setPiPMode(EnableState) = 0;
    virtual int getPiPMode() = 0;
    virtual int setConfigJson(const char* json, uint64_t length, uint16_t dst) = 0;
    virtual int getConfigJson(uint16_t dst) = 0;
    // Waits up to 2000 ms for the answer; empty on time-out or when the
    // request could not be sent.
    virtual std::string syncGetConfigJson(uint16_t dst) = 0;
    virtual int setDefaultConfigJson(uint16_t dst) = 0;
    virtual int getDefaultConfigJson(uint16_t dst) = 0;
    virtual int setAudioMuteState(bool mute, uint16_t dst) = 0;
    virtual int getAudioMuteState(uint16_t dst) = 0;
    virtual int getDereverationAlgParam() = 0;
    virtual int setDereverationAlgParam(int) = 0;
    virtual int reboot() = 0;
    virtual int getUsbSpeedMode() = 0;
    virtual int setUsbSpeedMode(int) = 0;
    virtual int getMuteLightEnhancement() = 0;
    virtual int setMuteLightEnhancement(int) = 0;
    virtual int getOsdMirrorState() = 0;
    virtual int setOsdMirrorState(EnableState) = 0;
    virtual int getPrivacyEnable() = 0;
    virtual int setPrivacyEnable(EnableState) = 0;
    virtual int getWdrState() = 0;
    virtual int setWdrState(EnableState) = 0;
    virtual int setRtspStreamUrl(const char* url, uint64_t length) = 0;
    virtual int getRtspStreamUrl() = 0;
    virtual int getIPConfig() = 0;
    virtual int setDHCPState(uint8_t index, EnableState) = 0;
    virtual int getDHCPState(uint8_t index) = 0;
    virtual int setIPAddress(uint8_t index, uint32_t address) = 0;
    virtual int getIPAddress(uint8_t index) = 0;
    virtual int setNetmask(uint8_t index, uint32_t mask) = 0;
    virtual int getNetmask(uint8_t index) = 0;
    virtual int setGateway(uint8_t index, uint32_t address) = 0;
    virtual int getGateway(uint8_t index) = 0;
    virtual int setMacAddress(uint8_t index, uint64_t mac) = 0;
    virtual int getMacAddress(uint8_t index) = 0;
    virtual int setViscaUdpPort(uint32_t port) = 0;
    virtual int getViscaUdpPort() = 0;
    virtual int setManualFocusPosition(uint32_t) = 0;
    virtual int getManualFocusPosition() = 0;
    virtual int audioInputDetect(EnableState) = 0;
    virtual int audioBeamReport(EnableState) = 0;
    virtual int setBTRestore() = 0;
    virtual int getBatteryCap() = 0;
    virtual int getExternalSpeakerConfigJson(uint16_t dst) = 0;
    virtual int setExternalSpeakerConfigJson(const char* json, uint64_t length, uint16_t dst) = 0;
    virtual int setImageStyle(uint32_t) = 0;
    virtual int getImageStyle() = 0;
    virtual int getConfigJsonSubIndex(const uint8_t* mask, uint64_t length) = 0;
    virtual int setConfigJsonSubIndex(const char* json, uint64_t length, const uint8_t* mask, uint64_t maskLength) = 0;
    virtual int getExternalDeviceInfo() = 0;
    virtual int getPositionNumberJson(uint16_t dst) = 0;
    virtual int setPositionNumberJson(const char* json, uint64_t length, uint16_t dst) = 0;
    virtual int setNoltWifiSSID(const char* ssid, int length) = 0;
    virtual int getNoltWifiSSID() = 0;
    virtual int setFbfParam(const char* path, uint16_t dst) = 0;
    virtual int getFbfParam(uint16_t dst) = 0;
    virtual int setConfigJsonBySn(const char* text, uint64_t length) = 0;
    virtual int getConfigJsonBySn(const char* text, uint64_t length) = 0;
    virtual int getSightAngle() = 0;
    virtual int setSightAngle(int) = 0;
    virtual int getAllChannelScanState() = 0;
    virtual int setAllChannelScanState(EnableState) = 0;
    virtual int getVerticalScreenMode() = 0;
    virtual int setVerticalScreenMode(EnableState) = 0;
    virtual int getAutoFocusState() = 0;
    virtual int setAutoFocusState(EnableState) = 0;
    virtual int getStartupPosition() = 0;
    virtual int setStartupPosition(EnableState) = 0;
    virtual int getFrameRateSwitch() = 0;
    virtual int setFrameRateSwitch(EnableState) = 0;
    virtual int getComboKey() = 0;
    virtual int setComboKey(EnableState) = 0;
    virtual int getHumanDetectionBlind() { return -1; }
    virtual int setHumanDetectionBlind(EnableState) { return -1; }
    virtual int getAutoShutDown() = 0;
    virtual int setAutoShutDown(int) = 0;
    virtual int getTipsStatus() = 0;
    virtual int setTipsStatus(EnableState) = 0;
    virtual int getPromptToneVolume() = 0;
    virtual int setPromptToneVolume(int) = 0;
    virtual int getDefaultVolume() = 0;
    virtual int setDefaultVolume(int) = 0;
    virtual int getAudioEqParam() = 0;
    virtual int setAudioEqParam(uint32_t) = 0;
    virtual int setAudioEqMode(int) = 0;
    virtual int getAudioEqMode() = 0;
    virtual int setMuted(bool) = 0;
    virtual int setOffHook(bool) = 0;

protected:
    DeviceAccessor() = default;
};

// Adds the factory-test and provisioning operations.
class ORVIX_EXPORT DeviceAccessorEx : public DeviceAccessor
{
public:
    DeviceAccessorEx() = default;
    ~DeviceAccessorEx() override;

    using DeviceAccessor::startAudioRecord;

    virtual int setMicUsed(uint32_t) = 0;
    virtual int startAudioRecord(uint32_t) = 0;
    virtual int setTestResult(uint32_t, uint32_t) = 0;
    virtual int getTestResult(uint32_t) = 0;
    virtual int setEncryptedInfoHardwareId(const char* record, uint32_t length) = 0;
    virtual int setEncryptedInfoSerialNumber(const char* record, uint32_t length) = 0;
    virtual int getEncryptedInfo(uint32_t) = 0;
    virtual int testAudioConsistency(TestTaskCommand) = 0;
    virtual int testNetworkPort(TestTaskCommand) = 0;
    virtual int getDeviceUniqueId(const char*, uint32_t) = 0;
    virtual int setDeviceUniqueId() = 0;
    virtual int setAFCalibration() = 0;
    virtual int getAFCalibrationResult() = 0;
    virtual int getDDRCapacity() = 0;
    virtual int setLensCenter(uint32_t) = 0;
    virtual int getRS232TestResult() = 0;
    virtual int testKey(TestTaskCommand) = 0;
    virtual int testLed(TestTaskCommand) = 0;
    virtual int testSDCardState() = 0;
    virtual int testWIFIState(TestTaskCommand) = 0;
    virtual int testBluetoothState(TestTaskCommand) = 0;
    virtual int testBadFlashBlock() = 0;
};

// Checks a firmware file the way startFirmwareUpgrade(path) would load it
// for this strategy, and also each block against its digest, without any
// device: programs check before they reset or open devices.
ORVIX_EXPORT FirmwareFileCheck checkFirmwareFile(const char* path, UpdateStrategy strategy);
// The same check, saying where the fault is. A whole-file strategy sends
// any bytes, but a file that starts with the head word is a container, and
// damaged when its header or table is malformed, it holds no block, or one
// of its blocks is cut short or does not match its digest. A block the
// strategy sends that is itself a container is checked the same way, as
// the device unpacks it. Reads the head first and the blocks piece by
// piece: memory stays small whatever the file's size.
ORVIX_EXPORT FirmwareFileReport checkFirmwareFileReport(const char* path, UpdateStrategy strategy);
// The report in words: "not a firmware file", "damaged: block 2 does not
// match its digest", "no block for this model's strategy (block 4)", ...;
// empty for a file that passed.
ORVIX_EXPORT std::string firmwareFileProblem(const FirmwareFileReport& report);

// How the last firmware upgrade of this accessor ended; set before the
// final state (3 or 4) is reported, so the delegate may ask from inside
// onDfuStateUpdate. Every start clears it (UPGRADE_END_NONE while the new
// one runs), and a start that is refused records why (UPGRADE_END_NOT_STARTED),
// except one refused because an upgrade runs: that one's end is still to come.
// Any other accessor gives UPGRADE_END_NONE.
ORVIX_EXPORT UpgradeEnd upgradeEnd(const DeviceAccessor* accessor);

// hidapi for the programs that link this library, routed through the same
// seam as the library's own device access (and so also to the simulator).
namespace hid {
ORVIX_EXPORT int init();
ORVIX_EXPORT hid_device_info* enumerate(unsigned short vid, unsigned short pid);
ORVIX_EXPORT void freeEnumeration(hid_device_info* devs);
ORVIX_EXPORT hid_device* openPath(const char* path);
ORVIX_EXPORT int write(hid_device* dev, const unsigned char* data, size_t length);
ORVIX_EXPORT int readTimeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
ORVIX_EXPORT int sendFeatureReport(hid_device* dev, const unsigned char* data, size_t length);
ORVIX_EXPORT int getFeatureReport(hid_device* dev, unsigned char* data, size_t length);
ORVIX_EXPORT void close(hid_device* dev);
ORVIX_EXPORT const wchar_t* error(hid_device* dev);
ORVIX_EXPORT const char* versionStr();
}  // namespace hid

}  // namespace orvix
