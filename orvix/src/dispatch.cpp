// Reply dispatch: every good frame becomes one callback, one step of the
// upgrade or parameter-file engines, or the answer of a waiting synchronous
// request. A reply shorter than its layout is logged and dropped.
#include "accessor_impl.h"
#include "diag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>

namespace orvix {

namespace {

// A reply announcing more units than this gets no parsed records.
constexpr size_t kMaxBetaRecords = 64;
constexpr size_t kTextField = sizeof(DeviceInformationSt::productName);

// What the dispatch hands to one case.
struct Reply
{
    UniCmd cmd;
    uint16_t src;
    const uint8_t* data;  // payload
    uint16_t len;         // the header's length, never more than the bytes received
};

// The command is printed as five hex digits and the source as four.
void logDropped(const char* why, UniCmd cmd, uint16_t src, uint16_t len)
{
    diag("orvix: dropped reply 0x%05X from 0x%04X (%u payload bytes): %s", static_cast<unsigned>(cmd),
                 src, len, why);
}

// The reply value: a 4-, 2- or 1-byte big-endian number; 0 for other lengths.
uint32_t replyValue(const uint8_t* p, uint16_t len)
{
    // With 0x01 0x02 and length 2 the value is 0x0102. A 3-byte payload gives 0.
    switch (len) {
    case 4:
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    case 2:
        return uint32_t(p[0]) << 8 | p[1];
    case 1:
        return p[0];
    default:
        return 0;
    }
}

// The caller must make sure four bytes are there.
uint32_t be32At(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// All ones means error and zero means nothing yet. Any other value counts as done.
TestTaskResult testResult(uint32_t v)
{
    if (v == 0xFFFFFFFFu)
        return TEST_RESULT_ERROR;
    return v == 0 ? TEST_RESULT_NONE : TEST_RESULT_DONE;
}

// Converts a reply value to a callback's parameter type without range checks
// (enumerations go through their 32-bit underlying type).
template <typename T> T as(uint32_t v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_enum_v<D>)
        return static_cast<D>(static_cast<std::underlying_type_t<D>>(v));
    else
        return static_cast<D>(v);
}

// A missing delegate drops the value without a call.
template <typename Arg> void callValue(EventCallbackDelegate* d, void (EventCallbackDelegate::*fn)(Arg), uint32_t v)
{
    if (d)
        (d->*fn)(as<Arg>(v));
}

// Zeroing leaves every text terminated. indexId -1 stands for no index given.
DeviceInformationSt emptyRecord()
{
    DeviceInformationSt r;
    std::memset(&r, 0, sizeof r);
    r.indexId = -1;
    return r;
}

// Copies at most a field's room minus its terminating zero.
void copyText(char* field, const uint8_t* src, size_t n)
{
    // With a 32-byte field, a 40-byte element keeps 31 bytes and the terminating zero.
    n = std::min(n, kTextField - 1);
    std::memcpy(field, src, n);
    field[n] = '\0';
}

// One Alpha record: three 32-byte texts.
DeviceInformationSt alphaRecord(const uint8_t* p)
{
    // The texts sit at offsets 0, 32 and 64, and the caller has already checked that 96 bytes are
    // present.
    DeviceInformationSt r = emptyRecord();
    std::memcpy(r.productName, p, 32);
    std::memcpy(r.currentVersion, p + 32, 32);
    std::memcpy(r.serialNumber, p + 64, 32);
    return r;
}

// Beta records: count, then per unit type, field mask and one length-prefixed
// element per set mask bit. False (with the reason) when an element or a
// record runs past the payload.
bool betaRecords(const uint8_t* p, uint16_t len, uint16_t count, std::vector<DeviceInformationSt>& out,
                 const char** why)
{
    // Records start after the two-byte count.
    size_t pos = 2;
    out.clear();
    out.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Each record header is a two-byte type and a four-byte mask. pos never passes len, so the
        // subtraction cannot wrap.
        if (len - pos < 6) {
            *why = "device information record cut short";
            return false;
        }
        DeviceInformationSt r = emptyRecord();
        r.deviceType = static_cast<uint16_t>(p[pos] << 8 | p[pos + 1]);
        const uint32_t mask = be32At(p + pos + 2);
        pos += 6;
        // Mask bits 0 to 4 fill these fields in order. Bit 5 is the index, and the elements of
        // other set bits are skipped but still consumed.
        char* const texts[5] = {r.productName, r.extraText, r.currentVersion, r.serialNumber, r.uniqueId};
        // Elements appear in mask-bit order from low to high.
        for (int bit = 0; bit < 32; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            if (pos >= len) {
                *why = "device information element missing";
                return false;
            }
            // One length byte, then that many bytes of element.
            const size_t l = p[pos++];
            if (len - pos < l) {
                *why = "device information element cut short";
                return false;
            }
            const uint8_t* e = p + pos;
            pos += l;
            if (bit < 5) {
                // A longer text is cut to its field.
                copyText(texts[bit], e, l);
            } else if (bit == 5) {
                // Bytes as they stand; a short element is padded with zeros, a
                // longer one keeps its first four bytes.
                int32_t v = 0;
                // Copied in host byte order, not decoded as big-endian.
                std::memcpy(&v, e, std::min<size_t>(l, sizeof v));
                r.indexId = v;
            }
        }
        out.push_back(r);
    }
    return true;
}

// ---- the common family's cases ----

using Handler = void (*)(DeviceAccessorImpl&, const Reply&);

// One entry per command: the shortest payload its handler reads, and the handler.
struct Case
{
    uint16_t minLen;  // shorter replies are dropped
    Handler fn;
};

// The length is 0 because replyValue turns any length other than 1, 2 or 4 into 0 and reads
// nothing past it.
#define ORVIX_VALUE(cb)                                                                                                \
    Case                                                                                                               \
    {                                                                                                                  \
        0, [](DeviceAccessorImpl& a, const Reply& r) {                                                                 \
            callValue(a.delegate(), &EventCallbackDelegate::cb, replyValue(r.data, r.len));                            \
        }                                                                                                              \
    }
// Value replies heard only from the main unit.
#define ORVIX_MAIN_BYTE(cb)                                                                                            \
    Case                                                                                                               \
    {                                                                                                                  \
        0, [](DeviceAccessorImpl& a, const Reply& r) {                                                                 \
            if (r.src == 0x0002)                                                                                       \
                callValue(a.delegate(), &EventCallbackDelegate::cb, replyValue(r.data, r.len) & 0xFF);                 \
        }                                                                                                              \
    }
// The bytes are passed with their length and no added terminator.
#define ORVIX_TEXT(cb)                                                                                                 \
    Case                                                                                                               \
    {                                                                                                                  \
        0, [](DeviceAccessorImpl& a, const Reply& r) {                                                                 \
            if (auto* d = a.delegate())                                                                                \
                d->cb(r.data, r.len);                                                                                  \
        }                                                                                                              \
    }
#define ORVIX_TEXT_SRC(cb)                                                                                             \
    Case                                                                                                               \
    {                                                                                                                  \
        0, [](DeviceAccessorImpl& a, const Reply& r) {                                                                 \
            if (auto* d = a.delegate())                                                                                \
                d->cb(r.data, r.len, r.src);                                                                           \
        }                                                                                                              \
    }
// The result goes to the extended delegate, and nothing happens when there is none.
#define ORVIX_TEST(cb)                                                                                                 \
    Case                                                                                                               \
    {                                                                                                                  \
        0, [](DeviceAccessorImpl& a, const Reply& r) {                                                                 \
            if (auto* d = a.delegateEx())                                                                              \
                d->cb(testResult(replyValue(r.data, r.len)));                                                          \
        }                                                                                                              \
    }
// Interface index, then an address word copied as it stands.
#define ORVIX_ADDRESS(cb)                                                                                              \
    Case                                                                                                               \
    {                                                                                                                  \
        5, [](DeviceAccessorImpl& a, const Reply& r) {                                                                 \
            uint32_t address;                                                                                          \
            std::memcpy(&address, r.data + 1, 4);                                                                      \
            if (auto* d = a.delegate())                                                                                \
                d->cb(r.data[0], address);                                                                             \
        }                                                                                                              \
    }

// Built once and keyed by the masked command. A command missing here is ignored without a log
// line.
const std::unordered_map<UniCmd, Case>& commonCases()
{
    static const std::unordered_map<UniCmd, Case> cases = {
        // Plain value replies.
        {0xC0022, ORVIX_VALUE(onGetVideoMode)},
        {0xC002C, ORVIX_VALUE(onGetUacState)},
        {0xC0032, ORVIX_VALUE(onGetVideoTrackMode)},
        {0xC0034, ORVIX_VALUE(onGetMirrorState)},
        {0xC0036, ORVIX_VALUE(onGetSpeakerTrackDelay)},
        {0xC0038, ORVIX_VALUE(onGetSplitScreenNumber)},
        {0xC0041, ORVIX_VALUE(onGetPowerLineFreq)},
        {0xC0047, ORVIX_VALUE(onGetWdrState)},
        {0xC0049, ORVIX_VALUE(onGetOsdMirrorState)},
        {0xC004D, ORVIX_VALUE(onGetFlipState)},
        {0xC0070, ORVIX_VALUE(onGetUsbSpeedMode)},
        {0xC0074, ORVIX_VALUE(onGetPrivacyEnable)},
        {0xC0103, ORVIX_VALUE(onGetIPConfig)},
        {0xC011C, ORVIX_VALUE(onGetStartupPosition)},
        {0xC0125, ORVIX_VALUE(onGetViscaUdpPort)},
        {0xC0133, ORVIX_VALUE(onGetImageStyle)},
        {0xC0135, ORVIX_VALUE(onGetPiPMode)},
        {0xC0144, ORVIX_VALUE(onSetVerticalScreenMode)},
        {0xC0145, ORVIX_VALUE(onGetVerticalScreenMode)},
        {0xC0146, ORVIX_VALUE(onSetAutoFocusState)},
        {0xC0147, ORVIX_VALUE(onGetAutoFocusState)},
        {0xC0149, ORVIX_VALUE(onGetDereverationAlgParam)},
        {0xC015F, ORVIX_VALUE(onSetManualFocusPosition)},
        {0xC0160, ORVIX_VALUE(onGetManualFocusPosition)},
        {0xC0179, ORVIX_VALUE(onGetTipsStatus)},
        {0xC017A, ORVIX_VALUE(onSetTipsStatus)},
        {0xC0186, ORVIX_VALUE(onSetConfigJsonBySn)},
        {0xC0190, ORVIX_VALUE(onGetSightAngle)},
        {0xC0191, ORVIX_VALUE(onSetSightAngle)},
        {0xC0192, ORVIX_VALUE(onGetAllChannelScanState)},
        {0xC0193, ORVIX_VALUE(onSetAllChannelScanState)},
        {0xC0203, ORVIX_VALUE(onGetFrameRateSwitch)},
        {0xC0205, ORVIX_VALUE(onSetAutoShutDown)},
        {0xC0206, ORVIX_VALUE(onGetAutoShutDown)},
        {0xC0207, ORVIX_VALUE(onSetDefaultVolume)},
        {0xC0208, ORVIX_VALUE(onGetDefaultVolume)},
        {0xC0209, ORVIX_VALUE(ongetAudioEqParam)},
        {0xC020A, ORVIX_VALUE(onSetAudioEqParam)},
        {0xC020B, ORVIX_VALUE(onSetAudioEqMode)},
        {0xC020C, ORVIX_VALUE(ongetAudioEqMode)},
        {0xC020E, ORVIX_VALUE(onGetWatermark)},
        {0xC020F, ORVIX_VALUE(onSetComboKey)},
        {0xC0210, ORVIX_VALUE(onGetComboKey)},
        {0xC0214, ORVIX_VALUE(onSetHumanDetectionBlind)},
        {0xC0215, ORVIX_VALUE(onGetHumanDetectionBlind)},

        // Values with a condition or a conversion.
        {0xC004E, ORVIX_MAIN_BYTE(onGetNoiseSuppressionLevel)},
        {0xC0051, ORVIX_MAIN_BYTE(onGetReverbrationSuppressionLevel)},
        {0xC0053, ORVIX_MAIN_BYTE(onGetEchoCancellationLevel)},
        {0xC0061,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // The same source filter as ORVIX_MAIN_BYTE, but the whole value is passed, not its
              // low byte.
              if (r.src == 0x0002)
                  callValue(a.delegate(), &EventCallbackDelegate::onGetMuteLightEnhancement, replyValue(r.data, r.len));
          }}},
        {0xC006E,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // Only the value 1 means enabled, and every other value means disabled.
              if (auto* d = a.delegate())
                  d->onGetHidCallState(replyValue(r.data, r.len) == 1 ? STATE_ENABLE : STATE_DISABLE);
          }}},
        {0xC0158,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // Only the low byte of the value is kept.
              if (auto* d = a.delegate())
                  d->onGetBatteryCap(static_cast<uint8_t>(replyValue(r.data, r.len)));
          }}},
        {0xC010F,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              if (auto* d = a.delegate())
                  d->onSetConfigJson(as<int>(replyValue(r.data, r.len)), r.src);
          }}},
        // Always four bytes, whatever the length says.
        {0xC0216,
         {4,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // minLen 4 keeps this 4-byte read inside a payload whose header claims fewer bytes.
              if (auto* d = a.delegate())
                  d->onSetPromptToneVolume(as<int>(be32At(r.data)));
          }}},
        {0xC0217,
         {4,
          [](DeviceAccessorImpl& a, const Reply& r) {
              if (auto* d = a.delegate())
                  d->onGetPromptToneVolume(as<int>(be32At(r.data)));
          }}},
        {0xC002A,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // Converted at this moment, not through the stored view.
              if (auto* d = dynamic_cast<EventCallbackDelegateEx*>(a.delegate()))
                  d->onGetGyroSlopeAngle(replyValue(r.data, r.len) != 0);
          }}},
        {0xC0140, ORVIX_TEST(onSDCardTestState)},
        {0xC0141, ORVIX_TEST(onWifiTestState)},
        {0xC0142, ORVIX_TEST(onBluetoothTestState)},
        {0xC0143, ORVIX_TEST(onBadFlashBlockTestState)},

        // Payload handed on as bytes.
        {0xC013B, ORVIX_TEXT_SRC(onGetDefaultConfigJson)},
        {0xC0114, ORVIX_TEXT_SRC(onGetFbfParam)},
        {0xC0162, ORVIX_TEXT_SRC(onGetExternalSpeakerConfigJson)},
        {0xC0164, ORVIX_TEXT_SRC(onGetConfigJsonSubIndex)},
        {0xC017C, ORVIX_TEXT_SRC(onGetPositionNumberJson)},
        {0xC013D, ORVIX_TEXT(onGetRtspStreamUrl)},
        {0xC0159, ORVIX_TEXT(onAudioInputDetect)},
        {0xC0166, ORVIX_TEXT(onGetExternalDeviceInfo)},
        {0xC0187, ORVIX_TEXT(onGetConfigJsonBySn)},
        {0xCFF36, ORVIX_TEXT(onGetWifi)},
        {0xBFFE5,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // The samples are passed through as received, whatever their length.
              if (auto* d = a.delegate())
                  d->onAudioRecordData(r.data, r.len);
          }}},
        {0xC0110,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // A waiting synchronous request takes the reply first, and the delegate then sees
              // nothing.
              if (a.deliverSyncConfigJson(r.src, r.data, r.len))
                  return;
              if (auto* d = a.delegate())
                  d->onGetConfigJson(r.data, r.len, r.src);
          }}},

        // Layouts of their own.
        {0xC0063,
         {8,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // Byte 0 is the start flag and byte 1 the type. Bytes 2 to 5 hold the big-endian
              // sample rate, and bytes 6 and 7 the channels and bit width, hence minLen 8.
              AudioFormat f;
              f.type = r.data[1];
              f.sampleRate = as<int32_t>(be32At(r.data + 2));
              f.channelNum = r.data[6];
              f.bitWidth = r.data[7];
              if (auto* d = a.delegate())
                  d->onAudioRecordStart(r.data[0] != 0, &f);
          }}},
        {0xC0064,
         {2,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // A big-endian 16-bit code.
              if (auto* d = a.delegate())
                  d->onAudioRecordStopped(r.data[0] << 8 | r.data[1]);
          }}},
        {0xC0105,
         {2,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // Interface index, then the state byte.
              if (auto* d = a.delegate())
                  d->onGetDHCPState(r.data[0], as<EnableState>(r.data[1]));
          }}},
        {0xC0107, ORVIX_ADDRESS(onGetIPAddress)},
        {0xC0109, ORVIX_ADDRESS(onGetNetMask)},
        {0xC010B, ORVIX_ADDRESS(onGetGateway)},
        {0xC010D,
         {7,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // First byte least significant: the reverse of what the setter sends.
              uint64_t mac = 0;
              // From 01 AA BB CC DD EE FF, interface 1 gets the value 0xFFEEDDCCBBAA.
              for (int i = 5; i >= 0; --i)
                  mac = mac << 8 | r.data[1 + i];
              if (auto* d = a.delegate())
                  d->onGetMacAddress(r.data[0], mac);
          }}},
        {0xC0139,
         {0,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // The text carries no terminating zero: search within its length.
              static const char kMuted[] = "\"mute\":1";
              const uint8_t* end = r.data + r.len;
              // The size minus one leaves out the literal's terminator. A different spacing such
              // as "mute": 1 is read as not muted.
              const bool muted = std::search(r.data, end, kMuted, kMuted + sizeof kMuted - 1) != end;
              if (auto* d = a.delegate())
                  d->onGetAudioMuteState(muted, r.src);
          }}},
        {0xC0201,
         {4,
          [](DeviceAccessorImpl& a, const Reply& r) {
              // Four single-byte values.
              if (auto* d = a.delegate())
                  d->onAudioBeamReport(r.data[0], r.data[1], r.data[2], r.data[3]);
          }}},
    };
    return cases;
}

