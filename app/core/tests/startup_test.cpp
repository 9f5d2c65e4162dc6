// The program started offscreen in a temporary home, and the start-up helpers.
#include "crashdump.h"
#include "databasemanager.h"
#include "logging.h"
#include "screenscale.h"
#include "singleinstance.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <thread>

namespace {

// A private home for one program run.
struct Home
{
    // QTemporaryDir deletes its whole tree when the Home goes, so each Home is a fresh, empty home
    // for one program run.
    QTemporaryDir tmp;
    Home()
    {
        // The runtime folder is made owner-only before the program starts, the same 0700 the
        // single-instance tests give their runtime folders.
        QDir().mkpath(tmp.path() + "/run");
        QFile::setPermissions(tmp.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The program's log, databases and instance.lock are looked for under this path, which is
    // XDG_DATA_HOME from env() plus "/Vyrnos".
    QString data() const { return tmp.path() + "/data/Vyrnos"; }
    // Starts from the system environment and points every per-user folder into tmp. Offscreen
    // needs no display. VYRNOS_STARTUP_PROBE is removed so an inherited value cannot reach a run;
    // only ShowsItsMainWindowFrame sets it.
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", tmp.path());
        e.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
        e.insert("XDG_DATA_HOME", tmp.path() + "/data");
        e.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.remove("VYRNOS_STARTUP_PROBE");
        return e;
    }
    // Joins every .log file under data()/log into one string; a missing folder or an unreadable
    // file adds nothing, so the result can be empty.
    QString logText() const
    {
        QString all;
        for (const QString& f : QDir(data() + "/log").entryList({"*.log"}, QDir::Files)) {
            QFile file(data() + "/log/" + f);
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromLocal8Bit(file.readAll());
        }
        return all;
    }
    // Polls every 25 ms and rereads all logs each time; with ms = 20000 that is at most about 800
    // reads before it returns false.
    bool waitForLog(const QString& needle, int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (logText().contains(needle))
                return true;
            QThread::msleep(25);
        }
        return false;
    }
};

TEST(Program, StartsWritesLogOpensDatabasesAndSecondStartActivatesFirst)
{
    Home home;
    QProcess first;
    first.setProcessEnvironment(home.env());
    first.start(QStringLiteral(VYRNOS_EXE), QStringList{});
    ASSERT_TRUE(first.waitForStarted());
    // "Current window color:" in the log is the sign that the first start is up; the whole log is
    // printed if it never appears.
    ASSERT_TRUE(home.waitForLog("Current window color:", 20000)) << home.logText().toStdString();
    EXPECT_TRUE(home.logText().contains("[Vyrnos] [info]"));

    QProcess second;
    second.setProcessEnvironment(home.env());
    second.start(QStringLiteral(VYRNOS_EXE), QStringList{});
    // The second start shares the home, so it meets the first one's lock; it must end by itself
    // with status 0 while the first logs that it was brought forward and keeps running.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(home.waitForLog("brought to the front by a second start", 10000));
    EXPECT_EQ(first.state(), QProcess::Running);
    for (const char* f : {"/config/config.db", "/device/device_history_record.db", "/device/device_info_record.db"})
        EXPECT_TRUE(QFile::exists(home.data() + f)) << f;
    // The leading [1-9] rejects "0 models", so at least one model row must have been loaded.
    EXPECT_TRUE(
        QRegularExpression("DeviceConfigManager::loadConfig [1-9][0-9]* models").match(home.logText()).hasMatch());

    first.terminate();
    first.waitForFinished(10000);
}

// Only another instance's lock makes a start return at once (status 0,
// nothing logged by it). A lock that cannot be had otherwise, on a file
// system that cannot lock or at a lock file that cannot be opened, is no
// other instance: the program runs and its log says why.
TEST(Program, OnlyAHeldLockEndsAStart)
{
    struct Case
    {
        const char* name;
        std::function<void(const Home&, QProcessEnvironment&)> arrange;
        // A null here means the start is expected to end at once; otherwise it is the text the
        // running program must log.
        const char* logged;  // null: the start is refused
    };
    // Declared outside the lambdas so the loop can close it after each case; flock belongs to this
    // test's own open file, so the program's own flock on instance.lock is refused as if another
    // instance held it.
    int holder = -1;
    const Case cases[] = {
        {"held by another",
         [&holder](const Home& home, QProcessEnvironment&) {
             QDir().mkpath(home.data());
             holder = ::open(QFile::encodeName(home.data() + "/instance.lock").constData(), O_RDWR | O_CREAT, 0600);
             ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
         },
         nullptr},
        {"no locks on this file system",
         [](const Home&, QProcessEnvironment& env) {
             // The preload is given the errno as a number; the expected text carries the strerror
             // wording of ENOLCK.
             env.insert("LD_PRELOAD", VYRNOS_FLOCK_REFUSED);
             env.insert("VYRNOS_TEST_FLOCK_ERRNO", QString::number(ENOLCK));
         },
         "cannot be locked (No locks available); running without it"},
        {"locking refused",
         [](const Home&, QProcessEnvironment& env) {
             env.insert("LD_PRELOAD", VYRNOS_FLOCK_REFUSED);
             env.insert("VYRNOS_TEST_FLOCK_ERRNO", QString::number(EACCES));
         },
         "cannot be locked (Permission denied); running without it"},
        {"lock file cannot be opened",
         [](const Home& home, QProcessEnvironment&) { QDir().mkpath(home.data() + "/instance.lock"); },
         "cannot be opened (Is a directory); running without it"},
    };
    // Each case gets its own Home, so no lock, log or database from one case reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        QProcessEnvironment env = home.env();
        c.arrange(home, env);
#if defined(__SANITIZE_ADDRESS__)
        // ASan's runtime must be the first library loaded; a preloaded one
        // ends the program before it starts.
        if (env.contains("LD_PRELOAD"))
            continue;
#endif
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VYRNOS_EXE), QStringList{});
        ASSERT_TRUE(p.waitForStarted());
        // A refused start never reaches its window, so that marker must be absent from the log.
        if (!c.logged) {
            ASSERT_TRUE(p.waitForFinished(20000));
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0);
            EXPECT_FALSE(home.logText().contains("Current window color:")) << home.logText().toStdString();
        } else {
            EXPECT_TRUE(home.waitForLog("Current window color:", 20000)) << home.logText().toStdString();
            EXPECT_TRUE(home.logText().contains(QString::fromLatin1(c.logged))) << home.logText().toStdString();
            EXPECT_EQ(p.state(), QProcess::Running);
            p.terminate();
            p.waitForFinished(10000);
        }
        // Closing the descriptor drops the flock before the next case; resetting to -1 keeps later
        // cases from closing it again.
        if (holder >= 0)
            ::close(holder);
        holder = -1;
    }
}

