// The room WebSocket link against the fake room service.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <thread>

#include "outsidejson/outsidejson.h"
#include "testsupport.h"

namespace {

class LinkTest : public CloudFixture
{
protected:
    std::unique_ptr<SessionManager> boundSession(const QString& roomId, int intervalMs = 300)
    {
        host->cfg[QStringLiteral("room_id")] = roomId;
        auto s = makeSession(false);
        s->setReconnectInterval(intervalMs);
        s->init();
        return s;
    }

    // A room service on the loopback that the link is pointed at; it keeps
    // every connection the link opens, in order.
    struct RoomPeer
    {
        QWebSocketServer server{QStringLiteral("room"), QWebSocketServer::NonSecureMode};
        QList<QWebSocket*> links;

        explicit RoomPeer(LinkTest& test)
        {
            if (!server.listen(QHostAddress::LocalHost))
                return;
            QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
                while (server.hasPendingConnections())
                    links.append(server.nextPendingConnection());
            });
            test.host->cfg[QStringLiteral("web_socket_url")] =
                QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort());
        }
        ~RoomPeer() { qDeleteAll(links); }
        bool listening() const { return server.isListening(); }
    };
};

TEST_F(LinkTest, RetriesEveryTenSecondsByDefault)
{
    SessionManager s(host);
    EXPECT_EQ(s.reconnectInterval(), 10000);
}

TEST_F(LinkTest, NoRoomIdOpensNothing)
{
    auto s = boundSession(QString());
    QSignalSpy disc(s.get(), &SessionManager::disconnected);
    s->reconnect();
    settle(700);
    EXPECT_TRUE(cloud.room.paths().isEmpty());
    EXPECT_EQ(disc.count(), 0);
    EXPECT_TRUE(s->getCurrentRoomID().isEmpty());
}

TEST_F(LinkTest, RoomModeOffOpensNothingEvenWithARoomId)
{
    host->cfg.remove(QStringLiteral("enable_room"));
    auto s = boundSession(QStringLiteral("42"));
    settle(400);
    EXPECT_TRUE(cloud.room.paths().isEmpty());
}

TEST_F(LinkTest, ConnectsToBaseSlashRoomIdAndCarriesText)
{
    auto s = boundSession(QStringLiteral("42"));
    QSignalSpy conn(s.get(), &SessionManager::connected);
    QSignalSpy text(s.get(), &SessionManager::textMessageReceived);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && cloud.room.openClients() == 1; }));
    EXPECT_EQ(cloud.room.paths(), QStringList{QStringLiteral("/42")});
    EXPECT_EQ(s->getCurrentRoomID(), QStringLiteral("42"));

    const QString cmd = QStringLiteral(R"({"Method":"KeepAlive","Seq":3,"Param":{"x":"\u00e9"}})");
    cloud.room.sendToAll(cmd);
    ASSERT_TRUE(waitUntil([&] { return text.count() == 1; }));
    EXPECT_EQ(text[0][0].toString(), cmd);

    s->sendMessage(QStringLiteral("{\"code\":0}"));
    ASSERT_TRUE(waitUntil([&] { return cloud.room.received().size() == 1; }));
    EXPECT_EQ(cloud.room.received().at(0), QStringLiteral("{\"code\":0}"));
}

