// The room link against services that break the protocol, generated: a
// handshake that never ends or answers wrong, a refusal on a connection
// kept open, an answer that never comes, pings at full speed to a peer that
// never reads, floods of tiny messages, a message of countless members.
// Every such connection ends, is said and retried; memory stays within its
// bounds and the event loop keeps its turn.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <memory>

#include "cloud/messagehandler.h"
#include "testsupport.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The longest the event loop went without its turn: a timer ticking every
// 10 ms on it, and the gap between two ticks beyond the 10 ms.
class TurnWatch
{
public:
    TurnWatch()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_worstMs = qMax(m_worstMs, m_since.nsecsElapsed() / 1e6 - 10);
            m_since.restart();
        });
        m_since.start();
        m_tick.start();
    }
    double worstMs() const { return qMax(m_worstMs, m_since.nsecsElapsed() / 1e6 - 10); }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    double m_worstMs = 0;
};

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_log.append(msg);
}

struct LogCapture
{
    LogCapture()
    {
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    int count(const QString& part) const { return g_log.filter(part).size(); }
    QtMessageHandler previous;
};

// The unit over and over, capBytes in all (a whole number of units when
// it is one): for a stream, the cap keeps a broken program from taking the
// machine with it.
std::function<QByteArray()> endless(QByteArray unit, qint64 capBytes)
{
    auto written = std::make_shared<qint64>(0);
    QByteArray chunk;
    while (chunk.size() < 64 * 1024)
        chunk += unit;
    return [chunk, written, capBytes] {
        const qint64 left = capBytes - *written;
        if (left <= 0)
            return QByteArray();
        *written += qMin<qint64>(left, chunk.size());
        return left < chunk.size() ? chunk.left(int(left)) : chunk;
    };
}

class RoomBoundsTest : public CloudFixture
{
protected:
    std::unique_ptr<SessionManager> linkTo(const QString& base, int connectMs = 30000)
    {
        host->cfg[QStringLiteral("web_socket_url")] = base;
        host->cfg[QStringLiteral("room_id")] = QStringLiteral("7");
        auto s = makeSession(false);
        s->setReconnectInterval(200);
        s->setConnectTimeout(connectMs);
        s->init();
        return s;
    }
};

// Every way a connection can fail to become a link ends it: said in the
// log, reported as disconnected and tried again after the interval, while
// what the service sent stays within the header's bound.
TEST_F(RoomBoundsTest, EveryFailedConnectionEndsIsSaidAndRetried)
{
    struct Case
    {
        const char* name;
        fake::RawRoomPeer::Script script;
        const char* said;
    };
    const qint64 cap = 768 * kMiB;
    const Case cases[] = {
        {"no answer", [](QTcpSocket*, const QByteArray&) {}, "not answered within"},
        {"403 on a connection kept open",
         [](QTcpSocket* link, const QByteArray&) {
             link->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nforbidden");
         },
         "403"},
        {"200 on a connection kept open",
         [](QTcpSocket* link, const QByteArray&) { link->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); },
         "200"},
        {"wrong accept, then a stream",
         [cap](QTcpSocket* link, const QByteArray& key) {
             QByteArray answer = fake::RawRoomPeer::acceptAnswer(key + "x");
             link->write(answer);
             fake::RawRoomPeer::pump(link, endless(fake::RawRoomPeer::frame(0x1, QByteArray(100, 'a')), cap));
         },
         "Sec-WebSocket-Accept"},
        {"a 101 whose header never ends",
         [cap](QTcpSocket* link, const QByteArray&) {
             link->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n");
             fake::RawRoomPeer::pump(link, endless("X-Pad: " + QByteArray(57, 'p') + "\r\n", cap));
         },
         "header runs over"},
        {"a header line that never ends",
         [cap](QTcpSocket* link, const QByteArray&) {
             link->write("HTTP/1.1 101 Switching Protocols\r\nX-Pad: ");
             fake::RawRoomPeer::pump(link, endless(QByteArray(64, 'p'), cap));
         },
         "header runs over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::RawRoomPeer peer(c.script);
        ASSERT_TRUE(peer.listening());
        LogCapture log;
        PeakMemory memory;
        auto s = linkTo(peer.base(), 1500);
        QSignalSpy conn(s.get(), &SessionManager::connected);
        QSignalSpy disc(s.get(), &SessionManager::disconnected);
        qint64 growth = 0;
        const bool retried = waitUntil(
            [&] {
                growth = memory.growth();
                return (disc.count() >= 2 && peer.connections() >= 3) || growth > 600 * kMiB;
            },
            30000);
        EXPECT_TRUE(retried) << "ended " << disc.count() << " times, " << peer.connections() << " connections";
        EXPECT_LT(growth, 96 * kMiB);
        EXPECT_EQ(conn.count(), 0);
        EXPECT_GE(log.count(QStringLiteral("the room link ended:")), 1) << g_log.join('\n').left(2000).toStdString();
        EXPECT_GE(log.count(QString::fromLatin1(c.said)), 1) << g_log.join('\n').left(2000).toStdString();
        s.reset();
    }
}

// A service that pings at full speed and never reads: the answers waiting
// to be written are bounded, and the link ends, said, and comes back.
TEST_F(RoomBoundsTest, AnswersToPingsThatAreNeverReadEndTheLink)
{
    const qint64 cap = 2048 * kMiB;
    fake::RawRoomPeer peer([cap](QTcpSocket* link, const QByteArray& key) {
        link->write(fake::RawRoomPeer::acceptAnswer(key));
        fake::RawRoomPeer::stopReading(link);
        QByteArray payload(125, Qt::Uninitialized);
        for (char& b : payload)
            b = char(QRandomGenerator::global()->bounded(256));
        fake::RawRoomPeer::pump(link, endless(fake::RawRoomPeer::frame(0x9, payload), cap));
    });
    ASSERT_TRUE(peer.listening());
    LogCapture log;
    PeakMemory memory;
    TurnWatch turns;
    auto s = linkTo(peer.base());
    QSignalSpy conn(s.get(), &SessionManager::connected);
    QSignalSpy disc(s.get(), &SessionManager::disconnected);
    qint64 growth = 0;
    const bool ended = waitUntil(
        [&] {
            growth = memory.growth();
            return (disc.count() >= 1 && conn.count() >= 2) || growth > 600 * kMiB;
        },
        60000);
    EXPECT_TRUE(ended) << "connected " << conn.count() << ", ended " << disc.count();
    EXPECT_LT(growth, 160 * kMiB);
    EXPECT_LT(turns.worstMs(), 1500);
    EXPECT_GE(log.count(QStringLiteral("reads nothing")), 1) << g_log.join('\n').left(2000).toStdString();
    s.reset();
}

// Floods of empty and one-character messages: each costs what it keeps,
// the window keeps its turn and every message is handed on as it came.
TEST_F(RoomBoundsTest, FloodsOfTinyMessagesKeepTheWindowAnswering)
{
    struct Case
    {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {{"empty", QByteArray()}, {"one character", QByteArray("1")}};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Every message is an allocation, many times slower under a sanitizer.
    constexpr qint64 kFlood = 200000;
#else
    constexpr qint64 kFlood = 8000000;
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray unit = fake::RawRoomPeer::frame(0x1, c.text);
        fake::RawRoomPeer peer([unit](QTcpSocket* link, const QByteArray& key) {
            link->write(fake::RawRoomPeer::acceptAnswer(key));
            fake::RawRoomPeer::pump(link, endless(unit, unit.size() * kFlood));
        });
        ASSERT_TRUE(peer.listening());
        PeakMemory memory;
        auto s = linkTo(peer.base());
        qint64 got = 0;
        bool same = true;
        QObject::connect(s.get(), &SessionManager::textMessageReceived, [&](const QString& msg) {
            ++got;
            same = same && msg == QString::fromLatin1(c.text);
        });
        QSignalSpy disc(s.get(), &SessionManager::disconnected);
        std::unique_ptr<TurnWatch> turns;
        qint64 growth = 0;
        const bool all = waitUntil(
            [&] {
                if (!turns && got > 0)
                    turns = std::make_unique<TurnWatch>();
                growth = memory.growth();
                return got >= kFlood || growth > 600 * kMiB || disc.count() > 0;
            },
            90000);
        EXPECT_TRUE(all && got == kFlood) << got << " of " << kFlood << " handed on";
        EXPECT_TRUE(same);
        EXPECT_EQ(disc.count(), 0);
        EXPECT_LT(growth, 160 * kMiB);
        ASSERT_TRUE(turns);
        EXPECT_LT(turns->worstMs(), 1500);
        s.reset();
    }
}

// A message's members are counted as it arrives: one of a few thousand
// arrives whole; a 16 MiB one of millions is refused before it is built,
// the window keeps its turn and the link comes back.
TEST_F(RoomBoundsTest, AMessageOfCountlessMembersIsRefusedAsItArrives)
{
    struct Case
    {
        const char* name;
        int members;
        int frameBytes;
        bool arrives;
    };
    const int huge = 16 * 1024 * 1024 / 2 - 8;
    const Case cases[] = {
        {"a few thousand members", 5000, 1 << 20, true},
        {"millions in one frame", huge, 1 << 30, false},
        {"millions in many frames", huge, 256 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = "[";
        for (int i = 0; i < c.members; ++i)
            text += i ? ",0" : "0";
        text += "]";
        ASSERT_LE(text.size(), 16 * 1024 * 1024);
        auto sent = std::make_shared<std::atomic<bool>>(false);
        fake::RawRoomPeer peer([text, frameBytes = c.frameBytes, sent](QTcpSocket* link, const QByteArray& key) {
            link->write(fake::RawRoomPeer::acceptAnswer(key));
            if (sent->exchange(true))
                return;
            QByteArray frames;
            for (int at = 0; at < text.size(); at += frameBytes) {
                const QByteArray piece = text.mid(at, frameBytes);
                frames += fake::RawRoomPeer::frame(at ? 0x0 : 0x1, piece, at + frameBytes >= text.size());
            }
            link->write(frames);
        });
        ASSERT_TRUE(peer.listening());
        LogCapture log;
        PeakMemory memory;
        TurnWatch turns;
        auto s = linkTo(peer.base());
        MessageHandler handler;
        handler.setSendFunction([](const QString&) {});
        QObject::connect(s.get(), &SessionManager::textMessageReceived, &handler, &MessageHandler::webSocketMessage);
        QStringList got;
        QObject::connect(s.get(), &SessionManager::textMessageReceived, [&](const QString& m) { got << m; });
        QSignalSpy conn(s.get(), &SessionManager::connected);
        qint64 growth = 0;
        const bool done = waitUntil(
            [&] {
                growth = memory.growth();
                return (c.arrives ? got.size() == 1 : conn.count() >= 2) || growth > 600 * kMiB;
            },
            30000);
        settle(50);
        EXPECT_TRUE(done);
        EXPECT_LT(turns.worstMs(), 1500);
        if (c.arrives) {
            ASSERT_EQ(got.size(), 1);
            EXPECT_EQ(got[0], QString::fromLatin1(text));
        } else {
            EXPECT_TRUE(got.isEmpty());
            EXPECT_LT(growth, 160 * kMiB);
            EXPECT_EQ(log.count(QStringLiteral("members was refused")), 1) << g_log.join('\n').left(2000).toStdString();
        }
        s.reset();
    }
}

// A wss link speaks TLS before anything else; a service that takes the
// connection and never answers its TLS greeting has it end after the
// connect time, said, and tried again.
TEST_F(RoomBoundsTest, ASecureLinkWhoseHandshakeNeverEndsIsRetried)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> greetings;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* link = server.nextPendingConnection()) {
            greetings.append(QByteArray());
            const int at = greetings.size() - 1;
            QObject::connect(link, &QTcpSocket::readyRead, [&greetings, at, link] { greetings[at] += link->readAll(); });
        }
    });
    LogCapture log;
    auto s = linkTo(QStringLiteral("wss://127.0.0.1:%1").arg(server.serverPort()), 800);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    QSignalSpy disc(s.get(), &SessionManager::disconnected);
    ASSERT_TRUE(waitUntil([&] { return disc.count() >= 1 && greetings.size() >= 2; }, 20000));
    EXPECT_EQ(conn.count(), 0);
    // A TLS handshake record, not a request in clear text.
    ASSERT_GE(greetings[0].size(), 2);
    EXPECT_EQ(greetings[0][0], char(0x16));
    EXPECT_EQ(greetings[0][1], char(0x03));
    EXPECT_GE(log.count(QStringLiteral("not made within 800 ms")), 1) << g_log.join('\n').left(2000).toStdString();
    s.reset();
}

}  // namespace
