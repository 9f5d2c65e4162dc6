/*
 * Stands in for the cloud on the loopback in tests. HttpServer records every request and answers
 * each path from one-shot queued responses, a fixed route or a fallback, and can delay, drop,
 * drip, stream or gzip zeros, or serve byte ranges. RoomServer accepts WebSocket clients and keeps
 * their text, sorted into answers and notifications. Cloud starts an API server, an origin, two
 * mirrors and a room, installs default answers and returns the settings that point at them.
 * RawRoomPeer runs a hand-scripted WebSocket peer on its own thread for byte-level cases.
 */
#include "fakecloud.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <memory>

namespace fake {

// Header names are compared without regard to case, as HTTP treats them.
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Returns the first value recorded under the name, or an empty array, so a missing header and an
// empty one look alike.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

namespace {
// Reason phrases for the statuses the fake uses; any other code gets a generic word.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
}  // namespace

namespace {

// Bits of a deflate stream: values go least significant bit first,
// Huffman codes most significant bit first.
class BitWriter
{
public:
    // Appends the low bits of value at the current bit position and flushes each full byte; value
    // must fit in bits, and since fewer than 8 bits wait between calls the 32-bit accumulator has
    // room.
    void put(quint32 value, int bits)
    {
        m_acc |= value << m_bits;
        m_bits += bits;
        while (m_bits >= 8) {
            m_out.append(char(m_acc & 0xff));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    // Huffman codes go out most significant bit first, so the code is bit-reversed before put;
    // code 2 (binary 10) of length 2 is written as 01.
    void code(quint32 code, int length)
    {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }
    // Fills the partial byte with single zero bits first, so the whole zero bytes can then be
    // appended directly without passing through the accumulator, followed by the leftover 0 to 7
    // bits; this keeps millions of zero bits cheap.
    void zeroBits(qint64 bits)
    {
        while (bits > 0 && m_bits != 0) {
            put(0, 1);
            --bits;
        }
        m_out.append(QByteArray(int(bits / 8), '\0'));
        put(0, int(bits % 8));
    }
    // Pads the last partial byte with zero bits and returns the stream; the accumulator is reset.
    QByteArray finish()
    {
        if (m_bits > 0)
            m_out.append(char(m_acc & 0xff));
        m_acc = 0;
        m_bits = 0;
        return m_out;
    }

private:
    QByteArray m_out;
    quint32 m_acc = 0;
    int m_bits = 0;
};

// Multiplies a 32x32 bit matrix over GF(2), stored as one entry per input bit, by a vector: the
// XOR of the entries whose bits are set.
quint32 gf2Times(const quint32* matrix, quint32 vector)
{
    quint32 sum = 0;
    for (; vector; vector >>= 1, ++matrix)
        if (vector & 1u)
            sum ^= *matrix;
    return sum;
}

// Replaces the matrix by its square, the same operator applied twice.
void gf2Square(quint32* matrix)
{
    quint32 square[32];
    for (int i = 0; i < 32; ++i)
        square[i] = gf2Times(matrix, matrix[i]);
    std::copy(square, square + 32, matrix);
}

// CRC-32 of n zero bytes: the register goes through the one-byte shift n
// times, taken by squaring.
quint32 crc32OfZeros(quint64 n)
{
    // op starts as the operator that feeds one zero bit into the reflected CRC register: bit 0
    // leaves and folds in the CRC-32 polynomial, every other bit moves down one place.
    quint32 op[32];
    op[0] = 0xEDB88320u;
    for (int i = 1; i < 32; ++i)
        op[i] = 1u << (i - 1);
    // Three squarings turn the one-bit step into the eight-bit, one-byte step.
    for (int i = 0; i < 3; ++i)
        gf2Square(op);
    // Binary exponentiation: for each set bit k of n the register advances by 2^k bytes, then op
    // is squared into the next power; n = 5 applies the 1-byte and the 4-byte operators. The
    // register starts at all ones and is inverted at the end, as CRC-32 does, so n = 0 gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (; n; n >>= 1) {
        if (n & 1u)
            crc = gf2Times(op, crc);
        gf2Square(op);
    }
    return crc ^ 0xFFFFFFFFu;
}

// The gzip trailer fields are little-endian.
void appendLe32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

}  // namespace

// Builds a valid gzip member that inflates to n zero bytes while staying small: about two bits per
// 258 zeros, so roughly n/1032 bytes plus headers, produced without ever holding the inflated
// data.
QByteArray gzipZeros(qint64 n)
{
    // One final block with codes of its own: literal 0 and end of block two
    // bits each, length 258 one bit, distance 1 one bit (of two distance
    // codes), so every further 258 zeros cost two bits.
    BitWriter w;
    w.put(1, 1);          // final block
    w.put(2, 2);          // dynamic codes
    // These three counts are stored minus their smallest allowed values.
    w.put(286 - 257, 5);  // literal/length codes 0..285
    w.put(2 - 1, 5);      // distance codes 0..1
    w.put(18 - 4, 4);     // code length code lengths sent
    // In the order of the format: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    // Only 18, 1 and 2 get code-length codes, 18 with length 1 and the other two with length 2, so
    // canonical Huffman assigns them the codes named below.
    for (int symbol : order)
        w.put(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
    // Code length codes: 18 is "0", 1 is "10", 2 is "11".
    const auto lengthTwo = [&] { w.code(3, 2); };
    const auto lengthOne = [&] { w.code(2, 2); };
    // Symbol 18 repeats a zero length 11 to 138 times, with the count minus 11 in seven extra
    // bits; the 255 unused literals therefore take two runs, 138 + 117.
    const auto zeroRun = [&](int count) {  // 11..138 zero lengths
        w.code(0, 1);
        w.put(quint32(count - 11), 7);
    };
    lengthTwo();   // literal 0
    zeroRun(138);  // 1..138
    zeroRun(117);  // 139..255
    lengthTwo();   // end of block
    zeroRun(28);   // 257..284
    lengthOne();   // length 258
    lengthOne();   // distance 1
    // A one-bit distance code needs both symbols to be complete, so distance 2 gets length 1
    // although it is never used.
    lengthOne();   // distance 2 (unused, completes the code)
    // Literal/length codes: 285 is "0", literal 0 is "10", end of block "11".
    if (n > 0) {
        w.code(2, 2);
        const qint64 rest = n - 1;
        w.zeroBits(2 * (rest / 258));  // length 258 "0", distance 1 "0"
        for (qint64 i = 0; i < rest % 258; ++i)
            w.code(2, 2);
    }
    // End of block; for n = 0 this is all the data there is.
    w.code(3, 2);
    // Fixed ten-byte gzip header, then the deflate data, then the trailer of CRC-32 and length
    // modulo 2^32.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += w.finish();
    appendLe32(out, crc32OfZeros(quint64(n)));
    appendLe32(out, quint32(quint64(n) & 0xFFFFFFFFu));
    return out;
}

// Unmatched paths answer 404 not found until setFallback changes it; resetAnswers restores this
// default.
HttpServer::HttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_fallback.status = 404;
    m_fallback.body = "not found";
    m_fallback.contentType = "text/plain";
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen()
{
    // Port 0 lets the system pick a free loopback port, which base() reports; the clock started
    // here gives each request its atMs.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = m_server->serverPort();
    m_clock.start();
    return true;
}

QString HttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Routes, queued answers and recorded requests are guarded by m_mutex, which every setter, reader
// and the answer path take.
void HttpServer::setRoute(const QByteArray& path, const Response& r)
{
    QMutexLocker lock(&m_mutex);
    m_routes[path] = r;
}

// Queued answers for a path are used once each, oldest first, before the fixed route applies
// again.
void HttpServer::queueResponse(const QByteArray& path, const Response& r)
{
    QMutexLocker lock(&m_mutex);
    m_queued[path].append(r);
}

void HttpServer::setFallback(const Response& r)
{
    QMutexLocker lock(&m_mutex);
    m_fallback = r;
}

qint64 HttpServer::streamed() const
{
    QMutexLocker lock(&m_mutex);
    return m_streamed;
}

int HttpServer::streaming() const
{
    QMutexLocker lock(&m_mutex);
    return m_streaming;
}

QList<RecordedRequest> HttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// Filters a snapshot copied by requests(), so the lock is held only while copying.
QList<RecordedRequest> HttpServer::requestsFor(const QByteArray& path) const
{
    QList<RecordedRequest> out;
    for (const auto& r : requests())
        if (r.path == path)
            out.append(r);
    return out;
}

int HttpServer::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.size();
}

// Forgets all answers but keeps the recorded requests; clear() does the reverse.
void HttpServer::resetAnswers()
{
    QMutexLocker lock(&m_mutex);
    m_routes.clear();
    m_queued.clear();
    m_fallback = Response();
    m_fallback.status = 404;
    m_fallback.body = "not found";
    m_fallback.contentType = "text/plain";
}

void HttpServer::clear()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

// Each connection gets a buffer for partial requests; the buffer is removed and the socket deleted
// later when the peer disconnects.
void HttpServer::onNewConnection()
{
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        m_buffers.insert(s, QByteArray());
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket* s)
{
    QPointer<QTcpSocket> guard(s);
    // Bytes left from an earlier read are joined with the new ones; the stored buffer is emptied
    // while parsing and written back only when a request is still incomplete.
    QByteArray buf = m_buffers.value(s) + s->readAll();
    m_buffers[s].clear();
    // Loops so several pipelined requests from one read are each recorded and answered in order.
    for (;;) {
        // An answer may have closed the connection.
        if (!guard || !m_buffers.contains(s))
            return;
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) {
            m_buffers[s] = buf;
            return;
        }
        const QList<QByteArray> lines = buf.left(end).split('\n');
        RecordedRequest req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        const int q = req.target.indexOf('?');
        req.path = q < 0 ? req.target : req.target.left(q);
        req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
        // Only Content-Length frames a body; without it the body is empty and any further bytes
        // are parsed as the next request.
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            QByteArray name = line.left(colon);
            QByteArray value = line.mid(colon + 1);
            if (value.startsWith(' '))
                value.remove(0, 1);
            req.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.trimmed().toLongLong();
        }
        // Example: a header block whose blank line starts at end = 116 is 120 bytes, so with
        // Content-Length 20 the request is complete at 140 bytes.
        const qint64 total = end + 4 + length;
        if (buf.size() < total) {
            m_buffers[s] = buf;
            return;
        }
        req.raw = buf.left(int(total));
        req.body = buf.mid(end + 4, int(length));
        buf.remove(0, int(total));
        req.atMs = m_clock.elapsed();
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(req);
        }
        // The request is stored before the signal and the answer, so a listener always finds it in
        // requests().
        emit requestReceived(req.path);
        answer(s, req);
    }
}

