#include "TeaSdkLog.h"

#include <QDir>
#include <QFile>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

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
                logger->info("TEA SDK: {}", line);
            return;
        }
        if (!logger_) {
            QString dir = folder_ + "/tealog/";
            QDir().mkpath(dir);
            try {
                auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                    QFile::encodeName(dir + "tea_sdk.log").toStdString(), max_file_bytes_, kRotatedFiles, false);
                logger_ = std::make_shared<spdlog::logger>("tea_logger", sink);
                logger_->set_level(spdlog::level::info);
                logger_->flush_on(spdlog::level::info);
            } catch (const spdlog::spdlog_ex& e) {
                // The file cannot be opened: keep the line in the program's log.
                if (auto def = spdlog::default_logger())
                    def->warn("TEA SDK log file unavailable: {}", e.what());
                folder_.clear();
                if (auto def = spdlog::default_logger())
                    def->info("TEA SDK: {}", line);
                return;
            }
        }
        logger = logger_;
    }
    logger->info("{}", line);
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
