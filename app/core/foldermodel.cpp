/*
 * Lists one folder as a flat QML model: sub-folders first, then, when files are shown, the files
 * that match the current name filter, each group sorted by name with letter case ignored. Setting
 * the folder, the filter or filesShown calls refresh, which resets the whole model and emits
 * countChanged; that signal also notifies error. The invokable helpers convert between typed text,
 * paths and URLs for the dialog.
 */
#include "foldermodel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

FolderModel::FolderModel(QObject* parent) : QAbstractListModel(parent) {}

int FolderModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : count();
}

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range rows return an empty QVariant rather than reading past m_entries.
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const QFileInfo& info = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FileNameRole:
        return info.fileName();
    case FilePathRole:
        return info.absoluteFilePath();
    case IsFolderRole:
        return info.isDir();
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderModel::roleNames() const
{
    return {{FileNameRole, "fileName"}, {FilePathRole, "filePath"}, {IsFolderRole, "isFolder"}};
}

void FolderModel::setFolder(const QString& folder)
{
    // A relative path is made absolute against the current working folder and then cleaned, so
    // "a/../b" and "b" compare equal. An empty text gives an empty folder, which lists nothing.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    // The same folder is read again: files come and go meanwhile.
    if (clean == m_folder) {
        refresh();
        return;
    }
    m_folder = clean;
    emit folderChanged();
    refresh();
}

void FolderModel::setNameFilter(const QString& filter)
{
    if (filter == m_nameFilter)
        return;
    m_nameFilter = filter;
    emit nameFilterChanged();
    refresh();
}

void FolderModel::setFilesShown(bool shown)
{
    if (shown == m_filesShown)
        return;
    m_filesShown = shown;
    emit filesShownChanged();
    refresh();
}

// The last parenthesised part wins, split on whitespace or semicolons: "files(*.bin *.zip)" gives
// *.bin and *.zip, and "a.txt;b.txt" without parentheses gives both names. "()" gives "*".
QStringList FolderModel::patterns(const QString& filterText)
{
    QString inside = filterText;
    const int open = filterText.lastIndexOf(QLatin1Char('('));
    const int close = filterText.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        inside = filterText.mid(open + 1, close - open - 1);
    QStringList out = inside.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
    if (out.isEmpty())
        out << QStringLiteral("*");
    return out;
}

bool FolderModel::matches(const QString& fileName, const QStringList& patterns)
{
    // A regular expression is built for each pattern on every call. wildcardToRegularExpression
    // anchors it, so *.bin must match the whole name, and the case option lets FW.BIN match it.
    return std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                    QRegularExpression::CaseInsensitiveOption);
        return re.match(fileName).hasMatch();
    });
}

void FolderModel::refresh()
{
    beginResetModel();
    m_entries.clear();
    m_error.clear();
    // An empty folder leaves the model empty with no error; a missing or unreadable folder leaves
    // it empty with m_error set.
    if (!m_folder.isEmpty()) {
        const QDir dir(m_folder);
        if (!dir.exists()) {
            m_error = tr("The folder %1 does not exist.").arg(m_folder);
        } else if (!QFileInfo(m_folder).isReadable()) {
            m_error = tr("The folder %1 cannot be read.").arg(m_folder);
        } else {
            const QDir::SortFlags sort = QDir::Name | QDir::IgnoreCase;
            // Folders are listed whatever the filter, so the user can still move between them.
            m_entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, sort);
            if (m_filesShown) {
                const QStringList pats = patterns(m_nameFilter);
                for (const QFileInfo& f : dir.entryInfoList(QDir::Files, sort))
                    if (matches(f.fileName(), pats))
                        m_entries << f;
            }
        }
    }
    endResetModel();
    emit countChanged();
}

QString FolderModel::resolve(const QString& text) const
{
    // With folder /home/u/fw shown, "~/x" gives the home folder plus /x, and "../y" gives
    // /home/u/y. When no folder is shown, a relative text is taken from the current working
    // folder.
    QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    if (t.startsWith(QLatin1String("file:")))
        t = QUrl(t).toLocalFile();
    if (t == QLatin1String("~") || t.startsWith(QLatin1String("~/")))
        t = QDir::homePath() + t.mid(1);
    if (QDir::isRelativePath(t))
        t = (m_folder.isEmpty() ? QDir::currentPath() : m_folder) + QLatin1Char('/') + t;
    return QDir::cleanPath(t);
}

QString FolderModel::homeFolder() const
{
    return QDir::homePath();
}

bool FolderModel::isFolder(const QString& path) const
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FolderModel::isFile(const QString& path) const
{
    const QFileInfo info(path);
    // The exists check keeps a missing path from counting as a file.
    return !path.isEmpty() && info.exists() && !info.isDir();
}

QString FolderModel::parentOf(const QString& path) const
{
    // Cleaning first removes a trailing slash, so /a/b/ gives /a rather than /a/b.
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

QString FolderModel::fileNameOf(const QString& path) const
{
    return QFileInfo(path).fileName();
}

QString FolderModel::urlOf(const QString& path) const
{
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString FolderModel::pathOf(const QVariant& url) const
{
    const QUrl u = url.userType() == QMetaType::QUrl ? url.toUrl() : QUrl(url.toString());
    if (u.isLocalFile())
        return QDir::cleanPath(u.toLocalFile());
    // A value with no scheme is taken as a plain path; an empty value, or one with any other
    // scheme, gives "".
    return u.scheme().isEmpty() && !url.toString().isEmpty() ? QDir::cleanPath(url.toString()) : QString();
}

int FolderModel::indexOf(const QString& fileName) const
{
    // A linear search for the exact name, letter case included; -1 when there is none.
    for (int i = 0; i < count(); ++i)
        if (m_entries.at(i).fileName() == fileName)
            return i;
    return -1;
}
