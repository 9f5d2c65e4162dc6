#include "secrets.h"

#include <QReadWriteLock>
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

}  // namespace vyrnos
