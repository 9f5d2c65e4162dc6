#include "cloud/cloudutil.h"

#include <QFile>

#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace cloud {

namespace {
QByteArray toHex(const unsigned char* digest, unsigned int len)
{
    return QByteArray(reinterpret_cast<const char*>(digest), int(len)).toHex();
}
}  // namespace

Md5Stream::Md5Stream() : m_ctx(EVP_MD_CTX_new())
{
    reset();
}

Md5Stream::~Md5Stream()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
}

void Md5Stream::reset()
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), EVP_md5(), nullptr);
}

void Md5Stream::update(const char* data, std::size_t len)
{
    if (len)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, len);
}

QByteArray Md5Stream::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), digest, &len);
    return toHex(digest, len);
}

QByteArray md5Hex(const QByteArray& data)
{
    Md5Stream s;
    s.update(data.constData(), std::size_t(data.size()));
    return s.finishHex();
}

QString fileMd5(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    Md5Stream s;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const qint64 n = f.read(buf.data(), qint64(buf.size()));
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        s.update(buf.data(), std::size_t(n));
    }
    return QString::fromLatin1(s.finishHex());
}

bool fileMatchesMd5(const QString& path, const QString& md5)
{
    if (md5.isEmpty() || !QFile::exists(path))
        return false;
    const QString actual = fileMd5(path);
    return !actual.isEmpty() && actual.compare(md5, Qt::CaseInsensitive) == 0;
}

QByteArray encodeLoginPassword(const QByteArray& seed, const QByteArray& password)
{
    QByteArray h = password;
    for (int i = 0; i < 3; ++i) {
        QByteArray next = md5Hex(h);
        wipe(h);
        h = next;
    }
    QByteArray text = "{\"seed\":\"" + seed + "\",\"pwd\":\"" + h + "\"}";
    QByteArray out = text.toBase64();
    wipe(h);
    wipe(text);
    return out;
}

void wipe(QByteArray& secret)
{
    if (!secret.isEmpty()) {
        // data() detaches, so only this copy is overwritten.
        volatile char* p = secret.data();
        for (int i = 0; i < secret.size(); ++i)
            p[i] = 0;
    }
    secret.clear();
}

}  // namespace cloud