void HttpServer::answer(QTcpSocket* s, const RecordedRequest& req)
{
    // Priority: the next queued answer for the path, else its route, else the fallback.
    Response r;
    {
        QMutexLocker lock(&m_mutex);
        auto q = m_queued.find(req.path);
        if (q != m_queued.end() && !q->isEmpty())
            r = q->takeFirst();
        else
            r = m_routes.value(req.path, m_fallback);
    }
    // A negative delay leaves the request unanswered, and the client has to time out by itself.
    if (r.delayMs < 0)
        return;
    if (r.delayMs == 0) {
        send(s, req, r);
        return;
    }
    // The guard skips the late answer if the socket has gone away meanwhile.
    QPointer<QTcpSocket> guard(s);
    QTimer::singleShot(r.delayMs, this, [this, guard, req, r] {
        if (guard)
            send(guard, req, r);
    });
}

void HttpServer::send(QTcpSocket* s, const RecordedRequest& req, const Response& r)
{
    // drop aborts the connection without sending any response.
    if (r.drop) {
        s->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " " + reason(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    if (r.dripMs > 0) {
        drip(s, head, r);
        return;
    }
    // gzip needs a zeros body, and WhenAsked compresses only when the request's Accept-Encoding
    // mentions gzip; the packed stream is built once and served in 64 KiB slices under a
    // Content-Length of the compressed size.
    const bool gzip = r.zeros >= 0
        && (r.gzip == Response::Gzip::Always
            || (r.gzip == Response::Gzip::WhenAsked && req.header("Accept-Encoding").contains("gzip")));
    if (gzip) {
        auto packed = std::make_shared<QByteArray>(gzipZeros(r.zeros));
        head += "Content-Encoding: gzip\r\nConnection: close\r\nContent-Length: " + QByteArray::number(packed->size())
            + "\r\n";
        auto at = std::make_shared<int>(0);
        stream(s, head, [packed, at] {
            const QByteArray piece = packed->mid(*at, 64 * 1024);
            *at += piece.size();
            return piece;
        });
        return;
    }
    // Zero bodies stream under a known length; endless ones have none and stop only when the peer
    // disconnects, so the connection is marked close. left is -1 for endless and counts down
    // otherwise: zeros = 100000 sends 65536, then 34464.
    if (r.endless || r.zeros >= 0) {
        head += "Connection: close\r\n";
        if (!r.endless)
            head += "Content-Length: " + QByteArray::number(r.zeros) + "\r\n";
        const QByteArray zeros(64 * 1024, '\0');
        auto left = std::make_shared<qint64>(r.endless ? -1 : r.zeros);
        stream(s, head, [zeros, left] {
            if (*left == 0)
                return QByteArray();
            const qint64 n = *left < 0 ? zeros.size() : qMin<qint64>(*left, zeros.size());
            if (*left > 0)
                *left -= n;
            return zeros.left(int(n));
        });
        return;
    }
    int status = r.status;
    qint64 from = 0;
    qint64 len = r.body.size();
    QByteArray extra;
    const QByteArray range = req.header("Range");
    // Ranges apply only to 200 answers with ranges on and a closed bytes=a-b form starting inside
    // the body; open, suffix or multiple ranges fail to parse and get the whole body. The end is
    // clipped: for 4096 bytes, bytes=100-9999 gives 206, bytes 100-4095/4096 and 3996 bytes.
    if (r.ranges && status == 200 && range.startsWith("bytes=")) {
        const QList<QByteArray> ab = range.mid(6).split('-');
        bool okA = false, okB = false;
        const qint64 a = ab.value(0).toLongLong(&okA);
        qint64 b = ab.value(1).toLongLong(&okB);
        if (okA && okB && a <= b && a < r.body.size()) {
            b = qMin(b, qint64(r.body.size()) - 1);
            from = a;
            len = b - a + 1;
            status = 206;
            extra = "Content-Range: bytes " + QByteArray::number(a) + "-" + QByteArray::number(b) + "/"
                + QByteArray::number(r.body.size()) + "\r\n";
        }
    }
    QByteArray plain = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
    plain += "Content-Type: " + r.contentType + "\r\n";
    plain += "Content-Length: " + QByteArray::number(len) + "\r\n" + extra + "\r\n";
    s->write(plain);
    if (from == 0 && len == r.body.size())
        s->write(r.body);
    else
        s->write(r.body.constData() + from, len);
}

void HttpServer::stream(QTcpSocket* s, const QByteArray& head, std::function<QByteArray()> next)
{
    s->write(head + "\r\n");
    {
        QMutexLocker lock(&m_mutex);
        ++m_streaming;
    }
    // Topped up as the peer reads, so the stream goes as fast as it takes it.
    auto topUp = [this, s, next] {
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024) {
            const QByteArray piece = next();
            if (piece.isEmpty())
                return;
            s->write(piece);
            QMutexLocker lock(&m_mutex);
            m_streamed += piece.size();
        }
    };
    connect(s, &QTcpSocket::bytesWritten, this, topUp);
    // m_streaming counts open streamed or dripped responses and falls when the peer disconnects,
    // not when the body ends.
    connect(s, &QTcpSocket::disconnected, this, [this] {
        QMutexLocker lock(&m_mutex);
        --m_streaming;
    });
    topUp();
}

void HttpServer::drip(QTcpSocket* s, const QByteArray& head, const Response& r)
{
    QByteArray h = head;
    if (!r.endless)
        h += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    else
        h += "Connection: close\r\n";
    s->write(h + "\r\n");
    {
        QMutexLocker lock(&m_mutex);
        ++m_streaming;
    }
    connect(s, &QTcpSocket::disconnected, this, [this] {
        QMutexLocker lock(&m_mutex);
        --m_streaming;
    });
    // Parented to the socket, so the timer is destroyed with it.
    auto* timer = new QTimer(s);
    auto at = std::make_shared<int>(0);
    const QByteArray body = r.body;
    const bool endless = r.endless;
    // Writes one body byte per tick, or one space forever when endless, and counts each in
    // m_streamed.
    connect(timer, &QTimer::timeout, this, [this, s, timer, at, body, endless] {
        if (!endless && *at >= body.size()) {
            timer->stop();
            return;
        }
        s->write(endless ? QByteArray(" ") : body.mid((*at)++, 1));
        QMutexLocker lock(&m_mutex);
        ++m_streamed;
    });
    timer->start(r.dripMs);
}

// ---------------------------------------------------------------- room

RoomServer::RoomServer(QObject* parent)
    : QObject(parent), m_server(new QWebSocketServer(QStringLiteral("room"), QWebSocketServer::NonSecureMode, this))
{
    // Each client is kept with its request path and its target (path and query, without scheme and
    // host), in connection order.
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* ws = m_server->nextPendingConnection()) {
            ws->setParent(this);
            m_clients.append(ws);
            const QUrl url = ws->requestUrl();
            const QString path = url.path(QUrl::FullyEncoded);
            m_paths.append(path);
            m_targets.append(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded));
            connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString& t) {
                m_received.append(t);
                emit textReceived(t);
            });
            connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
            emit clientConnected(path);
        }
    });
}

