/*
 * Checks a serial number against the maker's pattern and decodes the production date held in its
 * third group. A match with a date that does not decode is still returned, with valid false.
 */
#include "serialnumber.h"

#include <QRegularExpression>

namespace {
const QRegularExpression& pattern()
{
    // Built once and shared by every call; anchored at both ends, so exactly eighteen characters
    // must match.
    static const QRegularExpression re(QStringLiteral("^.{2}([A-F0-9]{2})([A-Z0-9]{2})([A-F0-9]{6})([A-Z0-9]{6})$"));
    return re;
}
}  // namespace

SerialNumberInfo parseSerialNumber(const QString& serialNumber)
{
    SerialNumberInfo info;
    const QRegularExpressionMatch m = pattern().match(serialNumber);
    if (!m.hasMatch())
        return info;
    info.group1 = m.captured(1);
    info.group2 = m.captured(2);
    info.productionDate = decodeSerialDate(m.captured(3));
    info.group4 = m.captured(4);
    info.valid = !info.productionDate.isEmpty();
    return info;
}

QString decodeSerialDate(const QString& code)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!hex.match(code).hasMatch())
        return {};
    bool okY = false, okM = false, okD = false;
    const int y = code.mid(0, 2).toInt(&okY, 16);
    const int m = code.mid(2, 2).toInt(&okM, 16);
    const int d = code.mid(4, 2).toInt(&okD, 16);
    if (!okY || !okM || !okD)
        return {};
    // A year byte below the offset would come out as a negative number.
    if (y < 0x88 || m < 137 || m > 154 || d < 137 || d > 185)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(y - 0x88, 2, 16, QLatin1Char('0'))
        .arg(m - 0x88, 2, 16, QLatin1Char('0'))
        .arg(d - 0x88, 2, 16, QLatin1Char('0'));
}
