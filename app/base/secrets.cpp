#include "secrets.h"

#include "outsidejson/outsidejson.h"
#include "outsidejsonlog.h"

#include <QReadWriteLock>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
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

// The words of a name, as spans of it: "X-Amz-Signature" -> x, amz,
// signature; "WPAKey" -> wpa, key; "user_pass2" -> user, pass, 2.
struct Span
{
    std::size_t start, end;
};
std::vector<Span> wordSpans(std::string_view key)
{
    std::vector<Span> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        const char c = i < key.size() ? key[i] : '\0';
        if (!isAlnum(c)) {
            if (start != std::string_view::npos)
                words.push_back({start, i});
            start = std::string_view::npos;
            continue;
        }
        if (start != std::string_view::npos) {
            const char p = key[i - 1];
            const bool next = i + 1 < key.size() && isLower(key[i + 1]);
            if ((isLower(p) && isUpper(c)) || (isUpper(p) && isUpper(c) && next) || (isDigit(p) != isDigit(c))) {
                words.push_back({start, i});
                start = i;
            }
        } else {
            start = i;
        }
    }
    return words;
}

bool isWordOf(std::string_view word, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* w) { return word == w; });
}

// A word after a secret's word that makes the name one of its properties,
// not the secret: "token_type", "password_length", "auth_method" ("code"
// only after "key": a provision code is a secret).
bool describesIt(std::string_view word)
{
    return isWordOf(word, {"type", "types", "mode", "method", "methods", "enabled", "disabled", "state", "status",
                          "url", "uri", "endpoint", "server", "host", "port", "count", "name",
                          "index", "level", "required", "scheme", "version", "len", "length", "size", "press",
                          "pressed", "stroke", "strokes", "frame", "frames", "word", "words", "event", "events",
                          "rate", "pad", "expiry", "expires", "timeout"});
}

