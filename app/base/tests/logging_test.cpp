// The log file: name, levels, previous handler, rotation, secrets, fallback.
#include "logging.h"
#include "outsidejsonlog.h"
#include "secrets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <malloc.h>

#include <thread>

namespace {

QStringList g_previousSeen;
void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_previousSeen << msg;
}

class Logging : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QByteArray oldData;
    void SetUp() override
    {
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
        QCoreApplication::setApplicationName("Vyrnos");
        g_previousSeen.clear();
        qInstallMessageHandler(recordingHandler);
    }
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        spdlog::drop_all();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("none"));
        qputenv("XDG_DATA_HOME", oldData);
    }
    QString logDir() const { return tmp.path() + "/Vyrnos/log"; }
    QString read(const QString& path) const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }
};

TEST_F(Logging, InfoReachesFileDebugOnlyThePreviousHandler)
{
    const QString before = QDateTime::currentDateTime().toString("yyyyMMddhhmm");
    const QString path = vyrnos::setupLogging(false);
    const QString after = QDateTime::currentDateTime().toString("yyyyMMddhhmm");
    vyrnos::installMessageHandler();
    ASSERT_FALSE(path.isEmpty());
    const QString name = QFileInfo(path).fileName();
    EXPECT_TRUE(name == before + ".log" || name == after + ".log") << name.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), logDir());

    qDebug() << "a debug line";
    qInfo() << "an info line";
    qWarning() << "a warning line";
    const QString text = read(path);
    EXPECT_FALSE(text.contains("a debug line"));
    EXPECT_TRUE(text.contains("[Vyrnos] [info] an info line")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Vyrnos] [warning] a warning line"));
    EXPECT_TRUE(g_previousSeen.contains("a debug line"));
    EXPECT_TRUE(g_previousSeen.contains("an info line"));
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(Logging, RotatesAtTwoMebibytesKeepingOneOldFile)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    ASSERT_FALSE(path.isEmpty());
    qInstallMessageHandler(vyrnos::qtMessageHandler);
    const QString line(1000, QLatin1Char('x'));
    for (int i = 0; i < 5000; ++i)  // about 5 MB: two rotations
        qInfo().noquote() << line;
    const QStringList files = QDir(logDir()).entryList({"*.log"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(",").toStdString();
    const QString base = QFileInfo(path).completeBaseName();
    EXPECT_TRUE(files.contains(base + ".1.log"));
    for (const QString& f : files)
        EXPECT_LE(QFileInfo(logDir() + "/" + f).size(), qint64(vyrnos::kLogFileMaxBytes));
}

TEST_F(Logging, SecretsAreMaskedInTheFile)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    vyrnos::registerSecret("tok-123456789");
    qInfo() << "login answered"
            << "tok-123456789";
    const QString text = read(path);
    EXPECT_FALSE(text.contains("tok-123456789"));
    EXPECT_TRUE(text.contains("***"));
    // The terminal (previous handler) gets the masked text too.
    ASSERT_FALSE(g_previousSeen.isEmpty());
    for (const QString& seen : g_previousSeen)
        EXPECT_FALSE(seen.contains("tok-123456789")) << seen.toStdString();
    EXPECT_TRUE(g_previousSeen.last().contains("***"));
}

