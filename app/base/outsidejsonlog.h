// The outside-JSON limits for the desktop program's parsers, with the one log
// line that names where a refused text came from.
#pragma once

#include <QByteArray>
#include <QString>

namespace vyrnos {

// True when the text may be parsed; otherwise logs one warning naming
// `source` and why, and returns false.
bool acceptOutsideJson(const QByteArray& utf8, const char* source);
bool acceptOutsideJson(const QString& text, const char* source);

}  // namespace vyrnos
