// The form text takes in a log line: every line escaped once, every line and
// outside value (a peer's or a device's text) cut to a bound.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace vyrnos {

// Characters of an outside value kept in a log line.
constexpr int kLogValueMaxChars = 256;

// `value` as a log line may hold it: cut after `maxChars` characters with its
// full length named (cutLogText), so that a peer cannot fill the log, or the
// memory that holds its lines. Its characters are left as they are: the log
// handler escapes every line once (escapeLogLine), so a peer's line break
// reads "\n" there, as the program's own does.
QString outsideValue(const QString& value, int maxChars = kLogValueMaxChars);
QString outsideValue(const QByteArray& utf8, int maxChars = kLogValueMaxChars);
QString outsideValue(const std::string& utf8, int maxChars = kLogValueMaxChars);

// `text` as one line of the log, whoever wrote it, by the rule the console
// programs print by too (common/textescape): line breaks, other control
// characters and the marks that reorder or split text become escapes ("\n",
// "\x1b", "\u2028"), as does half of a pair of surrogates, and a backslash is
// doubled where it could be read as the start of one ("\\n", "\\x"), so the
// line reads back to the text. Text with nothing to escape comes back as it
// is, not copied.
QString escapeLogLine(const QString& text);

// The one cut of the log's lines and values: at most `maxChars` characters
// of `text`, splitting neither a pair of surrogates nor an escape of
// escapeLogLine, then "... (N characters)" (or `unit`) naming `fullLength`,
// the length of the whole (the text's own when -1). Text within the limit
// whose whole is no longer comes back as it is.
QString cutLogText(const QString& text, int maxChars, qint64 fullLength = -1,
                   QLatin1String unit = QLatin1String("characters"));

}  // namespace vyrnos
