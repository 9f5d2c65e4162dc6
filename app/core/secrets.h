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

// A configuration JSON for the log: the values of keys that name passwords,
// pre-shared keys, tokens or secrets become "***" at any depth, and registered
// secrets are redacted. The rest of the text is kept as it stands; text that
// is not JSON, or is cut short, is masked by the same pattern.
QString maskConfigJsonSecrets(const QString& json);

}  // namespace vyrnos