// The room id is one path segment whatever it holds.
TEST_F(LinkTest, RoomIdIsPercentEncodedIntoOnePathSegment)
{
    struct Case
    {
        const char* id;
        const char* target;
    };
    const Case cases[] = {
        {"a/b", "/a%2Fb"},           {"r?x=1", "/r%3Fx%3D1"},     {"r#frag", "/r%23frag"},
        {"../admin", "/..%2Fadmin"}, {"sp ace%", "/sp%20ace%25"}, {"caf\xc3\xa9", "/caf%C3%A9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int before = cloud.room.targets().size();
        auto s = boundSession(QString::fromUtf8(c.id));
        ASSERT_TRUE(waitUntil([&] { return cloud.room.targets().size() == before + 1; }));
        EXPECT_EQ(cloud.room.targets().last(), QString::fromLatin1(c.target));
        s.reset();
        ASSERT_TRUE(waitUntil([&] { return cloud.room.openClients() == 0; }));
    }
}

TEST_F(LinkTest, ReconnectsAfterTheIntervalWhenTheLinkDrops)
{
    const int interval = 400;
    auto s = boundSession(QStringLiteral("9"), interval);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    QSignalSpy disc(s.get(), &SessionManager::disconnected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));

    QElapsedTimer clock;
    clock.start();
    cloud.room.dropAll();
    ASSERT_TRUE(waitUntil([&] { return disc.count() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 2; }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), interval * 9 / 10);
    EXPECT_EQ(cloud.room.paths(), (QStringList{QStringLiteral("/9"), QStringLiteral("/9")}));

    // Connected again: the retries stop.
    settle(interval * 2);
    EXPECT_EQ(conn.count(), 2);
    EXPECT_EQ(cloud.room.paths().size(), 2);
}

TEST_F(LinkTest, KeepsRetryingWhileTheServiceIsDownAndStopsOnceConnected)
{
    const int interval = 200;
    const quint16 port = cloud.room.port();
    auto s = boundSession(QStringLiteral("5"), interval);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    QSignalSpy disc(s.get(), &SessionManager::disconnected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));

    cloud.room.close();
    cloud.room.dropAll();
    // Every failed attempt reports a disconnection.
    ASSERT_TRUE(waitUntil([&] { return disc.count() >= 4; }, 8000));
    const int connectionsWhileDown = cloud.room.paths().size();
    EXPECT_EQ(connectionsWhileDown, 1);
    EXPECT_EQ(conn.count(), 1);

    ASSERT_TRUE(cloud.room.listen(port));
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 2; }));
    const int failures = disc.count();
    settle(interval * 3);
    EXPECT_EQ(disc.count(), failures);
    EXPECT_EQ(cloud.room.paths().size(), 2);
}

TEST_F(LinkTest, MessagesFromOtherThreadsAreSentFromTheSessionThread)
{
    auto s = boundSession(QStringLiteral("12"));
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));
    SessionManager* raw = s.get();
    std::thread worker([raw] { raw->sendMessage(QStringLiteral("from a device thread")); });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return cloud.room.received().size() == 1; }));
    EXPECT_EQ(cloud.room.received().at(0), QStringLiteral("from a device thread"));
}

TEST_F(LinkTest, SendingWhileNotConnectedSendsNothing)
{
    auto s = boundSession(QStringLiteral("8"));
    // Connecting: the open has not completed yet.
    s->sendMessage(QStringLiteral("early"));
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));
    s->httpDisconnectRoom();
    s->sendMessage(QStringLiteral("after leaving"));
    settle(200);
    EXPECT_TRUE(cloud.room.received().isEmpty());
}

TEST_F(LinkTest, LeavingClosesTheLinkStopsRetriesAndBindingAgainWorks)
{
    const int interval = 200;
    auto s = boundSession(QStringLiteral("42"), interval);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    QSignalSpy disc(s.get(), &SessionManager::disconnected);
    QSignalSpy text(s.get(), &SessionManager::textMessageReceived);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && cloud.room.openClients() == 1; }));

    s->httpDisconnectRoom();
    EXPECT_TRUE(s->getCurrentRoomID().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return cloud.room.openClients() == 0; }));
    settle(interval * 3);
    EXPECT_EQ(cloud.room.paths().size(), 1);  // no retries after leaving
    EXPECT_EQ(disc.count(), 0);
    EXPECT_EQ(text.count(), 0);

    // Bound again in the same run: events flow as before.
    s->reconnect(QStringLiteral("77"));
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 2 && cloud.room.openClients() == 1; }));
    EXPECT_EQ(cloud.room.paths().last(), QStringLiteral("/77"));
    cloud.room.sendToAll(QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return text.count() == 1; }));
    s->sendMessage(QStringLiteral("back"));
    ASSERT_TRUE(waitUntil([&] { return cloud.room.received().contains(QStringLiteral("back")); }));

    // And a drop after re-binding is retried again.
    cloud.room.dropAll();
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 3; }));
}

