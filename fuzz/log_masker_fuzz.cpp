// libFuzzer target for the log masker: any text, JSON or not, nested or not.
// Oracles: a secret planted under a secret's name, in any of the forms a log
// line or a JSON value gives it (a text, a later item of an array or member
// of an object, Qt's and Python's forms, a value with blanks or commas, a
// value on the next line or in a YAML block, XML, pairs as arrays, a
// command line's option, a name URL-encoded or escaped), JSON forms held in
// JSON text up to seven levels deep, on a line of its own among lines of the
// input (or beside the input in a JSON object), never survives: no run of 8
// of its characters is left in the masked text. And a line the
// input's bytes build from names that are no secrets, in the same forms, and
// from texts that hold none (times, addresses with paths, mail addresses,
// device settings such as {"KeyTone":1}, device paths such as
// "usb-0000:00:14.0-1:1.0@hidraw3") comes out unchanged. And a text the
// masker masks nothing in (no "***" comes out; no secret is registered here)
// comes out as it went in, to the last UTF-16 unit: the input read as UTF-8,
// and read as UTF-16 units (surrogates without their pair among them).
#include "secrets.h"

#include <QDebug>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

const char* const kNames[] = {"password", "Authorization", "apikey", "APIKEY", "privatekey", "accesskey",
                              "apiKeys", "sessionid", "session_id", "JSESSIONID", "sid", "pw", "pin", "sig",
                              "X-Amz-Signature", "user_pass", "WifiKey", "token", "Cookie", "set-cookie",
                              "pswd", "otp", "pass%77ord", "%70assword"};

