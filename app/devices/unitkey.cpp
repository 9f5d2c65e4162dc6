#include "unitkey.h"

#include <QHash>

namespace unitkey {

namespace {

// Lengths first, so that no serial or model text can make two different
// units write the same key.
QString equalsClass(const Unit& u)
{
    return QStringLiteral("%1:%2%3").arg(u.serial.size()).arg(u.serial, u.model);
}

}  // namespace

QStringList keys(const QVector<Unit>& chain)
{
    QHash<QString, int> classCount;
    for (const Unit& u : chain)
        ++classCount[equalsClass(u)];
    QHash<QString, int> place;
    QStringList out;
    out.reserve(chain.size());
    for (const Unit& u : chain) {
        const QString c = equalsClass(u);
        if (!u.serial.isEmpty() && classCount.value(c) == 1) {
            out << QStringLiteral("id:") + c;
            continue;
        }
        // The count of equals belongs to the key: a place among n units
        // says nothing once there are n - 1 or n + 1 of them.
        const int i = place[c]++;
        out << QStringLiteral("eq:%1/%2:").arg(i).arg(classCount.value(c)) + c;
    }
    return out;
}

int rowOf(const QVector<Unit>& chain, const QString& key)
{
    if (key.isEmpty())
        return -1;
    const QStringList k = keys(chain);
    const int row = k.indexOf(key);
    // keys() never repeats one; a second match would mean it cannot tell.
    return row >= 0 && k.lastIndexOf(key) == row ? row : -1;
}

}  // namespace unitkey
