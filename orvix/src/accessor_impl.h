// The accessor behind DeviceAccessor::Create: message engine plus every
// request, reply dispatch, synchronous requests, upgrade and telephony.
// Definitions are spread over the files named at each group below.
#pragma once

#include "dfu_helper.h"  // -- upgrade --: TransferWatch, TransferTimeouts
#include "engine.h"
#include "frame.h"

#include <orvix/orvix.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvix {

class BinParser;
class DfuHelper;
class FbfHelper;
class HumanInterfaceEventHandler;

class DeviceAccessorImpl : public MessageEngine, public DeviceAccessorEx
{
public:
    // Starts the send thread; `start` opens the device and starts reading.
    DeviceAccessorImpl(std::shared_ptr<IODevice> device, std::shared_ptr<MessageSender> sender,
                       std::shared_ptr<MessageReceiver> receiver, ProtocolType protocol,
                       const EngineTimings& timings = EngineTimings());
    ~DeviceAccessorImpl() override;

    // ---- engine (accessor_impl.cpp) ----
    int start() override;
    int stop() override;
    int onRxData(const void* bytes, uint16_t length) override;
    int onTxData(const uint8_t* bytes, uint16_t length) override;
    virtual int getDeviceType();

    // ---- upgrade engine (upgrade.cpp) ----
    virtual int startUpgrade();
    virtual int startUpgradeEx();
    virtual int sendUpgradeInfo();
    virtual int sendUpgradeInfoEx();
    virtual int sendUpgradeData();
    virtual int sendUpgradeDataEx();
    virtual int stopUpgrade();

    // ---- reply dispatch (dispatch.cpp); always returns 0 ----
    virtual int handleReceivedInternalProtocolMessage(const MessagePtr& msg);

    // ---- DeviceAccessor: queue mode, delegate, synchronous requests (accessor_impl.cpp) ----
    void setQueueMode(bool) override;
    void registerCbDelegate(EventCallbackDelegate*) override;
    void unregisterCbDelegate(EventCallbackDelegate*) override;
    std::vector<DeviceInformationSt> syncGetDeviceInfo() override;
    std::string syncGetConfigJson(uint16_t dst) override;

    // ---- DeviceAccessor: upgrade settings and start (upgrade.cpp) ----
    void setUpgradeStrategy(UpdateStrategy) override;
    void setUpgradeDeviceDst(uint16_t) override;
    void setUpdatePacketInterval(uint16_t) override;
    void setUpgradeUltraDstEnabled(EnableState) override;
    void setUpgradeDeviceUltraDst(const uint8_t*, int) override;
    int startFirmwareUpgrade(const char* buffer, uint64_t length) override;
    int startFirmwareUpgrade(const char* path) override;

    // ---- DeviceAccessor: parameter file (fbf.cpp) ----
    int setFbfParam(const char* path, uint16_t dst) override;
    int getFbfParam(uint16_t dst) override;

    // ---- DeviceAccessor: telephony (telephony.cpp) ----
    int setMuted(bool) override;
    int setOffHook(bool) override;

