/*
 * Opens four SQLite files and serves their rows: the system settings under the installed data
 * folder, and the user settings, device history and device information under the user data folder.
 * Each open goes through openChecked, which waits out locks, sets damaged files aside and runs
 * quick_check, and the user files are also kept private to their owner. Problems met while opening
 * or writing become Notices that takeNotices hands out once, and writeFailed also emits
 * noticeAdded. Methods take a recursive mutex because several of them call others that lock it
 * again. In-memory copies of history rows, info rows and interrupted serials let unchanged writes
 * and absent lookups skip the database.
 */
#include "databasemanager.h"

#include "paths.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// getConfigData reads the value as column 1 of SELECT *, so the column order matters.
const char* kConfigSchema = "CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, value TEXT)";
const char* kHistorySchema = "CREATE TABLE IF NOT EXISTS device_history_record(serial_number TEXT PRIMARY KEY, "
                             "device_name TEXT, device_model TEXT, "
                             "current_version TEXT, latest_version TEXT)";
// The last four columns are also added by ALTER TABLE in deviceDatabaseInit, for files made before
// them.
const char* kInterruptedSchema = "CREATE TABLE IF NOT EXISTS interrupted_upgrade(serial_number TEXT PRIMARY KEY, "
                                 "device_name TEXT, progress INTEGER, destination INTEGER, source TEXT, md5 TEXT, "
                                 "unit_mask TEXT, ultra INTEGER, quit_at TEXT, cause TEXT, version TEXT, "
                                 "version_before TEXT, units TEXT)";
const char* kInfoSchema = "CREATE TABLE IF NOT EXISTS device_info_record(serial_number TEXT PRIMARY KEY, device_name "
                          "TEXT, device_model TEXT, "
                          "version TEXT)";

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString columnText(const SQLite::Column& col)
{
    const char* text = col.getText();  // "" for NULL
    // getBytes gives the length, so the text is read by size rather than up to the first zero
    // byte.
    return QString::fromUtf8(text, col.getBytes());
}

void logFailure(const char* who, const std::exception& e)
{
    qWarning().noquote() << who << "failed:" << e.what();
}

// A new per-user file is created before SQLite sees it, so it is never
// readable by other users (SQLite gives its journals the same mode).
void createPrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL leaves a file that appeared meanwhile untouched. The new file is empty, and SQLite
    // treats an empty file as a new database.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// An existing per-user file that others can read (copied in, or left by an
// older start) is narrowed to its owner, its journals with it.
void tightenPrivateFile(const QString& path)
{
    // Example: a file with mode 0644 has group and other bits set and is changed to 0600, while
    // one already at 0600 is skipped.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QByteArray native = QFile::encodeName(path + QLatin1String(suffix));
        struct stat st
        {
        };
        // Only files: a folder where the database belongs is left as it is.
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
            continue;
        if (::chmod(native.constData(), 0600) != 0)
            qWarning().noquote() << "DatabaseManager: cannot make" << path + QLatin1String(suffix)
                                 << "private to its owner";
    }
}

// Renames a damaged database (and any journal of it) out of the way; nothing
// is deleted. Returns the name it is kept under, or an empty text.
QString keepAside(const QString& path)
{
    // The name is path + ".damaged-" + the local time as yyyyMMdd-hhmmss; while that exists, "-1",
    // "-2" and so on are appended.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // When the database itself cannot be renamed, nothing is moved and the caller gets an empty
    // text.
    if (!QFile::rename(path, target))
        return QString();
    // Journals follow under the same suffixes, so the replacement file starts without them.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    qWarning().noquote() << "DatabaseManager: damaged database kept as" << target;
    return target;
}

