// The device kind for everything that speaks the maker's framed protocol
// through liborvix. A top-level VideoDevice owns one library accessor,
// forwards the AbstractDevice requests to the same-named accessor operations
// and turns the accessor's callbacks into AbstractDevice signals.
//
// Threads. Requests, connect/disconnect and upgrades run on the thread the
// device lives on (the GUI thread). Callbacks arrive on the accessor's queue
// worker: plain replies are emitted from there (receivers on the GUI thread
// get them queued); everything that touches the cascade or the upgrade state
// is handed to the device's own thread as a queued call with copied data, so
// the cascade list and its entries are only ever created, changed and deleted
// on that thread.
//
// The cascade. getCascades() returns the device's cascade list; entry 0 is
// a separate VideoDevice standing for the main unit. The list is rebuilt only
// on the GUI thread, so list models read it there directly; other threads
// take DeviceList::snapshot() (or cascadeSnapshot() below) and must not keep
// the pointers past the current GUI event, as a rebuild may delete entries
// (deleteLater) afterwards.
#pragma once

#include "identitydevice.h"

#include <orvix/orvix.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class DeviceConfigManager;
class DeviceInfoManager;

namespace video {

// 128 unit bits as the library takes them: byte j holds bits 8j..8j+7.
using SubIndexMask = std::array<uint8_t, 16>;

// The sub-index mask text ('0'/'1', last character bit 0, at most 128 used;
// characters after the first 128 must still be '0' or '1'). Empty text gives
// all zero; any other character makes the text invalid.
std::optional<SubIndexMask> parseSubIndexMask(const QByteArray& text);
bool maskHasIndex(const SubIndexMask& mask, int indexId);

// Destination bit of the unit at cascade position i: 0x02 << i for the
// positions a 16-bit destination can name (0..14), else 0. Computed without
// overflow for any i.
uint16_t unitBit(int position);
// All units at positions 0..count-1 that a destination can name.
uint16_t unitsMask(int count);

// What is wrong with a firmware file for a unit of strategy id (1-9), in
// the library's words; empty when it can be sent.
QString firmwareFileProblem(const QString& path, uint strategyId);
// Why an upgrade ended failed, in words; empty for a success.
QString upgradeFailure(const orvix::UpgradeEnd& end);

}  // namespace video