#undef ORVIX_VALUE
#undef ORVIX_MAIN_BYTE
#undef ORVIX_TEXT
#undef ORVIX_TEXT_SRC
#undef ORVIX_TEST
#undef ORVIX_ADDRESS

// The payload as far as it was really received.
Reply replyOf(UniCmd cmd, const ProtocolMessage& msg)
{
    // The header length is capped by the bytes actually received, so 200 announced and 64 received
    // gives 64.
    return Reply{cmd, msg.src(), msg.payload(), std::min(msg.len(), msg.payloadSize())};
}

}  // namespace

void DeviceAccessorImpl::deliverDeviceInformation(UniCmd cmd, const std::vector<DeviceInformationSt>& records)
{
    // A synchronous waiter takes the records before the delegate does.
    if (deliverSyncDeviceInfo(cmd, records))
        return;
    // Null records mean "more units than a reply carries": an empty list
    // still gets a real (empty) array.
    const DeviceInformationSt none = emptyRecord();
    // With no records the delegate gets a valid pointer and a count of 0.
    const DeviceInformationSt* p = records.empty() ? &none : records.data();
    if (auto* d = delegate())
        d->onGetDeviceInformation(p, static_cast<uint16_t>(records.size()));
}

// Always returns 0. A null message is ignored.
int DeviceAccessorImpl::handleReceivedInternalProtocolMessage(const MessagePtr& msg)
{
    if (!msg)
        return 0;
    const UniCmd cmd = addMask(msg->cmd(), kCommonBase);
    const Reply r = replyOf(cmd, *msg);
    // Parameter-file replies get the whole message, not the trimmed Reply, and never reach the
    // table.
    if (cmd >= 0xC0111 && cmd <= 0xC0113) {
        onParameterFileReply(cmd, *msg);
        return 0;
    }
    const auto& cases = commonCases();
    const auto it = cases.find(cmd);
    if (it == cases.end())
        return 0;  // no case: the caller reads the setting back
    // Each case's minLen is checked here, so the handlers can index the payload without checks.
    if (r.len < it->second.minLen) {
        logDropped("shorter than its layout", cmd, r.src, r.len);
        return 0;
    }
    it->second.fn(*this, r);
    return 0;
}