bool isBusy(int code)
{
    // Both codes mean another connection holds the file, so it counts as locked, not damaged.
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Opens (creating when missing) and checks the database at `path`. A file
// that is not a database or fails the quick check is kept aside (its new name
// in *keptAs) and replaced by a new one. A file another program holds locked
// is waited for (the busy time-out) and tried again; when it stays locked,
// *locked is set. Returns null when no usable database can be had.
std::shared_ptr<SQLite::Database> openChecked(const QString& path, bool privateFile, bool* created, int busyTimeoutMs,
                                              int attempts, QString* keptAs, bool* locked)
{
    // Only one file is set aside per call; if the replacement is damaged too, the call fails.
    bool setAside = false;
    // attempt grows only on a busy error. The pass after a set-aside uses no attempt, so the loop
    // runs at most attempts + 1 times.
    for (int attempt = 0; attempt < attempts;) {
        // Taken before SQLite runs, since OPEN_CREATE makes the file.
        const bool existed = QFileInfo::exists(path);
        if (!existed && privateFile)
            createPrivateFile(path);
        else if (privateFile)
            tightenPrivateFile(path);
        try {
            auto db = std::make_shared<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                         busyTimeoutMs);
            // A sound file answers "ok" as its first row. Any other verdict is raised as
            // SQLITE_CORRUPT so that it takes the set-aside path below.
            SQLite::Statement check(*db, "PRAGMA quick_check");
            if (check.executeStep()) {
                const QString verdict = columnText(check.getColumn(0));
                if (verdict != QLatin1String("ok"))
                    throw SQLite::Exception("quick_check: " + utf8(verdict), SQLITE_CORRUPT);
            }
            // An empty existing file, such as one left by an earlier createPrivateFile, also
            // counts as created.
            if (created)
                *created = !existed || QFileInfo(path).size() == 0;
            return db;
        } catch (const SQLite::Exception& e) {
            // The low byte of an extended result code is its primary code, so extended busy and
            // corrupt codes match too.
            const int code = e.getErrorCode() & 0xff;
            qWarning().noquote() << "DatabaseManager: cannot open" << path << ":" << e.what();
            if (isBusy(code)) {
                if (++attempt < attempts)
                    continue;
                // Example: 3 attempts with 5000 ms each are logged as 15 s.
                qWarning().noquote() << "DatabaseManager:" << path << "stayed locked by another program for"
                                     << attempts * busyTimeoutMs / 1000.0 << "s; it is not used until the next start";
                if (locked)
                    *locked = true;
                return nullptr;
            }
            // Only a file that was there before is set aside, so a file SQLite has just created is
            // never renamed.
            if (!setAside && existed && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)) {
                const QString target = keepAside(path);
                if (!target.isEmpty()) {
                    setAside = true;
                    if (keptAs)
                        *keptAs = target;
                    continue;
                }
            }
            // Any other error, or a rename that failed, gives up at once.
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

DatabaseManager::DatabaseManager(QObject* parent) : QObject(parent) {}

DatabaseManager::~DatabaseManager()
{
    // Handles close in this order; a DbPtr copy held elsewhere keeps its database open past this.
    m_deviceHistory.reset();
    m_deviceInfo.reset();
    m_sysConfig.reset();
    m_userConfig.reset();
}

void DatabaseManager::setSystemConfigPath(const QString& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Read when the system database opens; once it is open, a new path has no effect.
    m_systemConfigPath = path;
}

void DatabaseManager::setUserDataDir(const QString& dir)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_userDataDir = dir;
}

QString DatabaseManager::systemConfigPath() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_systemConfigPath.isEmpty())
        return m_systemConfigPath;
    // An empty setting means config/config.db in the installed data folder.
    return vyrnos::installedDataDir() + QStringLiteral("/config/config.db");
}

QString DatabaseManager::userDataDir() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_userDataDir.isEmpty())
        return m_userDataDir;
    return vyrnos::userDataDir();
}

void DatabaseManager::setBusyTimeoutMs(int ms)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_busyTimeoutMs = ms;
}

QList<DatabaseManager::Notice> DatabaseManager::takeNotices()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QList<Notice> out;
    // swap leaves m_notices empty, so each notice is handed out once.
    out.swap(m_notices);
    return out;
}

const QStringList& DatabaseManager::deviceInfoColumns()
{
    // The only column names insertDeviceInfo accepts, and the columns of each row it caches.
    static const QStringList cols{QStringLiteral("serial_number"), QStringLiteral("device_name"),
                                  QStringLiteral("device_model"), QStringLiteral("version")};
    return cols;
}

bool DatabaseManager::isUserConfigOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_userConfig != nullptr;
}
bool DatabaseManager::isSystemConfigOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sysConfig != nullptr;
}
bool DatabaseManager::isDeviceHistoryOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_deviceHistory != nullptr;
}
bool DatabaseManager::isDeviceInfoOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_deviceInfo != nullptr;
}

