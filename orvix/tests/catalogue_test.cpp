// Every request of DeviceAccessor and DeviceAccessorEx against the simulated
// firmware: the frame it puts on the wire (command, destination, payload) and
// the callbacks its answer reaches, with their decoded values. One table; the
// rows run in order on the same devices, so a getter row reads back what an
// earlier setter row stored.
#include "orvix_fixture.h"
#include "orvix_sim_catalogue.h"
#include "recording_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace orvix;
using namespace orvix_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Zero doubles as the marker for a row that may write nothing: the runner skips the wait, requires
// an empty log, and ignores that row's dst and payload.
constexpr uint16_t kNothingSent = 0;
// Destinations act as bit sets of unit addresses: 0x0006 reaches the units answering as 0x0002 and
// 0x0004, so getAudioMuteState(0x0006) gets exactly those two answers.
constexpr uint16_t kMain = 0x0002;
// A broadcast reaches every unit. Whether every answer becomes a callback depends on the request:
// getHidCallState yields three identical lines, while getNoiseSuppressionLevel yields one.
constexpr uint16_t kAll = 0xFFFF;
// Sub-index requests go to this address, and the units they concern are named by the mask inside
// the payload instead.
constexpr uint16_t kSub = 0x4000;

// Produces the characters without a terminating zero, matching how text and JSON payloads appear
// on the wire.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
// a is taken by value, so the copy is extended and returned, and neither argument changes.
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Sub-index header for a 16-byte mask with the given index bits set.
Bytes mask16(std::initializer_list<int> bits)
{
    // 16 bytes give 128 index bits, so only indices 0 to 127 fit.
    Bytes m(16, 0);
    // Index b sets bit b%8 of byte b/8, least significant first: mask16({3, 5}) leaves byte 0 as
    // 0x28 and the other 15 bytes zero.
    for (int b : bits)
        m[b / 8] |= uint8_t(1u << (b % 8));
    return m;
}
// Builds the expected payload start of a sub-index request: six fixed bytes, then the mask, then
// zero padding to 38 bytes. A 16-byte mask therefore gains 16 zero bytes, and anything past 38
// bytes would be cut off.
Bytes subHeader(const Bytes& mask)
{
    Bytes h = {0, 0, 0, 16, 0, 32};
    h.insert(h.end(), mask.begin(), mask.end());
    h.resize(38, 0);
    return h;
}

// Exactly the 20 bytes passed to both provisioning setters. On the wire these follow a four-byte
// prefix that differs only in its last byte (0x04 for the hardware id, 0x03 for the serial
// number), both under command 0x0028.
const std::string kRecord20 = "0123456789ABCDEFGHIJ";

// Chooses which accessor and simulated device a row runs on.
enum Family { kBeta, kAlpha };

// One request of the catalogue and everything it must cause: the return value, at most one frame,
// and the callbacks in arrival order.
struct Row
{
    // Used as the SCOPED_TRACE label, so a failure names its row.
    const char* name;
    Family family;
    // Every row must return 0, including the rows that put nothing on the wire.
    std::function<int(DeviceAccessorEx&)> call;
    uint16_t cmd;  // wire command of the request; kNothingSent when nothing may be written
    // Compared only when cmd is not kNothingSent.
    uint16_t dst;
    // Compared byte for byte. Integers travel big-endian unless a row says otherwise:
    // setDereverationAlgParam(-5) gives FF FF FF FB, and setMacAddress keeps only the low six
    // bytes of its 64-bit argument, dropping 0xAB and 0xCD.
    Bytes payload;
    // The runner appends the battery sentinel and compares the whole recorded list, so an empty
    // list means the row may cause no callback at all, and an extra or reordered line fails the
    // row.
    std::vector<std::string> callbacks;  // in arrival order
};

// One unit record as the recording delegate prints it. The types 0x0200, 0x0211 and 0x0212 are the
// 512, 529 and 530 of betaDevice's units, and idx carries their index fields 0, 3 and 5.
const std::string kMainInfo = "[type=0x0200,name=Hub,extra=,ver=2.1.0,sn=SN-MAIN,uid=UID-0,idx=0]";
const std::string kUnit1Info = "[type=0x0211,name=Mic A,extra=,ver=1.4.2,sn=SN-U1,uid=,idx=3]";
const std::string kUnit2Info = "[type=0x0212,name=Mic B,extra=rev B,ver=1.4.3,sn=SN-U2,uid=,idx=5]";
// The fields come from betaDevice's audio_format. With record_frames at 1, one data callback
// follows, holding 32 bytes that run from 0 to 31.
const std::string kRecordStart = "onAudioRecordStart(1,type=2,rate=48000,ch=2,bits=16)";
const std::string kRecordData = "onAudioRecordData(len=32,first=0,last=31)";

