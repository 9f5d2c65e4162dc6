#include "secrets.h"

#include "outsidejson/outsidejson.h"

#include <QReadWriteLock>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace vyrnos {

namespace {
QReadWriteLock& secretLock()
{
    static QReadWriteLock lock;
    return lock;
}
QStringList& secretValues()
{
    static QStringList values;
    return values;
}

const std::string kMask = "***";

bool isAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool isUpper(char c)
{
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool isLower(char c)
{
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
bool startsWith(const std::string& s, const char* p)
{
    return s.rfind(p, 0) == 0;
}

// "X-Amz-Signature" -> x, amz, signature; "WPAKey" -> wpa, key;
// "user_pass2" -> user, pass, 2.
std::vector<std::string> wordsOf(const std::string& key)
{
    std::vector<std::string> words;
    std::string w;
    const auto flush = [&] {
        if (!w.empty())
            words.push_back(lower(std::exchange(w, std::string())));
    };
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (!isAlnum(c)) {
            flush();
            continue;
        }
        if (!w.empty()) {
            const char p = w.back();
            const bool next = i + 1 < key.size() && isLower(key[i + 1]);
            if ((isLower(p) && isUpper(c)) || (isUpper(p) && isUpper(c) && next) || (isDigit(p) != isDigit(c)))
                flush();
        }
        w += c;
    }
    flush();
    return words;
}

// The rule for names of secrets: a word that names one, wherever it stands
// ("WifiKey", "api_key", "X-Amz-Signature", "user_pass"), or a run of
// letters that holds an unmistakable one ("wifipassword", "adminpwd").
// Words only: "keyboard", "passage" and "bypass" are no secrets.
bool isSecretName(const std::string& key)
{
    const std::string all = lower(key);
    if (all == "login_data")
        return true;
    for (const char* part : {"password", "passwd", "passphrase", "passcode", "secret", "token", "credential",
                             "cookie", "signature", "provision", "pwd", "psw", "psk"})
        if (all.find(part) != std::string::npos)
            return true;
    for (const std::string& w : wordsOf(key)) {
        if (w == "pass" || w == "key" || w == "auth" || startsWith(w, "authoriz") || startsWith(w, "authentic"))
            return true;
    }
    return false;
}

bool isNameChar(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.';
}

// `name=value` (query strings, form bodies, "token=..." in a line): the
// value up to the next separator becomes "***" when the name is a secret's.
std::string maskAssignments(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t eq = s.find('='); eq != std::string::npos; eq = s.find('=', eq + 1)) {
        std::size_t start = eq;
        while (start > from && isNameChar(s[start - 1]))
            --start;
        if (start == eq || !isSecretName(s.substr(start, eq - start)))
            continue;
        const std::size_t end = std::min(s.find_first_of("&# \t\r\n\"'<>,;)]}", eq + 1), s.size());
        if (end == eq + 1)
            continue;  // nothing to hide
        out.append(s, from, eq + 1 - from);
        out += kMask;
        from = end;
        eq = end - 1;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// `"name": "value"` (or `"name": 123`) in text that is not parsed as JSON:
// a fragment cut short, a log line quoting one.
std::string maskQuotedPairs(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t q = s.find("\":"); q != std::string::npos; q = s.find("\":", q + 1)) {
        // The name: back to its opening quote, not across another quote.
        const std::size_t open = q == 0 ? std::string::npos : s.rfind('"', q - 1);
        if (open == std::string::npos || open < from)
            continue;
        if (!isSecretName(s.substr(open + 1, q - open - 1)))
            continue;
        std::size_t v = q + 2;
        while (v < s.size() && (s[v] == ' ' || s[v] == '\t'))
            ++v;
        if (v >= s.size())
            break;
        // The value: a text (quoted, or quoted with escapes inside text) or a word.
        const std::size_t quote = s[v] == '"' ? 1 : (s.compare(v, 2, "\\\"") == 0 ? 2 : 0);
        std::size_t end;
        if (quote) {
            const char* close = quote == 1 ? "\"" : "\\\"";
            end = v + quote;
            while (end < s.size() && s.compare(end, quote, close) != 0)
                end += quote == 1 && s[end] == '\\' ? 2 : 1;
            end = std::min(end, s.size());
            if (s.compare(v + quote, end - v - quote, kMask) == 0)
                continue;
            out.append(s, from, v + quote - from);
            out += kMask;
            from = end;  // the closing quote stays
        } else {
            end = std::min(s.find_first_of(",}] \t\r\n", v), s.size());
            if (end == v || s.compare(v, end - v, kMask) == 0)
                continue;
            out.append(s, from, v - from);
            out += kMask;
            from = end;
        }
        q = from;
    }
    out.append(s, from, std::string::npos);
    return out;
}

bool isHostStart(char c)
{
    return isAlnum(c) || c == '[';
}

// "scheme://user:password@host" and "user:password@host" keep the user and
// lose the password; "scheme://token@host" loses the token. With a scheme
// the password may hold blanks and '@': the credentials end at the last '@'
// of the line (more is masked than needed when a mail address follows).
// Without one, the credentials are the word before the '@'.
// Credentials are looked for this far around an '@', and never across an
// earlier one, so that a text full of them costs time in proportion to its
// length.
constexpr std::size_t kReach = 1024;

// Position of `c` in s[from, to), or `to`.
std::size_t findIn(const std::string& s, char c, std::size_t from, std::size_t to)
{
    return std::size_t(std::find(s.begin() + long(from), s.begin() + long(to), c) - s.begin());
}

std::string maskAddressCredentials(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    std::size_t floor = 0;  // just after the previous '@' looked at
    for (std::size_t at = s.find('@'); at != std::string::npos; floor = at + 1, at = s.find('@', at + 1)) {
        if (at + 1 >= s.size() || !isHostStart(s[at + 1]))
            continue;
        // The line (or the quoted text) the '@' is in, within reach.
        const std::size_t reachStart = std::max({from, floor, at > kReach ? at - kReach : 0});
        std::size_t lineStart = at;
        while (lineStart > reachStart && !std::strchr("\r\n\"<>", s[lineStart - 1]))
            --lineStart;
        std::size_t start = std::string::npos;
        std::size_t last = at;
        for (std::size_t p = at; p >= lineStart + 3; --p) {
            if (s.compare(p - 3, 3, "://") == 0) {
                start = p;
                break;
            }
        }
        if (start != std::string::npos) {
            // A user name holds no blank and no path: "http://h/a b@c" is no credential.
            const std::size_t colon = findIn(s, ':', start, at);
            for (std::size_t p = start; p < colon && start != std::string::npos; ++p)
                if (s[p] == ' ' || s[p] == '\t' || s[p] == '/')
                    start = std::string::npos;
        }
        if (start != std::string::npos) {
            // With a scheme the password may hold blanks and '@': it ends at
            // the line's last '@' (more is masked when a mail address follows).
            const std::size_t lineEnd = std::min({s.find_first_of("\r\n\"<>", at), s.size(), at + kReach});
            for (std::size_t a = findIn(s, '@', at + 1, lineEnd); a < lineEnd; a = findIn(s, '@', a + 1, lineEnd))
                if (a + 1 < s.size() && isHostStart(s[a + 1]))
                    last = a;
        } else {
            // No address around it: the word before the '@', when it holds "user:".
            std::size_t b = at;
            while (b > lineStart && !std::isspace(static_cast<unsigned char>(s[b - 1])) && s[b - 1] != '\''
                   && s[b - 1] != '(' && s[b - 1] != '=' && s[b - 1] != ',')
                --b;
            const std::size_t colon = findIn(s, ':', b, at);
            if (colon < at && colon > b && findIn(s, '/', b, colon) == colon)
                start = b;
        }
        if (start == std::string::npos)
            continue;
        const std::size_t colon = findIn(s, ':', start, at);
        const std::size_t cut = colon < at ? colon + 1 : start;
        if (s.compare(cut, last - cut, kMask) != 0) {
            out.append(s, from, cut - from);
            out += kMask;
            from = last;
        }
        at = last;
    }
    out.append(s, from, std::string::npos);
    return out;
}

std::string maskText(const std::string& s)
{
    std::string out = s;
    if (out.find('=') != std::string::npos)
        out = maskAssignments(out);
    if (out.find("\":") != std::string::npos)
        out = maskQuotedPairs(out);
    if (out.find('@') != std::string::npos)
        out = maskAddressCredentials(out);
    return out;
}

using Json = nlohmann::ordered_json;

// A text value of a device or the cloud, in the log: longer ones are cut.
constexpr std::size_t kStringMaxBytes = 16384;
// Text held inside text ("{\"password\":...}" as a value) is opened this deep.
constexpr int kMaxInnerDepth = 4;
// The whole masked text; longer is cut.
constexpr int kMaskedMaxChars = 65536;

void maskValues(Json& root, int inner);

// A text value: JSON held inside it is masked as JSON, anything else as text.
void maskString(Json& v, int inner)
{
    const std::string& s = v.get_ref<const std::string&>();
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (inner < kMaxInnerDepth && first != std::string::npos && (s[first] == '{' || s[first] == '[')
        && outsidejson::problem(s.data(), s.size()).empty()) {
        Json doc = Json::parse(s, nullptr, false);
        if (!doc.is_discarded()) {
            maskValues(doc, inner + 1);
            v = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
    }
    // Only the part that can be shown is masked (with room for credentials
    // that start within it and end after it).
    std::string out = maskText(s.size() > 4 * kStringMaxBytes ? s.substr(0, 4 * kStringMaxBytes) : s);
    if (out.size() > kStringMaxBytes || s.size() > 4 * kStringMaxBytes) {
        std::size_t cut = std::min(kStringMaxBytes, out.size());
        while (cut > 0 && cut < out.size() && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a character
        const std::size_t full = s.size();
        out.resize(cut);
        out += "... (" + std::to_string(full) + " bytes)";
    }
    v = std::move(out);
}

bool isOneOf(const std::string& key, std::initializer_list<const char*> names)
{
    const std::string k = lower(key);
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return k == n; });
}

// {"name": "password", "value": "..."}: the value is the secret the name names.
bool namesASecret(const Json& object)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().is_string() && isOneOf(it.key(), {"name", "key", "field", "param", "parameter", "id"})
            && isSecretName(it.value().get_ref<const std::string&>()))
            return true;
    return false;
}

