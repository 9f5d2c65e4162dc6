#pragma once
// Helpers shared by the cloud client: compact JSON bodies, login password
// encoding and MD5 of files and texts.
#include <QByteArray>
#include <QString>

#include <cstddef>

namespace cloud {

// The largest package fetched or flashed: the most any device loader
// accepts (the protocol library loads a file of at most 2^31 - 1 bytes;
// other kinds' own checks take less).
constexpr qint64 kMaxPackageBytes = 0x7FFFFFFF;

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

// Overwrites the bytes before releasing them, so a password does not linger.
void wipe(QByteArray& secret);

}  // namespace cloud
