/*
 * Stores identity texts under a mutex from any thread and decodes them as UTF-8 or Latin-1,
 * depending on m_utf8Texts.
 */
#include "identitydevice.h"

void IdentityDevice::store(Text field, const char* str)
{
    // The conversion happens before locking, so the lock covers only the assignment.
    QByteArray v(str ? str : "");
    std::lock_guard<std::mutex> lock(m_identityMutex);
    m_identity.*field = std::move(v);
}

void IdentityDevice::store(Text field, const QString& str)
{
    QByteArray v = str.toUtf8();
    std::lock_guard<std::mutex> lock(m_identityMutex);
    m_identity.*field = std::move(v);
}

QString IdentityDevice::read(Text field) const
{
    std::lock_guard<std::mutex> lock(m_identityMutex);
    return decodeText(m_identity.*field);
}

QString IdentityDevice::decodeText(const QByteArray& bytes) const
{
    // Bytes after the first zero byte are dropped; with no zero byte the whole array is used.
    const int end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    return m_utf8Texts ? QString::fromUtf8(text) : QString::fromLatin1(text);
}