TEST(Program, ShowsItsMainWindowFrame)
{
    Home home;
    QProcess p;
    QProcessEnvironment env = home.env();
    // With the probe variable and --console set, the program is expected to exit by itself with
    // status 0 and print "first-frame" on standard output; standard error is shown if the status
    // differs.
    env.insert("VYRNOS_STARTUP_PROBE", "1");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VYRNOS_EXE), QStringList{"--console"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("first-frame"));
}

TEST(StartupHelpers, ConsoleSwitchIsExact)
{
    struct Case
    {
        std::vector<const char*> args;
        bool on;
    };
    // Only the exact, case-sensitive "--console" counts, anywhere in argv including argv[0];
    // "--Console" and "--console=1" do not.
    for (const Case& c :
         {Case{{"Vyrnos"}, false}, Case{{"Vyrnos", "--console"}, true}, Case{{"Vyrnos", "-x", "--console", "y"}, true},
          Case{{"Vyrnos", "--Console"}, false}, Case{{"Vyrnos", "--console=1"}, false}, Case{{"--console"}, true}}) {
        // No null entry is appended; the count passed is argv.size().
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(vyrnos::consoleRequested(int(argv.size()), argv.data()), c.on) << c.args.back();
    }
}

TEST(StartupHelpers, ScaleFactorPerScreen)
{
    struct Case
    {
        int w, h;
        double s;
    };
    // 1920x1080 gives 1.0 and 1920x1200 gives the same; every expected factor is a multiple of
    // 0.25.
    for (const Case& c : {Case{1920, 1080, 1.0}, Case{2560, 1440, 1.25}, Case{1366, 768, 0.75}, Case{1280, 720, 0.75},
                          Case{3840, 2160, 2.0}, Case{800, 600, 0.5}, Case{7680, 4320, 2.5}, Case{1920, 1200, 1.0}})
        EXPECT_DOUBLE_EQ(vyrnos::scaleFactorFor(c.w, c.h), c.s) << c.w << "x" << c.h;
    // 0.625 lies halfway between 0.5 and 0.75 and goes to the upper step.
    EXPECT_DOUBLE_EQ(vyrnos::roundToStep(0.625, 0.25), 0.75);  // halfway goes up
    // Each screen becomes name=factor with two decimals, joined by ';'; no screens give an empty
    // string.
    EXPECT_EQ(vyrnos::scaleFactorsText({{"HDMI-1", 1920, 1080}, {"DP-2", 2560, 1440}}), "HDMI-1=1.00;DP-2=1.25");
    EXPECT_EQ(vyrnos::scaleFactorsText({}), "");
}

