// The application updater against shell-script stand-ins for the outside
// programs, written into temporary folders.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include "cloud/updater.h"

namespace {

// Makes the parent folders, truncates and writes a shell script of the form shebang, body,
// newline, then adds the owner's execute bit. An ASSERT_TRUE failure here returns only from this
// helper, so the calling test goes on.
void writeScript(const QString& path, const QByteArray& body)
{
    // Needed because the updater's path may sit in a subfolder of the data folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    // The execute bit is added after close. Without it the file is not started, as the update
    // manager test checks with a plain file.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Gives the lowercase hex MD5 of the whole file, the form that setVerifiedUpdater is handed. A
// file that cannot be opened hashes as empty data.
QString md5Of(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
}

struct ProbeCase
{
    const char* current;
    QByteArray script;  // what the probe prints
    // Whether exactly one sigNewVersion is expected for this probe output and current version.
    bool announced;
};

}  // namespace

TEST(Updater, ProbeTable)
{
    // The table expects a part-by-part numeric comparison. 1.2.10 beats 1.2.9 because 10 > 9, and
    // 1.10 beats 1.2.9 because 10 > 2. 1.2.0 equals 1.2 and is not announced. A version inside
    // other text, no output, and exit code 3 announce nothing.
    const ProbeCase cases[] = {
        {"1.2.9", "printf '1.2.10\\n'", true},
        {"1.2.9", "printf '1.2.9'", false},
        {"1.2.9", "printf '0.0'", false},
        {"0.0.1", "printf 'error: no network 9.9.9'", false},
        {"1.2.9", "printf 'garbage'", false},
        {"1.2.9", "printf ''", false},
        {"1.2.9", "printf '1.10'", true},
        {"1.2", "printf '1.2.0'", false},
        {"1.2.9", "exit 3", false},
    };
    // Each case gets a fresh folder and a fresh Updater, so no check or signal carries over into
    // the next case.
    for (const ProbeCase& c : cases) {
        QTemporaryDir dir;
        writeScript(dir.path() + "/" + Updater::kVersionProbeName, c.script);
        Updater u;
        u.setProgramFolder(dir.path());
        QSignalSpy spy(&u, &Updater::sigNewVersion);
        u.checkVersion("Vyrnos", c.current, "Ostravel", "eu");
        // Waits for the check to end. processEvents then delivers a signal that may still be
        // queued to this thread before the spy is counted.
        QTRY_COMPARE_WITH_TIMEOUT(u.runningChecks(), 0, 5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), c.announced ? 1 : 0) << c.current << " / " << c.script.constData();
        // The string compared keeps the probe's trailing newline exactly as printed.
        if (c.announced && spy.count() == 1 && c.script.contains("1.2.10")) {
            EXPECT_EQ(spy.at(0).at(0).toString(), QString("1.2.10\n"));
        }
    }
}

TEST(Updater, ProbeGetsItsThreeArgumentsFromTheProgramFolderNotTheWorkingDirectory)
{
    QTemporaryDir dir, cwd;
    const QString log = dir.path() + "/args";
    // The probe logs each argument in brackets, one per line, then prints 2.0. 2.0 is newer than
    // 1.0, so one signal is expected.
    writeScript(dir.path() + "/" + Updater::kVersionProbeName,
                "for a in \"$@\"; do echo \"[$a]\" >> '" + log.toUtf8() + "'; done; printf 2.0");
    // A probe in the working directory must never run.
    writeScript(cwd.path() + "/" + Updater::kVersionProbeName, "printf 9.0");
    // The working directory is process-wide, so it is saved here and restored right after the
    // signal arrives.
    const QString old = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    Updater u;
    u.setProgramFolder(dir.path());
    QSignalSpy spy(&u, &Updater::sigNewVersion);
    // Only three arguments are expected in the log. The current version "1.0" is not passed to the
    // probe.
    u.checkVersion("Vyrnos Desk", "1.0", "Pellicon", "us");
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QDir::setCurrent(old);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString("2.0"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A name with a space stays one argument: no shell in between.
    EXPECT_EQ(f.readAll(), QByteArray("[Vyrnos Desk]\n[Pellicon]\n[us]\n"));
}

TEST(Updater, ProbeStillRunningAfterItsWaitIsKilledAndItsOutputJudged)
{
    QTemporaryDir dir;
    // The probe prints at once and then sleeps 30 s. The test expects the signal within 10 s and
    // under 8 s elapsed, so the updater must stop waiting and still judge the partial output.
    writeScript(dir.path() + "/" + Updater::kVersionProbeName, "printf '3.1.4'; sleep 30");
    Updater u;
    u.setProgramFolder(dir.path());
    QSignalSpy spy(&u, &Updater::sigNewVersion);
    QElapsedTimer t;
    t.start();
    u.checkVersion("Vyrnos", "3.1.3", "x", "y");
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString("3.1.4"));
    EXPECT_LT(t.elapsed(), 8000);
}