class VideoDevice : public IdentityDevice, public orvix::EventCallbackDelegate
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit VideoDevice(QObject* parent = nullptr);
    ~VideoDevice() override;

    // One copied unit record of a device-information reply.
    struct UnitRecord
    {
        int deviceType = 0;
        QByteArray productName;
        QByteArray currentVersion;
        QByteArray serialNumber;
        QByteArray uniqueId;
        int indexId = -1;
    };

    // The unit's own configuration row: the unit model of (top-level model,
    // unit type), looked up by brand; null when there is none.
    static DeviceConfig* findSubDeviceConfig(DeviceConfigManager* configs, const QString& model, int deviceType,
                                             const QByteArray& serial, const QString& brand);
    // The unit model name of that pair, empty when the table has none.
    static QString subDeviceModel(const QString& model, int deviceType, const QByteArray& serial);
    // "file:<program folder>/resource/<model>/X3.png".
    static QString picturePath(const QString& model);

    // The cascade as the GUI thread sees it (a copy of the list).
    QList<AbstractDevice*> cascadeSnapshot() const;
    // True while a flash runs (from its start until its final state).
    bool upgradeRunning() const { return m_upgrading.load(); }

    // Copies one record into this device (used for entries and, for record
    // 0, the top-level device).
    void fillCascadeInfo(const UnitRecord& r);
    // Applies a copied device-information reply (on the device's thread).
    void applyDeviceInformation(const QVector<UnitRecord>& records);
    void queueSerialNumberOverwrite();

    // Flashing a local, verified file (the upgrade owner's side).
    bool flashSupported() override { return true; }
    QString flashRefusal(int dst, const QString& unitMask, bool ultra) override;
    bool addressesUnitsByRow() override { return true; }
    int flashFirmware(const QString& file, int dst, const QString& unitMask, bool ultra) override;
    FileCheck firmwareFileCheck(int dst, const QString& unitMask, bool ultra) override;
    void markUpgradeFailed(int dst, const QString& unitMask, bool ultra) override;

    // --- AbstractDevice ---------------------------------------------------
    void overWriteSerialNumber(QString str) override;
    int getState() override { return m_state.load(); }
    void setState(int state) override;
    int getMuteState() override { return m_muteState.load(); }
    int getCount() override;
    void setCount(int) override {}
    void setMuteState(int mute) override { m_muteState.store(mute); }
    void setUpdateState(int state) override { m_updateState.store(state); }
    void setSyncFunc(InfoSyncCB cb) override;
    void setDeviceLocalInfo(DeviceInfo* info) override { m_info.store(info); }
    // A name the user gives a unit goes to its record and survives restarts.
    void setDeviceName(const char* str) override;
    DeviceAccessorPtr getDeviceAccessor() override;
    void setDeviceAccessor(DeviceAccessorPtr da) override;
    DeviceListPtr getCascades() override;
    void setConfigJsonCB(CfgCB cb) override;
    void setUpdateProgress(int progress) override { m_updateProgress.store(progress); }
    int getUpdateProgress() override { return m_updateProgress.load(); }

    // Both open the protocol interface at the device's own path (setPath),
    // so devices of one model without or sharing a USB serial number are
    // told apart; without a path, by ids and serial.
    int connect(int vid, int pid, wchar_t* serial_number) override;
    // The library's Create (enumeration, the open's probe write, three
    // threads) and the information request on an opener thread; the accessor
    // is taken on the device's thread before its information reply can be
    // applied.
    void connectAsync(int vid, int pid, const wchar_t* serial_number, std::function<void(int)> done) override;
    int disconnect() override;
    void createCascadeList() override;
    void enumerateDevices(devCB cb) override;

    QString getProduct() override;
    QString getProductName() override;
    QString getDeviceType() override;
    QString getSerialNumber() override;

    int getUpdateState() override { return m_updateState.load(); }
    int getIndexId() override { return m_indexId.load(); }
    int getDeviceTypeNum() override { return m_deviceTypeNum.load(); }
    AbstractDevice* getCascade(int index) override;
    QVariant getConfig(QString key) override;
    DeviceConfig* getConfigs() override { return getDeviceConf(); }

    bool rebootSupported() override { return true; }
    int reboot() override;

    int getDefaultConfigJson(int dst) override;
    int setDefaultConfigJson(int dst) override;
    int getConfigJson(int dst) override;
    int setConfigJson(QVariant str_json, int dst = 2) override;
    int setConfigJsonAndWait(QVariant str_json, int dst = 2) override;
    int getAudioMuteState(int dst) override;
    int setAudioMuteState(int mute, int dst) override;
    int getDeviceInfo() override;
    int resetDevice() override;

    int setSplitScreenNumber(int number) override;
    int getSplitScreenNumber() override;
    int setSpeakerTrackDelay(int second) override;
    int getSpeakerTrackDelay() override;
    int setNoiseSuppressionLevel(int level) override;
    int getNoiseSuppressionLevel() override;
    int setReverberationSuppressionLevel(int level) override;
    int getReverberationSuppressionLevel() override;
    int setEchoCancellationLevel(int level) override;
    int getEchoCancellationLevel() override;
    int getUsbSpeedMode() override;
    int setUsbSpeedMode(int val) override;
    int getMuteLightEnhancement() override;
    int setMuteLightEnhancement(int val) override;
    int resetAudioAlgorithmParams() override;
    int getOsdMirrorState() override;
    int setOsdMirrorState(int state) override;
    int getPrivacyEnable() override;
    int setPrivacyEnable(int state) override;
    int setFlipState(int state) override;
    int getFlipState() override;
    int setWatermark(int state) override;
    int getWatermark() override;
    int setPiPMode(int mode) override;
    int getPiPMode() override;
    int setMirrorState(int state) override;
    int getMirrorState() override;
    int setPowerLineReq(int state) override;
    int getPowerLineReq() override;
    int setVideoMode(int mode) override;
    int getVideoMode() override;
    int setVideoTrackMode(int mode) override;
    int getVideoTrackMode() override;
    int getWdrState() override;
    int setWdrState(int state) override;
    int getUacState() override;
    int setUacState(int state) override;
    int audioInputDetect(int idx) override;
    int audioBeamReport(int state) override;

    int setRtspStreamUrl(const char* url, int len) override;
    int setRtspStreamUrl(QVariant str_url) override;
    int getRtspStreamUrl() override;
    int getIPConfig() override;
    int setDHCPState(int idx, int flag) override;
    int getDHCPState(int idx) override;
    int setIPAddress(int idx, uint ip_addr) override;
    int getIPAddress(int idx) override;
    int setNetmask(int idx, uint netmask) override;
    int getNetmask(int idx) override;
    int setGateway(int idx, uint gateway) override;
    int getGateway(int idx) override;
    int setMacAddress(int idx, qulonglong mac_addr) override;
    int getMacAddress(int idx) override;
    int setViscaUdpPort(uint port) override;
    int getViscaUdpPort() override;
    int setManualFocusPosition(int position) override;
    int getManualFocusPosition() override;
    int setBTRestore() override;
    int getBatteryCap() override;

    int setExternalSpeakerConfigJson(QVariant str_json, int dst) override;
    int getExternalSpeakerConfigJson(int dst) override;
    int setImageStyle(int style) override;
    int getImageStyle() override;
    int getConfigJsonSubIndex(QVariant dst) override;
    int setConfigJsonSubIndex(QVariant str_json, QVariant sub_idx) override;
    int setPositionNumberJson(QVariant str_json, int dst) override;
    int getPositionNumberJson(int dst) override;
    int setFbfParam(QString file, int dst) override;
    int getFbfParam(int dst) override;
    int getExternalDeviceInfo() override;
    int getConfigJsonBySn(QVariant str_json) override;
    int setConfigJsonBySn(QVariant str_json) override;

    int getSightAngle() override;
    int setSightAngle(int angle) override;
    int getAllChannelScanState() override;
    int setAllChannelScanState(int state) override;
    int getVerticalScreenMode() override;
    int setVerticalScreenMode(int state) override;
    int getAutoFocusState() override;
    int setAutoFocusState(int state) override;
    int getStartupPosition() override;
    int setStartupPosition(int state) override;
    int getFrameRateSwitch() override;
    int setFrameRateSwitch(int state) override;
    int getComboKey() override;
    int setComboKey(int state) override;
    int getHumanDetectionBlind() override;
    int setHumanDetectionBlind(int state) override;
    int getAutoShutDown() override;
    int setAutoShutDown(int state) override;
    int getTipsStatus() override;
    int setTipsStatus(int state) override;
    int getDefaultVolume() override;
    int setDefaultVolume(int angle) override;
    int getPromptToneVolume() override;
    int setPromptToneVolume(int volume) override;
    int getAudioEqParam() override;
    int setAudioEqParam(uint angle) override;
    int setAudioEqMode(int angle) override;
    int getAudioEqMode() override;

    // --- orvix::EventCallbackDelegate ------------------------------------
    void onGetDeviceInformation(const orvix::DeviceInformationSt* records, uint16_t count) override;
    void onDfuStateUpdate(orvix::UpgradeState state) override;
    void onDfuProgressUpdate(uint16_t percent) override;
    void onGetNoiseSuppressionLevel(orvix::DegreeLevel level) override;
    void onGetReverbrationSuppressionLevel(orvix::DegreeLevel level) override;
    void onGetEchoCancellationLevel(orvix::DegreeLevel level) override;
    void onGetVideoMode(orvix::VideoMode mode) override;
    void onGetUacState(orvix::EnableState state) override;
    void onGetVideoTrackMode(orvix::VideoTrackMode mode) override;
    void onGetMirrorState(orvix::EnableState state) override;
    void onGetSpeakerTrackDelay(int delay) override;
    void onGetSplitScreenNumber(int number) override;
    void onGetPowerLineFreq(orvix::PowerlineFreqType freq) override;
    void onGetFlipState(orvix::EnableState state) override;
    void onGetDefaultConfigJson(const uint8_t* json, uint16_t length, uint16_t src) override;
    void onGetConfigJson(const uint8_t* json, uint16_t length, uint16_t src) override;
    void onSetConfigJson(int result, uint16_t src) override;
    void onGetAudioMuteState(bool muted, uint16_t src) override;
    void onGetUsbSpeedMode(int mode) override;
    void onGetMuteLightEnhancement(int level) override;
    void onGetPrivacyEnable(orvix::EnableState state) override;
    void onGetOsdMirrorState(orvix::EnableState state) override;
    void onGetWdrState(orvix::EnableState state) override;
    void onAudioInputDetect(const uint8_t* data, uint16_t length) override;
    void onAudioBeamReport(uint8_t deviceType, uint8_t deviceIndex, uint8_t beamIndex, uint8_t isSpeech) override;
    void onSetManualFocusPosition(orvix::EnableState state) override;
    void onGetManualFocusPosition(int position) override;
    void onGetBatteryCap(uint8_t level) override;
    void onGetExternalSpeakerConfigJson(const uint8_t* json, uint16_t length, uint16_t src) override;
    void onGetImageStyle(int style) override;
    void onGetConfigJsonSubIndex(const uint8_t* json, uint16_t length, uint16_t src) override;
    void onGetFbfParam(const uint8_t* data, uint16_t length, uint16_t src) override;
    void onSetFbfParamState(orvix::UpgradeState state, uint16_t dst) override;
    void onGetExternalDeviceInfo(const uint8_t* data, uint16_t length) override;
    void onGetConfigJsonBySn(const uint8_t* json, uint16_t length) override;
    void onSetConfigJsonBySn(int result) override;
    void onGetSightAngle(int v) override;
    void onSetSightAngle(orvix::EnableState r) override;
    void onGetAllChannelScanState(int v) override;
    void onSetAllChannelScanState(orvix::EnableState r) override;
    void onGetVerticalScreenMode(int v) override;
    void onSetVerticalScreenMode(orvix::EnableState r) override;
    void onGetAutoFocusState(int v) override;
    void onSetAutoFocusState(orvix::EnableState r) override;
    void onGetStartupPosition(int v) override;
    void onSetStartupPosition(orvix::EnableState r) override;
    void onGetFrameRateSwitch(int v) override;
    void onSetFrameRateSwitch(orvix::EnableState r) override;
    void onGetComboKey(int v) override;
    void onSetComboKey(orvix::EnableState r) override;
    void onGetHumanDetectionBlind(int v) override;
    void onSetHumanDetectionBlind(orvix::EnableState r) override;
    void onGetAutoShutDown(int v) override;
    void onSetAutoShutDown(orvix::EnableState r) override;
    void onGetTipsStatus(int v) override;
    void onSetTipsStatus(orvix::EnableState r) override;
    void onGetPromptToneVolume(int v) override;
    void onSetPromptToneVolume(int r) override;
    void onGetDefaultVolume(int v) override;
    void onGetWatermark(orvix::EnableState v) override;
    void onGetPiPMode(orvix::EnableState v) override;
    void onSetDefaultVolume(orvix::EnableState r) override;
    void ongetAudioEqParam(uint32_t v) override;
    void onSetAudioEqParam(orvix::EnableState r) override;
    void onSetAudioEqMode(orvix::EnableState r) override;
    void ongetAudioEqMode(uint32_t v) override;
    void onGetRtspStreamUrl(const uint8_t* text, uint16_t length) override;
    void onGetIPConfig(uint32_t count) override;
    void onGetDHCPState(uint8_t index, orvix::EnableState state) override;
    void onGetIPAddress(uint8_t index, uint32_t address) override;
    void onGetNetMask(uint8_t index, uint32_t mask) override;
    void onGetGateway(uint8_t index, uint32_t address) override;
    void onGetMacAddress(uint8_t index, uint64_t mac) override;
    void onGetViscaUdpPort(uint32_t port) override;
    void onGetPositionNumberJson(const uint8_t* json, uint16_t length, uint16_t src) override;

