#pragma once

#include <QString>

#include <memory>
#include <mutex>

namespace spdlog {
class logger;
}

// Writes the TEA SDK's own log lines to <data folder>/tealog/tea_sdk.log,
// rotating like the program's log, private like it (vyrnos::privateLogSink),
// each line as the program's log handler makes it (vyrnos::logLine: masked,
// escaped, cut). Without a data folder the lines go to the program's default
// logger. Lines may arrive on any SDK thread.
class TeaSdkLog
{
public:
    static constexpr size_t kMaxFileBytes = 2 * 1024 * 1024;
    static constexpr size_t kRotatedFiles = 1;

    explicit TeaSdkLog(size_t max_file_bytes = kMaxFileBytes);
    ~TeaSdkLog();

    // The first call fixes the folder; the file opens on the first line.
    void setDataFolder(const QString& folder);
    void write(const char* line);
    void flush();
    QString filePath() const;

    // The one the SDK's log callback writes to.
    static TeaSdkLog& process();
    static void forward(const char* line);

private:
    mutable std::mutex m_;
    bool folder_set_ = false;
    QString folder_;
    size_t max_file_bytes_;
    std::shared_ptr<spdlog::logger> logger_;
};
