// Programming interface of the TEA SDK (libTEASdk.so): one TeaInsideApi object
// drives the system of units behind it. Every call is synchronous and returns
// at once; results that come later arrive through the registered callback
// delegates, always on the SDK's own thread and never inside an API call.
#pragma once

#include <cstdint>

#if defined(TEASDK_BUILDING)
#define TEASDK_API __attribute__((visibility("default")))
#else
#define TEASDK_API
#endif

namespace TeaInsideSdk {

// Result of most operations; 0 is success.
enum ErrorCode : int {
    kErrorSuccess = 0,
    kErrorNotInitialized = 1,  // Init has not run (or failed), or UnInit ran
    kErrorInvalidParam = 2,    // null or out-of-range argument
    kErrorDeviceNotFound = 3,  // no connected unit with that serial number
    kErrorNotSupported = 4,    // the unit's model has no such control
    kErrorBusy = 5,            // an OTA or a reboot is running
    kErrorFileNotFound = 6,    // a file or folder argument cannot be opened
    kErrorChecksum = 7,        // OTA package digest mismatch
    kErrorConfig = 8,          // the configuration file is unreadable or invalid
    kErrorIo = 9,              // writing a file failed
    kErrorTimeout = 10,
    kErrorUnknown = 11,
};

enum DeviceOperationMode : int {
    kOperationModeMusic = 0,
    kOperationModeConference = 1,
};

enum AvStreamType : int {
    kAvStreamMicrophone = 0,
    kAvStreamSpeaker = 1,
};

enum DeviceWorkingMode : int {
    kWorkingModeNormal = 0,
    kWorkingModePrivacy = 1,
};

enum DeviceSpeakerEqMode : int {
    kSpeakerEqConference = 0,
    kSpeakerEqMusic = 1,
};

enum DevicePreprocessZoomingMode : int {
    kZoomingOff = 0,
    kZoomingAuto = 1,
};

enum DevicePreprocessRangeMode : int {
    kRangeNormal = 0,
    kRangeNearField = 1,
};

enum DeviceOrientationMode : int {
    kOrientationCeiling = 0,
    kOrientationTable = 1,
    kOrientationWall = 2,
};

// Start-up record handed to Init: the telephony HID interface the units show
// on USB, then reserved space that must be zero.
struct TEASdkParams
{
    uint32_t hid_vid_pid;  // low 16 bits vendor id, high 16 bits product id
    uint32_t hid_usage;    // low 16 bits usage page, high 16 bits usage
    uint8_t reserved[1024];
};
static_assert(sizeof(TEASdkParams) == 1032, "TEASdkParams layout is fixed");

// Format of the raw microphone audio passed to OnAudioPcmData.
struct AudioPcmFormat
{
    uint32_t sample_rate;
    uint32_t channels;
    uint32_t bits_per_sample;
    uint32_t sequence;  // running number of the block since Init
};

class TeaInsideApi;

// Receives one SDK log line per call, on any SDK thread.
typedef void (*TeaLogCallback)(const char* line);

// The first parameter of every callback is the SDK object that raised it.

class TeaInsideEventCbDelegate
{
public:
    virtual ~TeaInsideEventCbDelegate() {}
    virtual void OnFileTransUpdate(TeaInsideApi*, const char* /*sn*/, int /*percent*/) {}
    virtual void OnOtaStateUpdate(TeaInsideApi*, int /*progress, 0..5, x20 = percent*/) {}
    virtual void OnOtaResultUpdate(TeaInsideApi*, int /*result, 0 success*/) {}
    virtual void OnDeviceNameUpdate(TeaInsideApi*, const char* /*sn*/, const char* /*name*/) {}
    virtual void OnDeviceTemperatureUpdate(TeaInsideApi*, const char* /*sn*/, float /*celsius*/) {}
    virtual void OnHeartbeat(TeaInsideApi*, uint32_t /*count*/) {}
    virtual void OnMuteStatusUpdate(TeaInsideApi*, int /*stream_type*/, bool /*mute*/) {}
    virtual void OnModeStatusUpdate(TeaInsideApi*, int /*mode*/) {}
    virtual void OnDeviceControlResult(TeaInsideApi*, int /*result*/) {}
    virtual void OnExtUltrasoundFilePushDone(TeaInsideApi*, int /*result*/) {}
    virtual void OnExtUltrasoundStopDone(TeaInsideApi*, int /*result*/) {}
    virtual void OnInsideDeviceReboot(TeaInsideApi*, const char* /*sn*/) {}
    virtual void OnAudioPcmData(TeaInsideApi*, const AudioPcmFormat* /*format*/, const uint8_t* /*data*/,
                                uint32_t /*length*/)
    {
    }
};

class TeaInsideDeviceExceptionCbDelegate
{
public:
    virtual ~TeaInsideDeviceExceptionCbDelegate() {}
    virtual void OnDeviceExceptionUpdate(TeaInsideApi*, const char* /*sn*/, const char* /*message*/) {}
};

class TeaInsideDeviceUserStateUpdateCbDelegate
{
public:
    virtual ~TeaInsideDeviceUserStateUpdateCbDelegate() {}
    virtual void OnDeviceMicrophoneOverallMuteStateUpdate(TeaInsideApi*, bool /*mute*/, int /*err*/) {}
    virtual void OnDeviceMicrophoneSelectedStateUpdate(TeaInsideApi*, const char* /*sn*/, bool /*selected*/,
                                                       int /*err*/)
    {
    }
    virtual void OnDevicePreprocessOverallModeStateUpdate(TeaInsideApi*, int /*mode*/, int /*err*/) {}
    virtual void OnDevicePreprocessTraditionalNsAggressivenessUpdate(TeaInsideApi*, float /*aggr*/, int /*err*/) {}
    virtual void OnDevicePreprocessAiNsAggressivenessUpdate(TeaInsideApi*, float /*aggr*/, int /*err*/) {}
    virtual void OnDevicePreprocessZoomingModeStateUpdate(TeaInsideApi*, const char* /*sn*/, int /*mode*/, int /*err*/)
    {
    }
    virtual void OnDevicePreprocessRangeModeStateUpdate(TeaInsideApi*, const char* /*sn*/, int /*mode*/, int /*err*/) {}
    virtual void OnDeviceSpeakerOverallEqModeStateUpdate(TeaInsideApi*, int /*mode*/, int /*err*/) {}
    virtual void OnDeviceSpeakerOverallVolumeUpdate(TeaInsideApi*, float /*volume*/, int /*err*/) {}
    virtual void OnDeviceSpeakerMaxVolumeStateUpdate(TeaInsideApi*, const char* /*sn*/, float /*volume*/, int /*err*/)
    {
    }
    virtual void OnDeviceSpeakerMuteStateUpdate(TeaInsideApi*, const char* /*sn*/, bool /*mute*/, int /*err*/) {}
    virtual void OnDeviceOrientationModeStateUpdate(TeaInsideApi*, const char* /*sn*/, int /*mode*/, int /*err*/) {}
    virtual void OnDeviceOverallWorkingModeStateUpdate(TeaInsideApi*, int /*mode*/, int /*err*/) {}
    virtual void OnDeviceOverallDoaUploadParamUpdate(TeaInsideApi*, bool /*enabled*/, int /*err*/) {}
    virtual void OnDeviceBeamformingStartEndAngleUpdate(TeaInsideApi*, const char* /*sn*/, int /*start*/, int /*end*/,
                                                        int /*err*/)
    {
    }
    virtual void OnDeviceOffHookStateUpdate(TeaInsideApi*, bool /*off_hook*/, int /*err*/) {}
    virtual void OnDeviceVolumeUpDownStateUpdate(TeaInsideApi*, int /*step, +1 up, -1 down*/, int /*err*/) {}
    virtual void OnDevicePreprocessUserMicrophoneDelayUpdate(TeaInsideApi*, const char* /*sn*/, int16_t /*delay_ms*/,
                                                             int /*err*/)
    {
    }
};

class TeaInsideDeviceConnectStateUpdateCbDelegate
{
public:
    virtual ~TeaInsideDeviceConnectStateUpdateCbDelegate() {}
    virtual void OnDeviceConnectStateUpdate(TeaInsideApi*, const char* /*sn*/, bool /*connect*/) {}
};

class TeaInsideDevicePortAttachStateUpdateCbDelegate
{
public:
    virtual ~TeaInsideDevicePortAttachStateUpdateCbDelegate() {}
    virtual void OnDevicePortAttachStateUpdate(TeaInsideApi*, const char* /*sn*/, int /*port*/, bool /*attached*/) {}
};

class TeaInsideDevicePreprocessStateUpdateCbDelegate
{
public:
    virtual ~TeaInsideDevicePreprocessStateUpdateCbDelegate() {}
    virtual void OnDeviceDoaResultUpdate(TeaInsideApi*, const char* /*sn*/, float /*angle*/) {}
    virtual void OnDeviceDoaCoordinatesResultUpdate(TeaInsideApi*, const char* /*sn*/, float /*x*/, float /*y*/,
                                                    float /*z*/)
    {
    }
};

class TeaInsideDeviceHotplugEventCbDelegate
{
public:
    virtual ~TeaInsideDeviceHotplugEventCbDelegate() {}
    virtual void OnDeviceHotplug(TeaInsideApi*, const char* /*sn*/, bool /*arrived*/) {}
};

class TeaInside3rdDeviceEventCbDelegate
{
public:
    virtual ~TeaInside3rdDeviceEventCbDelegate() {}
    virtual void On3rdDeviceEvent(TeaInsideApi*, const char* /*json*/) {}
};

class TeaInsideApiImpl;

class TEASDK_API TeaInsideApi
{
public:
    // config_path: the tea_sdk_config.json that describes the system.
    explicit TeaInsideApi(const char* config_path);
    ~TeaInsideApi();  // runs UnInit when it has not run
    TeaInsideApi(const TeaInsideApi&) = delete;
    TeaInsideApi& operator=(const TeaInsideApi&) = delete;

