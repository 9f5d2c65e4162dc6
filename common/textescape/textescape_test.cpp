#include "textescape/textescape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace vyrnos::textescape;

namespace {

// Pieces a hostile device or peer would send: terminal sequences (title,
// clear screen, clipboard write), line starts, direction overrides, C1 and
// characters that print as nothing, escapes of their own, and ordinary text.
// Each is written in both encodings, the compiler's own: the test's UTF-8 is
// never made by the code under test.
struct Piece
{
    std::u16string utf16;
    std::string utf8;
};

const std::vector<Piece>& pieces()
{
    static const std::vector<Piece> p = [] {
        std::vector<Piece> v{{u"a", u8"a"},
                             {u"Z", u8"Z"},
                             {u" ", u8" "},
                             {u"\\", u8"\\"},
                             {u"\\n", u8"\\n"},
                             {u"\\x1b", u8"\\x1b"},
                             {u"n", u8"n"},
                             {u"x", u8"x"},
                             {u"u", u8"u"},
                             {u"\u00e9", u8"\u00e9"},
                             {u"\u6f22", u8"\u6f22"},
                             {u"\U0001F600", u8"\U0001F600"},
                             {u"\x1b]0;owned\x07", u8"\x1b]0;owned\x07"},
                             {u"\x1b[2J", u8"\x1b[2J"},
                             {u"\x1b]52;c;aGk=\x07", u8"\x1b]52;c;aGk=\x07"},
                             {u"\r\n", u8"\r\n"},
                             {u"Device 0000 upgrade state: 3 SUCCESS", u8"Device 0000 upgrade state: 3 SUCCESS"},
                             {u"\u007f", u8"\u007f"},
                             {u"\u0085", u8"\u0085"},
                             {u"\u009b", u8"\u009b"},
                             {u"\u2028", u8"\u2028"},
                             {u"\u2029", u8"\u2029"},
                             {u"\u200e", u8"\u200e"},
                             {u"\u202e", u8"\u202e"},
                             {u"\u2066", u8"\u2066"},
                             {u"\u2069", u8"\u2069"},
                             {u"\u061c", u8"\u061c"},
                             {u"\ufeff", u8"\ufeff"},
                             // Characters that print as nothing.
                             {u"\u200b", u8"\u200b"},
                             {u"\u200c", u8"\u200c"},
                             {u"\u200d", u8"\u200d"},
                             {u"\u2060", u8"\u2060"},
                             {u"\u00ad", u8"\u00ad"},
                             {u"\u3164", u8"\u3164"},
                             {u"\U000E0041", u8"\U000E0041"},
                             {u"\U000E007F", u8"\U000E007F"}};
        for (char c = 0; c < 0x20; ++c)
            v.push_back({std::u16string(1, char16_t(c)), std::string(1, c)});
        return v;
    }();
    return p;
}

// escapeUtf16's line in UTF-8, by the pieces' own two forms: each character
// it leaves unescaped is one of theirs, each escape is ASCII.
std::string asUtf8(const std::u16string& line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] < 0x80) {
            out += char(line[i]);
            continue;
        }
        const std::size_t n = line[i] >= 0xD800 && line[i] <= 0xDBFF ? 2 : 1;
        const std::u16string c = line.substr(i, n);
        const auto piece = std::find_if(pieces().begin(), pieces().end(), [&](const Piece& p) { return p.utf16 == c; });
        if (piece == pieces().end()) {
            ADD_FAILURE() << "unit " << std::hex << int(line[i]) << " is none of the pieces' characters";
            return out;
        }
        out += piece->utf8;
        i += n - 1;
    }
    return out;
}

// No byte of the line ends it, drives a terminal or reorders it.
void expectShowable(const std::string& line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        ASSERT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " at " << i << " of " << line;
        if (b == 0xC2 && i + 1 < line.size()) {  // U+0080..U+009F
            ASSERT_FALSE(static_cast<unsigned char>(line[i + 1]) <= 0x9F) << line;
        }
        for (const char* mark : {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA",
                                 "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6",
                                 "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xD8\x9C", "\xEF\xBB\xBF",
                                 // zero width space, joiners, word joiner, soft hyphen, filler, tags
                                 "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xE2\x81\xA0", "\xC2\xAD",
                                 "\xE3\x85\xA4", "\xF3\xA0\x81", "\xF3\xA0\x80"})
            ASSERT_NE(line.compare(i, std::char_traits<char>::length(mark), mark), 0) << line;
    }
}

}  // namespace

// The console's UTF-8 form and the log's UTF-16 form are one rule: generated
// hostile texts come out the same from both, and showable.
TEST(TextEscape, Utf8AndUtf16AreOneRule)
{
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    for (int i = 0; i < 3000; ++i) {
        std::u16string s;
        std::string s8;
        const int n = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < n; ++k) {
            const Piece& p = pieces()[std::uniform_int_distribution<std::size_t>(0, pieces().size() - 1)(rng)];
            s += p.utf16;
            s8 += p.utf8;
        }
        const std::string shown = escapeUtf8(s8);
        EXPECT_EQ(shown, asUtf8(escapeUtf16(s)));
        expectShowable(shown);
    }
}

// Bytes that are no UTF-8 read as U+FFFD, as the log decodes them; what
// follows them is kept and still escaped.
TEST(TextEscape, BytesThatAreNoUtf8)
{
    struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"SN\xFF\x1b[2J", "SN\xEF\xBF\xBD\\x1b[2J"},
        {"\xC2", "\xEF\xBF\xBD"},                              // cut short
        {"\xC0\x8A", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // an overlong line feed
        {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // an encoded surrogate
        {"\xC2\x9B" "31m", "\\x9b31m"},                        // C1 CSI
        {"a\xE2\x80\xAE" "cba", "a\\u202ecba"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeUtf8(c.in), c.out) << c.in;
}

TEST(TextEscape, LoneSurrogatesAreEscaped)
{
    EXPECT_EQ(escapeUtf16(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}), u"a\\ud800b\\udc00");
    EXPECT_EQ(escapeUtf16(u"\\\xD800"), u"\\\\\\ud800");
}

// Characters that print as nothing read as escapes: a serial number that
// holds one does not read as another. One beyond U+FFFF is written as the
// escapes of its halves.
TEST(TextEscape, InvisibleCharactersAreEscaped)
{
    struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {u8"OV25\u200bJK97\u200d0301", "OV25\\u200bJK97\\u200d0301"},
        {u8"a\u200cb\u2060c\u00add", "a\\u200cb\\u2060c\\xadd"},
        {u8"\u115f\u1160\u3164\uffa0", "\\u115f\\u1160\\u3164\\uffa0"},
        {u8"SN\U000E0041\U000E007F", "SN\\udb40\\udc41\\udb40\\udc7f"},
        {u8"\\\u200b", "\\\\\\u200b"},  // a backslash before one is doubled
        // Visible neighbours stay.
        {u8"\u00e9\U0001F600\U000DFFFF", u8"\u00e9\U0001F600\U000DFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeUtf8(c.in), c.out) << c.in;
}