int DatabaseManager::sysConfigInit()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Returns 0 when already open, 1 when opened now and -1 when no database could be had; the
    // other init methods use the same codes.
    if (m_sysConfig)
        return 0;
    const QString path = systemConfigPath();
    // A missing file gets its folder made here, and the file itself comes from OPEN_CREATE.
    if (!QFileInfo::exists(path)) {
        qDebug() << "DatabaseManager::sysConfigInit";
        qDebug() << "load config/config.db fail! ";
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    // Opened as a shared file: it gets no owner-only mode, and a set-aside or locked file is only
    // logged, not made a notice.
    auto db = openChecked(path, false, nullptr, m_busyTimeoutMs, kOpenAttempts, nullptr, nullptr);
    if (!db)
        return -1;
    try {
        // A failed schema is only logged and the handle is still kept, so later calls fail one by
        // one instead.
        db->exec(kConfigSchema);
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::sysConfigInit", e);
    }
    m_sysConfig = db;
    return 1;
}

int DatabaseManager::userConfigInit()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_userConfig)
        return 0;
    const QString base = userDataDir();
    // Without a user data folder there is nowhere to put the file.
    if (base.isEmpty())
        return -1;
    // Damage here is reported as SettingsReplaced, and a place that cannot be written as
    // SettingsUnwritable.
    auto db = openUserDatabase(base + QStringLiteral("/config/"), QStringLiteral("config.db"), Notice::SettingsReplaced,
                               Notice::SettingsUnwritable);
    if (!db)
        return -1;
    try {
        db->exec(kConfigSchema);
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::userConfigInit", e);
    }
    m_userConfig = db;
    return 1;
}

int DatabaseManager::openDeviceDatabase(DbPtr& slot, const QString& fileName, const char* schema, const QString& table,
                                        const char* who)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // slot is the member to fill; when it is already set, the database is open.
    if (slot)
        return 0;
    const QString base = userDataDir();
    if (base.isEmpty())
        return -1;
    // Both device files share the device folder and the Records notice kinds.
    auto db = openUserDatabase(base + QStringLiteral("/device/"), fileName, Notice::RecordsReplaced,
                               Notice::RecordsUnwritable);
    if (!db)
        return -1;
    // Stored before the table check, so the handle stays even when that check fails, and a later
    // call returns 0.
    slot = db;
    // A file that opens but lacks its table (made by hand, or cut short
    // before the first start finished) gets the table now; otherwise every
    // later write would fail. Existing tables and version rows are kept.
    try {
        if (db->tableExists(utf8(table)))
            return 1;
        db->exec(schema);
        // A new table also gets version 1 in the version table.
        if (updateVersion(*db, table, 1) < 0)
            return -1;
        qInfo().noquote() << who << "created table" << table;
    } catch (const std::exception& e) {
        logFailure(who, e);
        return -1;
    }
    return 1;
}

DatabaseManager::DbPtr DatabaseManager::openUserDatabase(const QString& dir, const QString& fileName,
                                                         Notice::Kind replaced, Notice::Kind unwritable)
{
    const QString path = dir + fileName;
    // The result matters below: a folder that could not be made means nothing can be stored.
    const bool folderMade = vyrnos::makePrivateDir(dir);
    QString keptAs;
    bool locked = false;
    // created is not asked for; keptAs and locked become notices.
    auto db = openChecked(path, true, nullptr, m_busyTimeoutMs, kOpenAttempts, &keptAs, &locked);
    if (!keptAs.isEmpty())
        m_notices.append(Notice{replaced, keptAs});
    if (locked) {
        m_notices.append(Notice{Notice::Locked, path});
        // A locked file is not used in this run; the notice names the file.
        return nullptr;
    }
    // Where nothing can be written (a file where the folder belongs, a
    // folder where the database belongs, a read-only file or folder), the
    // user hears it now rather than losing every change unseen. A read-only
    // database is still read.
    QString where;
    // access checks that files can be created in the folder. sqlite3_db_readonly reports 1 for a
    // database that opened read-only, such as a file without write permission.
    if (!folderMade || ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) != 0)
        where = QDir::cleanPath(dir);
    else if (!db || sqlite3_db_readonly(db->getHandle(), "main") == 1)
        where = path;
    if (!where.isEmpty()) {
        qWarning().noquote() << "DatabaseManager: nothing can be stored in" << where;
        // Both record databases share their folder: it is named once.
        const bool told = std::any_of(m_notices.cbegin(), m_notices.cend(),
                                      [&](const Notice& n) { return n.kind == unwritable && n.path == where; });
        if (!told)
            m_notices.append(Notice{unwritable, where});
        // Recorded so that writeFailed does not report the same database again.
        if (db)
            m_toldUnwritable.append(db.get());
    }
    return db;
}

