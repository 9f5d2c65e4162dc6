/*
 * A WebSocket client over its own TCP or TLS socket, run as a one-way state machine: Idle,
 * Connecting, Upgrading, Open, Closed. open() connects, and sendUpgrade() writes the HTTP upgrade
 * once the socket or its TLS handshake is up. process() reads bytes into m_in in time slices and
 * hands them to readAnswer() while upgrading and to readFrames() once open. Every failure and
 * every close goes through end().
 */
#include "cloud/roomsocket.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

#include "logtext.h"
#include "outsidejson/outsidejson.h"

namespace {

// How long one turn of the event loop reads from the service.
constexpr qint64 kSliceNs = 8 * 1000 * 1000;

constexpr int kContinuation = 0x0;
constexpr int kText = 0x1;
constexpr int kBinary = 0x2;
constexpr int kClose = 0x8;
constexpr int kPing = 0x9;
constexpr int kPong = 0xA;

// The value the service must return in Sec-WebSocket-Accept: the SHA-1 of the key sent plus the
// protocol's fixed GUID, in base64.
QByteArray acceptFor(const QByteArray& key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

// A header's value, or a null array when the answer has none.
QByteArray headerValue(const QList<QByteArray>& lines, const char* name)
{
    // Starts at 1 to skip the status line. The name is matched against lower-cased header names,
    // so callers pass it in lower case, and the first matching line wins.
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == name)
            return lines[i].mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// What the service said, in a reason: escaped and cut as any outside text
// in the log.
QString shown(const QByteArray& bytes)
{
    return vyrnos::outsideValue(bytes.left(256), 120);
}

}  // namespace

qint64 RoomSocket::maxMessageBytes()
{
    return qint64(vyrnos::outsidejson::kMaxBytes);
}

// One message over the limit is still sent on an idle link; a service that
// reads nothing soon has twice that waiting.
qint64 RoomSocket::maxUnsentBytes()
{
    return 2 * qint64(vyrnos::outsidejson::kMaxBytes);
}

RoomSocket::RoomSocket(QObject* parent) : QObject(parent), m_deadline(new QTimer(this)), m_turn(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    // One deadline covers the TCP connect, the TLS handshake and the upgrade answer: it starts in
    // open() and stops only when the answer is accepted or the link ends.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        end(m_state == State::Upgrading
                ? QStringLiteral("the upgrade was not answered within %1 ms").arg(m_connectMs)
                : QStringLiteral("the connection was not made within %1 ms").arg(m_connectMs));
    });
    m_turn->setSingleShot(true);
    // A zero-interval single shot runs process() on the next turn of the event loop.
    m_turn->setInterval(0);
    connect(m_turn, &QTimer::timeout, this, &RoomSocket::process);
}

RoomSocket::~RoomSocket()
{
    // Signals are cut first so that the abort's error or disconnected signal cannot call end() on
    // an object being destroyed.
    if (m_tcp) {
        m_tcp->disconnect(this);
        m_tcp->abort();
    }
}

void RoomSocket::open(const QUrl& url)
{
    if (m_state != State::Idle)
        return;
    m_url = url;
    const bool secure = url.scheme() == QLatin1String("wss");
    m_tcp = secure ? new QSslSocket(this) : new QTcpSocket(this);
    // What the service sends beyond this waits in the system's buffers.
    m_tcp->setReadBufferSize(kReadChunk);
    m_state = State::Connecting;
    m_deadline->start(m_connectMs);
    // Errors and the peer's close both go through end(), and the first one fixes the reason
    // because end() does nothing once Closed.
    connect(m_tcp, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        end(m_tcp->errorString());
    });
    connect(m_tcp, &QAbstractSocket::disconnected, this,
            [this] { end(QStringLiteral("the room service closed the connection")); });
    connect(m_tcp, &QIODevice::readyRead, this, &RoomSocket::process);
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (auto* tls = qobject_cast<QSslSocket*>(m_tcp)) {
        connect(tls, &QSslSocket::encrypted, this, &RoomSocket::sendUpgrade);
        tls->connectToHostEncrypted(url.host(), port);
    } else {
        connect(m_tcp, &QAbstractSocket::connected, this, &RoomSocket::sendUpgrade);
        m_tcp->connectToHost(url.host(), port);
    }
}

