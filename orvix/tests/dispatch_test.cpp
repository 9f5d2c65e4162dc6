// Reply dispatch against frames the simulated device sends: decoding of
// every layout at its edges, short and malformed replies (dropped, never read
// past their end), device information of both families, the extended
// delegate, synchronous answers, and requests refused before they are sent.
#include "orvix_fixture.h"
#include "orvix_sim_catalogue.h"
#include "recording_delegate.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvix;
using namespace orvix_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Destination address given to every frame the simulated devices report in this file; only the
// source varies from case to case.
constexpr uint16_t kHost = 0x0001;
// The callback line that a battery query produces, since both devices are added with battery 50.
// settle() waits for it as the marker that everything reported earlier was dispatched.
const std::string kSentinel = "onGetBatteryCap(50)";

Bytes text(const std::string& s)
{
    // Only the characters, with no terminating zero, so payloads such as the mute text end exactly
    // at their last byte.
    return Bytes(s.begin(), s.end());
}
Bytes operator+(Bytes a, const Bytes& b)
{
    // The left operand is taken by value, so each use yields a new vector and the pieces it was
    // built from stay unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes be16(uint16_t v)
{
    // Most significant byte first: be16(65) is {0x00, 0x41}.
    return {uint8_t(v >> 8), uint8_t(v)};
}
Bytes be32(uint32_t v)
{
    // Most significant byte first: be32(0x21) is {0, 0, 0, 0x21}.
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
Bytes element(const std::string& s)
{
    // One length byte, then the text. The length is cut to eight bits, so every caller here keeps
    // s at 255 bytes or fewer.
    return Bytes{uint8_t(s.size())} + text(s);
}
// One Beta device-information record.
Bytes record(uint16_t type, uint32_t mask, const Bytes& elements)
{
    // Type and mask go big-endian and the elements follow in rising mask-bit order. By the
    // expectations, bits 0x01, 0x02, 0x04, 0x08, 0x10 and 0x20 fill name, extra, version, serial,
    // unique id and index, and any other bit is an element skipped by its length byte. For
    // example, mask 0x89 with elements N, S and "ignored" yields name N and serial S.
    return be16(type) + be32(mask) + elements;
}
Bytes littleEndian32(int32_t v)
{
    // v's bytes in host order. The index expectations read them as little-endian: an index element
    // {4} + littleEndian32(12) gives 12, a 2-byte element {2, 7, 0} gives 7, and a 6-byte one {6}
    // + littleEndian32(9) + {0xFF, 0xFF} gives 9 with its last two bytes passed over.
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The text a recorded device-information record is compared with. idx is -1 wherever the record's
// mask has no 0x20 bit, as in the Alpha and most Beta cases below.
std::string info(uint16_t type, const std::string& name, const std::string& extra, const std::string& ver,
                 const std::string& sn, const std::string& uid, int idx)
{
    // "0x" plus four hex digits plus the zero is seven bytes, so any 16-bit type fits; 0xA10
    // prints as 0x0A10.
    char t[8];
    std::snprintf(t, sizeof t, "0x%04X", type);
    return std::string("[type=") + t + ",name=" + name + ",extra=" + extra + ",ver=" + ver + ",sn=" + sn + ",uid=" + uid
        + ",idx=" + std::to_string(idx) + "]";
}

// Chooses both the accessor and the simulated device a case runs against.
enum Family { kBeta, kAlpha };

struct ReplyCase
{
    const char* name;
    Family family;
    uint16_t wire;  // the frame's command as it arrives
    // Sender unit of the frame. The cases treat 2 as the main unit: level replies from 4 or 8 are
    // dropped, while the same ones from 2 reach their callback.
    uint16_t src;
    // Exact bytes after the frame header; empty and one-byte payloads test the decoders' length
    // checks.
    Bytes payload;
    std::vector<std::string> callbacks;  // empty: dropped
};

// A 70-byte text is expected back as these 63 characters, since each text field holds 63
// characters and a terminating zero.
const std::string k63(63, 'P');
const std::string k70(70, 'P');

// clang-format off
const std::vector<ReplyCase>& replyCases() {
    // Built once and reused. Worked readings: {0,0,1,2} and {1,2} both give 258 (0x0102), a lone
    // 0xFF stays 255, and three bytes give 0. {0x01,0x64} gives battery 100 from the low byte.
    // Record start's 0,0,0x3E,0x80 gives rate 16000. The gateway's last four bytes 1,0,0,10 read
    // as 0x0A000001. A count of 65 gives a null list.
    static const std::vector<ReplyCase> c = {
        // Reply value by length: 4, 2 and 1 bytes; any other length is 0.
        {"value of 4 bytes", kBeta, 0x00A2, 2, {0, 0, 1, 2}, {"onGetVideoMode(258)"}},
        {"value of 2 bytes", kBeta, 0x00A2, 2, {1, 2}, {"onGetVideoMode(258)"}},
        {"value of 1 byte is unsigned", kBeta, 0x00A2, 2, {0xFF}, {"onGetVideoMode(255)"}},
        {"value of 3 bytes is 0", kBeta, 0x00A2, 2, {1, 2, 3}, {"onGetVideoMode(0)"}},
        {"value of 0 bytes is 0", kBeta, 0x00A2, 2, {}, {"onGetVideoMode(0)"}},
        {"signed value", kBeta, 0x01C9, 2, {0xFF, 0xFF, 0xFF, 0xFE}, {"onGetDereverationAlgParam(-2)"}},
        // Levels only from the main unit, as their low byte.
        {"noise level from the main unit", kBeta, 0x00CE, 2, {0, 0, 1, 2}, {"onGetNoiseSuppressionLevel(2)"}},
        {"noise level from another unit", kBeta, 0x00CE, 4, {2}, {}},
        {"reverberation level from another unit", kBeta, 0x00D1, 8, {2}, {}},
        {"echo level from the main unit", kBeta, 0x00D3, 2, {3}, {"onGetEchoCancellationLevel(3)"}},
        {"mute light from another unit", kBeta, 0x00E1, 4, {2}, {}},
        {"hid call state 1 is on", kBeta, 0x00EE, 4, {1}, {"onGetHidCallState(1)"}},
        {"hid call state 2 is off", kBeta, 0x00EE, 2, {2}, {"onGetHidCallState(0)"}},
        {"battery is the low byte", kBeta, 0x01D8, 2, {0x01, 0x64}, {"onGetBatteryCap(100)"}},
        {"configuration write result with source", kBeta, 0x018F, 0x10, {0, 0, 0, 1}, {"onSetConfigJson(1,src=0x0010)"}},
        // Factory tests: -1, 0, anything else 1.
        {"test answer FF is 1", kBeta, 0x01C0, 2, {0xFF}, {"onSDCardTestState(1)"}},
        {"test answer FFFFFFFF is -1", kBeta, 0x01C0, 2, {0xFF, 0xFF, 0xFF, 0xFF}, {"onSDCardTestState(-1)"}},
        {"empty test answer is 0", kBeta, 0x01C3, 2, {}, {"onBadFlashBlockTestState(0)"}},
        {"gyro report", kBeta, 0x00AA, 2, {0, 0, 0, 5}, {"onGetGyroSlopeAngle(1)"}},
        {"gyro report of 0", kBeta, 0x00AA, 2, {0}, {"onGetGyroSlopeAngle(0)"}},
        // Bytes handed on with their exact length.
        {"audio data on beta", kBeta, 0x0065, 2, {9, 8, 7}, {"onAudioRecordData(len=3,first=9,last=7)"}},
        {"audio data on alpha", kAlpha, 0x0065, 2, {1, 2}, {"onAudioRecordData(len=2,first=1,last=2)"}},
        {"empty configuration JSON", kBeta, 0x0190, 4, {}, {"onGetConfigJson(,src=0x0004)"}},
        {"wifi answer", kBeta, 0xFFB6, 2, text("net"), {"onGetWifi(net)"}},
        {"wifi getter answer is dropped", kBeta, 0x01E7, 2, text("net"), {}},
        {"set reply without a case", kBeta, 0x01B8, 2, {0, 0, 0, 0}, {}},
        {"unknown command", kBeta, 0x7F80, 2, {1, 2, 3, 4}, {}},
        {"startup position setter has no case", kBeta, 0x019B, 2, {0, 0, 0, 0}, {}},
        // The mute text carries no terminating zero.
        {"mute text muted", kBeta, 0x01B9, 4, text("\"mute\":1"), {"onGetAudioMuteState(1,src=0x0004)"}},
        {"mute text cut before the value", kBeta, 0x01B9, 4, text("{\"mute\":"), {"onGetAudioMuteState(0,src=0x0004)"}},
        {"mute text unmuted", kBeta, 0x01B9, 2, text("{\"mute\":0 }"), {"onGetAudioMuteState(0,src=0x0002)"}},

        // Layouts of their own, at and below their length.
        {"record start of 8 bytes", kBeta, 0x00E3, 2, {1, 3, 0, 0, 0x3E, 0x80, 1, 24}, {"onAudioRecordStart(1,type=3,rate=16000,ch=1,bits=24)"}},
        {"record start of 7 bytes", kBeta, 0x00E3, 2, {1, 3, 0, 0, 0x3E, 0x80, 1}, {}},
        {"record stop of 2 bytes", kBeta, 0x00E4, 2, {0x01, 0x02}, {"onAudioRecordStopped(258)"}},
        {"record stop of 1 byte", kBeta, 0x00E4, 2, {0x01}, {}},
        {"dhcp of 2 bytes", kBeta, 0x0185, 2, {3, 1}, {"onGetDHCPState(3,1)"}},
        {"dhcp of 1 byte", kBeta, 0x0185, 2, {3}, {}},
        {"address of 4 bytes", kBeta, 0x0187, 2, {1, 10, 0, 0}, {}},
        {"mask of 4 bytes", kBeta, 0x0189, 2, {1, 10, 0, 0}, {}},
        {"gateway of 4 bytes", kBeta, 0x018B, 2, {1, 10, 0, 0}, {}},
        {"gateway of 5 bytes", kBeta, 0x018B, 2, {1, 1, 0, 0, 10}, {"onGetGateway(1,0x0A000001)"}},
        {"mac of 6 bytes", kBeta, 0x018D, 2, {0, 1, 2, 3, 4, 5}, {}},
        {"beam of 4 bytes", kBeta, 0x0281, 4, {1, 2, 3, 0}, {"onAudioBeamReport(1,2,3,0)"}},
        {"beam of 3 bytes", kBeta, 0x0281, 2, {1, 2, 3}, {}},
        {"prompt tone volume of 1 byte", kBeta, 0x0297, 2, {5}, {}},
        {"prompt tone set of 3 bytes", kBeta, 0x0296, 2, {0, 0, 5}, {}},
        {"prompt tone volume of 5 bytes reads 4", kBeta, 0x0297, 2, {0, 0, 0, 5, 9}, {"onGetPromptToneVolume(5)"}},

        // Device information, Alpha: three 32-byte texts.
        {"alpha information of 96 bytes", kAlpha, 0x0083, 2,
         text("Cam") + Bytes(29, 0) + text("1.2") + Bytes(29, 0) + text(std::string(32, 'S')),
         {"onGetDeviceInformation(1," + info(0, "Cam", "", "1.2", std::string(32, 'S'), "", -1) + ")"}},
        {"alpha information of 95 bytes", kAlpha, 0x0083, 2, Bytes(95, 'A'), {}},
        // The same command is an upgrade step on a Beta accessor.
        {"0x0083 on beta is no information", kBeta, 0x0083, 2, Bytes(96, 'A'), {}},
        {"reset answer", kBeta, 0x0081, 2, {0, 0, 0, 7}, {"onResetDevice(-1)"}},

        // Device information, Beta.
        {"beta information, count 0", kBeta, 0x0082, 2, be16(0), {"onGetDeviceInformation(0)"}},
        {"beta information, 65 units announced", kBeta, 0x0082, 2, be16(65), {"onGetDeviceInformation(65,null)"}},
        {"beta information, masks 0x01 and 0x21", kBeta, 0x0082, 2,
         be16(2) + record(0x10, 0x01, element("A")) + record(0x40, 0x21, element("B") + Bytes{4} + littleEndian32(1)),
         {"onGetDeviceInformation(2," + info(0x10, "A", "", "", "", "", -1) + "," + info(0x40, "B", "", "", "", "", 1) + ")"}},
        {"beta information, all six fields", kBeta, 0x0082, 2,
         be16(1) + record(0xA10, 0x3F, element("N") + element("X") + element("V") + element("S") + element("U") + Bytes{4} + littleEndian32(12)),
         {"onGetDeviceInformation(1," + info(0xA10, "N", "X", "V", "S", "U", 12) + ")"}},
        {"beta information, unknown element skipped by its length", kBeta, 0x0082, 2,
         be16(1) + record(0x20, 0x89, element("N") + element("S") + element("ignored")),
         {"onGetDeviceInformation(1," + info(0x20, "N", "", "", "S", "", -1) + ")"}},
        {"beta information, text of 70 bytes cut to 63", kBeta, 0x0082, 2,
         be16(1) + record(0x20, 0x05, element(k70) + element("ver")),
         {"onGetDeviceInformation(1," + info(0x20, k63, "", "ver", "", "", -1) + ")"}},
        {"beta information, text of 255 bytes", kBeta, 0x0082, 2,
         be16(1) + record(0x20, 0x18, element(std::string(255, 'S')) + element("uid")),
         {"onGetDeviceInformation(1," + info(0x20, "", "", "", std::string(63, 'S'), "uid", -1) + ")"}},
        {"beta information, short index element", kBeta, 0x0082, 2,
         be16(1) + record(0x20, 0x20, Bytes{2, 7, 0}),
         {"onGetDeviceInformation(1," + info(0x20, "", "", "", "", "", 7) + ")"}},
        {"beta information, long index element", kBeta, 0x0082, 2,
         be16(2) + record(0x20, 0xA1, element("first") + Bytes{6} + littleEndian32(9) + Bytes{0xFF, 0xFF} + element("zz")) +
             record(0x21, 0x01, element("next")),
         {"onGetDeviceInformation(2," + info(0x20, "first", "", "", "", "", 9) + "," + info(0x21, "next", "", "", "", "", -1) + ")"}},
        {"beta information without a count", kBeta, 0x0082, 2, {0}, {}},
        {"beta information, record header cut", kBeta, 0x0082, 2, be16(1) + Bytes{0, 0x20, 0, 0, 0}, {}},
        {"beta information, element length missing", kBeta, 0x0082, 2, be16(1) + record(0x20, 0x03, element("N")), {}},
        {"beta information, element cut", kBeta, 0x0082, 2, be16(1) + record(0x20, 0x01, Bytes{10, 'a', 'b', 'c'}), {}},
        {"beta information, fewer records than announced", kBeta, 0x0082, 2, be16(2) + record(0x20, 0x01, element("N")), {}},
    };
    return c;
}
// clang-format on

class DispatchTest : public OrvixSimTest
{
protected:
    // Each test starts with one Beta and one Alpha device, each with its own accessor opened with
    // patient timings so slow dispatch does not time out.
    void SetUp() override
    {
        OrvixSimTest::SetUp();
        betaDev = addDevice({{"path", "sim:dispatch:beta"}, {"battery", 50}});
        alphaDev = addDevice({{"path", "sim:dispatch:alpha"}, {"family", "alpha"}, {"battery", 50}});
        beta = open<BetaDeviceAccessor>("sim:dispatch:beta", PROTOCOL_BETA, patientTimings());
        alpha = open<AlphaDeviceAccessor>("sim:dispatch:alpha", PROTOCOL_ALPHA, patientTimings());
        // A fatal failure here stops gtest from running the test body, so the tests can
        // dereference both accessors without checking.
        ASSERT_TRUE(beta && alpha);
    }
    // The accessors are dropped first, which stops their threads before the base tear-down runs.
    void TearDown() override
    {
        beta.reset();
        alpha.reset();
        OrvixSimTest::TearDown();
    }

    // Everything the device sent before a battery answer has been dispatched
    // once that answer arrived.
    template <typename R> std::vector<std::string> settle(DeviceAccessorImpl& a, R& rec)
    {
        // The query returns 0 once sent. Its answer comes from the same device stream after every
        // report injected earlier, so its callback arriving means those reports were handled.
        EXPECT_EQ(a.getBatteryCap(), 0);
        EXPECT_TRUE(rec.waitFor(kSentinel));
        auto lines = rec.lines();
        // Only a trailing marker is removed; anything recorded after the marker stays in the list
        // and fails the comparison.
        if (!lines.empty() && lines.back() == kSentinel)
            lines.pop_back();
        return lines;
    }

    // Kept so tests can inject frames, set handlers and read back what was written.
    std::shared_ptr<devsim::OrvixSimDevice> betaDev, alphaDev;
    std::unique_ptr<BetaDeviceAccessor> beta;
    std::unique_ptr<AlphaDeviceAccessor> alpha;
};

TEST_F(DispatchTest, EveryReplyLayoutDecodesAndShortOrMalformedRepliesAreDropped)
{
    // One extended delegate on both accessors, so a case of either family records into the same
    // list.
    RecordingDelegateEx rec;
    beta->registerCbDelegate(&rec);
    alpha->registerCbDelegate(&rec);
    for (const ReplyCase& c : replyCases()) {
        SCOPED_TRACE(c.name);
        // settle() takes the common base, so either family's accessor can be settled through one
        // code path.
        DeviceAccessorImpl& a
            = c.family == kAlpha ? static_cast<DeviceAccessorImpl&>(*alpha) : static_cast<DeviceAccessorImpl&>(*beta);
        devsim::OrvixSimDevice& dev = c.family == kAlpha ? *alphaDev : *betaDev;
        // Cleared per case, so each expectation lists only the calls its own frame caused.
        rec.clear();
        dev.report(c.wire, kHost, c.src, c.payload);
        EXPECT_EQ(settle(a, rec), c.callbacks);
    }
    beta->unregisterCbDelegate(&rec);
    alpha->unregisterCbDelegate(&rec);
}

TEST_F(DispatchTest, DeviceInformationTextsEndInsideTheirFields)
{
    RecordingDelegateEx rec;
    beta->registerCbDelegate(&rec);
    // Type 0x0001 and mask 0x1F request name, extra, version, serial and unique id, but no index.
    // Four of the texts are 70, 70, 64 and 200 bytes, each over the 63 a field keeps.
    betaDev->report(0x0082, kHost, 2,
                    be16(1) + Bytes{0, 1} + be32(0x1F) + element(k70) + element(k70) + element(std::string(64, 'V'))
                        + element("S") + element(std::string(200, 'U')));
    settle(*beta, rec);
    const auto r = rec.records();
    ASSERT_EQ(r.size(), 1u);
    for (const char* t : {r[0].productName, r[0].extraText, r[0].currentVersion, r[0].uniqueId}) {
        // Each over-long text ends inside its field: 63 characters and then the zero.
        EXPECT_EQ(t[63], '\0');
        EXPECT_EQ(std::strlen(t), 63u);
    }
    EXPECT_STREQ(r[0].serialNumber, "S");
    // With mask bit 0x20 absent, no index element is read, and the record keeps -1.
    EXPECT_EQ(r[0].indexId, -1);
    beta->unregisterCbDelegate(&rec);
}

TEST_F(DispatchTest, FactoryTestAnswersReachOnlyAnExtendedDelegate)
{
    RecordingDelegate plain;
    beta->registerCbDelegate(&plain);
    // The four factory-test commands and the gyro report, each carrying 1.
    for (uint16_t cmd : {0x01C0, 0x01C1, 0x01C2, 0x01C3, 0x00AA})
        betaDev->report(cmd, kHost, 2, {0, 0, 0, 1});
    // A plain delegate gets none of these frames; they are dropped.
    EXPECT_EQ(settle(*beta, plain), std::vector<std::string>{});

    RecordingDelegateEx ex;
    // Registering again replaces the plain delegate, so only the extended one is called from here
    // on.
    beta->registerCbDelegate(&ex);
    for (uint16_t cmd : {0x01C0, 0x01C1, 0x01C2, 0x01C3, 0x00AA})
        betaDev->report(cmd, kHost, 2, {0, 0, 0, 1});
    // Callbacks come in the order the frames were reported.
    EXPECT_EQ(settle(*beta, ex),
              (std::vector<std::string>{"onSDCardTestState(1)", "onWifiTestState(1)", "onBluetoothTestState(1)",
                                        "onBadFlashBlockTestState(1)", "onGetGyroSlopeAngle(1)"}));
    beta->unregisterCbDelegate(&ex);
}

TEST_F(DispatchTest, InjectedReportsReachTheirCallbacks)
{
    RecordingDelegateEx rec;
    beta->registerCbDelegate(&rec);
    devsim::orvixsim::reportBeam(*betaDev, 3, 1, 7, 1, 0x0004);
    devsim::orvixsim::reportInputDetect(*betaDev, "{\"hdmi\":1}");
    devsim::orvixsim::reportGyro(*betaDev, 0);
    // 500 bytes of 0x5A arrive in one call, and 0x5A is 90 as printed by the recorder.
    devsim::orvixsim::reportAudioData(*betaDev, Bytes(500, 0x5A));
    EXPECT_EQ(settle(*beta, rec),
              (std::vector<std::string>{"onAudioBeamReport(3,1,7,1)", "onAudioInputDetect({\"hdmi\":1})",
                                        "onGetGyroSlopeAngle(0)", "onAudioRecordData(len=500,first=90,last=90)"}));
    beta->unregisterCbDelegate(&rec);
}

TEST_F(DispatchTest, NothingIsCalledWithoutADelegateOrAfterUnregistering)
{
    // Not registered until later, and unregistered before anything is reported again, so it must
    // stay empty.
    RecordingDelegateEx rec;
    // A synchronous answer needs no delegate; it comes after the report, so
    // the report has been dispatched once it returns.
    betaDev->report(0x00A2, kHost, 2, {1});
    // The device's answer "{}" comes after the earlier report on the same stream.
    ASSERT_EQ(beta->syncGetConfigJson(0x0002), "{}");
    beta->registerCbDelegate(&rec);
    beta->unregisterCbDelegate(nullptr);  // whatever the argument
    betaDev->report(0x00A2, kHost, 2, {1});
    // Answered without a delegate as well; it only needs to be sent.
    ASSERT_EQ(beta->getBatteryCap(), 0);
    // Answered after the second report, so that report was dispatched while no delegate was set.
    ASSERT_EQ(beta->syncGetConfigJson(0x0002), "{}");
    EXPECT_TRUE(rec.lines().empty());
}

TEST_F(DispatchTest, ConfigurationJsonGoesToAWaitingSynchronousRequestFirst)
{
    RecordingDelegateEx rec;
    beta->registerCbDelegate(&rec);
    // Units answer with their configuration; the waiter takes the answer.
    const std::string text = beta->syncGetConfigJson(0x0002);
    EXPECT_EQ(text, "{}");
    // The waiting request took the answer, so no callback saw it.
    EXPECT_EQ(settle(*beta, rec), std::vector<std::string>{});
    // With no one waiting the next answer reaches the callback.
    rec.clear();
    // The asynchronous request returns 0 once sent; its answer goes to the callback.
    ASSERT_EQ(beta->getConfigJson(0x0002), 0);
    EXPECT_EQ(settle(*beta, rec), std::vector<std::string>{"onGetConfigJson({},src=0x0002)"});
    beta->unregisterCbDelegate(&rec);
}

TEST_F(DispatchTest, SynchronousDeviceInformationOfBothFamilies)
{
    RecordingDelegateEx rec;
    beta->registerCbDelegate(&rec);
    alpha->registerCbDelegate(&rec);
    auto b = beta->syncGetDeviceInfo();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_STREQ(b[0].productName, "Simulated");
    // The Beta reply carries an index element, and the simulated unit reports 0.
    EXPECT_EQ(b[0].indexId, 0);
    auto a = alpha->syncGetDeviceInfo();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_STREQ(a[0].currentVersion, "1.0.0");
    // The Alpha layout has no index, so the record keeps -1.
    EXPECT_EQ(a[0].indexId, -1);
    EXPECT_EQ(settle(*beta, rec), std::vector<std::string>{});
    beta->unregisterCbDelegate(&rec);
    alpha->unregisterCbDelegate(&rec);
}

TEST_F(DispatchTest, MoreThan64UnitsAreNeverHandedToASynchronousRequest)
{
    // Waits only briefly: this request is meant to time out.
    EngineTimings t = patientTimings();
    // Only the synchronous wait is shortened; the other timings stay patient.
    t.syncTimeoutMs = 300;
    // The fixture's accessor is dropped before a second one opens the same path with the shorter
    // wait.
    beta.reset();
    beta = open<BetaDeviceAccessor>("sim:dispatch:beta", PROTOCOL_BETA, t);
    ASSERT_TRUE(beta);
    RecordingDelegateEx rec;
    beta->registerCbDelegate(&rec);
    // Device-information requests are answered with a count of 65 and no records. The reply comes
    // back as 0x0082, as in the cases above.
    betaDev->setHandler(0x0002,
                        [](devsim::OrvixSimDevice& d, const devsim::OrvixFrame& req) { d.reply(req, be16(65)); });
    // Over 64 units, the waiting request gets nothing and times out after 300 ms.
    EXPECT_TRUE(beta->syncGetDeviceInfo().empty());
    // The dropped answer still reaches the callback, with the count and a null list.
    EXPECT_EQ(settle(*beta, rec), std::vector<std::string>{"onGetDeviceInformation(65,null)"});
    beta->unregisterCbDelegate(&rec);
}

// Texts that do not fit one frame, or that are not there, are refused
// before anything is written.
TEST_F(DispatchTest, RequestsThatCannotBeFramedAreRefused)
{
    // One byte more than the 65521 the next test sends whole.
    const std::string big(65522, 'x');
    // First byte 0xFF, the other 39 bytes zero.
    const uint8_t mask[40] = {0xFF};
    struct Refused
    {
        const char* name;
        std::function<int(DeviceAccessorEx&)> call;
    };
    // Every call must return -1. The sub-index text of 65521 - 37 = 65484 bytes is refused because
    // the sub-index header takes 6 bytes and a 32-byte mask field: 65484 + 38 = 65522, one over.
    const std::vector<Refused> refused = {
        {"setConfigJson", [&](DeviceAccessorEx& a) { return a.setConfigJson(big.data(), big.size(), 2); }},
        {"setConfigJson above 16 bits",
         [&](DeviceAccessorEx& a) { return a.setConfigJson(big.data(), 0x10000 + 5, 2); }},
        {"setConfigJsonSubIndex",
         [&](DeviceAccessorEx& a) { return a.setConfigJsonSubIndex(big.data(), 65521 - 37, mask, 16); }},
        {"setConfigJsonBySn", [&](DeviceAccessorEx& a) { return a.setConfigJsonBySn(big.data(), big.size()); }},
        {"getConfigJsonBySn", [&](DeviceAccessorEx& a) { return a.getConfigJsonBySn(big.data(), big.size()); }},
        {"setExternalSpeakerConfigJson",
         [&](DeviceAccessorEx& a) { return a.setExternalSpeakerConfigJson(big.data(), big.size(), 2); }},
        {"setPositionNumberJson",
         [&](DeviceAccessorEx& a) { return a.setPositionNumberJson(big.data(), big.size(), 2); }},
        {"setRtspStreamUrl", [&](DeviceAccessorEx& a) { return a.setRtspStreamUrl(big.data(), big.size()); }},
        {"setRtspStreamUrl null", [&](DeviceAccessorEx& a) { return a.setRtspStreamUrl(nullptr, 0); }},
        {"setNoltWifiSSID", [&](DeviceAccessorEx& a) { return a.setNoltWifiSSID(big.data(), int(big.size())); }},
        {"setNoltWifiSSID negative", [&](DeviceAccessorEx& a) { return a.setNoltWifiSSID("x", -1); }},
        {"setConfigJson null", [&](DeviceAccessorEx& a) { return a.setConfigJson(nullptr, 3, 2); }},
        {"setEncryptedInfoSerialNumber of 65 bytes",
         [&](DeviceAccessorEx& a) { return a.setEncryptedInfoSerialNumber(big.data(), 65); }},
        {"setEncryptedInfoHardwareId null",
         [&](DeviceAccessorEx& a) { return a.setEncryptedInfoHardwareId(nullptr, 4); }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        // Clears the device's log, so requests() shows only what this call wrote.
        betaDev->clearLog();
        EXPECT_EQ(r.call(*beta), -1);
        // The request was refused before anything reached the device.
        EXPECT_TRUE(betaDev->requests().empty());
    }
}

TEST_F(DispatchTest, TheLargestTextsThatFitAreSentWhole)
{
    // The largest configuration text that fits one frame.
    const std::string json(65521, ' ');
    ASSERT_EQ(beta->setConfigJson(json.data(), json.size(), 2), 0);
    const std::string rec64(64, 'r');
    // 64 bytes fit where 65 are refused, and the request carries 68 bytes.
    ASSERT_EQ(beta->setEncryptedInfoHardwareId(rec64.data(), 64), 0);
    const uint8_t mask[40] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    // A 40-byte mask, longer than the 32-byte field it goes into.
    ASSERT_EQ(beta->setConfigJsonSubIndex("{}", 2, mask, sizeof mask), 0);
    // No mask, so the 32-byte field is sent as zeros.
    ASSERT_EQ(beta->getConfigJsonSubIndex(nullptr, 16), 0);
    // All four requests must reach the device within two seconds before their payloads are
    // compared.
    ASSERT_TRUE(betaDev->waitForRequests(4, 2000));
    const auto reqs = betaDev->requests();
    EXPECT_EQ(reqs[0].payload.size(), 65521u);
    EXPECT_EQ(reqs[1].payload.size(), 68u);
    // A mask longer than 32 bytes keeps its first 32.
    Bytes header = {0, 0, 0, 16, 0, 32};
    // Only the first 32 of the 40 mask bytes are kept; the text follows the mask field.
    header.insert(header.end(), mask, mask + 32);
    EXPECT_EQ(reqs[2].payload, header + text("{}"));
    EXPECT_EQ(reqs[3].payload, (Bytes{0, 0, 0, 16, 0, 32} + Bytes(32, 0)));
}

}  // namespace