void DatabaseManager::writeFailed(const DbPtr& db, int code, Notice::Kind unwritable)
{
    // At most one notice per database handle, counting any named while opening.
    if (!db || m_toldUnwritable.contains(db.get()))
        return;
    m_toldUnwritable.append(db.get());
    const QString path = QString::fromStdString(db->getFilename());
    // A busy or locked code reports Locked, since the place is held by another program rather than
    // unwritable; any other code reports the kind the caller gave.
    m_notices.append(Notice{isBusy(code & 0xff) ? Notice::Locked : unwritable, path});
    // Emitted only here; notices from opening wait for takeNotices.
    emit noticeAdded();
}

int DatabaseManager::deviceDatabaseInit()
{
    const int r = openDeviceDatabase(m_deviceHistory, QStringLiteral("device_history_record.db"), kHistorySchema,
                                     QStringLiteral("device_history_record"), "DatabaseManager::deviceDatabaseInit");
    // 0 means the file was already open and its interrupted list already loaded; -1 means it could
    // not be used.
    if (r <= 0)
        return r;
    // Added later than the history table: files made before lack it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Refilled from the file, so the set starts from what is stored.
    m_interrupted.clear();
    try {
        m_deviceHistory->exec(kInterruptedSchema);
        // Files of an older start lack what cut the upgrade: theirs were all quits.
        bool hasCause = false, hasVersion = false, hasBefore = false, hasUnits = false;
        // Column 1 of table_info is the column name; all four are looked for in one pass.
        SQLite::Statement columns(*m_deviceHistory, "PRAGMA table_info(interrupted_upgrade)");
        while (columns.executeStep()) {
            hasCause = hasCause || columnText(columns.getColumn(1)) == QLatin1String("cause");
            hasVersion = hasVersion || columnText(columns.getColumn(1)) == QLatin1String("version");
            hasBefore = hasBefore || columnText(columns.getColumn(1)) == QLatin1String("version_before");
            hasUnits = hasUnits || columnText(columns.getColumn(1)) == QLatin1String("units");
        }
        if (!hasCause)
            m_deviceHistory->exec("ALTER TABLE interrupted_upgrade ADD COLUMN cause TEXT");
        // And the version the cut upgrade was flashing (empty: not known).
        if (!hasVersion)
            m_deviceHistory->exec("ALTER TABLE interrupted_upgrade ADD COLUMN version TEXT");
        // And the version the device reported before (empty: not known).
        if (!hasBefore)
            m_deviceHistory->exec("ALTER TABLE interrupted_upgrade ADD COLUMN version_before TEXT");
        // And the units it was for (empty: kept by their rows only).
        if (!hasUnits)
            m_deviceHistory->exec("ALTER TABLE interrupted_upgrade ADD COLUMN units TEXT");
        // Kept in memory: every arrival and information update asks.
        SQLite::Statement st(*m_deviceHistory, "SELECT serial_number FROM interrupted_upgrade");
        while (st.executeStep())
            m_interrupted.insert(columnText(st.getColumn(0)));
    } catch (const std::exception& e) {
        // The database stays open after a failure, with m_interrupted holding whatever serials
        // were read before it.
        logFailure("DatabaseManager::deviceDatabaseInit", e);
    }
    return r;
}

int DatabaseManager::deviceInfoDatabaseInit()
{
    return openDeviceDatabase(m_deviceInfo, QStringLiteral("device_info_record.db"), kInfoSchema,
                              QStringLiteral("device_info_record"), "DatabaseManager::deviceInfoDatabaseInit");
}

int DatabaseManager::init()
{
    int r = 0;
    // Every part is tried even after one fails. The result is -1 when any failed and 0 otherwise,
    // including when all opened now.
    if (sysConfigInit() < 0)
        r = -1;
    if (userConfigInit() < 0)
        r = -1;
    if (deviceDatabaseInit() < 0)
        r = -1;
    if (deviceInfoDatabaseInit() < 0)
        r = -1;
    return r;
}

