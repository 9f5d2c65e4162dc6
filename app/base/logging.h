// Log file per program start: Qt messages go to an spdlog rotating file under
// the per-user data folder, then on to the handler installed before.
#pragma once

#include <QString>
#include <QtGlobal>

#include <spdlog/sinks/rotating_file_sink.h>

#include <memory>

namespace vyrnos {

constexpr std::size_t kLogFileMaxBytes = 2097152;  // 2 MiB, one rotated file kept
constexpr int kLogLineMaxChars = 65536;            // a longer message is cut
constexpr int kHeldMessagesMax = 8192;             // lines held (holdMessages); more are counted

// Full path of this start's log file (folder created when missing); empty
// when the system reports no per-user data folder.
QString logFilePath();

// Creates the "Vyrnos" logger and makes it spdlog's default. `alsoConsole`
// adds the terminal, as does a file that cannot be created. The terminal is
// served by the previous Qt handler once installMessageHandler has one (it
// gets every message, debug included); the logger's own terminal output is
// then silent. Returns the path of the log file, or an empty text on fallback.
QString setupLogging(bool alsoConsole);

// Installs qtMessageHandler, remembering the handler it replaces. Every
// message becomes logLine(message). A warning or critical message that
// comes again straight after itself is counted instead of written (file and
// previous handler alike), and the count follows as a line of its own,
// "(the line above came N more times)", when another message comes, the
// log is set up again or the program ends. Nothing else is left out.
void installMessageHandler();

// The one line every log file of the program (this one, the outside SDK's)
// and the terminal get for `msg`: secrets masked (redactSecrets), made one
// line (escapeLogLine: no control, line break or direction mark of anyone's
// text reaches a file or the terminal) and cut to kLogLineMaxChars
// (cutLogText).
QString logLine(const QString& msg);

// A rotating file sink on `path` that only the user can read: its folder is
// made (0700, and made private when it was not), the file is 0600, and so
// is each file a rotation starts. Null, with a line on stderr, when it
// cannot be opened.
std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> privateLogSink(const QString& path, std::size_t maxBytes,
                                                                    std::size_t rotatedFiles);

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// While held, Qt messages of every thread are kept in memory; the last
// release writes them, in their order, through the handler that was
// installed before. Each line is otherwise a flushed write: a hub's devices
// arriving together start all their opens first, then log. Holds nest. A
// fatal message writes what is held first. At most kHeldMessagesMax lines
// are held; the release says how many more came and were left out.
void holdMessages();
void releaseMessages();

}  // namespace vyrnos
