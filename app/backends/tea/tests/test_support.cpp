/*
 * Captures every Qt message into a list guarded by one mutex, so tests can read or search it
 * afterwards, and provides a polling wait that keeps the event loop turning. installLogCapture has
 * to run before the messages of interest are emitted. The handler writes under the same lock that
 * logLines, logHas and clearLog take, so reads see whole entries from any thread.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <mutex>

namespace {
std::mutex g_m;
QList<QPair<QtMsgType, QString>> g_lines;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        std::lock_guard<std::mutex> lock(g_m);
        g_lines.append({type, msg});
    }
    // A captured line is forwarded to the earlier handler only when TEA_TEST_VERBOSE is set, so
    // test output stays quiet by default.
    if (qEnvironmentVariableIsSet("TEA_TEST_VERBOSE") && g_previous)
        g_previous(type, ctx, msg);
}
}  // namespace

void installLogCapture()
{
    g_previous = qInstallMessageHandler(handler);
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(g_m);
    g_lines.clear();
}

QStringList logLines()
{
    std::lock_guard<std::mutex> lock(g_m);
    QStringList out;
    for (const auto& l : g_lines)
        out << l.second;
    return out;
}

bool logHas(const QString& part, QtMsgType type, bool any_type)
{
    std::lock_guard<std::mutex> lock(g_m);
    for (const auto& l : g_lines)
        if ((any_type || l.first == type) && l.second.contains(part))
            return true;
    return false;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Pending events are processed between checks, so done() can turn true through queued
        // signals or timers on this thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