int DatabaseManager::updateVersion(SQLite::Database& db, const QString& table, int version)
{
    try {
        // REPLACE keeps one row per table name, so a new version overwrites the old. The call
        // returns the changed row count, or -1 on error.
        if (!db.tableExists("version"))
            db.exec("CREATE TABLE version(table_name TEXT PRIMARY KEY, version int)");
        SQLite::Statement st(db, "REPLACE INTO version(table_name, version) values (?, ?)");
        st.bind(1, utf8(table));
        st.bind(2, version);
        return st.exec();
    } catch (const std::exception& e) {
        logFailure("updateVersion", e);
        return -1;
    }
}

int DatabaseManager::getConfigData(const QString& key, QString& value, bool fromUser)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A copy of the shared pointer, taken under the lock.
    const DbPtr db = fromUser ? m_userConfig : m_sysConfig;
    if (!db)
        return -1;
    try {
        // Returns 1 with value set when the key exists, 0 with value untouched when it does not,
        // and -1 when that database is closed or the query fails.
        SQLite::Statement st(*db, "SELECT * FROM config where key = ? limit 1");
        st.bind(1, utf8(key));
        if (st.executeStep()) {
            value = columnText(st.getColumn(1));
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::getConfigData", e);
        return -1;
    }
}

int DatabaseManager::setConfigData(const QString& key, const QString& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // setConfigData writes only the user database; the system one is read through getConfigData.
    if (!m_userConfig)
        return -1;
    try {
        SQLite::Statement st(*m_userConfig, "REPLACE INTO config (key, value) values (?, ?)");
        st.bind(1, utf8(key));
        st.bind(2, utf8(value));
        // REPLACE gives 1 for a new or a replaced key.
        return st.exec();
    } catch (const SQLite::Exception& e) {
        logFailure("DatabaseManager::setConfigData", e);
        writeFailed(m_userConfig, e.getErrorCode(), Notice::SettingsUnwritable);
        return -1;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::setConfigData", e);
        return -1;
    }
}

int DatabaseManager::enumerateConfigData(const ConfigFn& fn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Fails only when both databases are closed; a closed one alone adds 0 rows.
    if (!m_sysConfig && !m_userConfig)
        return -1;
    auto walk = [&](const DbPtr& db) -> int {
        if (!db)
            return 0;
        try {
            SQLite::Statement st(*db, "SELECT * FROM config");
            int rows = 0;
            while (st.executeStep()) {
                fn(columnText(st.getColumn(0)), columnText(st.getColumn(1)));
                ++rows;
            }
            return rows;
        } catch (const std::exception& e) {
            logFailure("DatabaseManager::enumerateConfigData", e);
            return -1;
        }
    };
    // System rows come first, so fn sees a key present in both twice, with the user value last.
    // Example: 5 system and 3 user rows return 8; if the user walk fails, the result is 5.
    const int sys = walk(m_sysConfig);
    if (sys < 0)
        return -1;
    const int user = walk(m_userConfig);
    return user < 0 ? sys : sys + user;
}

int DatabaseManager::enumerateDeviceRecords(const DeviceRecordFn& fn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceHistory)
        return -1;
    try {
        SQLite::Statement st(*m_deviceHistory,
                             "SELECT serial_number, device_name, device_model, current_version, latest_version "
                             "FROM device_history_record");
        int rows = 0;
        while (st.executeStep()) {
            const QString sn = columnText(st.getColumn(0));
            const QStringList record{columnText(st.getColumn(1)), columnText(st.getColumn(2)),
                                     columnText(st.getColumn(3)), columnText(st.getColumn(4))};
            // Fills the cache that replaceDeviceRecord compares against.
            m_historyRows.insert(sn, record);
            fn(sn, record[0], record[1], record[2], record[3]);
            ++rows;
        }
        return rows;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::enumerateDeviceRecords", e);
        return -1;
    }
}