// Walks the parsed text with an explicit stack (its depth is already bounded).
void maskValues(Json& root, int inner)
{
    std::vector<Json*> todo{&root};
    while (!todo.empty()) {
        Json* v = todo.back();
        todo.pop_back();
        if (v->is_string()) {
            maskString(*v, inner);
        } else if (v->is_object()) {
            const bool pair = namesASecret(*v);
            for (auto it = v->begin(); it != v->end(); ++it) {
                if (isSecretName(it.key()) || (pair && isOneOf(it.key(), {"value", "val", "data"})))
                    it.value() = kMask;  // whatever it held: text, number, array or object
                else
                    todo.push_back(&it.value());
            }
        } else if (v->is_array()) {
            for (Json& item : *v)
                todo.push_back(&item);
        }
    }
}
}  // namespace

bool isSecretKey(const QString& key)
{
    return isSecretName(key.toStdString());
}

void registerSecret(const QString& value)
{
    if (value.size() < 4)
        return;
    QWriteLocker locker(&secretLock());
    if (!secretValues().contains(value))
        secretValues().append(value);
}

QString redactSecrets(const QString& text)
{
    QString out = text;
    if (out.contains(QLatin1Char('=')) || out.contains(QLatin1Char('@')) || out.contains(QLatin1String("\":")))
        out = QString::fromStdString(maskText(out.toStdString()));
    QReadLocker locker(&secretLock());
    for (const QString& s : secretValues())
        out.replace(s, QStringLiteral("***"));
    return out;
}

QString maskConfigJsonSecrets(const QString& json)
{
    if (json.isEmpty())
        return json;
    const QByteArray utf8 = json.toUtf8();
    const auto notLogged = [&] { return QStringLiteral("<%1 characters, not JSON; not logged>").arg(json.size()); };
    // Beyond the outside limits the parser itself is not trusted with it.
    if (!outsidejson::problem(utf8.constData(), std::size_t(utf8.size())).empty())
        return notLogged();
    Json doc = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (doc.is_discarded())
        return notLogged();
    maskValues(doc, 0);
    QString out = QString::fromStdString(doc.dump(-1, ' ', false, Json::error_handler_t::replace));
    const int full = out.size();
    // What is cut off is not masked again (with room for a secret across the cut).
    if (full > 2 * kMaskedMaxChars)
        out.truncate(2 * kMaskedMaxChars);
    out = redactSecrets(out);
    if (full > kMaskedMaxChars)
        out = out.left(kMaskedMaxChars) + QStringLiteral("... (%1 characters)").arg(full);
    return out;
}

}  // namespace vyrnos
