/*
 * Declares the single worker that owns the TEA SDK for the whole process, plus the struct that
 * tells it where its config and data live and whether to dump audio. Callers set the environment
 * first, then the first connecting device creates the worker. Requests reach it as queued calls of
 * plain member functions on its thread. The SDK's delegate callbacks arrive on SDK threads and
 * leave as Qt signals. shutdownProcessWorker() ends the SDK before main returns, and isShutDown()
 * reports that state to any thread through an atomic flag.
 */
#pragma once

#include "PcmDump.h"

#include <TeaInsideSdk/TeaInsideApi.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Where the worker finds its files and settings. Empty functions fall back to
// the program's folder, QStandardPaths::AppDataLocation and "off".
struct TeaWorkEnvironment
{
    // Kept as a function rather than a stored string so that an empty std::function can be told
    // apart from a set one, which is what selects the fallback folder.
    std::function<QString()> applicationFolder;  // holds tea_sdk_config.json
    std::function<QString()> dataFolder;         // per-user data folder, "" when none
    std::function<bool()> audioDumpEnabled;      // debug switch for audio.pcm
    // Unlike the three functions this has no empty state, so PcmDump's own default cap applies
    // unless a caller sets a different byte limit.
    qint64 audioDumpMaxBytes = PcmDump::kDefaultMaxBytes;
};