// clang-format off
const std::vector<Row>& rows() {
    // Rows run top to bottom on the same two devices, so order matters: getters read back what the
    // setter above stored, and the echo-cancellation getter after reset expects 0 only because the
    // reset row runs after the setter of 1. One-byte settings send only the low byte
    // (DegreeLevel(0x102) gives 0x02), and EnableState(5) or (9) goes out as 0x01, while four-byte
    // ones send EnableState(3) whole.
    static const std::vector<Row> r = {
        // ---- device management and recording ----
        {"resetDevice alpha", kAlpha, [](DeviceAccessorEx& a) { return a.resetDevice(); }, kNothingSent, 0, {}, {}},
        {"resetDevice beta", kBeta, [](DeviceAccessorEx& a) { return a.resetDevice(); }, 0x0001, kAll, {}, {"onResetDevice(0)"}},
        {"getDeviceInfo beta", kBeta, [](DeviceAccessorEx& a) { return a.getDeviceInfo(); }, 0x0002, kAll, {},
         {"onGetDeviceInformation(3," + kMainInfo + "," + kUnit1Info + "," + kUnit2Info + ")"}},
        {"getDeviceInfo alpha", kAlpha, [](DeviceAccessorEx& a) { return a.getDeviceInfo(); }, 0x0003, kMain, {},
         {"onGetDeviceInformation(1,[type=0x0000,name=Cam,extra=,ver=3.0.1,sn=SN-ALPHA,uid=,idx=-1])"}},
        {"reboot", kBeta, [](DeviceAccessorEx& a) { return a.reboot(); }, 0x003F, kMain, {}, {}},
        {"setBTRestore", kBeta, [](DeviceAccessorEx& a) { return a.setBTRestore(); }, 0x0155, kMain, {}, {}},
        {"getBatteryCap", kBeta, [](DeviceAccessorEx& a) { return a.getBatteryCap(); }, 0x0158, kMain, {}, {"onGetBatteryCap(77)"}},
        {"getExternalDeviceInfo", kBeta, [](DeviceAccessorEx& a) { return a.getExternalDeviceInfo(); }, 0x0166, kMain, {},
         {"onGetExternalDeviceInfo({\"speakers\":2})"}},
        {"setUsbSpeedMode", kBeta, [](DeviceAccessorEx& a) { return a.setUsbSpeedMode(0x103); }, 0x006F, kMain, {0x03}, {}},
        {"getUsbSpeedMode", kBeta, [](DeviceAccessorEx& a) { return a.getUsbSpeedMode(); }, 0x0070, kMain, {}, {"onGetUsbSpeedMode(3)"}},
        {"setHidCallState", kBeta, [](DeviceAccessorEx& a) { return a.setHidCallState(EnableState(5)); }, 0x006D, kAll, {0x01}, {}},
        // Every unit answers a broadcast getter.
        {"getHidCallState", kBeta, [](DeviceAccessorEx& a) { return a.getHidCallState(); }, 0x006E, kAll, {},
         {"onGetHidCallState(1)", "onGetHidCallState(1)", "onGetHidCallState(1)"}},
        {"startAudioRecord", kBeta, [](DeviceAccessorEx& a) { return static_cast<DeviceAccessor&>(a).startAudioRecord(uint16_t(0x1234)); },
         0x0063, kAll, {0x12, 0x34}, {kRecordStart, kRecordData}},
        {"stopAudioRecord", kBeta, [](DeviceAccessorEx& a) { return a.stopAudioRecord(); }, 0x0064, kAll, {}, {"onAudioRecordStopped(0)"}},

        // ---- audio processing ----
        {"setNoiseSuppressionLevel", kBeta, [](DeviceAccessorEx& a) { return a.setNoiseSuppressionLevel(DegreeLevel(0x102)); },
         0x004F, kAll, {0x02}, {}},
        // Three units answer; only the main unit's answer counts.
        {"getNoiseSuppressionLevel", kBeta, [](DeviceAccessorEx& a) { return a.getNoiseSuppressionLevel(); }, 0x004E, kAll, {},
         {"onGetNoiseSuppressionLevel(2)"}},
        {"setReverberationSuppressionLevel", kBeta, [](DeviceAccessorEx& a) { return a.setReverberationSuppressionLevel(DEGREE_HIGH); },
         0x0052, kAll, {0x03}, {}},
        {"getReverberationSuppressionLevel", kBeta, [](DeviceAccessorEx& a) { return a.getReverberationSuppressionLevel(); },
         0x0051, kAll, {}, {"onGetReverbrationSuppressionLevel(3)"}},
        {"setEchoCancellationLevel", kBeta, [](DeviceAccessorEx& a) { return a.setEchoCancellationLevel(DEGREE_LOW); },
         0x0054, kAll, {0x01}, {}},
        {"getEchoCancellationLevel", kBeta, [](DeviceAccessorEx& a) { return a.getEchoCancellationLevel(); }, 0x0053, kAll, {},
         {"onGetEchoCancellationLevel(1)"}},
        {"resetAudioAlgorithmParams", kBeta, [](DeviceAccessorEx& a) { return a.resetAudioAlgorithmParams(); }, 0x0060, kAll, {}, {}},
        {"getEchoCancellationLevel after reset", kBeta, [](DeviceAccessorEx& a) { return a.getEchoCancellationLevel(); }, 0x0053,
         kAll, {}, {"onGetEchoCancellationLevel(0)"}},
        {"setMuteLightEnhancement", kBeta, [](DeviceAccessorEx& a) { return a.setMuteLightEnhancement(4); }, 0x0062, kAll, {0x04}, {}},
        {"getMuteLightEnhancement", kBeta, [](DeviceAccessorEx& a) { return a.getMuteLightEnhancement(); }, 0x0061, kAll, {},
         {"onGetMuteLightEnhancement(4)"}},
        {"setAudioMuteState true", kBeta, [](DeviceAccessorEx& a) { return a.setAudioMuteState(true, 0x0004); }, 0x0138, 0x0004,
         text("{\"mute\":1 }"), {}},
        {"setAudioMuteState false", kBeta, [](DeviceAccessorEx& a) { return a.setAudioMuteState(false, 0x0002); }, 0x0138, kMain,
         text("{\"mute\":0 }"), {}},
        {"getAudioMuteState", kBeta, [](DeviceAccessorEx& a) { return a.getAudioMuteState(0x0006); }, 0x0139, 0x0006, {},
         {"onGetAudioMuteState(0,src=0x0002)", "onGetAudioMuteState(1,src=0x0004)"}},
        {"setDereverationAlgParam", kBeta, [](DeviceAccessorEx& a) { return a.setDereverationAlgParam(-5); }, 0x014A, kMain,
         {0xFF, 0xFF, 0xFF, 0xFB}, {}},
        {"getDereverationAlgParam", kBeta, [](DeviceAccessorEx& a) { return a.getDereverationAlgParam(); }, 0x0149, kMain, {},
         {"onGetDereverationAlgParam(-5)"}},
        {"audioInputDetect", kBeta, [](DeviceAccessorEx& a) { return a.audioInputDetect(EnableState(9)); }, 0x0159, kMain, {0x01},
         {"onAudioInputDetect({\"line_in\":1})"}},
        {"audioBeamReport", kBeta, [](DeviceAccessorEx& a) { return a.audioBeamReport(STATE_ENABLE); }, 0x0201, kMain, {0x01},
         {"onAudioBeamReport(1,2,3,1)"}},
        {"setPromptToneVolume", kBeta, [](DeviceAccessorEx& a) { return a.setPromptToneVolume(9); }, 0x0216, kMain, {0, 0, 0, 9},
         {"onSetPromptToneVolume(0)"}},
        {"getPromptToneVolume", kBeta, [](DeviceAccessorEx& a) { return a.getPromptToneVolume(); }, 0x0217, kMain, {},
         {"onGetPromptToneVolume(9)"}},
        {"setDefaultVolume", kBeta, [](DeviceAccessorEx& a) { return a.setDefaultVolume(30); }, 0x0207, kMain, {0, 0, 0, 30},
         {"onSetDefaultVolume(0)"}},
        {"getDefaultVolume", kBeta, [](DeviceAccessorEx& a) { return a.getDefaultVolume(); }, 0x0208, kMain, {}, {"onGetDefaultVolume(30)"}},
        {"setAudioEqParam", kBeta, [](DeviceAccessorEx& a) { return a.setAudioEqParam(0xDEADBEEF); }, 0x020A, kMain,
         {0xDE, 0xAD, 0xBE, 0xEF}, {"onSetAudioEqParam(0)"}},
        {"getAudioEqParam", kBeta, [](DeviceAccessorEx& a) { return a.getAudioEqParam(); }, 0x0209, kMain, {},
         {"ongetAudioEqParam(3735928559)"}},
        {"setAudioEqMode", kBeta, [](DeviceAccessorEx& a) { return a.setAudioEqMode(2); }, 0x020B, kMain, {0, 0, 0, 2},
         {"onSetAudioEqMode(0)"}},
        {"getAudioEqMode", kBeta, [](DeviceAccessorEx& a) { return a.getAudioEqMode(); }, 0x020C, kMain, {}, {"ongetAudioEqMode(2)"}},
        {"setAllChannelScanState", kBeta, [](DeviceAccessorEx& a) { return a.setAllChannelScanState(STATE_ENABLE); }, 0x0193, kMain,
         {0, 0, 0, 1}, {"onSetAllChannelScanState(0)"}},
        {"getAllChannelScanState", kBeta, [](DeviceAccessorEx& a) { return a.getAllChannelScanState(); }, 0x0192, kMain, {},
         {"onGetAllChannelScanState(1)"}},
        {"setSightAngle", kBeta, [](DeviceAccessorEx& a) { return a.setSightAngle(120); }, 0x0191, kMain, {0, 0, 0, 120},
         {"onSetSightAngle(0)"}},
        {"getSightAngle", kBeta, [](DeviceAccessorEx& a) { return a.getSightAngle(); }, 0x0190, kMain, {}, {"onGetSightAngle(120)"}},
        {"setTipsStatus", kBeta, [](DeviceAccessorEx& a) { return a.setTipsStatus(STATE_ENABLE); }, 0x017A, kMain, {0, 0, 0, 1},
         {"onSetTipsStatus(0)"}},
        {"getTipsStatus", kBeta, [](DeviceAccessorEx& a) { return a.getTipsStatus(); }, 0x0179, kMain, {}, {"onGetTipsStatus(1)"}},

        // ---- camera and device settings ----
        {"setVideoMode", kBeta, [](DeviceAccessorEx& a) { return a.setVideoMode(VIDEO_MODE_1); }, 0x0021, kMain, {0, 0, 0, 1}, {}},
        {"getVideoMode", kBeta, [](DeviceAccessorEx& a) { return a.getVideoMode(); }, 0x0022, kMain, {}, {"onGetVideoMode(1)"}},
        {"setVideoTrackMode", kBeta, [](DeviceAccessorEx& a) { return a.setVideoTrackMode(VIDEO_TRACK_2); }, 0x0031, kMain, {0, 0, 0, 2}, {}},
        {"getVideoTrackMode", kBeta, [](DeviceAccessorEx& a) { return a.getVideoTrackMode(); }, 0x0032, kMain, {}, {"onGetVideoTrackMode(2)"}},
        {"setUacState", kBeta, [](DeviceAccessorEx& a) { return a.setUacState(STATE_ENABLE); }, 0x002B, kMain, {0, 0, 0, 1}, {}},
        {"getUacState", kBeta, [](DeviceAccessorEx& a) { return a.getUacState(); }, 0x002C, kMain, {}, {"onGetUacState(1)"}},
        {"setMirrorState", kBeta, [](DeviceAccessorEx& a) { return a.setMirrorState(STATE_ENABLE); }, 0x0033, kMain, {0, 0, 0, 1}, {}},
        {"getMirrorState", kBeta, [](DeviceAccessorEx& a) { return a.getMirrorState(); }, 0x0034, kMain, {}, {"onGetMirrorState(1)"}},
        {"setSpeakerTrackDelay", kBeta, [](DeviceAccessorEx& a) { return a.setSpeakerTrackDelay(1500); }, 0x0035, kMain,
         {0, 0, 0x05, 0xDC}, {}},
        {"getSpeakerTrackDelay", kBeta, [](DeviceAccessorEx& a) { return a.getSpeakerTrackDelay(); }, 0x0036, kMain, {},
         {"onGetSpeakerTrackDelay(1500)"}},
        {"setSplitScreenNumber", kBeta, [](DeviceAccessorEx& a) { return a.setSplitScreenNumber(4); }, 0x0037, kMain, {0, 0, 0, 4}, {}},
        {"getSplitScreenNumber", kBeta, [](DeviceAccessorEx& a) { return a.getSplitScreenNumber(); }, 0x0038, kMain, {},
         {"onGetSplitScreenNumber(4)"}},
        {"setPowerLineFreq", kBeta, [](DeviceAccessorEx& a) { return a.setPowerLineFreq(PowerlineFreqType(0x102)); }, 0x0040, kMain,
         {0x02}, {}},
        {"getPowerLineFreq", kBeta, [](DeviceAccessorEx& a) { return a.getPowerLineFreq(); }, 0x0041, kMain, {}, {"onGetPowerLineFreq(2)"}},
        {"setFlipState", kBeta, [](DeviceAccessorEx& a) { return a.setFlipState(STATE_ENABLE); }, 0x004C, kMain, {0, 0, 0, 1}, {}},
        {"getFlipState", kBeta, [](DeviceAccessorEx& a) { return a.getFlipState(); }, 0x004D, kMain, {}, {"onGetFlipState(1)"}},
        {"setWatermark", kBeta, [](DeviceAccessorEx& a) { return a.setWatermark(STATE_ENABLE); }, 0x020D, kMain, {0, 0, 0, 1}, {}},
        {"getWatermark", kBeta, [](DeviceAccessorEx& a) { return a.getWatermark(); }, 0x020E, kMain, {}, {"onGetWatermark(1)"}},
        {"setPiPMode", kBeta, [](DeviceAccessorEx& a) { return a.setPiPMode(EnableState(3)); }, 0x0134, kMain, {0, 0, 0, 3}, {}},
        {"getPiPMode", kBeta, [](DeviceAccessorEx& a) { return a.getPiPMode(); }, 0x0135, kMain, {}, {"onGetPiPMode(3)"}},
        {"setOsdMirrorState", kBeta, [](DeviceAccessorEx& a) { return a.setOsdMirrorState(STATE_ENABLE); }, 0x0048, kMain, {0, 0, 0, 1}, {}},
        {"getOsdMirrorState", kBeta, [](DeviceAccessorEx& a) { return a.getOsdMirrorState(); }, 0x0049, kMain, {}, {"onGetOsdMirrorState(1)"}},
        {"setPrivacyEnable", kBeta, [](DeviceAccessorEx& a) { return a.setPrivacyEnable(STATE_ENABLE); }, 0x0073, kMain, {0, 0, 0, 1}, {}},
        {"getPrivacyEnable", kBeta, [](DeviceAccessorEx& a) { return a.getPrivacyEnable(); }, 0x0074, kMain, {}, {"onGetPrivacyEnable(1)"}},
        {"setWdrState", kBeta, [](DeviceAccessorEx& a) { return a.setWdrState(STATE_ENABLE); }, 0x0046, kMain, {0, 0, 0, 1}, {}},
        {"getWdrState", kBeta, [](DeviceAccessorEx& a) { return a.getWdrState(); }, 0x0047, kMain, {}, {"onGetWdrState(1)"}},
        {"setManualFocusPosition", kBeta, [](DeviceAccessorEx& a) { return a.setManualFocusPosition(321); }, 0x015F, kMain,
         {0, 0, 0x01, 0x41}, {"onSetManualFocusPosition(0)"}},
        {"getManualFocusPosition", kBeta, [](DeviceAccessorEx& a) { return a.getManualFocusPosition(); }, 0x0160, kMain, {},
         {"onGetManualFocusPosition(321)"}},
        {"setImageStyle", kBeta, [](DeviceAccessorEx& a) { return a.setImageStyle(3); }, 0x0132, kMain, {0, 0, 0, 3}, {}},
        {"getImageStyle", kBeta, [](DeviceAccessorEx& a) { return a.getImageStyle(); }, 0x0133, kMain, {}, {"onGetImageStyle(3)"}},
        {"setVerticalScreenMode", kBeta, [](DeviceAccessorEx& a) { return a.setVerticalScreenMode(STATE_ENABLE); }, 0x0144, kMain,
         {0, 0, 0, 1}, {"onSetVerticalScreenMode(0)"}},
        {"getVerticalScreenMode", kBeta, [](DeviceAccessorEx& a) { return a.getVerticalScreenMode(); }, 0x0145, kMain, {},
         {"onGetVerticalScreenMode(1)"}},
        {"setAutoFocusState", kBeta, [](DeviceAccessorEx& a) { return a.setAutoFocusState(STATE_ENABLE); }, 0x0146, kMain,
         {0, 0, 0, 1}, {"onSetAutoFocusState(0)"}},
        {"getAutoFocusState", kBeta, [](DeviceAccessorEx& a) { return a.getAutoFocusState(); }, 0x0147, kMain, {},
         {"onGetAutoFocusState(1)"}},
        // The device acknowledges these two setters, but nothing hears it.
        {"setStartupPosition", kBeta, [](DeviceAccessorEx& a) { return a.setStartupPosition(EnableState(2)); }, 0x011B, kMain,
         {0, 0, 0, 2}, {}},
        {"getStartupPosition", kBeta, [](DeviceAccessorEx& a) { return a.getStartupPosition(); }, 0x011C, kMain, {},
         {"onGetStartupPosition(2)"}},
        {"setFrameRateSwitch", kBeta, [](DeviceAccessorEx& a) { return a.setFrameRateSwitch(STATE_ENABLE); }, 0x0202, kMain,
         {0, 0, 0, 1}, {}},
        {"getFrameRateSwitch", kBeta, [](DeviceAccessorEx& a) { return a.getFrameRateSwitch(); }, 0x0203, kMain, {},
         {"onGetFrameRateSwitch(1)"}},
        {"setComboKey", kBeta, [](DeviceAccessorEx& a) { return a.setComboKey(STATE_ENABLE); }, 0x020F, kMain, {0, 0, 0, 1},
         {"onSetComboKey(0)"}},
        {"getComboKey", kBeta, [](DeviceAccessorEx& a) { return a.getComboKey(); }, 0x0210, kMain, {}, {"onGetComboKey(1)"}},
        {"setHumanDetectionBlind", kBeta, [](DeviceAccessorEx& a) { return a.setHumanDetectionBlind(STATE_ENABLE); }, 0x0214, kMain,
         {0, 0, 0, 1}, {"onSetHumanDetectionBlind(0)"}},
        {"getHumanDetectionBlind", kBeta, [](DeviceAccessorEx& a) { return a.getHumanDetectionBlind(); }, 0x0215, kMain, {},
         {"onGetHumanDetectionBlind(1)"}},
        {"setAutoShutDown", kBeta, [](DeviceAccessorEx& a) { return a.setAutoShutDown(60); }, 0x0205, kMain, {0, 0, 0, 60},
         {"onSetAutoShutDown(0)"}},
        {"getAutoShutDown", kBeta, [](DeviceAccessorEx& a) { return a.getAutoShutDown(); }, 0x0206, kMain, {}, {"onGetAutoShutDown(60)"}},

        // ---- configuration JSON ----
        {"setConfigJson two units", kBeta,
         [](DeviceAccessorEx& a) { std::string j = "{\"ai\":{\"aiMode\":2}}"; return a.setConfigJson(j.data(), j.size(), 0x0006); },
         0x010F, 0x0006, text("{\"ai\":{\"aiMode\":2}}"), {"onSetConfigJson(0,src=0x0002)", "onSetConfigJson(0,src=0x0004)"}},
        {"getConfigJson", kBeta, [](DeviceAccessorEx& a) { return a.getConfigJson(0x0004); }, 0x0110, 0x0004, {},
         {"onGetConfigJson({\"ai\":{\"aiMode\":2},\"name\":\"u1\"},src=0x0004)"}},
        {"setConfigJson rejected", kBeta, [](DeviceAccessorEx& a) { return a.setConfigJson("not json", 8, 0x0008); }, 0x010F, 0x0008,
         text("not json"), {"onSetConfigJson(1,src=0x0008)"}},
        {"setConfigJson empty", kBeta, [](DeviceAccessorEx& a) { return a.setConfigJson("", 0, 0x0002); }, 0x010F, kMain, {},
         {"onSetConfigJson(1,src=0x0002)"}},
        {"setDefaultConfigJson", kBeta, [](DeviceAccessorEx& a) { return a.setDefaultConfigJson(0x0004); }, 0x013A, 0x0004, {}, {}},
        {"getConfigJson after default", kBeta, [](DeviceAccessorEx& a) { return a.getConfigJson(0x0004); }, 0x0110, 0x0004, {},
         {"onGetConfigJson({\"name\":\"u1\"},src=0x0004)"}},
        {"getDefaultConfigJson", kBeta, [](DeviceAccessorEx& a) { return a.getDefaultConfigJson(0x0002); }, 0x013B, kMain, {},
         {"onGetDefaultConfigJson({\"name\":\"main\"},src=0x0002)"}},
        {"getConfigJsonSubIndex", kBeta, [](DeviceAccessorEx& a) { Bytes m = mask16({3}); return a.getConfigJsonSubIndex(m.data(), m.size()); },
         0x0164, kSub, subHeader(mask16({3})), {"onGetConfigJsonSubIndex({\"gain\":1,\"subindex\":3},src=0x0004)"}},
        {"setConfigJsonSubIndex", kBeta,
         [](DeviceAccessorEx& a) {
             // Indices 3 and 5 are the index fields of betaDevice's two microphone units, so the
             // next sub-index read finds ismute on both, answered from 0x0004 and 0x0008.
             Bytes m = mask16({3, 5});
             // 12 is the length of the JSON text, and the expected payload is the 38-byte header
             // followed by that text.
             return a.setConfigJsonSubIndex("{\"ismute\":1}", 12, m.data(), m.size());
         },
         0x0165, kSub, cat(subHeader(mask16({3, 5})), text("{\"ismute\":1}")), {}},
        {"getConfigJsonSubIndex two units", kBeta,
         [](DeviceAccessorEx& a) { Bytes m = mask16({3, 5}); return a.getConfigJsonSubIndex(m.data(), m.size()); }, 0x0164, kSub,
         subHeader(mask16({3, 5})),
         {"onGetConfigJsonSubIndex({\"gain\":1,\"ismute\":1,\"subindex\":3},src=0x0004)",
          "onGetConfigJsonSubIndex({\"gain\":2,\"ismute\":1,\"subindex\":5},src=0x0008)"}},
        {"setConfigJsonBySn", kBeta,
         [](DeviceAccessorEx& a) { std::string j = "{\"sn\":\"SN-U2\",\"room\":7}"; return a.setConfigJsonBySn(j.data(), j.size()); },
         0x0186, kMain, text("{\"sn\":\"SN-U2\",\"room\":7}"), {"onSetConfigJsonBySn(0)"}},
        {"getConfigJsonBySn", kBeta, [](DeviceAccessorEx& a) { return a.getConfigJsonBySn("SN-U2", 5); }, 0x0187, kMain, text("SN-U2"),
         {"onGetConfigJsonBySn({\"name\":\"u2\",\"room\":7,\"sn\":\"SN-U2\"})"}},
        {"getExternalSpeakerConfigJson", kBeta, [](DeviceAccessorEx& a) { return a.getExternalSpeakerConfigJson(0x0002); }, 0x0162,
         kMain, {}, {"onGetExternalSpeakerConfigJson({\"spk\":1},src=0x0002)"}},
        {"setExternalSpeakerConfigJson", kBeta, [](DeviceAccessorEx& a) { return a.setExternalSpeakerConfigJson("{\"eq\":4}", 8, 0x0002); },
         0x0163, kMain, text("{\"eq\":4}"), {}},
        {"getExternalSpeakerConfigJson after set", kBeta, [](DeviceAccessorEx& a) { return a.getExternalSpeakerConfigJson(0x0002); },
         0x0162, kMain, {}, {"onGetExternalSpeakerConfigJson({\"eq\":4,\"spk\":1},src=0x0002)"}},
        {"setPositionNumberJson", kBeta, [](DeviceAccessorEx& a) { return a.setPositionNumberJson("{\"using_nums\":2}", 16, 0x0002); },
         0x017D, kMain, text("{\"using_nums\":2}"), {}},
        {"getPositionNumberJson", kBeta, [](DeviceAccessorEx& a) { return a.getPositionNumberJson(0x0002); }, 0x017C, kMain, {},
         {"onGetPositionNumberJson({\"using_nums\":2},src=0x0002)"}},

        // ---- network ----
        {"getIPConfig", kBeta, [](DeviceAccessorEx& a) { return a.getIPConfig(); }, 0x0103, kMain, {}, {"onGetIPConfig(1)"}},
        {"setDHCPState", kBeta, [](DeviceAccessorEx& a) { return a.setDHCPState(2, STATE_ENABLE); }, 0x0104, kMain, {0x02, 0x01}, {}},
        {"getDHCPState", kBeta, [](DeviceAccessorEx& a) { return a.getDHCPState(2); }, 0x0105, kMain, {0x02}, {"onGetDHCPState(2,1)"}},
        // Address words travel as they lie in memory.
        {"setIPAddress", kBeta, [](DeviceAccessorEx& a) { return a.setIPAddress(1, 0xC0A80001); }, 0x0106, kMain,
         {0x01, 0x01, 0x00, 0xA8, 0xC0}, {}},
        {"getIPAddress", kBeta, [](DeviceAccessorEx& a) { return a.getIPAddress(1); }, 0x0107, kMain, {0x01},
         {"onGetIPAddress(1,0xC0A80001)"}},
        {"setNetmask", kBeta, [](DeviceAccessorEx& a) { return a.setNetmask(1, 0xFFFFFF00); }, 0x0108, kMain,
         {0x01, 0x00, 0xFF, 0xFF, 0xFF}, {}},
        {"getNetmask", kBeta, [](DeviceAccessorEx& a) { return a.getNetmask(1); }, 0x0109, kMain, {0x01}, {"onGetNetMask(1,0xFFFFFF00)"}},
        {"setGateway", kBeta, [](DeviceAccessorEx& a) { return a.setGateway(1, 0xC0A800FE); }, 0x010A, kMain,
         {0x01, 0xFE, 0x00, 0xA8, 0xC0}, {}},
        {"getGateway", kBeta, [](DeviceAccessorEx& a) { return a.getGateway(1); }, 0x010B, kMain, {0x01}, {"onGetGateway(1,0xC0A800FE)"}},
        // The MAC goes out most significant first and comes back reversed.
        {"setMacAddress", kBeta, [](DeviceAccessorEx& a) { return a.setMacAddress(0, 0xABCD112233445566ull); }, 0x010C, kMain,
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {}},
        {"getMacAddress", kBeta, [](DeviceAccessorEx& a) { return a.getMacAddress(0); }, 0x010D, kMain, {0x00},
         {"onGetMacAddress(0,0x665544332211)"}},
        {"setViscaUdpPort", kBeta, [](DeviceAccessorEx& a) { return a.setViscaUdpPort(52381); }, 0x0124, kMain, {0, 0, 0xCC, 0x9D}, {}},
        {"getViscaUdpPort", kBeta, [](DeviceAccessorEx& a) { return a.getViscaUdpPort(); }, 0x0125, kMain, {}, {"onGetViscaUdpPort(52381)"}},
        {"setRtspStreamUrl", kBeta, [](DeviceAccessorEx& a) { return a.setRtspStreamUrl("rtsp://10.0.0.2/live", 20); }, 0x013C, kMain,
         text("rtsp://10.0.0.2/live"), {}},
        {"getRtspStreamUrl", kBeta, [](DeviceAccessorEx& a) { return a.getRtspStreamUrl(); }, 0x013D, kMain, {},
         {"onGetRtspStreamUrl(rtsp://10.0.0.2/live)"}},
        {"setNoltWifiSSID", kBeta, [](DeviceAccessorEx& a) { return a.setNoltWifiSSID("office", 6); }, 0xFF36, kMain, text("office"),
         {"onGetWifi(office)"}},
        {"getNoltWifiSSID", kBeta, [](DeviceAccessorEx& a) { return a.getNoltWifiSSID(); }, 0x0167, kMain, {}, {}},

        // ---- factory tests and provisioning ----
        {"setMicUsed", kBeta, [](DeviceAccessorEx& a) { return a.setMicUsed(0x0F); }, 0x0024, kMain, {0, 0, 0, 0x0F}, {}},
        // Through the extended interface each overload sends its own command.
        {"startAudioRecord factory form", kBeta, [](DeviceAccessorEx& a) { return a.startAudioRecord(uint32_t(7)); }, 0x0025, kMain,
         {0, 0, 0, 7}, {}},
        {"startAudioRecord through Ex", kBeta, [](DeviceAccessorEx& a) { return a.startAudioRecord(uint16_t(0x0102)); }, 0x0063, kAll,
         {0x01, 0x02}, {kRecordStart, kRecordData}},
        {"setTestResult", kBeta, [](DeviceAccessorEx& a) { return a.setTestResult(3, 1); }, 0x0026, kMain, {0, 0, 0, 3, 0, 0, 0, 1}, {}},
        {"getTestResult", kBeta, [](DeviceAccessorEx& a) { return a.getTestResult(9); }, 0x0027, kMain, {}, {}},
        {"setEncryptedInfoHardwareId", kBeta,
         [](DeviceAccessorEx& a) { return a.setEncryptedInfoHardwareId(kRecord20.data(), 20); }, 0x0028, kMain,
         cat({0xFB, 0xCA, 0x00, 0x04}, text(kRecord20)), {}},
        {"setEncryptedInfoSerialNumber", kBeta,
         [](DeviceAccessorEx& a) { return a.setEncryptedInfoSerialNumber(kRecord20.data(), 20); }, 0x0028, kMain,
         cat({0xFB, 0xCA, 0x00, 0x03}, text(kRecord20)), {}},
        {"getEncryptedInfo", kBeta, [](DeviceAccessorEx& a) { return a.getEncryptedInfo(5); }, 0x0029, kMain, {}, {}},
        {"testAudioConsistency", kBeta, [](DeviceAccessorEx& a) { return a.testAudioConsistency(TEST_TASK_START); }, 0x002D, kMain,
         {0, 0, 0, 1}, {}},
        {"testNetworkPort", kBeta, [](DeviceAccessorEx& a) { return a.testNetworkPort(TEST_TASK_QUERY); }, 0x002E, kMain,
         {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"getDeviceUniqueId", kBeta, [](DeviceAccessorEx& a) { return a.getDeviceUniqueId("x", 1); }, kNothingSent, 0, {}, {}},
        {"setDeviceUniqueId", kBeta, [](DeviceAccessorEx& a) { return a.setDeviceUniqueId(); }, kNothingSent, 0, {}, {}},
        {"setAFCalibration", kBeta, [](DeviceAccessorEx& a) { return a.setAFCalibration(); }, 0x004A, kMain, {}, {}},
        {"getAFCalibrationResult", kBeta, [](DeviceAccessorEx& a) { return a.getAFCalibrationResult(); }, 0x0066, kMain, {}, {}},
        {"getDDRCapacity", kBeta, [](DeviceAccessorEx& a) { return a.getDDRCapacity(); }, 0x0067, kMain, {}, {}},
        {"setLensCenter", kBeta, [](DeviceAccessorEx& a) { return a.setLensCenter(640); }, 0x010E, kMain, {0, 0, 0x02, 0x80}, {}},
        {"getRS232TestResult", kBeta, [](DeviceAccessorEx& a) { return a.getRS232TestResult(); }, 0x011F, kMain, {}, {}},
        {"testKey query", kBeta, [](DeviceAccessorEx& a) { return a.testKey(TEST_TASK_QUERY); }, 0x0120, kMain, {0, 0, 0, 1}, {}},
        {"testKey start", kBeta, [](DeviceAccessorEx& a) { return a.testKey(TEST_TASK_START); }, 0x0120, kMain, {0, 0, 0, 0}, {}},
        {"testLed query", kBeta, [](DeviceAccessorEx& a) { return a.testLed(TEST_TASK_QUERY); }, 0x0121, kMain, {0, 0, 0, 1}, {}},
        {"testSDCardState", kBeta, [](DeviceAccessorEx& a) { return a.testSDCardState(); }, 0x0140, kMain, {}, {"onSDCardTestState(1)"}},
        {"testWIFIState", kBeta, [](DeviceAccessorEx& a) { return a.testWIFIState(TEST_TASK_START); }, 0x0141, kMain, {0, 0, 0, 1},
         {"onWifiTestState(0)"}},
        {"testBluetoothState", kBeta, [](DeviceAccessorEx& a) { return a.testBluetoothState(TEST_TASK_QUERY); }, 0x0142, kMain,
         {0xFF, 0xFF, 0xFF, 0xFF}, {"onBluetoothTestState(1)"}},
        {"testBadFlashBlock", kBeta, [](DeviceAccessorEx& a) { return a.testBadFlashBlock(); }, 0x0143, kMain, {},
         {"onBadFlashBlockTestState(-1)"}},
    };
    // The function-local static is built once on the first call and then shared by the Direct and
    // Queued runs. Its lambdas hold no state, so running them a second time repeats the same
    // requests.
    return r;
}
// clang-format on

nlohmann::json betaDevice()
{
    // A three-unit beta device whose values feed the table's expectations: battery 77 is the
    // runner's sentinel, and each unit's type, serial and index appear in the info records. The
    // config and subindex_config entries seed the JSON getters. Units 0, 1 and 2 answer as 0x0002,
    // 0x0004 and 0x0008.
    return nlohmann::json::parse(R"({
        "path": "sim:catalogue:beta", "family": "beta",
        "battery": 77, "external_device_info": "{\"speakers\":2}",
        "audio_format": {"type": 2, "sample_rate": 48000, "channels": 2, "bit_width": 16},
        "record_frames": 1, "beam": [1, 2, 3, 1], "input_detect": "{\"line_in\":1}",
        "test_results": {"sd": 1, "wifi": 0, "bluetooth": 7, "flash": -1},
        "units": [
          {"type": 512, "product": "Hub", "version": "2.1.0", "serial": "SN-MAIN", "unique_id": "UID-0", "index": 0,
           "config": {"name": "main"}, "external_speaker": {"spk": 1}},
          {"type": 529, "product": "Mic A", "version": "1.4.2", "serial": "SN-U1", "index": 3,
           "config": {"name": "u1"}, "subindex_config": {"gain": 1}},
          {"type": 530, "product": "Mic B", "version": "1.4.3", "serial": "SN-U2", "extra": "rev B", "index": 5,
           "config": {"name": "u2"}, "subindex_config": {"gain": 2}}
        ]})");
}

