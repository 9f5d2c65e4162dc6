#include "logging.h"

#include "outsidejsonlog.h"
#include "paths.h"
#include "secrets.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QVector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vyrnos {

namespace {
QtMessageHandler g_previous = nullptr;
// The logger's own terminal sink, used only while no previous handler is
// there to print: the previous handler gets every message (debug included)
// and writes to the terminal itself, so keeping both would double each line.
std::shared_ptr<spdlog::sinks::stderr_sink_mt> g_terminalSink;

// Warnings already written to this log: a page asking again and again for
// the same missing file, or a device repeating its complaint, fills the log
// with one line. Only a digest of each text is kept, and only so many: a
// flood of distinct texts costs no more memory than that.
std::mutex g_seenMutex;
std::unordered_set<quint64> g_seenWarnings;

quint64 digestOf(const QString& text)
{
    const QByteArray d = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(text.utf16()), text.size() * int(sizeof(QChar))),
        QCryptographicHash::Sha1);
    quint64 key = 0;
    std::memcpy(&key, d.constData(), sizeof key);
    return key;
}

bool firstOccurrence(QtMsgType type, const QString& text)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return true;
    const quint64 key = digestOf(text);
    std::lock_guard<std::mutex> lock(g_seenMutex);
    if (g_seenWarnings.count(key))
        return false;
    if (g_seenWarnings.size() < kSeenWarningsMax)
        g_seenWarnings.insert(key);
    return true;
}

// A line longer than this is cut, whatever wrote it: the values of peers
// are cut shorter where they are logged (outsideValue); this keeps one
// missed place from filling the log or the held lines.
QString boundedLine(const QString& text)
{
    if (text.size() <= kLogLineMaxChars)
        return text;
    int keep = kLogLineMaxChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// The line the file and the terminal get for `msg`: secrets masked, then
// every character that could forge a line, reorder it or drive a terminal
// escaped (escapeLogLine), then cut. Masked before it is cut (a secret
// across the cut would show its start), but not the whole of an enormous
// message. A cut line names the length of what it was cut from as masked
// and escaped (the part beyond twice the limit counted as it came), never
// the length before masking, which would tell a secret's length.
QString logLine(const QString& msg)
{
    const int head = std::min(int(msg.size()), 2 * kLogLineMaxChars);
    const QString masked = redactSecrets(head < msg.size() ? msg.left(head) : msg);
    int full = 0;
    const QString line = escapeLogLine(masked, kLogLineMaxChars, &full);
    full += msg.size() - head;
    if (full <= line.size())
        return line;
    return line + QStringLiteral("... (%1 characters)").arg(full);
}

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Held messages (holdMessages): the handler they go to afterwards, and the
// messages with copies of their context. Recursive: a handler that logs while
// the held lines are written goes straight through.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
    bool done;  // already the line qtMessageHandler writes (logLine)
};
std::recursive_mutex g_holdMutex;
int g_holdDepth = 0;
QtMessageHandler g_heldFor = nullptr;
QVector<HeldMessage> g_held;

// Under g_holdMutex.
void writeHeld()
{
    const QVector<HeldMessage> held = std::exchange(g_held, {});
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        if (m.done)
            writeLine(m.type, context, m.text);
        else
            g_heldFor(m.type, context, m.text);
    }
}

void holdingHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    std::lock_guard<std::recursive_mutex> lock(g_holdMutex);
    if (g_holdDepth == 0 || type == QtFatalMsg) {
        writeHeld();
        if (g_heldFor)
            g_heldFor(type, context, msg);
        return;
    }
    // Held as the line it becomes: no longer, and with no secret in memory.
    const bool done = g_heldFor == qtMessageHandler;
    g_held.append({type, QByteArray(context.file), QByteArray(context.function), QByteArray(context.category),
                   context.line, done ? logLine(msg) : boundedLine(msg), done});
}
}  // namespace

void holdMessages()
{
    std::lock_guard<std::recursive_mutex> lock(g_holdMutex);
    if (g_holdDepth++ == 0)
        g_heldFor = qInstallMessageHandler(holdingHandler);
}

void releaseMessages()
{
    std::lock_guard<std::recursive_mutex> lock(g_holdMutex);
    if (g_holdDepth == 0 || --g_holdDepth > 0)
        return;
    writeHeld();
    // A thread that reached holdingHandler meanwhile waits for this lock,
    // then finds no hold and writes straight through.
    qInstallMessageHandler(g_heldFor);
}

QString logFilePath()
{
    const QString base = userDataDir();
    if (base.isEmpty())
        return QString();
    const QString dir = base + QStringLiteral("/log/");
    makePrivateDir(dir);
    return dir + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm")) + QStringLiteral(".log");
}

QString setupLogging(bool alsoConsole)
{
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seenWarnings.clear();
    }
    std::vector<spdlog::sink_ptr> sinks;
    QString path = logFilePath();
    if (!path.isEmpty()) {
        // The log is the user's own: create it private before the sink appends.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                QFile::encodeName(path).toStdString(), kLogFileMaxBytes, 1, false));
        } catch (const spdlog::spdlog_ex& e) {
            fprintf(stderr, "Vyrnos: cannot open log file %s: %s\n", QFile::encodeName(path).constData(), e.what());
            path.clear();
        }
    }
    g_terminalSink.reset();
    if (alsoConsole || sinks.empty()) {
        g_terminalSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        if (g_previous)
            g_terminalSink->set_level(spdlog::level::off);
        sinks.push_back(g_terminalSink);
    }

    auto logger = std::make_shared<spdlog::logger>("Vyrnos", sinks.begin(), sinks.end());
    spdlog::drop("Vyrnos");
    spdlog::register_logger(logger);
    spdlog::set_default_logger(logger);
    spdlog::set_level(alsoConsole ? spdlog::level::debug : spdlog::level::info);
    if (alsoConsole && !sinks.empty() && !path.isEmpty())
        sinks.front()->set_level(spdlog::level::info);  // the file keeps info and above only
    spdlog::flush_on(spdlog::level::info);
    return path;
}

void installMessageHandler()
{
    QtMessageHandler prev = qInstallMessageHandler(qtMessageHandler);
    if (prev != qtMessageHandler)
        g_previous = prev;
    if (g_previous && g_terminalSink)
        g_terminalSink->set_level(spdlog::level::off);
}

namespace {
void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    spdlog::level::level_enum level = spdlog::level::info;
    switch (type) {
    case QtDebugMsg:
        level = spdlog::level::debug;
        break;
    case QtWarningMsg:
        level = spdlog::level::warn;
        break;
    case QtCriticalMsg:
        level = spdlog::level::critical;
        break;
    case QtFatalMsg:
        level = spdlog::level::err;
        break;
    case QtInfoMsg:
        level = spdlog::level::info;
        break;
    }
    if (!firstOccurrence(type, text))
        return;
    if (auto logger = spdlog::default_logger_raw()) {
        const QByteArray bytes = text.toLocal8Bit();
        logger->log(spdlog::source_loc{}, level, spdlog::string_view_t(bytes.constData(), size_t(bytes.size())));
    }
    if (g_previous)
        g_previous(type, context, text);
}
}  // namespace

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    writeLine(type, context, logLine(msg));
}

}  // namespace vyrnos