TEST_F(LinkTest, UnbindingDetachesButKeepsTheRoomId)
{
    const int interval = 200;
    auto s = boundSession(QStringLiteral("31"), interval);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));
    QSignalSpy unbind(s.get(), &SessionManager::unbindingRep);
    s->httpUnbinding(QStringLiteral("31"));
    ASSERT_TRUE(waitUntil([&] { return unbind.count() == 1 && cloud.room.openClients() == 0; }));
    EXPECT_EQ(s->getCurrentRoomID(), QStringLiteral("31"));
    settle(interval * 3);
    EXPECT_EQ(cloud.room.paths().size(), 1);
    EXPECT_EQ(conn.count(), 1);
}

TEST_F(LinkTest, DestroyingTheSessionWithAnOpenLinkIsClean)
{
    auto s = boundSession(QStringLiteral("1"));
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1; }));
    s.reset();
    ASSERT_TRUE(waitUntil([&] { return cloud.room.openClients() == 0; }));
}

// Orders on the link name the firmware to flash, so the link is opened
// only over wss, or over plain ws to this computer. A refused address is
// neither opened nor retried, and the user hears of it once, by setting.
TEST_F(LinkTest, PlainLinkElsewhereIsNeverOpened)
{
    const char* bases[] = {"ws://room.example/ws", "http://room.example/ws", ""};
    for (const char* base : bases) {
        SCOPED_TRACE(base);
        host->cfg[QStringLiteral("web_socket_url")] = QString::fromLatin1(base);
        host->cfg[QStringLiteral("room_id")] = QStringLiteral("42");
        cloud.api.clear();
        ProxyTo proxy(cloud.api.port());
        auto s = makeSession(false);
        s->setReconnectInterval(100);
        QSignalSpy refused(s.get(), &SessionManager::serviceRefused);
        QSignalSpy disc(s.get(), &SessionManager::disconnected);
        s->init();
        s->reconnect(QStringLiteral("43"));
        settle(400);
        EXPECT_EQ(cloud.api.count(), 0);
        EXPECT_TRUE(cloud.room.paths().isEmpty());
        EXPECT_EQ(disc.count(), 0);
        ASSERT_EQ(refused.count(), 1);
        EXPECT_EQ(refused[0][0].toString(), QStringLiteral("web_socket_url"));
        EXPECT_EQ(refused[0][1].toString(), QString::fromLatin1(base));
    }
}

QStringList g_linkLog;
void captureLinkLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_linkLog.append(msg);
}

// A message beyond the 16 MiB limit is refused as it arrives, in many
// frames or in one: it never reaches the handler, the refusal is logged
// once, the link comes back and carries the next message.
TEST_F(LinkTest, OversizeMessageIsRefusedAndTheLinkComesBack)
{
    struct Case
    {
        const char* name;
        quint64 frameSize;
    };
    const Case cases[] = {{"many frames", 512 * 1024}, {"one frame", 32 * 1024 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomPeer peer(*this);
        ASSERT_TRUE(peer.listening());
        QList<QWebSocket*>& links = peer.links;
        auto s = boundSession(QStringLiteral("7"), 100);
        QSignalSpy conn(s.get(), &SessionManager::connected);
        QSignalSpy text(s.get(), &SessionManager::textMessageReceived);
        ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && links.size() == 1; }));

        g_linkLog.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureLinkLog);
        links[0]->setOutgoingFrameSize(c.frameSize);
        links[0]->sendTextMessage(QString(int(vyrnos::outsidejson::kMaxBytes) + 1, QLatin1Char('x')));
        const bool back = waitUntil([&] { return conn.count() == 2 && links.size() == 2; }, 20000);
        qInstallMessageHandler(previous);
        ASSERT_TRUE(back);
        EXPECT_EQ(text.count(), 0);
        EXPECT_EQ(g_linkLog.filter(QStringLiteral("was refused")).size(), 1) << g_linkLog.join('\n').toStdString();

        links[1]->sendTextMessage(QStringLiteral("{\"Method\":\"KeepAlive\"}"));
        ASSERT_TRUE(waitUntil([&] { return text.count() == 1; }));
        s.reset();
    }
}

