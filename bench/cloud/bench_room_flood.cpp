// cloud.room_flood_ratio: the time the program takes to answer a flood of
// room upgrade orders (10,000, for devices that are not here, with repeats
// and the settle pass that follows) against as many KeepAlives, through the
// facade's own message handler and upgrade queue. Median of alternating
// rounds.
// cloud.room_link_flood_round_trip_ms: the longest the event loop (the
// window) waits for its turn while 100,000 such orders arrive at once over
// the room link and are answered through it, a timer ticking every 10 ms
// on the GUI thread; cloud.room_link_flood_s: until the last answer is back.
// cloud.room_link_{empty,one_char}_flood_round_trip_ms: the same wait while
// 1,000,000 empty (one-character) messages arrive at once and go to the
// handler; cloud.room_link_ping_flood_round_trip_ms: while a service pings
// at full speed and never reads, until the link ends;
// cloud.room_link_members_round_trip_ms: while one 16 MiB message of eight
// million members arrives and is refused.
#include "databasemanager.h"
#include "figures.h"
#include "vyrnos.h"

#include "cloud/deviceupdatemanager.h"
#include "cloud/messagehandler.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include "cloud/sessionhost.h"
#include "cloud/sessionmanager.h"
#include "fakecloud.h"

#include <QTcpSocket>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kOrders = 10000;
constexpr int kRounds = 7;

QStringList keepAlives()
{
    QStringList out;
    for (int i = 0; i < kOrders; ++i)
        out << QStringLiteral(R"({"Class":"System","Method":"KeepAlive","Seq":%1})").arg(i);
    return out;
}

// Orders for 1,000 serial numbers none of which is plugged: the queue fills
// to its bounds and every later order is answered too.
QStringList orders()
{
    QStringList out;
    for (int i = 0; i < kOrders; ++i)
        out << QStringLiteral(R"({"Class":"Upgrade","Method":"CloudUpgrade","Seq":%1,"Param":{"Destination":%2,)"
                              R"("Md5":"0123456789abcdef0123456789abcdef","SerialNumber":"FLOOD-%3",)"
                              R"("Url":"https://fw.example/pkg%4.bin"}})")
                   .arg(i)
                   .arg(2 << (i % 7))
                   .arg(i % 1000)
                   .arg(i % 3);
    return out;
}

// The room service on a thread of its own, as a real one is elsewhere: it
// sends a flood when asked and counts the answers.
class FloodPeer : public QObject
{
public:
    std::atomic<int> answers{0};
    std::atomic<bool> linked{false};

    quint16 listen()
    {
        m_server = new QWebSocketServer(QStringLiteral("room"), QWebSocketServer::NonSecureMode, this);
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* ws = m_server->nextPendingConnection()) {
                ws->setParent(this);
                m_link = ws;
                connect(ws, &QWebSocket::textMessageReceived, this, [this] { ++answers; });
                linked = true;
            }
        });
        return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
    }
    void flood(const QStringList& messages)
    {
        for (const QString& m : messages)
            m_link->sendTextMessage(m);
        m_link->flush();
    }

private:
    QWebSocketServer* m_server = nullptr;
    QWebSocket* m_link = nullptr;
};

