// Configuration store and record databases against temporary folders.
#include "configmanager.h"
#include "databasemanager.h"
#include "secrets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

class Stores : public ::testing::Test
{
protected:
    // Each test gets its own temporary folder, which is removed with the fixture, so the system
    // and user paths below never see another test's files.
    QTemporaryDir tmp;
    // The install/config folders do not exist when a test starts, so anything under this path has
    // to be created by the manager or by installSystemKey.
    QString sysPath() const { return tmp.path() + "/install/config/config.db"; }
    QString userDir() const { return tmp.path() + "/user"; }

    // Both paths must be set before init(), which opens or creates every database. The manager
    // comes back owned so that a test can reset() it before it inspects the files directly.
    std::unique_ptr<DatabaseManager> open()
    {
        auto db = std::make_unique<DatabaseManager>();
        db->setSystemConfigPath(sysPath());
        db->setUserDataDir(userDir());
        db->init();
        return db;
    }

    // Writes a key straight into the system database, as an installation would.
    void installSystemKey(const QString& key, const QString& value)
    {
        // SQLite's OPEN_CREATE makes only the file, so the folders above it are made here first.
        QDir().mkpath(QFileInfo(sysPath()).absolutePath());
        SQLite::Database db(sysPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // IF NOT EXISTS lets this helper be called once per key against the same file, and REPLACE
        // overwrites a key that is already stored under the primary key.
        db.exec("CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, value TEXT)");
        SQLite::Statement st(db, "REPLACE INTO config(key, value) values (?, ?)");
        st.bind(1, key.toStdString());
        st.bind(2, value.toStdString());
        st.exec();
    }

    // Returns only the permission bits (for example 0600), or -1 when stat fails, so a missing
    // file never equals an expected mode.
    static int mode(const QString& path)
    {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return st.st_mode & 0777;
    }

    // Answers -1 when the version table has no row for the named table, which keeps a missing row
    // apart from any stored version.
    static int versionOf(const QString& dbPath, const char* table)
    {
        SQLite::Database db(dbPath.toStdString());
        SQLite::Statement st(db, "SELECT version FROM version WHERE table_name = ?");
        st.bind(1, table);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }
};

// A first start against an empty folder must open all four databases, create the system file, and
// leave the folders at 0700 and the files at 0600.
TEST_F(Stores, FirstStartCreatesPrivateFoldersFilesAndVersionRows)
{
    auto db = open();
    EXPECT_TRUE(db->isSystemConfigOpen());
    EXPECT_TRUE(db->isUserConfigOpen());
    EXPECT_TRUE(db->isDeviceHistoryOpen());
    EXPECT_TRUE(db->isDeviceInfoOpen());
    EXPECT_TRUE(QFileInfo::exists(sysPath()));

    EXPECT_EQ(mode(userDir() + "/config"), 0700);
    EXPECT_EQ(mode(userDir() + "/device"), 0700);
    for (const char* f : {"/config/config.db", "/device/device_history_record.db", "/device/device_info_record.db"})
        EXPECT_EQ(mode(userDir() + f), 0600) << f;

    // The manager is destroyed before the version rows are read through a second, separate
    // connection.
    db.reset();
    EXPECT_EQ(versionOf(userDir() + "/device/device_history_record.db", "device_history_record"), 1);
    EXPECT_EQ(versionOf(userDir() + "/device/device_info_record.db", "device_info_record"), 1);
}

TEST_F(Stores, ExistingFilesReadableByOthersAreNarrowedToTheOwner)
{
    // The first start creates the files, and the manager is discarded at once so that their modes
    // can be widened.
    open().reset();
    const QStringList files{"/config/config.db", "/device/device_history_record.db", "/device/device_info_record.db",
                            "/config/config.db-journal"};
    // An empty side file is created next to the settings database so that narrowing is checked on
    // it as well.
    QFile(userDir() + "/config/config.db-journal").open(QIODevice::WriteOnly);
    for (const QString& f : files)
        ASSERT_EQ(::chmod(QFile::encodeName(userDir() + f).constData(), 0644), 0) << f.toStdString();
    // The system file is widened too, so that the last check can show it is left at 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(sysPath()).constData(), 0644), 0);
    auto db = open();
    EXPECT_TRUE(db->isUserConfigOpen());
    for (const QString& f : files) {
        // A side file may be gone after the start, so only files that still exist are checked
        // here.
        if (QFileInfo::exists(userDir() + f)) {
            EXPECT_EQ(mode(userDir() + f), 0600) << f.toStdString();
        }
    }
    // The main settings file is checked without the existence guard, so a missing file fails here
    // instead of being skipped.
    EXPECT_EQ(mode(userDir() + "/config/config.db"), 0600);
    // The system database is the installation's: its mode is left alone.
    EXPECT_EQ(mode(sysPath()), 0644);
}

TEST_F(Stores, SecondStartKeepsExistingTablesAndVersionRows)
{
    // The first start writes version rows at 1. Setting them to 7 by hand shows whether the second
    // start rewrites them.
    open().reset();
    {
        SQLite::Database raw((userDir() + "/device/device_history_record.db").toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("UPDATE version SET version = 7");
    }
    auto db = open();
    // A write is made on the second start so the version check below covers a manager that really
    // used the file.
    EXPECT_EQ(db->replaceDeviceRecord("SN1", "n", "m", "1", "2"), 1);
    db.reset();
    EXPECT_EQ(versionOf(userDir() + "/device/device_history_record.db", "device_history_record"), 7);
}

TEST_F(Stores, ConfigRoundTripAndAbsentKeyLeavesOutputAlone)
{
    auto db = open();
    EXPECT_EQ(db->setConfigData("close_action", "1"), 1);
    QString out = "untouched";
    // An absent key still answers zero or more and leaves the output as it was, so callers can
    // preset a default in it.
    EXPECT_GE(db->getConfigData("nothing_here", out, true), 0);
    EXPECT_EQ(out, "untouched");
    EXPECT_GE(db->getConfigData("close_action", out, true), 0);
    EXPECT_EQ(out, "1");
    out = "untouched";
    // The key was written only through the user store, so the system read finds nothing and the
    // output stays unchanged.
    EXPECT_GE(db->getConfigData("close_action", out, false), 0);  // system database
    EXPECT_EQ(out, "untouched");
}

TEST_F(Stores, HostileTextIsStoredVerbatimAndTouchesNoOtherRow)
{
    // Texts with quotes, SQL fragments, a newline, non-ASCII UTF-8 and Qt's %1 placeholders, each
    // used below as key, value and serial.
    const QStringList hostile{
        "it's",         "'); DROP TABLE config; --",
        "x' OR '1'='1", "\"double\" and 'single'",
        "line\nbreak",  QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xa4"),
        "%1 %2",
    };
    auto db = open();
    ASSERT_EQ(db->setConfigData("keep", "kept"), 1);
    ASSERT_EQ(db->replaceDeviceRecord("SAFE-1", "safe", "M1", "1.0", "1.1"), 1);
    for (const QString& h : hostile) {
        SCOPED_TRACE(h.toStdString());
        // Key and value are the same text so that the enumeration further down can check k == v
        // for every row except "keep".
        ASSERT_EQ(db->setConfigData(h, h), 1);
        QString out;
        db->getConfigData(h, out, true);
        EXPECT_EQ(out, h);

        ASSERT_EQ(db->replaceDeviceRecord(h, h, h, h, h), 1);
        ASSERT_EQ(db->insertDeviceInfo({{"serial_number", h}, {"device_name", h}}), 1);
        EXPECT_EQ(db->removeDeviceRecord(h), 1);
        // A second removal of the same serial answers 0, which shows the first one removed that
        // row and no other.
        EXPECT_EQ(db->removeDeviceRecord(h), 0);
    }
    QString kept;
    db->getConfigData("keep", kept, true);
    EXPECT_EQ(kept, "kept");

    int configRows = 0;
    db->enumerateConfigData([&](const QString& k, const QString& v) {
        ++configRows;
        if (k != "keep") {
            EXPECT_EQ(k, v);
        }
    });
    // One row per distinct hostile key, plus "keep".
    EXPECT_EQ(configRows, hostile.size() + 1);

    QStringList serials;
    // Each hostile history record was removed in the loop, so only the record written before it
    // remains.
    db->enumerateDeviceRecords(
        [&](const QString& sn, const QString&, const QString&, const QString&, const QString&) { serials << sn; });
    EXPECT_EQ(serials, QStringList{"SAFE-1"});

    QStringList infoSerials;
    // removeDeviceRecord leaves device info alone, so one info row stays per hostile serial, as
    // the count below shows.
    db->enumerateDeviceInfoRecords([&](const QHash<QString, QString>& row) {
        infoSerials << row.value("serial_number");
        EXPECT_EQ(row.value("serial_number"), row.value("device_name"));
        // The version column was never given, so it reads back as an empty string.
        EXPECT_EQ(row.value("version"), "");  // NULL reads as empty
    });
    EXPECT_EQ(infoSerials.size(), hostile.size());
}

TEST_F(Stores, DeviceInfoRefusesUnknownColumnsAndEmptyRecords)
{
    auto db = open();
    // An empty map, a column name carrying SQL, and a column the table lacks are all refused with
    // -1, and none of them writes a row.
    EXPECT_EQ(db->insertDeviceInfo({}), -1);
    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "A"}, {"version) values ('x'); --", "1"}}), -1);
    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "A"}, {"nickname", "1"}}), -1);
    int rows = 0;
    db->enumerateDeviceInfoRecords([&](const QHash<QString, QString>&) { ++rows; });
    EXPECT_EQ(rows, 0);

    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "A"}, {"version", "1.2"}}), 1);
    // The same serial replaces the earlier row, so one row remains and it carries the newer
    // values.
    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "A"}, {"version", "1.3"}, {"device_name", "Desk"}}), 1);
    db->enumerateDeviceInfoRecords([&](const QHash<QString, QString>& row) {
        ++rows;
        EXPECT_EQ(row.value("version"), "1.3");
        EXPECT_EQ(row.value("device_name"), "Desk");
        // The row read back has four entries although three were given, so columns that were not
        // set are reported as well.
        EXPECT_EQ(row.size(), 4);
    });
    EXPECT_EQ(rows, 1);
}

