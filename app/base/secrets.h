// Keeping secrets (cloud token, passwords, provision codes) out of the log.
#pragma once

#include <QString>

namespace vyrnos {

// True for configuration keys whose values are secrets.
bool isSecretKey(const QString& key);

// Remembers a secret value so that every later log line shows it masked.
// Values shorter than four characters are ignored (too common to mask).
void registerSecret(const QString& value);

// `text` with every registered secret replaced by "***".
QString redactSecrets(const QString& text);

// Device or cloud JSON for the log, the one masker of every such line: the
// text is parsed and walked, and the value of every key that names a
// password, pre-shared key, Wi-Fi key, token or secret becomes "***" at any
// depth, whatever it holds; passwords inside addresses ("rtsp://user:pw@...")
// are masked, and registered secrets redacted. The result is compact JSON in
// the original key order. Text that does not parse, or passes the outside
// JSON limits, is given only as its length.
QString maskConfigJsonSecrets(const QString& json);

}  // namespace vyrnos