nlohmann::json alphaDevice()
{
    // A single unit with no type field, which its info record shows as type=0x0000 with idx=-1.
    // Its battery of 77 lets the same sentinel line serve alpha rows.
    return nlohmann::json::parse(R"({
        "path": "sim:catalogue:alpha", "family": "alpha", "vid": 1317, "pid": 42156, "battery": 77,
        "units": [{"product": "Cam", "version": "3.0.1", "serial": "SN-ALPHA", "index": -1}]})");
}

// Adds nothing to OrvixSimTest; it only gives the tests below their own suite name.
class CatalogueTest : public OrvixSimTest
{
};
// Run once written on the caller's thread, once through the send queue (as
// the desktop program sends).
class CatalogueTableTest : public CatalogueTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CatalogueTableTest, EveryRequestPutsItsFrameOnTheWireAndItsAnswerReachesItsCallback)
{
    const bool queued = GetParam();
    // Both devices are registered with the simulator before the accessors look them up by path.
    auto betaDev = addDevice(betaDevice());
    auto alphaDev = addDevice(alphaDevice());
    auto beta = open<BetaDeviceAccessor>("sim:catalogue:beta", PROTOCOL_BETA, patientTimings());
    auto alpha = open<AlphaDeviceAccessor>("sim:catalogue:alpha", PROTOCOL_ALPHA, patientTimings());
    ASSERT_TRUE(beta && alpha);
    // The parameter decides whether each request is written on the calling thread or handed to the
    // send queue.
    beta->setQueueMode(queued);
    alpha->setQueueMode(queued);
    RecordingDelegateEx rec;
    // One recorder serves both accessors, which is why it is cleared before each row.
    beta->registerCbDelegate(&rec);
    alpha->registerCbDelegate(&rec);

    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // Both accessor types bind to a single reference. Passing it as DeviceAccessorEx& requires
        // DeviceAccessorImpl to derive from that interface.
        DeviceAccessorImpl& a
            = row.family == kAlpha ? static_cast<DeviceAccessorImpl&>(*alpha) : static_cast<DeviceAccessorImpl&>(*beta);
        devsim::OrvixSimDevice& dev = row.family == kAlpha ? *alphaDev : *betaDev;
        // Clearing the log and the recorder lets each row see only its own frame and lines, while
        // the device's stored settings carry over to later rows.
        dev.clearLog();
        rec.clear();