TEST_F(Stores, DeviceHistoryRoundTripInTableOrder)
{
    {
        // Two replaces of S1 are made in a first run. The reopen below makes the read come from
        // the file.
        auto db = open();
        EXPECT_EQ(db->replaceDeviceRecord("S1", "Name", "JTK477", "1.0", "1.1"), 1);
        EXPECT_EQ(db->replaceDeviceRecord("S1", "Renamed", "JTK477", "1.1", "1.2"), 1);
        EXPECT_EQ(db->removeDeviceRecord("nope"), 0);
    }
    auto db = open();
    QList<QStringList> rows;
    EXPECT_GE(db->enumerateDeviceRecords(
                  [&](const QString& a, const QString& b, const QString& c, const QString& d, const QString& e) {
                      rows << QStringList{a, b, c, d, e};
                  }),
              0);
    ASSERT_EQ(rows.size(), 1);
    // Current and latest differ so that a swap of the two shows.
    EXPECT_EQ(rows[0], (QStringList{"S1", "Renamed", "JTK477", "1.1", "1.2"}));
}

// The one reading of the beta channel: an empty enable_beta is a value
// (no beta); only a key that is not stored follows the installed build.
TEST(ConfigStore, BetaChannelHasOneReading)
{
    // Each case names a set of stored keys and whether betaAdmitted() must answer true for them.
    struct Case
    {
        const char* name;
        QMap<QString, QString> stored;
        bool beta;
    };
    const Case cases[] = {
        {"nothing stored", {}, false},
        {"on", {{"enable_beta", "1"}}, true},
        {"off, beta build", {{"enable_beta", "0"}, {"soft_version_state", "beta"}}, false},
        {"empty, beta build", {{"enable_beta", ""}, {"soft_version_state", "beta"}}, false},
        {"missing, beta build", {{"soft_version_state", "beta"}}, true},
        {"missing, release build", {{"soft_version_state", "release"}}, false},
        {"other text", {{"enable_beta", "yes"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store per case, so no key set by one case can leak into the next.
        ConfigManager store;
        // Loaded without the change callback, the same way stored settings are read at start.
        for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
            store.setConfigSilently(it.key(), it.value());
        EXPECT_EQ(store.betaAdmitted(), c.beta);
        // Asking leaves nothing behind that would read as an empty value later.
        EXPECT_EQ(store.betaAdmitted(), c.beta);
        // A page's read of a missing key leaves it missing.
        store.getConfig("enable_beta");
        EXPECT_EQ(store.betaAdmitted(), c.beta);
    }
    ConfigManager store;
    // An integer 1 admits beta just as the stored text "1" does.
    store.setConfig("enable_beta", 1);  // a number from the QML
    EXPECT_TRUE(store.betaAdmitted());
}

// A write of what a table holds already costs no disk write, and the copy
// that decides it follows every write and removal: a removed record is
// written again, a changed one too, and rows read at start count as held.
TEST_F(Stores, DeviceRowsAreWrittenOnlyWhenTheyDifferFromWhatIsStored)
{
    const QString historyFile = userDir() + "/device/device_history_record.db";
    const QString infoFile = userDir() + "/device/device_info_record.db";
    // Counts rows through a separate connection, so it sees what is on disk rather than the
    // manager's copy.
    auto count = [](const QString& file, const char* table) {
        SQLite::Database raw(file.toStdString());
        return raw.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt();
    };
    {
        auto db = open();
        EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "1.0", "1.0"), 1);
        // Identical to the copy already held, so nothing is written and the answer is 0.
        EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "1.0", "1.0"), 0);
        // The removal drops S1 from the copy, so the identical replace two lines below writes
        // again and answers 1.
        EXPECT_EQ(db->removeDeviceRecord("S1"), 1);
        EXPECT_EQ(count(historyFile, "device_history_record"), 0);
        EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "1.0", "1.0"), 1);
        EXPECT_EQ(count(historyFile, "device_history_record"), 1);
        EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "1.1", "1.1"), 1);

        const QHash<QString, QString> info{{"serial_number", "S1"}, {"device_name", "Desk"}, {"version", "1.0"}};
        EXPECT_EQ(db->insertDeviceInfo(info), 1);
        // Repeating the same map answers 0. The smaller map on the next line differs from the held
        // row, so it is written, and that makes the full map a change again.
        EXPECT_EQ(db->insertDeviceInfo(info), 0);
        // Fewer columns replace the row as a whole: that is a change.
        EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "S1"}, {"version", "1.0"}}), 1);
        EXPECT_EQ(db->insertDeviceInfo(info), 1);
    }
    // A new run knows what it read.
    auto db = open();
    // These reads at start fill the copy from the files. The raw deletes below happen behind the
    // manager's back, so its copy still counts the rows as held.
    db->enumerateDeviceRecords([](const QString&, const QString&, const QString&, const QString&, const QString&) {});
    db->enumerateDeviceInfoRecords([](const QHash<QString, QString>&) {});
    {
        SQLite::Database raw(historyFile.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("DELETE FROM device_history_record");  // a write would bring the row back
        SQLite::Database rawInfo(infoFile.toStdString(), SQLite::OPEN_READWRITE);
        rawInfo.exec("DELETE FROM device_info_record");
    }
    // The copy still holds the same row, so nothing is written, and the zero counts below confirm
    // the file was not touched.
    EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "1.1", "1.1"), 0);
    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "S1"}, {"device_name", "Desk"}, {"version", "1.0"}}), 0);
    EXPECT_EQ(count(historyFile, "device_history_record"), 0);
    EXPECT_EQ(count(infoFile, "device_info_record"), 0);
}

