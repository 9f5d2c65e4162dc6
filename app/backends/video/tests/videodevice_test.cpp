// VideoDevice against a recording accessor: address forms, request
// forwarding and its conversions, reply callbacks, and the cascade rebuilt
// from device-information replies.
#include "testsupport.h"

#include "devicekinds.h"
#include "devicemanager.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <random>
#include <thread>

using video::parseSubIndexMask;

namespace {

// Prints each mask byte as two lowercase hex digits, byte 0 first, so a 16-byte mask becomes 32
// characters. The expected strings below therefore put the lowest-numbered bits at the left.
QString hexOf(const video::SubIndexMask& m)
{
    QString s;
    for (uint8_t b : m)
        s += QString::asprintf("%02x", b);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Address forms

TEST(VideoMasks, SubIndexTextToBytes)
{
    // Each case pairs a text form of the 128-bit sub-index address with the hex of the 16 bytes it
    // must become. The rightmost character is bit 0: "100000" sets bit 5, giving 0x20 in byte 0.
    struct Case
    {
        QByteArray text;
        const char* hex;  // null: refused
    } cases[] = {
        {QByteArray(127, '0') + "1", "01000000000000000000000000000000"},
        {"1" + QByteArray(127, '0'), "00000000000000000000000000000080"},
        {"", "00000000000000000000000000000000"},
        {"100000", "20000000000000000000000000000000"},                                         // index 5
        {QByteArray(63, '0') + "1" + QByteArray(64, '0'), "00000000000000000100000000000000"},  // index 64
        {QByteArray(128, '0') + "01", "00000000000000000000000000000000"},                      // first 128 used
        {"1" + QByteArray(127, '0') + "01", "00000000000000000000000000000080"},
        {QByteArray(128, '0') + "0x", nullptr},  // junk after 128 still checked
        {"10a1", nullptr},
        {"  1", nullptr},
    };
    // A null expectation means the parser must return no value at all, not a zero mask. An empty
    // text, by contrast, parses to sixteen zero bytes.
    for (const Case& c : cases) {
        // Only the leftmost 128 characters set bits. With 128 zeros followed by "01", the 1 lies
        // past the limit, so the mask stays zero. Characters beyond 128 are still checked, so a
        // trailing 'x' refuses the whole text.
        const auto mask = parseSubIndexMask(c.text);
        if (!c.hex) {
            EXPECT_FALSE(mask.has_value()) << c.text.constData();
            continue;
        }
        ASSERT_TRUE(mask.has_value()) << c.text.constData();
        EXPECT_EQ(hexOf(*mask), QString::fromLatin1(c.hex)) << c.text.constData();
    }
}

// unitBit maps unit position i to bit i+1 and leaves bit 0 unused. Position 0 gives 0x02 and
// position 14 gives 0x8000. Any position that would need a bit outside the 16-bit word, or that is
// negative, yields 0 rather than a shifted or overflowed value.
TEST(VideoMasks, UnitBitsNeverOverflow)
{
    EXPECT_EQ(video::unitBit(0), 0x02);
    EXPECT_EQ(video::unitBit(13), 0x4000);
    EXPECT_EQ(video::unitBit(14), 0x8000);
    for (int i : {-1, 15, 16, 31, 63, 64, 1000})
        EXPECT_EQ(video::unitBit(i), 0) << i;

    // unitsMask ORs the bits of the first count units and stops at the 16-bit limit. Three units
    // give 0x02|0x04|0x08 = 0x0E. From 15 units upward every usable bit is set, so the result
    // stays 0xFFFE.
    struct
    {
        int count;
        int mask;
    } cases[] = {{0, 0}, {1, 0x02}, {3, 0x0E}, {14, 0x7FFE}, {15, 0xFFFE}, {16, 0xFFFE}, {31, 0xFFFE}, {64, 0xFFFE}};
    for (auto c : cases)
        EXPECT_EQ(video::unitsMask(c.count), c.mask) << c.count;
}

// subDeviceModel picks a unit's model from the hub model, the unit type and sometimes the serial
// number. An unknown type, or a hub model that differs only in letter case, gives an empty string.
TEST(VideoMasks, SubModelTable)
{
    struct
    {
        const char* model;
        int type;
        // For one hub model and type the serial prefix picks the variant. Only the exact uppercase
        // prefix in the table selects the longer model name; a lowercase prefix falls back to the
        // plain one.
        const char* sn;
        const char* unit;
    } cases[] = {
        {"JTK477", 16, "X", "JGY47"},
        {"JTK477", 64, "X", "JQ97"},
        {"JTK477", 80, "X", "JQ37"},
        {"JTK477", 0xA10, "X", "JT47P"},
        {"JTK477", 0x999, "X", ""},
        {"JTK477S", 0x200, "X", "JRQ677"},
        {"JTK477S", 785, "OV2A12345", "JQ84SC"},
        {"JTK477S", 785, "AB2A12345", "JQ84S"},
        {"JTK477S", 785, "ov2a1", "JQ84S"},
        {"QG87R", 288, "X", "JQ67"},
        {"QG87R", 546, "X", "JQ67NP"},
        {"JQ67", 33, "X", ""},
        {"OVT47T", 0xA102, "X", "OVT47T-TX"},
        {"OVT63T", 0xA251, "X", "OVT63T-TX"},
        {"jtk477", 16, "X", ""},  // model names compare exactly
    };
    // The model and type are streamed so that a failing row can be identified in the output.
    for (auto c : cases)
        EXPECT_EQ(VideoDevice::subDeviceModel(c.model, c.type, c.sn), QString::fromLatin1(c.unit))
            << c.model << " " << c.type;
}

// ---------------------------------------------------------------------------
// Connection and forwarding

class VideoForwardTest : public VideoFixture
{
};

// With a factory that produces no accessor, connect fails and the device holds nothing to forward
// to. Every request must then return -1 without crashing, and disconnect also reports -1 because
// nothing was connected.
TEST_F(VideoForwardTest, UnconnectedDeviceRefusesEverything)
{
    // Any vendor, product and serial number get a null accessor here, so connect has nothing to
    // register with.
    factory = [](int, int, const wchar_t*) -> orvix::DeviceAccessor* { return nullptr; };
    installServices();
    VideoDevice d;
    give(&d);
    wchar_t sn[] = L"NONE";
    EXPECT_EQ(d.connect(0x0525, 0x1234, sn), -1);
    EXPECT_FALSE(d.getDeviceAccessor());
    EXPECT_EQ(d.getAudioMuteState(0x02), -1);
    EXPECT_EQ(d.setConfigJson(QStringLiteral("{}"), 0x02), -1);
    EXPECT_EQ(d.getConfigJsonSubIndex(QStringLiteral("1")), -1);
    EXPECT_EQ(d.setRtspStreamUrl(QStringLiteral("rtsp://x")), -1);
    EXPECT_EQ(d.reboot(), -1);
    EXPECT_EQ(d.disconnect(), -1);
    // overWriteSerialNumber returns nothing, so this only shows that the call is harmless without
    // an accessor.
    d.overWriteSerialNumber(QStringLiteral("X"));  // nothing to reach, nothing happens
}

// connect must issue three calls in this order: register the device as the event delegate, switch
// the accessor to queue mode, then ask for device information. The test asserts the exact
// sequence.
TEST_F(VideoForwardTest, ConnectRegistersQueueModeAndAsksForInformation)
{
    auto d = fakeDevice("JTK477");
    ASSERT_TRUE(fake);
    EXPECT_EQ(fake->calls(), (QStringList{"registerCbDelegate()", "setQueueMode(true)", "getDeviceInfo()"}));
    // The registered delegate is the device object itself, so replies arrive through the device's
    // own overridden callbacks.
    EXPECT_EQ(fake->delegate(), static_cast<orvix::EventCallbackDelegate*>(d.get()));
    // setResult makes the recording accessor return -3 for the named operation, so the wrapper's
    // return value can be compared with it.
    fake->setResult("getDeviceInfo", -3);
    EXPECT_EQ(d->getDeviceInfo(), -3);  // the library's result passes unchanged
}

// Each wrapper forwards to the accessor operation of matching purpose and converts its arguments
// on the way. Integers are reduced to flags, text is turned into UTF-8 bytes plus a byte length,
// sub-index text becomes a 16-byte mask, and out-of-range values are refused before anything is
// sent.
TEST_F(VideoForwardTest, RequestsReachTheSameNamedOperation)
{
    auto d = fakeDevice("JTK477");
    // 'ü' is one QChar but two UTF-8 bytes. That makes 15 characters and 16 bytes, which shows
    // whether a wrapper sends the byte count or the character count.
    const QString umlaut = QString::fromUtf8("{\"name\":\"M\xc3\xbc"
                                             "12\"}");  // 15 characters, 16 bytes
    ASSERT_EQ(umlaut.size(), 15);
    const QString mask5 = QStringLiteral("100000");
    struct Case
    {
        // call runs one wrapper on the connected device. expected is the text the recording
        // accessor logs for the operation it received.
        std::function<int()> call;
        QString expected;  // empty: nothing sent, -1
    } cases[] = {
        {[&] { return d->setAudioMuteState(5, 0x02); }, "setAudioMuteState(true,2)"},
        {[&] { return d->setAudioMuteState(0, 0x04); }, "setAudioMuteState(false,4)"},
        {[&] { return d->getAudioMuteState(0x3FC); }, "getAudioMuteState(1020)"},
        {[&] { return d->setPowerLineReq(2); }, "setPowerLineFreq(2)"},
        {[&] { return d->getPowerLineReq(); }, "getPowerLineFreq()"},
        {[&] { return d->setPromptToneVolume(15); }, "setPromptToneVolume(15)"},
        {[&] { return d->setPromptToneVolume(16); }, ""},
        {[&] { return d->setPromptToneVolume(-1); }, ""},
        {[&] { return d->setNoiseSuppressionLevel(3); }, "setNoiseSuppressionLevel(3)"},
        {[&] { return d->setDHCPState(1, 1); }, "setDHCPState(1,1)"},
        {[&] { return d->setIPAddress(0, 0xC0A80001u); }, "setIPAddress(0,3232235521)"},
        {[&] { return d->setMacAddress(1, 0x0011223344556677ull); }, "setMacAddress(1,4822678189205111)"},
        {[&] { return d->setViscaUdpPort(52381); }, "setViscaUdpPort(52381)"},
        {[&] { return d->setAudioEqParam(7); }, "setAudioEqParam(7)"},
        {[&] { return d->getDefaultConfigJson(0x08); }, "getDefaultConfigJson(8)"},
        {[&] { return d->setDefaultConfigJson(0x02); }, "setDefaultConfigJson(2)"},
        {[&] { return d->getConfigJson(0x04); }, "getConfigJson(4)"},
        {[&] { return d->setConfigJson(umlaut, 0x04); }, "setConfigJson(" + umlaut + ",16,4)"},
        {[&] { return d->setConfigJson(QStringLiteral("{}")); }, "setConfigJson({},2,2)"},
        {[&] { return d->getConfigJsonBySn(QStringLiteral("{\"sn\":\"A\"}")); },
         "getConfigJsonBySn({\"sn\":\"A\"},10)"},
        {[&] { return d->setConfigJsonBySn(umlaut); }, "setConfigJsonBySn(" + umlaut + ",16)"},
        {[&] { return d->getConfigJsonSubIndex(mask5); }, "getConfigJsonSubIndex(<bytes>,16)"},
        {[&] { return d->getConfigJsonSubIndex(QStringLiteral("10x")); }, ""},
        {[&] { return d->setConfigJsonSubIndex(umlaut, mask5); },
         "setConfigJsonSubIndex(" + umlaut + ",16,<bytes>,16)"},
        {[&] { return d->setConfigJsonSubIndex(umlaut, QStringLiteral("2")); }, ""},
        {[&] { return d->setExternalSpeakerConfigJson(umlaut, 0x02); },
         "setExternalSpeakerConfigJson(" + umlaut + ",16,2)"},
        {[&] { return d->getExternalSpeakerConfigJson(0x02); }, "getExternalSpeakerConfigJson(2)"},
        {[&] { return d->setPositionNumberJson(QStringLiteral("[1]"), 0x10); }, "setPositionNumberJson([1],3,16)"},
        {[&] { return d->setRtspStreamUrl(QString::fromUtf8("rtsp://h/\xc3\xa4")); },
         QString::fromUtf8("setRtspStreamUrl(rtsp://h/\xc3\xa4,11)")},
        {[&] { return d->setRtspStreamUrl("rtsp://x", -1); }, ""},
        {[&] { return d->setFbfParam(QStringLiteral("/tmp/p.bin"), 0x02); }, "setFbfParam(/tmp/p.bin,2)"},
        {[&] { return d->resetDevice(); }, "resetDevice()"},
        {[&] { return d->getBatteryCap(); }, "getBatteryCap()"},
        {[&] { return d->getHumanDetectionBlind(); }, "getHumanDetectionBlind()"},
        {[&] { return d->setAutoShutDown(30); }, "setAutoShutDown(30)"},
    };
    // The call log is cleared before each case, so a case passes only if its wrapper sent exactly
    // one operation, or none for refused input.
    for (const Case& c : cases) {
        fake->clear();
        // Wrapper conversions traced from the table: a mute value of 5 becomes true, and a volume
        // of 16 or -1 is refused. setConfigJson without a sub-index sends 2. "{}" has length 2,
        // the serial-number JSON 10 bytes and "[1]" 3. The RTSP address is 10 characters but 11
        // bytes. Mask text "10x" or "2" is refused because it is not made only of 0 and 1.
        const int r = c.call();
        if (c.expected.isEmpty()) {
            EXPECT_EQ(r, -1);
            EXPECT_TRUE(fake->calls().isEmpty()) << fake->calls().join(' ').toStdString();
        } else {
            EXPECT_EQ(r, 0) << c.expected.toStdString();
            EXPECT_EQ(fake->calls(), QStringList{c.expected});
        }
    }
    // Reads such as getVideoMode return the accessor's own result, here 7, not a normalised 0 or
    // -1.
    fake->setResult("getVideoMode", 7);
    EXPECT_EQ(d->getVideoMode(), 7);
}

// Writing the serial number goes through the encrypted-info operation with a UTF-8 byte length.
// "OVé" is three characters, and 'é' takes two bytes, so the length sent is 4.
TEST_F(VideoForwardTest, OverwriteSerialNumberUsesTheExtendedAccessor)
{
    auto d = fakeDevice("JTK477");
    fake->clear();
    d->overWriteSerialNumber(QString::fromUtf8("OV\xc3\xa9"));
    EXPECT_EQ(fake->calls(), QStringList{QString::fromUtf8("setEncryptedInfoSerialNumber(OV\xc3\xa9,4)")});
}

// Configuration JSON is logged both when sent and when a reply arrives. In every logged line the
// password-like values are replaced by "***", while the accessor still receives the original text.
TEST_F(VideoForwardTest, ConfigurationJsonLogMasksPasswords)
{
    auto d = fakeDevice("JTK477");
    // The list is static because a capturing lambda cannot convert to the plain function pointer
    // that qInstallMessageHandler takes.
    static QStringList lines;
    lines.clear();
    QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { lines << msg; });
    d->setConfigJson(QStringLiteral(R"({"rtsp":{"password":"hunter2"},"wifi":{"psk":"pa55"}})"), 0x02);
    // The reply comes in on a worker thread, as library callbacks do, so the masking is also
    // checked on the callback path.
    std::thread worker([&] {
        const QByteArray reply = R"({"network":{"wifiPassword":"hunter2"}})";
        d->onGetConfigJson(reinterpret_cast<const uint8_t*>(reply.constData()), uint16_t(reply.size()), 0x02);
    });
    worker.join();
    // The previous handler is restored before any assertion, so later output is not swallowed into
    // this list.
    qInstallMessageHandler(previous);
    const QString all = lines.join('\n');
    EXPECT_FALSE(all.contains("hunter2")) << all.toStdString();
    EXPECT_FALSE(all.contains("pa55")) << all.toStdString();
    EXPECT_TRUE(all.contains(R"("password":"***")")) << all.toStdString();
    EXPECT_TRUE(all.contains(R"("wifiPassword":"***")")) << all.toStdString();
    // The device itself gets the text unchanged.
    EXPECT_TRUE(fake->calls().join('\n').contains("hunter2"));
}

// A write that must arrive before the program ends: sent, then a read
// behind it whose answer proves the write was delivered.
TEST_F(VideoForwardTest, WriteAndWaitReadsBackBehindTheWrite)
{
    // setConfigJsonAndWait sends the write, then a synchronous read of the same sub-index. It
    // reports 0 only when that read gets an answer. The write's length of 21 is the byte count of
    // the JSON text.
    auto d = fakeDevice("JTK477");
    fake->clear();
    fake->syncConfigAnswer = R"({"ai":{"aiDryRun":1}})";
    EXPECT_EQ(d->setConfigJsonAndWait(QStringLiteral(R"({"ai":{"aiDryRun":1}})"), 0x02), 0);
    EXPECT_EQ(fake->calls(), (QStringList{R"(setConfigJson({"ai":{"aiDryRun":1}},21,2))", "syncGetConfigJson(2)"}));

    // No answer within the library's time-out: reported as failure.
    fake->clear();
    // An empty prepared answer makes the recording accessor's synchronous read find nothing, which
    // the wrapper reports as -1.
    fake->syncConfigAnswer.clear();
    EXPECT_EQ(d->setConfigJsonAndWait(QStringLiteral("{}"), 0x02), -1);
    EXPECT_EQ(fake->calls(), (QStringList{"setConfigJson({},2,2)", "syncGetConfigJson(2)"}));

    // A refused write is not waited for.
    fake->clear();
    // When the write itself returns -1, the wrapper returns at once, and the log shows that no
    // synchronous read followed.
    fake->setResult("setConfigJson", -1);
    EXPECT_EQ(d->setConfigJsonAndWait(QStringLiteral("{}"), 0x02), -1);
    EXPECT_EQ(fake->calls(), QStringList{"setConfigJson({},2,2)"});
}

// disconnect unregisters from the accessor and releases it on the calling thread. It empties the
// cascade list with a single deviceReset, and after that every request returns -1 again.
TEST_F(VideoForwardTest, DisconnectUnregistersAndEmptiesTheCascade)
{
    auto d = fakeDevice("JTK477");
    deliverInfo(*d, {unitRecord(16, "A1"), unitRecord(64, "A2")});
    ASSERT_EQ(d->getCount(), 2);
    // QPointer becomes null once the entry object is deleted, which shows that disconnect destroys
    // the entries and does not just hide them.
    QPointer<AbstractDevice> entry = d->getCascade(1);
    // Spying on deviceReset checks that list views are told once, before the rows vanish.
    QSignalSpy reset(d->getCascades().get(), &DeviceList::deviceReset);
    bool destroyed = false;
    // The recording accessor sets this flag from its destructor, so the test can observe exactly
    // when the accessor dies.
    fake->destroyed = &destroyed;
    EXPECT_EQ(d->disconnect(), 0);
    EXPECT_TRUE(destroyed);  // released on this (the GUI) thread
    EXPECT_EQ(d->getCount(), 0);
    EXPECT_EQ(reset.count(), 1);  // the list models drop their rows first
    // Entries are deleted through the event loop, so the QPointer only turns null after pending
    // events are processed.
    drainEvents();
    EXPECT_TRUE(entry.isNull());
    EXPECT_EQ(d->getAudioMuteState(2), -1);
}

// An extra owner of the accessor keeps it alive past disconnect. When that owner drops it on a
// foreign thread, destruction is posted to the GUI thread and happens only when that thread
// processes events.
TEST_F(VideoForwardTest, LastReferenceDroppedOnAnotherThreadIsReleasedOnTheGuiThread)
{
    auto d = fakeDevice("JTK477");
    bool destroyed = false;
    fake->destroyed = &destroyed;
    // held is a second reference obtained from the device. Because of it, disconnect alone cannot
    // destroy the accessor.
    DeviceAccessorPtr held = d->getDeviceAccessor();
    d->disconnect();
    EXPECT_FALSE(destroyed);
    std::thread other([&] { held.reset(); });
    other.join();
    EXPECT_FALSE(destroyed);  // never on that thread
    drainEvents();
    EXPECT_TRUE(destroyed);
}

// ---------------------------------------------------------------------------
// Reply callbacks

class VideoCallbackTest : public VideoFixture
{
};

// Callbacks arrive on a worker thread and are re-emitted as device signals with converted values.
// The spies already hold the values right after join, without processing events.
TEST_F(VideoCallbackTest, RepliesBecomeSignalsWithConvertedValues)
{
    auto d = fakeDevice("JTK477");
    QSignalSpy noise(d.get(), &AbstractDevice::sigGetNoiseSuppressionLevel);
    QSignalSpy reverb(d.get(), &AbstractDevice::sigGetReverberationSuppressionLevel);
    QSignalSpy power(d.get(), &AbstractDevice::sigDevicePowerChanged);
    QSignalSpy mac(d.get(), &AbstractDevice::sigGetMacAddress);
    QSignalSpy ip(d.get(), &AbstractDevice::sigGetIPAddress);
    QSignalSpy sub(d.get(), &AbstractDevice::sigConfigJsonSubIndex);
    QSignalSpy beam(d.get(), &AbstractDevice::sigAudioBeamReport);
    QSignalSpy eq(d.get(), &AbstractDevice::sigGetAudioEqMode);
    QSignalSpy setJson(d.get(), &AbstractDevice::sigSetConfigJson);
    std::thread worker([&] {
        orvix::EventCallbackDelegate* cb = d.get();
        // 0x1FF is not a valid level, so the signal carries -1 in its place.
        cb->onGetNoiseSuppressionLevel(static_cast<orvix::DegreeLevel>(0x1FF));
        cb->onGetReverbrationSuppressionLevel(orvix::DEGREE_HIGH);
        // The battery capacity reply is reported through the power-changed signal, with its value
        // of 200 unchanged.
        cb->onGetBatteryCap(200);
        cb->onGetMacAddress(2, 0xA1B2C3D4E5F6ull);
        cb->onGetIPAddress(1, 0xFFFFFF00u);
        // The reply length of 10 covers only the JSON object. The trailing "junk" lies outside it,
        // and the 10 bytes are decoded as UTF-8, which keeps the two-byte 'é' intact.
        const QByteArray t = QByteArray("{\"k\":\"\xc3\xa9\"}junk");
        cb->onGetConfigJsonSubIndex(reinterpret_cast<const uint8_t*>(t.constData()), 10, 0x10);
        cb->onAudioBeamReport(1, 2, 250, 1);
        // The largest 32-bit value comes through unchanged, so the signal does not squeeze it
        // through a signed int.
        cb->ongetAudioEqMode(0xFFFFFFFFu);
        cb->onSetConfigJson(0, 0x08);
        // Callbacks that the device does not handle produce no signal; no spy is set up for these
        // last two.
        cb->onGetWifi(nullptr, 0);  // not overridden: nothing
        cb->onHumanInterfaceEvent(orvix::DEVICE_MUTE);
    });
    worker.join();
    ASSERT_EQ(noise.count(), 1);
    EXPECT_EQ(noise[0][0].toInt(), -1);
    EXPECT_EQ(reverb[0][0].toInt(), 3);
    EXPECT_EQ(power[0][0].toInt(), 200);
    EXPECT_EQ(mac[0][0].toInt(), 2);
    EXPECT_EQ(mac[0][1].toULongLong(), 0xA1B2C3D4E5F6ull);
    EXPECT_EQ(ip[0][1].toUInt(), 0xFFFFFF00u);
    EXPECT_EQ(sub[0][0].toString(), QString::fromUtf8("{\"k\":\"\xc3\xa9\"}"));
    EXPECT_EQ(sub[0][1].toInt(), 0x10);
    EXPECT_EQ(beam[0][2].toInt(), 250);
    EXPECT_EQ(eq[0][0].toUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(setJson[0][1].toInt(), 0x08);
}

// An installed configuration callback receives the raw source, pointer and length of each reply,
// before the decoded text is emitted as sigGetConfigJson.
TEST_F(VideoCallbackTest, ConfigurationJsonReplyCallsTheInstalledCallbackFirst)
{
    auto d = fakeDevice("JTK477");
    QList<int> seen;
    d->setConfigJsonCB([&](uint16_t src, const uint8_t*, uint16_t len) { seen << src << len; });
    QSignalSpy got(d.get(), &AbstractDevice::sigGetConfigJson);
    std::thread worker([&] {
        // A null reply with length 0 still reaches the callback and the signal, as an empty
        // string, so callers learn that the request was answered.
        d->onGetConfigJson(nullptr, 0, 0x04);
        const QByteArray t = "{\"a\":1}";
        d->onGetConfigJson(reinterpret_cast<const uint8_t*>(t.constData()), uint16_t(t.size()), 0x02);
    });
    worker.join();
    // The pairs are source 4 with length 0, then source 2 with length 7, the byte count of
    // {"a":1}.
    EXPECT_EQ(seen, (QList<int>{4, 0, 2, 7}));
    ASSERT_EQ(got.count(), 2);
    EXPECT_EQ(got[0][0].toString(), QString());
    EXPECT_EQ(got[1][0].toString(), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(got[1][1].toInt(), 0x02);
}

// A mute reply's source bits pick the cascade entry to update. Bit i+1 stands for entry i, and
// only the lowest set bit counts. Each change is announced by the list with the row number as its
// first argument.
TEST_F(VideoCallbackTest, MuteReplyReachesTheFirstAddressedUnit)
{
    auto d = fakeDevice("JTK477");
    // Before any device information has built the cascade, there is no entry to update, and the
    // reply must be dropped without harm.
    std::thread early([&] { d->onGetAudioMuteState(true, 0x02); });  // no units yet: nothing
    early.join();
    drainEvents();
    deliverInfo(*d, {unitRecord(16, "A1"), unitRecord(64, "A2"), unitRecord(80, "A3")});
    QSignalSpy mute(d->getCascades().get(), &DeviceList::muteStateChanged);
    // Each reply is sent from a worker thread and then drained, because the entry update reaches
    // the GUI thread as a queued event.
    auto reply = [&](bool muted, uint16_t src) {
        std::thread w([&] { d->onGetAudioMuteState(muted, src); });
        w.join();
        drainEvents();
    };
    // 0x04 is unitBit(1), so the reply updates entry 1.
    reply(false, 0x04);
    EXPECT_EQ(d->getCascade(1)->getMuteState(), 0);
    // 0x06 sets bits 1 and 2. The lowest, bit 1, is entry 0, so entry 2 keeps its starting state
    // of 1.
    reply(false, 0x06);  // several bits: the first entry only
    EXPECT_EQ(d->getCascade(0)->getMuteState(), 0);
    EXPECT_EQ(d->getCascade(2)->getMuteState(), 1);
    // A reply from bit 0 matches no entry, which is why the list has announced only the two
    // earlier changes.
    reply(true, 0x01);  // bit 0 is never a unit
    ASSERT_EQ(mute.count(), 2);
    EXPECT_EQ(mute[0][0].toInt(), 1);
    EXPECT_EQ(mute[1][0].toInt(), 0);
    EXPECT_EQ(d->getMuteState(), 1);  // the top-level device's own state is never changed
}

// ---------------------------------------------------------------------------
// Device information and cascades

class VideoCascadeTest : public VideoFixture
{
};

// A device-information reply builds one entry per record, in record order. Each entry takes its
// model's table row, serial number, version, unique id and sub-index. The top-level device takes
// record 0's identity. One reply raises each announcement signal once, and the upgrade mask covers
// every record, including one without a model.
TEST_F(VideoCascadeTest, UnitsGetTheirOwnRowsAndIdentity)
{
    auto d = fakeDevice("JTK477");
    d->setSerialNumberUsb("USB-SN");
    QStringList history;
    // The sync function is called with the hub's identity drawn from record 0 and the device's own
    // model. The record version is passed both as current and as latest.
    d->setSyncFunc([&](QString sn, QString product, QString model, QString cur, QString latest) {
        history << QStringList{sn, product, model, cur, latest}.join('|');
    });
    QSignalSpy ready(d.get(), &AbstractDevice::deviceReadyToUpgrade);
    QSignalSpy info(d.get(), &AbstractDevice::sigDeviceInfoUpdate);
    QSignalSpy cascades(d.get(), &AbstractDevice::postCascadesChanged);
    QSignalSpy reset(d->getCascades().get(), &DeviceList::deviceReset);
    deliverInfo(*d,
                {unitRecord(16, "OV25A0001", "2.4.1", 0, "Hub"), unitRecord(64, "OV25M0002", "1.7.0", 1),
                 unitRecord(0x999, "OV25X0003", "0.1", 2)});
    ASSERT_EQ(d->getCount(), 3);
    EXPECT_EQ(d->getCascade(0)->getConfig("model").toString(), "JGY47");
    EXPECT_EQ(d->getCascade(1)->getConfig("model").toString(), "JQ97");
    // Type 0x999 maps to no unit model, so this entry gets no table row at all rather than falling
    // back to the hub's.
    EXPECT_FALSE(d->getCascade(2)->getDeviceConf());  // no unit model: no row, not the hub's
    EXPECT_EQ(d->getCascade(1)->getSerialNumber(), "OV25M0002");
    EXPECT_EQ(d->getCascade(1)->getCurrentVersion(), "1.7.0");
    // The latest version is set to the reported version, so a fresh entry shows no pending
    // upgrade.
    EXPECT_EQ(d->getCascade(1)->getLatestVersion(), "1.7.0");
    EXPECT_EQ(d->getCascade(1)->getUniqueId(), "uid-OV25M0002");
    EXPECT_EQ(d->getCascade(1)->getIndexId(), 1);
    EXPECT_TRUE(d->getCascade(1)->getImagePath().endsWith("/resource/JQ97/X3.png"));
    EXPECT_EQ(d->getCascade(0)->getProductName(), "Microphone JGY47");
    // The device itself takes record 0's identity.
    EXPECT_EQ(d->getSerialNumber(), "OV25A0001");
    EXPECT_EQ(d->getCurrentVersion(), "2.4.1");
    EXPECT_EQ(d->getDeviceTypeNum(), 16);
    // Entries belong to the GUI thread although the reply came on another.
    EXPECT_EQ(d->getCascade(2)->thread(), QThread::currentThread());
    EXPECT_EQ(history, QStringList{"OV25A0001|JTK477|JTK477|2.4.1|2.4.1"});
    ASSERT_EQ(ready.count(), 1);
    // Three records give unitsMask(3) = 0x0E. The record with no model still counts, because the
    // mask follows row positions.
    EXPECT_EQ(ready[0][1].toInt(), 0x0E);
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(cascades.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    // Records were made for every unit.
    EXPECT_TRUE(infos.getDeviceInfo("OV25M0002"));

    // The same reply again changes nothing and says nothing.
    deliverInfo(*d,
                {unitRecord(16, "OV25A0001", "2.4.1", 0, "Hub"), unitRecord(64, "OV25M0002", "1.7.0", 1),
                 unitRecord(0x999, "OV25X0003", "0.1", 2)});
    // Identical information is recognised as unchanged, so no reset, upgrade or history signal is
    // raised again.
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(reset.count(), 1);

    // One unit less: the last entry goes, and everyone hears of it.
    QPointer<AbstractDevice> last = d->getCascade(2);
    // With one record fewer, the list is reset and the surplus entry is deleted. The upgrade mask
    // shrinks to unitsMask(2) = 0x06.
    deliverInfo(*d, {unitRecord(16, "OV25A0001", "2.4.1", 0, "Hub"), unitRecord(64, "OV25M0002", "1.7.0", 1)});
    EXPECT_EQ(d->getCount(), 2);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(ready[1][1].toInt(), 0x06);
    EXPECT_TRUE(last.isNull());
}

// What a unit passes for: the row of its unit model; the device's own row
// only for the main unit and units of the main unit's type; any other unit
// keeps its own name and offers no firmware (no model, no slug, no picture).
TEST_F(VideoCascadeTest, UnitTypesDecideNameModelAndFirmware)
{
    // Each case is one record: its type, the product name it reports, and the name, model and
    // firmware slug the entry is expected to take.
    struct Case
    {
        uint16_t type;
        const char* product;
        const char* name;   // what the cards show
        const char* model;  // "" when the unit has no row
        const char* slug;   // the firmware it is offered
    };
    const Case cases[] = {
        {0, "JTK477", "Room Hub JTK477", "JTK477", "jtk477"},  // the main unit
        {16, "JGY47", "Microphone JGY47", "JGY47", "jgy47"},
        {64, "JQ97", "Microphone JQ97", "JQ97", "jq97"},
        {80, "JQ37", "Microphone JQ37", "JQ37", "jq37"},
        {2576, "JT47P", "Microphone JT47P", "JT47P", "jt47p"},
        {0, "JTK477", "Room Hub JTK477", "JTK477", "jtk477"},  // a second unit of the main type
        {1366, "Ostravel Mic M2", "Ostravel Mic M2", "", ""},
        {1367, "Ostravel Speaker S1", "Ostravel Speaker S1", "", ""},
    };
    auto d = fakeDevice("JTK477");
    std::vector<orvix::DeviceInformationSt> records;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Serial numbers are made unique per record, so no two rows can be mistaken for each other
        // by serial number.
        const std::string sn = "OV25U" + std::to_string(1000 + i);
        records.push_back(unitRecord(cases[i].type, sn.c_str(), "1.0.0", int(i), cases[i].product));
    }
    deliverInfo(*d, records);
    ASSERT_EQ(d->getCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": type " + std::to_string(c.type));
        AbstractDevice* u = d->getCascade(int(i));
        ASSERT_TRUE(u);
        EXPECT_EQ(u->getProductName(), QString::fromLatin1(c.name));
        EXPECT_EQ(u->getDeviceModel(), QString::fromLatin1(c.model));
        // Where a model exists, the slug is its lowercase form and the picture sits under that
        // model's resource folder.
        if (*c.model) {
            EXPECT_EQ(u->getSlug(), QString::fromLatin1(c.slug));
            EXPECT_TRUE(u->getImagePath().endsWith(QStringLiteral("/resource/%1/X3.png").arg(c.model)));
        } else {
            EXPECT_FALSE(u->getDeviceConf());
            // No row, no slug: the catalogue is asked nothing for it (not "0").
            EXPECT_EQ(u->getSlug(), QString());
            EXPECT_TRUE(u->getImagePath().isEmpty());
        }
    }
}

// Two records of the same type become different models depending on their serial-number prefix,
// traced through subDeviceModel.
TEST_F(VideoCascadeTest, SerialDecidesTheMicrophoneVariant)
{
    auto d = fakeDevice("JTK477S");
    deliverInfo(*d, {unitRecord(0x200, "HUB1"), unitRecord(785, "OV2A12345"), unitRecord(785, "AB2A12345")});
    ASSERT_EQ(d->getCount(), 3);
    EXPECT_EQ(d->getCascade(1)->getConfig("model").toString(), "JQ84SC");
    EXPECT_EQ(d->getCascade(2)->getConfig("model").toString(), "JQ84S");
}

// A record with an empty serial number still holds its row, so later records keep their positions
// and addresses. It gets no table row, and it is left out of the upgrade mask.
TEST_F(VideoCascadeTest, EmptySerialNumbersDoNotShiftTheOthers)
{
    auto d = fakeDevice("JTK477");
    QSignalSpy ready(d.get(), &AbstractDevice::deviceReadyToUpgrade);
    const std::vector<orvix::DeviceInformationSt> reply{unitRecord(16, "A1"), unitRecord(64, ""), unitRecord(80, "A3")};
    deliverInfo(*d, reply);
    // Each unit stays at its record's row, so its address is its own (0x08 for record 2).
    ASSERT_EQ(d->getCount(), 3);
    EXPECT_EQ(d->getCascade(1)->getSerialNumber(), "");
    EXPECT_FALSE(d->getCascade(1)->getDeviceConf());  // no unit: nothing offered for it
    EXPECT_EQ(d->getCascade(2)->getSerialNumber(), "A3");
    EXPECT_EQ(d->getCascade(2)->getConfig("model").toString(), "JQ37");
    // 0x0A is unitBit(0)|unitBit(2) = 0x02|0x08. The empty record at position 1 contributes no
    // bit.
    EXPECT_EQ(ready[0][1].toInt(), 0x0A);  // records 0 and 2; not the empty one
    // A reply from 0x08 is the unit of record 2.
    std::thread w([&] { d->onGetAudioMuteState(false, 0x08); });
    w.join();
    drainEvents();
    EXPECT_EQ(d->getCascade(2)->getMuteState(), 0);
    EXPECT_EQ(d->getCascade(1)->getMuteState(), 1);
    // The entry object itself must survive an identical reply, so pointers held by views stay
    // valid.
    QPointer<AbstractDevice> third = d->getCascade(2);
    deliverInfo(*d, reply);  // the same reply keeps every entry where it is
    EXPECT_EQ(d->getCount(), 3);
    EXPECT_EQ(d->getCascade(2), third.data());
    EXPECT_EQ(ready.count(), 1);
    // Trailing records without a serial number add no rows.
    deliverInfo(*d, {unitRecord(16, "A1"), unitRecord(80, "A2"), unitRecord(64, ""), unitRecord(64, "")});
    EXPECT_EQ(d->getCount(), 2);
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(ready[1][1].toInt(), 0x06);
}

// A null record pointer is ignored whatever count comes with it. A count of zero clears every
// entry and emits one upgrade signal with mask 0, but adds no history record.
TEST_F(VideoCascadeTest, CountZeroEmptiesTheListAndMissingRecordsAreIgnored)
{
    auto d = fakeDevice("JTK477");
    QStringList history;
    d->setSyncFunc([&](QString sn, QString, QString, QString, QString) { history << sn; });
    deliverInfo(*d, {unitRecord(16, "A1")});
    // The spy starts after the first reply, so its single emission must come from the empty reply.
    QSignalSpy ready(d.get(), &AbstractDevice::deviceReadyToUpgrade);
    // A null pointer with count 70 leaves the existing single entry in place.
    std::thread w([&] { d->onGetDeviceInformation(nullptr, 70); });  // more units than the library keeps
    w.join();
    drainEvents();
    EXPECT_EQ(d->getCount(), 1);
    deliverInfo(*d, {});
    EXPECT_EQ(d->getCount(), 0);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready[0][1].toInt(), 0);
    EXPECT_EQ(history.size(), 1);  // no history record for an empty reply
}

// At every size each record gets an entry, and the mask is capped at the 16-bit limit. It is never
// a single bit such as 0x4000. A reply from 0x8000 addresses entry 14 whenever that entry exists.
TEST_F(VideoCascadeTest, LargeCascadesGetAddressableMasks)
{
    for (int n : {14, 16, 31, 64}) {
        auto d = fakeDevice("JTK477");
        QSignalSpy ready(d.get(), &AbstractDevice::deviceReadyToUpgrade);
        std::vector<orvix::DeviceInformationSt> recs;
        for (int i = 0; i < n; ++i)
            recs.push_back(unitRecord(16, QString("U%1").arg(i, 3, 10, QChar('0')).toLatin1().constData(), "1", i));
        deliverInfo(*d, recs);
        ASSERT_EQ(d->getCount(), n);
        EXPECT_EQ(d->getCascade(n - 1)->getSerialNumber(), QString("U%1").arg(n - 1, 3, 10, QChar('0')));
        ASSERT_EQ(ready.count(), 1);
        EXPECT_EQ(ready[0][1].toInt(), int(video::unitsMask(n))) << n;
        EXPECT_NE(ready[0][1].toInt(), 0x4000);
        // A reply from the last addressable unit finds it; bits past 16 do not exist.
        std::thread w([&] { d->onGetAudioMuteState(false, 0x8000); });
        w.join();
        drainEvents();
        // With exactly 14 units there is no entry 14, so the 0x8000 reply must simply find
        // nothing.
        if (n > 14) {
            EXPECT_EQ(d->getCascade(14)->getMuteState(), 0) << n;
        }
    }
}

// Names chosen by the user live in the stored device records, keyed by serial number. A later
// reply that changes only the version must keep those names, while the stored version follows the
// reply.
TEST_F(VideoCascadeTest, UserNamesSurviveRepliesAndRestarts)
{
    // A record as loaded from the database at start-up.
    DeviceInfo stored;
    stored.setValues({{"serial_number", "OV25M0002"},
                      {"device_name", "Ceiling left"},
                      {"device_model", "JQ97"},
                      {"version", "1.6.0"}});
    // The stored record is loaded before the device appears, as at start-up, so the first reply
    // already finds the name.
    infos.loadDeviceInfo(stored);
    QStringList synced;
    // The sync function records every stored record that is written back, as serial=name, so the
    // rename can be checked.
    infos.setSyncFunction([&](DeviceInfo& r) { synced << r.get("serial_number") + "=" + r.get("device_name"); });

    auto d = fakeDevice("JTK477");
    deliverInfo(*d, {unitRecord(16, "OV25A0001"), unitRecord(64, "OV25M0002", "1.7.0")});
    EXPECT_EQ(d->getCascade(1)->getProductName(), "Ceiling left");
    // A user renames the main unit; a later reply with a new version keeps it.
    d->getCascade(0)->setDeviceName("Front table");
    EXPECT_TRUE(synced.contains("OV25A0001=Front table"));
    deliverInfo(*d, {unitRecord(16, "OV25A0001", "1.0.1"), unitRecord(64, "OV25M0002", "1.8.0")});
    EXPECT_EQ(d->getCascade(0)->getProductName(), "Front table");
    // The top-level device shares record 0's identity, so it shows the main unit's new name too.
    EXPECT_EQ(d->getProductName(), "Front table");
    EXPECT_EQ(d->getCascade(1)->getProductName(), "Ceiling left");
    EXPECT_EQ(infos.getDeviceInfo("OV25M0002")->get("version"), "1.8.0");
}

// For this hub model a unit type can add a " Pro" suffix. From the assertions, type 288 carries it
// in both the displayed name and the product. Type 546 carries it only in the displayed name.
TEST_F(VideoCascadeTest, ProSuffixFollowsTheUnitType)
{
    auto d = fakeDevice("QG87R");
    deliverInfo(*d, {unitRecord(288, "Q1"), unitRecord(546, "Q2")});
    ASSERT_EQ(d->getCount(), 2);
    EXPECT_EQ(d->getCascade(0)->getProductName(), "Speakerphone JQ67 Pro");
    EXPECT_EQ(d->getCascade(0)->getProduct(), "JQ67 Pro");
    EXPECT_TRUE(d->getCascade(1)->getProductName().endsWith(" Pro"));  // JQ67NP holds JQ67
    EXPECT_FALSE(d->getCascade(1)->getProduct().endsWith(" Pro"));
}

// When the main unit's table row has sync_system_time set, the device-information reply triggers
// exactly one configuration write. It sets the system time and goes to sub-index 2.
TEST_F(VideoCascadeTest, MainUnitRowAsksForTheClock)
{
    auto d = fakeDevice("JTK477");
    // The main unit's own row decides; make the JGY47 row ask for it.
    row("JGY47")->set("sync_system_time", 1);
    fake->clear();
    deliverInfo(*d, {unitRecord(16, "A1"), unitRecord(64, "A2")});
    row("JGY47")->set("sync_system_time", 0);
    const QStringList writes = fake->calls().filter("setConfigJson(");
    ASSERT_EQ(writes.size(), 1) << fake->calls().join(' ').toStdString();
    EXPECT_TRUE(writes[0].startsWith("setConfigJson({\"systemTime\":{\"dateTime\":\"")) << writes[0].toStdString();
    EXPECT_TRUE(writes[0].endsWith(",2)"));
}

// setState on an unchanged value raises no signal for the device itself. The list still reports a
// state change once per unit, here two, and getCascade gives null for any row outside 0 to
// count-1.
TEST_F(VideoCascadeTest, SetStateReachesEveryUnit)
{
    auto d = fakeDevice("JTK477");
    deliverInfo(*d, {unitRecord(16, "A1"), unitRecord(64, "A2")});
    d->setState(2);
    QSignalSpy own(d.get(), &AbstractDevice::stateChanged);
    QSignalSpy units(d->getCascades().get(), &DeviceList::stateChanged);
    d->setState(2);
    EXPECT_EQ(own.count(), 0);
    EXPECT_EQ(units.count(), 2);
    EXPECT_EQ(d->getCascade(1)->getState(), 2);
    EXPECT_EQ(d->getCascade(-1), nullptr);
    EXPECT_EQ(d->getCascade(d->getCount()), nullptr);
}

// A remembered device made on a loader thread ends up owned by the GUI thread, together with its
// cascade list. After a later connect and information reply, its entries are built on the GUI
// thread as well.
TEST_F(VideoCascadeTest, HistoryDeviceMadeOnAnotherThreadBuildsItsCascadeOnTheGuiThread)
{
    // The default kind makes the manager build VideoDevice objects; it is cleared again only after
    // the queued work has been drained.
    DeviceKinds::setDefaultKind<VideoDevice>();
    useFakeAccessors();
    DeviceManager manager;
    manager.setDeviceContext(context);
    AbstractDevice* made = nullptr;
    std::thread loader(
        [&] { made = manager.addHistoryDevice("OV25A0001", "Hub", "JTK477", "1.0", "1.1", row("JTK477")); });
    loader.join();
    drainEvents();
    DeviceKinds::clear();
    auto* d = qobject_cast<VideoDevice*>(made);
    ASSERT_TRUE(d);
    // Made on another thread, the device cannot be the manager's child.
    std::unique_ptr<AbstractDevice> orphan(made->parent() ? nullptr : made);
    EXPECT_EQ(manager.deviceCount(), 1);
    EXPECT_EQ(d->thread(), QThread::currentThread());
    EXPECT_EQ(d->getCascades()->thread(), QThread::currentThread());
    EXPECT_EQ(d->getSerialNumber(), "OV25A0001");
    // A device restored from history starts in state 0. It takes its type and model from the table
    // row it was given.
    EXPECT_EQ(d->getState(), 0);
    // Remembered, it is of its table row's kind before it comes back.
    EXPECT_EQ(d->getDeviceType(), "Hub");
    EXPECT_EQ(d->getDeviceModel(), "JTK477");

    d->setDeviceConf(row("JTK477"));
    wchar_t sn[] = L"OV25A0001";
    ASSERT_EQ(d->connect(0x0525, 0xA4B7, sn), 0);
    deliverInfo(*d, {unitRecord(16, "OV25A0001"), unitRecord(64, "OV25M0002")});
    ASSERT_EQ(d->getCount(), 2);
    EXPECT_EQ(d->getCascade(1)->thread(), QThread::currentThread());
}

// A reply queued by a worker must build nothing once disconnect has run before the GUI thread
// reaches it. Otherwise entries would appear for a device that is already gone.
TEST_F(VideoCascadeTest, ReplyQueuedBeforeADisconnectBuildsNothing)
{
    auto d = fakeDevice("JTK477");
    const std::vector<orvix::DeviceInformationSt> recs{unitRecord(16, "A1"), unitRecord(64, "A2")};
    std::thread worker([&] { d->onGetDeviceInformation(recs.data(), uint16_t(recs.size())); });
    worker.join();
    d->disconnect();  // before the GUI thread got to the queued reply
    drainEvents();
    EXPECT_EQ(d->getCount(), 0);
}

// Re-reports as a processor sends them after re-cabling: units swapped,
// moved, replaced, renumbered, joining and leaving, with the count often
// the same. Every report is announced once, and every entry then stands
// for the record at its row: serial number, model and sub-index.
TEST_F(VideoCascadeTest, EveryReReportIsAnnouncedAndEntriesFollowTheirRecords)
{
    // A pool of seven known units, each with the model it must map to, from which the randomised
    // chains are built.
    struct Unit
    {
        const char* sn;
        uint16_t type;
        const char* model;
    };
    const Unit pool[] = {
        {"OV25Q0001", 0x050, "JQ37"}, {"OV25Q0002", 0x040, "JQ97"},  {"OV25Q0003", 0x050, "JQ37"},
        {"OV25Q0004", 0x040, "JQ97"}, {"OV25Q0005", 0xA10, "JT47P"}, {"OV25Q0006", 0xA10, "JT47P"},
        {"OV25Q0007", 0x010, "JGY47"},
    };
    const int poolSize = int(sizeof pool / sizeof pool[0]);
    auto d = fakeDevice("JTK477");
    QSignalSpy reported(d->getCascades().get(), &DeviceList::chainReported);

    // A fixed seed makes the 300 reports the same on every run, so a failing step can be
    // reproduced.
    std::mt19937 rng(20261215);
    // pick(n) returns a uniform value from 0 to n-1.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    QVector<int> chain{0, 1};   // pool positions, in row order from row 1
    QVector<int> index{-1, -1}; // sub-index of each chain position's unit
    QStringList kinds;
    for (int step = 0; step < 300; ++step) {
        QString kind;
        // Step 0 is always "same", so the first report builds the starting two-unit chain.
        const int op = step == 0 ? 0 : pick(7);
        const int n = chain.size();
        if (op == 1 && n >= 2) {  // swap two rows
            const int a = pick(n);
            // Adding 1 to 1+pick(n-1) modulo n never returns a, so the swap always exchanges two
            // different rows.
            const int b = (a + 1 + pick(n - 1)) % n;
            std::swap(chain[a], chain[b]);
            std::swap(index[a], index[b]);
            kind = "swap";
        } else if (op == 2 && n >= 2) {  // move one unit to another row
            const int from = pick(n);
            const int to = pick(n);
            // The unit and its sub-index move together; from and to may be equal, which leaves the
            // order unchanged.
            const int u = chain.takeAt(from), x = index.takeAt(from);
            chain.insert(to, u);
            index.insert(to, x);
            kind = "move";
        } else if (op == 3 && n >= 1 && n < poolSize) {  // a unit replaced by one not in the chain
            int fresh = pick(poolSize);
            // The loop ends because n < poolSize guarantees a pool unit not yet in the chain. The
            // replacement keeps the old row's sub-index.
            while (chain.contains(fresh))
                fresh = (fresh + 1) % poolSize;
            chain[pick(n)] = fresh;
            kind = "replace";
        } else if (op == 4 && n < poolSize) {  // a unit joins
            int fresh = pick(poolSize);
            while (chain.contains(fresh))
                fresh = (fresh + 1) % poolSize;
            const int at = pick(n + 1);
            chain.insert(at, fresh);
            // A joining unit starts without a sub-index, recorded as -1.
            index.insert(at, -1);
            kind = "join";
        } else if (op == 5 && n >= 1) {  // a unit leaves
            const int at = pick(n);
            chain.removeAt(at);
            index.removeAt(at);
            kind = "leave";
        } else if (op == 6 && n >= 1) {  // the same unit numbered anew
            // Only the sub-index changes, to a value from 0 to 7, while serial number and model
            // stay the same.
            index[pick(n)] = pick(8);
            kind = "renumber";
        } else {
            kind = "same";
        }
        kinds << kind;
        // Row 0 is always the same hub record; the chain follows from row 1.
        std::vector<orvix::DeviceInformationSt> records{unitRecord(0x010, "OV25A0000", "2.0", -1, "Hub")};
        for (int i = 0; i < chain.size(); ++i)
            records.push_back(unitRecord(pool[chain[i]].type, pool[chain[i]].sn, "1.0", index[i]));
        const int before = reported.count();
        deliverInfo(*d, records);
        SCOPED_TRACE(QString("step %1 (%2)").arg(step).arg(kind).toStdString());
        // Every report must be announced exactly once, including "same" reports, where nothing
        // changed.
        ASSERT_EQ(reported.count(), before + 1);
        ASSERT_EQ(d->getCount(), int(records.size()));
        // After each report, every row must show the serial number, pool model and sub-index of
        // the record now at that position, whatever the entry showed before.
        for (int i = 0; i < chain.size(); ++i) {
            AbstractDevice* e = d->getCascade(i + 1);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->getSerialNumber(), QString::fromLatin1(pool[chain[i]].sn)) << "row " << i + 1;
            EXPECT_EQ(e->getConfig("model").toString(), QString::fromLatin1(pool[chain[i]].model)) << "row " << i + 1;
            EXPECT_EQ(e->getIndexId(), index[i]) << "row " << i + 1;
        }
    }
    // The generator reached every kind of report.
    for (const char* k : {"swap", "move", "replace", "join", "leave", "renumber", "same"})
        EXPECT_TRUE(kinds.contains(k)) << k;
}
