/*
 * Keeps the firmware catalogue as a list model with one row per slug, each row holding the entries
 * the service answered for it, and also keeps version lists per device model. attach wires a
 * session in: its replies come back through storeReply and storeVersions, and the catalogue asks
 * through the Requests it was given. checkSoftwareUpdate sends the questions; a stored answer goes
 * storeReply, parseReply, setItems, then announced, which updates the offered software version or
 * fetches the updater. The lookups versionOf, itemIdOf and packageSizeLimit search the stored
 * entries by URL or MD5.
 */
#include "cloud/firmwarecatalogue.h"

#include <cmath>

#include "cloud/sessionmanager.h"
#include "configmanager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace {

// The address as it may be logged (no user information).
QString shown(const QString& url)
{
    // Only user information is removed; the query stays in what is logged.
    return QUrl(url).toDisplayString(QUrl::RemoveUserInfo);
}

// The JSON text as variants, or why it is not JSON (with the byte offset).
QVariant parseJson(const QString& body, QString* error)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &e);
    // The offset is a byte position in the UTF-8 form of body, not a character index.
    if (e.error != QJsonParseError::NoError) {
        *error = QStringLiteral("is not JSON (%1 at byte %2)").arg(e.errorString()).arg(e.offset);
        return QVariant();
    }
    return doc.toVariant();
}

}  // namespace

FirmwareCatalogue::FirmwareCatalogue(QObject* parent) : QAbstractListModel(parent) {}

void FirmwareCatalogue::attach(SessionManager* session)
{
    // A null session leaves the catalogue without connections and without requests.
    if (!session)
        return;
    connect(session, &SessionManager::getFirmVersionStrApiRep, this, &FirmwareCatalogue::storeReply);
    connect(session, &SessionManager::getFirmVersionRep, this, &FirmwareCatalogue::storeVersions);
    // The lambdas hold the session pointer; checkSoftwareUpdate sends questions through ask, and
    // announced fetches through fetchUpdater.
    Requests r;
    r.ask
        = [session](const QString& slug, const QVariantMap& query) { session->httpGetSoftVersionStrApi(slug, query); };
    r.fetchUpdater = [session](const QString& url, const QString& md5) {
        // The third argument tags the fetch as the updater's package.
        emit session->downLoadFirmStart(url, md5, QStringLiteral("updater"));
    };
    setRequests(std::move(r));
}

QString FirmwareCatalogue::platform()
{
    // The words QML's Qt.platform.os uses: the slugs were named with them.
#if defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("osx");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(Q_OS_UNIX)
    return QStringLiteral("unix");
#else
    return QStringLiteral("unknown");
#endif
}

QString FirmwareCatalogue::softwareSlugFor(const QString& platform, const QString& brand)
{
    // Example: platform "linux" and brand "Pro" give "vyrnos-linux-pro"; an empty brand gives
    // "vyrnos-linux". The whole slug is lowercased, brand included.
    QString slug = QStringLiteral("vyrnos-") + platform;
    if (!brand.isEmpty())
        slug += QLatin1Char('-') + brand;
    return slug.toLower();
}

QString FirmwareCatalogue::updaterSlugFor(const QString& platform)
{
    // Not lowercased; the words platform() returns are already lowercase.
    return QStringLiteral("vyrnos-updater-") + platform;
}

QVariantMap FirmwareCatalogue::softwareQuery(const QString& softVersion, bool beta)
{
    // Asks for at most one entry with a version above softVersion. Without beta the state is
    // limited to "release"; with beta no state filter is sent.
    QVariantMap m{{QStringLiteral("filters[version][$gt]"), softVersion},
                  {QStringLiteral("limit"), QStringLiteral("1")}};
    if (!beta)
        m.insert(QStringLiteral("state"), QStringLiteral("release"));
    return m;
}