// A word before "key" that makes it no secret: the key of a table, a map or
// a keyboard ("primary_key", "sort_key", "public_key", "hot_key").
bool keyOfSomethingElse(std::string_view word)
{
    return isWordOf(word, {"primary", "foreign", "public", "sort", "partition", "unique", "index", "hot", "short",
                          "shortcut", "composite", "surrogate", "natural", "candidate", "row", "column", "group",
                          "lookup", "map", "cache", "translation", "i18n", "registry", "event", "dict", "hash",
                          "sequence", "range", "idempotency"});
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `text` holds `word` (lower case) at `i`, in either case.
bool holdsAt(std::string_view text, std::size_t i, std::string_view word)
{
    if (text.size() - i < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (folded(text[i + k]) != word[k])
            return false;
    return true;
}

// Like holdsAt, but looking through backslashes: a quoted name is read
// with its backslashes left out ("pas\\sword" reads "password").
bool readsAt(std::string_view text, std::size_t i, std::string_view word)
{
    for (char w : word) {
        while (i < text.size() && text[i] == '\\')
            ++i;
        if (i >= text.size() || folded(text[i]) != w)
            return false;
        ++i;
    }
    return true;
}

// True when the text holds, in either case, the start of a secret's word,
// with or without backslashes in it: every name the rules below call a
// secret's holds one, as it stands or as it reads unescaped. A look at each
// letter, no search per word.
bool holdsHint(std::string_view text)
{
    using namespace std::string_view_literals;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hit = false;
        switch (folded(text[i])) {
        case 'a':
            hit = readsAt(text, i, "auth"sv);
            break;
        case 'c':
            hit = readsAt(text, i, "cookie"sv) || readsAt(text, i, "credential"sv);
            break;
        case 'k':
            hit = readsAt(text, i, "key"sv);
            break;
        case 'l':
            hit = readsAt(text, i, "login_data"sv);
            break;
        case 'p':
            hit = readsAt(text, i, "pass"sv) || readsAt(text, i, "pw"sv) || readsAt(text, i, "psw"sv)
                || readsAt(text, i, "psk"sv) || readsAt(text, i, "pin"sv) || readsAt(text, i, "provision"sv);
            break;
        case 's':
            hit = readsAt(text, i, "secret"sv) || readsAt(text, i, "sig"sv) || readsAt(text, i, "sid"sv)
                || readsAt(text, i, "session"sv);
            break;
        case 't':
            hit = readsAt(text, i, "token"sv);
            break;
        default:
            break;
        }
        if (hit)
            return true;
    }
    return false;
}

// The rule for names of secrets, by its words: a word that names one,
// wherever it stands ("WifiKey", "api_key", "X-Amz-Signature", "user_pass",
// "apiKeys"), a run of letters that holds an unmistakable one
// ("wifipassword", "adminpwd", "APIKEY", "JSESSIONID"), or a short word that
// names one only at the end of the name ("sid", "user_pw", "wifi_pin",
// "sig"; "sigDeviceReboot" and "PinCount" are none). Words only:
// "keyboard", "passage", "author" and "bypass" are no secrets; nor is a
// secret's word followed by one that makes it a property ("token_type",
// "key_code") or "key" after a word that makes it another kind of key
// ("primary_key", "sort_key").
bool isSecretName(std::string_view key)
{
    // Most names hold none of these: they are turned down without a copy.
    char buf[96];
    if (key.empty())
        return false;
    std::string heap;
    char* low = buf;
    if (key.size() > sizeof buf) {
        heap.resize(key.size());
        low = heap.data();
    }
    for (std::size_t i = 0; i < key.size(); ++i)
        low[i] = folded(key[i]);
    const std::string_view all(low, key.size());
    if (!holdsHint(all))
        return false;
    if (all == "login_data" || all == "session")
        return true;
    const std::vector<Span> words = wordSpans(key);
    const auto word = [&](std::size_t i) { return all.substr(words[i].start, words[i].end - words[i].start); };
    const auto describedAfter = [&](std::size_t i) { return i + 1 < words.size() && describesIt(word(i + 1)); };
    // The word that holds position p of the name.
    const auto wordAt = [&](std::size_t p) {
        std::size_t i = 0;
        while (i + 1 < words.size() && words[i].end <= p)
            ++i;
        return i;
    };
    for (const char* part : {"password", "passwd", "passphrase", "passcode", "secret", "token", "credential",
                             "cookie", "signature", "provision", "pwd", "psw", "psk", "apikey", "privatekey",
                             "accesskey", "sessionid", "sessid", "pincode"}) {
        const std::string_view pv(part);
        for (std::size_t at = all.find(pv); at != std::string_view::npos; at = all.find(pv, at + 1))
            if (words.empty() || !describedAfter(wordAt(at + pv.size() - 1)))
                return true;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = word(i);
        const bool key = w == "key" || w == "keys";
        if ((key || w == "pass" || w == "auth" || w.substr(0, 8) == "authoriz" || w.substr(0, 9) == "authentic")
            && !describedAfter(i) && !(key && i > 0 && keyOfSomethingElse(word(i - 1)))
            && !(key && i + 1 < words.size() && isWordOf(word(i + 1), {"code", "codes"})))  // a key's code
            return true;
        const bool session = w.size() >= 7 && w.substr(w.size() - 7) == "session";  // "JSession-Id" too
        if (session && i + 1 < words.size() && (word(i + 1) == "id" || word(i + 1) == "key"))
            return true;
    }
    if (!words.empty()) {
        const std::string_view last = word(words.size() - 1);
        if (last == "sid" || last == "pw" || last == "pin" || last == "sig")
            return true;
    }
    return false;
}

bool isNameChar(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The first of `set` in s from `from`, or s.size(): one look at each
// character (the library's find_first_of searches the set for each).
std::size_t findAny(const std::string& s, std::size_t from, std::string_view set)
{
    bool in[256] = {};
    for (char c : set)
        in[static_cast<unsigned char>(c)] = true;
    for (std::size_t i = from; i < s.size(); ++i)
        if (in[static_cast<unsigned char>(s[i])])
            return i;
    return s.size();
}

// Position of `c` in s[from, to), or `to`.
std::size_t findIn(const std::string& s, char c, std::size_t from, std::size_t to)
{
    return std::size_t(std::find(s.begin() + long(from), s.begin() + long(to), c) - s.begin());
}

// The length of the quote that opens at `at`: 1 for one of `quotes`, 2 for
// `\"` (JSON held in a text), 0 for none.
std::size_t quoteAt(const std::string& s, std::size_t at, std::string_view quotes = "\"")
{
    if (at >= s.size())
        return 0;
    return quotes.find(s[at]) != std::string_view::npos ? 1 : s.compare(at, 2, "\\\"") == 0 ? 2 : 0;
}

// Quoted text, as every form reads it: `"text"` (`'text'` where a form
// allows it), or `\"text\"` as JSON held in a text gives it. It runs to its
// closing quote, or to the end of the line (or `limit`).
struct Quoted
{
    std::size_t quote = 0;  // its quote's length, 2 when escaped; 0: no text opens there
    std::size_t start = 0;  // its text's first character
    std::size_t end = 0;    // its closing quote, or where it runs out
    bool closed = false;

    // The last character it takes: its closing quote's, or the one before
    // where it runs out.
    std::size_t last() const { return closed ? end + quote - 1 : end - 1; }
};

Quoted quotedAt(const std::string& s, std::size_t at, std::string_view quotes = "\"",
                std::size_t limit = std::string::npos)
{
    const std::size_t quote = quoteAt(s, at, quotes);
    Quoted t{quote, at + quote};
    if (!quote)
        return t;
    limit = std::min(limit, s.size());
    std::size_t end = t.start;
    while (end < limit && !isLineBreak(s[end])) {
        if (quote == 1 ? s[end] == s[at] : s.compare(end, 2, "\\\"") == 0) {
            t.closed = true;
            break;
        }
        // A backslash escapes the next character, but not a line break; in
        // escaped text the backslashes are the outer text's.
        end += s[end] == '\\' && quote == 1 && end + 1 < limit && !isLineBreak(s[end + 1]) ? 2 : 1;
    }
    t.end = std::min(end, limit);
    return t;
}

// Quoted text as it reads: its backslashes left out.
std::string unescaped(std::string_view text)
{
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), '\\'), out.end());
    return out;
}

