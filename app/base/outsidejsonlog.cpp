#include "outsidejsonlog.h"

#include "outsidejson/outsidejson.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace vyrnos {

bool acceptOutsideJson(const QByteArray& utf8, const char* source)
{
    const std::string why = outsidejson::problem(utf8.constData(), std::size_t(utf8.size()));
    if (why.empty())
        return true;
    qWarning().noquote() << "JSON from" << source << "refused:" << outsideValue(why);
    return false;
}

bool acceptOutsideJson(const QString& text, const char* source)
{
    // A text that cannot fit in bytes is refused without converting it.
    if (std::size_t(text.size()) > outsidejson::kMaxBytes) {
        qWarning().noquote() << "JSON from" << source << "refused: it is" << text.size() << "characters long, more than"
                             << outsidejson::kMaxBytes;
        return false;
    }
    return acceptOutsideJson(text.toUtf8(), source);
}

namespace {

bool shownAsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)  // C0, DEL, C1 (NEL among them)
        || c == 0x2028 || c == 0x2029              // line and paragraph separators
        || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x061C  // direction marks that reorder what follows
        || c == 0xFEFF;
}

void appendEscape(QString& out, char16_t c)
{
    switch (c) {
    case u'\n':
        out += QLatin1String("\\n");
        return;
    case u'\r':
        out += QLatin1String("\\r");
        return;
    case u'\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (c < 0x100)
        out += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
}

// A backslash before one of these, or before a character that is escaped,
// would read as an escape: it is doubled.
bool startsEscape(char16_t c)
{
    return c == u'\\' || c == u'n' || c == u'r' || c == u't' || c == u'x' || c == u'u';
}

// Characters of what a backslash followed by `next` stands for in an escaped
// line: a doubled backslash, one of the escapes, or itself.
int escapeUnitLength(char16_t next)
{
    switch (next) {
    case u'\\':
    case u'n':
    case u'r':
    case u't':
        return 2;
    case u'x':
        return 4;
    case u'u':
        return 6;
    default:
        return 1;
    }
}

}  // namespace

QString escapeLogLine(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = text.size();
    // Plain ASCII without a backslash, the common line, is handed back.
    int first = 0;
    while (first < n && p[first] >= 0x20 && p[first] < 0x7F && p[first] != u'\\')
        ++first;
    if (first == n)
        return text;
    QString out;
    out.reserve(n + 16);
    out.append(text.constData(), first);
    for (int i = first; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'\\') {
            const bool twice = i + 1 < n
                && (startsEscape(p[i + 1]) || shownAsEscape(p[i + 1]) || QChar::isSurrogate(p[i + 1]));
            out += twice ? QLatin1String("\\\\") : QLatin1String("\\");
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            out += QChar(c);
            out += QChar(p[++i]);
        } else if (QChar::isSurrogate(c) || shownAsEscape(c)) {  // a lone half of a pair, or a control
            appendEscape(out, c);
        } else {
            out += QChar(c);
        }
    }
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
            len = escapeUnitLength(p[keep + 1]);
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
