/*
 * Wraps one TEA SDK instance (sdk_) and turns each request into an SDK call, a log line and, for
 * most reads, a Qt signal carrying the value and the SDK's error code. A single process-wide
 * TeaWork is created and torn down through g_worker, and setEnvironment supplies folder and
 * audio-dump hooks that initSdk reads under a mutex. Requests made before initSdk, or after a
 * failed start, return -1 through ready(). The SDK calls the On... callbacks on its own threads
 * and they re-emit as signals. shutdownHere runs UnInit before the PCM dump and sdk_ are released,
 * and once shut down initSdk never builds the SDK again.
 */
#include "TeaWork.h"

#include "TeaSdkLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstring>
#include <mutex>

using namespace TeaInsideSdk;

namespace {

// Result reported for an upgrade refused before the SDK saw it.
constexpr int kOtaRefused = -1;

// g_env_mutex guards g_env because setEnvironment and initSdk may run on different threads;
// readers only ever take a copy.
std::mutex g_env_mutex;
TeaWorkEnvironment g_env;

// Returns a copy, so the environment's hooks are called after the lock is released and a hook can
// never deadlock against setEnvironment.
TeaWorkEnvironment currentEnvironment()
{
    std::lock_guard<std::mutex> lock(g_env_mutex);
    return g_env;
}

// The environment's hook wins when set; otherwise the executable's folder is used. initSdk looks
// for tea_sdk_config.json in this folder.
QString applicationFolderOf(const TeaWorkEnvironment& env)
{
    if (env.applicationFolder)
        return env.applicationFolder();
    return QCoreApplication::applicationDirPath();
}

// The data folder holds the SDK log (tealog/tea_sdk.log) and the PCM dump; it falls back to Qt's
// per-application writable data location.
QString dataFolderOf(const TeaWorkEnvironment& env)
{
    if (env.dataFolder)
        return env.dataFolder();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Set by createProcessWorker and cleared by shutdownProcessWorker before the instance is deleted,
// so processWorker returns null as soon as teardown starts. It has no lock, hence GUI thread only.
TeaWork* g_worker = nullptr;  // GUI thread only

// Maps null to an empty string. Latin-1 turns each byte into one character, so serial numbers and
// messages from the SDK never fail to convert.
QString latin1(const char* text)
{
    return QString::fromLatin1(text ? text : "");
}

}  // namespace

// No parent: a QObject with a parent cannot be moved to another thread, and shutdownProcessWorker
// relies on moveToThread.
TeaWork::TeaWork() : QObject(nullptr) {}

TeaWork::~TeaWork()
{
    // Normally shutdown() ran already; this is the last resort.
    shutdownHere();
}

// Takes effect at the next initSdk only. An SDK already running keeps its config folder, and
// app_folder_ stays fixed after the first init.
void TeaWork::setEnvironment(const TeaWorkEnvironment& env)
{
    std::lock_guard<std::mutex> lock(g_env_mutex);
    g_env = env;
}

TeaWork* TeaWork::processWorker()
{
    return g_worker;
}

// Repeated calls return the same instance; only the first creates it.
TeaWork* TeaWork::createProcessWorker()
{
    if (!g_worker)
        g_worker = new TeaWork();
    return g_worker;
}

// Clears g_worker first so no caller finds a dying worker, then shuts the SDK down on the worker's
// thread, then deletes it on this thread.
void TeaWork::shutdownProcessWorker()
{
    TeaWork* w = g_worker;
    if (!w)
        return;
    g_worker = nullptr;
    w->shutdown();
    QThread* t = w->thread();
    QThread* here = QThread::currentThread();
    // moveToThread may only be called from the object's current thread, so the move runs there
    // while this thread blocks. If that thread has stopped, the object is deleted here without a
    // move.
    if (t && t != here && t->isRunning()) {
        // Only the worker's own thread may hand it over; then it dies here.
        QMetaObject::invokeMethod(
            w, [w, here] { w->moveToThread(here); }, Qt::BlockingQueuedConnection);
    }
    delete w;
}

// Runs shutdownHere on the worker's own thread and blocks the caller until it ends, so UnInit
// never overlaps a request still running there.
void TeaWork::shutdown()
{
    if (shut_down_)
        return;
    QThread* t = thread();
    if (t && t != QThread::currentThread() && t->isRunning()) {
        QMetaObject::invokeMethod(
            this, [this] { shutdownHere(); }, Qt::BlockingQueuedConnection);
    } else {
        shutdownHere();
    }
}

void TeaWork::shutdownHere()
{
    // exchange makes teardown run once, even when shutdown() and the destructor both reach it.
    if (shut_down_.exchange(true))
        return;
    // UnInit comes before pcm_.close() and sdk_.reset(), so OnAudioPcmData can no longer write
    // into a closed dump or use a freed SDK.
    if (sdk_) {
        // UnInit joins the SDK's threads, so no callback runs after it.
        int code = sdk_->UnInit();
        qInfo() << "TeaWork::shutdown UnInit return:" << code;
    }
    pcm_.close();
    sdk_.reset();
    // Flushes the SDK log file so the lines written during UnInit are on disk before the process
    // goes on.
    TeaSdkLog::process().flush();
}

// The gate for every request: false while sdk_ is empty, with the request name logged so ignored
// calls can be traced.
bool TeaWork::ready(const char* request) const
{
    if (sdk_)
        return true;
    qWarning() << "TeaWork:" << request << "ignored, the SDK is not running";
    return false;
}

// Idempotent while the SDK exists. After shut-down it refuses, so a late queued request cannot
// rebuild an SDK that UnInit already stopped.
void TeaWork::initSdk()
{
    if (sdk_)
        return;
    if (shut_down_) {
        qWarning() << "TeaWork::initSdk ignored after shut-down";
        return;
    }
    const TeaWorkEnvironment env = currentEnvironment();
    // Cached on the first init, so a later environment change never moves the config file out from
    // under a re-created SDK.
    if (app_folder_.isEmpty())
        app_folder_ = applicationFolderOf(env);
    const QByteArray config = QFile::encodeName(app_folder_ + "/tea_sdk_config.json");
    sdk_ = std::make_shared<TeaInsideApi>(config.constData());

    // The same object serves all three event interfaces; it must outlive sdk_, which shutdownHere
    // ensures by resetting sdk_ first.
    sdk_->RegisterEvent(this);
    sdk_->RegisterDeviceUserStateUpdateEvent(this);
    sdk_->RegisterDeviceConnectStateUpdateEvent(this);

    TEASdkParams params;
    // Zeroes every field this code does not set, so the SDK sees no stack garbage.
    std::memset(&params, 0, sizeof params);
    // The pid sits in the high 16 bits and the vid in the low: 0x2005 << 16 | 0x2A5F gives
    // 0x20052A5F.
    params.hid_vid_pid = 0x20052A5F;  // the units' telephony HID interface: vid 0x2A5F, pid 0x2005
    // Packed the same way: usage 0xC4 << 16 | usage page 0xFF00 gives 0x00C4FF00.
    params.hid_usage = 0x00C4FF00;    // usage page 0xFF00, usage 0xC4

    const QString data_folder = dataFolderOf(env);
    // setDataFolder keeps only its first folder, so a second initSdk cannot redirect the SDK log.
    TeaSdkLog::process().setDataFolder(data_folder);
    // The dump is enabled only when the hook exists and returns true; audioDumpMaxBytes is passed
    // as pcm_'s size limit.
    pcm_.configure(env.audioDumpEnabled && env.audioDumpEnabled(), data_folder, env.audioDumpMaxBytes);

    // The log callback is installed before Init, so any lines Init logs already reach TeaSdkLog.
    sdk_->SetLogCb(&TeaSdkLog::forward);
    // A failed Init is only logged: sdk_ stays set, so ready() passes and later requests still
    // reach the SDK.
    int code = sdk_->Init(&params);
    if (code != kErrorSuccess)
        qWarning() << "TeaWork::initSdk Init return:" << code;

    // Publishes the unit list right after start-up, even when Init failed.
    getDeviceInfo();
}

void TeaWork::getDeviceInfo()
{
    qInfo() << "TeaWork::getDeviceInfo";
    if (!sdk_)
        return;
    // The SDK's JSON is UTF-8 (unit names may hold any character).
    const char* info = sdk_->GetAllDeviceInformation();
    // A null answer becomes an empty string rather than a crash.
    emit sigonGetDeviceInfo(QString::fromUtf8(info ? info : ""));
}

int TeaWork::getDeviceMode()
{
    if (!ready("getDeviceMode"))
        return -1;
    // The mode is both returned and emitted, so callers that queue the request get the value
    // through sigModeStatusUpdate.
    int mode = sdk_->GetDeviceMode();
    qInfo() << "GetDeviceMode value:" << mode;
    emit sigModeStatusUpdate(mode);
    return mode;
}

int TeaWork::setDeviceMode(int mode)
{
    if (!ready("setDeviceMode"))
        return -1;
    int code = sdk_->SetDeviceMode(static_cast<DeviceOperationMode>(mode));
    qInfo() << "SetDeviceMode value:" << mode;
    return code;
}

// Only reads back the state. The microphone branch just logs, and the speaker branch needs a
// serial number. The result is 1 once the SDK exists, never the SDK's code.
int TeaWork::getMuteState(QString device_sn_str, int stream_type)
{
    if (!ready("getMuteState"))
        return -1;
    if (stream_type == kAvStreamMicrophone) {
        bool mute = false;
        if (sdk_->GetDeviceMicrophoneOverallMute(mute) == kErrorSuccess)
            qInfo() << "GetDeviceMicrophoneOverallMute as verification, mute:" << mute;
    } else if (stream_type == kAvStreamSpeaker && !device_sn_str.isEmpty()) {
        bool mute = false;
        int code = sdk_->GetDeviceSpeakerMute(device_sn_str.toUtf8().constData(), mute);
        if (code != kErrorSuccess) {
            qWarning().noquote() << "GetDeviceSpeakerMute failed, device_sn:" << device_sn_str << "error:" << code;
        } else {
            qInfo().noquote() << "GetDeviceSpeakerMute as verification, device_sn:" << device_sn_str << "mute:" << mute;
            // Uses the same fixed stream type 1 that OnDeviceSpeakerMuteStateUpdate emits, so both
            // paths look alike to receivers.
            emit sigMuteStateUpdate(1, mute);
        }
    }
    return 1;
}

// Tries the generic mute call first and falls back to the per-stream call. It returns the last
// code tried; with a speaker and no serial it returns the generic call's failure.
int TeaWork::setMuteState(QString device_sn_str, int stream_type, int is_mute)
{
    if (!ready("setMuteState"))
        return -1;
    const bool mute = is_mute != 0;
    int code = sdk_->SetDeviceMute(static_cast<AvStreamType>(stream_type), mute);
    qInfo() << "SetDeviceMute value:" << mute << "type:" << stream_type << "return:" << code;
    if (code == kErrorSuccess)
        return code;
    qWarning() << "SetDeviceMute failed, trying alternative method for stream_type:" << stream_type;
    if (stream_type == kAvStreamMicrophone) {
        code = sdk_->SetDeviceMicrophoneOverallMute(mute);
        qInfo() << "SetDeviceMicrophoneOverallMute called as fallback, is_mute:" << mute << "return:" << code;
    } else if (stream_type == kAvStreamSpeaker) {
        if (device_sn_str.isEmpty()) {
            qWarning() << "Cannot call SetDeviceSpeakerMute: device_sn_str is empty";
        } else {
            code = sdk_->SetDeviceSpeakerMute(device_sn_str.toUtf8().constData(), mute);
            qInfo().noquote() << "SetDeviceSpeakerMute called as fallback, device_sn:" << device_sn_str
                              << "is_mute:" << mute << "return:" << code;
        }
    }
    return code;
}

int TeaWork::getDeviceLog(QString path)
{
    if (!ready("getDeviceLog"))
        return -1;
    // The path is converted with the local file-name encoding, as the SDK expects a narrow path.
    int code = sdk_->GetDeviceLog(QFile::encodeName(path).constData());
    if (code != kErrorSuccess)
        qWarning().noquote() << "GetDeviceLog failed, path:" << path << "error:" << code;
    return code;
}

int TeaWork::setDeviceSpeakerOverallVolume(float volume)
{
    if (!ready("setDeviceSpeakerOverallVolume"))
        return -1;
    int code = sdk_->SetDeviceSpeakerOverallVolume(volume);
    qInfo() << "SetDeviceSpeakerOverallVolume value:" << volume << "error:" << code;
    return code;
}

// Returns the error code cast to float, not the volume. For example, success returns 0.0f while
// the volume goes out through sigDeviceSpeakerOverallVolumeUpdate.
float TeaWork::getDeviceSpeakerOverallVolume()
{
    if (!ready("getDeviceSpeakerOverallVolume"))
        return -1;
    float volume = 0;
    int code = sdk_->GetDeviceSpeakerOverallVolume(volume);
    qInfo() << "GetDeviceSpeakerOverallVolume error_code:" << code << " value:" << volume;
    emit sigDeviceSpeakerOverallVolumeUpdate(volume, code);
    return static_cast<float>(code);
}

int TeaWork::setDeviceSpeakerMaxVolume(QString device_sn_str, float volume)
{
    if (!ready("setDeviceSpeakerMaxVolume"))
        return -1;
    int code = sdk_->SetDeviceSpeakerMaxVolume(device_sn_str.toUtf8().constData(), volume);
    qInfo() << "setDeviceSpeakerMaxVolume error_code:" << code << " value:" << volume;
    return code;
}

// Like the overall volume: the result is the error code, and the per-unit volume travels in the
// signal together with the serial number.
float TeaWork::getDeviceSpeakerMaxVolume(QString device_sn_str)
{
    if (!ready("getDeviceSpeakerMaxVolume"))
        return -1;
    float volume = 0;
    int code = sdk_->GetDeviceSpeakerMaxVolume(device_sn_str.toUtf8().constData(), volume);
    qInfo() << "GetDeviceSpeakerMaxVolume error_code:" << code << " value:" << volume;
    emit sigDeviceSpeakerMaxVolumeStateUpdate(device_sn_str, volume, code);
    return static_cast<float>(code);
}

int TeaWork::setDeviceUserMicrophoneDelay(QString device_sn_str, int delay_ms)
{
    if (!ready("setDeviceUserMicrophoneDelay"))
        return -1;
    int code = sdk_->SetDeviceUserMicrophoneDelay(device_sn_str.toUtf8().constData(), delay_ms);
    qInfo() << "setDeviceUserMicrophoneDelay error_code:" << code << " value:" << delay_ms;
    return code;
}

// The int getters return the SDK code; the value they read arrives only in the signal.
int TeaWork::getDeviceUserMicrophoneDelay(QString device_sn_str)
{
    if (!ready("getDeviceUserMicrophoneDelay"))
        return -1;
    int delay = 0;
    int code = sdk_->GetDeviceUserMicrophoneDelay(device_sn_str.toUtf8().constData(), delay);
    qInfo() << "GetDeviceUserMicrophoneDelay error_code:" << code << " value:" << delay;
    emit sigDevicePreprocessUserMicrophoneDelayUpdate(device_sn_str, delay, code);
    return code;
}

int TeaWork::setDeviceSpeakerOverallEqMode(int mode)
{
    if (!ready("setDeviceSpeakerOverallEqMode"))
        return -1;
    int code = sdk_->SetDeviceSpeakerOverallEqMode(static_cast<DeviceSpeakerEqMode>(mode));
    qInfo() << "SetDeviceSpeakerOverallEqMode error_code:" << code << " value:" << mode;
    return code;
}

int TeaWork::getDeviceSpeakerOverallEqMode()
{
    if (!ready("getDeviceSpeakerOverallEqMode"))
        return -1;
    // The initial value is what gets emitted if the SDK fails without writing the output.
    DeviceSpeakerEqMode mode = kSpeakerEqConference;
    int code = sdk_->GetDeviceSpeakerOverallEqMode(mode);
    qInfo() << "GetDeviceSpeakerOverallEqMode error_code:" << code << " value:" << int(mode);
    emit sigDeviceSpeakerOverallEqModeStateUpdate(mode, code);
    return code;
}

int TeaWork::setDevicePreprocessZoomingMode(QString device_sn_str, int mode)
{
    if (!ready("setDevicePreprocessZoomingMode"))
        return -1;
    int code = sdk_->SetDevicePreprocessZoomingMode(device_sn_str.toUtf8().constData(),
                                                    static_cast<DevicePreprocessZoomingMode>(mode));
    qInfo() << "SetDevicePreprocessZoomingMode error_code:" << code << " value:" << mode;
    return code;
}

int TeaWork::getDevicePreprocessZoomingMode(QString device_sn_str)
{
    if (!ready("getDevicePreprocessZoomingMode"))
        return -1;
    DevicePreprocessZoomingMode mode = kZoomingOff;
    int code = sdk_->GetDevicePreprocessZoomingMode(device_sn_str.toUtf8().constData(), mode);
    qInfo() << "GetDevicePreprocessZoomingMode error_code:" << code << " value:" << int(mode);
    emit sigDevicePreprocessZoomingModeStateUpdate(device_sn_str, mode, code);
    return code;
}

int TeaWork::setDevicePreprocessRangeMode(QString device_sn_str, int mode)
{
    if (!ready("setDevicePreprocessRangeMode"))
        return -1;
    int code = sdk_->SetDevicePreprocessRangeMode(device_sn_str.toUtf8().constData(),
                                                  static_cast<DevicePreprocessRangeMode>(mode));
    qInfo() << "SetDevicePreprocessRangeMode error_code:" << code << " value:" << mode;
    return code;
}

int TeaWork::getDevicePreprocessRangeMode(QString device_sn_str)
{
    if (!ready("getDevicePreprocessRangeMode"))
        return -1;
    DevicePreprocessRangeMode mode = kRangeNormal;
    int code = sdk_->GetDevicePreprocessRangeMode(device_sn_str.toUtf8().constData(), mode);
    qInfo() << "GetDevicePreprocessRangeMode error_code:" << code << " value:" << int(mode);
    emit sigDevicePreprocessRangeModeStateUpdate(device_sn_str, mode, code);
    return code;
}

// Unlike most setters, this one passes the SDK code back without logging it.
int TeaWork::setDevicePreprocessOverallTraditionalNsAggressiveness(float aggr)
{
    if (!ready("setDevicePreprocessOverallTraditionalNsAggressiveness"))
        return -1;
    return sdk_->SetDevicePreprocessOverallTraditionalNsAggressiveness(aggr);
}

// The returned float is the error code; the aggressiveness is only in
// sigDevicePreprocessTraditionalNsAggressivenessUpdate.
float TeaWork::getDevicePreprocessOverallTraditionalNsAggressiveness()
{
    if (!ready("getDevicePreprocessOverallTraditionalNsAggressiveness"))
        return -1;
    float aggr = 0;
    int code = sdk_->GetDevicePreprocessOverallTraditionalNsAggressiveness(aggr);
    qInfo() << "GetDevicePreprocessOverallTraditionalNsAggressiveness error_code:" << code << " value:" << aggr;
    emit sigDevicePreprocessTraditionalNsAggressivenessUpdate(aggr, code);
    return static_cast<float>(code);
}

int TeaWork::setDevicePreprocessOverallAiNsAggressiveness(float aggr)
{
    if (!ready("setDevicePreprocessOverallAiNsAggressiveness"))
        return -1;
    return sdk_->SetDevicePreprocessOverallAiNsAggressiveness(aggr);
}

float TeaWork::getDevicePreprocessOverallAiNsAggressiveness()
{
    if (!ready("getDevicePreprocessOverallAiNsAggressiveness"))
        return -1;
    float aggr = 0;
    int code = sdk_->GetDevicePreprocessOverallAiNsAggressiveness(aggr);
    qInfo() << "GetDevicePreprocessAiNsAggressiveness error_code:" << code << " value:" << aggr;
    emit sigDevicePreprocessAiNsAggressivenessUpdate(aggr, code);
    return static_cast<float>(code);
}

int TeaWork::setDeviceOverallWorkingMode(int mode)
{
    if (!ready("setDeviceOverallWorkingMode"))
        return -1;
    int code = sdk_->SetDeviceOverallWorkingMode(static_cast<DeviceWorkingMode>(mode));
    qInfo() << "SetDeviceOverallWorkingMode error_code:" << code << " value:" << mode;
    return code;
}

int TeaWork::getDeviceOverallWorkingMode()
{
    if (!ready("getDeviceOverallWorkingMode"))
        return -1;
    DeviceWorkingMode mode = kWorkingModeNormal;
    int code = sdk_->GetDeviceOverallWorkingMode(mode);
    qInfo() << "GetDeviceOverallWorkingMode error_code:" << code << " value:" << int(mode);
    emit sigDeviceOverallWorkingModeStateUpdate(mode, code);
    return code;
}

int TeaWork::setDeviceOrientationMode(QString device_sn_str, int mode)
{
    if (!ready("setDeviceOrientationMode"))
        return -1;
    int code
        = sdk_->SetDeviceOrientationMode(device_sn_str.toUtf8().constData(), static_cast<DeviceOrientationMode>(mode));
    qInfo() << "SetDeviceOrientationMode error_code:" << code << " value:" << mode;
    return code;
}

int TeaWork::getDeviceOrientationMode(QString device_sn_str)
{
    if (!ready("getDeviceOrientationMode"))
        return -1;
    DeviceOrientationMode mode = kOrientationCeiling;
    int code = sdk_->GetDeviceOrientationMode(device_sn_str.toUtf8().constData(), mode);
    qInfo() << "GetDeviceOrientationMode error_code:" << code << " value:" << int(mode);
    emit sigDeviceOrientationModeStateUpdate(device_sn_str, mode, code);
    return code;
}

// Every refusal emits sigOTAResultUpdate with a result, so a listener waiting on the upgrade
// always gets an answer.
int TeaWork::startDeviceOTA(QString file_path, QString md5)
{
    if (!ready("startDeviceOTA")) {
        emit sigOTAResultUpdate(kOtaRefused);
        return kOtaRefused;
    }
    // A package that cannot be read never reaches the SDK: its digest would be
    // that of no bytes, and the units would wait for an upgrade that never runs.
    QFile file(file_path);
    if (file_path.isEmpty() || !QFileInfo(file_path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "StartDeviceOTA refused, cannot read file_path:" << file_path;
        emit sigOTAResultUpdate(kOtaRefused);
        return kOtaRefused;
    }
    // A digest is computed only when none is given. toHex gives 32 lowercase hex characters for
    // the 16-byte MD5.
    if (md5.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        // addData on a device returns false on a read failure; file.error() is checked too, to
        // catch a short read.
        if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
            qWarning().noquote() << "StartDeviceOTA refused, read error in file_path:" << file_path;
            emit sigOTAResultUpdate(kOtaRefused);
            return kOtaRefused;
        }
        md5 = QString::fromLatin1(hash.result().toHex());
    }
    // The file is closed before the SDK opens the same path itself.
    file.close();
    // Native separators: '/' stays on Linux.
    const QString sdk_path = QDir::toNativeSeparators(file_path);
    int code = sdk_->StartDeviceOTA(QFile::encodeName(sdk_path).constData(), md5.toLatin1().constData());
    qInfo().noquote() << "StartDeviceOTA return:" << code << " file_path:" << sdk_path;
    // A refused start would otherwise leave the units waiting for a result.
    if (code != kErrorSuccess)
        emit sigOTAResultUpdate(code);
    return code;
}

int TeaWork::rebootDevice()
{
    if (!ready("rebootDevice"))
        return -1;
    // Returns the SDK's code directly and emits nothing; the reboot itself surfaces later through
    // OnInsideDeviceReboot or connect updates.
    return sdk_->RebootDevice();
}

// ---- SDK callbacks, on the SDK's threads ----

void TeaWork::OnFileTransUpdate(TeaInsideApi*, const char*, int)
{
    // Callbacks run on SDK threads. Signals emitted here reach receivers in other threads as
    // queued calls under Qt's automatic connections.
    qInfo() << "TeaWork::OnFileTransUpdate";
}

void TeaWork::OnOtaStateUpdate(TeaInsideApi*, int progress)
{
    // Scales the SDK's progress by 20: a step of 3 is reported as 60.
    emit sigOTAStateChange(progress * 20);
}

void TeaWork::OnOtaResultUpdate(TeaInsideApi*, int result)
{
    emit sigOTAResultUpdate(result);
}

void TeaWork::OnMuteStatusUpdate(TeaInsideApi*, int stream_type, bool mute)
{
    qInfo() << "TeaWork::OnMuteStatusUpdate";
    emit sigMuteStateUpdate(stream_type, mute);
}

void TeaWork::OnModeStatusUpdate(TeaInsideApi*, int mode)
{
    qInfo() << "TeaWork::OnModeStatusUpdate";
    emit sigModeStatusUpdate(mode);
}

void TeaWork::OnDeviceControlResult(TeaInsideApi*, int)
{
    qInfo() << "TeaWork::OnDeviceControlResult";
}

void TeaWork::OnExtUltrasoundFilePushDone(TeaInsideApi*, int)
{
    qInfo() << "TeaWork::OnExtUltrasoundFilePushDone";
}

void TeaWork::OnExtUltrasoundStopDone(TeaInsideApi*, int)
{
    qInfo() << "TeaWork::OnExtUltrasoundStopDone";
}

void TeaWork::OnInsideDeviceReboot(TeaInsideApi*, const char*)
{
    qInfo() << "TeaWork::OnInsideDeviceReboot";
    // A unit reboot is reported as a device change, like a connect update, so receivers re-read
    // the unit list.
    emit sigDeviceChanged();
}

void TeaWork::OnAudioPcmData(TeaInsideApi*, const AudioPcmFormat* format, const uint8_t* data, uint32_t length)
{
    // format may be null; the sequence then logs as 0.
    qInfo() << "TeaWork::OnAudioPcmData" << (format ? format->sequence : 0u);
    // Safe against close only because shutdownHere runs UnInit before pcm_.close().
    pcm_.write(data, length);
}

void TeaWork::OnDeviceExceptionUpdate(TeaInsideApi*, const char* sn, const char* message)
{
    qInfo() << "TeaWork::OnDeviceExceptionUpdate";
    // Both strings go through latin1, so null pointers become empty text.
    emit sigDeviceExceptionUpdate(latin1(sn), latin1(message));
}

void TeaWork::OnDeviceMicrophoneOverallMuteStateUpdate(TeaInsideApi*, bool mute, int err)
{
    qInfo() << "TeaWork::OnDeviceMicrophoneOverallMuteStateUpdate";
    emit sigDeviceMicrophoneOverallMuteStateUpdate(mute, err);
}

void TeaWork::OnDeviceMicrophoneSelectedStateUpdate(TeaInsideApi*, const char* sn, bool selected, int err)
{
    qInfo() << "TeaWork::OnDeviceMicrophoneSelectedStateUpdate";
    emit sigDeviceMicrophoneSelectedStateUpdate(latin1(sn), selected, err);
}

void TeaWork::OnDevicePreprocessOverallModeStateUpdate(TeaInsideApi*, int mode, int err)
{
    qInfo() << "TeaWork::OnDevicePreprocessOverallModeStateUpdate";
    emit sigDevicePreprocessOverallModeStateUpdate(mode, err);
}

void TeaWork::OnDevicePreprocessTraditionalNsAggressivenessUpdate(TeaInsideApi*, float aggr, int err)
{
    qInfo() << "TeaWork::OnDevicePreprocessTraditionalNsAggressivenessUpdate";
    emit sigDevicePreprocessTraditionalNsAggressivenessUpdate(aggr, err);
}

void TeaWork::OnDevicePreprocessAiNsAggressivenessUpdate(TeaInsideApi*, float aggr, int err)
{
    qInfo() << "TeaWork::OnDevicePreprocessAiNsAggressivenessUpdate";
    emit sigDevicePreprocessAiNsAggressivenessUpdate(aggr, err);
}

void TeaWork::OnDevicePreprocessZoomingModeStateUpdate(TeaInsideApi*, const char* sn, int mode, int err)
{
    qInfo() << "TeaWork::OnDevicePreprocessZoomingModeStateUpdate";
    emit sigDevicePreprocessZoomingModeStateUpdate(latin1(sn), mode, err);
}

void TeaWork::OnDevicePreprocessRangeModeStateUpdate(TeaInsideApi*, const char* sn, int mode, int err)
{
    qInfo() << "TeaWork::OnDevicePreprocessRangeModeStateUpdate";
    emit sigDevicePreprocessRangeModeStateUpdate(latin1(sn), mode, err);
}

void TeaWork::OnDeviceSpeakerOverallEqModeStateUpdate(TeaInsideApi*, int mode, int err)
{
    qInfo() << "TeaWork::OnDeviceSpeakerOverallEqModeStateUpdate";
    emit sigDeviceSpeakerOverallEqModeStateUpdate(mode, err);
}

void TeaWork::OnDeviceSpeakerOverallVolumeUpdate(TeaInsideApi*, float volume, int err)
{
    qInfo() << "TeaWork::OnDeviceSpeakerOverallVolumeUpdate";
    emit sigDeviceSpeakerOverallVolumeUpdate(volume, err);
}

void TeaWork::OnDeviceSpeakerMaxVolumeStateUpdate(TeaInsideApi*, const char* sn, float volume, int err)
{
    qInfo() << "TeaWork::OnDeviceSpeakerMaxVolumeStateUpdate";
    emit sigDeviceSpeakerMaxVolumeStateUpdate(latin1(sn), volume, err);
}

void TeaWork::OnDeviceSpeakerMuteStateUpdate(TeaInsideApi*, const char*, bool mute, int)
{
    qInfo() << "TeaWork::OnDeviceSpeakerMuteStateUpdate";
    // The serial number and error are dropped; speaker mute is always reported as stream type 1.
    emit sigMuteStateUpdate(1, mute);
}

void TeaWork::OnDeviceOrientationModeStateUpdate(TeaInsideApi*, const char* sn, int mode, int err)
{
    qInfo() << "TeaWork::OnDeviceOrientationModeStateUpdate";
    emit sigDeviceOrientationModeStateUpdate(latin1(sn), mode, err);
}

void TeaWork::OnDeviceOverallWorkingModeStateUpdate(TeaInsideApi*, int mode, int err)
{
    qInfo() << "TeaWork::OnDeviceOverallWorkingModeStateUpdate";
    emit sigDeviceOverallWorkingModeStateUpdate(mode, err);
}

void TeaWork::OnDeviceOverallDoaUploadParamUpdate(TeaInsideApi*, bool, int)
{
    qInfo() << "TeaWork::OnDeviceOverallDoaUploadParamUpdate";
}

void TeaWork::OnDeviceBeamformingStartEndAngleUpdate(TeaInsideApi*, const char*, int, int, int)
{
    qInfo() << "TeaWork::OnDeviceBeamformingStartEndAngleUpdate";
}

void TeaWork::OnDeviceOffHookStateUpdate(TeaInsideApi*, bool, int)
{
    qInfo() << "TeaWork::OnDeviceOffHookStateUpdate";
}

void TeaWork::OnDeviceVolumeUpDownStateUpdate(TeaInsideApi*, int, int)
{
    qInfo() << "TeaWork::OnDeviceVolumeUpDownStateUpdate";
}

void TeaWork::OnDevicePreprocessUserMicrophoneDelayUpdate(TeaInsideApi*, const char* sn, int16_t delay_ms, int err)
{
    qInfo() << "TeaWork::OnDevicePreprocessUserMicrophoneDelayUpdate";
    // The SDK's 16-bit delay is widened to int for the signal.
    emit sigDevicePreprocessUserMicrophoneDelayUpdate(latin1(sn), static_cast<int>(delay_ms), err);
}

void TeaWork::OnDeviceConnectStateUpdate(TeaInsideApi*, const char* sn, bool connect)
{
    qInfo().noquote() << "OnDeviceConnectStateUpdate device_sn_str:" << latin1(sn) << " connect:" << connect;
    // Carries no serial number: receivers only learn that something changed and must fetch the
    // device information again.
    emit sigDeviceChanged();
}

// This callback, like the DOA callbacks below, is only logged and forwards nothing.
void TeaWork::OnDevicePortAttachStateUpdate(TeaInsideApi*, const char*, int, bool)
{
    qInfo() << "TeaWork::OnDevicePortAttachStateUpdate";
}

void TeaWork::OnDeviceDoaResultUpdate(TeaInsideApi*, const char*, float)
{
    qInfo() << "TeaWork::OnDeviceDoaResultUpdate";
}

void TeaWork::OnDeviceDoaCoordinatesResultUpdate(TeaInsideApi*, const char*, float, float, float)
{
    qInfo() << "TeaWork::OnDeviceDoaCoordinatesResultUpdate";
}
