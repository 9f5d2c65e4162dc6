#pragma once

#include <QString>
#include <QtGlobal>

// Debug capture of the raw microphone audio the SDK hands over. Off unless a
// debug setting turns it on; then appends to <data folder>/audio.pcm, a file
// only its owner can read, up to a size cap. Used from one SDK thread at a time.
class PcmDump
{
public:
    static constexpr qint64 kDefaultMaxBytes = 64LL * 1024 * 1024;

    PcmDump() = default;
    ~PcmDump();
    PcmDump(const PcmDump&) = delete;
    PcmDump& operator=(const PcmDump&) = delete;

    void configure(bool enabled, const QString& data_folder, qint64 max_bytes = kDefaultMaxBytes);
    bool enabled() const { return enabled_; }
    QString filePath() const;
    // Bytes actually written (0 when off, full or failing).
    qint64 write(const void* data, qint64 length);
    void close();

private:
    bool enabled_ = false;
    QString folder_;
    qint64 max_bytes_ = kDefaultMaxBytes;
    int fd_ = -1;
    bool open_failed_ = false;
    bool cap_reported_ = false;
    qint64 size_ = 0;
};
