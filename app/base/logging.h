// Log file per program start: Qt messages go to an spdlog rotating file under
// the per-user data folder, then on to the handler installed before.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vyrnos {

constexpr std::size_t kLogFileMaxBytes = 2097152;  // 2 MiB, one rotated file kept
constexpr int kLogLineMaxChars = 65536;            // a longer message is cut
constexpr std::size_t kSeenWarningsMax = 4096;     // distinct warnings remembered per log

// Full path of this start's log file (folder created when missing); empty
// when the system reports no per-user data folder.
QString logFilePath();

// Creates the "Vyrnos" logger and makes it spdlog's default. `alsoConsole`
// adds the terminal, as does a file that cannot be created. The terminal is
// served by the previous Qt handler once installMessageHandler has one (it
// gets every message, debug included); the logger's own terminal output is
// then silent. Returns the path of the log file, or an empty text on fallback.
QString setupLogging(bool alsoConsole);

// Installs qtMessageHandler, remembering the handler it replaces.
// A warning or critical message whose text was already logged since
// setupLogging is dropped (file and previous handler alike); a digest of
// each is kept, for the first kSeenWarningsMax texts. Every message is
// masked (redactSecrets), made one line (escapeLogLine: no control, line
// break or direction mark of any caller's text reaches the file or the
// terminal) and cut to kLogLineMaxChars.
void installMessageHandler();

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// While held, Qt messages of every thread are kept in memory; the last
// release writes them, in their order, through the handler that was
// installed before. Each line is otherwise a flushed write: a hub's devices
// arriving together start all their opens first, then log. Holds nest. A
// fatal message writes what is held first.
void holdMessages();
void releaseMessages();

}  // namespace vyrnos