FirmwareCatalogue::Reply FirmwareCatalogue::parseReply(const QString& body, const QString& url)
{
    Reply r;
    const QString where = QStringLiteral("the catalogue answer from ") + shown(url);
    // The slug is the last path segment, so ".../vyrnos-linux" gives "vyrnos-linux"; a trailing
    // slash leaves it empty.
    QString slug = QUrl(url).path().section(QLatin1Char('/'), -1);
    if (slug.isEmpty()) {
        r.error = where + QStringLiteral(" names no slug");
        return r;
    }
    QString why;
    const QVariant doc = parseJson(body, &why);
    if (!why.isEmpty()) {
        r.error = where + QLatin1Char(' ') + why;
        return r;
    }
    const QVariant data = doc.toMap().value(QStringLiteral("data"));
    // toMap on a non-map gives an empty map, so data is then invalid too and the same error is
    // reported.
    if (doc.type() != QVariant::Map || data.type() != QVariant::List) {
        r.error = where + QStringLiteral(" holds no \"data\" list");
        return r;
    }
    // slug and items are set only on success, so a Reply with an error has an empty slug.
    r.slug = slug;
    r.items = data.toList();
    return r;
}

QVariantMap FirmwareCatalogue::fields(const QVariant& item)
{
    if (item.type() != QVariant::Map)
        return QVariantMap();
    const QVariantMap m = item.toMap();
    const QVariant a = m.value(QStringLiteral("attributes"));
    // Entries may nest their fields under "attributes" or hold them flat; without an attributes
    // map the entry itself is used.
    return a.type() == QVariant::Map ? a.toMap() : m;
}

QVariantMap FirmwareCatalogue::firstFile(const QVariant& item)
{
    // Only the first of otaFiles counts. Its url and md5 sit under file.data.attributes, and both
    // must be non-empty strings or no file is reported.
    const QVariantList files = fields(item).value(QStringLiteral("otaFiles")).toList();
    if (files.isEmpty())
        return QVariantMap();
    const QVariantMap attr = files.first()
                                 .toMap()
                                 .value(QStringLiteral("file"))
                                 .toMap()
                                 .value(QStringLiteral("data"))
                                 .toMap()
                                 .value(QStringLiteral("attributes"))
                                 .toMap();
    const QVariant url = attr.value(QStringLiteral("url"));
    const QVariant md5 = attr.value(QStringLiteral("provider_metadata")).toMap().value(QStringLiteral("md5"));
    if (url.type() != QVariant::String || url.toString().isEmpty() || md5.type() != QVariant::String
        || md5.toString().isEmpty())
        return QVariantMap();
    QVariantMap file{{QStringLiteral("url"), url}, {QStringLiteral("md5"), md5}};
    // The service gives a file's size in kilobytes of 1000 bytes, to two decimals.
    bool sized = false;
    const double kb = attr.value(QStringLiteral("size")).toDouble(&sized);
    // Negative, huge and NaN sizes fail this test, so the entry then has no "bytes" key. Example:
    // 12.5 kB gives ceil(12500) + 10 = 12510 bytes.
    if (sized && kb >= 0 && kb < 1e12)
        file.insert(QStringLiteral("bytes"), qint64(std::ceil(kb * 1000.0)) + 10);
    return file;
}

QString FirmwareCatalogue::versionOf(const QString& url, const QString& md5) const
{
    for (const Row& row : m_rows) {
        for (const QVariant& item : row.items) {
            const QVariantMap file = firstFile(item);
            // A blank md5 matches by exact URL; otherwise the trimmed MD5 is compared without
            // regard to case. Rows and entries are searched in order, and the first match that has
            // a string version wins.
            const bool same = md5.trimmed().isEmpty()
                ? file.value(QStringLiteral("url")).toString() == url
                : file.value(QStringLiteral("md5")).toString().compare(md5.trimmed(), Qt::CaseInsensitive) == 0;
            if (!same)
                continue;
            const QVariant version = fields(item).value(QStringLiteral("version"));
            // A match whose version is not a string is skipped, and the search goes on.
            if (version.type() == QVariant::String)
                return version.toString();
        }
    }
    return QString();
}

