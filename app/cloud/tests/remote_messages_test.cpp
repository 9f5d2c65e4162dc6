// Room-link commands in, answers and notifications out, byte for byte.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cloud/devicecloudservice.h"
#include "cloud/messagebuilder.h"
#include "cloud/messagehandler.h"
#include "logging.h"
#include "devicemanager.h"
#include "roomdevice.h"
#include "testsupport.h"

namespace {

QStringList g_debug;
void recordDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg)
        g_debug << msg;
}

struct Handler : ::testing::Test
{
    DeviceManager devices;
    MessageBuilder builder;
    MessageHandler handler;
    DeviceCloudService service;
    QStringList sent;
    // Every event in order: "reboot:<sn>", "update:<sn>|<dst>|<url>|<md5>", "send:<text>".
    QStringList events;
    RoomDevice a{"SN-A", "JTK477", "Room Hub", "1.0.3"};

    void SetUp() override
    {
        handler.setDeviceManager(&devices);
        handler.setMessageBuilder(&builder);
        handler.setSendFunction([this](const QString& t) {
            sent << t;
            events << QStringLiteral("send:") + t;
        });
        service.setDeviceManager(&devices);
        handler.setRebootAction([this](const QString& sn) {
            const QString why = service.rebootDevice(sn);
            if (why.isEmpty())
                events << "reboot:" + sn;
            return why;
        });
        QObject::connect(&handler, &MessageHandler::sigDeviceUpdate,
                         [this](QString sn, int dst, QString url, QString md5) {
                             events << QStringLiteral("update:%1|%2|%3|%4").arg(sn).arg(dst).arg(url, md5);
                         });
        a.progress = 42;
        devices.appendDevice(&a);
    }
};

const char* kMd5 = "0123456789abcdef0123456789ABCDEF";

