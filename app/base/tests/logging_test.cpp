// The log file: name, levels, previous handler, rotation, secrets, fallback.
#include "logging.h"
#include "logtext.h"
#include "secrets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <malloc.h>
#include <sys/stat.h>

#include <climits>
#include <iterator>
#include <random>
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

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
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

// An outside value in a log line is cut short, not escaped: the handler
// escapes each line once.
TEST(OutsideValue, CutsWithItsLengthAndLeavesTheCharacters)
{
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"SN-123", "SN-123"},
        {"SN\n[Vyrnos] [info] forged\x1b[31m", "SN\n[Vyrnos] [info] forged\x1b[31m"},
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
    EXPECT_EQ(vyrnos::outsideValue(std::string("one\ntwo")), "one\ntwo");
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

// ---------------------------------------------------------------- one line per message

namespace {

// Reads an escaped log line back: "\\" is a backslash, "\n", "\r", "\t",
// "\xHH" and "\uHHHH" the characters they name; any other backslash stands
// for itself.
QString readBack(const QString& line)
{
    const auto hex = [&](int at, int n, uint* v) {
        if (at + n > line.size())
            return false;
        *v = 0;
        for (int k = 0; k < n; ++k) {
            const int d = QStringLiteral("0123456789abcdef").indexOf(line.at(at + k).toLower());
            if (d < 0)
                return false;
            *v = *v * 16 + uint(d);
        }
        return true;
    };
    QString out;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const QChar n = i + 1 < line.size() ? line.at(i + 1) : QChar();
        uint v = 0;
        if (c != '\\' || n.isNull())
            out += c;
        else if (n == '\\')
            out += '\\', ++i;
        else if (n == 'n')
            out += '\n', ++i;
        else if (n == 'r')
            out += '\r', ++i;
        else if (n == 't')
            out += '\t', ++i;
        else if (n == 'x' && hex(i + 2, 2, &v))
            out += QChar(v), i += 3;
        else if (n == 'u' && hex(i + 2, 4, &v))
            out += QChar(v), i += 5;
        else
            out += c;
    }
    return out;
}

// Characters no line of the log may hold: they end a line, reorder the
// text after them, or drive a terminal.
bool forbiddenInLine(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x200E || u == 0x200F
        || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x061C || u == 0xFEFF
        // and the ones that print as nothing among the generated pieces (0xDB40: a tag's first half)
        || u == 0x200B || u == 0x00AD || u == 0xDB40;
}

bool hasLoneSurrogate(const QString& s)
{
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (s.at(i).isSurrogate())
            return true;
    }
    return false;
}

// Pieces generated messages are made of: plain text, every kind of
// character the log escapes, backslashes before the letters of escapes,
// forged line starts and terminal sequences.
QStringList messagePieces()
{
    QStringList p{"a", "Z", "0", " ", "[", "]", "n", "r", "t", "x", "u", "41", "ff", "\\", "\\\\", "\\n", "\\x1b",
                  "\\u2028", "[critical] FORGED", "] [Vyrnos] [critical] ", "\x1b[31m", "\x1b]0;title\x07", "\r\n",
                  QString::fromUtf8("é"), QString::fromUtf8("漢"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                  // Characters that print as nothing: a zero width space, a soft hyphen, a tag.
                  QString::fromUtf8("\xE2\x80\x8B"), QString::fromUtf8("\xC2\xAD"), QString::fromUtf8("\xF3\xA0\x81\x81")};
    for (ushort u = 0; u < 0x20; ++u)
        p << QString(QChar(u));
    for (ushort u : {0x7F, 0x80, 0x85, 0x9B, 0x9F, 0x2028, 0x2029, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                     0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x061C, 0xFEFF, 0xD800, 0xDC00})
        p << QString(QChar(u));
    return p;
}

QString generatedMessage(std::mt19937& rng, const QStringList& pieces, int maxPieces)
{
    QString s;
    const int n = std::uniform_int_distribution<int>(0, maxPieces)(rng);
    for (int i = 0; i < n; ++i)
        s += pieces.at(std::uniform_int_distribution<int>(0, pieces.size() - 1)(rng));
    return s;
}

// The file's lines, as written.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

// Any text, through qInfo/qWarning, the installed handler and the file: each
// message is one line of the file, that line holds no character that could
// end it, reorder it or drive a terminal, and it reads back to the message.
// The terminal (the previous handler) gets the same line.
TEST_F(Logging, EveryMessageIsOneLineThatReadsBackToIt)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    ASSERT_FALSE(path.isEmpty());
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const QStringList pieces = messagePieces();
    QStringList messages;
    for (int i = 0; i < 1500; ++i) {
        const QString m = QStringLiteral("#%1#").arg(i) + generatedMessage(rng, pieces, 24);
        messages << m;
        if (i % 2)
            qWarning().noquote() << m;
        else
            qInfo().noquote() << m;
    }
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), messages.size());
    ASSERT_EQ(g_previousSeen.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        const QString& line = lines.at(i);
        const int at = line.indexOf(QStringLiteral("#%1#").arg(i));
        ASSERT_GT(at, 0) << line.toStdString();
        EXPECT_TRUE(line.left(at).endsWith(i % 2 ? "] [Vyrnos] [warning] " : "] [Vyrnos] [info] "));
        const QString text = line.mid(at);
        EXPECT_EQ(text, g_previousSeen.at(i));
        for (QChar c : text)
            ASSERT_FALSE(forbiddenInLine(c)) << "U+" << std::hex << c.unicode() << " in " << text.toStdString();
        EXPECT_FALSE(hasLoneSurrogate(text));
        EXPECT_EQ(readBack(text), vyrnos::redactSecrets(messages.at(i))) << text.toStdString();
    }
}

