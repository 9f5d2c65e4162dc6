// The one type through which the program, its managers and every QML page
// speak to a device, whatever its back-end. Every operation is a virtual Qt
// slot with a neutral default; each device kind overrides what its hardware
// supports. Requests return a status at once; values arrive later through the
// sig... signal named after the request, on whatever thread the back-end
// answers (receivers on the GUI thread get them queued).
#pragma once

#include "devicecontext.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace orvix {
class DeviceAccessor;
}
class AbstractDevice;
class DeviceConfig;
class DeviceInfo;
class DeviceList;

using DeviceAccessorPtr = std::shared_ptr<orvix::DeviceAccessor>;
using DeviceListPtr = std::shared_ptr<DeviceList>;
// Stores the device's record: serial number, name, model, current and latest version.
using InfoSyncCB = std::function<void(QString, QString, QString, QString, QString)>;
// A configuration-JSON reply: 16-bit source, its bytes and their length.
using CfgCB = std::function<void(uint16_t, const uint8_t*, uint16_t)>;
// Called once per unit of a cascade.
using devCB = std::function<void(AbstractDevice*)>;

// Registers the argument types of the device signals and slots for queued
// connections (called by the constructor; safe to call again).
void registerDeviceMetaTypes();

class AbstractDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int state READ getState WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(int count READ getCount WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int muteState READ getMuteState WRITE setMuteState NOTIFY muteStateChanged)
    Q_PROPERTY(int updateState READ getUpdateState WRITE setUpdateState NOTIFY updateStateChanged)

public:
    // What getState() says; these numbers are stored in the device history
    // and sent to the room service.
    enum DeviceState { Offline = 0, Online = 1, Updating = 2, Downloading = 3, Disabled = 4 };
    Q_ENUM(DeviceState)
    // The device kinds of the model table's device_vendor_enum column: the
    // maker's protocol, the outside SDK, the hybrid hub, the capture chip,
    // the Bluetooth chip.
    enum DeviceVendor { OV = 0, TEA = 1, OVTEA = 2, MT = 3, BLUETRUM = 4 };
    Q_ENUM(DeviceVendor)

    Q_INVOKABLE explicit AbstractDevice(QObject* parent = nullptr);
    ~AbstractDevice() override;

    // The brand word and product name taken from the USB product string.
    QString brand() const { return m_brand; }
    QString usbProductName() const { return m_name; }

    // The five brand words, in the order the product string is checked.
    static const QStringList& brandWords();

    // What the program handed this device (never null). Set once, before
    // the device is connected; a unit made with a device as its parent
    // takes the parent's.
    DeviceContextPtr context() const;
    void setContext(DeviceContextPtr ctx);

    // Flashing, as the upgrade owner drives it. A kind that can flash says
    // so, may refuse a target before anything is downloaded (the reason,
    // empty when fine), and flashes a local, verified file: 0 when the
    // flash started, and then exactly one upgradeEnded follows; anything
    // else is a refusal and nothing follows.
    virtual bool flashSupported() { return false; }
    // Whether an upgrade's destination names units of the chain by their
    // rows (0x02 << row): then the units are held by who they are
    // (heldunits.h). Kinds that flash the whole device say no.
    virtual bool addressesUnitsByRow() { return false; }
    virtual QString flashRefusal(int dst, const QString& unitMask, bool ultra)
    {
        Q_UNUSED(dst)
        Q_UNUSED(unitMask)
        Q_UNUSED(ultra)
        return {};
    }
    virtual int flashFirmware(const QString& file, int dst, const QString& unitMask, bool ultra)
    {
        Q_UNUSED(file)
        Q_UNUSED(dst)
        Q_UNUSED(unitMask)
        Q_UNUSED(ultra)
        return -1;
    }
    // The check of a file for this target: what is wrong with it, in words
    // (empty when it can be flashed). The owner checks before every flash
    // and sends nothing for a file refused here. It is made here, on the
    // device's thread, and runs on a worker (a large file takes seconds to
    // hash), so it holds what it needs of the device and touches nothing of
    // it. Kinds without a format to check take any.
    using FileCheck = std::function<QString(const QString& file)>;
    virtual FileCheck firmwareFileCheck(int dst, const QString& unitMask, bool ultra)
    {
        Q_UNUSED(dst)
        Q_UNUSED(unitMask)
        Q_UNUSED(ultra)
        return {};
    }
    // Shows an upgrade that ended without the back-end's own report (its
    // download failed, it was cut off) as failed on the units it addressed.
    virtual void markUpgradeFailed(int dst, const QString& unitMask, bool ultra);