        EXPECT_EQ(row.call(a), 0);
        if (row.cmd != kNothingSent) {
            // In queued mode the frame may be written after the call returns, so the runner waits
            // for it.
            EXPECT_TRUE(dev.waitForRequests(1, 2000));
        }
        const auto sent = dev.requests();
        if (row.cmd == kNothingSent) {
            // A frame that arrived late would not show up here, but it would raise the final
            // request count from 1 to 2.
            EXPECT_TRUE(sent.empty());
        } else {
            // A wrong frame count ends the whole test rather than just the row, since every later
            // row relies on the state this one leaves.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].cmd, row.cmd);
            EXPECT_EQ(sent[0].dst, row.dst);
            // The host sends every request from address 1.
            EXPECT_EQ(sent[0].src, 1);
            EXPECT_EQ(sent[0].payload, row.payload);
        }

        // Replies are dispatched in order: once the answer of a later getter
        // is in, everything the row caused is in too.
        const std::string sentinel = "onGetBatteryCap(77)";
        auto expected = row.callbacks;
        expected.push_back(sentinel);
        // The sentinel may already be among the expected lines: the getBatteryCap row itself
        // expects "onGetBatteryCap(77)", so for that row there are 2 to wait for, and the wait
        // does not end on the row's own answer.
        const auto sentinels = std::count(expected.begin(), expected.end(), sentinel);
        // The sentinel getter goes to the same accessor as the row, so because answers arrive in
        // order, its answer comes after every callback the row caused.
        ASSERT_EQ(a.getBatteryCap(), 0);
        ASSERT_TRUE(eventually([&] {
            const auto l = rec.lines();
            return std::count(l.begin(), l.end(), sentinel) >= sentinels;
        }));
        // Full equality checks order and forbids extra lines. This is how getNoiseSuppressionLevel
        // proves that two of the three unit answers are dropped.
        EXPECT_EQ(rec.lines(), expected);
        // One frame per request, the battery getter included.
        EXPECT_EQ(dev.requests().size(), row.cmd == kNothingSent ? 1u : 2u);
    }
    beta->unregisterCbDelegate(&rec);
    alpha->unregisterCbDelegate(&rec);
}