// A room message over the outside-JSON limit is logged as over the limit,
// not as text that is not JSON.
TEST_F(LinkTest, OversizeMessageIsLoggedAsOverTheLimit)
{
    RoomPeer peer(*this);
    ASSERT_TRUE(peer.listening());
    QList<QWebSocket*>& links = peer.links;
    auto s = boundSession(QStringLiteral("7"), 100);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && links.size() == 1; }));

    const QString report = QStringLiteral(R"({"Method":"DeviceList","Data":"%1"})")
                               .arg(QString(int(vyrnos::outsidejson::kMaxBytes), QLatin1Char('d')));
    g_linkLog.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureLinkLog);
    s->sendMessage(report);
    qInstallMessageHandler(previous);
    const QStringList lines = g_linkLog.filter(QStringLiteral("SessionManager::sendMessage"));
    ASSERT_EQ(lines.size(), 1) << g_linkLog.join('\n').left(400).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("over the limit"))) << lines[0].left(300).toStdString();
    EXPECT_TRUE(lines[0].contains(QString::number(report.size())));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("not JSON")));
    EXPECT_LT(lines[0].size(), 300);
    s.reset();
}

}  // namespace

namespace {

// Each connection starts afresh: once the link has refused a message and
// come back, an ordinary end of the new connection (a close or a dropped
// line) is not logged as another refusal.
TEST_F(LinkTest, AnOrdinaryCloseAfterARefusalIsNotLoggedAsOne)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "closed");
        RoomPeer peer(*this);
        ASSERT_TRUE(peer.listening());
        QList<QWebSocket*>& links = peer.links;
        auto s = boundSession(QStringLiteral("7"), 100);
        QSignalSpy conn(s.get(), &SessionManager::connected);
        QSignalSpy disc(s.get(), &SessionManager::disconnected);
        ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && links.size() == 1; }));

        g_linkLog.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureLinkLog);
        links[0]->sendTextMessage(QString(int(vyrnos::outsidejson::kMaxBytes) + 1, QLatin1Char('x')));
        bool ok = waitUntil([&] { return conn.count() == 2 && links.size() == 2; }, 20000);
        const int ends = disc.count();
        if (ok) {
            if (drop)
                links[1]->abort();
            else
                links[1]->close();
            ok = waitUntil([&] { return disc.count() > ends && conn.count() == 3; }, 20000);
        }
        qInstallMessageHandler(previous);
        ASSERT_TRUE(ok);
        EXPECT_EQ(g_linkLog.filter(QStringLiteral("was refused")).size(), 1) << g_linkLog.join('\n').toStdString();
        s.reset();
    }
}