// The system database is enumerated before the user one, so loading the rows in order lets the
// user value overwrite the installed one.
TEST_F(Stores, SystemRowsComeFirstSoTheUserValueWinsInTheStore)
{
    installSystemKey("title_name", "Installed");
    installSystemKey("only_system", "s");
    auto db = open();
    db->setConfigData("title_name", "Mine");

    QStringList order;
    db->enumerateConfigData([&](const QString& k, const QString& v) { order << k + "=" + v; });
    EXPECT_LT(order.indexOf("title_name=Installed"), order.indexOf("title_name=Mine"));

    ConfigManager cfg;
    int writes = 0;
    cfg.setChangeCallback([&](const QString&, const QString&) { ++writes; });
    // setConfigSilently skips the change callback, so loading the rows writes nothing back.
    db->enumerateConfigData([&](const QString& k, const QString& v) { cfg.setConfigSilently(k, v); });
    EXPECT_EQ(cfg.getConfig("title_name").toString(), "Mine");
    EXPECT_EQ(cfg.getConfig("only_system").toString(), "s");
    EXPECT_EQ(writes, 0);  // loading writes nothing back
}

// A file that is not a database, in each of the per-user slots and the
// system slot, is renamed aside (content intact) and replaced by a new one.
TEST_F(Stores, CorruptDatabaseIsKeptAsideAndReplaced)
{
    const QStringList files{userDir() + "/config/config.db", userDir() + "/device/device_history_record.db",
                            userDir() + "/device/device_info_record.db", sysPath()};
    // Four kilobytes of one repeated byte do not form a SQLite database, so every slot fails to
    // open as it stands.
    const QByteArray garbage(4096, '\x5a');
    for (const QString& f : files) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    auto db = open();
    EXPECT_TRUE(db->isUserConfigOpen());
    EXPECT_TRUE(db->isSystemConfigOpen());
    EXPECT_TRUE(db->isDeviceHistoryOpen());
    EXPECT_TRUE(db->isDeviceInfoOpen());
    for (const QString& f : files) {
        QFileInfo fi(f);
        // Each damaged file must be renamed aside exactly once, as name.damaged-<something>, in
        // its own folder.
        const QStringList aside = fi.dir().entryList({fi.fileName() + ".damaged-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << f.toStdString();
        QFile kept(fi.dir().filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), garbage);
    }
    // Writes succeed on the new files, one for each user database.
    EXPECT_EQ(db->setConfigData("k", "v"), 1);
    EXPECT_EQ(db->replaceDeviceRecord("S", "n", "m", "c", "l"), 1);
    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "S"}}), 1);

    // The user is told once where the damaged settings were kept.
    const QList<DatabaseManager::Notice> notices = db->takeNotices();
    // Three notices for four replaced files: the system slot is not reported. The order is
    // settings first, then the history and info records.
    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices[0].kind, DatabaseManager::Notice::SettingsReplaced);
    EXPECT_TRUE(notices[0].path.startsWith(userDir() + "/config/config.db.damaged-")) << notices[0].path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(notices[0].path));
    EXPECT_EQ(notices[1].kind, DatabaseManager::Notice::RecordsReplaced);
    EXPECT_EQ(notices[2].kind, DatabaseManager::Notice::RecordsReplaced);
    // takeNotices drains the list, so a second call returns nothing.
    EXPECT_TRUE(db->takeNotices().isEmpty());
}