// With the terminal asked for, and when the file cannot be opened, the
// previous handler still gets every message, each exactly once.
TEST_F(Logging, PreviousHandlerGetsEveryMessageWithConsoleAndWithoutFile)
{
    struct Case
    {
        const char* name;
        bool console;
        bool fileBlocked;
    };
    for (const Case& c : {Case{"file", false, false}, Case{"console", true, false}, Case{"no file", false, true},
                          Case{"console, no file", true, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        if (c.fileBlocked) {
            QFile blocker(home.path() + "/Vyrnos");
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        qInstallMessageHandler(recordingHandler);
        g_previousSeen.clear();
        const QString path = vyrnos::setupLogging(c.console);
        EXPECT_EQ(path.isEmpty(), c.fileBlocked);
        vyrnos::installMessageHandler();
        qDebug() << "debug one";
        qInfo() << "info two";
        qWarning() << "warning three";
        EXPECT_EQ(g_previousSeen, (QStringList{"debug one", "info two", "warning three"}));
        if (!c.fileBlocked) {
            const QString text = read(path);
            EXPECT_TRUE(text.contains("info two"));
            EXPECT_FALSE(text.contains("debug one"));
        }
        qInstallMessageHandler(nullptr);
    }
}

TEST_F(Logging, RepeatedWarningsAreWrittenOnce)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    for (int i = 0; i < 3; ++i) {
        qWarning() << "picture missing: X3.png";
        qCritical() << "request failed: no route";
        qInfo() << "poll done";
    }
    qWarning() << "picture missing: Y3.png";
    const QString text = read(path);
    EXPECT_EQ(text.count("picture missing: X3.png"), 1) << text.toStdString();
    EXPECT_EQ(text.count("request failed: no route"), 1);
    EXPECT_EQ(text.count("picture missing: Y3.png"), 1);
    EXPECT_EQ(text.count("poll done"), 3);  // only warnings and criticals are folded
    EXPECT_EQ(g_previousSeen.count("picture missing: X3.png"), 1);
    EXPECT_EQ(g_previousSeen.count("poll done"), 3);

    // A new log (the next start) says it again.
    const QString next = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    qWarning() << "picture missing: X3.png";
    EXPECT_EQ(g_previousSeen.count("picture missing: X3.png"), 2);
}

void quietHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

// Distinct warnings from a peer (a refused order's serial number) cost no
// memory that outlives them, and no line is longer than the limit.
TEST_F(Logging, DistinctLongWarningsAreNotKeptAndAreCut)
{
    qInstallMessageHandler(quietHandler);  // the previous handler keeps nothing
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    ASSERT_FALSE(path.isEmpty());
    // Large blocks are mapped on their own: counted in hblkhd.
    const auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = inUse();
    for (int i = 0; i < 64; ++i) {
        QString text(1024 * 1024, QLatin1Char('a' + i % 26));
        text += QString::number(i);
        qWarning().noquote() << text;
    }
    const size_t after = inUse();
    EXPECT_LT(after, before + 8 * 1024 * 1024) << "kept " << (after - before) << " bytes";
    qInstallMessageHandler(nullptr);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int lines = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        EXPECT_LT(line.size(), vyrnos::kLogLineMaxChars + 200);
        ++lines;
    }
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(read(path).contains(QStringLiteral("... (%1 characters)").arg(1024 * 1024 + 2)));
}

// The form of an outside value in a log line: no line of its own, and short.
TEST(OutsideValue, EscapesControlsAndCuts)
{
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"SN-123", "SN-123"},
        {"SN\n[Vyrnos] [info] forged", "SN\\n[Vyrnos] [info] forged"},
        {QString("SN\n[Vyrnos] forged\r\t\x1b[31m"), "SN\\n[Vyrnos] forged\\r\\t\\x1b[31m"},
        {QString("a") + QChar(0x2028) + "b" + QChar(0x202E) + "c" + QChar(0x85), "a\\u2028b\\u202ec\\x85"},
        {QString::fromUtf8("Grüße \xF0\x9F\x98\x80"), QString::fromUtf8("Grüße \xF0\x9F\x98\x80")},
        {QString(300, 'x'), QString(256, 'x') + "... (300 characters)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyrnos::outsideValue(c.in), c.out) << c.in.toStdString();
    // The cut does not split a pair of surrogates.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(vyrnos::outsideValue(QString(3, 'x') + emoji, 4), QString(3, 'x') + "... (5 characters)");
    // Bytes: only the shown part is converted; the length is named in bytes.
    EXPECT_EQ(vyrnos::outsideValue(QByteArray(8 * 1024 * 1024, 'z')),
              QString(256, 'z') + "... (8388608 bytes)");
    EXPECT_EQ(vyrnos::outsideValue(std::string("one\ntwo")), "one\\ntwo");
}

TEST_F(Logging, UnwritableFolderFallsBackToTheTerminal)
{
    QFile blocker(tmp.path() + "/Vyrnos");  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(vyrnos::setupLogging(false).isEmpty());
    vyrnos::installMessageHandler();
    qInfo() << "still logged";
    ASSERT_NE(spdlog::default_logger_raw(), nullptr);
    EXPECT_EQ(spdlog::default_logger_raw()->name(), "Vyrnos");
}

}  // namespace

// Held lines, this thread's and another's, are written once, in their order,
// by the last release; after it, lines go straight through again.
TEST_F(Logging, HeldMessagesAreWrittenInTheirOrderByTheLastRelease)
{
    vyrnos::holdMessages();
    qInfo() << "one";
    std::thread other([] { qWarning() << "two"; });
    other.join();
    vyrnos::holdMessages();  // nested
    qInfo() << "three";
    vyrnos::releaseMessages();
    EXPECT_TRUE(g_previousSeen.isEmpty()) << g_previousSeen.join("|").toStdString();
    vyrnos::releaseMessages();
    EXPECT_EQ(g_previousSeen, QStringList({"one", "two", "three"}));
    qInfo() << "four";
    EXPECT_EQ(g_previousSeen.size(), 4);
    vyrnos::releaseMessages();  // one release too many changes nothing
    qInfo() << "five";
    EXPECT_EQ(g_previousSeen.last(), "five");
}
