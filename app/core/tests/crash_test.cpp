// Crash dumps written by a child that dies on purpose, and the upload
// argument vector (no network: the upload program is a recording script).
#include "crashdump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// Runs the crash probe as a child process inside a temporary folder. The crash folder under it is
// never created here, so the tests rely on the crash code making it before it writes the dump.
struct ChildCrash
{
    QTemporaryDir tmp;
    QString folder() const { return tmp.path() + "/docs/Vyrnos/crash"; }
    QString argsFile() const { return tmp.path() + "/args.txt"; }
    // A command line split at spaces would not find this program, so the upload only works when
    // the program path and its arguments reach it as separate entries.
    QString uploader() const { return tmp.path() + "/fake upload"; }  // a space on purpose

    // The script writes each argument it receives on its own line. It writes to args.txt.part and
    // then renames it, so waitForUploadArgs, which returns on the first successful open, never
    // reads a half-written file.
    void writeUploader()
    {
        QFile f(uploader());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/args.txt\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                "mv \"$out.part\" \"$out\"\n");
        f.close();
        // Without the owner's execute bit the script could not be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Returns how the child ended. For a crash, QProcess gives the signal number as the exit code,
    // which is what the tests compare with SIGSEGV or SIGABRT.
    QProcess::ExitStatus run(const QString& url, const char* how, int* exitCode)
    {
        writeUploader();
        QProcess p;
        // Under AddressSanitizer the probe's own handler must get the signal.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", "allow_user_segv_handler=1:handle_segv=0:handle_abort=0:detect_leaks=0");
        p.setProcessEnvironment(env);
        // The arguments go in the order the probe reads them: crash folder, upload program, upload
        // address, then the mode.
        p.start(QStringLiteral(VYRNOS_CRASH_PROBE), {folder(), uploader(), url, how});
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions that
        // return void.
        EXPECT_TRUE(p.waitForFinished(20000));
        *exitCode = p.exitCode();
        return p.exitStatus();
    }

    QStringList dumps() const { return QDir(folder()).entryList({"*.dmp"}, QDir::Files); }

    // Reads the first dump as local 8-bit text. It gives an empty string when there is none, so
    // the contains() checks fail instead of crashing.
    QString dumpText() const
    {
        const QStringList d = dumps();
        if (d.isEmpty())
            return QString();
        QFile f(QDir(folder()).filePath(d.first()));
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }

    // Polls every 20 ms, because args.txt is written by the upload script rather than by the probe
    // and can appear after the probe has died. After `ms` it gives an empty list.
    QStringList waitForUploadArgs(int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QFile f(argsFile());
            if (f.open(QIODevice::ReadOnly))
                return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            QThread::msleep(20);
        }
        return {};
    }
};

TEST(CrashDump, SegfaultingChildLeavesDumpAndStartsUploadWithArgumentVector)
{
    ChildCrash c;
    int code = 0;
    // The quotes in the address must reach the uploader unchanged, as the third argument.
    EXPECT_EQ(c.run("http://127.0.0.1:9/upload?a=\"b\"", "segv", &code), QProcess::CrashExit);
    EXPECT_EQ(code, SIGSEGV);
    ASSERT_EQ(c.dumps().size(), 1);
    // The name is eight digits, a dash and six digits, the same form DumpFileName checks.
    EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{6}\\.dmp$").match(c.dumps().first()).hasMatch());
    const QString text = c.dumpText();
    EXPECT_TRUE(text.contains("signal: 11 (SIGSEGV)")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("thread: "));
    EXPECT_TRUE(text.contains("backtrace:"));
    EXPECT_TRUE(text.contains("modules:"));
    EXPECT_TRUE(text.contains("crash_probe"));  // the program itself among the modules

    const QString dumpPath = QDir(c.folder()).filePath(c.dumps().first());
    const QStringList args = c.waitForUploadArgs(10000);
    // The fields go out in key order (fileType, project, terminalType, version), not in the order
    // the probe added them (version first).
    const QStringList expected{"-X",
                               "POST",
                               "http://127.0.0.1:9/upload?a=\"b\"",
                               "-H",
                               "Accept: */*",
                               "-H",
                               "Content-Type: multipart/form-data",
                               "-F",
                               "file=@" + dumpPath,
                               "-F",
                               "fileType=dmp",
                               "-F",
                               "project=Vyrnos",
                               "-F",
                               "terminalType=Linux",
                               "-F",
                               "version=1.2.3"};
    EXPECT_EQ(args, expected);
    EXPECT_TRUE(QFile::exists(dumpPath));  // the upload never removes the dump
}

TEST(CrashDump, AbortIsCaughtToo)
{
    ChildCrash c;
    int code = 0;
    // HTTPS is accepted as well as HTTP.
    EXPECT_EQ(c.run("https://127.0.0.1:9/", "abort", &code), QProcess::CrashExit);
    EXPECT_EQ(code, SIGABRT);
    EXPECT_TRUE(c.dumpText().contains("signal: 6 (SIGABRT)"));
}

