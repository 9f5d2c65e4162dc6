#include "secrets.h"

#include "outsidejson/outsidejson.h"

#include <QReadWriteLock>
#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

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

bool isSecretJsonKey(const QString& key)
{
    const QString k = key.toLower();
    // "key" alone is how devices store a Wi-Fi key.
    return isSecretKey(key) || k.contains(QLatin1String("psk")) || k.contains(QLatin1String("pwd"))
        || k == QLatin1String("pass") || k.contains(QLatin1String("passphrase")) || k == QLatin1String("key");
}

// "scheme://user:password@host..." keeps the user and loses the password.
// The credentials end at the last '@' before a blank: a password with an
// unescaped '/' in it is masked too (an '@' in a path masks more than needed).
std::string maskAddressCredentials(const std::string& s)
{
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t sep = s.find("://", from);
        if (sep == std::string::npos)
            break;
        const std::size_t start = sep + 3;
        std::size_t end = s.find_first_of(" \t\r\n", start);
        if (end == std::string::npos)
            end = s.size();
        const std::size_t at = end > start ? s.rfind('@', end - 1) : std::string::npos;
        if (at != std::string::npos && at >= start) {
            const std::size_t colon = s.find(':', start);
            const std::size_t cut = (colon != std::string::npos && colon < at) ? colon + 1 : start;
            out.append(s, from, cut - from);
            out += "***";
            from = at;
        } else {
            out.append(s, from, end - from);
            from = end;
        }
    }
    out.append(s, from, std::string::npos);
    return out;
}

using Json = nlohmann::ordered_json;

// Walks the parsed text with an explicit stack (its depth is already bounded).
void maskValues(Json& root)
{
    std::vector<Json*> todo{&root};
    while (!todo.empty()) {
        Json* v = todo.back();
        todo.pop_back();
        if (v->is_string()) {
            const std::string& s = v->get_ref<const std::string&>();
            if (s.find("://") != std::string::npos)
                *v = maskAddressCredentials(s);
        } else if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it) {
                if (isSecretJsonKey(QString::fromStdString(it.key())))
                    it.value() = "***";  // whatever it held: text, number, array or object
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
    const QString k = key.toLower();
    return k == QLatin1String("login_data") || k.contains(QLatin1String("password"))
        || k.contains(QLatin1String("passwd")) || k.contains(QLatin1String("token"))
        || k.contains(QLatin1String("provision")) || k.contains(QLatin1String("secret"));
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
    QReadLocker locker(&secretLock());
    if (secretValues().isEmpty())
        return text;
    QString out = text;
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
    maskValues(doc);
    return redactSecrets(QString::fromStdString(doc.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

}  // namespace vyrnos