// A quoted name before the ':' at `colon`, blanks allowed around it, its
// quotes at `floor` or after: the name as it stands (escaped, it ends in
// the backslash of its closing quote), and where its value starts.
struct QuotedName
{
    std::string_view name;
    std::size_t value;
};
std::optional<QuotedName> quotedNameAt(const std::string& s, std::size_t colon, std::size_t floor)
{
    std::size_t q = colon;
    while (q > floor && isBlank(s[q - 1]))
        --q;
    if (q <= floor + 1 || s[q - 1] != '"')
        return std::nullopt;
    --q;
    // Back to its opening quote, not across another quote.
    const std::size_t open = s.rfind('"', q - 1);
    if (open == std::string::npos || open < floor)
        return std::nullopt;
    std::size_t v = colon + 1;
    while (v < s.size() && isBlank(s[v]))
        ++v;
    return QuotedName{std::string_view(s).substr(open + 1, q - open - 1), v};
}

// Schemes of an authorization value: the credential follows a blank.
bool isAuthScheme(const std::string& s, std::size_t v)
{
    std::size_t e = v;
    while (e < s.size() && (isAlnum(s[e]) || s[e] == '-'))
        ++e;
    if (e == v || e >= s.size() || !isBlank(s[e]))
        return false;
    const std::string word = lower(s.substr(v, e - v));
    for (const char* scheme : {"bearer", "basic", "digest", "token", "negotiate", "ntlm", "oauth", "hoba",
                               "mutual", "aws4-hmac-sha256"})
        if (word == scheme)
            return true;
    return false;
}

