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

// Characters of the escape of `c` (appendEscape).
int escapeLength(char16_t c)
{
    if (c == u'\n' || c == u'\r' || c == u'\t')
        return 2;
    return c < 0x100 ? 4 : 6;
}

// A backslash before one of these, or before a character that is escaped,
// would read as an escape: it is doubled.
bool startsEscape(char16_t c)
{
    return c == u'\\' || c == u'n' || c == u'r' || c == u't' || c == u'x' || c == u'u';
}

}  // namespace

QString escapeLogLine(const QString& text, int maxChars, int* fullChars)
{
    maxChars = std::max(maxChars, 0);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = text.size();
    // Plain ASCII without a backslash, the common line, is handed back.
    int first = 0;
    while (first < n && p[first] >= 0x20 && p[first] < 0x7F && p[first] != u'\\')
        ++first;
    if (first == n && n <= maxChars) {
        if (fullChars)
            *fullChars = n;
        return text;
    }
    QString out;
    out.reserve(std::min(maxChars, n + 16));
    int full = 0;
    bool cut = false;
    // Appends `len` characters of escape or text unless the line is full;
    // from then on only counts.
    const auto room = [&](int len) {
        full += len;
        if (!cut && out.size() + len > maxChars)
            cut = true;
        return !cut;
    };
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x20 && c < 0x7F && c != u'\\') {
            if (room(1))
                out += QChar(c);
            continue;
        }
        if (c == u'\\') {
            const bool twice = i + 1 < n
                && (startsEscape(p[i + 1]) || shownAsEscape(p[i + 1]) || QChar::isSurrogate(p[i + 1]));
            if (room(twice ? 2 : 1))
                out += twice ? QLatin1String("\\\\") : QLatin1String("\\");
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            if (room(2)) {
                out += QChar(c);
                out += QChar(p[i + 1]);
            }
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || shownAsEscape(c)) {  // a lone half of a pair, or a control
            if (room(escapeLength(c)))
                appendEscape(out, c);
            continue;
        }
        if (room(1))
            out += QChar(c);
    }
    if (fullChars)
        *fullChars = full;
    return out;
}

QString outsideValue(const QString& value, int maxChars)
{
    maxChars = std::max(maxChars, 0);
    const int n = value.size();
    int keep = std::min(n, maxChars);
    // A pair of surrogates is not split by the cut.
    if (keep > 0 && keep < n && value.at(keep - 1).isHighSurrogate())
        --keep;
    QString out;
    out.reserve(keep + 16);
    for (int i = 0; i < keep; ++i) {
        const QChar c = value.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < keep && value.at(i + 1).isLowSurrogate()) {
            out += c;
            out += value.at(++i);
        } else if (c.isSurrogate()) {
            appendEscape(out, u);  // a lone half of a pair
        } else if (shownAsEscape(u)) {
            appendEscape(out, u);
        } else {
            out += c;
        }
    }
    if (keep < n)
        out += QStringLiteral("... (%1 characters)").arg(n);
    return out;
}

QString outsideValue(const QByteArray& utf8, int maxChars)
{
    // Only the part that can be shown is converted (at most 4 bytes a character).
    const int bytes = int(std::min<qint64>(utf8.size(), qint64(std::max(maxChars, 0)) * 4 + 4));
    QString text = QString::fromUtf8(utf8.constData(), bytes);
    if (bytes == utf8.size())
        return outsideValue(text, maxChars);
    text = text.left(maxChars);
    if (!text.isEmpty() && text.at(text.size() - 1).isHighSurrogate())
        text.chop(1);
    return outsideValue(text, maxChars) + QStringLiteral("... (%1 bytes)").arg(utf8.size());
}

QString outsideValue(const std::string& utf8, int maxChars)
{
    // Not copied: only the shown part is read.
    const std::size_t size = std::min<std::size_t>(utf8.size(), std::size_t(std::numeric_limits<int>::max()));
    return outsideValue(QByteArray::fromRawData(utf8.data(), int(size)), maxChars);
}

}  // namespace vyrnos