// Another program holding a database for a moment at start-up is waited for;
// one that keeps it locked is given up on, and the user is told.
TEST_F(Stores, BrieflyLockedDatabaseIsWaitedForAndALastingLockIsReported)
{
    // The temporary manager is destroyed at the end of this statement, and only the created files
    // are kept.
    open();  // the files exist
    const QString history = userDir() + "/device/device_history_record.db";
    {
        SQLite::Database other(history.toStdString(), SQLite::OPEN_READWRITE);
        // This connection holds an exclusive lock that the thread releases after 1.5 s, so init
        // must wait at least that long under its default busy timeout.
        other.exec("BEGIN EXCLUSIVE");
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            other.exec("COMMIT");
        });
        auto db = open();
        // The thread uses `other` by reference, so it is joined before `other` leaves the scope.
        release.join();
        EXPECT_TRUE(db->isDeviceHistoryOpen());
        EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "c", "l"), 1);
        EXPECT_TRUE(db->takeNotices().isEmpty());
    }
    {
        SQLite::Database other(history.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        auto db = std::make_unique<DatabaseManager>();
        db->setSystemConfigPath(sysPath());
        db->setUserDataDir(userDir());
        // 100 ms is shorter than the lock, which is held until after init returns, so opening the
        // history file gives up.
        db->setBusyTimeoutMs(100);
        db->init();
        other.exec("COMMIT");
        // Only the locked file stays closed, the other databases open, and a single Locked notice
        // names the history file.
        EXPECT_FALSE(db->isDeviceHistoryOpen());
        EXPECT_TRUE(db->isUserConfigOpen());
        const QList<DatabaseManager::Notice> notices = db->takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].kind, DatabaseManager::Notice::Locked);
        EXPECT_EQ(notices[0].path, history);
    }
}