    // ---- DeviceAccessor: device, audio and camera requests (catalogue_device.cpp) ----
    int resetDevice() override;
    int getDeviceInfo() override;
    int setNoiseSuppressionLevel(DegreeLevel) override;
    int getNoiseSuppressionLevel() override;
    int setReverberationSuppressionLevel(DegreeLevel) override;
    int getReverberationSuppressionLevel() override;
    int setEchoCancellationLevel(DegreeLevel) override;
    int getEchoCancellationLevel() override;
    int resetAudioAlgorithmParams() override;
    int startAudioRecord(uint16_t) override;
    int stopAudioRecord() override;
    int getHidCallState() override;
    int setHidCallState(EnableState) override;
    int setVideoMode(VideoMode) override;
    int getVideoMode() override;
    int setVideoTrackMode(VideoTrackMode) override;
    int getVideoTrackMode() override;
    int getUacState() override;
    int setUacState(EnableState) override;
    int setMirrorState(EnableState) override;
    int getMirrorState() override;
    int setSpeakerTrackDelay(uint32_t) override;
    int getSpeakerTrackDelay() override;
    int setSplitScreenNumber(uint32_t) override;
    int getSplitScreenNumber() override;
    int setPowerLineFreq(PowerlineFreqType) override;
    int getPowerLineFreq() override;
    int setFlipState(EnableState) override;
    int getFlipState() override;
    int setWatermark(EnableState) override;
    int getWatermark() override;
    int setPiPMode(EnableState) override;
    int getPiPMode() override;
    int setAudioMuteState(bool mute, uint16_t dst) override;
    int getAudioMuteState(uint16_t dst) override;
    int getDereverationAlgParam() override;
    int setDereverationAlgParam(int) override;
    int reboot() override;
    int getUsbSpeedMode() override;
    int setUsbSpeedMode(int) override;
    int getMuteLightEnhancement() override;
    int setMuteLightEnhancement(int) override;
    int getOsdMirrorState() override;
    int setOsdMirrorState(EnableState) override;
    int getPrivacyEnable() override;
    int setPrivacyEnable(EnableState) override;
    int getWdrState() override;
    int setWdrState(EnableState) override;
    int setManualFocusPosition(uint32_t) override;
    int getManualFocusPosition() override;
    int audioInputDetect(EnableState) override;
    int audioBeamReport(EnableState) override;
    int setBTRestore() override;
    int getBatteryCap() override;
    int setImageStyle(uint32_t) override;
    int getImageStyle() override;
    int getExternalDeviceInfo() override;
    int getSightAngle() override;
    int setSightAngle(int) override;
    int getAllChannelScanState() override;
    int setAllChannelScanState(EnableState) override;
    int getVerticalScreenMode() override;
    int setVerticalScreenMode(EnableState) override;
    int getAutoFocusState() override;
    int setAutoFocusState(EnableState) override;
    int getStartupPosition() override;
    int setStartupPosition(EnableState) override;
    int getFrameRateSwitch() override;
    int setFrameRateSwitch(EnableState) override;
    int getComboKey() override;
    int setComboKey(EnableState) override;
    int getHumanDetectionBlind() override;
    int setHumanDetectionBlind(EnableState) override;
    int getAutoShutDown() override;
    int setAutoShutDown(int) override;
    int getTipsStatus() override;
    int setTipsStatus(EnableState) override;
    int getPromptToneVolume() override;
    int setPromptToneVolume(int) override;
    int getDefaultVolume() override;
    int setDefaultVolume(int) override;
    int getAudioEqParam() override;
    int setAudioEqParam(uint32_t) override;
    int setAudioEqMode(int) override;
    int getAudioEqMode() override;

    // ---- DeviceAccessor: configuration JSON and network requests (catalogue_config.cpp) ----
    int setConfigJson(const char* json, uint64_t length, uint16_t dst) override;
    int getConfigJson(uint16_t dst) override;
    int setDefaultConfigJson(uint16_t dst) override;
    int getDefaultConfigJson(uint16_t dst) override;
    int setRtspStreamUrl(const char* url, uint64_t length) override;
    int getRtspStreamUrl() override;
    int getIPConfig() override;
    int setDHCPState(uint8_t index, EnableState) override;
    int getDHCPState(uint8_t index) override;
    int setIPAddress(uint8_t index, uint32_t address) override;
    int getIPAddress(uint8_t index) override;
    int setNetmask(uint8_t index, uint32_t mask) override;
    int getNetmask(uint8_t index) override;
    int setGateway(uint8_t index, uint32_t address) override;
    int getGateway(uint8_t index) override;
    int setMacAddress(uint8_t index, uint64_t mac) override;
    int getMacAddress(uint8_t index) override;
    int setViscaUdpPort(uint32_t port) override;
    int getViscaUdpPort() override;
    int getExternalSpeakerConfigJson(uint16_t dst) override;
    int setExternalSpeakerConfigJson(const char* json, uint64_t length, uint16_t dst) override;
    int getConfigJsonSubIndex(const uint8_t* mask, uint64_t length) override;
    int setConfigJsonSubIndex(const char* json, uint64_t length, const uint8_t* mask, uint64_t maskLength) override;
    int getPositionNumberJson(uint16_t dst) override;
    int setPositionNumberJson(const char* json, uint64_t length, uint16_t dst) override;
    int setNoltWifiSSID(const char* ssid, int length) override;
    int getNoltWifiSSID() override;
    int setConfigJsonBySn(const char* text, uint64_t length) override;
    int getConfigJsonBySn(const char* text, uint64_t length) override;

