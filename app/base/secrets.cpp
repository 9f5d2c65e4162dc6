#include "secrets.h"

#include "outsidejson/outsidejson.h"
#include "logtext.h"
#include "textescape/textescape.h"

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
                          "rate", "pad", "expiry", "expires", "timeout", "switch", "switches", "enable"});
}

// A word before "key" that makes it no secret: the key of a table, a map, a
// keyboard or a device's buttons ("primary_key", "sort_key", "public_key",
// "hot_key", "ComboKey").
bool keyOfSomethingElse(std::string_view word)
{
    return isWordOf(word, {"primary", "foreign", "public", "sort", "partition", "unique", "index", "hot", "short",
                          "shortcut", "composite", "surrogate", "natural", "candidate", "row", "column", "group",
                          "lookup", "map", "cache", "translation", "i18n", "registry", "event", "dict", "hash",
                          "sequence", "range", "idempotency", "combo", "function", "fn", "power", "mute", "volume",
                          "menu", "home", "media", "shift", "ctrl", "control", "alt", "enter", "back", "arrow",
                          "soft", "hard"});
}

// A word before "pin" that makes it a chip's or a connector's.
bool pinOfSomethingElse(std::string_view word)
{
    return isWordOf(word, {"gpio", "io", "reset", "power", "data", "clock", "clk", "input", "output", "led", "header",
                          "interrupt", "irq", "enable", "analog", "digital", "serial", "uart", "spi", "i2c"});
}