// A record database that is a valid SQLite file but lacks its table (an
// empty schema, or only the version table) gets the table on open.
TEST_F(Stores, RecordDatabaseWithoutItsTableGetsItOnOpen)
{
    // Each case is a valid SQLite file that lacks the record table the manager expects.
    struct Case
    {
        const char* name;
        const char* schema;  // what the file holds before the start
    };
    const Case cases[] = {
        {"empty schema", "PRAGMA user_version = 3"},
        {"only the version table", "CREATE TABLE version(table_name TEXT PRIMARY KEY, version int)"},
        {"an unrelated table", "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('keep me')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed between cases so each starts from only the files written by hand below.
        QDir(userDir()).removeRecursively();
        for (const char* f : {"/device/device_history_record.db", "/device/device_info_record.db"}) {
            QDir().mkpath(userDir() + "/device");
            SQLite::Database raw((userDir() + f).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec(c.schema);
        }
        auto db = open();
        EXPECT_EQ(db->replaceDeviceRecord("S1", "n", "m", "1.0", "2.0"), 1);
        EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "S1"}, {"version", "1.0"}}), 1);
        int rows = 0;
        db->enumerateDeviceRecords([&](auto&&...) { ++rows; });
        db->enumerateDeviceInfoRecords([&](auto&&) { ++rows; });
        EXPECT_EQ(rows, 2);
        db.reset();
        EXPECT_EQ(versionOf(userDir() + "/device/device_history_record.db", "device_history_record"), 1);
        EXPECT_EQ(versionOf(userDir() + "/device/device_info_record.db", "device_info_record"), 1);
        // A table the manager does not know is kept as it was.
        if (QByteArray(c.schema).contains("notes")) {
            SQLite::Database raw((userDir() + "/device/device_history_record.db").toStdString());
            EXPECT_EQ(raw.execAndGet("SELECT t FROM notes").getString(), "keep me");
        }
    }
}