    // ---- DeviceAccessorEx: factory-test and provisioning requests (catalogue_factory.cpp) ----
    int setMicUsed(uint32_t) override;
    int startAudioRecord(uint32_t) override;
    int setTestResult(uint32_t, uint32_t) override;
    int getTestResult(uint32_t) override;
    int setEncryptedInfoHardwareId(const char* record, uint32_t length) override;
    int setEncryptedInfoSerialNumber(const char* record, uint32_t length) override;
    int getEncryptedInfo(uint32_t) override;
    int testAudioConsistency(TestTaskCommand) override;
    int testNetworkPort(TestTaskCommand) override;
    int getDeviceUniqueId(const char*, uint32_t) override;
    int setDeviceUniqueId() override;
    int setAFCalibration() override;
    int getAFCalibrationResult() override;
    int getDDRCapacity() override;
    int setLensCenter(uint32_t) override;
    int getRS232TestResult() override;
    int testKey(TestTaskCommand) override;
    int testLed(TestTaskCommand) override;
    int testSDCardState() override;
    int testWIFIState(TestTaskCommand) override;
    int testBluetoothState(TestTaskCommand) override;
    int testBadFlashBlock() override;

    // ---- shared helpers (accessor_impl.cpp) ----
    // The exit of every request frame: written on the caller's thread in
    // direct mode (0 written, -1 not), queued in queue mode (0 queued, -1 when
    // the device is closed). A null frame (payload too large) gives -1.
    int send(const MessagePtr& frame);
    // Builds a frame and sends it: `return sendFrame(0xC0022, 0x0002, data, n);`
    int sendFrame(UniCmd cmd, uint16_t dst, const uint8_t* data = nullptr, size_t length = 0,
                  const uint8_t* prefix = nullptr, size_t prefixLength = 0);
    // Writes a frame and returns the bytes written (0 without sender):
    // upgrade block information and slices, whose callers need the write
    // result. Direct mode writes it on the calling thread; queue mode queues
    // it behind the frames asked for before and waits until it is written.
    int sendDirect(const MessagePtr& frame);
    // Runs `work` on the queue worker under the dispatch lock, after what
    // was received before (watchdog time-outs: their callbacks then arrive
    // on the same thread as every other). False once delivery has stopped.
    bool postToQueueWorker(std::function<void()> work);

    // Sends `cmd` (no payload) to dst and waits for its answer: 0 answered,
    // -1 time-out, -2 not sent (or asked on the queue worker, or device lost).
    // The answer is copied into text / records when given.
    int syncGetTask(UniCmd cmd, uint16_t dst, int timeoutMs, std::string* text = nullptr,
                    std::vector<DeviceInformationSt>* records = nullptr);
    // Answer side, called by the dispatch: true when a waiting synchronous
    // request took the answer (then no callback is due), false when the
    // answer goes to the delegate. A configuration answer is taken only by a
    // request that addressed the unit at src (src within its destination).
    bool deliverSyncConfigJson(uint16_t src, const uint8_t* json, uint16_t length);
    bool deliverSyncDeviceInfo(UniCmd cmd, const std::vector<DeviceInformationSt>& records);

    // The registered delegate and its extended view (null when none / not Ex).
    EventCallbackDelegate* delegate() const { return delegate_.load(); }
    EventCallbackDelegateEx* delegateEx() const { return delegateEx_.load(); }

    ProtocolType protocolType() const { return protocol_; }
    // Wire command base of this family's own replies.
    UniCmd familyBase() const { return static_cast<UniCmd>(protocol_); }
    // Device information request of this family (0xA0003 to 0x0002, 0xB0002 to 0xFFFF).
    UniCmd deviceInfoCommand() const { return protocol_ == PROTOCOL_ALPHA ? 0xA0003u : 0xB0002u; }
    uint16_t deviceInfoDst() const { return protocol_ == PROTOCOL_ALPHA ? 0x0002 : 0xFFFF; }
    bool queueMode() const;
    const EngineTimings& timings() const { return timings_; }
    // True on the thread that runs the callbacks.
    bool onQueueWorker() const;

protected:
    void onDeviceLost() override;
    // Stops and joins the threads, closes the device (idempotent). Called by
    // the destructors of the families first, so no callback runs while a
    // family part is being torn down.
    void shutdown();