// A first word that makes the name a switch or a question about a secret.
bool asksAboutIt(std::string_view word)
{
    return isWordOf(word, {"enable", "enabled", "disable", "disabled", "use", "has", "have", "is", "show", "hide",
                          "need", "needs", "require", "requires", "allow", "remember", "no", "with", "without"});
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The one reader of a name as it reads: its backslashes left out
// ("pas\\sword"), an escaped letter ("pass\u0077ord") or a URL-encoded one
// ("%70assword") read as that letter. The character at `at`, and `at`
// moved past it; '\0' at the end.
char nameCharAt(std::string_view text, std::size_t& at)
{
    while (at < text.size() && text[at] == '\\') {
        ++at;
        if (at + 4 < text.size() && (text[at] == 'u' || text[at] == 'U')) {
            int v = 0;
            bool hex = true;
            for (std::size_t k = 1; k <= 4 && hex; ++k) {
                const int d = hexDigit(text[at + k]);
                hex = d >= 0;
                v = v * 16 + d;
            }
            if (hex && v > 0x20 && v < 0x7F) {
                at += 5;
                return char(v);
            }
        }
    }
    if (at >= text.size())
        return '\0';
    if (text[at] == '%' && at + 2 < text.size()) {
        const int hi = hexDigit(text[at + 1]), lo = hexDigit(text[at + 2]);
        if (hi >= 0 && lo >= 0 && hi * 16 + lo > 0x20 && hi * 16 + lo < 0x7F) {
            at += 3;
            return char(hi * 16 + lo);
        }
    }
    return text[at++];
}

// A name as it reads (nameCharAt).
std::string decodedName(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        if (const char c = nameCharAt(text, at))
            out += c;
    return out;
}

// `text` holds `word` (lower case) at `i`, in either case, as it reads.
bool readsAt(std::string_view text, std::size_t i, std::string_view word)
{
    for (char w : word) {
        const char c = i < text.size() && text[i] != '\\' && text[i] != '%' ? text[i++] : nameCharAt(text, i);
        if (folded(c) != w)
            return false;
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
        std::size_t at = i;
        const char first = text[i] != '\\' && text[i] != '%' ? text[i] : nameCharAt(text, at);
        switch (folded(first)) {
        case 'a':
            hit = readsAt(text, i, "auth"sv);
            break;
        case 'c':
            hit = readsAt(text, i, "cookie"sv) || readsAt(text, i, "credential"sv);
            break;
        case 'e':
            hit = readsAt(text, i, "email"sv);  // a login code mailed to it
            break;
        case 'r':
            hit = readsAt(text, i, "recipient"sv);
            break;
        case 'k':
            hit = readsAt(text, i, "key"sv);
            break;
        case 'l':
            hit = readsAt(text, i, "login_data"sv);
            break;
        case 'o':
            hit = readsAt(text, i, "otp"sv);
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

// The rule for names of secrets, by whole words: the name is split into
// its words (camelCase, snake_case, kebab-case, a number at its end left
// out: "user_pass2", "Key1"), and
// - a word that ends in an unmistakable one names a secret wherever it
//   stands ("password", "WifiPassword", "adminpwd", "JSESSIONID", "tokens",
//   "pin_code"), unless a later word makes the name one of its properties
//   ("token_type", "passwordRequired", "forgot_password_url");
// - "key", "pass" and the short ones ("pw", "pin", "sid", "sig") name one
//   only as the name's last word ("WifiKey", "api_keys", "user_pass",
//   "wifi_pin"; "KeyTone", "key_id", "PinCount" are none), and not after a
//   word that makes them another kind of key or pass ("primary_key",
//   "ComboKey", "lowPass");
// - "auth", "authorization", "authentication" name one unless a later word
//   makes it a property ("auth_method");
// - a name that starts with a switch or a question ("enableAuth",
//   "showPassword", "hasToken") holds no secret.
// Letters are no words: "keyboard", "passenger", "bypass", "author",
// "tokenizer" are no secrets.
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
    std::vector<Span> words = wordSpans(key);
    const auto word = [&](std::size_t i) { return all.substr(words[i].start, words[i].end - words[i].start); };
    while (!words.empty() && isDigit(key[words.back().start]))
        words.pop_back();
    const std::size_t n = words.size();
    if (n == 0 || (n > 1 && asksAboutIt(word(0))))
        return false;
    const auto describedAfter = [&](std::size_t i) {
        for (std::size_t j = i + 1; j < n; ++j)
            if (describesIt(word(j)))
                return true;
        return false;
    };
    // The words run together, and where each ends in that run.
    std::string joined;
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < n; ++i) {
        joined += word(i);
        ends.push_back(joined.size());
    }
    for (const char* stem : {"password", "passwd", "passphrase", "passcode", "secret", "token", "credential",
                             "cookie", "signature", "provision", "pwd", "psw", "pswd", "psk", "otp", "apikey", "privatekey",
                             "accesskey", "sessionid", "sessid", "sessionkey", "pincode"}) {
        const std::string_view sv(stem);
        for (std::size_t at = joined.find(sv); at != std::string::npos; at = joined.find(sv, at + 1)) {
            std::size_t e = at + sv.size();
            if (e < joined.size() && joined[e] == 's')
                ++e;  // "tokens", "passwords"
            const auto w = std::find(ends.begin(), ends.end(), e);
            if (w != ends.end() && !describedAfter(std::size_t(w - ends.begin())))
                return true;
        }
    }
    const std::string_view last = word(n - 1);
    const std::string_view before = n > 1 ? word(n - 2) : std::string_view();
    if ((last == "key" || last == "keys") && !keyOfSomethingElse(before))
        return true;
    if (last == "pass" && !isWordOf(before, {"low", "high", "band", "all", "by"}))  // a filter's pass band
        return true;
    if (last == "pin" && pinOfSomethingElse(before))
        return false;
    if (isWordOf(last, {"sid", "pw", "pin", "sig"}))
        return true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view w = word(i);
        if ((w == "auth" || w.substr(0, 8) == "authoriz" || w.substr(0, 9) == "authentic") && !describedAfter(i))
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

// Backslashes right before s[at], none before `floor`.
std::size_t backslashesBefore(const std::string& s, std::size_t at, std::size_t floor = 0)
{
    std::size_t b = 0;
    while (at - b > floor && s[at - b - 1] == '\\')
        ++b;
    return b;
}

// How deep a double quote with `b` backslashes before it lies: 0 as it
// stands, 1 escaped once (JSON held in a text: \"), 2 escaped twice (\\\",
// such a text printed as a text again), and so on. A doubled backslash
// before it is its text's own.
int quoteDepth(std::size_t b)
{
    int d = 0;
    for (; b & 1; b >>= 1)
        ++d;
    return d;
}

// The length of the quote that opens at `at`: 1 for one of `quotes`, 2^d
// for a double quote escaped d times (JSON held in a text, d deep), 0 for none.
std::size_t quoteAt(const std::string& s, std::size_t at, std::string_view quotes = "\"")
{
    if (at >= s.size())
        return 0;
    if (quotes.find(s[at]) != std::string_view::npos)
        return 1;
    std::size_t k = at;
    while (k < s.size() && s[k] == '\\')
        ++k;
    const std::size_t n = k - at + 1;
    return k > at && k < s.size() && s[k] == '"' && (n & (n - 1)) == 0 ? n : 0;
}

// Quoted text, as every form reads it: `"text"` (`'text'` where a form
// allows it), or `\"text\"`, `\\\"text\\\"` as JSON held in a text (held
// in a text) gives it. It runs to its closing quote, or to the end of the
// line (or `limit`), or to the close of a text it lies in.
struct Quoted
{
    std::size_t quote = 0;  // its quote's length, 2^d when escaped d times; 0: no text opens there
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
    const char q = s[at + quote - 1];
    const int depth = quoteDepth(quote - 1);
    limit = std::min(limit, s.size());
    std::size_t end = t.start;
    for (; end < limit && !isLineBreak(s[end]); ++end) {
        if (s[end] != q)
            continue;
        const std::size_t b = backslashesBefore(s, end, t.start);
        const int d = q == '\'' ? int(b % 2) : quoteDepth(b);
        if (q == '\'' ? d == 0 : d <= depth) {
            // Its own closing quote, or one of a text it lies in.
            t.closed = d == depth;
            end -= (std::size_t(1) << d) - 1;
            break;
        }
    }
    t.end = std::min(end, limit);
    return t;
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

// What the forms mask: each span of the line becomes "***". They are found
// on the line as it came and masked together, so no form depends on what
// another masked before it.
using Masks = std::vector<Span>;

// A structure's end: one past the close of the bracket ('{', '[' or '(')
// that opens at `open` (or, from `depth` 1, of the one `open` lies in), its
// texts skipped whole (a bracket in one is no bracket), over as many lines
// as it takes (pretty-printed JSON). Unclosed, it runs to the end of the
// text, or of a text in it that is not closed on its line. Each character
// is looked at once.
struct End
{
    std::size_t at;
    bool closed;
};
End structureEnd(const std::string& s, std::size_t open, int depth = 0)
{
    for (std::size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '{' || c == '[' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ')') {
            if (--depth <= 0)
                return {i + 1, true};
        } else if (quoteAt(s, i, "\"'")) {
            const Quoted t = quotedAt(s, i, "\"'");
            if (!t.closed)
                return {t.end, false};
            i = t.last();
        } else if (c == '\\') {
            ++i;  // an escape of the text the structure is held in
        }
    }
    return {s.size(), false};
}

// One past a word value from `v`: up to one of `stops`, a call's
// parentheses taken whole ("QVariant(QString, \"...\")"). With `commas`, a
// comma ends it only before another name ("?password=ab,cd42" is one
// value; "token=ab,user=bob" two).
std::size_t wordEnd(const std::string& s, std::size_t v, std::string_view stops, bool commas = false)
{
    bool stop[256] = {};
    for (char c : stops)
        stop[static_cast<unsigned char>(c)] = true;
    std::size_t i = v;
    while (i < s.size() && !stop[static_cast<unsigned char>(s[i])]) {
        if (s[i] == '(') {
            i = structureEnd(s, i).at;
        } else if (s[i] == ',' && commas) {
            std::size_t j = i + 1;
            while (j < s.size() && isNameChar(s[j]))
                ++j;
            if (j == i + 1 || (j < s.size() && (s[j] == '=' || s[j] == ':')))
                break;
            i = j;
        } else {
            ++i;
        }
    }
    return i;
}

// How a name is given its value.
enum class Form
{
    Assignment,  // name=value, name = "value", name => value (query strings, form bodies, lines)
    Header,      // Name: value, bare name (headers, "password: \"...\"" as qDebug quotes it)
    Quoted,      // "name": value, 'name': value (JSON, fragments of it, Python's and Qt's forms)
    Paren,       // ("name", value), ["name", value] (Qt's QMap, QHash and QPair, a call's arguments, pairs as arrays)
};

// A name in the line: s[start, end) as it stands (a quoted one without its
// quotes; escaped, it ends in the backslashes of its closing quote).
struct Name
{
    std::size_t start, end;
    bool quoted;
};

// A name longer than this is none: the look back for one is bounded.
constexpr std::size_t kNameMaxChars = 256;

// Where a quoted name may open: at the start of a line or text, or after
// one of "{[(,;", a double quote after a blank too. A single-quoted text
// after a word ("Device 'Mic key': level 5") is a label, not a name.
bool opensName(const std::string& s, std::size_t quoteStart, char quote)
{
    std::size_t j = quoteStart;
    while (j > 0 && isBlank(s[j - 1]))
        --j;
    if (j == 0 || isLineBreak(s[j - 1]) || std::strchr("{[(,;", s[j - 1]))
        return true;
    return quote == '"' && j < quoteStart;
}

// The name before the separator at `sep`, blanks allowed between, read
// back to `floor` at most: a quoted text ("name", 'name', \"name\") or a
// word of name characters.
std::optional<Name> nameBefore(const std::string& s, std::size_t sep, std::size_t floor)
{
    std::size_t q = sep;
    while (q > floor && isBlank(s[q - 1]))
        --q;
    if (q == floor)
        return std::nullopt;
    const char c = s[q - 1];
    if (c == '"' || c == '\'') {
        // Back to its opening quote, not across another quote, nor below
        // `floor`, nor past kNameMaxChars characters (the backslashes of a
        // deeply held text not counted: each is looked at by this name's
        // look alone).
        std::size_t open = q - 1;
        for (std::size_t read = 0; open > floor && s[open - 1] != c && read <= kNameMaxChars; --open)
            read += s[open - 1] != '\\';
        if (open == floor || open + 1 == q || s[open - 1] != c)
            return std::nullopt;
        --open;
        if (!opensName(s, open - backslashesBefore(s, open, floor), c))
            return std::nullopt;
        return Name{open + 1, q - 1, true};
    }
    std::size_t start = q;
    while (start > floor && q - start < kNameMaxChars && (isNameChar(s[start - 1]) || s[start - 1] == '%'))
        --start;
    if (start == q)
        return std::nullopt;
    return Name{start, q, false};
}

// The word before an unquoted name, blanks between ("sort" of "sort key:"),
// or empty.
std::string_view wordBefore(const std::string& s, std::size_t start)
{
    std::size_t e = start;
    while (e > 0 && start - e < kNameMaxChars && isBlank(s[e - 1]))
        --e;
    std::size_t b = e;
    while (b > 0 && e - b < kNameMaxChars && isNameChar(s[b - 1]))
        --b;
    return e < start ? std::string_view(s).substr(b, e - b) : std::string_view();
}

// A value that is a whole number, and what follows it is no part of it.
bool isCount(const std::string& s, std::size_t v)
{
    const bool quoted = v < s.size() && s[v] == '"';
    const std::size_t d = v + (quoted ? 1 : 0);
    std::size_t e = d;
    while (e < s.size() && isDigit(s[e]))
        ++e;
    if (quoted && (e >= s.size() || s[e++] != '"'))
        return false;
    return e > d && e - d < 10 && (e == s.size() || !(isNameChar(s[e]) || s[e] == ':' || s[e] == '@'));
}

// A number as a value: digits with '.', '-' or '+', up to a blank or the end.
bool isNumberAt(const std::string& s, std::size_t v)
{
    std::size_t e = v;
    while (e < s.size() && (isDigit(s[e]) || s[e] == '.' || s[e] == '-' || s[e] == '+'))
        ++e;
    return e > v && isDigit(s[v]) && (e == s.size() || std::isspace(static_cast<unsigned char>(s[e])));
}

// The end of the lines after `lineEnd` (a line break) that are indented
// deeper than `indent`: a block value ("token: |" and its lines).
std::size_t indentedBlockEnd(const std::string& s, std::size_t lineEnd, std::size_t indent)
{
    std::size_t end = lineEnd;
    std::size_t i = lineEnd;
    while (i < s.size()) {
        std::size_t start = i;
        if (s[start] == '\r' && start + 1 < s.size() && s[start + 1] == '\n')
            ++start;
        ++start;  // past the line break
        std::size_t k = start;
        while (k < s.size() && isBlank(s[k]))
            ++k;
        if (k < s.size() && isLineBreak(s[k])) {  // a blank line may stand inside
            i = k;
            continue;
        }
        if (k == s.size() || k - start <= indent)
            break;
        i = findAny(s, k, "\r\n");
        end = i;
    }
    return end;
}

// The indentation of the line that holds `at`.
std::size_t indentOf(const std::string& s, std::size_t at)
{
    std::size_t b = at;
    while (b > 0 && !isLineBreak(s[b - 1]))
        --b;
    std::size_t k = b;
    while (k < at && isBlank(s[k]))
        ++k;
    return k - b;
}

// The value a name of `form` is given at `v` (blanks skipped), as the span
// to mask: a quoted text's inside (its quotes stay), a structure whole
// ({...}, [...], (...)), for a ("name", value) pair all up to the pair's
// close, an authorization ("Bearer ...") or a header's unquoted value to the
// end of the line (or of the quoted text it stands in), as is a value after
// "name = " that is no number (a passphrase holds blanks), any other word to
// the next separator. A name at the end of its line takes its value from
// the next: JSON's next value, or the lines indented under it (YAML's
// "token: |" and its block). Empty: nothing to hide.
struct Value
{
    Span span;
    std::size_t resume;  // where reading goes on: past a text's closing quote
};
Value valueAt(const std::string& s, std::size_t v, Form form, std::size_t nameStart, bool spaced)
{
    if (v >= s.size())
        return {{v, v}, v};
    if (form != Form::Paren && (isLineBreak(s[v]) || s[v] == '|' || s[v] == '>')) {
        // "token: |", "token: >-": the block follows.
        const bool indicator = !isLineBreak(s[v]);
        std::size_t e = v;
        if (indicator) {
            ++e;
            while (e < s.size() && (isDigit(s[e]) || s[e] == '+' || s[e] == '-'))
                ++e;
            while (e < s.size() && isBlank(s[e]))
                ++e;
        }
        if (e >= s.size() || isLineBreak(s[e])) {
            std::size_t next = e;
            while (next < s.size() && std::isspace(static_cast<unsigned char>(s[next])))
                ++next;
            if (!indicator && next < s.size() && (quoteAt(s, next, "\"'") || s[next] == '{' || s[next] == '['))
                return valueAt(s, next, form, nameStart, false);
            const std::size_t end = indentedBlockEnd(s, e, indentOf(s, nameStart));
            if (end == e)
                return {{v, v}, v};
            const std::size_t first = e + (s.compare(e, 2, "\r\n") == 0 ? 2 : 1);  // its lines, not the break before them
            return {{first, end}, end};
        }
    }
    if (form == Form::Paren) {
        const End e = structureEnd(s, v, 1);
        const std::size_t end = std::max(v, e.closed ? e.at - 1 : e.at);
        return {{v, end}, end};
    }
    if (const Quoted t = quotedAt(s, v, "\"'"); t.quote)
        return {{t.start, t.end}, t.last() + 1};
    if (s[v] == '{' || s[v] == '[' || s[v] == '(') {
        const std::size_t end = structureEnd(s, v).at;
        return {{v, end}, end};
    }
    std::size_t end = std::string::npos;
    // A word ends before the backslashes of an escaped quote after it.
    const auto beforeQuote = [&](std::size_t e) {
        return e < s.size() && s[e] == '"' ? e - backslashesBefore(s, e, v) : e;
    };
    if (form == Form::Assignment && !isAuthScheme(s, v)) {
        end = beforeQuote(wordEnd(s, v, "&# \t\r\n\"'<>;)]}", true));
        // A line "name = value" of its own takes a value that goes on past a
        // blank as a phrase ("horse battery staple"), unless it is a number
        // or a call.
        if (!(spaced && end < s.size() && isBlank(s[end]) && !isNumberAt(s, v)
              && std::find(s.begin() + long(v), s.begin() + long(end), '(') == s.begin() + long(end)))
            return {{v, end}, end};
        end = std::string::npos;
    }
    if (form == Form::Header || form == Form::Assignment) {
        end = beforeQuote(findAny(s, v, "\r\n\""));
        return {{v, end}, end};
    }
    end = beforeQuote(wordEnd(s, v, ",}]) \t\r\n"));
    return {{v, end}, end};
}

// The name/value pairs of a line, read once, left to right, at each ':',
// '=' or ',' that follows a name: the value of every pair whose name is a
// secret's (isSecretName; a quoted name as it reads: nameCharAt) is masked
// whole, whatever it holds: text, number, array, object, a Qt value
// ("QVariant(QString, ...)"); nothing in it is read again. The value of a
// name that is no secret's is read on: its texts and structures hold pairs
// of their own ("{\"cfg\":\"token=...\"}"). In an object that names a
// secret ({"name": "apikey", "value": ...}) the value ("value", "val",
// "data") is masked too, and in one that names a recipient the login code
// mailed to it ("code"). The objects are followed on a stack as the line is
// read, texts that open where a value does among them (a bracket in one is
// none of the object's), so that each character is looked at a bounded
// number of times however deep or long the line. Beside the pairs: the
// options of a command line ("--password x", "-u bob:x") and XML elements
// ("<password>x</password>").
void maskPairs(const std::string& s, Masks& masks)
{
    struct Frame
    {
        char open;  // '{', '[', '(', or the quote of a text
        int depth;  // a text's quote depth; -1 for a structure
        bool namesSecret = false;
        bool mailsCode = false;
    };
    // A member ("value": ..., "code": ...) of frame `frame`, masked when the
    // frame is closed and names a secret (a recipient, for a code).
    struct Member
    {
        std::size_t frame, value, end;
        bool code;
    };
    std::vector<Frame> frames;
    std::vector<std::size_t> texts;  // the frames that are texts, their depths rising
    std::vector<Member> members;
    const std::size_t n = s.size();
    const auto structureOnTop = [&] { return !frames.empty() && frames.back().depth < 0; };
    const auto endMember = [&](std::size_t at) {
        if (!members.empty() && members.back().frame + 1 == frames.size() && members.back().end == std::string::npos)
            members.back().end = at;
    };
    const auto pop = [&](std::size_t at) {
        endMember(at);
        const Frame f = frames.back();
        while (!members.empty() && members.back().frame + 1 == frames.size()) {
            const Member m = members.back();
            members.pop_back();
            if (m.code ? !f.mailsCode : !f.namesSecret)
                continue;
            std::size_t e = std::min(m.end, at);
            while (e > m.value && std::isspace(static_cast<unsigned char>(s[e - 1])))
                --e;
            const std::size_t q = quoteAt(s, m.value, "\"'");
            if (q && e >= m.value + 2 * q && s[e - 1] == s[m.value + q - 1])
                masks.push_back({m.value + q, e - q});
            else if (e > m.value)
                masks.push_back({m.value + q, std::max(e, m.value + q)});
        }
        if (f.depth >= 0)
            texts.pop_back();
        frames.pop_back();
    };
    std::size_t floor = 0;  // nothing before it is read again
    // A value masked: reading goes on past it (and its closing quote).
    const auto mask = [&](Span value, std::size_t resume, std::size_t& i) {
        if (value.end > value.start)
            masks.push_back(value);
        floor = std::max(floor, resume);
        i = std::max(i, resume - 1);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (isLineBreak(c)) {
            while (!texts.empty())  // texts end with their line
                pop(i);
            continue;
        }
        if (c == '"' || c == '\'') {
            const std::size_t b = backslashesBefore(s, i);
            const int d = c == '\'' ? (b % 2 ? -1 : 0) : quoteDepth(b);
            if (d < 0)
                continue;
            std::size_t t = texts.size();
            while (t > 0 && frames[texts[t - 1]].depth > d)
                --t;
            if (t > 0 && frames[texts[t - 1]].depth == d && frames[texts[t - 1]].open == c) {
                const std::size_t close = texts[t - 1];
                while (frames.size() > close)
                    pop(i - ((std::size_t(1) << d) - 1));
                continue;
            }
            if (t == texts.size()) {
                // A text opens where a value or a name does.
                std::size_t j = i - ((std::size_t(1) << d) - 1);
                while (j > 0 && isBlank(s[j - 1]))
                    --j;
                if (j == 0 || std::strchr("{[(,:=\r\n", s[j - 1])) {
                    texts.push_back(frames.size());
                    frames.push_back({c, d});
                }
            }
            continue;
        }
        if (c == '{' || c == '[' || c == '(') {
            frames.push_back({c, -1});
            continue;
        }
        if (c == '}' || c == ']' || c == ')') {
            const char open = c == '}' ? '{' : c == ']' ? '[' : '(';
            if (structureOnTop() && frames.back().open == open) {
                pop(i);
            } else if (structureOnTop() && frames.size() > 1 && frames[frames.size() - 2].open == open
                       && frames[frames.size() - 2].depth < 0) {
                pop(i);
                pop(i);
            }
            continue;
        }
        if (c == '-' && i + 3 < n && s[i + 1] == '-' && (i == 0 || !(isNameChar(s[i - 1]) || s[i - 1] == '%'))) {
            // A command line's option: "--password x".
            std::size_t e = i + 2;
            while (e < n && e - i <= kNameMaxChars && (isNameChar(s[e]) || s[e] == '%'))
                ++e;
            std::size_t v = e;
            while (v < n && isBlank(s[v]))
                ++v;
            if (v > e && v < n && s[v] != '-' && !isLineBreak(s[v])
                && isSecretName(decodedName(std::string_view(s).substr(i + 2, e - i - 2)))) {
                const Quoted t = quotedAt(s, v, "\"'");
                const std::size_t end = findAny(s, v, " \t\r\n");
                mask(t.quote ? Span{t.start, t.end} : Span{v, end}, t.quote ? t.last() + 1 : end, i);
                continue;
            }
        }
        if (c == '<' && i + 1 < n && (isAlnum(s[i + 1]) || s[i + 1] == '%')) {
            // An XML element: "<password>x</password>".
            std::size_t e = i + 1;
            while (e < n && e - i <= kNameMaxChars && (isNameChar(s[e]) || s[e] == ':' || s[e] == '%'))
                ++e;
            if (e < n && s[e] == '>' && isSecretName(decodedName(std::string_view(s).substr(i + 1, e - i - 1)))) {
                const std::size_t end = findAny(s, e + 1, "<");
                mask({e + 1, end}, end, i);
            }
            continue;
        }
        if (c != ':' && c != '=' && c != ',')
            continue;
        const char prev = i > 0 ? s[i - 1] : '\0';
        const char next = i + 1 < n ? s[i + 1] : '\0';
        std::size_t v = i + 1;
        Form form = Form::Assignment;
        if (c == ',' && structureOnTop())
            endMember(i);
        if (c == '=') {
            if (next == '=' || prev == '=' || prev == '!' || prev == '<' || prev == '>')
                continue;  // a comparison
            if (next == '>')
                ++v;  // "name => value"
        } else if (c == ':') {
            if (next == ':' || next == '/' || prev == ':')
                continue;  // "::", "://"
        }
        const std::optional<Name> name = nameBefore(s, i, floor);
        if (!name)
            continue;
        if (c == ':') {
            form = name->quoted ? Form::Quoted : Form::Header;
        } else if (c == ',') {
            // ("name", value) or ["name", value]: a quoted name straight after a '(' or '['.
            if (!name->quoted)
                continue;
            std::size_t b = name->start - 1;  // its opening quote
            b -= backslashesBefore(s, b, floor);
            while (b > floor && isBlank(s[b - 1]))
                --b;
            if (b == floor || (s[b - 1] != '(' && s[b - 1] != '['))
                continue;
            form = Form::Paren;
        }
        const bool spaced = v < n && isBlank(s[v]);
        // Blanks, and the escaped line breaks and tabs of JSON held in a
        // text (its value on the next line).
        for (;;) {
            while (v < n && isBlank(s[v]))
                ++v;
            std::size_t k = v;
            while (k < n && s[k] == '\\')
                ++k;
            if (k == v || k >= n || (s[k] != 'n' && s[k] != 'r' && s[k] != 't'))
                break;
            v = k + 1;
        }
        const std::string_view raw = std::string_view(s).substr(name->start, name->end - name->start);
        // Most names hold no escape: they are read in place.
        std::string decoded;
        const std::string_view text
            = raw.find_first_of("\\%") == std::string_view::npos ? raw : std::string_view(decoded = decodedName(raw));
        const auto is = [&](std::initializer_list<std::string_view> words) {
            return std::any_of(words.begin(), words.end(), [&](std::string_view w) {
                return w.size() == text.size()
                    && std::equal(w.begin(), w.end(), text.begin(), [](char a, char b) { return a == folded(b); });
            });
        };
        // "key" names a secret and, given a secret's name, the object's value.
        if (structureOnTop() && is({"name", "key", "field", "param", "parameter", "id"})) {
            const Quoted t = quotedAt(s, v, "\"'", v + 2 * quoteAt(s, v, "\"'") + kNameMaxChars);
            if (t.quote && t.closed && isSecretName(decodedName(std::string_view(s).substr(t.start, t.end - t.start))))
                frames.back().namesSecret = true;
        }
        if (structureOnTop() && is({"recipient", "email", "mail", "e_mail", "phone", "mobile"}))
            frames.back().mailsCode = true;
        bool secret = !text.empty() && isSecretName(text);
        if (secret && !name->quoted) {
            // Words before it may make it another kind of key, pin or
            // session ("sort key: name", "GPIO pin: 13", "room session: 3").
            const std::string_view before = wordBefore(s, name->start);
            if (!before.empty() && !asksAboutIt(lower(std::string(before)))
                && !isSecretName(std::string(before) + " " + std::string(text)))
                secret = false;
        }
        if (secret && folded(text.back()) == 's' && isSecretName(text.substr(0, text.size() - 1))
            && isCount(s, v))
            secret = false;  // "tokens: 12" counts them
        if (secret) {
            // "name = value" as a line of its own (a configuration's) takes the rest of the line.
            std::size_t lineStart = name->start;
            while (lineStart > 0 && isBlank(s[lineStart - 1]))
                --lineStart;
            const bool wholeLine = spaced && c == '=' && (lineStart == 0 || isLineBreak(s[lineStart - 1]));
            const Value value = valueAt(s, v, form, name->start, wholeLine);
            if (value.span.end > value.span.start) {
                masks.push_back(value.span);
                floor = value.resume;
                i = value.resume - 1;
            }
        } else if (structureOnTop() && is({"value", "val", "data"})) {
            members.push_back({frames.size() - 1, v, std::string::npos, false});
        } else if (structureOnTop() && is({"code"})) {
            members.push_back({frames.size() - 1, v, std::string::npos, true});
        }
    }
    while (!frames.empty())
        pop(n);
}

// The body of a PEM private key block ("-----BEGIN PRIVATE KEY-----",
// "-----BEGIN RSA PRIVATE KEY-----", ...) up to its END line, or to the end
// of the text when that is missing.
void maskPrivateKeys(const std::string& s, Masks& masks)
{
    static const std::string head = "PRIVATE KEY-----";
    static const std::string begin = "-----BEGIN ";
    std::size_t from = 0;  // read up to here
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
        masks.push_back({bodyStart, end});
        from = end;
    }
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

// What follows an '@' at `from` reads as a host: a name of letters,
// digits, '.', '-' (or a bracketed address), perhaps a port, then the end
// of the address. "sim:orvix:room-hub" after "JTK477:9.1.0@" is none.
bool readsAsHost(const std::string& s, std::size_t from, std::size_t to)
{
    std::size_t i = from;
    if (i < to && s[i] == '[') {
        i = findIn(s, ']', i, to);
        if (i >= to)
            return false;
        ++i;
    } else {
        while (i < to && (isAlnum(s[i]) || s[i] == '.' || s[i] == '-' || s[i] == '_'))
            ++i;
    }
    if (i == from)
        return false;
    if (i < to && s[i] == ':') {
        const std::size_t port = ++i;
        while (i < to && isDigit(s[i]))
            ++i;
        if (i == port)
            return false;
    }
    return i == to || !(isAlnum(s[i]) || s[i] == ':' || s[i] == '@');
}

// s[from, to) holds a ':' and a digit, and only hexadecimal digits, '.',
// '-' and ':'.
bool readsAsAddress(const std::string& s, std::size_t from, std::size_t to)
{
    bool colon = false, digit = false;
    for (std::size_t i = from; i < to; ++i) {
        colon = colon || s[i] == ':';
        digit = digit || isDigit(s[i]);
        if (!std::isxdigit(static_cast<unsigned char>(s[i])) && s[i] != '.' && s[i] != '-' && s[i] != ':')
            return false;
    }
    return colon && digit;
}

// Credentials in one line (or quoted text) s[a, e), masked from `from` on.
// "scheme://user:password@host" and "user:password@host" keep the user and
// lose the password;
// "scheme://token@host" loses the token. With a scheme there are
// credentials only when the address's authority, up to its path, query or
// fragment ('/', '?', '#'), holds an '@' ("http://h:8080/fw/a@2.bin" holds
// none); a password may hold blanks, '/' and '@', so they end at the line's
// last '@' (more is masked than needed when a mail address follows). A user
// name holds no blank and no path. Without a scheme the
// credentials are the word before the '@', when it holds "user:" with a
// user of no '/' and at least one letter ("12:30:45@host" is a time), and a
// password that is not the rest of an address: digits, '.' and '-' around
// a ':' are a bus's, a port's or a MAC address's
// ("usb-0000:00:14.0-1:1.0@hidraw3" is a device's path). Each
// character is looked at a bounded number of times, however long the
// credentials are.
void maskLineCredentials(const std::string& s, std::size_t a, std::size_t e, Masks& masks, std::size_t& from)
{
    if (findHostAt(s, a, e) >= e)
        return;
    const auto mask = [&](std::size_t start, std::size_t end) {
        // Never back into what is already copied or masked.
        if (start < from || start >= end || s.compare(start, end - start, kMask) == 0)
            return;
        masks.push_back({start, end});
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
        if (colon < at && colon > b && named && findIn(s, '/', b, colon) == colon && !readsAsAddress(s, colon + 1, at)
            && readsAsHost(s, at + 1, e))
            mask(colon + 1, at);
        i = at + 1;
    }
}

void maskAddressCredentials(const std::string& s, Masks& masks)
{
    std::size_t from = 0;
    std::size_t a = 0;
    while (a < s.size()) {
        const std::size_t e = findAny(s, a, "\r\n\"<>");
        if (findIn(s, '@', a, e) < e)
            maskLineCredentials(s, a, e, masks, from);
        a = e + 1;
    }
}

// The password of a command line's user option ("curl -u bob:x",
// "--user bob:x", "--proxy-user bob:x"): what follows the user's ':'.
void maskUserOptions(const std::string& s, Masks& masks)
{
    for (std::size_t i = s.find('-'); i != std::string::npos && i + 2 < s.size(); i = s.find('-', i + 1)) {
        if (i > 0 && !std::isspace(static_cast<unsigned char>(s[i - 1])))
            continue;
        std::size_t e = i + 1;
        while (e < s.size() && (isNameChar(s[e])) && e - i <= 16)
            ++e;
        const std::string_view option = std::string_view(s).substr(i, e - i);
        if (option != "-u" && option != "--user" && option != "--proxy-user")
            continue;
        std::size_t v = e;
        while (v < s.size() && isBlank(s[v]))
            ++v;
        if (v == e && !(v < s.size() && s[v] == '='))
            continue;
        if (v < s.size() && s[v] == '=')
            ++v;
        const Quoted t = quotedAt(s, v, "\"'");
        const std::size_t start = t.quote ? t.start : v;
        const std::size_t end = t.quote ? t.end : findAny(s, v, " \t\r\n");
        const std::size_t colon = findIn(s, ':', start, end);
        if (colon + 1 < end)
            masks.push_back({colon + 1, end});
        i = std::max(i, end);
    }
}

// The forms a secret takes in a line. A line is looked at only when it
// holds a form's trigger: the start of a secret's word (holdsHint) for a
// form that needs a secret's name, one of the form's marks for one that
// does not (a form that needs a name looks only at a text that holds one of
// its marks). Each finds its masks on the line as it came.
struct LineForm
{
    bool named;                 // it needs a secret's name
    std::string_view marks[5];  // texts it needs one of
    void (*mask)(const std::string&, Masks&);
};

const LineForm kForms[] = {
    {false, {"@"}, maskAddressCredentials},
    {false, {"PRIVATE KEY-----"}, maskPrivateKeys},
    {true, {":", "=", ",", "--", "<"}, maskPairs},
    {false, {"-u", "--user", "--proxy-user"}, maskUserOptions},
};

bool holdsMarks(const LineForm& form, std::string_view text)
{
    return std::any_of(std::begin(form.marks), std::end(form.marks), [&](std::string_view mark) {
        return !mark.empty() && text.find(mark) != std::string_view::npos;
    });
}

// Whether the text holds the start of a secret's word, looked for once and
// kept in `hint`.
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
                       [&](const LineForm& f) { return f.named ? hinted(text, hint) : holdsMarks(f, text); });
}

// The masks of every form, together: where they overlap, one "***" stands
// for all of them.
std::string maskText(const std::string& s)
{
    std::optional<bool> hint;
    Masks masks;
    for (const LineForm& form : kForms)
        if (holdsMarks(form, s) && (!form.named || hinted(s, hint)))
            form.mask(s, masks);
    if (masks.empty())
        return s;
    std::sort(masks.begin(), masks.end(), [](const Span& x, const Span& y) { return x.start < y.start; });
    std::string out;
    out.reserve(s.size());
    std::size_t from = 0;
    for (std::size_t k = 0; k < masks.size();) {
        const std::size_t start = masks[k].start;
        std::size_t end = masks[k].end;
        for (++k; k < masks.size() && masks[k].start < end; ++k)
            end = std::max(end, masks[k].end);
        if (end <= start)
            continue;
        out.append(s, from, start - from);
        out += kMask;
        from = end;
    }
    out.append(s, from, std::string::npos);
    return out;
}

using Json = nlohmann::ordered_json;

// A text value of a device or the cloud, in the log: longer ones are cut.
constexpr int kStringMaxChars = 16384;
// Text held inside text ("{\"password\":...}" as a value) is opened at any
// depth: each level doubles the backslashes of the one inside, so no text
// within the outside limits holds more than about 24. The bound only guards.
constexpr int kMaxInnerDepth = 64;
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
    // that start within it and end after it), whole characters of it.
    std::size_t head = std::min(s.size(), std::size_t(4 * kStringMaxChars));
    while (head < s.size() && head > 0 && (static_cast<unsigned char>(s[head]) & 0xC0) == 0x80)
        --head;
    std::string out = maskText(head < s.size() ? s.substr(0, head) : s);
    if (out.size() > std::size_t(kStringMaxChars) || head < s.size()) {
        // Cut as a log line is (cutLogText), naming the length of the masked
        // text, what lies beyond the masked part counted as it came: never
        // the length before masking.
        const QString masked = QString::fromUtf8(out.data(), int(out.size()));
        const qint64 beyond = std::count_if(s.begin() + long(head), s.end(),
                                            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        out = cutLogText(masked, kStringMaxChars, masked.size() + beyond).toStdString();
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

// {"code": "...", "recipient": "..."}: the code is a login code mailed to it.
bool mailsACode(const Json& object)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (isOneOf(it.key(), {"recipient", "email", "mail", "e_mail", "phone", "mobile"}))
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
            const bool mailed = mailsACode(*v);
            for (auto it = v->begin(); it != v->end(); ++it) {
                if (isSecretName(it.key()) || (pair && isOneOf(it.key(), {"value", "val", "data"}))
                    || (mailed && isOneOf(it.key(), {"code"})))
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
        vyrnos::textescape::appendUtf8(out, c);
    }
    return out;
}

// The line lineUtf8 wrote, masked: each code back as it was written.
QString lineFromUtf8(const std::string& s)
{
    QString out;
    out.reserve(int(s.size()));
    vyrnos::textescape::decodeUtf8(
        s,
        [&](char32_t c) {
            if (c >= 0x10000) {
                out += QChar(QChar::highSurrogate(c));
                out += QChar(QChar::lowSurrogate(c));
            } else {
                out += QChar(char16_t(c));
            }
        },
        true);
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