// The one object of the process that calls the TEA SDK. It lives on its own
// thread, takes requests as queued calls of its request slots (plain member
// functions, connected by member pointer), and turns the SDK's callbacks,
// which come on the SDK's threads, into signals.
class TeaWork : public QObject,
                public TeaInsideSdk::TeaInsideEventCbDelegate,
                public TeaInsideSdk::TeaInsideDeviceExceptionCbDelegate,
                public TeaInsideSdk::TeaInsideDeviceUserStateUpdateCbDelegate,
                public TeaInsideSdk::TeaInsideDeviceConnectStateUpdateCbDelegate,
                public TeaInsideSdk::TeaInsideDevicePortAttachStateUpdateCbDelegate,
                public TeaInsideSdk::TeaInsideDevicePreprocessStateUpdateCbDelegate
{
    Q_OBJECT

public:
    TeaWork();
    ~TeaWork() override;

    // Set before the first device connects.
    static void setEnvironment(const TeaWorkEnvironment& env);

    // The process-wide worker: created by the first device that connects, and
    // ended by shutdownProcessWorker() before main returns.
    static TeaWork* processWorker();
    // The creating call, kept apart from the processWorker() lookup; per the comment above, only
    // the first connecting device should reach it.
    static TeaWork* createProcessWorker();
    // Must run before main returns, so the SDK is ended while the worker and its thread still
    // exist.
    static void shutdownProcessWorker();

    // Ends the SDK (UnInit once), closes the audio file and flushes the SDK log.
    // Safe from any thread while the worker's thread runs or after it stopped.
    void shutdown();
    // Reads the atomic flag without going through the worker's thread, so a caller on any thread
    // can check it even after that thread's event loop stopped.
    bool isShutDown() const { return shut_down_; }

    // Request slots; they run on the worker's thread.
    void initSdk();
    // Unlike the other request slots it returns nothing, so whatever it finds can only leave the
    // worker through a signal.
    void getDeviceInfo();
    // A queued call discards the return value; only a direct or blocking-queued call lets the
    // caller see these int and float results.
    int getDeviceMode();
    int setDeviceMode(int mode);
    // device_sn_str picks one device by serial number, while the "Overall" requests below take
    // none and act on all devices together. Passing QString by value suits queued calls, which
    // copy their arguments anyway.
    int getMuteState(QString device_sn_str, int stream_type);
    int setMuteState(QString device_sn_str, int stream_type, int is_mute);
    int getDeviceLog(QString path);
    int setDeviceSpeakerOverallVolume(float volume);
    float getDeviceSpeakerOverallVolume();
    int setDeviceSpeakerMaxVolume(QString device_sn_str, float volume);
    float getDeviceSpeakerMaxVolume(QString device_sn_str);
    int setDeviceUserMicrophoneDelay(QString device_sn_str, int delay_ms);
    int getDeviceUserMicrophoneDelay(QString device_sn_str);
    int setDeviceSpeakerOverallEqMode(int mode);
    int getDeviceSpeakerOverallEqMode();
    int setDevicePreprocessZoomingMode(QString device_sn_str, int mode);
    int getDevicePreprocessZoomingMode(QString device_sn_str);
    int setDevicePreprocessRangeMode(QString device_sn_str, int mode);
    int getDevicePreprocessRangeMode(QString device_sn_str);
    int setDevicePreprocessOverallTraditionalNsAggressiveness(float aggr);
    float getDevicePreprocessOverallTraditionalNsAggressiveness();
    int setDevicePreprocessOverallAiNsAggressiveness(float aggr);
    float getDevicePreprocessOverallAiNsAggressiveness();
    int setDeviceOverallWorkingMode(int mode);
    int getDeviceOverallWorkingMode();
    int setDeviceOrientationMode(QString device_sn_str, int mode);
    int getDeviceOrientationMode(QString device_sn_str);
    // md5 travels with file_path, matching sigStartUpgrade's two arguments.
    int startDeviceOTA(QString file_path, QString md5);
    int rebootDevice();

    // TeaInsideEventCbDelegate
    void OnFileTransUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int percent) override;
    void OnOtaStateUpdate(TeaInsideSdk::TeaInsideApi*, int progress) override;
    void OnOtaResultUpdate(TeaInsideSdk::TeaInsideApi*, int result) override;
    // These three are defined empty here, so device name, temperature and heartbeat events are
    // dropped and never reach a signal.
    void OnDeviceNameUpdate(TeaInsideSdk::TeaInsideApi*, const char*, const char*) override {}
    void OnDeviceTemperatureUpdate(TeaInsideSdk::TeaInsideApi*, const char*, float) override {}
    void OnHeartbeat(TeaInsideSdk::TeaInsideApi*, uint32_t) override {}
    void OnMuteStatusUpdate(TeaInsideSdk::TeaInsideApi*, int stream_type, bool mute) override;
    void OnModeStatusUpdate(TeaInsideSdk::TeaInsideApi*, int mode) override;
    void OnDeviceControlResult(TeaInsideSdk::TeaInsideApi*, int result) override;
    void OnExtUltrasoundFilePushDone(TeaInsideSdk::TeaInsideApi*, int result) override;
    void OnExtUltrasoundStopDone(TeaInsideSdk::TeaInsideApi*, int result) override;
    void OnInsideDeviceReboot(TeaInsideSdk::TeaInsideApi*, const char* sn) override;
    // Runs on an SDK thread, while shutdown() closes the audio file from whichever thread calls
    // it, so the two share pcm_ across threads.
    void OnAudioPcmData(TeaInsideSdk::TeaInsideApi*, const TeaInsideSdk::AudioPcmFormat* format, const uint8_t* data,
                        uint32_t length) override;
    // TeaInsideDeviceExceptionCbDelegate
    void OnDeviceExceptionUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, const char* message) override;
    // TeaInsideDeviceUserStateUpdateCbDelegate
    void OnDeviceMicrophoneOverallMuteStateUpdate(TeaInsideSdk::TeaInsideApi*, bool mute, int err) override;
    void OnDeviceMicrophoneSelectedStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, bool selected,
                                               int err) override;
    // Like the other state updates, err travels next to the value; the matching sig... signals
    // declare the same trailing int err.
    void OnDevicePreprocessOverallModeStateUpdate(TeaInsideSdk::TeaInsideApi*, int mode, int err) override;
    void OnDevicePreprocessTraditionalNsAggressivenessUpdate(TeaInsideSdk::TeaInsideApi*, float aggr, int err) override;
    void OnDevicePreprocessAiNsAggressivenessUpdate(TeaInsideSdk::TeaInsideApi*, float aggr, int err) override;
    void OnDevicePreprocessZoomingModeStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int mode,
                                                  int err) override;
    void OnDevicePreprocessRangeModeStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int mode,
                                                int err) override;
    void OnDeviceSpeakerOverallEqModeStateUpdate(TeaInsideSdk::TeaInsideApi*, int mode, int err) override;
    void OnDeviceSpeakerOverallVolumeUpdate(TeaInsideSdk::TeaInsideApi*, float volume, int err) override;
    void OnDeviceSpeakerMaxVolumeStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, float volume,
                                             int err) override;
    void OnDeviceSpeakerMuteStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, bool mute, int err) override;
    void OnDeviceOrientationModeStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int mode, int err) override;
    void OnDeviceOverallWorkingModeStateUpdate(TeaInsideSdk::TeaInsideApi*, int mode, int err) override;
    void OnDeviceOverallDoaUploadParamUpdate(TeaInsideSdk::TeaInsideApi*, bool enabled, int err) override;
    void OnDeviceBeamformingStartEndAngleUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int start, int end,
                                                int err) override;
    void OnDeviceOffHookStateUpdate(TeaInsideSdk::TeaInsideApi*, bool off_hook, int err) override;
    void OnDeviceVolumeUpDownStateUpdate(TeaInsideSdk::TeaInsideApi*, int step, int err) override;
    // The SDK gives the delay as int16_t, and the matching signal widens it to int.
    void OnDevicePreprocessUserMicrophoneDelayUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int16_t delay_ms,
                                                     int err) override;
    // TeaInsideDeviceConnectStateUpdateCbDelegate
    void OnDeviceConnectStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, bool connect) override;
    // TeaInsideDevicePortAttachStateUpdateCbDelegate
    void OnDevicePortAttachStateUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, int port, bool attached) override;
    // TeaInsideDevicePreprocessStateUpdateCbDelegate
    void OnDeviceDoaResultUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, float angle) override;
    void OnDeviceDoaCoordinatesResultUpdate(TeaInsideSdk::TeaInsideApi*, const char* sn, float x, float y,
                                            float z) override;