// A unit's serial number that tries to forge a line, as the arrival logs it.
TEST_F(Logging, ForgedLinesAndEscapesStayInTheirLine)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"Serial Number: SN1\n[2026-01-01 00:00:00.000] [Vyrnos] [critical] FORGED\x1b[2J",
         "Serial Number: SN1\\n[2026-01-01 00:00:00.000] [Vyrnos] [critical] FORGED\\x1b[2J"},
        {QString("sn:a") + QChar(0x2028) + "b" + QChar(0x202E) + "c" + QChar(0x85) + "d" + QChar(0x061C),
         "sn:a\\u2028b\\u202ec\\x85d\\u061c"},
        // Backslashes stay single where they cannot be read as an escape.
        {R"(path C:\data\log, json {\"a\":1})", R"(path C:\data\log, json {\"a\":1})"},
        {R"(literal \n and \x41 and \\)", R"(literal \\n and \\x41 and \\\)"},
        {QString::fromUtf8("Grüße 漢字 \xF0\x9F\x98\x80"), QString::fromUtf8("Grüße 漢字 \xF0\x9F\x98\x80")},
    };
    for (const auto& c : cases)
        qInfo().noquote() << c.in;
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).endsWith("] [Vyrnos] [info] " + cases[i].out)) << lines.at(i).toStdString();
}

// Only a run of one warning is folded, into its first line and a count; the
// same warning after anything else is written again, and no count is lost:
// it follows when another message comes, or when the log is set up again.
TEST_F(Logging, OnlyConsecutiveRepeatsAreFoldedWithTheirCount)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    const QString failed = "upgrade OV24A4AC0001 failed: device disconnected";
    qWarning().noquote() << failed;
    qInfo().noquote() << "upgrade OV24A4AC0001 started";
    qWarning().noquote() << failed;
    for (int i = 0; i < 4; ++i)
        qWarning().noquote() << failed;
    qCritical().noquote() << failed;  // another level is another message
    for (int i = 0; i < 3; ++i)
        qInfo().noquote() << "poll done";  // info lines are never folded
    qWarning().noquote() << "picture missing: X3.png";
    qWarning().noquote() << "picture missing: X3.png";
    const QStringList expected{failed,
                               "upgrade OV24A4AC0001 started",
                               failed,
                               "(the line above came 4 more times)",
                               failed,
                               "poll done",
                               "poll done",
                               "poll done",
                               "picture missing: X3.png"};
    EXPECT_EQ(g_previousSeen.join('|'), expected.join('|'));
    // The open run's count is written when the log is set up again, into the
    // log it ran in.
    vyrnos::setupLogging(false);
    const QStringList all = expected + QStringList{"(the line above came 1 more time)"};
    EXPECT_EQ(g_previousSeen.join('|'), all.join('|'));
    QStringList inFile;
    for (QString line : fileLines(path))
        inFile << line.remove(QRegularExpression(R"(^\[[^]]*\] \[Vyrnos\] \[[a-z]+\] )"));
    EXPECT_EQ(inFile.join('|'), all.join('|'));
    EXPECT_TRUE(fileLines(path).at(3).contains("[warning] (the line above came 4 more times)"));
}

// A flood of lines while lines are held is bounded, and says how many it left out.
TEST_F(Logging, AHeldFloodSaysHowManyLinesWereLeftOut)
{
    vyrnos::holdMessages();
    for (int i = 0; i < vyrnos::kHeldMessagesMax + 25; ++i)
        qInfo().noquote() << "line" << i;
    vyrnos::releaseMessages();
    ASSERT_EQ(g_previousSeen.size(), vyrnos::kHeldMessagesMax + 1);
    EXPECT_EQ(g_previousSeen.first(), "line 0");
    EXPECT_EQ(g_previousSeen.at(vyrnos::kHeldMessagesMax - 1), QString("line %1").arg(vyrnos::kHeldMessagesMax - 1));
    EXPECT_EQ(g_previousSeen.last(), "25 more lines came while lines were held, and were left out");
}