void RoomSocket::sendUpgrade()
{
    if (m_state != State::Connecting)
        return;
    QByteArray nonce(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes; their base64, 24 characters, is the key, kept to check
    // the accept value.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
    m_key = nonce.toBase64();
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray host = m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    m_state = State::Upgrading;
    m_tcp->write(request);
    process();
}

void RoomSocket::abort()
{
    end(QString());
}

void RoomSocket::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Unpausing schedules a turn because bytes already waiting may raise no new readyRead.
    if (!paused)
        scheduleTurn();
}

void RoomSocket::scheduleTurn()
{
    if ((m_state == State::Upgrading || m_state == State::Open) && !m_turn->isActive())
        m_turn->start();
}

void RoomSocket::process()
{
    QElapsedTimer slice;
    slice.start();
    while (m_state == State::Upgrading || m_state == State::Open) {
        if (m_paused && m_state == State::Open)
            return;
        // Consumed bytes are dropped when all of them are consumed or when at least kReadChunk
        // are. With room bounded by 2 * kReadChunk, m_in never grows past 128 KiB. Example: 100
        // KiB held with m_pos at 70 KiB leaves 30 KiB, so up to 98 KiB more is read.
        if (m_pos > 0 && m_pos == m_in.size()) {
            m_in.clear();
            m_pos = 0;
        } else if (m_pos >= kReadChunk) {
            m_in.remove(0, m_pos);
            m_pos = 0;
        }
        const qint64 room = 2 * kReadChunk - m_in.size();
        if (room > 0 && m_tcp->bytesAvailable() > 0)
            m_in += m_tcp->read(room);
        const bool progressed = m_state == State::Upgrading ? readAnswer() : readFrames();
        if (!progressed)
            return;  // the next bytes bring the next step
        if (slice.nsecsElapsed() >= kSliceNs) {
            scheduleTurn();
            return;
        }
    }
}

bool RoomSocket::readAnswer()
{
    // The header is held to its bound whether or not its end has come.
    const int end = m_in.indexOf("\r\n\r\n", m_pos);
    // Measured from m_pos. While no end has come, all buffered bytes count, so a header that never
    // ends is refused once more than kMaxHeaderBytes have come.
    const qint64 length = end < 0 ? m_in.size() - m_pos : end + 4 - m_pos;
    if (length > kMaxHeaderBytes) {
        this->end(QStringLiteral("the upgrade answer's header runs over %1 bytes").arg(kMaxHeaderBytes));
        return false;
    }
    if (end < 0)
        return false;
    const QList<QByteArray> lines = m_in.mid(m_pos, end - m_pos).split('\n');
    m_pos = end + 4;
    QList<QByteArray> trimmed;
    for (const QByteArray& l : lines)
        trimmed.append(l.trimmed());
    const QList<QByteArray> status = trimmed.value(0).split(' ');
    // The status line must read "HTTP/1.1 101 ...". For example, "HTTP/1.1 200 OK" splits to a
    // second field of "200" and is refused.
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.1") || status[1] != "101") {
        this->end(QStringLiteral("the room service refused the upgrade: %1").arg(shown(trimmed.value(0))));
        return false;
    }
    QString why;
    // The headers are checked in order and only the first failure is reported. Connection may list
    // several tokens, so it only has to contain upgrade. Any extension or protocol header at all
    // is refused because none was offered.
    if (headerValue(trimmed, "upgrade").toLower() != "websocket")
        why = QStringLiteral("its Upgrade header is not websocket");
    else if (!headerValue(trimmed, "connection").toLower().contains("upgrade"))
        why = QStringLiteral("its Connection header does not say upgrade");
    else if (headerValue(trimmed, "sec-websocket-accept") != acceptFor(m_key))
        why = QStringLiteral("its Sec-WebSocket-Accept does not match the key sent");
    else if (!headerValue(trimmed, "sec-websocket-extensions").isNull()
             || !headerValue(trimmed, "sec-websocket-protocol").isNull())
        why = QStringLiteral("it names an extension or protocol not offered");
    if (!why.isEmpty()) {
        this->end(QStringLiteral("the upgrade answer is not valid: ") + why);
        return false;
    }
    // Bytes after the header stay in m_in from m_pos on and are parsed as frames on the loop's
    // next pass.
    m_state = State::Open;
    m_deadline->stop();
    emit connected();
    return true;
}

