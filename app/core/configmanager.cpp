/*
 * Keeps settings in memory as QVariants keyed by name. setConfig stores a value and hands its text
 * to the one change callback, while setConfigSilently stores text without calling it. In both, a
 * value whose key isSecretKey accepts goes to registerSecret first.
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
    // Invalid or null values give an empty text, so the callback sees "" for them.
    if (!val.isValid() || val.isNull())
        return QString();
    if (val.userType() == QMetaType::Double || val.userType() == QMetaType::Float) {
        // Example: 3.0 gives "3" and 2.5 gives "2.5"; with 17 significant digits a double keeps
        // its value when the text is read back.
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
    if (vyrnos::isSecretKey(key))
        vyrnos::registerSecret(text);
    m_settings.insert(key, val);
    if (m_callback)
        m_callback(key, text);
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