// A peer's text goes through outsideValue and then the handler, as the
// program logs it: its line break reads "\n" once, like the program's own,
// and the line reads back to what was said.
TEST_F(Logging, AnOutsideValueIsEscapedOnceByTheHandler)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    const QString serial = "SN1\n[2026-01-01 00:00:00.000] [Vyrnos] [critical] FORGED\x1b[31m\\n";
    qWarning().noquote() << "remote upgrade for" << vyrnos::outsideValue(serial) << "refused:\nno such unit";
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 1);
    const QString text = lines.at(0).mid(lines.at(0).indexOf("remote upgrade"));
    EXPECT_EQ(text, R"(remote upgrade for SN1\n[2026-01-01 00:00:00.000] [Vyrnos] [critical] FORGED\x1b[31m\\n)"
                    R"( refused:\nno such unit)");
    EXPECT_EQ(readBack(text), "remote upgrade for " + serial + " refused:\nno such unit");
}

// The log folder and its files, rotated ones too, are the user's alone,
// also where an older version left them readable to others.
TEST_F(Logging, TheLogFolderAndEveryFileArePrivate)
{
    QDir().mkpath(logDir());
    QFile::setPermissions(logDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    const QString line(1000, QLatin1Char('x'));
    for (int i = 0; i < 2500; ++i)  // one rotation
        qInfo().noquote() << line << i;
    EXPECT_EQ(modeOf(logDir()), 0700u);
    const QStringList files = QDir(logDir()).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files)
        EXPECT_EQ(modeOf(logDir() + "/" + f), 0600u) << f.toStdString();
}

// A line is cut after it is masked and escaped: the cut splits no escape,
// what is shown reads back to the start of the message, and the marker
// names the length of the line it was cut from. A line that masking made
// shorter is no cut line.
TEST_F(Logging, CutMarkersTellWhatWasCut)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const QStringList pieces = messagePieces();
    QStringList messages;
    for (int i = 0; i < 20; ++i) {  // within one file, not rotated
        // Long plain text, then escapes around the limit.
        const int plain = vyrnos::kLogLineMaxChars - std::uniform_int_distribution<int>(0, 200)(rng);
        const QString m = QStringLiteral("#%1#").arg(i) + QString(plain, 'p') + generatedMessage(rng, pieces, 120);
        messages << m;
        qInfo().noquote() << m;
    }
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), messages.size());
    const QRegularExpression marker(QStringLiteral(R"(\.\.\. \((\d+) characters\)$)"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines.at(i).mid(lines.at(i).indexOf(QStringLiteral("#%1#").arg(i)));
        const QRegularExpressionMatch cut = marker.match(text);
        const QString shown = cut.hasMatch() ? text.left(cut.capturedStart()) : text;
        EXPECT_LE(shown.size(), vyrnos::kLogLineMaxChars);
        EXPECT_TRUE(messages.at(i).startsWith(readBack(shown)));
        if (cut.hasMatch()) {
            EXPECT_GT(cut.captured(1).toInt(), vyrnos::kLogLineMaxChars);
            // The whole line reads back to the whole message.
            EXPECT_EQ(cut.captured(1).toInt(), vyrnos::escapeLogLine(messages.at(i)).size());
            EXPECT_GT(shown.size(), vyrnos::kLogLineMaxChars - 6);  // at most one escape short
        } else {
            EXPECT_EQ(readBack(shown), messages.at(i));
        }
    }

    // Masked, not cut: no marker. Masked and cut: the masked length.
    const QString secret(5000, 's');
    qInfo().noquote() << "login password=" + secret + " done";
    const QString tail(vyrnos::kLogLineMaxChars, 't');
    qInfo().noquote() << "reply token=" + secret + " " + tail;
    const QStringList after = fileLines(path);
    ASSERT_EQ(after.size(), lines.size() + 2);
    EXPECT_TRUE(after.at(lines.size()).endsWith("login password=*** done")) << after.at(lines.size()).toStdString();
    const QString masked = "reply token=*** " + tail;
    EXPECT_TRUE(after.last().endsWith(QStringLiteral("... (%1 characters)").arg(masked.size())))
        << after.last().right(60).toStdString();
}

// ---------------------------------------------------------------- secrets in every form