RoomServer::~RoomServer() = default;

bool RoomServer::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void RoomServer::close()
{
    m_server->close();
}

QString RoomServer::base() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

// Clients that have left are skipped rather than counted.
int RoomServer::openClients() const
{
    int n = 0;
    for (const auto& c : m_clients)
        if (c && c->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void RoomServer::sendToAll(const QString& text)
{
    for (const auto& c : qAsConst(m_clients))
        if (c && c->state() == QAbstractSocket::ConnectedState)
            c->sendTextMessage(text);
}

namespace {
// Sorts a received text: a JSON object with notify is a notification even if it also has code or
// data; one with code or data is an answer; anything else, including text that is not JSON, is
// neither.
QByteArray topKey(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return QByteArray();
    const QJsonObject o = doc.object();
    if (o.contains(QLatin1String("notify")))
        return "notify";
    if (o.contains(QLatin1String("code")) || o.contains(QLatin1String("data")))
        return "answer";
    return QByteArray();
}
}  // namespace

QStringList RoomServer::answers() const
{
    QStringList out;
    for (const QString& t : m_received)
        if (topKey(t) == "answer")
            out << t;
    return out;
}

QStringList RoomServer::notifications() const
{
    QStringList out;
    for (const QString& t : m_received)
        if (topKey(t) == "notify")
            out << t;
    return out;
}

// Aborts each client's connection without a closing handshake.
void RoomServer::dropAll()
{
    for (const auto& c : qAsConst(m_clients))
        if (c)
            c->abort();
}

// ---------------------------------------------------------------- cloud

Cloud::Cloud(QObject* parent) : QObject(parent) {}

// Starts the API, origin, both mirrors and the room in that order; the first failure returns false
// and leaves the rest not listening. Defaults are installed only on success.
bool Cloud::start()
{
    if (!api.listen() || !origin.listen() || !mirrorA.listen() || !mirrorB.listen() || !room.listen())
        return false;
    serveDefaults();
    return true;
}

void Cloud::serveDefaults()
{
    // Default answers for the seed, login, unbinding, firmware version query and the room pages;
    // tests override single routes as they need.
    Response seed;
    seed.body = R"({"code":"0","data":"s33d-42","msg":"success"})";
    api.setRoute("/userManagement/user/generateKey", seed);
    Response login;
    login.body = R"({"code":"0","data":"tok-abc","msg":"success"})";
    api.setRoute("/userManagement/user/login", login);
    Response ok;
    ok.body = R"({"code":"0","data":{},"msg":"success"})";
    for (const char* p : {"/projectManagement/room/unbinding", kOtaPath})
        api.setRoute(p, ok);
    // What the login dialog and the room pages are shown by default.
    Response sent;
    sent.body = R"({"code":"0","msg":"success"})";
    api.setRoute("/userManagement/user/sendLoginCode", sent);
    Response teams;
    teams.body = R"({"code":"0","data":[{"teamCode":"T100","teamName":"Design Studio","userCode":"U7"},)"
                 R"({"teamCode":"T200","teamName":"Field Office","userCode":"U7"}],"msg":"success"})";
    api.setRoute("/projectManagement/team/list", teams);
    Response groups;
    groups.body = R"({"code":"0","data":[{"code":"P11","name":"North Wing"},{"code":"P12","name":"South Wing"}],)"
                  R"("msg":"success"})";
    api.setRoute("/projectManagement/project/list", groups);
    Response room;
    room.body = R"({"code":"0","data":{"id":4711},"msg":"success"})";
    api.setRoute("/projectManagement/room/add", room);
    Response byCode;
    byCode.body = R"({"code":"0","data":{"roomId":"4712","roomName":"Boardroom"},"msg":"success"})";
    api.setRoute("/projectManagement/room/getWsUrlByToken", byCode);
}

void Cloud::setCatalogue(const QByteArray& slug, const QByteArray& body)
{
    Response r;
    r.body = body;
    api.setRoute(QByteArray(kCatalogPath) + slug, r);
}

// Each recorded catalogue request as its slug (the path after the prefix) and raw query, in
// arrival order.
QList<QPair<QByteArray, QByteArray>> Cloud::catalogueQueries() const
{
    QList<QPair<QByteArray, QByteArray>> out;
    const QByteArray prefix(kCatalogPath);
    for (const RecordedRequest& r : api.requests())
        if (r.path.startsWith(prefix))
            out.append({r.path.mid(prefix.size()), r.query});
    return out;
}

// Packages come from the origin server; the returned full URL is what a test puts in an upgrade
// order.
QString Cloud::servePackage(const QByteArray& path, const QByteArray& body)
{
    Response r;
    r.body = body;
    r.contentType = "application/octet-stream";
    origin.setRoute(path, r);
    return origin.base() + QString::fromLatin1(path);
}

// The settings the app reads to find the fakes, with the mirror list left empty.
QMap<QString, QString> Cloud::config() const
{
    return {
        {QStringLiteral("enable_room"), QStringLiteral("1")},
        {QStringLiteral("http_client_url"), api.base()},
        {QStringLiteral("web_socket_url"), room.base()},
        {QStringLiteral("http_ota_url"), api.base() + QLatin1String(kOtaPath)},
        {QStringLiteral("strapi_ota_url"), api.base() + QLatin1String(kCatalogPath)},
        {QStringLiteral("ota_mirror_urls"), QString()},
    };
}

// Runs a raw TCP server on its own thread so scripts can write WebSocket bytes by hand while the
// test thread waits. Both invocations block until done, so on return the server is listening and
// m_port holds its port, or 0 if listening failed.
RawRoomPeer::RawRoomPeer(Script script)
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QObject* worker = m_worker;
    std::atomic<int>* connections = &m_connections;
    QMetaObject::invokeMethod(
        m_worker,
        [worker, connections, script] {
            auto* server = new QTcpServer(worker);
            QObject::connect(server, &QTcpServer::newConnection, worker, [server, connections, script] {
                while (QTcpSocket* link = server->nextPendingConnection()) {
                    QObject::connect(link, &QTcpSocket::disconnected, link, &QObject::deleteLater);
                    auto request = std::make_shared<QByteArray>();
                    QObject::connect(link, &QTcpSocket::readyRead, link, [link, request, connections, script] {
                        // Once the handshake is complete (the buffer was cut to end at the blank
                        // line), later data from the client is read and thrown away.
                        if (request->endsWith("\r\n\r\n")) {
                            link->readAll();  // after the upgrade: dropped
                            return;
                        }
                        *request += link->readAll();
                        const int end = request->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        // Bytes after the header block in the same read are discarded.
                        request->truncate(end + 4);
                        QByteArray key;
                        for (const QByteArray& line : request->split('\n')) {
                            const int colon = line.indexOf(':');
                            // The key header is matched without regard to case; if several appear,
                            // the last wins.
                            if (colon > 0 && line.left(colon).trimmed().toLower() == "sec-websocket-key")
                                key = line.mid(colon + 1).trimmed();
                        }
                        // Atomic because it is changed on the worker thread.
                        ++*connections;
                        script(link, key);
                    });
                }
            });
            server->listen(QHostAddress::LocalHost);
        },
        Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        m_worker,
        [worker] {
            const auto* server = worker->findChild<QTcpServer*>();
            return server && server->isListening() ? server->serverPort() : quint16(0);
        },
        Qt::BlockingQueuedConnection, &m_port);
}

// Sockets are aborted and the server deleted on the worker thread, where they live, before the
// thread stops; its finished signal then deletes the worker.
RawRoomPeer::~RawRoomPeer()
{
    QObject* worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker,
        [worker] {
            for (QTcpSocket* link : worker->findChildren<QTcpSocket*>())
                link->abort();
            qDeleteAll(worker->children());
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString RawRoomPeer::base() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

// The 101 reply the handshake needs: base64 of the SHA-1 of the client key joined with the
// protocol's fixed GUID.
QByteArray RawRoomPeer::acceptAnswer(const QByteArray& key)
{
    const QByteArray accept
        = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: "
        + accept + "\r\n\r\n";
}

// Frames carry no mask. The length uses 7 bits below 126, a 16-bit field below 65536 and a 64-bit
// field otherwise, big-endian: 300 bytes give 126, 0x01, 0x2C. fin = false lets a script send
// fragments.
QByteArray RawRoomPeer::frame(int opcode, const QByteArray& payload, bool fin)
{
    QByteArray f;
    f.append(char((fin ? 0x80 : 0) | opcode));
    const qint64 n = payload.size();
    if (n < 126) {
        f.append(char(n));
    } else if (n < 65536) {
        f.append(char(126));
        f.append(char(n >> 8));
        f.append(char(n & 0xFF));
    } else {
        f.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            f.append(char((n >> shift) & 0xFF));
    }
    return f + payload;
}

// Like HttpServer::stream but with a 1 MiB cap on unsent bytes; next returns an empty chunk to
// stop.
void RawRoomPeer::pump(QTcpSocket* link, std::function<QByteArray()> next)
{
    auto more = [link, next] {
        while (link->state() == QAbstractSocket::ConnectedState && link->bytesToWrite() < 1024 * 1024) {
            const QByteArray chunk = next();
            if (chunk.isEmpty())
                return;
            link->write(chunk);
        }
    };
    QObject::connect(link, &QTcpSocket::bytesWritten, link, more);
    more();
}

// Removes every readyRead handler and caps the socket's read buffer at 4096 bytes, so further data
// stays unread and the sending side eventually stalls.
void RawRoomPeer::stopReading(QTcpSocket* link)
{
    QObject::disconnect(link, &QTcpSocket::readyRead, nullptr, nullptr);
    link->setReadBufferSize(4096);
}

}  // namespace fake