// One row per incoming frame: the signals it gives and the bytes that go out,
// in the order they happen ("" in `events` means nothing at all).
TEST_F(Handler, FramesGiveTheirSignalsAndExactAnswers)
{
    struct Case
    {
        const char* name;
        QString in;
        QStringList events;
    };
    const QString up = QStringLiteral(
        R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":9,"Param":{"Md5":"%1","Url":"%2","Destination":%3,"SerialNumber":"SN-A"}})");
    const QString ackUp = QStringLiteral(
        R"(send:{"code":0,"data":{"Class":"Upgrade","Method":"CloudUpgrade","Param":{"Result":true},"Seq":9},"msg":"success"})");
    const auto refusedUp = [](const char* reason) {
        return QStringLiteral(
                   R"(send:{"code":1,"data":{"Class":"Upgrade","Method":"CloudUpgrade","Param":{"Reason":"%1","Result":false},"Seq":9},"msg":"refused"})")
            .arg(QLatin1String(reason));
    };
    const char* notWeb = "the package address is not an http(s) address";
    const char* badMd5 = "the MD5 is not 32 hexadecimal digits";
    const Case cases[] = {
        {"keep-alive",
         R"({"Method":"KeepAlive","Seq":7,"Class":"System"})",
         {R"(send:{"code":0,"data":{"Class":"System","Method":"KeepAlive","Param":{"Result":true},"Seq":7},"msg":"success"})"}},
        {"keep-alive without Seq and Class",
         R"({"Method":"KeepAlive"})",
         {R"(send:{"code":0,"data":{"Class":null,"Method":"KeepAlive","Param":{"Result":true},"Seq":null},"msg":"success"})"}},
        {"Seq and Class of any type are copied",
         R"({"Method":"KeepAlive","Seq":"x\u00e9","Class":{"b":1,"a":[2]}})",
         {QString::fromUtf8(
             R"(send:{"code":0,"data":{"Class":{"a":[2],"b":1},"Method":"KeepAlive","Param":{"Result":true},"Seq":"x)"
             "\xc3\xa9"
             R"("},"msg":"success"})")}},
        {"reboot: the action comes before the acknowledgement",
         R"({"Method":"Reboot","Seq":1,"Class":"System","Param":{"SerialNumber":"SN-A"}})",
         {"reboot:SN-A",
          R"(send:{"code":0,"data":{"Class":"System","Method":"Reboot","Param":{"Result":true},"Seq":1},"msg":"success"})"}},
        {"reboot without a serial", R"({"Method":"Reboot","Seq":1,"Param":{}})", {}},
        {"reboot with a numeric serial", R"({"Method":"Reboot","Seq":1,"Param":{"SerialNumber":5}})", {}},
        {"upgrade",
         up.arg(kMd5, "https://cdn.example/fw/a.bin", "2"),
         {QStringLiteral("update:SN-A|2|https://cdn.example/fw/a.bin|") + kMd5, ackUp}},
        {"upgrade with destination 65535",
         up.arg(kMd5, "https://cdn.example/a.bin", "65535"),
         {QStringLiteral("update:SN-A|65535|https://cdn.example/a.bin|") + kMd5, ackUp}},
        {"upgrade over plain http from this computer",
         up.arg(kMd5, "http://127.0.0.1:8080/a.bin", "2"),
         {QStringLiteral("update:SN-A|2|http://127.0.0.1:8080/a.bin|") + kMd5, ackUp}},
        {"upgrade over plain http from another host is refused with its reason",
         up.arg(kMd5, "http://cdn.example/a.bin", "2"),
         {refusedUp("the package address cannot be fetched: plain http is used only on this computer; the service "
                    "must be reached over https")}},
        {"upgrade to destination 0", up.arg(kMd5, "https://cdn.example/a.bin", "0"),
         {refusedUp("the destination names no unit")}},
        {"upgrade with a text destination", up.arg(kMd5, "https://cdn.example/a.bin", "\"2\""), {}},
        {"upgrade with a fractional destination", up.arg(kMd5, "https://cdn.example/a.bin", "2.5"), {}},
        {"upgrade with a boolean destination", up.arg(kMd5, "https://cdn.example/a.bin", "true"), {}},
        {"upgrade with destination 65536", up.arg(kMd5, "https://cdn.example/a.bin", "65536"),
         {refusedUp("the destination 65536 does not fit 16 bits")}},
        {"upgrade with a negative destination", up.arg(kMd5, "https://cdn.example/a.bin", "-1"),
         {refusedUp("the destination -1 does not fit 16 bits")}},
        {"upgrade from a local path", up.arg(kMd5, "/etc/passwd", "2"), {refusedUp(notWeb)}},
        {"upgrade from a file address", up.arg(kMd5, "file:///tmp/fw.bin", "2"), {refusedUp(notWeb)}},
        {"upgrade from another scheme", up.arg(kMd5, "ftp://cdn.example/a.bin", "2"), {refusedUp(notWeb)}},
        {"upgrade from an upper-case scheme", up.arg(kMd5, "HTTPS://cdn.example/a.bin", "2"), {refusedUp(notWeb)}},
        {"upgrade from an address without host", up.arg(kMd5, "http:///a.bin", "2"), {refusedUp(notWeb)}},
        {"upgrade with a short MD5", up.arg("0123456789abcdef", "https://cdn.example/a.bin", "2"), {refusedUp(badMd5)}},
        {"upgrade with a non-hex MD5",
         up.arg("0123456789abcdef0123456789abcdeg", "https://cdn.example/a.bin", "2"),
         {refusedUp(badMd5)}},
        {"upgrade without MD5",
         R"({"Method":"CloudUpgrade","Seq":1,"Param":{"Url":"https://h/a","Destination":2,"SerialNumber":"SN-A"}})",
         {}},
        {"progress of a listed device",
         R"({"Method":"CloudProgress","Seq":12,"Class":"Upgrade","Param":{"SerialNumber":"SN-A"}})",
         {R"(send:{"data":{"Class":"Upgrade","Method":"CloudProgress","Param":{"schedule":42,"serialNumber":"SN-A"},"Seq":12}})"}},
        {"progress of an unknown device", R"({"Method":"CloudProgress","Seq":12,"Param":{"SerialNumber":"SN-Z"}})", {}},
        {"progress with a text Seq", R"({"Method":"CloudProgress","Seq":"12","Param":{"SerialNumber":"SN-A"}})", {}},
        {"lower-case method", R"({"Method":"keepalive","Seq":7})", {}},
        {"unknown method", R"({"Method":"Format","Seq":7})", {}},
        {"numeric method", R"({"Method":3,"Seq":7})", {}},
        {"no method", R"({"Seq":7})", {}},
        {"not JSON", "KeepAlive", {}},
        {"JSON with a comment", "{\"Method\":\"KeepAlive\" /* c */}", {}},
        {"an array", R"([{"Method":"KeepAlive"}])", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        handler.webSocketMessage(c.in);
        EXPECT_EQ(events, c.events);
    }
}