    // Delegates are plain pointers; the caller keeps them alive until UnInit.
    ErrorCode RegisterEvent(TeaInsideEventCbDelegate* delegate);
    ErrorCode RegisterDeviceExceptionEvent(TeaInsideDeviceExceptionCbDelegate* delegate);
    ErrorCode RegisterDeviceUserStateUpdateEvent(TeaInsideDeviceUserStateUpdateCbDelegate* delegate);
    ErrorCode RegisterDeviceConnectStateUpdateEvent(TeaInsideDeviceConnectStateUpdateCbDelegate* delegate);
    ErrorCode RegisterDevicePortAttachStateUpdateEvent(TeaInsideDevicePortAttachStateUpdateCbDelegate* delegate);
    ErrorCode RegisterDevicePreprocessStateUpdateEvent(TeaInsideDevicePreprocessStateUpdateCbDelegate* delegate);
    ErrorCode RegisterDeviceHotplugEvent(TeaInsideDeviceHotplugEventCbDelegate* delegate);
    ErrorCode Register3rdDeviceEvent(TeaInside3rdDeviceEventCbDelegate* delegate);
    ErrorCode SetLogCb(TeaLogCallback cb);

    ErrorCode Init(TEASdkParams* params);
    ErrorCode UnInit();

    // JSON {"all_device_info": [{"sn", "zunfel_version", "product_name", ...}]}
    // of the connected units; owned by the SDK and valid until the next call.
    // Null when the SDK is not initialised.
    const char* GetAllDeviceInformation();