TEST(Updater, RunProcessReadsLongOutputWhole)
{
    QTemporaryDir dir;
    const QString prog = dir.path() + "/chatty";
    // 100000 bytes, far beyond one pipe buffer and one read chunk.
    writeScript(prog, "i=0; while [ $i -lt 1000 ]; do printf '%099d\\n' $i; i=$((i+1)); done; echo tail >&2; exit 7");
    QString out;
    // With true as the last argument, standard error is expected in out after standard output.
    EXPECT_EQ(Updater::runProcess(prog, {}, &out, 10, true), 7);
    EXPECT_EQ(out.size(), 100000 + 5);
    EXPECT_TRUE(out.endsWith("tail\n"));
}

TEST(Updater, RunProcessReportsStartFailureWithEmptyOutput)
{
    QString out;
    // A program that cannot start returns -1 and leaves out empty.
    EXPECT_EQ(Updater::runProcess("/nonexistent/prog", {}, &out, 1, true), -1);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Updater, RunProcessStillRunningGivesStillActive)
{
    QTemporaryDir dir;
    const QString prog = dir.path() + "/slow";
    writeScript(prog, "printf partial; sleep 30");
    QString out;
    // A program still alive when the wait ends gives kStillActive, and out holds what it had
    // printed so far.
    EXPECT_EQ(Updater::runProcess(prog, {}, &out, 1, true), Updater::kStillActive);
    EXPECT_EQ(out, QString("partial"));
}

