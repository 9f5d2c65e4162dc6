/*
 * Tests two helpers that write into a data folder: TeaSdkLog, which takes the SDK's log lines, and
 * PcmDump, which appends raw audio bytes. The TeaSdkLog tests check where its file lands under
 * tealog, size-based rotation that leaves one older file, the fall-back to spdlog's default logger
 * without a folder, how lines are masked, escaped and cut, and owner-only modes on the folder and
 * both files. The PcmDump tests check that it stays off without the switch or a folder, stops at a
 * byte cap with logged warnings, tightens an older file's mode and refuses a link at its name.
 * Each test works in its own QTemporaryDir.
 */
#include "PcmDump.h"
#include "TeaSdkLog.h"
#include "logging.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>

namespace {

TEST(TeaSdkLogTest, WritesToTealogAndRotatesKeepingOneFile)
{
    QTemporaryDir dir;
    // The argument acts as the byte limit of one file: the current file is checked against 4096
    // below.
    TeaSdkLog log(4096);
    log.setDataFolder(dir.path());
    log.setDataFolder("/elsewhere");  // the first folder stays
    EXPECT_EQ(log.filePath(), dir.path() + "/tealog/tea_sdk.log");
    const std::string line(100, 'a');
    // 200 lines of 100 characters come to at least 20000 bytes, several times the limit, so
    // rotation happens more than once and the listing shows that only tea_sdk.1.log is kept.
    for (int i = 0; i < 200; ++i)
        log.write(line.c_str());
    // Written after all rotations, this line must be in the current file, not the rotated one.
    log.write("last line");
    log.flush();
    QDir tealog(dir.path() + "/tealog");
    // With QDir::Name sorting, "tea_sdk.1.log" comes before "tea_sdk.log" because '1' sorts before
    // 'l'.
    EXPECT_EQ(tealog.entryList(QDir::Files, QDir::Name), QStringList({"tea_sdk.1.log", "tea_sdk.log"}));
    QFile current(log.filePath());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_LE(current.size(), 4096);
    EXPECT_TRUE(current.readAll().contains("last line"));
}

TEST(TeaSdkLogTest, WithoutDataFolderLinesGoToTheDefaultLogger)
{
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // The default logger is put back before the check, so it never keeps a sink on the local
    // stream once this test returns.
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test_default", sink));
    TeaSdkLog log;
    // An empty folder leaves the log without a file, so each line goes to the default logger with
    // the "TEA SDK: " prefix.
    log.setDataFolder(QString());
    log.write("from the sdk");
    spdlog::default_logger()->flush();
    spdlog::set_default_logger(previous);
    EXPECT_NE(out.str().find("TEA SDK: from the sdk"), std::string::npos) << out.str();
}

// Returns the nine permission bits of path, such as 0700, or 0 when stat fails, so a missing file
// never matches an expected mode.
unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The SDK's lines pass what every line of the program's log passes: secrets
// masked, one line each with no terminal control, cut to the line limit.
TEST(TeaSdkLogTest, LinesAreMaskedEscapedAndCutLikeTheProgramsLog)
{
    QTemporaryDir dir;
    TeaSdkLog log;
    log.setDataFolder(dir.path());
    // The newline and ESC byte are expected back as the text \n and \x1b, so the forged-looking
    // prefix stays inside one line.
    log.write("download http://h/pkg\n[2026-01-01 00:00:00.000] [tea_logger] [critical] FORGED\x1b[31m.bin");
    // The value after "password=" is expected to be replaced by ***.
    log.write("login password=hunter2secretXYZ ok");
    log.write("\xff\xfe latin bytes \x85");  // not UTF-8: every byte kept, NEL escaped
    // Far longer than vyrnos::kLogLineMaxChars, so the line is cut and ends with a note of its
    // original length.
    const std::string longLine(200000, 'q');
    log.write(longLine.c_str());
    log.flush();
    QFile f(log.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each write must end in exactly one newline; a raw newline from the input would raise the
    // count.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines and the end
    EXPECT_TRUE(lines[0].endsWith(
        "[info] download http://h/pkg\\n[2026-01-01 00:00:00.000] [tea_logger] [critical] FORGED\\x1b[31m.bin"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("login password=*** ok")) << lines[1].toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(lines[2]).endsWith(QString::fromUtf8("ÿþ latin bytes \\x85")))
        << lines[2].toStdString();
    // The extra 100 leaves room for the time and level prefix and the length note.
    EXPECT_LT(lines[3].size(), vyrnos::kLogLineMaxChars + 100);
    EXPECT_TRUE(lines[3].endsWith("... (200000 characters)"));
}

// The SDK's folder and files are the user's alone, as the program's log
// folder is, also where an older version left them readable, and after a
// rotation.
TEST(TeaSdkLogTest, TheFolderAndItsFilesArePrivate)
{
    QTemporaryDir dir;
    // The folder is made 0755 and the file 0644 before the log opens them, so the test shows
    // existing modes being tightened, not only new files created private.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/tealog"));
    ::chmod(QFile::encodeName(dir.path() + "/tealog").constData(), 0755);
    {
        QFile old(dir.path() + "/tealog/tea_sdk.log");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ::fchmod(old.handle(), 0644);
    }
    // 60 lines of 100 bytes pass the 4096 limit, so a rotated file exists and its mode is checked
    // too.
    TeaSdkLog log(4096);
    log.setDataFolder(dir.path());
    const std::string line(100, 'a');
    for (int i = 0; i < 60; ++i)
        log.write(line.c_str());
    log.flush();
    EXPECT_EQ(modeOf(dir.path() + "/tealog"), 0700u);
    EXPECT_EQ(QDir(dir.path() + "/tealog").entryList(QDir::Files, QDir::Name),
              QStringList({"tea_sdk.1.log", "tea_sdk.log"}));
    EXPECT_EQ(modeOf(dir.path() + "/tealog/tea_sdk.log"), 0600u);
    EXPECT_EQ(modeOf(dir.path() + "/tealog/tea_sdk.1.log"), 0600u);
}

TEST(PcmDumpTest, OffWritesNothing)
{
    QTemporaryDir dir;
    PcmDump dump;
    // Switched off, write reports 0 bytes and creates no file.
    dump.configure(false, dir.path());
    EXPECT_EQ(dump.write("abcd", 4), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/audio.pcm"));
    dump.configure(true, QString());  // no data folder: stays off
    EXPECT_FALSE(dump.enabled());
}

TEST(PcmDumpTest, AppendsUpToTheCapAndTightensAnOlderFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/audio.pcm";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("0123456789");
        // ReadOther is set so the check at the end shows the dump removing it.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    clearLog();
    PcmDump dump;
    // The cap of 16 counts the 10 bytes already there: "abcd" fits, leaving 2, so "efghijkl"
    // writes only "ef" and returns 2, and "mn" then gets 0, giving "0123456789abcdef".
    dump.configure(true, dir.path(), 16);
    EXPECT_EQ(dump.write("abcd", 4), 4);
    EXPECT_EQ(dump.write("efghijkl", 8), 2);
    EXPECT_TRUE(logHas("PCM data write incomplete, expected: 8 actual: 2"));
    EXPECT_EQ(dump.write("mn", 2), 0);
    EXPECT_TRUE(logHas("reached its size cap"));
    // Closing before reading makes sure every written byte is in the file.
    dump.close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0123456789abcdef"));
    EXPECT_FALSE(f.permissions() & QFileDevice::ReadOther);
}

TEST(PcmDumpTest, DoesNotFollowALinkPlantedAtItsName)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QFile(target).open(QIODevice::WriteOnly);
    // audio.pcm is a symbolic link to the empty target file.
    ASSERT_TRUE(QFile::link(target, dir.path() + "/audio.pcm"));
    clearLog();
    PcmDump dump;
    dump.configure(true, dir.path());
    // Opening through the link is refused, so nothing is written and the target stays at 0 bytes.
    EXPECT_EQ(dump.write("abcd", 4), 0);
    EXPECT_TRUE(logHas("Failed to open audio file"));
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

}  // namespace