// A history file of an older start holds quits without their cause: they
// stay quits, and what an unplug cut is kept apart from then on.
TEST_F(Stores, InterruptedUpgradesOfAnOlderFileKeepTheirCause)
{
    QDir().mkpath(userDir() + "/device");
    {
        SQLite::Database raw((userDir() + "/device/device_history_record.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // This schema has a quit_at column but no cause or before column, unlike the records that
        // newer runs write.
        raw.exec("CREATE TABLE interrupted_upgrade(serial_number TEXT PRIMARY KEY, device_name TEXT, progress INTEGER, "
                 "destination INTEGER, source TEXT, md5 TEXT, unit_mask TEXT, ultra INTEGER, quit_at TEXT)");
        raw.exec("INSERT INTO interrupted_upgrade VALUES('OLD1', 'Cam', 55, 2, '/fw/cam.bin', '', '', 0, 'then')");
    }
    auto db = open();
    DatabaseManager::InterruptedUpgrade u;
    ASSERT_EQ(db->interruptedUpgrade("OLD1", &u), 1);
    EXPECT_EQ(u.progress, 55);
    // An old row that carries no cause reads back as "quit".
    EXPECT_EQ(u.cause, "quit");
    DatabaseManager::InterruptedUpgrade cut;
    cut.sn = "NEW1";
    cut.progress = 12;
    cut.source = "/fw/hub.bin";
    cut.cause = DatabaseManager::InterruptedUpgrade::kDisconnected;
    cut.before = "9.0.3";
    ASSERT_EQ(db->recordInterruptedUpgrade(cut), 1);
    db.reset();
    // The manager is reopened so that the new record's cause and before are read back from the
    // file.
    db = open();
    ASSERT_EQ(db->interruptedUpgrade("NEW1", &u), 1);
    EXPECT_EQ(u.cause, "disconnected");
    EXPECT_EQ(u.progress, 12);
    EXPECT_EQ(u.before, "9.0.3") << "the version the device reported before is kept";
    ASSERT_EQ(db->interruptedUpgrade("OLD1", &u), 1);
    EXPECT_EQ(u.cause, "quit");
    EXPECT_EQ(u.before, "") << "not known for an older file's record";
}

// Global because a Qt message handler is a plain function pointer and cannot capture test state.
QStringList g_warnings;
void warningRecorder(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg)
        g_warnings << msg;
}

// A failing write is a warning naming the operation and SQLite's reason, not
// a debug line nobody sees.
TEST_F(Stores, FailedWritesAreLoggedAsWarnings)
{
    auto db = open();
    {
        SQLite::Database raw((userDir() + "/device/device_history_record.db").toStdString(), SQLite::OPEN_READWRITE);
        // The table is dropped behind the manager's back, so the next replace fails inside SQLite.
        raw.exec("DROP TABLE device_history_record");
    }
    g_warnings.clear();
    // The recorder is installed only around the one failing call and the previous handler is
    // restored at once, so no other output is caught.
    QtMessageHandler old = qInstallMessageHandler(warningRecorder);
    const int r = db->replaceDeviceRecord("S1", "n", "m", "1", "2");
    qInstallMessageHandler(old);
    EXPECT_EQ(r, -1);
    // Exactly one warning, naming both the operation and SQLite's reason.
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains("replaceDeviceRecord")) << g_warnings[0].toStdString();
    EXPECT_TRUE(g_warnings[0].contains("no such table")) << g_warnings[0].toStdString();
}

// Storage that cannot be written is told once at start, naming where; what
// is there is left as it is. (Both cases hold for root too.)
TEST_F(Stores, StorageThatCannotBeWrittenIsToldOnceAtStart)
{
    using N = DatabaseManager::Notice;
    struct Case
    {
        const char* name;
        // In the folder case a file is put inside it. In the file case the file itself stands
        // where a folder belongs.
        QString blocked;  // a folder (with a file in it) where a file belongs, or the reverse
        bool asFolder;
        N::Kind kind;
    };
    const Case cases[] = {
        {"settings database is a folder", "/config/config.db", true, N::SettingsUnwritable},
        {"device folder is a file", "/device", false, N::RecordsUnwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(userDir()).removeRecursively();
        const QString blocked = userDir() + c.blocked;
        // The file whose content must survive is inside the blocked folder, or it is the blocked
        // file itself.
        const QString keep = c.asFolder ? blocked + "/keep.txt" : blocked;
        QDir().mkpath(c.asFolder ? blocked : QFileInfo(blocked).absolutePath());
        {
            QFile f(keep);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        // Recorded so that the check below can show the manager did not chmod the blocked path.
        const int modeBefore = mode(blocked);

        auto db = open();
        const QList<N> notices = db->takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].kind, c.kind);
        EXPECT_EQ(notices[0].path, blocked);
        // Only the store whose path is blocked refuses writes, and the other keeps working.
        EXPECT_EQ(db->setConfigData("k", "v") == -1, c.kind == N::SettingsUnwritable);
        EXPECT_EQ(db->replaceDeviceRecord("S", "n", "m", "c", "l") == -1, c.kind == N::RecordsUnwritable);
        // Failures after start add no further notice, because the one told at start stands.
        EXPECT_TRUE(db->takeNotices().isEmpty());

        EXPECT_EQ(QFileInfo(blocked).isDir(), c.asFolder);
        EXPECT_EQ(mode(blocked), modeBefore);
        QFile f(keep);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("kept"));
    }
}

// A write that fails after a good start is told once per database, naming
// the file (and announced, for the window).
TEST_F(Stores, FailedWriteIsToldOncePerDatabase)
{
    using N = DatabaseManager::Notice;
    auto db = open();
    ASSERT_TRUE(db->takeNotices().isEmpty());
    for (const char* f : {"/config/config.db", "/device/device_history_record.db"}) {
        SQLite::Database raw((userDir() + f).toStdString(), SQLite::OPEN_READWRITE);
        raw.exec(QByteArray(f).contains("config") ? "DROP TABLE config" : "DROP TABLE device_history_record");
    }
    // Counts noticeAdded emissions, which should match the notices taken afterwards.
    QSignalSpy added(db.get(), &DatabaseManager::noticeAdded);
    // Two rounds give six failed writes across two databases, yet only one notice is expected for
    // each database.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(db->setConfigData("k", QString::number(i)), -1);
        EXPECT_EQ(db->replaceDeviceRecord("S", "n", "m", "c", QString::number(i)), -1);
        EXPECT_EQ(db->removeDeviceRecord("S"), -1);
    }
    // The info database was left intact, so writes to it still succeed and tell nothing.
    EXPECT_EQ(db->insertDeviceInfo({{"serial_number", "S"}}), 1);
    // Refused input answers -1 but adds no notice, since storage did not fail.
    EXPECT_EQ(db->insertDeviceInfo({{"no_such_column", "x"}}), -1);  // refused input, not storage
    EXPECT_EQ(added.count(), 2);
    const QList<N> notices = db->takeNotices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].kind, N::SettingsUnwritable);
    EXPECT_EQ(notices[0].path, userDir() + "/config/config.db");
    EXPECT_EQ(notices[1].kind, N::RecordsUnwritable);
    EXPECT_EQ(notices[1].path, userDir() + "/device/device_history_record.db");
}