int DatabaseManager::replaceDeviceRecord(const QString& sn, const QString& name, const QString& model,
                                         const QString& current, const QString& latest)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceHistory)
        return -1;
    const QStringList record{name, model, current, latest};
    const auto known = m_historyRows.constFind(sn);
    // An identical cached row means no write and a result of 0; a serial neither read nor written
    // before goes to the database.
    if (known != m_historyRows.cend() && *known == record)
        return 0;
    try {
        SQLite::Statement st(*m_deviceHistory,
                             "REPLACE INTO device_history_record (serial_number, device_name, "
                             "device_model,current_version,latest_version) values (?, ?, ?, ?, ?)");
        st.bind(1, utf8(sn));
        st.bind(2, utf8(name));
        st.bind(3, utf8(model));
        st.bind(4, utf8(current));
        st.bind(5, utf8(latest));
        const int changed = st.exec();
        // Cached only after the statement succeeds, so a failed write is tried again next time.
        m_historyRows.insert(sn, record);
        return changed;
    } catch (const SQLite::Exception& e) {
        logFailure("DatabaseManager::replaceDeviceRecord", e);
        writeFailed(m_deviceHistory, e.getErrorCode(), Notice::RecordsUnwritable);
        return -1;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::replaceDeviceRecord", e);
        return -1;
    }
}

int DatabaseManager::removeDeviceRecord(const QString& sn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceHistory)
        return -1;
    try {
        m_historyRows.remove(sn);  // even when the delete fails: the next write goes to disk
        SQLite::Statement st(*m_deviceHistory, "DELETE FROM device_history_record where serial_number = ?");
        st.bind(1, utf8(sn));
        const int removed = st.exec();
        // Runs under the same recursive lock; its result and its own errors stay out of this
        // return.
        removeInterruptedUpgrade(sn);  // a forgotten device keeps no interrupted upgrade either
        return removed;
    } catch (const SQLite::Exception& e) {
        logFailure("DatabaseManager::removeDeviceRecord", e);
        writeFailed(m_deviceHistory, e.getErrorCode(), Notice::RecordsUnwritable);
        return -1;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::removeDeviceRecord", e);
        return -1;
    }
}

int DatabaseManager::enumerateDeviceInfoRecords(const DeviceInfoFn& fn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceInfo)
        return -1;
    try {
        SQLite::Statement st(*m_deviceInfo, "SELECT * FROM device_info_record");
        int rows = 0;
        // SELECT * returns whatever columns the file has, so the row map follows the file rather
        // than deviceInfoColumns.
        const int n = st.getColumnCount();
        while (st.executeStep()) {
            QHash<QString, QString> row;
            for (int i = 0; i < n; ++i)
                row.insert(QString::fromUtf8(st.getColumnName(i)), columnText(st.getColumn(i)));
            // Cached by serial; a row without that column is cached under an empty key.
            m_infoRows.insert(row.value(QStringLiteral("serial_number")), row);
            fn(row);
            ++rows;
        }
        return rows;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::enumerateDeviceInfoRecords", e);
        return -1;
    }
}

int DatabaseManager::insertDeviceInfo(const QHash<QString, QString>& values)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceInfo)
        return -1;
    try {
        // Errors thrown here reach the std::exception branch: they are logged and return -1,
        // without a notice.
        if (values.isEmpty())
            throw std::runtime_error("no columns given");
        // Column names go into the statement text, so only known ones pass.
        QStringList keys;
        // Example: {serial_number, version} passes, while a key "x" fails the whole call before
        // anything is written.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!deviceInfoColumns().contains(it.key()))
                throw std::runtime_error("no such column: " + utf8(it.key()));
            keys << it.key();
        }
        // The row as it will be stored: the columns not given are NULL, read as empty.
        QHash<QString, QString> row;
        // Cached rows hold all four columns, so a row compares equal only when every column
        // matches.
        for (const QString& column : deviceInfoColumns())
            row.insert(column, values.value(column));
        const QString sn = row.value(QStringLiteral("serial_number"));
        const auto known = m_infoRows.constFind(sn);
        if (known != m_infoRows.cend() && *known == row)
            return 0;  // every arrival stores its units again: most are unchanged
        // One mark per key: three keys give "?,?,?".
        QString marks = QStringLiteral("?");
        for (int i = 1; i < keys.size(); ++i)
            marks += QStringLiteral(",?");
        // OR REPLACE rewrites the whole row, so columns left out are stored as NULL, as row
        // already assumes.
        const QString sql = QStringLiteral("insert OR REPLACE INTO device_info_record (") + keys.join(QLatin1Char(','))
            + QStringLiteral(") values (") + marks + QLatin1Char(')');
        SQLite::Statement st(*m_deviceInfo, utf8(sql));
        int i = 1;
        // Values are bound in the order keys was filled, which matches the column list in sql.
        for (const QString& k : keys)
            st.bind(i++, utf8(values.value(k)));
        const int changed = st.exec();
        m_infoRows.insert(sn, row);
        return changed;
    } catch (const SQLite::Exception& e) {
        logFailure("DatabaseManager::insertDeviceInfo", e);
        writeFailed(m_deviceInfo, e.getErrorCode(), Notice::RecordsUnwritable);
        return -1;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::insertDeviceInfo", e);
        return -1;
    }
}