private:
    // The first unit of the mask (an empty text keeps the last one) an
    // upgrade of sub-index units starts with, or null and why not.
    AbstractDevice* ultraEntry(const QString& unitMask, QString* why) const;
    DeviceAccessorPtr acc() const;
    // Makes fresh the device's accessor (the old one's upgrade ends failed).
    void takeAccessor(const DeviceAccessorPtr& fresh);
    // The HID path the device was given, as its bytes.
    std::string hidPath() const;
    void joinOpener();
    QString productNameForLog();
    // Runs fn on the device's own thread: at once when already there.
    void onOwnThread(std::function<void()> fn);
    void setDeviceState(int state);
    void syncSystemTime();
    // Entries addressed by the running upgrade, with their positions.
    bool upgradeAddresses(int position, AbstractDevice* entry) const;
    // A unit of the cascade is the processor's control unit (JGY47).
    bool hasControlUnit() const;
    AbstractDevice* firstSubIndexEntry() const;
    // The unit of the lowest row dst addresses; null when dst names a bit
    // no unit of the chain answers at, with why.
    AbstractDevice* addressedEntry(int dst, QString* why) const;
    // Upgrade steps on the device's thread.
    int startLocalUpgrade(const QString& path);
    int startLocalUpgradeUltra(const QString& path);
    // Marks the addressed units failed and reports the end (once).
    void reportUpgradeFailed(const QString& reason);
    void showUpgradeFailed();
    void setUpgradeTarget(int dst, const QString& unitMask, bool ultra);
    void applyDfuState(int state, const QString& failure);
    void applyDfuProgress(int percent);
    void applyMuteReply(bool muted, uint16_t src);
    void releaseEntries(const QList<AbstractDevice*>& entries);

    std::atomic<int> m_state{0};
    std::atomic<int> m_updateState{0};
    std::atomic<int> m_updateProgress{0};
    std::atomic<int> m_upgradeDst{0};
    std::atomic<int> m_muteState{1};
    std::atomic<int> m_deviceTypeNum{0};
    std::atomic<int> m_indexId{-1};
    video::SubIndexMask m_upgradeSubIndexMask{};
    // Set from a successful start until the final state (or a refusal).
    std::atomic<bool> m_upgrading{false};

    DeviceAccessorPtr m_accessor;  // atomic access through acc()
    // Ends when the last connectAsync's open has run; waited for before the
    // next one and on destruction. An open that ends after a disconnect or a
    // newer open (another generation) is dropped.
    struct OpenDone;
    std::shared_ptr<OpenDone> m_openDone;
    std::atomic<quint64> m_openGeneration{0};
    std::mutex m_openMutex;
    DeviceAccessorPtr m_opening;  // opened and heard, not yet taken
    std::atomic<DeviceInfo*> m_info{nullptr};
    DeviceListPtr m_cascades;
    mutable std::mutex m_cbMutex;
    InfoSyncCB m_syncFunc;
    CfgCB m_cfgCB;
};