// A stack overflow on a worker thread (of every kind the program starts)
// still writes a dump: the thread has an alternate signal stack for the
// handler to run on.
TEST(CrashDump, StackOverflowOnAWorkerThreadWritesADump)
{
    // One mode for each thread kind the probe can start: std::thread, QThread and vyrnos::Thread.
    // The address is empty, so only the dump is checked.
    for (const char* how : {"overflow-std", "overflow-qthread", "overflow-thread"}) {
        SCOPED_TRACE(how);
        ChildCrash c;
        int code = 0;
        EXPECT_EQ(c.run("", how, &code), QProcess::CrashExit);
        EXPECT_EQ(code, SIGSEGV);
        ASSERT_EQ(c.dumps().size(), 1);
        const QString text = c.dumpText();
        EXPECT_TRUE(text.contains("signal: 11 (SIGSEGV)")) << text.left(300).toStdString();
        // The leading \n anchors each match to the start of a line. On Linux the main thread's id
        // equals the pid, so a different thread number shows the dump was taken on the worker.
        const QString pid = QRegularExpression("\\npid: (\\d+)").match(text).captured(1);
        const QString thread = QRegularExpression("\\nthread: (\\d+)").match(text).captured(1);
        ASSERT_FALSE(pid.isEmpty());
        EXPECT_NE(thread, pid) << "the dump is not of the worker thread";
        EXPECT_TRUE(text.contains("modules:"));
    }
}

// With no key left for the alternate stacks (they could not be freed), a
// thread starts and runs without one, and says so once.
TEST(CrashDump, ThreadsRunWithoutAnAlternateStackWhenItsKeyCannotBeMade)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes give every thread an alternate stack of their own";
#endif
    QTemporaryDir dir;
    QProcess p;
    // This mode returns before the probe reads its other arguments. The empty address and
    // /bin/true only fill the positions the probe's argc check requires.
    p.start(QStringLiteral(VYRNOS_CRASH_PROBE), {dir.path(), "/bin/true", "", "keys-used-up"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(err.count("started without an alternate signal stack"), 1) << err.toStdString();
}

TEST(CrashDump, AddressThatIsNotHttpKeepsTheDumpWithoutUpload)
{
    // The addresses cover an empty one, schemes other than HTTP, one beginning with a dash, and
    // HTTP without a host.
    for (const char* url : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "-o/tmp/evil", "http://"}) {
        SCOPED_TRACE(url);
        ChildCrash c;
        int code = 0;
        EXPECT_EQ(c.run(url, "segv", &code), QProcess::CrashExit);
        EXPECT_EQ(c.dumps().size(), 1);
        // No upload is expected, so the wait is short: a check that something does not happen can
        // only wait a bounded time.
        EXPECT_TRUE(c.waitForUploadArgs(300).isEmpty());
    }
}

TEST(CrashUpload, AddressSchemes)
{
    struct Case
    {
        const char* url;
        bool ok;
    };
    // The scheme is compared without regard to case, and an http address without a host is
    // refused.
    for (const Case& c : {Case{"http://example.invalid/up", true}, Case{"HTTPS://example.invalid/", true},
                          Case{"ftp://example.invalid/", false}, Case{"file:///tmp/x", false}, Case{"", false},
                          Case{"example.invalid/up", false}, Case{"http:///nohost", false}})
        EXPECT_EQ(vyrnos::crash::isUploadUrlAllowed(c.url), c.ok) << c.url;
}

TEST(CrashUpload, FieldsInKeyOrderAndFileLikeValuesSentAsPlainStrings)
{
    // The version value starts with @, which curl's -F would read as a file to attach.
    QMap<QString, QString> fields{{"version", "@/etc/passwd"}, {"fileType", "dmp"}, {"project", "Vyrnos"}};
    const QStringList args = vyrnos::crash::crashUploadArguments("http://h/u", "/tmp/a b.dmp", fields);
    // Entries 0 to 8 are the method, the address, the two headers and the file part, so the fields
    // start at index 9.
    const QStringList tail = args.mid(9);
    // The space in the dump path stays inside the single file= argument.
    EXPECT_EQ(args.at(8), "file=@/tmp/a b.dmp");
    EXPECT_EQ(tail,
              (QStringList{"-F", "fileType=dmp", "-F", "project=Vyrnos", "--form-string", "version=@/etc/passwd"}));
}

TEST(CrashUpload, NoUploadWithoutAddressAndRelativeProgramRefused)
{
    // A relative program name is refused, and the program stays /usr/bin/curl.
    EXPECT_FALSE(vyrnos::crash::setUploadProgram("curl"));
    EXPECT_EQ(vyrnos::crash::uploadProgram(), "/usr/bin/curl");
    // No upload address was set in this process, so the call returns 0.
    EXPECT_EQ(vyrnos::crash::uploadCrashDump("/tmp/none.dmp"), 0);
}

TEST(CrashUpload, DumpFileName)
{
    // The year has four digits, and the other five fields are each zero-padded to two digits.
    EXPECT_EQ(vyrnos::crash::dumpFileName(2027, 2, 3, 9, 5, 7), "20270203-090507.dmp");
}

}  // namespace