// A read-only settings database is still read, and told at start; so is a
// read-only device folder. Permissions do not bind root.
namespace {

// Runs the scope with the ids of nobody when the tests run as
// root, over a tree handed to nobody; as anyone else it changes nothing.
class NobodyForAWhile
{
public:
    // As root, gives the tree to nobody and then switches both real and effective ids. Any other
    // user leaves ids and files alone.
    explicit NobodyForAWhile(const QString& tree)
    {
        if (::geteuid() != 0)
            return;
        m_active = true;
        // Real ids too (access() asks by them); the saved ones stay root's.
        m_ok = handOver(tree) && ::setresgid(kNobody, kNobody, 0) == 0 && ::setresuid(kNobody, kNobody, 0) == 0;
    }
    ~NobodyForAWhile()
    {
        // The uid is restored first, since that brings back the right to reset the gids. If either
        // step fails the process aborts.
        if (m_active && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            std::abort();  // the other tests must not run as nobody
    }
    // Always true when not root. As root it is true only when both the hand-over and the switch
    // succeeded.
    bool ok() const { return !m_active || m_ok; }

private:
    static constexpr uid_t kNobody = 65534;
    // lchown changes the link itself rather than its target, and the recursion stops at symbolic
    // links, so nothing outside the tree is handed over. Hidden and system entries are included.
    static bool handOver(const QString& path)
    {
        if (::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
            return false;
        if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
            return true;
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& e : entries)
            if (!handOver(path + QLatin1Char('/') + e))
                return false;
        return true;
    }
    bool m_active = false;
    bool m_ok = false;
};

}  // namespace

TEST_F(Stores, ReadOnlyStorageIsReadAndToldAtStart)
{
    using N = DatabaseManager::Notice;
    {
        // Writes a setting and a record as the current user, so that there is something to read
        // once the storage is made read-only.
        auto db = open();
        db->setConfigData("title_name", "Mine");
        db->replaceDeviceRecord("S1", "n", "m", "c", "l");
    }
    // Root writes read-only files: as root the rest runs as nobody, over
    // files handed to nobody first.
    NobodyForAWhile nobody(tmp.path());
    if (!nobody.ok())
        GTEST_SKIP() << "root here cannot take nobody's ids";
    const QString settings = userDir() + "/config/config.db";
    const QString device = userDir() + "/device";
    ::chmod(QFile::encodeName(settings).constData(), 0400);
    ::chmod(QFile::encodeName(device).constData(), 0500);
    auto db = open();
    QString title;
    EXPECT_EQ(db->getConfigData("title_name", title, true), 1);
    EXPECT_EQ(title, "Mine");
    int rows = 0;
    db->enumerateDeviceRecords([&](auto&&...) { ++rows; });
    EXPECT_EQ(rows, 1);
    // Notices are taken before the modes are restored, and the modes are restored before any
    // ASSERT, so a failed assert cannot leave the temporary tree locked.
    const QList<N> notices = db->takeNotices();
    ::chmod(QFile::encodeName(device).constData(), 0700);
    ::chmod(QFile::encodeName(settings).constData(), 0600);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].kind, N::SettingsUnwritable);
    EXPECT_EQ(notices[0].path, settings);
    EXPECT_EQ(notices[1].kind, N::RecordsUnwritable);
    EXPECT_EQ(notices[1].path, device);
}

TEST_F(Stores, UnopenedDatabaseAnswersMinusOneAndLeavesOutput)
{
    // Default-constructed without init, so no database is open and every call below answers -1
    // without touching the output.
    DatabaseManager db;  // nothing opened
    QString out = "same";
    EXPECT_EQ(db.getConfigData("k", out, true), -1);
    EXPECT_EQ(db.getConfigData("k", out, false), -1);
    EXPECT_EQ(out, "same");
    EXPECT_EQ(db.setConfigData("k", "v"), -1);
    EXPECT_EQ(db.enumerateConfigData([](const QString&, const QString&) {}), -1);
    EXPECT_EQ(db.replaceDeviceRecord("a", "b", "c", "d", "e"), -1);
    EXPECT_EQ(db.removeDeviceRecord("a"), -1);
    EXPECT_EQ(db.insertDeviceInfo({{"serial_number", "a"}}), -1);
}