// Characters of a secret, per form: `kWord` has no separator of any form,
// `kSpaced` also blanks and punctuation (for quoted and header values),
// `kPhrase` words and blanks (a passphrase after "name = "),
// `kUserInfo` what an address's password may hold (no '/', '?' or '#'
// before an '@': they end its authority).
const char kWord[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~+!$%*";
const char kSpaced[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~+!$%* ,;&()[]{}=:#/";
const char kPhrase[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
const char kUserInfo[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~+!$%* ,;&()[]{}=:@";

struct Form
{
    const char* alphabet;
    const char* pattern;  // %1 the name, %2 the secret
};

const Form kForms[] = {
    {kSpaced, R"({"%1":"%2"})"},
    {kSpaced, R"({ "%1" : "%2" })"},
    {kSpaced, R"({"cfg":"{\"%1\":\"%2\"}"})"},
    {kSpaced, "%1: %2"},
    {kWord, "%1: Bearer %2"},
    {kWord, "%1=%2"},
    {kWord, "%1 = %2"},
    {kWord, "%1\t=\t%2"},
    {kWord, "%1=Bearer %2"},
    {kSpaced, "%1=\"%2\""},
    {kSpaced, "%1 = '%2'"},
    {kWord, "GET https://h.example/p?a=1&%1=%2&b=2"},
    {kSpaced, R"([{"name":"%1","value":"%2"}])"},
    {kSpaced, R"({"value":"%2","field":"%1"})"},
    {kUserInfo, "%1 of rtsp://admin:%2@cam.example/live"},
    {kWord, "%1 -----BEGIN PRIVATE KEY-----\n%2\n-----END PRIVATE KEY-----"},
    // Every value under a secret's name: a later item or member, Qt's and
    // Python's forms.
    {kSpaced, R"({"%1":["first","%2"],"n":1})"},
    {kSpaced, R"({"%1":{"primary":"first","backup":"%2"}})"},
    {kSpaced, R"({"cfg":"{\"%1\":[\"first\",\"%2\"]}"})"},
    {kSpaced, R"(%1=["first","%2"] next)"},
    {kSpaced, R"(%1: "%2" next)"},
    {kSpaced, R"(QMap(("%1", QVariant(QString, "%2"))("n", QVariant(int, 1))))"},
    {kSpaced, R"(%1 = QVariant(QString, "%2") next)"},
    {kSpaced, "{'%1': '%2', 'n': 1}"},
    // Values with blanks or commas, on the next line, in a block.
    {kPhrase, "%1 = %2"},
    {kPhrase, "  %1 = %2\nnext"},
    {kWord, "GET /p?%1=%2,%2&b=2"},
    {kSpaced, "{\"%1\":\n  \"%2\"}"},
    {kSpaced, "{\"%1\": [\n  \"first\",\n  \"%2\"\n]}"},
    {kSpaced, "cfg:\n  %1: |\n    %2\n\n    %2\n  n: 1"},
    {kSpaced, "%1:\n  %2\nnext: 1"},
    // XML, pairs as arrays, objects that name the secret around others.
    {kSpaced, "<cfg><%1>%2</%1></cfg>"},
    {kSpaced, R"([["%1","%2"],["n",1]])"},
    {kSpaced, R"({"value":"%2","pad":{"a":[1,{"value":"k"}]},"name":"%1"})"},
    // Command lines.
    {kWord, "tool --%1 %2 --next"},
    {kWord, "curl -u bob:%2 https://h.example/x"},
};

// JSON forms: held in JSON text this many levels deep, at most.
constexpr int kMaxTextDepth = 7;

// JSON as the text of a JSON value, by JSON's rule for texts.
QString asJsonText(QString json)
{
    return QLatin1Char('"')
        + json.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
              .replace(QLatin1Char('"'), QLatin1String("\\\""))
              .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        + QLatin1Char('"');
}

// Names that are no secrets, by their words, and texts that hold none.
const char* const kPlainNames[] = {"primary_key", "foreign_key", "sort_key", "public_key", "hotKey", "key_code",
                                   "KeyCount", "token_type", "auth_method", "keyboard", "author", "passage",
                                   "monkey", "bypass", "passport", "sigDeviceReboot", "PinCount", "SessionManager",
                                   "volume", "design", "spinner", "keyframe", "password_length", "signal", "zoom",
                                   "KeyTone", "KeyLock", "key_id", "key_control_in_out_gain", "ComboKey",
                                   "passenger", "lowPass", "enableAuth", "passwordRequired", "tokenizer",
                                   "authSwitch", "sort key", "GPIO pin", "room session", "code"};
const char* const kPlainValues[] = {"5", "on", "12:30:45", "QG47", "1.2.3", "ok", "/fw/QG47@2.bin", "-1", "a b"};
const char* const kPlainPieces[] = {"http://127.0.0.1:8080/fw/QG47@2.bin", "https://h.example/a/b@c?x=1#f@g",
                                    "time 12:30:45@host", "mail bob@example.org", "::1", "[fe80::1]:8080",
                                    "rtsp://cam.example:554/live", "ratio 16:9", "{}", "\"quoted\"",
                                    "a \" stray quote", "=", ":", "@", "\n", "path C:\\data\\log",
                                    // Device settings and device paths.
                                    R"({"KeyTone":1,"KeyLock":0})", "usb-0000:00:14.0-1:1.0@hidraw3",
                                    "/dev/hidraw3", "1-2.4:1.0", "0003:0BDA:5411.0004", "usb-0000:00:14.0-1/input0",
                                    "mac 00:1A:2B:3C:4D:5E@eth0",
                                    // Counts, labels and identifiers that look like secrets' forms.
                                    "room session: 3 participants", "tokens: 12", "sort key: name", "GPIO pin: 13",
                                    "JTK477:9.1.0@sim:orvix:room-hub", "Device 'Mic key': level 5",
                                    R"({"code":"0","msg":"success"})", "--verbose --user-count 3"};
const char* const kPlainForms[] = {"%1=%2", "%1 = %2", "%1: %2", "\"%1\": \"%2\"", "{\"%1\":%2}",
                                   "{\"name\":\"%1\",\"value\":\"%2\"}", "?%1=%2&x=1",
                                   "{\"%1\":[\"%2\",1]}", "%1=[\"%2\"]", "%1: \"%2\"",
                                   "QMap((\"%1\", QVariant(QString, \"%2\")))", "{'%1': '%2'}"};

// A line of no secret, built from the input's bytes (two a part).
QString plainLine(const uint8_t* data, size_t size)
{
    QString line;
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        const uint8_t a = data[i], b = data[i + 1];
        if (!line.isEmpty())
            line += a & 1 ? QStringLiteral(" ") : QStringLiteral(", ");
        if (a % 3 == 0) {
            line += QString::fromLatin1(kPlainPieces[b % std::size(kPlainPieces)]);
        } else {
            line += QString::fromLatin1(kPlainForms[(a / 3) % std::size(kPlainForms)])
                        .arg(QString::fromLatin1(kPlainNames[b % std::size(kPlainNames)]),
                             QString::fromLatin1(kPlainValues[(b / 32 + a) % std::size(kPlainValues)]));
        }
    }
    return line;
}

// A run of the secret the masked text shows that the input itself does not hold.
QString shownRun(const QString& masked, const QString& secret, const QString& input)
{
    constexpr int kRun = 8;
    for (int i = 0; i + kRun <= secret.size(); ++i) {
        const QString run = secret.mid(i, kRun);
        if (masked.contains(run) && !input.contains(run))
            return run;
    }
    return QString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    (void)vyrnos::maskConfigJsonSecrets(text);
    // The same text wrapped beside a password must lose the password.
    const QString wrapped = QStringLiteral(R"({"x":%1,"password":"Zq9-planted-Zq9"})").arg(text);
    if (vyrnos::maskConfigJsonSecrets(wrapped).contains(QStringLiteral("Zq9-planted-Zq9")))
        std::abort();

    // Masking nothing changes nothing: every mask leaves "***" behind.
    QString units(int(size / 2), QChar());
    for (int i = 0; i < units.size(); ++i)
        units[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    for (const QString& in : {text, units}) {
        const QString out = vyrnos::redactSecrets(in);
        if (!out.contains(QLatin1String("***")) && out != in) {
            qCritical().noquote() << "nothing masked, but changed:" << in.left(200) << "->" << out.left(200);
            std::abort();
        }
    }

    // The first bytes choose the name, the form and the secret.
    if (size < 3)
        return 0;
    const QString name = QString::fromLatin1(kNames[data[0] % std::size(kNames)]);
    const Form& form = kForms[data[1] % std::size(kForms)];
    const char* alphabet = form.alphabet;
    const std::size_t letters = std::strlen(alphabet);
    QString secret = QStringLiteral("Q");
    for (std::size_t i = 2; i < size && secret.size() < 40; ++i)
        secret += QLatin1Char(alphabet[data[i] % letters]);
    secret += QLatin1Char('Q');
    if (secret.size() < 10)
        secret += QStringLiteral("Zq9sEcReTZq9");
    QString planted = QString::fromLatin1(form.pattern).arg(name, secret);
    if ((planted.startsWith(QLatin1Char('{')) || planted.startsWith(QLatin1Char('['))) && size > 3)
        for (int depth = data[2] % (kMaxTextDepth + 1); depth > 0; --depth)
            planted = QStringLiteral(R"({"cfg":%1})").arg(asJsonText(planted));
    const QString line = text + QLatin1Char('\n') + planted + QLatin1Char('\n') + text;
    const QString masked = vyrnos::redactSecrets(line);
    // A run the form shows around the secret (its name) is no run of it.
    const QString shown = shownRun(masked, secret, text + QLatin1Char('\n') + QString::fromLatin1(form.pattern).arg(name, QString()));
    if (!shown.isEmpty()) {
        qCritical().noquote() << "secret shown:" << shown << "in" << masked.left(400);
        std::abort();
    }

    const QString plain = plainLine(data, size);
    const QString plainMasked = vyrnos::redactSecrets(plain);
    if (plainMasked != plain) {
        qCritical().noquote() << "no secret, but changed:" << plain << "->" << plainMasked;
        std::abort();
    }
    return 0;
}