QVariant FirmwareCatalogue::itemIdOf(const QString& slug, const QString& version, const QString& md5) const
{
    // A blank MD5 never identifies an entry.
    if (md5.trimmed().isEmpty())
        return QVariant();
    for (const Row& row : m_rows) {
        if (row.slug != slug)
            continue;
        // Searching from the back makes the last matching entry of the row win. An empty version
        // matches any version.
        for (int i = row.items.size() - 1; i >= 0; --i) {
            const QVariant& item = row.items[i];
            const QVariantMap file = firstFile(item);
            if (file.value(QStringLiteral("md5")).toString().compare(md5.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            if (!version.isEmpty() && fields(item).value(QStringLiteral("version")).toString() != version)
                continue;
            const QVariant id = item.toMap().value(QStringLiteral("id"));
            // The search stops at the first match even when it has no id; the result is then
            // invalid.
            return id.isValid() ? id : QVariant();
        }
    }
    return QVariant();
}

qint64 FirmwareCatalogue::packageSizeLimit(const QString& url, const QString& md5) const
{
    // The URL must match exactly and the entry must carry a size. An MD5, when given, must match
    // as well. -1 means no limit, the same value DownloadTask uses for none.
    for (const Row& row : m_rows) {
        for (const QVariant& item : row.items) {
            const QVariantMap file = firstFile(item);
            if (file.value(QStringLiteral("url")).toString() != url || !file.contains(QStringLiteral("bytes")))
                continue;
            if (!md5.isEmpty()
                && file.value(QStringLiteral("md5")).toString().compare(md5.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            return file.value(QStringLiteral("bytes")).toLongLong();
        }
    }
    return -1;
}

int FirmwareCatalogue::rowCount(const QModelIndex& parent) const
{
    // A flat list: no item has children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant FirmwareCatalogue::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case SlugRole:
        return row.slug;
    case ItemsRole:
        return row.items;
    case CountRole:
        return row.items.size();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> FirmwareCatalogue::roleNames() const
{
    return {{SlugRole, "slug"}, {ItemsRole, "items"}, {CountRole, "itemCount"}};
}

QVariantList FirmwareCatalogue::items(const QString& slug) const
{
    for (const Row& row : m_rows)
        if (row.slug == slug)
            return row.items;
    return QVariantList();
}

QVariantList FirmwareCatalogue::versions(const QString& model) const
{
    return m_versions.value(model);
}

QStringList FirmwareCatalogue::slugs() const
{
    QStringList s;
    for (const Row& row : m_rows)
        s.append(row.slug);
    return s;
}

void FirmwareCatalogue::setItems(const QString& slug, const QVariantList& items)
{
    // setItems appends only when the slug is absent, so at most one row has a given slug.
    int at = -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).slug == slug)
            at = i;
    // An empty list removes the row; when there is no row, nothing changes and nothing is
    // announced.
    if (items.isEmpty()) {
        if (at < 0)
            return;
        beginRemoveRows(QModelIndex(), at, at);
        m_rows.remove(at);
        endRemoveRows();
        emit countChanged();
    } else if (at < 0) {
        beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
        m_rows.append({slug, items});
        endInsertRows();
        emit countChanged();
    } else {
        m_rows[at].items = items;
        // Replacing keeps the row count, so only dataChanged is emitted.
        emit dataChanged(index(at), index(at));
    }
    announced(slug);
}

void FirmwareCatalogue::clear()
{
    // m_softwareSlug is kept; only the stored answers, the offered version and the error go.
    beginResetModel();
    m_rows.clear();
    m_versions.clear();
    endResetModel();
    emit countChanged();
    // softwareChanged is emitted only when there was something to clear.
    if (!m_softwareVersion.isEmpty() || m_softwareBeta) {
        m_softwareVersion.clear();
        m_softwareBeta = false;
        emit softwareChanged();
    }
    setError(QString());
}

QVariant FirmwareCatalogue::config(const QString& key) const
{
    // Without a config function every key reads as invalid.
    return m_config ? m_config(key) : QVariant();
}

void FirmwareCatalogue::checkSoftwareUpdate()
{
    // The slug is worked out anew on each check, so a changed brand switches rows;
    // softwareSlugChanged fires only on a real change.
    const QString slug = softwareSlugFor(platform(), config(QStringLiteral("software_brand")).toString());
    if (slug != m_softwareSlug) {
        m_softwareSlug = slug;
        emit softwareSlugChanged();
    }
    // Without requests only the slug is brought up to date.
    if (!m_requests.ask)
        return;
    // The updater built for this platform: another platform's program would
    // be fetched for nothing.
    m_requests.ask(updaterSlugFor(platform()), QVariantMap());
    // Beta entries are offered only when ConfigManager admits them; without a config function they
    // never are.
    const bool beta = m_config ? ConfigManager::betaAdmitted(m_config) : false;
    m_requests.ask(m_softwareSlug, softwareQuery(config(QStringLiteral("soft_version")).toString(), beta));
}

void FirmwareCatalogue::setError(const QString& error)
{
    // Emitting only on change keeps bindings quiet when the same error comes again.
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

QString FirmwareCatalogue::storeReply(const QString& body, const QString& url)
{
    // A failed or refused answer reaches here empty: nothing to take in.
    if (body.isEmpty())
        return QString();
    const Reply r = parseReply(body, url);
    // On a bad answer the stored rows stay as they were; only the error is set.
    if (!r.error.isEmpty()) {
        qWarning().noquote() << r.error + QStringLiteral("; the entries kept before stay");
        setError(r.error);
        return QString();
    }
    // A well-formed answer clears the error, even when it lists no entries.
    setError(QString());
    if (r.items.isEmpty()) {
        qInfo().noquote() << "the catalogue answer from" << shown(url)
                          << "lists no entries; the entries kept before stay";
        return QString();
    }
    setItems(r.slug, r.items);
    // The slug is returned only when entries were stored; otherwise an empty text is returned.
    return r.slug;
}

void FirmwareCatalogue::announced(const QString& slug)
{
    // Under the query softwareQuery builds, the first entry is the one newer version the service
    // offers; its version and whether its state is "beta" become the offered software.
    // softwareChanged fires on each such answer, even when the version is the same.
    if (slug == m_softwareSlug && !m_softwareSlug.isEmpty()) {
        const QVariantList list = items(slug);
        const QVariant version = list.isEmpty() ? QVariant() : fields(list.first()).value(QStringLiteral("version"));
        if (version.isValid() && !version.isNull()) {
            m_softwareVersion = version.toString();
            m_softwareBeta = fields(list.first()).value(QStringLiteral("state")).toString() == QLatin1String("beta");
            emit softwareChanged();
        }
    } else if (slug == updaterSlugFor(platform())) {
        const QVariantList list = items(slug);
        const QVariantMap f = firstFile(list.isEmpty() ? QVariant() : list.first());
        if (f.isEmpty()) {
            qInfo() << "catalogue: the updater entry has no package; nothing fetched";
        } else if (m_requests.fetchUpdater) {
            m_requests.fetchUpdater(f.value(QStringLiteral("url")).toString(),
                                    f.value(QStringLiteral("md5")).toString());
        }
    }
    // Every stored slug is announced, whichever branch ran.
    emit slugUpdated(slug);
}

QString FirmwareCatalogue::storeVersions(const QString& body)
{
    if (body.isEmpty())
        return QString();
    const QString where = QStringLiteral("the version answer");
    QString why;
    const QVariant doc = parseJson(body, &why);
    if (!why.isEmpty()) {
        const QString error = where + QLatin1Char(' ') + why;
        qWarning().noquote() << error + QStringLiteral("; the versions kept before stay");
        setError(error);
        return QString();
    }
    const QVariantMap reply = doc.toMap();
    const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
    // Refusals ("code" other than 0) and empty lists are answers, not faults.
    if (reply.value(QStringLiteral("code")).toString() != QLatin1String("0") || data.isEmpty())
        return QString();
    // systemUpdates is preferred when both lists are present.
    const QVariant listValue = data.contains(QStringLiteral("systemUpdates"))
        ? data.value(QStringLiteral("systemUpdates"))
        : data.value(QStringLiteral("deviceUpdates"));
    const QVariantList list = listValue.toList();
    if (list.isEmpty() || list.first().type() != QVariant::Map)
        return QString();
    const QVariantMap first = list.first().toMap();
    // The list is keyed by its first entry's model, or its productModel when there is no model.
    const QVariant key = first.contains(QStringLiteral("model")) ? first.value(QStringLiteral("model"))
                                                                 : first.value(QStringLiteral("productModel"));
    if (!key.isValid() || key.isNull())
        return QString();
    setError(QString());
    const QString model = key.toString();
    // The whole list replaces any list kept before for that model.
    m_versions.insert(model, list);
    emit versionsUpdated(model);
    return model;
}
