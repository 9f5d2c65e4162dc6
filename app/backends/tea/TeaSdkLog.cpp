#include "TeaSdkLog.h"

#include "logging.h"

#include <QFile>
#include <QTextCodec>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstring>

namespace {
// The SDK's bytes as text: UTF-8 when they are, otherwise Latin-1 (every
// byte one character), so that nothing it sends is lost before the line is
// escaped.
QString sdkText(const char* line)
{
    const int n = int(std::strlen(line));
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(line, n, &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(line, n);
}

// Through the program's log handler's line: masked, escaped, cut.
std::string fileLine(const char* line)
{
    return vyrnos::logLine(sdkText(line)).toLocal8Bit().toStdString();
}
}  // namespace

TeaSdkLog::TeaSdkLog(size_t max_file_bytes) : max_file_bytes_(max_file_bytes) {}

TeaSdkLog::~TeaSdkLog()
{
    flush();
}

void TeaSdkLog::setDataFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(m_);
    if (folder_set_)
        return;
    folder_set_ = true;
    folder_ = folder;
}

QString TeaSdkLog::filePath() const
{
    std::lock_guard<std::mutex> lock(m_);
    if (folder_.isEmpty())
        return QString();
    return folder_ + "/tealog/tea_sdk.log";
}

void TeaSdkLog::write(const char* line)
{
    if (!line)
        line = "";
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (folder_.isEmpty()) {
            logger = spdlog::default_logger();
            if (logger)
                logger->info("TEA SDK: {}", fileLine(line));
            return;
        }
        if (!logger_) {
            auto sink = vyrnos::privateLogSink(folder_ + "/tealog/tea_sdk.log", max_file_bytes_, kRotatedFiles);
            if (!sink) {
                // The file cannot be opened: keep the line in the program's log.
                folder_.clear();
                if (auto def = spdlog::default_logger()) {
                    def->warn("TEA SDK log file unavailable");
                    def->info("TEA SDK: {}", fileLine(line));
                }
                return;
            }
            logger_ = std::make_shared<spdlog::logger>("tea_logger", sink);
            logger_->set_level(spdlog::level::info);
            logger_->flush_on(spdlog::level::info);
        }
        logger = logger_;
    }
    logger->info("{}", fileLine(line));
}

void TeaSdkLog::flush()
{
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard<std::mutex> lock(m_);
        logger = logger_;
    }
    if (logger)
        logger->flush();
}

TeaSdkLog& TeaSdkLog::process()
{
    // Never destroyed: an SDK thread may still log while statics are torn down.
    static TeaSdkLog* log = new TeaSdkLog;
    return *log;
}

void TeaSdkLog::forward(const char* line)
{
    process().write(line);
}
