#include "logtext.h"

#include "textescape/textescape.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace vyrnos {

namespace {
// Escapes are written straight into the QString.
struct QStringOut
{
    QString& s;
    QStringOut& operator+=(char16_t c)
    {
        s += QChar(c);
        return *this;
    }
};
}  // namespace

QString escapeLogLine(const QString& text)
{
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    // Plain ASCII without a backslash, the common line, is handed back.
    const std::size_t first = textescape::plainPrefix(units);
    if (first == units.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    out.append(text.constData(), int(first));
    QStringOut sink{out};
    textescape::appendEscaped(units.substr(first), sink);
    return out;
}

QString cutLogText(const QString& text, int maxChars, qint64 fullLength, QLatin1String unit)
{
    maxChars = std::max(maxChars, 0);
    if (fullLength < 0)
        fullLength = text.size();
    if (text.size() <= maxChars && fullLength <= text.size())
        return text;
    // Whole characters and whole escapes only, read from the start (a
    // backslash's meaning depends on the ones before it).
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = text.size();
    int keep = 0;
    while (keep < n) {
        int len = 1;
        if (QChar::isHighSurrogate(p[keep]) && keep + 1 < n && QChar::isLowSurrogate(p[keep + 1]))
            len = 2;
        else if (p[keep] == u'\\' && keep + 1 < n)
            len = textescape::escapeLength(p[keep + 1]);
        if (keep + len > maxChars)
            break;
        keep += len;
    }
    if (keep == n && fullLength <= n)
        return text;
    return text.left(keep) + QStringLiteral("... (%1 %2)").arg(fullLength).arg(unit);
}

QString outsideValue(const QString& value, int maxChars)
{
    return cutLogText(value, maxChars);
}

QString outsideValue(const QByteArray& utf8, int maxChars)
{
    // Only the part that can be shown is converted (at most 4 bytes a character).
    const int bytes = int(std::min<qint64>(utf8.size(), qint64(std::max(maxChars, 0)) * 4 + 4));
    const QString text = QString::fromUtf8(utf8.constData(), bytes);
    if (bytes == utf8.size())
        return outsideValue(text, maxChars);
    return cutLogText(text, maxChars, utf8.size(), QLatin1String("bytes"));
}

QString outsideValue(const std::string& utf8, int maxChars)
{
    // Not copied: only the shown part is read.
    const std::size_t size = std::min<std::size_t>(utf8.size(), std::size_t(std::numeric_limits<int>::max()));
    return outsideValue(QByteArray::fromRawData(utf8.data(), int(size)), maxChars);
}

}  // namespace vyrnos