    // -- upgrade (B): helpers built by initUpgrade() (upgrade.cpp) --
    void initUpgrade();
    // The device is gone: fail running transfers through their callbacks.
    void failTransfersOnDeviceLost();
    // -- telephony (B): built by initTelephony() (telephony.cpp) --
    void initTelephony();
    // Hands input reports 1 and 2 to the telephony handler (telephony.cpp).
    void onTelephonyReport(const uint8_t* report, uint16_t length);
    // Points the telephony handler at the delegate (null clears it) (telephony.cpp).
    void setTelephonyDelegate(EventCallbackDelegate* delegate);

    // -- upgrade --
public:
    // The reply steps onUpgradeReply / onParameterFileReply and
    // setUpgradeUnitCount are declared with the dispatch below and defined in
    // upgrade.cpp and fbf.cpp.
    // How long a transfer may hear nothing before it fails (upgrade.cpp).
    void setTransferTimeouts(const TransferTimeouts& timeouts);
    TransferTimeouts transferTimeouts() const;
    // Run by the watchdogs when a transfer went silent.
    void onUpgradeTimeout(uint64_t generation);  // upgrade.cpp
    void onFbfTimeout(uint64_t generation);      // fbf.cpp
    // True while a firmware upgrade / parameter-file transfer runs.
    bool upgradeRunning() const;
    bool fbfRunning() const;
    UpgradeEnd lastUpgradeEnd() const;

protected:
    // `given`: a path or a buffer was passed at all.
    int beginFirmwareUpgrade(const char* path, const char* data, uint64_t length, bool given);
    // Records a refused start (why: a static text) and returns result.
    int refuseStart(int result, const char* why);
    int writeBlockInfo(uint16_t wireCmd);
    int writeSlice(uint16_t wireCmd);
    // Ends the running upgrade with a final state (held under the upgrade
    // lock); the cause is kept for upgradeEnd first.
    void finishUpgrade(UpgradeEndCause cause);
    void holdWriteFailure();
    void finishWriteFailure();
    void endUpgrade(const UpgradeEnd& end);
    void keepUpgradeEnd(UpgradeEnd end);
    // The device refused a step: failed at once, with the step said on stderr.
    void refuseUpgrade(const char* step, uint16_t src, uint32_t value);
    void reportUpgradeProgress(int percent);
    void emitUpgradeState(UpgradeState state);
    bool endFbf(bool sendEnd, uint16_t* dst);
    void failFbf(bool sendEnd);
    void emitFbfState(UpgradeState state, uint16_t dst);
    bool deviceOpen() const;
    // The device's path for the lines the library writes ("device" without one).
    std::string deviceName() const;
    // Set by the families' TransferWatch; null while none exists.
    TransferWatch* transferWatch_ = nullptr;
    friend class TransferWatch;

    // -- catalogue --
    // Replies of the upgrade flows (0xA0001-2, 0xB0003-6, 0xB0011-12) and of
    // the parameter-file transfer (0xC0111-3), handed over by the dispatch;
    // defined by the upgrade engine (upgrade.cpp, fbf.cpp).
    void onUpgradeReply(UniCmd cmd, const ProtocolMessage& msg);
    void onParameterFileReply(UniCmd cmd, const ProtocolMessage& msg);
    // Unit count of the last Beta device information (readiness of Beta
    // upgrades, the units a parameter file to every unit waits for).
    void setUpgradeUnitCount(uint16_t count);
    // The units of dst that must accept each step of a parameter-file transfer (fbf.cpp).
    uint16_t unitsToAnswer(uint16_t dst) const;
    std::atomic<int> knownUnits_{0};
    // Records to a waiting synchronous request, else to onGetDeviceInformation.
    void deliverDeviceInformation(UniCmd cmd, const std::vector<DeviceInformationSt>& records);

