// Keeping secrets (cloud token, passwords, provision codes) out of the log.
#pragma once

#include <QString>

namespace vyrnos {

// True for keys whose values are secrets, by the whole words of the name
// ("WifiKey", "api_keys", "X-Amz-Signature", "user_pass", "Authorization",
// "cookie"), not by its letters ("keyboard", "passenger", "bypass" are
// none), nor by a word that only names a property of one ("token_type",
// "password_length"), a setting or a button ("KeyTone", "key_id",
// "enableAuth") or another kind of key ("primary_key", "sort_key"). Used
// for configuration keys, JSON keys, query and form names alike.
bool isSecretKey(const QString& key);

// Remembers a secret value so that every later log line shows it masked.
// Values shorter than four characters are ignored (too common to mask).
void registerSecret(const QString& value);

// `text` (a log line) with every registered secret replaced by "***", and
// the secrets written in it masked. The line is read once into name/value
// pairs (`"name": value` as JSON and Python give it, `name=value` of query
// strings, form bodies and lines, `Name: value` headers and qDebug's
// `name: "value"`, Qt's `("name", value)` of QMap and QHash); under a
// secret's name every value is masked whole, text, number, array, object or
// Qt value; so is the value of {"name": "<secret's name>", "value": ...}.
// Nameless forms besides: private key blocks, and passwords of addresses,
// in the authority of one with a scheme ("rtsp://user:pw@...") or as
// "user:pw@host" without. A line that holds no secret's word and no '@' is
// given back after one look.
QString redactSecrets(const QString& text);

// Device or cloud JSON for the log, the one masker of every such line: the
// text is parsed and walked, and the value of every key that names a secret
// (isSecretKey) becomes "***" at any depth, whatever it holds; so does the
// value of a {"name": "<secret's name>", "value": ...} pair. JSON held in a
// text value is masked as JSON; other texts as redactSecrets masks a line,
// and cut after 16 KiB. The result is compact JSON in the original key order,
// at most 64 Ki characters, for a log line: the handler masks that line as
// it masks every line (registered secrets among them). Text that does not
// parse, or passes the outside JSON limits, is given only as its length.
QString maskConfigJsonSecrets(const QString& json);

}  // namespace vyrnos
