/*
 * Writes one formatted, escaped line to stderr with a single fwrite, and converts HID wide text to
 * UTF-8 through the textescape library.
 */
#include "diag.h"

#include "textescape/textescape.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace orvix {

void diag(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The size pass consumes args, so the second vsnprintf needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    // On a formatting error or empty output only a bare newline is written.
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, again);
        line.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(again);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    line = vyrnos::textescape::escapeUtf8(line);
    line += '\n';
    // One write, so lines of several devices' threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string wideToUtf8(const wchar_t* text)
{
    return vyrnos::textescape::utf8FromWide(text);
}

}  // namespace orvix