signals:
    // Signals carry QString where the callbacks give const char*, so a queued signal owns its text
    // and does not point into SDK memory after the callback returns.
    void sigonGetDeviceInfo(QString info);
    void sigStartUpgrade(QString file_path, QString md5);
    void sigConnect();
    void sigDeviceChanged();
    void sigOTAStateChange(int process);
    void sigOTAResultUpdate(int result);
    void sigModeStatusUpdate(int mode);
    // Carries no err, unlike the per-state update signals further down, since OnMuteStatusUpdate
    // receives none.
    void sigMuteStateUpdate(int stream_type, bool is_mute);
    void sigDeviceMicrophoneOverallMuteStateUpdate(bool mute, int err);
    void sigDeviceMicrophoneSelectedStateUpdate(QString device_sn_str, bool selected, int err);
    void sigDevicePreprocessOverallModeStateUpdate(int mode, int err);
    void sigDevicePreprocessTraditionalNsAggressivenessUpdate(float aggr, int err);
    void sigDevicePreprocessAiNsAggressivenessUpdate(float aggr, int err);
    void sigDeviceOrientationModeStateUpdate(QString device_sn_str, int mode, int err);
    void sigDevicePreprocessZoomingModeStateUpdate(QString device_sn_str, int mode, int err);
    void sigDevicePreprocessRangeModeStateUpdate(QString device_sn_str, int mode, int err);
    void sigDeviceSpeakerOverallEqModeStateUpdate(int mode, int err);
    void sigDeviceSpeakerOverallVolumeUpdate(float overall_volume, int err);
    void sigDeviceSpeakerMaxVolumeStateUpdate(QString device_sn_str, float max_volume, int err);
    void sigDevicePreprocessUserMicrophoneDelayUpdate(QString device_sn_str, int delay_ms, int err);
    void sigDeviceExceptionUpdate(QString device_sn_str, QString exception_message);
    // Pairs with OnDeviceOverallWorkingModeStateUpdate, the last callback given a signal here; the
    // DOA, port-attach and connect callbacks have no signal of the same name.
    void sigDeviceOverallWorkingModeStateUpdate(int mode, int err);

private:
    // False (with a warning) when the SDK has not started or was ended.
    bool ready(const char* request) const;
    void shutdownHere();

    // Shared ownership of the SDK object, which every request slot checks through ready() before
    // use.
    std::shared_ptr<TeaInsideSdk::TeaInsideApi> sdk_;
    QString app_folder_;
    // The audio.pcm debug dump, governed by the environment's audioDumpEnabled switch and
    // audioDumpMaxBytes cap.
    PcmDump pcm_;
    // Atomic because shutdown() may be called from any thread while isShutDown() is read from
    // others; it is what lets the SDK's UnInit happen only once.
    std::atomic<bool> shut_down_{false};
};
