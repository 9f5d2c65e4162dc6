/*
 * Keeps a process-wide list of secret values, guarded by a read-write lock, which redactSecrets
 * masks in any text; configuration JSON is first masked by key name and then passed through the
 * same list.
 */
#include "secrets.h"

#include <QReadWriteLock>
#include <QRegularExpression>
#include <QStringList>

namespace vyrnos {

namespace {
QReadWriteLock& secretLock()
{
    static QReadWriteLock lock;
    return lock;
}
QStringList& secretValues()
{
    static QStringList values;
    return values;
}

// JSON keys match more names than isSecretKey, such as wifi_psk, adminPwd or an exact pass.
bool isSecretJsonKey(const QString& key)
{
    const QString k = key.toLower();
    return isSecretKey(key) || k.contains(QLatin1String("psk")) || k.contains(QLatin1String("pwd"))
        || k == QLatin1String("pass") || k.contains(QLatin1String("passphrase"));
}
}  // namespace

bool isSecretKey(const QString& key)
{
    const QString k = key.toLower();
    return k == QLatin1String("login_data") || k.contains(QLatin1String("password"))
        || k.contains(QLatin1String("passwd")) || k.contains(QLatin1String("token"))
        || k.contains(QLatin1String("provision")) || k.contains(QLatin1String("secret"));
}

void registerSecret(const QString& value)
{
    if (value.size() < 4)
        return;
    QWriteLocker locker(&secretLock());
    // A value registered twice is kept once.
    if (!secretValues().contains(value))
        secretValues().append(value);
}

QString redactSecrets(const QString& text)
{
    QReadLocker locker(&secretLock());
    if (secretValues().isEmpty())
        return text;
    QString out = text;
    for (const QString& s : secretValues())
        out.replace(s, QStringLiteral("***"));
    return out;
}

QString maskConfigJsonSecrets(const QString& json)
{
    // Every "key": value pair, so that a string value is never taken for a
    // key. An object or array value does not match here; the pairs inside it
    // match on their own.
    static const QRegularExpression pair(QStringLiteral(
        R"re("((?:[^"\\]|\\.)*)"\s*:\s*("(?:[^"\\]|\\.)*"?|[^,{}\[\]\s"]+))re"));
    QString out = json;
    // Each replacement changes the length of out, so offsets taken from json are moved by shift; a
    // 10-character quoted value such as "abcdefgh" replaced by the 5-character "***" moves later
    // offsets back by 5.
    int shift = 0;
    QRegularExpressionMatchIterator it = pair.globalMatch(json);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!isSecretJsonKey(m.captured(1)))
            continue;
        const QString replacement = QStringLiteral("\"***\"");
        out.replace(m.capturedStart(2) + shift, m.capturedLength(2), replacement);
        shift += replacement.size() - m.capturedLength(2);
    }
    // Registered secrets may also sit under keys that do not look secret, so the list is applied
    // last.
    return redactSecrets(out);
}

}  // namespace vyrnos