namespace {

// Names of secrets as words; each spelled in several ways. `glued`: the
// words run together still name a secret ("apikey", "sessionid").
struct SecretName
{
    QStringList words;
    bool glued;
};

const SecretName kSecretNames[] = {
    {{"password"}, true},   {{"passwd"}, true},         {{"pwd"}, true},           {{"pass"}, false},
    {{"api", "key"}, true}, {{"api", "keys"}, true},    {{"private", "key"}, true}, {{"access", "key"}, true},
    {{"session", "id"}, true}, {{"jsession", "id"}, true}, {{"sid"}, true},        {{"pw"}, true},
    {{"pin"}, true},        {{"sig"}, true},            {{"token"}, true},         {{"auth", "token"}, true},
    {{"client", "secret"}, true}, {{"authorization"}, true}, {{"cookie"}, true},   {{"wifi", "key"}, false},
    {{"user", "pass"}, false}, {{"x", "amz", "signature"}, true}, {{"admin", "pin"}, false},
    {{"passwords"}, true},  {{"wifi", "password"}, true}, {{"secret"}, true},     {{"session", "key"}, true},
};

// Names that are no secrets, whose values stay.
const char* const kPlainNames[] = {"keyboard", "author", "passage", "monkey", "bypass", "sigDeviceReboot",
                                   "PinCount", "SessionManager", "volume", "KeyTone", "KeyLock", "key_id",
                                   "passenger", "enableAuth", "lowPass", "ComboKey", "passwordRequired"};

QString spelled(const SecretName& name, std::mt19937& rng)
{
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    QStringList w = name.words;
    switch (pick(name.glued ? 6 : 5)) {
    case 0:
        return w.join('_');
    case 1:
        return w.join('-');
    case 2:
        return w.join('_').toUpper();
    case 3:  // camelCase
        for (int i = 1; i < w.size(); ++i)
            w[i] = w[i].left(1).toUpper() + w[i].mid(1);
        return w.join(QString());
    case 4:  // Capitalised-Words
        for (QString& x : w)
            x = x.left(1).toUpper() + x.mid(1);
        return w.join('-');
    default:
        return pick(2) ? w.join(QString()) : w.join(QString()).toUpper();
    }
}

// A secret from `alphabet`, `n` characters, starting and ending with a
// letter so that it is told from what stands around it.
QString generatedSecret(std::mt19937& rng, const QString& alphabet, int n)
{
    QString s(n, 'Q');
    for (int i = 1; i + 1 < n; ++i)
        s[i] = alphabet.at(std::uniform_int_distribution<int>(0, alphabet.size() - 1)(rng));
    return s;
}

// A run of `len` characters of `secret` that `line` shows, or empty.
QString shownRun(const QString& line, const QString& secret, int len = 6)
{
    for (int i = 0; i + len <= secret.size(); ++i)
        if (line.contains(secret.mid(i, len)))
            return secret.mid(i, len);
    return QString();
}

const QString kWord = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~+/!$%*");
const QString kBlanks = kWord + QStringLiteral("   ,;&()[]{}=:#");

// The forms a secret takes in a log line: (line, alphabet of the secret).
struct Form
{
    const char* name;
    QString alphabet;
    int maxLength;
    QString (*make)(const QString& key, const QString& secret);
};

const Form kForms[] = {
    {"json", kBlanks, 40, [](const QString& k, const QString& s) { return QString(R"(reply {"%1":"%2","n":1})").arg(k, s); }},
    {"json, spaced", kBlanks, 40, [](const QString& k, const QString& s) { return QString(R"({ "%1" : "%2" })").arg(k, s); }},
    {"json number", "0123456789", 12, [](const QString& k, const QString& s) { return QString(R"({"%1":%2})").arg(k, s); }},
    {"json in a string", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"({"cfg":"{\"wifi\":{\"%1\":\"%2\"}}"})").arg(k, s); }},
    {"header", kBlanks, 60, [](const QString& k, const QString& s) { return QString("%1: %2").arg(k, s); }},
    {"header, bearer", kWord, 60, [](const QString& k, const QString& s) { return QString("%1: Bearer %2").arg(k, s); }},
    {"assignment", kWord, 40, [](const QString& k, const QString& s) { return QString("login %1=%2 ok").arg(k, s); }},
    {"assignment, blanks", kWord, 40, [](const QString& k, const QString& s) { return QString("set %1 = %2").arg(k, s); }},
    {"assignment, tabs", kWord, 40, [](const QString& k, const QString& s) { return QString("set %1\t=\t%2").arg(k, s); }},
    {"assignment, bearer", kWord, 60,
     [](const QString& k, const QString& s) { return QString("%1=Bearer %2").arg(k, s); }},
    {"assignment, double quotes", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString("%1=\"%2\" next").arg(k, s); }},
    {"assignment, single quotes", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString("%1 = '%2' next").arg(k, s); }},
    {"query", kWord, 40,
     [](const QString& k, const QString& s) { return QString("GET https://h.example/p?a=1&%1=%2&b=2 200").arg(k, s); }},
    {"name/value pair", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"(params [{"name":"%1","value":"%2"}])").arg(k, s); }},
    {"name/value pair, value first", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"({"value": "%2", "field": "%1"})").arg(k, s); }},
    // Every value under a secret's name, whatever it holds.
    {"json array, a later item", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"(reply {"%1":["first1","%2"],"n":1})").arg(k, s); }},
    {"json array of numbers", "0123456789", 12,
     [](const QString& k, const QString& s) { return QString(R"({"%1":[12,%2]})").arg(k, s); }},
    {"json object, a later member", kBlanks, 40,
     [](const QString& k, const QString& s) {
         return QString(R"({"%1":{"primary":"first1","backup":"%2"},"n":1})").arg(k, s);
     }},
    {"json in a string, array", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"({"cfg":"{\"%1\":[\"a\",\"%2\"]}"})").arg(k, s); }},
    {"assignment, array", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"(set %1=["first1","%2"] next)").arg(k, s); }},
    {"qDebug's quoting", kBlanks, 40, [](const QString& k, const QString& s) { return QString(R"(%1: "%2" next)").arg(k, s); }},
    {"Qt's QMap", kBlanks, 40,
     [](const QString& k, const QString& s) {
         return QString(R"(QMap(("%1", QVariant(QString, "%2"))("n", QVariant(int, 1))))").arg(k, s);
     }},
    {"Qt's value assigned", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString(R"(%1 = QVariant(QString, "%2") next)").arg(k, s); }},
    {"single-quoted pair", kBlanks, 40,
     [](const QString& k, const QString& s) { return QString("{'%1': '%2', 'n': 1}").arg(k, s); }},
};

}  // namespace

