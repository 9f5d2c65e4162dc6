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

}  // namespace vyrnos
