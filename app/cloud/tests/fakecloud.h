#pragma once
// A loopback stand-in for the maker's cloud: plain HTTP servers for the
// account API, the catalogue, an origin and mirrors, and a WebSocket room
// service. Every request is recorded byte for byte.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace fake {

struct RecordedRequest
{
    QByteArray raw;  // request line, headers and body as received
    QByteArray method;
    QByteArray target;  // as sent, query included
    QByteArray path;    // target without the query
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 atMs = 0;  // milliseconds since the server started listening

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
};

struct Response
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;      // wait before answering; negative: never answer
    bool drop = false;    // close the connection instead of answering
    bool ranges = false;  // answer "Range: bytes=a-b" with 206 and the slice
    bool endless = false;  // stream zeros without end (and without a length) until the peer goes
    qint64 zeros = -1;     // when not negative: stream this many zeros, announced in Content-Length
    // With zeros: send them gzip-compressed ("Content-Encoding: gzip", the
    // compressed length announced): when the request's Accept-Encoding
    // names gzip, or whatever it asked for.
    enum class Gzip { No, WhenAsked, Always };
    Gzip gzip = Gzip::No;
    // When positive: the headers at once, then the body (spaces without end
    // when endless) one byte every dripMs.
    int dripMs = 0;
};

// A gzip stream (one deflate block, valid trailer) that unpacks to n zero
// bytes: about a thousandth of n.
QByteArray gzipZeros(qint64 n);

class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    Q_INVOKABLE bool listen();
    quint16 port() const { return m_port; }
    QString base() const;

    // The answer to every request for path (query ignored).
    void setRoute(const QByteArray& path, const Response& r);
    // A one-time answer, used before the route's standing one.
    void queueResponse(const QByteArray& path, const Response& r);
    // The answer for paths without a route; 404 unless set.
    void setFallback(const Response& r);

    // Forgets every route, queued answer and fallback.
    void resetAnswers();

    // Bytes of endless answers written so far; their connections still open.
    qint64 streamed() const;
    int streaming() const;

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsFor(const QByteArray& path) const;
    int count() const;
    void clear();

signals:
    void requestReceived(QByteArray path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* s);
    void answer(QTcpSocket* s, const RecordedRequest& req);
    void send(QTcpSocket* s, const RecordedRequest& req, const Response& r);
    // Writes the head, then next() (empty: the end) as fast as the peer
    // reads, counted in streamed() while the connection lasts.
    void stream(QTcpSocket* s, const QByteArray& head, std::function<QByteArray()> next);
    void drip(QTcpSocket* s, const QByteArray& head, const Response& r);

    QTcpServer* m_server;
    quint16 m_port = 0;
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QMap<QByteArray, Response> m_routes;
    QMap<QByteArray, QList<Response>> m_queued;
    Response m_fallback;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    qint64 m_streamed = 0;
    int m_streaming = 0;
};

class RoomServer : public QObject
{
    Q_OBJECT
public:
    explicit RoomServer(QObject* parent = nullptr);
    ~RoomServer() override;

    // Listens on port (0: any); listening again after close() reuses the port.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const { return m_port; }
    QString base() const;

    QStringList paths() const { return m_paths; }      // request path per accepted link (as sent, escapes kept)
    QStringList targets() const { return m_targets; }  // path, query and fragment per accepted link
    QStringList received() const { return m_received; }
    int openClients() const;
    void sendToAll(const QString& text);
    void dropAll();

    // The room service's side of remote control: a command goes to every
    // open link; what comes back is sorted into answers to commands ("code"
    // or "data" at the top) and device-list notifications ("notify").
    void sendCommand(const QString& json) { sendToAll(json); }
    QStringList answers() const;
    QStringList notifications() const;

signals:
    void clientConnected(QString path);
    void textReceived(QString text);

private:
    QWebSocketServer* m_server;
    quint16 m_port = 0;
    QStringList m_paths;
    QStringList m_targets;
    QStringList m_received;
    QList<QPointer<QWebSocket>> m_clients;
};

// The whole cloud: api (account API, version endpoint, catalogue), origin and
// two mirrors, and the room service.
class Cloud : public QObject
{
    Q_OBJECT
public:
    explicit Cloud(QObject* parent = nullptr);
    bool start();
    // Puts back the standing answers that start() sets.
    void serveDefaults();

    static constexpr const char* kOtaPath = "/ota/check";
    static constexpr const char* kCatalogPath = "/cms/api/";

    // Configuration keys pointing the program at this cloud.
    QMap<QString, QString> config() const;

    // The catalogue's answer for one slug, and the slugs asked for so far
    // (in order, with their query text).
    void setCatalogue(const QByteArray& slug, const QByteArray& body);
    QList<QPair<QByteArray, QByteArray>> catalogueQueries() const;
    // Serves `body` from the origin at `path`; returns its address.
    QString servePackage(const QByteArray& path, const QByteArray& body);

    HttpServer api;
    HttpServer origin;
    HttpServer mirrorA;
    HttpServer mirrorB;
    RoomServer room;
};

// A room service that breaks the protocol as told: a raw TCP server on a
// thread of its own (so that the program's event loop is measured alone).
// Once a connection's upgrade request has come, `script` plays on it, on
// that thread; what the program sends afterwards is read and dropped
// unless the script stops reading.
class RawRoomPeer
{
public:
    using Script = std::function<void(QTcpSocket* link, const QByteArray& key)>;

    explicit RawRoomPeer(Script script);
    ~RawRoomPeer();
    RawRoomPeer(const RawRoomPeer&) = delete;
    RawRoomPeer& operator=(const RawRoomPeer&) = delete;

    bool listening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString base() const;
    // Upgrade requests received so far.
    int connections() const { return m_connections; }

    // The answer that accepts the upgrade of key.
    static QByteArray acceptAnswer(const QByteArray& key);
    // One unmasked frame, as a service sends it.
    static QByteArray frame(int opcode, const QByteArray& payload, bool fin = true);
    // Writes what next gives whenever less than a MiB waits, until it gives
    // an empty array or the connection ends.
    static void pump(QTcpSocket* link, std::function<QByteArray()> next);
    // From now on nothing the program sends is read: it piles up in the
    // system's buffers and then in the program.
    static void stopReading(QTcpSocket* link);

private:
    QThread m_thread;
    QObject* m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};

}  // namespace fake
