// The program's four SQLite databases: per-user and system configuration,
// device history and device information records.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace SQLite {
class Database;
}

class DatabaseManager : public QObject
{
    Q_OBJECT
public:
    using ConfigFn = std::function<void(const QString& key, const QString& value)>;
    using DeviceRecordFn = std::function<void(const QString& sn, const QString& name, const QString& model,
                                              const QString& current, const QString& latest)>;
    using DeviceInfoFn = std::function<void(const QHash<QString, QString>& row)>;

    explicit DatabaseManager(QObject* parent = nullptr);
    ~DatabaseManager() override;

    // Where the databases live. Defaults: the installed data folder for the
    // system database, the per-user data folder for the other three. Set
    // before the first open (tests point them at temporary folders).
    void setSystemConfigPath(const QString& path);
    void setUserDataDir(const QString& dir);
    QString systemConfigPath() const;
    QString userDataDir() const;
    // How long an open or a statement waits for a lock another program holds
    // (each open is tried kOpenAttempts times).
    static constexpr int kDefaultBusyTimeoutMs = 3000;
    static constexpr int kOpenAttempts = 2;
    void setBusyTimeoutMs(int ms);

    // What the user is told once: a damaged database kept aside (path:
    // where it was kept), one that stayed locked (path: the file), or
    // settings or device records that cannot be stored (path: the file or
    // folder that cannot be written; said at start, or at the first failed
    // write, once per database).
    struct Notice
    {
        enum Kind { SettingsReplaced, RecordsReplaced, Locked, SettingsUnwritable, RecordsUnwritable };
        Kind kind;
        QString path;
    };
    // The notices gathered so far, each handed out once.
    QList<Notice> takeNotices();

    int sysConfigInit();
    int userConfigInit();
    int deviceDatabaseInit();
    int deviceInfoDatabaseInit();
    int init();

    // Leaves `value` unchanged when the key is absent.
    int getConfigData(const QString& key, QString& value, bool fromUser);
    int setConfigData(const QString& key, const QString& value);
    // System rows first, then per-user rows.
    int enumerateConfigData(const ConfigFn& fn);

    // The two device tables keep a copy of the rows this object read or
    // wrote, so that a device reporting what is stored already (every
    // start) costs no disk write: such a write returns 0 and changes
    // nothing. Every write and removal through here keeps the copy true.
    int enumerateDeviceRecords(const DeviceRecordFn& fn);
    int replaceDeviceRecord(const QString& sn, const QString& name, const QString& model, const QString& current,
                            const QString& latest);
    int removeDeviceRecord(const QString& sn);

    // An upgrade cut short (the program quit, or the device was unplugged),
    // kept with the device history until the device is upgraded again.
    struct InterruptedUpgrade
    {
        // What cut it.
        static constexpr const char* kQuit = "quit";
        static constexpr const char* kDisconnected = "disconnected";
        QString sn;
        QString name;
        int progress = 0;
        int dst = 0;
        QString source;
        QString md5;
        QString unitMask;
        bool ultra = false;
        QString cause = QString::fromLatin1(kQuit);
        // The version it was flashing, when known (a catalogue package).
        QString version;
        // The version the device reported before it started (a local
        // file's version is not known: a device back with another took it).
        QString before;
        // The units it was for, as heldunits::encode writes them (empty in
        // records of an earlier program, and for a device that is its own
        // unit).
        QString units;
    };
    int recordInterruptedUpgrade(const InterruptedUpgrade& u);
    // 1 and *out filled when sn has one, 0 when not, -1 on failure.
    int interruptedUpgrade(const QString& sn, InterruptedUpgrade* out);
    int removeInterruptedUpgrade(const QString& sn);

    int enumerateDeviceInfoRecords(const DeviceInfoFn& fn);
    // Keys must be columns of device_info_record; anything else is refused.
    // Columns not given are stored empty (the row is replaced as a whole).
    int insertDeviceInfo(const QHash<QString, QString>& values);

    bool isUserConfigOpen() const;
    bool isSystemConfigOpen() const;
    bool isDeviceHistoryOpen() const;
    bool isDeviceInfoOpen() const;

    // The column names of device_info_record.
    static const QStringList& deviceInfoColumns();

signals:
    // A notice was added after start-up (a failed write); emitted on the
    // writing thread.
    void noticeAdded();

private:
    using DbPtr = std::shared_ptr<SQLite::Database>;
    int updateVersion(SQLite::Database& db, const QString& table, int version);
    int openDeviceDatabase(DbPtr& slot, const QString& fileName, const char* schema, const QString& table,
                           const char* who);
    // Opens the database at dir + fileName; a folder or file that cannot
    // be written gives the `unwritable` notice (once).
    DbPtr openUserDatabase(const QString& dir, const QString& fileName, Notice::Kind replaced, Notice::Kind unwritable);
    // A write to db failed in SQLite (code): said once per database, as
    // locked when another program held it, else as `unwritable`.
    void writeFailed(const DbPtr& db, int code, Notice::Kind unwritable);

    mutable std::recursive_mutex m_mutex;
    QString m_systemConfigPath;
    QString m_userDataDir;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    QList<Notice> m_notices;
    // The databases whose storage problem was told already.
    QList<const SQLite::Database*> m_toldUnwritable;
    // Order matters: released in reverse.
    DbPtr m_userConfig;
    DbPtr m_sysConfig;
    DbPtr m_deviceInfo;
    DbPtr m_deviceHistory;
    // What the device tables hold, by serial number (see enumerateDeviceRecords).
    QHash<QString, QStringList> m_historyRows;
    // Serial numbers with an interrupted upgrade on record.
    QSet<QString> m_interrupted;
    QHash<QString, QHash<QString, QString>> m_infoRows;
};