// A flood of messages is handed on whole and in order, a slice per turn of
// the event loop: what else waits (a timer, the window) is served between
// slices, not after the flood. Leaving the room drops what still waits.
TEST_F(LinkTest, AFloodIsHandedOnInSlicesBetweenOtherEvents)
{
    RoomPeer peer(*this);
    ASSERT_TRUE(peer.listening());
    QList<QWebSocket*>& links = peer.links;
    auto s = boundSession(QStringLiteral("7"), 100);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && links.size() == 1; }));

    constexpr int kFlood = 2000;
    QStringList got;
    int handedWhenTimerFired = -1;
    QObject::connect(s.get(), &SessionManager::textMessageReceived, [&](const QString& msg) {
        if (got.isEmpty())
            QTimer::singleShot(0, [&] { handedWhenTimerFired = got.size(); });
        got.append(msg);
        // Each message takes a while to handle, as an order does.
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 100 * 1000) {}
    });
    QStringList sent;
    for (int i = 0; i < kFlood; ++i)
        sent << QStringLiteral(R"({"Method":"KeepAlive","Seq":%1})").arg(i);
    // The whole flood is in the link at once.
    for (const QString& m : sent)
        links[0]->sendTextMessage(m);
    links[0]->flush();
    ASSERT_TRUE(waitUntil([&] { return got.size() == kFlood; }, 30000)) << got.size();
    settle(20);  // the timer has had its turn in any case
    EXPECT_EQ(got, sent);
    EXPECT_GE(handedWhenTimerFired, 1);
    EXPECT_LT(handedWhenTimerFired, kFlood) << "the timer waited for the whole flood";

    // Leaving the room: what waits is not handed on.
    got.clear();
    for (const QString& m : sent)
        links[0]->sendTextMessage(m);
    links[0]->flush();
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }, 10000));
    s->httpDisconnectRoom();
    const int handed = got.size();
    settle(300);
    EXPECT_EQ(got.size(), handed);
    EXPECT_LT(handed, kFlood);
    s.reset();
}

// Orders belong to the link they came on: switching rooms hands none of
// the old room's waiting orders on, so none is answered on the new room's
// link, and what is dropped is said; an answer that cannot be sent is
// said too.
TEST_F(LinkTest, SwitchingRoomsDropsTheOldRoomsOrders)
{
    RoomPeer peer(*this);
    ASSERT_TRUE(peer.listening());
    QList<QWebSocket*>& links = peer.links;
    auto s = boundSession(QStringLiteral("7"), 100);
    QSignalSpy conn(s.get(), &SessionManager::connected);
    ASSERT_TRUE(waitUntil([&] { return conn.count() == 1 && links.size() == 1; }));

    // Each order takes a while to handle and is answered on the link.
    QStringList handled;
    SessionManager* raw = s.get();
    QObject::connect(raw, &SessionManager::textMessageReceived, [&, raw](const QString& msg) {
        handled << msg;
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 200 * 1000) {}
        raw->sendMessage(QStringLiteral("answer to ") + msg);
    });
    QStringList answers8;
    constexpr int kOrders = 2000;
    for (int i = 0; i < kOrders; ++i)
        links[0]->sendTextMessage(QStringLiteral(R"({"Method":"KeepAlive","Seq":%1,"Room":7})").arg(i));
    links[0]->flush();
    ASSERT_TRUE(waitUntil([&] { return !handled.isEmpty(); }, 10000));

    g_linkLog.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureLinkLog);
    const int atSwitch = handled.size();
    s->reconnect(QStringLiteral("8"));
    const int afterSwitch = handled.size();
    // Not open yet: said, not sent.
    s->sendMessage(QStringLiteral("too early"));
    const bool up = waitUntil([&] { return conn.count() == 2 && links.size() == 2; });
    if (up)
        QObject::connect(links[1], &QWebSocket::textMessageReceived, [&](const QString& m) { answers8 << m; });
    settle(500);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(up);
    EXPECT_EQ(peer.links.size(), 2);
    EXPECT_EQ(afterSwitch, atSwitch);
    EXPECT_EQ(handled.size(), atSwitch) << "orders of room 7 handled after the switch";
    EXPECT_LT(atSwitch, kOrders);
    EXPECT_TRUE(answers8.isEmpty()) << answers8.size() << " answers to room 7 went to room 8";
    EXPECT_EQ(g_linkLog.filter(QStringLiteral("were not handled")).size(), 1) << g_linkLog.join('\n').toStdString();
    EXPECT_EQ(g_linkLog.filter(QStringLiteral("was not sent")).size(), 1) << g_linkLog.join('\n').toStdString();

    // The new room's orders are handled and answered on its link.
    handled.clear();
    links[1]->sendTextMessage(QStringLiteral(R"({"Method":"KeepAlive","Room":8})"));
    ASSERT_TRUE(waitUntil([&] { return answers8.size() == 1; }));
    EXPECT_EQ(handled.size(), 1);
    s.reset();
}

}  // namespace