// The window's longest wait for its turn (a 10 ms timer on it) while a
// service plays script on the link, from the link's opening until it has
// been up and done holds, or maxMs pass; negative when done never held.
double floodTurn(const fake::RawRoomPeer::Script& script, const std::function<bool(qint64 handed, int ended)>& done,
                 int maxMs)
{
    fake::RawRoomPeer peer(script);
    QTemporaryDir tmp;
    auto host = std::make_shared<FunctionSessionHost>();
    const QString base = peer.base();
    host->config = [base](const QString& key) {
        if (key == QLatin1String("enable_room") || key == QLatin1String("room_id"))
            return QStringLiteral("1");
        return key == QLatin1String("web_socket_url") ? base : QString();
    };
    host->folder = [&tmp] { return tmp.path(); };
    SessionManager session(host);
    MessageHandler handler;
    handler.setSessionManager(&session);
    qint64 handed = 0;
    int ended = 0;
    bool up = false;
    QObject::connect(&session, &SessionManager::textMessageReceived, &handler, &MessageHandler::webSocketMessage);
    QObject::connect(&session, &SessionManager::textMessageReceived, [&handed] { ++handed; });
    QObject::connect(&session, &SessionManager::disconnected, [&ended] { ++ended; });
    QObject::connect(&session, &SessionManager::connected, [&up] { up = true; });
    double worst = 0;
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, since.nsecsElapsed() / 1e6 - 10);
        since.restart();
    });
    since.start();
    tick.start();
    // From the connection on: the service may send all at once with its
    // answer to the upgrade.
    session.init();
    QElapsedTimer clock;
    clock.start();
    bool reached = false;
    while (clock.elapsed() < maxMs && !(reached = up && done(handed, ended)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worst = std::max(worst, since.nsecsElapsed() / 1e6 - 10);
    session.httpDisconnectRoom();
    return reached ? worst : -1;
}

// Writes what next gives whenever the connection has room, until it gives
// nothing.
fake::RawRoomPeer::Script flooding(const QByteArray& unit, qint64 count, bool read = true)
{
    return [unit, count, read](QTcpSocket* link, const QByteArray& key) {
        link->write(fake::RawRoomPeer::acceptAnswer(key));
        if (!read)
            fake::RawRoomPeer::stopReading(link);
        QByteArray chunk;
        while (chunk.size() < 64 * 1024)
            chunk += unit;
        auto left = std::make_shared<qint64>(unit.size() * count);
        fake::RawRoomPeer::pump(link, [chunk, left] {
            const qint64 n = std::min<qint64>(*left, chunk.size());
            *left -= n;
            return chunk.left(int(n));
        });
    };
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("VYRNOS_DEVSIM", "empty");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool text = !QCoreApplication::arguments().contains(QStringLiteral("--benchmark_format=json"));
    QTemporaryDir tmp;
    auto facade = std::make_unique<Vyrnos>();
    DatabaseManager* db = facade->getDatabaseManager();
    db->setSystemConfigPath(tmp.path() + "/config.db");
    db->setUserDataDir(tmp.path() + "/user");
    db->init();
    facade->init();
    MessageHandler* handler = facade->getMessageHandler();
    DeviceUpdateManager* queue = facade->getDeviceUpdateManager();
    int answered = 0;
    handler->setSendFunction([&answered](const QString&) { ++answered; });

    const QStringList alive = keepAlives(), flood = orders();
    auto run = [&](const QStringList& messages, bool settle) {
        answered = 0;
        QElapsedTimer t;
        t.start();
        for (const QString& m : messages)
            handler->webSocketMessage(m);
        if (settle)
            facade->startQueuedUpgrades();
        const double s = t.nsecsElapsed() / 1e9;
        return answered == messages.size() ? s : -1.0;
    };
    auto clear = [&] {
        for (int i = 0; i < 1000; ++i)
            queue->removeTask(QStringLiteral("FLOOD-%1").arg(i));
    };
    std::vector<double> ratios;
    for (int i = -1; i < kRounds; ++i) {
        clear();
        double o = 0, k = 0;
        if (i % 2 == 0) {
            o = run(flood, true);
            k = run(alive, false);
        } else {
            k = run(alive, false);
            o = run(flood, true);
        }
        if (o < 0 || k <= 0) {
            std::fprintf(stderr, "bench_room_flood: not every message was answered\n");
            return 1;
        }
        if (i >= 0)
            ratios.push_back(o / k);
    }
    std::fprintf(stderr, "bench_room_flood: %d orders, queue holds %d\n", kOrders, queue->count());

    // The flood over the link: the answers go back through it.
    QThread peerThread;
    auto* peer = new FloodPeer;
    peer->moveToThread(&peerThread);
    QObject::connect(&peerThread, &QThread::finished, peer, &QObject::deleteLater);
    peerThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        peer, [peer] { return peer->listen(); }, Qt::BlockingQueuedConnection, &port);
    SessionManager* session = facade->getSessionManager();
    auto host = std::make_shared<FunctionSessionHost>();
    const QString base = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    host->config = [base](const QString& key) {
        if (key == QLatin1String("enable_room"))
            return QStringLiteral("1");
        if (key == QLatin1String("room_id"))
            return QStringLiteral("1");
        return key == QLatin1String("web_socket_url") ? base : QString();
    };
    host->folder = [&tmp] { return tmp.path(); };
    session->setHost(host);
    handler->setSessionManager(session);
    session->init();
    QElapsedTimer wait;
    wait.start();
    while (!peer->linked && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The peer's answers to the link's own reports are not counted.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    clear();
    QStringList big;
    constexpr int kLinkOrders = 100000;
    const QStringList some = orders();
    for (int i = 0; i < kLinkOrders; ++i)
        big << some[i % some.size()];
    double worstGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGapMs = std::max(worstGapMs, sinceTick.nsecsElapsed() / 1e6 - 10);
        sinceTick.restart();
    });
    const int before = peer->answers;
    QElapsedTimer floodClock;
    floodClock.start();
    sinceTick.start();
    tick.start();
    QMetaObject::invokeMethod(
        peer, [peer, big] { peer->flood(big); }, Qt::QueuedConnection);
    while (peer->answers - before < kLinkOrders && floodClock.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    const double floodSecs = floodClock.nsecsElapsed() / 1e9;
    const bool allAnswered = peer->answers - before >= kLinkOrders;
    session->httpDisconnectRoom();
    peerThread.quit();
    peerThread.wait();
    if (!allAnswered) {
        std::fprintf(stderr, "bench_room_flood: %d of %d orders over the link answered\n", peer->answers - before,
                     kLinkOrders);
        return 1;
    }
    facade.reset();

    // Floods of what costs the service least to send.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    constexpr qint64 kTiny = 1000000;
    const auto allHanded = [](qint64 handed, int) { return handed >= kTiny; };
    const auto linkEnded = [](qint64, int ended) { return ended > 0; };
    const double emptyMs = floodTurn(flooding(fake::RawRoomPeer::frame(0x1, QByteArray()), kTiny), allHanded, 120000);
    const double oneCharMs = floodTurn(flooding(fake::RawRoomPeer::frame(0x1, "1"), kTiny), allHanded, 120000);
    const double pingMs
        = floodTurn(flooding(fake::RawRoomPeer::frame(0x9, QByteArray(125, 'p')), 1 << 24, false), linkEnded, 120000);
    QByteArray members = "[0";
    while (members.size() < 16 * 1024 * 1024 - 2)
        members += ",0";
    members += "]";
    const double membersMs = floodTurn(flooding(fake::RawRoomPeer::frame(0x1, members), 1), linkEnded, 120000);
    qInstallMessageHandler(nullptr);
    if (emptyMs < 0 || oneCharMs < 0 || pingMs < 0 || membersMs < 0) {
        std::fprintf(stderr, "bench_room_flood: a flood of the link did not end as it should (%g %g %g %g)\n", emptyMs,
                     oneCharMs, pingMs, membersMs);
        return 1;
    }
    bench::printFigures({{"cloud.room_flood_ratio", median(ratios)},
                         {"cloud.room_link_flood_round_trip_ms", worstGapMs},
                         {"cloud.room_link_flood_s", floodSecs},
                         {"cloud.room_link_empty_flood_round_trip_ms", emptyMs},
                         {"cloud.room_link_one_char_flood_round_trip_ms", oneCharMs},
                         {"cloud.room_link_ping_flood_round_trip_ms", pingMs},
                         {"cloud.room_link_members_round_trip_ms", membersMs}},
                        text, 2);
    return 0;
}
