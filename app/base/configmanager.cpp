/*
 * Keeps settings in a QMap keyed by text. setConfig stores a value, registers its text form when
 * the key is a secret key, and hands that text to the change callback; setConfigSilently stores
 * without calling the callback. valueText gives the text form that both the callback and
 * betaAdmitted compare.
 */
#include "configmanager.h"

#include "secrets.h"

#include <QDebug>

ConfigManager::ConfigManager(QObject* parent) : QObject(parent) {}

QVariant ConfigManager::getConfig(QString key)
{
    // Reading a missing key leaves an invalid entry behind; later writes replace it.
    auto it = m_settings.find(key);
    if (it == m_settings.end())
        it = m_settings.insert(key, QVariant());
    return it.value();
}

QString ConfigManager::valueText(const QVariant& val)
{
    if (!val.isValid() || val.isNull())
        return QString();
    if (val.userType() == QMetaType::Double || val.userType() == QMetaType::Float) {
        const double d = val.toDouble();
        // QML numbers arrive as doubles; whole numbers are stored as integers.
        if (d == static_cast<double>(static_cast<long long>(d)))
            return QString::number(static_cast<long long>(d));
        return QString::number(d, 'g', 17);
    }
    return val.toString();
}

void ConfigManager::setConfig(QString key, QVariant val)
{
    const QString text = valueText(val);
    // The secret is registered as the same text the callback receives.
    if (vyrnos::isSecretKey(key))
        vyrnos::registerSecret(text);
    m_settings.insert(key, val);
    if (m_callback)
        m_callback(key, text);
}

bool ConfigManager::betaAdmitted(const std::function<QVariant(const QString&)>& read)
{
    if (!read)
        return false;
    const QVariant beta = read(QStringLiteral("enable_beta"));
    // A stored enable_beta decides alone, even when empty: an empty text is not "1", so the result
    // is false and soft_version_state is never read.
    if (beta.isValid())
        return valueText(beta) == QLatin1String("1");
    return valueText(read(QStringLiteral("soft_version_state"))) == QLatin1String("beta");
}

bool ConfigManager::betaAdmitted()
{
    // Looked up without getConfig, which would leave an empty entry behind.
    return betaAdmitted([this](const QString& key) { return m_settings.value(key); });
}

void ConfigManager::setConfigSilently(const QString& key, const QString& value)
{
    if (vyrnos::isSecretKey(key))
        vyrnos::registerSecret(value);
    m_settings.insert(key, value);
}

void ConfigManager::setChangeCallback(ChangeCallback cb)
{
    m_callback = std::move(cb);
}
