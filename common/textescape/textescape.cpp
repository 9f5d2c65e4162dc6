#include "textescape/textescape.h"

#include <cstdint>
#include <string_view>

namespace vyrnos::textescape {

namespace {

// UTF-8 to UTF-16; each byte that starts no valid character (overlong,
// surrogate, beyond U+10FFFF, cut short) becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    textescape::decodeUtf8(in, [&](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    });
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
        || c == 0xFEFF
        // Characters that print as nothing: a serial number or a name that
        // holds one reads as another ("OV25\u200bJK97" as "OV25JK97").
        || c == 0x00AD || c == 0x034F || c == 0x180E                   // soft hyphen, joiners, separators
        || (c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064)  // zero width, word joiner, invisible operators
        || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0    // Hangul fillers
        || c == 0x17B4 || c == 0x17B5 || (c >= 0xFFF9 && c <= 0xFFFB)  // inherent vowels, annotation marks
        || (c >= 0xE0000 && c <= 0xE007F);                             // tag characters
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
    return encodeUtf8(escapeUtf16(utf16FromUtf8(text)));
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
