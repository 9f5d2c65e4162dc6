#pragma once
// Helpers shared by the cloud client: compact JSON bodies, login password
// encoding and MD5 of files and texts.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>

namespace cloud {

// Lower-case hexadecimal MD5 of the bytes.
QByteArray md5Hex(const QByteArray& data);

// Incremental MD5, so large files are hashed in chunks as they arrive.
class Md5Stream
{
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void reset();
    void update(const char* data, std::size_t len);
    // Lower-case hex digest; the stream must be reset before further use.
    QByteArray finishHex();

private:
    void* m_ctx;
};

// Lower-case hex MD5 of the whole file, read in chunks; empty when the file
// cannot be read.
QString fileMd5(const QString& path);
// True when the file exists and its MD5 equals md5, ignoring case.
bool fileMatchesMd5(const QString& path, const QString& md5);

// The login's password encoding: three MD5 passes over the hex text, then
// Base64 of {"seed":"<seed>","pwd":"<hash>"} written exactly like that.
QByteArray encodeLoginPassword(const QByteArray& seed, const QByteArray& password);

// Whether the program fetches from this address: https (certificates are
// checked as usual), or plain http only to this computer's loopback (the
// fake cloud of the tests and screenshots). Anything else is refused.
bool isTrustedFetchUrl(const QUrl& url);
// Why such an address is refused, for the log; empty when it is not.
QString fetchUrlProblem(const QUrl& url);
// The same rule for the room link: wss (certificates checked), or plain ws
// only to the loopback. Why the address is refused; empty when it is not.
QString linkUrlProblem(const QUrl& url);

// Overwrites the bytes before releasing them, so a password does not linger.
void wipe(QByteArray& secret);

}  // namespace cloud
