#include "logging.h"

#include "logtext.h"
#include "paths.h"
#include "secrets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyrnos {

namespace {
QtMessageHandler g_previous = nullptr;
// The logger's own terminal sink, used only while no previous handler is
// there to print: the previous handler gets every message (debug included)
// and writes to the terminal itself, so keeping both would double each line.
std::shared_ptr<spdlog::sinks::stderr_sink_mt> g_terminalSink;

// A warning or critical message that comes again straight after itself (a
// page asking again and again for the same missing file, a device repeating
// its complaint) is counted, not written; the count is written when another
// message comes, or the log ends. Only a run of one text is folded: the same
// warning after anything else is an event of its own and is written.
// Recursive: a previous handler that logs comes back here.
std::recursive_mutex g_writeMutex;
struct Run
{
    QtMsgType type = QtInfoMsg;
    QString text;  // empty: no run
    qint64 more = 0;
} g_run;

spdlog::level::level_enum levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return spdlog::level::debug;
    case QtWarningMsg:
        return spdlog::level::warn;
    case QtCriticalMsg:
        return spdlog::level::critical;
    case QtFatalMsg:
        return spdlog::level::err;
    case QtInfoMsg:
        break;
    }
    return spdlog::level::info;
}

// One line, as it is, to the file and the previous handler. Under g_writeMutex.
void emitLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (auto logger = spdlog::default_logger_raw()) {
        const QByteArray bytes = text.toLocal8Bit();
        logger->log(spdlog::source_loc{}, levelOf(type), spdlog::string_view_t(bytes.constData(), size_t(bytes.size())));
    }
    if (g_previous)
        g_previous(type, context, text);
}

// Ends the current run, writing its count. Under g_writeMutex.
void endRun()
{
    const Run run = std::exchange(g_run, Run{});
    if (run.more > 0)
        emitLine(run.type, QMessageLogContext(),
                 QStringLiteral("(the line above came %1 more time%2)").arg(run.more).arg(run.more == 1 ? "" : "s"));
}

void endRunAtExit()
{
    std::lock_guard<std::recursive_mutex> lock(g_writeMutex);
    endRun();
}
}  // namespace

// The line the file and the terminal get for `msg`: secrets masked, then
// every character that could forge a line, reorder it or drive a terminal
// escaped (escapeLogLine), then cut (cutLogText). Masked before it is cut (a
// secret across the cut would show its start), but not the whole of an
// enormous message. A cut line names the length of what it was cut from as
// masked and escaped (the part beyond twice the limit counted as it came),
// never the length before masking, which would tell a secret's length.
QString logLine(const QString& msg)
{
    const int head = std::min(int(msg.size()), 2 * kLogLineMaxChars);
    const QString line = escapeLogLine(redactSecrets(head < msg.size() ? msg.left(head) : msg));
    return cutLogText(line, kLogLineMaxChars, qint64(line.size()) + (msg.size() - head));
}

namespace {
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
qint64 g_heldLeftOut = 0;  // beyond kHeldMessagesMax

// Under g_holdMutex.
void writeHeld()
{
    const QVector<HeldMessage> held = std::exchange(g_held, {});
    const qint64 leftOut = std::exchange(g_heldLeftOut, 0);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        if (m.done)
            writeLine(m.type, context, m.text);
        else
            g_heldFor(m.type, context, m.text);
    }
    if (leftOut > 0 && g_heldFor)
        g_heldFor(QtWarningMsg, QMessageLogContext(),
                  QStringLiteral("%1 more lines came while lines were held, and were left out").arg(leftOut));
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
    if (g_held.size() >= kHeldMessagesMax) {
        ++g_heldLeftOut;
        return;
    }
    // Held as the line it becomes: no longer, and with no secret in memory.
    const bool done = g_heldFor == qtMessageHandler;
    g_held.append({type, QByteArray(context.file), QByteArray(context.function), QByteArray(context.category),
                   context.line, done ? logLine(msg) : cutLogText(msg, kLogLineMaxChars), done});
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

std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> privateLogSink(const QString& path, std::size_t maxBytes,
                                                                    std::size_t rotatedFiles)
{
    const QByteArray native = QFile::encodeName(path);
    const QString dir = QFileInfo(path).absolutePath();
    makePrivateDir(dir);
    // A folder or file an older version left readable to others is made private.
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // The file a rotation starts is made private as it opens.
    spdlog::file_event_handlers events;
    events.after_open = [](const spdlog::filename_t&, std::FILE* f) {
        if (f)
            ::fchmod(::fileno(f), 0600);
    };
    try {
        return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(native.toStdString(), maxBytes, rotatedFiles,
                                                                      false, events);
    } catch (const spdlog::spdlog_ex& e) {
        fprintf(stderr, "Vyrnos: cannot open log file %s: %s\n", native.constData(), e.what());
        return nullptr;
    }
}

QString setupLogging(bool alsoConsole)
{
    {
        // The count of a run belongs to the log it ran in.
        std::lock_guard<std::recursive_mutex> lock(g_writeMutex);
        endRun();
    }
    std::vector<spdlog::sink_ptr> sinks;
    QString path = logFilePath();
    if (!path.isEmpty()) {
        if (auto sink = privateLogSink(path, kLogFileMaxBytes, 1))
            sinks.push_back(sink);
        else
            path.clear();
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
    // Registered once spdlog's registry exists, so it runs before the
    // registry goes: a run's count is written at the program's end.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(endRunAtExit); });
    QtMessageHandler prev = qInstallMessageHandler(qtMessageHandler);
    if (prev != qtMessageHandler)
        g_previous = prev;
    if (g_previous && g_terminalSink)
        g_terminalSink->set_level(spdlog::level::off);
}

namespace {
void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard<std::recursive_mutex> lock(g_writeMutex);
    const bool folds = type == QtWarningMsg || type == QtCriticalMsg;
    if (folds && g_run.type == type && !g_run.text.isEmpty() && g_run.text == text) {
        ++g_run.more;
        return;
    }
    endRun();
    emitLine(type, context, text);
    if (folds && !text.isEmpty())
        g_run = Run{type, text, 0};
}
}  // namespace

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    writeLine(type, context, logLine(msg));
}

}  // namespace vyrnos