// Parses what is buffered: one frame header, or a piece of a payload. True
// when something was consumed.
bool RoomSocket::readFrames()
{
    const qint64 available = m_in.size() - m_pos;
    const auto* p = reinterpret_cast<const uchar*>(m_in.constData()) + m_pos;
    if (!m_inFrame) {
        if (available < 2)
            return false;
        // Byte 0 holds FIN (0x80), the reserved bits (0x70) and the opcode (0x0F); byte 1 holds
        // the mask bit (0x80) and a 7-bit length. A length of 126 means a 16-bit length follows
        // and 127 a 64-bit one, big-endian. Example: 0x81 0x7E 0x01 0x00 is a final text frame of
        // 256 bytes.
        const bool fin = p[0] & 0x80;
        const int opcode = p[0] & 0x0F;
        const bool masked = p[1] & 0x80;
        const int len7 = p[1] & 0x7F;
        const int header = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0);
        if (available < header)
            return false;
        quint64 length = quint64(len7);
        if (len7 == 126)
            length = quint64(p[2]) << 8 | p[3];
        else if (len7 == 127) {
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | p[i];
        }
        if (p[0] & 0x70) {
            end(QStringLiteral("a frame with reserved bits set"), 1002, true);
            return false;
        }
        if (masked) {
            end(QStringLiteral("a masked frame from the service"), 1002, true);
            return false;
        }
        if (opcode >= 0x8) {
            // Control frames must be final and at most 125 bytes, and each waits until its whole
            // payload is buffered. They may come between the frames of a message because they
            // touch no message state.
            if (!fin || length > 125 || (opcode != kClose && opcode != kPing && opcode != kPong)) {
                end(QStringLiteral("a control frame that is not valid"), 1002, true);
                return false;
            }
            if (available < header + qint64(length))
                return false;
            const QByteArray payload = m_in.mid(m_pos + header, int(length));
            m_pos += header + int(length);
            handleControl(opcode, payload);
            return m_state == State::Open;
        }
        if (opcode != kContinuation && opcode != kText && opcode != kBinary) {
            end(QStringLiteral("a frame of unknown kind %1").arg(opcode), 1002, true);
            return false;
        }
        // A continuation is valid only inside a message, and a text or binary frame only outside
        // one.
        if ((opcode == kContinuation) != m_inMessage) {
            end(QStringLiteral("a frame out of its message"), 1002, true);
            return false;
        }
        if (opcode != kContinuation) {
            m_inMessage = true;
            m_binary = opcode == kBinary;
            m_message.clear();
            m_messageBytes = 0;
            m_members = 0;
            m_inString = false;
            m_escaped = false;
        }
        // Checked per frame against what the message has left, before any payload is taken.
        // Example: with 3/4 of the limit already received, a frame announcing half the limit is
        // refused.
        if (length > quint64(maxMessageBytes() - m_messageBytes)) {
            end(QStringLiteral("a message over %1 bytes was refused").arg(maxMessageBytes()), kCloseTooLarge, true);
            return false;
        }
        m_pos += header;
        m_inFrame = true;
        m_fin = fin;
        m_remaining = length;
    }
    // A payload is taken as far as it is buffered, so a large frame is read across several calls.
    const int take = int(qMin<quint64>(m_remaining, quint64(m_in.size() - m_pos)));
    // Binary payloads are consumed and counted toward the size bound but never kept or emitted.
    if (take > 0 && !m_binary) {
        // Members are counted as they arrive: a message of too many is
        // refused before it is built, let alone parsed.
        const char* text = m_in.constData() + m_pos;
        // The string and escape state carry over between pieces, so a string split across reads or
        // frames is still followed. Outside strings, each ',', '[' and '{' counts one: {"a":[1,2]}
        // counts 3.
        for (int i = 0; i < take; ++i) {
            const char c = text[i];
            if (m_inString) {
                if (m_escaped)
                    m_escaped = false;
                else if (c == '\\')
                    m_escaped = true;
                else if (c == '"')
                    m_inString = false;
            } else if (c == '"') {
                m_inString = true;
            } else if (c == ',' || c == '[' || c == '{') {
                ++m_members;
            }
        }
        if (m_members > kMaxMessageMembers) {
            end(QStringLiteral("a message of more than %1 members was refused").arg(kMaxMessageMembers),
                kCloseTooLarge, true);
            return false;
        }
        m_message.append(text, take);
    }
    m_pos += take;
    m_messageBytes += take;
    m_remaining -= quint64(take);
    if (m_remaining > 0)
        return take > 0;
    m_inFrame = false;
    if (!m_fin)
        return true;
    m_inMessage = false;
    const QByteArray message = std::exchange(m_message, QByteArray());
    if (!m_binary)
        emit textMessageReceived(QString::fromUtf8(message));
    // A receiver of the signal may have ended the link, so the state is checked again.
    return m_state == State::Open;
}

