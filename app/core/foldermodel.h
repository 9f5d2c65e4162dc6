// The entries of one folder for the program's own file dialog: sub-folders
// first, then the files that match the chosen name filter, by name. The
// dialog is drawn in the Qt Quick scene, so it takes the program's screen
// scale like every page (Qt Widgets' dialog is broken below a factor of 1).
#pragma once

#include <QAbstractListModel>
#include <QFileInfoList>
#include <QStringList>
#include <QVariant>

class FolderModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    // Filter texts as the dialogs show them ("files(*.bin *.zip)"); the
    // patterns in the parentheses of the current one pick the files.
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY nameFilterChanged)
    Q_PROPERTY(bool filesShown READ filesShown WRITE setFilesShown NOTIFY filesShownChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Why the folder could not be listed ("" when it could).
    Q_PROPERTY(QString error READ error NOTIFY countChanged)

public:
    enum Role { FileNameRole = Qt::UserRole + 1, FilePathRole, IsFolderRole };

    explicit FolderModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString folder() const { return m_folder; }
    // Lists the folder again even when it is the one shown.
    void setFolder(const QString& folder);
    QString nameFilter() const { return m_nameFilter; }
    void setNameFilter(const QString& filter);
    bool filesShown() const { return m_filesShown; }
    void setFilesShown(bool shown);
    int count() const { return int(m_entries.size()); }
    QString error() const { return m_error; }

    // The patterns of a filter text: the words inside its last parentheses,
    // or the whole text's words when it has none; "*" when it names none.
    static QStringList patterns(const QString& filterText);
    // Whether a file name matches one of the patterns (letter case ignored).
    static bool matches(const QString& fileName, const QStringList& patterns);

    Q_INVOKABLE void refresh();
    // What a typed text names: "~" is the home folder; a relative text lies
    // in the folder shown. Cleaned, absolute; "" for an empty text.
    Q_INVOKABLE QString resolve(const QString& text) const;
    Q_INVOKABLE QString homeFolder() const;
    Q_INVOKABLE bool isFolder(const QString& path) const;
    Q_INVOKABLE bool isFile(const QString& path) const;
    Q_INVOKABLE QString parentOf(const QString& path) const;
    Q_INVOKABLE QString fileNameOf(const QString& path) const;
    Q_INVOKABLE QString urlOf(const QString& path) const;
    Q_INVOKABLE QString pathOf(const QVariant& url) const;
    Q_INVOKABLE int indexOf(const QString& fileName) const;

signals:
    void folderChanged();
    void nameFilterChanged();
    void filesShownChanged();
    void countChanged();

private:
    QString m_folder;
    QString m_nameFilter;
    bool m_filesShown = true;
    QFileInfoList m_entries;
    QString m_error;
};