int DatabaseManager::recordInterruptedUpgrade(const InterruptedUpgrade& u)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceHistory)
        return -1;
    try {
        // Repeated here so the table exists even if deviceDatabaseInit stopped early; IF NOT
        // EXISTS leaves an existing table alone.
        m_deviceHistory->exec(kInterruptedSchema);
        SQLite::Statement st(*m_deviceHistory,
                             "REPLACE INTO interrupted_upgrade (serial_number, device_name, progress, destination, "
                             "source, md5, unit_mask, ultra, quit_at, cause, version, version_before, units) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, utf8(u.sn));
        st.bind(2, utf8(u.name));
        st.bind(3, u.progress);
        st.bind(4, u.dst);
        st.bind(5, utf8(u.source));
        st.bind(6, utf8(u.md5));
        st.bind(7, utf8(u.unitMask));
        st.bind(8, u.ultra ? 1 : 0);
        // quit_at is the local time of this call in ISO form, not a field of u.
        st.bind(9, utf8(QDateTime::currentDateTime().toString(Qt::ISODate)));
        st.bind(10, utf8(u.cause));
        st.bind(11, utf8(u.version));
        st.bind(12, utf8(u.before));
        st.bind(13, utf8(u.units));
        const int changed = st.exec();
        // Added to the set only after the write succeeds. Failures here are logged without a
        // notice.
        m_interrupted.insert(u.sn);
        return changed;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::recordInterruptedUpgrade", e);
        return -1;
    }
}

int DatabaseManager::interruptedUpgrade(const QString& sn, InterruptedUpgrade* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceHistory)
        return -1;
    // The set answers lookups for absent serials without a query; deviceDatabaseInit fills it, and
    // the record and remove calls keep it in step.
    if (!m_interrupted.contains(sn))
        return 0;
    try {
        SQLite::Statement st(*m_deviceHistory,
                             "SELECT device_name, progress, destination, source, md5, unit_mask, ultra, cause, version, "
                             "version_before, units "
                             "FROM interrupted_upgrade WHERE serial_number = ?");
        st.bind(1, utf8(sn));
        if (!st.executeStep())
            return 0;
        // out may be null, to ask only whether a record exists.
        if (out) {
            out->sn = sn;
            out->name = columnText(st.getColumn(0));
            out->progress = st.getColumn(1).getInt();
            out->dst = st.getColumn(2).getInt();
            out->source = columnText(st.getColumn(3));
            out->md5 = columnText(st.getColumn(4));
            out->unitMask = columnText(st.getColumn(5));
            out->ultra = st.getColumn(6).getInt() != 0;
            const QString cause = columnText(st.getColumn(7));
            // Any cause other than kDisconnected, including the empty one of older rows, reads as
            // kQuit.
            out->cause = cause == QLatin1String(InterruptedUpgrade::kDisconnected) ? cause
                                                                                   : QString::fromLatin1(InterruptedUpgrade::kQuit);
            out->version = columnText(st.getColumn(8));
            out->before = columnText(st.getColumn(9));
            out->units = columnText(st.getColumn(10));
        }
        return 1;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::interruptedUpgrade", e);
        return -1;
    }
}

int DatabaseManager::removeInterruptedUpgrade(const QString& sn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceHistory)
        return -1;
    // A serial not in the set returns 0 without a query.
    if (!m_interrupted.contains(sn))
        return 0;
    try {
        SQLite::Statement st(*m_deviceHistory, "DELETE FROM interrupted_upgrade WHERE serial_number = ?");
        st.bind(1, utf8(sn));
        const int removed = st.exec();
        // Dropped from the set only after the delete succeeds.
        m_interrupted.remove(sn);
        return removed;
    } catch (const std::exception& e) {
        logFailure("DatabaseManager::removeInterruptedUpgrade", e);
        return -1;
    }
}