    DeviceOperationMode GetDeviceMode();
    ErrorCode SetDeviceMode(DeviceOperationMode mode);

    ErrorCode SetDeviceMute(AvStreamType stream_type, bool mute);
    ErrorCode SetDeviceMicrophoneOverallMute(bool mute);
    ErrorCode GetDeviceMicrophoneOverallMute(bool& mute);
    ErrorCode SetDeviceSpeakerMute(const char* sn, bool mute);
    ErrorCode GetDeviceSpeakerMute(const char* sn, bool& mute);

    // Writes one log file per connected unit into the folder path.
    ErrorCode GetDeviceLog(const char* path);

    ErrorCode SetDeviceOrientationMode(const char* sn, DeviceOrientationMode mode);
    ErrorCode GetDeviceOrientationMode(const char* sn, DeviceOrientationMode& mode);
    ErrorCode SetDevicePreprocessZoomingMode(const char* sn, DevicePreprocessZoomingMode mode);
    ErrorCode GetDevicePreprocessZoomingMode(const char* sn, DevicePreprocessZoomingMode& mode);
    ErrorCode SetDevicePreprocessRangeMode(const char* sn, DevicePreprocessRangeMode mode);
    ErrorCode GetDevicePreprocessRangeMode(const char* sn, DevicePreprocessRangeMode& mode);
    ErrorCode SetDeviceSpeakerMaxVolume(const char* sn, float volume);
    ErrorCode GetDeviceSpeakerMaxVolume(const char* sn, float& volume);
    ErrorCode SetDeviceUserMicrophoneDelay(const char* sn, int delay_ms);
    ErrorCode GetDeviceUserMicrophoneDelay(const char* sn, int& delay_ms);

    ErrorCode SetDeviceOverallWorkingMode(DeviceWorkingMode mode);
    ErrorCode GetDeviceOverallWorkingMode(DeviceWorkingMode& mode);
    ErrorCode SetDeviceSpeakerOverallEqMode(DeviceSpeakerEqMode mode);
    ErrorCode GetDeviceSpeakerOverallEqMode(DeviceSpeakerEqMode& mode);
    ErrorCode SetDeviceSpeakerOverallVolume(float volume);
    ErrorCode GetDeviceSpeakerOverallVolume(float& volume);
    ErrorCode SetDevicePreprocessOverallAiNsAggressiveness(float aggr);
    ErrorCode GetDevicePreprocessOverallAiNsAggressiveness(float& aggr);
    ErrorCode SetDevicePreprocessOverallTraditionalNsAggressiveness(float aggr);
    ErrorCode GetDevicePreprocessOverallTraditionalNsAggressiveness(float& aggr);

    // Checks the package and its MD5 (32 hex digits), then upgrades every
    // connected unit; progress and result come through the event delegate.
    ErrorCode StartDeviceOTA(const char* file, const char* md5);
    // The system restarts: its units leave and come back (connect-state callbacks).
    ErrorCode RebootDevice();

private:
    friend class TeaInsideApiImpl;
    TeaInsideApiImpl* impl_;
};

}  // namespace TeaInsideSdk
