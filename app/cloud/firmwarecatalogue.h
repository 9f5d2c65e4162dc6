#pragma once
// The firmware catalogue as the pages see it: the entries the catalogue
// service answered per slug (one row each), the version endpoint's lists per
// model, and the program's own update (the software slug's newest entry, the
// updater package fetched when announced). Filled from the session's
// replies; an answer that is unusable leaves what was kept and says why.
// GUI thread only.
#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <functional>

class SessionManager;

class FirmwareCatalogue : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The program's own slug, set by each software check.
    Q_PROPERTY(QString softwareSlug READ softwareSlug NOTIFY softwareSlugChanged)
    // The newest software entry announced ("" while none) and whether it is a beta.
    Q_PROPERTY(QString softwareVersion READ softwareVersion NOTIFY softwareChanged)
    Q_PROPERTY(bool softwareBeta READ softwareBeta NOTIFY softwareChanged)
    // Why the last catalogue or version answer was not taken in ("" when it was).
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    enum Roles { SlugRole = Qt::UserRole + 1, ItemsRole, CountRole };
    using ConfigReader = std::function<QVariant(const QString& key)>;
    // How the catalogue asks the service and fetches the updater package.
    struct Requests
    {
        std::function<void(const QString& slug, const QVariantMap& query)> ask;
        std::function<void(const QString& url, const QString& md5)> fetchUpdater;
    };

    explicit FirmwareCatalogue(QObject* parent = nullptr);

    void setConfigReader(ConfigReader reader) { m_config = std::move(reader); }
    void setRequests(Requests requests) { m_requests = std::move(requests); }
    // Takes the session's catalogue and version answers and asks through it.
    void attach(SessionManager* session);

    // The platform word of the slugs ("linux", "windows", "osx", ...).
    static QString platform();
    // "vyrnos-" + platform + "-" + brand, all lower case; without a brand
    // "vyrnos-" + platform (no empty part).
    static QString softwareSlugFor(const QString& platform, const QString& brand);
    // The updater package of this platform: "vyrnos-updater-" + platform.
    static QString updaterSlugFor(const QString& platform);
    // The software query: only a version newer than the installed one; only
    // releases unless beta versions are admitted.
    static QVariantMap softwareQuery(const QString& softVersion, bool beta);

    // A catalogue answer for address url: the slug (the address's last path
    // segment) and its entries, or error naming what is wrong and where.
    // An empty "data" list is no error but gives no entries.
    struct Reply
    {
        QString slug;
        QVariantList items;
        QString error;
    };
    static Reply parseReply(const QString& body, const QString& url);
    // The {url, md5} of an entry's first package; empty when any of it is
    // missing. With "bytes" too when the entry gives the package's size.
    static QVariantMap firstFile(const QVariant& item);
    // The most bytes the package at url (with md5) may have, from the size
    // an entry kept gives for it; negative when none does.
    qint64 packageSizeLimit(const QString& url, const QString& md5) const;
    // The version of the entry kept whose package is that file: its MD5
    // when given (the address changes with the mirror), else its address;
    // empty when none is kept.
    QString versionOf(const QString& url, const QString& md5) const;
    // An entry's members: under "attributes" as the service sends them, or flat.
    static QVariantMap fields(const QVariant& item);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString softwareSlug() const { return m_softwareSlug; }
    QString softwareVersion() const { return m_softwareVersion; }
    bool softwareBeta() const { return m_softwareBeta; }
    QString lastError() const { return m_lastError; }

    // The entries kept for a slug (empty when none).
    Q_INVOKABLE QVariantList items(const QString& slug) const;
    // The version endpoint's list kept for a model (empty when none).
    Q_INVOKABLE QVariantList versions(const QString& model) const;
    Q_INVOKABLE QStringList slugs() const;
    // The id of slug's entry that is the package of that version and MD5,
    // whatever address it is offered at now; null when none is kept.
    Q_INVOKABLE QVariant itemIdOf(const QString& slug, const QString& version, const QString& md5) const;
    // Replaces a slug's entries (an empty list removes the slug).
    Q_INVOKABLE void setItems(const QString& slug, const QVariantList& items);
    Q_INVOKABLE void clear();
    // Asks for the updater's entry and a newer software version.
    Q_INVOKABLE void checkSoftwareUpdate();

public slots:
    // Keeps a catalogue answer; returns the slug kept under, or "".
    QString storeReply(const QString& body, const QString& url);
    // Keeps a version-endpoint answer under its model; returns it, or "".
    QString storeVersions(const QString& body);

signals:
    void countChanged();
    void softwareSlugChanged();
    void softwareChanged();
    void lastErrorChanged();
    // The entries of a slug were replaced.
    void slugUpdated(const QString& slug);
    // The version list of a model was replaced.
    void versionsUpdated(const QString& model);

private:
    QVariant config(const QString& key) const;
    void setError(const QString& error);
    void announced(const QString& slug);

    struct Row
    {
        QString slug;
        QVariantList items;
    };
    QVector<Row> m_rows;
    QHash<QString, QVariantList> m_versions;
    ConfigReader m_config;
    Requests m_requests;
    QString m_softwareSlug;
    QString m_softwareVersion;
    bool m_softwareBeta = false;
    QString m_lastError;
};