TEST(StartupHelpers, LanguageChoiceOfTheUserWins)
{
    struct Case
    {
        const char* sys;
        const char* user;
        int want;
    };
    // The user's row beats the system's ("59" then "25" gives 25); a non-number gives 0; a user
    // "0" still overrides system "31".
    for (const Case& c : {Case{nullptr, nullptr, 0}, Case{"59", nullptr, 59}, Case{nullptr, "96", 96},
                          Case{"59", "25", 25}, Case{"abc", nullptr, 0}, Case{"31", "0", 0}}) {
        QTemporaryDir tmp;
        const QString sysPath = tmp.path() + "/sys/config.db";
        // The system config.db and its config table exist only when the case sets a system value;
        // otherwise sysPath names no file.
        if (c.sys) {
            QDir().mkpath(tmp.path() + "/sys");
            SQLite::Database raw(sysPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec("CREATE TABLE config(key TEXT PRIMARY KEY, value TEXT)");
            SQLite::Statement st(raw, "INSERT INTO config VALUES ('language_code', ?)");
            st.bind(1, c.sys);
            st.exec();
        }
        DatabaseManager db;
        // Both paths are set before init().
        db.setSystemConfigPath(sysPath);
        db.setUserDataDir(tmp.path() + "/user");
        db.init();
        if (c.user)
            db.setConfigData("language_code", c.user);
        EXPECT_EQ(vyrnos::readLanguageCode(db), c.want) << (c.sys ? c.sys : "-") << " " << (c.user ? c.user : "-");
    }
    // 59, 25 and 96 map to their own files; any other code, such as 42, falls back to English.
    EXPECT_EQ(vyrnos::languageFileName(59), "/language/Vyrnos_ja.qm");
    EXPECT_EQ(vyrnos::languageFileName(25), "/language/Vyrnos_zh.qm");
    EXPECT_EQ(vyrnos::languageFileName(96), "/language/Vyrnos_ru.qm");
    EXPECT_EQ(vyrnos::languageFileName(42), "/language/Vyrnos_en.qm");  // German gives English
}

// The crash form always carries "version": empty when the installation
// holds no "soft_version", so the crash service still gets the field.
TEST(StartupHelpers, CrashFormSendsVersionEvenWhenAbsent)
{
    struct Case
    {
        const char* stored;  // nullptr: no row at all
        const char* sent;
    };
    // Three cases: no soft_version row, an empty value, and a real value.
    for (const Case& c : {Case{nullptr, "version="}, Case{"", "version="}, Case{"2.4.1", "version=2.4.1"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        QTemporaryDir tmp;
        const QString sysPath = tmp.path() + "/sys/config.db";
        QDir().mkpath(tmp.path() + "/sys");
        {
            SQLite::Database raw(sysPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec("CREATE TABLE config(key TEXT PRIMARY KEY, value TEXT)");
            if (c.stored) {
                SQLite::Statement st(raw, "INSERT INTO config VALUES ('soft_version', ?)");
                st.bind(1, c.stored);
                st.exec();
            }
        }
        DatabaseManager db;
        db.setSystemConfigPath(sysPath);
        ASSERT_EQ(db.sysConfigInit(), 1);
        const QMap<QString, QString> fields = vyrnos::crashFormFields(db);
        // QMap keys come back sorted, so the list order is fixed.
        EXPECT_EQ(fields.keys(), (QStringList{"fileType", "project", "terminalType", "version"}));
        // An empty but non-null value, so the field is sent even when nothing is stored.
        EXPECT_FALSE(fields.value("version").isNull());
        const QStringList args = vyrnos::crash::crashUploadArguments("http://h/u", "/tmp/d.dmp", fields);
        // The version field is the last "-F" pair in the upload arguments, "version=" with nothing
        // after it when no version is stored.
        EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"-F", c.sent}));
    }
}

}  // namespace