// The name generator labels the runs Direct and Queued instead of with parameter numbers.
INSTANTIATE_TEST_SUITE_P(SendModes, CatalogueTableTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Queued" : "Direct"; });

// Requests the firmware model must keep: what the setters stored.
TEST_F(CatalogueTest, TheSimulatedFirmwareStoresWhatTheSettersSent)
{
    auto dev = addDevice(betaDevice());
    auto a = open<BetaDeviceAccessor>("sim:catalogue:beta", PROTOCOL_BETA, patientTimings());
    ASSERT_TRUE(a);
    RecordingDelegateEx rec;
    a->registerCbDelegate(&rec);
    // The whole 32-bit value is stored, which is read back below as 0x01020304.
    ASSERT_EQ(a->setVideoMode(VideoMode(0x01020304)), 0);
    ASSERT_EQ(a->setNoiseSuppressionLevel(DEGREE_MIDDLE), 0);
    ASSERT_EQ(a->setEncryptedInfoSerialNumber(kRecord20.data(), 20), 0);
    std::string j = "{\"a\":{\"b\":1}}";
    ASSERT_EQ(a->setConfigJson(j.data(), j.size(), 0x0008), 0);
    // Answers arrive in request order, so once the last setter is acknowledged, the earlier ones
    // have been handled too.
    ASSERT_TRUE(rec.waitFor("onSetConfigJson(0,src=0x0008)"));

    EXPECT_EQ(devsim::orvixsim::settings(*dev, 0)["videoMode"], 0x01020304u);
    // A broadcast setter reaches every unit.
    for (size_t u = 0; u < 3; ++u)
        EXPECT_EQ(devsim::orvixsim::settings(*dev, u)["noiseSuppression"], 2u);
    // Only the 20 record bytes are stored; the four-byte prefix of the request is not part of
    // them.
    EXPECT_EQ(devsim::orvixsim::settings(*dev, 0)["serialRecord"], nlohmann::json(text(kRecord20)));
    // Unit 2 is the one answering as 0x0008, and unit 1 must stay untouched by a request aimed at
    // 0x0008.
    EXPECT_EQ(devsim::orvixsim::configJson(*dev, 2)["a"]["b"], 1);
    EXPECT_EQ(devsim::orvixsim::configJson(*dev, 1).count("a"), 0u);
    a->unregisterCbDelegate(&rec);
}

}  // namespace