// `name=value` (query strings, form bodies, "token=..." in a line), blanks
// allowed around the '=': the value becomes "***" when the name is a
// secret's. A quoted value ("pass=\"hunter 2\"", 'x') is masked to its
// closing quote; an authorization value ("Bearer eyJ...") to the end of the
// line; any other value to the next separator.
std::string maskAssignments(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t eq = s.find('='); eq != std::string::npos; eq = s.find('=', eq + 1)) {
        if (eq < from)
            continue;
        std::size_t nameEnd = eq;
        while (nameEnd > from && isBlank(s[nameEnd - 1]))
            --nameEnd;
        std::size_t start = nameEnd;
        while (start > from && isNameChar(s[start - 1]))
            --start;
        if (start == nameEnd || !isSecretName(std::string_view(s).substr(start, nameEnd - start)))
            continue;
        std::size_t v = eq + 1;
        while (v < s.size() && isBlank(s[v]))
            ++v;
        if (v >= s.size() || isLineBreak(s[v]))
            continue;  // nothing to hide
        const Quoted quoted = quotedAt(s, v, "\"'");
        const std::size_t valueStart = quoted.quote ? quoted.start : v;
        const std::size_t end
            = quoted.quote ? quoted.end : findAny(s, v, isAuthScheme(s, v) ? "\r\n\"" : "&# \t\r\n\"'<>,;)]}");
        if (end == valueStart || s.compare(valueStart, end - valueStart, kMask) == 0) {
            eq = std::max(eq, end > 0 ? end - 1 : 0);
            continue;
        }
        out.append(s, from, valueStart - from);
        out += kMask;
        from = end;
        eq = end > 0 ? end - 1 : 0;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// `Name: value` as a header or a line gives it ("Authorization: Bearer ...",
// "Cookie: session=...", "password: hunter2"): the rest of the line is the
// value, or of the quoted text the header stands in. A quoted JSON name
// ("password": ...) is left to maskQuotedPairs, and "::" and "://" are no
// headers.
std::string maskHeaders(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t c = s.find(':'); c != std::string::npos; c = s.find(':', c + 1)) {
        if (c < from || c == 0 || (c + 1 < s.size() && (s[c + 1] == ':' || s[c + 1] == '/')) || s[c - 1] == ':')
            continue;
        std::size_t nameEnd = c;
        while (nameEnd > from && isBlank(s[nameEnd - 1]))
            --nameEnd;
        std::size_t start = nameEnd;
        while (start > from && isNameChar(s[start - 1]))
            --start;
        if (start == nameEnd || !isSecretName(std::string_view(s).substr(start, nameEnd - start)))
            continue;
        std::size_t v = c + 1;
        while (v < s.size() && isBlank(s[v]))
            ++v;
        const std::size_t end = findAny(s, v, "\r\n\"");
        // A header inside escaped text ends before the escaped quote.
        const std::size_t valueEnd = end > v && quoteAt(s, end - 1) == 2 ? end - 1 : end;
        if (valueEnd <= v || s.compare(v, valueEnd - v, kMask) == 0)
            continue;
        out.append(s, from, v - from);
        out += kMask;
        from = valueEnd;
        c = valueEnd > 0 ? valueEnd - 1 : 0;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// The body of a PEM private key block ("-----BEGIN PRIVATE KEY-----",
// "-----BEGIN RSA PRIVATE KEY-----", ...) up to its END line, or to the end
// of the text when that is missing.
std::string maskPrivateKeys(const std::string& s)
{
    static const std::string head = "PRIVATE KEY-----";
    static const std::string begin = "-----BEGIN ";
    std::string out;
    std::size_t from = 0;  // copied up to here
    for (std::size_t h = s.find(head); h != std::string::npos; h = s.find(head, h + 1)) {
        if (h < from)
            continue;
        // "-----BEGIN ", then at most a short word or two ("RSA ", "ENCRYPTED ").
        const std::size_t window = std::max(from, h > 48 ? h - 48 : 0);
        const std::size_t b = s.find(begin, window);
        if (b == std::string::npos || b + begin.size() > h)
            continue;
        const std::size_t bodyStart = h + head.size();
        const std::size_t end = std::min(s.find("-----END", bodyStart), s.size());
        if (end == bodyStart)
            continue;
        out.append(s, from, bodyStart - from);
        out += kMask;
        from = end;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// `"name": "value"` (or `"name": 123`) in text that is not parsed as JSON:
// a fragment cut short, a log line quoting one.
std::string maskQuotedPairs(const std::string& s, bool (*isName)(std::string_view))
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t c = s.find(':'); c != std::string::npos; c = s.find(':', c + 1)) {
        const std::optional<QuotedName> pair = quotedNameAt(s, c, from);
        if (!pair || !isName(pair->name))
            continue;
        // The value: a text (its closing quote stays) or a word.
        const Quoted quoted = quotedAt(s, pair->value);
        const std::size_t start = quoted.quote ? quoted.start : pair->value;
        const std::size_t end = quoted.quote ? quoted.end : findAny(s, start, ",}] \t\r\n");
        if ((!quoted.quote && end == start) || s.compare(start, end - start, kMask) == 0)
            continue;
        out.append(s, from, start - from);
        out += kMask;
        from = end;
        c = from;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// `name`, as it reads and in either case, is one of `words`.
bool isNameOneOf(std::string_view name, std::initializer_list<std::string_view> words)
{
    const std::string bare = unescaped(name);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return bare.size() == w.size() && holdsAt(bare, 0, w); });
}

bool isValueName(std::string_view name)
{
    return isNameOneOf(name, {"value", "val", "data"});
}

bool isNameOfName(std::string_view name)
{
    return isNameOneOf(name, {"name", "key", "field", "param", "parameter", "id"});
}

// True when s[open, close) holds `"name": "<text>"` whose text (as it stands)
// passes `names`.
bool namesIn(const std::string& s, std::size_t open, std::size_t close, bool (*names)(std::string_view))
{
    for (std::size_t c = s.find(':', open); c < close; c = s.find(':', c + 1)) {
        const std::optional<QuotedName> pair = quotedNameAt(s, c, open);
        if (!pair || !isNameOfName(pair->name))
            continue;
        const Quoted quoted = quotedAt(s, pair->value, "\"", close);
        if (quoted.quote && names(std::string_view(s).substr(quoted.start, quoted.end - quoted.start)))
            return true;
    }
    return false;
}

// Characters an object of a name and a value is looked for in, from a brace
// the scan from the line's start saw inside a text.
constexpr std::size_t kObjectScanMax = 4096;

// The closing brace of the object that opens at `open` when it holds no
// object (texts skipped whole), or npos: another object opens first, the
// line ends, or it runs past kObjectScanMax.
std::size_t innermostClose(const std::string& s, std::size_t open, std::size_t quoteLen)
{
    const std::size_t limit = std::min(s.size(), open + kObjectScanMax);
    for (std::size_t i = open + 1; i < limit; ++i) {
        const char c = s[i];
        if (isLineBreak(c) || c == '{')
            return std::string::npos;
        if (quoteAt(s, i) == quoteLen)
            i = quotedAt(s, i, "\"", limit).last();
        else if (quoteLen == 2 && c == '\\')
            ++i;  // an escape of the outer text
        else if (c == '}')
            return i;
    }
    return std::string::npos;
}

// {"name": "apikey", "value": ...} in text that is not parsed as JSON: an
// object with no object inside that names a secret loses its value. Texts
// are skipped whole (a brace inside one is no brace); `quoteLen` 2 reads the
// objects of JSON held in a text, whose quotes are escaped. A quote left
// open earlier in the line ("a \" {...}") makes the scan from the line's
// start read the objects as texts: an object is also looked for from each
// brace that opens a name inside what that scan took for a text, within a
// budget of work per line.
std::string maskNamedValues(const std::string& s, std::size_t quoteLen)
{
    std::vector<Span> objects;
    std::size_t open = std::string::npos;  // the innermost object, while it holds none
    std::size_t lineStart = 0, budget = 0;
    const auto lookInside = [&](std::size_t from, std::size_t to) {
        for (std::size_t b = findIn(s, '{', from, to); b < to; b = findIn(s, '{', b + 1, to)) {
            std::size_t q = b + 1;
            while (q < s.size() && isBlank(s[q]))
                ++q;
            if (quoteAt(s, q) != quoteLen || budget < kObjectScanMax)
                continue;
            const std::size_t close = innermostClose(s, b, quoteLen);
            budget -= close == std::string::npos ? kObjectScanMax : close - b;
            if (close != std::string::npos)
                objects.push_back({b, close});
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == lineStart) {
            const std::size_t lineEnd = findAny(s, i, "\r\n");
            budget = 8 * (lineEnd - i) + 2 * kObjectScanMax;
        }
        if (isLineBreak(c)) {
            lineStart = i + 1;
            open = std::string::npos;
        } else if (quoteAt(s, i) == quoteLen) {
            const std::size_t end = quotedAt(s, i).last();
            lookInside(i + 1, end);
            i = end;
        } else if (quoteLen == 2 && c == '\\') {
            ++i;  // an escape of the outer text
        } else if (c == '{') {
            open = i;
        } else if (c == '}' && open != std::string::npos) {
            objects.push_back({open, i});
            open = std::string::npos;
        }
    }
    std::sort(objects.begin(), objects.end(), [](const Span& x, const Span& y) { return x.start < y.start; });
    std::string out;
    std::size_t from = 0;
    for (const Span& o : objects) {
        if (o.start < from || !holdsHint(std::string_view(s).substr(o.start, o.end - o.start))
            || !namesIn(s, o.start, o.end, [](std::string_view t) { return isSecretName(unescaped(t)); }))
            continue;
        out.append(s, from, o.start - from);
        out += maskQuotedPairs(s.substr(o.start, o.end + 1 - o.start), isValueName);
        from = o.end + 1;
    }
    out.append(s, from, std::string::npos);
    return out;
}

std::string maskNamedValues(const std::string& s)
{
    // No `"name": "<text>"` whose text could name a secret (holdsHint): no
    // object can name one.
    if (!namesIn(s, 0, std::string::npos, holdsHint))
        return s;
    std::string out = maskNamedValues(s, 1);
    if (out.find("\\\"") != std::string::npos)
        out = maskNamedValues(out, 2);
    return out;
}

bool isHostStart(char c)
{
    return isAlnum(c) || c == '[';
}

// An '@' that can start a host.
bool isHostAt(const std::string& s, std::size_t at)
{
    return s[at] == '@' && at + 1 < s.size() && isHostStart(s[at + 1]);
}

// Position of "://" in s[from, to), or `to`.
std::size_t findScheme(const std::string& s, std::size_t from, std::size_t to)
{
    static const char sep[] = "://";
    return std::size_t(std::search(s.begin() + long(from), s.begin() + long(to), sep, sep + 3) - s.begin());
}

// Next host '@' in s[from, to), or `to`.
std::size_t findHostAt(const std::string& s, std::size_t from, std::size_t to)
{
    for (std::size_t a = findIn(s, '@', from, to); a < to; a = findIn(s, '@', a + 1, to))
        if (isHostAt(s, a))
            return a;
    return to;
}

// Credentials in one line (or quoted text) s[a, e), appended to `out`
// (copied from `from` on). "scheme://user:password@host" and
// "user:password@host" keep the user and lose the password;
// "scheme://token@host" loses the token. With a scheme there are
// credentials only when the address's authority, up to its path, query or
// fragment ('/', '?', '#'), holds an '@' ("http://h:8080/fw/a@2.bin" holds
// none); a password may hold blanks, '/' and '@', so they end at the line's
// last '@' (more is masked than needed when a mail address follows). A user
// name holds no blank and no path. Without a scheme the
// credentials are the word before the '@', when it holds "user:" with a
// user of no '/' and at least one letter ("12:30:45@host" is a time). Each
// character is looked at a bounded number of times, however long the
// credentials are.
void maskLineCredentials(const std::string& s, std::size_t a, std::size_t e, std::string& out, std::size_t& from)
{
    if (findHostAt(s, a, e) >= e)
        return;
    const auto mask = [&](std::size_t start, std::size_t end) {
        // Never back into what is already copied or masked.
        if (start < from || start >= end || s.compare(start, end - start, kMask) == 0)
            return;
        out.append(s, from, start - from);
        out += kMask;
        from = end;
    };
    std::size_t i = a;
    std::size_t scheme = findScheme(s, i, e);
    std::size_t at = findHostAt(s, i, e);
    while (i < e && (scheme < e || at < e)) {
        if (scheme < i)
            scheme = findScheme(s, i, e);
        if (at < i)
            at = findHostAt(s, i, e);
        if (scheme < at) {
            const std::size_t user = scheme + 3;
            std::size_t authorityEnd = user;
            while (authorityEnd < e && !std::strchr("/?#", s[authorityEnd]))
                ++authorityEnd;
            // Credentials only when the authority holds an '@'; a password
            // may hold '/' and '@' too, so they end at the line's last one.
            std::size_t credentialsEnd = findHostAt(s, user, authorityEnd) < authorityEnd ? e : user;
            while (credentialsEnd > user && !isHostAt(s, credentialsEnd - 1))
                --credentialsEnd;
            std::size_t next = std::max(authorityEnd, user);
            if (credentialsEnd > user + 1) {
                const std::size_t hostAt = credentialsEnd - 1;
                const std::size_t colon = findIn(s, ':', user, hostAt);
                mask(colon < hostAt ? colon + 1 : user, hostAt);  // a password, or a token
                next = std::max(next, hostAt + 1);
            }
            i = next;
            continue;
        }
        if (at >= e)
            break;
        // No scheme before it: the word before the '@', when it holds "user:".
        std::size_t b = at;
        while (b > std::max(i, from) && !std::isspace(static_cast<unsigned char>(s[b - 1])) && s[b - 1] != '\''
               && s[b - 1] != '(' && s[b - 1] != '=' && s[b - 1] != ',')
            --b;
        const std::size_t colon = findIn(s, ':', b, at);
        const bool named = std::any_of(s.begin() + long(b), s.begin() + long(std::min(colon, at)),
                                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
        if (colon < at && colon > b && named && findIn(s, '/', b, colon) == colon)
            mask(colon + 1, at);
        i = at + 1;
    }
}

std::string maskAddressCredentials(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    std::size_t a = 0;
    while (a < s.size()) {
        const std::size_t e = findAny(s, a, "\r\n\"<>");
        if (findIn(s, '@', a, e) < e)
            maskLineCredentials(s, a, e, out, from);
        a = e + 1;
    }
    out.append(s, from, std::string::npos);
    return out;
}

// The forms a secret takes in a line, in the order they are masked:
// credentials first, as they run to the line's last '@' and a password may
// hold what the other forms look for ("pw:", "key="). A line is looked at
// only when it holds a form's trigger: the start of a secret's word
// (holdsHint) for a form that needs a secret's name, the form's marks for
// one that does not. A form then looks only at a text that holds its marks.
struct Form
{
    bool named;                 // it needs a secret's name
    std::string_view marks[2];  // texts it needs
    std::string (*mask)(const std::string&);
};

const Form kForms[] = {
    {false, {"@"}, maskAddressCredentials},
    {false, {"PRIVATE KEY-----"}, maskPrivateKeys},
    {true, {"="}, maskAssignments},
    {true, {":"}, maskHeaders},
    {true, {"\"", ":"}, maskNamedValues},
    {true, {"\"", ":"}, [](const std::string& s) { return maskQuotedPairs(s, isSecretName); }},
};

bool holdsMarks(const Form& form, std::string_view text)
{
    return std::all_of(std::begin(form.marks), std::end(form.marks),
                       [&](std::string_view mark) { return text.find(mark) != std::string_view::npos; });
}

// Whether the text holds the start of a secret's word, looked for once and
// kept in `hint`: masking takes such words away, and never makes one.
bool hinted(std::string_view text, std::optional<bool>& hint)
{
    if (!hint)
        hint = holdsHint(text);
    return *hint;
}

bool mayMask(std::string_view text)
{
    std::optional<bool> hint;
    return std::any_of(std::begin(kForms), std::end(kForms),
                       [&](const Form& f) { return f.named ? hinted(text, hint) : holdsMarks(f, text); });
}

std::string maskText(std::string s)
{
    std::optional<bool> hint;
    for (const Form& form : kForms)
        if (holdsMarks(form, s) && (!form.named || hinted(s, hint)))
            s = form.mask(s);
    return s;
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
    const std::size_t head = std::min(s.size(), 4 * kStringMaxBytes);
    std::string out = maskText(head < s.size() ? s.substr(0, head) : s);
    if (out.size() > kStringMaxBytes || head < s.size()) {
        std::size_t cut = std::min(kStringMaxBytes, out.size());
        while (cut > 0 && cut < out.size() && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a character
        // The length of the masked text (what lies beyond the masked part
        // counted as it came), not of the text before masking.
        const std::size_t full = out.size() + (s.size() - head);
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

namespace {
// UTF-8 of a log line that reads back to the very same line: a surrogate
// without its pair is written as the three bytes of its own code (Qt's
// conversion makes it '?'), and a leading U+FEFF is kept like any other
// character. The forms look only at ASCII, so they never cut such bytes.
std::string lineUtf8(const QString& text)
{
    std::string out;
    out.reserve(std::size_t(text.size()) * 3);
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The line lineUtf8 wrote, masked: each code back as it was written.
QString lineFromUtf8(const std::string& s)
{
    QString out;
    out.reserve(int(s.size()));
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        bool whole = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; whole && k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            whole = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (!whole || c > 0x10FFFF) {
            out += QChar(QChar::ReplacementCharacter);  // never written by lineUtf8
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        i += n;
    }
    return out;
}

// A surrogate without its pair, which UTF-8 cannot hold, stands in JSON text
// as the private code kStandIn + (its code - 0xD800) while it is parsed,
// masked and written, so that a text left unmasked comes back as it was.
// Text that holds such private codes itself is left to Qt's conversion.
constexpr char32_t kStandIn = 0xF0000;

bool holdsStandIn(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
            if (code >= kStandIn && code < kStandIn + 0x800)
                return true;
            ++i;
        }
    }
    return false;
}

// `fromLone`: each lone surrogate becomes its stand-in; else each stand-in
// becomes its surrogate again.
QString swapLoneSurrogates(const QString& text, bool fromLone)
{
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
            if (!fromLone && code >= kStandIn && code < kStandIn + 0x800)
                out += QChar(char16_t(0xD800 + (code - kStandIn)));
            else
                out += text.mid(i, 2);
            ++i;
        } else if (fromLone && QChar::isSurrogate(c)) {
            const char32_t code = kStandIn + (c - 0xD800);
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(c);
        }
    }
    return out;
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
    // What the forms need is ASCII: each other character stands as a byte no
    // form looks for. Most lines hold nothing a form needs.
    std::string ascii(std::size_t(text.size()), '\x80');
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            ascii[std::size_t(i)] = char(c);
    }
    if (mayMask(ascii)) {
        // What is not masked comes back as it came, to the last character.
        const std::string utf8 = lineUtf8(text);
        const std::string masked = maskText(utf8);
        if (masked != utf8)
            out = lineFromUtf8(masked);
    }
    QReadLocker locker(&secretLock());
    for (const QString& s : secretValues())
        out.replace(s, QStringLiteral("***"));
    return out;
}

QString maskConfigJsonSecrets(const QString& json)
{
    if (json.isEmpty())
        return json;
    const bool lone = std::any_of(json.begin(), json.end(), [](QChar c) { return c.isSurrogate(); })
        && !holdsStandIn(json);
    const QByteArray utf8 = (lone ? swapLoneSurrogates(json, true) : json).toUtf8();
    // Beyond the outside limits the parser itself is not trusted with it.
    const std::string limit = outsidejson::problem(utf8.constData(), std::size_t(utf8.size()));
    if (utf8.size() > 0 && std::size_t(utf8.size()) > outsidejson::kMaxBytes)
        return QStringLiteral("<%1 characters, over the limit: %2; not logged>")
            .arg(json.size())
            .arg(QString::fromStdString(limit));
    const auto notLogged = [&] { return QStringLiteral("<%1 characters, not JSON; not logged>").arg(json.size()); };
    if (!limit.empty())
        return notLogged();
    Json doc = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (doc.is_discarded())
        return notLogged();
    maskValues(doc, 0);
    QString out = QString::fromStdString(doc.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (lone)
        out = swapLoneSurrogates(out, false);
    // The walk masked every value; the handler masks the line that holds
    // it as it masks every line (the secrets registered among them).
    return cutLogText(out, kMaskedMaxChars);
}

}  // namespace vyrnos
