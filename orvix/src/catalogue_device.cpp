// Device, audio and camera requests: one frame each, answered (where the
// device answers) through the reply dispatch.
#include "catalogue.h"

namespace orvix {

using namespace catalogue;

int DeviceAccessorImpl::resetDevice()
{
    // Only the Beta family has a reset command.
    if (protocol_ == PROTOCOL_ALPHA)
        return 0;
    // This request uses kBetaBase instead of the common base. It goes to every unit (0xFFFF) and
    // has no payload.
    return sendFrame(kBetaBase | 0x0001, kAllUnits);
}

int DeviceAccessorImpl::getDeviceInfo()
{
    // Both the command and the destination come from helpers, not from constants in this file.
    return sendFrame(deviceInfoCommand(), deviceInfoDst());
}

int DeviceAccessorImpl::reboot()
{
    return sendNone(*this, 0x003F, kMainUnit);
}
int DeviceAccessorImpl::setBTRestore()
{
    return sendNone(*this, 0x0155, kMainUnit);
}
int DeviceAccessorImpl::getBatteryCap()
{
    return sendNone(*this, 0x0158, kMainUnit);
}
int DeviceAccessorImpl::getExternalDeviceInfo()
{
    return sendNone(*this, 0x0166, kMainUnit);
}
int DeviceAccessorImpl::getUsbSpeedMode()
{
    // Most requests in this file go to one of two destinations: the main unit (0x0002) or all
    // units (0xFFFF). Which one is fixed for each command.
    return sendNone(*this, 0x0070, kMainUnit);
}
int DeviceAccessorImpl::setUsbSpeedMode(int mode)
{
    // sendByte keeps only the low byte of the int, so a mode of 258 (0x102) goes out as 2.
    return sendByte(*this, 0x006F, kMainUnit, mode);
}
int DeviceAccessorImpl::getHidCallState()
{
    // The HID call state and the audio-processing levels below are addressed to all units, not
    // only to the main unit.
    return sendNone(*this, 0x006E, kAllUnits);
}
int DeviceAccessorImpl::setHidCallState(EnableState s)
{
    // sendFlag turns any non-zero EnableState into 1, so the payload is always exactly 0 or 1.
    return sendFlag(*this, 0x006D, kAllUnits, s);
}
int DeviceAccessorImpl::startAudioRecord(uint16_t param)
{
    // This overload sends param as two big-endian bytes with command 0x0063 to all units. The
    // uint32_t overload in the factory requests uses 0x0025 and the main unit, so the argument
    // type decides which command is sent.
    return sendBe16(*this, 0x0063, kAllUnits, param);
}
int DeviceAccessorImpl::stopAudioRecord()
{
    return sendNone(*this, 0x0064, kAllUnits);
}

// Audio processing.
int DeviceAccessorImpl::getNoiseSuppressionLevel()
{
    return sendNone(*this, 0x004E, kAllUnits);
}
int DeviceAccessorImpl::setNoiseSuppressionLevel(DegreeLevel l)
{
    // DegreeLevel is sent as a single byte. Values above 255 lose their high bits.
    return sendByte(*this, 0x004F, kAllUnits, l);
}
int DeviceAccessorImpl::getReverberationSuppressionLevel()
{
    return sendNone(*this, 0x0051, kAllUnits);
}
int DeviceAccessorImpl::setReverberationSuppressionLevel(DegreeLevel l)
{
    return sendByte(*this, 0x0052, kAllUnits, l);
}
int DeviceAccessorImpl::getEchoCancellationLevel()
{
    return sendNone(*this, 0x0053, kAllUnits);
}
int DeviceAccessorImpl::setEchoCancellationLevel(DegreeLevel l)
{
    return sendByte(*this, 0x0054, kAllUnits, l);
}
int DeviceAccessorImpl::resetAudioAlgorithmParams()
{
    return sendNone(*this, 0x0060, kAllUnits);
}
int DeviceAccessorImpl::getMuteLightEnhancement()
{
    return sendNone(*this, 0x0061, kAllUnits);
}
int DeviceAccessorImpl::setMuteLightEnhancement(int l)
{
    // The int is cut to one byte, the same as the suppression levels.
    return sendByte(*this, 0x0062, kAllUnits, l);
}
int DeviceAccessorImpl::getAudioMuteState(uint16_t dst)
{
    // The getter takes the same caller-chosen destination as its setter.
    return sendNone(*this, 0x0139, dst);
}

int DeviceAccessorImpl::setAudioMuteState(bool mute, uint16_t dst)
{
    // The device expects exactly this text, space included.
    const char* text = mute ? "{\"mute\":1 }" : "{\"mute\":0 }";
    // strlen gives 11 bytes for either text. The terminating zero is not sent.
    return sendBytes(*this, 0x0138, dst, text, std::strlen(text));
}

int DeviceAccessorImpl::getDereverationAlgParam()
{
    return sendNone(*this, 0x0149, kMainUnit);
}
int DeviceAccessorImpl::setDereverationAlgParam(int p)
{
    // The int converts to uint32_t modulo 2^32, so -1 is sent as FF FF FF FF.
    return sendBe32(*this, 0x014A, kMainUnit, p);
}
int DeviceAccessorImpl::audioInputDetect(EnableState s)
{
    // Input detection and beam reporting use the one-byte 0/1 form.
    return sendFlag(*this, 0x0159, kMainUnit, s);
}
int DeviceAccessorImpl::audioBeamReport(EnableState s)
{
    return sendFlag(*this, 0x0201, kMainUnit, s);
}
int DeviceAccessorImpl::getPromptToneVolume()
{
    return sendNone(*this, 0x0217, kMainUnit);
}
int DeviceAccessorImpl::setPromptToneVolume(int v)
{
    // Volumes go out as four big-endian bytes: 30 is sent as 00 00 00 1E.
    return sendBe32(*this, 0x0216, kMainUnit, v);
}
int DeviceAccessorImpl::getDefaultVolume()
{
    return sendNone(*this, 0x0208, kMainUnit);
}
int DeviceAccessorImpl::setDefaultVolume(int v)
{
    return sendBe32(*this, 0x0207, kMainUnit, v);
}
int DeviceAccessorImpl::getAudioEqParam()
{
    return sendNone(*this, 0x0209, kMainUnit);
}
int DeviceAccessorImpl::setAudioEqParam(uint32_t p)
{
    return sendBe32(*this, 0x020A, kMainUnit, p);
}
int DeviceAccessorImpl::getAudioEqMode()
{
    return sendNone(*this, 0x020C, kMainUnit);
}
int DeviceAccessorImpl::setAudioEqMode(int m)
{
    return sendBe32(*this, 0x020B, kMainUnit, m);
}
int DeviceAccessorImpl::getAllChannelScanState()
{
    return sendNone(*this, 0x0192, kMainUnit);
}
int DeviceAccessorImpl::setAllChannelScanState(EnableState s)
{
    // In these four-byte forms, EnableState is sent unchanged, not reduced to 0/1. A value of 2
    // goes out as 00 00 00 02.
    return sendBe32(*this, 0x0193, kMainUnit, s);
}
int DeviceAccessorImpl::getSightAngle()
{
    return sendNone(*this, 0x0190, kMainUnit);
}
int DeviceAccessorImpl::setSightAngle(int a)
{
    return sendBe32(*this, 0x0191, kMainUnit, a);
}
int DeviceAccessorImpl::getTipsStatus()
{
    return sendNone(*this, 0x0179, kMainUnit);
}
int DeviceAccessorImpl::setTipsStatus(EnableState s)
{
    return sendBe32(*this, 0x017A, kMainUnit, s);
}

// Camera and device settings.
int DeviceAccessorImpl::getVideoMode()
{
    // Camera getters send no payload to the main unit, and their answers come back through the
    // reply dispatch.
    return sendNone(*this, 0x0022, kMainUnit);
}
int DeviceAccessorImpl::setVideoMode(VideoMode m)
{
    // The VideoMode value is widened to a big-endian 32-bit word.
    return sendBe32(*this, 0x0021, kMainUnit, m);
}
int DeviceAccessorImpl::getVideoTrackMode()
{
    return sendNone(*this, 0x0032, kMainUnit);
}
int DeviceAccessorImpl::setVideoTrackMode(VideoTrackMode m)
{
    return sendBe32(*this, 0x0031, kMainUnit, m);
}
int DeviceAccessorImpl::getUacState()
{
    return sendNone(*this, 0x002C, kMainUnit);
}
int DeviceAccessorImpl::setUacState(EnableState s)
{
    return sendBe32(*this, 0x002B, kMainUnit, s);
}
int DeviceAccessorImpl::getMirrorState()
{
    return sendNone(*this, 0x0034, kMainUnit);
}
int DeviceAccessorImpl::setMirrorState(EnableState s)
{
    return sendBe32(*this, 0x0033, kMainUnit, s);
}
int DeviceAccessorImpl::getSpeakerTrackDelay()
{
    return sendNone(*this, 0x0036, kMainUnit);
}
int DeviceAccessorImpl::setSpeakerTrackDelay(uint32_t d)
{
    return sendBe32(*this, 0x0035, kMainUnit, d);
}
int DeviceAccessorImpl::getSplitScreenNumber()
{
    return sendNone(*this, 0x0038, kMainUnit);
}
int DeviceAccessorImpl::setSplitScreenNumber(uint32_t n)
{
    return sendBe32(*this, 0x0037, kMainUnit, n);
}
int DeviceAccessorImpl::getPowerLineFreq()
{
    return sendNone(*this, 0x0041, kMainUnit);
}
int DeviceAccessorImpl::setPowerLineFreq(PowerlineFreqType t)
{
    // The power-line frequency is the one camera setting here sent as a single byte instead of
    // four.
    return sendByte(*this, 0x0040, kMainUnit, t);
}
int DeviceAccessorImpl::getFlipState()
{
    return sendNone(*this, 0x004D, kMainUnit);
}
int DeviceAccessorImpl::setFlipState(EnableState s)
{
    return sendBe32(*this, 0x004C, kMainUnit, s);
}
int DeviceAccessorImpl::getWatermark()
{
    return sendNone(*this, 0x020E, kMainUnit);
}
int DeviceAccessorImpl::setWatermark(EnableState s)
{
    return sendBe32(*this, 0x020D, kMainUnit, s);
}
int DeviceAccessorImpl::getPiPMode()
{
    return sendNone(*this, 0x0135, kMainUnit);
}
int DeviceAccessorImpl::setPiPMode(EnableState s)
{
    return sendBe32(*this, 0x0134, kMainUnit, s);
}
int DeviceAccessorImpl::getOsdMirrorState()
{
    return sendNone(*this, 0x0049, kMainUnit);
}
int DeviceAccessorImpl::setOsdMirrorState(EnableState s)
{
    return sendBe32(*this, 0x0048, kMainUnit, s);
}
int DeviceAccessorImpl::getPrivacyEnable()
{
    return sendNone(*this, 0x0074, kMainUnit);
}
int DeviceAccessorImpl::setPrivacyEnable(EnableState s)
{
    return sendBe32(*this, 0x0073, kMainUnit, s);
}
int DeviceAccessorImpl::getWdrState()
{
    return sendNone(*this, 0x0047, kMainUnit);
}
int DeviceAccessorImpl::setWdrState(EnableState s)
{
    return sendBe32(*this, 0x0046, kMainUnit, s);
}
int DeviceAccessorImpl::getManualFocusPosition()
{
    return sendNone(*this, 0x0160, kMainUnit);
}
int DeviceAccessorImpl::setManualFocusPosition(uint32_t p)
{
    // The focus position is sent as-is in big-endian order.
    return sendBe32(*this, 0x015F, kMainUnit, p);
}
int DeviceAccessorImpl::getImageStyle()
{
    return sendNone(*this, 0x0133, kMainUnit);
}
int DeviceAccessorImpl::setImageStyle(uint32_t s)
{
    return sendBe32(*this, 0x0132, kMainUnit, s);
}
int DeviceAccessorImpl::getVerticalScreenMode()
{
    return sendNone(*this, 0x0145, kMainUnit);
}
int DeviceAccessorImpl::setVerticalScreenMode(EnableState s)
{
    return sendBe32(*this, 0x0144, kMainUnit, s);
}
int DeviceAccessorImpl::getAutoFocusState()
{
    return sendNone(*this, 0x0147, kMainUnit);
}
int DeviceAccessorImpl::setAutoFocusState(EnableState s)
{
    return sendBe32(*this, 0x0146, kMainUnit, s);
}
int DeviceAccessorImpl::getStartupPosition()
{
    return sendNone(*this, 0x011C, kMainUnit);
}
// Startup position is sent as an EnableState word, like the other on/off settings.
int DeviceAccessorImpl::setStartupPosition(EnableState s)
{
    return sendBe32(*this, 0x011B, kMainUnit, s);
}
int DeviceAccessorImpl::getFrameRateSwitch()
{
    return sendNone(*this, 0x0203, kMainUnit);
}
int DeviceAccessorImpl::setFrameRateSwitch(EnableState s)
{
    return sendBe32(*this, 0x0202, kMainUnit, s);
}
int DeviceAccessorImpl::getComboKey()
{
    return sendNone(*this, 0x0210, kMainUnit);
}
int DeviceAccessorImpl::setComboKey(EnableState s)
{
    return sendBe32(*this, 0x020F, kMainUnit, s);
}
int DeviceAccessorImpl::getHumanDetectionBlind()
{
    return sendNone(*this, 0x0215, kMainUnit);
}
int DeviceAccessorImpl::setHumanDetectionBlind(EnableState s)
{
    return sendBe32(*this, 0x0214, kMainUnit, s);
}
int DeviceAccessorImpl::getAutoShutDown()
{
    return sendNone(*this, 0x0206, kMainUnit);
}
int DeviceAccessorImpl::setAutoShutDown(int v)
{
    // The shutdown value is an int, so negative values go out as their two's-complement 32 bits.
    return sendBe32(*this, 0x0205, kMainUnit, v);
}

}  // namespace orvix
