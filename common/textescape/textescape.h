// One line of text as a terminal or a log file may show it, whoever wrote
// it. Line breaks, other control characters, the marks that reorder or
// split text and the characters that print as nothing (zero width, soft
// hyphen, tags, fillers) become escapes ("\n", "\x1b", "\u202e", "\u200b";
// one beyond U+FFFF as the escapes of its two halves), as does half of a pair
// of surrogates, and a backslash is doubled where it could be read as the
// start of one ("\\n", "\\x"), so the line reads back to the text. A
// device's or a peer's text then can neither move the cursor, retitle a
// window, write the clipboard, start a line of its own nor turn the rest of
// a line around.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vyrnos::textescape {

// True for a character (or UTF-16 unit) written as an escape.
bool shownAsEscape(char32_t c);

// How many leading units of `text` are plain ASCII with no backslash: when
// that is all of it, the text is shown as it is.
std::size_t plainPrefix(std::u16string_view text);

// `text` (UTF-16) as one line.
std::u16string escapeUtf16(std::u16string_view text);
// The same, each unit appended to `out` by `out += char16_t` (a caller's
// own string type, without a copy between).
template <class Out> void appendEscaped(std::u16string_view text, Out& out);

// `text` (UTF-8) as one line, in UTF-8. A byte that starts no valid
// character reads as U+FFFD, as it would once decoded for the log.
std::string escapeUtf8(std::string_view text);

// One code point appended to `out` as UTF-8 (a lone surrogate as its own
// three bytes, a value past U+10FFFF as U+FFFD).
void appendUtf8(std::string& out, char32_t c);
// UTF-8 read back, each code point given to `put`: a byte that starts no
// valid character (overlong, beyond U+10FFFF, cut short) reads as U+FFFD,
// and so does the encoding of a surrogate unless `surrogates` (text that
// appendUtf8 wrote, a lone surrogate among it, reads back as it was).
template <class Put> void decodeUtf8(std::string_view in, Put&& put, bool surrogates = false);
// A device's wide text (hidapi's strings) as UTF-8; null reads as empty.
std::string utf8FromWide(const wchar_t* text);

// Units of an escaped line that a backslash followed by `next` takes: a
// doubled backslash or one of the escapes (which a cut must not split), or 1.
int escapeLength(char16_t next);

namespace detail {

inline bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
inline bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// A backslash before one of these, or before a character that is escaped,
// would read as an escape: it is doubled.
inline bool startsEscape(char16_t c)
{
    return c == u'\\' || c == u'n' || c == u'r' || c == u't' || c == u'x' || c == u'u';
}

template <class Out> void appendEscape(Out& out, char16_t c)
{
    const char16_t named = c == u'\n' ? u'n' : c == u'\r' ? u'r' : c == u'\t' ? u't' : 0;
    out += u'\\';
    if (named) {
        out += named;
        return;
    }
    static constexpr char16_t hex[] = u"0123456789abcdef";
    const int digits = c < 0x100 ? 2 : 4;
    out += digits == 2 ? u'x' : u'u';
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
}

}  // namespace detail

template <class Put> void decodeUtf8(std::string_view in, Put&& put, bool surrogates)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            put(char32_t(b));
            ++i;
            continue;
        }
        std::size_t len = 0;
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
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (!ok || c < least || c > 0x10FFFF || (!surrogates && c >= 0xD800 && c <= 0xDFFF)) {
            put(char32_t(0xFFFD));
            ++i;
            continue;
        }
        put(c);
        i += len;
    }
}

template <class Out> void appendEscaped(std::u16string_view text, Out& out)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u'\\') {
            const bool twice = i + 1 < n
                && (detail::startsEscape(text[i + 1]) || shownAsEscape(text[i + 1])
                    || detail::isSurrogate(text[i + 1]));
            out += u'\\';
            if (twice)
                out += u'\\';
        } else if (detail::isHigh(c) && i + 1 < n && detail::isLow(text[i + 1])) {
            // A pair is kept whole, or written as the escapes of its halves.
            const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            if (shownAsEscape(code)) {
                detail::appendEscape(out, c);
                detail::appendEscape(out, text[++i]);
            } else {
                out += c;
                out += text[++i];
            }
        } else if (detail::isSurrogate(c) || shownAsEscape(c)) {  // a lone half of a pair, or a control
            detail::appendEscape(out, c);
        } else {
            out += c;
        }
    }
}

}  // namespace vyrnos::textescape