namespace {

// The network cameras of the example scenarios answer with the interface
// their scenario stores (192.168.10.21 and .22, gateway .1; the octets in
// order in memory), so their network panels show an address.
TEST_F(OrvixSimTest, ScenarioNetworkCamerasAnswerTheirStoredInterface)
{
    struct Case
    {
        const char* scenario;
        const char* path;
        const char* ip;
    };
    const Case cases[] = {
        {"cameras.json", "sim:orvix:cam-zq978", "0x150AA8C0"},
        {"cameras_ptz.json", "sim:orvix:cam-zq947", "0x160AA8C0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case loads its own scenario into an empty simulator, so the devices of the previous
        // case do not remain.
        devsim::Simulator::instance().clear();
        devsim::Simulator::instance().loadScenarioFile(std::string(VYRNOS_SOURCE_DIR) + "/tools/devsim/scenarios/"
                                                       + c.scenario);
        auto a = open<BetaDeviceAccessor>(c.path, PROTOCOL_BETA, patientTimings());
        ASSERT_TRUE(a);
        RecordingDelegateEx rec;
        a->registerCbDelegate(&rec);
        ASSERT_EQ(a->getDHCPState(0), 0);
        // Both cameras have DHCP off on interface 0, so the fixed addresses below are the ones
        // reported.
        EXPECT_TRUE(rec.waitFor("onGetDHCPState(0,0)"));
        ASSERT_EQ(a->getIPAddress(0), 0);
        EXPECT_TRUE(rec.waitFor(std::string("onGetIPAddress(0,") + c.ip + ")"));
        ASSERT_EQ(a->getGateway(0), 0);
        // Both scenarios store the same gateway, so a single expected word serves both cases.
        EXPECT_TRUE(rec.waitFor("onGetGateway(0,0x010AA8C0)"));
        a->unregisterCbDelegate(&rec);
    }
}

// A malformed "net" entry is refused when the device is made, naming the
// device and the field.
TEST_F(OrvixSimTest, MalformedNetworkStateNamesTheDeviceAndTheField)
{
    struct Case
    {
        const char* net;
        const char* fragment;
    };
    const Case cases[] = {
        {R"([])", "must be an object"},
        {R"({"eth": {}})", "interface \"eth\""},
        {R"({"0": 1})", ".0 must be an object"},
        {R"({"0": {"dhcp": 2}})", ".0.dhcp must be 0 or 1"},
        {R"({"0": {"ip": [192, 168, 1]}})", ".0.ip must be 4 bytes"},
        {R"({"0": {"mac": [0, 1, 2, 3, 4, 256]}})", ".0.mac must be 6 bytes"},
        {R"({"1": {"ipv6": []}})", ".1.ipv6 is not a network field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.net);
        // Only path and family are given, so the net entry is the only field that can be refused.
        nlohmann::json cfg = {{"path", "sim:catalogue:badnet"}, {"family", "beta"}};
        cfg["net"] = nlohmann::json::parse(c.net);
        try {
            // add must throw a runtime_error; returning normally records a failure, and the loop
            // goes on to the next case.
            devsim::Simulator::instance().add("orvix", cfg);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // The message must name both the device path and the offending field. Fields are named
            // by their path, for example ".0.dhcp". The MAC case has six entries but still fails
            // as "must be 6 bytes", because 256 does not fit a byte.
            EXPECT_NE(what.find("sim:catalogue:badnet"), std::string::npos) << what;
            EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
        }
    }
}

// The cameras of the example scenarios answer the camera-mode queries with
// the pair their scenario stores: one of the pairs their pages list, so the
// "Cam Mode" box shows an entry (a camera that never had a mode set answers
// 0 and 0, which no page lists).
TEST_F(OrvixSimTest, ScenarioCamerasAnswerTheirStoredCameraMode)
{
    struct Case
    {
        const char* scenario;
        const char* path;
        ProtocolType protocol;
        int videoMode;
        int trackMode;
    };
    const Case cases[] = {
        {"cameras.json", "sim:orvix:cam-qg97", PROTOCOL_BETA, 1, 0},
        {"cameras.json", "sim:orvix:cam-zq978", PROTOCOL_BETA, 1, 0},
        {"cameras.json", "sim:orvix:cam-zq67", PROTOCOL_ALPHA, 0, 5},
        {"cameras_more.json", "sim:orvix:cam-zq943", PROTOCOL_BETA, 1, 0},
        {"cameras_ptz.json", "sim:orvix:cam-zq947", PROTOCOL_BETA, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        devsim::Simulator::instance().clear();
        devsim::Simulator::instance().loadScenarioFile(std::string(VYRNOS_SOURCE_DIR) + "/tools/devsim/scenarios/"
                                                       + c.scenario);
        // Holding the interface type lets either accessor type be stored in one variable.
        std::unique_ptr<DeviceAccessorEx> a;
        // The protocol decides the accessor type; in the listed cases only cam-zq67 uses the alpha
        // protocol.
        if (c.protocol == PROTOCOL_ALPHA)
            a = open<AlphaDeviceAccessor>(c.path, c.protocol, patientTimings());
        else
            a = open<BetaDeviceAccessor>(c.path, c.protocol, patientTimings());
        ASSERT_TRUE(a);
        RecordingDelegateEx rec;
        a->registerCbDelegate(&rec);
        ASSERT_EQ(a->getVideoMode(), 0);
        // Each expected value is built from the case, so a mismatch shows the number that was
        // expected.
        EXPECT_TRUE(rec.waitFor("onGetVideoMode(" + std::to_string(c.videoMode) + ")"));
        ASSERT_EQ(a->getVideoTrackMode(), 0);
        EXPECT_TRUE(rec.waitFor("onGetVideoTrackMode(" + std::to_string(c.trackMode) + ")"));
        a->unregisterCbDelegate(&rec);
    }
}

}  // namespace
