// In-memory store of the application settings (text keys, variant values),
// written through to the per-user configuration database on every change.
#pragma once

#include <QMap>
#include <QObject>
#include <QVariant>

#include <functional>

class ConfigManager : public QObject
{
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QString& key, const QString& value)>;

    Q_INVOKABLE explicit ConfigManager(QObject* parent = nullptr);

public slots:
    // A key that is not stored reads as an invalid variant (undefined in QML).
    QVariant getConfig(QString key);
    // Stores the value and hands its text form to the change callback.
    void setConfig(QString key, QVariant val);
    // Whether beta firmware and software are offered: enable_beta is "1";
    // or enable_beta is not stored at all (an empty text is a value: no)
    // and the installed software is a beta (soft_version_state "beta").
    // The one reading of the key, for the pages and the catalogue queries.
    bool betaAdmitted();

public:
    // Stores without calling the change callback (loading from the databases).
    void setConfigSilently(const QString& key, const QString& value);
    void setChangeCallback(ChangeCallback cb);
    // Text form of a value as written to the database: numbers in decimal,
    // an invalid value as the empty text.
    static QString valueText(const QVariant& val);
    // betaAdmitted over any reader of the settings (a key not stored reads
    // as an invalid variant).
    static bool betaAdmitted(const std::function<QVariant(const QString&)>& read);

private:
    QMap<QString, QVariant> m_settings;
    ChangeCallback m_callback;
};