void RoomSocket::handleControl(int opcode, const QByteArray& payload)
{
    if (opcode == kPing) {
        writeFrame(kPong, payload);
    } else if (opcode == kClose) {
        // The code is the payload's first two bytes, big-endian; without them, 1005 stands for no
        // code. end() then echoes the same code back.
        const int code = payload.size() >= 2 ? (uchar(payload[0]) << 8 | uchar(payload[1])) : 1005;
        QString reason = QStringLiteral("the room service closed the link (code %1)").arg(code);
        if (payload.size() > 2)
            reason += QStringLiteral(": ") + shown(payload.mid(2));
        end(reason, code, true);
    }
}

bool RoomSocket::writeFrame(int opcode, const QByteArray& payload, bool bounded)
{
    QByteArray frame;
    frame.reserve(payload.size() + 14);
    // Every frame sent is final and masked, as a client's frames must be (0x80 on the length
    // byte).
    frame.append(char(0x80 | opcode));
    const qint64 n = payload.size();
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else if (n < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(n >> 8));
        frame.append(char(n & 0xFF));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((n >> shift) & 0xFF));
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    char key[4];
    std::memcpy(key, &mask, 4);
    frame.append(key, 4);
    const int start = frame.size();
    frame.append(payload);
    char* data = frame.data() + start;
    for (qint64 i = 0; i < n; ++i)
        data[i] ^= key[i & 3];
    // Checked before writing, and only the close frame is sent unbounded. Returns true only when
    // the socket took the whole frame.
    if (bounded && unsent() + frame.size() > maxUnsentBytes()) {
        end(QStringLiteral("the room service reads nothing: %1 bytes wait to be written")
                .arg(unsent() + frame.size()));
        return false;
    }
    return m_tcp->write(frame) == frame.size();
}

// Over TLS, what is already encrypted waits in the socket beneath.
qint64 RoomSocket::unsent() const
{
    const auto* tls = qobject_cast<const QSslSocket*>(m_tcp);
    return m_tcp->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

bool RoomSocket::sendTextMessage(const QString& text)
{
    if (m_state != State::Open)
        return false;
    return writeFrame(kText, text.toUtf8());
}

void RoomSocket::end(const QString& reason, int closeCode, bool sayClose)
{
    // Only the first end counts: its reason and code are kept, and later calls return here.
    if (m_state == State::Idle || m_state == State::Closed)
        return;
    const bool wasOpen = m_state == State::Open;
    m_state = State::Closed;
    m_deadline->stop();
    m_turn->stop();
    m_reason = reason;
    m_closeCode = closeCode;
    m_tcp->disconnect(this);
    // A close frame is sent only on a link that was open, when the caller asked for one and the
    // frame would not pass the bound. flush() pushes it out before abort() discards what is left.
    if (wasOpen && sayClose && unsent() < maxUnsentBytes()) {
        // A close without a code is answered without one.
        QByteArray payload;
        if (closeCode != 1005) {
            payload.append(char(closeCode >> 8));
            payload.append(char(closeCode & 0xFF));
        }
        writeFrame(kClose, payload, false);
        m_tcp->flush();
    }
    m_tcp->abort();
    m_in = QByteArray();
    m_pos = 0;
    m_message = QByteArray();
    emit disconnected();
}