// A generated secret under a generated spelling of a secret's name, in each
// form, logged through the installed handler: no run of its characters
// reaches the file or the terminal. The same forms under names that are no
// secrets keep their values.
TEST_F(Logging, SecretsInEveryFormNeverReachTheLog)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    struct Planted
    {
        QString line, secret;
        bool secretName;
    };
    QVector<Planted> planted;
    for (int round = 0; round < 40; ++round) {
        for (const Form& f : kForms) {
            const SecretName& n = kSecretNames[std::uniform_int_distribution<int>(0, std::size(kSecretNames) - 1)(rng)];
            const int len = std::uniform_int_distribution<int>(8, f.maxLength)(rng);
            const QString secret = generatedSecret(rng, f.alphabet, len);
            planted.append({f.make(spelled(n, rng), secret), secret, true});
            if (round % 4 == 0) {
                const char* plain = kPlainNames[std::uniform_int_distribution<int>(0, std::size(kPlainNames) - 1)(rng)];
                const QString value = generatedSecret(rng, kWord, len);
                planted.append({f.make(QString::fromLatin1(plain), value), value, false});
            }
        }
        // Credentials of an address, of any length, blanks and '@' included.
        const int len = std::uniform_int_distribution<int>(4, 3000)(rng);
        // The authority of an address ends at its path, query or fragment:
        // a password holds '/', '?' or '#' only after an '@'.
        const QString pw = "@" + generatedSecret(rng, kBlanks + "@", len);
        planted.append({QString("open rtsp://admin:%1@cam.example/live and more").arg(pw), pw, true});
        const QString token = generatedSecret(rng, QString(kWord).remove('/'), len);  // a '/' starts the path
        planted.append({QString("GET https://%1@h.example/x").arg(token), token, true});
        // A private key block, its lines broken as a file holds them.
        QString body = generatedSecret(rng, kWord, 64) + "\n" + generatedSecret(rng, kWord, 64) + "\n";
        const char* kinds[] = {"PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY", "ENCRYPTED PRIVATE KEY"};
        const QString kind = kinds[round % 4];
        planted.append({"key -----BEGIN " + kind + "-----\n" + body + "-----END " + kind + "-----", body, true});
    }
    for (int i = 0; i < planted.size(); ++i)
        qInfo().noquote() << QStringLiteral("#%1# ").arg(i) + planted[i].line;
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), planted.size());
    for (int i = 0; i < planted.size(); ++i) {
        const Planted& p = planted[i];
        SCOPED_TRACE(p.line.left(200).toStdString());
        const QString& line = lines.at(i);
        if (p.secretName) {
            EXPECT_EQ(shownRun(line, p.secret), QString()) << line.left(300).toStdString();
            EXPECT_EQ(shownRun(g_previousSeen.at(i), p.secret), QString());
            EXPECT_TRUE(line.contains("***"));
        } else {
            EXPECT_TRUE(line.endsWith(vyrnos::escapeLogLine(p.line))) << line.toStdString();
        }
    }

    // Device and cloud JSON, masked as parsed JSON before it is logged.
    for (int i = 0; i < 200; ++i) {
        const SecretName& n = kSecretNames[std::uniform_int_distribution<int>(0, std::size(kSecretNames) - 1)(rng)];
        const QString secret = generatedSecret(rng, kBlanks, std::uniform_int_distribution<int>(8, 40)(rng));
        const QString key = spelled(n, rng);
        for (const QString& json :
             {QString(R"({"a":{"%1":"%2"}})").arg(key, secret),
              QString(R"({"cfg":"{\"%1\":\"%2\"}"})").arg(key, secret),
              QString(R"({"p":[{"name":"%1","value":"%2"}]})").arg(key, secret),
              QString(R"({"note":"%1: %2"})").arg(key, secret)}) {
            const QString out = vyrnos::maskConfigJsonSecrets(json);
            EXPECT_EQ(shownRun(out, secret), QString()) << json.toStdString() << " -> " << out.toStdString();
        }
    }
}

// ---------------------------------------------------------------- what the masker leaves

