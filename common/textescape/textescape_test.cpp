#include "textescape/textescape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vyrnos::textescape;

namespace {

// Pieces a hostile device or peer would send: terminal sequences (title,
// clear screen, clipboard write), line starts, direction overrides, C1 and
// lone surrogates, escapes of their own, and ordinary text.
const std::vector<std::u16string>& pieces()
{
    static const std::vector<std::u16string> p = [] {
        std::vector<std::u16string> v{u"a", u"Z", u" ", u"\\", u"\\n", u"\\x1b", u"n", u"x", u"u", u"é", u"漢",
                                      u"\U0001F600", u"\x1b]0;owned\x07", u"\x1b[2J", u"\x1b]52;c;aGk=\x07", u"\r\n",
                                      u"Device 0000 upgrade state: 3 SUCCESS"};
        for (char16_t c = 0; c < 0x20; ++c)
            v.push_back(std::u16string(1, c));
        for (char16_t c : {0x7F, 0x85, 0x9B, 0x2028, 0x2029, 0x200E, 0x202E, 0x2066, 0x2069, 0x061C, 0xFEFF})
            v.push_back(std::u16string(1, c));
        return v;
    }();
    return p;
}

std::string utf8Of(const std::u16string& s)
{
    // Valid UTF-16 only: escapeUtf16 of valid text leaves its characters as they are but for escapes.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[++i]) - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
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
                                 "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xD8\x9C", "\xEF\xBB\xBF"})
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
        const int n = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < n; ++k)
            s += pieces()[std::uniform_int_distribution<std::size_t>(0, pieces().size() - 1)(rng)];
        const std::string shown = escapeUtf8(utf8Of(s));
        EXPECT_EQ(shown, utf8Of(escapeUtf16(s)));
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