TEST_F(Stores, UnwritableSystemFolderDoesNotStopTheRest)
{
    auto db = std::make_unique<DatabaseManager>();
    // A folder under /proc cannot be created, so the system database never opens.
    db->setSystemConfigPath("/proc/vyrnos-nowhere/config/config.db");
    db->setUserDataDir(userDir());
    db->init();
    EXPECT_FALSE(db->isSystemConfigOpen());
    EXPECT_TRUE(db->isUserConfigOpen());
    EXPECT_TRUE(db->isDeviceHistoryOpen());
    // With only the empty user database to read, enumeration answers 0 instead of failing.
    EXPECT_EQ(db->enumerateConfigData([](const QString&, const QString&) {}), 0);
}

TEST_F(Stores, RecordsWrittenFromSeveralThreadsAllArrive)
{
    auto db = open();
    std::vector<std::thread> threads;
    // Four threads each write ten distinct serials, T0-0 to T3-9, which makes 40 records to find
    // below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const QString sn = QString("T%1-%2").arg(t).arg(i);
                EXPECT_EQ(db->replaceDeviceRecord(sn, "n", "m", "c", "l"), 1);
                EXPECT_EQ(db->insertDeviceInfo({{"serial_number", sn}}), 1);
            }
        });
    for (auto& th : threads)
        th.join();
    int rows = 0;
    db->enumerateDeviceRecords([&](auto&&...) { ++rows; });
    EXPECT_EQ(rows, 40);
}

TEST(ConfigStore, MissingKeyReadsInvalidEveryTime)
{
    ConfigManager cfg;
    // Reading a missing key twice still reads invalid, so a read does not store an empty value.
    EXPECT_FALSE(cfg.getConfig("absent").isValid());
    EXPECT_FALSE(cfg.getConfig("absent").isValid());
}

TEST(ConfigStore, ChangesReachTheCallbackAsText)
{
    struct Case
    {
        QVariant in;
        QString text;
    };
    // A double 1.0 is told as "1", an invalid variant as an empty string, and 1 << 40 as
    // 1099511627776.
    const std::vector<Case> cases{{QVariant(1), "1"},
                                  {QVariant(1.0), "1"},
                                  {QVariant(2.5), "2.5"},
                                  {QVariant("abc"), "abc"},
                                  {QVariant(), ""},
                                  {QVariant(-3), "-3"},
                                  {QVariant(qlonglong(1) << 40), "1099511627776"}};
    ConfigManager cfg;
    QString gotKey, gotText;
    int calls = 0;
    cfg.setChangeCallback([&](const QString& k, const QString& v) {
        gotKey = k;
        gotText = v;
        ++calls;
    });
    for (const Case& c : cases) {
        cfg.setConfig("close_action", c.in);
        EXPECT_EQ(gotKey, "close_action");
        EXPECT_EQ(gotText, c.text) << c.in.toString().toStdString();
        // The store keeps the variant it was given, and only the callback sees text.
        EXPECT_EQ(cfg.getConfig("close_action"), c.in);  // the store keeps the given type
    }
    EXPECT_EQ(calls, int(cases.size()));
    // A silent set calls no callback, so the count stays at the number of cases.
    cfg.setConfigSilently("quiet", "1");
    EXPECT_EQ(calls, int(cases.size()));
}

TEST_F(Stores, SettingSurvivesARestartAsText)
{
    {
        auto db = open();
        ConfigManager cfg;
        // Every change is written through to the user settings database as text.
        cfg.setChangeCallback([&](const QString& k, const QString& v) { db->setConfigData(k, v); });
        cfg.setConfig("close_action", 1);
    }
    auto db = open();
    ConfigManager cfg;
    db->enumerateConfigData([&](const QString& k, const QString& v) { cfg.setConfigSilently(k, v); });
    // After the restart the value comes back as the text "1", not the integer that was set.
    EXPECT_EQ(cfg.getConfig("close_action"), QVariant(QString("1")));
}

TEST(Secrets, TokenStoredInTheConfigIsMaskedInLogText)
{
    ConfigManager cfg;
    // Values stored under these two keys, through either setter, are masked as *** in any text
    // given to redactSecrets.
    cfg.setConfig("login_data", "eyJhbGciOi.secret-token-value");
    cfg.setConfigSilently("user_password", "hunter22");
    EXPECT_EQ(vyrnos::redactSecrets("token=eyJhbGciOi.secret-token-value pw hunter22 ok"), "token=*** pw *** ok");
    // A value under an ordinary key is passed through unmasked.
    cfg.setConfig("room_name", "Board room");
    EXPECT_EQ(vyrnos::redactSecrets("Board room"), "Board room");
}

}  // namespace