    // ---- state (order matters for destruction: helpers go before the engine) ----
    ProtocolType protocol_;
    EngineTimings timings_;
    MessageParser parser_;
    std::atomic<EventCallbackDelegate*> delegate_{nullptr};
    std::atomic<EventCallbackDelegateEx*> delegateEx_{nullptr};
    std::unique_ptr<DfuHelper> dfuHelper_;
    std::unique_ptr<FbfHelper> fbfHelper_;
    uint16_t lastProgress_ = 0;
    // How the last upgrade ended; its own lock, as the delegate asks while
    // the upgrade lock may be held on another thread.
    mutable std::mutex endMu_;
    UpgradeEnd lastEnd_;
    std::unique_ptr<BinParser> binParser_;
    std::unique_ptr<HumanInterfaceEventHandler> telephony_;

    // Synchronous requests. Each waiting thread keeps its own place for the
    // answer on its stack; an answer goes to the oldest waiter it fits.
    struct SyncWaiter
    {
        UniCmd cmd = 0;
        uint16_t dst = 0;
        bool answered = false;
        std::string text;
        std::vector<DeviceInformationSt> records;
    };
    // The oldest waiter of cmd not yet answered that an answer from src
    // fits; null when none. Under syncMutex_.
    SyncWaiter* syncWaiterFor(UniCmd cmd, uint16_t src);
    std::mutex syncMutex_;
    std::condition_variable syncCondition_;
    // Told when a thread leaves syncGetTask: the tear-down waits for all.
    std::condition_variable syncLeft_;
    std::vector<SyncWaiter*> syncWaiters_;  // under syncMutex_, oldest first
    int syncCallers_ = 0;                   // threads inside syncGetTask, under syncMutex_
    bool deviceLost_ = false;               // under syncMutex_

    // Held by the queue worker while it dispatches one report, so that
    // unregisterCbDelegate can wait for a callback in progress.
    std::mutex dispatchMutex_;

    // Send queue. A frame written for a waiting caller (sendDirect in queue
    // mode) carries the place for its write result.
    struct QueuedWrite
    {
        bool done = false;
        int bytes = 0;
    };
    struct QueuedFrame
    {
        MessagePtr frame;
        std::shared_ptr<QueuedWrite> result;
    };
    // Drops every queued frame; waiting callers get 0 bytes written.
    void dropQueuedLocked();
    mutable std::mutex sendQueueMutex_;
    std::condition_variable sendCondition_;
    std::condition_variable writtenCondition_;
    bool running_ = true;
    bool queueMode_ = false;
    std::deque<QueuedFrame> sendQueue_;
    vyrnos::Thread sendThread_;
    bool shutDown_ = false;

private:
    void sendLoop();
};

class AlphaDeviceAccessor : public DeviceAccessorImpl
{
public:
    using DeviceAccessorImpl::DeviceAccessorImpl;
    ~AlphaDeviceAccessor() override;

    int startUpgrade() override;
    int startUpgradeEx() override;
    int sendUpgradeInfo() override;
    int sendUpgradeInfoEx() override;
    int sendUpgradeData() override;
    int sendUpgradeDataEx() override;
    int stopUpgrade() override;
    int handleReceivedInternalProtocolMessage(const MessagePtr& msg) override;

    // -- upgrade --
    // Stopped right after shutdown(), before the accessor's state goes.
    TransferWatch transferWatchOwner_{*this};

    // -- catalogue --
};

class BetaDeviceAccessor : public DeviceAccessorImpl
{
public:
    using DeviceAccessorImpl::DeviceAccessorImpl;
    ~BetaDeviceAccessor() override;

    int startUpgrade() override;
    int startUpgradeEx() override;
    int sendUpgradeInfo() override;
    int sendUpgradeInfoEx() override;
    int sendUpgradeData() override;
    int sendUpgradeDataEx() override;
    int stopUpgrade() override;
    int handleReceivedInternalProtocolMessage(const MessagePtr& msg) override;

    // -- upgrade --
    int lastSliceIndex_ = -1;
    TransferWatch transferWatchOwner_{*this};

    // -- catalogue --
};

// Builds an accessor for a device path (factory.cpp); tests pass shorter
// time-outs. Null when the device cannot be opened.
DeviceAccessorImpl* createAccessor(const std::string& path, ProtocolType protocol,
                                   const EngineTimings& timings = EngineTimings());
// The family of a vendor / product pair (factory.cpp).
ProtocolType protocolFor(int vid, int pid);
// The HID path of the protocol interface, or empty (factory.cpp).
std::string findProtocolInterface(int vid, int pid, const wchar_t* serial);

}  // namespace orvix
