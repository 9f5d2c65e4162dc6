#pragma once
// The room link's WebSocket client over a TCP (ws) or TLS (wss) socket of
// its own: every byte the room service sends is counted where it enters.
// The upgrade answer's header, each message (its bytes and its members),
// what waits to be written and the time to connect all have their bound;
// past one the connection ends with a reason, as any failed connection
// does. Reading is done in slices, one per turn of the event loop, and
// stops while the reader is paused: what the service sends then waits in
// the system's socket buffers, not in ours. One object per connection.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QTimer;

class RoomSocket : public QObject
{
    Q_OBJECT
public:
    // A message over kMaxMessageBytes or kMaxMessageMembers ends the
    // connection with this close code.
    static constexpr int kCloseTooLarge = 1009;

    explicit RoomSocket(QObject* parent = nullptr);
    ~RoomSocket() override;

    // Opens ws or wss at url (a TLS certificate is checked as usual); the
    // connection, the TLS handshake and the upgrade answer must all be done
    // within the connect time-out.
    void open(const QUrl& url);
    void setConnectTimeout(int ms) { m_connectMs = ms; }
    // Ends the connection at once; one that was opening or open reports
    // disconnected.
    void abort();
    bool isOpen() const { return m_state == State::Open; }
    // False (and nothing sent) when the link is not open; a message that
    // would leave more than kMaxUnsentBytes waiting ends the connection.
    bool sendTextMessage(const QString& text);
    // While paused nothing more is read from the service.
    void setPaused(bool paused);

    // Why the connection ended: empty while it has not, or when it was
    // aborted here. The close code is the service's or ours (0: none).
    QString endReason() const { return m_reason; }
    int closeCode() const { return m_closeCode; }

    // The bounds.
    static constexpr qint64 kMaxHeaderBytes = 16 * 1024;
    static qint64 maxMessageBytes();
    // Values in one message (members of its objects and elements of its
    // arrays, counted as its text arrives): a room order has a dozen.
    static constexpr qint64 kMaxMessageMembers = 10000;
    static qint64 maxUnsentBytes();
    // Read from the socket per slice; the socket holds no more than this.
    static constexpr qint64 kReadChunk = 64 * 1024;

signals:
    void connected();
    void disconnected();
    void textMessageReceived(const QString& text);

private:
    enum class State { Idle, Connecting, Upgrading, Open, Closed };

    void sendUpgrade();
    void process();
    bool readAnswer();
    bool readFrames();
    void handleControl(int opcode, const QByteArray& payload);
    bool writeFrame(int opcode, const QByteArray& payload, bool bounded = true);
    qint64 unsent() const;
    void end(const QString& reason, int closeCode = 0, bool sayClose = false);
    void scheduleTurn();

    State m_state = State::Idle;
    QUrl m_url;
    QTcpSocket* m_tcp = nullptr;
    QTimer* m_deadline;
    QTimer* m_turn;
    int m_connectMs = 30000;
    QByteArray m_key;
    bool m_paused = false;
    QString m_reason;
    int m_closeCode = 0;

    // Bytes read and not parsed yet, from m_pos on.
    QByteArray m_in;
    int m_pos = 0;
    // The frame whose payload is being read.
    bool m_inFrame = false;
    bool m_fin = false;
    quint64 m_remaining = 0;
    // The message being assembled.
    bool m_inMessage = false;
    bool m_binary = false;
    QByteArray m_message;
    qint64 m_messageBytes = 0;
    qint64 m_members = 0;
    bool m_inString = false;
    bool m_escaped = false;
};
