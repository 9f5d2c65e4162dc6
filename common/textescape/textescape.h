// One line of text as a terminal or a log file may show it, whoever wrote
// it. Line breaks, other control characters and the marks that reorder or
// split text become escapes ("\n", "\x1b", "\u202e"), as does half of a pair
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

// `text` (UTF-8) as one line, in UTF-8. A byte that starts no valid
// character reads as U+FFFD, as it would once decoded for the log.
std::string escapeUtf8(std::string_view text);

// Units of an escaped line that a backslash followed by `next` takes: a
// doubled backslash or one of the escapes (which a cut must not split), or 1.
int escapeLength(char16_t next);

}  // namespace vyrnos::textescape