TEST(Updater, DetachedUpdaterStartsWithItsNameArgumentAndQuits)
{
    QTemporaryDir data;
    const QString log = data.path() + "/started";
    Updater u;
    u.setDataFolder(data.path());
    const QString path = u.updaterPath();
    writeScript(path, "echo \"$@\" > '" + log.toUtf8() + "'");
    // The MD5 is taken after the script is written, so it matches the file as it now stands.
    u.setVerifiedUpdater(path, md5Of(path));
    int quits = 0;
    u.setQuitFunction([&] { ++quits; });
    QSignalSpy failed(&u, &Updater::sigUpdaterFailed);
    // A verified updater is started detached: the call returns true and the quit function runs
    // exactly once.
    EXPECT_TRUE(u.updateNowStrapi());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(failed.count(), 0);
    // The detached script writes its log on its own time, so the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, 5000);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exactly one argument is expected: --name= followed by the running executable's file name.
    EXPECT_EQ(f.readAll(), "--name=" + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n");
}

TEST(Updater, DetachedUpdaterFailuresKeepTheProgramOpen)
{
    struct Case
    {
        const char* name;
        // write creates the script, verify registers its MD5, and tamper rewrites it afterwards so
        // its MD5 no longer matches.
        bool write, verify, tamper;
    } cases[] = {
        {"missing", false, false, false},
        {"never verified", true, false, false},
        {"changed after its download", true, true, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir data;
        Updater u;
        u.setDataFolder(data.path());
        const QString path = u.updaterPath();
        if (c.write)
            writeScript(path, "exit 0");
        if (c.verify)
            u.setVerifiedUpdater(path, md5Of(path));
        if (c.tamper)
            writeScript(path, "echo tampered");
        int quits = 0;
        u.setQuitFunction([&] { ++quits; });
        QSignalSpy failed(&u, &Updater::sigUpdaterFailed);
        EXPECT_FALSE(u.updateNowStrapi()) << c.name;
        EXPECT_EQ(quits, 0) << c.name;
        EXPECT_EQ(failed.count(), 1) << c.name;
    }
}

// The first registration names a file that is not updaterPath(). The second gives an MD5 that is
// not the file's. Neither lets the updater start.
TEST(Updater, AFileElsewhereOrWithTheWrongMd5IsNotAccepted)
{
    QTemporaryDir data;
    Updater u;
    u.setDataFolder(data.path());
    u.setQuitFunction([] {});
    const QString other = data.path() + "/elsewhere";
    writeScript(other, "exit 0");
    u.setVerifiedUpdater(other, md5Of(other));
    writeScript(u.updaterPath(), "exit 0");
    u.setVerifiedUpdater(u.updaterPath(), "00000000000000000000000000000000");
    EXPECT_FALSE(u.updateNowStrapi());
}

TEST(Updater, DestructionWaitsForARunningCheck)
{
    QTemporaryDir dir;
    // The probe sleeps 1 s, so the check is still running when the Updater is deleted.
    writeScript(dir.path() + "/" + Updater::kVersionProbeName, "sleep 1; printf 5.0");
    auto* u = new Updater;
    u->setProgramFolder(dir.path());
    u->checkVersion("Vyrnos", "1.0", "b", "r");
    EXPECT_EQ(u->runningChecks(), 1);
    delete u;  // must not crash nor leave the thread using a freed object
    // Runs any events queued by the check's end after the object is gone.
    QCoreApplication::processEvents();
}

namespace {
// Filled by recordMessage while it is installed; each test clears it before use.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_messages << msg;
}
}  // namespace

// The updater's start and the quit it causes are in the log before the
// program ends; a start that fails is logged as failed and quits nothing.
TEST(Updater, StartAndTheQuitItCausesAreLogged)
{
    for (bool verified : {true, false}) {
        QTemporaryDir data;
        Updater u;
        u.setDataFolder(data.path());
        const QString path = u.updaterPath();
        writeScript(path, "exit 0");
        if (verified)
            u.setVerifiedUpdater(path, md5Of(path));
        QStringList atQuit;
        // Snapshots the log at the moment of the quit, to prove the start line was written before
        // it.
        u.setQuitFunction([&] { atQuit = g_messages; });
        g_messages.clear();
        // The handler is installed only around the call and the previous one is put back.
        QtMessageHandler old = qInstallMessageHandler(recordMessage);
        const bool started = u.updateNowStrapi();
        qInstallMessageHandler(old);
        EXPECT_EQ(started, verified);
        // Picks out lines containing "Updater <path> started".
        const QStringList said = g_messages.filter(QStringLiteral("Updater ") + path + " started");
        if (!verified) {
            EXPECT_TRUE(said.isEmpty()) << g_messages.join(" | ").toStdString();
            EXPECT_FALSE(g_messages.filter(QStringLiteral("Failed to start")).isEmpty());
            continue;
        }
        ASSERT_EQ(said.size(), 1) << g_messages.join(" | ").toStdString();
        EXPECT_TRUE(said[0].contains(QLatin1String("quits"))) << said[0].toStdString();
        EXPECT_EQ(atQuit.filter(QStringLiteral("Updater ") + path + " started").size(), 1) << "logged before the quit";
    }
}

// Without an update manager beside the program nothing is started: one line
// names where it was looked for. One that is there is started.
TEST(Updater, UpdateManagerMissingReturnsQuietly)
{
    QTemporaryDir dir;
    Updater u;
    u.setProgramFolder(dir.path());
    const QString manager = dir.path() + "/" + Updater::kUpdateManagerName;
    const QString ran = dir.path() + "/ran";
    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(recordMessage);
    // With no file at all, one line naming the manager's path is expected.
    u.updateNow();
    // Present but not executable: not started either.
    QFile plain(manager);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // Written without the execute bit, so the manager is present but must not run.
    plain.write("#!/bin/sh\ntouch '" + ran.toUtf8() + "'\n");
    plain.close();
    u.updateNow();
    qInstallMessageHandler(old);
    // Exactly two messages, one for each call, both naming the same path.
    ASSERT_EQ(g_messages.size(), 2) << g_messages.join(" | ").toStdString();
    for (const QString& m : g_messages)
        EXPECT_EQ(m.toStdString(), ("No update manager at " + manager).toStdString());
    EXPECT_FALSE(QFile::exists(ran));

    // writeScript sets the execute bit, so this time the manager runs and creates the marker file.
    writeScript(manager, "touch '" + ran.toUtf8() + "'");
    u.updateNow();  // waits for the manager to end (up to its wait)
    EXPECT_TRUE(QFile::exists(ran)) << "a manager that is there is started";
}

TEST(Updater, AVerifiedDownloadOfTheUpdaterIsAcceptedAndAFailedOneIsNot)
{
    QTemporaryDir data;
    Updater u;
    u.setDataFolder(data.path());
    int quits = 0;
    u.setQuitFunction([&] { ++quits; });
    writeScript(u.updaterPath(), "exit 0");
    // An empty path stands for a failed download and verifies nothing.
    u.onPackageDownloaded("https://cdn/x/vyrnos-updater", QString());
    EXPECT_FALSE(u.updateNowStrapi());
    // A download delivered at updaterPath() verifies the file already there, so the next start
    // goes ahead.
    u.onPackageDownloaded("https://cdn/x/vyrnos-updater", u.updaterPath());
    EXPECT_TRUE(u.updateNowStrapi());
    EXPECT_EQ(quits, 1);
}

// The hand-over ends the program: while a device is being upgraded it is
// refused with the devices named, the updater is not started, and once the
// upgrade ended it goes ahead.
TEST(Updater, HandOverIsRefusedWhileADeviceIsBeingUpgraded)
{
    QTemporaryDir data;
    const QString log = data.path() + "/started";
    Updater u;
    u.setDataFolder(data.path());
    const QString path = u.updaterPath();
    writeScript(path, "echo started > '" + log.toUtf8() + "'");
    u.setVerifiedUpdater(path, md5Of(path));
    int quits = 0;
    u.setQuitFunction([&] { ++quits; });
    QStringList upgrading{"Room Hub JTK477 (OV25A4B70101)", "Cam C3 (OV24A4AC0107)"};
    // The lambda captures the list by reference, so clearing it later changes what the check
    // returns.
    u.setUpgradeCheck([&] { return upgrading; });
    QSignalSpy failed(&u, &Updater::sigUpdaterFailed);

    EXPECT_FALSE(u.updateNowStrapi());
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(failed.count(), 1);
    const QString reason = failed.at(0).at(0).toString();
    EXPECT_TRUE(reason.contains("firmware upgrade is running")) << reason.toStdString();
    // The reason lists the upgrading devices in order, joined by ", ".
    EXPECT_TRUE(reason.contains("Room Hub JTK477 (OV25A4B70101), Cam C3 (OV24A4AC0107)")) << reason.toStdString();
    // Gives a process that was wrongly started time to write its log before its absence is
    // checked.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(log));  // nothing was started

    // With no device upgrading, the same call starts the updater and quits once.
    upgrading.clear();
    EXPECT_TRUE(u.updateNowStrapi());
    EXPECT_EQ(quits, 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, 5000);
}
