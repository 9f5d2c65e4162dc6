// The outside-JSON limits for the desktop program's parsers, with the one log
// line that names where a refused text came from; and the form every outside
// value (a peer's or a device's text) takes in a log line.
#pragma once

#include <QByteArray>
#include <QString>

namespace vyrnos {

// True when the text may be parsed; otherwise logs one warning naming
// `source` and why, and returns false.
bool acceptOutsideJson(const QByteArray& utf8, const char* source);
bool acceptOutsideJson(const QString& text, const char* source);

// Characters of an outside value kept in a log line.
constexpr int kLogValueMaxChars = 256;

// `value` as a log line may hold it: line breaks, other control characters
// and the marks that reorder or split text shown as escapes ("\n", "\x1b",
// "\u2028"), so that it cannot start a line of its own; cut after
// `maxChars` characters with its full length named, so that a peer cannot
// fill the log, or the memory that holds its lines.
QString outsideValue(const QString& value, int maxChars = kLogValueMaxChars);
QString outsideValue(const QByteArray& utf8, int maxChars = kLogValueMaxChars);
QString outsideValue(const std::string& utf8, int maxChars = kLogValueMaxChars);

// `text` as one line of the log, whoever wrote it: the characters
// outsideValue escapes are escapes here too, and a backslash is doubled
// where it could be read as the start of one ("\\n", "\\x"), so the line
// reads back to the text. At most `maxChars` characters are given (an
// escape or a pair of surrogates is not split); `fullChars`, when given,
// gets the length of the whole escaped text. Text with nothing to escape
// comes back as it is, not copied.
QString escapeLogLine(const QString& text, int maxChars, int* fullChars = nullptr);

}  // namespace vyrnos