// Every refused order is answered with a non-zero code and its reason; a
// taken one keeps its acknowledgement, byte for byte.
TEST_F(Handler, RefusedOrdersAreAnsweredWithACodeAndTheirReason)
{
    handler.setOrderCheck([](const QString& sn, int dst, const QString&, const QString&) {
        return sn == QLatin1String("SN-A") && dst == 2 ? QStringLiteral("another package is being flashed to these units")
                                                       : QString();
    });
    const QString order = QStringLiteral(
        R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":%3,"Param":{"Md5":"%1","Url":"https://cdn.example/a.bin","Destination":%2,"SerialNumber":"SN-A"}})");
    events.clear();
    handler.webSocketMessage(order.arg(QLatin1String(kMd5)).arg(2).arg(4));
    handler.webSocketMessage(order.arg(QLatin1String(kMd5)).arg(3).arg(5));
    const QStringList expected = {
        R"(send:{"code":1,"data":{"Class":"Upgrade","Method":"CloudUpgrade","Param":{"Reason":"another package is being flashed to these units","Result":false},"Seq":4},"msg":"refused"})",
        QStringLiteral("update:SN-A|3|https://cdn.example/a.bin|") + kMd5,
        R"(send:{"code":0,"data":{"Class":"Upgrade","Method":"CloudUpgrade","Param":{"Result":true},"Seq":5},"msg":"success"})",
    };
    EXPECT_EQ(events, expected);
}

// A progress question needs only "SerialNumber" and "Seq": an optional
// member that is missing, mistyped or null is left out and the plain
// question is answered; a well-typed one names the order.
TEST_F(Handler, ProgressQuestionTakesOnlyWellTypedOptionalMembers)
{
    struct Asked
    {
        QString sn;
        int dst;
        QString url;
    };
    QList<Asked> asked;
    handler.setProgressSource([&asked](const QString& sn, int dst, const QString& url) {
        asked.append({sn, dst, url});
        MessageHandler::Progress p;
        p.schedule = 7;
        p.state = QStringLiteral("idle");
        return p;
    });
    struct Case
    {
        const char* extra;  // members after "SerialNumber"
        int dst;
        const char* url;
    };
    const Case cases[] = {
        {"", -1, ""},
        {R"(,"Destination":2)", 2, ""},
        {R"(,"Destination":"2")", -1, ""},
        {R"(,"Destination":null)", -1, ""},
        {R"(,"Destination":2.5)", -1, ""},
        {R"(,"Destination":true)", -1, ""},
        {R"(,"Destination":[2])", -1, ""},
        {R"(,"Destination":70000)", 0x10000, ""},
        {R"(,"Destination":-3)", 0x10000, ""},
        {R"(,"Destination":18446744073709551615)", 0x10000, ""},
        {R"(,"Url":"https://cdn.example/a.bin")", -1, "https://cdn.example/a.bin"},
        {R"(,"Url":null)", -1, ""},
        {R"(,"Url":5)", -1, ""},
        {R"(,"Url":{"a":1})", -1, ""},
        {R"(,"Destination":"2","Url":null)", -1, ""},
        {R"(,"Destination":2,"Url":null)", 2, ""},
        {R"(,"Destination":"2","Url":"https://cdn.example/a.bin")", -1, "https://cdn.example/a.bin"},
    };
    const QString answer = QStringLiteral(
        R"(send:{"data":{"Class":"Upgrade","Method":"CloudProgress","Param":{"schedule":7,"serialNumber":"SN-A","state":"idle"},"Seq":13}})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        events.clear();
        asked.clear();
        handler.webSocketMessage(
            QStringLiteral(R"({"Method":"CloudProgress","Seq":13,"Param":{"SerialNumber":"SN-A"%1}})").arg(c.extra));
        EXPECT_EQ(events, QStringList{answer});
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].sn, QStringLiteral("SN-A"));
        EXPECT_EQ(asked[0].dst, c.dst);
        EXPECT_EQ(asked[0].url, QString::fromLatin1(c.url));
    }
    // The required members still decide whether there is an answer at all.
    for (const char* in : {R"({"Method":"CloudProgress","Seq":13,"Param":{"Destination":2}})",
                           R"({"Method":"CloudProgress","Seq":13,"Param":{"SerialNumber":null}})",
                           R"({"Method":"CloudProgress","Seq":null,"Param":{"SerialNumber":"SN-A"}})"}) {
        SCOPED_TRACE(in);
        events.clear();
        handler.webSocketMessage(QString::fromLatin1(in));
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(Handler, UnknownMethodIsLoggedByName)
{
    g_debug.clear();
    QtMessageHandler old = qInstallMessageHandler(recordDebug);
    handler.webSocketMessage(QStringLiteral(R"({"Method":"Format"})"));
    qInstallMessageHandler(old);
    EXPECT_TRUE(g_debug.contains(
        QStringLiteral(R"(MessageHandler::webSocketMessage "Method": "Format" does not match a handler funtion)")))
        << g_debug.join(" | ").toStdString();
    EXPECT_TRUE(sent.isEmpty());
}

QStringList g_all;
void recordAll(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_all << msg;
}

// A message nested deeper than any real one (the answer copies "Class" and
// "Seq") is refused before it is parsed, with one line naming the link.
TEST_F(Handler, DeeplyNestedMessageIsRefusedWithOneLine)
{
    const QString deep = QStringLiteral(R"({"Method":"KeepAlive","Seq":1,"Class":)") + QString(100000, QLatin1Char('['))
        + QString(100000, QLatin1Char(']')) + QLatin1Char('}');
    g_all.clear();
    QtMessageHandler old = qInstallMessageHandler(recordAll);
    handler.webSocketMessage(deep);
    // Just within the limit it is still answered.
    handler.webSocketMessage(QStringLiteral(R"({"Method":"KeepAlive","Seq":1,"Class":)") + QString(63, QLatin1Char('['))
                             + QString(63, QLatin1Char(']')) + QLatin1Char('}'));
    qInstallMessageHandler(old);
    ASSERT_EQ(g_all.size(), 1) << g_all.join(" | ").left(400).toStdString();
    EXPECT_TRUE(g_all[0].contains(QStringLiteral("room link"))) << g_all[0].toStdString();
    EXPECT_TRUE(g_all[0].contains(QStringLiteral("refused"))) << g_all[0].toStdString();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral(R"("Class":)") + QString(63, QLatin1Char('['))));
}

// Whole messages are not logged: an order's signed address stays out.
TEST_F(Handler, WholeMessagesStayOutOfTheLog)
{
    g_all.clear();
    QtMessageHandler old = qInstallMessageHandler(recordAll);
    handler.webSocketMessage(
        QStringLiteral(
            R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":9,"Param":{"Md5":"%1","Url":"https://cdn.example/a.bin?X-Signature=s3cr3tSig","Destination":2,"SerialNumber":"SN-A"}})")
            .arg(QLatin1String(kMd5)));
    qInstallMessageHandler(old);
    EXPECT_FALSE(g_all.join(" | ").contains(QStringLiteral("s3cr3tSig"))) << g_all.join(" | ").toStdString();
    EXPECT_EQ(sent.size(), 1);
}

// A refused order's serial number is the peer's: in the log it starts no
// line of its own and is cut short, however long it is; the answer to the
// peer keeps its form.
TEST_F(Handler, RefusedOrderLogsItsSerialEscapedAndCut)
{
    const QString order = QStringLiteral(
        R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":9,"Param":{"Md5":"%1","Url":"https://cdn.example/a.bin","Destination":0,"SerialNumber":"%2"}})");
    const QString forged = QStringLiteral(R"(SN-A\n[2030-01-01 00:00:00.000] [Vyrnos] [info] forged)");
    const QString huge(8 * 1024 * 1024, QLatin1Char('9'));
    for (const QString& sn : {forged, huge}) {
        g_all.clear();
        sent.clear();
        QtMessageHandler old = qInstallMessageHandler(recordAll);
        handler.webSocketMessage(order.arg(QLatin1String(kMd5), sn));
        qInstallMessageHandler(old);
        ASSERT_EQ(g_all.size(), 1) << g_all.join(" | ").left(400).toStdString();
        const QString line = vyrnos::logLine(g_all[0]);  // as the log handler writes it
        EXPECT_TRUE(line.contains("refused")) << line.left(400).toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        EXPECT_LT(line.size(), 1000);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].contains(R"("Result":false)"));
    }
    // The huge one is refused for its size as the message is read.
    EXPECT_TRUE(g_all[0].contains(QStringLiteral("%1 bytes long").arg(huge.size()))) << g_all[0].toStdString();
}

// A method that names no handler is logged escaped; one beyond the bound
// of method names is refused, and its line is escaped and cut.
TEST_F(Handler, UnknownMethodIsLoggedEscapedAndCut)
{
    g_debug.clear();
    QtMessageHandler old = qInstallMessageHandler(recordDebug);
    handler.webSocketMessage(QStringLiteral(R"({"Method":"Fmt\r\nforged %1"})").arg(QString(40, QLatin1Char('m'))));
    qInstallMessageHandler(old);
    ASSERT_EQ(g_debug.size(), 1);
    const QString line = vyrnos::logLine(g_debug[0]);  // as the log handler writes it
    EXPECT_TRUE(line.startsWith(QStringLiteral(R"(MessageHandler::webSocketMessage "Method": "Fmt\r\nforged mmm)")))
        << line.left(200).toStdString();
    EXPECT_TRUE(sent.isEmpty());

    g_all.clear();
    old = qInstallMessageHandler(recordAll);
    handler.webSocketMessage(QStringLiteral(R"({"Method":"Fmt\r\nforged %1"})").arg(QString(100000, QLatin1Char('m'))));
    qInstallMessageHandler(old);
    ASSERT_EQ(g_all.size(), 1);
    const QString refused = vyrnos::logLine(g_all[0]);
    EXPECT_TRUE(refused.contains(QStringLiteral("refused"))) << refused.left(200).toStdString();
    EXPECT_FALSE(refused.contains(QLatin1Char('\n')));
    EXPECT_LT(refused.size(), 1000);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral(R"("Method":null)"))) << sent[0].toStdString();
}

// Every member a room message is read for, at its bound and beyond: at the
// bound the message is handled as any other; beyond, it is refused with
// the member's name and size (code 1), nothing is done with it and nothing
// of it beyond its bound is copied back. The members and their bounds are
// listed here by what each message is read for, not taken from the
// handler's table: a wrong bound there, or a member read and missing from
// it, fails.
TEST_F(Handler, EveryFieldIsHeldToItsBoundWhenTheMessageIsRead)
{
    using json = nlohmann::json;
    const std::map<std::string, json> base = {
        {"Reboot", {{"Class", "System"}, {"Method", "Reboot"}, {"Seq", 1}, {"Param", {{"SerialNumber", "SN-A"}}}}},
        {"KeepAlive", {{"Class", "System"}, {"Method", "KeepAlive"}, {"Seq", 1}}},
        {"CloudUpgrade",
         {{"Class", "Upgrade"},
          {"Method", "CloudUpgrade"},
          {"Seq", 1},
          {"Param",
           {{"Md5", kMd5}, {"Url", "https://cdn.example/a.bin"}, {"Destination", 2}, {"SerialNumber", "SN-A"}}}}},
        {"CloudProgress",
         {{"Class", "Upgrade"}, {"Method", "CloudProgress"}, {"Seq", 1}, {"Param", {{"SerialNumber", "SN-A"}}}}},
    };
    struct Member
    {
        std::string method;
        const char* name;
        bool inParam;
        bool copied;  // copied back as it came: counted as its compact JSON
        std::size_t bound;
    };
    // What a room message may hold: a method name well beyond the longest
    // one handled; "Class" (a word) and "Seq" (a number) as the room service
    // sends them; an MD5 is 32 hexadecimal digits; a serial number as long
    // as a USB string descriptor can make it in UTF-8, and a little more; a
    // package address signed for a content network.
    constexpr std::size_t kMethod = 64, kClass = 256, kSeq = 64, kMd5Size = 32, kSerial = 384, kUrl = 8192;
    std::vector<Member> members;
    for (const char* m : {"Reboot", "KeepAlive", "CloudUpgrade", "CloudProgress"})
        members.push_back({m, "Method", false, false, kMethod});
    // Acknowledged: their "Class" and "Seq" go back.
    for (const char* m : {"Reboot", "KeepAlive", "CloudUpgrade"}) {
        members.push_back({m, "Class", false, true, kClass});
        members.push_back({m, "Seq", false, true, kSeq});
    }
    members.push_back({"Reboot", "SerialNumber", true, false, kSerial});
    members.push_back({"CloudUpgrade", "Md5", true, false, kMd5Size});
    members.push_back({"CloudUpgrade", "Url", true, false, kUrl});
    members.push_back({"CloudUpgrade", "SerialNumber", true, false, kSerial});
    // A progress answer copies "Seq"; the question may name the order's package.
    members.push_back({"CloudProgress", "Seq", false, true, kSeq});
    members.push_back({"CloudProgress", "SerialNumber", true, false, kSerial});
    members.push_back({"CloudProgress", "Url", true, false, kUrl});

    // A value of the member's kind that takes n bytes as the bound counts them.
    const auto valueOf = [](const Member& f, std::size_t n) -> json {
        if (f.copied)
            return std::string(n - 2, 'c');  // its JSON text has the quotes too
        const std::string name = f.name;
        if (name == "Url")
            return "https://cdn.example/" + std::string(n - 20, 'a');
        if (name == "Md5") {
            std::string hex;
            while (hex.size() < n)
                hex += "0123456789abcdef";
            return hex.substr(0, n);
        }
        if (name == "Method")
            return "KeepAlive" + std::string(n - 9, 'e');
        return "SN-" + std::string(n - 3, 'A');
    };
    int handledReboots = 0;
    for (const Member& f : members) {
        const std::size_t sizes[] = {f.bound, f.bound + 1, 8u * 1024 * 1024};
        for (const std::size_t n : sizes) {
            SCOPED_TRACE(f.method + " " + f.name + " of " + std::to_string(n) + " bytes");
            json cmd = base.at(f.method);
            (f.inParam ? cmd["Param"] : cmd)[f.name] = valueOf(f, n);
            events.clear();
            handler.webSocketMessage(QString::fromStdString(cmd.dump()));
            const QString why = QStringLiteral("\"%1\" is %2 bytes long, more than %3")
                                    .arg(QLatin1String(f.name))
                                    .arg(qulonglong(n))
                                    .arg(qulonglong(f.bound));
            if (n <= f.bound) {
                EXPECT_FALSE(events.join('\n').contains(QStringLiteral("bytes long, more than")))
                    << events.join('\n').left(300).toStdString();
                // Handled as any other: a reboot of SN-A reaches it.
                const std::string field = f.name;
                if (f.method == "Reboot" && field != "Method" && field != "SerialNumber")
                    ++handledReboots;
                continue;
            }
            ASSERT_EQ(events.size(), 1) << events.join('\n').left(300).toStdString();
            ASSERT_TRUE(events[0].startsWith(QStringLiteral("send:")));
            const json answer = json::parse(events[0].mid(5).toStdString());
            EXPECT_EQ(answer["code"], 1);
            EXPECT_EQ(answer["msg"], "refused");
            EXPECT_EQ(answer["data"]["Param"]["Reason"], why.toStdString());
            EXPECT_EQ(answer["data"]["Param"]["Result"], false);
            EXPECT_EQ(answer["data"]["Method"], std::string(f.name) == "Method" ? json() : json(f.method));
            for (const char* copied : {"Class", "Seq"})
                EXPECT_EQ(answer["data"][copied], std::string(f.name) == copied ? json() : cmd[copied]);
            EXPECT_LT(events[0].size(), 1000);
        }
    }
    // Nothing beyond its bound reached the device.
    EXPECT_EQ(a.reboots, handledReboots);
    // The table holds no bound this list does not know of: a member read
    // anew is listed here with its bound.
    for (const MessageHandler::FieldBound& b : MessageHandler::fieldBounds()) {
        bool listed = false;
        for (const Member& m : members)
            listed = listed || ((!b.method || m.method == b.method) && std::string(m.name) == b.name);
        EXPECT_TRUE(listed) << (b.method ? b.method : "every message") << " " << b.name;
    }
}

// A reboot is refused with the reason that holds: a device being
// upgraded (downloading or flashing) says so, an absent or unplugged one
// says that.
TEST_F(Handler, ARefusedRebootSaysWhyByTheDevicesState)
{
    RoomDevice gone("SN-G", "JTK477", "Room Hub", "1.0.3", AbstractDevice::Offline);
    devices.appendDevice(&gone);
    struct Case
    {
        const char* sn;
        int state;
        const char* reason;  // nullptr: rebooted
    };
    const Case cases[] = {
        {"SN-A", AbstractDevice::Online, nullptr},
        {"SN-A", AbstractDevice::Updating, "the device is being upgraded"},
        {"SN-A", AbstractDevice::Downloading, "the device is being upgraded"},
        {"SN-G", AbstractDevice::Offline, "the device is not connected"},
        {"SN-Z", AbstractDevice::Online, "no device with this serial number is here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sn) + " in state " + std::to_string(c.state));
        if (QLatin1String(c.sn) == QLatin1String("SN-A"))
            a.state = c.state;
        events.clear();
        handler.webSocketMessage(
            QStringLiteral(R"({"Class":"System","Method":"Reboot","Seq":4,"Param":{"SerialNumber":"%1"}})")
                .arg(QLatin1String(c.sn)));
        if (!c.reason) {
            EXPECT_EQ(events.value(0), QStringLiteral("reboot:") + c.sn);
            continue;
        }
        EXPECT_EQ(
            events,
            QStringList{
                QStringLiteral(
                    R"(send:{"code":1,"data":{"Class":"System","Method":"Reboot","Param":{"Reason":"%1","Result":false},"Seq":4},"msg":"refused"})")
                    .arg(QLatin1String(c.reason))});
    }
}

namespace {

// What the refusal lines tell, read as a person would: each refusal line
// counts one, and a line "refused N more times" or "N more refusals"
// counts N. Per reason (the text after "refused N more time(s) in the last
// ... s: " or after " refused: "), and the refusals no reason was given for.
struct RefusalsTold
{
    std::map<QString, qint64> byReason;
    qint64 others = 0;
    qint64 total = 0;
    qint64 bytes = 0;
};

RefusalsTold readRefusalLines(const QStringList& lines)
{
    static const QRegularExpression counted(QStringLiteral(" refused (\\d+) more times? in the last \\d+ s: (.*)$"));
    static const QRegularExpression others(QStringLiteral(": (\\d+) more refusals? in the last \\d+ s"));
    RefusalsTold told;
    for (const QString& l : lines) {
        const QString line = vyrnos::logLine(l);
        told.bytes += line.toUtf8().size();
        const QRegularExpressionMatch c = counted.match(line);
        const QRegularExpressionMatch o = others.match(line);
        if (c.hasMatch()) {
            told.byReason[c.captured(2)] += c.captured(1).toLongLong();
            told.total += c.captured(1).toLongLong();
        } else if (o.hasMatch()) {
            told.others += o.captured(1).toLongLong();
            told.total += o.captured(1).toLongLong();
        } else if (line.contains(QStringLiteral(" refused: "))) {
            told.byReason[line.mid(line.indexOf(QStringLiteral(" refused: ")) + 10)] += 1;
            told.total += 1;
        }
    }
    return told;
}

}  // namespace

// A peer flooding refused orders cannot push the log's history out: 100,000
// refusals of many sorts give a few lines (one for each reason's first
// refusal, one count per reason when the log goes), and every refusal is
// told: the counts add up to what was sent, reason by reason.
TEST(RefusalLog, AFloodOfRefusedOrdersIsFoldedAndEveryRefusalCounted)
{
    DeviceManager devices;
    auto handler = std::make_unique<MessageHandler>();
    handler->setDeviceManager(&devices);
    handler->setSendFunction([](const QString&) {});
    g_all.clear();
    QtMessageHandler old = qInstallMessageHandler(recordAll);

    const QString up = QStringLiteral(
        R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":%5,"Param":{"Md5":"%1","Url":"%2","Destination":%3,"SerialNumber":"%4"}})");
    const QString reboot = QStringLiteral(R"({"Class":"System","Method":"Reboot","Seq":%2,"Param":{"SerialNumber":"%1"}})");
    const QString badMd5 = QStringLiteral("the MD5 is not 32 hexadecimal digits");
    const QString notWeb = QStringLiteral("the package address is not an http(s) address");
    const QString noUnit = QStringLiteral("the destination names no unit");
    const QString nobody = QStringLiteral("reboots are not carried out here");
    // Orders of every sort, each refused for a reason known here; some
    // sorts have as many reasons as values (a destination beyond 16 bits, a
    // serial number beyond its bound says its length).
    std::mt19937 rng(20261216);
    std::map<QString, qint64> sentFor;  // the reasons with one text
    qint64 sent = 0;
    const auto sn = [&rng] { return QStringLiteral("SN-%1").arg(rng() % 100000); };
    for (int i = 0; i < 100000; ++i) {
        const int sort = i < 4 ? i : int(rng() % 6);
        const QString md5 = QLatin1String(kMd5);
        switch (sort) {
        case 0:
            handler->webSocketMessage(up.arg(md5.left(int(rng() % 32)), "https://cdn.example/a.bin", "2", sn()).arg(i));
            ++sentFor[badMd5];
            break;
        case 1:
            handler->webSocketMessage(up.arg(md5, QStringLiteral("/tmp/%1.bin").arg(rng()), "2", sn()).arg(i));
            ++sentFor[notWeb];
            break;
        case 2:
            handler->webSocketMessage(up.arg(md5, "https://cdn.example/a.bin", "0", sn()).arg(i));
            ++sentFor[noUnit];
            break;
        case 3:
            handler->webSocketMessage(reboot.arg(sn()).arg(i));
            ++sentFor[nobody];
            break;
        case 4:
            handler->webSocketMessage(
                up.arg(md5, "https://cdn.example/a.bin", QString::number(65536 + rng() % 1000000), sn()).arg(i));
            break;
        default:
            handler->webSocketMessage(
                up.arg(md5, "https://cdn.example/a.bin", "2", QString(385 + int(rng() % 5000), QLatin1Char('S'))).arg(i));
            break;
        }
        ++sent;
        // Orders that are taken in between change nothing.
        if (i % 1000 == 0)
            handler->webSocketMessage(QStringLiteral(R"({"Method":"KeepAlive","Seq":1,"Class":"System"})"));
    }
    const int duringFlood = g_all.size();
    handler.reset();  // the program ends: the counts are written
    qInstallMessageHandler(old);

    const RefusalsTold told = readRefusalLines(g_all);
    EXPECT_EQ(told.total, sent) << "every refusal is logged or counted";
    for (const auto& [reason, n] : sentFor)
        EXPECT_EQ(told.byReason.count(reason) ? told.byReason.at(reason) : 0, n) << reason.toStdString();
    EXPECT_LE(duringFlood, 64) << g_all.mid(0, 80).join('\n').left(4000).toStdString();
    EXPECT_LE(g_all.size(), 2 * duringFlood + 1);
    EXPECT_LT(told.bytes, 64 * 1024) << "a small part of a log file";
}

// A count is written when its period ends, and a reason still refused goes
// on being counted, period after period, without a line of its own.
TEST(RefusalLog, CountsAreWrittenAtTheEndOfEachPeriod)
{
    DeviceManager devices;
    MessageHandler handler;
    handler.setDeviceManager(&devices);
    handler.setSendFunction([](const QString&) {});
    handler.setRefusalLogPeriod(1000);
    const QString order = QStringLiteral(
        R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":1,"Param":{"Md5":"%1","Url":"https://cdn.example/a.bin","Destination":0,"SerialNumber":"SN-%2"}})");
    g_all.clear();
    QtMessageHandler old = qInstallMessageHandler(recordAll);
    for (int i = 0; i < 5; ++i)
        handler.webSocketMessage(order.arg(QLatin1String(kMd5)).arg(i));
    const int first = g_all.size();
    const bool counted = waitUntil([] { return g_all.size() > 1; }, 20000);
    const QStringList afterFirst = g_all;
    for (int i = 0; i < 3; ++i)
        handler.webSocketMessage(order.arg(QLatin1String(kMd5)).arg(i));
    const int inSecond = g_all.size();
    const bool countedAgain = waitUntil([&] { return g_all.size() > inSecond; }, 20000);
    qInstallMessageHandler(old);
    EXPECT_EQ(first, 1);
    ASSERT_TRUE(counted);
    ASSERT_EQ(afterFirst.size(), 2) << afterFirst.join('\n').toStdString();
    EXPECT_TRUE(afterFirst[1].contains(QStringLiteral("remote upgrade refused 4 more times in the last")))
        << afterFirst[1].toStdString();
    EXPECT_TRUE(afterFirst[1].endsWith(QStringLiteral(": the destination names no unit")))
        << afterFirst[1].toStdString();
    EXPECT_EQ(inSecond, 2) << "still folded: no line of its own";
    ASSERT_TRUE(countedAgain);
    EXPECT_TRUE(g_all.last().contains(QStringLiteral("refused 3 more times"))) << g_all.last().toStdString();
}

// Generated arrangements of devices listed under one serial number, in
// every state, of kinds that can or cannot restart and that take or refuse
// the restart: a reboot order reaches one device only or is refused, and
// its answer says what became of it.
TEST(RebootOrder, ReachesOneDeviceOrIsRefusedAndTheAnswerFollowsTheResult)
{
    std::mt19937 rng(6101);
    const int states[] = {AbstractDevice::Offline, AbstractDevice::Online, AbstractDevice::Updating,
                          AbstractDevice::Downloading};
    for (int run = 0; run < 600; ++run) {
        DeviceManager devices;
        DeviceCloudService service;
        MessageHandler handler;
        std::vector<std::unique_ptr<RoomDevice>> listed;
        service.setDeviceManager(&devices);
        service.connectHandler(&handler);
        QStringList sent;
        handler.setSendFunction([&sent](const QString& t) { sent << t; });

        const int n = int(rng() % 4);  // 0: nothing listed under the number
        std::string trail;
        for (int i = 0; i < n; ++i) {
            auto d = std::make_unique<RoomDevice>("SN-D", "JTK477", "Room Hub", "1.0");
            d->state = states[rng() % 4];
            d->canReboot = rng() % 4 != 0;
            d->rebootResult = rng() % 4 == 0 ? -5 : 0;
            trail += "[" + std::to_string(d->state) + (d->canReboot ? "" : " no-reboot")
                + (d->rebootResult ? " refuses" : "") + "] ";
            devices.appendDevice(d.get());
            listed.push_back(std::move(d));
        }
        // Another device under another number is never touched.
        RoomDevice other("SN-O", "JTK477", "Room Hub", "1.0");
        devices.appendDevice(&other);
        SCOPED_TRACE(trail);

        handler.webSocketMessage(R"({"Class":"System","Method":"Reboot","Seq":3,"Param":{"SerialNumber":"SN-D"}})");
        ASSERT_EQ(sent.size(), 1);
        const nlohmann::json answer = nlohmann::json::parse(sent[0].toStdString());

        // What the user needs: one connected device under the number, not
        // being upgraded, that can restart and takes it, is restarted and
        // the answer is a success; anything else restarts nothing more and
        // is refused.
        std::vector<RoomDevice*> connected;
        for (const auto& d : listed)
            if (d->state != AbstractDevice::Offline)
                connected.push_back(d.get());
        RoomDevice* target = connected.size() == 1 ? connected[0] : nullptr;
        const bool upgrading = target
            && (target->state == AbstractDevice::Updating || target->state == AbstractDevice::Downloading);
        const bool tried = target && !upgrading && target->canReboot;
        const bool done = tried && target->rebootResult == 0;

        int reboots = 0;
        for (const auto& d : listed) {
            reboots += d->reboots;
            if (d.get() != target || !tried) {
                EXPECT_EQ(d->reboots, 0);
            }
        }
        EXPECT_EQ(reboots, tried ? 1 : 0);
        EXPECT_EQ(other.reboots, 0);
        EXPECT_EQ(answer["code"], done ? 0 : 1) << sent[0].toStdString();
        EXPECT_EQ(answer["msg"], done ? "success" : "refused");
        EXPECT_EQ(answer["data"]["Param"]["Result"], done);
        if (!done) {
            const std::string reason = answer["data"]["Param"]["Reason"].get<std::string>();
            EXPECT_FALSE(reason.empty());
            if (connected.size() > 1) {
                EXPECT_NE(reason.find("have this serial number"), std::string::npos) << reason;
            }
            if (upgrading) {
                EXPECT_EQ(reason, "the device is being upgraded");
            }
        }
        if (HasFailure())
            return;
    }
}

TEST(Builder, NotificationCounterRunsTo255ThenWrapsToZero)
{
    MessageBuilder b;
    auto seqOf = [](const QString& text) {
        const int at = text.lastIndexOf(QStringLiteral("\"Seq\":"));
        return text.mid(at + 6).chopped(2).toInt();
    };
    const QString first = b.buildDeviceListNotify(nullptr, QString());
    int previous = seqOf(first);
    EXPECT_GE(previous, 0);
    bool wrapped = false;
    for (int i = 0; i < 300; ++i) {
        const int seq = seqOf(b.buildDeviceListNotify(nullptr, QString()));
        if (previous == 255) {
            EXPECT_EQ(seq, 0);
            wrapped = true;
        } else {
            EXPECT_EQ(seq, previous + 1);
        }
        previous = seq;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(MessageBuilder::nextNotifySeq(), uint8_t(previous + 1));
    // Another builder shares the counter.
    MessageBuilder other;
    EXPECT_EQ(seqOf(other.buildDeviceListNotify(nullptr, QString())), uint8_t(previous + 1));
}

TEST(Builder, DeviceListHasEveryListedDeviceWithItsUnits)
{
    auto list = std::make_shared<DeviceList>();
    RoomDevice hub("H1", "JTK477", "Hub \xe4\xb8\xad", "2.1");
    RoomDevice mic1("M1", "JTK478", "Mic", "1.1", 1);
    RoomDevice mic2("M2", "JTK478", "Mic", "1.2", 0);
    hub.setUnits({&mic1, &mic2});
    RoomDevice offline("C1", "ZQ67", "Camera", "3.0", 0);  // offline, no cascade list
    list->reset({&hub, nullptr, &offline});

    MessageBuilder b;
    const uint8_t seq = MessageBuilder::nextNotifySeq();
    const QString text = b.buildDeviceListNotify(list, QStringLiteral("room-7"));
    const QString expected
        = QString::fromUtf8(
              R"({"notify":{"Class":"System","Method":"Subscribe","Param":{"DeviceList":[)"
              R"({"DevSN":"H1","DeviceList":[)"
              R"({"DevSN":"M1","DeviceModel":"JTK478","DeviceNme":"Mic","DeviceState":1,"Version":"1.1"},)"
              R"({"DevSN":"M2","DeviceModel":"JTK478","DeviceNme":"Mic","DeviceState":0,"Version":"1.2"}],)"
              R"("DeviceModel":"JTK477","DeviceNme":"Hub )"
              "\xe4\xb8\xad"
              R"(","DeviceState":1,"DiskInfo":[],"Network":[],"RoomId":"room-7","Version":"2.1"},)"
              R"({"DevSN":"C1","DeviceList":[],"DeviceModel":"ZQ67","DeviceNme":"Camera","DeviceState":0,"DiskInfo":[],"Network":[],"RoomId":"room-7","Version":"3.0"}],)"
              R"("Name":"GetDeviceList"},"Seq":%1}})")
              .arg(seq);
    EXPECT_EQ(text, expected);
}

TEST(Builder, ProgressAnswer)
{
    MessageBuilder b;
    EXPECT_EQ(
        b.buildCloudProgress(QStringLiteral("S\"1"), 100, 3),
        QStringLiteral(
            R"({"data":{"Class":"Upgrade","Method":"CloudProgress","Param":{"schedule":100,"serialNumber":"S\"1"},"Seq":3}})"));
}

}  // namespace
