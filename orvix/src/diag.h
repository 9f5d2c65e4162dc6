// The library's own lines on stderr. They name devices by path and quote what
// a device or the HID layer said, so each is escaped as the program's log
// escapes its lines (common/textescape): no such text drives the terminal or
// starts a line of its own.
#pragma once

#include <string>

namespace orvix {

// printf-style; one line, whole (a trailing newline in `format` is not needed).
void diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// UTF-8 of a wide text from the HID layer; empty for null.
std::string wideToUtf8(const wchar_t* text);

}  // namespace orvix