public slots:
    // Identity and bookkeeping.
    virtual void setProduct(const char* str) { Q_UNUSED(str) }
    virtual void setProductName(const char* str) { Q_UNUSED(str) }
    virtual void setDeviceType(const char* str) { Q_UNUSED(str) }
    virtual void setSerialNumber(const char* str) { Q_UNUSED(str) }
    virtual void setSerialNumberUsb(const char* str) { Q_UNUSED(str) }
    virtual void overWriteSerialNumber(QString str) { Q_UNUSED(str) }
    virtual void setCurrentVersion(const char* str) { Q_UNUSED(str) }
    virtual void setLatestVersion(const char* str) { Q_UNUSED(str) }
    virtual void setUniqueId(const char* str) { Q_UNUSED(str) }
    virtual void setPath(const char* str) { Q_UNUSED(str) }
    virtual int getState() { return 0; }
    virtual void setState(int state) { Q_UNUSED(state) }
    virtual int getMuteState() { return -1; }
    virtual int getCount() { return 0; }
    virtual void setCount(int newCount) { Q_UNUSED(newCount) }
    virtual void setMuteState(int mute) { Q_UNUSED(mute) }
    virtual void setUpdateState(int state) { Q_UNUSED(state) }
    virtual void setSyncFunc(InfoSyncCB cb) { Q_UNUSED(cb) }
    virtual void setDeviceConf(DeviceConfig* cfg) { m_modelRow = cfg; }
    virtual void setDeviceLocalInfo(DeviceInfo* info) { Q_UNUSED(info) }
    virtual void setImagePath(const char* str) { Q_UNUSED(str) }
    virtual void setDeviceName(const char* str) { Q_UNUSED(str) }
    virtual DeviceConfig* getDeviceConf() { return m_modelRow; }
    virtual DeviceAccessorPtr getDeviceAccessor() { return {}; }
    virtual void setDeviceAccessor(DeviceAccessorPtr da) { Q_UNUSED(da) }
    virtual DeviceListPtr getCascades() { return {}; }
    virtual void setConfigJsonCB(CfgCB cb) { Q_UNUSED(cb) }
    virtual void setUpdateProgress(int progress) { Q_UNUSED(progress) }
    virtual int getUpdateProgress() { return 0; }
    virtual void setDeviceModel(const char* str) { Q_UNUSED(str) }
    virtual QString getDeviceModel() { return {}; }

    // Connection and cascade.
    virtual int connect(int vid, int pid, wchar_t* serial_number)
    {
        Q_UNUSED(vid)
        Q_UNUSED(pid)
        Q_UNUSED(serial_number)
        return 0;
    }
    virtual int disconnect() { return 0; }
    // connect, with done(its result) called on the device's thread once the
    // device is open. A kind whose open waits on the link opens on a thread
    // of its own, so devices plugged together open side by side; done is not
    // called when the device is disconnected before its open ends.
    virtual void connectAsync(int vid, int pid, const wchar_t* serial_number, std::function<void(int)> done)
    {
        const int rc = connect(vid, pid, const_cast<wchar_t*>(serial_number));
        if (done)
            done(rc);
    }
    virtual void createCascadeList() {}
    virtual void enumerateDevices(devCB cb) { Q_UNUSED(cb) }

    // Identity getters.
    virtual QString getProduct() { return {}; }
    virtual QString getProductName() { return {}; }
    virtual QString getDeviceType() { return {}; }
    virtual QString getSerialNumber() { return {}; }
    virtual QString getSerialNumberUsb() { return {}; }
    virtual QString getCurrentVersion() { return {}; }
    virtual QString getLatestVersion() { return {}; }
    virtual QString getUniqueId() { return {}; }
    virtual QString getPath() { return {}; }

    // Placement of a unit on the room plan.
    virtual QString getDeviceX() { return {}; }
    virtual void setDeviceX(QString strX) { Q_UNUSED(strX) }
    virtual QString getDeviceY() { return {}; }
    virtual void setDeviceY(QString strY) { Q_UNUSED(strY) }
    virtual QString getDeviceZ() { return {}; }
    virtual void setDeviceZ(QString strZ) { Q_UNUSED(strZ) }
    virtual QString getRotation() { return {}; }
    virtual void setRotation(QString rotation) { Q_UNUSED(rotation) }
    virtual QString getOrientation() { return {}; }
    virtual void setOrientation(QString orientation) { Q_UNUSED(orientation) }
    virtual QString getSpeakerHeight() { return {}; }
    virtual void setSpeakerHeight(QString speaker_height) { Q_UNUSED(speaker_height) }

    // Picture, state and configuration accessors.
    virtual QString getImagePath() { return {}; }
    virtual int getUpdateState() { return 0; }
    virtual int getIndexId() { return -1; }
    virtual int getDeviceTypeNum() { return -1; }
    virtual AbstractDevice* getCascade(int index)
    {
        Q_UNUSED(index)
        return nullptr;
    }
    virtual QVariant getConfig(QString key)
    {
        Q_UNUSED(key)
        return QVariant(int(-1));
    }
    virtual DeviceConfig* getConfigs() { return nullptr; }

    // Firmware and device. An upgrade goes to the context's upgrade owner
    // (path: a catalogue address or a local file); -1 without one.
    virtual int startUpgrade(QString path, ushort dst = 0, QString md5 = QString());
    virtual int startUpgradeUltra(QString path, QString dst, QString md5 = QString());
    // A kind that can restart its device says so; reboot() is then 0 when
    // the restart was sent, anything else when it was not.
    virtual bool rebootSupported() { return false; }
    virtual int reboot() { return -1; }

    // Configuration JSON by destination.
    virtual int getDefaultConfigJson(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int setDefaultConfigJson(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int getConfigJson(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int setConfigJson(QVariant str_json, int dst = 2)
    {
        Q_UNUSED(str_json)
        Q_UNUSED(dst)
        return -1;
    }
    // The same write, returning only once the device has answered a read
    // sent after it (or the library's synchronous time-out passed): for a
    // write that must reach the device before the program goes on to end.
    // 0 when the answer came, -1 otherwise.
    virtual int setConfigJsonAndWait(QVariant str_json, int dst = 2)
    {
        Q_UNUSED(str_json)
        Q_UNUSED(dst)
        return -1;
    }

    // Audio mute by destination.
    virtual int getAudioMuteState(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int setAudioMuteState(int mute, int dst)
    {
        Q_UNUSED(mute)
        Q_UNUSED(dst)
        return -1;
    }

    // Device information and reset.
    virtual int getDeviceInfo() { return -1; }
    virtual int resetDevice() { return -1; }

    // Camera and audio settings.
    virtual int setSplitScreenNumber(int number)
    {
        Q_UNUSED(number)
        return -1;
    }
    virtual int getSplitScreenNumber() { return -1; }
    virtual int setSpeakerTrackDelay(int second)
    {
        Q_UNUSED(second)
        return -1;
    }
    virtual int getSpeakerTrackDelay() { return -1; }
    virtual int setNoiseSuppressionLevel(int level)
    {
        Q_UNUSED(level)
        return -1;
    }
    virtual int getNoiseSuppressionLevel() { return -1; }
    virtual int setReverberationSuppressionLevel(int level)
    {
        Q_UNUSED(level)
        return -1;
    }
    virtual int getReverberationSuppressionLevel() { return -1; }
    virtual int setEchoCancellationLevel(int level)
    {
        Q_UNUSED(level)
        return -1;
    }
    virtual int getEchoCancellationLevel() { return -1; }
    virtual int getUsbSpeedMode() { return -1; }
    virtual int setUsbSpeedMode(int val)
    {
        Q_UNUSED(val)
        return -1;
    }
    virtual int getMuteLightEnhancement() { return -1; }
    virtual int setMuteLightEnhancement(int val)
    {
        Q_UNUSED(val)
        return -1;
    }
    virtual int resetAudioAlgorithmParams() { return -1; }
    virtual int getOsdMirrorState() { return -1; }
    virtual int setOsdMirrorState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getPrivacyEnable() { return -1; }
    virtual int setPrivacyEnable(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int setFlipState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getFlipState() { return -1; }
    virtual int setWatermark(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getWatermark() { return -1; }
    virtual int setPiPMode(int mode)
    {
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getPiPMode() { return -1; }
    virtual int setMirrorState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getMirrorState() { return -1; }
    virtual int setPowerLineReq(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getPowerLineReq() { return -1; }
    virtual int setVideoMode(int mode)
    {
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getVideoMode() { return -1; }
    virtual int setVideoTrackMode(int mode)
    {
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getVideoTrackMode() { return -1; }
    virtual int getWdrState() { return -1; }
    virtual int setWdrState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getUacState() { return -1; }
    virtual int setUacState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }

    // Audio reports.
    virtual int audioInputDetect(int idx)
    {
        Q_UNUSED(idx)
        return -1;
    }
    virtual int audioBeamReport(int state)
    {
        Q_UNUSED(state)
        return -1;
    }

    // Streaming and network.
    virtual int setRtspStreamUrl(const char* url, int len)
    {
        Q_UNUSED(url)
        Q_UNUSED(len)
        return -1;
    }
    virtual int setRtspStreamUrl(QVariant str_url)
    {
        Q_UNUSED(str_url)
        return -1;
    }
    virtual int getRtspStreamUrl() { return -1; }
    virtual int getIPConfig() { return -1; }
    virtual int setDHCPState(int idx, int flag)
    {
        Q_UNUSED(idx)
        Q_UNUSED(flag)
        return -1;
    }
    virtual int getDHCPState(int idx)
    {
        Q_UNUSED(idx)
        return -1;
    }
    virtual int setIPAddress(int idx, uint ip_addr)
    {
        Q_UNUSED(idx)
        Q_UNUSED(ip_addr)
        return -1;
    }
    virtual int getIPAddress(int idx)
    {
        Q_UNUSED(idx)
        return -1;
    }
    virtual int setNetmask(int idx, uint netmask)
    {
        Q_UNUSED(idx)
        Q_UNUSED(netmask)
        return -1;
    }
    virtual int getNetmask(int idx)
    {
        Q_UNUSED(idx)
        return -1;
    }
    virtual int setGateway(int idx, uint gateway)
    {
        Q_UNUSED(idx)
        Q_UNUSED(gateway)
        return -1;
    }
    virtual int getGateway(int idx)
    {
        Q_UNUSED(idx)
        return -1;
    }
    virtual int setMacAddress(int idx, qulonglong mac_addr)
    {
        Q_UNUSED(idx)
        Q_UNUSED(mac_addr)
        return -1;
    }
    virtual int getMacAddress(int idx)
    {
        Q_UNUSED(idx)
        return -1;
    }
    virtual int setViscaUdpPort(uint port)
    {
        Q_UNUSED(port)
        return -1;
    }
    virtual int getViscaUdpPort() { return -1; }
    virtual int setManualFocusPosition(int position)
    {
        Q_UNUSED(position)
        return -1;
    }
    virtual int getManualFocusPosition() { return -1; }

    // Bluetooth and battery.
    virtual int setBTRestore() { return -1; }
    virtual int getBatteryCap() { return -1; }

    // Further JSON and image style.
    virtual int setExternalSpeakerConfigJson(QVariant str_json, int dst)
    {
        Q_UNUSED(str_json)
        Q_UNUSED(dst)
        return -1;
    }
    virtual int getExternalSpeakerConfigJson(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int setImageStyle(int style)
    {
        Q_UNUSED(style)
        return -1;
    }
    virtual int getImageStyle() { return -1; }
    virtual int getConfigJsonSubIndex(QVariant dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int setConfigJsonSubIndex(QVariant str_json, QVariant sub_idx)
    {
        Q_UNUSED(str_json)
        Q_UNUSED(sub_idx)
        return -1;
    }

    // Outside-SDK device mode, positions and mute.
    virtual int setTeaDeviceMode(int mode)
    {
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getTeaDeviceMode() { return -1; }
    virtual int setPositionNumberJson(QVariant str_json, int dst)
    {
        Q_UNUSED(str_json)
        Q_UNUSED(dst)
        return -1;
    }
    virtual int getPositionNumberJson(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int getTeaMuteState(int stream_type)
    {
        Q_UNUSED(stream_type)
        return -1;
    }
    virtual void setTeaMuteState(int stream_type, int mute)
    {
        Q_UNUSED(stream_type)
        Q_UNUSED(mute)
    }
    virtual int getTeaDeviceLog(QString path)
    {
        Q_UNUSED(path)
        return -1;
    }

    // Outside-SDK device audio.
    virtual int setTeaDeviceSpeakerOverallVolume(float volume)
    {
        Q_UNUSED(volume)
        return -1;
    }
    virtual float getTeaDeviceSpeakerOverallVolume() { return -1.0f; }
    virtual int setTeaDeviceSpeakerMaxVolume(QString device_sn_str, float volume)
    {
        Q_UNUSED(device_sn_str)
        Q_UNUSED(volume)
        return -1;
    }
    virtual float getTeaDeviceSpeakerMaxVolume(QString device_sn_str)
    {
        Q_UNUSED(device_sn_str)
        return -1.0f;
    }
    virtual int setTeaDeviceUserMicrophoneDelay(QString device_sn_str, int volume)
    {
        Q_UNUSED(device_sn_str)
        Q_UNUSED(volume)
        return -1;
    }
    virtual int getTeaDeviceUserMicrophoneDelay(QString device_sn_str)
    {
        Q_UNUSED(device_sn_str)
        return -1;
    }
    virtual int setTeaDeviceSpeakerOverallEqMode(int mode)
    {
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getTeaDeviceSpeakerOverallEqMode() { return -1; }
    virtual int setTeaDevicePreprocessZoomingMode(QString device_sn_str, int mode)
    {
        Q_UNUSED(device_sn_str)
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getTeaDevicePreprocessZoomingMode(QString device_sn_str)
    {
        Q_UNUSED(device_sn_str)
        return -1;
    }
    virtual int setTeaDevicePreprocessRangeMode(QString device_sn_str, int mode)
    {
        Q_UNUSED(device_sn_str)
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getTeaDevicePreprocessRangeMode(QString device_sn_str)
    {
        Q_UNUSED(device_sn_str)
        return -1;
    }
    virtual int setTeaDevicePreprocessOverallTraditionalNsAggressiveness(float aggr)
    {
        Q_UNUSED(aggr)
        return -1;
    }
    virtual float getTeaDevicePreprocessOverallTraditionalNsAggressiveness() { return -1.0f; }
    virtual int setTeaDevicePreprocessOverallAiNsAggressiveness(float aggr)
    {
        Q_UNUSED(aggr)
        return -1;
    }
    virtual float getTeaDevicePreprocessOverallAiNsAggressiveness() { return -1.0f; }
    virtual int setTeaDeviceOverallWorkingMode(int mode)
    {
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getTeaDeviceOverallWorkingMode() { return -1; }
    virtual int setTeaDeviceOrientationMode(QString device_sn_str, int mode)
    {
        Q_UNUSED(device_sn_str)
        Q_UNUSED(mode)
        return -1;
    }
    virtual int getTeaDeviceOrientationMode(QString device_sn_str)
    {
        Q_UNUSED(device_sn_str)
        return -1;
    }

    // Parameter file and external device.
    virtual int setFbfParam(QString file, int dst)
    {
        Q_UNUSED(file)
        Q_UNUSED(dst)
        return -1;
    }
    virtual int getFbfParam(int dst)
    {
        Q_UNUSED(dst)
        return -1;
    }
    virtual int getExternalDeviceInfo() { return -1; }

    // Configuration JSON by serial number.
    virtual int getConfigJsonBySn(QVariant str_json)
    {
        Q_UNUSED(str_json)
        return -1;
    }
    virtual int setConfigJsonBySn(QVariant str_json)
    {
        Q_UNUSED(str_json)
        return -1;
    }

    // Newer single settings.
    virtual int getSightAngle() { return -1; }
    virtual int setSightAngle(int angle)
    {
        Q_UNUSED(angle)
        return -1;
    }
    virtual int getAllChannelScanState() { return -1; }
    virtual int setAllChannelScanState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getVerticalScreenMode() { return -1; }
    virtual int setVerticalScreenMode(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getAutoFocusState() { return -1; }
    virtual int setAutoFocusState(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getStartupPosition() { return -1; }
    virtual int setStartupPosition(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getFrameRateSwitch() { return -1; }
    virtual int setFrameRateSwitch(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getComboKey() { return -1; }
    virtual int setComboKey(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getHumanDetectionBlind() { return -1; }
    virtual int setHumanDetectionBlind(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getAutoShutDown() { return -1; }
    virtual int setAutoShutDown(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getTipsStatus() { return -1; }
    virtual int setTipsStatus(int state)
    {
        Q_UNUSED(state)
        return -1;
    }
    virtual int getDefaultVolume() { return -1; }
    virtual int setDefaultVolume(int angle)
    {
        Q_UNUSED(angle)
        return -1;
    }
    virtual int getPromptToneVolume() { return -1; }
    virtual int setPromptToneVolume(int volume)
    {
        Q_UNUSED(volume)
        return -1;
    }
    virtual int getAudioEqParam() { return -1; }
    virtual int setAudioEqParam(uint angle)
    {
        Q_UNUSED(angle)
        return -1;
    }
    virtual int setAudioEqMode(int angle)
    {
        Q_UNUSED(angle)
        return -1;
    }
    virtual int getAudioEqMode() { return -1; }

    // Own logic, never overridden.
    // Takes the brand word and the product name from the USB product string;
    // a null string counts as empty. 0 with more than one word, else -1.
    int setBrandAndNameByProductString(const wchar_t* s);
    // The model's key in the firmware catalogue: getConfig("slug") as text;
    // empty for a device without a model row.
    QString getSlug();

signals:
    // Configuration JSON; src is the destination mask of the unit that answered.
    void sigGetConfigJson(QVariant str, int src);
    void sigSetConfigJson(int result, int src);
    void sigGetDefaultConfigJson(QVariant str, int src);
    void sigGetExternalDeviceInfo(QVariant str);
    void sigGetExternalSpeakerConfigJson(QVariant str, int src);
    void sigConfigJsonSubIndex(QVariant str, int src);

    // Single settings.
    void sigGetNoiseSuppressionLevel(int level);
    void sigGetReverberationSuppressionLevel(int level);
    void sigGetEchoCancellationLevel(int level);
    void sigGetMuteLightEnhancement(int level);
    void sigGetUsbSpeedMode(int level);
    void sigGetFlipState(int state);
    void sigGetWatermark(int state);
    void sigGetPiPMode(int mode);
    void sigGetMirrorState(int state);
    void sigGetPrivacyEnable(int state);
    void sigGetOsdMirrorState(int state);
    void sigGetPowerLineFreq(int state);
    void sigGetVideoMode(int mode);
    void sigGetVideoTrackMode(int mode);
    void sigGetWdrState(int state);
    void sigGetRtspStreamUrl(QVariant str);
    void sigGetIPConfig(int config_count);
    void sigGetDHCPState(int idx, int state);
    void sigGetIPAddress(int idx, uint addr);
    void sigGetNetMask(int idx, uint mak);
    void sigGetGateway(int idx, uint gw);
    void sigGetMacAddress(int idx, qulonglong mac);
    void sigGetViscaUdpPort(int port);
    void sigSetManualFocusPosition(int state);
    void sigGetManualFocusPosition(int position);
    void sigGetSplitScreenNumber(int screen_num);
    void sigGetSpeakerTrackDelay(int delay);
    void sigGetUacState(int state);
    void sigAudioInputDetect(QVariant str);
    void sigAudioBeamReport(int device_type, int device_index, int beam_index, int is_speech);
    void sigDevicePowerChanged(int power);
    void sigGetImageStyle(int style);
    void sigGetFbfParam(QVariant str, int src);
    void sigSetFbfParamState(int state, int src);
    void sigGetPositionNumberJson(QVariant str, int src);

    // Serial-number JSON and the newer single settings.
    void sigGetConfigJsonBySn(QVariant str_json);
    void sigSetConfigJsonBySn(int result);
    void sigGetSightAngle(int state);
    void sigSetSightAngle(int result);
    void sigGetAllChannelScanState(int state);
    void sigSetAllChannelScanState(int result);
    void sigGetVerticalScreenMode(int state);
    void sigSetVerticalScreenMode(int result);
    void sigGetAutoFocusState(int state);
    void sigSetAutoFocusState(int result);
    void sigGetStartupPosition(int state);
    void sigSetStartupPosition(int result);
    void sigGetFrameRateSwitch(int state);
    void sigSetFrameRateSwitch(int result);
    void sigGetComboKey(int state);
    void sigSetComboKey(int result);
    void sigGetHumanDetectionBlind(int state);
    void sigSetHumanDetectionBlind(int result);
    void sigGetTipsStatus(int state);
    void sigSetTipsStatus(int result);
    void sigGetAutoShutDown(int state);
    void sigSetAutoShutDown(int result);
    void sigGetDefaultVolume(int state);
    void sigSetDefaultVolume(int result);
    void sigGetPromptToneVolume(int volume);
    void sigSetPromptToneVolume(int result);
    void sigGetAudioEqParam(uint state);
    void sigSetAudioEqParam(int result);
    void sigSetAudioEqMode(int result);
    void sigGetAudioEqMode(uint state);

    // Upgrade result.
    void sigOTAResultUpdateCallback(int devType, int result);
    // A flash the upgrade owner handed over: its progress (percent) and its
    // one end (result 0: success; reason says why not otherwise).
    void upgradeProgress(int percent);
    void upgradeEnded(int result, QString reason);

    // Outside-SDK device updates.
    void sigTeaModeStateUpdate(int mode);
    void sigTeaMuteStateUpdate(int stream_type, bool is_mute);
    void sigTeaDeviceSpeakerOverallEqModeStateUpdate(int mode, int err);
    void sigTeaDeviceSpeakerOverallVolumeUpdate(float overall_volume, int err);
    void sigTeaDeviceSpeakerMaxVolumeStateUpdate(QString device_sn_str, float max_volume, int err);
    void sigTeaDevicePreprocessUserMicrophoneDelayUpdate(QString device_sn_str, int max_volume, int err);
    void sigTeaDeviceOrientationModeStateUpdate(QString device_sn_str, int mode, int err);
    void sigTeaDevicePreprocessZoomingModeStateUpdate(QString device_sn_str, int mode, int err);
    void sigTeaDevicePreprocessRangeModeStateUpdate(QString device_sn_str, int mode, int err);
    void sigTeaDeviceExceptionUpdate(QString device_sn_str, QString exception_message);
    void sigTeaDeviceOverallWorkingModeStateUpdate(int mode, int err);
    void sigTeaDevicePreprocessAiNsAggressivenessUpdate(float aggr, int err);
    void sigTeaDevicePreprocessTraditionalNsAggressivenessUpdate(float aggr, int err);

    // State and lifecycle.
    void postUpdateStateChanged(int state);
    void updateStateChanged();
    void postCascadesChanged();
    void productNameChanged();
    void stateChanged();
    void muteStateChanged();
    void deviceReadyToUpgrade(QString serialNumber, int dst);
    void deviceReadyToGetFirm(QString device_model, QString current_version, QString brand, bool with_brand);
    void sigDeviceInfoUpdate(AbstractDevice* dev);
    void countChanged();

    // Capture-chip requests emitted by the QML, and their results.
    void getMicrophoneGain();
    void setMicrophoneGain(int gain);
    void getMicrophoneState();
    void setMicrophoneState(int state);
    void getHDMIState();
    void setHDMIState(int state);
    void sigGetMicrophoneGain(int gain);
    void sigSetMicrophoneGain(int result);
    void sigGetMicrophoneState(int state);
    void sigSetMicrophoneState(int result);
    void sigGetHDMIState(int state);
    void sigSetHDMIState(int result);

protected:
    DeviceContextPtr m_context;
    QString m_brand;
    QString m_name;
    // This model's row of the per-model table (not the device's configuration JSON).
    DeviceConfig* m_modelRow = nullptr;
};

Q_DECLARE_METATYPE(AbstractDevice*)