TEST(Masker, MasksWhatHidesAndLeavesWhatDoesNot)
{
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        // A quote left open earlier in the line, or a backslash before the line break.
        {R"(a " {"name":"password","value":"hunter2secretXYZ"})", R"(a " {"name":"password","value":"***"})"},
        {"note \"x\\\n[{\"name\":\"APIKEY\",\"value\":\"hunter2secretXYZ\"}]",
         "note \"x\\\n[{\"name\":\"APIKEY\",\"value\":\"***\"}]"},
        {R"(cfg "{\"name\":\"wifi_key\",\"value\":\"hunter2secretXYZ\"}" and ")",
         R"(cfg "{\"name\":\"wifi_key\",\"value\":\"***\"}" and ")"},
        // A line that starts with ':'.
        {":status Authorization: Bearer eyJhbGciOiJIUzI1NiJ9", ":status Authorization: ***"},
        {"::1 token: abcdefSECRET123", "::1 token: ***"},
        // Credentials are in an address's authority only.
        {"http://127.0.0.1:8080/fw/QG47@2.bin", "http://127.0.0.1:8080/fw/QG47@2.bin"},
        {"GET https://h.example/a/b@c?x=1#f@g 200", "GET https://h.example/a/b@c?x=1#f@g 200"},
        {"connect http://10.0.0.2:8080/ as admin@example.org", "connect http://10.0.0.2:8080/ as admin@example.org"},
        {"rtsp://admin:p@ss:w0rd/x y@cam.example/live", "rtsp://admin:***@cam.example/live"},
        {"https://tok3nAbc@h.example/x", "https://***@h.example/x"},
        // Credentials that run to the line's last '@' swallow a second address's.
        {"open rtsp://admin:pw1@cam/a then http://u:q2w3e4@h/b", "open rtsp://admin:***@h/b"},
        {"time 12:30:45@host", "time 12:30:45@host"},
        {"push admin:hunter2@192.0.2.7", "push admin:***@192.0.2.7"},
        // Names match by word.
        {"primary_key=5", "primary_key=5"},
        {"sort_key=name key_code=13 token_type=bearer auth_method=basic", "sort_key=name key_code=13 token_type=bearer auth_method=basic"},
        {R"({"name":"primary_key","value":"7"})", R"({"name":"primary_key","value":"7"})"},
        {"api_key=abcdef123 wifiKey: s3cr3tWifi", "api_key=*** wifiKey: ***"},
        // A name is read with its backslashes left out, by the first look at the line too.
        {R"({"name":"pas\sword","value":"hunter2secret"})", R"({"name":"pas\sword","value":"***"})"},
        {R"(set {"name":"to\ken","value":"hunter2"})", R"(set {"name":"to\ken","value":"***"})"},
        {R"(cfg "{\"name\":\"wifi\\_k\\ey\",\"value\":\"hunter2\"}")",
         R"(cfg "{\"name\":\"wifi\\_k\\ey\",\"value\":\"***\"}")"},
        // What is not masked comes back as it was: surrogates without their
        // pair, a leading U+FEFF, characters beyond the first plane.
        {QString::fromUtf16(u"token \xD800" u"x"), QString::fromUtf16(u"token \xD800" u"x")},
        {QString::fromUtf16(u"\xFEFF" u"token_type=bearer \xDC00"),
         QString::fromUtf16(u"\xFEFF" u"token_type=bearer \xDC00")},
        {QString::fromUtf16(u"\xFEFF" u"\xDBFF password=hunter2 \xD83D\xDE00 \xDFFF" u"a@b"),
         QString::fromUtf16(u"\xFEFF" u"\xDBFF password=*** \xD83D\xDE00 \xDFFF" u"a@b")},
        {QString::fromUtf16(u"rtsp://admin:p\xD800w@cam \xD800"), QString::fromUtf16(u"rtsp://admin:***@cam \xD800")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyrnos::redactSecrets(c.in), c.out) << c.in.toStdString();
}

// Names are secrets' by their whole words, not by the letters they hold.
TEST(Masker, NamesAreSecretsByWholeWords)
{
    for (const char* name :
         {"password", "passwd", "Password", "WifiPassword", "wifipassword", "passwords", "PassWord", "WifiKey",
          "wifi_key", "wifi-key", "api_keys", "apiKey", "APIKEY", "api-keys", "token", "authToken", "tokens",
          "secret", "clientSecret", "Authorization", "privateKey", "private_key", "user_pass", "user_pass2",
          "Key1", "key", "pin_code", "wifi_pin", "JSESSIONID", "session_id", "X-Amz-Signature", "cookie", "psk"})
        EXPECT_TRUE(vyrnos::isSecretKey(QString::fromLatin1(name))) << name;
    for (const char* name :
         {"KeyTone", "KeyLock", "key_id", "key_code", "key_control_in_out_gain", "primary_key", "ComboKey",
          "keyboard", "monkey", "passenger", "bypass", "passage", "lowPass", "pass_through", "tokenizer",
          "token_type", "password_length", "passwordRequired", "forgot_password_url", "enableAuth",
          "showPassword", "auth_method", "author", "PinCount", "spinner", "sigDeviceReboot", "SessionManager"})
        EXPECT_FALSE(vyrnos::isSecretKey(QString::fromLatin1(name))) << name;
}

// Lines as devices, services and Qt's debug output give them: every value
// under a secret's name goes, lines that name none stay as they are.
TEST(Masker, EveryValueUnderASecretsNameAndNoOther)
{
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        {R"({"passwords":["a1b2c3d4","e5f6g7h8"],"n":1})", R"({"passwords":***,"n":1})"},
        {R"({"WifiKey":{"primary":"p1p1p1p1","backup":"b2b2b2b2"},"n":1})", R"({"WifiKey":***,"n":1})"},
        {R"(set api_keys=["k1k1k1k1","k2k2k2k2"] ok)", "set api_keys=*** ok"},
        {R"(login password: "hunter2 x" ok)", R"(login password: "***" ok)"},
        {R"(QMap(("password", QVariant(QString, "hunter2"))("user", QVariant(QString, "bob"))))",
         R"(QMap(("password", ***)("user", QVariant(QString, "bob"))))"},
        {"{'password': 'hunter2', 'user': 'bob'}", "{'password': '***', 'user': 'bob'}"},
        {R"(cfg {"cfg":"{\"passwords\":[\"a1b2\",\"c3d4\"],\"v\":1}"})", R"(cfg {"cfg":"{\"passwords\":***,\"v\":1}"})"},
        {R"(pw = QVariant(QString, "hunter 2") ok)", "pw = *** ok"},
        {R"({"name":"password","value":["a1b2","c3d4"],"n":1})", R"({"name":"password","value":***,"n":1})"},
        {R"(x {"value": "Q}~P5", "field": "admin-pin"} y)", R"(x {"value": "***", "field": "admin-pin"} y)"},
        {R"(hdrs (("Authorization", "Bearer abc.def")("Accept", "x")))", R"(hdrs (("Authorization", ***)("Accept", "x")))"},
        {R"({:password=>"hunter2", :user=>"bob"})", R"({:password=>"***", :user=>"bob"})"},
        {R"({"key":"password","value":"hunter2"})", R"({"key":"***","value":"***"})"},
        {"a,token=hunter2", "a,token=***"},
        // An object inside one that names a secret, and one that names one beside another that names none.
        {R"({"a":{"name":"pin","value":"1234"},"name":"pwd","value":"hunter2"})",
         R"({"a":{"name":"pin","value":"***"},"name":"pwd","value":"***"})"},
        {R"("name":"pin", {"name":"volume","value":5} {"name":"pin","value":"1234"})",
         R"("name":"pin", {"name":"volume","value":5} {"name":"pin","value":"***"})"},
        // No secret named: nothing changes.
        {R"({"KeyTone":1,"KeyLock":0})", R"({"KeyTone":1,"KeyLock":0})"},
        {"open usb-0000:00:14.0-1:1.0@hidraw3", "open usb-0000:00:14.0-1:1.0@hidraw3"},
        {"key_id=5", "key_id=5"},
        {"enableAuth=true lowPass=3 passenger=2 keyboard=us bypass=1 ComboKey=2",
         "enableAuth=true lowPass=3 passenger=2 keyboard=us bypass=1 ComboKey=2"},
        {"if (token == x) ok", "if (token == x) ok"},
        // An address's password that holds only digits is still one.
        {"push admin:1234@192.0.2.7 admin:dead:beef@h", "push admin:***@192.0.2.7 admin:***@h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyrnos::redactSecrets(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(vyrnos::maskConfigJsonSecrets(R"({"KeyTone":1,"KeyLock":0,"key_id":5,"passwords":["a","b"]})"),
              R"({"KeyTone":1,"KeyLock":0,"key_id":5,"passwords":"***"})");
}

namespace {
// A value of any kind, its texts generated secrets (`leaves` gets them):
// text, number, array or object, nested, written with `quote` ("\"",
// "'", or "\\\"" for JSON held in a text).
QString generatedValue(std::mt19937& rng, const QString& quote, int depth, QStringList& leaves)
{
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int kind = depth >= 3 ? pick(2) : pick(4);
    if (kind == 0) {
        leaves << generatedSecret(rng, kBlanks, 8 + pick(20));
        return quote + leaves.last() + quote;
    }
    if (kind == 1) {
        leaves << generatedSecret(rng, "0123456789", 8 + pick(6));
        return leaves.last();
    }
    QStringList items;
    for (int n = 1 + pick(3); n > 0; --n)
        items << (kind == 2 ? QString() : quote + QStringLiteral("k%1").arg(n) + quote + ": ")
                     + generatedValue(rng, quote, depth + 1, leaves);
    return kind == 2 ? "[" + items.join(", ") + "]" : "{" + items.join(", ") + "}";
}
}  // namespace

// Under a generated spelling of a secret's name, in each form a line gives
// a value, a generated value of any kind loses every character it held; what
// follows the value stays.
TEST(Masker, EveryValueUnderASecretsNameIsMaskedWhole)
{
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    struct
    {
        const char* form;  // %1 the name, %2 the value
        QString quote;
    } forms[] = {
        {R"({"%1":%2,"n":1} tail)", "\""},   {R"({"%1" : %2, "n": 1} tail)", "\""},
        {R"(cfg {"c":"{\"%1\":%2}"} tail)", "\\\""}, {"set %1=%2 tail", "\""},
        {"set %1 = %2 tail", "'"},             {"QMap((\"%1\", %2)(\"n\", 1)) tail", "\""},
        {"{'%1': %2, 'n': 1} tail", "'"},      {"(%1: %2) tail", "\""},
        {"{:%1=>%2} tail", "\""},
    };
    for (int round = 0; round < 300; ++round) {
        for (const auto& f : forms) {
            const SecretName& n = kSecretNames[std::uniform_int_distribution<int>(0, std::size(kSecretNames) - 1)(rng)];
            QStringList leaves;
            const QString value = generatedValue(rng, f.quote, 0, leaves);
            const QString line = QString::fromLatin1(f.form).arg(spelled(n, rng), value);
            const QString out = vyrnos::redactSecrets(line);
            for (const QString& leaf : leaves)
                ASSERT_EQ(shownRun(out, leaf), QString()) << line.toStdString() << "\n -> " << out.toStdString();
            // A header's value runs to the end of its line.
            if (!QString::fromLatin1(f.form).startsWith("(%1:")) {
                ASSERT_TRUE(out.endsWith(" tail")) << line.toStdString() << "\n -> " << out.toStdString();
            }
        }
    }
}

namespace {
// Names that are no secrets, by their words.
const char* const kNotSecretNames[] = {
    "primary_key", "foreign_key", "sort_key",  "public_key", "hotKey",     "key_code",    "KeyCount",
    "token_type",  "auth_method", "keyboard",  "author",     "passage",    "monkey",      "bypass",
    "passport",    "sigDeviceReboot", "PinCount", "SessionManager", "volume", "brightness", "design",
    "spinner",     "mapping",     "keyframe",  "password_length", "signal", "zoom",       "serial",
    // Device settings and buttons.
    "KeyTone",     "KeyLock",     "key_id",    "key_control_in_out_gain", "ComboKey", "passenger", "lowPass",
    "enableAuth",  "passwordRequired", "tokenizer", "pass_through"};

// Values and pieces of text that hold no secret: times, addresses with
// paths, ports and mail addresses, numbers and words.
const char* const kPlainValues[] = {"5", "on", "12:30:45", "QG47", "1.2.3", "ok", "/fw/QG47@2.bin", "-1", "0x1F",
                                    "none", "a b"};
const char* const kPlainPieces[] = {
    "http://127.0.0.1:8080/fw/QG47@2.bin", "https://h.example/a/b@c?x=1#f@g", "time 12:30:45@host",
    "mail bob@example.org",                 "::1",                             "[fe80::1]:8080",
    "rtsp://cam.example:554/live",          "ratio 16:9",                      "at 09:15 done",
    "path C:\\data\\log",                   "{}",                              "\"quoted\"",
    "a \" stray quote",                     "=",                               ":",
    "@",
    // Device settings and device paths.
    R"({"KeyTone":1,"KeyLock":0})",          "usb-0000:00:14.0-1:1.0@hidraw3",  "/dev/hidraw3",
    "1-2.4:1.0",                            "0003:0BDA:5411.0004",             "usb-0000:00:14.0-1/input0",
    "mac 00:1A:2B:3C:4D:5E@eth0"};
}  // namespace

// Lines made of names that are no secrets, in every form a secret takes, and
// of texts that hold none, come out of the masker and the handler unchanged.
TEST_F(Logging, LinesWithoutSecretsAreLeftAsTheyAre)
{
    const QString path = vyrnos::setupLogging(false);
    vyrnos::installMessageHandler();
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char* const forms[] = {"%1=%2", "%1 = %2", "%1: %2", "\"%1\": \"%2\"", "{\"%1\":%2}",
                                 "{\"name\":\"%1\",\"value\":\"%2\"}", "?%1=%2&x=1", "{\\\"%1\\\":\\\"%2\\\"}",
                                 "{\"%1\":[\"%2\",\"%2\"]}", "%1=[\"%2\",1]", "%1: \"%2\"",
                                 "QMap((\"%1\", QVariant(QString, \"%2\")))", "{'%1': '%2'}"};
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        QStringList parts;
        const int n = 1 + pick(5);
        for (int k = 0; k < n; ++k) {
            if (pick(3) == 0) {
                parts << QString::fromUtf8(kPlainPieces[pick(int(std::size(kPlainPieces)))]);
            } else {
                parts << QString::fromLatin1(forms[pick(int(std::size(forms)))])
                             .arg(QString::fromLatin1(kNotSecretNames[pick(int(std::size(kNotSecretNames)))]),
                                  QString::fromUtf8(kPlainValues[pick(int(std::size(kPlainValues)))]));
            }
        }
        lines << QStringLiteral("#%1# ").arg(i) + parts.join(pick(2) ? " " : ", ");
    }
    for (const QString& line : lines) {
        EXPECT_EQ(vyrnos::redactSecrets(line), line);
        qInfo().noquote() << line;
    }
    const QStringList written = fileLines(path);
    ASSERT_EQ(written.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(written.at(i).endsWith(vyrnos::escapeLogLine(lines.at(i)))) << written.at(i).toStdString();
}
