#include "textescape/textescape.h"

#include <cstdint>

namespace vyrnos::textescape {

namespace {

// UTF-8 to UTF-16; each byte that starts no valid character (overlong,
// surrogate, beyond U+10FFFF, cut short) becomes U+FFFD.
std::u16string decodeUtf8(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        int len = 0;
        char32_t c = 0;
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            c = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            c = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            c = b & 0x07;
            least = 0x10000;
        }
        bool ok = len > 0 && i + std::size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + std::size_t(k)] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + std::size_t(k)] & 0x3F);
        }
        if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += std::size_t(len);
    }
    return out;
}

// UTF-16 without lone surrogates (escaped ones are ASCII) to UTF-8.
std::string encodeUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (detail::isHigh(in[i]) && i + 1 < in.size() && detail::isLow(in[i + 1])) {
            c = 0x10000 + ((char32_t(in[i]) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00);
            ++i;
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += "\xEF\xBF\xBD";  // no character: U+FFFD
    }
}

std::string utf8FromWide(const wchar_t* text)
{
    std::string s;
    for (; text && *text; ++text)
        appendUtf8(s, static_cast<char32_t>(static_cast<std::uint32_t>(*text)));
    return s;
}

bool shownAsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)  // C0, DEL, C1 (NEL among them)
        || c == 0x2028 || c == 0x2029              // line and paragraph separators
        || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x061C  // direction marks that reorder what follows
        || c == 0xFEFF;
}

std::size_t plainPrefix(std::u16string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && text[first] >= 0x20 && text[first] < 0x7F && text[first] != u'\\')
        ++first;
    return first;
}

std::u16string escapeUtf16(std::u16string_view text)
{
    const std::size_t first = plainPrefix(text);
    if (first == text.size())
        return std::u16string(text);
    std::u16string out;
    out.reserve(text.size() + 16);
    out.append(text.substr(0, first));
    appendEscaped(text.substr(first), out);
    return out;
}

std::string escapeUtf8(std::string_view text)
{
    std::size_t plain = 0;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) >= 0x20
           && static_cast<unsigned char>(text[plain]) < 0x7F && text[plain] != '\\')
        ++plain;
    if (plain == text.size())
        return std::string(text);
    return encodeUtf8(escapeUtf16(decodeUtf8(text)));
}

int escapeLength(char16_t next)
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

}  // namespace vyrnos::textescape
