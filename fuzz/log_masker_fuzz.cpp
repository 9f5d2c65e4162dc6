// libFuzzer target for the log masker: any text, JSON or not, nested or not.
// Oracle: a secret planted under a secret's name, in any of the forms a log
// line or a JSON value gives it, on a line of its own among lines of the
// input (or beside the input in a JSON object), never survives: no run of
// 8 of its characters is left in the masked text.
#include "secrets.h"

#include <QDebug>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

const char* const kNames[] = {"password", "Authorization", "apikey", "APIKEY", "privatekey", "accesskey",
                              "apiKeys", "sessionid", "session_id", "JSESSIONID", "sid", "pw", "pin", "sig",
                              "X-Amz-Signature", "user_pass", "WifiKey", "token", "Cookie", "set-cookie"};

// Characters of a secret, per form: `word` has no separator of any form,
// `spaced` also blanks and punctuation (for quoted and header values).
const char kWord[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~+!$%*";
const char kSpaced[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~+!$%* ,;&()[]{}=:#/";

struct Form
{
    bool spaced;
    const char* pattern;  // %1 the name, %2 the secret
};

const Form kForms[] = {
    {true, R"({"%1":"%2"})"},
    {true, R"({ "%1" : "%2" })"},
    {true, R"({"cfg":"{\"%1\":\"%2\"}"})"},
    {true, "%1: %2"},
    {false, "%1: Bearer %2"},
    {false, "%1=%2"},
    {false, "%1 = %2"},
    {false, "%1\t=\t%2"},
    {false, "%1=Bearer %2"},
    {true, "%1=\"%2\""},
    {true, "%1 = '%2'"},
    {false, "GET https://h.example/p?a=1&%1=%2&b=2"},
    {true, R"([{"name":"%1","value":"%2"}])"},
    {true, R"({"value":"%2","field":"%1"})"},
    {true, "%1 of rtsp://admin:%2@cam.example/live"},
    {false, "%1 -----BEGIN PRIVATE KEY-----\n%2\n-----END PRIVATE KEY-----"},
};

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

    // The first bytes choose the name, the form and the secret.
    if (size < 3)
        return 0;
    const QString name = QString::fromLatin1(kNames[data[0] % std::size(kNames)]);
    const Form& form = kForms[data[1] % std::size(kForms)];
    const char* alphabet = form.spaced ? kSpaced : kWord;
    const std::size_t letters = std::strlen(alphabet);
    QString secret = QStringLiteral("Q");
    for (std::size_t i = 2; i < size && secret.size() < 40; ++i)
        secret += QLatin1Char(alphabet[data[i] % letters]);
    secret += QLatin1Char('Q');
    if (secret.size() < 10)
        secret += QStringLiteral("Zq9sEcReTZq9");
    const QString planted = QString::fromLatin1(form.pattern).arg(name, secret);
    const QString line = text + QLatin1Char('\n') + planted + QLatin1Char('\n') + text;
    const QString masked = vyrnos::redactSecrets(line);
    const QString shown = shownRun(masked, secret, text);
    if (!shown.isEmpty()) {
        qCritical().noquote() << "secret shown:" << shown << "in" << masked.left(400);
        std::abort();
    }
    return 0;
}