// Alpha's upgrade and device-information commands are handled here. Every other command goes to
// the common table.
int AlphaDeviceAccessor::handleReceivedInternalProtocolMessage(const MessagePtr& msg)
{
    if (!msg)
        return 0;
    const UniCmd cmd = addMask(msg->cmd(), kAlphaBase);
    switch (cmd) {
    case 0xA0001:
    case 0xA0002:
        onUpgradeReply(cmd, *msg);
        return 0;
    case 0xA0003: {
        const Reply r = replyOf(cmd, *msg);
        // Three 32-byte texts.
        if (r.len < 96) {
            logDropped("device information shorter than 96 bytes", cmd, r.src, r.len);
            return 0;
        }
        deliverDeviceInformation(cmd, {alphaRecord(r.data)});
        return 0;
    }
    default:
        return DeviceAccessorImpl::handleReceivedInternalProtocolMessage(msg);
    }
}

// Beta's own commands are handled here. Everything else falls through to the common table.
int BetaDeviceAccessor::handleReceivedInternalProtocolMessage(const MessagePtr& msg)
{
    if (!msg)
        return 0;
    const UniCmd cmd = addMask(msg->cmd(), kBetaBase);
    switch (cmd) {
    case 0xB0001: {
        const Reply r = replyOf(cmd, *msg);
        // A nonzero value is a failure. A payload of a length replyValue does not read gives 0,
        // which counts as success.
        if (auto* d = delegate())
            d->onResetDevice(replyValue(r.data, r.len) != 0 ? RESULT_FAILURE : RESULT_SUCCESS);
        return 0;
    }
    case 0xB0002: {
        const Reply r = replyOf(cmd, *msg);
        if (r.len < 2) {
            logDropped("device information without a unit count", cmd, r.src, r.len);
            return 0;
        }
        // A big-endian unit count.
        const uint16_t count = static_cast<uint16_t>(r.data[0] << 8 | r.data[1]);
        // The delegate gets a null pointer with the announced count. The unit count is left
        // unchanged.
        if (count > kMaxBetaRecords) {
            // Announced but not carried: no records, never stored for a waiter.
            if (auto* d = delegate())
                d->onGetDeviceInformation(nullptr, count);
            return 0;
        }
        std::vector<DeviceInformationSt> records;
        const char* why = "";
        // A record that runs past the payload drops the whole reply, with the reason betaRecords
        // set.
        if (!betaRecords(r.data, r.len, count, records, &why)) {
            logDropped(why, cmd, r.src, r.len);
            return 0;
        }
        // Only a reply that parsed completely sets the number of units to wait for.
        setUpgradeUnitCount(count);
        deliverDeviceInformation(cmd, records);
        return 0;
    }
    // Upgrade replies go to the upgrade engine with the whole message.
    case 0xB0003:
    case 0xB0004:
    case 0xB0005:
    case 0xB0006:
    case 0xB0011:
    case 0xB0012:
        onUpgradeReply(cmd, *msg);
        return 0;
    default:
        return DeviceAccessorImpl::handleReceivedInternalProtocolMessage(msg);
    }
}

}  // namespace orvix
