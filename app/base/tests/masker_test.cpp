// The log masker: the forms a secret takes, the lines it must leave alone,
// and lines built to make a reader look back or read again.
#include "logtext.h"
#include "secrets.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <iterator>
#include <random>

namespace {

// One table: a line as a device, a service, Qt's debug output or a command
// line gives it, and the line the log gets.
TEST(MaskerForms, EachFormIsMaskedAndNoOtherValue)
{
    const QString pad(5000, QLatin1Char('x'));
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        // A value with blanks or commas after an unquoted name.
        {"password = horse battery staple", "password = ***"},
        {"[wifi]\n  password = horse battery staple\nnext: 1", "[wifi]\n  password = ***\nnext: 1"},
        {"set password = hunter2 ok", "set password = *** ok"},
        {"GET /login?password=ab,cd42&x=1", "GET /login?password=***&x=1"},
        {"token=ab,user=bob", "token=***,user=bob"},
        {"set pin = 1234 for unit OV25", "set pin = *** for unit OV25"},
        // A value on the next line.
        {"{\"password\":\n  \"hunter2\"}", "{\"password\":\n  \"***\"}"},
        {"{\"passwords\": [\n  \"hunter2\",\n  \"swordfish\"\n], \"n\": 1}", "{\"passwords\": ***, \"n\": 1}"},
        {"wifi:\n  token: |\n    abcdef\n\n    ghijkl\n  ssid: room\n", "wifi:\n  token: |\n***\n  ssid: room\n"},
        {"token: >-\n  abcdef\nnext: 1", "token: >-\n***\nnext: 1"},
        {"token:\n  abcdef\nnext: 1", "token:\n***\nnext: 1"},
        {"Authorization:\nAccept: x", "Authorization:\nAccept: x"},
        // JSON held in a text held in a text, as qDebug() << QString prints it.
        {R"("{\"cfg\":\"{\\\"password\\\":\\\"hunter2\\\",\\\"n\\\":1}\"}")",
         R"("{\"cfg\":\"{\\\"password\\\":\\\"***\\\",\\\"n\\\":1}\"}")"},
        {R"(cfg "{\"a\":\"{\\\"name\\\":\\\"pin\\\",\\\"value\\\":\\\"1234\\\"}\"}")",
         R"(cfg "{\"a\":\"{\\\"name\\\":\\\"pin\\\",\\\"value\\\":\\\"***\\\"}\"}")"},
        // XML, names encoded or escaped, pairs as arrays.
        {"<cfg><password>hunter2</password><ssid>room</ssid></cfg>",
         "<cfg><password>***</password><ssid>room</ssid></cfg>"},
        {"GET /x?pass%77ord=hunter2&a=1", "GET /x?pass%77ord=***&a=1"},
        {"%70assword=hunter2", "%70assword=***"},
        {R"({"pass\u0077ord":"hunter2"})", R"({"pass\u0077ord":"***"})"},
        {R"([["password","hunter2"],["user","bob"]])", R"([["password",***],["user","bob"]])"},
        // Command lines.
        {"run tool --password hunter2 --user bob", "run tool --password *** --user bob"},
        {"curl -u bob:hunter2 https://h.example/x", "curl -u bob:*** https://h.example/x"},
        {"curl --user=bob:hunter2 https://h.example/x", "curl --user=bob:*** https://h.example/x"},
        // Names.
        {R"({"pswd":"hunter2","otp":"123456"})", R"({"pswd":"***","otp":"***"})"},
        {R"({"code":"123456","recipient":"bob@example.org"})", R"({"code":"***","recipient":"bob@example.org"})"},
        {R"({"recipient":"bob@example.org","code":"123456"})", R"({"recipient":"bob@example.org","code":"***"})"},
        // Objects: the value of the one that names a secret, not of one inside it.
        {R"({"name":"key","value":"abc","other":{"value":"keep"}})",
         R"({"name":"key","value":"***","other":{"value":"keep"}})"},
        {R"({"value":"hunter2","pad":")" + pad + R"(","name":"password"})",
         R"({"value":"***","pad":")" + pad + R"(","name":"password"})"},
        {R"({"name":"pin","note":"a { b","value":"1234"})", R"({"name":"pin","note":"a { b","value":"***"})"},
        // Lines that name no secret.
        {"room session: 3 participants", "room session: 3 participants"},
        {"tokens: 12", "tokens: 12"},
        {"sort key: name", "sort key: name"},
        {"GPIO pin: 13", "GPIO pin: 13"},
        {R"({"authSwitch":1})", R"({"authSwitch":1})"},
        {"JTK477:9.1.0@sim:orvix:room-hub", "JTK477:9.1.0@sim:orvix:room-hub"},
        {"Device 'Mic key': level 5", "Device 'Mic key': level 5"},
        {R"({"code":"0","msg":"success","data":{"code":"P1"}})", R"({"code":"0","msg":"success","data":{"code":"P1"}})"},
        {"--verbose --user-count 3", "--verbose --user-count 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyrnos::redactSecrets(c.in), c.out) << c.in.left(200).toStdString();
}

// JSON walked as JSON: a login code beside its recipient, a secret however
// deep JSON is held in text.
TEST(MaskerForms, ParsedJsonAtAnyDepth)
{
    EXPECT_EQ(vyrnos::maskConfigJsonSecrets(R"({"code":"123456","recipient":"bob@example.org"})"),
              R"({"code":"***","recipient":"bob@example.org"})");
    EXPECT_EQ(vyrnos::maskConfigJsonSecrets(R"({"code":"0","msg":"ok"})"), R"({"code":"0","msg":"ok"})");
    QString json = R"({"password":"hunter2secret"})";
    for (int depth = 0; depth < 8; ++depth) {
        SCOPED_TRACE(depth);
        const QString out = vyrnos::maskConfigJsonSecrets(json);
        EXPECT_FALSE(out.contains("hunter2")) << out.toStdString();
        EXPECT_TRUE(out.contains("***"));
        // One level deeper: the JSON as a text value (JSON's own escaping).
        QString text = json;
        text.replace("\\", "\\\\").replace("\"", "\\\"");
        json = R"({"cfg":")" + text + R"("})";
    }
}

// ---------------------------------------------------------------- generated lines

// Names of secrets in the spellings lines give them, and names of none.
const char* const kSecretNames[] = {"password", "Password", "wifi_password", "pswd", "otp", "api_key", "token",
                                    "X-Auth-Token", "pass%77ord", "pass\\u0077ord", "secret", "WifiKey", "pin"};
const char* const kPlainNames[] = {"room session", "sort key", "GPIO pin", "authSwitch", "KeyTone", "volume",
                                   "code", "status"};

// A secret: letters and digits, begun and ended by 'Q' so that it is told
// from what stands around it.
QString generatedSecret(std::mt19937& rng, int n, bool blanks)
{
    static const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";
    QString s(n, 'Q');
    for (int i = 1; i + 1 < n; ++i)
        s[i] = blanks && i % 5 == 0 ? QChar(' ') : letters.at(std::uniform_int_distribution<int>(0, letters.size() - 1)(rng));
    return s;
}

// JSON as the text of a JSON value, by JSON's rule for texts.
QString asJsonText(QString json)
{
    return "\"" + json.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n") + "\"";
}

// A run of 8 characters of `secret` that `line` shows.
QString shownRun(const QString& line, const QString& secret)
{
    for (int i = 0; i + 8 <= secret.size(); ++i)
        if (line.contains(secret.mid(i, 8)))
            return secret.mid(i, 8);
    return QString();
}

// The forms, %1 the name, %2 the secret; `blanks`: the secret may hold blanks.
struct Form
{
    const char* pattern;
    bool blanks;
};
const Form kForms[] = {
    {R"({"%1":"%2"})", true},
    {"{\"%1\":\n    \"%2\"}", true},
    {"\n%1 = %2", true},
    {"%1: %2", true},
    {"?a=1&%1=%2&b=2", false},
    {"<%1>%2</%1>", true},
    {R"([["%1","%2"]])", true},
    {"--%1 %2 --next", false},
    {"cfg:\n  %1: |\n    %2\n    %2\n  n: 1", true},
    {R"({"name":"%1","value":"%2"})", true},
    {R"({"value":"%2","other":{"a":[1,2]},"field":"%1"})", true},
};

// A planted secret under a secret's name, in every form, held in JSON text
// from none to six levels deep and beside generated text, never shows a run
// of 8 of its characters; the same under names of no secret comes out as it
// went in.
TEST(MaskerForms, GeneratedLinesKeepNoSecretAndChangeNoOtherLine)
{
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const QStringList around{"", "reply ", "{\"n\":1} ", "a \" stray quote ", "x(", "note: ", "[", "\n"};
    for (int round = 0; round < 400; ++round) {
        const Form& f = kForms[pick(int(std::size(kForms)))];
        const QString secret = generatedSecret(rng, 10 + pick(30), f.blanks);
        QString name = QString::fromLatin1(kSecretNames[pick(int(std::size(kSecretNames)))]);
        if (name.contains('\\') && !QString::fromLatin1(f.pattern).contains("\"%1\""))
            name = "password";  // an escaped name is a quoted one's
        QString line = QString::fromLatin1(f.pattern).arg(name, secret);
        // JSON forms may be held in text, at any depth.
        if (line.startsWith('{') || line.startsWith('[')) {
            for (int depth = pick(7); depth > 0; --depth)
                line = "{\"cfg\":" + asJsonText(line) + "}";
        }
        line = around.at(pick(around.size())) + line + " " + around.at(pick(around.size()));
        const QString out = vyrnos::redactSecrets(line);
        ASSERT_EQ(shownRun(out, secret), QString()) << line.toStdString() << "\n -> " << out.toStdString();

        const QString plain = around.at(pick(around.size()))
            + QString::fromLatin1(f.pattern).arg(QString::fromLatin1(kPlainNames[pick(int(std::size(kPlainNames)))]), QString::number(pick(100)));
        ASSERT_EQ(vyrnos::redactSecrets(plain), plain);
    }
}

// Lines built to make a reader look back or read a structure again: long
// and deeply nested, unclosed, with the name far from its value. Each is
// masked right (their time is a benchmark's: bench_log).
TEST(MaskerForms, LongAndNestedLinesAreMaskedRight)
{
    QString nested;
    for (int i = 0; i < 14000; ++i)
        nested += R"({"value":)";
    nested += R"("leaf")";
    EXPECT_EQ(vyrnos::redactSecrets(nested), nested);
    const QString named = R"({"name":"password","value":)" + nested;
    EXPECT_EQ(vyrnos::redactSecrets(named), R"({"name":"password","value":***)");

    QString unclosed = R"({"name":"password")";
    for (int i = 0; i < 8000; ++i)
        unclosed += R"(,"val":()";
    const QString masked = vyrnos::redactSecrets(unclosed);
    EXPECT_EQ(masked, R"({"name":"password","val":***)");

    // A secret after many pairs that name none, and one far from its naming pair.
    QString wide = "{";
    for (int i = 0; i < 20000; ++i)
        wide += QStringLiteral("\"k%1\":\"v\",").arg(i);
    wide += R"("value":"hunter2secret","name":"token"})";
    EXPECT_FALSE(vyrnos::redactSecrets(wide).contains("hunter2secret"));
}

}  // namespace
